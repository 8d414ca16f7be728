// Cutting a sheet view into panes and converting between view positions and content offsets.

export interface Viewport {
  scrollX: number;
  scrollY: number;
  width: number;
  height: number;
}

export interface Pane {
  x: number;
  y: number;
  vp: Viewport;
}

export interface GridAreaView {
  frozenW: number;
  frozenH: number;
  scrollX: number;
  scrollY: number;
  width: number;
  height: number;
  originX: number;
  originY: number;
  splitX: number;
  splitY: number;
  scrollX0: number;
  scrollY0: number;
}

export interface AxisOptions {
  origin: number;
  split: number;
  scroll0: number;
}

export interface Segment {
  at: number;
  extent: number;
  content: number;
}

export function paneSegments(frozen: number, scroll: number, extent: number, options: AxisOptions): Segment[] {
  if (frozen > 0) {
    const first = Math.min(frozen, extent);
    const segments: Segment[] = [{ at: 0, extent: first, content: options.origin }];
    if (extent > first) segments.push({ at: first, extent: extent - first, content: options.origin + frozen + scroll });
    return segments;
  }
  if (options.split > 0 && options.split < extent) {
    return [
      { at: 0, extent: options.split, content: options.scroll0 },
      { at: options.split, extent: extent - options.split, content: scroll },
    ];
  }
  return [{ at: 0, extent, content: options.origin + scroll }];
}

function axes(view: GridAreaView): { rows: Segment[]; cols: Segment[] } {
  const cols = paneSegments(view.frozenW, view.scrollX, view.width, {
    origin: view.originX,
    split: view.splitX,
    scroll0: view.scrollX0,
  });
  const rows = paneSegments(view.frozenH, view.scrollY, view.height, {
    origin: view.originY,
    split: view.splitY,
    scroll0: view.scrollY0,
  });
  return { rows, cols };
}

/** All panes, the main scrolling (bottom-right) pane first and the top-left last. */
export function panesOf(view: GridAreaView): Pane[] {
  const { rows, cols } = axes(view);
  const panes: Pane[] = [];
  for (let r = rows.length - 1; r >= 0; r--) {
    for (let c = cols.length - 1; c >= 0; c--) {
      const row = rows[r];
      const col = cols[c];
      if (row.extent <= 0 || col.extent <= 0) continue;
      panes.push({
        x: col.at,
        y: row.at,
        vp: { scrollX: col.content, scrollY: row.content, width: col.extent, height: row.extent },
      });
    }
  }
  return panes;
}

export function mainPane(view: GridAreaView): Pane {
  return panesOf(view)[0] ?? { x: 0, y: 0, vp: { scrollX: view.scrollX, scrollY: view.scrollY, width: 0, height: 0 } };
}

export function isSplitView(view: GridAreaView): boolean {
  return view.frozenW === 0 && view.frozenH === 0 && (view.splitX > 0 || view.splitY > 0);
}

function axisToContent(p: number, frozen: number, scroll: number, options: AxisOptions): number {
  if (frozen > 0) return p < frozen ? options.origin + p : options.origin + p + scroll;
  if (options.split > 0) return p < options.split ? options.scroll0 + p : scroll + (p - options.split);
  return options.origin + p + scroll;
}

export function viewToContent(view: GridAreaView, x: number, y: number): { x: number; y: number } {
  const split = isSplitView(view);
  return {
    x: axisToContent(x, view.frozenW, view.scrollX, {
      origin: view.originX,
      split: split ? view.splitX : 0,
      scroll0: view.scrollX0,
    }),
    y: axisToContent(y, view.frozenH, view.scrollY, {
      origin: view.originY,
      split: split ? view.splitY : 0,
      scroll0: view.scrollY0,
    }),
  };
}

/** A content offset as a view position, or null when it is not visible. */
export function contentToView(frozen: number, scroll: number, offset: number, options: AxisOptions): number | null {
  if (frozen === 0 && options.split > 0) {
    const inSecond = offset - scroll + options.split;
    if (inSecond >= options.split) return inSecond;
    const inFirst = offset - options.scroll0;
    if (inFirst >= 0 && inFirst <= options.split) return inFirst;
    return null;
  }
  if (offset < options.origin) return null;
  if (frozen > 0 && offset <= options.origin + frozen) return offset - options.origin;
  const position = offset - options.origin - scroll;
  return position < frozen ? null : position;
}

/** The scroll that brings start…end into view, or null when none is needed. */
export function scrollToReveal(
  frozen: number,
  scroll: number,
  extent: number,
  start: number,
  end: number,
  options: AxisOptions,
): number | null {
  if (frozen === 0 && options.split > 0) {
    if (start >= options.scroll0 && end <= options.scroll0 + options.split) return null;
    const free = extent - options.split;
    if (start < scroll) return Math.max(0, start);
    if (end > scroll + free) return Math.max(0, end - start <= free ? end - free : start);
    return null;
  }
  if (start < options.origin) return null;
  const u = start - options.origin;
  const h = end - options.origin;
  if (frozen > 0 && h <= frozen) return null;
  if (u < frozen + scroll) return Math.max(0, u - frozen);
  if (h > scroll + extent && h - u <= extent - frozen) return Math.max(0, h - extent);
  if (h > scroll + extent) return Math.max(0, u - frozen);
  return null;
}

