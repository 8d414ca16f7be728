// Floating objects' anchors and their pixel rectangles, and moving and resizing them with handles.
import type { AxisGeometry } from '../grid/geometry';
import type { Box } from './scene';

export const EMU_PER_PX = 9525;

export interface CellPoint {
  col: number;
  colOffset: number;
  row: number;
  rowOffset: number;
}

export type Anchor =
  | { type: 'absolute'; x: number; y: number; width: number; height: number }
  | { type: 'oneCell'; from: CellPoint; width: number; height: number }
  | { type: 'twoCell'; from: CellPoint; to: CellPoint };

const px = (emu: number) => emu / EMU_PER_PX;
const emu = (pixels: number) => Math.round(pixels * EMU_PER_PX);

function pointPx(p: CellPoint, cols: AxisGeometry, rows: AxisGeometry): [number, number] {
  return [cols.offset(p.col) + px(p.colOffset), rows.offset(p.row) + px(p.rowOffset)];
}

function cellPoint(x: number, y: number, cols: AxisGeometry, rows: AxisGeometry): CellPoint {
  const col = cols.indexAt(x);
  const row = rows.indexAt(y);
  return { col, colOffset: Math.max(0, emu(x - cols.offset(col))), row, rowOffset: Math.max(0, emu(y - rows.offset(row))) };
}

export function anchorToRect(anchor: Anchor, cols: AxisGeometry, rows: AxisGeometry): Box {
  switch (anchor.type) {
    case 'absolute':
      return { x: px(anchor.x), y: px(anchor.y), w: px(anchor.width), h: px(anchor.height) };
    case 'oneCell': {
      const [x, y] = pointPx(anchor.from, cols, rows);
      return { x, y, w: px(anchor.width), h: px(anchor.height) };
    }
    case 'twoCell': {
      const [x, y] = pointPx(anchor.from, cols, rows);
      const [x1, y1] = pointPx(anchor.to, cols, rows);
      return { x, y, w: Math.max(0, x1 - x), h: Math.max(0, y1 - y) };
    }
  }
}

export function rectToAnchor(rect: Box, type: Anchor['type'], cols: AxisGeometry, rows: AxisGeometry): Anchor {
  const x = Math.max(0, rect.x);
  const y = Math.max(0, rect.y);
  if (type === 'absolute') return { type, x: emu(x), y: emu(y), width: emu(rect.w), height: emu(rect.h) };
  if (type === 'oneCell') return { type, from: cellPoint(x, y, cols, rows), width: emu(rect.w), height: emu(rect.h) };
  return { type, from: cellPoint(x, y, cols, rows), to: cellPoint(x + rect.w, y + rect.h, cols, rows) };
}

/** The nearest cell edge to a position, the earlier one on a tie. */
export function snapToEdge(position: number, axis: AxisGeometry): number {
  const i = axis.indexAt(Math.max(0, position));
  const before = axis.offset(i);
  const after = axis.offset(i + 1);
  return position - before <= after - position ? before : after;
}

export interface Snap {
  cols: AxisGeometry;
  rows: AxisGeometry;
}

export function moveRect(rect: Box, dx: number, dy: number, snap?: Snap): Box {
  let x = Math.max(0, rect.x + dx);
  let y = Math.max(0, rect.y + dy);
  if (snap) {
    x = snapToEdge(x, snap.cols);
    y = snapToEdge(y, snap.rows);
  }
  return { ...rect, x, y };
}

export type Handle = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';
export const MIN_OBJECT_SIZE = 24;

/** A rectangle with one handle dragged, at least `min` pixels each way; a dragged west or north edge stops where the size would fall below it. */
export function resizeRect(rect: Box, handle: Handle, dx: number, dy: number, snap?: Snap, min = MIN_OBJECT_SIZE): Box {
  let left = rect.x;
  let top = rect.y;
  let right = rect.x + rect.w;
  let bottom = rect.y + rect.h;
  const edge = (v: number, axis: AxisGeometry | undefined) => (axis ? snapToEdge(v, axis) : v);
  if (handle.includes('w')) left = Math.max(0, Math.min(right - min, edge(left + dx, snap?.cols)));
  if (handle.includes('e')) right = Math.max(left + min, edge(right + dx, snap?.cols));
  if (handle.includes('n')) top = Math.max(0, Math.min(bottom - min, edge(top + dy, snap?.rows)));
  if (handle.includes('s')) bottom = Math.max(top + min, edge(bottom + dy, snap?.rows));
  return { x: left, y: top, w: right - left, h: bottom - top };
}

export function handlesOf(rect: Box): [Handle, number, number][] {
  const { x, y, w, h } = rect;
  return [
    ['nw', x, y],
    ['n', x + w / 2, y],
    ['ne', x + w, y],
    ['e', x + w, y + h / 2],
    ['se', x + w, y + h],
    ['s', x + w / 2, y + h],
    ['sw', x, y + h],
    ['w', x, y + h / 2],
  ];
}

/** The handle under a point: within a tolerance by the larger axis distance, the nearest winning. */
export function handleAt(rect: Box, x: number, y: number): Handle | null {
  const tolerance = Math.min(16, Math.max(4, Math.min(rect.w, rect.h) / 6));
  let best: Handle | null = null;
  let bestDistance = Infinity;
  for (const [handle, hx, hy] of handlesOf(rect)) {
    const distance = Math.max(Math.abs(x - hx), Math.abs(y - hy));
    if (distance <= tolerance && distance < bestDistance) {
      best = handle;
      bestDistance = distance;
    }
  }
  return best;
}

export function cursorFor(handle: Handle): string {
  if (handle === 'n' || handle === 's') return 'ns-resize';
  if (handle === 'e' || handle === 'w') return 'ew-resize';
  return handle === 'nw' || handle === 'se' ? 'nwse-resize' : 'nesw-resize';
}

export const rectsOverlap = (a: Box, b: Box) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

export const rectContains = (r: Box, x: number, y: number) => x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
