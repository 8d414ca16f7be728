// The store's pivot controller: the pivot tables each sheet holds (from the cell blocks), their
// full descriptions, the layout the field list edits, the looks and buttons of their cells, and
// the pivot commands.
import type { Look } from '../grid/cellPaint';
import type { AxisGeometry } from '../grid/geometry';
import { NorvaApiError } from '../client/documentClient';
import { translate } from '../i18n/i18n';
import type { BlockReads, DialogFace, DocumentFace, SelectionFace, StateFace, TextMeasure } from './faces';
import type { ChartController } from './charts';
import { columnLetters, pxToChars, sheetPrefix } from '../grid/geometry';
import { defaultCaption, layoutOf, layoutPatch, type FieldRecord, type PivotLayout, type PivotTableDef } from './pivotLayout';
import { pivotCellLook, PivotShape, type PivotCell, type PivotRecord } from './pivotLooks';
import { hasDropButton, pivotFitWidths } from './pivotFit';
import { fieldFiltered } from './pivotFieldOps';
import { selectionRect } from '../grid/selection';
import { cellKey, type NorvaCommand } from './types';
import type { ApplyReply, CellDisplay, RangeSnapshot, Rect } from '../client/protocolRecords';

/** What the pivot table controller may touch of the page. */
type PivotsHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace & TextMeasure & {
  readonly charts: Pick<ChartController, 'insertPivotChart'>;
};

export interface PivotField {
  index: number;
  name: string;
  kind: string;
  items?: number;
  area?: string;
  value?: boolean;
  group?: unknown;
  formula?: string;
}

export interface PivotInfo {
  sheet: number;
  table: PivotTableDef & { id: number; name: string; location: Rect; options?: PivotTableDef['options'] & Record<string, unknown> };
  source?: unknown;
  fields: PivotField[];
  captions?: string[];
  calculatedItems?: { field: number; item: number; name: string; formula: string }[];
  stale?: boolean;
  readOnly?: boolean;
}

/** An item of a pivot field as `pivotItems` lists it. */
export interface PivotItem {
  index: number;
  label: string;
  value?: unknown;
  checked: boolean;
  collapsed?: boolean;
  calculated?: boolean;
  hasData: boolean;
}

export interface ExpandButton {
  id: number;
  row: number;
  col: number;
  field: number;
  item: number;
  collapsed: boolean;
  x: number;
  y: number;
  size: number;
}

export type DropTarget = { kind: 'page'; field: number } | { kind: 'field'; field: number } | { kind: 'axis'; axis: 'rows' | 'cols' };

export interface DropButton {
  id: number;
  row: number;
  col: number;
  target: DropTarget;
  filtered: boolean;
  x: number;
  y: number;
  size: number;
}

const DROP_MAX = 16;
const DROP_MIN = 6;
const EXPAND_MAX = 9;
const EXPAND_MIN = 5;

/** An expand button's size in a row of a height, or null when the row is too low for one. */
export function expandButtonSize(rowHeight: number): number | null {
  const size = Math.min(EXPAND_MAX, rowHeight - 4);
  return size >= EXPAND_MIN ? size : null;
}
const INDENT_PX = 9;
const HIT = 2;
/** Header captions whose drop-down filters a whole axis. */
export const AXIS_CAPTIONS = ['Row Labels', 'Column Labels'];

const meets = (a: Rect, b: Rect) => a.r0 <= b.r1 && a.r1 >= b.r0 && a.c0 <= b.c1 && a.c1 >= b.c0;
const holds = (r: Rect, row: number, col: number) => row >= r.r0 && row <= r.r1 && col >= r.c0 && col <= r.c1;

/** The button within reach of a point: only the row under it and the columns beside it are looked at. */
function buttonNear<B extends { x: number; y: number; size: number }>(cols: AxisGeometry, rows: AxisGeometry, x: number, y: number, buttonsIn: (range: Rect) => B[]): B | null {
  const row = rows.indexAt(y);
  const col = cols.indexAt(x);
  const near = buttonsIn({ r0: row, c0: Math.max(0, col - 1), r1: row, c1: col + 1 });
  return near.find((b) => x >= b.x - HIT && x <= b.x + b.size + HIT && y >= b.y - HIT && y <= b.y + b.size + HIT) ?? null;
}

