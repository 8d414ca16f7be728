// The data tools' requests from the page: the text Text to Columns splits, the commands of Remove
// Duplicates, Subtotal and Text to Columns, and Goal Seek, whose result stays only when confirmed.
import { parseRangeText } from '../formula/tokenizer';
import { columnLetters } from '../grid/geometry';
import { translate } from '../i18n/i18n';
import type { BlockReads, DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import { regionAround } from './sortFilterOps';
import { HEAD_BREAKS, type SplitOptions } from './textSplit';
import type { NorvaCommand } from './types';
import type { Rect, SheetInfo } from '../client/protocolRecords';
import type { CommandOf } from '../client/protocol.generated';

/** What a data tool may touch of the page. */
type DataToolsHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace;

export interface ColumnSource {
  sheet: number;
  r0: number;
  c0: number;
  r1: number;
  /** The shown values of the column's first rows joined by line breaks: all the preview and the guesses read. */
  text: string;
}

/**
 * The column Text to Columns splits: the selected cells cut at the sheet's last used row (never
 * above the first); null (with a toast) for several columns. Only the rows the wizard shows are
 * read: the core splits the whole column from its own cells on Finish.
 */
export async function columnSource(store: DataToolsHost): Promise<ColumnSource | null> {
  const sheet = store.getState().activeSheet;
  const rect = await store.selectionRange();
  if (rect.c0 !== rect.c1) {
    store.pushError(new Error(translate('norva.wizard.oneColumn')));
    return null;
  }
  const used = await store.usedExtent(sheet);
  const r1 = Math.max(rect.r0, Math.min(rect.r1, used.lastRow));
  const shown = Math.min(r1, rect.r0 + HEAD_BREAKS - 1);
  if (!(await store.loadRegion(sheet, { r0: rect.r0, c0: rect.c0, r1: shown, c1: rect.c0 }))) return null;
  const cells = store.cache(sheet).cells;
  const lines: string[] = [];
  for (let row = rect.r0; row <= shown; row++) lines.push(cells.get(row)?.get(rect.c0)?.display ?? '');
  return { sheet, r0: rect.r0, c0: rect.c0, r1, text: lines.join('\n') };
}

/** A single-cell reference text of the workbook, or null when it does not read as one. */
export function cellOf(text: string, sheets: readonly SheetInfo[], activeSheet: number): { sheet: number; row: number; col: number } | null {
  const range = parseRangeText(text);
  if (!range || range.r0 !== range.r1 || range.c0 !== range.c1) return null;
  const sheet = range.sheet === null ? activeSheet : sheets.find((s) => s.name.toLowerCase() === range.sheet!.toLowerCase())?.id;
  return sheet === undefined ? null : { sheet, row: range.r0, col: range.c0 };
}

export function textToColumnsCommand(source: ColumnSource, options: SplitOptions, destination: string): CommandOf<'textToColumns'> {
  const dest = parseRangeText(destination);
  return { type: 'textToColumns', sheet: source.sheet, r0: source.r0, c0: source.c0, r1: source.r1, options, ...(dest ? { dest: [dest.r0, dest.c0] } : {}) };
}

/** The range a data tool works on: the selection, or the current region around a single selected cell. */
export async function toolRange(store: DataToolsHost): Promise<Rect | null> {
  const rect = await store.selectionRange();
  if (rect.r0 !== rect.r1 || rect.c0 !== rect.c1) return rect;
  return regionAround(store, rect.r0, rect.c0);
}

/** The labels of a range's columns: the first row's texts with headers, else "Column" and the letters. */
export function columnLabels(store: DataToolsHost, sheet: number, rect: Rect, headers: boolean): string[] {
  const row = store.cache(sheet).cells.get(rect.r0);
  const labels: string[] = [];
  for (let col = rect.c0; col <= rect.c1; col++) {
    const text = headers ? row?.get(col)?.display ?? '' : '';
    labels.push(text || `${translate('norva.column')} ${columnLetters(col)}`);
  }
  return labels;
}

export function removeDuplicatesCommand(sheet: number, rect: Rect, columns: number[], hasHeader: boolean): NorvaCommand {
  return { type: 'removeDuplicates', sheet, ...rect, columns: [...columns].sort((a, b) => a - b), hasHeader };
}

export const SUBTOTAL_FUNCTIONS = ['sum', 'count', 'average', 'max', 'min', 'product', 'countNums', 'stdDev', 'stdDevP', 'var', 'varP'] as const;

export interface SubtotalChoice {
  groupBy: number;
  function: (typeof SUBTOTAL_FUNCTIONS)[number];
  columns: number[];
  replace: boolean;
  summaryBelow: boolean;
}

export function subtotalCommand(sheet: number, rect: Rect, choice: SubtotalChoice): NorvaCommand {
  return { type: 'subtotal', sheet, ...rect, ...choice, columns: [...choice.columns].sort((a, b) => a - b) };
}

/** A number to show in the Goal Seek status: rounded to 12 significant digits. */
export const seekNumber = (value: number | null | undefined): string => (typeof value === 'number' && Number.isFinite(value) ? String(Number(value.toPrecision(12))) : '');

export interface SeekCell {
  sheet: number;
  row: number;
  col: number;
}

/**
 * Seeks the changing cell's value that brings the set cell to the target and writes it; the status
 * dialog then keeps it (OK) or undoes it (Cancel). The core's search itself changes nothing.
 */
export async function goalSeek(store: DataToolsHost, set: SeekCell, target: number, changing: SeekCell, setText: string): Promise<boolean> {
  let reply: { found: boolean; value: number; result?: number | null };
  try {
    reply = (await store.client.goalSeek(set.sheet, set, target, changing)) as typeof reply;
  } catch (error) {
    store.pushError(error);
    return false;
  }
  const written = await store.applyChecked({ type: 'setInput', sheet: changing.sheet, row: changing.row, col: changing.col, input: String(reply.value) });
  if (!written) return false;
  store.openDialog({ kind: 'goalSeekStatus', cell: setText.replace(/^=/, ''), found: reply.found, target, current: reply.result ?? null });
  return true;
}
