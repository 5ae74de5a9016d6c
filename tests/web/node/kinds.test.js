// The plots' classes of a row, as quorvel-table -plot colours its items:
// the change column's word where there is one, else the q-value at 0.05.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const kinds = require('../../../web/lib/kinds.js');

test('codes of the rows', () => {
  assert.deepStrictEqual([kinds.NONE, kinds.UP, kinds.DOWN, kinds.SIGNIFICANT], [0, 1, 2, 3]);
  const cases = [
    ['up', '0.9', 1], ['down', '0.001', 2], ['none', '0.001', 0], ['NA', 'NA', 0],
    [undefined, '0.05', 3], [undefined, '0.0500001', 0], [undefined, 'NA', 0], [undefined, '1e-300', 3],
    [undefined, undefined, 0],
  ];
  for (const [change, q, want] of cases) assert.strictEqual(kinds.kindOf(change, q), want, `${change} ${q}`);
});
