import { describe, expect, it } from 'vitest';
import type { CellDisplay, CellStyle, CfDisplay, ColView, Rect } from '../client/protocolRecords';
import { buildCellOps, cellFont, type CellOp, type PaintSheet, type TextOp } from './cellPaint';
import { parseHexColor, resolveColor } from './colors';
import { AxisGeometry } from './geometry';

const measure = (text: string) => text.length * 7;
const VIEWPORT = { scrollX: 0, scrollY: 0, width: 640, height: 400 };

function cell(row: number, col: number, display: string, extra: Partial<CellDisplay> = {}): CellDisplay {
  return { row, col, input: display, display, kind: 'text', style: 0, ...extra };
}

function sheetOf(cells: CellDisplay[], options: { cols?: [number, number][]; merges?: Rect[]; cf?: [number, CfDisplay][]; rowHeight?: number } = {}): PaintSheet {
  const map = new Map<number, Map<number, CellDisplay>>();
  for (const c of cells) {
    if (!map.has(c.row)) map.set(c.row, new Map());
    map.get(c.row)!.set(c.col, c);
  }
  return {
    colGeom: new AxisGeometry(64, 16_384, (options.cols ?? []).map(([i, size]) => [i, i, size])),
    rowGeom: new AxisGeometry(options.rowHeight ?? 20, 1_048_576),
    cells: map,
    rows: new Map(),
    cols: new Map<number, ColView>(),
    merges: options.merges ?? [],
    cf: new Map(options.cf ?? []),
  };
}

const texts = (ops: CellOp[]) => ops.filter((op): op is TextOp => op.op === 'text');
const strips = (ops: CellOp[]) => ops.filter((op): op is CellOp & { op: 'fill' } => op.op === 'fill' && op.w === 1);

describe('buildCellOps', () => {
  it('overflows left-aligned text into empty neighbours only, hiding the gridline it crosses', () => {
    const long = 'x'.repeat(15); // 105 px: needs B1 but not C1
    const ops = buildCellOps(VIEWPORT, sheetOf([cell(0, 0, long), cell(0, 2, 'c')]), [{}], measure);
    const a1 = texts(ops).find((t) => t.col === 0)!;
    expect(a1.clipX).toBe(0);
    expect(a1.clipW).toBe(128);
    expect(strips(ops)).toEqual([{ op: 'fill', x: 63, y: 0, w: 1, h: 19, color: '#ffffff' }]);
  });

  it("paints theme colours of fills, text and borders in the workbook's theme", () => {
    const accent = { kind: 'theme', value: { slot: 'accent1', tint: 0 } } as const;
    const styles: CellStyle[] = [{}, { fill: { kind: 'solid', color: accent }, font: { color: accent }, borders: { bottom: { style: 'thin', color: accent } } }];
    const sheet = { ...sheetOf([cell(0, 0, 'x', { style: 1 })]), theme: { accent1: '1F4E79' } };
    const ops = buildCellOps(VIEWPORT, sheet, styles, measure);
    expect(ops.find((op) => op.op === 'fill' && op.w > 1)).toMatchObject({ color: '#1F4E79' });
    expect(texts(ops)[0].color).toBe('#1F4E79');
    expect(ops.find((op) => op.op === 'line')).toMatchObject({ color: '#1F4E79' });
  });

  it('keeps the gridline when a cell at the boundary has a fill', () => {
    const styles: CellStyle[] = [{}, { fill: { kind: 'solid', color: { kind: 'rgb', value: 'FFFF00' } } }];
    const ops = buildCellOps(VIEWPORT, sheetOf([cell(0, 0, 'x'.repeat(15), { style: 1 })]), styles, measure);
    expect(strips(ops)).toEqual([]);
    expect(texts(ops)[0].clipW).toBe(128);
  });

  it('stops overflow at a neighbour with text and walks across hidden columns without widening', () => {
    const ops = buildCellOps(
      VIEWPORT,
      sheetOf([cell(0, 0, 'x'.repeat(30)), cell(0, 3, 'd')], { cols: [[1, 0]] }),
      [{}],
      measure,
    );
    const a1 = texts(ops).find((t) => t.col === 0)!;
    expect(a1.clipW).toBe(64 + 0 + 64);
    expect(strips(ops).map((s) => s.x)).toEqual([63]);
  });

  it('draws nothing for a hidden column', () => {
    const styles: CellStyle[] = [{}, { fill: { kind: 'solid', color: { kind: 'rgb', value: '00FF00' } } }];
    const ops = buildCellOps(VIEWPORT, sheetOf([cell(0, 1, 'b', { style: 1 })], { cols: [[1, 0]] }), styles, measure);
    expect(ops.filter((op) => op.op === 'fill' || op.op === 'text')).toEqual([]);
  });

  it('draws a merge with its anchor text over the whole area and never the covered texts', () => {
    const styles: CellStyle[] = [{}, { alignment: { horizontal: 'center' } }];
    const ops = buildCellOps(
      VIEWPORT,
      sheetOf([cell(0, 0, 'anchor', { style: 1 }), cell(0, 1, 'covered'), cell(1, 0, 'covered')], {
        merges: [{ r0: 0, c0: 0, r1: 1, c1: 2 }],
      }),
      styles,
      measure,
    );
    const shown = texts(ops);
    expect(shown.map((t) => t.text)).toEqual(['anchor']);
    expect(shown[0]).toMatchObject({ x: 0, w: 192, h: 40, align: 'center', clipW: 192 });
    expect(ops).toContainEqual({ op: 'fill', x: 0, y: 0, w: 191, h: 39, color: '#ffffff' });
  });

  it('moves text right of an icon and gives a 4 px row neither bar nor icon', () => {
    const cf: CfDisplay = { icon: 2, iconSet: '3Arrows', bar: { from: 0, to: 0.5 } };
    const tall = buildCellOps(VIEWPORT, sheetOf([cell(0, 0, 'up')], { cf: [[0, cf]] }), [{}], measure);
    expect(texts(tall)[0].x).toBe(18);
    expect(tall.some((op) => op.op === 'bar')).toBe(true);
    const flat = buildCellOps(VIEWPORT, sheetOf([cell(0, 0, 'up')], { cf: [[0, cf]], rowHeight: 4 }), [{}], measure);
    expect(flat.some((op) => op.op === 'bar' || op.op === 'icon')).toBe(false);
  });

  it.each([
    ['double', 3, []],
    ['medium', 2, []],
    ['dashed', 1, [4, 2]],
    ['dashDot', 1, []],
  ])('draws a %s border %d px wide', (style, width, dash) => {
    const styles: CellStyle[] = [{}, { borders: { top: { style, color: { kind: 'auto' } } } }];
    const ops = buildCellOps(VIEWPORT, sheetOf([cell(0, 0, '', { style: 1 })]), styles, measure);
    expect(ops.find((op) => op.op === 'line')).toMatchObject({ width, dash, color: '#000000' });
  });

  it('fits numbers, shows "#" for narrow ones and never overflows them', () => {
    const ops = buildCellOps(
      VIEWPORT,
      sheetOf([cell(0, 0, '1234567.891', { kind: 'number' }), cell(1, 0, '123', { kind: 'number', narrow: true })]),
      [{}],
      measure,
    );
    const [fitted, narrow] = texts(ops);
    expect(fitted).toMatchObject({ text: '1234568', align: 'right', clipW: 64 });
    expect(narrow.text).toBe('########');
  });

  it('puts the operations in painting order', () => {
    const styles: CellStyle[] = [
      {},
      {
        fill: { kind: 'solid', color: { kind: 'rgb', value: 'FFFF00' } },
        borders: { bottom: { style: 'thin', color: { kind: 'auto' } } },
      },
    ];
    const ops = buildCellOps(
      VIEWPORT,
      sheetOf([cell(0, 0, 'x'.repeat(12)), cell(1, 1, 'b', { style: 1 })], { cf: [[16_384 * 2, { bar: { from: 0, to: 1 } }]] }),
      styles,
      measure,
    );
    const order = ops.map((op) => (op.op === 'fill' && op.w === 1 ? 'gap' : op.op));
    const rank = ['fill', 'bar', 'gridlines', 'gap', 'line', 'icon', 'text'];
    const ranks = order.map((kind) => rank.indexOf(kind));
    expect([...ranks].sort((a, b) => a - b)).toEqual(ranks);
    expect(new Set(order)).toEqual(new Set(['fill', 'bar', 'gridlines', 'gap', 'line', 'text']));
  });

  it('wraps words within the width and splits words that cannot fit', () => {
    const styles: CellStyle[] = [{}, { alignment: { wrapText: true } }];
    const ops = buildCellOps(VIEWPORT, sheetOf([cell(0, 0, 'ab cd abcdefghijk', { style: 1 })]), styles, measure);
    expect(texts(ops)[0].lines).toEqual(['ab cd', 'abcdefgh', 'ijk']);
  });
});

