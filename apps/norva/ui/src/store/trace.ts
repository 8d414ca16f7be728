// Trace arrows to precedents and dependents: the traced cells, the arrows the core's answers give,
// and the traced cells moved by inserted and deleted rows and columns, then asked again.
import { translate } from '../i18n/i18n';
import type { DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import { patchChangesCells } from './blockCache';
import type { Patch, Rect } from '../client/protocolRecords';

/** What tracing precedents and dependents may touch of the page. */
type TraceHost = StateFace & DocumentFace & SelectionFace & DialogFace;

export type TraceKind = 'precedents' | 'dependents';

export interface TraceOrigin {
  kind: TraceKind;
  sheet: number;
  cell: { row: number; col: number };
}

export interface TraceArrow {
  /** The sheet the arrow is drawn on. */
  sheet: number;
  from: Rect;
  to: { row: number; col: number };
  /** It leads to or from another sheet. */
  external: boolean;
  kind: TraceKind;
}

type SheetRange = Rect & { sheet: number };

/** The arrows of one traced cell from the core's ranges. */
export function arrowsOf(origin: TraceOrigin, ranges: SheetRange[]): TraceArrow[] {
  const { sheet, cell, kind } = origin;
  const arrows: TraceArrow[] = [];
  for (const range of ranges) {
    const rect = { r0: range.r0, c0: range.c0, r1: range.r1, c1: range.c1 };
    if (kind === 'precedents') {
      const self = range.sheet === sheet && rect.r0 === cell.row && rect.r1 === cell.row && rect.c0 === cell.col && rect.c1 === cell.col;
      if (!self) arrows.push({ sheet, from: rect, to: cell, external: range.sheet !== sheet, kind });
    } else {
      const from = { r0: cell.row, c0: cell.col, r1: cell.row, c1: cell.col };
      arrows.push({ sheet: range.sheet, from, to: { row: rect.r0, col: rect.c0 }, external: range.sheet !== sheet, kind });
    }
  }
  return arrows;
}

const arrowKey = (a: TraceArrow) => `${a.sheet}:${a.kind}:${a.external}:${a.from.r0},${a.from.c0},${a.from.r1},${a.from.c1}:${a.to.row},${a.to.col}`;

/** Arrows merged without repeats, the first of equal ones kept. */
export function mergeArrows(arrows: TraceArrow[], more: TraceArrow[]): TraceArrow[] {
  const seen = new Set(arrows.map(arrowKey));
  const merged = [...arrows];
  for (const arrow of more) {
    const key = arrowKey(arrow);
    if (!seen.has(key)) {
      seen.add(key);
      merged.push(arrow);
    }
  }
  return merged;
}

/** A traced cell after the structural changes of a patch; null once its row or column is deleted. */
export function moveOrigin(origin: TraceOrigin, changes: Patch['structural']): TraceOrigin | null {
  let { row, col } = origin.cell;
  for (const change of changes) {
    if (change.sheet !== origin.sheet) continue;
    const end = change.at + change.count;
    if (change.kind === 'insertRows' && change.at <= row) row += change.count;
    else if (change.kind === 'insertCols' && change.at <= col) col += change.count;
    else if (change.kind === 'deleteRows') {
      if (row >= change.at && row < end) return null;
      if (row >= end) row -= change.count;
    } else if (change.kind === 'deleteCols') {
      if (col >= change.at && col < end) return null;
      if (col >= end) col -= change.count;
    }
  }
  return { ...origin, cell: { row, col } };
}

export class TraceController {
  origins: TraceOrigin[] = [];
  arrows: TraceArrow[] = [];
  private refreshing: Promise<void> | null = null;
  private again = false;

  constructor(private readonly store: TraceHost) {}

  private ask(origin: TraceOrigin): Promise<SheetRange[]> {
    const client = this.store.client;
    const { sheet, cell } = origin;
    const found = origin.kind === 'precedents' ? client.precedents(sheet, cell.row, cell.col) : client.dependents(sheet, cell.row, cell.col);
    return found as Promise<SheetRange[]>;
  }

  async trace(kind: TraceKind): Promise<void> {
    const { row, col } = this.store.activeAnchor();
    const origin: TraceOrigin = { kind, sheet: this.store.getState().activeSheet, cell: { row, col } };
    let ranges: SheetRange[];
    try {
      ranges = await this.ask(origin);
    } catch (error) {
      this.store.pushError(error);
      return;
    }
    const arrows = arrowsOf(origin, ranges);
    if (arrows.length === 0) {
      this.store.pushInfo(translate(kind === 'precedents' ? 'norva.audit.noPrecedents' : 'norva.audit.noDependents'));
      return;
    }
    if (!this.origins.some((o) => o.kind === kind && o.sheet === origin.sheet && o.cell.row === row && o.cell.col === col)) this.origins.push(origin);
    this.arrows = mergeArrows(this.arrows, arrows);
    this.store.bump();
  }

  /** A new document starts without arrows. */
  reset(): void {
    this.origins = [];
    this.arrows = [];
  }

  /** Remove Arrows, or only those of one kind. */
  clear(kind?: TraceKind): void {
    this.origins = kind ? this.origins.filter((o) => o.kind !== kind) : [];
    this.arrows = kind ? this.arrows.filter((a) => a.kind !== kind) : [];
    this.store.bump();
  }

  on(sheet: number): TraceArrow[] {
    return this.arrows.filter((arrow) => arrow.sheet === sheet);
  }

  /** Follows a patch: moved origins, vanished sheets dropped, then every origin asked again. */
  onPatch(patch: Patch): void {
    if (this.origins.length === 0) return;
    if (!patchChangesCells(patch) && patch.structural.length === 0 && !patch.sheets) return;
    const sheets = patch.sheets ? new Set(patch.sheets.map((s) => s.id)) : null;
    this.origins = this.origins
      .map((origin) => moveOrigin(origin, patch.structural))
      .filter((origin): origin is TraceOrigin => origin !== null && (!sheets || sheets.has(origin.sheet)));
    void this.refresh();
  }

  /** One refresh at a time; one asked for while another runs follows it. */
  async refresh(): Promise<void> {
    if (this.refreshing) {
      this.again = true;
      return this.refreshing;
    }
    this.refreshing = (async () => {
      do {
        this.again = false;
        const origins = [...this.origins];
        const answers = await Promise.all(origins.map((origin) => this.ask(origin).catch(() => [] as SheetRange[])));
        let arrows: TraceArrow[] = [];
        origins.forEach((origin, at) => (arrows = mergeArrows(arrows, arrowsOf(origin, answers[at]))));
        this.arrows = arrows;
        this.store.bump();
      } while (this.again);
    })();
    try {
      await this.refreshing;
    } finally {
      this.refreshing = null;
    }
  }
}
