// The store's table controller: the tables of each sheet as the document information lists them,
// the looks their styles give their cells, their buttons, their commands and the structured
// references that point into them.
import type { Look } from '../grid/cellPaint';
import { resolveColor } from '../grid/colors';
import { filterButton, filterButtonAt, totalsButton, type AutoFilterRecord, type FilterButton } from '../grid/filterButtons';
import type { AxisGeometry } from '../grid/geometry';
import { selectionRect, type CellPos } from '../grid/selection';
import { translate } from '../i18n/i18n';
import type { BlockReads, DocumentFace, SelectionFace, StateFace } from './faces';
import { resolveStructured, parseStructured, thisRowRef, type StructuredRef } from '../formula/structured';
import { headRows, readCells } from './rangeRead';
import { dataRows, tableCellLook, type TableLookOptions, type TableRecord, type TableStyles } from './tableLooks';
import { cellKey, type NorvaCommand } from './types';
import type { Rect } from '../client/protocolRecords';

/** What the table controller may touch of the page. */
type TablesHost = StateFace & DocumentFace & BlockReads & SelectionFace;

export type TableOption = 'headerRow' | 'totalsRow' | 'filterButton';
export type RowsColsEdit = 'insertRows' | 'deleteRows' | 'insertCols' | 'deleteCols';

const EDIT_COMMANDS: Record<RowsColsEdit, 'insertTableRows' | 'deleteTableRows' | 'insertTableCols' | 'deleteTableCols'> = {
  insertRows: 'insertTableRows',
  deleteRows: 'deleteTableRows',
  insertCols: 'insertTableCols',
  deleteCols: 'deleteTableCols',
};

interface LooksMemo {
  version: number;
  lookup: (row: number, col: number) => Look | null;
}

function isTable(value: unknown): value is TableRecord {
  const t = value as TableRecord;
  return !!t && typeof t.id === 'number' && typeof t.name === 'string' && Array.isArray(t.columns) && typeof t.r0 === 'number';
}

const inside = (t: Rect, row: number, col: number) => row >= t.r0 && row <= t.r1 && col >= t.c0 && col <= t.c1;

export class TableController {
  private looksMemo = new Map<number, LooksMemo>();

  constructor(private readonly store: TablesHost) {}

  of(sheet: number): TableRecord[] {
    return (this.store.sheetInfo(sheet)?.tables ?? []).filter(isTable);
  }

  all(): { sheet: number; table: TableRecord }[] {
    return (this.store.getState().info?.sheets ?? []).flatMap((s) => this.of(s.id).map((table) => ({ sheet: s.id, table })));
  }

  get(id: number): { sheet: number; table: TableRecord } | undefined {
    return this.all().find((entry) => entry.table.id === id);
  }

  byName(name: string): { sheet: number; table: TableRecord } | undefined {
    const lower = name.toLowerCase();
    return this.all().find((entry) => entry.table.name.toLowerCase() === lower);
  }

  at(row: number, col: number, sheet = this.store.getState().activeSheet): TableRecord | undefined {
    return this.of(sheet).find((t) => inside(t, row, col));
  }

  /** The table of the active cell. */
  active(): TableRecord | undefined {
    const anchor = this.store.activeAnchor();
    return this.at(anchor.row, anchor.col);
  }

  styles(): TableStyles | undefined {
    return this.store.getState().info?.tableStyles as TableStyles | undefined;
  }

  /** The looks of a sheet's table cells, each computed when first asked for, kept for the store version. */
  looks(sheet: number): ((row: number, col: number) => Look | null) | undefined {
    const version = this.store.getState().version;
    const memo = this.looksMemo.get(sheet);
    if (memo && memo.version === version) return memo.lookup;
    const tables = this.of(sheet);
    if (tables.length === 0) {
      this.looksMemo.delete(sheet);
      return undefined;
    }
    const styles = this.styles();
    const theme = this.store.getState().info?.theme as Record<string, string> | undefined;
    const cells = new Map<number, Look | null>();
    const lookup = (row: number, col: number): Look | null => {
      const key = cellKey(row, col);
      let look = cells.get(key);
      if (look === undefined) {
        const table = tables.find((t) => inside(t, row, col));
        look = table ? tableCellLook(table, row, col, styles, theme) : null;
        cells.set(key, look);
      }
      return look;
    };
    this.looksMemo.set(sheet, { version, lookup });
    return lookup;
  }

  /** The auto filters of a sheet's tables that show buttons over their header row. */
  filters(sheet: number): { table: TableRecord; filter: AutoFilterRecord }[] {
    return this.of(sheet)
      .filter((t) => t.autoFilter && t.headerRow)
      .map((table) => ({ table, filter: { r0: table.r0, c0: table.c0, r1: table.r1, c1: table.c1, columns: table.autoFilter?.columns } }));
  }

