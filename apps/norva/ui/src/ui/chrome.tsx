import { useEffect, useMemo, useState } from 'react';
import { AssistantChip } from '../assistant/AssistantPane';
import { hasKey, localizer, translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { CloseGuard } from '../session/closeGuard';
import type { DocumentSession } from '../session/documentSession';
import { mergeSelection, type MergeKind } from '../store/mergeOps';
import { deleteSheet, renameSheet } from '../store/sheetOps';
import type { ImportWarning, Rect } from '../client/protocolRecords';
import { recordsFound, type AutoFilterRecord } from '../grid/filterButtons';
import { useCompact } from './compact';
import { buttonClass, Dialog, primaryClass, PromptDialog } from './kit';
import { readSize, selectionStatistics, SIZE_LINES, statisticText, type SizeAxis } from './windowModels';
import { useObservable } from './useStore';
import { RemoteStatus } from '../connect/ConnectionScreens';
import { FEATURE_DIALOGS } from './dialogs/registry';

export const TOAST_MS = 6_000;

/** Hour and minute on the current day, else day, short month and that time, as the page's language writes them. */
export function shortTime(time: number, now = Date.now(), locale = localizer.current): string {
  const date = new Date(time);
  const clock = date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
  if (new Date(now).toDateString() === date.toDateString()) return clock;
  return `${date.toLocaleDateString(locale, { day: 'numeric', month: 'short' })} ${clock}`;
}

export function warningText(warning: ImportWarning | string): string {
  if (typeof warning === 'string') return warning;
  // The reader's own text names parts and media types; the user reads the catalog's sentence.
  const key = `reader.${warning.code}`;
  const text = hasKey(key) ? translate(key, warning.params) : warning.text;
  return warning.count > 1 ? `${text} (${warning.count}×)` : text;
}

/**
 * The busy indicator: a moving bar along the window's top edge, over dialogs and the File view,
 * while the page waits for the document. It fades in after a moment, so a quick request never flashes it.
 * A request still running past the wait delay shows the wait cursor over the whole window and a
 * spinning badge at the top; meanwhile the grid takes no typing, and while a save or a native
 * dialog is pending the sheet takes no keys at all: typed ahead of a dialog they would land in its cells.
 */
export function BusyBar({ store }: { store: AppStore }) {
  const [busy, setBusy] = useState(false);
  const [wait, setWait] = useState(false);
  useEffect(() => store.watchBusy(setBusy), [store]);
  useEffect(() => {
    const root = document.documentElement;
    let held = store.held();
    const stop = store.watchHeld((now) => {
      held = now;
      setWait(now.wait);
      if (now.wait) root.dataset.busyWait = '';
      else delete root.dataset.busyWait;
    });
    const swallow = (event: KeyboardEvent) => {
      // The sheet's keys only: a picker, a field or a page dialog opened meanwhile keeps its own.
      const target = event.target instanceof Element ? event.target : null;
      const grid = event.target === document.body || target?.closest('[data-norva-grid]') != null;
      const editor = target?.closest('[data-testid="cell-editor"]') != null;
      // While a command runs, a chord waits its turn as before; a key typed into the grid would
      // write into a cell, and an open editor's text is only the user's until it is stored.
      const writes = !event.ctrlKey && !event.metaKey && !event.altKey && (event.key.length === 1 || event.key === 'Delete' || event.key === 'Backspace');
      if (!(held.keys && (grid || editor)) && !(held.typing && grid && writes)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    window.addEventListener('keydown', swallow, true);
    window.addEventListener('keypress', swallow, true);
    return () => {
      stop();
      delete root.dataset.busyWait;
      window.removeEventListener('keydown', swallow, true);
      window.removeEventListener('keypress', swallow, true);
    };
  }, [store]);
  return (
    <>
      <div
        data-testid="busy-indicator"
        data-shown={busy ? 'true' : 'false'}
        aria-hidden="true"
        className={`pointer-events-none fixed inset-x-0 top-0 z-[70] h-1 overflow-hidden transition-opacity ${busy ? 'opacity-100 delay-150' : 'opacity-0'}`}
      >
        {busy && <div className="vl-busy-run h-full w-1/3 bg-accent" />}
      </div>
      {wait && (
        <div data-testid="busy-badge" aria-hidden="true" className="pointer-events-none fixed left-1/2 top-2 z-[70] -translate-x-1/2 rounded-full bg-white p-1.5 shadow-lg ring-1 ring-black/10">
          <div className="h-5 w-5 animate-spin rounded-full border-[3px] border-accent border-t-transparent" />
        </div>
      )}
    </>
  );
}

export function Toasts({ store }: { store: AppStore }) {
  const toasts = useObservable(store, (s) => s.toasts);
  return (
    <div className="vl-toasts pointer-events-none fixed bottom-10 right-3 z-40 flex flex-col gap-2">
      {toasts.map((toast) => (
        <ToastItem key={toast.id} store={store} id={toast.id} message={toast.message} info={!!toast.info} />
      ))}
    </div>
  );
}

function ToastItem({ store, id, message, info }: { store: AppStore; id: number; message: string; info: boolean }) {
  useEffect(() => {
    const timer = setTimeout(() => store.dismissToast(id), TOAST_MS);
    return () => clearTimeout(timer);
  }, [store, id]);
  return (
    <div
      role={info ? 'status' : 'alert'}
      className={`pointer-events-auto flex max-w-md items-start gap-3 rounded-md px-3 py-2 text-sm text-white shadow-lg ${
        info ? 'bg-accent' : 'bg-[var(--vl-error)]'
      }`}
    >
      <span className="min-w-0 flex-1 break-words">{message}</span>
      <button type="button" aria-label={translate('cmd.dismiss')} className="leading-none" onClick={() => store.dismissToast(id)}>
        ×
      </button>
    </div>
  );
}

export function StatusBar({ store, session }: { store: AppStore; session: DocumentSession }) {
  const revision = useObservable(store, (s) => s.revision);
  const dirty = useObservable(store, (s) => s.dirty);
  const warnings = useObservable(store, (s) => s.warnings);
  const cycle = useObservable(store, (s) => s.cycle);
  const pointedNote = useObservable(store, (s) => s.pointedNote);
  const info = useObservable(store, (s) => s.info);
  const activeSheet = useObservable(store, (s) => s.activeSheet);
  const lastAutosave = useObservable(session, (s) => s.lastAutosave);
  const compact = useCompact();
  const sheet = info?.sheets.find((s) => s.id === activeSheet);
  const zoom = store.sheetView(activeSheet).zoom;
  const texts = warnings.map(warningText);
  const stale = info?.stalePivots?.length ?? 0;
  const filter = (sheet?.autoFilter as AutoFilterRecord | undefined) ?? null;
  // The count follows the row records as they arrive: after an open they load after the sheet's filter.
  const rowsVersion = useObservable(store, (s) => store.cache(s.activeSheet).rows.version);
  const found = useMemo(() => (filter ? recordsFound(filter, store.cache(activeSheet).rows.runs()) : null), [store, filter, activeSheet, rowsVersion]);
  return (
    <div className="vl-status-bar flex h-6 shrink-0 items-center gap-4 overflow-hidden whitespace-nowrap border-t border-ui-border bg-ui-panel px-3 text-xs text-ui-muted">
      <span>{translate('norva.status.revision', { revision })}</span>
      <span>{translate(dirty ? 'status.modified' : 'status.saved')}</span>
      {store.assistant && <AssistantChip engine={store.assistant} />}
      {lastAutosave !== null && (
        <span data-testid="autosave-status" title={translate('autosave.tip')}>
          {translate('autosave.status', { time: shortTime(lastAutosave) })}
        </span>
      )}
      {texts.length > 0 && (
        <span className="min-w-0 truncate text-[var(--vl-warning)]" title={texts.join('\n')}>
          {texts.length === 1 ? texts[0] : translate('norva.status.warnings', { count: texts.length, list: texts.join('; ') })}
        </span>
      )}
      {found && (
        <span data-testid="filter-records">
          {translate('norva.filter.records', {
            shown: found.shown.toLocaleString(localizer.current),
            total: found.total.toLocaleString(localizer.current),
          })}
        </span>
      )}
      {info?.calc.needsCalc && (
        <button
          type="button"
          className="rounded-sm px-1 hover:bg-ui-hover"
          title={translate('norva.calc.pendingTip')}
          onClick={() => void store.apply({ type: 'calculateNow' })}
        >
          {translate('norva.calc.pending')}
        </button>
      )}
      {stale > 0 && <span>{translate('norva.pivot.staleStatus', { count: stale })}</span>}
      {pointedNote && (
        <span data-testid="note-status">
          {translate('norva.notes.status', {
            cell: pointedNote.cell,
            author: pointedNote.author || translate('norva.comments.unknownAuthor'),
          })}
        </span>
      )}
      {sheet?.protection !== undefined && (
        <span role="img" aria-label={translate('norva.protect.status')} title={translate('norva.protect.status')}>
          🔒
        </span>
      )}
      {cycle && (
        <span role="status" className="text-[var(--vl-error)]">
          {translate('norva.status.circular', { cell: cycle })}
        </span>
      )}
      {compact && <StatisticsChip store={store} />}
      {session.connectors && <RemoteStatus manager={session.connectors} />}
      <span className="ml-auto">{`${zoom.toLocaleString('en')} %`}</span>
    </div>
  );
}

const STATISTICS = ['sum', 'average', 'count'] as const;

function StatisticsChip({ store }: { store: AppStore }) {
  const selection = useObservable(store, (s) => s.selection);
  useObservable(store, (s) => s.version);
  const [index, setIndex] = useState(0);
  const [areas, setAreas] = useState<Rect[]>([]);
  useEffect(() => {
    let live = true;
    void store.selectionAreas().then((found) => live && setAreas(found), () => undefined);
    return () => {
      live = false;
    };
  }, [store, selection]);
  const single = areas.length === 1 && areas[0].r0 === areas[0].r1 && areas[0].c0 === areas[0].c1;
  const cache = store.cache(store.getState().activeSheet);
  const cells = [...cache.cells.values()].flatMap((row) => [...row.values()]);
  const stats = selectionStatistics(areas, cells);
  if (single || stats.count === 0) return null;
  const offered = stats.numbers > 0 ? STATISTICS : (['count'] as const);
  const kind = offered[index % offered.length];
  const value = kind === 'sum' ? stats.sum : kind === 'average' ? stats.sum / stats.numbers : stats.count;
  return (
    <button
      type="button"
      aria-label={`${translate(`norva.stats.${kind}`, { value: statisticText(value) })}. ${translate('norva.stats.next')}`}
      className="rounded-sm px-1 hover:bg-ui-hover"
      onClick={() => setIndex(index + 1)}
    >
      {translate(`norva.stats.${kind}`, { value: statisticText(value) })}
    </button>
  );
}

export function RecoveryBanner({ session }: { session: DocumentSession }) {
  const recoveries = useObservable(session, (s) => s.recoveries);
  const [running, setRunning] = useState(false);
  if (recoveries.length === 0) return null;
  const act = async (action: () => Promise<unknown>) => {
    setRunning(true);
    try {
      await action();
    } finally {
      setRunning(false);
    }
  };
  return (
    <section
      aria-label={translate('recovery.region')}
      data-testid="recovery-banner"
      className="flex shrink-0 flex-col gap-1 border-b border-ui-border bg-[#fff8e1] px-3 py-2 text-sm text-[#1f2328]"
    >
      <strong>{translate('recovery.title', { count: recoveries.length })}</strong>
      {recoveries.map((entry) => {
        const name = entry.name ?? translate('doc.untitled');
        return (
          <div key={entry.id} className="flex items-center gap-3">
            <span className="font-medium">{name}</span>
            <span className="text-ui-muted">{translate('recovery.autosaved', { time: shortTime(entry.savedAt) })}</span>
            <button
              type="button"
              disabled={running}
              aria-label={translate('recovery.restoreName', { name })}
              className="rounded-sm bg-accent px-2 py-0.5 text-white disabled:opacity-50"
              onClick={() => void act(() => session.restore(entry.id))}
            >
              {translate('recovery.restore')}
            </button>
            <button
              type="button"
              disabled={running}
              aria-label={translate('recovery.discardName', { name })}
              className="rounded-sm border border-ui-border px-2 py-0.5 disabled:opacity-50"
              onClick={() => void act(() => session.discard(entry.id))}
            >
              {translate('recovery.discard')}
            </button>
          </div>
        );
      })}
      {recoveries.length > 1 && (
        <div>
          <button type="button" disabled={running} className="underline disabled:opacity-50" onClick={() => void act(() => session.discardAll())}>
            {translate('recovery.discardAll')}
          </button>
        </div>
      )}
    </section>
  );
}

export function UnsavedPrompt({ guard }: { guard: CloseGuard }) {
  const prompt = useObservable(guard, (s) => s);
  if (!prompt) return null;
  if (prompt.kind === 'save') {
    return (
      <Dialog open title={translate('unsaved.question', { name: prompt.name })} onClose={() => guard.choose('cancel')} testId="confirm-discard">
        <p className="mb-4">{translate('unsaved.lost')}</p>
        <div className="flex justify-end gap-2">
          <button type="button" className={primaryClass} onClick={() => guard.choose('save')}>
            {translate('unsaved.save')}
          </button>
          <button type="button" className={buttonClass} onClick={() => guard.choose('discard')}>
            {translate('unsaved.dontSave')}
          </button>
          <button type="button" className={buttonClass} onClick={() => guard.choose('cancel')}>
            {translate('common.cancel')}
          </button>
        </div>
      </Dialog>
    );
  }
  return (
    <PromptDialog
      open
      title={translate('saveAs.title')}
      label={translate('saveAs.fileName')}
      initial={prompt.initial}
      confirmLabel={translate('unsaved.save')}
      onSubmit={(name) => guard.submitName(name)}
      onClose={() => guard.submitName(null)}
    />
  );
}

function ConfirmDialog(props: { title?: string; text: string; confirm: string; onConfirm: () => void; onClose: () => void }) {
  return (
    <Dialog open title={props.title} label={props.text} onClose={props.onClose}>
      <p className="mb-4">{props.text}</p>
      <div className="flex justify-end gap-2">
        <button type="button" className={primaryClass} onClick={props.onConfirm}>
          {props.confirm}
        </button>
        <button type="button" className={buttonClass} onClick={props.onClose}>
          {translate('common.cancel')}
        </button>
      </div>
    </Dialog>
  );
}

/** The size of the selection's lines: rows or columns of every area, each once, at most the first 1,000. */
async function selectedLines(store: AppStore, rows: boolean): Promise<number[]> {
  const lines = new Set<number>();
  for (const area of await store.selectionAreas()) {
    for (let i = rows ? area.r0 : area.c0; i <= (rows ? area.r1 : area.c1) && lines.size < SIZE_LINES; i++) lines.add(i);
  }
  return [...lines];
}

/** The dialog kinds the host renders: an action opening any other kind would show nothing, so it stays disabled. */
export const hostedDialogs = new Set<string>(['deleteSheet', 'mergeConfirm', 'renameSheet', 'pictureAltText', 'rowHeight', 'colWidth', ...Object.keys(FEATURE_DIALOGS)]);

const recordKeys = new WeakMap<object, number>();
let recordCount = 0;
/** One key per dialog record, so a dialog opened over another of its kind starts afresh. */
function recordKey(record: object): number {
  let key = recordKeys.get(record);
  if (key === undefined) recordKeys.set(record, (key = ++recordCount));
  return key;
}

/** The dialogs of the window frame itself; other kinds belong to the features that open them. */
export function DialogHost({ store }: { store: AppStore }) {
  const dialog = useObservable(store, (s) => s.dialog);
  if (!dialog) return null;
  const close = () => {
    store.closeDialog();
    store.hooks.focusGrid?.();
  };
  const sheet = dialog.sheet as number;
  const Feature = FEATURE_DIALOGS[dialog.kind];
  if (Feature) return <Feature key={recordKey(dialog)} store={store} dialog={dialog} close={close} hosted={(kind) => hostedDialogs.has(kind)} />;
  switch (dialog.kind) {
    case 'deleteSheet':
      return (
        <ConfirmDialog
          title={translate('norva.deleteSheet')}
          text={translate('norva.deleteSheet.confirm', { name: String(dialog.name) })}
          confirm={translate('norva.delete')}
          onConfirm={() => {
            close();
            void deleteSheet(store, sheet, true);
          }}
          onClose={close}
        />
      );
    case 'mergeConfirm':
      return (
        <ConfirmDialog
          text={translate('norva.mergeConfirm.text')}
          confirm={translate('common.ok')}
          onConfirm={() => {
            close();
            void mergeSelection(store, dialog.merge as MergeKind, true);
          }}
          onClose={close}
        />
      );
    case 'renameSheet':
      return (
        <PromptDialog
          open
          title={translate('norva.rename.title')}
          label={translate('norva.sheetName')}
          initial={String(dialog.name ?? '')}
          confirmLabel={translate('norva.rename.confirm')}
          onSubmit={(name) => {
            close();
            void renameSheet(store, sheet, name);
          }}
          onClose={close}
        />
      );
    case 'pictureAltText':
      return (
        <PromptDialog
          open
          title={translate('norva.picture.altText')}
          label={translate('norva.picture.altTextLabel')}
          initial={String(dialog.descr ?? '')}
          onSubmit={(descr) => {
            close();
            void store.apply({ type: 'setPictureFormat', sheet, id: Number(dialog.id), format: { descr } });
          }}
          onClose={close}
        />
      );
    case 'rowHeight':
    case 'colWidth': {
      const axis = dialog.kind as SizeAxis;
      const rows = axis === 'rowHeight';
      return (
        <PromptDialog
          open
          title={translate(rows ? 'norva.rowHeight.title' : 'norva.colWidth.title')}
          label={translate(rows ? 'norva.rowHeight.field' : 'norva.colWidth.field')}
          initial={String(dialog.size ?? '')}
          onSubmit={(text) => {
            const size = readSize(axis, text);
            if (size === null) {
              store.pushError(new Error(translate(rows ? 'norva.rowHeight.range' : 'norva.colWidth.range')));
              return;
            }
            close();
            const active = store.getState().activeSheet;
            void selectedLines(store, rows).then((lines) =>
              store.applyAll(
                lines.map((line) =>
                  rows ? { type: 'setRowHeight', sheet: active, row: line, height: size } : { type: 'setColWidth', sheet: active, col: line, width: size },
                ),
              ),
            );
          }}
          onClose={close}
        />
      );
    }
    default:
      return null;
  }
}
