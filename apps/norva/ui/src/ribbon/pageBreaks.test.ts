import { describe, expect, it } from 'vitest';
import { hasBreakAt, insertBreak, removeBreak, resetBreaks } from './pageBreaks';

describe('page breaks', () => {
  it.each([
    [{ rows: [], cols: [] }, 0, 0, []],
    [{ rows: [], cols: [] }, 4, 0, [{ axis: 'rows', breaks: [4] }]],
    [{ rows: [10], cols: [] }, 4, 2, [{ axis: 'rows', breaks: [4, 10] }, { axis: 'cols', breaks: [2] }]],
    [{ rows: [4], cols: [2] }, 4, 2, []],
  ] as const)('inserting into %o at row %i, column %i sends %o', (current, row, col, changes) => {
    expect(insertBreak({ rows: [...current.rows], cols: [...current.cols] }, row, col)).toEqual(changes);
  });

  it('removes only the breaks at the active row and column, and resets both lists', () => {
    const current = { rows: [4, 10], cols: [2] };
    expect(hasBreakAt(current, 5, 3)).toBe(false);
    expect(removeBreak(current, 10, 3)).toEqual([{ axis: 'rows', breaks: [4] }]);
    expect(removeBreak(current, 4, 2)).toEqual([
      { axis: 'rows', breaks: [10] },
      { axis: 'cols', breaks: [] },
    ]);
    expect(resetBreaks(current)).toEqual([
      { axis: 'rows', breaks: [] },
      { axis: 'cols', breaks: [] },
    ]);
    expect(resetBreaks({ rows: [], cols: [] })).toEqual([]);
  });
});