export class PivotController {
  private records = new Map<number, Map<number, PivotRecord>>();
  private infos = new Map<number, PivotInfo>();
  /** Descriptions of changed pivot tables, shown until their new ones arrive. */
  private staleInfos = new Map<number, PivotInfo>();
  private fetches = new Map<number, Promise<PivotInfo | null>>();
  private looksMemo = new Map<number, { version: number; lookup: (cell: CellDisplay, row: number, col: number) => Look | null }>();
  private draft: { id: number; layout: PivotLayout } | null = null;
  pane = true;
  defer = false;
  buttons = true;
  getPivotData = true;
  autofit = true;

  constructor(private readonly store: PivotsHost) {}

  reset(): void {
    this.records = new Map();
    this.infos = new Map();
    this.staleInfos = new Map();
    this.fetches = new Map();
    this.draft = null;
  }

  /** A block's pivot records replace those that met the block. */
  fromSnapshot(snapshot: RangeSnapshot): void {
    let sheet = this.records.get(snapshot.sheet);
    const listed = (snapshot.pivots ?? []) as PivotRecord[];
    if (!sheet) {
      if (listed.length === 0) return;
      sheet = new Map();
      this.records.set(snapshot.sheet, sheet);
    }
    for (const [id, record] of sheet) if (meets(record.table, snapshot) && !listed.some((r) => r.id === id)) sheet.delete(id);
    for (const record of listed) sheet.set(record.id, record);
  }

  /** Pivot tables of the sheets changed: their descriptions are asked for again, the draft is dropped. */
  invalidate(sheets: number[]): void {
    for (const [id, info] of this.infos) {
      if (!sheets.includes(info.sheet)) continue;
      this.infos.delete(id);
      this.staleInfos.set(id, info);
      this.fetches.delete(id);
    }
    this.draft = null;
    const active = this.active();
    if (active) void this.ensureInfo(active.id);
  }

  dropSheet(sheet: number): void {
    this.records.delete(sheet);
  }

  of(sheet: number): PivotRecord[] {
    return [...(this.records.get(sheet)?.values() ?? [])];
  }

  get(id: number): PivotRecord | undefined {
    for (const sheet of this.records.values()) {
      const record = sheet.get(id);
      if (record) return record;
    }
    return undefined;
  }

  /** The pivot the cell's pivot information names, else the one whose location holds the cell. */
  tableAt(row: number, col: number, sheet = this.store.getState().activeSheet): PivotRecord | undefined {
    const info = this.store.cache(sheet).cells.get(row)?.get(col)?.pivot as PivotCell | undefined;
    const named = info ? this.records.get(sheet)?.get(info.id) : undefined;
    return named ?? this.of(sheet).find((r) => holds(r.location, row, col) || holds(r.table, row, col));
  }

  active(): PivotRecord | undefined {
    const anchor = this.store.activeAnchor();
    return this.tableAt(anchor.row, anchor.col);
  }

  /** The description of a pivot table (the last one while a changed table's is on its way). */
  info(id: number): PivotInfo | undefined {
    const held = this.infos.get(id);
    if (!held) void this.ensureInfo(id);
    return held ?? this.staleInfos.get(id);
  }

  ensureInfo(id: number): Promise<PivotInfo | null> {
    const held = this.infos.get(id);
    if (held) return Promise.resolve(held);
    const running = this.fetches.get(id);
    if (running) return running;
    const fetch = this.store.client
      .pivotInfo(id)
      .then((info) => {
        if (this.fetches.get(id) !== fetch) return info as PivotInfo;
        this.infos.set(id, info as PivotInfo);
        this.staleInfos.delete(id);
        this.store.notify();
        return info as PivotInfo;
      })
      .catch((error: unknown) => {
        if (error instanceof NorvaApiError && error.code === 'unknown_pivot') this.staleInfos.delete(id);
        else this.store.pushError(error);
        return null;
      })
      .finally(() => {
        if (this.fetches.get(id) === fetch) this.fetches.delete(id);
      });
    this.fetches.set(id, fetch);
    return fetch;
  }

  stale(): Set<number> {
    return new Set(this.store.getState().info?.stalePivots ?? []);
  }

  /** The stale pivot tables of the active sheet. */
  staleHere(): PivotRecord[] {
    const stale = this.stale();
    return this.of(this.store.getState().activeSheet).filter((r) => stale.has(r.id) || r.stale);
  }

  // Layout editing.

