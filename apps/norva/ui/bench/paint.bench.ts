// Frame time of one full-HD viewport of styled cells: building the display list and running the
// painter over it. The painter runs against a context that records nothing, so this measures the
// page's own work per frame; rasterising is the browser's.
import { bench, describe } from 'vitest';
import { buildCellOps, type PaintSheet } from '../src/grid/cellPaint';
import { AxisGeometry } from '../src/grid/geometry';
import { paintOps } from '../src/grid/painter';
import { canvasMeasure } from '../src/grid/textMeasure';
import type { CellDisplay, CellStyle, CfDisplay } from '../src/client/protocolRecords';

const WIDTH = 1920;
const HEIGHT = 1080;
const ROWS = Math.ceil(HEIGHT / 20) + 1;
const COLS = Math.ceil(WIDTH / 64) + 1;

const rgb = (value: string) => ({ kind: 'rgb' as const, value });
const styles: CellStyle[] = [
  {},
  { font: { bold: true }, fill: { kind: 'solid', color: rgb('DDEBF7') }, borders: { bottom: { style: 'thin', color: rgb('000000') } } },
  { numberFormat: '#,##0.00', alignment: { horizontal: 'right' }, font: { color: { kind: 'theme', value: { slot: 'accent1', tint: -0.25 } } } },
  { fill: { kind: 'pattern', color: { pattern: 'lightGray', fg: rgb('C0C0C0'), bg: rgb('FFFFFF') } }, font: { italic: true } },
  { alignment: { wrapText: true }, borders: { left: { style: 'dashed', color: rgb('FF0000') }, right: { style: 'double', color: rgb('00FF00') } } },
];

function sheet(): PaintSheet {
  const cells = new Map<number, Map<number, CellDisplay>>();
  const cf = new Map<number, CfDisplay>();
  for (let row = 0; row < ROWS; row++) {
    const line = new Map<number, CellDisplay>();
    for (let col = 0; col < COLS; col++) {
      const number = (row + col) % 3 !== 0;
      const display = number ? String((row * 1234.567 + col) / 7) : `Item ${row}-${col} label`;
      line.set(col, { row, col, input: display, display, kind: number ? 'number' : 'text', style: (row * 7 + col) % styles.length });
      if (col % 9 === 4) cf.set(row * 16_384 + col, { bar: { from: 0, to: ((row * 13) % 10) / 10, gradient: true } });
    }
    cells.set(row, line);
  }
  return {
    colGeom: new AxisGeometry(64, 16_384, [[3, 3, 120]]),
    rowGeom: new AxisGeometry(20, 1_048_576, [[5, 5, 40]]),
    cells,
    rows: new Map(),
    cols: new Map(),
    merges: [{ r0: 10, c0: 2, r1: 11, c1: 4 }],
    cf,
  };
}

const noop = () => undefined;
const context = new Proxy(
  { canvas: { width: WIDTH, height: HEIGHT }, measureText: (text: string) => ({ width: text.length * 7, actualBoundingBoxAscent: 9 }) },
  {
    get(target, key) {
      if (key in target) return target[key as keyof typeof target];
      if (key === 'createLinearGradient') return () => ({ addColorStop: noop });
      return noop;
    },
    set: () => true,
  },
) as unknown as CanvasRenderingContext2D;

const data = sheet();
// The grid measures through the same cache over the canvas; here over the recording context.
const measure = canvasMeasure(context);
const viewport = { scrollX: 0, scrollY: 0, width: WIDTH, height: HEIGHT };

describe(`full-HD viewport, ${ROWS * COLS} styled cells`, () => {
  bench('buildCellOps', () => {
    buildCellOps(viewport, data, styles, measure);
  });
  bench('buildCellOps + paintOps (one frame)', () => {
    paintOps(context, buildCellOps(viewport, data, styles, measure), '#ffffff');
  });
});
