// The printed lines of a region, sized from the sheet's line records alone: a region of a million
// rows paginates without reading one cell, and only the pages shown or printed load theirs.
import { colWidthPx, DEFAULT_COL_WIDTH, DEFAULT_ROW_HEIGHT, rowHeightPx } from '../grid/geometry';
import { RowRecords, type RowRecord } from '../store/rowRecords';
import type { ColView, SheetFormat } from '../client/protocolRecords';

/** The sheet's line records as the print reads them, with its last filled cell (-1 when none). */
export interface SheetLines {
  rows: RowRecords;
  cols: ReadonlyMap<number, ColView>;
  format: SheetFormat;
  lastRow: number;
  lastCol: number;
}

/** What the core answers for a sheet's lines (the `lineRecords` request). */
export interface LineRecordsReply {
  cols: ColView[];
  rows: { rows: [number, number][] }[];
  format: SheetFormat;
  filled: [number, number] | null;
}

export function sheetLines(reply: LineRecordsReply): SheetLines {
  const rows = new RowRecords();
  rows.storeRuns(reply.rows);
  return {
    rows,
    cols: new Map(reply.cols.map((col) => [col.col, col])),
    format: reply.format,
    lastRow: reply.filled ? reply.filled[0] : -1,
    lastCol: reply.filled ? reply.filled[1] : -1,
  };
}

/** The shown lines of one axis in print order, title lines first: sheet index, size in pixels and start. */
export interface Lines {
  count: number;
  index: Int32Array;
  size: Float64Array;
  /** offset[i] is the size of lines 0 … i - 1; it has count + 1 entries. */
  offset: Float64Array;
}

/** An inclusive span of sheet lines. */
export type LineSpan = [number, number];

function linesOf(spans: readonly LineSpan[], walk: (span: LineSpan, visit: (first: number, last: number, size: number | null) => void) => void): Lines {
  let most = 0;
  for (const [first, last] of spans) most += Math.max(0, last - first + 1);
  const index = new Int32Array(most);
  const size = new Float64Array(most);
  let count = 0;
  for (const span of spans) {
    if (span[1] < span[0]) continue;
    walk(span, (first, last, px) => {
      if (px === null) return;
      for (let line = first; line <= last; line++) {
        index[count] = line;
        size[count] = px;
        count++;
      }
    });
  }
  const offset = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) offset[i + 1] = offset[i] + size[i];
  return { count, index: index.subarray(0, count), size: size.subarray(0, count), offset };
}

/** The first run that ends at or after the row. */
function firstRunReaching(runs: readonly { last: number }[], row: number): number {
  let lo = 0;
  let hi = runs.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (runs[mid].last < row) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The shown rows of the spans, hidden ones left out, walked run by run. */
export function rowLines(sheet: SheetLines, spans: readonly LineSpan[]): Lines {
  const fallback = rowHeightPx(sheet.format.defaultRowHeight ?? DEFAULT_ROW_HEIGHT);
  const px = (record: RowRecord) => (record.hidden ? null : record.height === null || record.height === undefined ? fallback : rowHeightPx(record.height));
  const runs = sheet.rows.runs();
  return linesOf(spans, ([first, last], visit) => {
    let row = first;
    for (let at = firstRunReaching(runs, first); row <= last && at < runs.length && runs[at].first <= last; at++) {
      const run = runs[at];
      if (run.first > row) visit(row, run.first - 1, fallback);
      const from = Math.max(run.first, row);
      const to = Math.min(run.last, last);
      visit(from, to, px(run.record));
      row = to + 1;
    }
    if (row <= last) visit(row, last, fallback);
  });
}

/** The shown columns of the spans, hidden ones left out. */
export function colLines(sheet: SheetLines, spans: readonly LineSpan[]): Lines {
  const fallback = colWidthPx(sheet.format.defaultColWidth ?? DEFAULT_COL_WIDTH);
  return linesOf(spans, ([first, last], visit) => {
    for (let col = first; col <= last; col++) {
      const view = sheet.cols.get(col);
      visit(col, col, view?.hidden ? null : view?.width === null || view?.width === undefined ? fallback : colWidthPx(view.width));
    }
  });
}

/** The first count lines (count within the lines). */
export function firstLines(lines: Lines, count: number): Lines {
  return { count, index: lines.index.subarray(0, count), size: lines.size.subarray(0, count), offset: lines.offset.subarray(0, count + 1) };
}

/** The line positions whose sheet index lies in the span, when they form one run; as a [start, end) span. */
export function positionRun(lines: Lines, span: LineSpan | undefined): [number, number] | undefined {
  if (!span) return undefined;
  let start = -1;
  let end = -1;
  for (let i = 0; i < lines.count; i++) {
    const at = lines.index[i];
    if (at < span[0] || at > span[1]) continue;
    if (start < 0) start = i;
    else if (end !== i) return undefined;
    end = i + 1;
  }
  return start < 0 ? undefined : [start, end];
}

/** Positions past the first whose line a manual break comes before. */
export function breakPositions(lines: Lines, breaks: readonly number[] | undefined): number[] {
  if (!breaks?.length) return [];
  const set = new Set(breaks);
  const out: number[] = [];
  for (let i = 1; i < lines.count; i++) if (set.has(lines.index[i])) out.push(i);
  return out;
}
