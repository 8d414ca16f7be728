// The sort dialog's model and the regions that sorting and filtering act on: the current region of
// a cell, the sort scope, the header guess, the sort levels and the sortRange command built from them.
import type { NorvaCommand } from './types';
import type { CellDisplay, Color, Rect } from '../client/protocolRecords';

export const MAX_SORT_LEVELS = 64;

export const BUILTIN_CUSTOM_LISTS: readonly (readonly string[])[] = [
  ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'],
  ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'],
  ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'],
  ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],
];

export type SortOn = { type: 'values' } | { type: 'cellColor' | 'fontColor'; color?: Color } | { type: 'icon'; set: string; icon: number };

export interface SortLevel {
  col: number;
  ascending: boolean;
  kind: string;
  sortOn?: SortOn;
  customList?: string[];
}

/** The last filled row and column of a sheet; -1 for none. */
export interface UsedExtent {
  lastRow: number;
  lastCol: number;
}

/**
 * The current region of a cell: the block grown a line at a time towards any side whose next line
 * (reaching one cell past the other sides) holds a filled cell, within the used extent. A given `rect`
 * is grown in place, so that a growth an unloaded block interrupted (isFilled throwing) resumes where
 * it stopped: growing on from part of the region gives the same region.
 */
export function currentRegion(isFilled: (row: number, col: number) => boolean, row: number, col: number, used: UsedExtent, rect: Rect = { r0: row, c0: col, r1: row, c1: col }): Rect {
  const rowFilled = (r: number) => {
    for (let c = Math.max(0, rect.c0 - 1); c <= Math.min(used.lastCol, rect.c1 + 1); c++) if (isFilled(r, c)) return true;
    return false;
  };
  const colFilled = (c: number) => {
    for (let r = Math.max(0, rect.r0 - 1); r <= Math.min(used.lastRow, rect.r1 + 1); r++) if (isFilled(r, c)) return true;
    return false;
  };
  // Each side grows as far as it goes before the next is tried; a side found empty is walked again
  // only once the block has grown across it, so a long side is walked as few times as possible.
  const across = { rows: '', cols: '' };
  for (let changed = true; changed; ) {
    changed = false;
    const cols = `${rect.c0},${rect.c1}`;
    if (across.rows !== cols) {
      while (rect.r1 < used.lastRow && rowFilled(rect.r1 + 1)) (rect.r1++, (changed = true));
      while (rect.r0 > 0 && rect.r0 - 1 <= used.lastRow && rowFilled(rect.r0 - 1)) (rect.r0--, (changed = true));
      across.rows = cols;
    }
    const rows = `${rect.r0},${rect.r1}`;
    if (across.cols !== rows) {
      while (rect.c1 < used.lastCol && colFilled(rect.c1 + 1)) (rect.c1++, (changed = true));
      while (rect.c0 > 0 && rect.c0 - 1 <= used.lastCol && colFilled(rect.c0 - 1)) (rect.c0--, (changed = true));
      across.cols = rows;
    }
  }
  return rect;
}

const sameRect = (a: Rect, b: Rect) => a.r0 === b.r0 && a.c0 === b.c0 && a.r1 === b.r1 && a.c1 === b.c1;

/**
 * What a sort acts on: a single cell sorts its region; a selection of several rows whose region
 * reaches past its columns asks whether to expand to the union; otherwise the selection.
 */
export function sortScope(selection: Rect, region: Rect): { rect: Rect; expandTo?: Rect } {
  if (selection.r0 === selection.r1 && selection.c0 === selection.c1) return { rect: region };
  if (selection.r1 > selection.r0 && (region.c0 < selection.c0 || region.c1 > selection.c1)) {
    const union = {
      r0: Math.min(selection.r0, region.r0),
      c0: Math.min(selection.c0, region.c0),
      r1: Math.max(selection.r1, region.r1),
      c1: Math.max(selection.c1, region.c1),
    };
    if (!sameRect(union, selection)) return { rect: selection, expandTo: union };
  }
  return { rect: selection };
}

