import { nameError } from '../formula/nameRules';
import { absoluteRangeText, columnIndex, rowIndex } from '../formula/tokenizer';
import { LAST_COL, LAST_ROW, type Rect, type SheetInfo } from './types';

/** A defined name as the workbook information lists it. */
export interface DefinedName {
  name: string;
  sheet?: number;
  refersTo?: string;
  comment?: string;
  range?: Rect & { sheet: number };
  hidden?: boolean;
  builtin?: boolean;
  value?: string;
}

export interface GoToTarget {
  sheet: number;
  range: Rect;
}

const byName = (a: DefinedName, b: DefinedName) => a.name.localeCompare(b.name, undefined, { sensitivity: 'base' });
const same = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export function readNames(list: unknown[] | undefined): DefinedName[] {
  return (list ?? []).filter((item): item is DefinedName => typeof item === 'object' && item !== null && typeof (item as DefinedName).name === 'string');
}

/** The names the name box lists: visible, with a range, of workbook scope or of the active sheet. */
export function boxNames(names: DefinedName[], activeSheet: number): DefinedName[] {
  return names.filter((n) => !n.hidden && n.range && (n.sheet === undefined || n.sheet === activeSheet)).sort(byName);
}

/** The names a formula on a sheet may use: the sheet's own, then workbook names it does not shadow. */
export function formulaNames(names: DefinedName[], sheet: number): DefinedName[] {
  const own = names.filter((n) => n.sheet === sheet && !n.hidden);
  const book = names.filter((n) => n.sheet === undefined && !n.hidden && !own.some((o) => same(o.name, n.name)));
  return [...own, ...book].sort(byName);
}

/** A name looked up without case: with a sheet name in that sheet's scope, else the sheet's own name before the workbook's. */
export function resolveName(names: DefinedName[], sheets: SheetInfo[], name: string, sheetName: string | null, sheet: number): DefinedName | undefined {
  if (sheetName !== null) {
    const scope = sheets.find((s) => same(s.name, sheetName));
    return scope ? names.find((n) => n.sheet === scope.id && same(n.name, name)) : undefined;
  }
  return names.find((n) => n.sheet === sheet && same(n.name, name)) ?? names.find((n) => n.sheet === undefined && same(n.name, name));
}

/** The name whose range on the active sheet is exactly the selection (sheet names first). */
export function selectionName(names: DefinedName[], sheet: number, rect: Rect): string | null {
  const fits = (n: DefinedName) =>
    !n.hidden && n.range && n.range.sheet === sheet && n.range.r0 === rect.r0 && n.range.c0 === rect.c0 && n.range.r1 === rect.r1 && n.range.c1 === rect.c1;
  return (names.find((n) => n.sheet === sheet && fits(n)) ?? names.find((n) => n.sheet === undefined && fits(n)))?.name ?? null;
}

function readReference(text: string): Rect | undefined {
  const plain = text.replace(/\$/g, '');
  let match = /^([A-Za-z]{1,3})([0-9]+)(?::([A-Za-z]{1,3})([0-9]+))?$/.exec(plain);
  if (match) {
    const c0 = columnIndex(match[1])!;
    const c1 = match[3] ? columnIndex(match[3])! : c0;
    const r0 = rowIndex(match[2]);
    const r1 = match[4] ? rowIndex(match[4]) : r0;
    if (r0 === undefined || r1 === undefined || c0 > LAST_COL || c1 > LAST_COL) return undefined;
    return { r0: Math.min(r0, r1), c0: Math.min(c0, c1), r1: Math.max(r0, r1), c1: Math.max(c0, c1) };
  }
  match = /^([A-Za-z]{1,3}):([A-Za-z]{1,3})$/.exec(plain);
  if (match) {
    const a = columnIndex(match[1])!;
    const b = columnIndex(match[2])!;
    if (a > LAST_COL || b > LAST_COL) return undefined;
    return { r0: 0, c0: Math.min(a, b), r1: LAST_ROW, c1: Math.max(a, b) };
  }
  match = /^([0-9]+):([0-9]+)$/.exec(plain);
  if (match) {
    const a = rowIndex(match[1]);
    const b = rowIndex(match[2]);
    if (a === undefined || b === undefined) return undefined;
    return { r0: Math.min(a, b), c0: 0, r1: Math.max(a, b), c1: LAST_COL };
  }
  return undefined;
}

function nameTarget({ sheet, r0, c0, r1, c1 }: Rect & { sheet: number }): GoToTarget {
  return { sheet, range: { r0, c0, r1, c1 } };
}

/** Where Go To and the name box go for a text: a defined name, or a reference with an optional sheet prefix. */
export function resolveGoTo(input: string, names: DefinedName[], sheets: SheetInfo[], activeSheet: number): GoToTarget | undefined {
  let text = input.trim();
  if (text.startsWith('=')) text = text.slice(1).trim();
  if (!text) return undefined;
  const named = resolveName(names, sheets, text, null, activeSheet);
  if (named?.range) return nameTarget(named.range);
  const prefix = /^(?:'((?:[^']|'')+)'|([^'!]+))!(.*)$/.exec(text);
  if (prefix) {
    const sheetName = prefix[1] !== undefined ? prefix[1].replace(/''/g, "'") : prefix[2];
    const sheet = sheets.find((s) => same(s.name, sheetName));
    if (!sheet) return undefined;
    const scoped = names.find((n) => n.sheet === sheet.id && same(n.name, prefix[3]));
    if (scoped?.range) return nameTarget(scoped.range);
    const range = readReference(prefix[3]);
    return range ? { sheet: sheet.id, range } : undefined;
  }
  const range = readReference(text);
  return range ? { sheet: activeSheet, range } : undefined;
}

/** What the name box does with a text that is no place: define it as a name of the selection, or the rule it breaks. */
export function nameDefinition(text: string, sheetName: string, rect: Rect): { def: { name: string; refersTo: string } } | { error: string } {
  const error = nameError(text);
  if (error) return { error };
  return { def: { name: text, refersTo: `=${absoluteRangeText({ ...rect, sheet: sheetName })}` } };
}
