// The window's actions by name: the cell actions plus the file, sheet and view actions the window
// owns. A name left out has no operation yet, so its shortcut, button or item stays disabled.
import { LAST_COL, LAST_ROW } from '../store/types';
import { insertSheet, stepIndex } from '../store/sheetOps';
import { sheetProtectionEntry } from '../store/protection';
import { toggleAutoFilter } from '../store/sortFilterOps';
import type { AppStore } from '../store/appStore';
import type { CloseGuard } from '../session/closeGuard';
import { dateEntryText, timeEntryText, type Actions, type WindowActionName } from '../keys/shortcuts';
import { cellActions, operation, selectionShape, type CellActions } from './cellActions';
import { hostedDialogs } from './chrome';
import { startCreateTable } from './dialogs/Tables';
import { startPivotCreate } from './dialogs/Pivots';
import { startInsertSlicer } from './dialogs/Slicers';
import { openFileView } from './fileViewModel';

/** Window actions that open a dialog, by the kind they open. */
const WINDOW_DIALOGS: [WindowActionName, string][] = [
  ['goTo', 'goTo'],
  ['nameManager', 'nameManager'],
  ['insertFunction', 'insertFunction'],
  ['createNames', 'createNames'],
  ['pasteNames', 'pasteNames'],
  ['pasteSpecial', 'pasteSpecial'],
  ['consolidate', 'consolidate'],
  ['outlineSettings', 'outlineSettings'],
];

export interface WindowActionDeps {
  store: AppStore;
  guard: CloseGuard;
  /** The backend offers several windows (Close Window is then a shortcut). */
  windows: boolean;
  /** Save under a new name: the native dialog on the desktop, else the page's Save As prompt. */
  saveAs: () => Promise<unknown>;
  openHelp: () => void;
  /** The platform prints: Mod+P opens the File view's Print page. */
  canPrint?: boolean;
  now?: () => Date;
  cells?: CellActions;
}

export function windowActions(deps: WindowActionDeps): Actions {
  const { store, guard } = deps;
  const now = deps.now ?? (() => new Date());
  const cells = deps.cells ?? cellActions(store);
  const actions: Actions = { ...cells };
  const op = <K extends Parameters<typeof operation>[1]>(name: K) => operation(store, name);

  const applyStyle = op('applyStyle');
  if (applyStyle) actions.numberFormat = (code) => applyStyle({ numberFormat: code ?? 'General' });
  const toggleFont = op('toggleFont');
  if (toggleFont) actions.toggleFont = (kind) => toggleFont((kind ?? 'bold') as Parameters<typeof toggleFont>[0]);
  const beginEdit = op('beginEdit');
  if (beginEdit) {
    actions.insertDate = () => beginEdit(dateEntryText(now()));
    actions.insertTime = () => beginEdit(timeEntryText(now()));
    actions.editCell = () => beginEdit(null);
    actions.backspace = () => beginEdit('');
  }
  if (cells.clearContents) actions.clearCells = cells.clearContents;

  const stepSheet = (step: -1 | 1) => () => {
    const sheets = store.getState().info?.sheets ?? [];
    const at = stepIndex(sheets, store.getState().activeSheet, step);
    if (at !== null) store.setActiveSheet(sheets[at].id);
  };
  actions.nextSheet = stepSheet(1);
  actions.prevSheet = stepSheet(-1);

  actions.newWorkbook = () => guard.runNew(() => store.newFile());
  actions.open = () => guard.runOpen(() => store.openFile());
  if (deps.windows) actions.closeWindow = () => guard.closeWindow();
  actions.save = () => store.saveFile();
  actions.saveAs = () => deps.saveAs();
  if (deps.canPrint) actions.print = () => void openFileView('print');
  actions.shortcutHelp = () => deps.openHelp();
  actions.undo = () => store.undo();
  actions.redo = () => store.redo();

  const select = (cols: boolean) => () => {
    const { anchor, focus } = store.getState().selection;
    const range = cols
      ? { r0: 0, c0: Math.min(anchor.col, focus.col), r1: LAST_ROW, c1: Math.max(anchor.col, focus.col) }
      : { r0: Math.min(anchor.row, focus.row), c0: 0, r1: Math.max(anchor.row, focus.row), c1: LAST_COL };
    const top = cols ? { row: 0, col: anchor.col } : { row: anchor.row, col: 0 };
    const end = cols ? { row: LAST_ROW, col: focus.col } : { row: focus.row, col: LAST_COL };
    store.select({ anchor: top, focus: end, range });
  };
  actions.selectCols = select(true);
  actions.selectRows = select(false);
  actions.insertSheet = () => insertSheet(store, store.getState().activeSheet);

  const structure = op('structure');
  const shapeAction = (insert: boolean) => async () => {
    const shape = await selectionShape(store);
    if (shape !== 'cells' && structure) return structure(insert ? 'insert' : 'delete', shape);
    if (shape === 'cells' && hostedDialogs.has('cells')) return store.openDialog({ kind: 'cells', mode: insert ? 'insert' : 'delete' });
    return undefined;
  };
  if (structure || hostedDialogs.has('cells')) {
    actions.insertRowsCols = shapeAction(true);
    actions.deleteRowsCols = shapeAction(false);
  }
  for (const [name, kind] of WINDOW_DIALOGS) {
    if (hostedDialogs.has(kind)) actions[name] = () => store.openDialog({ kind });
  }
  actions.toggleFilter = () => toggleAutoFilter(store);
  const outline = (ungroup: boolean) => async () => {
    const rect = await store.selectionRange();
    const cols = (await selectionShape(store)) === 'cols';
    const [i0, i1] = cols ? [rect.c0, rect.c1] : [rect.r0, rect.r1];
    return store.apply({ type: 'groupOutline', sheet: store.getState().activeSheet, axis: cols ? 'cols' : 'rows', i0, i1, ungroup });
  };
  actions.group = outline(false);
  actions.ungroup = outline(true);
  actions.createTable = () => startCreateTable(store);
  actions.pivotCreate = () => startPivotCreate(store);
  actions.insertSlicer = () => startInsertSlicer(store);
  actions.insertPictures = () => document.querySelector<HTMLInputElement>('[data-testid="picture-file"]')?.click();
  actions.pivotRefresh = () => {
    const pivot = store.pivots.active();
    return pivot ? store.pivots.refresh(pivot.id) : undefined;
  };
  actions.pivotRefreshAll = () => store.apply({ type: 'refreshPivot' });
  actions.protectSheet = () => sheetProtectionEntry(store, store.getState().activeSheet);
  actions.tracePrecedents = () => store.trace.trace('precedents');
  actions.traceDependents = () => store.trace.trace('dependents');
  actions.removeArrows = (kind) => store.trace.clear(kind === 'precedents' || kind === 'dependents' ? kind : undefined);
  actions.showFormulas = () => store.set({ showFormulas: !store.getState().showFormulas });
  actions.calcNow = () => store.apply({ type: 'calculateNow' });
  actions.calcSheet = () => store.apply({ type: 'calculateSheet', sheet: store.getState().activeSheet });
  const autoSum = op('autoSum');
  if (autoSum) actions.autoSum = (fn) => autoSum(fn ?? 'SUM');
  return actions;
}

