// Find and Replace: the found cells of the core's search, stepping through them in tab order and
// replacing their inputs, each replacement taken literally.
import type { AppStore } from './appStore';
import { nextMatch, replaceInText, type Match } from './clipboard';
import type { NorvaCommand } from './types';

export interface FindOptions {
  query: string;
  matchCase: boolean;
  wholeCell: boolean;
  allSheets: boolean;
}

export interface FoundCell extends Match {
  input: string;
  display: string;
}

export async function findCells(store: AppStore, options: FindOptions): Promise<FoundCell[]> {
  const sheet = options.allSheets ? null : store.getState().activeSheet;
  return (await store.client.findCells(sheet, options.query, options.matchCase, options.wholeCell)) as FoundCell[];
}

function here(store: AppStore): Match {
  const { row, col } = store.activeAnchor();
  return { sheet: store.getState().activeSheet, row, col };
}

/** Goes to the found cell after (or before) the active one; null when nothing matches. */
export async function findNext(store: AppStore, options: FindOptions, backwards = false, found?: FoundCell[]): Promise<FoundCell | null> {
  const cells = found ?? (await findCells(store, options));
  const order = (store.getState().info?.sheets ?? []).map((sheet) => sheet.id);
  const next = nextMatch(cells, order, here(store), backwards);
  if (next) await store.goTo({ sheet: next.sheet, range: { r0: next.row, c0: next.col, r1: next.row, c1: next.col } });
  return next;
}

const replaced = (cell: FoundCell, options: FindOptions, replacement: string) => replaceInText(cell.input, options.query, replacement, options.matchCase, options.wholeCell);

/** Replaces the active cell when it is a match, then goes on to the next one. */
export async function replaceNext(store: AppStore, options: FindOptions, replacement: string): Promise<FoundCell | null> {
  const cells = await findCells(store, options);
  const at = here(store);
  const current = cells.find((cell) => cell.sheet === at.sheet && cell.row === at.row && cell.col === at.col);
  const input = current ? replaced(current, options, replacement) : null;
  if (current && input !== null && input !== current.input) {
    if (!(await store.applyChecked({ type: 'setInput', sheet: current.sheet, row: current.row, col: current.col, input }))) return null;
    return findNext(store, options);
  }
  return findNext(store, options, false, cells);
}

/** Replaces every found cell whose input changes, as one step; the number of cells changed. */
export async function replaceAll(store: AppStore, options: FindOptions, replacement: string): Promise<number> {
  const commands: NorvaCommand[] = [];
  for (const cell of await findCells(store, options)) {
    const input = replaced(cell, options, replacement);
    if (input !== null && input !== cell.input) commands.push({ type: 'setInput', sheet: cell.sheet, row: cell.row, col: cell.col, input });
  }
  return (await store.applyAll(commands)) ? commands.length : 0;
}
