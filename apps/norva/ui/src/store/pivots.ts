// The store's pivot controller: the pivot tables each sheet holds (from the cell blocks), their
// full descriptions, the layout the field list edits, the looks and buttons of their cells, and
// the pivot commands.
import type { Look } from '../grid/cellPaint';
import type { AxisGeometry } from '../grid/geometry';
import { NorvaApiError } from '../client/documentClient';
import { translate } from '../i18n/i18n';
import type { AppStore } from './appStore';
import { columnLetters, sheetPrefix } from '../grid/geometry';
import { defaultCaption, layoutOf, layoutPatch, type PivotLayout, type PivotTableDef } from './pivotLayout';
import { pivotCellLook, PivotShape, type PivotCell, type PivotRecord } from './pivotLooks';
import { pxToChars } from './cellCommands';
import { pivotFitWidths } from './pivotFit';
import { cellKey, type ApplyReply, type CellDisplay, type NorvaCommand, type RangeSnapshot, type Rect } from './types';

export interface PivotField {
  index: number;
  name: string;
  kind: string;
  items?: number;
  area?: string;
  value?: boolean;
  group?: unknown;
}

export interface PivotInfo {
  sheet: number;
  table: PivotTableDef & { id: number; name: string; location: Rect; options?: PivotTableDef['options'] & Record<string, unknown> };
  source?: unknown;
  fields: PivotField[];
  captions?: string[];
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

  constructor(private readonly store: AppStore) {}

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

  toggleButtons(): void {
    this.buttons = !this.buttons;
    this.store.notify();
  }

  // Commands.

  /** Creates a pivot table, goes to it and shows its field list. */
  async create(source: unknown, target: unknown, fields: unknown): Promise<boolean> {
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
      if (found && typeof found.id === 'number') await this.ensureInfo(found.id);
    } catch (error) {
      this.store.pushError(error);
    }
    this.pane = true;
    this.store.requestRibbonTab('pivotAnalyze');
    return true;
  }

  /** Applies a pivot command and widens the active sheet's columns that its pivot cells outgrew. */
  async run(command: NorvaCommand): Promise<boolean> {
    let reply: ApplyReply;
    try {
      reply = await this.store.client.apply(command);
    } catch (error) {
      this.store.pushError(error);
      return false;
    }
    if (!this.store.applyEnvelope(reply) || !this.autofit) return true;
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
    if (widths.size === 0) return true;
    return this.store.applyAll([...widths].map(([col, px]) => ({ type: 'setColWidth', sheet, col, width: pxToChars(px) })));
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
    const row = rows.indexAt(y);
    const col = cols.indexAt(x);
    const near = this.buttonsIn(sheet, cols, rows, { r0: row, c0: Math.max(0, col - 1), r1: row, c1: col + 1 });
    return near.find((b) => x >= b.x - HIT && x <= b.x + b.size + HIT && y >= b.y - HIT && y <= b.y + b.size + HIT) ?? null;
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

  pressExpand(button: ExpandButton): Promise<boolean> {
    return this.expandCollapse(button.id, button.field, button.item, !button.collapsed);
  }
}
