// The field layout of a pivot table as the field list and the dialogs edit it: pure operations
// on the four areas and the place of the Σ Values entry, and the patch from a table to a layout.

export type Area = 'filters' | 'cols' | 'rows' | 'values';
export type AxisArea = 'rows' | 'cols';
export type ValuesIn = 'rows' | 'columns';

export interface FieldRecord {
  field: number;
  [setting: string]: unknown;
}

export interface ValueRecord extends FieldRecord {
  func?: string;
  name?: string;
  showAs?: unknown;
  numberFormat?: string;
}

export interface PivotLayout {
  filters: FieldRecord[];
  rows: FieldRecord[];
  cols: FieldRecord[];
  values: ValueRecord[];
  valuesIn: ValuesIn;
  /** Σ Values among the entries of its area, or null for the end. */
  valuesPosition: number | null;
}

export type AreaEntry = { kind: 'field'; field: number } | { kind: 'values' } | { kind: 'data'; index: number; field: number };

/** The parts of a pivot table definition the layout reads. */
export interface PivotTableDef {
  filters?: FieldRecord[];
  rows?: FieldRecord[];
  cols?: FieldRecord[];
  values?: ValueRecord[];
  options?: Record<string, unknown> & { valuesIn?: ValuesIn; valuesPosition?: number | null };
}

export const SUMMARY_FUNCTIONS = ['sum', 'count', 'average', 'max', 'min', 'product', 'countNums', 'stdDev', 'stdDevP', 'var', 'varP'] as const;
const FUNCTION_NAMES: Record<string, string> = {
  sum: 'Sum',
  count: 'Count',
  average: 'Average',
  max: 'Max',
  min: 'Min',
  product: 'Product',
  countNums: 'Count',
  stdDev: 'StdDev',
  stdDevP: 'StdDevp',
  var: 'Var',
  varP: 'Varp',
  distinctCount: 'Distinct Count',
};

export function layoutOf(table: PivotTableDef): PivotLayout {
  return {
    filters: table.filters ?? [],
    rows: table.rows ?? [],
    cols: table.cols ?? [],
    values: table.values ?? [],
    valuesIn: table.options?.valuesIn === 'rows' ? 'rows' : 'columns',
    valuesPosition: table.options?.valuesPosition ?? null,
  };
}

const areaOfValues = (layout: PivotLayout): AxisArea => (layout.valuesIn === 'rows' ? 'rows' : 'cols');
const sigmaShown = (layout: PivotLayout) => layout.values.length >= 2;

type AxisItem = { kind: 'field'; record: FieldRecord } | { kind: 'values' };

function axisItems(layout: PivotLayout, area: AxisArea): AxisItem[] {
  const items: AxisItem[] = layout[area].map((record) => ({ kind: 'field', record }));
  if (sigmaShown(layout) && areaOfValues(layout) === area) {
    const at = layout.valuesPosition === null ? items.length : Math.min(Math.max(0, layout.valuesPosition), items.length);
    items.splice(at, 0, { kind: 'values' });
  }
  return items;
}

/** The layout with an axis rebuilt from its items; Σ Values among them sets where values show. */
function withAxis(layout: PivotLayout, area: AxisArea, items: AxisItem[]): PivotLayout {
  const next: PivotLayout = { ...layout, [area]: items.flatMap((item) => (item.kind === 'field' ? [item.record] : [])) };
  const sigma = items.findIndex((item) => item.kind === 'values');
  if (sigma >= 0) {
    next.valuesIn = area === 'rows' ? 'rows' : 'columns';
    next.valuesPosition = sigma === items.length - 1 ? null : sigma;
  }
  return next;
}

export function areaEntries(layout: PivotLayout, area: Area): AreaEntry[] {
  if (area === 'values') return layout.values.map((value, index) => ({ kind: 'data', index, field: value.field }));
  if (area === 'filters') return layout.filters.map((record) => ({ kind: 'field', field: record.field }));
  return axisItems(layout, area).map((item) => (item.kind === 'values' ? { kind: 'values' } : { kind: 'field', field: item.record.field }));
}

