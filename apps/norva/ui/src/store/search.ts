// Find and Replace: the found cells of the core's search, stepping through them in tab order and
// replacing their inputs, each replacement taken literally.
import { NorvaApiError } from '../client/documentClient';
import { selectionRect } from '../grid/selection';
import { translate } from '../i18n/i18n';
import type { BlockReads, DocumentFace, SelectionFace, StateFace } from './faces';
import { errorMessage } from './errors';
import { nextMatch, replaceInText, type Match } from './clipboard';
import type { NorvaCommand } from './types';
import type { Rect } from '../client/protocolRecords';

/** What find, replace and go to may touch of the page. */
type SearchHost = StateFace & DocumentFace & BlockReads & SelectionFace;

export interface FindOptions {
  query: string;
  matchCase: boolean;
  wholeCell: boolean;
  allSheets: boolean;
}

export interface FoundCell extends Match {
  input: string;
  display: string;
  /** The reply carries only the start of a long input: a replace reads the whole of it first. */
  inputPartial?: boolean;
  displayPartial?: boolean;
}

/** The found cell with its whole input, read from the core where the reply cut it. */
async function wholeInput(store: SearchHost, cell: FoundCell): Promise<FoundCell> {
  if (!cell.inputPartial) return cell;
  const { input } = await store.client.cellText(cell.sheet, cell.row, cell.col);
  return { ...cell, input, inputPartial: false };
}

export async function findCells(store: SearchHost, options: FindOptions): Promise<FoundCell[]> {
  const sheet = options.allSheets ? null : store.getState().activeSheet;
  return (await store.client.findCells(sheet, options.query, options.matchCase, options.wholeCell)) as FoundCell[];
}

function here(store: SearchHost): Match {
  const { row, col } = store.activeAnchor();
  return { sheet: store.getState().activeSheet, row, col };
}

/** Goes to the found cell after (or before) the active one; null when nothing matches. */
export async function findNext(store: SearchHost, options: FindOptions, backwards = false, found?: FoundCell[]): Promise<FoundCell | null> {
  const cells = found ?? (await findCells(store, options));
  const order = (store.getState().info?.sheets ?? []).map((sheet) => sheet.id);
  const next = nextMatch(cells, order, here(store), backwards);
  if (next) await store.goTo({ sheet: next.sheet, range: { r0: next.row, c0: next.col, r1: next.row, c1: next.col } });
  return next;
}

const replaced = (cell: FoundCell, options: FindOptions, replacement: string) => replaceInText(cell.input, options.query, replacement, options.matchCase, options.wholeCell);

/** Replaces the active cell when it is a match, then goes on to the next one. */
export async function replaceNext(store: SearchHost, options: FindOptions, replacement: string): Promise<FoundCell | null> {
  const cells = await findCells(store, options);
  const at = here(store);
  const match = cells.find((cell) => cell.sheet === at.sheet && cell.row === at.row && cell.col === at.col);
  const current = match ? await wholeInput(store, match) : undefined;
  const input = current ? replaced(current, options, replacement) : null;
  if (current && input !== null && input !== current.input) {
    if (!(await store.applyChecked({ type: 'setInput', sheet: current.sheet, row: current.row, col: current.col, input }))) return null;
    return findNext(store, options);
  }
  return findNext(store, options, false, cells);
}

/** Replaces every found cell whose input changes, as one step; the number of cells changed. */
export async function replaceAll(store: SearchHost, options: FindOptions, replacement: string): Promise<number> {
  const commands: NorvaCommand[] = [];
  for (const match of await findCells(store, options)) {
    const cell = await wholeInput(store, match);
    const input = replaced(cell, options, replacement);
    if (input !== null && input !== cell.input) commands.push({ type: 'setInput', sheet: cell.sheet, row: cell.row, col: cell.col, input });
  }
  return (await store.applyAll(commands)) ? commands.length : 0;
}

export const GO_TO_SPECIAL_KINDS = [
  'notes',
  'constants',
  'formulas',
  'blanks',
  'currentRegion',
  'currentArray',
  'rowDifferences',
  'columnDifferences',
  'precedents',
  'dependents',
  'lastCell',
  'visibleCellsOnly',
  'conditionalFormats',
  'dataValidation',
] as const;
export type GoToSpecialKind = (typeof GO_TO_SPECIAL_KINDS)[number];
export interface GoToTypes {
  numbers: boolean;
  text: boolean;
  logicals: boolean;
  errors: boolean;
}

/** The spilled array the active cell belongs to, or none. */
function currentArray(store: SearchHost): Rect[] {
  const { row, col } = store.activeAnchor();
  const cell = store.cellAt(row, col);
  const anchor = cell?.spilled ? store.cellAt(cell.spilled[0], cell.spilled[1]) : cell;
  return anchor?.spill ? [anchor.spill] : [];
}

/**
 * Selects the cells of a kind: the first area as the selection, the others as its further areas.
 * Answers the message to show when nothing was selected, else null.
 */
export async function goToSpecial(store: SearchHost, kind: GoToSpecialKind, types: GoToTypes | null, allLevels: boolean): Promise<string | null> {
  let areas: Rect[];
  if (kind === 'currentArray') areas = currentArray(store);
  else {
    const state = store.getState();
    const { row, col } = store.activeAnchor();
    try {
      areas = await store.client.goToSpecial(state.activeSheet, selectionRect(state.selection), row, col, kind, types, allLevels);
    } catch (error) {
      return error instanceof NorvaApiError && error.code !== 'internal' ? translate('norva.goToSpecial.tooMany') : errorMessage(error);
    }
  }
  if (areas.length === 0) return translate('norva.goToSpecial.none');
  const [first, ...rest] = areas;
  store.select({ anchor: { row: first.r0, col: first.c0 }, focus: { row: first.r1, col: first.c1 }, range: first, ...(rest.length ? { areas: rest } : {}) });
  store.hooks.revealCell?.(first.r0, first.c0);
  return null;
}
