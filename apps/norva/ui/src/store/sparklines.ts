// The sparkline controller: each sheet's sparkline groups with their data, kept from the core's
// sheetSparklines answers, and the edits sent back as the whole list with setSparklineGroups.
import { parseRangeText } from '../formula/tokenizer';
import { sheetPrefix } from '../grid/geometry';
import { selectionRect } from '../grid/selection';
import type { SparklineData, SparklineStyle } from '../chart/sparkline';
import type { BlockReads, DocumentFace, StateFace } from './faces';
import { groupTogether, groupsIn, locateSparklines, placeGroup, clearSparklines, ungroup, updateGroups, type PlaceError, type SparklineGroup } from './sparklineGroups';
import type { Rect } from '../client/protocolRecords';

/** What the sparkline controller may touch of the page. */
type SparklinesHost = StateFace & DocumentFace & BlockReads;

export type Group = SparklineGroup & SparklineStyle;

export interface SparklineView {
  group: Group;
  data: SparklineData[];
}

export const SPARKLINE_REFRESH_MS = 40;

const isView = (value: unknown): value is SparklineView => {
  const view = value as SparklineView;
  return !!view && typeof view === 'object' && !!view.group && Array.isArray(view.group.sparklines) && Array.isArray(view.data);
};

export class SparklineController {
  private lists = new Map<number, SparklineView[]>();
  private inflight = new Map<number, Promise<void>>();
  private again = new Set<number>();
  private pending = new Set<number>();
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly store: SparklinesHost) {}

  reset(): void {
    this.lists.clear();
    this.inflight.clear();
    this.again.clear();
    this.pending.clear();
  }

  dropSheet(sheet: number): void {
    this.lists.delete(sheet);
  }

  views(sheet: number): SparklineView[] {
    return this.lists.get(sheet) ?? [];
  }

  groups(sheet: number): Group[] {
    return this.views(sheet).map((v) => v.group);
  }

  /** Loads a sheet's list the first time it is needed. */
  ensure(sheet: number): void {
    if (!this.lists.has(sheet) && !this.inflight.has(sheet)) void this.refresh(sheet);
  }

  refresh(sheet: number): Promise<void> {
    const running = this.inflight.get(sheet);
    if (running) {
      this.again.add(sheet);
      return running;
    }
    const task = this.store.client.background
      .sheetSparklines(sheet)
      .then((list) => {
        const views = list.filter(isView);
        const old = this.lists.get(sheet);
        this.lists.set(sheet, views);
        if (!old || JSON.stringify(old) !== JSON.stringify(views)) this.store.bump();
      })
      .catch(() => {
        if (!this.lists.has(sheet)) this.lists.set(sheet, []);
      })
      .finally(() => {
        this.inflight.delete(sheet);
        if (this.again.delete(sheet)) void this.refresh(sheet);
      });
    this.inflight.set(sheet, task);
    return task;
  }

  /** Refreshes the sheets, 40 ms after the last call, that are shown or already loaded. */
  invalidate(sheets: number[]): void {
    for (const sheet of sheets) this.pending.add(sheet);
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      const active = this.store.getState().activeSheet;
      for (const sheet of this.pending) if (sheet === active || this.lists.has(sheet)) void this.refresh(sheet);
      this.pending.clear();
    }, SPARKLINE_REFRESH_MS);
  }

  /** The group and sparkline at a cell of a sheet. */
  at(sheet: number, row: number, col: number): { gi: number; si: number; view: SparklineView } | null {
    const views = this.views(sheet);
    for (let gi = 0; gi < views.length; gi++) {
      const si = views[gi].group.sparklines.findIndex((s) => s.row === row && s.col === col);
      if (si >= 0) return { gi, si, view: views[gi] };
    }
    return null;
  }

  private selection(): { sheet: number; rect: Rect } {
    const state = this.store.getState();
    return { sheet: state.activeSheet, rect: selectionRect(state.selection) };
  }

  /** The group holding the selection's anchor, else the first one with a sparkline in the selection. */
  active(): number | null {
    const { sheet, rect } = this.selection();
    const anchor = this.store.getState().selection.anchor;
    const hit = this.at(sheet, anchor.row, anchor.col);
    if (hit) return hit.gi;
    return groupsIn(this.groups(sheet), rect)[0] ?? null;
  }

  /** The groups with a sparkline inside the selection. */
  selected(): number[] {
    const { sheet, rect } = this.selection();
    return groupsIn(this.groups(sheet), rect);
  }

  set(sheet: number, groups: SparklineGroup[]): Promise<boolean> {
    return this.store.applyChecked({ type: 'setSparklineGroups', sheet, groups });
  }

  /** A whole-list edit over the selection; an edit that changes nothing sends nothing. */
  async edit(change: (groups: Group[], rect: Rect) => SparklineGroup[]): Promise<boolean> {
    const { sheet, rect } = this.selection();
    const groups = this.groups(sheet);
    const next = change(groups, rect);
    if (JSON.stringify(next) === JSON.stringify(groups)) return false;
    return this.set(sheet, next);
  }

  group(): Promise<boolean> {
    return this.edit((groups, rect) => groupTogether(groups, rect, this.active() ?? undefined));
  }

  ungroup(): Promise<boolean> {
    return this.edit((groups, rect) => ungroup(groups, rect));
  }

  clear(wholeGroups: boolean): Promise<boolean> {
    return this.edit((groups, rect) => clearSparklines(groups, rect, wholeGroups));
  }

  /** Merges a patch into, or applies a function to, every touched group. */
  format(patch: Partial<Group> | ((group: Group) => Group)): Promise<boolean> {
    const change = typeof patch === 'function' ? patch : (group: Group) => ({ ...group, ...patch });
    return this.edit((groups, rect) => updateGroups(groups, rect, (group) => change(group as Group)));
  }

  /** Places new sparklines of a kind, or replaces the sparklines of the group at the index keeping its settings; answers the error's key or null. */
  async insert(kind: 'line' | 'column' | 'winLoss', dataText: string, locationText: string, groupIndex?: number): Promise<PlaceError | null> {
    const state = this.store.getState();
    const sheet = state.activeSheet;
    const name = this.store.sheetInfo(sheet)?.name ?? '';
    const placed = locateSparklines(dataText, locationText, name);
    if (typeof placed === 'string') return placed;
    const groups = this.groups(sheet);
    const base = groupIndex !== undefined ? groups[groupIndex] : undefined;
    const group: SparklineGroup = base ? { ...base, sparklines: placed } : kind === 'line' ? { sparklines: placed } : { kind, sparklines: placed };
    await this.set(sheet, placeGroup(groups, group, base ? groupIndex : undefined));
    return null;
  }

  /** Gives the active sparkline new data: a single row or column. */
  async editSingle(dataText: string): Promise<PlaceError | null> {
    const { sheet } = this.selection();
    const anchor = this.store.getState().selection.anchor;
    const hit = this.at(sheet, anchor.row, anchor.col);
    const data = parseRangeText(dataText);
    if (!hit || !data || (data.r1 > data.r0 && data.c1 > data.c0)) return 'norva.spark.err.dataInvalid';
    const name = this.store.sheetInfo(sheet)?.name ?? '';
    const plain = `${sheetPrefix(data.sheet ?? name)}${dataText.trim().replace(/^=/, '').replace(/^.*!/, '').replace(/\$/g, '')}`;
    const groups = this.groups(sheet).map((g, gi) => (gi === hit.gi ? { ...g, sparklines: g.sparklines.map((s, si) => (si === hit.si ? { ...s, data: plain } : s)) } : g));
    await this.set(sheet, groups);
    return null;
  }
}
