import { nameError } from '../formula/nameRules';
import { absoluteRangeText, columnIndex, rowIndex } from '../formula/tokenizer';
import { LAST_COL, LAST_ROW } from './types';
import type { Rect, SheetInfo } from '../client/protocolRecords';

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

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
const byName = (a: DefinedName, b: DefinedName) => collator.compare(a.name, b.name);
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
  const shadowed = new Set(own.map((n) => n.name.toLowerCase()));
  const book = names.filter((n) => n.sheet === undefined && !n.hidden && !shadowed.has(n.name.toLowerCase()));
  return [...own, ...book].sort(byName);
}

interface NameIndex {
  names: DefinedName[];
  lower: string[];
}

const indexes = new WeakMap<object, Map<number, NameIndex>>();

/**
 * The formula names of a sheet whose name begins with a prefix (without case). The sorted list is
 * kept per names list and sheet, so completing on every key does not sort the names again.
 */
export function formulaNamesStartingWith(list: unknown[] | undefined, sheet: number, prefix: string): DefinedName[] {
  const key = list ?? indexes;
  let bySheet = indexes.get(key);
  if (!bySheet) {
    bySheet = new Map();
    indexes.set(key, bySheet);
  }
  let index = bySheet.get(sheet);
  if (!index) {
    const names = formulaNames(readNames(list), sheet);
    index = { names, lower: names.map((n) => n.name.toLowerCase()) };
    bySheet.set(sheet, index);
  }
  const wanted = prefix.toLowerCase();
  const found: DefinedName[] = [];
  index.lower.forEach((name, at) => {
    if (name.startsWith(wanted)) found.push(index.names[at]);
  });
  return found;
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

export type NameFilter = 'workbook' | 'sheet' | 'errors' | 'noErrors' | 'defined' | 'all';

/** The Name Manager's filters. */
export function filterNames(names: DefinedName[], filter: NameFilter | string): DefinedName[] {
  switch (filter) {
    case 'workbook':
      return names.filter((n) => n.sheet === undefined);
    case 'sheet':
      return names.filter((n) => n.sheet !== undefined);
    case 'errors':
      return names.filter((n) => (n.value ?? '').startsWith('#'));
    case 'noErrors':
      return names.filter((n) => !(n.value ?? '').startsWith('#'));
    case 'defined':
      return names.filter((n) => !n.builtin);
    default:
      return names;
  }
}

/** Whether a scope already holds a name (without case), the name being edited excepted. */
export function nameExists(names: DefinedName[], name: string, sheet: number | undefined, except?: string): boolean {
  return names.some((n) => n.sheet === sheet && same(n.name, name) && !(except !== undefined && same(n.name, except)));
}

export interface NameEdges {
  top: boolean;
  left: boolean;
  bottom: boolean;
  right: boolean;
}

/** Create from Selection's first guess: a text top row and a text left column give the names. */
export function defaultCreateEdges(cellAt: (row: number, col: number) => { kind: string } | undefined, rect: Rect): NameEdges {
  const allText = (cells: [number, number][]) => cells.length > 0 && cells.every(([row, col]) => cellAt(row, col)?.kind === 'text');
  const firstRow: [number, number][] = [];
  for (let col = rect.c1 > rect.c0 ? rect.c0 + 1 : rect.c0; col <= rect.c1; col++) firstRow.push([rect.r0, col]);
  const firstCol: [number, number][] = [];
  for (let row = rect.r1 > rect.r0 ? rect.r0 + 1 : rect.r0; row <= rect.r1; row++) firstCol.push([row, rect.c0]);
  return {
    top: rect.r1 > rect.r0 && allText(firstRow),
    left: rect.c1 > rect.c0 && allText(firstCol),
    bottom: false,
    right: false,
  };
}