  layout(id: number): PivotLayout | null {
    if (this.defer && this.draft?.id === id) return this.draft.layout;
    const info = this.info(id);
    return info ? layoutOf(info.table) : null;
  }

  hasDraft(): boolean {
    return this.draft !== null;
  }

  async setLayout(id: number, layout: PivotLayout): Promise<boolean> {
    if (this.defer) {
      this.draft = { id, layout };
      this.store.notify();
      return true;
    }
    const info = this.info(id);
    const patch = info && layoutPatch(info.table, layout);
    if (!patch) return false;
    return this.update(id, patch);
  }

  setDefer(on: boolean): Promise<boolean> {
    this.defer = on;
    this.store.notify();
    return on ? Promise.resolve(true) : this.flush();
  }

  /** Sends the held draft now. */
  async flush(): Promise<boolean> {
    const draft = this.draft;
    this.draft = null;
    if (!draft) return false;
    const info = this.info(draft.id);
    const patch = info && layoutPatch(info.table, draft.layout);
    this.store.notify();
    return patch ? this.update(draft.id, patch) : false;
  }

  togglePane(): void {
    this.pane = !this.pane;
    this.store.notify();
  }

  toggleGetPivotData(): void {
    this.getPivotData = !this.getPivotData;
    this.store.notify();
  }

  /** Clears the hidden items and rules of the axis fields and the page selections. */
  clearFilters(id: number): Promise<boolean> {
    const table = this.info(id)?.table;
    if (!table) return Promise.resolve(false);
    const clear = (record: FieldRecord) => {
      const next: FieldRecord = { ...record };
      delete next.hiddenItems;
      delete next.filter;
      delete next.selected;
      return next;
    };
    return this.update(id, { rows: (table.rows ?? []).map(clear), cols: (table.cols ?? []).map(clear), filters: (table.filters ?? []).map(clear) });
  }

  toggleButtons(): void {
    this.buttons = !this.buttons;
    this.store.notify();
  }

  // Commands.

  /** Creates a pivot table, goes to it and shows its field list; with `asChart`, a pivot chart of it beside. */
  async create(source: unknown, target: unknown, fields: unknown, asChart = false): Promise<boolean> {
    let activated: number | undefined;
    try {
      const reply = await this.store.client.apply({ type: 'createPivot', source, target, fields });
      this.store.applyEnvelope(reply);
      activated = reply.patch.activateSheet;
    } catch (error) {
      this.store.pushError(error);
      return false;
    }
    const wanted = target as { kind?: string; sheet?: number; row?: number; col?: number };
    const onCell = wanted.kind === 'cell';
    const sheet = activated ?? (onCell && wanted.sheet !== undefined ? wanted.sheet : this.store.getState().activeSheet);
    const cell = onCell ? { row: wanted.row ?? 0, col: wanted.col ?? 0 } : { row: 2, col: 0 };
    await this.store.goTo({ sheet, range: { r0: cell.row, c0: cell.col, r1: cell.row, c1: cell.col } });
    try {
      const found = await this.store.client.pivotAt(sheet, cell.row, cell.col);
      if (found && typeof found.id === 'number') {
        await this.ensureInfo(found.id);
        if (asChart) await this.store.charts.insertPivotChart(sheet, { id: found.id, location: this.tableAt(cell.row, cell.col, sheet)?.location ?? { r0: cell.row, c1: cell.col } });
      }
    } catch (error) {
      this.store.pushError(error);
    }
    this.pane = true;
    this.store.requestRibbonTab('pivotAnalyze');
    return true;
  }

  /** Applies a pivot command and widens the active sheet's columns that its pivot cells outgrew; the reply, or null when refused. */
  private async send(command: NorvaCommand): Promise<ApplyReply | null> {
    let reply: ApplyReply;
    try {
      reply = await this.store.client.apply(command);
    } catch (error) {
      this.store.pushError(error);
      return null;
    }
    if (!this.store.applyEnvelope(reply) || !this.autofit) return reply;
    const sheet = this.store.getState().activeSheet;
    const cells = reply.patch.cells.filter((part) => part.sheet === sheet).flatMap((part) => part.cells);
    const { cols } = this.store.geometry(sheet);
    const widths = pivotFitWidths(cells, {
      styleOf: (id) => this.store.styles()[id] ?? {},
      measure: this.store.measure ?? ((text) => text.length * 7),
      buttons: this.buttons,
      widthOf: (col) => cols.size(col),
      axisCaptions: AXIS_CAPTIONS,
    });
    if (widths.size) await this.store.applyAll([...widths].map(([col, px]) => ({ type: 'setColWidth', sheet, col, width: pxToChars(px) })));
    return reply;
  }

