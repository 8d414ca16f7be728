// Pure helpers behind copy, paste and fill: the copied block, pasted text, tiling and fill targets.
import { LAST_COL } from './types';
import type { Rect } from '../client/protocolRecords';

/**
 * A block copied in this workbook: where it came from and the text it gave the clipboard. The
 * core reads the block's cells from their place when it is pasted, so a copy of a million rows
 * never passes through the page. Where the shell put the text on the system clipboard itself,
 * the page holds the copy's number in place of the text ("" then).
 */
export interface CopyRecord {
  sheet: number;
  range: Rect;
  cut: boolean;
  tsv: string;
  shellCopy: number | null;
}

/** A pasted cell as the paste sends it: its row and column in the block and its text. */
export type PastedCell = [dr: number, dc: number, input: string];

/** The cells of a pasted text that hold something (an empty one is left empty by the paste), and the block's size. */
export interface ParsedPaste {
  cells: PastedCell[];
  rows: number;
  cols: number;
}

/**
 * The longest clipboard text a paste reads, in characters: the shell's bound on the text it hands
 * the page, which parses it cell by cell.
 */
export const PASTE_TEXT_LIMIT = 16 * 1024 * 1024;

const TAB = 9;
const NEWLINE = 10;
const QUOTE = 34;

/**
 * Tab-separated text as cells, read in one pass: quoted fields may hold tabs, line breaks and
 * doubled quotes. Null as soon as the block the text spans holds more than `maxCells` cells, which
 * no paste takes: the rest of a big text is never read.
 */
export function parsePastedText(input: string): ParsedPaste;
export function parsePastedText(input: string, maxCells: number): ParsedPaste | null;
export function parsePastedText(input: string, maxCells = Infinity): ParsedPaste | null {
  const text = input.includes('\r') ? input.replace(/\r\n?/g, '\n') : input;
  const cells: PastedCell[] = [];
  let row = 0;
  let col = 0;
  let cols = 1;
  let i = 0;
  const end = text.endsWith('\n') ? text.length - 1 : text.length;
  for (;;) {
    let value: string | null = null;
    if (text.charCodeAt(i) === QUOTE) {
      const quoted = quotedField(text, i, end);
      if (quoted) [value, i] = quoted;
    }
    if (value === null) {
      const stop = nextBreak(text, i, end);
      value = text.slice(i, stop);
      i = stop;
    }
    if (value !== '') cells.push([row, col, value]);
    if (col >= cols) {
      cols = col + 1;
      if ((row + 1) * cols > maxCells) return null;
    }
    if (i >= end) break;
    if (text.charCodeAt(i) === TAB) col++;
    else {
      row++;
      col = 0;
      if ((row + 1) * cols > maxCells) return null;
    }
    i++;
  }
  return { cells, rows: row + 1, cols };
}

/** The quoted field at `from` and where it ends, or null when its closing quote is not followed by the field's end. */
function quotedField(text: string, from: number, end: number): [string, number] | null {
  let content = '';
  let start = from + 1;
  for (let j = start; j < end; j++) {
    if (text.charCodeAt(j) !== QUOTE) continue;
    if (text.charCodeAt(j + 1) === QUOTE) {
      content += text.slice(start, j + 1);
      start = ++j + 1;
      continue;
    }
    const after = text.charCodeAt(j + 1);
    return j + 1 >= end || after === TAB || after === NEWLINE ? [content + text.slice(start, j), j + 1] : null;
  }
  return null;
}

function nextBreak(text: string, from: number, end: number): number {
  let i = from;
  for (let code = text.charCodeAt(i); i < end && code !== TAB && code !== NEWLINE; code = text.charCodeAt(++i));
  return i;
}

/** A block of rows × cols over a target: repeated when the target is a larger whole multiple of it, else once. */
export function pasteTiling(target: Rect, rows: number, cols: number): { r0: number; c0: number; repeatRows: number; repeatCols: number } {
  const height = target.r1 - target.r0 + 1;
  const width = target.c1 - target.c0 + 1;
  const tiles = height % rows === 0 && width % cols === 0 && height * width > rows * cols;
  return { r0: target.r0, c0: target.c0, repeatRows: tiles ? height / rows : 1, repeatCols: tiles ? width / cols : 1 };
}

