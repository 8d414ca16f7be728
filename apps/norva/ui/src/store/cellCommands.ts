import { NorvaApiError } from '../client/documentClient';
import { cellFont, fontLineHeight, wrapLines } from '../grid/cellPaint';
import { colWidthPx, pxToChars, rowHeightPx } from '../grid/geometry';
import { intersects, mergeAt, selectionRect, type Selection } from '../grid/selection';
import { formatCommands, insertDeleteCommand, type FormatState, type InsertDeleteChoice } from './formatCells';
import { mergeSelection } from './mergeOps';
import { knownInput, styleIdAt } from './blockCache';
import { translate } from '../i18n/i18n';
import type { BlockReads, DialogFace, DocumentFace, RangeGuards, SelectionFace, StateFace, TextMeasure } from './faces';
import type { PivotController } from './pivots';
import { fillDownEnd, parsePastedText, PASTE_TEXT_LIMIT, pasteTiling, widenForNumber, type CopyRecord } from './clipboard';
import { LAST_COL, LAST_ROW, SELECTION_LIMIT, type NorvaCommand } from './types';
import type { CellStyle, Rect } from '../client/protocolRecords';

/** What a cell command may touch of the page. */
type CellCommandsHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace & RangeGuards & TextMeasure & {
  readonly pivots: Pick<PivotController, 'deleteScope'>;
};

/** Pixel margin on each side of a cell's text. */
const CELL_MARGIN = 3;

/** What a row fit takes instead of a cell's own text, wrap flag, style, rotation or column width. */
export interface CellOverride {
  text?: string;
  wrap?: boolean;
  style?: CellStyle;
  rotation?: number;
  width?: number;
}

export type Overrides = (row: number, col: number) => CellOverride | undefined;

/** Row fits are skipped for style changes over more rows than this. */
export const FIT_ROW_LIMIT = 501;
/** Wrapped rows refitted after a column width change, at most. */
export const REFIT_WRAPPED_LIMIT = 2_000;
/** Hide, show and size operations cover at most this many lines. */
export const LINE_LIMIT = 1_000;

const pxToPoints = (px: number) => Math.round(((px * 72) / 96) * 100) / 100;
function* lines(first: number, last: number): Generator<number> {
  for (let line = first; line <= last; line++) yield line;
}

const sameText = (a: string, b: string) => a.replace(/\r\n?/g, '\n').replace(/\n$/, '') === b.replace(/\r\n?/g, '\n').replace(/\n$/, '');

/** The commands the page sends for edits of cells: committed input, clearing, copy, cut and paste. */
export class CellCommands {
  /** The copied block (copy or cut) and the text it gave the clipboard. */
  clip: CopyRecord | null = null;
  /** The format painter's block, held apart from the copied block. */
  private painterBlock: CopyRecord | null = null;
  /** Rows whose height the page set by fitting; only these are fitted again. */
  readonly autoRows = new Map<number, Set<number>>();

  constructor(private readonly store: CellCommandsHost) {}

  private effectiveStyle(sheet: number, row: number, col: number): CellStyle {
    return this.store.styles()[styleIdAt(this.store.cache(sheet), row, col)] ?? {};
  }

  private measure(text: string, font: string): number {
    return this.store.measure ? this.store.measure(text, font) : text.length * 7;
  }

