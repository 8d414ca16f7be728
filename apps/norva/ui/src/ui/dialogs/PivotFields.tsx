// The dialogs of one pivot field: its filter panel (opened from a field button of the grid), the
// label, date, value and top-10 rules, sorting, grouping and the field's settings.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { translate } from '../../i18n/i18n';
import {
  DATE_OPS,
  fieldFiltered,
  filterRule,
  GROUP_UNITS,
  groupPayload,
  hiddenItems,
  LABEL_OPS,
  pageSelection,
  serialToIso,
  sortSetting,
  VALUE_OPS,
  withFilter,
  type GroupUnit,
  type RuleKind,
} from '../../store/pivotFieldOps';
import { defaultCaption, SUMMARY_FUNCTIONS, type FieldRecord } from '../../store/pivotLayout';
import type { DropTarget, PivotInfo, PivotItem } from '../../store/pivots';
import { Dialog, FloatingPanel, OkCancel } from '../kit';
import { ItemOrderList, type OrderedItem } from './PivotItemOrder';
import { usePivotItems } from './Pivots';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const menuClass = 'px-2 py-0.5 text-left hover:bg-ui-hover disabled:opacity-50';

/** The record of a row, column or filter field, and which of them holds it. */
function fieldRecord(info: PivotInfo, field: number): { area: 'rows' | 'cols' | 'filters'; record: FieldRecord } | null {
  for (const area of ['rows', 'cols', 'filters'] as const) {
    const record = info.table[area]?.find((r) => r.field === field);
    if (record) return { area, record };
  }
  return null;
}

const captionsOf = (info: PivotInfo) => (info.table.values ?? []).map((v, i) => info.captions?.[i] ?? defaultCaption(v, info.fields[v.field]?.name ?? ''));

/** The numeric value of an item as the core lists it ({t: "number", v}), or null. */
function itemNumber(item: PivotItem): number | null {
  const value = item.value as { t?: string; v?: unknown } | undefined;
  return value?.t === 'number' && typeof value.v === 'number' ? value.v : null;
}

export function Radio(props: { name: string; checked: boolean; onChange: () => void; children: ReactNode }) {
  return (
    <label className="flex items-center gap-2">
      <input type="radio" name={props.name} checked={props.checked} onChange={props.onChange} />
      {props.children}
    </label>
  );
}

function Check(props: { label: string; checked: boolean; disabled?: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="flex items-center gap-2">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(event) => props.onChange(event.target.checked)} />
      {props.label}
    </label>
  );
}

