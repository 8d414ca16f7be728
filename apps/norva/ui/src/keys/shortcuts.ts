// The spreadsheet window's shortcut table: each row names the action it runs; the window binds
// the actions it has, and a row whose action is absent stays in the help but never fires.
import type { CellActionName } from '../ui/cellActions';
import type { ShortcutEntry } from './chords';

export type ShortcutScope = 'grid' | 'anywhere';

export type WindowActionName =
  | 'numberFormat'
  | 'toggleFont'
  | 'insertDate'
  | 'insertTime'
  | 'nextSheet'
  | 'prevSheet'
  | 'newWorkbook'
  | 'open'
  | 'closeWindow'
  | 'save'
  | 'saveAs'
  | 'print'
  | 'shortcutHelp'
  | 'undo'
  | 'redo'
  | 'flashFill'
  | 'editCell'
  | 'clearCells'
  | 'backspace'
  | 'editNote'
  | 'newComment'
  | 'deleteNote'
  | 'toggleNote'
  | 'showAllNotes'
  | 'prevNote'
  | 'nextNote'
  | 'convertNotes'
  | 'replyComment'
  | 'deleteComment'
  | 'deleteAnnotations'
  | 'prevComment'
  | 'nextComment'
  | 'commentsPane'
  | 'openLink'
  | 'removeLink'
  | 'selectCols'
  | 'selectRows'
  | 'toggleFilter'
  | 'insertSheet'
  | 'insertRowsCols'
  | 'deleteRowsCols'
  | 'showFormulas'
  | 'goTo'
  | 'insertFunction'
  | 'nameManager'
  | 'createNames'
  | 'pasteNames'
  | 'applyNames'
  | 'calcNow'
  | 'calcSheet'
  | 'autoSum'
  | 'createTable'
  | 'pasteSpecial'
  | 'group'
  | 'ungroup'
  | 'autoOutline'
  | 'clearOutline'
  | 'consolidate'
  | 'outlineSettings'
  | 'pivotCreate'
  | 'pivotRecommended'
  | 'insertPictures'
  | 'insertSlicer'
  | 'pivotRefresh'
  | 'pivotRefreshAll'
  | 'protectSheet'
  | 'tracePrecedents'
  | 'traceDependents'
  | 'removeArrows'
  | 'textToColumns'
  | 'importText'
  | 'removeDuplicates'
  | 'goalSeek'
  | 'subtotal'
  | 'errorChecking'
  | 'evaluateFormula'
  | 'watchWindow';

export type ActionName = CellActionName | WindowActionName;

/** An action answering exactly false lets the chord go on to the next matching entry. */
export type ActionRun = (arg?: string) => unknown;
export type Actions = Partial<Record<ActionName, ActionRun>>;

export interface ShortcutRow {
  chords: string[];
  label: string;
  group?: string;
  scope: ShortcutScope;
  action: ActionName;
  arg?: string;
  /** Present only when the backend offers several windows. */
  severalWindows?: true;
}

export const GROUP = {
  format: 'sc.format',
  edit: 'sc.edit',
  file: 'sc.file',
  navigation: 'sc.navigation',
  grid: 'norva.sc.grid',
  sheets: 'norva.sheets',
  review: 'norva.tab.review',
  insert: 'tab.insert',
  formulas: 'norva.tab.formulas',
  data: 'norva.tab.data',
  sortFilter: 'norva.sortFilter',
  pivot: 'norva.pivot.pivotTable',
  editing: 'group.editing',
} as const;

export const CURRENCY_FORMAT = '"$"#,##0.00_);\\("$"#,##0.00\\)';

const g = (chords: string | string[], label: string, group: string | undefined, action: ActionName, arg?: string): ShortcutRow => ({
  chords: typeof chords === 'string' ? [chords] : chords,
  label,
  group,
  scope: 'grid',
  action,
  arg,
});
const anywhere = (chords: string | string[], label: string, group: string | undefined, action: ActionName): ShortcutRow => ({
  ...g(chords, label, group, action),
  scope: 'anywhere',
});

