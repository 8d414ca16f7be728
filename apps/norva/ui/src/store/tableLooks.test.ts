import { describe, expect, it } from 'vitest';
import { freeStyleName, parseBuiltInName, stylePreview, tableCellLook, type CustomTableStyle, type TableRecord } from './tableLooks';
import { lookFormats } from './tables';

// A 3-column table over A1:C6: header, four data rows, totals; banded rows and a first column.
const TABLE: TableRecord = {
  id: 1,
  name: 'Table1',
  r0: 0,
  c0: 0,
  r1: 5,
  c1: 2,
  headerRow: true,
  totalsRow: true,
  columns: [{ name: 'Region' }, { name: 'Price' }, { name: 'Amount' }],
  style: 'TableStyleMedium2',
  look: { firstColumn: true, lastColumn: false, bandedRows: true, bandedColumns: false },
};
const lookOf = (style: string, row: number, col: number, table: Partial<TableRecord> = {}, custom?: CustomTableStyle[]) =>
  tableCellLook({ ...TABLE, ...table, style }, row, col, custom ? { custom } : undefined);

const BUILT_INS = (['Light', 'Medium', 'Dark'] as const).flatMap((f) => Array.from({ length: { Light: 21, Medium: 28, Dark: 11 }[f] }, (_, i) => `TableStyle${f}${i + 1}`));

