// The table dialogs: Create Table, Resize Table and the total-row function menu.
import { useEffect, useRef, useState } from 'react';
import { absoluteRangeText, parseRangeText } from '../../formula/tokenizer';
import { selectionRect } from '../../grid/selection';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import type { Rect } from '../../client/protocolRecords';
import { ContextMenu, Dialog, OkCancel, type MenuEntry } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

export const TOTALS_FUNCTIONS = ['average', 'count', 'countNums', 'max', 'min', 'sum', 'stdDev', 'var'] as const;

/** A typed range of the active sheet ("=" and a sheet prefix allowed), or null. */
export function readTableRange(text: string, store: AppStore): Rect | null {
  const range = parseRangeText(text);
  if (!range) return null;
  if (range.sheet !== null && range.sheet.toLowerCase() !== store.sheetInfo(store.getState().activeSheet)?.name.toLowerCase()) return null;
  return { r0: range.r0, c0: range.c0, r1: range.r1, c1: range.c1 };
}

/**
 * Insert › Table: refused with the overlap message inside a table; else the dialog opens over the
 * selection, or the current region around a single selected cell, with the header guess.
 */
export async function startCreateTable(store: AppStore): Promise<void> {
  if (store.tables.active()) {
    store.pushError(new Error(store.tables.overlapMessage()));
    return;
  }
  let range = await store.selectionRange();
  const sheet = store.getState().activeSheet;
  try {
    // The core finds the region and reads its first rows: a million-row region costs two rows.
    if (range.r0 === range.r1 && range.c0 === range.c1) range = await store.client.currentRegion(sheet, range.r0, range.c0);
    store.openDialog({ kind: 'createTable', range, hasHeaders: await store.tables.guessHeaders(range, sheet) });
  } catch (error) {
    store.pushError(error);
  }
}

function useFocusFirst() {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  return ref;
}

export function CreateTableDialog({ store, dialog, close }: FeatureDialogProps) {
  const [text, setText] = useState(() => `=${absoluteRangeText((dialog.range as Rect | undefined) ?? selectionRect(store.getState().selection))}`);
  const [headers, setHeaders] = useState(dialog.hasHeaders === true);
  const range = readTableRange(text, store);
  const first = useFocusFirst();
  return (
    <Dialog open title={translate('norva.table.createTitle')} onClose={close} testId="create-table">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (!range) return;
          close();
          void store.tables.create(headers, range);
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.table.where')}
          <input ref={first} className={fieldClass} value={text} onChange={(event) => setText(event.target.value)} />
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={headers} onChange={(event) => setHeaders(event.target.checked)} />
          {translate('norva.table.hasHeaders')}
        </label>
        <OkCancel onCancel={close} okDisabled={!range} />
      </form>
    </Dialog>
  );
}

/** Why a new range is refused: headers must stay on their row. */
export function resizeRefusal(table: { r0: number; headerRow: boolean }, range: Rect | null): 'invalid' | 'headers' | null {
  if (!range) return 'invalid';
  return table.headerRow && range.r0 !== table.r0 ? 'headers' : null;
}

export function ResizeTableDialog({ store, dialog, close }: FeatureDialogProps) {
  const entry = store.tables.get(Number(dialog.id));
  const [text, setText] = useState(() => (entry ? `=${absoluteRangeText(entry.table)}` : ''));
  const first = useFocusFirst();
  if (!entry) return null;
  const range = readTableRange(text, store);
  const refusal = resizeRefusal(entry.table, range);
  return (
    <Dialog open title={translate('norva.table.resizeTitle')} onClose={close} testId="resize-table">
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (refusal || !range) return;
          close();
          void store.tables.resize(entry.table.id, range);
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.table.newRange')}
          <input ref={first} className={fieldClass} value={text} onChange={(event) => setText(event.target.value)} />
        </label>
        {refusal === 'headers' && (
          <p role="alert" className="text-[var(--vl-error)]">
            {translate('norva.table.headerStays')}
          </p>
        )}
        <p className="text-xs">{translate('norva.table.resizeNote')}</p>
        <OkCancel onCancel={close} okDisabled={refusal !== null} />
      </form>
    </Dialog>
  );
}

export function TotalsMenuDialog({ store, dialog, close, hosted }: FeatureDialogProps) {
  const entry = store.tables.get(Number(dialog.id));
  if (!entry) return null;
  const { table } = entry;
  const col = Number(dialog.col);
  const totals = table.columns[col - table.c0]?.totals;
  const current = totals?.kind === 'function' ? totals.function : totals ? undefined : 'none';
  const choose = (fn: string | null) => () => {
    close();
    void store.tables.setTotals(table.id, col, fn);
  };
  const items: MenuEntry[] = [
    { id: 'none', label: translate('norva.table.totals.none'), checked: current === 'none', onSelect: choose(null) },
    ...TOTALS_FUNCTIONS.map((fn) => ({ id: fn, label: translate(`norva.table.totals.${fn}`), checked: current === fn, onSelect: choose(fn) })),
    { separator: true },
    {
      id: 'more',
      label: translate('norva.table.totals.more'),
      disabled: !hosted('insertFunction'),
      onSelect: () => store.openDialog({ kind: 'insertFunction' }),
    },
  ];
  return <ContextMenu at={(dialog.at as { x: number; y: number } | undefined) ?? { x: 0, y: 0 }} label={translate('norva.table.totalsMenu')} items={items} onClose={close} />;
}
