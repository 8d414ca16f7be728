import { cellKey, LAST_COL, LAST_ROW } from './types';
import type { ChangedRanges, CellDisplay, CfDisplay, ColView, RangeSnapshot, Rect, SheetFormat, Patch } from '../client/protocolRecords';
import { contains, intersects, sameRect } from '../grid/selection';
import { RowRecords } from './rowRecords';

export const BLOCK_ROWS = 64;
export const BLOCK_COLS = 32;
export const LOAD_ATTEMPTS = 3;

export interface Validation {
  ranges?: Rect[];
  [key: string]: unknown;
}

/** A data validation rule as the cell blocks carry it: its kind is a record tagged by "type". */
export type ValidationRule = Record<string, unknown> & { kind?: { type?: string }; showError?: boolean; errorStyle?: string };

export interface SheetCache {
  cells: Map<number, Map<number, CellDisplay>>;
  cols: Map<number, ColView>;
  rows: RowRecords;
  format: SheetFormat;
  merges: Rect[];
  loaded: Set<string>;
  spills: Map<number, CellDisplay>;
  cf: Map<number, CfDisplay>;
  validations: Validation[];
}

export function emptySheetCache(): SheetCache {
  return {
    cells: new Map(),
    cols: new Map(),
    rows: new RowRecords(),
    format: { defaultColWidth: 8.43, defaultRowHeight: 15 },
    merges: [],
    loaded: new Set(),
    spills: new Map(),
    cf: new Map(),
    validations: [],
  };
}

export function blockKey(blockRow: number, blockCol: number): string {
  return `${blockRow}:${blockCol}`;
}

export function blockRect(blockRow: number, blockCol: number): Rect {
  const r0 = blockRow * BLOCK_ROWS;
  const c0 = blockCol * BLOCK_COLS;
  return { r0, c0, r1: Math.min(r0 + BLOCK_ROWS - 1, LAST_ROW), c1: Math.min(c0 + BLOCK_COLS - 1, LAST_COL) };
}

/** The blocks that cover a rectangle, row by row. */
export function blocksOf(rect: Rect): [number, number][] {
  const blocks: [number, number][] = [];
  for (let br = Math.floor(rect.r0 / BLOCK_ROWS); br <= Math.floor(rect.r1 / BLOCK_ROWS); br++) {
    for (let bc = Math.floor(rect.c0 / BLOCK_COLS); bc <= Math.floor(rect.c1 / BLOCK_COLS); bc++) blocks.push([br, bc]);
  }
  return blocks;
}

export function blockOfCell(row: number, col: number): string {
  return blockKey(Math.floor(row / BLOCK_ROWS), Math.floor(col / BLOCK_COLS));
}

export function isEmptyCell(cell: CellDisplay): boolean {
  return cell.input === '' && cell.display === '' && cell.style === 0 && !cell.note && !cell.comment && !cell.pivot;
}

export function isFilledCell(cell: CellDisplay | undefined): boolean {
  return !!cell && (cell.input !== '' || !!cell.spilled || !!cell.spill);
}

/** A cell's input as the cache knows it; null when the cache holds only its beginning. */
export function knownInput(cell: CellDisplay | undefined): string | null {
  return cell?.inputPartial ? null : (cell?.input ?? '');
}

/** A cell with whole texts fetched in place of the beginnings a reply carried. */
export function withWholeTexts(cell: CellDisplay, whole: { input?: string; display?: string }): CellDisplay {
  const out: CellDisplay = { ...cell };
  if (whole.input !== undefined) {
    out.input = whole.input;
    delete out.inputPartial;
  }
  if (whole.display !== undefined) {
    out.display = whole.display;
    delete out.displayPartial;
  }
  return out;
}

/** A cell as its loaded block holds it. */
export function cachedCell(cache: SheetCache, row: number, col: number): CellDisplay | undefined {
  return cache.cells.get(row)?.get(col);
}

/** The style a cell shows: its own, else its row's, else its column's. */
export function styleIdAt(cache: SheetCache, row: number, col: number): number {
  return cachedCell(cache, row, col)?.style ?? cache.rows.get(row)?.style ?? cache.cols.get(col)?.style ?? 0;
}

/** The data validation rule over a cell, as the cell blocks carry it. */
export function validationAt(cache: SheetCache, row: number, col: number): ValidationRule | undefined {
  return cache.validations.find((rule) =>
    (rule.ranges ?? []).some((r) => row >= r.r0 && row <= r.r1 && col >= r.c0 && col <= r.c1),
  ) as ValidationRule | undefined;
}

/** Stores one cell as the core sent it: an empty cell leaves the cache, any other replaces it. */
export function upsertCell(cache: SheetCache, cell: CellDisplay): void {
  const key = cellKey(cell.row, cell.col);
  if (cell.spill) cache.spills.set(key, cell);
  else cache.spills.delete(key);
  let row = cache.cells.get(cell.row);
  if (isEmptyCell(cell)) {
    if (row) {
      row.delete(cell.col);
      if (row.size === 0) cache.cells.delete(cell.row);
    }
    return;
  }
  if (!row) {
    row = new Map();
    cache.cells.set(cell.row, row);
  }
  row.set(cell.col, cell);
}

