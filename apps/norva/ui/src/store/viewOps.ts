// Freezing and splitting panes: what the View tab sends, given the view and where the grid is scrolled.
import type { SplitPatch } from '../grid/panes';
import type { BlockReads, DocumentFace, SelectionFace, StateFace } from './faces';
import type { CellPos } from '../grid/selection';
import type { NorvaCommand } from './types';
import type { SheetView } from '../client/protocolRecords';

/** What freezing and splitting may touch of the page. */
type ViewHost = StateFace & DocumentFace & BlockReads & SelectionFace;

export type FreezeKind = 'selection' | 'topRow' | 'firstCol' | 'none';

/** The top row and left column of the frozen block: kept while frozen, else the scrolling pane's first. */
export interface FreezeOrigin {
  topRow: number;
  leftCol: number;
}

/** The `setFreeze` a freeze choice sends, or null when the frozen block would stay as it is. */
export function freezeCommand(sheet: number, view: SheetView, origin: FreezeOrigin, active: CellPos, kind: FreezeKind): NorvaCommand | null {
  const { topRow, leftCol } = origin;
  const [rows, cols] =
    kind === 'selection' ? [Math.max(0, active.row - topRow), Math.max(0, active.col - leftCol)] : kind === 'topRow' ? [1, 0] : kind === 'firstCol' ? [0, 1] : [0, 0];
  const same =
    rows === view.frozenRows && cols === view.frozenCols && (rows === 0 || topRow === (view.topRow ?? 0)) && (cols === 0 || leftCol === (view.leftCol ?? 0));
  return same ? null : { type: 'setFreeze', sheet, rows, cols, topRow, leftCol };
}

/** Split on: the grid's split at its position, unfreezing first in the same step; split off: both bars removed. */
export function splitCommand(sheet: number, view: SheetView, splitHere: (() => SplitPatch) | undefined): NorvaCommand | null {
  if ((view.splitX ?? 0) > 0 || (view.splitY ?? 0) > 0) return { type: 'setSheetView', sheet, patch: { splitX: 0, splitY: 0 } };
  if (!splitHere) return null;
  const patch = splitHere();
  const split: NorvaCommand = { type: 'setSheetView', sheet, patch };
  if (view.frozenRows === 0 && view.frozenCols === 0) return split;
  return { type: 'compound', commands: [{ type: 'setFreeze', sheet, rows: 0, cols: 0, topRow: patch.topRow, leftCol: patch.leftCol }, split] };
}

function origin(store: ViewHost, sheet: number): FreezeOrigin {
  const view = store.sheetView(sheet);
  const shown = store.hooks.viewport?.();
  return shown && shown.sheet === sheet ? { topRow: shown.topRow, leftCol: shown.leftCol } : { topRow: view.topRow ?? 0, leftCol: view.leftCol ?? 0 };
}

export async function freezePanes(store: ViewHost, kind: FreezeKind): Promise<void> {
  const sheet = store.getState().activeSheet;
  const command = freezeCommand(sheet, store.sheetView(sheet), origin(store, sheet), store.activeAnchor(), kind);
  if (command) await store.apply(command);
}

export async function toggleSplit(store: ViewHost): Promise<void> {
  const sheet = store.getState().activeSheet;
  const command = splitCommand(sheet, store.sheetView(sheet), store.hooks.splitHere);
  if (command) await store.apply(command);
}
