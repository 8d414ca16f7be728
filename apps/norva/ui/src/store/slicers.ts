// The store's slicer controller: the slicers each sheet's information lists with their buttons,
// the selected slicer and those in multi-select mode, the frame being dragged, and the slicer
// commands.
import { anchorToRect, EMU_PER_PX, rectToAnchor, type Anchor } from '../chart/anchors';
import type { Box } from '../chart/scene';
import type { BlockReads, DialogFace, DocumentFace, StateFace } from './faces';
import type { ChartController } from './charts';
import type { PictureController } from './pictures';

/** What the slicer controller may touch of the page. */
type SlicersHost = StateFace & DocumentFace & BlockReads & DialogFace & {
  readonly charts: Pick<ChartController, 'deselect'>;
  readonly pictures: Pick<PictureController, 'deselect'>;
};

/** The frame an inserted slicer gets, in pixels. */
export const INSERT_W = 192;
export const INSERT_H = 265;

export interface SlicerRecord {
  id: number;
  name: string;
  cache: string;
  caption?: string;
  showCaption?: boolean;
  columns?: number;
  rowHeight?: number;
  style?: string;
  anchor: Anchor;
}

export type SlicerSource = { kind: 'table'; table: number; column: number } | { kind: 'pivot'; cache: number; field: number; pivots: number[] };

export interface SlicerItem {
  name: string;
  selected: boolean;
  hasData: boolean;
}

export interface SlicerView {
  slicer: SlicerRecord;
  source: SlicerSource;
  sort?: 'ascending' | 'descending';
  items: SlicerItem[];
  pivotTables?: { id: number; name: string; sheet: number }[];
}

export type SlicerPatch = Partial<Pick<SlicerRecord, 'name' | 'caption' | 'showCaption' | 'columns' | 'rowHeight' | 'style' | 'anchor'>> & { sort?: 'ascending' | 'descending' };

function isView(value: unknown): value is SlicerView {
  const v = value as SlicerView;
  return !!v && !!v.slicer && typeof v.slicer.id === 'number' && typeof v.slicer.cache === 'string' && Array.isArray(v.items) && !!v.slicer.anchor;
}

/**
 * The selection a click on an item leaves: the item alone, or with additive clicks the item
 * toggled (the last selected one stays); "all" when every item ends up selected, null when the
 * selection does not change.
 */
export function nextSelection(items: readonly SlicerItem[], index: number, additive: boolean): string[] | 'all' | null {
  const current = items.filter((item) => item.selected).map((item) => item.name);
  const isAll = current.length === items.length;
  let next: string[];
  if (!additive) {
    if (items.length <= 1) return isAll ? null : 'all';
    next = [items[index].name];
  } else {
    const name = items[index].name;
    next = items[index].selected ? current.filter((n) => n !== name) : items.filter((item, at) => item.selected || at === index).map((item) => item.name);
    if (next.length === 0) return null;
  }
  if (next.length === items.length) return isAll ? null : 'all';
  return next.length === current.length && next.every((n) => current.includes(n)) ? null : next;
}

export class SlicerController {
  selected: { sheet: number; id: number } | null = null;
  /** Slicers in multi-select mode, by id. */
  multi = new Set<number>();
  preview: { id: number; rect: Box } | null = null;

  constructor(private readonly store: SlicersHost) {}

  reset(): void {
    this.selected = null;
    this.multi = new Set();
    this.preview = null;
  }

  of(sheet: number): SlicerView[] {
    return (this.store.sheetInfo(sheet)?.slicers ?? []).filter(isView);
  }

  get(id: number): { sheet: number; view: SlicerView } | undefined {
    for (const info of this.store.getState().info?.sheets ?? []) {
      const view = this.of(info.id).find((v) => v.slicer.id === id);
      if (view) return { sheet: info.id, view };
    }
    return undefined;
  }

  /** The selected slicer, while it stands on the active sheet. */
  active(): SlicerView | undefined {
    const selected = this.selected;
    if (!selected || selected.sheet !== this.store.getState().activeSheet) return undefined;
    return this.of(selected.sheet).find((v) => v.slicer.id === selected.id);
  }