export const SHORTCUT_ROWS: readonly ShortcutRow[] = [
  g('Mod+Shift+`', 'norva.quick.general', GROUP.format, 'numberFormat', 'General'),
  g('Mod+Shift+1', 'norva.quick.number', GROUP.format, 'numberFormat', '#,##0.00'),
  g('Mod+Shift+2', 'norva.quick.time', GROUP.format, 'numberFormat', 'h:mm AM/PM'),
  g('Mod+Shift+3', 'norva.quick.shortDate', GROUP.format, 'numberFormat', 'd-mmm-yy'),
  g('Mod+Shift+4', 'norva.quick.currency', GROUP.format, 'numberFormat', CURRENCY_FORMAT),
  g('Mod+Shift+5', 'norva.quick.percentage', GROUP.format, 'numberFormat', '0%'),
  g('Mod+Shift+6', 'norva.quick.scientific', GROUP.format, 'numberFormat', '0.00E+00'),
  g('Mod+5', 'fmt.strike', GROUP.format, 'toggleFont', 'strike'),
  g('Mod+;', 'norva.sc.insertDate', GROUP.edit, 'insertDate'),
  g('Mod+Shift+:', 'norva.sc.insertTime', GROUP.edit, 'insertTime'),
  g('Mod+PageDown', 'norva.sc.nextSheet', GROUP.sheets, 'nextSheet'),
  g('Mod+PageUp', 'norva.sc.prevSheet', GROUP.sheets, 'prevSheet'),
  anywhere('Mod+N', 'norva.sc.newWorkbook', GROUP.file, 'newWorkbook'),
  anywhere('Mod+O', 'cmd.open', GROUP.file, 'open'),
  { ...anywhere('Mod+W', 'cmd.closeWindow', GROUP.file, 'closeWindow'), severalWindows: true },
  anywhere('Mod+S', 'cmd.save', GROUP.file, 'save'),
  anywhere(['F12', 'Mod+Shift+S'], 'cmd.saveAs', GROUP.file, 'saveAs'),
  anywhere('Mod+P', 'sc.printTip', GROUP.file, 'print'),
  anywhere('Mod+/', 'shortcuts.title', undefined, 'shortcutHelp'),
  g('Mod+Z', 'cmd.undo', GROUP.edit, 'undo'),
  g(['Mod+Y', 'Mod+Shift+Z'], 'cmd.redo', GROUP.edit, 'redo'),
  g('Mod+B', 'fmt.bold', GROUP.format, 'toggleFont', 'bold'),
  g('Mod+I', 'fmt.italic', GROUP.format, 'toggleFont', 'italic'),
  g('Mod+U', 'fmt.underline', GROUP.format, 'toggleFont', 'underline'),
  g('Mod+1', 'norva.sc.formatCells', GROUP.format, 'formatCells'),
  g('Mod+F', 'cmd.find', GROUP.edit, 'find'),
  g('Mod+H', 'cmd.findReplace', GROUP.edit, 'replace'),
  g('Mod+Shift+V', 'norva.sc.pasteValues', GROUP.edit, 'pasteValues'),
  g('Mod+D', 'norva.sc.fillDown', GROUP.edit, 'fillDown'),
  g('Mod+R', 'norva.sc.fillRight', GROUP.edit, 'fillRight'),
  g('Mod+E', 'norva.flash.button', GROUP.edit, 'flashFill'),
  g('F2', 'norva.sc.editCell', GROUP.edit, 'editCell'),
  g('Delete', 'norva.sc.clearCells', GROUP.edit, 'clearCells'),
  g('Backspace', 'norva.sc.backspace', GROUP.edit, 'backspace'),
  g('Shift+F2', 'norva.notes.newEdit', GROUP.review, 'editNote'),
  g('Mod+Shift+F2', 'norva.comments.new', GROUP.review, 'newComment'),
  g('Mod+K', 'norva.link.button', GROUP.insert, 'link'),
  g('Mod+Space', 'norva.sc.selectCol', GROUP.grid, 'selectCols'),
  g('Shift+Space', 'norva.sc.selectRow', GROUP.grid, 'selectRows'),
  g('Mod+Shift+L', 'norva.sc.toggleFilter', GROUP.sortFilter, 'toggleFilter'),
  g('Shift+F11', 'norva.sc.insertSheet', GROUP.sheets, 'insertSheet'),
  g('Mod+Plus', 'norva.sc.insertRowsCols', GROUP.grid, 'insertRowsCols'),
  g('Mod+Minus', 'norva.sc.deleteRowsCols', GROUP.grid, 'deleteRowsCols'),
  g('Mod+`', 'norva.audit.showFormulas', GROUP.formulas, 'showFormulas'),
  g(['Mod+G', 'F5'], 'norva.goTo.title', GROUP.navigation, 'goTo'),
  anywhere('Shift+F3', 'norva.fn.insert', GROUP.formulas, 'insertFunction'),
  g('Mod+F3', 'norva.names.manager', GROUP.formulas, 'nameManager'),
  g('Mod+Shift+F3', 'norva.names.createFromSelection', GROUP.formulas, 'createNames'),
  anywhere('F3', 'norva.pasteNames.title', GROUP.formulas, 'pasteNames'),
  g('F9', 'norva.calc.now', GROUP.formulas, 'calcNow'),
  g('Shift+F9', 'norva.calc.sheet', GROUP.formulas, 'calcSheet'),
  g('Alt+=', 'norva.fn.autoSum', GROUP.formulas, 'autoSum', 'SUM'),
  g(['Mod+T', 'Mod+L'], 'norva.table.create', GROUP.insert, 'createTable'),
  g('Mod+Alt+V', 'norva.ps.title', GROUP.edit, 'pasteSpecial'),
  g('Alt+Shift+ArrowRight', 'norva.outline.group', GROUP.data, 'group'),
  g('Alt+Shift+ArrowLeft', 'norva.outline.ungroup', GROUP.data, 'ungroup'),
  g('Alt+F5', 'norva.pivot.refresh', GROUP.pivot, 'pivotRefresh'),
  g('Mod+Alt+F5', 'norva.pivot.refreshAll', GROUP.pivot, 'pivotRefreshAll'),
];

