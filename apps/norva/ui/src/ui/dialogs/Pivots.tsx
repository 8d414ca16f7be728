// The pivot table dialogs: Create PivotTable, Value Field Settings and PivotTable Options.
import { useEffect, useState } from 'react';
import { absoluteRangeText, parseRangeText } from '../../formula/tokenizer';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import { defaultCaption, SHOW_AS_KINDS, showAsNeedsField, showAsNeedsItem, showAsSetting, SUMMARY_FUNCTIONS, valueField, type BaseItemChoice } from '../../store/pivotLayout';
import type { PivotItem } from '../../store/pivots';
import type { Rect } from '../../client/protocolRecords';
import { Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const NAME = /^[A-Za-z_\\][A-Za-z0-9_.\\]*$/;

export type PivotSourceSpec = { kind: 'range'; sheet: number; r0: number; c0: number; r1: number; c1: number } | { kind: 'name'; name: string };

/** A typed source: a range (a sheet name matched without regard to case, else the active sheet) or a defined name. */
export function readPivotSource(text: string, store: AppStore): PivotSourceSpec | null {
  const trimmed = text.trim().replace(/^=/, '');
  const range = parseRangeText(trimmed);
  if (range) {
    const sheets = store.getState().info?.sheets ?? [];
    const sheet = range.sheet === null ? store.getState().activeSheet : sheets.find((s) => s.name.toLowerCase() === range.sheet!.toLowerCase())?.id;
    return sheet === undefined ? null : { kind: 'range', sheet, r0: range.r0, c0: range.c0, r1: range.r1, c1: range.c1 };
  }
  return NAME.test(trimmed) ? { kind: 'name', name: trimmed } : null;
}

/** A typed location cell: sheet-qualified or on the active sheet. */
export function readPivotLocation(text: string, store: AppStore): { kind: 'cell'; sheet: number; row: number; col: number } | null {
  const source = readPivotSource(text, store);
  return source?.kind === 'range' ? { kind: 'cell', sheet: source.sheet, row: source.r0, col: source.c0 } : null;
}

/**
 * The proposed source as a sheet-qualified range: a selection of more than one cell as it stands
 * (a selected table without its total rows underneath), else the current region around the active
 * cell; empty for a lone empty cell, null when it could not be found.
 */
export async function proposedSourceText(store: AppStore): Promise<string | null> {
  const sheet = store.getState().activeSheet;
  const anchor = store.activeAnchor();
  let region: Rect = await store.selectionRange();
  const single = region.r0 === region.r1 && region.c0 === region.c1;
  if (single) {
    try {
      const areas = await store.client.goToSpecial(sheet, region, anchor.row, anchor.col, 'currentRegion', null, null);
      if (areas[0]) region = areas[0];
    } catch (error) {
      store.pushError(error);
      return null;
    }
  }
  const lone = region.r0 === region.r1 && region.c0 === region.c1;
  const empty = lone && (store.cellAt(anchor.row, anchor.col)?.kind ?? 'empty') === 'empty';
  const name = store.sheetInfo(sheet)?.name ?? '';
  return empty ? '' : absoluteRangeText({ ...region, sheet: name });
}

/** Insert › PivotTable (or PivotChart): the dialog starts with the selection, or the current region around a single cell. */
export async function startPivotCreate(store: AppStore, chart = false): Promise<void> {
  const source = await proposedSourceText(store);
  if (source !== null) store.openDialog(chart ? { kind: 'pivotCreate', source, chart } : { kind: 'pivotCreate', source });
}

/** The "Table/Range:" field of a pivot's source, with its complaint while the text reads as neither. */
export function SourceField(props: { text: string; valid: boolean; onChange: (text: string) => void }) {
  return (
    <>
      <label className="flex flex-col gap-1">
        {translate('norva.pivot.tableRange')}
        <input className={fieldClass} autoFocus value={props.text} onChange={(event) => props.onChange(event.target.value)} />
      </label>
      {/* The complaint's line is kept while the text reads, so the dialog keeps its size as one types. */}
      <div className="min-h-5">
        {props.text.trim() !== '' && !props.valid && (
          <p role="alert" className="text-[var(--vl-error)]">
            {translate('norva.pivot.badSource')}
          </p>
        )}
      </div>
    </>
  );
}

export function PivotCreateDialog({ store, dialog, close }: FeatureDialogProps) {
  const [text, setText] = useState(String(dialog.source ?? ''));
  const [place, setPlace] = useState<'newSheet' | 'existing'>('newSheet');
  const [location, setLocation] = useState('');
  const source = readPivotSource(text, store);
  const target = place === 'newSheet' ? { kind: 'newSheet' } : readPivotLocation(location, store);
  const title = translate(dialog.chart ? 'norva.pivot.createChartTitle' : 'norva.pivot.createTitle');
  return (
    <Dialog open title={title} onClose={close} testId="pivot-create">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (!source || !target) return;
          close();
          void store.pivots.create(source, target, {}, dialog.chart === true);
        }}
      >
        <fieldset className="flex flex-col gap-1">
          <legend>{translate('norva.pivot.chooseData')}</legend>
          <SourceField text={text} valid={!!source} onChange={setText} />
        </fieldset>
        <fieldset className="flex flex-col gap-1">
          <legend>{translate('norva.pivot.chooseWhere')}</legend>
          {(['newSheet', 'existing'] as const).map((value) => (
            <label key={value} className="flex items-center gap-2">
              <input type="radio" name="pivot-place" checked={place === value} onChange={() => setPlace(value)} />
              {translate(value === 'newSheet' ? 'norva.pivot.newSheet' : 'norva.pivot.existingSheet')}
            </label>
          ))}
          <label className="flex flex-col gap-1">
            {translate('norva.pivot.location')}
            <input className={fieldClass} disabled={place === 'newSheet'} value={location} onChange={(event) => setLocation(event.target.value)} />
          </label>
        </fieldset>
        <OkCancel onCancel={close} okDisabled={!source || !target} />
      </form>
    </Dialog>
  );
}

