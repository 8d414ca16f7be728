// The store's sort and filter operations: each finds the range it acts on (the auto filter, the
// selection or the current region, grown over blocks not yet loaded) before it sends a command.
import { translate } from '../i18n/i18n';
import { selectionRect } from '../grid/selection';
import type { AppStore } from './appStore';
import { BLOCK_COLS, BLOCK_ROWS, blockKey } from './blockCache';
import { hasFilters, type AutoFilter, type ColumnFilter } from './filterModel';
import { currentRegion, duplicateSortColumns, hasHeaderRow, sortCommand, sortScope, type SortLevel, type SortOn } from './sortModel';
import type { Color, Rect } from './types';

/** Blocks loaded ahead in the direction a region grows, so a tall region needs few round trips. */
export const REGION_PREFETCH_BLOCKS = 16;

class BlockNeeded {
  constructor(
    readonly row: number,
    readonly col: number,
  ) {}
}

const inside = (rect: Rect, row: number, col: number) => row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1;
const isSingle = (rect: Rect) => rect.r0 === rect.r1 && rect.c0 === rect.c1;

/**
 * The current region around a cell over the whole sheet: the growth loads each block it reaches
 * (the cache holds only the blocks in view), within the used extent. Null when a block fails to
 * load, so that no command acts on part of the data.
 */
export async function regionAround(store: AppStore, row: number, col: number, sheet = store.getState().activeSheet): Promise<Rect | null> {
  let used;
  try {
    used = await store.usedExtent(sheet);
  } catch (error) {
    store.pushError(error);
    return null;
  }
  const cache = store.cache(sheet);
  let known = { br: -1, bc: -1 };
  const isFilled = (r: number, c: number) => {
    const br = Math.floor(r / BLOCK_ROWS);
    const bc = Math.floor(c / BLOCK_COLS);
    if (br !== known.br || bc !== known.bc) {
      if (!cache.loaded.has(blockKey(br, bc))) throw new BlockNeeded(r, c);
      known = { br, bc };
    }
    const cell = cache.cells.get(r)?.get(c);
    return !!cell && (cell.input !== '' || !!cell.spilled || !!cell.spill);
  };
  const rect = { r0: row, c0: col, r1: row, c1: col };
  for (;;) {
    try {
      return currentRegion(isFilled, row, col, used, rect);
    } catch (error) {
      if (!(error instanceof BlockNeeded)) throw error;
      if (!(await store.loadRegion(sheet, prefetchRect(rect, error, used)))) return null;
      known = { br: -1, bc: -1 };
    }
  }
}

/** The blocks from the one needed onwards in the direction the region grows there, across the region's width. */
function prefetchRect(rect: Rect, at: BlockNeeded, used: { lastRow: number; lastCol: number }): Rect {
  const rows = REGION_PREFETCH_BLOCKS * BLOCK_ROWS;
  const cols = REGION_PREFETCH_BLOCKS * BLOCK_COLS;
  const across = { r0: Math.max(0, rect.r0 - 1), c0: Math.max(0, rect.c0 - 1), r1: Math.min(used.lastRow, rect.r1 + 1), c1: Math.min(used.lastCol, rect.c1 + 1) };
  if (at.row > rect.r1) return { ...across, r0: at.row, r1: Math.min(used.lastRow, at.row + rows - 1) };
  if (at.row < rect.r0) return { ...across, r0: Math.max(0, at.row - rows + 1), r1: at.row };
  if (at.col > rect.c1) return { ...across, c0: at.col, c1: Math.min(used.lastCol, at.col + cols - 1) };
  if (at.col < rect.c0) return { ...across, c0: Math.max(0, at.col - cols + 1), c1: at.col };
  return { r0: at.row, c0: at.col, r1: at.row, c1: at.col };
}

export function autoFilterOf(store: AppStore, sheet = store.getState().activeSheet): AutoFilter | null {
  return (store.sheetInfo(sheet)?.autoFilter as AutoFilter | null | undefined) ?? null;
}

/** The active cell's region, refused with the empty-range toast when it is a single empty cell. */
async function checkedRegion(store: AppStore): Promise<Rect | null> {
  const { row, col } = store.activeAnchor();
  const region = await regionAround(store, row, col);
  if (!region) return null;
  if (isSingle(region) && !store.cellAt(row, col)?.input) {
    store.pushError(new Error(translate('norva.sort.empty')));
    return null;
  }
  return region;
}

function headerGuess(store: AppStore, rect: Rect): boolean {
  const col = Math.min(rect.c1, Math.max(rect.c0, store.activeAnchor().col));
  return hasHeaderRow(rect, (row, c) => store.cellAt(row, c), col);
}