  /** A slicer's frame in content pixels: the dragged rectangle while it moves. */
  rect(sheet: number, view: SlicerView): Box {
    if (this.preview?.id === view.slicer.id) return this.preview.rect;
    const { cols, rows } = this.store.geometry(sheet);
    return anchorToRect(view.slicer.anchor, cols, rows);
  }

  select(sheet: number, id: number): void {
    if (this.selected?.sheet === sheet && this.selected.id === id) return;
    this.store.charts.deselect();
    this.store.pictures.deselect();
    this.selected = { sheet, id };
    this.store.notify();
  }

  deselect(): void {
    if (!this.selected && !this.preview) return;
    this.selected = null;
    this.preview = null;
    this.store.notify();
  }

  toggleMulti(id: number): void {
    if (!this.multi.delete(id)) this.multi.add(id);
    this.store.notify();
  }

  click(view: SlicerView, index: number, additive: boolean): Promise<boolean> {
    const next = nextSelection(view.items, index, additive || this.multi.has(view.slicer.id));
    if (next === null) return Promise.resolve(true);
    return this.store.applyChecked({ type: 'setSlicerSelection', cache: view.slicer.cache, ...(next === 'all' ? {} : { selected: next }) });
  }

  clear(view: SlicerView): Promise<boolean> {
    if (view.items.every((item) => item.selected)) return Promise.resolve(true);
    return this.store.applyChecked({ type: 'setSlicerSelection', cache: view.slicer.cache });
  }

  /** One slicer per source at a cell of the active sheet; the last new one is selected. */
  async insert(sources: SlicerSource[], cell: { row: number; col: number }): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    const before = new Set(this.of(sheet).map((v) => v.slicer.id));
    const anchor: Anchor = { type: 'oneCell', from: { col: cell.col, colOffset: 0, row: cell.row, rowOffset: 0 }, width: INSERT_W * EMU_PER_PX, height: INSERT_H * EMU_PER_PX };
    if (!(await this.store.applyChecked({ type: 'insertSlicers', sheet, sources, anchor }))) return false;
    const added = this.of(sheet).filter((v) => !before.has(v.slicer.id));
    const last = added[added.length - 1];
    if (last) {
      this.select(sheet, last.slicer.id);
      this.store.requestRibbonTab('slicer');
    }
    return true;
  }

  update(id: number, patch: SlicerPatch): Promise<boolean> {
    return this.store.applyChecked({ type: 'updateSlicer', id, patch });
  }

  setPreview(id: number, rect: Box | null): void {
    this.preview = rect ? { id, rect } : null;
    this.store.notify();
  }

  /** Stores a frame rectangle as an anchor of the slicer's anchor type. */
  setRect(id: number, rect: Box): Promise<boolean> {
    this.preview = null;
    const found = this.get(id);
    if (!found) return Promise.resolve(false);
    const { cols, rows } = this.store.geometry(found.sheet);
    return this.update(id, { anchor: rectToAnchor(rect, found.view.slicer.anchor.type, cols, rows) });
  }

  async remove(id: number): Promise<boolean> {
    const done = await this.store.applyChecked({ type: 'deleteSlicer', id });
    if (done) {
      this.multi.delete(id);
      if (this.selected?.id === id) this.deselect();
    }
    return done;
  }

  connections(cache: string, pivots: number[]): Promise<boolean> {
    return this.store.applyChecked({ type: 'setSlicerConnections', cache, pivots: [...pivots].sort((a, b) => a - b) });
  }
}

/** Centimetres of a length in pixels at 96 pixels per inch. */
export const cmOfPx = (px: number) => (px * 2.54) / 96;
export const pxOfCm = (cm: number) => (cm * 96) / 2.54;

/**
 * What a number field of the Slicer tab commits: the typed value ("," as the decimal point,
 * rounded when asked) when it lies in range and differs from the current one, else null.
 */
export function committedValue(value: number | undefined | null, min: number, max: number, current: number, round = false): number | null {
  if (value === undefined || value === null) return null;
  const v = round ? Math.round(value) : value;
  return v >= min && v <= max && v !== current ? v : null;
}
