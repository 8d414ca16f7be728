import { describe, expect, it } from 'vitest';
import { AxisGeometry } from '../grid/geometry';
import { type Anchor, anchorToRect, cursorFor, handleAt, moveRect, rectToAnchor, resizeRect, snapToEdge } from './anchors';
import { pasteOrigin } from '../store/charts';

const cols = (sizes: [number, number][] = []) => new AxisGeometry(64, 16384, sizes.map(([i, size]) => [i, i, size]));
const rows = (sizes: [number, number][] = []) => new AxisGeometry(20, 1048576, sizes.map(([i, size]) => [i, i, size]));

describe('anchors and rectangles', () => {
  const rect = { x: 100, y: 50, w: 200, h: 120 };
  it.each(['absolute', 'oneCell', 'twoCell'] as const)('round-trips a %s anchor, and follows resized columns as its kind says', (type) => {
    const anchor = rectToAnchor(rect, type, cols(), rows());
    expect(anchorToRect(anchor, cols(), rows())).toEqual(rect);
    // Column A doubles and row 1 grows by 10: cell anchors move with their cells.
    const wider = anchorToRect(anchor, cols([[0, 128]]), rows([[0, 30]]));
    const moved = { absolute: rect, oneCell: { ...rect, x: 164, y: 60 }, twoCell: { x: 164, y: 60, w: 200, h: 120 } }[type];
    expect(wider).toEqual(moved);
    const inner = anchorToRect(anchor, cols([[2, 100]]), rows());
    expect(inner.w).toBe(type === 'twoCell' ? 236 : 200);
  });

  it('writes cell points with EMU offsets inside their cells and clamps at the sheet origin', () => {
    expect(rectToAnchor({ x: 70, y: 25, w: 10, h: 10 }, 'twoCell', cols(), rows())).toEqual({
      type: 'twoCell',
      from: { col: 1, colOffset: 6 * 9525, row: 1, rowOffset: 5 * 9525 },
      to: { col: 1, colOffset: 16 * 9525, row: 1, rowOffset: 15 * 9525 },
    });
    const anchor = rectToAnchor({ x: -5, y: -5, w: 10, h: 10 }, 'oneCell', cols(), rows()) as Extract<Anchor, { type: 'oneCell' }>;
    expect(anchor.from).toEqual({ col: 0, colOffset: 0, row: 0, rowOffset: 0 });
  });

  it('moves, resizes and snaps', () => {
    expect(snapToEdge(95, cols())).toBe(64);
    expect(snapToEdge(96, cols())).toBe(64);
    expect(snapToEdge(97, cols())).toBe(128);
    expect(moveRect(rect, -150, 10)).toEqual({ ...rect, x: 0, y: 60 });
    expect(moveRect(rect, 30, 0, { cols: cols(), rows: rows() })).toEqual({ ...rect, x: 128, y: 40 });
    expect(resizeRect(rect, 'se', 20, -200)).toEqual({ x: 100, y: 50, w: 220, h: 24 });
    expect(resizeRect(rect, 'nw', -500, 10)).toEqual({ x: 0, y: 60, w: 300, h: 110 });
    expect(resizeRect(rect, 'w', 190, 0)).toEqual({ x: 276, y: 50, w: 24, h: 120 });
  });

  it('finds the nearest handle within its tolerance', () => {
    expect(handleAt(rect, 103, 52)).toBe('nw');
    expect(handleAt(rect, 200, 170)).toBe('s');
    expect(handleAt(rect, 200, 110)).toBeNull();
    expect(handleAt({ x: 0, y: 0, w: 24, h: 24 }, 12, 3)).toBe('n');
    expect(['n', 'e', 'ne', 'nw'].map((h) => cursorFor(h as never))).toEqual(['ns-resize', 'ew-resize', 'nesw-resize', 'nwse-resize']);
  });

  it('pastes 20 px on only when the cell is within 1 px of where the copy came from', () => {
    const copied = { x: 128, y: 40, w: 100, h: 50 };
    expect(pasteOrigin({ x: 128, y: 40 }, copied)).toEqual({ x: 148, y: 60 });
    expect(pasteOrigin({ x: 129, y: 39 }, copied)).toEqual({ x: 148, y: 60 });
    expect(pasteOrigin({ x: 192, y: 40 }, copied)).toEqual({ x: 192, y: 40 });
  });
});
