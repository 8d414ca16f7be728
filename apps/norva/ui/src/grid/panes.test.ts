import { describe, expect, it } from 'vitest';
import { AxisGeometry } from './geometry';
import { contentToView, edgeScrollDirection, panesOf, scrollToReveal, splitHere, splitWheel, viewToContent, type GridAreaView } from './panes';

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

describe('auto-scroll while dragging', () => {
  const area = { left: 100, top: 50, right: 700, bottom: 450 };
  it.each([
    [400, 250, 0, 0],
    [128, 250, 0, 0],
    [127, 250, -1, 0],
    [20, 250, -1, 0],
    [673, 449, 1, 1],
    [900, 900, 1, 1],
    [400, 77, 0, -1],
    [400, 422, 0, 0],
  ])('at (%i, %i) scrolls by (%i, %i)', (x, y, dx, dy) => {
    expect(edgeScrollDirection(x, y, area)).toEqual({ dx, dy });
  });
});

describe('the wheel over a split view', () => {
  // Split 200 px from the left and 100 px from the top; the first pane shows from (64, 40).
  const split = { ...base, splitX: 200, splitY: 100, scrollX0: 64, scrollY0: 40, scrollX: 500, scrollY: 900 };
  const turn = (deltaX: number, deltaY: number, deltaMode = 0, shiftKey = false) => ({ deltaX, deltaY, deltaMode, shiftKey });
  it.each([
    ['down over the upper pane scrolls it', split, 300, 50, turn(0, 30), { x: 64, y: 70 }],
    ['lines count 20 px, pages 400', split, 300, 50, turn(0, 3, 1), { x: 64, y: 100 }],
    ['a page up stops at the top', split, 300, 50, turn(0, -1, 2), { x: 64, y: 0 }],
    ['at the top already, up goes to the main pane', { ...split, scrollY0: 0 }, 300, 50, turn(0, -30), null],
    ['Shift turns it sideways over the left pane', split, 100, 300, turn(0, 30, 0, true), { x: 94, y: 40 }],
    ['sideways over the left pane', split, 100, 300, turn(-100, 0), { x: 0, y: 40 }],
    ['down over the left pane is the main pane\'s', split, 100, 300, turn(0, 30), null],
    ['a diagonal meant for the main pane', split, 300, 50, turn(40, 30), null],
    ['over the main pane', split, 300, 300, turn(0, 30), null],
    ['frozen panes are not split panes', { ...split, frozenH: 60 }, 300, 50, turn(0, 30), null],
  ])('%s', (_name, view, x, y, wheel, result) => {
    expect(splitWheel(view, x, y, wheel)).toEqual(result);
  });
});
