// The drop-down of a filter column (sorting, text or number filters, a searchable value list with a
// date tree), and the custom and top-10 filter dialogs it opens.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { columnLetters } from '../../grid/geometry';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import {
  checkedForFilter,
  columnFilter,
  mostlyNumbers,
  CUSTOM_DIALOG_OPS,
  customDialogState,
  customFilter,
  dateGroupsFilter,
  dateTree,
  dynamicFilter,
  NUMBER_FILTER_OPS,
  searchValues,
  selectAllState,
  setAll,
  TEXT_FILTER_OPS,
  top10Filter,
  valuesFilter,
  type AutoFilter,
  type ColumnFilter,
  type CustomDialogState,
  type FilterValue,
} from '../../store/filterModel';
import { autoFilterOf, setColumnFilter, sortFilterColumn, sortRangeColumnBy } from '../../store/sortFilterOps';
import { dataRows } from '../../store/tableLooks';
import type { SortOn } from '../../store/sortModel';
import type { Color } from '../../client/protocolRecords';
import { buttonClass, Dialog, FloatingPanel, OkCancel, primaryClass } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

/** The most values the list shows; the rest are left out with a note. */
export const FILTER_LIST_MAX = 10_000;
/** The most values the custom filter's fields suggest. */
const SUGGESTIONS_MAX = 1_000;
const ROW_HEIGHT = 22;
const LIST_HEIGHT = 220;
const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

/**
 * What a filter drop-down acts on: the sheet's AutoFilter, or a table's own filter when it was
 * opened from that table's header (the dialog's `table`).
 */
interface FilterTarget {
  filter: AutoFilter | null;
  values(col: number): Promise<unknown[]>;
  apply(col: number, filter: ColumnFilter | null): Promise<boolean>;
  sort(col: number, ascending: boolean): Promise<boolean>;
  sortBy(col: number, sortOn: SortOn): Promise<boolean>;
}

function filterTarget(store: AppStore, table: unknown): FilterTarget {
  const sheet = store.getState().activeSheet;
  const entry = typeof table === 'number' ? store.tables.get(table) : undefined;
  if (typeof table === 'number') {
    const filter = store.tables.filters(sheet).find((found) => found.table.id === table)?.filter ?? null;
    return {
      filter: filter as AutoFilter | null,
      values: (col) => store.client.tableFilterValues(table, col),
      apply: (col, next) => store.tables.setFilter(table, col, next),
      sort: (col, ascending) => store.tables.sortColumn(table, col, ascending),
      sortBy: async (col, sortOn) => {
        if (!entry) return false;
        const { first, last } = dataRows(entry.table);
        return sortRangeColumnBy(store, { r0: first, c0: entry.table.c0, r1: last, c1: entry.table.c1 }, col, sortOn, false);
      },
    };
  }
  const filter = autoFilterOf(store);
  return {
    filter,
    values: (col) => store.client.filterValues(sheet, col),
    apply: (col, next) => setColumnFilter(store, col, next),
    sort: (col, ascending) => sortFilterColumn(store, col, ascending),
    sortBy: async (col, sortOn) => (filter ? sortRangeColumnBy(store, { r0: filter.r0, c0: filter.c0, r1: filter.r1, c1: filter.c1 }, col, sortOn, true) : false),
  };
}

/** A column's name in the filter dialogs: its header's text, else its letters. */
function columnName(store: AppStore, target: FilterTarget, col: number): string {
  const header = target.filter ? store.cellAt(target.filter.r0, col)?.display : undefined;
  return header || columnLetters(col);
}

/** A column's distinct values from the core, asked once per opening: null until they arrive, at most the first 10,000. */
function useColumnValues(store: AppStore, target: FilterTarget, col: number): { values: FilterValue[] | null; more: boolean } {
  const [found, setFound] = useState<{ values: FilterValue[] | null; more: boolean }>({ values: null, more: false });
  useEffect(() => {
    let live = true;
    target.values(col).then(
      (list) => live && setFound({ values: (list as FilterValue[]).slice(0, FILTER_LIST_MAX), more: list.length > FILTER_LIST_MAX }),
      (error) => {
        if (!live) return;
        store.pushError(error);
        setFound({ values: [], more: false });
      },
    );
    return () => {
      live = false;
    };
  }, [store, col]);
  return found;
}

interface ColumnLooks {
  fills: (Color | null)[];
  fonts: (Color | null)[];
  icons: [string, number][];
}

