import { describe, expect, it } from 'vitest';
import { filterRule, groupPayload, hiddenItems, isoToSerial, pageSelection, reorder, serialToIso, sortSetting, type GroupChoice, type RuleChoice } from './pivotFieldOps';

const DATES: GroupChoice = { date: true, autoStart: true, autoEnd: true, start: '', end: '', by: ['months'], days: '1', interval: '10' };
const NUMBERS: GroupChoice = { ...DATES, date: false, by: [] };

describe('pivot grouping payloads', () => {
  it.each<[string, Partial<GroupChoice>, unknown]>([
    ['months, automatic bounds', {}, { kind: 'date', by: ['months'] }],
    ['days alone with 7 days', { by: ['days'], days: '7' }, { kind: 'date', by: ['days'], days: 7 }],
    ['days and months send no day count', { by: ['months', 'days'], days: '7' }, { kind: 'date', by: ['days', 'months'] }],
    ['days alone with 0 days', { by: ['days'], days: '0' }, null],
    ['no unit', { by: [] }, null],
    ['a typed start', { autoStart: false, start: '2024-01-01' }, { kind: 'date', by: ['months'], start: 45292 }],
    ['an unreadable end', { autoEnd: false, end: '2024-13-01' }, null],
  ])('dates: %s', (_name, change, payload) => {
    expect(groupPayload({ ...DATES, ...change })).toEqual(payload);
  });

  it.each<[string, Partial<GroupChoice>, unknown]>([
    ['interval 10', {}, { kind: 'number', interval: 10 }],
    ['bounds with a decimal comma', { autoStart: false, start: '0,5', autoEnd: false, end: '100' }, { kind: 'number', interval: 10, start: 0.5, end: 100 }],
    ['interval 0', { interval: '0' }, null],
    ['end before start', { autoStart: false, start: '10', autoEnd: false, end: '5' }, null],
  ])('numbers: %s', (_name, change, payload) => {
    expect(groupPayload({ ...NUMBERS, ...change })).toEqual(payload);
  });
});

describe('pivot filter rules', () => {
  const rule = (change: Partial<RuleChoice>): RuleChoice => ({ kind: 'label', op: 'beginsWith', value: 'N', value2: '', data: 0, bottom: false, by: 'items', ...change });
  it.each<[string, Partial<RuleChoice>, unknown]>([
    ['label begins with', {}, { kind: 'label', op: 'beginsWith', value: 'N' }],
    ['label between needs two values', { op: 'between', value2: '' }, null],
    ['label between', { op: 'between', value2: 'S' }, { kind: 'label', op: 'between', value: 'N', value2: 'S' }],
    ['empty label', { value: '' }, null],
    ['date after', { kind: 'date', op: 'after', value: '2024-02-01' }, { kind: 'date', op: 'after', value: 45323 }],
    ['date typed badly', { kind: 'date', op: 'after', value: 'February' }, null],
    ['value greater', { kind: 'value', op: 'greater', value: '1000', data: 1 }, { kind: 'value', op: 'greater', value: 1000, data: 1 }],
    ['top 3 percent', { kind: 'top', value: '3', by: 'percent', bottom: true }, { kind: 'top', data: 0, bottom: true, count: 3, by: 'percent' }],
    ['top 0', { kind: 'top', value: '0' }, null],
  ])('%s', (_name, change, payload) => {
    expect(filterRule(rule(change))).toEqual(payload);
  });
});

describe('pivot item lists', () => {
  const items = [
    { index: 0, label: 'East' },
    { index: 1, label: 'North' },
    { index: 2, label: 'South' },
  ];
  it('hides unchecked items and, while searching, those that do not match', () => {
    expect(hiddenItems(items, new Set([0, 1, 2]), '')).toEqual([]);
    expect(hiddenItems(items, new Set([0, 2]), '')).toEqual([1]);
    expect(hiddenItems(items, new Set([0, 1, 2]), 'th')).toEqual([0]);
    expect(hiddenItems(items, new Set([0]), 'th')).toBeNull();
  });

  it('selects all pages as no selection', () => {
    expect(pageSelection(items, new Set([0, 1, 2]))).toBeNull();
    expect(pageSelection(items, new Set([2]))).toEqual({ kind: 'items', items: [2] });
  });

  it('keeps a manual order, sorts by a value or by the labels', () => {
    expect(sortSetting({ field: 0, sort: { kind: 'manual', order: [2, 0] } }, 'manual', null)).toEqual({ kind: 'manual', order: [2, 0] });
    expect(sortSetting({ field: 0 }, 'manual', null)).toEqual({ kind: 'manual', order: [] });
    expect(sortSetting({ field: 0 }, 'descending', 1)).toEqual({ kind: 'byValue', data: 1, descending: true });
    expect(sortSetting({ field: 0 }, 'ascending', null)).toEqual({ kind: 'ascending' });
  });

  it.each<[string, number, number | null, string]>([
    ['the last item to the top', 3, 0, 'DABC'],
    ['the first below the second', 0, 2, 'BACD'],
    ['onto its own place', 1, 1, 'ABCD'],
    ['just below itself', 1, 2, 'ABCD'],
    ['to the end', 0, null, 'BCDA'],
    ['from outside the list', 7, 0, 'ABCD'],
  ])('reorders items dragged into a manual order: %s', (_name, from, to, result) => {
    expect(reorder([...'ABCD'], from, to).join('')).toBe(result);
  });

  it('reads dates both ways', () => {
    expect([serialToIso(45292), isoToSerial('1/31/2024'), isoToSerial('2024-02-30'), serialToIso(1), isoToSerial('1900-01-01'), serialToIso(61)]).toEqual(['2024-01-01', 45322, null, '1900-01-01', 1, '1900-03-01']);
  });
});
