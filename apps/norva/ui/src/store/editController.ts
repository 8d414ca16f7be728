import { activeArgument, findFunction, FUNCTIONS, functionsStartingWith, signatureArguments } from '../formula/catalog';
import { fromR1C1, R1C1Error, toR1C1 } from '../formula/r1c1';
import {
  callAt,
  checkFormula,
  cleanFormulaMessage,
  colouredReferences,
  completionTokenAt,
  cycleAbsolute,
  plainRangeText,
  pointInsertionAt,
  replaceSpan,
  tokenize,
  type ColouredRef,
  type Span,
} from '../formula/tokenizer';
import { completionInsert, SPECIAL_ITEMS, structuredOpeningAt, type StructuredOpening } from '../formula/structured';
import { sheetPrefix } from '../grid/geometry';
import { isSingleCellOrMerge, mergeAt, rectCells, selectionRect, spanRect, type CellPos, type Selection } from '../grid/selection';
import { translate } from '../i18n/i18n';
import { formulaNamesStartingWith, readNames, resolveName } from './names';
import { NorvaApiError } from '../client/documentClient';
import { knownInput, withWholeTexts } from './blockCache';
import type { BlockReads, CellEdit, DialogFace, DocumentFace, EditOrigin, RangeGuards, SelectionFace, StateFace } from './faces';
import type { CellCommands } from './cellCommands';
import type { FlashFillController } from './flashFill';
import type { PivotController } from './pivots';
import type { TableController } from './tables';
import { LAST_COL, LAST_ROW, type NorvaCommand } from './types';

/** What the cell editor may touch of the page. */
type EditHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace & RangeGuards & {
  readonly cells: Pick<CellCommands, 'clearClip' | 'commitInput'>;
  readonly flash: Pick<FlashFillController, 'maybePreview'>;
  readonly pivots: Pick<PivotController, 'getPivotDataAt' | 'refuseEdit'>;
  readonly tables: Pick<TableController, 'at' | 'byName' | 'names' | 'pointRef' | 'resolve'>;
  typedCommit<T>(work: () => Promise<T>): Promise<T>;
};

export interface CompletionItem {
  kind: 'function' | 'name' | 'table' | 'column';
  label: string;
  signature: string;
  description: string;
  /** The text put in place of the typed prefix, when it is not the label itself. */
  insert?: string;
}

export interface Completion {
  items: CompletionItem[];
  span: Span;
  index: number;
}

export interface SignatureTip {
  name: string;
  args: string[];
  active: number;
}

/** Cells that one typed input may fill at once (Ctrl+Enter), each sent as its own input. */
export const FILL_CELL_LIMIT = 100_000;

export const RECENT_FUNCTIONS_KEY = 'velmora.norva.recentFunctions';
export const RECENT_LIMIT = 10;
export const DEFAULT_RECENT = ['SUM', 'AVERAGE', 'IF', 'HYPERLINK', 'COUNT', 'MAX', 'SIN', 'SUMIF', 'PMT', 'STDEV'];

/** Until the user moves it, the highlight rests on the most recently used function the list offers. */
export const DEFAULT_HIGHLIGHT = -1;

function defaultHighlight(items: CompletionItem[]): number {
  const recent = readRecent();
  let best = 0;
  let rank = recent.length;
  items.forEach((item, index) => {
    const at = item.kind === 'function' ? recent.indexOf(item.label) : -1;
    if (at >= 0 && at < rank) {
      rank = at;
      best = index;
    }
  });
  return best;
}

export function formulaErrorMessage(message: string): string {
  return translate('norva.formulaError', { message: cleanFormulaMessage(message) });
}

/** Whether the keyboard sits in a cell edit's text box, or nowhere (the box that had it just went away). */
function editorHasFocus(): boolean {
  if (typeof document === 'undefined') return false;
  const active = document.activeElement;
  return !active || active === document.body || active.hasAttribute('data-formula-bar') || active.getAttribute('data-testid') === 'cell-editor';
}

