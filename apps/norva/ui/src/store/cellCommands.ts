import { cellFont, fontLineHeight, wrapLines } from '../grid/cellPaint';
import { rowHeightPx } from '../grid/geometry';
import { mergeAt, selectionRect } from '../grid/selection';
import { shiftFormula } from '../formula/tokenizer';
import { translate } from '../i18n/i18n';
import type { AppStore } from './appStore';
import { copyRange, parsePastedText, pasteTiling, widenForNumber, type ClipCell, type CopyRecord } from './clipboard';
import { LAST_COL, LAST_ROW, type CellStyle, type NorvaCommand, type Rect } from './types';

/** Pixel margin on each side of a cell's text. */
const CELL_MARGIN = 3;

export interface CellOverride {
  col: number;
  text: string;
  wrap: boolean;
}

const pxToPoints = (px: number) => Math.round(((px * 72) / 96) * 100) / 100;
const pxToChars = (px: number) => Math.max(0, Math.round(((px - 5) / 7) * 100) / 100);
const sameText = (a: string, b: string) => a.replace(/\r\n?/g, '\n').replace(/\n$/, '') === b.replace(/\r\n?/g, '\n').replace(/\n$/, '');

/** The commands the page sends for edits of cells: committed input, clearing, copy, cut and paste. */
export class CellCommands {
  /** The copied block (copy or cut) and the text it gave the clipboard. */
  clip: CopyRecord | null = null;
  /** Rows whose height the page set by fitting; only these are fitted again. */
  readonly autoRows = new Map<number, Set<number>>();

  constructor(private readonly store: AppStore) {}

  private effectiveStyle(sheet: number, row: number, col: number): CellStyle {
    const cache = this.store.cache(sheet);
    const id = cache.cells.get(row)?.get(col)?.style ?? cache.rows.get(row)?.style ?? cache.cols.get(col)?.style ?? 0;
    return this.store.styles()[id] ?? {};
  }

  private measure(text: string, font: string): number {
    return this.store.measure ? this.store.measure(text, font) : text.length * 7;
  }

