// The slicer dialogs: Insert Slicers for a table or pivot table, Slicer Settings and Report
// Connections.
import { useEffect, useState } from 'react';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import type { SlicerSource, SlicerView } from '../../store/slicers';
import { Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

function toggled(set: Set<number>, value: number, on: boolean): Set<number> {
  const next = new Set(set);
  if (on) next.add(value);
  else next.delete(value);
  return next;
}

/**
 * Insert › Slicer: the dialog for the table at the active cell, else for the pivot table there once
 * its fields are known, else the message that a table or pivot table cell is needed.
 */
export async function startInsertSlicer(store: AppStore): Promise<void> {
  const table = store.tables.active();
  if (table) {
    store.openDialog({ kind: 'insertSlicers', table: table.id });
    return;
  }
  const pivot = store.pivots.active();
  if (pivot && (await store.pivots.ensureInfo(pivot.id))) {
    store.openDialog({ kind: 'insertSlicers', pivot: pivot.id });
    return;
  }
  if (!pivot) store.pushError(new Error(translate('norva.slicer.needSource')));
}

interface SlicerField {
  name: string;
  source: SlicerSource;
}

/** The fields a slicer can be made for, and the cell the new slicers start at: right of the source, two columns on. */
export function slicerFields(store: AppStore, dialog: Record<string, unknown>): { fields: SlicerField[]; cell: { row: number; col: number } } | null {
  if (dialog.table !== undefined) {
    const entry = store.tables.get(Number(dialog.table));
    if (!entry) return null;
    const { table } = entry;
    const fields = table.columns.flatMap((column) => (column.id === undefined ? [] : [{ name: column.name, source: { kind: 'table' as const, table: table.id, column: column.id } }]));
    return { fields, cell: { row: table.r0, col: table.c1 + 2 } };
  }
  const id = Number(dialog.pivot);
  const info = store.pivots.info(id);
  const cache = (info?.table as { cacheId?: number } | undefined)?.cacheId;
  if (!info || cache === undefined) return null;
  const fields = info.fields.map((field) => ({ name: field.name, source: { kind: 'pivot' as const, cache, field: field.index, pivots: [id] } }));
  return { fields, cell: { row: info.table.location.r0, col: info.table.location.c1 + 2 } };
}

export function InsertSlicersDialog({ store, dialog, close }: FeatureDialogProps) {
  const [checked, setChecked] = useState<Set<number>>(() => new Set());
  const found = slicerFields(store, dialog);
  if (!found) return null;
  const toggle = (index: number, on: boolean) => setChecked(toggled(checked, index, on));
  return (
    <Dialog open title={translate('norva.slicer.insertTitle')} onClose={close} testId="insert-slicers">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (checked.size === 0) return;
          close();
          void store.slicers.insert(
            found.fields.filter((_, index) => checked.has(index)).map((field) => field.source),
            found.cell,
          );
        }}
      >
        <p>{translate('norva.slicer.fields')}</p>
        <div className="flex max-h-64 min-w-56 flex-col overflow-auto border border-ui-border p-1" role="group" aria-label={translate('norva.slicer.fields')}>
          {found.fields.map((field, index) => (
            <label key={index} className="flex items-center gap-2">
              <input type="checkbox" checked={checked.has(index)} onChange={(event) => toggle(index, event.target.checked)} />
              {field.name}
            </label>
          ))}
        </div>
        <OkCancel onCancel={close} okDisabled={checked.size === 0} />
      </form>
    </Dialog>
  );
}

/** The name of what a slicer filters: its table column, or for a pivot source its caption. */
export function sourceName(store: AppStore, view: SlicerView): string {
  const source = view.source;
  if (source.kind === 'pivot') return view.slicer.caption || view.slicer.name;
  return store.tables.get(source.table)?.table.columns.find((column) => column.id === source.column)?.name ?? '';
}