/** The panel of a field button: sorting, rule filters and the item list of a row, column or page field. */
export function PivotFilterPanel({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const target = dialog.target as DropTarget;
  const info = store.pivots.info(id);
  const axisFields = target.kind === 'axis' ? (info?.table[target.axis] ?? []).map((r) => r.field) : [];
  const [field, setField] = useState<number>(target.kind === 'axis' ? (axisFields[0] ?? -1) : target.field);
  const items = usePivotItems(store, id, field >= 0 ? field : null);
  const [checked, setChecked] = useState<Set<number>>(new Set());
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<'label' | 'value' | null>(null);
  const held = info ? fieldRecord(info, field) : null;
  const page = held?.area === 'filters';
  const selected = held?.record.selected as { kind?: string; items?: number[] } | undefined;
  const [multiple, setMultiple] = useState(!page || (selected?.items?.length ?? 0) !== 1);
  const [single, setSingle] = useState<number | null>(selected?.kind === 'items' && selected.items?.length === 1 ? selected.items[0] : null);
  useEffect(() => {
    if (items) setChecked(new Set(items.filter((item) => item.checked).map((item) => item.index)));
  }, [items]);
  const needle = search.trim().toLowerCase();
  const shown = useMemo(() => (items ?? []).filter((item) => needle === '' || item.label.toLowerCase().includes(needle)), [items, needle]);
  if (!info || !held) return null;
  const name = info.fields[field]?.name ?? '';
  const described = info.fields[field];
  const dated = described?.kind === 'date' && !described.group;
  const captions = captionsOf(info);
  const ruleKind = (held.record.filter as { kind?: string } | undefined)?.kind;
  const pivots = store.pivots;
  const done = (run: () => Promise<unknown>) => {
    close();
    void run();
  };
  const openRule = (kind: RuleKind, op: string) => {
    close();
    store.openDialog({ kind: 'pivotFilterRule', id, field, rule: kind, op });
  };
  const allShown = shown.length > 0 && shown.every((item) => checked.has(item.index));
  const someShown = shown.some((item) => checked.has(item.index));
  const onOk = () => {
    if (!items) return;
    if (page) {
      const selection = multiple ? (pageSelection(items, checked)?.items ?? null) : single === null ? null : [single];
      return done(() => pivots.setPageFilter(id, field, selection));
    }
    const hidden = hiddenItems(items, checked, search);
    if (hidden === null) return;
    done(() => pivots.updateField(id, field, (record) => {
      const next = { ...record };
      if (hidden.length) next.hiddenItems = hidden;
      else delete next.hiddenItems;
      return next;
    }));
  };
  const ruleMenu = (kind: 'label' | 'value') => {
    const ruleOf = kind === 'label' ? (dated ? 'date' : 'label') : 'value';
    const ops = ruleOf === 'date' ? DATE_OPS : ruleOf === 'label' ? LABEL_OPS : VALUE_OPS;
    return (
      <div role="menu" aria-label={translate(kind === 'label' ? (dated ? 'norva.pivot.dateFilters' : 'norva.pivot.labelFilters') : 'norva.pivot.valueFilters')} className="ml-3 flex flex-col border-l border-ui-border">
        <button type="button" role="menuitem" className={menuClass} disabled={!(ruleKind === ruleOf || (kind === 'value' && ruleKind === 'top'))} onClick={() => done(() => pivots.updateField(id, field, (r) => withFilter(r, null)))}>
          {translate('norva.pivot.clearFilter')}
        </button>
        {ops.map((op) => (
          <button key={op} type="button" role="menuitem" className={menuClass} onClick={() => openRule(ruleOf, op)}>
            {`${translate(`norva.pivot.${ruleOf === 'value' ? 'valueOp' : ruleOf === 'date' ? 'dateOp' : 'labelOp'}.${op}`)}…`}
          </button>
        ))}
        {kind === 'value' && (
          <button type="button" role="menuitem" className={menuClass} onClick={() => openRule('top', 'top')}>
            {translate('norva.pivot.top10')}
          </button>
        )}
      </div>
    );
  };
  const title = translate('norva.pivot.filterPanel', { field: name });
  return (
    <FloatingPanel at={{ x: Number(dialog.x ?? 0), y: Number(dialog.y ?? 0) }} label={title} testId="pivot-filter" close={close} relayout={items}>
      {axisFields.length > 1 && (
        <label className="flex items-center gap-2">
          {translate('norva.pivot.selectField')}
          <select className={fieldClass} value={field} onChange={(event) => setField(Number(event.target.value))}>
            {axisFields.map((f) => (
              <option key={f} value={f}>
                {info.fields[f]?.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {!page && (
        <>
          {(['ascending', 'descending'] as const).map((order) => (
            <button key={order} type="button" className={menuClass} onClick={() => done(() => pivots.updateField(id, field, (r) => ({ ...r, sort: sortSetting(r, order, null) })))}>
              {translate(order === 'ascending' ? 'norva.sortAsc' : 'norva.sortDesc')}
            </button>
          ))}
          <button
            type="button"
            className={menuClass}
            onClick={() => {
              close();
              store.openDialog({ kind: 'pivotSort', id, field });
            }}
          >
            {translate('norva.pivot.moreSort')}
          </button>
          <button type="button" className={menuClass} disabled={!fieldFiltered(held.record)} onClick={() => done(() => pivots.updateField(id, field, (r) => withFilter({ ...r, hiddenItems: [] }, null)))}>
            {translate('norva.filter.clearFrom', { col: name })}
          </button>
          {(['label', 'value'] as const).map((kind) => (
            <div key={kind} className="flex flex-col">
              <button type="button" className={menuClass} aria-expanded={open === kind} disabled={kind === 'value' && captions.length === 0} onClick={() => setOpen(open === kind ? null : kind)}>
                {`${(kind === 'label' ? ruleKind === 'label' || ruleKind === 'date' : ruleKind === 'value' || ruleKind === 'top') ? '✓ ' : ''}${translate(kind === 'value' ? 'norva.pivot.valueFilters' : dated ? 'norva.pivot.dateFilters' : 'norva.pivot.labelFilters')} ›`}
              </button>
              {open === kind && ruleMenu(kind)}
            </div>
          ))}
        </>
      )}
      {page && <Check label={translate('norva.pivot.selectMultiple')} checked={multiple} onChange={setMultiple} />}
      <input className={fieldClass} aria-label={translate('norva.filter.search')} placeholder={translate('norva.filter.search')} value={search} onChange={(event) => setSearch(event.target.value)} />
      <div role="group" aria-label={name} className="flex max-h-56 flex-col overflow-auto border border-ui-border p-1">
        {!items && <span>{translate('norva.filter.loading')}</span>}
        {items && page && !multiple && (
          <>
            <Radio name="pivot-page" checked={single === null} onChange={() => setSingle(null)}>
              {translate('norva.pivot.all')}
            </Radio>
            {shown.map((item) => (
              <Radio key={item.index} name="pivot-page" checked={single === item.index} onChange={() => setSingle(item.index)}>
                <span className={item.hasData ? '' : 'text-ui-muted'}>{item.label}</span>
              </Radio>
            ))}
          </>
        )}
        {items && multiple && (
          <>
            <label className="flex items-center gap-2">
              <input
                type="checkbox"
                checked={allShown}
                ref={(box) => {
                  if (box) box.indeterminate = someShown && !allShown;
                }}
                onChange={() => {
                  const next = new Set(checked);
                  for (const item of shown) if (allShown) next.delete(item.index);
                  else next.add(item.index);
                  setChecked(next);
                }}
              />
              {translate(needle ? 'norva.filter.selectAllResults' : 'norva.filter.selectAll')}
            </label>
            {shown.map((item) => (
              <label key={item.index} className={`flex items-center gap-2 ${item.hasData ? '' : 'text-ui-muted'}`}>
                <input
                  type="checkbox"
                  checked={checked.has(item.index)}
                  onChange={() => {
                    const next = new Set(checked);
                    if (next.has(item.index)) next.delete(item.index);
                    else next.add(item.index);
                    setChecked(next);
                  }}
                />
                {item.label}
              </label>
            ))}
          </>
        )}
      </div>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onOk();
        }}
      >
        <OkCancel onCancel={close} okDisabled={!items || (!page && hiddenItems(items, checked, search) === null)} />
      </form>
    </FloatingPanel>
  );
}

/** A label, date, value or top-10 rule of a field. */
export function PivotFilterRuleDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const field = Number(dialog.field);
  const kind = dialog.rule as RuleKind;
  const info = store.pivots.info(id);
  const held = info ? fieldRecord(info, field) : null;
  const current = held?.record.filter as { kind?: string; op?: string; value?: unknown; value2?: unknown; data?: number; bottom?: boolean; count?: number; by?: string } | undefined;
  const same = current?.kind === kind;
  const shownValue = (value: unknown) => (value === undefined ? '' : kind === 'date' && typeof value === 'number' ? serialToIso(value) : String(value));
  const [op, setOp] = useState(String(dialog.op ?? 'equal'));
  const [value, setValue] = useState(same ? shownValue(kind === 'top' ? current?.count : current?.value) : kind === 'top' ? '10' : '');
  const [value2, setValue2] = useState(same ? shownValue(current?.value2) : '');
  const [data, setData] = useState(same ? (current?.data ?? 0) : 0);
  const [bottom, setBottom] = useState(same ? !!current?.bottom : false);
  const [by, setBy] = useState<'items' | 'percent' | 'sum'>(same && (current?.by === 'percent' || current?.by === 'sum') ? current.by : 'items');
  if (!info || !held) return null;
  const name = info.fields[field]?.name ?? '';
  const captions = captionsOf(info);
  const rule = filterRule({ kind, op, value, value2, data, bottom, by });
  const ops = kind === 'date' ? DATE_OPS : kind === 'label' ? LABEL_OPS : VALUE_OPS;
  const opKey = kind === 'date' ? 'dateOp' : kind === 'label' ? 'labelOp' : 'valueOp';
  const both = op === 'between' || op === 'notBetween';
  const dataChoice = (
    <select className={fieldClass} aria-label={translate('norva.pivot.valueField')} value={data} onChange={(event) => setData(Number(event.target.value))}>
      {captions.map((caption, index) => (
        <option key={index} value={index}>
          {caption}
        </option>
      ))}
    </select>
  );
  return (
    <Dialog open title={translate(`norva.pivot.ruleTitle.${kind}`, { field: name })} onClose={close} testId="pivot-filter-rule">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (!rule) return;
          close();
          void store.pivots.updateField(id, field, (record) => withFilter(record, rule));
        }}
      >
        {kind === 'top' ? (
          <div className="flex flex-wrap items-center gap-2">
            {translate('norva.pivot.ruleShowTop')}
            <select className={fieldClass} aria-label={translate('norva.pivot.topOrBottom')} value={bottom ? 'bottom' : 'top'} onChange={(event) => setBottom(event.target.value === 'bottom')}>
              <option value="top">{translate('norva.pivot.top')}</option>
              <option value="bottom">{translate('norva.pivot.bottom')}</option>
            </select>
            <input className={`${fieldClass} w-16`} aria-label={translate('norva.pivot.topCount')} value={value} onChange={(event) => setValue(event.target.value)} />
            <select className={fieldClass} aria-label={translate('norva.pivot.topBy')} value={by} onChange={(event) => setBy(event.target.value as typeof by)}>
              {(['items', 'percent', 'sum'] as const).map((b) => (
                <option key={b} value={b}>
                  {translate(`norva.pivot.topBy.${b}`)}
                </option>
              ))}
            </select>
            {translate('norva.pivot.topBy')}
            {dataChoice}
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            <span>{translate(kind === 'value' ? 'norva.pivot.ruleShowValue' : 'norva.pivot.ruleShowLabel')}</span>
            <div className="flex flex-wrap items-center gap-2">
              {kind === 'value' && dataChoice}
              <select className={fieldClass} aria-label={translate('norva.pivot.ruleOp')} value={op} onChange={(event) => setOp(event.target.value)}>
                {ops.map((o) => (
                  <option key={o} value={o}>
                    {translate(`norva.pivot.${opKey}.${o}`)}
                  </option>
                ))}
              </select>
              <input className={fieldClass} aria-label={translate('norva.pivot.ruleValue')} autoFocus placeholder={kind === 'date' ? 'yyyy-mm-dd' : undefined} value={value} onChange={(event) => setValue(event.target.value)} />
              {both && (
                <>
                  {translate('norva.pivot.and')}
                  <input className={fieldClass} aria-label={translate('norva.pivot.ruleValue2')} placeholder={kind === 'date' ? 'yyyy-mm-dd' : undefined} value={value2} onChange={(event) => setValue2(event.target.value)} />
                </>
              )}
            </div>
            {kind === 'label' && <p className="text-xs text-ui-muted">{translate('norva.pivot.wildcards')}</p>}
          </div>
        )}
        <OkCancel onCancel={close} okDisabled={!rule} />
      </form>
    </Dialog>
  );
}

/** Sort of a field: manual (its items dragged into order), or ascending or descending by its labels or a value. */
export function PivotSortDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const field = Number(dialog.field);
  const info = store.pivots.info(id);
  const held = info ? fieldRecord(info, field) : null;
  const sort = held?.record.sort as { kind?: string; data?: number; descending?: boolean } | undefined;
  const initial = sort?.kind === 'manual' ? 'manual' : sort?.kind === 'descending' || (sort?.kind === 'byValue' && sort.descending) ? 'descending' : 'ascending';
  const [order, setOrder] = useState<'manual' | 'ascending' | 'descending'>(initial);
  const [by, setBy] = useState(sort?.kind === 'byValue' ? String(sort.data ?? 0) : 'labels');
  // The items come in the order the field shows them; a drag makes that order the manual one.
  const items = usePivotItems(store, id, field);
  const [dragged, setDragged] = useState<OrderedItem[] | null>(null);
  if (!info || !held) return null;
  const name = info.fields[field]?.name ?? '';
  const captions = captionsOf(info);
  const byChoice = (disabled: boolean, label: string) => (
    <select className={`${fieldClass} ml-6`} aria-label={label} disabled={disabled} value={by} onChange={(event) => setBy(event.target.value)}>
      <option value="labels">{name}</option>
      {captions.map((caption, index) => (
        <option key={index} value={String(index)}>
          {caption}
        </option>
      ))}
    </select>
  );
  return (
    <Dialog open title={translate('norva.pivot.sortTitle', { field: name })} onClose={close} testId="pivot-sort">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          const next = order === 'manual' && dragged ? { kind: 'manual', order: dragged.map((item) => item.index) } : null;
          void store.pivots.updateField(id, field, (r) => ({ ...r, sort: next ?? sortSetting(r, order, by === 'labels' ? null : Number(by)) }));
        }}
      >
        <Radio name="pivot-sort" checked={order === 'manual'} onChange={() => setOrder('manual')}>
          {translate('norva.pivot.sortManual')}
        </Radio>
        {items && <ItemOrderList label={name} items={dragged ?? items} disabled={order !== 'manual'} onChange={setDragged} />}
        <Radio name="pivot-sort" checked={order === 'ascending'} onChange={() => setOrder('ascending')}>
          {translate('norva.pivot.sortAscBy')}
        </Radio>
        {byChoice(order !== 'ascending', translate('norva.pivot.sortAscBy'))}
        <Radio name="pivot-sort" checked={order === 'descending'} onChange={() => setOrder('descending')}>
          {translate('norva.pivot.sortDescBy')}
        </Radio>
        {byChoice(order !== 'descending', translate('norva.pivot.sortDescBy'))}
        <OkCancel onCancel={close} />
      </form>
    </Dialog>
  );
}

