// The dialogs of a whole pivot table: move, change source, delete, report filter pages, calculated
// fields and items, and the recommended pivot tables.
import { useEffect, useState } from 'react';
import { absoluteRangeText } from '../../formula/tokenizer';
import { columnLetters } from '../../grid/geometry';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import type { Rect } from '../../client/protocolRecords';
import { buttonClass, Dialog, OkCancel, primaryClass } from '../kit';
import { Radio } from './PivotFields';
import { proposedSourceText, readPivotLocation, readPivotSource, SourceField, usePivotItems } from './Pivots';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

/** Move PivotTable: to a new sheet or a cell, starting at the table's top-left cell. */
export function PivotMoveDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const info = store.pivots.info(id);
  const [place, setPlace] = useState<'newSheet' | 'existing'>('existing');
  const [location, setLocation] = useState(() => {
    const at = info?.table.location;
    return at ? absoluteRangeText({ r0: at.r0, c0: at.c0, r1: at.r0, c1: at.c0, sheet: store.sheetInfo(info.sheet)?.name ?? '' }) : '';
  });
  if (!info) return null;
  const target = place === 'newSheet' ? ({ kind: 'newSheet' } as const) : readPivotLocation(location, store);
  return (
    <Dialog open title={translate('norva.pivot.moveTitle')} onClose={close} testId="pivot-move">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!target) return;
          close();
          void store.pivots.move(id, target);
        }}
      >
        <legend>{translate('norva.pivot.chooseWhere')}</legend>
        <Radio name="pivot-move" checked={place === 'newSheet'} onChange={() => setPlace('newSheet')}>
          {translate('norva.pivot.newSheet')}
        </Radio>
        <Radio name="pivot-move" checked={place === 'existing'} onChange={() => setPlace('existing')}>
          {translate('norva.pivot.existingSheet')}
        </Radio>
        <label className="flex flex-col gap-1">
          {translate('norva.pivot.location')}
          <input className={fieldClass} disabled={place === 'newSheet'} value={location} onChange={(event) => setLocation(event.target.value)} />
        </label>
        <OkCancel onCancel={close} okDisabled={!target} />
      </form>
    </Dialog>
  );
}

/**
 * The source of a pivot as typed in the dialogs: a sheet-qualified range or a name. The core
 * names a range's sheet by its name; without it the text would read as a range of the active sheet.
 */
function sourceText(store: AppStore, source: unknown): string {
  const s = (source ?? {}) as { kind?: string; sheet?: string | number; name?: string } & Partial<Rect>;
  if (s.kind !== 'range' || s.r0 === undefined) return s.name ?? '';
  const sheetName = typeof s.sheet === 'string' ? s.sheet : (store.sheetInfo(s.sheet ?? store.getState().activeSheet)?.name ?? '');
  return absoluteRangeText({ r0: s.r0, c0: s.c0 ?? 0, r1: s.r1 ?? s.r0, c1: s.c1 ?? 0, sheet: sheetName });
}

/** Change PivotTable Data Source: a range or a name; OK sends the new source. */
export function PivotSourceDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const info = store.pivots.info(id);
  const [text, setText] = useState(() => sourceText(store, info?.source));
  if (!info) return null;
  const source = readPivotSource(text, store);
  return (
    <Dialog open title={translate('norva.pivot.sourceTitle')} onClose={close} testId="pivot-source">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!source) return;
          close();
          void store.pivots.run({ type: 'changePivotSource', id, source });
        }}
      >
        <SourceField text={text} valid={!!source} onChange={setText} />
        <OkCancel onCancel={close} okDisabled={!source} />
      </form>
    </Dialog>
  );
}