export function SlicerSettingsDialog({ store, dialog, close }: FeatureDialogProps) {
  const found = store.slicers.get(Number(dialog.id));
  const slicer = found?.view.slicer;
  const [name, setName] = useState(slicer?.name ?? '');
  const [caption, setCaption] = useState(slicer?.caption ?? '');
  const [showCaption, setShowCaption] = useState(slicer?.showCaption !== false);
  const [sort, setSort] = useState(found?.view.sort ?? 'ascending');
  if (!found || !slicer) return null;
  const radio = (value: 'ascending' | 'descending') => (
    <label className="flex items-center gap-2">
      <input type="radio" name="slicer-sort" checked={sort === value} onChange={() => setSort(value)} />
      {translate(`norva.slicer.${value}`)}
    </label>
  );
  return (
    <Dialog open title={translate('norva.slicer.settingsTitle')} onClose={close} testId="slicer-settings">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (name.trim() === '') return;
          close();
          void store.slicers.update(slicer.id, { name: name.trim(), caption, showCaption, sort });
        }}
      >
        <p>{translate('norva.slicer.sourceName', { name: sourceName(store, found.view) })}</p>
        <p>
          {translate('norva.slicer.formulaName')} {slicer.cache}
        </p>
        <label className="flex items-center gap-2">
          {translate('norva.slicer.name')}
          <input className={fieldClass} value={name} onChange={(event) => setName(event.target.value)} data-autofocus="" />
        </label>
        <fieldset className="flex flex-col gap-1 border border-ui-border p-2">
          <legend>{translate('norva.slicer.header')}</legend>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={showCaption} onChange={(event) => setShowCaption(event.target.checked)} />
            {translate('norva.slicer.displayHeader')}
          </label>
          <label className="flex items-center gap-2">
            {translate('norva.slicer.caption')}
            <input className={fieldClass} value={caption} disabled={!showCaption} onChange={(event) => setCaption(event.target.value)} />
          </label>
        </fieldset>
        <fieldset className="flex flex-col gap-1 border border-ui-border p-2">
          <legend>{translate('norva.slicer.sorting')}</legend>
          {radio('ascending')}
          {radio('descending')}
        </fieldset>
        <OkCancel onCancel={close} okDisabled={name.trim() === ''} />
      </form>
    </Dialog>
  );
}

type PivotListing = Awaited<ReturnType<AppStore['client']['pivotTables']>>[number];

/** The workbook's pivot tables on one cache, asked of the core: sheets the page never loaded hold some too. */
function usePivotsOfCache(store: AppStore, cache: number | null): PivotListing[] | null {
  const [tables, setTables] = useState<PivotListing[] | null>(null);
  useEffect(() => {
    if (cache === null) return;
    let live = true;
    store.client.pivotTables().then(
      (all) => live && setTables(all.filter((table) => table.cache === cache).sort((a, b) => a.id - b.id)),
      (error: unknown) => {
        store.pushError(error);
        if (live) setTables([]);
      },
    );
    return () => {
      live = false;
    };
  }, [store, cache]);
  return tables;
}

export function SlicerConnectionsDialog({ store, dialog, close }: FeatureDialogProps) {
  const found = store.slicers.get(Number(dialog.id));
  const source = found?.view.source;
  const [checked, setChecked] = useState<Set<number>>(() => new Set(source?.kind === 'pivot' ? source.pivots : []));
  const candidates = usePivotsOfCache(store, source?.kind === 'pivot' ? source.cache : null);
  if (!found || source?.kind !== 'pivot') return null;
  const toggle = (id: number, on: boolean) => setChecked(toggled(checked, id, on));
  return (
    <Dialog open title={translate('norva.slicer.connectionsTitle', { name: found.view.slicer.name })} onClose={close} testId="slicer-connections">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.slicers.connections(found.view.slicer.cache, [...checked]);
        }}
      >
        <div className="flex max-h-64 min-w-64 flex-col overflow-auto border border-ui-border p-1" role="group" aria-label={translate('norva.slicer.pivotTables')}>
          {!candidates && <span>{translate('norva.filter.loading')}</span>}
          {candidates?.map((table) => (
            <label key={table.id} className="flex items-center gap-2">
              <input type="checkbox" checked={checked.has(table.id)} onChange={(event) => toggle(table.id, event.target.checked)} />
              <span>{table.name}</span>
              <span className="text-ui-muted">{store.sheetInfo(table.sheet)?.name}</span>
            </label>
          ))}
        </div>
        <OkCancel onCancel={close} okDisabled={!candidates} />
      </form>
    </Dialog>
  );
}
