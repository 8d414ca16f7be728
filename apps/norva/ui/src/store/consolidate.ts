// The Consolidate dialog's model: its choices, kept for the life of the page, and the reference
// texts it lists, read against the workbook's sheets.
import { references } from '../formula/tokenizer';
import type { NorvaCommand } from './types';
import type { Rect, SheetInfo } from '../client/protocolRecords';

export const CONSOLIDATE_FUNCTIONS = ['sum', 'count', 'average', 'max', 'min', 'product', 'countNums', 'stdDev', 'stdDevP', 'var', 'varP'] as const;

export interface ConsolidateState {
  function: string;
  refs: string[];
  topRow: boolean;
  leftCol: boolean;
  links: boolean;
}

export const DEFAULT_CONSOLIDATE: ConsolidateState = { function: 'sum', refs: [], topRow: false, leftCol: false, links: false };

/** A reference text as a sheet and a rectangle: an optional sheet and "!", then a cell or an area; null when it does not read so or names no sheet of the workbook. */
export function consolidationSource(text: string, sheets: readonly SheetInfo[], activeSheet: number): ({ sheet: number } & Rect) | null {
  const body = text.trim().replace(/^=/, '');
  const found = references(body);
  if (found.length !== 1) return null;
  const [ref] = found;
  if (ref.start !== 0 || ref.end !== body.length || (ref.kind !== 'cell' && ref.kind !== 'area') || ref.name) return null;
  const sheet = ref.sheet === null ? sheets.find((s) => s.id === activeSheet) : sheets.find((s) => s.name.toLowerCase() === ref.sheet!.toLowerCase());
  return sheet ? { sheet: sheet.id, ...ref.range } : null;
}

/** The list with a new reference (without its "="), or unchanged when it is invalid or already listed. */
export function addConsolidationRef(refs: readonly string[], text: string, sheets: readonly SheetInfo[], activeSheet: number): string[] {
  const plain = text.trim().replace(/^=/, '');
  if (!consolidationSource(plain, sheets, activeSheet) || refs.some((ref) => ref.toLowerCase() === plain.toLowerCase())) return [...refs];
  return [...refs, plain];
}

/** The consolidate command at a cell, or null while some reference does not resolve. */
export function consolidateCommand(state: ConsolidateState, sheets: readonly SheetInfo[], activeSheet: number, at: { row: number; col: number }): NorvaCommand | null {
  const sources = state.refs.map((ref) => consolidationSource(ref, sheets, activeSheet));
  if (sources.length === 0 || sources.some((source) => source === null)) return null;
  return { type: 'consolidate', sheet: activeSheet, row: at.row, col: at.col, function: state.function, sources, topRow: state.topRow, leftCol: state.leftCol, links: state.links };
}