/** Delete PivotTable: the pivot tables a clear covered whole, and the cleared range. */
export function PivotDeleteDialog({ store, dialog, close }: FeatureDialogProps) {
  const ids = (dialog.ids as number[] | undefined) ?? [];
  const range = dialog.range as Rect | undefined;
  return (
    <Dialog open title={translate('norva.pivot.deleteTitle')} onClose={close} testId="pivot-delete">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.pivots.remove(ids, range);
        }}
      >
        <p>{translate('norva.pivot.deleteConfirm', { count: ids.length })}</p>
        <div className="flex justify-end gap-2">
          <button type="submit" className={primaryClass} autoFocus>
            {translate('norva.delete')}
          </button>
          <button type="button" className={buttonClass} onClick={close}>
            {translate('common.cancel')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

/** Show Report Filter Pages: one sheet per item of the chosen filter field. */
export function PivotFilterPagesDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const info = store.pivots.info(id);
  const filters = info?.table.filters ?? [];
  const [field, setField] = useState(filters[0]?.field ?? -1);
  if (!info) return null;
  return (
    <Dialog open title={translate('norva.pivot.filterPagesTitle')} onClose={close} testId="pivot-filter-pages">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.pivots.filterPages(id, field);
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.pivot.filterPagesShow')}
          <select size={Math.min(8, Math.max(2, filters.length))} className={fieldClass} value={field} onChange={(event) => setField(Number(event.target.value))}>
            {filters.map((f) => (
              <option key={f.field} value={f.field}>
                {info.fields[f.field]?.name}
              </option>
            ))}
          </select>
        </label>
        <p className="text-xs text-ui-muted">{translate('norva.pivot.pageFieldNote')}</p>
        <OkCancel onCancel={close} okDisabled={field < 0} />
      </form>
    </Dialog>
  );
}

/** A name as the calculation formulas write it: plain names bare, others in single quotes. */
export function formulaName(name: string): string {
  return /^[A-Za-z0-9_.]+$/.test(name) ? name : `'${name.replace(/'/g, "''")}'`;
}

/** The formula with a name appended; a bare "= 0" is replaced. */
export function appendName(formula: string, name: string): string {
  return formula.trim() === '= 0' || formula.trim() === '=0' ? `=${formulaName(name)}` : `${formula}${formulaName(name)}`;
}

/** Insert Calculated Field, or Insert Calculated Item in a field: one editor for both. */
export function PivotCalcDialog({ store, dialog, close }: FeatureDialogProps) {
  const id = Number(dialog.id);
  const itemOf = dialog.kind === 'pivotCalcItem' ? Number(dialog.field) : null;
  const info = store.pivots.info(id);
  const items = usePivotItems(store, id, itemOf);
  const existing =
    itemOf === null
      ? (info?.fields ?? []).filter((f) => f.formula).map((f) => ({ key: f.index, name: f.name, formula: f.formula ?? '' }))
      : (info?.calculatedItems ?? []).filter((c) => c.field === itemOf).map((c) => ({ key: c.item, name: c.name, formula: c.formula }));
  const defaultName = itemOf === null && existing.length === 0 ? `${translate('norva.pivot.calcDefaultName')}1` : '';
  const [name, setName] = useState(defaultName);
  const [formula, setFormula] = useState('= 0');
  const [picked, setPicked] = useState('');
  if (!info) return null;
  const match = existing.find((e) => e.name.toLowerCase() === name.trim().toLowerCase());
  const names = itemOf === null ? info.fields.filter((f) => !f.formula).map((f) => f.name) : (items ?? []).filter((i) => !i.calculated).map((i) => i.label);
  // The core removes a field or item sent without a formula; with a formula an empty name is refused.
  const send = (deleting: boolean) => {
    const named = { id, name: deleting ? '' : name.trim(), ...(deleting ? {} : { formula: formula.trim().replace(/^=/, '').trim() }) };
    return store.pivots.run(
      itemOf === null
        ? { type: 'setCalculatedField', ...named, ...(match ? { field: match.key } : {}) }
        : { type: 'setCalculatedItem', ...named, field: itemOf, ...(match ? { item: match.key } : {}) },
    );
  };
  const title = itemOf === null ? translate('norva.pivot.calcFieldTitle') : translate('norva.pivot.calcItemTitle', { field: info.fields[itemOf]?.name ?? '' });
  const ready = name.trim() !== '' && formula.trim().replace(/^=/, '').trim() !== '';
  return (
    <Dialog open title={title} onClose={close} testId="pivot-calc">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!ready) return;
          close();
          void send(false);
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.pivot.calcName')}
          <input
            className={fieldClass}
            list="pivot-calc-names"
            value={name}
            onChange={(event) => {
              setName(event.target.value);
              const found = existing.find((e) => e.name.toLowerCase() === event.target.value.trim().toLowerCase());
              if (found) setFormula(`=${found.formula}`);
            }}
          />
          <datalist id="pivot-calc-names">
            {existing.map((e) => (
              <option key={e.key} value={e.name} />
            ))}
          </datalist>
        </label>
        <label className="flex flex-col gap-1">
          {translate('norva.pivot.calcFormula')}
          <input className={fieldClass} value={formula} onChange={(event) => setFormula(event.target.value)} />
        </label>
        <label className="flex flex-col gap-1">
          {translate('norva.pivot.calcNames')}
          <select size={6} className={fieldClass} value={picked} onChange={(event) => setPicked(event.target.value)} onDoubleClick={() => picked && setFormula(appendName(formula, picked))}>
            {names.map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
          </select>
        </label>
        <div className="flex gap-2">
          <button type="button" className={buttonClass} disabled={!picked} onClick={() => setFormula(appendName(formula, picked))}>
            {translate('norva.pivot.calcInsert')}
          </button>
          <button type="button" className={buttonClass} disabled={!ready} onClick={() => void send(false)}>
            {translate(match ? 'norva.pivot.calcModify' : 'norva.pivot.calcAdd')}
          </button>
          <button
            type="button"
            className={buttonClass}
            disabled={!match}
            onClick={() => {
              close();
              void send(true);
            }}
          >
            {translate('norva.delete')}
          </button>
        </div>
        <OkCancel onCancel={close} okDisabled={!ready} />
      </form>
    </Dialog>
  );
}