  /** Commits typed input into a cell; `refused` may take over a failure the core reported (true: handled). */
  async commitInput(sheet: number, row: number, col: number, input: string, refused?: (error: unknown) => boolean): Promise<boolean> {
    const store = this.store;
    const cache = store.cache(sheet);
    const cell = cache.cells.get(row)?.get(col);
    if (knownInput(cell) === input) return true;
    const commands: NorvaCommand[] = [
      input === '' ? { type: 'clearRange', sheet, r0: row, c0: col, r1: row, c1: col } : { type: 'setInput', sheet, row, col, input },
    ];
    const style = this.effectiveStyle(sheet, row, col);
    let wrap = style.alignment?.wrapText === true;
    if (input.includes('\n') && !wrap) {
      commands.push({ type: 'applyStyle', sheet, r0: row, c0: col, r1: row, c1: col, patch: { alignment: { wrapText: true } } });
      wrap = true;
    }
    const formula = input.startsWith('=');
    const text = formula ? (cell?.display ?? '') : input;
    commands.push(...this.rowFit(sheet, [row], (_r, c) => (c === col ? { text, wrap } : undefined), [col]));
    let ok: boolean;
    try {
      store.applyEnvelope(await store.client.apply(commands.length === 1 ? commands[0] : { type: 'compound', commands }));
      ok = true;
    } catch (error) {
      if (!refused?.(error)) store.pushError(error);
      ok = false;
    }
    if (!ok || input === '' || formula) return ok;
    const written = cache.cells.get(row)?.get(col);
    const explicitWidth = cache.cols.get(col)?.width != null;
    const merged = mergeAt(cache.merges, row, col) !== null;
    if (!written) return ok;
    const font = cellFont(this.effectiveStyle(sheet, row, col));
    const width = widenForNumber({
      constant: true,
      kind: written.kind,
      textPx: this.measure(written.display, font),
      colPx: store.geometry(sheet).cols.size(col),
      explicitWidth,
      wrap: this.effectiveStyle(sheet, row, col).alignment?.wrapText === true,
      merged,
    });
    if (width !== null) await store.applyChecked({ type: 'setColWidth', sheet, col, width: pxToChars(width) });
    return ok;
  }

  /** Row heights that fit the rows' texts: fitted rows follow their contents, rows the user sized stay. */
  rowFit(sheet: number, rows: Iterable<number>, override?: Overrides, extraCols: number[] = []): NorvaCommand[] {
    const store = this.store;
    const cache = store.cache(sheet);
    const geometry = store.geometry(sheet);
    const fitted = this.fittedRows(sheet);
    const defaultPx = rowHeightPx(cache.format.defaultRowHeight);
    const commands: NorvaCommand[] = [];
    for (const row of rows) {
      const view = cache.rows.get(row);
      if (view?.hidden || (view?.height != null && !fitted.has(row))) continue;
      const cols = new Set([...(cache.cells.get(row)?.keys() ?? []), ...extraCols]);
      let need = 0;
      for (const col of cols) {
        if (mergeAt(cache.merges, row, col)) continue;
        const own = override?.(row, col);
        const style = own?.style ?? this.effectiveStyle(sheet, row, col);
        const text = own?.text ?? cache.cells.get(row)?.get(col)?.display ?? '';
        if (!text) continue;
        const wrap = own?.wrap ?? style.alignment?.wrapText === true;
        const rotation = own?.rotation ?? style.alignment?.textRotation ?? 0;
        const font = cellFont(style);
        const line = fontLineHeight(font);
        const angle = (Math.abs(rotation === 255 ? 90 : rotation) * Math.PI) / 180;
        let px: number;
        if (angle !== 0 && !wrap) px = Math.ceil(this.measure(text, font) * Math.sin(angle) + line * Math.cos(angle) + 2 * CELL_MARGIN);
        else if (!wrap) px = line;
        else px = wrapLines(text, (own?.width ?? geometry.cols.size(col)) - 2 * CELL_MARGIN, font, this.measure.bind(this)).length * line;
        need = Math.max(need, px);
      }
      if (need <= defaultPx) {
        if (fitted.has(row) && view?.height != null) commands.push({ type: 'setRowHeight', sheet, row, height: null });
        fitted.delete(row);
        continue;
      }
      const points = pxToPoints(need);
      if (view?.height !== points) commands.push({ type: 'setRowHeight', sheet, row, height: points });
      fitted.add(row);
    }
    return commands;
  }

  private fittedRows(sheet: number): Set<number> {
    let rows = this.autoRows.get(sheet);
    if (!rows) {
      rows = new Set();
      this.autoRows.set(sheet, rows);
    }
    return rows;
  }

  // Styles.

  async applyStyle(input: CellStyle): Promise<boolean> {
    const store = this.store;
    const sheet = store.getState().activeSheet;
    const patch: CellStyle = input.font?.underline != null && !('underlineAccounting' in input) ? { ...input, underlineAccounting: false } : input;
    const areas = await store.selectionAreas();
    if (areas.length > 1) return store.applyAll(areas.map((area) => ({ type: 'applyStyle', sheet, ...area, patch })));
    const [area] = areas;
    const main: NorvaCommand = { type: 'applyStyle', sheet, ...area, patch };
    const wrap = patch.alignment?.wrapText ?? undefined;
    const size = patch.font?.size ?? undefined;
    if ((wrap === undefined && size === undefined) || area.r1 - area.r0 + 1 > FIT_ROW_LIMIT) return store.applyChecked(main);
    const inside = (col: number) => col >= area.c0 && col <= area.c1;
    const override: Overrides = (row, col) => {
      if (!inside(col)) return undefined;
      const style = size === undefined ? undefined : { ...this.effectiveStyle(sheet, row, col), font: { ...this.effectiveStyle(sheet, row, col).font, size } };
      return { wrap: wrap ?? undefined, style };
    };
    return store.applyAll([main, ...this.rowFit(sheet, lines(area.r0, area.r1), override)]);
  }

