// A small stand-in for the document core, for tests and the development harness only: it answers
// the protocol's request forms over an in-memory sheet map. It is never part of the built page.
import type { CellDisplay, CellStyle, DocumentInfo, Patch, RangeSnapshot, Rect, SheetInfo } from '../src/client/protocolRecords';
import { firstPartialMerge, intersects } from '../src/grid/selection';
import { isFilledCell } from '../src/store/blockCache';
import { currentRegion } from '../src/store/sortModel';

type Json = Record<string, unknown>;

/** A range's shown texts as the core writes them for the clipboard. */
function rangeText(cells: CellDisplay[], rect: Rect): string {
  const at = new Map(cells.map((cell) => [`${cell.row}:${cell.col}`, cell]));
  const lines: string[] = [];
  for (let row = rect.r0; row <= rect.r1; row++) {
    const fields: string[] = [];
    for (let col = rect.c0; col <= rect.c1; col++) {
      const cell = at.get(`${row}:${col}`);
      const shown = !cell ? '' : cell.kind === 'number' ? cell.display.trim() : cell.display;
      fields.push(shown.startsWith('"') || /[\t\n\r]/.test(shown) ? `"${shown.replace(/"/g, '""')}"` : shown);
    }
    lines.push(fields.join('\t'));
  }
  return lines.join('\n');
}

export interface FakeSheet {
  info: SheetInfo;
  cells: Map<string, CellDisplay>;
  merges?: Rect[];
  notes?: { row: number; col: number; author: string }[];
  validations?: Json[];
}

const EMPTY_PATCH = (): Patch => ({ sheets: null, cells: [], cols: [], rows: [], styles: null, cycle: null, structural: [] });

export class FakeCore {
  revision = 0;
  dirty = false;
  name: string | null = null;
  sheets: FakeSheet[] = [];
  styles: CellStyle[] = [{}];
  nextId = 0;
  /** Requests seen, in order, for tests that check what was asked. */
  log: Json[] = [];
  /** A hook that may fail a request: return an error reply to send instead. */
  fail: ((request: Json) => { code: string; message: string } | null) | null = null;
  /** What fillPreview and validateInput answer. */
  fillTip: string | null = null;
  /** The pivot descriptions `pivotInfo` answers, by pivot id. */
  pivotInfos = new Map<number, Json>();
  validation: Json = { ok: true };
  /** What `invalidCells` answers, for any sheet. */
  invalidCells: Rect[] = [];
  /** What `goToSpecial` answers, whatever it is asked. */
  goToAreas: Rect[] = [];
  /** When set, snapshots and patches carry at most this many characters of a cell's texts, marked partial, as the core cuts long texts. */
  shownChars: number | null = null;

  constructor() {
    this.reset();
  }

  reset(): void {
    this.sheets = [];
    this.nextId = 0;
    this.addSheet('Sheet1');
    this.dirty = false;
    this.name = null;
  }

  addSheet(name: string): FakeSheet {
    const sheet = { info: { id: this.nextId++, name }, cells: new Map<string, CellDisplay>() };
    this.sheets.push(sheet);
    return sheet;
  }

  sheet(id: number): FakeSheet | undefined {
    return this.sheets.find((s) => s.info.id === id);
  }

  setCell(sheetId: number, row: number, col: number, input: string, style = 0): CellDisplay {
    const number = input !== '' && Number.isFinite(Number(input));
    const cell: CellDisplay = {
      row,
      col,
      input,
      display: input.startsWith('=') ? '0' : input,
      kind: input === '' ? 'empty' : number || input.startsWith('=') ? 'number' : 'text',
      style,
    };
    const sheet = this.sheet(sheetId)!;
    if (input === '' && style === 0) sheet.cells.delete(`${row}:${col}`);
    else sheet.cells.set(`${row}:${col}`, cell);
    return cell;
  }

  /** A note on a cell, marked in the cell's display as the core marks it. */
  addNote(sheetId: number, row: number, col: number, author: string): void {
    const sheet = this.sheet(sheetId)!;
    (sheet.notes ??= []).push({ row, col, author });
    const cell = sheet.cells.get(`${row}:${col}`) ?? { row, col, input: '', display: '', kind: 'empty', style: 0 };
    sheet.cells.set(`${row}:${col}`, { ...cell, note: true });
  }

