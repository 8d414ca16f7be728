import { LAST_COL, LAST_ROW } from '../store/types';
import type { Rect } from '../client/protocolRecords';
import { type CellPos, type MergeLookup, type Selection } from './selection';

export interface NavContext {
  isFilled(row: number, col: number): boolean;
  /** The sheet's last used row and column, -1 for an empty sheet. These must describe the whole
   * sheet, not only the part of it that the page holds. */
  usedLastRow: number;
  usedLastCol: number;
  pageRows: number;
  mergeAt?: MergeLookup;
}

export interface NavKey {
  key: string;
  shift?: boolean;
  ctrl?: boolean;
}

type Direction = { dr: number; dc: number };

const ARROWS: Record<string, Direction> = {
  ArrowUp: { dr: -1, dc: 0 },
  ArrowDown: { dr: 1, dc: 0 },
  ArrowLeft: { dr: 0, dc: -1 },
  ArrowRight: { dr: 0, dc: 1 },
};

function clampCell(row: number, col: number): CellPos {
  return { row: Math.min(LAST_ROW, Math.max(0, row)), col: Math.min(LAST_COL, Math.max(0, col)) };
}

function mergeOf(context: NavContext, cell: CellPos): Rect | null {
  return context.mergeAt?.(cell.row, cell.col) ?? null;
}

/** One step from a cell, from the far edge of its merge in the direction of travel. */
function step(context: NavContext, cell: CellPos, dir: Direction, count = 1): CellPos {
  const merge = mergeOf(context, cell);
  let row = cell.row;
  let col = cell.col;
  if (merge) {
    if (dir.dr > 0) row = merge.r1;
    if (dir.dr < 0) row = merge.r0;
    if (dir.dc > 0) col = merge.c1;
    if (dir.dc < 0) col = merge.c0;
  }
  return clampCell(row + dir.dr * count, col + dir.dc * count);
}

function outside(row: number, col: number): boolean {
  return row < 0 || row > LAST_ROW || col < 0 || col > LAST_COL;
}

/** The cell Ctrl+arrow reaches from a cell. */
export function dataEdge(context: NavContext, from: CellPos, dir: Direction): CellPos {
  const next = { row: from.row + dir.dr, col: from.col + dir.dc };
  if (outside(next.row, next.col)) return from;
  if (context.isFilled(from.row, from.col) && context.isFilled(next.row, next.col)) {
    let cell = next;
    while (!outside(cell.row + dir.dr, cell.col + dir.dc) && context.isFilled(cell.row + dir.dr, cell.col + dir.dc)) {
      cell = { row: cell.row + dir.dr, col: cell.col + dir.dc };
    }
    return cell;
  }
  let cell = from;
  for (;;) {
    const row = cell.row + dir.dr;
    const col = cell.col + dir.dc;
    if (outside(row, col)) return cell;
    if ((dir.dr > 0 && row > context.usedLastRow) || (dir.dc > 0 && col > context.usedLastCol)) {
      return dir.dr > 0 ? { row: LAST_ROW, col } : { row, col: LAST_COL };
    }
    cell = { row, col };
    if (context.isFilled(row, col)) return cell;
  }
}

function moved(context: NavContext, cell: CellPos): Selection {
  const merge = mergeOf(context, cell);
  const anchor = merge ? { row: merge.r0, col: merge.c0 } : cell;
  return { anchor, focus: anchor };
}

export function navigate(selection: Selection, input: NavKey, context: NavContext): Selection | null {
  const { key, shift = false, ctrl = false } = input;
  const arrow = ARROWS[key];
  if (arrow) {
    const from = shift ? selection.focus : selection.anchor;
    const target = ctrl ? dataEdge(context, from, arrow) : step(context, from, arrow);
    return shift ? { anchor: selection.anchor, focus: target } : moved(context, target);
  }
  switch (key) {
    case 'Tab':
      return moved(context, step(context, selection.anchor, { dr: 0, dc: shift ? -1 : 1 }));
    case 'Enter':
      return moved(context, step(context, selection.anchor, { dr: shift ? -1 : 1, dc: 0 }));
    case 'PageDown':
    case 'PageUp': {
      if (ctrl) return null;
      const rows = Math.max(1, context.pageRows);
      const dir = { dr: key === 'PageDown' ? 1 : -1, dc: 0 };
      const from = shift ? selection.focus : selection.anchor;
      const target = step(context, from, dir, rows);
      return shift ? { anchor: selection.anchor, focus: target } : moved(context, target);
    }
    case 'Home':
    case 'End': {
      const from = shift ? selection.focus : selection.anchor;
      let target: CellPos;
      if (key === 'Home') target = ctrl ? { row: 0, col: 0 } : { row: from.row, col: 0 };
      else
        target = ctrl
          ? { row: Math.max(0, context.usedLastRow), col: Math.max(0, context.usedLastCol) }
          : { row: from.row, col: Math.max(0, context.usedLastCol) };
      return shift ? { anchor: selection.anchor, focus: target } : moved(context, target);
    }
    case 'a':
    case 'A': {
      if (!ctrl) return null;
      if (context.usedLastRow < 0 || context.usedLastCol < 0) {
        return { anchor: { row: 0, col: 0 }, focus: { row: LAST_ROW, col: LAST_COL } };
      }
      return { anchor: { row: 0, col: 0 }, focus: { row: context.usedLastRow, col: context.usedLastCol } };
    }
    default:
      return null;
  }
}

/** Whether a key needs the whole sheet's used extent and contents (not only what the page holds). */
export function needsSheetExtent(input: NavKey): boolean {
  if (input.ctrl && (input.key in ARROWS || input.key === 'End' || input.key === 'a' || input.key === 'A')) return true;
  return input.key === 'End';
}
