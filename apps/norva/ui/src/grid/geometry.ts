import { sheetNeedsQuotes } from '../formula/nameRules';
import type { RowRecords } from '../store/rowRecords';
import { COL_COUNT, ROW_COUNT } from '../store/types';
import type { ColView, SheetFormat } from '../client/protocolRecords';

export const DEFAULT_COL_WIDTH = 8.43;
export const DEFAULT_ROW_HEIGHT = 15;

export function colWidthPx(characters: number): number {
  return Math.round(characters * 7 + 5);
}

/** A column width in characters from pixels, the inverse of `colWidthPx` to two places. */
export const pxToChars = (px: number) => Math.max(0, Math.round(((px - 5) / 7) * 100) / 100);

export function rowHeightPx(points: number): number {
  return Math.round((points * 96) / 72);
}

/** Bijective base 26: 0 → A, 25 → Z, 26 → AA, 16,383 → XFD. */
export function columnLetters(col: number): string {
  let letters = '';
  for (let n = col + 1; n > 0; n = Math.floor((n - 1) / 26)) {
    letters = String.fromCharCode(65 + ((n - 1) % 26)) + letters;
  }
  return letters;
}

export function cellName(row: number, col: number): string {
  return `${columnLetters(col)}${row + 1}`;
}

/** A sheet name as a reference prefix, quoted when it is not a plain name or reads as a reference. */
export function sheetPrefix(name: string): string {
  if (!sheetNeedsQuotes(name)) return `${name}!`;
  return `'${name.replace(/'/g, "''")}'!`;
}

/** Lines first..last of an axis that all have one size in pixels. */
export type SizeRun = [first: number, last: number, size: number];

/**
 * Offsets of one axis, stored as the default size plus runs of lines of another size, so that a
 * million rows need no per-row arrays and a filter's hidden rows cost one run per stretch: every
 * lookup is logarithmic in the number of runs.
 */
export class AxisGeometry {
  private readonly firsts: number[] = [];
  private readonly lasts: number[] = [];
  private readonly sizes: number[] = [];
  /** What the runs before each one add to the default offsets. */
  private readonly prefix: number[] = [0];

  constructor(
    readonly defaultSize: number,
    readonly count: number,
    runs: readonly SizeRun[] = [],
  ) {
    // The rows' runs come in order; the columns' from a map may not. Read by index, not taken
    // apart: a filter's runs number in the hundreds of thousands.
    let ordered = true;
    for (let at = 1; at < runs.length && ordered; at++) ordered = runs[at - 1][0] < runs[at][0];
    const list = ordered ? runs : [...runs].sort((a, b) => a[0] - b[0]);
    let sum = 0;
    for (let at = 0; at < list.length; at++) {
      const run = list[at];
      const first = run[0];
      const last = run[1];
      const size = run[2];
      if (size === defaultSize || first > last || last < 0 || first >= count) continue;
      const from = Math.max(0, first);
      const to = Math.min(count - 1, last);
      const end = this.lasts.length - 1;
      if (end >= 0 && this.lasts[end] + 1 === from && this.sizes[end] === size) {
        this.lasts[end] = to;
        this.prefix[end + 1] += (to - from + 1) * (size - defaultSize);
      } else {
        this.firsts.push(from);
        this.lasts.push(to);
        this.sizes.push(size);
        this.prefix.push(sum + (to - from + 1) * (size - defaultSize));
      }
      sum = this.prefix[this.prefix.length - 1];
    }
  }

  /** The index of the last run that starts at or before i; -1 when none does. */
  private runAt(i: number): number {
    let lo = 0;
    let hi = this.firsts.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.firsts[mid] <= i) lo = mid + 1;
      else hi = mid;
    }
    return lo - 1;
  }

  size(i: number): number {
    const at = this.runAt(i);
    return at >= 0 && this.lasts[at] >= i ? this.sizes[at] : this.defaultSize;
  }

  offset(i: number): number {
    const at = this.runAt(i - 1);
    if (at < 0) return i * this.defaultSize;
    const inside = Math.min(this.lasts[at], i - 1) - this.firsts[at] + 1;
    return i * this.defaultSize + this.prefix[at] + inside * (this.sizes[at] - this.defaultSize);
  }

  /** Total length of the axis. */
  get total(): number {
    return this.offset(this.count);
  }

  indexAt(position: number): number {
    if (position <= 0) return this.firstVisibleFrom(0);
    let lo = 0;
    let hi = this.count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >>> 1;
      if (this.offset(mid) <= position) lo = mid;
      else hi = mid - 1;
    }
    // A run of hidden indices shares one offset: the position belongs to the first visible one after it.
    if (this.size(lo) === 0) return this.firstVisibleFrom(lo);
    return lo;
  }

  firstVisibleFrom(i: number): number {
    // Neighbouring runs of one size are joined, so one hidden run is all there is to step over.
    const at = this.runAt(i);
    if (at < 0 || this.lasts[at] < i || this.sizes[at] !== 0 || i >= this.count - 1) return i;
    return Math.min(this.count - 1, this.lasts[at] + 1);
  }

  visibleRange(scroll: number, extent: number): [number, number] {
    const first = this.indexAt(scroll);
    return [first, Math.max(first, this.indexAt(scroll + Math.max(0, extent - 1)))];
  }
}

/** A line's own size: none when it is hidden, else its own size or, without one, null for the default. */
const ownSize = (hidden: boolean | undefined, size: number | null | undefined, px: (size: number) => number) => (hidden ? 0 : size === null || size === undefined ? null : px(size));

export function columnGeometry(format: SheetFormat | undefined, cols: Map<number, ColView>): AxisGeometry {
  const runs: SizeRun[] = [];
  for (const [index, col] of cols) {
    const size = ownSize(col.hidden, col.width, colWidthPx);
    if (size !== null) runs.push([index, index, size]);
  }
  return new AxisGeometry(colWidthPx(format?.defaultColWidth ?? DEFAULT_COL_WIDTH), COL_COUNT, runs);
}

export function rowGeometry(format: SheetFormat | undefined, rows: RowRecords): AxisGeometry {
  const runs: SizeRun[] = [];
  const records = rows.runs();
  for (let at = 0; at < records.length; at++) {
    const run = records[at];
    const size = ownSize(run.record.hidden, run.record.height, rowHeightPx);
    if (size !== null) runs.push([run.first, run.last, size]);
  }
  return new AxisGeometry(rowHeightPx(format?.defaultRowHeight ?? DEFAULT_ROW_HEIGHT), ROW_COUNT, runs);
}
