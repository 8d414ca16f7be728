// The one table of cell actions, shared by the grid's context menus, the ribbon and the keyboard
// shortcuts. An action whose store operation does not exist yet is absent, and its menu item,
// ribbon button or shortcut shows disabled rather than doing nothing.
import { isWholeCols, isWholeRows } from '../grid/selection';
import type { AppStore } from '../store/appStore';
import { mergeSelection } from '../store/mergeOps';
import { hideSheet } from '../store/sheetOps';
import { clearFilters, filterBySelected, openCustomSort, reapplyFilter, sortBySelected, sortSelection, type LookPart } from '../store/sortFilterOps';
import { hostedDialogs } from './chrome';
import type { CellStyle } from '../client/protocolRecords';
import type { RowsColsEdit } from '../store/tables';
import type { PasteSpecialOptions } from '../store/cellCommands';

export type FontFlag = 'bold' | 'italic' | 'underline' | 'strike';
export type PasteMode = 'all' | 'valuesOnly';
export type Axis = 'rows' | 'cols';

/**
 * Cell edit operations of the store that the actions call. Each becomes live once the store
 * provides a method of that name; until then the actions built on it are absent.
 */
export interface CellOperations {
  beginEdit(text: string | null, origin?: 'cell' | 'bar'): void;
  cancelEdit(): void;
  clearSelection(): Promise<unknown>;
  applyStyle(patch: CellStyle): Promise<unknown>;
  toggleFont(kind: FontFlag): Promise<unknown>;
  toggleWrap(): Promise<unknown>;
  copy(cut?: boolean): string | Promise<string>;
  paste(text: string | undefined, mode: PasteMode): Promise<unknown>;
  pasteSpecial(options: PasteSpecialOptions): Promise<unknown>;
  startFormatPainter(sticky: boolean): void;
  stopFormatPainter(): void;
  hasClip(): boolean;
  fillCopy(direction: 'down' | 'right'): Promise<unknown>;
  structure(op: 'insert' | 'delete', axis: Axis): Promise<unknown>;
  setHidden(axis: Axis, hidden: boolean): Promise<unknown>;
  autofitCols(cols: number[]): Promise<unknown>;
  autofitAllCols(): Promise<unknown>;
  unmergeSelection(): Promise<unknown>;
  autoSum(fn: string): void;
}


export type CellActionName =
  | 'cut'
  | 'copy'
  | 'paste'
  | 'pasteValues'
  | 'insertCells'
  | 'deleteCells'
  | 'insertRows'
  | 'insertCols'
  | 'deleteRows'
  | 'deleteCols'
  | 'tableRowsCols'
  | 'clearContents'
  | 'fillDown'
  | 'fillRight'
  | 'formatCells'
  | 'find'
  | 'replace'
  | 'rowHeight'
  | 'colWidth'
  | 'hideRows'
  | 'unhideRows'
  | 'hideCols'
  | 'unhideCols'
  | 'autofitCols'
  | 'autofitAllCols'
  | 'toggleWrap'
  | 'mergeCenter'
  | 'mergeAcross'
  | 'mergeCells'
  | 'unmergeCells'
  | 'hideSheet'
  | 'unhideSheet'
  | 'dataValidation'
  | 'link'
  | 'sortAsc'
  | 'sortDesc'
  | 'customSort'
  | 'sortBySelected'
  | 'filterBySelected'
  | 'clearFilters'
  | 'reapplyFilter';

export type CellActions = Partial<Record<CellActionName, () => unknown>>;

/** The system clipboard; reading or writing it may be refused, which is ignored. */
export interface SystemClipboard {
  readText(): Promise<string>;
  /** Writes a text that may come later; an empty one writes nothing. */
  writeText(text: Promise<string> | string): Promise<void>;
}

/**
 * The browser's clipboard. A copy's text comes from the core, so the write is claimed at once
 * with a promised item, within the user's key press or click, which the request may outlast.
 */
export function browserClipboard(): SystemClipboard | undefined {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (!clipboard || typeof ClipboardItem === 'undefined') return undefined;
  return {
    readText: () => clipboard.readText(),
    writeText: (text) => {
      const blob = Promise.resolve(text).then((shown) => {
        if (!shown) throw new Error('nothing was copied');
        return new Blob([shown], { type: 'text/plain' });
      });
      return clipboard.write([new ClipboardItem({ 'text/plain': blob })]);
    },
  };
}

/**
 * The desktop's clipboard, where the shell puts a copied block's text on the system clipboard
 * itself (a copy answers "" then) and reads it for a paste. A text the page makes itself, such as
 * a chart's copy text, the page still writes.
 */
export function shellClipboard(store: Pick<AppStore, 'readShellClipboard'>): SystemClipboard {
  return {
    readText: async () => {
      const read = await store.readShellClipboard();
      return read && !read.own ? read.text : '';
    },
    writeText: async (text) => {
      const shown = await text;
      if (shown) await navigator.clipboard?.writeText(shown);
    },
  };
}

/** The system clipboard as this platform reaches it. */
export function systemClipboard(store: AppStore): SystemClipboard | undefined {
  return store.client.shellClipboard ? shellClipboard(store) : browserClipboard();
}

/** The store with the cell operations it provides so far. */
export function operationsOf(store: AppStore): Partial<CellOperations> {
  return store as unknown as Partial<CellOperations>;
}

/** Binds a store operation to its owner, or undefined while the store lacks it. */
export function operation<K extends keyof CellOperations>(store: AppStore, name: K): CellOperations[K] | undefined {
  const op = operationsOf(store)[name];
  return typeof op === 'function' ? ((op as (...args: never[]) => unknown).bind(store) as CellOperations[K]) : undefined;
}