  filterButtons(sheet: number, geometry: { cols: AxisGeometry; rows: AxisGeometry }, range: Rect): (FilterButton & { table: number })[] {
    const buttons: (FilterButton & { table: number })[] = [];
    for (const { table, filter } of this.filters(sheet)) {
      if (table.r0 < range.r0 || table.r0 > range.r1) continue;
      for (let col = Math.max(range.c0, table.c0); col <= Math.min(range.c1, table.c1); col++) {
        const button = filterButton(filter, null, geometry.cols, geometry.rows, col);
        if (button) buttons.push({ ...button, table: table.id });
      }
    }
    return buttons;
  }

  filterButtonAt(sheet: number, geometry: { cols: AxisGeometry; rows: AxisGeometry }, x: number, y: number): (FilterButton & { table: number }) | null {
    for (const { table, filter } of this.filters(sheet)) {
      const button = filterButtonAt(filter, null, geometry.cols, geometry.rows, x, y);
      if (button) return { ...button, table: table.id };
    }
    return null;
  }

  /** The table whose totals row holds the cell. */
  totalsCellAt(row: number, col: number, sheet = this.store.getState().activeSheet): TableRecord | undefined {
    return this.of(sheet).find((t) => t.totalsRow && t.r1 === row && col >= t.c0 && col <= t.c1);
  }

  /** The totals drop-down of the active cell, when it lies in a table's totals row. */
  activeTotalsButton(geometry: { cols: AxisGeometry; rows: AxisGeometry }): { table: TableRecord; col: number; button: { x: number; y: number; size: number } } | null {
    const anchor = this.store.activeAnchor();
    const table = this.totalsCellAt(anchor.row, anchor.col);
    const button = table && totalsButton(geometry.cols, geometry.rows, anchor.row, anchor.col);
    return table && button ? { table, col: anchor.col, button } : null;
  }

  names(): string[] {
    return this.all().map((entry) => entry.table.name);
  }

  columns(name: string): string[] {
    return this.byName(name)?.table.columns.map((c) => c.name) ?? [];
  }

  /** The reference a pointed cell gets in the same data row of a table: [@Column], or Table1[@Column] from outside it. */
  pointRef(sheet: number, editCell: CellPos, cell: CellPos): string | null {
    const table = this.at(cell.row, cell.col, sheet);
    if (!table || editCell.row !== cell.row) return null;
    const { first, last } = dataRows(table);
    if (cell.row < first || cell.row > last) return null;
    const column = table.columns[cell.col - table.c0];
    if (!column) return null;
    const outside = editCell.col < table.c0 || editCell.col > table.c1;
    return (outside ? table.name : '') + thisRowRef(column.name);
  }

  /** The cells a structured reference stands for: the named table, else the one at the formula's cell. */
  resolve(text: string, sheet: number, cell: CellPos): { sheet: number; range: Rect; ref: StructuredRef } | null {
    const ref = parseStructured(text);
    if (!ref) return null;
    const entry = ref.table !== null ? this.byName(ref.table) : (() => {
      const table = this.at(cell.row, cell.col, sheet);
      return table ? { sheet, table } : undefined;
    })();
    if (!entry) return null;
    const range = resolveStructured(entry.table, ref, cell.row);
    return range ? { sheet: entry.sheet, range, ref } : null;
  }

  overlapMessage(): string {
    return translate('norva.table.overlap');
  }

  /**
   * A header row is guessed when the first row holds only text and blanks, with some text, over a
   * row that is not all text; the two rows are read from the core in one request.
   */
  async guessHeaders(range: Rect, sheet = this.store.getState().activeSheet): Promise<boolean> {
    const cell = await readCells(this.store.client, sheet, headRows(range));
    const kind = (row: number, col: number) => cell(row, col)?.kind ?? 'empty';
    let text = false;
    for (let col = range.c0; col <= range.c1; col++) {
      const k = kind(range.r0, col);
      if (k === 'text') text = true;
      else if (k !== 'empty') return false;
    }
    if (!text) return false;
    if (range.r0 === range.r1) return true;
    for (let col = range.c0; col <= range.c1; col++) if (kind(range.r0 + 1, col) !== 'text') return true;
    return false;
  }

  // Commands.

  async create(hasHeaders: boolean, range?: Rect, style?: string): Promise<boolean> {
    const rect = range ?? (await this.store.selectionRange());
    const sheet = this.store.getState().activeSheet;
    return this.store.applyChecked({ type: 'createTable', sheet, ...rect, hasHeaders, ...(style ? { style } : {}) });
  }

