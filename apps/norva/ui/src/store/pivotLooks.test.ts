import { describe, expect, it } from 'vitest';
import { pivotCellLook, pivotStyle, pivotStyleName, PivotShape, type PivotRecord } from './pivotLooks';
import { expandButtonSize } from './pivots';
import type { CellDisplay } from '../client/protocolRecords';

const FAMILIES = ['Light', 'Medium', 'Dark'] as const;

describe('pivot styles', () => {
  it('derives 84 distinct styles', () => {
    const all = FAMILIES.flatMap((family) => Array.from({ length: 28 }, (_, i) => JSON.stringify(pivotStyle(family, i + 1))));
    expect(new Set(all).size).toBe(84);
  });

  it.each([
    // Accent 1 in row group 1: white text on the darker accent, the band two steps lighter.
    ['PivotStyleMedium9', { headerFill: '#2F5597', headerColor: '#FFFFFF', band: '#B4C7E7', totalFill: '#DAE3F3' }],
    // The black-and-grey dark style.
    ['PivotStyleDark1', { bodyFill: '#595959', band: '#404040', totalFill: '#262626', bodyColor: '#FFFFFF' }],
    ['PivotStyleLight16', { headerFill: '#DAE3F3', line: '#8FAADC' }],
  ])('%s', (name, expected) => {
    const { family, number } = pivotStyleName(name);
    expect(pivotStyle(family, number)).toMatchObject(expected);
  });

  it('reads other names as Light 16 and clamps numbers', () => {
    expect(pivotStyleName('TableStyleMedium2')).toEqual({ family: 'Light', number: 16 });
    expect(pivotStyleName('PivotStyleDark40')).toEqual({ family: 'Dark', number: 28 });
  });

  it.each([
    [20, 9],
    [9, 5],
    [8, null],
  ])('a row of %i pixels gets an expand button of %s', (height, size) => {
    expect(expandButtonSize(height)).toBe(size);
  });
});

describe('pivot cell looks', () => {
  // A1:B5: the header row, two region rows (the first collapsible), a subtotal-free grand total row.
  const RECORD: PivotRecord = { id: 1, name: 'P', location: { r0: 0, c0: 0, r1: 4, c1: 1 }, table: { r0: 0, c0: 0, r1: 4, c1: 1 }, style: 'PivotStyleLight16', banded: true, rowHeaders: true, colHeaders: true };
  const cell = (row: number, col: number, kind: string, extra = {}): CellDisplay => ({ row, col, input: 'x', display: 'x', kind: 'text', style: 0, pivot: { id: 1, kind, level: 0, ...extra } });
  const cells = [
    cell(0, 0, 'header'),
    cell(0, 1, 'header'),
    cell(1, 0, 'rowLabel', { field: 0, item: 0, collapsed: false }),
    cell(1, 1, 'value'),
    cell(2, 0, 'rowLabel', { field: 0, item: 1 }),
    cell(2, 1, 'value'),
    cell(3, 0, 'rowLabel', { field: 0, item: 2 }),
    cell(3, 1, 'value'),
    cell(4, 0, 'grandTotal'),
    cell(4, 1, 'grandTotal'),
  ];
  const rows = new Map<number, Map<number, CellDisplay>>();
  for (const c of cells) rows.set(c.row, (rows.get(c.row) ?? new Map()).set(c.col, c));
  const shape = new PivotShape(RECORD, (row) => rows.get(row));
  const look = (row: number, col: number, buttons = true) => pivotCellLook(shape, rows.get(row)?.get(col), row, col, buttons);

  it('splits the table at its first body row and data column', () => {
    expect([shape.firstBodyRow, shape.firstDataCol, shape.empty]).toEqual([1, 1, false]);
  });

  it.each([
    [0, 1, { fill: '#DAE3F3', color: '#000000', bold: true, bottom: '#8FAADC' }],
    [1, 0, { bold: true, shift: 13 }],
    [2, 1, { fill: '#DAE3F3' }],
    [3, 1, {}],
    // The grand total row, banded as the fourth body row; Light 16 has no total fill of its own.
    [4, 1, { fill: '#DAE3F3', bold: true, top: '#8FAADC', bottom: '#8FAADC' }],
  ])('row %i, column %i', (row, col, expected) => {
    expect(look(row, col)).toEqual(expected);
  });

  it('leaves the shift out without expand buttons and outlines an empty table', () => {
    expect(look(1, 0, false)).toEqual({ bold: true });
    const empty = new PivotShape(RECORD, () => undefined);
    expect(pivotCellLook(empty, undefined, 0, 0, true)).toEqual({ top: '#a6a6a6', left: '#a6a6a6' });
    expect(pivotCellLook(empty, undefined, 2, 1, true)).toEqual({ right: '#a6a6a6' });
  });
});