/** The fill handle's target for the cell under the pointer: rows or columns beyond the selection, or null inside it. */
export function fillTarget(rect: Rect, cell: { row: number; col: number }): Rect | null {
  const down = cell.row - rect.r1;
  const up = rect.r0 - cell.row;
  const right = cell.col - rect.c1;
  const left = rect.c0 - cell.col;
  if (down <= 0 && up <= 0 && right <= 0 && left <= 0) return null;
  if (Math.max(down, up) >= Math.max(right, left)) {
    return down > 0 ? { r0: rect.r1 + 1, c0: rect.c0, r1: cell.row, c1: rect.c1 } : { r0: cell.row, c0: rect.c0, r1: rect.r0 - 1, c1: rect.c1 };
  }
  return right > 0 ? { r0: rect.r0, c0: rect.c1 + 1, r1: rect.r1, c1: cell.col } : { r0: rect.r0, c0: cell.col, r1: rect.r1, c1: rect.c0 - 1 };
}

/**
 * The last row a double-clicked fill handle fills to: the filled run below the selection in the
 * column left of it, else right of it (`runEnd` gives a run's last row, null at an empty cell).
 */
export async function fillDownEnd(rect: Rect, runEnd: (row: number, col: number) => Promise<number | null>, lastRow: number): Promise<number | null> {
  for (const col of [rect.c0 - 1, rect.c1 + 1]) {
    if (col < 0 || col > LAST_COL) continue;
    const end = await runEnd(rect.r1 + 1, col);
    if (end !== null) return Math.min(end, lastRow);
  }
  return null;
}

/** The column width in pixels a typed number needs, or null when the column keeps its width. */
export function widenForNumber(input: {
  constant: boolean;
  kind: string;
  textPx: number;
  colPx: number;
  explicitWidth: boolean;
  wrap: boolean;
  merged: boolean;
}): number | null {
  if (!input.constant || input.kind !== 'number' || input.explicitWidth || input.wrap || input.merged) return null;
  const needed = Math.ceil(input.textPx + 2 * 3 + 3);
  return needed > input.colPx ? needed : null;
}

/** A cell text with every occurrence of the query replaced, both taken literally; null when nothing matched. */
export function replaceInText(text: string, query: string, replacement: string, matchCase: boolean, wholeCell: boolean): string | null {
  if (!query) return null;
  const fold = (value: string) => (matchCase ? value : value.toLowerCase());
  if (wholeCell) return fold(text) === fold(query) ? replacement : null;
  const haystack = fold(text);
  const needle = fold(query);
  let out = '';
  let at = 0;
  let found = false;
  for (let index = haystack.indexOf(needle); index >= 0; index = haystack.indexOf(needle, at)) {
    out += text.slice(at, index) + replacement;
    at = index + query.length;
    found = true;
  }
  return found ? out + text.slice(at) : null;
}

export interface Match {
  sheet: number;
  row: number;
  col: number;
}

/** The match after (or, backwards, before) a position in tab order, wrapping around. */
export function nextMatch<T extends Match>(matches: T[], sheetOrder: number[], current: Match | null, backwards: boolean): T | null {
  if (matches.length === 0) return null;
  const rank = (m: Match) => [sheetOrder.indexOf(m.sheet), m.row, m.col];
  const compare = (a: Match, b: Match) => {
    const [x, y] = [rank(a), rank(b)];
    return x[0] - y[0] || x[1] - y[1] || x[2] - y[2];
  };
  const sorted = [...matches].sort(compare);
  if (!current) return backwards ? sorted[sorted.length - 1] : sorted[0];
  if (backwards) return [...sorted].reverse().find((m) => compare(m, current) < 0) ?? sorted[sorted.length - 1];
  return sorted.find((m) => compare(m, current) > 0) ?? sorted[0];
}