  async run(command: NorvaCommand): Promise<boolean> {
    return (await this.send(command)) !== null;
  }

  /** Runs a command that makes a sheet (details, filter pages) and goes to A1 of the sheet it activates. */
  private async runToSheet(command: NorvaCommand): Promise<boolean> {
    const reply = await this.send(command);
    const sheet = reply?.patch.activateSheet;
    if (sheet !== undefined) await this.store.goTo({ sheet, range: { r0: 0, c0: 0, r1: 0, c1: 0 } });
    return reply !== null;
  }

  update(id: number, patch: Record<string, unknown>): Promise<boolean> {
    return this.run({ type: 'updatePivot', id, patch });
  }

  refresh(id: number): Promise<boolean> {
    return this.run({ type: 'refreshPivot', id });
  }

  refreshStale(sheet = this.store.getState().activeSheet): Promise<boolean> {
    const stale = this.stale();
    const ids = this.of(sheet).filter((r) => stale.has(r.id) || r.stale).map((r) => r.id);
    return this.store.applyAll(ids.map((id) => ({ type: 'refreshPivot', id })));
  }

  move(id: number, target: { kind: 'cell'; sheet: number; row: number; col: number } | { kind: 'newSheet' }): Promise<boolean> {
    return this.send({ type: 'movePivot', id, target }).then(async (reply) => {
      if (!reply) return false;
      const sheet = target.kind === 'cell' ? target.sheet : reply.patch.activateSheet;
      const cell = target.kind === 'cell' ? { r0: target.row, c0: target.col, r1: target.row, c1: target.col } : { r0: 2, c0: 0, r1: 2, c1: 0 };
      if (sheet !== undefined) await this.store.goTo({ sheet, range: cell });
      return true;
    });
  }

  /** Deletes pivot tables and, with a range, clears it too, as one step. */
  remove(ids: number[], range?: Rect): Promise<boolean> {
    const commands: NorvaCommand[] = ids.map((id) => ({ type: 'deletePivot', id }));
    if (range) commands.push({ type: 'clearRange', sheet: this.store.getState().activeSheet, ...range });
    return this.store.applyAll(commands);
  }

  /** Shows the chosen items of a page field; null shows all of them. */
  setPageFilter(id: number, field: number, items: number[] | null): Promise<boolean> {
    return this.run(items ? { type: 'setPageFilter', id, field, selected: items } : { type: 'setPageFilter', id, field });
  }

  group(id: number, field: number, group: unknown): Promise<boolean> {
    return this.run({ type: 'groupPivotField', id, field, group });
  }

  ungroup(id: number, field: number, items?: number[]): Promise<boolean> {
    return this.run(items ? { type: 'ungroupPivotField', id, field, items } : { type: 'ungroupPivotField', id, field });
  }

  filterPages(id: number, field: number): Promise<boolean> {
    return this.runToSheet({ type: 'showReportFilterPages', id, field });
  }

  /** Changes the record of a row, column or filter field through the area that holds it. */
  updateField(id: number, field: number, change: (record: FieldRecord) => FieldRecord): Promise<boolean> {
    const table = this.info(id)?.table;
    if (!table) return Promise.resolve(false);
    for (const area of ['rows', 'cols', 'filters'] as const) {
      const list = table[area] ?? [];
      const at = list.findIndex((r) => r.field === field);
      if (at < 0) continue;
      const next = [...list];
      next[at] = change(list[at]);
      return this.update(id, { [area]: next });
    }
    return Promise.resolve(false);
  }

  /** The items of a field; a failure is a toast and no items. */
  async items(id: number, field: number): Promise<PivotItem[]> {
    try {
      return (await this.store.client.pivotItems(id, field)) as PivotItem[];
    } catch (error) {
      this.store.pushError(error);
      return [];
    }
  }

  expandCollapse(id: number, field: number, item: number | null, collapsed: boolean): Promise<boolean> {
    return this.run({ type: 'expandCollapse', id, field, item, collapsed });
  }

  // Cells.

  /** Refuses an edit of a cell inside a pivot table; true when it did. */
  refuseEdit(row: number, col: number): boolean {
    if (!this.tableAt(row, col)) return false;
    this.store.pushError(new Error(translate('norva.pivot.cantChange')));
    return true;
  }

