// The page's size fields at their edges: a leading plus is a whole number
// the table tool words itself ("-diff: \"+5\" is not a whole number"), and
// a minus with spaces before the digits is still a negative size.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const tableArgs = require('../../../web/lib/table_args.js');

test('size fields: a plus passes to the table tool, a spaced minus is negative', () => {
  const cases = [
    ['+5', ''],
    ['+0', ''],
    ['- 5', 'a size cannot be negative'],
    ['-  12', 'a size cannot be negative'],
    ['+-5', 'not a whole number'],
  ];
  for (const [text, why] of cases) assert.strictEqual(tableArgs.sizeError(text), why, text);
  const got = tableArgs.build({ files: [{ path: 'counts.tsv' }], n1: '+5', n2: '7' });
  assert.deepStrictEqual(got.errors, []);
  assert.deepStrictEqual(got.args, ['-threads', '1', '-diff', '+5', '7', 'counts.tsv']);
});
