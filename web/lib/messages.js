// quorvel-table's standard error in the page's words: the program's name
// and its usage text left out, its options named by the page's fields.
// The facts (files, lines, counts) stay as the table tool states them.
'use strict';

const pageMessages = (() => {
  // The fields, as the page labels them.
  const FIELDS = {
    '-sig': 'significance',
    '-fdr': 'false-discovery rate',
    '-min-count': 'minimum count',
    '-norm': 'size normalisation',
    '-diff': 'n1 and n2',
    '-columns': "the libraries' columns",
    '-round': '\u201cround fractional counts\u201d',
    '-join-missing zero': '\u201can identifier in only one file counts 0 in the other\u201d',
    '-test': 'test',
    '-bcv': 'BCV',
  };

  // Whole phrases first (where the option is the sentence's subject), then
  // any option word left.
  const PHRASES = [
    [/-join-missing zero counts it as 0/g, `choose ${FIELDS['-join-missing zero']} to count it as 0`],
    [/-round rounds counts to the nearest/g, `choose ${FIELDS['-round']} to round counts to the nearest whole number`],
    [/choose the two libraries with -columns A,B/g, "choose the two libraries' columns"],
    [/\(from -diff\)/g, '(the fields n1 and n2)'],
    [/ \(-header makes it one\)/g, ''],
    [/-diff sizes /g, 'the sizes '],
    [/-diff size /g, 'the size '],
    [/no calls without -sig or -fdr/g, 'no calls without a significance or a false-discovery rate'],
    [/no calls without -fdr/g, 'no calls without a false-discovery rate'],
    // the test's line names its option after saying the test: once is enough
    [/ \(-test [a-z-]+\)/g, ''],
    [/; -(bcv|dispersion) [^)]*\)/g, ')'],
  ];
  const WORDS = /(^|[\s(])(-join-missing zero|-min-count|-columns|-round|-sig|-fdr|-norm|-diff|-test|-bcv)(?=$|[\s:),])/g;

  function line(text) {
    let t = text.replace(/^quorvel-table: /, '');
    for (const [from, to] of PHRASES) t = t.replace(from, to);
    return t.replace(WORDS, (all, before, word) => before + FIELDS[word]);
  }

  // The lines of standard error as the page shows them.
  function lines(stderr) {
    const out = [];
    let usage = false;
    for (const text of stderr) {
      if (/^usage: /.test(text)) { usage = true; continue; }
      if (usage && /^\s/.test(text)) continue;
      usage = false;
      out.push(line(text));
    }
    return out;
  }

  return { line, lines };
})();

if (typeof module === 'object' && module.exports) module.exports = pageMessages;
