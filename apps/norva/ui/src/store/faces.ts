import type { DocumentClient } from '../client/documentClient';
import type { AxisGeometry } from '../grid/geometry';
import type { Measure } from '../grid/numberFit';
import type { SplitPatch } from '../grid/panes';
import type { CellPos, Selection } from '../grid/selection';
import type { TabRun } from '../grid/tabRun';
import type { SheetCache, ValidationRule } from './blockCache';
import type { GoToTarget } from './names';
import type { NorvaCommand } from './types';
import type { ApplyReply, CellDisplay, CellStyle, DocumentInfo, ImportWarning, Rect, SheetInfo, SheetView } from '../client/protocolRecords';

// The parts of the page's store a feature controller is handed. The store implements them all; a
// controller names the few it needs, so its imports say what it may touch.

export type EditOrigin = 'cell' | 'bar';
export type EditMode = 'enter' | 'edit';

export interface EditPoint {
  anchor: CellPos;
  focus: CellPos;
  start: number;
  end: number;
}

/** The open cell edit: its text and caret, where it is stored, and the pointing and completion state. */
export interface CellEdit {
  text: string;
  selStart: number;
  selEnd: number;
  origin: EditOrigin;
  mode: EditMode;
  sheet: number;
  cell: CellPos;
  point: EditPoint | null;
  error: string | null;
  /** The highlighted completion item; DEFAULT_HIGHLIGHT until the user moves it. */
  menuIndex: number;
  menuForced: boolean;
  menuDismissed: boolean;
}

export interface Toast {
  id: number;
  message: string;
  info?: boolean;
}

export type Dialog = { kind: string } & Record<string, unknown>;

/** What the core finds a range would cut: spilled arrays and merged areas. */
export type RangeChecks = Awaited<ReturnType<DocumentClient['rangeChecks']>>;

export interface StoreState {
  info: DocumentInfo | null;
  activeSheet: number;
  selection: Selection;
  edit: CellEdit | null;
  /** The focused text box takes the edit's caret once. */
  caretPending: boolean;
  validating: boolean;
  /** The page is operated by touch: selection handles show and touch grab distances apply. */
  touchMode: boolean;
  /** While editing by touch, tapping cells inserts their references. */
  touchRefMode: boolean;
  revision: number;
  canUndo: boolean;
  canRedo: boolean;
  dirty: boolean;
  cycle: string | null;
  name: string | null;
  warnings: (ImportWarning | string)[];
  version: number;
  toasts: Toast[];
  clipMark: { sheet: number; range: Rect; cut: boolean } | null;
  painter: { sticky: boolean } | null;
  circles: { sheet: number; cells: Rect[] } | null;
  dialog: Dialog | null;
  validationAlert: ValidationAlert | null;
  ribbonRequest: { tab: string; seq: number } | null;
  showFormulas: boolean;
  pageBreakPreview: boolean;
  /** The note under the pointer, for the status bar: its cell's address and author. */
  pointedNote: { cell: string; author: string } | null;
}

export interface ValidationAlert {
  style: string;
  title: string | null;
  message: string;
  dRow: number;
  dCol: number;
}

export interface Extent {
  lastRow: number;
  lastCol: number;
}

export interface GridHooks {
  viewport?: () => { sheet: number; topRow: number; leftCol: number; paneRow: number; paneCol: number };
  revealCell?: (row: number, col: number) => void;
  focusGrid?: () => void;
  focusEditor?: () => void;
  splitHere?: () => SplitPatch;
  /** Opens the grid's context menu for a cell, a column header, a row header or the selected chart at a client point. */
  contextMenu?: (at: { x: number; y: number }, zone: 'cell' | 'colHeader' | 'rowHeader' | 'chart') => void;
  /** Opens the active cell's validation list; false when the cell offers none. */
  openValidationList?: () => boolean;
}

/** The page's state: read it, change part of it, and tell readers that cached contents changed (`bump`). */
export interface StateFace {
  getState(): StoreState;
  subscribe(listener: () => void): () => void;
  set(changes: Partial<StoreState>): void;
  bump(changes?: Partial<StoreState>): void;
  notify(): void;
}

/** The document client, and commands sent through it with their replies taken into the page. */
export interface DocumentFace {
  readonly client: DocumentClient;
  apply(command: NorvaCommand): Promise<void>;
  /** Sends a command; false, with the error shown, when the core refused it. */
  applyChecked(command: NorvaCommand): Promise<boolean>;
  applyAll(commands: NorvaCommand[]): Promise<boolean>;
  applyEnvelope(envelope: ApplyReply): boolean;
}

/** Reads of the cell-block cache and of what the document info says about sheets and styles. */
export interface BlockReads {
  cache(sheet: number): SheetCache;
  /** A cell of the active sheet, as its loaded block holds it. */
  cellAt(row: number, col: number): CellDisplay | undefined;
  activeCell(): CellDisplay | undefined;
  activeStyle(): CellStyle;
  styles(): CellStyle[];
  merges(sheet: number): Rect[];
  geometry(sheet: number): { cols: AxisGeometry; rows: AxisGeometry };
  sheetInfo(sheet: number): SheetInfo | undefined;
  sheetView(sheet: number): SheetView;
  validationAt(sheet: number, row: number, col: number): ValidationRule | undefined;
  /** Loads every block of a region; true when all of them hold the current contents. */
  loadRegion(sheet: number, rect: Rect): Promise<boolean>;
  /** The sheet's used extent as the core knows it. */
  usedExtent(sheet: number): Promise<Extent>;
  /**
   * A cell's whole input and display as they stand at the page's revision (replies cut long
   * texts); null when they cannot be read (a failed request shows its error).
   */
  wholeTexts(sheet: number, row: number, col: number): Promise<{ input: string; display: string } | null>;
}

/** The selection and the sheet shown, with the grid's hooks for focus and scrolling. */
export interface SelectionFace {
  readonly hooks: GridHooks;
  readonly tabRun: TabRun;
  /** The active cell, moved to the top left of the merged area it lies in. */
  activeAnchor(): CellPos;
  /** The selection's rectangle, cut to the used part of the sheet when it is past the limit. */
  selectionRange(): Promise<Rect>;
  selectionAreas(): Promise<Rect[]>;
  select(selection: Selection): void;
  goTo(target: GoToTarget): Promise<boolean>;
  setActiveSheet(sheet: number): Promise<void>;
  showSheet(sheet: number, selection: Selection, edit: CellEdit | null): void;
}

/** Messages, dialogs and the ribbon tab the page shows. */
export interface DialogFace {
  pushError(error: unknown): void;
  whileBusy<T>(work: () => Promise<T>): Promise<T>;
  pushInfo(message: string): void;
  openDialog(dialog: Dialog): void;
  closeDialog(): void;
  requestRibbonTab(tab: string): void;
}

/** What the core finds an edit of a range would cut, refused with the error shown. */
export interface RangeGuards {
  refuseArrayChange(range: Rect, whole?: boolean, sheet?: number): Promise<boolean>;
  refuseMergeSplit(range: Rect, sheet?: number): Promise<boolean>;
  rangeChecks(range: Rect, sheet?: number): Promise<RangeChecks | null>;
  /** Whether a rule change of a sheet has not reached its cached blocks yet. */
  rulesSettling(sheet: number): boolean;
  settleRules(sheet: number, row: number, col: number): Promise<boolean>;
}

/** The page's text measure, once the grid has one. */
export interface TextMeasure {
  readonly measure: Measure | null;
}

/** The open cell edit's commit, for features that must take the typed text in before they act. */
export interface EditCommit {
  readonly editing: { commitEdit(): Promise<boolean> };
}