  looks(sheet: number): ((cell: CellDisplay, row: number, col: number) => Look | null) | undefined {
    const version = this.store.getState().version;
    const memo = this.looksMemo.get(sheet);
    if (memo && memo.version === version) return memo.lookup;
    const records = this.of(sheet);
    if (records.length === 0) return undefined;
    const cells = this.store.cache(sheet).cells;
    const shapes = new Map<number, PivotShape>();
    const looks = new Map<number, Look | null>();
    const buttons = this.buttons;
    const lookup = (cell: CellDisplay, row: number, col: number): Look | null => {
      const key = cellKey(row, col);
      let look = looks.get(key);
      if (look !== undefined) return look;
      const id = (cell.pivot as PivotCell | undefined)?.id;
      const record = (id !== undefined && this.records.get(sheet)?.get(id)) || records.find((r) => holds(r.table, row, col));
      look = null;
      if (record) {
        let shape = shapes.get(record.id);
        if (!shape) shapes.set(record.id, (shape = new PivotShape(record, (r) => cells.get(r))));
        look = pivotCellLook(shape, cell, row, col, buttons);
      }
      looks.set(key, look);
      return look;
    };
    this.looksMemo.set(sheet, { version, lookup });
    return lookup;
  }

  /** The expand buttons of the pivot label cells in view, in content pixels. */
  buttonsIn(sheet: number, cols: AxisGeometry, rows: AxisGeometry, range: Rect): ExpandButton[] {
    if (!this.buttons) return [];
    const cells = this.store.cache(sheet).cells;
    const styles = this.store.styles();
    const found: ExpandButton[] = [];
    for (const record of this.of(sheet)) {
      if (!meets(record.table, range)) continue;
      for (let row = Math.max(range.r0, record.table.r0); row <= Math.min(range.r1, record.table.r1); row++) {
        const size = expandButtonSize(rows.size(row));
        if (size === null) continue;
        for (const [col, cell] of cells.get(row) ?? []) {
          if (col < Math.max(range.c0, record.table.c0) || col > Math.min(range.c1, record.table.c1)) continue;
          const info = cell.pivot as PivotCell | undefined;
          if (!info || (info.kind !== 'rowLabel' && info.kind !== 'colLabel') || info.field === undefined || info.item === undefined || info.collapsed === undefined) continue;
          const indent = styles[cell.style]?.alignment?.indent ?? 0;
          found.push({
            id: info.id,
            row,
            col,
            field: info.field,
            item: info.item,
            collapsed: info.collapsed,
            x: cols.offset(col) + 2 + INDENT_PX * indent,
            y: rows.offset(row) + Math.floor((rows.size(row) - size) / 2),
            size,
          });
        }
      }
    }
    return found;
  }

  buttonAt(sheet: number, cols: AxisGeometry, rows: AxisGeometry, x: number, y: number): ExpandButton | null {
    return buttonNear(cols, rows, x, y, (range) => this.buttonsIn(sheet, cols, rows, range));
  }