export function fieldUsed(layout: PivotLayout, field: number): boolean {
  return [layout.filters, layout.rows, layout.cols, layout.values].some((list) => list.some((record) => record.field === field));
}

/** The layout without a field in rows, columns and filters, Σ Values kept in its place among what remains. */
function removeFromAxes(layout: PivotLayout, field: number): PivotLayout {
  let next: PivotLayout = { ...layout, filters: layout.filters.filter((r) => r.field !== field) };
  for (const area of ['rows', 'cols'] as const) {
    next = withAxis(next, area, axisItems(next, area).filter((item) => item.kind === 'values' || item.record.field !== field));
  }
  return next;
}

function oldRecord(layout: PivotLayout, field: number): FieldRecord {
  return [...layout.rows, ...layout.cols, ...layout.filters].find((r) => r.field === field) ?? { field };
}

const insertAt = <T>(list: T[], index: number | null, item: T): T[] => {
  const copy = [...list];
  copy.splice(index === null ? copy.length : Math.min(Math.max(0, index), copy.length), 0, item);
  return copy;
};

/** Adds a field to an area at an index (null: the end); fields of other kinds than numbers and dates are counted as values. */
export function addField(layout: PivotLayout, field: number, area: Area, index: number | null, kind: string): PivotLayout {
  if (area === 'values') {
    const value: ValueRecord = kind === 'number' || kind === 'date' ? { field } : { field, func: 'count' };
    return { ...layout, values: insertAt(layout.values, index, value) };
  }
  const record = oldRecord(layout, field);
  const next = removeFromAxes(layout, field);
  if (area === 'filters') return { ...next, filters: insertAt(next.filters, index, record) };
  return withAxis(next, area, insertAt(axisItems(next, area), index, { kind: 'field', record } as AxisItem));
}

export function removeEntry(layout: PivotLayout, area: Area, index: number): PivotLayout {
  const entry = areaEntries(layout, area)[index];
  if (!entry || entry.kind === 'values') return layout;
  if (entry.kind === 'data') return { ...layout, values: layout.values.filter((_, i) => i !== entry.index) };
  return removeFromAxes(layout, entry.field);
}

/** Moves the entry at an index of one area to an index of another (or the same) area; null is the end. */
export function moveEntry(layout: PivotLayout, from: Area, index: number, to: Area, at: number | null, kindOf: (field: number) => string): PivotLayout {
  const entry = areaEntries(layout, from)[index];
  if (!entry) return layout;
  if (entry.kind === 'values') {
    if (to !== 'rows' && to !== 'cols') return layout;
    const rest: AxisItem[] = axisItems(layout, from as AxisArea).filter((item) => item.kind !== 'values');
    const sigma: AxisItem = { kind: 'values' };
    if (from === to) return withAxis(layout, to, insertAt(rest, at !== null && at > index ? at - 1 : at, sigma));
    const left = { ...layout, [from]: rest.flatMap((item) => (item.kind === 'field' ? [item.record] : [])) };
    return withAxis(left, to, insertAt(layout[to].map((record): AxisItem => ({ kind: 'field', record })), at, sigma));
  }
  if (from === to) {
    const place = at === null ? null : at > index ? at - 1 : at;
    if (from === 'values' || from === 'filters') {
      const list = [...layout[from]];
      const [moved] = list.splice(index, 1);
      return { ...layout, [from]: insertAt(list, place, moved) };
    }
    const items = axisItems(layout, from);
    const [moved] = items.splice(index, 1);
    return withAxis(layout, from, insertAt(items, place, moved));
  }
  if (entry.kind === 'data') {
    const without = { ...layout, values: layout.values.filter((_, i) => i !== entry.index) };
    return addField(without, entry.field, to, at, kindOf(entry.field));
  }
  if (to === 'values') return addField(removeFromAxes(layout, entry.field), entry.field, 'values', at, kindOf(entry.field));
  return addField(layout, entry.field, to, at, kindOf(entry.field));
}

