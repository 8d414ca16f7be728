import { sheetNeedsQuotes } from '../formula/nameRules';
import { COL_COUNT, ROW_COUNT, type ColView, type RowView, type SheetFormat } from '../store/types';

export const DEFAULT_COL_WIDTH = 8.43;
export const DEFAULT_ROW_HEIGHT = 15;

export function colWidthPx(characters: number): number {
  return Math.round(characters * 7 + 5);
}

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

/**
 * Offsets of one axis, stored as the default size plus the exceptions, so that a million rows
 * need no per-row arrays: every lookup is logarithmic in the number of exceptions.
 */
export class AxisGeometry {
  private readonly exceptions: Map<number, number>;
  private readonly indices: number[];
  private readonly prefix: number[];

  constructor(
    readonly defaultSize: number,
    readonly count: number,
    sizes: Iterable<[number, number]> = [],
  ) {
    this.exceptions = new Map();
    for (const [index, size] of sizes) {
      if (index >= 0 && index < count && size !== defaultSize) this.exceptions.set(index, size);
    }
    this.indices = [...this.exceptions.keys()].sort((a, b) => a - b);
    this.prefix = [0];
    let sum = 0;
    for (const index of this.indices) {
      sum += this.exceptions.get(index)! - defaultSize;
      this.prefix.push(sum);
    }
  }

  size(i: number): number {
    return this.exceptions.get(i) ?? this.defaultSize;
  }

  offset(i: number): number {
    let lo = 0;
    let hi = this.indices.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.indices[mid] < i) lo = mid + 1;
      else hi = mid;
    }
    return i * this.defaultSize + this.prefix[lo];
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
    let index = i;
    while (index < this.count - 1 && this.size(index) === 0) index++;
    return index;
  }

  visibleRange(scroll: number, extent: number): [number, number] {
    const first = this.indexAt(scroll);
    return [first, Math.max(first, this.indexAt(scroll + Math.max(0, extent - 1)))];
  }
}

interface LineInfo {
  hidden?: boolean;
}

function lineGeometry<T extends LineInfo>(base: number, count: number, lines: Map<number, T>, size: (line: T) => number | null): AxisGeometry {
  const sizes: [number, number][] = [];
  for (const [index, line] of lines) {
    const own = line.hidden ? 0 : size(line);
    if (own !== null) sizes.push([index, own]);
  }
  return new AxisGeometry(base, count, sizes);
}

export function columnGeometry(format: SheetFormat | undefined, cols: Map<number, ColView>): AxisGeometry {
  return lineGeometry(colWidthPx(format?.defaultColWidth ?? DEFAULT_COL_WIDTH), COL_COUNT, cols, (col) =>
    col.width === null || col.width === undefined ? null : colWidthPx(col.width),
  );
}

export function rowGeometry(format: SheetFormat | undefined, rows: Map<number, RowView>): AxisGeometry {
  return lineGeometry(rowHeightPx(format?.defaultRowHeight ?? DEFAULT_ROW_HEIGHT), ROW_COUNT, rows, (row) =>
    row.height === null || row.height === undefined ? null : rowHeightPx(row.height),
  );
}
