// The flash-fill controller: the example rows around a cell, learning on request (Ctrl+E) and the
// grey preview after typing, which Enter writes and Escape, an accepted change or a move dismisses.
import { translate } from '../i18n/i18n';
import type { BlockReads, DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import { suggest, textInput, type ExampleRow, type FlashCell, type FormatPreview } from './flashLearn';
import { regionAround } from './sortFilterOps';

/** What the flash fill preview may touch of the page. */
type FlashFillHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace;

export interface FlashPreview {
  sheet: number;
  col: number;
  cells: FlashCell[];
}

/** The most suggestions the preview layer draws. */
export const MAX_PREVIEW_CELLS = 400;

/**
 * The rows on each side of the typed cell that a preview reads. A preview follows every typed
 * value, so it reads what lies around the typing, never a whole region of a big sheet: the
 * region's blocks would stay in the page's cache, a million rows of them beyond its memory.
 */
export const PREVIEW_REACH = 1_024;

export class FlashFillController {
  preview: FlashPreview | null = null;
  private seq = 0;
  private seenSelection: unknown;
  private watching = false;

  constructor(private readonly store: FlashFillHost) {}

  /** A selection change dismisses the preview; the store is only listened to once a preview was shown. */
  private watchSelection(): void {
    this.seenSelection = this.store.getState().selection;
    if (this.watching) return;
    this.watching = true;
    this.store.subscribe(() => {
      const selection = this.store.getState().selection;
      if (selection === this.seenSelection) return;
      this.seenSelection = selection;
      if (this.preview) this.dismiss();
    });
  }

  private format: FormatPreview = (value, code) => this.store.client.formatPreview(value, code);

  /**
   * The example rows for a target column at a row, with the region's first row; null when the data
   * around gives none. With `reach`, only the region's rows within that many of the row are read.
   */
  async rows(sheet: number, row: number, col: number, reach = Infinity): Promise<{ rows: ExampleRow[]; firstRow: number } | null> {
    const store = this.store;
    let region = await regionAround(store, row, col, sheet);
    if (region && region.c0 === region.c1 && col > 0) region = await regionAround(store, row, col - 1, sheet);
    if (!region || col < region.c0 - 1 || col > region.c1 + 1) return null;
    const c0 = Math.min(region.c0, col);
    const c1 = Math.max(region.c1, col);
    if (c0 === c1) return null;
    const r0 = Math.max(region.r0, row - reach);
    const r1 = Math.min(region.r1, row + reach);
    if (!(await store.loadRegion(sheet, { r0, c0, r1, c1 }))) return null;
    const cells = store.cache(sheet).cells;
    const rows: ExampleRow[] = [];
    for (let r = r0; r <= r1; r++) {
      const line = cells.get(r);
      const sources: string[] = [];
      const numbers: (number | null)[] = [];
      for (let c = c0; c <= c1; c++) {
        if (c === col) continue;
        const cell = line?.get(c);
        // A text the block carries cut would teach, and then write, a cut result.
        if (cell?.displayPartial) return null;
        sources.push(cell?.display ?? '');
        const value = cell?.kind === 'number' && cell.input.trim() !== '' ? Number(cell.input) : NaN;
        numbers.push(Number.isFinite(value) ? value : null);
      }
      rows.push({ row: r, sources, numbers, target: line?.get(col)?.display ?? '' });
    }
    return { rows, firstRow: region.r0 };
  }

  async suggest(sheet: number, row: number, col: number) {
    const found = await this.rows(sheet, row, col);
    return found ? suggest(found.rows, found.firstRow, this.format) : null;
  }

  /** Writes the cells as text that stays what it shows; true when the core took them. */
  async fill(sheet: number, col: number, cells: FlashCell[]): Promise<boolean> {
    const ok = await this.store.applyChecked({ type: 'flashFill', sheet, col, cells: cells.map((cell) => ({ row: cell.row, input: textInput(cell.input) })) });
    if (ok) this.store.pushInfo(translate('norva.flash.changed', { n: cells.length }));
    return ok;
  }

  /** Flash Fill on request: the active cell's column learned at the active row. */
  async run(): Promise<void> {
    this.dismiss();
    const sheet = this.store.getState().activeSheet;
    const { row, col } = this.store.activeAnchor();
    const found = await this.suggest(sheet, row, col);
    if (!found || found.cells.length === 0) {
      this.store.pushError(new Error(translate('norva.flash.noPattern')));
      return;
    }
    await this.fill(sheet, col, found.cells);
  }

  /** After a plain value was typed: a preview once two examples exist and a row below the first still waits for one. */
  async maybePreview(sheet: number, row: number, col: number): Promise<void> {
    const seq = ++this.seq;
    const found = await this.rows(sheet, row, col, PREVIEW_REACH);
    if (!found || seq !== this.seq) return;
    const examples = found.rows.filter((r) => r.target !== '');
    if (examples.length < 2) return;
    const first = examples[0].row;
    if (!found.rows.some((r) => r.row > first && r.target === '' && r.sources.some((s) => s !== ''))) return;
    const suggestion = await suggest(found.rows, found.firstRow, this.format);
    if (seq !== this.seq || !suggestion) return;
    const cells = suggestion.cells.filter((cell) => cell.row > first);
    if (cells.length === 0) return;
    this.watchSelection();
    this.preview = { sheet, col, cells };
    this.store.bump();
  }

  async accept(): Promise<boolean> {
    const preview = this.preview;
    if (!preview) return false;
    this.dismiss();
    return this.fill(preview.sheet, preview.col, preview.cells);
  }

  dismiss(): void {
    this.seq++;
    if (!this.preview) return;
    this.preview = null;
    this.store.bump();
  }
}
