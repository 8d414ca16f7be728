// A sheet's print area and print titles, read from its built-in names.
import { columnIndex, parseRangeText, rowIndex } from '../formula/tokenizer';
import { columnLetters, sheetPrefix } from '../grid/geometry';
import type { BlockReads, DocumentFace, StateFace } from '../store/faces';
import { readNames, type DefinedName } from '../store/names';
import type { NorvaCommand } from '../store/types';
import type { Rect } from '../client/protocolRecords';
import type { CommandOf } from '../client/protocol.generated';

/** What setting the print names may touch of the page. */
type PrintNamesHost = StateFace & DocumentFace & BlockReads;

export interface PrintNames {
  /** The print area's ranges in order; empty when the sheet has none. */
  areas: Rect[];
  titleRows?: [number, number];
  titleCols?: [number, number];
}

const BUILTIN = { area: 'print_area', titles: 'print_titles' } as const;

type PrintKind = 'printArea' | 'printTitles';

function builtinName(names: readonly DefinedName[], sheet: number, kind: PrintKind): DefinedName | undefined {
  const bare = kind === 'printArea' ? BUILTIN.area : BUILTIN.titles;
  return names.find((n) => n.sheet === sheet && (n.builtin === (kind as unknown) || n.name.toLowerCase().replace(/^_xlnm\./, '') === bare));
}

function builtinOf(names: readonly DefinedName[], sheet: number, kind: PrintKind): string | null {
  return builtinName(names, sheet, kind)?.refersTo ?? null;
}

/** The parts of a reference list, split at commas outside quoted sheet names, each without its sheet prefix. */
export function referenceParts(text: string): string[] {
  const source = text.trim().replace(/^=/, '');
  const parts: string[] = [];
  let current = '';
  let quoted = false;
  for (const ch of source) {
    if (ch === "'") quoted = !quoted;
    if (ch === ',' && !quoted) {
      parts.push(current);
      current = '';
    } else current += ch;
  }
  parts.push(current);
  return parts.map((part) => part.trim().replace(/^.*!/, '').trim()).filter(Boolean);
}

const ROWS = /^\$?(\d+):\$?(\d+)$/;
const COLS = /^\$?([A-Za-z]{1,3}):\$?([A-Za-z]{1,3})$/;

function lineSpan(a: number | undefined, b: number | undefined): [number, number] | undefined {
  if (a === undefined || b === undefined) return undefined;
  return [Math.min(a, b), Math.max(a, b)];
}

/** Whole rows or columns in a print area reach as far as the sheet does. */
function areaRect(part: string, lastRow: number, lastCol: number): Rect | undefined {
  const rows = ROWS.exec(part);
  if (rows) {
    const span = lineSpan(rowIndex(rows[1]), rowIndex(rows[2]));
    return span && { r0: span[0], r1: span[1], c0: 0, c1: lastCol };
  }
  const cols = COLS.exec(part);
  if (cols) {
    const span = lineSpan(columnIndex(cols[1]), columnIndex(cols[2]));
    return span && { r0: 0, r1: lastRow, c0: span[0], c1: span[1] };
  }
  const range = parseRangeText(part);
  return range && { r0: range.r0, c0: range.c0, r1: range.r1, c1: range.c1 };
}

export function sheetPrintNames(names: readonly DefinedName[], sheet: number, lastRow: number, lastCol: number): PrintNames {
  const result: PrintNames = { areas: [] };
  for (const part of referenceParts(builtinOf(names, sheet, 'printArea') ?? '')) {
    const rect = areaRect(part, lastRow, lastCol);
    if (rect) result.areas.push(rect);
  }
  for (const part of referenceParts(builtinOf(names, sheet, 'printTitles') ?? '')) {
    const rows = ROWS.exec(part);
    const cols = COLS.exec(part);
    if (rows && !result.titleRows) result.titleRows = lineSpan(rowIndex(rows[1]), rowIndex(rows[2]));
    else if (cols && !result.titleCols) result.titleCols = lineSpan(columnIndex(cols[1]), columnIndex(cols[2]));
  }
  return result;
}

