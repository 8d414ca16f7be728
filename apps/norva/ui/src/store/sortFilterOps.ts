// The store's sort and filter operations: each finds the range it acts on (the auto filter, the
// selection or the current region, which the core finds) before it sends a command.
import { translate } from '../i18n/i18n';
import { selectionRect } from '../grid/selection';
import type { BlockReads, DialogFace, DocumentFace, RangeGuards, SelectionFace, StateFace } from './faces';
import { hasFilters, type AutoFilter, type ColumnFilter } from './filterModel';
import { duplicateSortColumns, hasHeaderRow, sortCommand, sortScope, type SortLevel, type SortOn } from './sortModel';
import type { Color, Rect } from '../client/protocolRecords';

/** What a sort or filter operation may touch of the page. */
type SortFilterHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace & RangeGuards;

const inside = (rect: Rect, row: number, col: number) => row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1;
const isSingle = (rect: Rect) => rect.r0 === rect.r1 && rect.c0 === rect.c1;

/**
 * The current region around a cell over the whole sheet, as the core finds it in one request
 * (the cache holds only the blocks in view). Null, with the error shown, when the request fails,
 * so that no command acts on part of the data.
 */
export async function regionAround(store: StateFace & DocumentFace & DialogFace, row: number, col: number, sheet = store.getState().activeSheet): Promise<Rect | null> {
  try {
    return await store.client.currentRegion(sheet, row, col);
  } catch (error) {
    store.pushError(error);
    return null;
  }
}

export function autoFilterOf(store: SortFilterHost, sheet = store.getState().activeSheet): AutoFilter | null {
  return (store.sheetInfo(sheet)?.autoFilter as AutoFilter | null | undefined) ?? null;
}

/** The active cell's region, refused with the empty-range toast when it is a single empty cell. */
async function checkedRegion(store: SortFilterHost): Promise<Rect | null> {
  const { row, col } = store.activeAnchor();
  const [region] = await Promise.all([regionAround(store, row, col), store.loadRegion(store.getState().activeSheet, { r0: row, c0: col, r1: row, c1: col })]);
  if (!region) return null;
  if (isSingle(region) && !store.cellAt(row, col)?.input) {
    store.pushError(new Error(translate('norva.sort.empty')));
    return null;
  }
  return region;
}

/** The header test over the range's first two rows, the only ones it reads, loaded first. */
async function headerGuess(store: SortFilterHost, rect: Rect): Promise<boolean> {
  await store.loadRegion(store.getState().activeSheet, { ...rect, r1: Math.min(rect.r1, rect.r0 + 1) });
  const col = Math.min(rect.c1, Math.max(rect.c0, store.activeAnchor().col));
  return hasHeaderRow(rect, (row, c) => store.cellAt(row, c), col);
}