export function splitPaneAt(view: GridAreaView, x: number, y: number): { col: 0 | 1; row: 0 | 1 } {
  return {
    col: view.splitX > 0 && x < view.splitX ? 0 : 1,
    row: view.splitY > 0 && y < view.splitY ? 0 : 1,
  };
}

export function splitBarAt(view: GridAreaView, x: number, y: number, tolerance = 3): 'both' | 'x' | 'y' | null {
  if (!isSplitView(view)) return null;
  const onX = view.splitX > 0 && Math.abs(x - view.splitX) <= tolerance;
  const onY = view.splitY > 0 && Math.abs(y - view.splitY) <= tolerance;
  if (onX && onY) return 'both';
  if (onX) return 'x';
  if (onY) return 'y';
  return null;
}

export interface SplitPatch {
  splitX: number;
  splitY: number;
  topRow: number;
  leftCol: number;
  paneRow: number;
  paneCol: number;
}

interface Axis {
  offset(i: number): number;
  indexAt(position: number): number;
}

/**
 * A new split through the active cell's upper-left corner, or through the middle of the view when
 * the cell gives no corner inside it. Split positions are in twentieths of a point (pixels × 15).
 */
export function splitHere(view: GridAreaView, cols: Axis, rows: Axis, active: { row: number; col: number }): SplitPatch {
  const main = mainPane(view);
  const leftCol = cols.indexAt(main.vp.scrollX);
  const topRow = rows.indexAt(main.vp.scrollY);
  const along = (offset: number, scroll: number, extent: number) => {
    const position = main.x + offset - scroll;
    return position <= 0 || position >= extent ? 0 : position;
  };
  let x = active.col > leftCol ? along(cols.offset(active.col), main.vp.scrollX, view.width) : 0;
  let y = active.row > topRow ? along(rows.offset(active.row), main.vp.scrollY, view.height) : 0;
  if (x === 0 && y === 0) {
    x = Math.round(view.width / 2);
    y = Math.round(view.height / 2);
  }
  return {
    splitX: x * 15,
    splitY: y * 15,
    topRow,
    leftCol,
    paneRow: y > 0 ? rows.indexAt(main.vp.scrollY + y) : topRow,
    paneCol: x > 0 ? cols.indexAt(main.vp.scrollX + x) : leftCol,
  };
}

/** A drag this close to an edge of the main pane, or past it, scrolls the pane every AUTO_SCROLL_MS. */
export const AUTO_SCROLL_EDGE = 28;
export const AUTO_SCROLL_MS = 60;

/** The way a drag at a client point scrolls the main pane: -1, 0 or 1 per axis. */
export function edgeScrollDirection(x: number, y: number, area: { left: number; top: number; right: number; bottom: number }): { dx: -1 | 0 | 1; dy: -1 | 0 | 1 } {
  const along = (p: number, start: number, end: number): -1 | 0 | 1 => (p < start + AUTO_SCROLL_EDGE ? -1 : p > end - AUTO_SCROLL_EDGE ? 1 : 0);
  return { dx: along(x, area.left, area.right), dy: along(y, area.top, area.bottom) };
}

/** Wheel distances in pixels for line and page modes. */
export const WHEEL_LINE = 20;
export const WHEEL_PAGE = 400;

export interface WheelTurn {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
  shiftKey: boolean;
}

/**
 * A wheel turn at view point (x, y) of a split view: the first pane's new scroll when the turn is
 * over the upper pane moving vertically or over the left pane moving horizontally and it moves that
 * pane; null when it belongs to the main pane (the browser scrolls that one).
 */
export function splitWheel(view: GridAreaView, x: number, y: number, turn: WheelTurn): { x: number; y: number } | null {
  if (!isSplitView(view)) return null;
  const scale = turn.deltaMode === 1 ? WHEEL_LINE : turn.deltaMode === 2 ? WHEEL_PAGE : 1;
  let dx = turn.deltaX * scale;
  let dy = turn.deltaY * scale;
  if (turn.shiftKey && dx === 0) [dx, dy] = [dy, 0];
  const pane = splitPaneAt(view, x, y);
  if (view.splitY > 0 && pane.row === 0 && Math.abs(dy) > Math.abs(dx)) {
    const next = Math.max(0, view.scrollY0 + dy);
    return next === view.scrollY0 ? null : { x: view.scrollX0, y: next };
  }
  if (view.splitX > 0 && pane.col === 0 && Math.abs(dx) > Math.abs(dy)) {
    const next = Math.max(0, view.scrollX0 + dx);
    return next === view.scrollX0 ? null : { x: next, y: view.scrollY0 };
  }
  return null;
}