/** Sort A to Z or Z to A: a single cell sorts its region (the auto filter when inside it); a larger selection may ask to expand. */
export async function sortSelection(store: AppStore, ascending: boolean): Promise<boolean> {
  const sheet = store.getState().activeSheet;
  const selection = await store.selectionRange();
  const { row, col } = store.activeAnchor();
  if (isSingle(selection)) {
    const region = await checkedRegion(store);
    if (!region) return false;
    const filter = autoFilterOf(store);
    const checked = filter && inside(filter, row, col) ? filter : region;
    if (await store.refuseArrayChange(checked, true)) return false;
    return store.applyChecked({ type: 'sortSheetByColumn', sheet, row, col, ascending });
  }
  const region = await regionAround(store, row, col);
  if (!region) return false;
  const scope = sortScope(selection, region);
  if (scope.expandTo) {
    store.openDialog({ kind: 'sortExpand', sel: selection, expandTo: scope.expandTo, next: { ascending } });
    return true;
  }
  return sortRangeBy(store, selection, ascending);
}

/** One key on the active column, clamped into the range. */
export async function sortRangeBy(store: AppStore, range: Rect, ascending: boolean): Promise<boolean> {
  if (await store.refuseArrayChange(range, true)) return false;
  const col = Math.min(range.c1, Math.max(range.c0, store.activeAnchor().col));
  const levels: SortLevel[] = [{ col, ascending, kind: 'auto' }];
  return store.applyChecked(sortCommand(store.getState().activeSheet, range, levels, headerGuess(store, range), false));
}

/** The answer of the sort warning: sorts the union or the selection, or opens the custom sort on it. */
export async function continueSort(store: AppStore, dialog: { sel: Rect; expandTo: Rect; next: { ascending?: boolean; custom?: boolean } }, expand: boolean): Promise<boolean> {
  const range = expand ? dialog.expandTo : dialog.sel;
  if (dialog.next.custom) {
    store.openDialog({ kind: 'customSort', range, hasHeader: headerGuess(store, range) });
    return true;
  }
  store.closeDialog();
  return sortRangeBy(store, range, dialog.next.ascending !== false);
}

export async function openCustomSort(store: AppStore): Promise<boolean> {
  const selection = await store.selectionRange();
  const { row, col } = store.activeAnchor();
  const filter = autoFilterOf(store);
  if (isSingle(selection) && filter && inside(filter, row, col)) {
    store.openDialog({ kind: 'customSort', range: { r0: filter.r0, c0: filter.c0, r1: filter.r1, c1: filter.c1 }, hasHeader: true });
    return true;
  }
  let range = selection;
  if (isSingle(selection)) {
    const region = await checkedRegion(store);
    if (!region) return false;
    range = region;
  } else {
    const region = await regionAround(store, row, col);
    if (!region) return false;
    const scope = sortScope(selection, region);
    if (scope.expandTo) {
      store.openDialog({ kind: 'sortExpand', sel: selection, expandTo: scope.expandTo, next: { custom: true } });
      return true;
    }
  }
  store.openDialog({ kind: 'customSort', range, hasHeader: headerGuess(store, range) });
  return true;
}

/** The custom sort dialog's OK: refused with a toast when a column is sorted on values twice. */
export async function customSort(store: AppStore, range: Rect, levels: SortLevel[], hasHeader: boolean, caseSensitive: boolean, byColumns = false): Promise<boolean> {
  if (levels.length === 0) return false;
  if (duplicateSortColumns(levels).length > 0) {
    store.pushError(new Error(translate('norva.sort.duplicate')));
    return false;
  }
  if (await store.refuseArrayChange(range, true)) return false;
  return store.applyChecked(sortCommand(store.getState().activeSheet, range, levels, hasHeader, caseSensitive, byColumns));
}

export function sortFilterColumn(store: AppStore, col: number, ascending: boolean): Promise<boolean> {
  const filter = autoFilterOf(store);
  if (!filter) return Promise.resolve(false);
  return store.applyChecked({ type: 'sortSheetByColumn', sheet: store.getState().activeSheet, row: filter.r0, col, ascending });
}

export async function sortFilterColumnBy(store: AppStore, col: number, sortOn: SortOn): Promise<boolean> {
  const filter = autoFilterOf(store);
  if (!filter) return false;
  const range = { r0: filter.r0, c0: filter.c0, r1: filter.r1, c1: filter.c1 };
  if (await store.refuseArrayChange(range, true)) return false;
  return store.applyChecked(sortCommand(store.getState().activeSheet, range, [{ col, ascending: true, kind: 'auto', sortOn }], true, false));
}

/** The used selection: the selection cut down to the used extent. */
async function usedSelection(store: AppStore): Promise<Rect> {
  const rect = await store.selectionRange();
  const used = await store.usedExtent(store.getState().activeSheet);
  return { ...rect, r1: Math.min(rect.r1, Math.max(rect.r0, used.lastRow)), c1: Math.min(rect.c1, Math.max(rect.c0, used.lastCol)) };
}