function readRecent(): string[] {
  try {
    const stored = JSON.parse(globalThis.localStorage?.getItem(RECENT_FUNCTIONS_KEY) ?? 'null') as unknown;
    if (!Array.isArray(stored)) return DEFAULT_RECENT;
    return stored.filter((name): name is string => typeof name === 'string' && findFunction(name) !== undefined).slice(0, RECENT_LIMIT);
  } catch {
    return DEFAULT_RECENT;
  }
}

/** The store's cell edit: typing, pointing, completion and committing. */
export class EditController {
  private refsMemo: { text: string; version: number; refs: ColouredRef[] } | null = null;

  constructor(private readonly store: EditHost) {}

  get edit(): CellEdit | null {
    return this.store.getState().edit;
  }

  private r1c1(): boolean {
    return this.store.getState().info?.calc.options.r1c1 ?? false;
  }

  /** A stored input as the user edits it (R1C1 when that option is on). */
  displayInput(input: string, row: number, col: number): string {
    return this.r1c1() ? toR1C1(input, row, col) : input;
  }

  /** Typed text as the core stores it; throws R1C1Error for a reference that leaves the sheet. */
  storedInput(text: string, row: number, col: number): string {
    return this.r1c1() ? fromR1C1(text, row, col) : text;
  }

  private put(edit: CellEdit | null, caret = false): void {
    this.store.set({ edit, ...(caret ? { caretPending: true } : {}), ...(edit ? {} : { touchRefMode: false }) });
  }

  /** The formula keys' caret steps: to the previous or next token boundary of the text. */
  moveCaretByToken(step: -1 | 1): void {
    const edit = this.edit;
    if (!edit) return;
    const bounds = new Set<number>([0, edit.text.length]);
    for (const token of tokenize(edit.text).tokens) {
      bounds.add(token.start);
      bounds.add(token.end);
    }
    const sorted = [...bounds].sort((a, b) => a - b);
    const caret = step < 0 ? [...sorted].reverse().find((at) => at < edit.selStart) : sorted.find((at) => at > edit.selEnd);
    if (caret !== undefined) this.put({ ...edit, selStart: caret, selEnd: caret, point: null }, true);
  }

  /** A formula key's character in place of the selected text. */
  typeText(insertion: string): void {
    const edit = this.edit;
    if (!edit) return;
    const { text, caret } = replaceSpan(edit.text, { start: edit.selStart, end: edit.selEnd }, insertion);
    this.setEditText(text, caret);
  }

  beginEdit(text: string | null = null, origin: EditOrigin = 'cell'): boolean {
    const store = this.store;
    const state = store.getState();
    const sheet = state.activeSheet;
    if (store.sheetInfo(sheet)?.protection !== undefined && store.activeStyle().protection?.locked !== false) {
      store.pushError(new Error(translate('norva.protect.refused')));
      return false;
    }
    const cell = store.activeAnchor();
    if (store.pivots.refuseEdit(cell.row, cell.col)) return false;
    const opened = () => {
      if (this.beginEdit(text, origin)) this.focusEditor();
    };
    if (text === null && this.wholeInputFirst(opened)) return false;
    const value = text ?? this.displayInput(store.cellAt(cell.row, cell.col)?.input ?? '', cell.row, cell.col);
    store.cells.clearClip();
    this.put(
      {
        text: value,
        selStart: value.length,
        selEnd: value.length,
        origin,
        mode: text === null || origin === 'bar' ? 'edit' : 'enter',
        sheet,
        cell,
        point: null,
        error: null,
        menuIndex: DEFAULT_HIGHLIGHT,
        menuForced: false,
        menuDismissed: false,
      },
      true,
    );
    return true;
  }

