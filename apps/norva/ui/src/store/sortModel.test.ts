import { describe, expect, it } from 'vitest';
import type { CellDisplay } from '../client/protocolRecords';
import { addSortLevel, currentRegion, duplicateSortColumns, hasHeaderRow, MAX_SORT_LEVELS, moveSortLevel, sortCommand, sortScope, splitCustomList, type SortLevel } from './sortModel';

/** A sheet from rows of text: "" is an empty cell, a digit string a number. */
function sheet(rows: string[][]) {
  const cellAt = (row: number, col: number): CellDisplay | undefined => {
    const text = rows[row]?.[col];
    if (!text) return undefined;
    return { row, col, input: text, display: text, kind: /^\d+$/.test(text) ? 'number' : 'text', style: 0 };
  };
  return { cellAt, isFilled: (row: number, col: number) => !!cellAt(row, col), used: { lastRow: rows.length - 1, lastCol: Math.max(...rows.map((r) => r.length)) - 1 } };
}

describe('the current region', () => {
  const data = sheet([
    ['a', 'b', 'c', '', 'e'],
    ['1', '', '3'],
    ['4', '5', '6'],
    [],
    ['', '', '', '', 'x'],
  ]);
  it.each([
    ['B2 inside A1:C3 beside E1 past an empty column', 1, 1, { r0: 0, c0: 0, r1: 2, c1: 2 }],
    ['E1 alone', 0, 4, { r0: 0, c0: 4, r1: 0, c1: 4 }],
    ['D4, touching C3 and E5 diagonally', 3, 3, { r0: 0, c0: 0, r1: 4, c1: 4 }],
    ['an empty cell far away', 20, 20, { r0: 20, c0: 20, r1: 20, c1: 20 }],
  ])('of %s', (_, row, col, region) => {
    expect(currentRegion(data.isFilled, row, col, data.used)).toEqual(region);
  });

  it('grows on from part of the region to the same region', () => {
    expect(currentRegion(data.isFilled, 1, 1, data.used, { r0: 1, c0: 1, r1: 2, c1: 2 })).toEqual({ r0: 0, c0: 0, r1: 2, c1: 2 });
  });
});

describe('the sort scope and the header guess', () => {
  it.each([
    ['a single cell sorts its region', { r0: 1, c0: 1, r1: 1, c1: 1 }, { rect: { r0: 0, c0: 0, r1: 9, c1: 3 } }],
    ['rows of one column offer the union', { r0: 2, c0: 1, r1: 12, c1: 1 }, { rect: { r0: 2, c0: 1, r1: 12, c1: 1 }, expandTo: { r0: 0, c0: 0, r1: 12, c1: 3 } }],
    ['one row is sorted as it is', { r0: 2, c0: 1, r1: 2, c1: 2 }, { rect: { r0: 2, c0: 1, r1: 2, c1: 2 } }],
  ])('%s', (_, selection, scope) => {
    expect(sortScope(selection, { r0: 0, c0: 0, r1: 9, c1: 3 })).toEqual(scope);
  });

  it.each([
    ['text over numbers', [['Name', 'Age'], ['Ann', '30']], true],
    ['text over text', [['Name', 'City'], ['Ann', 'Rome']], false],
    ['numbers first', [['1', 'Age'], ['Ann', '30']], false],
    ['one row', [['Name', 'Age']], false],
    ['blank and text over numbers', [['', 'Age'], ['1', '30']], true],
  ])('%s: %s', (_, rows, header) => {
    const data = sheet(rows);
    expect(hasHeaderRow({ r0: 0, c0: 0, r1: rows.length - 1, c1: 1 }, data.cellAt, 0)).toBe(header);
  });

  it('takes a header of text over text when the key cell is styled apart', () => {
    const styled = (row: number, col: number): CellDisplay => ({ row, col, input: 'x', display: 'x', kind: 'text', style: row === 0 && col === 1 ? 3 : 0 });
    expect(hasHeaderRow({ r0: 0, c0: 0, r1: 3, c1: 1 }, styled, 1)).toBe(true);
    expect(hasHeaderRow({ r0: 0, c0: 0, r1: 3, c1: 1 }, styled, 0)).toBe(false);
  });
});

describe('sort levels', () => {
  const rect = { r0: 0, c0: 2, r1: 9, c1: 4 };
  it('adds levels on unused columns until every column or 64 levels are used', () => {
    let levels: SortLevel[] = [];
    for (let i = 0; i < 4; i++) levels = addSortLevel(levels, rect);
    expect(levels.map((level) => level.col)).toEqual([2, 3, 4]);
    const wide = { r0: 0, c0: 0, r1: 0, c1: 99 };
    let many: SortLevel[] = [];
    for (let i = 0; i < MAX_SORT_LEVELS + 1; i++) many = addSortLevel(many, wide);
    expect(many).toHaveLength(MAX_SORT_LEVELS);
  });

  it('moves a level by swapping it with its neighbour, and not out of range', () => {
    const levels = [2, 3, 4].map((col) => ({ col, ascending: true, kind: 'auto' }));
    expect(moveSortLevel(levels, 0, 1).map((level) => level.col)).toEqual([3, 2, 4]);
    expect(moveSortLevel(levels, 2, 1).map((level) => level.col)).toEqual([2, 3, 4]);
  });

  it('finds columns sorted on values twice, but not a colour level beside a values level', () => {
    const levels: SortLevel[] = [
      { col: 2, ascending: true, kind: 'auto' },
      { col: 2, ascending: false, kind: 'auto', sortOn: { type: 'cellColor', color: { kind: 'rgb', value: 'FF0000' } } },
      { col: 3, ascending: true, kind: 'auto' },
      { col: 3, ascending: false, kind: 'auto', sortOn: { type: 'values' } },
    ];
    expect(duplicateSortColumns(levels)).toEqual([3]);
  });

  it('builds the sortRange command with only the key fields that say something', () => {
    const levels: SortLevel[] = [
      { col: 2, ascending: false, kind: 'numbers', customList: [] },
      { col: 3, ascending: true, kind: 'auto', customList: splitCustomList(' High,\nLow ,,') },
      { col: 4, ascending: true, kind: 'numbers', sortOn: { type: 'icon', set: '3Arrows', icon: 0 } },
    ];
    expect(sortCommand(0, rect, levels, true, false)).toEqual({
      type: 'sortRange',
      sheet: 0,
      ...rect,
      keys: [
        { col: 2, ascending: false, kind: 'numbers' },
        { col: 3, ascending: true, customList: ['High', 'Low'] },
        { col: 4, ascending: true, sortOn: { type: 'icon', set: '3Arrows', icon: 0 } },
      ],
      hasHeader: true,
      caseSensitive: false,
    });
    expect(sortCommand(0, rect, levels.slice(0, 1), true, true, true)).toMatchObject({ hasHeader: false, caseSensitive: true, columns: true });
  });
});
