import { describe, expect, it } from 'vitest';
import { addField, areaEntries, defaultCaption, layoutPatch, moveEntry, removeEntry, toggleField, valueField, showAsSetting, type Area, type PivotLayout } from './pivotLayout';

// Fields 0 Region (text), 1 Sales (number), 2 Units (number), 3 Year (text).
const KINDS = ['text', 'number', 'number', 'text'];
const kindOf = (field: number) => KINDS[field];
const EMPTY: PivotLayout = { filters: [], rows: [], cols: [], values: [], valuesIn: 'columns', valuesPosition: null };

type Step = ['add', number, Area, number | null] | ['move', Area, number, Area, number | null] | ['remove', Area, number] | ['toggle', number];
const run = (steps: Step[], from: PivotLayout = EMPTY) =>
  steps.reduce((layout, step) => {
    if (step[0] === 'add') return addField(layout, step[1], step[2], step[3], kindOf(step[1]));
    if (step[0] === 'move') return moveEntry(layout, step[1], step[2], step[3], step[4], kindOf);
    if (step[0] === 'remove') return removeEntry(layout, step[1], step[2]);
    return toggleField(layout, step[1], kindOf(step[1]));
  }, from);
const shown = (layout: PivotLayout) =>
  Object.fromEntries((['filters', 'cols', 'rows', 'values'] as const).map((area) => [area, areaEntries(layout, area).map((e) => (e.kind === 'values' ? 'Σ' : e.field))]));

describe('the pivot layout model', () => {
  it.each<[string, Step[], Record<string, (number | string)[]>, Partial<PivotLayout>?]>([
    ['a second value puts Σ Values last in columns', [['add', 1, 'values', null], ['add', 2, 'values', null]], { filters: [], cols: ['Σ'], rows: [], values: [1, 2] }],
    ['Σ Values moved into rows shows values in rows', [['add', 0, 'rows', null], ['add', 1, 'values', null], ['add', 2, 'values', null], ['move', 'cols', 0, 'rows', 0]], { filters: [], cols: [], rows: ['Σ', 0], values: [1, 2] }, { valuesIn: 'rows', valuesPosition: 0 }],
    ['Σ Values on Filters does nothing', [['add', 1, 'values', null], ['add', 2, 'values', null], ['move', 'cols', 0, 'filters', null]], { filters: [], cols: ['Σ'], rows: [], values: [1, 2] }],
    ['the first row field moved below the second swaps them', [['add', 0, 'rows', null], ['add', 3, 'rows', null], ['move', 'rows', 0, 'rows', null]], { filters: [], cols: [], rows: [3, 0], values: [] }],
    ['a field added to another axis leaves its old one', [['add', 0, 'rows', null], ['add', 0, 'filters', null]], { filters: [0], cols: [], rows: [], values: [] }],
    ['a text field added to values is counted', [['add', 0, 'values', null]], { filters: [], cols: [], rows: [], values: [0] }],
    ['unchecking a field in rows and values removes it from both', [['add', 1, 'rows', null], ['add', 1, 'values', null], ['toggle', 1]], { filters: [], cols: [], rows: [], values: [] }],
    ['checking places numbers in values and others in rows', [['toggle', 1], ['toggle', 3]], { filters: [], cols: [], rows: [3], values: [1] }],
    ['a value dragged to rows leaves values', [['add', 1, 'values', null], ['move', 'values', 0, 'rows', null]], { filters: [], cols: [], rows: [1], values: [] }],
    ['Σ Values cannot be removed', [['add', 1, 'values', null], ['add', 2, 'values', null], ['remove', 'cols', 0]], { filters: [], cols: ['Σ'], rows: [], values: [1, 2] }],
    ['a field leaving before Σ keeps Σ in its place', [['add', 0, 'cols', null], ['add', 3, 'cols', null], ['add', 1, 'values', null], ['add', 2, 'values', null], ['move', 'cols', 2, 'cols', 1], ['remove', 'cols', 0]], { filters: [], cols: ['Σ', 3], rows: [], values: [1, 2] }, { valuesPosition: 0 }],
  ])('%s', (_name, steps, areas, extra = {}) => {
    const layout = run(steps);
    expect(shown(layout)).toEqual(areas);
    expect(layout).toMatchObject(extra);
  });

  it('keeps a field’s settings when it moves between axes', () => {
    const layout = run([['move', 'rows', 0, 'cols', null]], { ...EMPTY, rows: [{ field: 0, sort: { kind: 'descending' } }] });
    expect(layout.cols).toEqual([{ field: 0, sort: { kind: 'descending' } }]);
  });
});

describe('the layout patch', () => {
  const table = { rows: [{ field: 0, layout: 'compact' }], values: [{ field: 1 }], options: { style: 'PivotStyleLight16', valuesIn: 'columns' as const } };
  it('holds only what differs, options with the values place', () => {
    expect(layoutPatch(table, { ...EMPTY, rows: [{ layout: 'compact', field: 0 }], values: [{ field: 1 }] })).toBeNull();
    const moved = { ...EMPTY, rows: [{ field: 0, layout: 'compact' }], values: [{ field: 1 }, { field: 2 }], valuesIn: 'rows' as const, valuesPosition: 0 };
    expect(layoutPatch(table, moved)).toEqual({ values: [{ field: 1 }, { field: 2 }], options: { style: 'PivotStyleLight16', valuesIn: 'rows', valuesPosition: 0 } });
  });

  it('names value fields by default and leaves defaults out', () => {
    expect(defaultCaption({ field: 1, func: 'average' }, 'Sales')).toBe('Average of Sales');
    expect(defaultCaption({ field: 1, func: 'countNums' }, 'Sales')).toBe('Count of Sales');
    expect(valueField(1, 'average', 'Average of Sales', 'Sales', { kind: 'normal' })).toEqual({ field: 1, func: 'average' });
    expect(valueField(1, 'sum', ' Total ', 'Sales', { kind: 'percentOfTotal' })).toEqual({ field: 1, name: 'Total', showAs: { kind: 'percentOfTotal' } });
  });
});

describe('show values as', () => {
  it.each<[string, 'previous' | 'next' | number | null, number | null, unknown]>([
    ['percentOfTotal', null, null, { kind: 'percentOfTotal' }],
    ['percentOfParent', null, null, { kind: 'percentOfParent' }],
    ['runningTotal', null, 0, { kind: 'runningTotal', baseField: 0 }],
    ['runningTotal', null, null, null],
    ['differenceFrom', 'previous', 2, { kind: 'differenceFrom', baseField: 2, baseItem: { kind: 'previous' } }],
    ['percentOf', 3, 0, { kind: 'percentOf', baseField: 0, baseItem: { kind: 'item', item: 3 } }],
    ['percentDifferenceFrom', null, 0, null],
  ])('%s with item %s of field %s', (kind, item, field, setting) => {
    expect(showAsSetting(kind, field, item)).toEqual(setting);
  });

  it('leaves a normal show-as out of the value field', () => {
    expect(valueField(1, 'sum', 'Sum of Sales', 'Sales', showAsSetting('normal', null, null), '0.00%')).toEqual({ field: 1, numberFormat: '0.00%' });
    expect(valueField(1, 'sum', '', 'Sales', showAsSetting('percentOfTotal', null, null))).toEqual({ field: 1, showAs: { kind: 'percentOfTotal' } });
  });
});