/** The fills, font colours and icons of the filter column's data, for sorting and filtering by colour. */
function useColumnLooks(store: AppStore, target: FilterTarget, col: number): ColumnLooks | null {
  const [looks, setLooks] = useState<ColumnLooks | null>(null);
  useEffect(() => {
    const filter = target.filter;
    if (!filter || filter.r1 <= filter.r0) return;
    let live = true;
    store.client.lineColors(store.getState().activeSheet, { r0: filter.r0 + 1, c0: filter.c0, r1: filter.r1, c1: filter.c1 }, col).then(
      (found) => live && setLooks(found as ColumnLooks),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [store, col]);
  return looks;
}

/** The colour entries of a look list: each colour (or none) or icon with what sorting or filtering by it sends. */
function lookEntries(looks: ColumnLooks): { group: string; items: { key: string; label: string; swatch?: string; sortOn: SortOn; filter: ColumnFilter }[] }[] {
  const colorItems = (colors: (Color | null)[], font: boolean) =>
    colors.map((color) => {
      const hex = color?.kind === 'rgb' ? color.value : null;
      const sortOn: SortOn = color ? { type: font ? 'fontColor' : 'cellColor', color } : { type: font ? 'fontColor' : 'cellColor' };
      const filter: ColumnFilter = { kind: 'color', ...(color ? { color } : {}), ...(font ? { font: true } : {}) };
      return { key: `${font ? 'f' : 'c'}:${hex ?? 'none'}`, label: hex ? `#${hex}` : translate('norva.filter.none'), swatch: hex ? `#${hex}` : undefined, sortOn, filter };
    });
  const groups = [];
  if (looks.fills.length > 1) groups.push({ group: 'norva.sort.kind.cellColor', items: colorItems(looks.fills, false) });
  if (looks.fonts.length > 1) groups.push({ group: 'norva.sort.kind.fontColor', items: colorItems(looks.fonts, true) });
  if (looks.icons.length > 0) {
    groups.push({
      group: 'norva.sort.kind.icon',
      items: looks.icons.map(([set, icon]) => ({ key: `i:${set}:${icon}`, label: translate('norva.sort.iconN', { set, n: String(icon + 1) }), sortOn: { type: 'icon', set, icon } as SortOn, filter: { kind: 'icon', set, icon } as ColumnFilter })),
    });
  }
  return groups;
}

/** A visible row of the value list: a plain value, or a year, month or day of the date tree. */
interface ListRow {
  key: string;
  label: string;
  count?: number;
  depth: number;
  displays: string[];
  /** Expandable tree nodes carry their expanded state. */
  open?: boolean;
}

function listRows(values: FilterValue[], searching: boolean, expanded: ReadonlySet<string>): ListRow[] {
  const label = (value: FilterValue) => (value.display === '' ? translate('norva.filter.blanks') : value.display);
  if (searching || !values.some((value) => value.date)) return values.map((value) => ({ key: `v:${value.display}`, label: label(value), count: value.count, depth: 0, displays: [value.display] }));
  const tree = dateTree(values);
  const rows: ListRow[] = [];
  for (const y of tree.years) {
    const yKey = `y:${y.year}`;
    rows.push({ key: yKey, label: String(y.year), depth: 0, displays: y.months.flatMap((m) => m.days.flatMap((d) => d.displays)), open: expanded.has(yKey) });
    if (!expanded.has(yKey)) continue;
    for (const m of y.months) {
      const mKey = `${yKey}:${m.month}`;
      rows.push({ key: mKey, label: translate(`norva.filter.month.${m.month}`), depth: 1, displays: m.days.flatMap((d) => d.displays), open: expanded.has(mKey) });
      if (!expanded.has(mKey)) continue;
      for (const d of m.days) rows.push({ key: `${mKey}:${d.day}`, label: String(d.day).padStart(2, '0'), depth: 2, displays: d.displays });
    }
  }
  for (const value of tree.others) rows.push({ key: `v:${value.display}`, label: label(value), count: value.count, depth: 0, displays: [value.display] });
  return rows;
}

function TriState(props: { state: 'none' | 'all' | 'some'; label: string; onChange: (on: boolean) => void }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = props.state === 'some';
  }, [props.state]);
  return <input ref={ref} type="checkbox" aria-label={props.label} checked={props.state === 'all'} onChange={(event) => props.onChange(event.target.checked)} />;
}