  /**
   * True when the cache holds only the beginning of the active cell's input: an edit never starts
   * from it (its commit would cut the text). The whole input is fetched into the cache, and `then`
   * runs once it is in, when no edit opened and the same cell is active meanwhile.
   */
  private wholeInputFirst(then: () => void): boolean {
    const store = this.store;
    const sheet = store.getState().activeSheet;
    const cell = store.activeAnchor();
    const cut = store.cellAt(cell.row, cell.col);
    if (!cut?.inputPartial) return false;
    void store.wholeTexts(sheet, cell.row, cell.col).then((whole) => {
      const state = store.getState();
      const at = store.activeAnchor();
      if (!whole || state.edit || state.activeSheet !== sheet || at.row !== cell.row || at.col !== cell.col) return;
      // Only the input: the cached display stays the cut one the grid paints.
      const line = store.cache(sheet).cells.get(cell.row);
      const now = line?.get(cell.col);
      if (!now) return;
      if (now.inputPartial) line!.set(cell.col, withWholeTexts(now, { input: whole.input }));
      then();
    });
    return true;
  }

  patchEdit(changes: Partial<CellEdit>, keepCaret = false): void {
    const edit = this.edit;
    if (!edit) return;
    const moved = (changes.selStart !== undefined && changes.selStart !== edit.selStart) || (changes.selEnd !== undefined && changes.selEnd !== edit.selEnd);
    this.put({ ...edit, ...changes }, moved && !keepCaret);
  }

  setEditText(text: string, caret = text.length): void {
    const edit = this.edit;
    if (!edit) return;
    const changed = text !== edit.text;
    this.put(
      {
        ...edit,
        text,
        selStart: caret,
        selEnd: caret,
        point: null,
        error: null,
        menuIndex: changed ? DEFAULT_HIGHLIGHT : edit.menuIndex,
        menuForced: changed ? false : edit.menuForced,
        menuDismissed: changed ? false : edit.menuDismissed,
      },
      true,
    );
  }

  /** The text box's own caret: taken without asking the box to move it. */
  setEditCaret(start: number, end = start): void {
    this.patchEdit({ selStart: start, selEnd: end }, true);
  }

  setEditOrigin(origin: EditOrigin): void {
    const edit = this.edit;
    if (edit && edit.origin !== origin) this.put({ ...edit, origin, mode: 'edit' });
  }

  toggleEditMode(): void {
    const edit = this.edit;
    if (edit) this.put({ ...edit, mode: edit.mode === 'enter' ? 'edit' : 'enter', point: null });
  }

  cancelEdit(): void {
    const edit = this.edit;
    if (!edit) return;
    if (edit.sheet !== this.store.getState().activeSheet) {
      this.store.showSheet(edit.sheet, { anchor: edit.cell, focus: edit.cell }, null);
    } else this.put(null);
    this.store.hooks.focusGrid?.();
  }

  // Pointing.

  pointTarget(edit = this.edit): Span | null {
    if (!edit || edit.selStart !== edit.selEnd) return null;
    if (edit.point && edit.point.end === edit.selStart) return { start: edit.point.start, end: edit.point.end };
    return pointInsertionAt(edit.text, edit.selStart) ?? null;
  }

  canPoint(): boolean {
    return this.pointTarget() !== null;
  }

  pointRange(anchor: CellPos, focus: CellPos): boolean {
    const edit = this.edit;
    const target = this.pointTarget(edit);
    if (!edit || !target) return false;
    const state = this.store.getState();
    const other = state.activeSheet !== edit.sheet ? this.store.sheetInfo(state.activeSheet)?.name : undefined;
    const sameCell = anchor.row === focus.row && anchor.col === focus.col;
    const tableRef = sameCell && other === undefined ? this.store.tables.pointRef(edit.sheet, edit.cell, focus) : null;
    const pivotRef = sameCell ? this.store.pivots.getPivotDataAt(focus.row, focus.col, edit.sheet) : null;
    const reference = tableRef ?? pivotRef ?? (other !== undefined ? sheetPrefix(other) : '') + plainRangeText(spanRect(anchor, focus));
    const { text, caret } = replaceSpan(edit.text, target, reference);
    this.put({ ...edit, text, selStart: caret, selEnd: caret, point: { anchor, focus, start: target.start, end: caret }, error: null, menuDismissed: false }, true);
    return true;
  }