  info(): DocumentInfo {
    return {
      sheets: this.sheets.map((s) => s.info),
      styles: this.styles,
      revision: this.revision,
      activeSheet: this.sheets[0]?.info.id ?? 0,
      calc: { options: { mode: 'automatic', fullCalcOnLoad: false, r1c1: false }, needsCalc: false },
    };
  }

  private envelope(patch: Patch) {
    const cells = patch.cells.map((entry) => ({ ...entry, cells: entry.cells.map((cell) => this.shown(cell)) }));
    return { revision: this.revision, patch: { ...patch, cells }, canUndo: this.revision > 0, canRedo: false, dirty: this.dirty };
  }

  private shown(cell: CellDisplay): CellDisplay {
    const limit = this.shownChars;
    if (limit === null) return cell;
    const out = { ...cell };
    const input = [...cell.input];
    const display = [...cell.display];
    if (input.length > limit) Object.assign(out, { input: input.slice(0, limit).join(''), inputPartial: true });
    if (display.length > limit) Object.assign(out, { display: display.slice(0, limit).join(''), displayPartial: true });
    return out;
  }

  private liveSheet(id: number): FakeSheet {
    const found = this.sheet(id);
    if (!found) throw { code: 'unknown_sheet', message: `unknown sheet ${id}` };
    return found;
  }

  /** A rectangle's stored cells, their texts whole. */
  private cellsIn(request: Json): CellDisplay[] {
    const { sheet, r0, c0, r1, c1 } = request as { sheet: number; r0: number; c0: number; r1: number; c1: number };
    const found = this.sheet(sheet);
    if (!found) throw { code: 'unknown_sheet', message: `no sheet with id ${sheet}` };
    return [...found.cells.values()].filter((c) => c.row >= r0 && c.row <= r1 && c.col >= c0 && c.col <= c1);
  }

  private snapshot(request: Json): RangeSnapshot {
    const { sheet, r0, c0, r1, c1 } = request as { sheet: number; r0: number; c0: number; r1: number; c1: number };
    const cells = this.cellsIn(request).map((c) => this.shown(c));
    return { sheet, r0, c0, r1, c1, cells, cols: [], rows: [], format: { defaultColWidth: 8.43, defaultRowHeight: 15 }, validations: this.sheet(sheet)?.validations ?? [] };
  }

  private apply(command: Json): Patch {
    const patch = EMPTY_PATCH();
    switch (command.type) {
      case 'setInput': {
        const { sheet, row, col, input } = command as { sheet: number; row: number; col: number; input: string };
        patch.cells.push({ sheet, cells: [this.setCell(sheet, row, col, input)] });
        break;
      }
      case 'addSheet': {
        const added = this.addSheet(String(command.name));
        patch.sheets = this.sheets.map((s) => s.info);
        patch.activateSheet = added.info.id;
        break;
      }
      case 'renameSheet': {
        this.sheet(command.sheet as number)!.info = { ...this.sheet(command.sheet as number)!.info, name: String(command.name) };
        patch.sheets = this.sheets.map((s) => s.info);
        break;
      }
      case 'deleteSheet': {
        this.sheets = this.sheets.filter((s) => s.info.id !== command.sheet);
        patch.sheets = this.sheets.map((s) => s.info);
        break;
      }
      case 'mergeCells': {
        const { sheet, r0, c0, r1, c1 } = command as { sheet: number; r0: number; c0: number; r1: number; c1: number };
        const found = this.sheet(sheet)!;
        found.merges = [...(found.merges ?? []), { r0, c0, r1, c1 }];
        patch.merges = [{ sheet, merges: found.merges }];
        break;
      }
      case 'applyStyle':
      case 'setRowHeight':
      case 'setColWidth':
      case 'setRowHidden':
      case 'setColHidden':
      case 'unmergeCells':
      case 'deleteRows':
      case 'insertCols':
      case 'deleteCols':
      case 'insertCells':
      case 'deleteCells':
      case 'pasteRange':
      case 'fillRange':
      case 'sortRange':
      case 'sortSheetByColumn':
      case 'setAutoFilter':
      case 'setFilterColumn':
        break;
      case 'clearRange': {
        const { sheet, r0, c0, r1, c1 } = command as unknown as { sheet: number } & Rect;
        const found = this.sheet(sheet)!;
        const cleared = [...found.cells.values()].filter((c) => c.row >= r0 && c.row <= r1 && c.col >= c0 && c.col <= c1);
        patch.cells.push({ sheet, cells: cleared.map((c) => this.setCell(sheet, c.row, c.col, '', c.style)) });
        break;
      }
      case 'restoreCells': {
        const { sheet, cells } = command as { sheet: number; cells: [number, number, string, number][] };
        patch.cells.push({ sheet, cells: cells.map(([row, col, input, style]) => this.setCell(sheet, row, col, input, style)) });
        break;
      }
      case 'compound': {
        for (const part of command.commands as Json[]) {
          const inner = this.apply(part);
          this.revision--;
          patch.cells.push(...inner.cells);
          patch.structural.push(...inner.structural);
          if (inner.sheets) patch.sheets = inner.sheets;
          if (inner.merges) patch.merges = inner.merges;
        }
        break;
      }
      case 'insertRows': {
        const { sheet, at, count } = command as { sheet: number; at: number; count: number };
        const found = this.sheet(sheet)!;
        const moved = new Map<string, CellDisplay>();
        for (const cell of found.cells.values()) {
          const row = cell.row >= at ? cell.row + count : cell.row;
          moved.set(`${row}:${cell.col}`, { ...cell, row });
        }
        found.cells = moved;
        patch.structural.push({ sheet, kind: 'insertRows', at, count });
        break;
      }
      default:
        throw { code: 'bad_request', message: `unknown variant \`${String(command.type)}\`` };
    }
    this.revision++;
    this.dirty = true;
    return patch;
  }

