// Where the page puts the chosen files, as quorvel-table is then given them.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fileNames = require('../../../web/lib/file_names.js');

test('paths of the chosen files', () => {
  const cases = [
    [['counts.tsv'], ['counts.tsv']],
    // read as a file, not as an option
    [['-counts.tsv'], ['./-counts.tsv']],
    [['ctrl.txt', 'treat.txt'], ['ctrl.txt', 'treat.txt']],
    // the same name from two folders: kept apart, each in its library's folder
    [['counts.txt', 'counts.txt'], ['library1/counts.txt', 'library2/counts.txt']],
    [['-c.txt', '-c.txt'], ['library1/-c.txt', 'library2/-c.txt']],
  ];
  for (const [names, want] of cases) {
    const placed = fileNames.place(names.map((name) => ({ name })));
    assert.deepStrictEqual(placed.map((p) => p.path), want);
    assert.deepStrictEqual(placed.map((p) => p.name), names);
  }
  assert.deepStrictEqual(fileNames.folders(fileNames.place([{ name: 'a' }, { name: 'a' }])), ['library1', 'library2']);
  assert.deepStrictEqual(fileNames.folders(fileNames.place([{ name: '-a' }])), []);
});

test('the download name', () => {
  for (const [name, want] of [['counts.tsv', 'counts.quorvel.tsv'], ['counts.tsv.gz', 'counts.quorvel.tsv'],
    ['x.txt.bgz', 'x.quorvel.tsv'], ['plain', 'plain.quorvel.tsv']])
    assert.strictEqual(fileNames.downloadName(name), want);
});