  insertAtPoint(insertion: string): boolean {
    const edit = this.edit;
    const target = this.pointTarget(edit);
    if (!edit || !target) return false;
    const { text, caret } = replaceSpan(edit.text, target, insertion);
    this.put({ ...edit, text, selStart: caret, selEnd: caret, point: null, error: null }, true);
    return true;
  }

  pointMove(dRow: number, dCol: number, extend: boolean): boolean {
    const edit = this.edit;
    if (!edit || !this.pointTarget(edit)) return false;
    const state = this.store.getState();
    const start = edit.point ?? (state.activeSheet === edit.sheet ? { anchor: edit.cell, focus: edit.cell } : { anchor: state.selection.anchor, focus: state.selection.anchor });
    const focus = {
      row: Math.min(LAST_ROW, Math.max(0, start.focus.row + dRow)),
      col: Math.min(LAST_COL, Math.max(0, start.focus.col + dCol)),
    };
    const pointed = this.pointRange(extend ? start.anchor : focus, focus);
    if (pointed) this.store.hooks.revealCell?.(focus.row, focus.col);
    return pointed;
  }

  cycleRefAnchor(): void {
    const edit = this.edit;
    if (!edit) return;
    const cycled = cycleAbsolute(edit.text, edit.selStart);
    if (cycled) this.put({ ...edit, text: cycled.text, selStart: cycled.caret, selEnd: cycled.caret, point: null }, true);
  }

  /** The coloured references of the formula being edited, once per text and store version. */
  editRefs(): ColouredRef[] {
    const edit = this.edit;
    if (!edit || !edit.text.startsWith('=')) return [];
    const version = this.store.getState().version;
    if (this.refsMemo && this.refsMemo.text === edit.text && this.refsMemo.version === version) return this.refsMemo.refs;
    const store = this.store;
    const sheets = store.getState().info?.sheets ?? [];
    const names = readNames(store.getState().info?.names);
    const refs = colouredReferences(
      edit.text,
      (sheetName, row, col) => {
        const sheet = this.refSheetByName(sheetName, edit.sheet);
        return sheet === undefined ? null : (store.cache(sheet).cells.get(row)?.get(col)?.spill ?? null);
      },
      (name, sheetName) => {
        const found = resolveName(names, sheets, name, sheetName, edit.sheet);
        if (!found?.range) return null;
        const sheet = found.range.sheet === edit.sheet ? null : (store.sheetInfo(found.range.sheet)?.name ?? null);
        return { sheet, range: found.range };
      },
      (text) => {
        const found = store.tables.resolve(text, edit.sheet, edit.cell);
        if (!found) return null;
        return { sheet: found.sheet === edit.sheet ? null : (store.sheetInfo(found.sheet)?.name ?? null), range: found.range };
      },
    );
    this.refsMemo = { text: edit.text, version, refs };
    return refs;
  }

  private refSheetByName(name: string | null, own: number): number | undefined {
    if (name === null) return own;
    return this.store.getState().info?.sheets.find((s) => s.name.toLowerCase() === name.toLowerCase())?.id;
  }

  /** The sheet a reference of the edited formula points into, or undefined for an unknown sheet. */
  refSheet(ref: { sheet: string | null }): number | undefined {
    const edit = this.edit;
    return edit ? this.refSheetByName(ref.sheet, edit.sheet) : undefined;
  }

  // Completion and tips.

