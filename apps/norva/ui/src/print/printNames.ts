// A sheet's print area and print titles, read from its built-in names.
import { columnIndex, parseRangeText, rowIndex } from '../formula/tokenizer';
import type { DefinedName } from '../store/names';
import type { Rect } from '../store/types';

export interface PrintNames {
  /** The print area's ranges in order; empty when the sheet has none. */
  areas: Rect[];
  titleRows?: [number, number];
  titleCols?: [number, number];
}

const BUILTIN = { area: 'print_area', titles: 'print_titles' } as const;

function builtinOf(names: readonly DefinedName[], sheet: number, kind: 'printArea' | 'printTitles'): string | null {
  const bare = kind === 'printArea' ? BUILTIN.area : BUILTIN.titles;
  const found = names.find((n) => n.sheet === sheet && (n.builtin === (kind as unknown) || n.name.toLowerCase().replace(/^_xlnm\./, '') === bare));
  return found?.refersTo ?? null;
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
