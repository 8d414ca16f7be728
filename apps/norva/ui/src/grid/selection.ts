import { LAST_COL, LAST_ROW } from '../store/types';
import type { Rect } from '../client/protocolRecords';

export interface CellPos {
  row: number;
  col: number;
}

export interface Selection {
  anchor: CellPos;
  focus: CellPos;
  range?: Rect;
  areas?: Rect[];
}

export const SELECTION_A1: Selection = { anchor: { row: 0, col: 0 }, focus: { row: 0, col: 0 } };

export function spanRect(a: CellPos, b: CellPos): Rect {
  return {
    r0: Math.min(a.row, b.row),
    c0: Math.min(a.col, b.col),
    r1: Math.max(a.row, b.row),
    c1: Math.max(a.col, b.col),
  };
}

export function selectionRect(selection: Selection): Rect {
  return selection.range ?? spanRect(selection.anchor, selection.focus);
}

export function rectCells(rect: Rect): number {
  return (rect.r1 - rect.r0 + 1) * (rect.c1 - rect.c0 + 1);
}

export function isWholeRows(rect: Rect): boolean {
  return rect.c0 === 0 && rect.c1 === LAST_COL;
}

export function isWholeCols(rect: Rect): boolean {
  return rect.r0 === 0 && rect.r1 === LAST_ROW;
}

export function intersects(a: Rect, b: Rect): boolean {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

export function contains(outer: Rect, inner: Rect): boolean {
  return outer.r0 <= inner.r0 && outer.c0 <= inner.c0 && outer.r1 >= inner.r1 && outer.c1 >= inner.c1;
}

export function sameRect(a: Rect, b: Rect): boolean {
  return a.r0 === b.r0 && a.c0 === b.c0 && a.r1 === b.r1 && a.c1 === b.c1;
}

export function union(a: Rect, b: Rect): Rect {
  return { r0: Math.min(a.r0, b.r0), c0: Math.min(a.c0, b.c0), r1: Math.max(a.r1, b.r1), c1: Math.max(a.c1, b.c1) };
}

export function mergeAt(merges: Rect[], row: number, col: number): Rect | null {
  for (const merge of merges) {
    if (row >= merge.r0 && row <= merge.r1 && col >= merge.c0 && col <= merge.c1) return merge;
  }
  return null;
}

export type MergeLookup = (row: number, col: number) => Rect | null;

export function mergeLookup(merges: Rect[]): MergeLookup | undefined {
  if (merges.length === 0) return undefined;
  return (row, col) => mergeAt(merges, row, col);
}

export function mergeTopLeft(merges: Rect[], cell: CellPos): CellPos {
  const merge = mergeAt(merges, cell.row, cell.col);
  return merge ? { row: merge.r0, col: merge.c0 } : cell;
}

export function expandToMerges(rect: Rect, merges: Rect[]): Rect {
  let result = rect;
  for (let changed = true; changed; ) {
    changed = false;
    for (const merge of merges) {
      if (intersects(merge, result) && !contains(result, merge)) {
        result = union(result, merge);
        changed = true;
      }
    }
  }
  return result;
}

export function firstPartialMerge(rect: Rect, merges: Rect[]): Rect | null {
  return merges.find((merge) => intersects(merge, rect) && !contains(rect, merge)) ?? null;
}

export function normalizeSelection(selection: Selection, merges: Rect[]): Selection {
  if (merges.length === 0) return { anchor: selection.anchor, focus: selection.focus, areas: selection.areas };
  const anchor = mergeTopLeft(merges, selection.anchor);
  let rect = spanRect(anchor, selection.focus);
  const anchorMerge = mergeAt(merges, anchor.row, anchor.col);
  if (anchorMerge) rect = union(rect, anchorMerge);
  rect = expandToMerges(rect, merges);
  const corners: [CellPos, CellPos][] = [
    [{ row: rect.r0, col: rect.c0 }, { row: rect.r1, col: rect.c1 }],
    [{ row: rect.r0, col: rect.c1 }, { row: rect.r1, col: rect.c0 }],
    [{ row: rect.r1, col: rect.c0 }, { row: rect.r0, col: rect.c1 }],
    [{ row: rect.r1, col: rect.c1 }, { row: rect.r0, col: rect.c0 }],
  ];
  for (const [corner, opposite] of corners) {
    if (corner.row === anchor.row && corner.col === anchor.col) {
      return { anchor, focus: opposite, areas: selection.areas };
    }
  }
  return { anchor, focus: selection.focus, range: rect, areas: selection.areas };
}

export function isSingleCellOrMerge(rect: Rect, merges: Rect[]): boolean {
  if (rect.r0 === rect.r1 && rect.c0 === rect.c1) return true;
  return merges.some((merge) => sameRect(merge, rect));
}

export function replaceMerges(merges: Rect[], rect: Rect, added: Rect[]): Rect[] {
  const kept = merges.filter((merge) => !intersects(merge, rect));
  const result: Rect[] = [];
  for (const merge of [...kept, ...added]) {
    if (!result.some((other) => sameRect(other, merge))) result.push({ ...merge });
  }
  return result.sort((a, b) => a.r0 - b.r0 || a.c0 - b.c0);
}