  rename(id: number, name: string): Promise<boolean> {
    return this.store.applyChecked({ type: 'renameTable', id, name });
  }

  setStyles(styles: TableStyles, renamed: { from: string; to: string }[] = []): Promise<boolean> {
    return this.store.applyChecked({ type: 'setTableStyles', styles, ...(renamed.length ? { renamed } : {}) });
  }

  setStyle(id: number, style: string): Promise<boolean> {
    return this.store.applyChecked({ type: 'setTableStyle', id, style });
  }

  setLook(id: number, changes: Partial<TableLookOptions>): Promise<boolean> {
    const table = this.get(id)?.table;
    if (!table) return Promise.resolve(false);
    return this.store.applyChecked({ type: 'setTableStyle', id, look: { ...table.look, ...changes } });
  }

  setOption(id: number, option: TableOption, value: boolean): Promise<boolean> {
    return this.store.applyChecked({ type: 'setTableOptions', id, [option]: value });
  }

  /** A column's total: a function name, or null for none. */
  setTotals(id: number, col: number, fn: string | null): Promise<boolean> {
    return this.store.applyChecked({ type: 'setTotalsFunction', id, col, totals: fn === null ? null : { kind: 'function', function: fn } });
  }

  resize(id: number, range: Rect): Promise<boolean> {
    return this.store.applyChecked({ type: 'resizeTable', id, ...range });
  }

  setFilter(id: number, col: number, filter: unknown): Promise<boolean> {
    return this.store.applyChecked({ type: 'setTableFilter', id, col, filter });
  }

  sortColumn(id: number, col: number, ascending: boolean): Promise<boolean> {
    const entry = this.get(id);
    if (!entry) return Promise.resolve(false);
    const { first, last } = dataRows(entry.table);
    const { table, sheet } = entry;
    return this.store.applyChecked({
      type: 'sortRange',
      sheet,
      r0: first,
      c0: table.c0,
      r1: last,
      c1: table.c1,
      keys: [{ col, ascending, kind: 'auto' }],
      hasHeader: false,
      caseSensitive: false,
    });
  }

  /** Removes the table and keeps its look as the cells' own formats. */
  convertToRange(id: number): Promise<boolean> {
    const entry = this.get(id);
    if (!entry) return Promise.resolve(false);
    return this.store.applyChecked({ type: 'convertToRange', id, formats: lookFormats(entry.table, this.styles()) });
  }

  async editRowsCols(what: RowsColsEdit): Promise<boolean> {
    const table = this.active();
    if (!table) return false;
    const rect = selectionRect(this.store.getState().selection);
    let from: number;
    let to: number;
    if (what === 'insertRows' || what === 'deleteRows') {
      const { first, last } = dataRows(table);
      from = Math.max(first, rect.r0);
      to = Math.min(last, rect.r1);
    } else {
      from = Math.max(table.c0, rect.c0);
      to = Math.min(table.c1, rect.c1);
    }
    const command: NorvaCommand = { type: EDIT_COMMANDS[what], id: table.id, at: from, count: Math.max(1, to - from + 1) };
    return this.store.applyChecked(command);
  }
}

/** The format patches that give each cell of a table its look as its own format. */
export function lookFormats(table: TableRecord, styles?: TableStyles): { r0: number; c0: number; r1: number; c1: number; patch: unknown }[] {
  const formats: { r0: number; c0: number; r1: number; c1: number; patch: unknown }[] = [];
  const rgb = (css: string) => ({ kind: 'rgb', value: css.replace('#', '').toUpperCase() });
  for (let row = table.r0; row <= table.r1; row++) {
    for (let col = table.c0; col <= table.c1; col++) {
      const look = tableCellLook(table, row, col, styles);
      if (!look) continue;
      const patch: Record<string, unknown> = {};
      if (look.fill) patch.fill = { kind: 'solid', color: rgb(look.fill) };
      const font: Record<string, unknown> = {};
      if (look.bold) font.bold = true;
      if (look.color && resolveColor(look.color, '#000000').toUpperCase() !== '#000000') font.color = rgb(look.color);
      if (Object.keys(font).length) patch.font = font;
      const borders: Record<string, unknown> = {};
      for (const side of ['top', 'bottom', 'left', 'right'] as const) {
        const color = look[side];
        if (color) borders[side] = { style: 'thin', color: rgb(color) };
      }
      if (Object.keys(borders).length) patch.borders = borders;
      if (Object.keys(patch).length) formats.push({ r0: row, c0: col, r1: row, c1: col, patch });
    }
  }
  return formats;
}