export function colSaysSomething(col: ColView): boolean {
  return (col.width ?? null) !== null || !!col.hidden || (col.style ?? null) !== null || !!col.outlineLevel || !!col.collapsed;
}

export function storeCol(cache: SheetCache, col: ColView): void {
  if (colSaysSomething(col)) cache.cols.set(col.col, col);
  else cache.cols.delete(col.col);
}


/** Whether a patch changed cells, listed or only as ranges. */
export function patchChangesCells(patch: Patch): boolean {
  return patch.cells.length > 0 || (patch.changedRanges?.length ?? 0) > 0;
}

/**
 * Follows cells changed in bulk: the core listed the changed cells only inside `shown`, so a block
 * that meets a changed range outside those rectangles is no longer loaded, and its cells in the
 * ranges leave the cache rather than show old contents. True when a block was dropped.
 */
export function dropChangedBlocks(cache: SheetCache, changed: ChangedRanges): boolean {
  const listed = (row: number, col: number) => {
    const block = blockRect(Math.floor(row / BLOCK_ROWS), Math.floor(col / BLOCK_COLS));
    return changed.shown.some((rect) => contains(rect, block));
  };
  let dropped = false;
  for (const key of [...cache.loaded]) {
    const [br, bc] = key.split(':').map(Number);
    const block = blockRect(br, bc);
    if (!changed.ranges.some((range) => intersects(range, block))) continue;
    if (changed.shown.some((rect) => contains(rect, block))) continue;
    cache.loaded.delete(key);
    dropped = true;
  }
  for (const [row, cells] of cache.cells) {
    const ranges = changed.ranges.filter((range) => range.r0 <= row && row <= range.r1);
    if (ranges.length === 0) continue;
    for (const col of [...cells.keys()]) {
      if (!ranges.some((range) => range.c0 <= col && col <= range.c1) || listed(row, col)) continue;
      cells.delete(col);
      cache.spills.delete(cellKey(row, col));
    }
    if (cells.size === 0) cache.cells.delete(row);
  }
  return dropped;
}

/** Merges a snapshot of a rectangle into the cache; answers the largest style id it met. */
export function applySnapshotToCache(cache: SheetCache, snapshot: RangeSnapshot): number {
  cache.format = snapshot.format;
  const rect: Rect = snapshot;
  for (let row = rect.r0; row <= rect.r1; row++) {
    const cells = cache.cells.get(row);
    if (!cells) continue;
    for (const col of [...cells.keys()]) {
      if (col < rect.c0 || col > rect.c1) continue;
      cells.delete(col);
      cache.spills.delete(cellKey(row, col));
    }
    if (cells.size === 0) cache.cells.delete(row);
  }
  let maxStyle = 0;
  for (const cell of snapshot.cells) {
    upsertCell(cache, cell);
    maxStyle = Math.max(maxStyle, cell.style);
  }
  for (const col of snapshot.cols) storeCol(cache, col);
  cache.rows.store(snapshot.rows);
  const incoming = snapshot.merges ?? [];
  if (incoming.length > 0 || cache.merges.length > 0) {
    const kept = cache.merges.filter((merge) => !intersects(merge, rect) && !incoming.some((m) => sameRect(m, merge)));
    cache.merges = [...kept, ...incoming.map((m) => ({ r0: m.r0, c0: m.c0, r1: m.r1, c1: m.c1 }))].sort(
      (a, b) => a.r0 - b.r0 || a.c0 - b.c0,
    );
  }
  for (const key of [...cache.cf.keys()]) {
    const row = Math.floor(key / (LAST_COL + 1));
    const col = key % (LAST_COL + 1);
    if (row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1) cache.cf.delete(key);
  }
  for (const entry of snapshot.cf ?? []) cache.cf.set(cellKey(entry.row, entry.col), entry.cf);
  cache.validations = cache.validations.filter((v) => !(v.ranges ?? []).some((range) => intersects(range, rect)));
  cache.validations.push(...((snapshot.validations ?? []) as Validation[]));
  return maxStyle;
}

/** The last row and column of the filled cells the cache holds; -1 when none. This is only what
 * the page has loaded, never the sheet's extent. */
export function cachedExtent(cache: SheetCache): { lastRow: number; lastCol: number } {
  let lastRow = -1;
  let lastCol = -1;
  for (const [row, cells] of cache.cells) {
    for (const [col, cell] of cells) {
      if (!isFilledCell(cell)) continue;
      if (row > lastRow) lastRow = row;
      if (col > lastCol) lastCol = col;
    }
  }
  return { lastRow, lastCol };
}
