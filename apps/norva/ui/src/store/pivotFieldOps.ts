// What the pivot field dialogs write: grouping payloads, filter rules, sorts, hidden items and
// page selections, and the date texts they are typed in. Pure functions of their inputs.
import type { FieldRecord } from './pivotLayout';

export const GROUP_UNITS = ['seconds', 'minutes', 'hours', 'days', 'months', 'quarters', 'years'] as const;
export type GroupUnit = (typeof GROUP_UNITS)[number];
export const LABEL_OPS = ['equal', 'notEqual', 'beginsWith', 'notBeginsWith', 'endsWith', 'notEndsWith', 'contains', 'notContains', 'greater', 'greaterOrEqual', 'less', 'lessOrEqual', 'between', 'notBetween'] as const;
export const VALUE_OPS = ['equal', 'notEqual', 'greater', 'greaterOrEqual', 'less', 'lessOrEqual', 'between', 'notBetween'] as const;
export const DATE_OPS = ['equal', 'notEqual', 'before', 'after', 'between', 'notBetween'] as const;
export type RuleKind = 'label' | 'date' | 'value' | 'top';

const DAY_MS = 86_400_000;
const EPOCH = Date.UTC(1899, 11, 30);
// Serials before 1 March 1900 count from 31 December 1899: the 1900 system keeps a 29 February.
const MARCH_1900 = 61;

