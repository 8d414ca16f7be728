// The auto-filter menus' model: which values of a column's list are ticked, and the filter record
// that the ticks, the custom, top-10 and dynamic choices and the date tree build.
import type { Color, Rect } from '../client/protocolRecords';

/** One entry of a column's value list as the core lists it. */
export interface FilterValue {
  display: string;
  count?: number;
  date?: [number, number, number];
}

export interface Criterion {
  op: string;
  value: string;
}

export interface DateGroup {
  year: number;
  month?: number;
  day?: number;
}

export type ColumnFilter =
  | { kind: 'values'; values: string[] }
  | { kind: 'custom'; criteria: Criterion[]; and: boolean }
  | { kind: 'top10'; top: boolean; percent: boolean; value: number }
  | { kind: 'dynamic'; filter: string }
  | { kind: 'dateGroups'; groups: DateGroup[]; values?: string[] }
  | { kind: 'color'; color?: Color; font?: boolean }
  | { kind: 'icon'; set: string; icon: number };

export interface AutoFilter {
  r0: number;
  c0: number;
  r1: number;
  c1: number;
  /** Absent while no column is filtered. */
  columns?: { col: number; filter: ColumnFilter }[];
}

export const TEXT_FILTER_OPS = ['eq', 'ne', 'beginsWith', 'endsWith', 'contains', 'notContains', 'custom'] as const;
export const NUMBER_FILTER_OPS = ['eq', 'ne', 'gt', 'ge', 'lt', 'le', 'between', 'custom'] as const;
export const CUSTOM_DIALOG_OPS = ['eq', 'ne', 'gt', 'ge', 'lt', 'le', 'beginsWith', 'endsWith', 'contains', 'notContains'] as const;

/** The most a top-10 filter keeps: items, and percent. */
export const TOP10_MAX_ITEMS = 500;
export const TOP10_MAX_PERCENT = 100;

export function columnFilter(filter: AutoFilter | null | undefined, col: number): ColumnFilter | undefined {
  return filter?.columns?.find((column) => column.col === col)?.filter;
}

export function hasFilters(filter: AutoFilter | null | undefined): boolean {
  return (filter?.columns?.length ?? 0) > 0;
}

/** The ticked displays: a values filter's own (without regard to case), else every display. */
export function checkedValues(values: readonly FilterValue[], filter: ColumnFilter | undefined): Set<string> {
  if (filter?.kind !== 'values') return new Set(values.map((value) => value.display));
  const kept = new Set(filter.values.map((text) => text.toLowerCase()));
  return new Set(values.filter((value) => kept.has(value.display.toLowerCase())).map((value) => value.display));
}

export function searchValues(values: readonly FilterValue[], text: string): FilterValue[] {
  const needle = text.toLowerCase();
  if (needle === '') return [...values];
  return values.filter((value) => value.display !== '' && value.display.toLowerCase().includes(needle));
}

export function selectAllState(values: readonly FilterValue[], checked: ReadonlySet<string>): 'none' | 'all' | 'some' {
  let ticked = 0;
  for (const value of values) if (checked.has(value.display)) ticked++;
  if (ticked === 0) return 'none';
  return ticked === values.length ? 'all' : 'some';
}

/** Ticks or unticks every listed value, leaving the others as they are. */
export function setAll(values: readonly FilterValue[], checked: ReadonlySet<string>, on: boolean): Set<string> {
  const next = new Set(checked);
  for (const value of values) {
    if (on) next.add(value.display);
    else next.delete(value.display);
  }
  return next;
}

export function toggleValue(checked: ReadonlySet<string>, display: string): Set<string> {
  const next = new Set(checked);
  if (!next.delete(display)) next.add(display);
  return next;
}

/**
 * The filter the ticks build: only values both ticked and found by the search count; null removes
 * the column's filter (everything chosen); undefined means nothing is chosen and nothing may be applied.
 */
export function valuesFilter(values: readonly FilterValue[], checked: ReadonlySet<string>, search: string): ColumnFilter | null | undefined {
  const chosen = searchValues(values, search).filter((value) => checked.has(value.display));
  if (chosen.length === 0) return undefined;
  if (chosen.length === values.length) return null;
  return { kind: 'values', values: chosen.map((value) => value.display) };
}

/**
 * Whether a line of data holds mostly numbers, judged by the cells the page has cached: the line is
 * column `line` across the rows of `data`, or, for left-to-right work, row `line` across its columns.
 */
export function mostlyNumbers(cells: ReadonlyMap<number, ReadonlyMap<number, { kind: string }>>, data: Rect, line: number, acrossRow = false): boolean {
  let numbers = 0;
  let texts = 0;
  const count = (kind: string | undefined) => {
    if (kind === 'number') numbers++;
    else if (kind === 'text') texts++;
  };
  if (acrossRow) {
    if (line >= data.r0 && line <= data.r1) for (const [col, cell] of cells.get(line) ?? []) if (col >= data.c0 && col <= data.c1) count(cell.kind);
  } else {
    for (const [row, rowCells] of cells) if (row >= data.r0 && row <= data.r1) count(rowCells.get(line)?.kind);
  }
  return numbers > texts;
}

