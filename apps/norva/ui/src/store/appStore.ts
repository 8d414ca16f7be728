import { NorvaApiError, type DocumentClient, type OpenedText } from '../client/documentClient';
import { translate } from '../i18n/i18n';
import type { Backend, CoreSaveOptions, CoreSaveResult, OpenedFile } from '../platform/backend';
import { cellName, columnGeometry, rowGeometry, type AxisGeometry } from '../grid/geometry';
import { navigate, needsSheetExtent, type NavContext, type NavKey } from '../grid/navigate';
import { TabRun } from '../grid/tabRun';
import { markStartup } from '../platform/startupMarks';
import {
  mergeLookup,
  mergeTopLeft,
  rectCells,
  SELECTION_A1,
  selectionRect,
  type CellPos,
  type Selection,
} from '../grid/selection';
import type { Measure } from '../grid/numberFit';
import { CellCommands, type PasteSpecialOptions } from './cellCommands';
import { EditController } from './editController';
import { ChartController } from './charts';
import { SparklineController } from './sparklines';
import { TraceController } from './trace';
import { FlashFillController } from './flashFill';
import { AuditController } from './audit';
import { TableController } from './tables';
import { PivotController } from './pivots';
import { PictureController } from './pictures';
import { AnnotationsController } from './annotations';
import { SlicerController } from './slicers';
import { refreshCircles } from './circles';
import type { GoToTarget } from './names';
import type { AssistantEngine } from '../assistant/engine';
import { errorMessage } from './errors';
import type {
  BlockReads,
  CellEdit,
  Dialog,
  DialogFace,
  DocumentFace,
  Extent,
  GridHooks,
  RangeChecks,
  RangeGuards,
  SelectionFace,
  StateFace,
  StoreState,
  TextMeasure,
} from './faces';
import {
  applySnapshotToCache,
  blockKey,
  blockOfCell,
  blockRect,
  blocksOf,
  cachedCell,
  cachedExtent,
  emptySheetCache,
  isFilledCell,
  LOAD_ATTEMPTS,
  storeCol,
  styleIdAt,
  validationAt,
  dropChangedBlocks,
  upsertCell,
  BLOCK_COLS,
  BLOCK_ROWS,
  type SheetCache,
  type ValidationRule,
} from './blockCache';
import type { RowRecords } from './rowRecords';
import { LAST_COL, LAST_ROW, SELECTION_LIMIT, type NorvaCommand, type OpenedReply } from './types';
import type { ApplyReply, CellDisplay, CellStyle, DocumentInfo, ImportWarning, Patch, RangeSnapshot, Rect, SheetInfo, SheetView } from '../client/protocolRecords';

// One shared table before the first info, so that readers comparing styles see the same object.
const NO_STYLES: CellStyle[] = [{}];

export const CF_REFRESH_MS = 40;
const FIRST_BLOCK: Rect = { r0: 0, c0: 0, r1: BLOCK_ROWS - 1, c1: BLOCK_COLS - 1 };

