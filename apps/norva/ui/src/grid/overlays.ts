import type { Rect } from '../client/protocolRecords';
import { columnLetters } from './geometry';
import type { AxisGeometry } from './geometry';
import { isSplitView, panesOf, type GridAreaView, type Pane } from './panes';
import { isWholeCols, isWholeRows } from './selection';

export const ROW_HEADER_WIDTH = 46;
export const COL_HEADER_HEIGHT = 22;
/** The room a row number keeps from the header's edges; a longer number is drawn narrower to stay inside. */
const ROW_LABEL_ROOM = ROW_HEADER_WIDTH - 6;
export const SELECTION_COLOR = '#217346';
export const SELECTION_TINT = 'rgba(33, 115, 70, 0.12)';

export interface HeaderColors {
  background: string;
  text: string;
  lines: string;
  selected: string;
}

export const HEADER_COLORS: HeaderColors = { background: '#f3f3f3', text: '#444', lines: '#c8c8c8', selected: '#d3e3d8' };

type Ctx = CanvasRenderingContext2D;

/** The rectangle of a sheet range inside a pane, in pane pixels. */
export function rangeBox(pane: Pane, cols: AxisGeometry, rows: AxisGeometry, rect: Rect): { x: number; y: number; w: number; h: number } {
  const x = cols.offset(rect.c0) - pane.vp.scrollX;
  const y = rows.offset(rect.r0) - pane.vp.scrollY;
  return { x, y, w: cols.offset(rect.c1 + 1) - cols.offset(rect.c0), h: rows.offset(rect.r1 + 1) - rows.offset(rect.r0) };
}

export interface HeaderInput {
  view: GridAreaView;
  cols: AxisGeometry;
  rows: AxisGeometry;
  selection: Rect;
  width: number;
  height: number;
  colors?: HeaderColors;
  r1c1?: boolean;
  /** Data rows of the auto filter (below its header row), numbered in blue. */
  filterRows?: { r0: number; r1: number } | null;
}

/** Row and column headers on their own canvas; the cell area starts at (46, 22). */
export function drawHeaders(ctx: Ctx, input: HeaderInput): void {
  const { view, cols, rows, selection } = input;
  const colors = input.colors ?? HEADER_COLORS;
  const wholeCols = isWholeCols(selection);
  const wholeRows = isWholeRows(selection);
  ctx.fillStyle = colors.background;
  ctx.fillRect(0, 0, input.width, input.height);
  ctx.font = '12px system-ui, sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineWidth = 1;
  const seen = new Set<string>();
  for (const pane of panesOf(view)) {
    const colKey = `c${pane.x}`;
    if (!seen.has(colKey)) {
      seen.add(colKey);
      ctx.save();
      ctx.beginPath();
      ctx.rect(ROW_HEADER_WIDTH + pane.x, 0, pane.vp.width, COL_HEADER_HEIGHT);
      ctx.clip();
      const [c0, c1] = cols.visibleRange(pane.vp.scrollX, pane.vp.width);
      for (let c = c0; c <= c1; c++) {
        const w = cols.size(c);
        if (w === 0) continue;
        const x = ROW_HEADER_WIDTH + pane.x + cols.offset(c) - pane.vp.scrollX;
        const inside = c >= selection.c0 && c <= selection.c1;
        if (inside) {
          ctx.fillStyle = wholeCols ? SELECTION_COLOR : colors.selected;
          ctx.fillRect(x, 0, w, COL_HEADER_HEIGHT);
        }
        ctx.fillStyle = inside && wholeCols ? '#ffffff' : colors.text;
        ctx.fillText(input.r1c1 ? String(c + 1) : columnLetters(c), x + w / 2, COL_HEADER_HEIGHT / 2 + 1);
        ctx.strokeStyle = colors.lines;
        ctx.beginPath();
        ctx.moveTo(Math.round(x + w) - 0.5, 0);
        ctx.lineTo(Math.round(x + w) - 0.5, COL_HEADER_HEIGHT);
        ctx.stroke();
      }
      ctx.restore();
    }
    const rowKey = `r${pane.y}`;
    if (!seen.has(rowKey)) {
      seen.add(rowKey);
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, COL_HEADER_HEIGHT + pane.y, ROW_HEADER_WIDTH, pane.vp.height);
      ctx.clip();
      const [r0, r1] = rows.visibleRange(pane.vp.scrollY, pane.vp.height);
      for (let r = r0; r <= r1; r++) {
        const h = rows.size(r);
        if (h === 0) {
          r = Math.max(r, rows.firstVisibleFrom(r) - 1);
          continue;
        }
        const y = COL_HEADER_HEIGHT + pane.y + rows.offset(r) - pane.vp.scrollY;
        const inside = r >= selection.r0 && r <= selection.r1;
        if (inside) {
          ctx.fillStyle = wholeRows ? SELECTION_COLOR : colors.selected;
          ctx.fillRect(0, y, ROW_HEADER_WIDTH, h);
        }
        const filtered = !wholeRows && input.filterRows && r >= input.filterRows.r0 && r <= input.filterRows.r1;
        ctx.fillStyle = inside && wholeRows ? '#ffffff' : filtered ? '#1a5fb4' : colors.text;
        ctx.fillText(String(r + 1), ROW_HEADER_WIDTH / 2, y + h / 2 + 1, ROW_LABEL_ROOM);
        ctx.strokeStyle = colors.lines;
        ctx.beginPath();
        ctx.moveTo(0, Math.round(y + h) - 0.5);
        ctx.lineTo(ROW_HEADER_WIDTH, Math.round(y + h) - 0.5);
        ctx.stroke();
      }
      ctx.restore();
    }
  }
  ctx.strokeStyle = colors.lines;
  ctx.beginPath();
  ctx.moveTo(0, COL_HEADER_HEIGHT - 0.5);
  ctx.lineTo(input.width, COL_HEADER_HEIGHT - 0.5);
  ctx.moveTo(ROW_HEADER_WIDTH - 0.5, 0);
  ctx.lineTo(ROW_HEADER_WIDTH - 0.5, input.height);
  ctx.stroke();
  ctx.fillStyle = colors.background;
  ctx.fillRect(0, 0, ROW_HEADER_WIDTH - 1, COL_HEADER_HEIGHT - 1);
}

