// The grid's page-break preview: the print pagination of the used range drawn over the cells.
import { translate } from '../i18n/i18n';
import type { AxisGeometry } from '../grid/geometry';
import type { Pane } from '../grid/panes';
import type { Rect } from '../client/protocolRecords';
import type { BlockReads, StateFace } from '../store/faces';
import { DEFAULT_PRINT_SETTINGS, paginate, printableArea, type PrintSettings } from './pagination';

/** What the page break preview may touch of the page. */
type BreaksHost = StateFace & BlockReads;

export interface BreakLine {
  /** The row or column the line is before. */
  at: number;
  manual: boolean;
}

export interface BreakLayout {
  /** The printed area: A1 to the last used cell, at least A1. */
  area: Rect;
  /** Pages in their printed order (down each column band, then across). */
  pages: Rect[];
  rows: BreakLine[];
  cols: BreakLine[];
}

function sizes(geometry: AxisGeometry, last: number): number[] {
  const out: number[] = [];
  for (let i = 0; i <= last; i++) out.push(geometry.offset(i + 1) - geometry.offset(i));
  return out;
}

export function breakLayout(cols: AxisGeometry, rows: AxisGeometry, lastRow: number, lastCol: number, settings: PrintSettings, manual: { rows?: number[]; cols?: number[] }): BreakLayout {
  const area = { r0: 0, c0: 0, r1: Math.max(0, lastRow), c1: Math.max(0, lastCol) };
  const layout = paginate(sizes(cols, area.c1), sizes(rows, area.r1), settings, printableArea(settings), manual);
  const manualRows = new Set(manual.rows ?? []);
  const manualCols = new Set(manual.cols ?? []);
  const pages = layout.pages.map((page) => ({ r0: page.rows[0], c0: page.cols[0], r1: page.rows[1] - 1, c1: page.cols[1] - 1 }));
  const starts = (values: number[]) => [...new Set(values)].filter((at) => at > 0).sort((a, b) => a - b);
  return {
    area,
    pages,
    rows: starts(pages.map((p) => p.r0)).map((at) => ({ at, manual: manualRows.has(at) })),
    cols: starts(pages.map((p) => p.c0)).map((at) => ({ at, manual: manualCols.has(at) })),
  };
}

/**
 * The manual breaks of an axis once the break before `from` is dragged to `to`: a dragged
 * automatic break becomes a manual one; ascending, without repeats and never before the first line.
 */
export function movedBreaks(manual: readonly number[], from: number, to: number): number[] {
  return [...new Set([...manual.filter((at) => at !== from), to])].filter((at) => at > 0).sort((a, b) => a - b);
}

let memo: { key: string; layout: BreakLayout } | null = null;

/** The active sheet's breaks for painting, worked out once per document version and extent. */
export function sheetBreaks(store: BreaksHost, sheet: number, lastRow: number, lastCol: number): BreakLayout {
  const key = `${sheet}:${store.getState().version}:${lastRow}:${lastCol}`;
  if (memo?.key !== key) {
    const { cols, rows } = store.geometry(sheet);
    const info = store.sheetInfo(sheet);
    memo = { key, layout: breakLayout(cols, rows, lastRow, lastCol, DEFAULT_PRINT_SETTINGS, { rows: info?.rowBreaks, cols: info?.colBreaks }) };
  }
  return memo.layout;
}

const BREAK_COLOR = '#1f4fd1';

export function drawPageBreaks(ctx: CanvasRenderingContext2D, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, layout: BreakLayout): void {
  const x = (col: number) => cols.offset(col) - pane.vp.scrollX;
  const y = (row: number) => rows.offset(row) - pane.vp.scrollY;
  const right = x(layout.area.c1 + 1);
  const bottom = y(layout.area.r1 + 1);
  // Outside the printed area: greyed.
  ctx.fillStyle = 'rgba(128,128,128,0.35)';
  if (right < pane.vp.width) ctx.fillRect(Math.max(0, right), 0, pane.vp.width - Math.max(0, right), pane.vp.height);
  if (bottom < pane.vp.height) ctx.fillRect(0, Math.max(0, bottom), Math.min(pane.vp.width, right), pane.vp.height - Math.max(0, bottom));
  ctx.font = 'bold 48px system-ui';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = 'rgba(160,160,160,0.45)';
  layout.pages.forEach((page, index) => {
    const cx = (x(page.c0) + x(page.c1 + 1)) / 2;
    const cy = (y(page.r0) + y(page.r1 + 1)) / 2;
    if (cx < -200 || cy < -60 || cx > pane.vp.width + 200 || cy > pane.vp.height + 60) return;
    ctx.fillText(translate('norva.view.page', { n: index + 1 }), cx, cy);
  });
  const line = (manual: boolean, x1: number, y1: number, x2: number, y2: number) => {
    ctx.strokeStyle = BREAK_COLOR;
    ctx.lineWidth = manual ? 2.5 : 1.5;
    ctx.setLineDash(manual ? [] : [6, 4]);
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.lineTo(x2, y2);
    ctx.stroke();
  };
  for (const row of layout.rows) line(row.manual, x(0), y(row.at), right, y(row.at));
  for (const col of layout.cols) line(col.manual, x(col.at), y(0), x(col.at), bottom);
  ctx.setLineDash([]);
  ctx.lineWidth = 2.5;
  ctx.strokeStyle = BREAK_COLOR;
  ctx.strokeRect(x(0), y(0), right - x(0), bottom - y(0));
}
