// The flash-fill controller: the example rows around a cell, learning on request (Ctrl+E) and the
// grey preview after typing, which Enter writes and Escape, an accepted change or a move dismisses.
import { translate } from '../i18n/i18n';
import type { BlockReads, DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import { learnRows, suggest, textInput, type ExampleRow, type FlashCell, type FormatValues } from './flashLearn';
import { regionAround } from './sortFilterOps';
import type { CellDisplay } from '../client/protocolRecords';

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
 * The rows on each side of the cell that learning reads, for the preview after typing and for
 * Ctrl+E alike: the examples are what lies around the cell, never a whole region of a big sheet,
 * whose blocks would stay in the page's cache, a million rows of them beyond its memory.
 */
export const PREVIEW_REACH = 1_024;

/** The rectangle flash fill works over: the region's rows, its columns with the target's. */
interface Frame {
  sheet: number;
  col: number;
  r0: number;
  r1: number;
  c0: number;
  c1: number;
}

/**
 * A frame's rows r0…r1 as example rows: the other columns' shown texts and numbers, and the
 * target's text. Null when a reply carried one of the texts cut, which would teach, and then
 * write, a cut result.
 */
function exampleRows(frame: Frame, r0: number, r1: number, cellAt: (row: number, col: number) => CellDisplay | undefined): ExampleRow[] | null {
  const rows: ExampleRow[] = [];
  for (let r = r0; r <= r1; r++) {
    const sources: string[] = [];
    const numbers: (number | null)[] = [];
    for (let c = frame.c0; c <= frame.c1; c++) {
      if (c === frame.col) continue;
      const cell = cellAt(r, c);
      if (cell?.displayPartial) return null;
      sources.push(cell?.display ?? '');
      const value = cell?.kind === 'number' && cell.input.trim() !== '' ? Number(cell.input) : NaN;
      numbers.push(Number.isFinite(value) ? value : null);
    }
    rows.push({ row: r, sources, numbers, target: cellAt(r, frame.col)?.display ?? '' });
  }
  return rows;
}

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

  private format: FormatValues = (values, code) => this.store.client.formatValues(values, code);

  /** The region's rows and columns that flash fill reads for a target column at a row; null when the data around gives none. */
  private async frame(sheet: number, row: number, col: number): Promise<Frame | null> {
    const store = this.store;
    let region = await regionAround(store, row, col, sheet);
    if (region && region.c0 === region.c1 && col > 0) region = await regionAround(store, row, col - 1, sheet);
    if (!region || col < region.c0 - 1 || col > region.c1 + 1) return null;
    const c0 = Math.min(region.c0, col);
    const c1 = Math.max(region.c1, col);
    return c0 === c1 ? null : { sheet, col, r0: region.r0, r1: region.r1, c0, c1 };
  }

  /** The example rows within PREVIEW_REACH of a row, read through the page's blocks (a screenful or two, so they stay). */
  async rows(sheet: number, row: number, col: number): Promise<{ rows: ExampleRow[]; firstRow: number; frame: Frame } | null> {
    const frame = await this.frame(sheet, row, col);
    if (!frame) return null;
    const r0 = Math.max(frame.r0, row - PREVIEW_REACH);
    const r1 = Math.min(frame.r1, row + PREVIEW_REACH);
    if (!(await this.store.loadRegion(sheet, { r0, c0: frame.c0, r1, c1: frame.c1 }))) return null;
    const cells = this.store.cache(sheet).cells;
    const rows = exampleRows(frame, r0, r1, (r, c) => cells.get(r)?.get(c));
    return rows && { rows, firstRow: frame.r0, frame };
  }

  /** Writes the cells as text that stays what it shows; true when the core took them. */
  async fill(sheet: number, col: number, cells: FlashCell[]): Promise<boolean> {
    const ok = await this.store.applyChecked({ type: 'flashFill', sheet, col, cells: cells.map((cell) => ({ row: cell.row, input: textInput(cell.input) })) });
    if (ok) this.store.pushInfo(translate('norva.flash.changed', { n: cells.length }));
    return ok;
  }

  /**
   * Flash Fill on request: the active cell's column learned around the active row, and the
   * program sent with its region for the core to apply to every row there, reading the cells
   * itself: a million rows never come to the page, and the write is one command with its undo.
   */
  async run(): Promise<void> {
    this.dismiss();
    const store = this.store;
    const sheet = store.getState().activeSheet;
    const { row, col } = store.activeAnchor();
    const found = await this.rows(sheet, row, col);
    const lesson = found && (await learnRows(found.rows, found.firstRow, this.format));
    if (!found || !lesson) {
      store.pushError(new Error(translate('norva.flash.noPattern')));
      return;
    }
    const { r0, c0, r1, c1 } = found.frame;
    const pattern = { r0, c0, r1, c1, header: lesson.header, program: lesson.program };
    let filled: number;
    try {
      const reply = await store.client.apply({ type: 'flashFill', sheet, col, cells: [], pattern });
      store.applyEnvelope(reply);
      filled = reply.patch.flashFilled ?? 0;
    } catch (error) {
      store.pushError(error);
      return;
    }
    if (filled === 0) store.pushError(new Error(translate('norva.flash.noPattern')));
    else store.pushInfo(translate('norva.flash.changed', { n: filled }));
  }

  /** After a plain value was typed: a preview once two examples exist and a row below the first still waits for one. */
  async maybePreview(sheet: number, row: number, col: number): Promise<void> {
    const seq = ++this.seq;
    const found = await this.rows(sheet, row, col);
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