function clipBox(box: { x: number; y: number; w: number; h: number }, pane: Pane) {
  const x0 = Math.max(box.x, -4);
  const y0 = Math.max(box.y, -4);
  const x1 = Math.min(box.x + box.w, pane.vp.width + 4);
  const y1 = Math.min(box.y + box.h, pane.vp.height + 4);
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

/** The selection of one pane: tinted except over the active cell, outlined 2 px. */
export function drawSelection(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, rect: Rect, active: Rect): void {
  const box = clipBox(rangeBox(pane, cols, rows, rect), pane);
  if (box.w <= 0 || box.h <= 0) return;
  const single = rect.r0 === active.r0 && rect.c0 === active.c0 && rect.r1 === active.r1 && rect.c1 === active.c1;
  if (!single) {
    const hole = rangeBox(pane, cols, rows, active);
    ctx.fillStyle = SELECTION_TINT;
    ctx.beginPath();
    ctx.rect(box.x, box.y, box.w, box.h);
    ctx.rect(hole.x, hole.y, hole.w, hole.h);
    ctx.fill('evenodd');
  }
  ctx.strokeStyle = SELECTION_COLOR;
  ctx.lineWidth = 2;
  ctx.setLineDash([]);
  ctx.strokeRect(box.x, box.y, box.w - 1, box.h - 1);
}

export function drawSelectionAreas(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, areas: Rect[]): void {
  for (const area of areas) {
    const box = clipBox(rangeBox(pane, cols, rows, area), pane);
    if (box.w <= 0 || box.h <= 0) continue;
    ctx.fillStyle = SELECTION_TINT;
    ctx.fillRect(box.x, box.y, box.w, box.h);
    ctx.strokeStyle = SELECTION_COLOR;
    ctx.lineWidth = 1;
    ctx.strokeRect(Math.round(box.x) + 0.5, Math.round(box.y) + 0.5, Math.round(box.w) - 1, Math.round(box.h) - 1);
  }
}

/** Split bars of a split view, or the 1 px lines at the edges of frozen panes. */
export function drawSplitAndFreeze(ctx: Ctx, view: GridAreaView): void {
  if (isSplitView(view)) {
    const bar = (x: number, y: number, w: number, h: number, vertical: boolean) => {
      ctx.fillStyle = '#d6d6d6';
      ctx.fillRect(x, y, w, h);
      ctx.fillStyle = '#a6a6a6';
      if (vertical) {
        ctx.fillRect(x, y, 1, h);
        ctx.fillRect(x + w - 1, y, 1, h);
      } else {
        ctx.fillRect(x, y, w, 1);
        ctx.fillRect(x, y + h - 1, w, 1);
      }
    };
    if (view.splitX > 0 && view.splitX < view.width) bar(view.splitX - 2.5, 0, 5, view.height, true);
    if (view.splitY > 0 && view.splitY < view.height) bar(0, view.splitY - 2.5, view.width, 5, false);
    return;
  }
  ctx.fillStyle = '#8a8a8a';
  if (view.frozenW > 0 && view.frozenW < view.width) ctx.fillRect(view.frozenW - 1, 0, 1, view.height);
  if (view.frozenH > 0 && view.frozenH < view.height) ctx.fillRect(0, view.frozenH - 1, view.width, 1);
}

export interface SpillCell {
  row: number;
  col: number;
  display: string;
  spill?: Rect;
  spilled?: [number, number];
}

export interface SpillOutline {
  range: Rect;
  blocked: boolean;
}

/**
 * The spilled array the active cell belongs to: its own spill when it anchors one, else its
 * anchor's; when it is in neither, the first blocked anchor ("#SPILL!") whose range holds it.
 */
export function activeSpill(
  active: { row: number; col: number },
  cellAt: (row: number, col: number) => SpillCell | undefined,
  anchors: Iterable<SpillCell>,
): SpillOutline | null {
  const cell = cellAt(active.row, active.col);
  const anchor = cell?.spill ? cell : cell?.spilled ? cellAt(cell.spilled[0], cell.spilled[1]) : undefined;
  if (anchor?.spill) return { range: anchor.spill, blocked: anchor.display === '#SPILL!' };
  for (const candidate of anchors) {
    const range = candidate.spill;
    if (!range || candidate.display !== '#SPILL!') continue;
    if (active.row >= range.r0 && active.row <= range.r1 && active.col >= range.c0 && active.col <= range.c1) {
      return { range, blocked: true };
    }
  }
  return null;
}

/** Four 1 px lines just inside the range: blue, or red and dashed when the spill is blocked. */
export function drawSpillOutline(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, outline: SpillOutline): void {
  const box = rangeBox(pane, cols, rows, outline.range);
  ctx.strokeStyle = outline.blocked ? '#d8352a' : '#2a62d6';
  ctx.lineWidth = 1;
  ctx.setLineDash(outline.blocked ? [4, 3] : []);
  ctx.strokeRect(Math.round(box.x) + 0.5, Math.round(box.y) + 0.5, Math.round(box.w) - 2, Math.round(box.h) - 2);
  ctx.setLineDash([]);
}

/** The marching border of a copied or cut block; the dash offset moves with the time. */
export function drawClipMark(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, range: Rect, now: number): void {
  const box = rangeBox(pane, cols, rows, range);
  ctx.lineWidth = 2;
  ctx.setLineDash([]);
  ctx.strokeStyle = '#ffffff';
  ctx.strokeRect(box.x + 1, box.y + 1, box.w - 2, box.h - 2);
  ctx.strokeStyle = SELECTION_COLOR;
  ctx.setLineDash([4, 4]);
  ctx.lineDashOffset = -(Math.floor(now / 80) % 8);
  ctx.strokeRect(box.x + 1, box.y + 1, box.w - 2, box.h - 2);
  ctx.setLineDash([]);
  ctx.lineDashOffset = 0;
}

/** The range a fill-handle drag would cover, selection and extension together, as a thin dashed line. */
export function drawFillExtension(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, range: Rect): void {
  const box = rangeBox(pane, cols, rows, range);
  ctx.strokeStyle = '#5f6368';
  ctx.lineWidth = 1;
  ctx.setLineDash([3, 2]);
  ctx.strokeRect(Math.round(box.x) + 0.5, Math.round(box.y) + 0.5, Math.round(box.w) - 1, Math.round(box.h) - 1);
  ctx.setLineDash([]);
}

/** Invalid-data circles: a red ellipse around the top-left cell of each circled rectangle. */
export function drawCircles(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, cells: Rect[]): void {
  ctx.strokeStyle = '#FF0000';
  ctx.lineWidth = 1.5;
  ctx.setLineDash([]);
  for (const rect of cells) {
    const box = rangeBox(pane, cols, rows, { r0: rect.r0, c0: rect.c0, r1: rect.r0, c1: rect.c0 });
    ctx.beginPath();
    ctx.ellipse(box.x + box.w / 2, box.y + box.h / 2, box.w / 2 + 4, box.h / 2 + 3, 0, 0, Math.PI * 2);
    ctx.stroke();
  }
}

export interface ReferenceBox {
  range: Rect;
  color: string;
  /** The reference being pointed at right now. */
  dashed: boolean;
}

/** The references of the formula being edited, each framed in its colour over a light tint. */
export function drawReferenceBoxes(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, boxes: ReferenceBox[]): void {
  for (const ref of boxes) {
    const box = rangeBox(pane, cols, rows, ref.range);
    ctx.globalAlpha = 0.1;
    ctx.fillStyle = ref.color;
    ctx.fillRect(box.x, box.y, box.w, box.h);
    ctx.globalAlpha = 1;
    ctx.strokeStyle = ref.color;
    ctx.lineWidth = 2;
    ctx.setLineDash(ref.dashed ? [4, 3] : []);
    ctx.strokeRect(box.x + 1, box.y + 1, box.w - 2, box.h - 2);
  }
  ctx.setLineDash([]);
}

export interface ArrowLine {
  from: Rect;
  to: { row: number; col: number };
  external: boolean;
}

const ARROW_COLOR = '#2a62d6';
const EXTERNAL_ARROW_COLOR = '#202020';
const ARROW_HEAD = 7;

/** Trace arrows: from the centre of a range (boxed when it has several cells) to the centre of a cell. */
export function drawTraceArrows(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, arrows: ArrowLine[]): void {
  ctx.save();
  ctx.lineWidth = 1.5;
  for (const arrow of arrows) {
    const color = arrow.external ? EXTERNAL_ARROW_COLOR : ARROW_COLOR;
    const source = rangeBox(pane, cols, rows, arrow.from);
    const target = rangeBox(pane, cols, rows, { r0: arrow.to.row, c0: arrow.to.col, r1: arrow.to.row, c1: arrow.to.col });
    const x1 = source.x + (arrow.from.r0 === arrow.from.r1 && arrow.from.c0 === arrow.from.c1 ? source.w / 2 : Math.min(source.w / 2, 12));
    const y1 = source.y + (arrow.from.r0 === arrow.from.r1 && arrow.from.c0 === arrow.from.c1 ? source.h / 2 : Math.min(source.h / 2, 10));
    const x2 = target.x + target.w / 2;
    const y2 = target.y + target.h / 2;
    ctx.strokeStyle = color;
    ctx.fillStyle = color;
    if (!arrow.external && (arrow.from.r1 > arrow.from.r0 || arrow.from.c1 > arrow.from.c0)) {
      ctx.setLineDash([]);
      ctx.strokeRect(source.x + 1, source.y + 1, source.w - 2, source.h - 2);
    }
    const angle = Math.atan2(y2 - y1, x2 - x1);
    const headX = x2 - Math.cos(angle) * ARROW_HEAD;
    const headY = y2 - Math.sin(angle) * ARROW_HEAD;
    ctx.setLineDash(arrow.external ? [4, 3] : []);
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.lineTo(headX, headY);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.beginPath();
    ctx.moveTo(x2, y2);
    ctx.lineTo(headX - Math.sin(angle) * 3.5, headY + Math.cos(angle) * 3.5);
    ctx.lineTo(headX + Math.sin(angle) * 3.5, headY - Math.cos(angle) * 3.5);
    ctx.closePath();
    ctx.fill();
    if (arrow.external) {
      // The sheet icon: a small white sheet with a cross of grid lines.
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(x1 - 8, y1 - 6, 16, 12);
      ctx.strokeStyle = color;
      ctx.lineWidth = 1;
      ctx.strokeRect(x1 - 8, y1 - 6, 16, 12);
      ctx.beginPath();
      ctx.moveTo(x1 - 8, y1 - 2);
      ctx.lineTo(x1 + 8, y1 - 2);
      ctx.moveTo(x1 - 2, y1 - 6);
      ctx.lineTo(x1 - 2, y1 + 6);
      ctx.stroke();
      ctx.lineWidth = 1.5;
    } else {
      ctx.beginPath();
      ctx.arc(x1, y1, 3, 0, Math.PI * 2);
      ctx.fill();
    }
  }
  ctx.restore();
}

export type MarkKind = 'note' | 'open' | 'resolved';

export interface AnnotationMark {
  row: number;
  col: number;
  kind: MarkKind;
}

const NOTE_MARK_COLOR = '#d0021b';
const THREAD_MARK_COLOR = '#7719aa';

/** The cells of a range that carry a note or a thread, by row then column; a thread's mark wins. */
export function annotationMarks(
  cells: ReadonlyMap<number, ReadonlyMap<number, { note?: boolean; comment?: 'open' | 'resolved' }>>,
  range: Rect,
): AnnotationMark[] {
  const marks: AnnotationMark[] = [];
  for (let row = range.r0; row <= range.r1; row++) {
    const line = cells.get(row);
    if (!line) continue;
    for (const [col, cell] of line) {
      if (col < range.c0 || col > range.c1) continue;
      if (cell.comment) marks.push({ row, col, kind: cell.comment });
      else if (cell.note) marks.push({ row, col, kind: 'note' });
    }
  }
  return marks.sort((a, b) => a.row - b.row || a.col - b.col);
}

/** A note's red corner triangle; a thread's speech bubble, filled while open and outlined once resolved. */
export function drawAnnotationMarks(ctx: Ctx, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, marks: AnnotationMark[]): void {
  ctx.save();
  ctx.setLineDash([]);
  ctx.lineWidth = 1;
  for (const mark of marks) {
    const box = rangeBox(pane, cols, rows, { r0: mark.row, c0: mark.col, r1: mark.row, c1: mark.col });
    const right = box.x + box.w;
    const top = box.y;
    ctx.beginPath();
    if (mark.kind === 'note') {
      ctx.fillStyle = NOTE_MARK_COLOR;
      ctx.moveTo(right - 6, top + 1);
      ctx.lineTo(right - 1, top + 1);
      ctx.lineTo(right - 1, top + 6);
      ctx.closePath();
      ctx.fill();
      continue;
    }
    const x = right - 9.5;
    const y = top + 2.5;
    ctx.rect(x, y, 7, 5.5);
    ctx.moveTo(x + 1.5, y + 5.5);
    ctx.lineTo(x + 1.5, y + 7.5);
    ctx.lineTo(x + 3.5, y + 5.5);
    if (mark.kind === 'open') {
      ctx.fillStyle = THREAD_MARK_COLOR;
      ctx.fill();
    } else {
      ctx.strokeStyle = THREAD_MARK_COLOR;
      ctx.stroke();
    }
  }
  ctx.restore();
}

const PX_PER_POINT = 4 / 3;
const DEFAULT_NOTE = { x: 11.25, y: -7.5, w: 96, h: 55.5 };

/** A note's box in screen pixels: its bounds, in points from the cell's top-right corner, or the default place. */
export function noteBox(cell: { x: number; y: number; w: number; h: number }, bounds?: { x: number; y: number; w: number; h: number }): { x: number; y: number; w: number; h: number } {
  const place = bounds ?? DEFAULT_NOTE;
  return {
    x: Math.max(0, cell.x + cell.w + place.x * PX_PER_POINT),
    y: Math.max(0, cell.y + place.y * PX_PER_POINT),
    w: Math.max(8, place.w * PX_PER_POINT),
    h: Math.max(8, place.h * PX_PER_POINT),
  };
}
