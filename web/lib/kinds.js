// The colour class of each row in the page's plots, as quorvel-table -plot
// colours its items: by the change column where the table has one, else
// by its q-value.
'use strict';

const kinds = (() => {
  const NONE = 0, UP = 1, DOWN = 2, SIGNIFICANT = 3;
  const Q_LEVEL = 0.05;  // without calls, -plot marks q-values at or below it

  // change: the row's change field (undefined where the table has none);
  // q: its q_value field.
  function kindOf(change, q) {
    if (change !== undefined) return change === 'up' ? UP : change === 'down' ? DOWN : NONE;
    return q !== undefined && q !== 'NA' && +q <= Q_LEVEL ? SIGNIFICANT : NONE;
  }

  return { NONE, UP, DOWN, SIGNIFICANT, Q_LEVEL, kindOf };
})();

if (typeof module === 'object' && module.exports) module.exports = kinds;