  /**
   * The GETPIVOTDATA call that pointing at a value, subtotal or grand-total cell inserts, or null:
   * the data caption, the table's top-left cell and the field and item of each label on the
   * cell's row and column lines (a grand total adds nothing for its line).
   */
  getPivotDataAt(row: number, col: number, editSheet: number): string | null {
    if (!this.getPivotData) return null;
    const sheet = this.store.getState().activeSheet;
    const cells = this.store.cache(sheet).cells;
    const own = cells.get(row)?.get(col);
    const info = own?.pivot as PivotCell | undefined;
    if (!info || !['value', 'subtotal', 'grandTotal'].includes(info.kind)) return null;
    const record = this.records.get(sheet)?.get(info.id);
    const described = record && this.info(record.id);
    if (!record || !described) return null;
    const shape = new PivotShape(record, (r) => cells.get(r));
    if (row < shape.firstBodyRow || col < shape.firstDataCol) return null;
    const t = record.table;
    const label = (r: number, c: number) => {
      const cell = cells.get(r)?.get(c);
      const p = cell?.pivot as PivotCell | undefined;
      return cell && p && cell.kind === 'text' && ['rowLabel', 'colLabel', 'subtotal', 'grandTotal'].includes(p.kind) ? { cell, p } : null;
    };
    type Found = NonNullable<ReturnType<typeof label>>;
    let caption: string | null = null;
    const pairs: { level: number; field: number; item: string | number }[] = [];
    const line = (found: Found[], earlier: (level: number) => Found | null) => {
      if (found.some((f) => f.p.kind === 'grandTotal')) return;
      const byLevel = new Map<number, Found>();
      for (const f of found) {
        if (f.p.field === undefined) caption = f.cell.display;
        else byLevel.set(f.p.level, f);
      }
      const deepest = Math.max(-1, ...byLevel.keys());
      for (let level = 0; level <= deepest; level++) {
        const f = byLevel.get(level) ?? earlier(level);
        if (!f || f.p.field === undefined) continue;
        const numeric = f.cell.kind === 'number' && f.cell.input !== '' && Number.isFinite(Number(f.cell.input));
        pairs.push({ level, field: f.p.field, item: numeric ? Number(f.cell.input) : f.cell.display });
      }
    };
    const rowLine = (r: number) => Array.from({ length: shape.firstDataCol - t.c0 }, (_, i) => label(r, t.c0 + i)).filter((f): f is Found => !!f && f.p.kind !== 'colLabel');
    const colLine = (c: number) => Array.from({ length: shape.firstBodyRow - t.r0 }, (_, i) => label(t.r0 + i, c)).filter((f): f is Found => !!f && f.p.kind !== 'rowLabel');
    const nearest = (lines: (k: number) => Found[], from: number, stop: number) => (level: number) => {
      for (let k = from - 1; k >= stop; k--) {
        const hit = lines(k).find((f) => f.p.level === level && f.p.field !== undefined);
        if (hit) return hit;
      }
      return null;
    };
    line(rowLine(row), nearest(rowLine, row, shape.firstBodyRow));
    line(colLine(col), nearest(colLine, col, shape.firstDataCol));
    const fields = described.fields;
    const first = described.table.values?.[0];
    const dataCaption = caption ?? described.captions?.[0] ?? (first ? defaultCaption(first, fields[first.field]?.name ?? '') : null);
    if (!dataCaption) return null;
    const quote = (text: string) => `"${text.replace(/"/g, '""')}"`;
    const prefix = sheet === editSheet ? '' : sheetPrefix(this.store.sheetInfo(sheet)?.name ?? '');
    const parts = [quote(dataCaption), `${prefix}$${columnLetters(t.c0)}$${t.r0 + 1}`];
    for (const pair of pairs.sort((a, b) => a.level - b.level)) parts.push(quote(fields[pair.field]?.name ?? ''), typeof pair.item === 'number' ? String(pair.item) : quote(pair.item));
    return `GETPIVOTDATA(${parts.join(',')})`;
  }

  // Selections and cells.

  private pivotCell(row: number, col: number, sheet = this.store.getState().activeSheet): PivotCell | undefined {
    return this.store.cache(sheet).cells.get(row)?.get(col)?.pivot as PivotCell | undefined;
  }

  private shapeOf(record: PivotRecord, sheet = this.store.getState().activeSheet): PivotShape {
    const cells = this.store.cache(sheet).cells;
    return new PivotShape(record, (r) => cells.get(r));
  }

  /** The selected label cells of the active pivot: their field and item. */
  selectedLabels(): { field: number; item: number }[] {
    const record = this.active();
    if (!record) return [];
    const { selection, activeSheet } = this.store.getState();
    const rect = selectionRect(selection);
    const found: { field: number; item: number }[] = [];
    for (const [row, cells] of this.store.cache(activeSheet).cells) {
      if (row < Math.max(rect.r0, record.table.r0) || row > Math.min(rect.r1, record.table.r1)) continue;
      for (const [col, cell] of cells) {
        if (col < Math.max(rect.c0, record.table.c0) || col > Math.min(rect.c1, record.table.c1)) continue;
        const info = cell.pivot as PivotCell | undefined;
        if (info && info.id === record.id && (info.kind === 'rowLabel' || info.kind === 'colLabel') && info.field !== undefined && info.item !== undefined) found.push({ field: info.field, item: info.item });
      }
    }
    return found;
  }