export function FilterMenuDialog({ store, dialog, close }: FeatureDialogProps) {
  const col = dialog.col as number;
  const target = useMemo(() => filterTarget(store, dialog.table), [store, dialog.table]);
  const filter = columnFilter(target.filter, col);
  const name = columnName(store, target, col);
  const [checked, setChecked] = useState<Set<string>>(new Set());
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [scrollTop, setScrollTop] = useState(0);
  const [presets, setPresets] = useState(false);
  const [byColor, setByColor] = useState<'sort' | 'filter' | null>(null);
  const looks = useColumnLooks(store, target, col);
  const lookGroups = looks ? lookEntries(looks) : [];
  const searchField = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => searchField.current?.focus(), [dialog.x, dialog.y]);
  const { values, more } = useColumnValues(store, target, col);
  useEffect(() => {
    // The ticks start from the filter as it was when the list arrived.
    if (values) setChecked(checkedForFilter(values, filter));
  }, [values]);
  const shown = useMemo(() => (values ? searchValues(values, search) : []), [values, search]);
  const rows = useMemo(() => listRows(shown, search !== '', expanded), [shown, search, expanded]);
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - 5);
  const visible = rows.slice(first, first + Math.ceil(LIST_HEIGHT / ROW_HEIGHT) + 10);
  const apply = async (next: ColumnFilter | null) => {
    close();
    await target.apply(col, next);
  };
  const onOk = () => {
    if (!values) return;
    const dated = search === '' && values.some((value) => value.date);
    const built = dated ? dateGroupsFilter(values, checked) : valuesFilter(values, checked, search);
    if (built === undefined) return;
    if (built === null && !filter) return close();
    void apply(built);
  };
  const numbers = target.filter ? mostlyNumbers(store.cache(store.getState().activeSheet).cells, { ...target.filter, r0: target.filter.r0 + 1 }, col) : false;
  const ops = numbers ? NUMBER_FILTER_OPS : TEXT_FILTER_OPS;
  const title = `${translate('norva.filter.panel')}: ${name}`;
  return (
    <FloatingPanel at={{ x: Number(dialog.x ?? 0), y: Number(dialog.y ?? 0) }} label={title} testId="filter-menu" close={close}>
      {[true, false].map((ascending) => (
        <button
          key={String(ascending)}
          type="button"
          className="px-2 py-0.5 text-left hover:bg-ui-hover"
          onClick={() => {
            close();
            void target.sort(col, ascending);
          }}
        >
          {translate(ascending ? 'norva.sortAsc' : 'norva.sortDesc')}
        </button>
      ))}
      <button type="button" className="px-2 py-0.5 text-left hover:bg-ui-hover disabled:opacity-50" disabled={!filter} onClick={() => void apply(null)}>
        {translate('norva.filter.clearFrom', { col: name })}
      </button>
      {lookGroups.length > 0 &&
        (['sort', 'filter'] as const).map((use) => (
          <div key={use} className="flex flex-col">
            <button type="button" className="px-2 py-0.5 text-left hover:bg-ui-hover" aria-expanded={byColor === use} onClick={() => setByColor(byColor === use ? null : use)}>
              {`${translate(use === 'sort' ? 'norva.filter.sortByColor' : 'norva.filter.filterByColor')} ›`}
            </button>
            {byColor === use && (
              <div role="menu" aria-label={translate(use === 'sort' ? 'norva.filter.sortByColor' : 'norva.filter.filterByColor')} className="ml-3 flex flex-col border-l border-ui-border">
                {lookGroups.map((group) => (
                  <div key={group.group} className="flex flex-col">
                    <span className="px-2 pt-1 text-[11px] font-semibold text-ui-muted">{translate(group.group)}</span>
                    {group.items.map((item) => (
                      <button
                        key={item.key}
                        type="button"
                        role="menuitem"
                        className="flex items-center gap-2 px-2 py-0.5 text-left hover:bg-ui-hover"
                        onClick={() => {
                          if (use === 'filter') return void apply(item.filter);
                          close();
                          void target.sortBy(col, item.sortOn);
                        }}
                      >
                        <span aria-hidden className="inline-block h-3 w-4 border border-ui-border" style={{ background: item.swatch }} />
                        {item.label}
                      </button>
                    ))}
                  </div>
                ))}
              </div>
            )}
          </div>
        ))}
      <button type="button" className="px-2 py-0.5 text-left hover:bg-ui-hover" aria-expanded={presets} onClick={() => setPresets(!presets)}>
        {`${translate(numbers ? 'norva.filter.numberFilters' : 'norva.filter.textFilters')} ›`}
      </button>
      {presets && (
        <div role="menu" aria-label={translate(numbers ? 'norva.filter.numberFilters' : 'norva.filter.textFilters')} className="ml-3 flex flex-col border-l border-ui-border">
          {ops.map((op) => (
            <button key={op} type="button" role="menuitem" className="px-2 py-0.5 text-left hover:bg-ui-hover" onClick={() => store.openDialog({ kind: 'customFilter', col, op, table: dialog.table })}>
              {translate(`norva.filter.preset.${op}`)}
            </button>
          ))}
          {numbers && (
            <>
              <button type="button" role="menuitem" className="px-2 py-0.5 text-left hover:bg-ui-hover" onClick={() => store.openDialog({ kind: 'top10', col, table: dialog.table })}>
                {translate('norva.filter.top10')}
              </button>
              {(['aboveAverage', 'belowAverage'] as const).map((which) => (
                <button key={which} type="button" role="menuitem" className="px-2 py-0.5 text-left hover:bg-ui-hover" onClick={() => void apply(dynamicFilter(which))}>
                  {translate(`norva.filter.${which}`)}
                </button>
              ))}
            </>
          )}
        </div>
      )}
      <input
        ref={searchField}
        type="search"
        autoComplete="off"
        aria-label={translate('norva.filter.search')}
        placeholder={translate('norva.filter.search')}
        className={fieldClass}
        value={search}
        onChange={(event) => {
          setSearch(event.target.value);
          setScrollTop(0);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            onOk();
          }
        }}
      />
      <div aria-label={translate('norva.filter.values')} className="border border-ui-border">
        {values === null ? (
          <p className="p-2 text-ui-muted">{translate('norva.filter.loading')}</p>
        ) : (
          <>
            <label className="flex items-center gap-1 px-1">
              <TriState
                state={selectAllState(shown, checked)}
                label={translate(search ? 'norva.filter.selectAllResults' : 'norva.filter.selectAll')}
                onChange={(on) => setChecked(setAll(shown, checked, on))}
              />
              {translate(search ? 'norva.filter.selectAllResults' : 'norva.filter.selectAll')}
            </label>
            <div role="tree" data-testid="filter-values" className="overflow-auto" style={{ height: LIST_HEIGHT }} onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
              <div style={{ height: rows.length * ROW_HEIGHT, position: 'relative' }}>
                {visible.map((row, index) => {
                  const state = selectAllState(
                    row.displays.map((display) => ({ display })),
                    checked,
                  );
                  return (
                    <div
                      key={row.key}
                      role="treeitem"
                      aria-level={row.depth + 1}
                      aria-expanded={row.open}
                      className="absolute flex w-full items-center gap-1 whitespace-nowrap px-1"
                      style={{ top: (first + index) * ROW_HEIGHT, height: ROW_HEIGHT, paddingLeft: 4 + row.depth * 16 }}
                    >
                      {row.open !== undefined && (
                        <button
                          type="button"
                          className="w-4"
                          aria-label={`${row.open ? '−' : '+'} ${row.label}`}
                          onClick={() => {
                            const next = new Set(expanded);
                            if (!next.delete(row.key)) next.add(row.key);
                            setExpanded(next);
                          }}
                        >
                          {row.open ? '−' : '+'}
                        </button>
                      )}
                      <label className="flex items-center gap-1">
                        <TriState state={state} label={row.label} onChange={(on) => setChecked(setAll(row.displays.map((display) => ({ display })), checked, on))} />
                        {row.label}
                      </label>
                      {row.count !== undefined && <span className="ml-auto pr-1 text-ui-muted">{row.count}</span>}
                    </div>
                  );
                })}
              </div>
            </div>
            {more && <p className="px-1 text-ui-muted">{translate('norva.filter.notAll')}</p>}
          </>
        )}
      </div>
      <div className="flex justify-end gap-2">
        <button type="button" className={primaryClass} disabled={values === null} onClick={onOk}>
          {translate('common.ok')}
        </button>
        <button type="button" className={buttonClass} onClick={close}>
          {translate('common.cancel')}
        </button>
      </div>
    </FloatingPanel>
  );
}