export interface CustomDialogState {
  op1: string;
  value1: string;
  op2: string | null;
  value2: string;
  and: boolean;
}

/** The custom dialog's start: an existing custom filter, else the operator chosen in the menu. */
export function customDialogState(op: string, filter: ColumnFilter | undefined): CustomDialogState {
  if (filter?.kind === 'custom' && filter.criteria.length > 0) {
    const [first, second] = filter.criteria;
    return { op1: first.op, value1: first.value, op2: second?.op ?? null, value2: second?.value ?? '', and: filter.and };
  }
  if (op === 'between') return { op1: 'ge', value1: '', op2: 'le', value2: '', and: true };
  return { op1: op === 'custom' ? 'eq' : op, value1: '', op2: null, value2: '', and: true };
}

export function customFilter(state: CustomDialogState): ColumnFilter {
  const criteria: Criterion[] = [{ op: state.op1, value: state.value1.trim() }];
  if (state.op2) criteria.push({ op: state.op2, value: state.value2.trim() });
  return { kind: 'custom', criteria, and: criteria.length === 1 ? true : state.and };
}

/** A top-10 filter, or null when the count is not a whole number in range. */
export function top10Filter(top: boolean, percent: boolean, n: number): ColumnFilter | null {
  const max = percent ? TOP10_MAX_PERCENT : TOP10_MAX_ITEMS;
  if (!Number.isInteger(n) || n < 1 || n > max) return null;
  return { kind: 'top10', top, percent, value: n };
}

export function dynamicFilter(name: string): ColumnFilter {
  return { kind: 'dynamic', filter: name };
}

export interface DateDay {
  day: number;
  displays: string[];
}
export interface DateMonth {
  month: number;
  days: DateDay[];
}
export interface DateYear {
  year: number;
  months: DateMonth[];
}
export interface DateTree {
  years: DateYear[];
  /** Values without a date, listed after the tree. */
  others: FilterValue[];
}

export function dateTree(values: readonly FilterValue[]): DateTree {
  const dated = values.filter((value) => value.date).sort((a, b) => dateOrder(a.date!) - dateOrder(b.date!));
  const years: DateYear[] = [];
  for (const value of dated) {
    const [year, month, day] = value.date!;
    let y = years.at(-1);
    if (y?.year !== year) years.push((y = { year, months: [] }));
    let m = y.months.at(-1);
    if (m?.month !== month) y.months.push((m = { month, days: [] }));
    let d = m.days.at(-1);
    if (d?.day !== day) m.days.push((d = { day, displays: [] }));
    d.displays.push(value.display);
  }
  return { years, others: values.filter((value) => !value.date) };
}

function dateOrder([year, month, day]: [number, number, number]): number {
  return (year * 13 + month) * 32 + day;
}

const allTicked = (displays: readonly string[], checked: ReadonlySet<string>) => displays.every((display) => checked.has(display));

/** The filter of a date tree's ticks: whole years, else whole months, else single days, plus undated values. */
export function dateGroupsFilter(values: readonly FilterValue[], checked: ReadonlySet<string>): ColumnFilter | null | undefined {
  const state = selectAllState(values, checked);
  if (state === 'all') return null;
  if (state === 'none') return undefined;
  const tree = dateTree(values);
  const groups: DateGroup[] = [];
  for (const y of tree.years) {
    const yearDisplays = y.months.flatMap((m) => m.days.flatMap((d) => d.displays));
    if (allTicked(yearDisplays, checked)) {
      groups.push({ year: y.year });
      continue;
    }
    for (const m of y.months) {
      if (allTicked(m.days.flatMap((d) => d.displays), checked)) {
        groups.push({ year: y.year, month: m.month });
        continue;
      }
      for (const d of m.days) if (allTicked(d.displays, checked)) groups.push({ year: y.year, month: m.month, day: d.day });
    }
  }
  const others = tree.others.filter((value) => checked.has(value.display)).map((value) => value.display);
  return others.length > 0 ? { kind: 'dateGroups', groups, values: others } : { kind: 'dateGroups', groups };
}

function inGroup(date: [number, number, number], group: DateGroup): boolean {
  return date[0] === group.year && (group.month === undefined || date[1] === group.month) && (group.day === undefined || date[2] === group.day);
}

/** The ticked displays of any filter, a date-group filter's included. */
export function checkedForFilter(values: readonly FilterValue[], filter: ColumnFilter | undefined): Set<string> {
  if (filter?.kind !== 'dateGroups') return checkedValues(values, filter);
  const kept = new Set((filter.values ?? []).map((text) => text.toLowerCase()));
  const ticked = values.filter((value) => (value.date ? filter.groups.some((group) => inGroup(value.date!, group)) : kept.has(value.display.toLowerCase())));
  return new Set(ticked.map((value) => value.display));
}