  /** Group Selection: dates, numbers and fields grouped by ranges open the Grouping dialog; other labels become one group of items. */
  async groupSelection(): Promise<boolean> {
    const record = this.active();
    const labels = this.selectedLabels();
    const fields = new Set(labels.map((l) => l.field));
    if (!record || fields.size !== 1) {
      this.store.pushError(new Error(translate('norva.pivot.cantGroup')));
      return false;
    }
    const field = labels[0].field;
    const info = await this.ensureInfo(record.id);
    const described = info?.fields[field];
    const grouped = (described?.group as { kind?: string } | undefined)?.kind;
    if (described && (described.kind === 'date' || described.kind === 'number' || (grouped && grouped !== 'items'))) {
      this.store.openDialog({ kind: 'pivotGroup', id: record.id, field });
      return true;
    }
    return this.group(record.id, field, { kind: 'items', items: [...new Set(labels.map((l) => l.item))] });
  }

  /** Ungroup: the field of the selected labels (else of the active cell); of an items group only the selected groups. */
  async ungroupSelection(): Promise<boolean> {
    const record = this.active();
    if (!record) return false;
    const labels = this.selectedLabels();
    const anchor = this.store.activeAnchor();
    const field = labels[0]?.field ?? this.pivotCell(anchor.row, anchor.col)?.field;
    const info = await this.ensureInfo(record.id);
    const group = field === undefined ? undefined : (info?.fields[field]?.group as { kind?: string; map?: number[] } | undefined);
    if (field === undefined || !group) {
      this.store.pushError(new Error(translate('norva.pivot.notGrouped')));
      return false;
    }
    if (group.kind === 'items' && labels.length && group.map) {
      const counts = new Map<number, number>();
      for (const target of group.map) counts.set(target, (counts.get(target) ?? 0) + 1);
      const groups = [...new Set(labels.filter((l) => l.field === field && (counts.get(l.item) ?? 0) > 1).map((l) => l.item))];
      if (groups.length) return this.ungroup(record.id, field, groups);
    }
    return this.ungroup(record.id, field);
  }

  /** A double click on a value, subtotal or grand total: its source records on a new sheet. True when it was one. */
  showDetailsAt(row: number, col: number): boolean {
    const info = this.pivotCell(row, col);
    if (!info || !['value', 'subtotal', 'grandTotal'].includes(info.kind) || info.field !== undefined) return false;
    void this.runToSheet({ type: 'showPivotDetails', id: info.id, row, col });
    return true;
  }

  /** A double click on a collapsible label toggles it; true when it did. */
  toggleLabel(row: number, col: number): boolean {
    const info = this.pivotCell(row, col);
    if (!info || info.field === undefined || info.item === undefined || info.collapsed === undefined) return false;
    void this.expandCollapse(info.id, info.field, info.item, !info.collapsed);
    return true;
  }

  /** The field at the active cell: a row or column field of a label or header, or the value of a value cell. */
  activeField(): { id: number; field: number; axis: boolean; value?: number } | null {
    const record = this.active();
    if (!record) return null;
    const anchor = this.store.activeAnchor();
    const cell = this.pivotCell(anchor.row, anchor.col);
    const table = this.info(record.id)?.table;
    if (!cell || !table) return null;
    if (cell.kind === 'value' && (table.values?.length ?? 0) > 0) {
      const index = this.valueIndexAt(record, anchor.row, anchor.col);
      return { id: record.id, field: table.values![index].field, axis: false, value: index };
    }
    if (cell.field === undefined) return null;
    const axis = [...(table.rows ?? []), ...(table.cols ?? [])].some((r) => r.field === cell.field);
    return { id: record.id, field: cell.field, axis };
  }

  /** Which value a value cell shows: the caption on its column's header rows or its row's labels, else the first. */
  private valueIndexAt(record: PivotRecord, row: number, col: number): number {
    const captions = this.info(record.id)?.captions ?? [];
    if (captions.length < 2) return 0;
    const cells = this.store.cache(this.store.getState().activeSheet).cells;
    const t = record.table;
    const shape = this.shapeOf(record);
    const texts: string[] = [];
    for (let r = t.r0; r < shape.firstBodyRow; r++) texts.push(cells.get(r)?.get(col)?.display ?? '');
    for (let c = t.c0; c < shape.firstDataCol; c++) texts.push(cells.get(row)?.get(c)?.display ?? '');
    const found = captions.findIndex((caption) => texts.includes(caption));
    return Math.max(0, found);
  }

  expandField(collapsed: boolean): Promise<boolean> {
    const active = this.activeField();
    if (!active?.axis) return Promise.resolve(false);
    return this.expandCollapse(active.id, active.field, null, collapsed);
  }