/** A serial date as "yyyy-mm-dd" (four-digit year). */
export function serialToIso(serial: number): string {
  const day = Math.floor(serial);
  const date = new Date(EPOCH + (day < MARCH_1900 ? day + 1 : day) * DAY_MS);
  const pad = (n: number, width = 2) => String(n).padStart(width, '0');
  return `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

/** A typed date ("yyyy-mm-dd", or "m/d/yyyy") as a serial date, or null. */
export function isoToSerial(text: string): number | null {
  const trimmed = text.trim();
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(trimmed);
  const us = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(trimmed);
  const [year, month, day] = iso ? [iso[1], iso[2], iso[3]].map(Number) : us ? [us[3], us[1], us[2]].map(Number) : [NaN, NaN, NaN];
  if (!(month >= 1 && month <= 12 && day >= 1 && day <= 31)) return null;
  const time = Date.UTC(year, month - 1, day);
  if (new Date(time).getUTCDate() !== day) return null;
  const serial = Math.round((time - EPOCH) / DAY_MS);
  return serial < MARCH_1900 ? serial - 1 : serial;
}

/** A number typed with "." or "," as its decimal point, or null. */
export function readNumber(text: string): number | null {
  const trimmed = text.trim().replace(',', '.');
  if (trimmed === '' || !/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(trimmed)) return null;
  return Number(trimmed);
}

export interface GroupChoice {
  date: boolean;
  autoStart: boolean;
  autoEnd: boolean;
  start: string;
  end: string;
  by: GroupUnit[];
  days: string;
  interval: string;
}

/** The group the Grouping dialog sends, or null while a typed value does not read. */
export function groupPayload(choice: GroupChoice): Record<string, unknown> | null {
  const read = choice.date ? isoToSerial : readNumber;
  const start = choice.autoStart ? undefined : read(choice.start);
  const end = choice.autoEnd ? undefined : read(choice.end);
  if (start === null || end === null || (start !== undefined && end !== undefined && end < start)) return null;
  const bounds: Record<string, number> = {};
  if (start !== undefined) bounds.start = start;
  if (end !== undefined) bounds.end = end;
  if (!choice.date) {
    const interval = readNumber(choice.interval);
    return interval !== null && interval > 0 ? { kind: 'number', interval, ...bounds } : null;
  }
  if (choice.by.length === 0) return null;
  const by = GROUP_UNITS.filter((unit) => choice.by.includes(unit));
  const group: Record<string, unknown> = { kind: 'date', by, ...bounds };
  if (by.length === 1 && by[0] === 'days') {
    const days = readNumber(choice.days);
    if (days === null || days < 1 || !Number.isInteger(days)) return null;
    if (days > 1) group.days = days;
  }
  return group;
}

export interface RuleChoice {
  kind: RuleKind;
  op: string;
  value: string;
  value2: string;
  /** The value field compared (value and top rules). */
  data: number;
  bottom: boolean;
  by: 'items' | 'percent' | 'sum';
}

const twoValues = (op: string) => op === 'between' || op === 'notBetween';

/** The filter rule a rule dialog sets on a field, or null while its values do not read. */
export function filterRule(choice: RuleChoice): Record<string, unknown> | null {
  if (choice.kind === 'top') {
    const count = readNumber(choice.value);
    return count !== null && count > 0 ? { kind: 'top', data: choice.data, bottom: choice.bottom, count, by: choice.by } : null;
  }
  const both = twoValues(choice.op);
  if (choice.kind === 'label') {
    if (choice.value === '' || (both && choice.value2 === '')) return null;
    return both ? { kind: 'label', op: choice.op, value: choice.value, value2: choice.value2 } : { kind: 'label', op: choice.op, value: choice.value };
  }
  const read = choice.kind === 'date' ? isoToSerial : readNumber;
  const value = read(choice.value);
  const value2 = both ? read(choice.value2) : 0;
  if (value === null || value2 === null) return null;
  const rule: Record<string, unknown> = { kind: choice.kind, op: choice.op, value };
  if (choice.kind === 'value') rule.data = choice.data;
  if (both) rule.value2 = value2;
  return rule;
}

/** A field's record with its rule set, or cleared with null. */
export function withFilter(record: FieldRecord, rule: Record<string, unknown> | null): FieldRecord {
  const next: FieldRecord = { ...record };
  if (rule) next.filter = rule;
  else delete next.filter;
  return next;
}

/** The hidden items of a checked item list and its search text: those not both checked and matching; null when nothing would show. */
export function hiddenItems(items: readonly { index: number; label: string }[], checked: ReadonlySet<number>, search: string): number[] | null {
  const needle = search.trim().toLowerCase();
  const hidden = items.filter((item) => !checked.has(item.index) || (needle !== '' && !item.label.toLowerCase().includes(needle))).map((item) => item.index);
  return hidden.length === items.length && items.length > 0 ? null : hidden;
}

/** A page filter's selection: null (all) when every item is checked. */
export function pageSelection(items: readonly { index: number }[], checked: ReadonlySet<number>): { kind: 'items'; items: number[] } | null {
  return items.every((item) => checked.has(item.index)) ? null : { kind: 'items', items: items.filter((item) => checked.has(item.index)).map((item) => item.index) };
}

/** Whether an axis field hides items or has a rule, or a page field selects items. */
export function fieldFiltered(record: FieldRecord | undefined): boolean {
  if (!record) return false;
  const hidden = record.hiddenItems as unknown[] | undefined;
  return (hidden?.length ?? 0) > 0 || !!record.filter || (record.selected as { kind?: string } | undefined)?.kind === 'items';
}

/** A field's sort: "manual" keeps its manual order; a data caption sorts by that value. */
export function sortSetting(record: FieldRecord, order: 'manual' | 'ascending' | 'descending', data: number | null): unknown {
  if (order === 'manual') {
    const held = record.sort as { kind?: string } | undefined;
    return held?.kind === 'manual' ? held : { kind: 'manual', order: [] };
  }
  if (data !== null) return { kind: 'byValue', data, descending: order === 'descending' };
  return { kind: order };
}

/** A list with the entry at `from` moved before the entry at `to` (as counted before the move), or to the end for null. */
export function reorder<T>(list: readonly T[], from: number, to: number | null): T[] {
  if (from < 0 || from >= list.length) return [...list];
  const next = [...list];
  const [moved] = next.splice(from, 1);
  const at = to === null || to > list.length ? next.length : to > from ? to - 1 : to;
  next.splice(at, 0, moved);
  return next;
}