/** Rows the help lists whose keys the grid and the cell editor handle themselves. */
export const HELP_ONLY_ROWS: readonly Omit<ShortcutEntry, 'run'>[] = [
  { chord: 'Mod+ArrowRight', label: 'norva.sc.jumpEdge', group: GROUP.navigation },
  { chord: 'Mod+Shift+ArrowRight', label: 'norva.sc.extendEdge', group: GROUP.navigation },
  { chord: 'Mod+A', label: 'cmd.selectAll', group: GROUP.navigation },
  { chord: 'Alt+Enter', label: 'norva.sc.lineBreak', group: GROUP.editing },
  { chord: 'Mod+C', label: 'norva.sc.copy', group: GROUP.edit },
  { chord: 'Mod+X', label: 'norva.sc.cut', group: GROUP.edit },
  { chord: 'Mod+V', label: 'norva.sc.paste', group: GROUP.edit },
  { chord: 'Escape', label: 'norva.sc.cancelCopy', group: GROUP.edit },
  { chord: 'Alt+ArrowDown', label: 'norva.sc.filterMenu', group: GROUP.sortFilter },
];

/** Whether a key event's target is the grid's own focus element. */
export function isGridTarget(event: Event): boolean {
  const target = event.target as Element | null;
  return !!target?.closest?.('[data-norva-grid]');
}

/**
 * Whether a grid chord acts on the document from where the key went: the grid itself, or a plain
 * control of the window (a ribbon button, a sheet tab) when the chord has Ctrl, Alt or a function
 * key, which such a control has no use for. Bare keys (Delete, Space) stay with the control;
 * fields, menus and dialogs keep every key they do not share (the dispatcher's field rule).
 */
export function isDocumentTarget(event: KeyboardEvent): boolean {
  return isGridTarget(event) || event.ctrlKey || event.metaKey || event.altKey || /^F\d{1,2}$/.test(event.key);
}

/** The chord of each row's action: the first chord of the row naming it, for tooltips and menus. */
export function chordOf(action: ActionName, arg?: string): string | undefined {
  return SHORTCUT_ROWS.find((row) => row.action === action && row.arg === arg)?.chords[0];
}

/**
 * The dispatcher's entries for the window: one per chord, in table order; labels stay catalog keys.
 * A row whose action the window lacks keeps no run.
 */
export function shortcutTable(actions: Actions, options: { severalWindows: boolean }): ShortcutEntry[] {
  const entries: ShortcutEntry[] = [];
  for (const row of SHORTCUT_ROWS) {
    if (row.severalWindows && !options.severalWindows) continue;
    const action = actions[row.action];
    for (const chord of row.chords) {
      entries.push({
        chord,
        label: row.label,
        group: row.group,
        inField: row.scope === 'anywhere',
        when: row.scope === 'grid' ? isDocumentTarget : undefined,
        run: action && (() => action(row.arg)),
      });
    }
  }
  return entries;
}

/** Today as month/day/year without leading zeros, whatever the interface language. */
export function dateEntryText(now: Date): string {
  return `${now.getMonth() + 1}/${now.getDate()}/${now.getFullYear()}`;
}

/** The time on the 12-hour clock (12 for noon and midnight) with two-digit minutes and AM or PM. */
export function timeEntryText(now: Date): string {
  const hours = now.getHours();
  const minutes = String(now.getMinutes()).padStart(2, '0');
  return `${hours % 12 === 0 ? 12 : hours % 12}:${minutes} ${hours < 12 ? 'AM' : 'PM'}`;
}
