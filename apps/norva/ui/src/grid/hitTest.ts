// What lies under a point of the grid: the one hit test behind presses, drags, double clicks and the cursor.
import type { AxisGeometry } from './geometry';
import { splitBarAt, viewToContent, type GridAreaView } from './panes';

/** Split bars are grabbed within this many pixels. */
export const SPLIT_GRAB = 3;

/** Edge grab distances in unzoomed pixels: mouse and touch (rows use half of it, plus one below the line). */
export const EDGE_GRAB_MOUSE = 4;
export const EDGE_GRAB_TOUCH = 10;
/** The fill handle is grabbed within this many pixels of its centre on both axes. */
export const FILL_HANDLE_GRAB = 5;
/** A page-break line of the page-break preview is grabbed within this many pixels. */
export const PAGE_BREAK_GRAB = 4;

/** A page break: the line before row or column `index`, set by hand or by the pagination. */
export interface BreakLineHit {
  axis: 'rows' | 'cols';
  index: number;
  manual: boolean;
}

/** The break lines the page-break preview draws, with the extent of the printed area they span. */
export interface ShownBreaks {
  rows: readonly { at: number; manual: boolean }[];
  cols: readonly { at: number; manual: boolean }[];
  lastRow: number;
  lastCol: number;
}

export type GridHit =
  | { zone: 'none' }
  | { zone: 'corner' }
  | { zone: 'splitter'; axis: 'x' | 'y' | 'both' }
  | { zone: 'fillHandle' }
  | { zone: 'colEdge'; col: number }
  | { zone: 'colHeader'; col: number }
  | { zone: 'rowEdge'; row: number }
  | { zone: 'rowHeader'; row: number }
  | { zone: 'pageBreak'; line: BreakLineHit }
  | { zone: 'cell'; row: number; col: number };

export interface HitInput {
  /** The point in unzoomed pixels from the grid element's top-left corner. */
  x: number;
  y: number;
  width: number;
  height: number;
  headerW: number;
  headerH: number;
  touch: boolean;
  view: GridAreaView;
  cols: AxisGeometry;
  rows: AxisGeometry;
  /** The fill handle's centre in the same pixels, when one is shown (no edit open). */
  fillHandle?: { x: number; y: number } | null;
  /** The page-break preview's lines, while it is shown and no edit is open. */
  breaks?: ShownBreaks | null;
}

/** The break line within grab distance of a content point, rows first. */
function breakAt(breaks: ShownBreaks, cols: AxisGeometry, rows: AxisGeometry, x: number, y: number): BreakLineHit | null {
  const insideCols = x <= cols.offset(breaks.lastCol + 1);
  const insideRows = y <= rows.offset(breaks.lastRow + 1);
  const row = insideCols ? breaks.rows.find((line) => Math.abs(rows.offset(line.at) - y) <= PAGE_BREAK_GRAB) : undefined;
  if (row) return { axis: 'rows', index: row.at, manual: row.manual };
  const col = insideRows ? breaks.cols.find((line) => Math.abs(cols.offset(line.at) - x) <= PAGE_BREAK_GRAB) : undefined;
  return col ? { axis: 'cols', index: col.at, manual: col.manual } : null;
}

/** The line whose far edge lies within `grab` before the point, or whose near edge within `after` behind it. */
function edgeAt(axis: AxisGeometry, at: number, before: number, after: number): number | null {
  const index = axis.indexAt(at);
  const start = axis.offset(index);
  const end = axis.offset(index + 1);
  if (end - at <= before) return index;
  if (index > 0 && at - start <= after) return index - 1;
  return null;
}

export function hitTest(input: HitInput): GridHit {
  const { x, y, headerW, headerH, view, cols, rows } = input;
  if (x < 0 || y < 0 || x > input.width || y > input.height) return { zone: 'none' };
  const cx = x - headerW;
  const cy = y - headerH;
  if (cx < 0 && cy < 0) return { zone: 'corner' };
  const content = viewToContent(view, Math.max(0, cx), Math.max(0, cy));
  const grab = input.touch ? EDGE_GRAB_TOUCH : EDGE_GRAB_MOUSE;
  if (cy < 0) {
    const col = edgeAt(cols, content.x, grab, grab);
    return col !== null ? { zone: 'colEdge', col } : { zone: 'colHeader', col: cols.indexAt(content.x) };
  }
  if (cx < 0) {
    const half = grab / 2;
    const row = edgeAt(rows, content.y, half + 1, half);
    return row !== null ? { zone: 'rowEdge', row } : { zone: 'rowHeader', row: rows.indexAt(content.y) };
  }
  const bar = splitBarAt(view, cx, cy, SPLIT_GRAB);
  if (bar) return { zone: 'splitter', axis: bar };
  const handle = input.fillHandle;
  if (handle && Math.abs(x - handle.x) <= FILL_HANDLE_GRAB && Math.abs(y - handle.y) <= FILL_HANDLE_GRAB) return { zone: 'fillHandle' };
  const line = input.breaks ? breakAt(input.breaks, cols, rows, content.x, content.y) : null;
  if (line) return { zone: 'pageBreak', line };
  return { zone: 'cell', row: rows.indexAt(content.y), col: cols.indexAt(content.x) };
}