  completion(): Completion | null {
    const edit = this.edit;
    if (!edit || edit.menuDismissed || !edit.text.startsWith('=') || edit.selStart !== edit.selEnd) return null;
    const toItem = (entry: (typeof FUNCTIONS)[number]): CompletionItem => ({ kind: 'function', label: entry.name, signature: entry.signature, description: entry.description });
    let items: CompletionItem[];
    let span: Span;
    const opening = structuredOpeningAt(edit.text, edit.selStart);
    const token = opening ? undefined : completionTokenAt(edit.text, edit.selStart);
    if (opening) {
      items = this.columnItems(edit, opening);
      span = { start: opening.start, end: edit.selStart };
    } else if (token) {
      const prefix = token.prefix.toLowerCase();
      const names = formulaNamesStartingWith(this.store.getState().info?.names, edit.sheet, prefix).map((n): CompletionItem => ({ kind: 'name', label: n.name, signature: `=${n.refersTo ?? ''}`, description: n.comment ?? '' }));
      const tables = this.store.tables
        .names()
        .filter((name) => name.toLowerCase().startsWith(prefix))
        .map((name): CompletionItem => ({ kind: 'table', label: name, signature: translate('norva.table.table'), description: '' }));
      items = [...names, ...tables, ...functionsStartingWith(token.prefix).map(toItem)].sort((a, b) =>
        a.label.toLowerCase() < b.label.toLowerCase() ? -1 : a.label.toLowerCase() > b.label.toLowerCase() ? 1 : 0,
      );
      if (items.length === 1 && items[0].kind !== 'function' && items[0].label.toLowerCase() === prefix) return null;
      span = token;
    } else if (edit.menuForced) {
      items = FUNCTIONS.map(toItem);
      span = { start: edit.selStart, end: edit.selStart };
    } else return null;
    if (items.length === 0) return null;
    return { items, span, index: edit.menuIndex === DEFAULT_HIGHLIGHT ? defaultHighlight(items) : Math.min(edit.menuIndex, items.length - 1) };
  }

  /** The columns of the table an opening names (else the table at the edited cell), then the special items. */
  private columnItems(edit: CellEdit, opening: StructuredOpening): CompletionItem[] {
    const tables = this.store.tables;
    const table = opening.table !== null ? tables.byName(opening.table)?.table : tables.at(edit.cell.row, edit.cell.col, edit.sheet);
    if (!table) return [];
    const prefix = opening.prefix.toLowerCase();
    const item = (label: string, special: boolean): CompletionItem => ({ kind: 'column', label, signature: table.name, description: '', insert: completionInsert(opening, label, special) });
    const columns = table.columns.filter((c) => c.name.toLowerCase().startsWith(prefix)).map((c) => item(c.name, false));
    const specials = opening.thisRow ? [] : SPECIAL_ITEMS.filter((name) => name.toLowerCase().startsWith(prefix)).map((name) => item(name, true));
    return [...columns, ...specials];
  }

  moveCompletion(step: number): void {
    const edit = this.edit;
    const list = this.completion();
    if (!edit || !list) return;
    const count = list.items.length;
    this.put({ ...edit, menuIndex: (((list.index + step) % count) + count) % count });
  }

  acceptCompletion(index?: number): boolean {
    const edit = this.edit;
    const list = this.completion();
    if (!edit || !list) return false;
    const item = list.items[index ?? list.index];
    if (!item) return false;
    let result: { text: string; caret: number };
    if (item.kind === 'function') {
      const follows = edit.text[list.span.end] === '(';
      result = replaceSpan(edit.text, list.span, follows ? item.label : `${item.label}(`);
      if (follows) result.caret += 1;
      this.noteFunction(item.label);
    } else result = replaceSpan(edit.text, list.span, item.insert ?? item.label);
    this.put({ ...edit, text: result.text, selStart: result.caret, selEnd: result.caret, point: null, error: null, menuIndex: DEFAULT_HIGHLIGHT, menuForced: false, menuDismissed: false }, true);
    return true;
  }

  dismissCompletion(): void {
    const edit = this.edit;
    if (edit) this.put({ ...edit, menuDismissed: true, menuForced: false });
  }