/** Sort A to Z or Z to A: a single cell sorts its region (the auto filter when inside it); a larger selection may ask to expand. */
export async function sortSelection(store: SortFilterHost, ascending: boolean): Promise<boolean> {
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
export async function sortRangeBy(store: SortFilterHost, range: Rect, ascending: boolean): Promise<boolean> {
  if (await store.refuseArrayChange(range, true)) return false;
  const col = Math.min(range.c1, Math.max(range.c0, store.activeAnchor().col));
  const levels: SortLevel[] = [{ col, ascending, kind: 'auto' }];
  return store.applyChecked(sortCommand(store.getState().activeSheet, range, levels, await headerGuess(store, range), false));
}

/** The answer of the sort warning: sorts the union or the selection, or opens the custom sort on it. */
export async function continueSort(store: SortFilterHost, dialog: { sel: Rect; expandTo: Rect; next: { ascending?: boolean; custom?: boolean } }, expand: boolean): Promise<boolean> {
  const range = expand ? dialog.expandTo : dialog.sel;
  if (dialog.next.custom) {
    store.openDialog({ kind: 'customSort', range, hasHeader: await headerGuess(store, range) });
    return true;
  }
  store.closeDialog();
  return sortRangeBy(store, range, dialog.next.ascending !== false);
}

export async function openCustomSort(store: SortFilterHost): Promise<boolean> {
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
  store.openDialog({ kind: 'customSort', range, hasHeader: await headerGuess(store, range) });
  return true;
}

/** The custom sort dialog's OK: refused with a toast when a column is sorted on values twice. */
export async function customSort(store: SortFilterHost, range: Rect, levels: SortLevel[], hasHeader: boolean, caseSensitive: boolean, byColumns = false): Promise<boolean> {
  if (levels.length === 0) return false;
  if (duplicateSortColumns(levels).length > 0) {
    store.pushError(new Error(translate('norva.sort.duplicate')));
    return false;
  }
  if (await store.refuseArrayChange(range, true)) return false;
  return store.applyChecked(sortCommand(store.getState().activeSheet, range, levels, hasHeader, caseSensitive, byColumns));
}

export function sortFilterColumn(store: SortFilterHost, col: number, ascending: boolean): Promise<boolean> {
  const filter = autoFilterOf(store);
  if (!filter) return Promise.resolve(false);
  return store.applyChecked({ type: 'sortSheetByColumn', sheet: store.getState().activeSheet, row: filter.r0, col, ascending });
}

/** Sorts a filter's range (or a table's data rows) by one column's colour, font colour or icon. */
export async function sortRangeColumnBy(store: SortFilterHost, range: Rect, col: number, sortOn: SortOn, hasHeader: boolean): Promise<boolean> {
  if (await store.refuseArrayChange(range, true)) return false;
  return store.applyChecked(sortCommand(store.getState().activeSheet, range, [{ col, ascending: true, kind: 'auto', sortOn }], hasHeader, false));
}

/** The used selection: the selection cut down to the used extent. */
async function usedSelection(store: SortFilterHost): Promise<Rect> {
  const rect = await store.selectionRange();
  const used = await store.usedExtent(store.getState().activeSheet);
  return { ...rect, r1: Math.min(rect.r1, Math.max(rect.r0, used.lastRow)), c1: Math.min(rect.c1, Math.max(rect.c0, used.lastCol)) };
}

export async function toggleAutoFilter(store: SortFilterHost): Promise<boolean> {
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
export function setColumnFilter(store: SortFilterHost, col: number, filter: ColumnFilter | null): Promise<boolean> {
  return store.applyChecked({ type: 'setFilterColumn', sheet: store.getState().activeSheet, col, filter });
}

export async function clearFilters(store: SortFilterHost): Promise<boolean> {
  if (!hasFilters(autoFilterOf(store))) return false;
  return store.applyChecked({ type: 'clearFilters', sheet: store.getState().activeSheet });
}

export async function reapplyFilter(store: SortFilterHost): Promise<boolean> {
  if (!autoFilterOf(store)) return false;
  return store.applyChecked({ type: 'reapplyFilter', sheet: store.getState().activeSheet });
}

/** The active cell's fill and font colours and icon, after conditional formatting. */
export function activeCellLook(store: SortFilterHost): { fill?: Color; font?: Color; icon?: { set: string; icon: number } } {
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
export async function sortBySelected(store: SortFilterHost, what: LookPart): Promise<boolean> {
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
  const hasHeader = inFilter || (await headerGuess(store, target));
  return store.applyChecked(sortCommand(store.getState().activeSheet, target, [{ col, ascending: true, kind: 'auto', sortOn }], hasHeader, false));
}

/** Filter by the selected cell's value, colour, font colour or icon: inside the auto filter its column; elsewhere a new filter over the region. */
export async function filterBySelected(store: SortFilterHost, what: 'value' | LookPart = 'value'): Promise<boolean> {
  const sheet = store.getState().activeSheet;
  const { row, col } = store.activeAnchor();
  const look = activeCellLook(store);
  if (what === 'icon' && !look.icon) return false;
  // Read once the region is found, which loads the active cell's block.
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
