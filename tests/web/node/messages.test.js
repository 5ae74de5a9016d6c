// quorvel-table's standard error as the page shows it: the lines below
// are quorvel-table's own (run on tests/data/formats), the expected ones
// written by hand.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const pageMessages = require('../../../web/lib/messages.js');

test('messages in the page\'s words', () => {
  const cases = [
    ['quorvel-table: htseq_treat_short.txt: no line for "geneE" (htseq_ctrl.txt:5); -join-missing zero counts it as 0',
      'htseq_treat_short.txt: no line for "geneE" (htseq_ctrl.txt:5); choose \u201can identifier in only one file counts 0 in the other\u201d to count it as 0'],
    ['quorvel-table: estimated.tsv:2: count "4.6" in column "lib1" is not a whole number; -round rounds counts to the nearest',
      'estimated.tsv:2: count "4.6" in column "lib1" is not a whole number; choose \u201cround fractional counts\u201d to round counts to the nearest whole number'],
    ['quorvel-table: featurecounts.txt:2: tab-separated lines of 9 fields: choose the two libraries with -columns A,B',
      "featurecounts.txt:2: tab-separated lines of 9 fields: choose the two libraries' columns"],
    ['quorvel-table: library sizes n1 = -5, n2 = 6 (from -diff): a size is negative',
      'library sizes n1 = -5, n2 = 6 (the fields n1 and n2): a size is negative'],
    ['quorvel-table: -sig 2: the significance must be a number greater than 0 and less than 1',
      'significance 2: the significance must be a number greater than 0 and less than 1'],
    ['quorvel-table: -fdr: "1.5" is not a number greater than 0 and less than 1',
      'false-discovery rate: "1.5" is not a number greater than 0 and less than 1'],
    ['quorvel-table: htseq_ctrl.txt:1: taken as an item, not a header (-header makes it one): geneA, 5',
      'htseq_ctrl.txt:1: taken as an item, not a header: geneA, 5'],
    ['quorvel-table: 5 items; 1 left out of the correction (x = y = 0); no calls without -sig or -fdr',
      '5 items; 1 left out of the correction (x = y = 0); no calls without a significance or a false-discovery rate'],
    ['quorvel-table: 5 items; 0 left out of the correction (x = y = 0); no calls without -fdr',
      '5 items; 0 left out of the correction (x = y = 0); no calls without a false-discovery rate'],
    ['quorvel-table: effective sizes size1 = 117.3525639, size2 = 163.2175674 (-norm tmm)',
      'effective sizes size1 = 117.3525639, size2 = 163.2175674 (size normalisation tmm)'],
    // the test's line, where quorvel-table has -test and -bcv
    ['quorvel-table: test binomial, conditional on x + y (-test binomial)', 'test binomial, conditional on x + y'],
    ['quorvel-table: test negative binomial, conditional on x + y, at dispersion 0.16 (BCV 0.4; -bcv 0.4)',
      'test negative binomial, conditional on x + y, at dispersion 0.16 (BCV 0.4)'],
    // a file whose name holds an option's word keeps it
    ['quorvel-table: my-sig.tsv:1: taken as the header: id, a, b', 'my-sig.tsv:1: taken as the header: id, a, b'],
  ];
  for (const [from, want] of cases) assert.strictEqual(pageMessages.line(from), want);
});

test('the usage text left out', () => {
  const stderr = ['quorvel-table: -fdr: "1.5" is not a number greater than 0 and less than 1',
    'usage: quorvel-table [-diff n1 n2] [-norm total|upper-quartile|tmm]',
    '                     [-sig significance] [-fdr Q] [-min-count N] [-threads N]',
    '       quorvel-table -h | --version',
    'quorvel-table: after'];
  assert.deepStrictEqual(pageMessages.lines(stderr),
    ['false-discovery rate: "1.5" is not a number greater than 0 and less than 1', 'after']);
});