/** Grouping of a date or number field: bounds, the date units or the number interval. */
export function PivotGroupDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const field = Number(dialog.field);
  const info = store.pivots.info(id);
  const described = info?.fields[field];
  const group = described?.group as { kind?: string; start?: number; end?: number; interval?: number; by?: string | string[]; base?: unknown } | undefined;
  const date = described?.kind === 'date' || group?.kind === 'date';
  const items = usePivotItems(store, id, group?.start === undefined ? field : null);
  const [autoStart, setAutoStart] = useState(true);
  const [autoEnd, setAutoEnd] = useState(true);
  const [start, setStart] = useState('');
  const [end, setEnd] = useState('');
  const heldUnits = ([] as string[]).concat(group?.kind === 'date' && group.by ? group.by : []).filter((u): u is GroupUnit => (GROUP_UNITS as readonly string[]).includes(u));
  const [by, setBy] = useState<GroupUnit[]>(heldUnits.length ? heldUnits : ['months']);
  const [days, setDays] = useState('1');
  const [interval, setInterval] = useState(String(group?.kind === 'number' && group.interval ? group.interval : 10));
  const write = (n: number) => (date ? serialToIso(n) : String(n));
  useEffect(() => {
    if (group?.start !== undefined && group.end !== undefined) {
      setStart(write(group.start));
      setEnd(write(group.end));
      return;
    }
    const numbers = (items ?? []).filter((item) => item.hasData).map(itemNumber).filter((n): n is number => n !== null);
    if (numbers.length) {
      setStart(write(Math.min(...numbers)));
      setEnd(write(Math.max(...numbers)));
    }
  }, [items]);
  if (!info || !described) return null;
  const payload = groupPayload({ date, autoStart, autoEnd, start, end, by, days, interval });
  const daysAlone = by.length === 1 && by[0] === 'days';
  return (
    <Dialog open title={translate('norva.pivot.groupTitle')} onClose={close} testId="pivot-group">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (!payload) return;
          close();
          void store.pivots.group(id, field, payload);
        }}
      >
        <fieldset className="flex flex-col gap-1">
          <legend className="font-semibold">{translate('norva.pivot.auto')}</legend>
          <div className="flex items-center gap-2">
            <Check label={translate('norva.pivot.startAt')} checked={autoStart} onChange={setAutoStart} />
            <input className={fieldClass} aria-label={translate('norva.pivot.startAt')} disabled={autoStart} value={start} onChange={(event) => setStart(event.target.value)} />
          </div>
          <div className="flex items-center gap-2">
            <Check label={translate('norva.pivot.endAt')} checked={autoEnd} onChange={setAutoEnd} />
            <input className={fieldClass} aria-label={translate('norva.pivot.endAt')} disabled={autoEnd} value={end} onChange={(event) => setEnd(event.target.value)} />
          </div>
        </fieldset>
        {date ? (
          <>
            <label className="flex flex-col gap-1">
              {translate('norva.pivot.groupBy')}
              <select multiple size={7} className={fieldClass} value={by} onChange={(event) => setBy([...event.target.selectedOptions].map((o) => o.value as GroupUnit))}>
                {GROUP_UNITS.map((unit) => (
                  <option key={unit} value={unit}>
                    {translate(`norva.pivot.level.${unit}`)}
                  </option>
                ))}
              </select>
            </label>
            <label className="flex items-center gap-2">
              {translate('norva.pivot.days')}
              <input className={`${fieldClass} w-20`} disabled={!daysAlone} value={days} onChange={(event) => setDays(event.target.value)} />
            </label>
          </>
        ) : (
          <label className="flex items-center gap-2">
            {translate('norva.pivot.groupBy')}
            <input className={`${fieldClass} w-24`} value={interval} onChange={(event) => setInterval(event.target.value)} />
          </label>
        )}
        <OkCancel onCancel={close} okDisabled={!payload} />
      </form>
    </Dialog>
  );
}

