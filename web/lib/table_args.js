// quorvel-table's command line for the page's choices, and the refusals
// that belong beside the page's own fields (before anything runs).
'use strict';

const tableArgs = (() => {
  const WHOLE = /^\+?[0-9]+$/;

  // A size field: blank, or a whole number (0 and more; 0 itself is the
  // table tool's to refuse, with its own words).
  function sizeError(text) {
    if (text === '' || WHOLE.test(text)) return '';
    if (/^-\s*[0-9]+$/.test(text)) return 'a size cannot be negative';
    return 'not a whole number';
  }

  // choice: {
  //   files: [{ path }] in the command line's order (library 1 first),
  //   columns: null, or { a, b } for a count matrix ('' where not chosen),
  //   sig, n1, n2: the fields' text,
  //   options: [{ option, value }] the other options (value true: a flag),
  //   joinMissing, round: booleans,
  //   test: '' (predictive), 'binomial', 'negative-binomial' or 'groups';
  //   bcv: text;
  //   groups: with test 'groups', { g1: [columns], g2: [columns] (as
  //     columnChoice's values), dispersion: 'tagwise', 'common' or 'given',
  //     d: the given dispersion's text }
  // }
  // Returns { args, errors: [{ field, message }] }; args is null where
  // something is refused.
  function build(choice) {
    const errors = [];
    const refuse = (field, message) => errors.push({ field, message });
    const args = ['-threads', '1'];
    const sig = (choice.sig || '').trim();
    const groups = choice.test === 'groups' ? choice.groups || { g1: [], g2: [] } : null;
    if (sig && groups)
      refuse('table-sig', 'not defined for replicate groups (x and y are sums of pseudo-counts, each item at its own dispersion): leave it blank');
    else if (sig) args.push('-sig', sig);
    for (const o of choice.options || []) {
      if (o.value === true) args.push(o.option);
      else if (o.value) args.push(o.option, String(o.value).trim());
    }
    if (choice.test === 'binomial') args.push('-test', 'binomial');
    if (choice.test === 'negative-binomial') {
      const bcv = (choice.bcv || '').trim();
      if (!bcv) refuse('table-bcv', 'give the biological coefficient of variation');
      else args.push('-bcv', bcv);
    }
    const n1 = (choice.n1 || '').trim(), n2 = (choice.n2 || '').trim();
    for (const [field, text] of [['table-n1', n1], ['table-n2', n2]]) {
      const why = sizeError(text);
      if (why) refuse(field, why);
    }
    // One size alone is not "the column totals": both or neither.
    if (groups && (n1 !== '' || n2 !== '')) {
      refuse(n1 !== '' ? 'table-n1' : 'table-n2', "the groups' sizes are the column totals (or -norm): leave it blank");
    } else if (n1 !== '' || n2 !== '') {
      if (n1 === '') refuse('table-n1', 'give both sizes, or neither (the column totals)');
      else if (n2 === '') refuse('table-n2', 'give both sizes, or neither (the column totals)');
      else args.push('-diff', n1, n2);
    }
    if (choice.round) args.push('-round');
    const files = choice.files || [];
    if (files.length === 0) refuse('table-file', 'choose a file');
    if (files.length === 2) {
      args.push('-join', files[0].path, files[1].path);
      if (choice.joinMissing) args.push('-join-missing', 'zero');
    } else if (files.length === 1) {
      if (groups) {
        groupArgs(groups, args, refuse);
      } else if (choice.columns) {
        const { a, b } = choice.columns;
        if (!a) refuse('column-a', "choose library 1's column");
        if (!b) refuse('column-b', "choose library 2's column");
        if (a && b && a === b) refuse('column-b', 'library 2 is the same column as library 1');
        if (a && b) args.push('-columns', a + ',' + b);
      }
      args.push(files[0].path);
    } else if (files.length > 2) {
      refuse('table-file', 'choose one file, or two (one per library)');
    }
    if (groups && files.length === 2) refuse('table-file', 'replicate groups are columns of one count matrix: choose one file');
    return { args: errors.length ? null : args, errors };
  }

  // -groups G1 G2 and the dispersion of the groups' choice, or the
  // refusals beside its fields.
  function groupArgs(groups, args, refuse) {
    const g1 = groups.g1 || [], g2 = groups.g2 || [];
    if (g1.length === 0) refuse('group-1', "choose group 1's columns");
    if (g2.length === 0) refuse('group-2', "choose group 2's columns");
    const both = g2.filter((c) => g1.includes(c));
    if (both.length) refuse('group-2', `${both[0]} is in group 1 too`);
    const d = (groups.d || '').trim();
    if (groups.dispersion === 'given' && !d) refuse('group-d', 'give the dispersion (BCV squared)');
    else if (groups.dispersion !== 'given' && (g1.length === 1 || g2.length === 1))
      refuse('group-dispersion', 'a group of one library gives no estimate: give a dispersion');
    if (g1.length && g2.length && !both.length) args.push('-groups', g1.join(','), g2.join(','));
    if (groups.dispersion === 'common') args.push('-dispersion', 'common');
    if (groups.dispersion === 'given' && d) args.push('-dispersion', d);
  }

  // The command that writes the same table: the page's arguments as a
  // shell takes them (the page's single thread left out: it does not
  // change a byte).
  function commandLine(args) {
    const shown = args[0] === '-threads' && args[1] === '1' ? args.slice(2) : args;
    const quote = (a) => (a !== '' && /^[A-Za-z0-9_.,\/:=+@%-]+$/.test(a) ? a : "'" + a.replace(/'/g, "'\\''") + "'");
    return ['quorvel-table', ...shown.map(quote)].join(' ');
  }

  // A count matrix's column as the page offers it: by its header name, or
  // by its number (from 1) where a name would not do: one with a comma
  // (it would split -columns), a plus (the table tool's sum of replicate
  // columns: WT+dox would be WT and dox) or a number (no header).
  function columnChoice(name, index) {
    const byNumber = /[,+]/.test(name) || /^[0-9]+$/.test(name);
    return byNumber ? { value: String(index + 1), text: `column ${index + 1} (${name})` } : { value: name, text: name };
  }

  return { build, commandLine, sizeError, columnChoice };
})();

if (typeof module === 'object' && module.exports) module.exports = tableArgs;