describe('built-in table looks', () => {
  it('gives each of the 60 names a look of its own, with a bold bordered header', () => {
    expect(BUILT_INS).toHaveLength(60);
    const seen = new Set<string>();
    for (const style of BUILT_INS) {
      const header = lookOf(style, 0, 1)!;
      expect(header.bold, style).toBe(true);
      expect(header.bottom, style).toMatch(/^#[0-9A-F]{6}$/);
      seen.add(JSON.stringify([0, 1, 2, 5].map((row) => [0, 1].map((col) => lookOf(style, row, col)))));
    }
    expect(seen.size).toBe(60);
  });

  it.each([
    // Accent 1 in group 0: accent header, banded first data row, lighter inner lines.
    ['TableStyleMedium2', 0, 1, { fill: '#4472C4', color: '#FFFFFF', bold: true, bottom: '#4472C4' }],
    ['TableStyleMedium2', 1, 1, { fill: '#DAE3F3', bottom: '#8FAADC' }],
    ['TableStyleMedium2', 2, 1, { bottom: '#8FAADC' }],
    ['TableStyleMedium2', 5, 1, { bold: true, top: '#4472C4', bottom: '#4472C4' }],
    // Index 0 in group 2: grey inner and vertical lines, no right line on the last column.
    ['TableStyleLight15', 2, 1, { bottom: '#B3B3B3', right: '#B3B3B3' }],
    ['TableStyleLight15', 2, 2, { bottom: '#B3B3B3' }],
    // The black-and-grey dark style: white text on grey bodies.
    ['TableStyleDark1', 2, 1, { color: '#FFFFFF', fill: '#737373' }],
  ] as const)('%s at row %i, column %i', (style, row, col, look) => {
    expect(lookOf(style, row, col)).toEqual(look);
  });

  it('bolds the first column and bands columns only without banded rows', () => {
    expect(lookOf('TableStyleMedium2', 2, 0)).toMatchObject({ bold: true });
    const columns = { look: { firstColumn: false, lastColumn: false, bandedRows: false, bandedColumns: true } };
    expect([0, 1, 2].map((col) => lookOf('TableStyleMedium2', 2, col, columns)?.fill)).toEqual(['#DAE3F3', undefined, '#DAE3F3']);
  });

  it('borders the first and last data rows when the table has no header or totals row', () => {
    const bare = { headerRow: false, totalsRow: false };
    expect(lookOf('TableStyleLight1', 0, 1, bare)).toMatchObject({ top: '#000000' });
    expect(lookOf('TableStyleLight1', 5, 1, bare)).toMatchObject({ bottom: '#000000' });
  });

  it('clamps numbers into the family and has no look for other names', () => {
    expect(parseBuiltInName('TableStyleDark12')).toEqual({ family: 'Dark', number: 11 });
    expect(lookOf('TableStyleDark12', 2, 1)).toEqual(lookOf('TableStyleDark11', 2, 1));
    expect(lookOf('TableStyleMedium0', 2, 1)).toEqual(lookOf('TableStyleMedium1', 2, 1));
    expect(lookOf('tablestylemedium2', 2, 1)).toBeNull();
    expect(lookOf('TableStyleMedium2', 6, 1)).toBeNull();
  });
});

describe('custom table looks', () => {
  const red = { kind: 'rgb', value: 'FF0000' } as const;
  const thin = (value: string) => ({ style: 'thin', color: { kind: 'rgb', value } as const });
  const STYLE: CustomTableStyle = {
    name: 'Stripes',
    elements: [
      { type: 'wholeTable', dxf: { borders: { top: thin('0000FF'), bottom: thin('0000FF') } } },
      { type: 'firstRowStripe', size: 2, dxf: { fill: { kind: 'rgb', value: 'EEEEEE' } } },
      { type: 'headerRow', dxf: { fill: red, bold: true, fontColor: { kind: 'rgb', value: 'FFFFFF' } } },
    ],
  };

  it('merges elements in order, borders on their region edges, stripes by their size', () => {
    const looks = [0, 1, 2, 3, 4, 5].map((row) => lookOf('stripes', row, 1, {}, [STYLE]));
    expect(looks[0]).toEqual({ top: '#0000FF', fill: '#FF0000', bold: true, color: '#FFFFFF' });
    // A cycle of two first-stripe rows and one second-stripe row; the totals row is no data row.
    expect(looks.slice(1).map((l) => l?.fill)).toEqual(['#EEEEEE', '#EEEEEE', undefined, '#EEEEEE', undefined]);
    expect(looks[5]).toEqual({ bottom: '#0000FF' });
  });

  it('wins over a built-in name of the same letters', () => {
    expect(lookOf('TableStyleMedium2', 0, 1, {}, [{ ...STYLE, name: 'tablestylemedium2' }])?.fill).toBe('#FF0000');
  });

  it('gives previews and free names', () => {
    expect(stylePreview('Stripes', { custom: [STYLE] })).toEqual({ header: '#FF0000', headerText: '#FFFFFF', rows: ['#EEEEEE', '#FFFFFF'], line: '#0000FF' });
    expect(stylePreview('TableStyleMedium2')).toEqual({ header: '#4472C4', headerText: '#FFFFFF', rows: ['#DAE3F3', '#FFFFFF'], line: '#4472C4' });
    expect(stylePreview('Nothing')).toEqual({ header: '#FFFFFF', headerText: '#000000', rows: ['#FFFFFF', '#FFFFFF'], line: '#BFBFBF' });
    expect(freeStyleName('Table Style', { custom: [{ name: 'table style 1', elements: [] }] })).toBe('Table Style 2');
  });
});

describe('converting to a range', () => {
  it('keeps band fills, bold headers and lines as the cells own formats', () => {
    const formats = lookFormats(TABLE);
    const at = (row: number, col: number) => formats.find((f) => f.r0 === row && f.c0 === col)?.patch;
    expect(at(1, 1)).toEqual({ fill: { kind: 'solid', color: { kind: 'rgb', value: 'DAE3F3' } }, borders: { bottom: { style: 'thin', color: { kind: 'rgb', value: '8FAADC' } } } });
    expect(at(0, 1)).toMatchObject({ font: { bold: true, color: { kind: 'rgb', value: 'FFFFFF' } } });
    expect(formats.every((f) => f.r0 === f.r1 && f.c0 === f.c1)).toBe(true);
  });
});