  toggleWrap(): Promise<boolean> {
    return this.applyStyle({ alignment: { wrapText: this.store.activeStyle().alignment?.wrapText !== true } });
  }

  toggleFont(kind: 'bold' | 'italic' | 'underline' | 'strike'): Promise<boolean> {
    const font = this.store.activeStyle().font ?? {};
    if (kind === 'underline') return this.applyStyle({ font: { underline: font.underline && font.underline !== 'none' ? 'none' : 'single' } });
    return this.applyStyle({ font: { [kind]: !font[kind] } });
  }

  // Rows and columns.

  structure(op: 'insert' | 'delete', axis: 'rows' | 'cols'): Promise<boolean> {
    return this.shiftCells(op, axis);
  }

  /** Inserts or deletes cells over the selection, shifting them, or whole rows or columns. */
  async shiftCells(op: 'insert' | 'delete', direction: InsertDeleteChoice): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    return this.store.applyChecked(insertDeleteCommand(op, direction, sheet, await this.store.selectionRange()));
  }

  /** The Format Cells dialog's change, with the rows refitted when wrapping or rotation changed. */
  async formatCells(before: FormatState, after: FormatState): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    const rect = await this.store.selectionRange();
    const commands = formatCommands(before, after, sheet, rect);
    if ((before.wrapText !== after.wrapText || before.rotation !== after.rotation) && rect.r1 - rect.r0 + 1 <= FIT_ROW_LIMIT) {
      const inside = (col: number) => col >= rect.c0 && col <= rect.c1;
      commands.push(...this.rowFit(sheet, lines(rect.r0, rect.r1), (_r, col) => (inside(col) ? { wrap: after.wrapText, rotation: after.rotation } : undefined)));
    }
    return this.store.applyAll(commands);
  }

  private async selectedLines(axis: 'rows' | 'cols'): Promise<number[]> {
    const rect = await this.store.selectionRange();
    const [first, last] = axis === 'rows' ? [rect.r0, rect.r1] : [rect.c0, rect.c1];
    return [...lines(first, Math.min(last, first + LINE_LIMIT - 1))];
  }

  async setHidden(axis: 'rows' | 'cols', hidden: boolean): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    const cache = this.store.cache(sheet);
    const commands: NorvaCommand[] = [];
    for (const line of await this.selectedLines(axis)) {
      const now = axis === 'rows' ? cache.rows.get(line)?.hidden === true : cache.cols.get(line)?.hidden === true;
      if (!hidden && !now) continue;
      commands.push(axis === 'rows' ? { type: 'setRowHidden', sheet, row: line, hidden } : { type: 'setColHidden', sheet, col: line, hidden });
    }
    return this.store.applyAll(commands);
  }

  /** The Row Height and Column Width dialogs: points or characters for every selected line, null for the default. */
  async setSize(axis: 'rows' | 'cols', value: number | null): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    const fitted = this.fittedRows(sheet);
    const commands: NorvaCommand[] = (await this.selectedLines(axis)).map((line) => {
      if (axis === 'cols') return { type: 'setColWidth', sheet, col: line, width: value };
      fitted.delete(line);
      return { type: 'setRowHeight', sheet, row: line, height: value };
    });
    return this.store.applyAll(commands);
  }

  /** A row edge dragged to a height in pixels (null for the default). */
  setRowHeight(row: number, px: number | null): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    this.fittedRows(sheet).delete(row);
    return this.store.applyChecked({ type: 'setRowHeight', sheet, row, height: px === null ? null : Math.max(0, pxToPoints(px)) });
  }

  /** A column edge dragged to a width in pixels; wrapped texts of the column are refitted to it. */
  setColWidth(col: number, px: number | null): Promise<boolean> {
    const store = this.store;
    const sheet = store.getState().activeSheet;
    const cache = store.cache(sheet);
    const main: NorvaCommand = { type: 'setColWidth', sheet, col, width: px === null ? null : pxToChars(px) };
    const width = px ?? colWidthPx(cache.format.defaultColWidth);
    const wrapped: number[] = [];
    for (const [row, cells] of cache.cells) {
      const cell = cells.get(col);
      if (cell?.display && this.effectiveStyle(sheet, row, col).alignment?.wrapText) wrapped.push(row);
    }
    if (wrapped.length === 0 || wrapped.length > REFIT_WRAPPED_LIMIT) return store.applyChecked(main);
    return store.applyAll([main, ...this.rowFit(sheet, wrapped, (_r, c) => (c === col ? { width } : undefined))]);
  }

  /** The width that shows a column's widest unwrapped text, or null (the default) for a column without text. */
  private fittedWidth(sheet: number, col: number): number | null {
    const cache = this.store.cache(sheet);
    let widest = -1;
    for (const [row, cells] of cache.cells) {
      const cell = cells.get(col);
      if (!cell?.display) continue;
      const style = this.effectiveStyle(sheet, row, col);
      if (style.alignment?.wrapText) continue;
      widest = Math.max(widest, this.measure(cell.display.replace(/\n/g, ' '), cellFont(style)));
    }
    return widest < 0 ? null : pxToChars(Math.ceil(widest + 2 * CELL_MARGIN + 3));
  }

  autofitCols(cols: number[]): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    return this.store.applyAll(cols.slice(0, LINE_LIMIT).map((col) => ({ type: 'setColWidth', sheet, col, width: this.fittedWidth(sheet, col) })));
  }

  autofitAllCols(): Promise<boolean> {
    const cols = new Set<number>();
    for (const cells of this.store.cache(this.store.getState().activeSheet).cells.values()) for (const [col, cell] of cells) if (cell.display) cols.add(col);
    return this.autofitCols([...cols].sort((a, b) => a - b));
  }

  /** A double click on a row edge: the row fitted to its texts, else to its largest line height. */
  autofitRow(row: number): Promise<boolean> {
    const store = this.store;
    const sheet = store.getState().activeSheet;
    const cache = store.cache(sheet);
    this.fittedRows(sheet).add(row);
    const commands = this.rowFit(sheet, [row]);
    if (commands.length) return store.applyAll(commands);
    let tallest = 0;
    for (const [col, cell] of cache.cells.get(row) ?? []) if (cell.display) tallest = Math.max(tallest, fontLineHeight(cellFont(this.effectiveStyle(sheet, row, col))));
    const height = tallest > rowHeightPx(cache.format.defaultRowHeight) ? pxToPoints(tallest) : null;
    if ((cache.rows.get(row)?.height ?? null) === height) return Promise.resolve(true);
    return store.applyChecked({ type: 'setRowHeight', sheet, row, height });
  }

  // Merging.

  async unmergeSelection(): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    const rect = await this.store.selectionRange();
    const checks = await this.store.rangeChecks(rect, sheet);
    if (!checks) return false;
    if (!checks.merged) return true;
    return this.store.applyChecked({ type: 'unmergeCells', sheet, ...rect });
  }

  async toggleMergeCenter(): Promise<void> {
    const sheet = this.store.getState().activeSheet;
    const rect = await this.store.selectionRange();
    if (this.store.merges(sheet).some((merge) => intersects(merge, rect))) await this.unmergeSelection();
    else await mergeSelection(this.store, 'center');
  }

  /** Clears the contents of every selected area (cells of a spilled array alone send nothing and are refused as part of an array). */
  async clearSelection(): Promise<void> {
    const store = this.store;
    const sheet = store.getState().activeSheet;
    const areas = await store.selectionAreas();
    // Pivot tables go only whole, through their own dialog.
    const scope = areas.length === 1 ? store.pivots.deleteScope(areas[0]) : null;
    if (scope === 'partial' || (areas.length > 1 && areas.some((area) => store.pivots.deleteScope(area)))) {
      store.pushError(new Error(translate('norva.pivot.cantChange')));
      return;
    }
    if (scope) {
      store.openDialog({ kind: 'pivotDelete', ids: scope.ids, range: areas[0] });
      return;
    }
    const cache = store.cache(sheet);
    const onlySpilled = areas.every((area) => {
      for (const [row, cells] of cache.cells) {
        if (row < area.r0 || row > area.r1) continue;
        for (const [col, cell] of cells) {
          if (col < area.c0 || col > area.c1 || cell.input === '') continue;
          if (!cell.spilled || (cell.spilled[0] === row && cell.spilled[1] === col)) return false;
        }
      }
      return true;
    });
    const anySpilled = areas.some((area) => {
      for (const [row, cells] of cache.cells) {
        if (row < area.r0 || row > area.r1) continue;
        for (const [col, cell] of cells) if (col >= area.c0 && col <= area.c1 && cell.spilled) return true;
      }
      return false;
    });
    if (onlySpilled && anySpilled) {
      store.pushError(new Error(translate('norva.arrayPart')));
      return;
    }
    await store.applyAll(areas.map((area) => ({ type: 'clearRange', sheet, ...area })));
  }

  /** Forgets the copied block and its mark (an edit starting, a cut pasted). */
  clearClip(): void {
    this.clip = null;
    if (this.store.getState().clipMark) this.store.set({ clipMark: null });
  }

  /**
   * Takes the selection as the copied block: the text for the system clipboard, "" where the shell
   * put it there itself, or null (and a toast) when it could not be had.
   */
  async copy(cut = false): Promise<string | null> {
    const record = await this.selectedBlock(cut);
    if (!record) return null;
    this.clip = record;
    this.store.set({ clipMark: { sheet: record.sheet, range: record.range, cut } });
    return record.tsv;
  }

  /**
   * The selection (cut to the used extent) as a block, its clipboard text written by the core in
   * one request: the page holds only the blocks it shows. On the desktop the text goes from the
   * core to the system clipboard through the shell and never enters the page. Null (and a toast)
   * when the text cannot be had, or when the sheet changed meanwhile.
   */
  private async selectedBlock(cut: boolean): Promise<CopyRecord | null> {
    const store = this.store;
    const state = store.getState();
    const sheet = state.activeSheet;
    const rect = await this.usedPart(sheet, selectionRect(state.selection));
    let tsv = '';
    let shellCopy: number | null = null;
    try {
      if (store.client.shellClipboard) shellCopy = await store.client.copyRangeToClipboard(sheet, rect);
      else tsv = await store.client.rangeText(sheet, rect);
    } catch (error) {
      const tooLarge = error instanceof NorvaApiError && error.code === 'range_too_large';
      store.pushError(new Error(translate(tooLarge ? 'norva.goToSpecial.tooMany' : 'norva.copy.notLoaded')));
      return null;
    }
    if (store.getState().activeSheet !== sheet) return null;
    return { sheet, range: rect, cut, tsv, shellCopy };
  }

  /**
   * The desktop's system clipboard for a paste, read by the shell: whether it still holds the
   * copied block's copy, else its text. Null (and a toast) when it cannot be read, such as a text
   * too long to paste.
   */
  async readShellClipboard(): Promise<{ own: true } | { own: false; text: string } | null> {
    try {
      return await this.store.client.readClipboard(this.clip?.shellCopy ?? null);
    } catch (error) {
      const tooLong = error instanceof NorvaApiError && error.code === 'clipboard_too_long';
      this.store.pushError(tooLong ? new Error(translate('norva.paste.textTooLong')) : error);
      return null;
    }
  }

  /** A copied rectangle cut down to the used extent as the core knows it. */
  private async usedPart(sheet: number, rect: Rect): Promise<Rect> {
    const used = await this.store.usedExtent(sheet);
    return {
      r0: rect.r0,
      c0: rect.c0,
      r1: Math.min(rect.r1, Math.max(rect.r0, used.lastRow)),
      c1: Math.min(rect.c1, Math.max(rect.c0, used.lastCol)),
    };
  }

  /** Pastes the copied block, or clipboard text from elsewhere, at the selection (tiled when it is a multiple). */
  async paste(text?: string, mode: 'all' | 'valuesOnly' = 'all'): Promise<boolean> {
    const store = this.store;
    const sheet = store.getState().activeSheet;
    const target = await store.selectionRange();
    const clip = this.clip;
    if (clip && (text === undefined || sameText(text, clip.tsv))) return this.pasteBlock(clip, sheet, target, mode);
    if (text === undefined) return false;
    // Past the bounds a paste says so at once, rather than after parsing what the core refuses.
    const parsed = text.length > PASTE_TEXT_LIMIT ? null : await store.whileBusy(async () => parsePastedText(text, SELECTION_LIMIT));
    if (!parsed) {
      store.pushError(new Error(translate('norva.paste.textTooLong')));
      return false;
    }
    const tiling = pasteTiling(target, parsed.rows, parsed.cols);
    const dest = this.tiledRect(tiling, parsed.rows, parsed.cols);
    if (!dest || (await this.refuseTarget(dest, sheet))) return false;
    store.select(rectSelection(dest));
    return store.applyChecked({
      type: 'pasteRange',
      sheet,
      r0: dest.r0,
      c0: dest.c0,
      src: { sheet, r0: dest.r0, c0: dest.c0, r1: dest.r0 + parsed.rows - 1, c1: dest.c0 + parsed.cols - 1 },
      cells: parsed.cells,
      mode: 'all',
      cut: false,
      repeatRows: tiling.repeatRows,
      repeatCols: tiling.repeatCols,
    });
  }

  /** The whole rectangle a tiled paste covers, or null (and a toast) when it does not fit on the sheet. */
  private tiledRect(tiling: Tiling, rows: number, cols: number): Rect | null {
    const r1 = tiling.r0 + rows * tiling.repeatRows - 1;
    const c1 = tiling.c0 + cols * tiling.repeatCols - 1;
    if (r1 > LAST_ROW || c1 > LAST_COL) {
      this.store.pushError(new Error(translate('norva.pasteTooBig')));
      return null;
    }
    return { r0: tiling.r0, c0: tiling.c0, r1, c1 };
  }

  private async refuseTarget(dest: Rect, sheet: number): Promise<boolean> {
    return (await this.store.refuseMergeSplit(dest, sheet)) || (await this.store.refuseArrayChange(dest, false, sheet));
  }

  /**
   * A block of this workbook pasted by the core, which moves a copy's formulas to their new place,
   * makes formulas elsewhere follow cut cells and empties a cut's source; a cut pastes once.
   */
  private async pasteBlock(clip: CopyRecord, sheet: number, target: Rect, mode: 'all' | 'valuesOnly'): Promise<boolean> {
    const store = this.store;
    const { rows, cols } = blockSize(clip);
    const tiling = clip.cut ? { r0: target.r0, c0: target.c0, repeatRows: 1, repeatCols: 1 } : pasteTiling(target, rows, cols);
    const dest = this.tiledRect(tiling, rows, cols);
    if (!dest || (await this.refuseTarget(dest, sheet))) return false;
    if (clip.cut && (await store.refuseArrayChange(clip.range, false, clip.sheet))) return false;
    if (clip.cut) this.clearClip();
    store.select(rectSelection(dest));
    return store.applyChecked(pasteCommand(clip, sheet, tiling, { mode: clip.cut ? 'all' : mode, cut: clip.cut, annotations: true }));
  }

  /** Paste Special: a copied (not cut) block with the dialog's parts, operation, blanks, transpose and link. */
  async pasteSpecial(options: PasteSpecialOptions): Promise<boolean> {
    const store = this.store;
    const clip = this.clip;
    if (!clip || clip.cut) {
      store.pushError(new Error(translate('norva.paste.needCopy')));
      return false;
    }
    const sheet = store.getState().activeSheet;
    const target = await store.selectionRange();
    const size = blockSize(clip);
    const [rows, cols] = options.transpose ? [size.cols, size.rows] : [size.rows, size.cols];
    const tiling = options.transpose || options.link ? { r0: target.r0, c0: target.c0, repeatRows: 1, repeatCols: 1 } : pasteTiling(target, rows, cols);
    const dest = this.tiledRect(tiling, rows, cols);
    if (!dest || (await this.refuseTarget(dest, sheet))) return false;
    store.select(rectSelection(dest));
    return store.applyChecked(pasteCommand(clip, sheet, tiling, { mode: 'all', cut: false, special: { ...options } }));
  }

  // The format painter.

  /** Takes the selection's formats as the painter block; a sticky painter keeps painting until stopped. */
  async startFormatPainter(sticky: boolean): Promise<boolean> {
    // The painter carries formats only: no text is taken, and the system clipboard is left alone.
    const sheet = this.store.getState().activeSheet;
    const range = await this.usedPart(sheet, selectionRect(this.store.getState().selection));
    if (this.store.getState().activeSheet !== sheet) return false;
    const block: CopyRecord = { sheet, range, cut: false, tsv: '', shellCopy: null };
    this.painterBlock = block;
    this.store.set({ painter: { sticky }, clipMark: { sheet: block.sheet, range: block.range, cut: false } });
    return true;
  }

  stopFormatPainter(): void {
    this.painterBlock = null;
    const clip = this.clip;
    this.store.set({ painter: null, clipMark: clip ? { sheet: clip.sheet, range: clip.range, cut: clip.cut } : null });
  }

  /** A finished selection while the painter is armed: the painter block's formats and validations laid over it. */
  async selectionDone(): Promise<boolean> {
    const store = this.store;
    const painter = store.getState().painter;
    const block = this.painterBlock;
    if (!painter || !block) return false;
    const sheet = store.getState().activeSheet;
    const { rows, cols } = blockSize(block);
    const tiling = pasteTiling(await store.selectionRange(), rows, cols);
    if (!painter.sticky) this.stopFormatPainter();
    const dest = this.tiledRect(tiling, rows, cols);
    if (!dest || (await store.refuseMergeSplit(dest, sheet))) return false;
    store.select(rectSelection(dest));
    const common = { cut: false, annotations: true };
    return store.applyAll([
      pasteCommand(block, sheet, tiling, { ...common, mode: 'formatsOnly' }),
      pasteCommand(block, sheet, tiling, { ...common, mode: 'all', special: { parts: 'validation' } }),
    ]);
  }

  // Fills.

  /**
   * The fill handle released over `dst`: the selection `src` continues there and the selection
   * grows over both, unless the user selected elsewhere since `origin` (by default, now) while
   * the checks were answered.
   */
  async fill(src: Rect, dst: Rect, mode: FillMode = 'auto', origin = this.fillOrigin()): Promise<boolean> {
    const union = unionRect(src, dst);
    const { anchor } = origin.selection;
    // The anchor stays where it is a corner of the union; where the fill went past it, it moves to the source's far edge.
    const [row, focusRow] = spanFrom(anchor.row, union.r0, union.r1, src.r0 === union.r0);
    const [col, focusCol] = spanFrom(anchor.col, union.c0, union.c1, src.c0 === union.c0);
    return this.sendFill(src, dst, mode, origin, { anchor: { row, col }, focus: { row: focusRow, col: focusCol } });
  }

  private fillOrigin(): FillOrigin {
    const { activeSheet, selection } = this.store.getState();
    return { sheet: activeSheet, selection };
  }

  private async refuseFill(sheet: number, union: Rect, dst: Rect): Promise<boolean> {
    return (await this.store.refuseMergeSplit(union, sheet)) || (await this.store.refuseArrayChange(dst, false, sheet));
  }

  /** The fill as its origin asked it, whatever was selected since; `selected` becomes the selection while the origin's still stands. */
  private async sendFill(src: Rect, dst: Rect, mode: FillMode, origin: FillOrigin, selected: Selection | null): Promise<boolean> {
    const store = this.store;
    if (await this.refuseFill(origin.sheet, unionRect(src, dst), dst)) return false;
    const now = store.getState();
    if (selected && now.selection === origin.selection && now.activeSheet === origin.sheet) store.select(selected);
    return store.applyChecked({ type: 'fillRange', sheet: origin.sheet, src, dst, mode });
  }

  /** Ctrl+D and Ctrl+R: one selected line copies the line before it, more copy their first line onwards. */
  async fillCopy(direction: 'down' | 'right'): Promise<boolean> {
    const origin = this.fillOrigin();
    const rect = await this.store.selectionRange();
    if (direction === 'down') {
      if (rect.r0 === rect.r1) return rect.r0 === 0 ? false : this.sendFill({ ...rect, r0: rect.r0 - 1, r1: rect.r0 - 1 }, rect, 'copy', origin, null);
      return this.sendFill({ ...rect, r1: rect.r0 }, { ...rect, r0: rect.r0 + 1 }, 'copy', origin, null);
    }
    if (rect.c0 === rect.c1) return rect.c0 === 0 ? false : this.sendFill({ ...rect, c0: rect.c0 - 1, c1: rect.c0 - 1 }, rect, 'copy', origin, null);
    return this.sendFill({ ...rect, c1: rect.c0 }, { ...rect, c0: rect.c0 + 1 }, 'copy', origin, null);
  }

  /** The touch fill menu's series and copy: the first row (or column) continues over the rest of the selection. */
  async fillWithin(mode: 'series' | 'copy'): Promise<boolean> {
    const origin = this.fillOrigin();
    const rect = await this.store.selectionRange();
    const within = (src: Rect, dst: Rect) => this.sendFill(src, dst, mode, origin, rectSelection(unionRect(src, dst)));
    if (rect.r1 > rect.r0) return within({ ...rect, r1: rect.r0 }, { ...rect, r0: rect.r0 + 1 });
    if (rect.c1 > rect.c0) return within({ ...rect, c1: rect.c0 }, { ...rect, c0: rect.c0 + 1 });
    if (rect.r1 === LAST_ROW) return false;
    return within(rect, { ...rect, r0: rect.r1 + 1, r1: rect.r1 + 1 });
  }

  /**
   * A double click on the fill handle: down to the end of the data beside the selection, as the
   * core finds it, from the selection that was double-clicked.
   */
  async fillToData(mode: 'auto' | 'alternate'): Promise<boolean> {
    const store = this.store;
    const origin = this.fillOrigin();
    const rect = await store.selectionRange();
    const used = await store.usedExtent(origin.sheet);
    if (used.lastRow <= rect.r1) return false;
    let end: number | null;
    try {
      end = await fillDownEnd(rect, (row, col) => store.client.runEnd(origin.sheet, row, col), used.lastRow);
    } catch (error) {
      store.pushError(error);
      return false;
    }
    if (end === null) return false;
    return this.fill(rect, { r0: rect.r1 + 1, c0: rect.c0, r1: end, c1: rect.c1 }, mode, origin);
  }

  /** The text the fill handle's tip shows for a destination: what its farthest cell would show. */
  async fillPreview(src: Rect, dst: Rect, mode: FillMode): Promise<string | null> {
    return this.store.client.fillPreview(this.store.getState().activeSheet, src, dst, mode);
  }
}