describe('styles', () => {
  it.each([
    [{}, '14.67px "Calibri", Carlito, Arial, sans-serif'],
    [{ font: { bold: true, italic: true, size: 1400 } }, 'italic bold 18.67px "Calibri", Carlito, Arial, sans-serif'],
    [{ font: { font: { kind: 'theme', value: 'majorLatin' } } }, '14.67px "Cambria", Carlito, Arial, sans-serif'],
    [{ font: { font: { kind: 'named', value: 'Arial' } } }, '14.67px "Arial", Carlito, Arial, sans-serif'],
  ] as [CellStyle, string][])('font of %j', (style, font) => {
    expect(cellFont(style)).toBe(font);
  });

  it.each([
    ['accent1', -0.25, '#2F5597'],
    ['accent1', 0.8, '#DAE3F3'],
    ['dark1', 0.5, '#808080'],
    ['light1', 0, '#FFFFFF'],
  ] as const)('theme %s tint %d is %s', (slot, tint, css) => {
    expect(resolveColor({ kind: 'theme', value: { slot, tint } }, '#000000')).toBe(css);
  });

  it("resolves theme colours through the workbook's theme, its missing slots through the default", () => {
    const theme = { accent1: '1F4E79' };
    expect(resolveColor({ kind: 'theme', value: { slot: 'accent1', tint: 0 } }, '#000000', theme)).toBe('#1F4E79');
    expect(resolveColor({ kind: 'theme', value: { slot: 'accent2', tint: 0 } }, '#000000', theme)).toBe('#ED7D31');
    expect(resolveColor({ kind: 'auto' }, '#123456', theme)).toBe('#123456');
  });
});

it.each([
  ['#a1b2c3', 'A1B2C3'],
  ['A1B2C3', 'A1B2C3'],
  ['  #00ff00 ', '00FF00'],
  ['#a1b2c', null],
  ['a1b2c3d', null],
  ['#GGGGGG', null],
])('hex entry %s gives %s', (text, hex) => {
  expect(parseHexColor(text)).toBe(hex);
});