const NUMBER_FORMATS = ['0', '0.00', '#,##0', '#,##0.00', '0%', '0.00%', '#,##0.00 €', 'yyyy-mm-dd'];
const CUSTOM = 'custom';

/** The items of a field once they arrive, for the lists of the dialogs. */
export function usePivotItems(store: AppStore, id: number, field: number | null): PivotItem[] | null {
  const [items, setItems] = useState<{ field: number; items: PivotItem[] } | null>(null);
  useEffect(() => {
    if (field === null) return;
    let live = true;
    void store.pivots.items(id, field).then((list) => live && setItems({ field, items: list }));
    return () => {
      live = false;
    };
  }, [store, id, field]);
  return field !== null && items?.field === field ? items.items : null;
}

/** The dialog's tabs, one shown at a time. */
function Tabs(props: { label: string; tabs: [string, string][]; shown: string; onShow: (id: string) => void }) {
  return (
    <div role="tablist" aria-label={props.label} className="flex gap-1 border-b border-ui-border">
      {props.tabs.map(([id, label]) => (
        <button key={id} type="button" role="tab" aria-selected={props.shown === id} className={`px-2 py-1 ${props.shown === id ? 'border-b-2 border-accent font-semibold' : ''}`} onClick={() => props.onShow(id)}>
          {label}
        </button>
      ))}
    </div>
  );
}

function readShowAs(showAs: unknown): { kind: string; baseField: number | null; baseItem: BaseItemChoice | null } {
  const record = (showAs ?? {}) as { kind?: string; baseField?: number; baseItem?: { kind?: string; item?: number } };
  const item = record.baseItem;
  const baseItem: BaseItemChoice | null = !item ? null : item.kind === 'item' ? (item.item ?? null) : item.kind === 'next' ? 'next' : 'previous';
  return { kind: record.kind ?? 'normal', baseField: record.baseField ?? null, baseItem };
}

