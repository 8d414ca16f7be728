import { describe, expect, it } from 'vitest';
import { AxisGeometry } from './geometry';
import { contentToView, panesOf, scrollToReveal, splitHere, viewToContent, type GridAreaView } from './panes';

const base: GridAreaView = {
  frozenW: 0,
  frozenH: 0,
  scrollX: 0,
  scrollY: 0,
  width: 640,
  height: 400,
  originX: 0,
  originY: 0,
  splitX: 0,
  splitY: 0,
  scrollX0: 0,
  scrollY0: 0,
};

describe('panes', () => {
  it('maps view positions of frozen rows and the scrolling part', () => {
    const view = { ...base, frozenH: 60, scrollY: 300, originY: 40 };
    expect(viewToContent(view, 0, 70).y).toBe(40 + 370);
    expect(viewToContent(view, 0, 30).y).toBe(70);
    const axis = { origin: 40, split: 0, scroll0: 0 };
    expect(contentToView(60, 300, 50, axis)).toBe(10);
    expect(contentToView(60, 300, 200, axis)).toBeNull();
    expect(scrollToReveal(60, 300, 400, 60, 80, axis)).toBeNull();
  });

  it('lists the main pane first and the frozen corner last', () => {
    const panes = panesOf({ ...base, frozenW: 64, frozenH: 20 });
    expect(panes.map((p) => [p.x, p.y])).toEqual([
      [64, 20],
      [0, 20],
      [64, 0],
      [0, 0],
    ]);
  });

  it.each([
    [{ start: 500, end: 520 }, 120],
    [{ start: 100, end: 120 }, null],
    [{ start: 20, end: 40 }, null],
  ])('reveals %j with scroll %s', ({ start, end }, scroll) => {
    expect(scrollToReveal(0, 0, 400, start, end, { origin: 0, split: 0, scroll0: 0 })).toBe(scroll);
  });
});

describe('splitHere', () => {
  const cols = new AxisGeometry(64, 16_384);
  const rows = new AxisGeometry(20, 1_048_576);

  it('splits through the active cell corner', () => {
    expect(splitHere(base, cols, rows, { row: 5, col: 2 })).toEqual({
      splitX: 128 * 15,
      splitY: 100 * 15,
      topRow: 0,
      leftCol: 0,
      paneRow: 5,
      paneCol: 2,
    });
  });

  it('splits through the middle when the active cell is the first one shown', () => {
    expect(splitHere(base, cols, rows, { row: 0, col: 0 })).toMatchObject({ splitX: 320 * 15, splitY: 200 * 15, paneRow: 10, paneCol: 5 });
  });

  it('gives no vertical split for a cell in the first column', () => {
    expect(splitHere(base, cols, rows, { row: 3, col: 0 })).toMatchObject({ splitX: 0, splitY: 60 * 15, paneCol: 0 });
  });
});