export async function toggleAutoFilter(store: AppStore): Promise<boolean> {
  const sheet = store.getState().activeSheet;
  if (autoFilterOf(store)) return store.applyChecked({ type: 'setAutoFilter', sheet, range: null });
  if (isSingle(selectionRect(store.getState().selection)) && !(await checkedRegion(store))) return false;
  let range: Rect;
  try {
    range = await usedSelection(store);
  } catch (error) {
    store.pushError(error);
    return false;
  }
  return store.applyChecked({ type: 'setAutoFilter', sheet, range });
}

/** Sets or, with null, clears one column's filter. */
export function setColumnFilter(store: AppStore, col: number, filter: ColumnFilter | null): Promise<boolean> {
  return store.applyChecked({ type: 'setFilterColumn', sheet: store.getState().activeSheet, col, filter });
}

export async function clearFilters(store: AppStore): Promise<boolean> {
  if (!hasFilters(autoFilterOf(store))) return false;
  return store.applyChecked({ type: 'clearFilters', sheet: store.getState().activeSheet });
}

export async function reapplyFilter(store: AppStore): Promise<boolean> {
  if (!autoFilterOf(store)) return false;
  return store.applyChecked({ type: 'reapplyFilter', sheet: store.getState().activeSheet });
}

/** The active cell's fill and font colours and icon, after conditional formatting. */
export function activeCellLook(store: AppStore): { fill?: Color; font?: Color; icon?: { set: string; icon: number } } {
  const { row, col } = store.activeAnchor();
  const style = store.activeStyle();
  const cf = store.cache(store.getState().activeSheet).cf.get(row * 16_384 + col);
  const look: { fill?: Color; font?: Color; icon?: { set: string; icon: number } } = {};
  const fill = style.fill;
  if (fill?.kind === 'solid') look.fill = fill.color;
  else if (fill?.kind === 'pattern') look.fill = fill.color.bg ?? fill.color.fg ?? undefined;
  if (cf?.dxf?.fill) look.fill = cf.dxf.fill;
  const font = cf?.dxf?.fontColor ?? style.font?.color ?? undefined;
  if (font && font.kind !== 'auto') look.font = font;
  if (cf?.iconSet && cf.icon !== undefined) look.icon = { set: cf.iconSet, icon: cf.icon };
  return look;
}

export type LookPart = 'color' | 'font' | 'icon';

/** Put the active cell's colour, font colour or icon on top: over the auto filter when inside it, else over the region. */
export async function sortBySelected(store: AppStore, what: LookPart): Promise<boolean> {
  const look = activeCellLook(store);
  let sortOn: SortOn;
  if (what === 'icon') {
    if (!look.icon) return false;
    sortOn = { type: 'icon', ...look.icon };
  } else {
    const color = what === 'color' ? look.fill : look.font;
    sortOn = { type: what === 'color' ? 'cellColor' : 'fontColor', ...(color ? { color } : {}) };
  }
  const { row, col } = store.activeAnchor();
  const filter = autoFilterOf(store);
  const inFilter = !!filter && inside(filter, row, col);
  const target = inFilter ? { r0: filter.r0, c0: filter.c0, r1: filter.r1, c1: filter.c1 } : await checkedRegion(store);
  if (!target) return false;
  if (await store.refuseArrayChange(target, true)) return false;
  const hasHeader = inFilter || headerGuess(store, target);
  return store.applyChecked(sortCommand(store.getState().activeSheet, target, [{ col, ascending: true, kind: 'auto', sortOn }], hasHeader, false));
}

/** Filter by the selected cell's value, colour, font colour or icon: inside the auto filter its column; elsewhere a new filter over the region. */
export async function filterBySelected(store: AppStore, what: 'value' | LookPart = 'value'): Promise<boolean> {
  const sheet = store.getState().activeSheet;
  const { row, col } = store.activeAnchor();
  const look = activeCellLook(store);
  if (what === 'icon' && !look.icon) return false;
  // Read once the region is loaded: the active cell's block may not have been.
  const filter = (): ColumnFilter => {
    if (what === 'value') return { kind: 'values', values: [store.cellAt(row, col)?.display ?? ''] };
    if (what === 'icon') return { kind: 'icon', ...look.icon! };
    const color = what === 'color' ? look.fill : look.font;
    return { kind: 'color', ...(color ? { color } : {}), ...(what === 'font' ? { font: true } : {}) };
  };
  const existing = autoFilterOf(store);
  if (existing && inside(existing, row, col) && row > existing.r0) return setColumnFilter(store, col, filter());
  const region = await checkedRegion(store);
  if (!region || row <= region.r0) return false;
  return store.applyAll([
    { type: 'setAutoFilter', sheet, range: region },
    { type: 'setFilterColumn', sheet, col, filter: filter() },
  ]);
}