export function PivotValueFieldDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const index = Number(dialog.index);
  const info = store.pivots.info(id);
  const value = info?.table.values?.[index];
  const fieldName = (value && info?.fields[value.field]?.name) ?? '';
  const [func, setFunc] = useState(value?.func ?? 'sum');
  const [name, setName] = useState(value ? defaultCaption(value, fieldName) : '');
  const [tab, setTab] = useState('summarize');
  const held = readShowAs(value?.showAs);
  const [kind, setKind] = useState(held.kind);
  const firstAxis = info?.table.rows?.[0]?.field ?? info?.table.cols?.[0]?.field ?? null;
  const [baseField, setBaseField] = useState<number | null>(held.baseField ?? firstAxis);
  const [baseItem, setBaseItem] = useState<BaseItemChoice | null>(held.baseItem ?? 'previous');
  const known = value?.numberFormat ?? '';
  const [format, setFormat] = useState(known === '' || NUMBER_FORMATS.includes(known) ? known : CUSTOM);
  const [code, setCode] = useState(NUMBER_FORMATS.includes(known) ? '' : known);
  const items = usePivotItems(store, id, showAsNeedsItem(kind) ? baseField : null);
  if (!info || !value) return null;
  const choose = (next: string) => {
    // A name still at its default follows the function.
    if (name === defaultCaption({ field: value.field, func }, fieldName)) setName(defaultCaption({ field: value.field, func: next }, fieldName));
    setFunc(next);
  };
  const showAs = showAsSetting(kind, baseField, baseItem);
  const numberFormat = format === CUSTOM ? code.trim() : format;
  return (
    <Dialog open title={translate('norva.pivot.vfsTitle')} onClose={close} testId="pivot-value-field">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (!showAs) return;
          close();
          const values = [...(info.table.values ?? [])];
          values[index] = valueField(value.field, func, name, fieldName, showAs, numberFormat || undefined);
          void store.pivots.update(id, { values });
        }}
      >
        <p>
          {translate('norva.pivot.sourceName')} {fieldName}
        </p>
        <label className="flex flex-col gap-1">
          {translate('norva.pivot.customName')}
          <input className={fieldClass} value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        <Tabs
          label={translate('norva.pivot.vfsTitle')}
          shown={tab}
          onShow={setTab}
          tabs={[
            ['summarize', translate('norva.pivot.summarizeBy')],
            ['showAs', translate('norva.pivot.showAs')],
          ]}
        />
        {tab === 'summarize' ? (
          <label className="flex flex-col gap-1">
            {translate('norva.pivot.summarizeBy')}
            <select size={8} className={fieldClass} value={func} onChange={(event) => choose(event.target.value)}>
              {SUMMARY_FUNCTIONS.map((f) => (
                <option key={f} value={f}>
                  {translate(`norva.pivot.func.${f}`)}
                </option>
              ))}
            </select>
          </label>
        ) : (
          <div className="flex flex-col gap-2">
            <label className="flex flex-col gap-1">
              {translate('norva.pivot.showAs')}
              <select className={fieldClass} value={kind} onChange={(event) => setKind(event.target.value)}>
                {SHOW_AS_KINDS.map((k) => (
                  <option key={k} value={k}>
                    {translate(`norva.pivot.showAs.${k}`)}
                  </option>
                ))}
              </select>
            </label>
            <div className="flex gap-2">
              <label className="flex flex-1 flex-col gap-1">
                {translate('norva.pivot.baseField')}
                <select size={5} className={fieldClass} disabled={!showAsNeedsField(kind)} value={baseField ?? ''} onChange={(event) => setBaseField(Number(event.target.value))}>
                  {info.fields.map((f) => (
                    <option key={f.index} value={f.index}>
                      {f.name}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-1 flex-col gap-1">
                {translate('norva.pivot.baseItem')}
                <select
                  size={5}
                  className={fieldClass}
                  disabled={!showAsNeedsItem(kind)}
                  value={baseItem === null ? '' : String(baseItem)}
                  onChange={(event) => setBaseItem(event.target.value === 'previous' || event.target.value === 'next' ? event.target.value : Number(event.target.value))}
                >
                  <option value="previous">({translate('norva.pivot.previous').toLowerCase()})</option>
                  <option value="next">({translate('norva.pivot.next').toLowerCase()})</option>
                  {(items ?? []).map((item) => (
                    <option key={item.index} value={item.index}>
                      {item.label}
                    </option>
                  ))}
                </select>
              </label>
            </div>
          </div>
        )}
        <div className="flex items-end gap-2">
          <label className="flex flex-col gap-1">
            {translate('norva.pivot.numberFormat')}
            <select className={fieldClass} value={format} onChange={(event) => setFormat(event.target.value)}>
              <option value="">{translate('norva.pivot.general')}</option>
              {NUMBER_FORMATS.map((f) => (
                <option key={f} value={f}>
                  {f}
                </option>
              ))}
              <option value={CUSTOM}>{translate('norva.pivot.customFormat')}</option>
            </select>
          </label>
          {format === CUSTOM && (
            <label className="flex flex-1 flex-col gap-1">
              {translate('norva.pivot.formatCode')}
              <input className={fieldClass} value={code} onChange={(event) => setCode(event.target.value)} />
            </label>
          )}
        </div>
        <OkCancel onCancel={close} okDisabled={!showAs || (format === CUSTOM && code.trim() === '')} />
      </form>
    </Dialog>
  );
}

/**
 * The grand-total boxes are bound to the options they name: grandTotalRows is the total column at
 * the end of the rows' lines, so "for rows" switches it and "for columns" switches grandTotalCols.
 */
export function PivotOptionsDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const info = store.pivots.info(id);
  const options = (info?.table.options ?? {}) as Record<string, unknown>;
  const [name, setName] = useState(info?.table.name ?? '');
  const [rows, setRows] = useState(options.grandTotalRows !== false);
  const [cols, setCols] = useState(options.grandTotalCols !== false);
  const [emptyOn, setEmptyOn] = useState(true);
  const [empty, setEmpty] = useState(String(options.emptyAs ?? ''));
  const [errorOn, setErrorOn] = useState(typeof options.errorAs === 'string');
  const [error, setError] = useState(String(options.errorAs ?? ''));
  const [repeat, setRepeat] = useState(options.repeatLabels === true);
  const [headers, setHeaders] = useState(options.showFieldHeaders !== false);
  if (!info) return null;
  const check = (label: string, checked: boolean, set: (on: boolean) => void) => (
    <label className="flex items-center gap-2">
      <input type="checkbox" checked={checked} onChange={(event) => set(event.target.checked)} />
      {translate(label)}
    </label>
  );
  return (
    <Dialog open title={translate('norva.pivot.optionsTitle')} onClose={close} testId="pivot-options">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          const next: Record<string, unknown> = { ...options, emptyAs: emptyOn ? empty : '', grandTotalRows: rows, grandTotalCols: cols, repeatLabels: repeat, showFieldHeaders: headers };
          if (errorOn) next.errorAs = error;
          else delete next.errorAs;
          const patch: Record<string, unknown> = { options: next };
          if (name.trim() !== '' && name.trim() !== info.table.name) patch.name = name.trim();
          void store.pivots.update(id, patch);
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.pivot.name')}
          <input className={fieldClass} value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        <fieldset className="flex flex-col gap-1">
          <legend className="font-semibold">{translate('norva.pivot.format')}</legend>
          <div className="flex items-center gap-2">
            {check('norva.pivot.forErrors', errorOn, setErrorOn)}
            <input className={fieldClass} aria-label={translate('norva.pivot.forErrors')} disabled={!errorOn} value={error} onChange={(event) => setError(event.target.value)} />
          </div>
          <div className="flex items-center gap-2">
            {check('norva.pivot.forEmpty', emptyOn, setEmptyOn)}
            <input className={fieldClass} aria-label={translate('norva.pivot.forEmpty')} disabled={!emptyOn} value={empty} onChange={(event) => setEmpty(event.target.value)} />
          </div>
        </fieldset>
        <fieldset className="flex flex-col gap-1">
          <legend className="font-semibold">{translate('norva.pivot.totalsFilters')}</legend>
          {check('norva.pivot.gtForRows', rows, setRows)}
          {check('norva.pivot.gtForCols', cols, setCols)}
        </fieldset>
        <fieldset className="flex flex-col gap-1">
          <legend className="font-semibold">{translate('norva.pivot.display')}</legend>
          {check('norva.pivot.repeatLabels', repeat, setRepeat)}
          {check('norva.pivot.fieldHeaders', headers, setHeaders)}
        </fieldset>
        <OkCancel onCancel={close} />
      </form>
    </Dialog>
  );
}
