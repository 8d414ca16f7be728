// Structured references to tables (Table1[Amount], Table1[[#Headers],[Amount]], [@Price]):
// reading them, the cells they stand for, the names written into them and the completion opening.
import type { Rect } from '../client/protocolRecords';
import { dataRows, type TableRecord } from '../store/tableLooks';

export interface StructuredRef {
  table: string | null;
  /** Special items as written ("#Headers"). */
  items: string[];
  /** The first and last column named, or null for all columns. */
  columns: [string, string | null] | null;
  thisRow: boolean;
}

export const SPECIAL_ITEMS = ['#All', '#Data', '#Headers', '#Totals', '#This Row'] as const;

function normalItem(item: string): string {
  return item.toLowerCase().replace(/\s+/g, ' ').trim();
}

/** A bracketed part from its "[": its text with escapes undone and the index after its "]". */
function readBracket(text: string, start: number): { value: string; end: number } | null {
  let value = '';
  for (let i = start + 1; i < text.length; i++) {
    const c = text[i];
    if (c === "'") {
      if (i + 1 >= text.length) return null;
      value += text[++i];
    } else if (c === ']') return { value, end: i + 1 };
    else if (c === '[') return null;
    else value += c;
  }
  return null;
}

/** Columns written as "[A]" or "[A]:[B]" covering the whole text, else null. */
function readColumns(text: string): [string, string | null] | null {
  if (!text.startsWith('[')) return null;
  const first = readBracket(text, 0);
  if (!first) return null;
  const rest = text.slice(first.end).trim();
  if (rest === '') return [first.value, null];
  if (!rest.startsWith(':')) return null;
  const after = rest.slice(1).trim();
  const second = readBracket(after, 0);
  return second && second.end === after.length ? [first.value, second.value] : null;
}

export function parseStructured(text: string): StructuredRef | null {
  const open = text.indexOf('[');
  if (open < 0 || !text.endsWith(']')) return null;
  const table = open === 0 ? null : text.slice(0, open);
  const inside = text.slice(open + 1, -1).trim();
  const ref = (items: string[], columns: [string, string | null] | null, thisRow = false): StructuredRef => ({
    table,
    items,
    columns,
    thisRow: thisRow || items.some((item) => normalItem(item) === '#this row'),
  });
  if (inside === '') return ref([], null);
  if (inside.startsWith('@')) {
    const rest = inside.slice(1).trim();
    if (rest === '') return ref([], null, true);
    if (rest.startsWith('[')) {
      const columns = readColumns(rest);
      return columns ? ref([], columns, true) : null;
    }
    return /[[\]]/.test(rest) ? null : ref([], [rest, null], true);
  }
  if (!inside.startsWith('[')) {
    if (/[[\]]/.test(inside)) return null;
    return inside.startsWith('#') ? ref([inside], null) : ref([], [inside, null]);
  }
  const items: string[] = [];
  let columns: [string, string | null] | null = null;
  let i = 0;
  while (i < inside.length) {
    const c = inside[i];
    if (c === ',' || c === ' ') {
      i++;
      continue;
    }
    if (c !== '[') return null;
    const part = readBracket(inside, i);
    if (!part) return null;
    i = part.end;
    let j = i;
    while (inside[j] === ' ') j++;
    if (inside[j] === ':') {
      j++;
      while (inside[j] === ' ') j++;
      const second = inside[j] === '[' ? readBracket(inside, j) : null;
      if (!second || columns || part.value.startsWith('#') || second.value.startsWith('#')) return null;
      columns = [part.value, second.value];
      i = second.end;
    } else if (part.value.startsWith('#')) items.push(part.value);
    else {
      if (columns) return null;
      columns = [part.value, null];
    }
  }
  return ref(items, columns);
}

/** The cells a reference stands for in its table; `row` is the row of the formula's cell. */
export function resolveStructured(table: TableRecord, ref: StructuredRef, row: number): Rect | null {
  let c0 = table.c0;
  let c1 = table.c1;
  if (ref.columns) {
    const index = (name: string) => table.columns.findIndex((c) => c.name.toLowerCase() === name.toLowerCase());
    const a = index(ref.columns[0]);
    const b = ref.columns[1] === null ? a : index(ref.columns[1]);
    if (a < 0 || b < 0) return null;
    c0 = table.c0 + Math.min(a, b);
    c1 = table.c0 + Math.max(a, b);
  }
  const { first, last } = dataRows(table);
  if (ref.thisRow) return row >= first && row <= last ? { r0: row, c0, r1: row, c1 } : null;
  const items = new Set(ref.items.map(normalItem));
  for (const item of items) if (!SPECIAL_ITEMS.some((known) => normalItem(known) === item)) return null;
  if (items.has('#all')) return { r0: table.r0, c0, r1: table.r1, c1 };
  const headers = items.has('#headers');
  const totals = items.has('#totals');
  if ((headers && !table.headerRow) || (totals && !table.totalsRow)) return null;
  const data = items.size === 0 || items.has('#data');
  const r0 = headers ? table.r0 : data ? first : table.r1;
  const r1 = totals ? table.r1 : data ? last : table.r0;
  return r0 <= r1 ? { r0, c0, r1, c1 } : null;
}

export function needsBrackets(name: string): boolean {
  return name === '' || /^\d/.test(name) || /[^\p{L}\p{N}_.\\?]/u.test(name);
}

/** A column name as written inside brackets. */
export function escapeColumn(name: string): string {
  return name.replace(/['[\]#]/g, "'$&");
}

/** "[@Column]", the column bracketed again when its name needs it. */
export function thisRowRef(column: string): string {
  return needsBrackets(column) ? `[@[${escapeColumn(column)}]]` : `[@${escapeColumn(column)}]`;
}

export interface StructuredOpening {
  table: string | null;
  thisRow: boolean;
  /** The opening ends in a bracket of its own ("[[", "[@["), so a name is closed with one "]". */
  bracketed: boolean;
  prefix: string;
  /** Where the prefix starts. */
  start: number;
}

const OPENING = /([A-Za-z_\\][\p{L}\p{N}_.\\?]*)?\[(\[)?(@\[?)?([^[\]]*)$/u;

/** The structured-reference opening that ends at the caret of a formula, outside quoted text. */
export function structuredOpeningAt(text: string, caret: number): StructuredOpening | null {
  if (!text.startsWith('=')) return null;
  const before = text.slice(0, caret);
  const match = OPENING.exec(before);
  if (!match) return null;
  const quotes = (before.slice(0, match.index).match(/"/g) ?? []).length;
  if (quotes % 2 !== 0) return null;
  const at = match[3] ?? '';
  const prefix = match[4];
  return {
    table: match[1] ?? null,
    thisRow: at !== '',
    bracketed: match[2] !== undefined || at === '@[',
    prefix,
    start: caret - prefix.length,
  };
}

/** The text a chosen completion item puts over the prefix of an opening. */
export function completionInsert(opening: StructuredOpening, label: string, special: boolean): string {
  if (special) return `${label}]`;
  if (opening.thisRow && !opening.bracketed && needsBrackets(label)) return `[${escapeColumn(label)}]]`;
  return `${escapeColumn(label)}]`;
}
