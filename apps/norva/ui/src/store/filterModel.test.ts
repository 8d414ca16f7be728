import { describe, expect, it } from 'vitest';
import {
  checkedForFilter,
  checkedValues,
  customDialogState,
  customFilter,
  dateGroupsFilter,
  dateTree,
  searchValues,
  selectAllState,
  setAll,
  toggleValue,
  top10Filter,
  valuesFilter,
  type ColumnFilter,
  type FilterValue,
} from './filterModel';

const fruit: FilterValue[] = [{ display: 'Apple' }, { display: 'Banana' }, { display: 'Cherry' }, { display: '' }];

describe('ticked values', () => {
  it('ticks a values filter without regard to case and everything otherwise', () => {
    expect([...checkedValues(fruit, { kind: 'values', values: ['apple', 'CHERRY'] })]).toEqual(['Apple', 'Cherry']);
    expect(checkedValues(fruit, { kind: 'dynamic', filter: 'today' }).size).toBe(4);
    expect(selectAllState(fruit, new Set())).toBe('none');
    expect(selectAllState(fruit, new Set(['Apple']))).toBe('some');
  });

  it.each([
    ['every value ticked removes the filter', new Set(['Apple', 'Banana', 'Cherry', '']), '', null],
    ['nothing ticked applies nothing', new Set<string>(), '', undefined],
    ['a search keeps only the ticked values it finds', new Set(['Apple', 'Banana', 'Cherry', '']), 'an', { kind: 'values', values: ['Banana'] }],
    ['unticking one keeps the rest', new Set(['Apple', 'Cherry', '']), '', { kind: 'values', values: ['Apple', 'Cherry', ''] }],
  ])('%s', (_, checked, search, filter) => {
    expect(valuesFilter(fruit, checked, search)).toEqual(filter);
  });

  it('searches without regard to case, never finding the empty value, and ticks only what it finds', () => {
    const found = searchValues(fruit, 'E');
    expect(found.map((value) => value.display)).toEqual(['Apple', 'Cherry']);
    expect([...setAll(found, new Set(['Banana']), true)].sort()).toEqual(['Apple', 'Banana', 'Cherry']);
    expect([...setAll(found, new Set(['Apple', 'Banana']), false)]).toEqual(['Banana']);
    expect([...toggleValue(new Set(['Apple']), 'Apple')]).toEqual([]);
  });
});

describe('the date tree', () => {
  const dates: FilterValue[] = [
    { display: '2024-02-01', date: [2024, 2, 1] },
    { display: '2023-12-31', date: [2023, 12, 31] },
    { display: '2024-01-15', date: [2024, 1, 15] },
    { display: '2024-01-16', date: [2024, 1, 16] },
    { display: '2024-01-17', date: [2024, 1, 17] },
    { display: 'n/a' },
  ];
  const all = new Set(dates.map((value) => value.display));

  it('sorts years, months and days by date and lists undated values after it', () => {
    const tree = dateTree(dates);
    expect(tree.years.map((y) => [y.year, y.months.map((m) => [m.month, m.days.map((d) => d.day)])])).toEqual([
      [2023, [[12, [31]]]],
      [2024, [[1, [15, 16, 17]], [2, [1]]]],
    ]);
    expect(tree.others).toEqual([{ display: 'n/a' }]);
  });

  it('unticking one day of a ticked year keeps its other months and the rest of that month', () => {
    const checked = new Set(all);
    checked.delete('2024-01-16');
    const filter = dateGroupsFilter(dates, checked);
    expect(filter).toEqual({
      kind: 'dateGroups',
      groups: [{ year: 2023 }, { year: 2024, month: 1, day: 15 }, { year: 2024, month: 1, day: 17 }, { year: 2024, month: 2 }],
      values: ['n/a'],
    });
    expect(checkedForFilter(dates, filter!)).toEqual(checked);
  });

  it('builds nothing or no filter at the ends, and leaves out values when no undated one is ticked', () => {
    expect(dateGroupsFilter(dates, all)).toBeNull();
    expect(dateGroupsFilter(dates, new Set())).toBeUndefined();
    expect(dateGroupsFilter(dates, new Set(['2023-12-31']))).toEqual({ kind: 'dateGroups', groups: [{ year: 2023 }] });
  });
});

describe('custom and top-10 filters', () => {
  it.each([
    ['between', undefined, { kind: 'custom', criteria: [{ op: 'ge', value: '' }, { op: 'le', value: '' }], and: true }],
    ['custom', undefined, { kind: 'custom', criteria: [{ op: 'eq', value: '' }], and: true }],
    ['eq', { kind: 'custom', criteria: [{ op: 'gt', value: '1' }, { op: 'lt', value: '9' }], and: false }, { kind: 'custom', criteria: [{ op: 'gt', value: '1' }, { op: 'lt', value: '9' }], and: false }],
  ] as [string, ColumnFilter | undefined, ColumnFilter][])('starts from %s and an existing filter round trips', (op, filter, built) => {
    expect(customFilter(customDialogState(op, filter))).toEqual(built);
  });

  it('trims values and is "and" for one criterion', () => {
    expect(customFilter({ op1: 'contains', value1: ' x ', op2: null, value2: 'ignored', and: false })).toEqual({ kind: 'custom', criteria: [{ op: 'contains', value: 'x' }], and: true });
  });

  it.each([
    [true, false, 10, { kind: 'top10', top: true, percent: false, value: 10 }],
    [false, false, 500, { kind: 'top10', top: false, percent: false, value: 500 }],
    [true, false, 501, null],
    [true, true, 101, null],
    [true, true, 0, null],
    [true, false, 2.5, null],
  ])('top %s percent %s n %s', (top, percent, n, filter) => {
    expect(top10Filter(top, percent, n)).toEqual(filter);
  });
});
