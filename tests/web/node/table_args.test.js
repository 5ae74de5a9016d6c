// The page's command line for quorvel-table, and the refusals beside its
// fields: the expected arguments written out by hand from quorvel-table's
// usage.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const tableArgs = require('../../../web/lib/table_args.js');

const one = (extra) => ({ files: [{ path: 'counts.tsv' }], ...extra });

test('arguments for the choices', () => {
  const cases = [
    [one({}), ['-threads', '1', 'counts.tsv']],
    [one({ sig: ' 0.05 ', n1: '1000', n2: '1200' }), ['-threads', '1', '-sig', '0.05', '-diff', '1000', '1200', 'counts.tsv']],
    [one({ options: [{ option: '-fdr', value: '0.1' }, { option: '-norm', value: '' }, { option: '-x', value: false }] }),
      ['-threads', '1', '-fdr', '0.1', 'counts.tsv']],
    [one({ round: true, columns: { a: 'ctrl', b: '3' } }), ['-threads', '1', '-round', '-columns', 'ctrl,3', 'counts.tsv']],
    [{ files: [{ path: 'library1/counts.txt' }, { path: 'library2/counts.txt' }], joinMissing: true },
      ['-threads', '1', '-join', 'library1/counts.txt', 'library2/counts.txt', '-join-missing', 'zero']],
    [one({ test: 'binomial' }), ['-threads', '1', '-test', 'binomial', 'counts.tsv']],
    [one({ test: 'negative-binomial', bcv: '0.4' }), ['-threads', '1', '-bcv', '0.4', 'counts.tsv']],
  ];
  for (const [choice, want] of cases) {
    const got = tableArgs.build(choice);
    assert.deepStrictEqual(got.errors, []);
    assert.deepStrictEqual(got.args, want);
  }
});

test('refusals beside the fields', () => {
  const cases = [
    // one size alone is not "the column totals"
    [one({ n1: '5000' }), [['table-n2', 'give both sizes, or neither (the column totals)']]],
    [one({ n2: '5000' }), [['table-n1', 'give both sizes, or neither (the column totals)']]],
    [one({ n1: '-5', n2: '6' }), [['table-n1', 'a size cannot be negative']]],
    [one({ n1: '5', n2: '1e6' }), [['table-n2', 'not a whole number']]],
    // a count matrix: no column taken for the user
    [one({ columns: { a: '', b: '' } }), [['column-a', "choose library 1's column"], ['column-b', "choose library 2's column"]]],
    [one({ columns: { a: 'ctrl', b: 'ctrl' } }), [['column-b', 'library 2 is the same column as library 1']]],
    [{ files: [] }, [['table-file', 'choose a file']]],
    [one({ test: 'negative-binomial', bcv: ' ' }), [['table-bcv', 'give the biological coefficient of variation']]],
  ];
  for (const [choice, want] of cases) {
    const got = tableArgs.build(choice);
    assert.deepStrictEqual(got.errors.map((e) => [e.field, e.message]), want, JSON.stringify(choice));
    assert.strictEqual(got.args, null);
  }
});

test('the command line shown', () => {
  assert.strictEqual(tableArgs.commandLine(['-threads', '1', '-sig', '0.05', './-counts.tsv']),
    'quorvel-table -sig 0.05 ./-counts.tsv');
  assert.strictEqual(tableArgs.commandLine(['-threads', '1', '-columns', 'WT dox,KO', "it's.tsv"]),
    "quorvel-table -columns 'WT dox,KO' 'it'\\''s.tsv'");
  assert.strictEqual(tableArgs.commandLine(['-threads', '1', '-keep', '', 'a.tsv']), "quorvel-table -keep '' a.tsv");
});

test('a count matrix\'s columns as offered', () => {
  const cases = [
    ['ctrl.bam', 6, { value: 'ctrl.bam', text: 'ctrl.bam' }],
    // a plus would make the table tool sum WT and dox
    ['WT+dox', 1, { value: '2', text: 'column 2 (WT+dox)' }],
    ['CD4+', 2, { value: '3', text: 'column 3 (CD4+)' }],
    ['a,b', 3, { value: '4', text: 'column 4 (a,b)' }],
    ['12', 4, { value: '5', text: 'column 5 (12)' }],
  ];
  for (const [name, index, want] of cases) assert.deepStrictEqual(tableArgs.columnChoice(name, index), want);
});

// Replicate groups: -groups G1 G2 as quorvel-table's usage has it, the
// dispersion's choice, and the refusals beside the groups' fields.
test('replicate groups', () => {
  const groups = (g1, g2, dispersion = 'tagwise', d = '') => ({ test: 'groups', groups: { g1, g2, dispersion, d } });
  const built = [
    [one(groups(['a1', 'a2'], ['b1', 'b2', '7'])), ['-threads', '1', '-groups', 'a1,a2', 'b1,b2,7', 'counts.tsv']],
    [one({ ...groups(['a1', 'a2'], ['b1', 'b2'], 'common'), options: [{ option: '-fdr', value: '0.05' }] }),
      ['-threads', '1', '-fdr', '0.05', '-groups', 'a1,a2', 'b1,b2', '-dispersion', 'common', 'counts.tsv']],
    [one(groups(['a1'], ['b1'], 'given', ' 0.16 ')), ['-threads', '1', '-groups', 'a1', 'b1', '-dispersion', '0.16', 'counts.tsv']],
    // the two-library column choice and the BCV are not the groups'
    [one({ ...groups(['a1', 'a2'], ['b1', 'b2']), columns: { a: 'a1', b: 'b1' }, bcv: '0.4' }),
      ['-threads', '1', '-groups', 'a1,a2', 'b1,b2', 'counts.tsv']],
  ];
  for (const [choice, want] of built) {
    const got = tableArgs.build(choice);
    assert.deepStrictEqual(got.errors, [], JSON.stringify(choice));
    assert.deepStrictEqual(got.args, want);
  }
  assert.strictEqual(tableArgs.commandLine(tableArgs.build(one(groups(['WT 1', 'WT2'], ['KO1', 'KO2']))).args),
    "quorvel-table -groups 'WT 1,WT2' KO1,KO2 counts.tsv");
  const refused = [
    [one(groups([], [])), [['group-1', "choose group 1's columns"], ['group-2', "choose group 2's columns"]]],
    [one(groups(['a1', 'a2'], ['a2', 'b1'])), [['group-2', 'a2 is in group 1 too']]],
    [one(groups(['a1'], ['b1', 'b2'])), [['group-dispersion', 'a group of one library gives no estimate: give a dispersion']]],
    [one(groups(['a1', 'a2'], ['b1', 'b2'], 'given', ' ')), [['group-d', 'give the dispersion (BCV squared)']]],
    [one({ ...groups(['a1', 'a2'], ['b1', 'b2']), sig: '0.05' }),
      [['table-sig', 'not defined for replicate groups (x and y are sums of pseudo-counts, each item at its own dispersion): leave it blank']]],
    [one({ ...groups(['a1', 'a2'], ['b1', 'b2']), n1: '100', n2: '200' }),
      [['table-n1', "the groups' sizes are the column totals (or -norm): leave it blank"]]],
    [{ ...groups(['a1', 'a2'], ['b1', 'b2']), files: [{ path: 'a.txt' }, { path: 'b.txt' }] },
      [['table-file', 'replicate groups are columns of one count matrix: choose one file']]],
  ];
  for (const [choice, want] of refused) {
    const got = tableArgs.build(choice);
    assert.deepStrictEqual(got.errors.map((e) => [e.field, e.message]), want, JSON.stringify(choice));
    assert.strictEqual(got.args, null);
  }
});