export function CustomFilterDialog({ store, dialog, close }: FeatureDialogProps) {
  const col = dialog.col as number;
  const target = useMemo(() => filterTarget(store, dialog.table), [store, dialog.table]);
  const [state, setState] = useState<CustomDialogState>(() => customDialogState(String(dialog.op ?? 'eq'), columnFilter(target.filter, col)));
  const { values } = useColumnValues(store, target, col);
  const suggestions = useMemo(() => (values ?? []).map((value) => value.display).filter((text) => text !== '').slice(0, SUGGESTIONS_MAX), [values]);
  const change = (changes: Partial<CustomDialogState>) => setState({ ...state, ...changes });
  const opLabel = (op: string) => translate(`norva.filter.op.${op}`);
  const listId = `vl-filter-suggest-${col}`;
  const showRows = translate('norva.filter.first', { col: columnName(store, target, col) });
  return (
    <Dialog open title={translate('norva.filter.customTitle')} onClose={close} testId="custom-filter">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void target.apply(col, customFilter(state));
        }}
      >
        <p>{showRows}</p>
        <datalist id={listId}>
          {suggestions.map((text) => (
            <option key={text} value={text} />
          ))}
        </datalist>
        <div className="flex gap-2">
          <select aria-label={showRows} className={fieldClass} value={state.op1} onChange={(event) => change({ op1: event.target.value })}>
            {CUSTOM_DIALOG_OPS.map((op) => (
              <option key={op} value={op}>
                {opLabel(op)}
              </option>
            ))}
          </select>
          <input aria-label={translate('norva.filter.value')} list={listId} className={`${fieldClass} flex-1`} value={state.value1} onChange={(event) => change({ value1: event.target.value })} />
        </div>
        <div className="flex gap-4">
          {[true, false].map((and) => (
            <label key={String(and)} className="flex items-center gap-1">
              <input type="radio" name="filter-join" checked={state.and === and} onChange={() => change({ and })} />
              {translate(and ? 'norva.filter.and' : 'norva.filter.or')}
            </label>
          ))}
        </div>
        <div className="flex gap-2">
          <select aria-label={translate('norva.filter.second')} className={fieldClass} value={state.op2 ?? ''} onChange={(event) => change({ op2: event.target.value || null })}>
            <option value="">{translate('norva.filter.noOp')}</option>
            {CUSTOM_DIALOG_OPS.map((op) => (
              <option key={op} value={op}>
                {opLabel(op)}
              </option>
            ))}
          </select>
          <input
            aria-label={`${translate('norva.filter.second')} ${translate('norva.filter.value')}`}
            list={listId}
            disabled={!state.op2}
            className={`${fieldClass} flex-1`}
            value={state.value2}
            onChange={(event) => change({ value2: event.target.value })}
          />
        </div>
        <p className="text-ui-muted">{translate('norva.filter.wildcards')}</p>
        <OkCancel onCancel={close} />
      </form>
    </Dialog>
  );
}