  openFunctionList(): void {
    if (!this.edit) {
      if (this.wholeInputFirst(() => this.openFunctionList())) return;
      const cell = this.store.activeCell();
      if (!this.beginEdit(cell?.input ? this.displayInput(cell.input, cell.row, cell.col) : '=', 'bar')) return;
    }
    const edit = this.edit!;
    const text = edit.text === '' ? '=' : edit.text;
    this.put({ ...edit, text, selStart: edit.text === '' ? 1 : edit.selStart, selEnd: edit.text === '' ? 1 : edit.selEnd, menuForced: true, menuDismissed: false, menuIndex: DEFAULT_HIGHLIGHT }, true);
    this.focusEditor();
  }

  signature(): SignatureTip | null {
    const edit = this.edit;
    if (!edit || !edit.text.startsWith('=')) return null;
    const call = callAt(edit.text, edit.selStart);
    const entry = call ? findFunction(call.name) : undefined;
    if (!call || !entry) return null;
    const args = signatureArguments(entry.signature);
    return { name: entry.name, args, active: activeArgument(args, call.arg) };
  }

  recentFunctions(): string[] {
    return readRecent();
  }

  noteFunction(name: string): void {
    const upper = name.toUpperCase();
    const list = [upper, ...readRecent().filter((n) => n !== upper)].slice(0, RECENT_LIMIT);
    try {
      globalThis.localStorage?.setItem(RECENT_FUNCTIONS_KEY, JSON.stringify(list));
    } catch {
      // The recent list is a convenience: a page without storage keeps the defaults.
    }
  }

  insertIntoFormula(insertion: string, asFunction = false): void {
    if (!this.edit) {
      if (this.wholeInputFirst(() => this.insertIntoFormula(insertion, asFunction))) return;
      const cell = this.store.activeCell();
      const input = cell?.input.startsWith('=') ? this.displayInput(cell.input, cell.row, cell.col) : '=';
      if (!this.beginEdit(input, 'bar')) return;
    }
    let edit = this.edit!;
    if (!edit.text.startsWith('=')) edit = { ...edit, text: '=', selStart: 1, selEnd: 1 };
    const start = Math.max(1, edit.selStart);
    const end = Math.max(start, edit.selEnd);
    const piece = asFunction ? `${insertion.toUpperCase()}()` : insertion;
    const { text } = replaceSpan(edit.text, { start, end }, piece);
    const caret = start + (asFunction ? insertion.length + 1 : piece.length);
    if (asFunction) this.noteFunction(insertion);
    this.put({ ...edit, text, selStart: caret, selEnd: caret, point: null, error: null }, true);
    this.focusEditor();
  }

  focusEditor(): void {
    this.store.hooks.focusEditor?.();
  }

  /** AutoSum: the function over the run of numbers above (else to the left of) the active cell. */
  autoSum(name: string): void {
    if (this.edit) {
      this.insertIntoFormula(name, true);
      return;
    }
    const { row, col } = this.store.activeAnchor();
    const isNumber = (r: number, c: number) => this.store.cellAt(r, c)?.kind === 'number';
    let run: { anchor: CellPos; focus: CellPos } | null = null;
    if (row > 0 && isNumber(row - 1, col)) {
      let top = row - 1;
      while (top > 0 && isNumber(top - 1, col)) top--;
      run = { anchor: { row: top, col }, focus: { row: row - 1, col } };
    } else if (col > 0 && isNumber(row, col - 1)) {
      let left = col - 1;
      while (left > 0 && isNumber(row, left - 1)) left--;
      run = { anchor: { row, col: left }, focus: { row, col: col - 1 } };
    }
    const upper = name.toUpperCase();
    const text = `=${upper}()`;
    if (!this.beginEdit(text)) return;
    this.patchEdit({ selStart: text.length - 1, selEnd: text.length - 1, mode: 'enter' });
    if (run) this.pointRange(run.anchor, run.focus);
    this.noteFunction(upper);
    this.focusEditor();
  }