  private answer(request: Json): Json {
    switch (request.type) {
      case 'newDocument':
        this.reset();
        this.revision++;
        return { type: 'info', info: this.info() };
      case 'info':
        return { type: 'info', info: this.info() };
      case 'snapshot':
      case 'readRange':
        return { type: 'snapshot', snapshot: this.snapshot(request) };
      case 'mergeLoss': {
        const inputs = this.snapshot(request).cells.filter((cell) => cell.input !== '');
        const rows = new Set(inputs.map((cell) => cell.row));
        return { type: 'mergeLoss', whole: inputs.length > 1, row: rows.size < inputs.length };
      }
      case 'formatValues': {
        // The one date code the page's tests need; any other code shows the number as it is.
        const iso = (value: number) => new Date(Date.UTC(1899, 11, 30) + value * 86_400_000).toISOString().slice(0, 10);
        const values = request.values as number[];
        return { type: 'formattedValues', texts: values.map((value) => (request.code === 'yyyy-mm-dd' ? iso(value) : String(value))) };
      }
      case 'lineRecords':
        this.liveSheet(request.sheet as number);
        return { type: 'lineRecords', cols: [], rows: [], format: { defaultColWidth: 8.43, defaultRowHeight: 15 } };
      case 'rangeText':
        return { type: 'rangeText', text: rangeText(this.cellsIn(request), request as unknown as Rect) };
      case 'usedRange': {
        const sheet = this.sheet(request.sheet as number);
        if (!sheet) throw { code: 'unknown_sheet', message: 'no such sheet' };
        let lastRow = -1;
        let lastCol = -1;
        for (const cell of sheet.cells.values()) {
          lastRow = Math.max(lastRow, cell.row);
          lastCol = Math.max(lastCol, cell.col);
        }
        return { type: 'usedRange', last: lastRow < 0 ? null : [lastRow, lastCol] };
      }
      case 'apply':
        return { type: 'patch', envelope: this.envelope(this.apply(request.command as Json)) };
      case 'cellAnnotations': {
        const { sheet, r0, c0, r1, c1 } = request as { sheet: number; r0: number; c0: number; r1: number; c1: number };
        const found = this.sheet(sheet);
        if (!found) throw { code: 'unknown_sheet', message: `unknown sheet ${sheet}` };
        const notes = (found.notes ?? [])
          .filter((n) => n.row >= r0 && n.row <= r1 && n.col >= c0 && n.col <= c1)
          .map((n) => ({ row: n.row, col: n.col, ...(n.author ? { author: n.author } : {}), text: [] }));
        return { type: 'annotations', annotations: { sheet, notes, threads: [], hyperlinks: [], formulaLinks: [] } };
      }
      case 'fillPreview':
        return { type: 'fillPreview', text: this.fillTip };
      case 'pivotInfo': {
        const info = this.pivotInfos.get(request.id as number);
        if (!info) throw { code: 'unknown_pivot', message: `unknown pivot table ${String(request.id)}` };
        return { type: 'pivotInfo', info };
      }
      case 'pivotTables': {
        const tables = [...this.pivotInfos.values()].map((info) => {
          const { sheet, table } = info as { sheet: number; table: { id: number; name: string; cacheId?: number } };
          return { id: table.id, name: table.name, sheet, cache: table.cacheId ?? 0 };
        });
        return { type: 'pivotTables', tables };
      }
      case 'validateInput':
        return { type: 'validation', result: this.validation };
      case 'invalidCells':
        return { type: 'invalidCells', cells: this.invalidCells };
      case 'goToSpecial':
        return { type: 'areas', areas: this.goToAreas };
      case 'currentRegion': {
        const { row, col } = request as { row: number; col: number };
        const sheet = this.liveSheet(request.sheet as number);
        const used = { lastRow: -1, lastCol: -1 };
        for (const cell of sheet.cells.values()) {
          used.lastRow = Math.max(used.lastRow, cell.row);
          used.lastCol = Math.max(used.lastCol, cell.col);
        }
        const filled = (r: number, c: number) => isFilledCell(sheet.cells.get(`${r}:${c}`));
        return { type: 'region', region: currentRegion(filled, row, col, used) };
      }
      case 'runEnd': {
        const { col } = request as { col: number };
        const sheet = this.liveSheet(request.sheet as number);
        let row = request.row as number;
        if (!isFilledCell(sheet.cells.get(`${row}:${col}`))) return { type: 'runEnd', row: null };
        while (isFilledCell(sheet.cells.get(`${row + 1}:${col}`))) row++;
        return { type: 'runEnd', row };
      }
      case 'cellText': {
        const cell = this.liveSheet(request.sheet as number).cells.get(`${request.row}:${request.col}`);
        return { type: 'cellText', input: cell?.input ?? '', display: cell?.display ?? '' };
      }
      case 'rangeChecks': {
        const rect = request as unknown as Rect;
        const sheet = this.liveSheet(request.sheet as number);
        const within = (row: number, col: number) => row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1;
        const pieces = [...sheet.cells.values()].filter((cell) => cell.spilled && within(cell.row, cell.col));
        const merges = sheet.merges ?? [];
        return {
          type: 'rangeChecks',
          spilled: pieces.length > 0,
          arrayPart: pieces.some((cell) => !within(cell.spilled![0], cell.spilled![1])),
          merged: merges.some((merge) => intersects(merge, rect)),
          mergeSplit: firstPartialMerge(rect, merges) !== null,
        };
      }
      case 'undo':
      case 'redo':
        return { type: 'patch', envelope: this.envelope(EMPTY_PATCH()) };
      case 'documentState':
        return { type: 'documentState', dirty: this.dirty, revision: this.revision, name: this.name };
      case 'markSaved':
        if (typeof request.name === 'string') this.name = request.name;
        this.dirty = false;
        return { type: 'documentState', dirty: false, revision: this.revision, name: this.name };
      case 'recoverySnapshot':
        return { type: 'recoverySnapshot', json: JSON.stringify({ sheets: this.sheets.length }), revision: this.revision, dirty: this.dirty, name: this.name };
      case 'restoreRecovery':
        this.reset();
        this.revision++;
        this.dirty = true;
        this.name = typeof request.name === 'string' ? request.name : null;
        return { type: 'info', info: this.info() };
      case 'saveXlsx':
        return { type: 'saved', bytesBase64: 'UEsDBA==', suggestedName: this.name ?? 'Book1.xlsx' };
      default:
        throw { code: 'bad_request', message: `unknown variant \`${String(request.type)}\`` };
    }
  }

  /** One request object in, one reply object out, as the protocol's dispatcher answers. */
  dispatch(request: Json): Json {
    this.log.push(request);
    const refused = this.fail?.(request);
    if (refused) return { err: refused };
    try {
      return { ok: this.answer(request) };
    } catch (error) {
      const e = error as { code?: string; message?: string };
      return { err: { code: e.code ?? 'internal', message: e.message ?? String(error) } };
    }
  }
}