type SubtotalsChoice = 'automatic' | 'none' | 'custom';
const LAYOUTS = ['compact', 'outline', 'tabular'] as const;

/** Field Settings of a row or column field: subtotals, layout, repeated labels and items without data. */
export function PivotFieldSettingsDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const field = Number(dialog.field);
  const info = store.pivots.info(id);
  const held = info ? fieldRecord(info, field) : null;
  const record = held?.record ?? { field };
  const subtotals = record.subtotals as { kind?: SubtotalsChoice; functions?: string[] } | undefined;
  const [choice, setChoice] = useState<SubtotalsChoice>(subtotals?.kind ?? 'automatic');
  const [functions, setFunctions] = useState<Set<string>>(new Set(subtotals?.functions ?? []));
  const [layout, setLayout] = useState<string>(typeof record.layout === 'string' ? record.layout : 'compact');
  const options = (info?.table.options ?? {}) as Record<string, unknown>;
  const [repeat, setRepeat] = useState(options.repeatLabels === true);
  const [allItems, setAllItems] = useState(record.showAllItems === true);
  if (!info || !held) return null;
  const name = info.fields[field]?.name ?? '';
  const page = held.area === 'filters';
  return (
    <Dialog open title={translate('norva.pivot.fsTitle')} onClose={close} testId="pivot-field-settings">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (page) return close();
          if (choice === 'custom' && functions.size === 0) return;
          close();
          const next: FieldRecord = { ...record };
          delete next.subtotals;
          delete next.layout;
          delete next.showAllItems;
          if (choice === 'none') next.subtotals = { kind: 'none' };
          if (choice === 'custom') next.subtotals = { kind: 'custom', functions: SUMMARY_FUNCTIONS.filter((f) => functions.has(f)) };
          if (layout !== 'compact') next.layout = layout;
          if (allItems) next.showAllItems = true;
          const list = [...(info.table[held.area] ?? [])];
          list[list.findIndex((r) => r.field === field)] = next;
          const patch: Record<string, unknown> = { [held.area]: list };
          if (repeat !== (options.repeatLabels === true)) patch.options = { ...options, repeatLabels: repeat };
          void store.pivots.update(id, patch);
        }}
      >
        <p>
          {translate('norva.pivot.sourceName')} {name}
        </p>
        {page && <p>{translate('norva.pivot.filterFieldNote')}</p>}
        {!page && (
          <>
            <fieldset className="flex flex-col gap-1">
              <legend className="font-semibold">{translate('norva.pivot.subtotals')}</legend>
              {(['automatic', 'none', 'custom'] as const).map((c) => (
                <Radio key={c} name="pivot-subtotals" checked={choice === c} onChange={() => setChoice(c)}>
                  {translate(`norva.pivot.sub.${c}`)}
                </Radio>
              ))}
              <div className="ml-6 grid grid-cols-3 gap-1">
                {SUMMARY_FUNCTIONS.map((f) => (
                  <Check
                    key={f}
                    label={translate(`norva.pivot.func.${f}`)}
                    checked={functions.has(f)}
                    disabled={choice !== 'custom'}
                    onChange={(on) => {
                      const next = new Set(functions);
                      if (on) next.add(f);
                      else next.delete(f);
                      setFunctions(next);
                    }}
                  />
                ))}
              </div>
            </fieldset>
            <fieldset className="flex flex-col gap-1">
              <legend className="font-semibold">{translate('norva.pivot.layout')}</legend>
              {LAYOUTS.map((l) => (
                <Radio key={l} name="pivot-field-layout" checked={layout === l} onChange={() => setLayout(l)}>
                  {translate(`norva.pivot.fieldLayout.${l}`)}
                </Radio>
              ))}
              <Check label={translate('norva.pivot.repeatLabels')} checked={repeat} onChange={setRepeat} />
              <Check label={translate('norva.pivot.showAllItems')} checked={allItems} onChange={setAllItems} />
            </fieldset>
          </>
        )}
        <OkCancel onCancel={close} okDisabled={!page && choice === 'custom' && functions.size === 0} />
      </form>
    </Dialog>
  );
}