  // Committing.

  private fail(message: string): false {
    const edit = this.edit;
    if (edit) this.put({ ...edit, error: formulaErrorMessage(message) });
    return false;
  }

  /** Stores the edit and moves the selection by (dRow, dCol); true when the edit was stored. */
  async commitEdit(dRow = 0, dCol = 0, skipValidation = false): Promise<boolean> {
    const store = this.store;
    const edit = this.edit;
    if (!edit) return true;
    const state = store.getState();
    if (state.validationAlert || state.validating) return false;
    let input: string;
    try {
      input = this.storedInput(edit.text, edit.cell.row, edit.cell.col);
    } catch (error) {
      if (error instanceof R1C1Error) return this.fail(error.message);
      throw error;
    }
    const fault = checkFormula(input);
    if (fault) return this.fail(fault.message);
    // A cut input stands for a text the edit cannot equal.
    const current = knownInput(store.cache(edit.sheet).cells.get(edit.cell.row)?.get(edit.cell.col));
    if (input !== current && !skipValidation && store.rulesSettling(edit.sheet)) {
      store.set({ validating: true });
      try {
        await store.settleRules(edit.sheet, edit.cell.row, edit.cell.col);
      } finally {
        store.set({ validating: false });
      }
      return this.edit === edit && this.commitEdit(dRow, dCol);
    }
    if (input !== current && !skipValidation) {
      const verdict = await this.validate(edit, input, dRow, dCol);
      if (verdict === 'refused') return false;
      if (this.edit !== edit) return false;
    }
    const before = store.getState().selection;
    const runStart = dRow === 1 && dCol === 0 ? store.tabRun.enterFrom(before) : null;
    const selection = this.movedSelection(edit.sheet, runStart ?? edit.cell, dRow, dCol);
    if (dRow === 0 && dCol !== 0) store.tabRun.tabbed(before, selection);
    if (edit.sheet !== store.getState().activeSheet) store.showSheet(edit.sheet, selection, null);
    else store.set({ edit: null, selection, touchRefMode: false });
    // The closed editor's keyboard goes to the grid at once: keys typed while the core answers
    // belong to the next cell, not to the page's body.
    if (editorHasFocus()) store.hooks.focusGrid?.();
    if (dRow !== 0 || dCol !== 0) store.hooks.revealCell?.(selection.anchor.row, selection.anchor.col);
    if (input === current) return true;
    const stored = await store.typedCommit(() =>
      store.cells.commitInput(edit.sheet, edit.cell.row, edit.cell.col, input, (error) => {
        if (!(error instanceof NorvaApiError) || error.code !== 'invalid_formula' || store.getState().edit) return false;
        // The core refused the formula: the user gets the text back with the core's reason.
        store.showSheet(edit.sheet, { anchor: edit.cell, focus: edit.cell }, { ...edit, error: formulaErrorMessage(error.message) });
        this.focusEditor();
        return true;
      }),
    );
    if (stored && input !== '' && !input.startsWith('=')) void store.typedCommit(() => store.flash.maybePreview(edit.sheet, edit.cell.row, edit.cell.col));
    return stored;
  }

  /** Checks a validated cell's input with the core; "refused" leaves the edit open (an alert or a toast). */
  private async validate(edit: CellEdit, input: string, dRow: number, dCol: number): Promise<'ok' | 'refused'> {
    const store = this.store;
    const rule = store.validationAt(edit.sheet, edit.cell.row, edit.cell.col);
    if (!rule || rule.showError === false || rule.kind?.type === 'any') return 'ok';
    store.set({ validating: true });
    try {
      const reply = (await store.client.validateInput(edit.sheet, edit.cell.row, edit.cell.col, input)) as {
        ok?: boolean;
        errorStyle?: string;
        title?: string;
        message?: string;
      } | null;
      if (!reply || reply.ok !== false) return 'ok';
      store.set({
        validationAlert: { style: reply.errorStyle ?? rule.errorStyle ?? 'stop', title: reply.title ?? null, message: reply.message ?? '', dRow, dCol },
      });
      return 'refused';
    } catch (error) {
      store.pushError(error);
      return 'refused';
    } finally {
      store.set({ validating: false });
    }
  }

