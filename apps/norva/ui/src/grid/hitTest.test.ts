import { describe, expect, it } from 'vitest';
import { AxisGeometry } from './geometry';
import { hitTest, type GridHit } from './hitTest';

const view = { frozenW: 0, frozenH: 0, scrollX: 0, scrollY: 0, width: 954, height: 600, originX: 0, originY: 0, splitX: 0, splitY: 0, scrollX0: 0, scrollY0: 0 };
const cols = new AxisGeometry(64, 16_384, [[2, 2, 100]]);
const rows = new AxisGeometry(20, 1_048_576);
const at = (x: number, y: number, touch = false): GridHit => hitTest({ x, y, width: 1000, height: 622, headerW: 46, headerH: 22, touch, view, cols, rows });

describe('grid hit test', () => {
  it.each<[string, number, number, boolean, GridHit]>([
    ['3 px left of the A|B boundary resizes A', 46 + 61, 10, false, { zone: 'colEdge', col: 0 }],
    ['5 px left of it selects A', 46 + 59, 10, false, { zone: 'colHeader', col: 0 }],
    ['3 px right of it resizes A too', 46 + 67, 10, false, { zone: 'colEdge', col: 0 }],
    ['near the left edge of A nothing resizes', 46 + 2, 10, false, { zone: 'colHeader', col: 0 }],
    ['touch grabs from 9 px away', 46 + 55, 10, true, { zone: 'colEdge', col: 0 }],
    ['a wide column C', 46 + 128 + 50, 10, false, { zone: 'colHeader', col: 2 }],
    ['3 px above a row boundary resizes the row', 20, 22 + 17, false, { zone: 'rowEdge', row: 0 }],
    ['4 px above it selects the row', 20, 22 + 16, false, { zone: 'rowHeader', row: 0 }],
    ['2 px below it resizes the row above', 20, 22 + 22, false, { zone: 'rowEdge', row: 0 }],
    ['the header corner', 10, 10, false, { zone: 'corner' }],
    ['a cell', 46 + 70, 22 + 45, false, { zone: 'cell', row: 2, col: 1 }],
    ['outside the element', 1200, 10, false, { zone: 'none' }],
  ])('%s', (_name, x, y, touch, hit) => {
    expect(at(x, y, touch)).toEqual(hit);
  });

  it('finds split bars within their grab distance, the crossing as both', () => {
    const split = { ...view, splitX: 200, splitY: 100 };
    const on = (x: number, y: number) => hitTest({ x, y, width: 1000, height: 622, headerW: 46, headerH: 22, touch: false, view: split, cols, rows });
    expect(on(46 + 202, 22 + 300)).toEqual({ zone: 'splitter', axis: 'x' });
    expect(on(46 + 500, 22 + 97)).toEqual({ zone: 'splitter', axis: 'y' });
    expect(on(46 + 199, 22 + 101)).toEqual({ zone: 'splitter', axis: 'both' });
    expect(on(46 + 205, 22 + 300).zone).toBe('cell');
  });

  it.each<[string, number, number, GridHit['zone']]>([
    ['on its centre', 0, 0, 'fillHandle'],
    ['5 px away on both axes', 5, -5, 'fillHandle'],
    ['6 px away on one axis', 6, 0, 'cell'],
  ])('grabs the fill handle %s', (_name, dx, dy, zone) => {
    const fillHandle = { x: 46 + 128, y: 22 + 40 };
    const on = hitTest({ x: fillHandle.x + dx, y: fillHandle.y + dy, width: 1000, height: 622, headerW: 46, headerH: 22, touch: false, view, cols, rows, fillHandle });
    expect(on.zone).toBe(zone);
  });

  it.each<[string, number, number, GridHit]>([
    ['on the manual row break before row 20', 46 + 100, 22 + 400 + 3, { zone: 'pageBreak', line: { axis: 'rows', index: 20, manual: true } }],
    ['5 px off it', 46 + 100, 22 + 400 + 5, { zone: 'cell', row: 20, col: 1 }],
    ['on the automatic column break before column D', 46 + 228 - 4, 22 + 50, { zone: 'pageBreak', line: { axis: 'cols', index: 3, manual: false } }],
    ['on a row break past the printed columns', 46 + 64 * 12, 22 + 400, { zone: 'cell', row: 20, col: 11 }],
    ['on a row break in the header band', 20, 22 + 400, { zone: 'rowEdge', row: 19 }],
  ])('in page-break preview, %s', (_name, x, y, hit) => {
    const breaks = { rows: [{ at: 20, manual: true }], cols: [{ at: 3, manual: false }], lastRow: 40, lastCol: 8 };
    expect(hitTest({ x, y, width: 1000, height: 622, headerW: 46, headerH: 22, touch: false, view, cols, rows, breaks })).toEqual(hit);
  });
});