  /** Selects a part of the active pivot table: all of it, its labels or its values. */
  select(part: 'entire' | 'labels' | 'values'): void {
    const record = this.active();
    if (!record) return;
    const shape = this.shapeOf(record);
    const t = record.table;
    const body = shape.firstBodyRow;
    const rect =
      part === 'entire'
        ? record.location
        : part === 'labels'
          ? { r0: body, c0: t.c0, r1: t.r1, c1: Math.max(t.c0, shape.firstDataCol - 1) }
          : { r0: body, c0: Math.min(shape.firstDataCol, t.c1), r1: t.r1, c1: t.c1 };
    this.store.select({ anchor: { row: rect.r0, col: rect.c0 }, focus: { row: rect.r1, col: rect.c1 } });
  }

  /** Selects the whole active pivot table; false when no pivot is active. */
  selectWhole(): boolean {
    if (!this.active()) return false;
    this.select('entire');
    return true;
  }

  /** What clearing a rectangle does to pivots: nothing (null), delete those it holds whole, or refuse ("partial"). */
  deleteScope(rect: Rect, sheet = this.store.getState().activeSheet): null | { ids: number[] } | 'partial' {
    const met = this.of(sheet).filter((r) => meets(r.location, rect));
    if (met.length === 0) return null;
    const whole = (r: PivotRecord) => r.location.r0 >= rect.r0 && r.location.r1 <= rect.r1 && r.location.c0 >= rect.c0 && r.location.c1 <= rect.c1;
    return met.every(whole) ? { ids: met.map((r) => r.id) } : 'partial';
  }

  /** The empty pivot tables of a sheet, for their placeholders. */
  placeholders(sheet: number): { rect: Rect; name: string }[] {
    return this.of(sheet)
      .filter((record) => this.shapeOf(record, sheet).empty)
      .map((record) => ({ rect: record.table, name: record.name }));
  }

  /** Whether a drop-down target hides anything: an axis when any field of it does, a field when it is filtered. */
  private targetFiltered(id: number, target: DropTarget): boolean {
    const table = this.info(id)?.table;
    if (!table) return false;
    if (target.kind === 'axis') return (table[target.axis] ?? []).some((r) => fieldFiltered(r));
    return fieldFiltered([...(table.rows ?? []), ...(table.cols ?? []), ...(table.filters ?? [])].find((r) => r.field === target.field));
  }

  /** The drop-down buttons of page fields and headers in view, in content pixels. */
  dropButtonsIn(sheet: number, cols: AxisGeometry, rows: AxisGeometry, range: Rect): DropButton[] {
    const cells = this.store.cache(sheet).cells;
    const found: DropButton[] = [];
    for (const record of this.of(sheet)) {
      const area = record.location;
      if (!meets(area, range)) continue;
      for (let row = Math.max(range.r0, area.r0); row <= Math.min(range.r1, area.r1); row++) {
        for (const [col, cell] of cells.get(row) ?? []) {
          if (col < Math.max(range.c0, area.c0) || col > Math.min(range.c1, area.c1)) continue;
          const info = cell.pivot as PivotCell | undefined;
          if (!info || info.id !== record.id || !hasDropButton(cell, info, AXIS_CAPTIONS)) continue;
          if (info.kind === 'header' && !holds(record.table, row, col)) continue;
          const size = Math.min(DROP_MAX, cols.size(col) - 2, rows.size(row) - 2);
          if (size < DROP_MIN) continue;
          const target: DropTarget =
            info.kind === 'page' ? { kind: 'page', field: info.field! } : info.field !== undefined ? { kind: 'field', field: info.field } : { kind: 'axis', axis: cell.display === AXIS_CAPTIONS[0] ? 'rows' : 'cols' };
          found.push({ id: record.id, row, col, target, filtered: this.targetFiltered(record.id, target), x: cols.offset(col) + cols.size(col) - 1 - size, y: rows.offset(row) + rows.size(row) - 1 - size, size });
        }
      }
    }
    return found;
  }

  dropButtonAt(sheet: number, cols: AxisGeometry, rows: AxisGeometry, x: number, y: number): DropButton | null {
    return buttonNear(cols, rows, x, y, (range) => this.dropButtonsIn(sheet, cols, rows, range));
  }

  pressExpand(button: ExpandButton): Promise<boolean> {
    return this.expandCollapse(button.id, button.field, button.item, !button.collapsed);
  }
}