  private movedSelection(sheet: number, from: CellPos, dRow: number, dCol: number): Selection {
    const merge = mergeAt(this.store.merges(sheet), from.row, from.col);
    let row = from.row;
    let col = from.col;
    if (dRow > 0) row = (merge ? merge.r1 : row) + dRow;
    else if (dRow < 0) row = (merge ? merge.r0 : row) + dRow;
    if (dCol > 0) col = (merge ? merge.c1 : col) + dCol;
    else if (dCol < 0) col = (merge ? merge.c0 : col) + dCol;
    const target = { row: Math.min(LAST_ROW, Math.max(0, row)), col: Math.min(LAST_COL, Math.max(0, col)) };
    const landed = mergeAt(this.store.merges(sheet), target.row, target.col);
    const cell = landed ? { row: landed.r0, col: landed.c0 } : target;
    return { anchor: cell, focus: cell };
  }

  /** Ctrl+Enter: the typed input into every selected cell, formulas following each cell. */
  async commitEditInSelection(): Promise<boolean> {
    const store = this.store;
    const edit = this.edit;
    if (!edit) return true;
    const sheet = store.getState().activeSheet;
    const before = store.getState().selection;
    if (!(await this.commitEdit(0, 0)) || this.edit || store.getState().activeSheet !== sheet) return false;
    const merges = store.merges(sheet);
    if (!before.areas?.length && isSingleCellOrMerge(selectionRect(before), merges)) return true;
    store.select(before);
    const areas = await store.selectionAreas();
    for (const area of areas) {
      if ((await store.refuseMergeSplit(area, sheet)) || (await store.refuseArrayChange(area, false, sheet))) return false;
    }
    // The stored input as the core wrote it back; the typed one when the patch carried it cut.
    const input = knownInput(store.cache(sheet).cells.get(edit.cell.row)?.get(edit.cell.col)) ?? this.storedInput(edit.text, edit.cell.row, edit.cell.col);
    if (input !== '' && areas.reduce((sum, area) => sum + rectCells(area), 0) > FILL_CELL_LIMIT) {
      store.pushError(new Error(translate('norva.fill.tooMany', { count: FILL_CELL_LIMIT.toLocaleString('en') })));
      return false;
    }
    const src = { sheet, r0: edit.cell.row, c0: edit.cell.col, r1: edit.cell.row, c1: edit.cell.col };
    const commands: NorvaCommand[] = areas.map((area) =>
      input === ''
        ? { type: 'clearRange', sheet, ...area }
        : {
            type: 'pasteRange',
            sheet,
            r0: area.r0,
            c0: area.c0,
            src,
            cells: [{ dr: 0, dc: 0, input }],
            mode: 'all',
            cut: false,
            repeatRows: area.r1 - area.r0 + 1,
            repeatCols: area.c1 - area.c0 + 1,
          },
    );
    return store.applyAll(commands);
  }

  answerValidation(answer: 'accept' | 'cancel' | 'retry'): void {
    const alert = this.store.getState().validationAlert;
    this.store.set({ validationAlert: null });
    const edit = this.edit;
    if (answer === 'cancel' || !edit) {
      this.cancelEdit();
      return;
    }
    if (answer === 'accept' && alert && alert.style !== 'stop') {
      void this.commitEdit(alert.dRow, alert.dCol, true);
      return;
    }
    this.put({ ...edit, selStart: 0, selEnd: edit.text.length, mode: 'edit' }, true);
    this.focusEditor();
  }
}