/** The field list's check box: an unused field goes to values (numbers) or rows; a used one leaves every area. */
export function toggleField(layout: PivotLayout, field: number, kind: string): PivotLayout {
  if (!fieldUsed(layout, field)) return addField(layout, field, kind === 'number' ? 'values' : 'rows', null, kind);
  const next = removeFromAxes(layout, field);
  return { ...next, values: next.values.filter((v) => v.field !== field) };
}

/** JSON with object keys sorted, so that equal records compare equal. */
export function canonicalJson(value: unknown): string {
  return JSON.stringify(value, (_key, v: unknown) =>
    v && typeof v === 'object' && !Array.isArray(v) ? Object.fromEntries(Object.entries(v as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) : v,
  );
}

/** What an updatePivot sends to turn the table into the layout, or null when nothing differs. */
export function layoutPatch(table: PivotTableDef, layout: PivotLayout): Record<string, unknown> | null {
  const current = layoutOf(table);
  const patch: Record<string, unknown> = {};
  for (const area of ['rows', 'cols', 'filters', 'values'] as const) {
    if (canonicalJson(current[area]) !== canonicalJson(layout[area])) patch[area] = layout[area];
  }
  if (current.valuesIn !== layout.valuesIn || current.valuesPosition !== layout.valuesPosition) {
    const options: Record<string, unknown> = { ...table.options, valuesIn: layout.valuesIn };
    if (layout.valuesPosition === null) delete options.valuesPosition;
    else options.valuesPosition = layout.valuesPosition;
    patch.options = options;
  }
  return Object.keys(patch).length ? patch : null;
}

/** A value field's caption: its own name, else the function's name and the field's. */
export function defaultCaption(value: ValueRecord, fieldName: string): string {
  if (value.name) return value.name;
  return `${FUNCTION_NAMES[value.func ?? 'sum'] ?? value.func} of ${fieldName}`;
}

/** A value field as the Value Field Settings dialog writes it: defaults left out. */
export function valueField(field: number, func: string, name: string, fieldName: string, showAs: unknown, numberFormat?: string): ValueRecord {
  const value: ValueRecord = { field };
  if (func !== 'sum') value.func = func;
  const trimmed = name.trim();
  if (trimmed !== '' && trimmed !== defaultCaption({ field, func }, fieldName)) value.name = trimmed;
  if (showAs && (showAs as { kind?: string }).kind !== 'normal') value.showAs = showAs;
  if (numberFormat) value.numberFormat = numberFormat;
  return value;
}

/** The show-as kinds in the order the Value Field Settings dialog lists them. */
export const SHOW_AS_KINDS = [
  'normal',
  'percentOfTotal',
  'percentOfColumn',
  'percentOfRow',
  'percentOf',
  'percentOfParent',
  'percentOfParentColumn',
  'percentOfParentTotal',
  'differenceFrom',
  'percentDifferenceFrom',
  'runningTotal',
  'percentRunningTotal',
  'rankAscending',
  'rank',
  'index',
] as const;
const NEEDS_BASE_FIELD = new Set(['differenceFrom', 'runningTotal', 'rank', 'percentOf', 'percentOfParentTotal', 'percentDifferenceFrom', 'percentRunningTotal', 'rankAscending']);
const NEEDS_BASE_ITEM = new Set(['differenceFrom', 'percentOf', 'percentDifferenceFrom']);

export const showAsNeedsField = (kind: string) => NEEDS_BASE_FIELD.has(kind);
export const showAsNeedsItem = (kind: string) => NEEDS_BASE_ITEM.has(kind);

/** A base item as the dialog picks it: "previous", "next" or an item's index. */
export type BaseItemChoice = 'previous' | 'next' | number;

/** The show-as record of a kind, or null while a base field or base item it needs is missing. */
export function showAsSetting(kind: string, baseField: number | null, baseItem: BaseItemChoice | null): Record<string, unknown> | null {
  if (!NEEDS_BASE_FIELD.has(kind)) return { kind };
  if (baseField === null) return null;
  if (!NEEDS_BASE_ITEM.has(kind)) return { kind, baseField };
  if (baseItem === null) return null;
  return { kind, baseField, baseItem: typeof baseItem === 'number' ? { kind: 'item', item: baseItem } : { kind: baseItem } };
}