/** The default of "My data has headers": a text first row over a row that is not all text, or a key cell styled apart. */
export function hasHeaderRow(rect: Rect, cellAt: (row: number, col: number) => CellDisplay | undefined, col: number): boolean {
  if (rect.r1 <= rect.r0) return false;
  const isText = (cell: CellDisplay | undefined) => cell?.kind === 'text' && cell.input !== '';
  const isEmpty = (cell: CellDisplay | undefined) => !cell || cell.input === '';
  let anyText = false;
  for (let c = rect.c0; c <= rect.c1; c++) {
    const cell = cellAt(rect.r0, c);
    if (isText(cell)) anyText = true;
    else if (!isEmpty(cell)) return false;
  }
  if (!anyText) return false;
  for (let c = rect.c0; c <= rect.c1; c++) if (!isText(cellAt(rect.r0 + 1, c))) return true;
  return (cellAt(rect.r0, col)?.style ?? 0) !== (cellAt(rect.r0 + 1, col)?.style ?? 0);
}

const userLists: string[][] = [];

/** The built-in lists, then those the user added; added lists last for the page's lifetime. */
export function customLists(): readonly (readonly string[])[] {
  return [...BUILTIN_CUSTOM_LISTS, ...userLists];
}

/** Adds a list unless an equal one is known; answers the list as kept. */
export function addCustomList(list: readonly string[]): readonly string[] {
  const same = customLists().find((known) => known.length === list.length && known.every((entry, i) => entry === list[i]));
  if (same) return same;
  userLists.push([...list]);
  return list;
}

export function splitCustomList(text: string): string[] {
  return text
    .split(/[,\r\n]+/)
    .map((entry) => entry.trim())
    .filter((entry) => entry !== '');
}

/** The levels with one more, on the first column of the range no level uses; unchanged when none can be added. */
export function addSortLevel(levels: readonly SortLevel[], rect: Rect, byColumns = false): SortLevel[] {
  if (levels.length >= MAX_SORT_LEVELS) return [...levels];
  const used = new Set(levels.map((level) => level.col));
  const [first, last] = byColumns ? [rect.r0, rect.r1] : [rect.c0, rect.c1];
  for (let line = first; line <= last; line++) {
    if (!used.has(line)) return [...levels, { col: line, ascending: true, kind: 'auto' }];
  }
  return [...levels];
}

export function moveSortLevel(levels: readonly SortLevel[], index: number, delta: number): SortLevel[] {
  const target = index + delta;
  const next = [...levels];
  if (index < 0 || index >= levels.length || target < 0 || target >= levels.length) return next;
  [next[index], next[target]] = [next[target], next[index]];
  return next;
}

const onValues = (level: SortLevel) => !level.sortOn || level.sortOn.type === 'values';

/** The columns sorted on values by more than one level. */
export function duplicateSortColumns(levels: readonly SortLevel[]): number[] {
  const seen = new Set<number>();
  const twice = new Set<number>();
  for (const level of levels) {
    if (!onValues(level)) continue;
    if (seen.has(level.col)) twice.add(level.col);
    seen.add(level.col);
  }
  return [...twice];
}

export function sortKey(level: SortLevel): Record<string, unknown> {
  const key: Record<string, unknown> = { col: level.col, ascending: level.ascending };
  if (onValues(level)) {
    if (level.kind !== 'auto') key.kind = level.kind;
    if (level.customList && level.customList.length > 0) key.customList = level.customList;
  } else {
    key.sortOn = level.sortOn;
  }
  return key;
}

export function sortCommand(sheet: number, rect: Rect, levels: readonly SortLevel[], hasHeader: boolean, caseSensitive: boolean, byColumns = false): NorvaCommand {
  const command: NorvaCommand = { type: 'sortRange', sheet, ...rect, keys: levels.map(sortKey), hasHeader: byColumns ? false : hasHeader, caseSensitive };
  if (byColumns) command.columns = true;
  return command;
}