  /** Commits typed input into a cell; `refused` may take over a failure the core reported (true: handled). */
  async commitInput(sheet: number, row: number, col: number, input: string, refused?: (error: unknown) => boolean): Promise<boolean> {
    const store = this.store;
    const cache = store.cache(sheet);
    const cell = cache.cells.get(row)?.get(col);
    if ((cell?.input ?? '') === input) return true;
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
    commands.push(...this.rowFit(sheet, [row], { col, text: formula ? (cell?.display ?? '') : input, wrap }));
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
  rowFit(sheet: number, rows: number[], override?: CellOverride): NorvaCommand[] {
    const store = this.store;
    const cache = store.cache(sheet);
    const geometry = store.geometry(sheet);
    const fitted = this.autoRows.get(sheet) ?? new Set<number>();
    this.autoRows.set(sheet, fitted);
    const defaultPx = rowHeightPx(cache.format.defaultRowHeight);
    const commands: NorvaCommand[] = [];
    for (const row of rows) {
      const view = cache.rows.get(row);
      if (view?.hidden || (view?.height != null && !fitted.has(row))) continue;
      const cols = new Set(cache.cells.get(row)?.keys() ?? []);
      if (override) cols.add(override.col);
      let need = 0;
      for (const col of cols) {
        if (mergeAt(cache.merges, row, col)) continue;
        const cell = cache.cells.get(row)?.get(col);
        const style = this.effectiveStyle(sheet, row, col);
        const own = override?.col === col ? override : null;
        const text = own ? own.text : (cell?.display ?? '');
        if (!text) continue;
        const wrap = own ? own.wrap : style.alignment?.wrapText === true;
        const font = cellFont(style);
        const line = fontLineHeight(font);
        const angle = ((style.alignment?.textRotation ?? 0) * Math.PI) / 180;
        let px: number;
        if (angle !== 0 && !wrap) {
          px = Math.ceil(this.measure(text, font) * Math.abs(Math.sin(angle)) + line * Math.abs(Math.cos(angle)) + 2 * CELL_MARGIN);
        } else if (!wrap) px = line;
        else px = wrapLines(text, geometry.cols.size(col) - 2 * CELL_MARGIN, font, this.measure.bind(this)).length * line;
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

  /** Clears the contents of every selected area (cells of a spilled array alone send nothing). */
  async clearSelection(): Promise<void> {
    const store = this.store;
    const sheet = store.getState().activeSheet;
    const areas = await store.selectionAreas();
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
    if (onlySpilled && anySpilled) return;
    await store.applyAll(areas.map((area) => ({ type: 'clearRange', sheet, ...area })));
  }

  clearClip(): void {
    this.clip = null;
    if (this.store.getState().clipMark) this.store.set({ clipMark: null });
  }

  /**
   * Takes the selection as the copied block. Every block of the rectangle is loaded first: a block
   * the page never loaded would otherwise copy as blanks, and a cut would then clear real data.
   * Null (and a toast) when a block cannot be loaded; nothing is then copied.
   */
  async copy(cut = false): Promise<string | null> {
    const store = this.store;
    const state = store.getState();
    const sheet = state.activeSheet;
    const rect = await this.usedPart(sheet, selectionRect(state.selection));
    if (!(await store.loadRegion(sheet, rect))) {
      store.pushError(new Error(translate('norva.copy.notLoaded')));
      return null;
    }
    if (store.getState().activeSheet !== sheet) return null;
    const record = copyRange(store.cache(sheet).cells, sheet, rect, cut);
    this.clip = record;
    store.set({ clipMark: { sheet, range: rect, cut } });
    return record.tsv;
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
    if (mode === 'valuesOnly') {
      // Values come from the core's paste, which reads them at full precision; shown texts would round.
      store.pushError(new Error(translate('norva.paste.valuesUnavailable')));
      return false;
    }
    const state = store.getState();
    const sheet = state.activeSheet;
    const target = await store.selectionRange();
    const clip = this.clip;
    if (clip && (text === undefined || sameText(text, clip.tsv))) return this.pasteBlock(clip, sheet, target);
    if (text === undefined) return false;
    const parsed = parsePastedText(text);
    const tiling = pasteTiling(target, parsed.rows, parsed.cols);
    const dest = this.tiledRect(tiling, parsed.rows, parsed.cols);
    if (!dest) return false;
    if (await this.refuseTarget(dest, sheet)) return false;
    const commands: NorvaCommand[] = [{ type: 'clearRange', sheet, ...dest }];
    for (let tr = 0; tr < tiling.repeatRows; tr++) {
      for (let tc = 0; tc < tiling.repeatCols; tc++) {
        for (const cell of parsed.cells) {
          if (cell.input === '') continue;
          commands.push({ type: 'setInput', sheet, row: dest.r0 + tr * parsed.rows + cell.dr, col: dest.c0 + tc * parsed.cols + cell.dc, input: cell.input });
        }
      }
    }
    store.select({ anchor: { row: dest.r0, col: dest.c0 }, focus: { row: dest.r1, col: dest.c1 } });
    return store.applyAll(commands);
  }

  /** The whole rectangle a tiled paste covers, or null (and a toast) when it does not fit on the sheet. */
  private tiledRect(tiling: ReturnType<typeof pasteTiling>, rows: number, cols: number): Rect | null {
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
   * A block of this workbook pasted as exact cell records: every position of each tile is written
   * (blank where the block is empty), formulas of a copy follow their new place, and a cut also
   * empties its source and pastes once.
   */
  private async pasteBlock(clip: CopyRecord, sheet: number, target: Rect): Promise<boolean> {
    const store = this.store;
    const rows = clip.range.r1 - clip.range.r0 + 1;
    const cols = clip.range.c1 - clip.range.c0 + 1;
    const tiling = clip.cut ? { r0: target.r0, c0: target.c0, repeatRows: 1, repeatCols: 1 } : pasteTiling(target, rows, cols);
    const dest = this.tiledRect(tiling, rows, cols);
    if (!dest) return false;
    if (await this.refuseTarget(dest, sheet)) return false;
    if (clip.cut && (await store.refuseArrayChange(clip.range, false, clip.sheet))) return false;
    const byOffset = new Map<number, ClipCell>();
    for (const cell of clip.cells) byOffset.set(cell.dr * cols + cell.dc, cell);
    const written: [number, number, string, number][] = [];
    const commands: NorvaCommand[] = [];
    if (clip.cut) {
      const source: [number, number, string, number][] = [];
      for (const cell of clip.cells) source.push([clip.range.r0 + cell.dr, clip.range.c0 + cell.dc, '', 0]);
      if (source.length) commands.push({ type: 'restoreCells', sheet: clip.sheet, cells: source });
      this.clearClip();
    }
    for (let tr = 0; tr < tiling.repeatRows; tr++) {
      for (let tc = 0; tc < tiling.repeatCols; tc++) {
        for (let dr = 0; dr < rows; dr++) {
          for (let dc = 0; dc < cols; dc++) {
            const row = dest.r0 + tr * rows + dr;
            const col = dest.c0 + tc * cols + dc;
            const cell = byOffset.get(dr * cols + dc);
            const input = cell ? (clip.cut ? cell.input : shiftFormula(cell.input, row - clip.range.r0 - dr, col - clip.range.c0 - dc)) : '';
            written.push([row, col, input, cell?.style ?? 0]);
          }
        }
      }
    }
    commands.push({ type: 'restoreCells', sheet, cells: written });
    store.select({ anchor: { row: dest.r0, col: dest.c0 }, focus: { row: dest.r1, col: dest.c1 } });
    return store.applyAll(commands);
  }
}