export type FillMode = 'auto' | 'alternate' | 'copy' | 'series';

/** The sheet and selection a fill was asked from. */
interface FillOrigin {
  sheet: number;
  selection: Selection;
}

export interface PasteSpecialOptions {
  parts?: string;
  operation?: string;
  skipBlanks?: boolean;
  transpose?: boolean;
  link?: boolean;
}

type Tiling = ReturnType<typeof pasteTiling>;

const blockSize = (block: CopyRecord) => ({ rows: block.range.r1 - block.range.r0 + 1, cols: block.range.c1 - block.range.c0 + 1 });
const rectSelection = (rect: Rect) => ({ anchor: { row: rect.r0, col: rect.c0 }, focus: { row: rect.r1, col: rect.c1 } });
/** An anchor line and the focus line that cover first … last: the anchor kept when it is an end. */
function spanFrom(at: number, first: number, last: number, sourceFirst: boolean): [number, number] {
  if (at === first) return [first, last];
  if (at === last) return [last, first];
  return sourceFirst ? [first, last] : [last, first];
}
const unionRect = (a: Rect, b: Rect): Rect => ({ r0: Math.min(a.r0, b.r0), c0: Math.min(a.c0, b.c0), r1: Math.max(a.r1, b.r1), c1: Math.max(a.c1, b.c1) });

/** The core's paste of a copied block at a tiling's corner. */
function pasteCommand(
  block: CopyRecord,
  sheet: number,
  tiling: Tiling,
  parts: { mode: 'all' | 'valuesOnly' | 'formatsOnly'; cut: boolean; annotations?: boolean; special?: PasteSpecialOptions },
): NorvaCommand {
  return {
    type: 'pasteRange',
    sheet,
    r0: tiling.r0,
    c0: tiling.c0,
    src: { sheet: block.sheet, ...block.range },
    cells: [],
    fromSource: true,
    mode: parts.mode,
    cut: parts.cut,
    repeatRows: tiling.repeatRows,
    repeatCols: tiling.repeatCols,
    ...(parts.annotations ? { annotations: true } : {}),
    ...(parts.special ? { special: parts.special } : {}),
  };
}