/** A reference made absolute: "$" before every column and row of its cells, rows and columns. */
export function absoluteReference(part: string): string {
  const bare = part.replace(/\$/g, '').trim();
  const lines = /^(\d+):(\d+)$/.exec(bare) ?? /^([A-Za-z]{1,3}):([A-Za-z]{1,3})$/.exec(bare);
  if (lines) return `$${lines[1].toUpperCase()}:$${lines[2].toUpperCase()}`;
  return bare.replace(/([A-Za-z]{1,3})(\d+)/g, (_m, col: string, row: string) => `$${col.toUpperCase()}$${row}`);
}

/** The commands that set a sheet's print area and titles, as one compound; none when nothing changes. */
export function printNamesCommand(names: readonly DefinedName[], sheet: number, sheetName: string, area: string, titleRows: string, titleCols: string): CommandOf<'compound'> | null {
  const prefix = sheetPrefix(sheetName);
  const areaText = area
    .split(',')
    .map((piece) => piece.trim().replace(/^.*!/, ''))
    .filter(Boolean)
    .map((piece) => `${prefix}${absoluteReference(piece)}`)
    .join(',');
  const titlesText = [titleRows, titleCols]
    .map((piece) => piece.trim())
    .filter(Boolean)
    .map((piece) => `${prefix}${absoluteReference(piece)}`)
    .join(',');
  const commands: NorvaCommand[] = [];
  for (const [kind, name, refersTo] of [
    ['printArea', 'Print_Area', areaText],
    ['printTitles', 'Print_Titles', titlesText],
  ] as const) {
    const existing = builtinName(names, sheet, kind);
    if (existing) {
      if (refersTo === '') commands.push({ type: 'deleteName', name: existing.name, sheet });
      else if (existing.refersTo?.replace(/^=/, '') !== refersTo) commands.push({ type: 'updateName', name: existing.name, sheet, def: { name: existing.name, sheet, refersTo, builtin: kind } });
    } else if (refersTo !== '') commands.push({ type: 'defineName', def: { name, sheet, refersTo, builtin: kind } });
  }
  return commands.length ? { type: 'compound', commands } : null;
}

/** The sheet's print titles as the fields show them: $1:$2 and $A:$B, or empty. */
export function titleTexts(names: readonly DefinedName[], sheet: number): { rows: string; cols: string } {
  const { titleRows, titleCols } = sheetPrintNames(names, sheet, 0, 0);
  return {
    rows: titleRows ? `$${titleRows[0] + 1}:$${titleRows[1] + 1}` : '',
    cols: titleCols ? `$${columnLetters(titleCols[0])}:$${columnLetters(titleCols[1])}` : '',
  };
}

/** The sheet's print area as the Print Titles dialog shows it: its parts without their sheet prefix. */
export function areaText(names: readonly DefinedName[], sheet: number): string {
  return referenceParts(builtinOf(names, sheet, 'printArea') ?? '').join(',');
}

/** The Print Titles fields are usable: rows as $1:$2, columns as $A:$B (each may be empty), every area part a range. */
export function printTitlesValid(area: string, titleRows: string, titleCols: string): boolean {
  const rows = titleRows.trim();
  const cols = titleCols.trim();
  if ((rows !== '' && !ROWS.test(rows)) || (cols !== '' && !COLS.test(cols))) return false;
  return area
    .split(',')
    .map((piece) => piece.trim().replace(/^.*!/, ''))
    .filter(Boolean)
    .every((piece) => parseRangeText(piece) !== undefined);
}

/** Sets the active sheet's print area and titles as one step; empty texts clear them. */
export function setPrintNames(store: PrintNamesHost, area: string, titleRows: string, titleCols: string): Promise<boolean> {
  const state = store.getState();
  const sheet = state.activeSheet;
  const command = printNamesCommand(readNames(state.info?.names), sheet, store.sheetInfo(sheet)?.name ?? '', area, titleRows, titleCols);
  return command ? store.applyChecked(command) : Promise.resolve(true);
}

/** Page Layout › Print Area: sets (or, with an empty text, clears) the active sheet's print area, keeping its titles. */
export function setPrintArea(store: PrintNamesHost, area: string): Promise<boolean> {
  const state = store.getState();
  const titles = titleTexts(readNames(state.info?.names), state.activeSheet);
  return setPrintNames(store, area, titles.rows, titles.cols);
}