const DIALOGS: Partial<Record<CellActionName, { kind: string } & Record<string, unknown>>> = {
  insertCells: { kind: 'cells', mode: 'insert' },
  deleteCells: { kind: 'cells', mode: 'delete' },
  formatCells: { kind: 'numberFormat' },
  find: { kind: 'find', replace: false },
  replace: { kind: 'find', replace: true },
  rowHeight: { kind: 'rowHeight' },
  colWidth: { kind: 'colWidth' },
  unhideSheet: { kind: 'unhideSheet' },
  dataValidation: { kind: 'dataValidation' },
  link: { kind: 'link' },
};

/** The active row's height in points or the active column's width in characters, for the size dialogs. */
function currentSize(store: AppStore, rows: boolean): number {
  const { row, col } = store.activeAnchor();
  const { rows: rowAxis, cols } = store.geometry(store.getState().activeSheet);
  return rows ? Math.round(((rowAxis.size(row) * 72) / 96) * 100) / 100 : Math.max(0, Math.round(((cols.size(col) - 5) / 7) * 100) / 100);
}

export function cellActions(store: AppStore, clipboard: SystemClipboard | undefined = systemClipboard(store)): CellActions {
  const op = <K extends keyof CellOperations>(name: K) => operation(store, name);
  const actions: CellActions = {};
  const copy = op('copy');
  const paste = op('paste');
  const hasClip = op('hasClip');
  if (copy) {
    const write = async (cut: boolean) => {
      const text = Promise.resolve(copy(cut));
      await Promise.all([text, clipboard?.writeText(text).catch(() => undefined)]);
    };
    actions.cut = () => write(true);
    actions.copy = () => write(false);
  }
  if (paste) {
    const pasteWith = async (mode: PasteMode) => {
      if (hasClip?.()) return paste(undefined, mode);
      const text = (await clipboard?.readText().catch(() => '')) ?? '';
      if (text !== '') await paste(text, mode);
    };
    actions.paste = () => pasteWith('all');
    actions.pasteValues = () => pasteWith('valuesOnly');
  }
  const structure = op('structure');
  if (structure) {
    actions.insertRows = () => structure('insert', 'rows');
    actions.insertCols = () => structure('insert', 'cols');
    actions.deleteRows = () => structure('delete', 'rows');
    actions.deleteCols = () => structure('delete', 'cols');
  }
  actions.tableRowsCols = (what?: string) => store.tables.editRowsCols((what ?? 'insertRows') as RowsColsEdit);
  const clear = op('clearSelection');
  if (clear) actions.clearContents = () => clear();
  const fill = op('fillCopy');
  if (fill) {
    actions.fillDown = () => fill('down');
    actions.fillRight = () => fill('right');
  }
  for (const [name, dialog] of Object.entries(DIALOGS) as [CellActionName, { kind: string }][]) {
    if (!hostedDialogs.has(dialog.kind)) continue;
    actions[name] =
      dialog.kind === 'rowHeight' || dialog.kind === 'colWidth'
        ? () => store.openDialog({ ...dialog, size: currentSize(store, dialog.kind === 'rowHeight') })
        : () => store.openDialog({ ...dialog });
  }
  const setHidden = op('setHidden');
  if (setHidden) {
    actions.hideRows = () => setHidden('rows', true);
    actions.unhideRows = () => setHidden('rows', false);
    actions.hideCols = () => setHidden('cols', true);
    actions.unhideCols = () => setHidden('cols', false);
  }
  const autofit = op('autofitCols');
  if (autofit) {
    actions.autofitCols = async () => {
      const rect = await store.selectionRange();
      const cols: number[] = [];
      for (let col = rect.c0; col <= rect.c1 && cols.length < 1_000; col++) cols.push(col);
      return autofit(cols);
    };
  }
  const autofitAll = op('autofitAllCols');
  if (autofitAll) actions.autofitAllCols = () => autofitAll();
  const wrap = op('toggleWrap');
  if (wrap) actions.toggleWrap = () => wrap();
  actions.mergeCenter = () => mergeSelection(store, 'center');
  actions.mergeAcross = () => mergeSelection(store, 'across');
  actions.mergeCells = () => mergeSelection(store, 'cells');
  const unmerge = op('unmergeSelection');
  if (unmerge) actions.unmergeCells = () => unmerge();
  actions.hideSheet = () => hideSheet(store, store.getState().activeSheet);
  actions.sortAsc = () => sortSelection(store, true);
  actions.sortDesc = () => sortSelection(store, false);
  if (hostedDialogs.has('customSort')) actions.customSort = () => openCustomSort(store);
  actions.sortBySelected = (what?: string) => sortBySelected(store, (what ?? 'color') as LookPart);
  actions.filterBySelected = (what?: string) => filterBySelected(store, (what ?? 'value') as LookPart | 'value');
  actions.clearFilters = () => clearFilters(store);
  actions.reapplyFilter = () => reapplyFilter(store);
  return actions;
}

/** More than one visible sheet: one may be hidden. */
export function canHideSheet(store: AppStore): boolean {
  return (store.getState().info?.sheets.filter((sheet) => !sheet.hidden).length ?? 0) > 1;
}

/** Some sheet is hidden but not very hidden. */
export function canUnhideSheet(store: AppStore): boolean {
  return store.getState().info?.sheets.some((sheet) => sheet.hidden && !sheet.veryHidden) ?? false;
}

/** Whether the selection is whole rows, whole columns, or neither. */
export async function selectionShape(store: AppStore): Promise<'rows' | 'cols' | 'cells'> {
  const rect = await store.selectionRange();
  if (isWholeRows(rect)) return 'rows';
  if (isWholeCols(rect)) return 'cols';
  return 'cells';
}
