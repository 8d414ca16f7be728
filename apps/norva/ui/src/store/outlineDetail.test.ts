import { describe, expect, it } from 'vitest';
import { detailIndex } from './outlineDetail';

// Rows 1 to 4 are detail (level 1) under the summary row 5; rows 2 and 3 nest a level deeper.
const levels = [0, 1, 2, 2, 1, 0, 0];
const levelOf = (row: number) => levels[row] ?? 0;

describe('detailIndex', () => {
  it.each([
    ['a detail row walks to the summary below its group', 4, true, 5],
    ['a nested detail row stops at the row after its own level', 2, true, 4],
    ['a row before a deeper group is its own summary', 1, true, 1],
    ['a row outside any group stays', 6, true, 6],
    ['with summaries above, a detail row walks up to the row before its group', 1, false, 0],
    ['with summaries above, a row after a deeper group is its own summary', 4, false, 4],
  ])('%s', (_, row, below, expected) => {
    expect(detailIndex(levelOf, row as number, below as boolean)).toBe(expected);
  });

  it('stops at the sheet edge when the group runs to the first row', () => {
    expect(detailIndex((row) => (row <= 3 ? 1 : 0), 2, false)).toBe(-1);
  });
});
