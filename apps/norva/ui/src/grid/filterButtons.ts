import type { RowRun } from '../store/rowRecords';
import type { Rect } from '../client/protocolRecords';
import type { AxisGeometry } from './geometry';
import type { Pane } from './panes';

export interface AutoFilterRecord extends Rect {
  columns?: { col: number; filter: unknown }[];
}

export interface SortStateRecord extends Rect {
  keys: { col: number; ascending: boolean }[];
}

export interface FilterButton {
  col: number;
  row: number;
  /** Content offsets of the button's top-left corner and its size. */
  x: number;
  y: number;
  size: number;
  filtered: boolean;
  sort: 'ascending' | 'descending' | null;
}

/**
 * The status bar's count of a filter that filters at least one column: the rows under the header,
 * and those of them not hidden by the filter. Null for a filter without column filters.
 */
export function recordsFound(filter: AutoFilterRecord, rows: readonly RowRun[]): { shown: number; total: number } | null {
  if ((filter.columns ?? []).length === 0) return null;
  const total = filter.r1 - filter.r0;
  let hidden = 0;
  for (const { first, last, record } of rows) {
    if (!record.hidden || !record.filtered) continue;
    const from = Math.max(first, filter.r0 + 1);
    const to = Math.min(last, filter.r1);
    if (from <= to) hidden += to - from + 1;
  }
  return { shown: total - hidden, total };
}

export const MIN_BUTTON = 6;
export const MAX_BUTTON = 16;
const HIT_TOLERANCE = 2;

/** The button of one header cell of the auto filter, or null when the cell is too small for one. */
export function filterButton(
  filter: AutoFilterRecord,
  sort: SortStateRecord | null | undefined,
  cols: AxisGeometry,
  rows: AxisGeometry,
  col: number,
): FilterButton | null {
  if (col < filter.c0 || col > filter.c1) return null;
  const width = cols.size(col);
  const height = rows.size(filter.r0);
  const size = Math.min(MAX_BUTTON, width - 2, height - 2);
  if (size < MIN_BUTTON) return null;
  const sameRange = sort && sort.c0 === filter.c0 && sort.c1 === filter.c1 && sort.r1 === filter.r1;
  const first = sameRange ? sort.keys[0] : undefined;
  return {
    col,
    row: filter.r0,
    x: cols.offset(col + 1) - 1 - size,
    y: rows.offset(filter.r0 + 1) - 1 - size,
    size,
    filtered: (filter.columns ?? []).some((c) => c.col === col),
    sort: first && first.col === col ? (first.ascending ? 'ascending' : 'descending') : null,
  };
}

/** The button under a content position: the column there and its two neighbours are tried. */
export function filterButtonAt(
  filter: AutoFilterRecord,
  sort: SortStateRecord | null | undefined,
  cols: AxisGeometry,
  rows: AxisGeometry,
  x: number,
  y: number,
): FilterButton | null {
  const col = cols.indexAt(x);
  for (const candidate of [col, col - 1, col + 1]) {
    if (candidate < 0) continue;
    const button = filterButton(filter, sort, cols, rows, candidate);
    if (!button) continue;
    if (onButton(button, x, y)) return button;
  }
  return null;
}

/** A button's white box in pane pixels. */
function drawButtonBox(ctx: CanvasRenderingContext2D, pane: Pane, button: { x: number; y: number; size: number }): { x: number; y: number; s: number } {
  const x = Math.round(button.x - pane.vp.scrollX);
  const y = Math.round(button.y - pane.vp.scrollY);
  const s = button.size;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(x, y, s, s);
  ctx.strokeStyle = '#a6a6a6';
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.strokeRect(x + 0.5, y + 0.5, s - 1, s - 1);
  return { x, y, s };
}

/** The drop-down of a table's totals cell: a filter-sized button just right of the cell's column. */
export function totalsButton(cols: AxisGeometry, rows: AxisGeometry, row: number, col: number): { x: number; y: number; size: number } | null {
  const size = Math.min(MAX_BUTTON, rows.size(row) - 2);
  if (size < MIN_BUTTON) return null;
  return { x: cols.offset(col + 1) + 1, y: rows.offset(row + 1) - 1 - size, size };
}

export function onButton(button: { x: number; y: number; size: number }, x: number, y: number): boolean {
  const t = HIT_TOLERANCE;
  return x >= button.x - t && x <= button.x + button.size + t && y >= button.y - t && y <= button.y + button.size + t;
}

export function drawTotalsButton(ctx: CanvasRenderingContext2D, pane: Pane, button: { x: number; y: number; size: number }): void {
  const { x, y, s } = drawButtonBox(ctx, pane, button);
  ctx.fillStyle = '#444444';
  ctx.beginPath();
  ctx.moveTo(x + s / 2 - 3, y + s / 2 - 1.5);
  ctx.lineTo(x + s / 2 + 3, y + s / 2 - 1.5);
  ctx.lineTo(x + s / 2, y + s / 2 + 1.5);
  ctx.closePath();
  ctx.fill();
}

/** The buttons of the visible header cells, drawn in pane pixels. */
export function drawFilterButtons(
  ctx: CanvasRenderingContext2D,
  pane: Pane,
  filter: AutoFilterRecord,
  sort: SortStateRecord | null | undefined,
  cols: AxisGeometry,
  rows: AxisGeometry,
): void {
  const [c0, c1] = cols.visibleRange(pane.vp.scrollX, pane.vp.width);
  for (let col = Math.max(c0, filter.c0); col <= Math.min(c1, filter.c1); col++) {
    const button = filterButton(filter, sort, cols, rows, col);
    if (!button) continue;
    const { x, y, s } = drawButtonBox(ctx, pane, button);
    const marked = button.filtered || button.sort !== null;
    // The drop-down triangle, moved to the corner when a funnel or sort arrow takes the middle.
    const tx = marked ? x + s - 8 : x + s / 2 - 3;
    const ty = marked ? y + s - 5 : y + s / 2 - 1.5;
    ctx.fillStyle = '#444444';
    ctx.beginPath();
    ctx.moveTo(tx, ty);
    ctx.lineTo(tx + 6, ty);
    ctx.lineTo(tx + 3, ty + 3);
    ctx.closePath();
    ctx.fill();
    if (button.filtered) {
      ctx.fillStyle = '#217346';
      ctx.beginPath();
      ctx.moveTo(x + s / 2 - 4, y + 3);
      ctx.lineTo(x + s / 2 + 4, y + 3);
      ctx.lineTo(x + s / 2 + 1, y + 7);
      ctx.lineTo(x + s / 2 + 1, y + 11);
      ctx.lineTo(x + s / 2 - 1, y + 10);
      ctx.lineTo(x + s / 2 - 1, y + 7);
      ctx.closePath();
      ctx.fill();
    }
    if (button.sort) {
      const ax = x + 4;
      ctx.strokeStyle = '#444444';
      ctx.beginPath();
      ctx.moveTo(ax + 0.5, y + 3);
      ctx.lineTo(ax + 0.5, y + s - 3);
      const tip = button.sort === 'ascending' ? y + 3 : y + s - 3;
      const back = button.sort === 'ascending' ? tip + 2 : tip - 2;
      ctx.moveTo(ax - 1.5, back);
      ctx.lineTo(ax + 0.5, tip);
      ctx.lineTo(ax + 2.5, back);
      ctx.stroke();
    }
  }
}