interface Recommendation {
  title: string;
  fields: unknown;
  preview: string[][];
}

/** Recommended PivotTables: the dialog asks the core for the current region's recommendations. */
export async function startPivotRecommended(store: AppStore): Promise<void> {
  const source = await proposedSourceText(store);
  if (source !== null) store.openDialog({ kind: 'pivotRecommended', source });
}

export function PivotRecommendedDialog({ store, dialog, close }: FeatureDialogProps) {
  const source = readPivotSource(String(dialog.source ?? ''), store);
  const [list, setList] = useState<Recommendation[] | null>(null);
  const [picked, setPicked] = useState(0);
  useEffect(() => {
    let live = true;
    if (!source) {
      setList([]);
      return;
    }
    store.client
      .recommendPivots(source)
      .then((items) => live && setList(items as Recommendation[]))
      .catch((error: unknown) => {
        store.pushError(error);
        if (live) setList([]);
      });
    return () => {
      live = false;
    };
  }, [dialog.source]);
  const create = (index: number) => {
    const chosen = list?.[index];
    if (!chosen || !source) return;
    close();
    void store.pivots.create(source, { kind: 'newSheet' }, chosen.fields);
  };
  const preview = list?.[picked]?.preview ?? [];
  return (
    <Dialog open wide title={translate('norva.pivot.recommendedTitle')} onClose={close} testId="pivot-recommended">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          create(picked);
        }}
      >
        {list === null && <p>{translate('norva.filter.loading')}</p>}
        {list?.length === 0 && <p>{translate('norva.pivot.recommendedNone')}</p>}
        {list && list.length > 0 && (
          <div className="flex gap-3">
            <div role="listbox" aria-label={translate('norva.pivot.recommended')} className="flex w-56 flex-col gap-1 overflow-auto">
              {list.map((item, index) => (
                <button
                  key={index}
                  type="button"
                  role="option"
                  aria-selected={picked === index}
                  className={`rounded px-2 py-1 text-left ${picked === index ? 'bg-ui-hover font-semibold' : ''}`}
                  onClick={() => setPicked(index)}
                  onDoubleClick={() => create(index)}
                >
                  {item.title}
                </button>
              ))}
            </div>
            <table className="flex-1 border-collapse text-xs" data-testid="pivot-recommended-preview">
              <tbody>
                {preview.map((row, r) => (
                  <tr key={r} className={r === 0 ? 'font-semibold' : ''}>
                    {row.map((text, c) => (
                      <td key={`${columnLetters(c)}${r}`} className={`border border-ui-border px-1 ${r > 0 && text !== '' && Number.isFinite(Number(text)) ? 'text-right' : ''}`}>
                        {text}
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
        <OkCancel onCancel={close} okDisabled={!list?.length} />
      </form>
    </Dialog>
  );
}