export interface StoreOptions {
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

const DEFAULT_VIEW: SheetView = { frozenRows: 0, frozenCols: 0, zoom: 100, showGridlines: true, showHeadings: true };

function initialState(): StoreState {
  return {
    info: null,
    activeSheet: 0,
    selection: SELECTION_A1,
    edit: null,
    caretPending: false,
    validating: false,
    touchMode: false,
    touchRefMode: false,
    revision: 0,
    canUndo: false,
    canRedo: false,
    dirty: false,
    cycle: null,
    name: null,
    warnings: [],
    version: 0,
    toasts: [],
    clipMark: null,
    painter: null,
    circles: null,
    dialog: null,
    validationAlert: null,
    ribbonRequest: null,
    showFormulas: false,
    pageBreakPreview: false,
    pointedNote: null,
  };
}

/** Blocks loaded ahead along the direction of a data-edge walk. */
const NAV_PREFETCH_BLOCKS = 8;

const NAV_DIRECTIONS: Record<string, { dr: number; dc: number }> = {
  ArrowUp: { dr: -1, dc: 0 },
  ArrowDown: { dr: 1, dc: 0 },
  ArrowLeft: { dr: 0, dc: -1 },
  ArrowRight: { dr: 0, dc: 1 },
};

class BlockNeeded {
  constructor(
    readonly row: number,
    readonly col: number,
  ) {}
}

interface Inflight {
  promise: Promise<boolean>;
}

interface UsedMemo {
  revision: number;
  extent: Promise<Extent>;
}

/** How long a screen request runs before the window shows the wait cursor. */
export const BUSY_WAIT_MS = 400;
/**
 * How long it runs before it counts as a long command, whose cells take no typing meanwhile: past
 * what a typed cell's follow-ups take on a loaded machine, so that typing ahead loses no key.
 */
export const BUSY_HOLD_MS = 1500;

/**
 * What the window holds back while it waits: every key of the sheet while a save or a native
 * dialog is pending (typed ahead of the dialog they would land in its cells), the keys that write
 * into cells while a long command runs, and whether it shows the wait cursor.
 */
export interface HeldInput {
  keys: boolean;
  typing: boolean;
  wait: boolean;
}

/** The page's picture of the document in one window: state, cell-block cache and document flows. */

export class AppStore
  implements StateFace, DocumentFace, BlockReads, SelectionFace, DialogFace, RangeGuards, TextMeasure
{
  private state: StoreState = initialState();
  private readonly listeners = new Set<() => void>();
  private caches = new Map<number, SheetCache>();
  private geometryMemo = new Map<number, { version: number; rowsKey: { records: RowRecords; version: number; height: number }; cols: AxisGeometry; rows: AxisGeometry }>();
  private usedMemo = new Map<number, UsedMemo>();
  private inflight = new Map<string, Inflight>();
  private lastViewport = new Map<number, Rect>();
  private pointedKey: string | null = null;
  private toastCounter = 0;
  private stylesFetch: Promise<void> | null = null;
  private cfTimer: unknown = null;
  private cfPending = new Set<number>();
  private busyShown = false;
  private busyHolds = 0;
  private busyListeners = new Set<(shown: boolean) => void>();
  private busyHideTimer: unknown = null;
  /** 0 while no request waits past the wait delay, 1 past it, 2 past the hold delay. */
  private busyStage: 0 | 1 | 2 = 0;
  private busyStageTimer: unknown = null;
  private holds = 0;
  private typedCommits = 0;
  private saveWriting = false;
  private heldListeners = new Set<(held: HeldInput) => void>();
  readonly hooks: GridHooks = {};
  readonly tabRun = new TabRun();
  readonly editing: EditController = new EditController(this);
  readonly cells: CellCommands = new CellCommands(this);
  readonly trace: TraceController = new TraceController(this);
  readonly flash: FlashFillController = new FlashFillController(this);
  readonly audit: AuditController = new AuditController(this);
  readonly sparklines: SparklineController = new SparklineController(this);
  readonly charts: ChartController = new ChartController(this);
  readonly tables: TableController = new TableController(this);
  readonly pivots: PivotController = new PivotController(this);
  readonly pictures: PictureController = new PictureController(this);
  readonly annotations: AnnotationsController = new AnnotationsController(this);
  readonly slicers: SlicerController = new SlicerController(this);
  /** The window's assistant, where the platform offers one. */
  assistant: AssistantEngine | null = null;
  measure: Measure | null = null;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(
    readonly client: DocumentClient,
    options: StoreOptions = {},
  ) {
    this.setTimer = options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = options.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
    client.onPending = () => this.updateBusy();
  }

  get backend(): Backend {
    return this.client.backend as Backend;
  }

  getState = (): StoreState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(changes: Partial<StoreState>): void {
    this.state = { ...this.state, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  bump(changes: Partial<StoreState> = {}): void {
    this.set({ ...changes, version: this.state.version + 1 });
  }

  notify(): void {
    this.bump();
  }

  cache(sheet: number): SheetCache {
    let cache = this.caches.get(sheet);
    if (!cache) {
      cache = emptySheetCache();
      this.caches.set(sheet, cache);
    }
    return cache;
  }

  cellAt(row: number, col: number): CellDisplay | undefined {
    return cachedCell(this.cache(this.state.activeSheet), row, col);
  }

  geometry(sheet: number): { cols: AxisGeometry; rows: AxisGeometry } {
    const memo = this.geometryMemo.get(sheet);
    if (memo && memo.version === this.state.version) return memo;
    const cache = this.cache(sheet);
    // The rows are rebuilt only when their records or default height moved: after a filter they
    // hold a run per hidden stretch, too many to walk on every change of the store.
    const rowsKey = { records: cache.rows, version: cache.rows.version, height: cache.format.defaultRowHeight };
    const sameRows = memo && memo.rowsKey.records === rowsKey.records && memo.rowsKey.version === rowsKey.version && memo.rowsKey.height === rowsKey.height;
    const fresh = {
      version: this.state.version,
      rowsKey,
      cols: columnGeometry(cache.format, cache.cols),
      rows: sameRows ? memo.rows : rowGeometry(cache.format, cache.rows),
    };
    this.geometryMemo.set(sheet, fresh);
    return fresh;
  }

  /** What the cache holds of a sheet's filled cells: enough to size a scroll area, never to act on. */
  loadedExtent(sheet: number): Extent {
    return cachedExtent(this.cache(sheet));
  }

  /**
   * The sheet's used extent as the core knows it (the cache may hold only part of the sheet),
   * asked once per revision and sheet.
   */
  usedExtent(sheet: number): Promise<Extent> {
    const memo = this.usedMemo.get(sheet);
    if (memo && memo.revision === this.state.revision) return memo.extent;
    const extent = this.client.usedRange(sheet).then((last) => {
      const loaded = this.loadedExtent(sheet);
      // A patch accepted while the question was on its way may have filled cells beyond the answer.
      return {
        lastRow: Math.max(last ? last[0] : -1, loaded.lastRow),
        lastCol: Math.max(last ? last[1] : -1, loaded.lastCol),
      };
    });
    const entry = { revision: this.state.revision, extent };
    this.usedMemo.set(sheet, entry);
    extent.catch(() => {
      if (this.usedMemo.get(sheet) === entry) this.usedMemo.delete(sheet);
    });
    return extent;
  }

  styles(): CellStyle[] {
    return this.state.info?.styles ?? NO_STYLES;
  }

  merges(sheet: number): Rect[] {
    return this.cache(sheet).merges;
  }

  activeAnchor(): CellPos {
    return mergeTopLeft(this.merges(this.state.activeSheet), this.state.selection.anchor);
  }

  activeCell(): CellDisplay | undefined {
    const anchor = this.activeAnchor();
    return this.cellAt(anchor.row, anchor.col);
  }

  activeStyle(): CellStyle {
    const anchor = this.activeAnchor();
    return this.styles()[styleIdAt(this.cache(this.state.activeSheet), anchor.row, anchor.col)] ?? NO_STYLES[0];
  }

  sheetInfo(sheet: number): SheetInfo | undefined {
    return this.state.info?.sheets.find((s) => s.id === sheet);
  }

  sheetView(sheet: number): SheetView {
    const info = this.sheetInfo(sheet);
    if (info?.chartSheet) return { ...DEFAULT_VIEW, ...info.view, showHeadings: false, showGridlines: false, frozenRows: 0, frozenCols: 0 };
    return info?.view ? { ...DEFAULT_VIEW, ...info.view } : DEFAULT_VIEW;
  }

  /** Cuts a rectangle of more than the limit down to the used part of the sheet. */
  async clampRect(rect: Rect, sheet = this.state.activeSheet): Promise<Rect> {
    if (rectCells(rect) <= SELECTION_LIMIT) return rect;
    const used = await this.usedExtent(sheet);
    const r1 = Math.max(rect.r0, Math.min(rect.r1, used.lastRow));
    let c1 = Math.max(rect.c0, Math.min(rect.c1, used.lastCol));
    while (c1 > rect.c0 && (r1 - rect.r0 + 1) * (c1 - rect.c0 + 1) > SELECTION_LIMIT) c1--;
    return { r0: rect.r0, c0: rect.c0, r1, c1 };
  }

  selectionRange(): Promise<Rect> {
    return this.clampRect(selectionRect(this.state.selection));
  }

  async selectionAreas(): Promise<Rect[]> {
    const first = await this.selectionRange();
    const rest = await Promise.all((this.state.selection.areas ?? []).map((area) => this.clampRect(area)));
    return [first, ...rest];
  }

  /**
   * Loads the blocks of a shown region that show a row (a filter may hide all but a few of a
   * million rows between the first and the last on screen); true when all of them hold the
   * current contents.
   */
  ensureRegion(sheet: number, r0: number, c0: number, r1: number, c1: number): Promise<boolean> {
    const rect = {
      r0: Math.max(0, r0),
      c0: Math.max(0, c0),
      r1: Math.min(LAST_ROW, r1),
      c1: Math.min(LAST_COL, c1),
    };
    this.lastViewport.set(sheet, rect);
    const rows = this.geometry(sheet).rows;
    const loads: Promise<boolean>[] = [];
    for (let row = rect.r0; row <= rect.r1; ) {
      const shown = rows.firstVisibleFrom(row);
      if (shown > rect.r1 || rows.size(shown) === 0) break;
      const last = Math.min(rect.r1, (Math.floor(shown / BLOCK_ROWS) + 1) * BLOCK_ROWS - 1);
      loads.push(this.loadRegion(sheet, { ...rect, r0: shown, r1: last }));
      row = last + 1;
    }
    return Promise.all(loads).then((results) => results.every(Boolean));
  }

  /** As ensureRegion, without taking the region as the sheet's viewport: for helpers that read a region. */
  loadRegion(sheet: number, rect: Rect): Promise<boolean> {
    const cache = this.cache(sheet);
    const loads: Promise<boolean>[] = [];
    for (const [br, bc] of blocksOf(rect)) {
      const key = blockKey(br, bc);
      if (cache.loaded.has(key)) continue;
      const running = this.inflight.get(`${sheet}:${key}`);
      loads.push(running ? running.promise : this.loadBlock(sheet, br, bc));
    }
    return Promise.all(loads).then((results) => results.every(Boolean));
  }

  private loadBlock(sheet: number, br: number, bc: number): Promise<boolean> {
    const key = blockKey(br, bc);
    const inflightKey = `${sheet}:${key}`;
    const rect = blockRect(br, bc);
    const entry: Inflight = { promise: Promise.resolve(false) };
    const isCurrent = () => this.inflight.get(inflightKey) === entry;
    entry.promise = (async () => {
      for (let attempt = 0; attempt < LOAD_ATTEMPTS; attempt++) {
        const revision = this.state.revision;
        let snapshot: RangeSnapshot;
        try {
          snapshot = await this.client.snapshot(sheet, rect.r0, rect.c0, rect.r1, rect.c1);
        } catch (error) {
          if (!isCurrent()) return false;
          // A failed block is not asked for again until something clears `loaded`: the page
          // never repeats a failed request by itself.
          this.inflight.delete(inflightKey);
          this.cache(sheet).loaded.add(key);
          if (!(error instanceof NorvaApiError && error.code === 'unknown_sheet')) this.pushError(error);
          return false;
        }
        if (!isCurrent()) return false;
        if (this.state.revision === revision) {
          this.inflight.delete(inflightKey);
          this.cache(sheet).loaded.add(key);
          this.applySnapshot(snapshot);
          return true;
        }
      }
      if (isCurrent()) this.inflight.delete(inflightKey);
      return false;
    })();
    this.inflight.set(inflightKey, entry);
    return entry.promise;
  }

  async wholeTexts(sheet: number, row: number, col: number): Promise<{ input: string; display: string } | null> {
    for (let attempt = 0; attempt < LOAD_ATTEMPTS; attempt++) {
      const revision = this.state.revision;
      let texts: { input: string; display: string };
      try {
        texts = await this.client.cellText(sheet, row, col);
      } catch (error) {
        this.pushError(error);
        return null;
      }
      // Texts of another revision than the cache's would pair the cell with a text it no longer holds.
      if (this.state.revision === revision) return texts;
    }
    return null;
  }

  applySnapshot(snapshot: RangeSnapshot): void {
    const cache = this.cache(snapshot.sheet);
    const maxStyle = applySnapshotToCache(cache, snapshot);
    this.pivots.fromSnapshot(snapshot);
    if (this.state.info && maxStyle >= this.state.info.styles.length) void this.refetchStyles();
    this.notify();
  }

  private refetchStyles(): Promise<void> {
    if (this.stylesFetch) return this.stylesFetch;
    this.stylesFetch = this.client
      .info()
      .then((info) => {
        const current = this.state.info;
        if (current && info.styles.length > current.styles.length) this.bump({ info: { ...current, styles: info.styles } });
      })
      .catch(() => undefined)
      .finally(() => {
        this.stylesFetch = null;
      });
    return this.stylesFetch;
  }

  private dropSheetLoads(sheet: number): void {
    for (const key of [...this.inflight.keys()]) if (key.startsWith(`${sheet}:`)) this.inflight.delete(key);
  }

  private forgetSheet(sheet: number): void {
    this.caches.delete(sheet);
    this.pivots.dropSheet(sheet);
    this.pictures.dropSheet(sheet);
    this.annotations.dropSheet(sheet);
    this.geometryMemo.delete(sheet);
    this.usedMemo.delete(sheet);
    this.lastViewport.delete(sheet);
    this.dropSheetLoads(sheet);
    this.sparklines.dropSheet(sheet);
    this.charts.dropSheet(sheet);
  }

  private requestViewport(sheet: number): void {
    const rect = this.lastViewport.get(sheet) ?? FIRST_BLOCK;
    void this.ensureRegion(sheet, rect.r0, rect.c0, rect.r1, rect.c1);
  }

  applyEnvelope(envelope: ApplyReply): boolean {
    if (envelope.revision < this.state.revision) return false;
    this.flash.dismiss();
    this.state = {
      ...this.state,
      revision: envelope.revision,
      canUndo: envelope.canUndo,
      canRedo: envelope.canRedo,
      dirty: envelope.dirty,
    };
    this.applyPatch(envelope.patch);
    if (this.state.circles) void refreshCircles(this);
    return true;
  }

  private applyPatch(patch: Patch): void {
    const old = this.state.info;
    let info = old;
    if (old) {
      info = { ...old };
      if (patch.sheets) info.sheets = patch.sheets;
      if (patch.styles) info.styles = patch.styles;
      if (patch.names) info.names = patch.names;
      if (patch.persons) info.persons = patch.persons;
      if (patch.tableStyles) info.tableStyles = patch.tableStyles;
      if (patch.calc) info.calc = patch.calc;
      if (patch.stalePivots) info.stalePivots = patch.stalePivots;
      if (patch.workbookProtection) {
        const protection = patch.workbookProtection;
        if (protection.lockStructure || protection.lockWindows) info.workbookProtection = protection;
        else delete info.workbookProtection;
      }
    }
    // Sheets whose viewport must be asked again: reshaped, or blocks dropped by a bulk change.
    const stale = new Set<number>();
    for (const change of patch.structural) {
      this.caches.set(change.sheet, emptySheetCache());
      this.dropSheetLoads(change.sheet);
      stale.add(change.sheet);
    }
    const styleCount = info?.styles.length ?? 0;
    let newStyle = false;
    for (const part of patch.cells) {
      const cache = this.cache(part.sheet);
      for (const cell of part.cells) {
        upsertCell(cache, cell);
        if (cell.style >= styleCount) newStyle = true;
      }
    }
    for (const part of patch.cols) for (const col of part.cols) storeCol(this.cache(part.sheet), col);
    for (const part of patch.rows) {
      const cache = this.cache(part.sheet);
      cache.rows.store(part.rows);
      cache.rows.storeRuns(part.runs ?? []);
    }
    for (const part of patch.merges ?? []) this.cache(part.sheet).merges = part.merges.map((m) => ({ ...m }));
    for (const part of patch.changedRanges ?? []) {
      if (dropChangedBlocks(this.cache(part.sheet), part)) stale.add(part.sheet);
    }

    let activeSheet = this.state.activeSheet;
    let edit = this.state.edit;
    let clipMark = this.state.clipMark;
    if (patch.sheets && old) {
      const ids = new Set(patch.sheets.map((s) => s.id));
      for (const sheet of old.sheets) if (!ids.has(sheet.id)) this.forgetSheet(sheet.id);
      if (!ids.has(activeSheet)) {
        const position = Math.min(Math.max(0, old.sheets.findIndex((s) => s.id === activeSheet)), patch.sheets.length - 1);
        // The visible sheet that took the tab position: a hidden one there passes the place on.
        const after = patch.sheets.slice(position).find((s) => !s.hidden);
        const before = patch.sheets.slice(0, position).reverse().find((s) => !s.hidden);
        activeSheet = (after ?? before ?? patch.sheets[position])?.id ?? 0;
      }
      if (clipMark && !ids.has(clipMark.sheet)) clipMark = null;
      if (edit && !ids.has(edit.sheet)) edit = null;
    }
    const sheets = info?.sheets ?? [];
    if (patch.activateSheet !== undefined) {
      const target = sheets.find((s) => s.id === patch.activateSheet);
      const current = sheets.find((s) => s.id === activeSheet);
      const wasHidden = old?.sheets.find((s) => s.id === patch.activateSheet)?.hidden ?? false;
      if (target && !target.hidden && (!current || current.hidden || wasHidden)) activeSheet = target.id;
    }
    if (info && !sheets.some((s) => s.id === activeSheet)) {
      activeSheet = (sheets.find((s) => !s.hidden) ?? sheets[0])?.id ?? 0;
    }
    const sheetChanged = activeSheet !== this.state.activeSheet;
    this.bump({
      info,
      cycle: patch.cycle ?? null,
      activeSheet,
      edit,
      clipMark,
      ...(sheetChanged ? { selection: SELECTION_A1 } : {}),
    });
    if (sheetChanged) this.requestViewport(activeSheet);
    for (const sheet of stale) {
      const viewport = this.lastViewport.get(sheet);
      if (viewport) void this.ensureRegion(sheet, viewport.r0, viewport.c0, viewport.r1, viewport.c1);
    }
    if (patch.cfSheets?.length) this.invalidateCf(patch.cfSheets);
    if (patch.sparklineSheets?.length) this.sparklines.invalidate(patch.sparklineSheets);
    if (patch.chartSheets?.length) this.charts.invalidate(patch.chartSheets);
    if (patch.pivotSheets?.length) {
      this.invalidateCf(patch.pivotSheets);
      this.pivots.invalidate(patch.pivotSheets);
    }
    if (patch.pictureSheets?.length) this.pictures.invalidate(patch.pictureSheets);
    if (patch.annotations?.length) this.annotations.fromPatch(patch.annotations);
    if (patch.duplicates) this.openDialog({ kind: 'duplicatesResult', ...patch.duplicates });
    if (newStyle && !patch.styles) void this.refetchStyles();
    this.trace.onPatch(patch);
    this.audit.onPatch(patch);
  }

  setInfo(info: DocumentInfo): void {
    this.caches = new Map();
    this.geometryMemo = new Map();
    this.usedMemo = new Map();
    this.inflight = new Map();
    this.sparklines.reset();
    this.charts.reset();
    this.audit.reset();
    this.annotations.reset();
    const visible = (id: number) => info.sheets.some((s) => s.id === id && !s.hidden);
    let activeSheet: number;
    if (visible(info.activeSheet)) activeSheet = info.activeSheet;
    else if (visible(this.state.activeSheet)) activeSheet = this.state.activeSheet;
    else activeSheet = (info.sheets.find((s) => !s.hidden) ?? info.sheets[0])?.id ?? 0;
    this.bump({ info, activeSheet, revision: info.revision, edit: null, clipMark: null });
  }

  invalidateCf(sheets: number[]): void {
    for (const sheet of sheets) {
      if (sheet === this.state.activeSheet) this.cfPending.add(sheet);
      else this.caches.get(sheet)?.loaded.clear();
    }
    if (this.cfPending.size === 0) return;
    if (this.cfTimer !== null) this.clearTimer(this.cfTimer);
    this.cfTimer = this.setTimer(() => this.refreshCf(), CF_REFRESH_MS);
    this.updateBusy();
  }

  /** Whether a rule change of a sheet has not reached its cached blocks yet. */
  rulesSettling(sheet: number): boolean {
    return this.cfPending.has(sheet);
  }

  /** Brings a pending rule change of a sheet into the block around a cell now, so that a commit checks the rule in force. */
  async settleRules(sheet: number, row: number, col: number): Promise<boolean> {
    if (this.cfPending.has(sheet)) this.refreshCf();
    return this.loadRegion(sheet, { r0: row, c0: col, r1: row, c1: col });
  }

  refreshCf(): void {
    if (this.cfTimer !== null) this.clearTimer(this.cfTimer);
    this.cfTimer = null;
    const pending = [...this.cfPending];
    this.cfPending.clear();
    for (const sheet of pending) {
      const cache = this.caches.get(sheet);
      if (!cache) continue;
      cache.loaded.clear();
      this.requestViewport(sheet);
    }
    this.updateBusy();
  }

  /**
   * Refuses an edit of a range that holds part of a spilled array anchored outside it (with
   * `whole`, any spilled part). The core answers for the whole range in one request, whatever
   * part of it the cache holds; a failed request refuses as well.
   */
  async refuseArrayChange(range: Rect, whole = false, sheet = this.state.activeSheet): Promise<boolean> {
    const checks = await this.rangeChecks(range, sheet);
    if (!checks) return true;
    if (whole ? checks.spilled : checks.arrayPart) {
      this.pushError(new Error(translate('norva.arrayPart')));
      return true;
    }
    return false;
  }

  /** Refuses a range that cuts a merged area, as the core finds it over the whole range. */
  async refuseMergeSplit(range: Rect, sheet = this.state.activeSheet): Promise<boolean> {
    const checks = await this.rangeChecks(range, sheet);
    if (!checks) return true;
    if (checks.mergeSplit) {
      this.pushError(new Error(translate('norva.mergeSplit')));
      return true;
    }
    return false;
  }

  /** What the range (cut to the used extent) would cut; null, with the error shown, when the core cannot tell. */
  async rangeChecks(range: Rect, sheet = this.state.activeSheet): Promise<RangeChecks | null> {
    try {
      return await this.client.rangeChecks(sheet, await this.clampRect(range, sheet));
    } catch (error) {
      this.pushError(error);
      return null;
    }
  }

  // Document requests.

  async apply(command: NorvaCommand): Promise<void> {
    await this.applyChecked(command);
  }

  async applyChecked(command: NorvaCommand): Promise<boolean> {
    try {
      this.applyEnvelope(await this.client.apply(command));
      return true;
    } catch (error) {
      this.pushError(error);
      return false;
    }
  }

  async applyAll(commands: NorvaCommand[]): Promise<boolean> {
    if (commands.length === 0) return true;
    return this.applyChecked(commands.length === 1 ? commands[0] : { type: 'compound', commands });
  }

  async undo(): Promise<void> {
    await this.guard(async () => {
      this.applyEnvelope(await this.client.undo());
    });
  }

  async redo(): Promise<void> {
    await this.guard(async () => {
      this.applyEnvelope(await this.client.redo());
    });
  }

  async guard(action: () => Promise<unknown>): Promise<void> {
    try {
      await action();
    } catch (error) {
      this.pushError(error);
    }
  }

  // Selection and navigation.

  select(selection: Selection): void {
    this.set({ selection });
  }

  /**
   * The pointer rests on a cell of the active sheet, or on none. The annotation layer follows it,
   * and over a cell whose block marks a note the status bar names the note's author; a later point wins.
   */
  async pointAt(cell: CellPos | null): Promise<void> {
    const sheet = this.state.activeSheet;
    const key = cell ? `${sheet}:${cell.row}:${cell.col}` : null;
    if (key === this.pointedKey) return;
    this.pointedKey = key;
    this.annotations.hoverAt(cell ? { sheet, ...cell } : null);
    if (!cell || !this.cellAt(cell.row, cell.col)?.note) {
      if (this.state.pointedNote) this.set({ pointedNote: null });
      return;
    }
    await this.annotations.ensure(sheet);
    if (this.pointedKey !== key) return;
    const author = this.annotations.note({ sheet, ...cell })?.author ?? '';
    this.set({ pointedNote: { cell: cellName(cell.row, cell.col), author } });
  }

  /**
   * Shows another sheet. A formula being edited stays open so that the user can point at the other
   * sheet's cells; any other edit is committed first, and the sheet changes only when that closed it.
   */
  async setActiveSheet(sheet: number): Promise<void> {
    if (sheet === this.state.activeSheet) return;
    const edit = this.state.edit;
    if (edit && edit.text.startsWith('=')) {
      const home = sheet === edit.sheet;
      const kept: CellEdit = home ? edit : { ...edit, origin: 'bar', mode: 'edit' };
      this.showSheet(sheet, home ? { anchor: edit.cell, focus: edit.cell } : SELECTION_A1, kept);
      return;
    }
    if (edit) {
      await this.editing.commitEdit();
      if (this.state.edit) return;
    }
    this.showSheet(sheet, SELECTION_A1, null);
  }

  /** Sheet, selection and edit at once; the sheet's last viewport is asked for. */
  /** Selects a place, on its own sheet, and scrolls it into view; false when its sheet could not be shown. */
  async goTo(target: GoToTarget): Promise<boolean> {
    const anchor = { row: target.range.r0, col: target.range.c0 };
    const focus = { row: target.range.r1, col: target.range.c1 };
    if (target.sheet !== this.state.activeSheet) await this.setActiveSheet(target.sheet);
    if (this.state.activeSheet !== target.sheet) return false;
    this.select({ anchor, focus });
    this.hooks.revealCell?.(anchor.row, anchor.col);
    return true;
  }

  showSheet(sheet: number, selection: Selection, edit: CellEdit | null): void {
    const changed = sheet !== this.state.activeSheet;
    this.bump({ activeSheet: sheet, selection, edit, ...(edit ? {} : { touchRefMode: false }) });
    if (changed) this.requestViewport(sheet);
  }

  /** The data validation rule over a cell, as the cell blocks carry it. */
  validationAt(sheet: number, row: number, col: number): ValidationRule | undefined {
    return validationAt(this.cache(sheet), row, col);
  }

  // Cell edit operations, by the names the shortcut table and the menus bind.

  beginEdit(text: string | null = null, origin: 'cell' | 'bar' = 'cell'): void {
    this.editing.beginEdit(text, origin);
  }

  cancelEdit(): void {
    this.editing.cancelEdit();
  }

  autoSum(name: string): void {
    this.editing.autoSum(name);
  }

  clearSelection(): Promise<void> {
    return this.cells.clearSelection();
  }

  /** The copied block's text for the system clipboard ("" when nothing could be copied, or the shell put it there). */
  async copy(cut = false): Promise<string> {
    if (this.charts.selection) {
      const text = this.charts.copy() ?? '';
      if (cut) await this.charts.remove();
      return text;
    }
    this.charts.forgetClip();
    return (await this.cells.copy(cut)) ?? '';
  }

  paste(text?: string, mode: 'all' | 'valuesOnly' = 'all'): Promise<boolean> {
    if (this.charts.pastes(text)) return this.charts.paste();
    return this.cells.paste(text, mode);
  }

  /** The desktop's system clipboard as the shell reads it; null (and a toast) when it cannot be read. */
  readShellClipboard(): Promise<{ own: true } | { own: false; text: string } | null> {
    return this.cells.readShellClipboard();
  }

  /**
   * A paste from the system clipboard where the shell reads it: the copied block while the
   * clipboard holds its copy (or nothing), else the clipboard's text.
   */
  async pasteFromShell(mode: 'all' | 'valuesOnly' = 'all'): Promise<boolean> {
    const read = await this.readShellClipboard();
    if (!read) return false;
    return this.paste(read.own || read.text === '' ? undefined : read.text, mode);
  }

  pasteSpecial(options: PasteSpecialOptions): Promise<boolean> {
    return this.cells.pasteSpecial(options);
  }

  startFormatPainter(sticky: boolean): Promise<boolean> {
    return this.cells.startFormatPainter(sticky);
  }

  stopFormatPainter(): void {
    this.cells.stopFormatPainter();
  }

  /** A selection drag ended: an armed format painter paints it. */
  selectionDone(): Promise<boolean> {
    return this.cells.selectionDone();
  }

  fillCopy(direction: 'down' | 'right'): Promise<boolean> {
    return this.cells.fillCopy(direction);
  }

  hasClip(): boolean {
    return this.cells.clip !== null || this.charts.hasClip();
  }

  applyStyle(patch: CellStyle): Promise<boolean> {
    return this.cells.applyStyle(patch);
  }

  toggleFont(kind: 'bold' | 'italic' | 'underline' | 'strike'): Promise<boolean> {
    return this.cells.toggleFont(kind);
  }

  toggleWrap(): Promise<boolean> {
    return this.cells.toggleWrap();
  }

  structure(op: 'insert' | 'delete', axis: 'rows' | 'cols'): Promise<boolean> {
    return this.cells.structure(op, axis);
  }

  setHidden(axis: 'rows' | 'cols', hidden: boolean): Promise<boolean> {
    return this.cells.setHidden(axis, hidden);
  }

  autofitCols(cols: number[]): Promise<boolean> {
    return this.cells.autofitCols(cols);
  }

  autofitAllCols(): Promise<boolean> {
    return this.cells.autofitAllCols();
  }

  unmergeSelection(): Promise<boolean> {
    return this.cells.unmergeSelection();
  }

  /**
   * Moves the selection by a key. Keys that depend on the sheet beyond what the page holds
   * (data edges, the used extent) first ask the core for the extent and load the blocks they walk.
   */
  async navigateKey(input: NavKey, pageRows: number): Promise<boolean> {
    const sheet = this.state.activeSheet;
    const selection = this.state.selection;
    const merges = this.merges(sheet);
    const local = this.loadedExtent(sheet);
    let extent: Extent = local;
    if (needsSheetExtent(input)) {
      try {
        extent = await this.usedExtent(sheet);
      } catch (error) {
        this.pushError(error);
        return false;
      }
    }
    const cache = this.cache(sheet);
    const context: NavContext = {
      isFilled: (row, col) => {
        if (input.ctrl && !cache.loaded.has(blockOfCell(row, col))) throw new BlockNeeded(row, col);
        return isFilledCell(cache.cells.get(row)?.get(col));
      },
      usedLastRow: extent.lastRow,
      usedLastCol: extent.lastCol,
      pageRows,
      mergeAt: mergeLookup(merges),
    };
    const direction = NAV_DIRECTIONS[input.key] ?? { dr: 0, dc: 0 };
    const runStart = input.key === 'Enter' && !input.shift ? this.tabRun.enterFrom(selection) : null;
    const from = runStart ? { anchor: runStart, focus: runStart } : selection;
    // Walk until the walk reads a block the page does not hold; load it and those after it, walk again.
    for (;;) {
      let next: Selection | null;
      try {
        next = navigate(from, input, context);
      } catch (error) {
        if (!(error instanceof BlockNeeded)) throw error;
        const loads: Promise<boolean>[] = [];
        for (let k = 0; k < NAV_PREFETCH_BLOCKS; k++) {
          const row = Math.min(LAST_ROW, Math.max(0, error.row + direction.dr * BLOCK_ROWS * k));
          const col = Math.min(LAST_COL, Math.max(0, error.col + direction.dc * BLOCK_COLS * k));
          loads.push(this.loadRegion(sheet, { r0: row, c0: col, r1: row, c1: col }));
        }
        const loaded = await Promise.all(loads);
        if (!loaded[0]) return false;
        continue;
      }
      if (!next) return false;
      if (this.state.selection !== selection || this.state.activeSheet !== sheet) return false;
      if (input.key === 'Tab') this.tabRun.tabbed(selection, next);
      this.select(next);
      this.hooks.revealCell?.(next.focus.row, next.focus.col);
      return true;
    }
  }

  // Document flows.

  private documentReplaced(info: DocumentInfo, changes: Partial<StoreState>): void {
    this.lastViewport = new Map();
    this.trace.reset();
    this.pivots.reset();
    this.pictures.reset();
    this.slicers.reset();
    this.setInfo(info);
    this.bump({ selection: SELECTION_A1, cycle: null, circles: null, ...changes });
    this.requestViewport(this.state.activeSheet);
  }

  async init(): Promise<void> {
    await this.guard(async () => {
      await this.client.newDocument();
      const info = await this.client.info();
      markStartup('info');
      this.documentReplaced(info, { name: null, warnings: [], dirty: false, canUndo: false, canRedo: false });
      void this.loadRegion(this.state.activeSheet, FIRST_BLOCK).then(() => markStartup('blocks'));
    });
  }

  async newFile(): Promise<void> {
    await this.guard(async () => {
      this.set({ edit: null });
      const info = await this.client.newDocument();
      this.documentReplaced(info, { name: null, warnings: [], dirty: false, canUndo: false, canRedo: false });
    });
  }

  private takeOpened(reply: OpenedReply, name: string): void {
    this.documentReplaced(reply.info, {
      name,
      warnings: reply.warnings,
      revision: reply.envelope.revision,
      canUndo: reply.envelope.canUndo,
      canRedo: reply.envelope.canRedo,
      dirty: reply.envelope.dirty,
    });
  }

  async openFile(): Promise<void> {
    await this.guard(async () => {
      this.set({ edit: null });
      const file = await this.holding(() => this.backend.openFile());
      if (file) await this.openBytes(file);
    });
  }

  async openBytes(file: OpenedFile): Promise<boolean> {
    try {
      this.set({ edit: null });
      if (/\.(csv|txt|tsv)$/i.test(file.name)) {
        this.openDialog({ kind: 'textImport', name: file.name, bytesBase64: file.bytesBase64, ...(file.head ? { head: true } : {}) });
        return true;
      }
      const reply = await this.client.openXlsx(file.bytesBase64, file.name);
      this.takeOpened(reply, file.name);
      return true;
    } catch (error) {
      await this.openFailed(file.name, error);
      return false;
    }
  }

  /**
   * A file that does not read as a workbook is named in the user's words, the reader's own text
   * after them. A window made for the file goes again, and the window the user asked from shows
   * the notice.
   */
  private async openFailed(name: string, error: unknown): Promise<void> {
    const unreadable = error instanceof NorvaApiError && error.code === 'invalid_file';
    const detail = unreadable ? `${translate('doc.openUnreadable')} (${error.message})` : errorMessage(error);
    const message = translate('conn.err.open', { name, detail });
    const dropped = await this.backend.windows?.dropFailedWindow?.(message).catch(() => false);
    if (!dropped) this.pushError(message);
  }

  /** With `opened`, the text is the whole file the shell holds, decoded in its encoding (null: detected). */
  async openText(text: string, name: string, options: unknown, opened?: OpenedText): Promise<boolean> {
    try {
      this.set({ edit: null });
      const reply = await this.client.openText(text, name, options, opened);
      this.takeOpened(reply, name);
      return true;
    } catch (error) {
      this.pushError(error);
      return false;
    }
  }

  async restoreRecovery(json: string, name: string | null): Promise<boolean> {
    return (await this.restored(() => this.client.restoreRecovery(json, name), name)) === true;
  }

  /** Restores a recovery entry the shell keeps, loaded by the shell itself; null when the entry is gone. */
  restoreRecoveryEntry(id: string, name: string | null): Promise<boolean | null> {
    return this.restored(() => this.client.restoreRecoveryEntry(id), name);
  }

  private async restored(load: () => Promise<{ info: DocumentInfo; warnings: ImportWarning[] } | null>, name: string | null): Promise<boolean | null> {
    try {
      this.set({ edit: null });
      const loaded = await load();
      if (loaded === null) return null;
      const { info, warnings } = loaded;
      const state = await this.client.documentState();
      this.documentReplaced(info, {
        name,
        warnings,
        canUndo: false,
        canRedo: false,
        revision: state.revision,
        dirty: state.dirty,
      });
      return true;
    } catch (error) {
      this.pushError(error);
      return false;
    }
  }

  /** Saves the workbook; true when it was written (false when cancelled or failed). */
  saveFile(name?: string, saveAs: boolean = name !== undefined): Promise<boolean> {
    // Keys typed while the save runs, its dialog not yet shown, would go into the sheet.
    return this.holding(() => this.saveFileNow(name, saveAs));
  }

  private async saveFileNow(name: string | undefined, saveAs: boolean): Promise<boolean> {
    try {
      // The grid's viewport is the scroll record the saved file keeps for the sheet.
      const scroll = this.hooks.viewport?.();
      const fromCore = this.backend.saveFromCore;
      if (fromCore && !this.backend.connectors?.takesSave(saveAs)) {
        // The shell asks where first, then takes the bytes from the core itself.
        const request = scroll === undefined ? { type: 'saveXlsx', activeSheet: this.state.activeSheet } : { type: 'saveXlsx', activeSheet: this.state.activeSheet, scroll };
        const result = await this.writtenByShell(fromCore, request, { saveAs: saveAs || this.state.name === null, ...(name === undefined ? {} : { suggestedName: name }) });
        if (result === false) return false;
        // The dialog chose a CSV file: the CSV options come next, and their save writes it.
        if (result.csv) {
          this.openDialog({ kind: 'saveCsv', name: result.name });
          return false;
        }
        this.backend.connectors?.localSaved();
        return await this.markSavedAs(result.name);
      }
      const saved = await this.client.saveXlsx(this.state.activeSheet, scroll);
      const fileName = name ?? saved.suggestedName;
      // A document read from a text file is bound to no workbook file: its first save asks where,
      // under the workbook name the core suggests, so a package never lands under the text's name.
      // A document never saved asks too, and says so: a save that asks waits on the user unbounded.
      const askWhere = saveAs || this.state.name === null || fileName !== this.state.name;
      const result = await this.backend.saveFile(fileName, saved.bytesBase64, { saveAs: askWhere });
      if (result === false) return false;
      return await this.markSavedAs(typeof result === 'object' ? result.name : fileName);
    } catch (error) {
      this.pushError(error);
      return false;
    }
  }

  private async markSavedAs(savedName: string): Promise<boolean> {
    const reply = await this.client.markSaved(savedName);
    this.set({ dirty: reply.dirty, name: savedName });
    return true;
  }

  saveCsv(options: unknown, name: string): Promise<boolean> {
    return this.holding(async () => {
      try {
        const request = { type: 'saveCsv', sheet: this.state.activeSheet, options };
        const fromCore = this.backend.saveFromCore;
        if (fromCore) return (await this.writtenByShell(fromCore, request, { saveAs: true, ...(name.trim() ? { suggestedName: name.trim() } : {}) })) !== false;
        const saved = await this.client.saveCsv(this.state.activeSheet, options);
        const result = await this.backend.saveFile(name.trim() || saved.suggestedName, saved.bytesBase64, { saveAs: true });
        return result !== false;
      } catch (error) {
        this.pushError(error);
        return false;
      }
    });
  }

  /** A save the shell takes from the core: once its dialog has answered, the window shows it waits. */
  private async writtenByShell(save: NonNullable<Backend['saveFromCore']>, request: Record<string, unknown>, options: CoreSaveOptions): Promise<CoreSaveResult> {
    try {
      return await save.call(this.backend, request, {
        ...options,
        onWriting: () => {
          this.saveWriting = true;
          this.updateBusy();
        },
      });
    } finally {
      this.saveWriting = false;
      this.updateBusy();
    }
  }

  /** Runs a save or a native dialog the window waits on: meanwhile the keys go nowhere. */
  holding<T>(work: () => Promise<T>): Promise<T> {
    return this.counted('holds', work);
  }

  title(): string {
    const name = this.state.name ?? translate('doc.untitled');
    return `${name}${this.state.dirty ? ' \u2022' : ''} \u2013 Velmora Norva`;
  }

  // Messages and dialogs.

  pushError(error: unknown): void {
    const message = errorMessage(error);
    if (this.state.toasts.some((toast) => toast.message === message)) return;
    this.set({ toasts: [...this.state.toasts, { id: ++this.toastCounter, message }] });
  }

  pushInfo(message: string): void {
    const toasts = this.state.toasts.filter((toast) => toast.message !== message);
    this.set({ toasts: [...toasts, { id: ++this.toastCounter, message, info: true }] });
  }

  dismissToast(id: number): void {
    this.set({ toasts: this.state.toasts.filter((toast) => toast.id !== id) });
  }

  openDialog(dialog: Dialog): void {
    this.set({ dialog });
  }

  closeDialog(): void {
    this.set({ dialog: null });
  }

  requestRibbonTab(tab: string): void {
    this.set({ ribbonRequest: { tab, seq: (this.state.ribbonRequest?.seq ?? 0) + 1 } });
  }

  // Busy indicator.

  busy(): boolean {
    return this.client.pending > 0 || this.cfTimer !== null || this.busyHolds > 0 || this.saveWriting;
  }

  /** Work of the page's own, such as reading a long pasted text: the busy sign is painted first and stays until it ends. */
  async whileBusy<T>(work: () => Promise<T>): Promise<T> {
    this.busyHolds++;
    this.updateBusy();
    try {
      await new Promise<void>((painted) => {
        if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(painted, 0));
        setTimeout(painted, 100);
      });
      return await work();
    } finally {
      this.busyHolds--;
      this.updateBusy();
    }
  }

  watchBusy(listener: (shown: boolean) => void): () => void {
    this.busyListeners.add(listener);
    listener(this.busyShown);
    return () => this.busyListeners.delete(listener);
  }

  /** Told at once and of every change: whether keys are held back and the wait cursor shown. */
  watchHeld(listener: (held: HeldInput) => void): () => void {
    this.heldListeners.add(listener);
    listener(this.held());
    return () => this.heldListeners.delete(listener);
  }

  held(): HeldInput {
    const typing = this.holds > 0 || (this.busyStage === 2 && this.typedCommits === 0);
    return { keys: this.holds > 0, typing, wait: this.busyStage > 0 };
  }

  /**
   * A typed cell's commit: the keys after it belong to the next cell, and typing ahead of a slow
   * answer loses none of them, so the window holds no keys back while it waits for one.
   */
  typedCommit<T>(work: () => Promise<T>): Promise<T> {
    return this.counted('typedCommits', work);
  }

  private async counted<T>(counter: 'holds' | 'typedCommits', work: () => Promise<T>): Promise<T> {
    this[counter] += 1;
    this.notifyHeld();
    try {
      return await work();
    } finally {
      this[counter] -= 1;
      this.notifyHeld();
    }
  }

  private notifyHeld(): void {
    const held = this.held();
    for (const listener of [...this.heldListeners]) listener(held);
  }

  private setBusyStage(stage: 0 | 1 | 2): void {
    if (this.busyStageTimer !== null && stage === 0) {
      this.clearTimer(this.busyStageTimer);
      this.busyStageTimer = null;
    }
    if (this.busyStage === stage) return;
    this.busyStage = stage;
    if (stage === 1) {
      this.busyStageTimer = this.setTimer(() => {
        this.busyStageTimer = null;
        if (this.busy()) this.setBusyStage(2);
      }, BUSY_HOLD_MS - BUSY_WAIT_MS);
    }
    this.notifyHeld();
  }

  private updateBusy(): void {
    if (this.busy()) {
      if (this.busyHideTimer !== null) {
        this.clearTimer(this.busyHideTimer);
        this.busyHideTimer = null;
      }
      if (this.busyStage === 0 && this.busyStageTimer === null) {
        this.busyStageTimer = this.setTimer(() => {
          this.busyStageTimer = null;
          if (this.busy()) this.setBusyStage(1);
        }, BUSY_WAIT_MS);
      }
      this.setBusyShown(true);
    } else if (this.busyShown && this.busyHideTimer === null) {
      this.busyHideTimer = this.setTimer(() => {
        this.busyHideTimer = null;
        if (!this.busy()) this.setBusyShown(false);
      }, 0);
    }
  }

  private setBusyShown(shown: boolean): void {
    if (!shown) this.setBusyStage(0);
    if (this.busyShown === shown) return;
    this.busyShown = shown;
    for (const listener of [...this.busyListeners]) listener(shown);
  }
}