export function Top10Dialog({ store, dialog, close }: FeatureDialogProps) {
  const col = dialog.col as number;
  const [top, setTop] = useState(true);
  const [count, setCount] = useState('10');
  const [percent, setPercent] = useState(false);
  const built = /^\s*\d+\s*$/.test(count) ? top10Filter(top, percent, Number(count)) : null;
  return (
    <Dialog open title={translate('norva.filter.top10Title')} onClose={close} testId="top10">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!built) {
            store.pushError(translate('norva.filter.top10Invalid'));
            return;
          }
          close();
          void filterTarget(store, dialog.table).apply(col, built);
        }}
      >
        <p className="mb-2">{translate('norva.filter.showRows')}</p>
        <div className="mb-3 flex gap-2">
          <select aria-label={translate('norva.filter.top')} className={fieldClass} value={top ? 'top' : 'bottom'} onChange={(event) => setTop(event.target.value === 'top')}>
            <option value="top">{translate('norva.filter.top')}</option>
            <option value="bottom">{translate('norva.filter.bottom')}</option>
          </select>
          <input aria-label={translate('norva.filter.value')} aria-invalid={!built} className={`${fieldClass} w-20`} value={count} onChange={(event) => setCount(event.target.value)} />
          <select aria-label={translate('norva.filter.items')} className={fieldClass} value={percent ? 'percent' : 'items'} onChange={(event) => setPercent(event.target.value === 'percent')}>
            <option value="items">{translate('norva.filter.items')}</option>
            <option value="percent">{translate('norva.filter.percent')}</option>
          </select>
        </div>
        <OkCancel onCancel={close} />
      </form>
    </Dialog>
  );
}
