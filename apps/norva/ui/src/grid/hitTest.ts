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

export type GridHit =
  | { zone: 'none' }
  | { zone: 'corner' }
  | { zone: 'splitter'; axis: 'x' | 'y' | 'both' }
  | { zone: 'fillHandle' }
  | { zone: 'colEdge'; col: number }
  | { zone: 'colHeader'; col: number }
  | { zone: 'rowEdge'; row: number }
  | { zone: 'rowHeader'; row: number }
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
  return { zone: 'cell', row: rows.indexAt(content.y), col: cols.indexAt(content.x) };
}
