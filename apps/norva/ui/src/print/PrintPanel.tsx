// The Print page of the File view: print and export buttons, the page range, the spreadsheet's
// settings and a live preview of the pages in a sandboxed frame.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import type { Backend } from '../platform/backend';
import type { AppStore } from '../store/appStore';
import { selectionRect } from '../grid/selection';
import { buttonClass, primaryClass } from '../ui/kit';
import { buildDocument, collectParts, type BuiltDocument, type PrintSource } from './layout';
import { buildScene } from '../chart/layout';
import { sceneToSvg } from '../chart/svg';
import { readNames } from '../store/names';
import { sheetPrintNames } from './printNames';
import { exportPdfDocument, PAPERS, parsePageRange, printDocument, selectPages, writePreview, type PrintDocument } from './output';
import { MAX_PERCENT, MAX_REPEAT_ROWS, MIN_PERCENT, normalizeSettings, settingsFromKeptSetup, type PrintSettings } from './pagination';

export const PREVIEW_DELAY_MS = 120;

/** Runs the loader once the inputs have been still for the delay; a newer run wins. */
export function useDelayedDocument<T>(loader: () => Promise<T>, deps: unknown[], delay = PREVIEW_DELAY_MS): { document: T | null; busy: boolean; error: string | null } {
  const [state, setState] = useState<{ document: T | null; busy: boolean; error: string | null }>({ document: null, busy: true, error: null });
  useEffect(() => {
    let live = true;
    setState((old) => ({ ...old, busy: true }));
    const timer = setTimeout(() => {
      loader().then(
        (document) => live && setState({ document, busy: false, error: null }),
        (error: unknown) => live && setState({ document: null, busy: false, error: error instanceof Error ? error.message : String(error) }),
      );
    }, delay);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return state;
}

export function storePrintSource(store: AppStore): PrintSource {
  const state = store.getState;
  return {
    lineRecords: (sheet, rect) => store.client.lineRecords(sheet, rect),
    loadRegion: (sheet, rect) => store.loadRegion(sheet, rect),
    readRange: (sheet, rect) => store.client.readRange(sheet, rect.r0, rect.c0, rect.r1, rect.c1),
    cache: (sheet) => store.cache(sheet),
    styles: () => store.styles(),
    sheets: () => state().info?.sheets ?? [],
    activeSheet: () => state().activeSheet,
    selection: () => selectionRect(state().selection),
    annotations: (sheet, rect) => store.client.cellAnnotations(sheet, rect.r0, rect.c0, rect.r1, rect.c1),
    allNotesShown: () => store.annotations.getState().showAllNotes,
    theme: state().info?.theme,
    measure: store.measure ?? undefined,
    names: () => readNames(state().info?.names),
    geometry: (sheet) => store.geometry(sheet),
    looks: (sheet) => ({ table: store.tables.looks(sheet), pivot: store.pivots.looks(sheet) }),
    objects: async (sheet) => {
      await Promise.all([store.pictures.ensure(sheet), store.charts.refreshList(sheet), store.sparklines.refresh(sheet)]);
      const charts = store.charts.list(sheet).map((object) => ({
        object,
        svg: async (w: number, h: number) => {
          const data = await store.client.chartData(sheet, object.id).catch(() => null);
          return data && Array.isArray(data.series) ? sceneToSvg(buildScene(object.chart, data, w, h, store.charts.sceneOptions())) : null;
        },
      }));
      return { pictures: store.pictures.of(sheet), charts, sparklines: store.sparklines.views(sheet) };
    },
  };
}

function Preview({ document, busy }: { document: PrintDocument | null; busy: boolean }) {
  const [page, setPage] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const [zoom, setZoom] = useState(1);
  const count = document?.pages.length ?? 0;
  const shown = Math.min(page, Math.max(0, count - 1));
  useLayoutEffect(() => {
    const element = box.current;
    if (!element || !document) return;
    const fit = () => {
      const z = Math.min((element.clientWidth - 40) / (document.widthIn * 96), (element.clientHeight - 40) / (document.heightIn * 96));
      setZoom(Math.min(1.5, Math.max(0.05, Number.isFinite(z) ? z : 1)));
    };
    fit();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(fit);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, [document]);
  // The frame starts as an empty document of this page's origin; the shown page is put into it as
  // nodes once its cells are read, the latest page asked for winning.
  const written = useRef(0);
  const zoomNow = useRef(zoom);
  zoomNow.current = zoom;
  const [pageError, setPageError] = useState<string | null>(null);
  const fill = () => {
    const target = frame.current?.contentDocument;
    if (!target || !document || count === 0) return;
    const ticket = ++written.current;
    const current = () => ticket === written.current;
    writePreview(target, document, shown, current).then(
      () => {
        if (!current()) return;
        target.documentElement.style.setProperty('zoom', String(zoomNow.current));
        setPageError(null);
      },
      (error: unknown) => current() && setPageError(error instanceof Error ? error.message : String(error)),
    );
  };
  useEffect(fill, [document, shown, count]);
  useEffect(() => frame.current?.contentDocument?.documentElement.style.setProperty('zoom', String(zoom)), [zoom]);
  const step = (by: number) => setPage(Math.min(Math.max(0, shown + by), Math.max(0, count - 1)));
  return (
    <section
      aria-label={translate('print.preview')}
      className="flex min-h-0 min-w-0 flex-1 flex-col"
      onKeyDown={(event) => {
        if (event.key === 'PageDown' || event.key === 'PageUp') {
          event.preventDefault();
          step(event.key === 'PageDown' ? 1 : -1);
        }
      }}
    >
      <div ref={box} className="relative min-h-0 flex-1 bg-[#d4d4d4]">
        {count > 0 && document ? (
          <iframe
            ref={frame}
            title={translate('print.preview')}
            data-testid="print-preview"
            sandbox="allow-same-origin"
            onLoad={fill}
            className="absolute inset-0 h-full w-full border-0"
          />
        ) : (
          <p className="p-4 text-ui-muted">{translate(busy ? 'print.preparingPreview' : 'print.nothing')}</p>
        )}
        {pageError && (
          <p role="alert" className="absolute inset-x-0 top-0 bg-white p-2 text-sm text-red-700">
            {pageError}
          </p>
        )}
      </div>
      <div className="flex items-center justify-center gap-2 py-2 text-sm">
        <button type="button" className={buttonClass} aria-label={translate('print.prevPage')} title={translate('print.prevPage')} disabled={shown === 0} onClick={() => step(-1)}>
          ‹
        </button>
        <span data-testid="print-counter">{count > 0 ? translate('print.pageOf', { page: shown + 1, pages: count }) : translate('print.zeroPages')}</span>
        <button type="button" className={buttonClass} aria-label={translate('print.nextPage')} title={translate('print.nextPage')} disabled={shown >= count - 1} onClick={() => step(1)}>
          ›
        </button>
      </div>
    </section>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="mt-3 flex flex-col gap-1.5 text-sm">
      <legend className="mb-1 font-semibold">{title}</legend>
      {children}
    </fieldset>
  );
}

function Choice<T extends string>(props: { label: string; value: T; options: readonly [T, string][]; onChange: (value: T) => void }) {
  return (
    <label className="flex flex-col gap-0.5">
      {props.label}
      <select className="rounded border border-ui-border px-1 py-0.5" value={props.value} onChange={(event) => props.onChange(event.target.value as T)}>
        {props.options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

/** A number field that takes only finite values within its bounds; others wait while typing. */
function NumberField(props: { label: string; value: number; min: number; max: number; onChange: (value: number) => void }) {
  const [text, setText] = useState(String(props.value));
  useEffect(() => setText(String(props.value)), [props.value]);
  return (
    <label className="flex items-center justify-between gap-2">
      {props.label}
      <input
        type="number"
        className="w-20 rounded border border-ui-border px-1 py-0.5"
        min={props.min}
        max={props.max}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          const value = Number(event.target.value);
          if (event.target.value.trim() !== '' && Number.isFinite(value) && value >= props.min && value <= props.max) props.onChange(value);
        }}
      />
    </label>
  );
}

/** How many rows from the top the active sheet's print titles repeat ($1:$2 gives 2); 0 for none or titles further down. */
function titleRowsAtTop(store: AppStore): number {
  const state = store.getState();
  const rows = sheetPrintNames(readNames(state.info?.names), state.activeSheet, 0, 0).titleRows;
  return rows && rows[0] === 0 ? rows[1] + 1 : 0;
}

/** `titleRows`: the rows the sheet's print titles repeat, shown while the panel's own count is 0, which prints them. */
function SettingsForm({ settings, titleRows, onChange }: { settings: PrintSettings; titleRows: number; onChange: (next: PrintSettings) => void }) {
  const set = <K extends keyof PrintSettings>(key: K, value: PrintSettings[K]) => onChange(normalizeSettings({ ...settings, [key]: value }));
  const slots = (kind: 'header' | 'footer') =>
    (['left', 'center', 'right'] as const).map((slot) => (
      <label key={slot} className="flex items-center justify-between gap-2">
        {translate(`print.slot.${slot}`)}
        <input
          type="text"
          data-print-field={`${kind}.${slot}`}
          className="w-40 rounded border border-ui-border px-1 py-0.5"
          placeholder={kind === 'footer' && slot === 'center' ? translate('print.pageOf', { page: '&P', pages: '&N' }) : undefined}
          value={settings[kind][slot]}
          onChange={(event) => set(kind, { ...settings[kind], [slot]: event.target.value })}
        />
      </label>
    ));
  return (
    <>
      <Section title={translate('print.settings')}>
        <Choice
          label={translate('print.whatToPrint')}
          value={settings.what}
          onChange={(value) => set('what', value)}
          options={[
            ['active', translate('norva.print.active')],
            ['workbook', translate('norva.print.workbook')],
            ['selection', translate('norva.print.selection')],
          ]}
        />
      </Section>
      <Section title={translate('print.layoutSection')}>
        <Choice label={translate('print.orientation')} value={settings.orientation} onChange={(value) => set('orientation', value)} options={[['portrait', translate('print.portrait')], ['landscape', translate('print.landscape')]]} />
        <Choice label={translate('print.paperSize')} value={settings.paper} onChange={(value) => set('paper', value)} options={PAPERS.map((paper) => [paper.name, translate(`print.paper.${paper.name}`)] as const)} />
        <Choice
          label={translate('print.margins')}
          value={settings.margins}
          onChange={(value) => set('margins', value)}
          options={(['normal', 'narrow', 'wide'] as const).map((preset) => [preset, translate(`norva.print.margins.${preset}`)] as const)}
        />
        <Choice
          label={translate('norva.print.scaling')}
          value={settings.scale}
          onChange={(value) => set('scale', value)}
          options={[
            ['actual', translate('norva.print.noScaling')],
            ['fitSheet', translate('norva.print.fitSheet')],
            ['fitColumns', translate('norva.print.fitColumns')],
            ['fitRows', translate('norva.print.fitRows')],
            ['custom', translate('norva.print.customScale')],
          ]}
        />
        {settings.scale === 'custom' && <NumberField label={translate('norva.print.scale')} value={settings.percent} min={MIN_PERCENT} max={MAX_PERCENT} onChange={(value) => set('percent', value)} />}
      </Section>
      <Section title={translate('norva.print.sheetOptions')}>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={settings.gridlines} onChange={(event) => set('gridlines', event.target.checked)} />
          {translate('norva.gridlines')}
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={settings.headings} onChange={(event) => set('headings', event.target.checked)} />
          {translate('norva.print.headings')}
        </label>
        <NumberField label={translate('norva.print.repeatRows')} value={settings.repeatRows || titleRows} min={0} max={MAX_REPEAT_ROWS} onChange={(value) => set('repeatRows', value)} />
        <Choice
          label={translate('norva.print.comments')}
          value={settings.comments}
          onChange={(value) => set('comments', value)}
          options={(['none', 'atEnd', 'asDisplayed'] as const).map((mode) => [mode, translate(`norva.print.comments.${mode}`)] as const)}
        />
      </Section>
      <Section title={translate('print.headerFooter')}>
        <p className="text-xs text-ui-muted">{translate('norva.print.codesHint')}</p>
        <span className="font-medium">{translate('print.header')}</span>
        {slots('header')}
        <span className="font-medium">{translate('print.footer')}</span>
        {slots('footer')}
      </Section>
    </>
  );
}

export function PrintPanel({ store, backend }: { store: AppStore; backend: Backend }) {
  // The panel starts from the page setup the active sheet's file kept, where its options match.
  const [settings, setSettings] = useState<PrintSettings>(() => settingsFromKeptSetup(store.sheetInfo(store.getState().activeSheet)?.pageSetup));
  const [range, setRange] = useState('');
  const [someRange, setSomeRange] = useState(false);
  const [running, setRunning] = useState(false);
  const revision = store.getState().revision;
  const fileName = store.getState().name ?? translate('norva.defaultName');
  const built = useDelayedDocument<BuiltDocument>(
    async () => buildDocument(await collectParts(storePrintSource(store), settings), settings, { fileName, now: new Date() }),
    [settings, revision, fileName],
  );
  const document = built.document?.document ?? null;
  const parsed = document && someRange ? parsePageRange(range, document.pages.length) : null;
  const rangeError = parsed && 'error' in parsed ? parsed.error : null;
  const reason = built.error ?? rangeError ?? (built.busy ? translate('print.preparing') : !document || document.pages.length === 0 ? translate('print.nothing') : null);
  const run = async (output: (chosen: PrintDocument) => Promise<unknown>) => {
    if (running || reason || !document) return;
    setRunning(true);
    try {
      await output(someRange ? selectPages(document, range) : document);
    } catch (error) {
      store.pushError(error);
    } finally {
      setRunning(false);
    }
  };
  const pdfName = `${fileName.replace(/\.[^.]*$/, '')}.pdf`;
  return (
    <div data-testid="print-panel" className="flex h-full min-h-[32rem] gap-4">
      <div className="flex w-72 shrink-0 flex-col overflow-y-auto pr-1">
        <button
          type="button"
          data-autofocus=""
          data-testid="print-button"
          className={`${primaryClass} py-2 text-base`}
          title={reason ?? translate('print.buttonTip')}
          disabled={reason !== null}
          onClick={() => void run((chosen) => printDocument(chosen, backend))}
        >
          {translate('backstage.print')}
        </button>
        {backend.capabilities.pdf && (
          <button type="button" className={`${buttonClass} mt-2`} title={translate('print.exportPdfTip')} disabled={reason !== null} onClick={() => void run((chosen) => exportPdfDocument(chosen, pdfName, backend))}>
            {translate('print.exportPdf')}
          </button>
        )}
        <p className="mt-2 text-xs text-ui-muted">{translate('print.osNote')}</p>
        {(built.error ?? rangeError) && (
          <p role="alert" className="mt-2 text-sm text-red-700">
            {built.error ?? rangeError}
          </p>
        )}
        {built.document?.cutOff && (
          <p role="status" data-testid="print-cutoff" className="mt-2 text-sm text-red-700">
            {built.document.cutOff}
          </p>
        )}
        <Section title={translate('print.pages')}>
          <label className="flex items-center gap-2">
            <input type="radio" name="vl-print-range" checked={!someRange} onChange={() => setSomeRange(false)} />
            {translate('print.allPages')}
          </label>
          <label className="flex items-center gap-2">
            <input type="radio" name="vl-print-range" checked={someRange} onChange={() => setSomeRange(true)} />
            {translate('print.pageRange')}
            <input
              type="text"
              data-testid="print-range"
              aria-label={translate('print.rangeField')}
              className="w-28 rounded border border-ui-border px-1 py-0.5"
              placeholder={translate('print.pageRangeHint')}
              value={range}
              onChange={(event) => {
                setRange(event.target.value);
                setSomeRange(true);
              }}
            />
          </label>
        </Section>
        <SettingsForm settings={settings} titleRows={titleRowsAtTop(store)} onChange={setSettings} />
      </div>
      <Preview document={document} busy={built.busy} />
    </div>
  );
}
