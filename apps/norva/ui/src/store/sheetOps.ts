import { translate } from '../i18n/i18n';
import type { BlockReads, DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import type { NorvaCommand } from './types';
import type { Color, SheetInfo } from '../client/protocolRecords';

/** What a sheet operation may touch of the page. */
type SheetOpsHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace;

/** "Sheet" and the smallest number from the sheet count + 1 whose name is free (without regard to case). */
export function nextSheetName(sheets: SheetInfo[]): string {
  const taken = new Set(sheets.map((s) => s.name.toLowerCase()));
  for (let n = sheets.length + 1; ; n++) if (!taken.has(`sheet${n}`)) return `Sheet${n}`;
}

/** A copy's name: the name without a trailing " (n)", then " (k)" with the smallest free k from 2. */
export function duplicateName(sheets: SheetInfo[], name: string): string {
  const base = name.replace(/ \(\d+\)$/, '');
  const taken = new Set(sheets.map((s) => s.name.toLowerCase()));
  for (let k = 2; ; k++) if (!taken.has(`${base} (${k})`.toLowerCase())) return `${base} (${k})`;
}

/**
 * The index in the full sheet list that a dragged tab moves to when dropped before or after a
 * target tab: after the last visible tab is the end of the list; one less when the target lies
 * after the dragged sheet.
 */
export function dropIndex(sheets: SheetInfo[], dragged: number, target: number, after: boolean): number {
  const from = sheets.findIndex((s) => s.id === dragged);
  const visible = sheets.filter((s) => !s.hidden);
  const lastVisible = visible[visible.length - 1]?.id;
  let to = after && target === lastVisible ? sheets.length : sheets.findIndex((s) => s.id === target) + (after ? 1 : 0);
  if (to > from) to -= 1;
  return Math.max(0, Math.min(sheets.length - 1, to));
}

/** The neighbour index a sheet moves to one visible place left or right, or null at the end of the tabs. */
export function stepIndex(sheets: SheetInfo[], sheet: number, step: -1 | 1): number | null {
  const from = sheets.findIndex((s) => s.id === sheet);
  for (let at = from + step; at >= 0 && at < sheets.length; at += step) if (!sheets[at].hidden) return at;
  return null;
}

function sheetsOf(store: SheetOpsHost): SheetInfo[] {
  return store.getState().info?.sheets ?? [];
}

/** Sends a command that adds a sheet, then shows the first sheet the reply's list has that was not there before. */
async function applyShowingNew(store: SheetOpsHost, command: NorvaCommand): Promise<void> {
  const before = new Set(sheetsOf(store).map((s) => s.id));
  if (!(await store.applyChecked(command))) return;
  const added = sheetsOf(store).find((s) => !before.has(s.id));
  if (added) store.setActiveSheet(added.id);
}

export function addSheet(store: SheetOpsHost, index?: number): Promise<void> {
  const name = nextSheetName(sheetsOf(store));
  return applyShowingNew(store, index === undefined ? { type: 'addSheet', name } : { type: 'addSheet', name, index });
}

/** A new sheet at this sheet's tab position, so that it comes before it. */
export function insertSheet(store: SheetOpsHost, sheet: number): Promise<void> {
  return addSheet(store, sheetsOf(store).findIndex((s) => s.id === sheet));
}

export function duplicateSheet(store: SheetOpsHost, sheet: SheetInfo): Promise<void> {
  return applyShowingNew(store, { type: 'duplicateSheet', sheet: sheet.id, name: duplicateName(sheetsOf(store), sheet.name) });
}

/** Refuses to leave a workbook without a sheet or without a visible sheet; true when refused. */
function refuseLastSheet(store: SheetOpsHost, sheet: number): boolean {
  const sheets = sheetsOf(store);
  if (sheets.length <= 1) {
    store.pushError(new Error(translate('norva.lastSheet')));
    return true;
  }
  const visible = sheets.filter((s) => !s.hidden);
  if (visible.length === 1 && visible[0].id === sheet) {
    store.pushError(new Error(translate('norva.lastVisibleSheet')));
    return true;
  }
  return false;
}

/** Deletes a sheet; unless confirmed, a sheet that holds data asks first. */
export async function deleteSheet(store: SheetOpsHost, sheet: number, confirmed = false): Promise<void> {
  if (refuseLastSheet(store, sheet)) return;
  if (!confirmed) {
    let used: [number, number] | null;
    try {
      used = await store.client.usedRange(sheet);
    } catch (error) {
      store.pushError(error);
      return;
    }
    if (used !== null) {
      store.openDialog({ kind: 'deleteSheet', sheet, name: store.sheetInfo(sheet)?.name ?? '' });
      return;
    }
  }
  await store.apply({ type: 'deleteSheet', sheet });
}

/** The position a move or copy goes before, as the full-list index of the chosen sheet, or the end. */
export function moveCopyPosition(sheets: SheetInfo[], before: number | null): number {
  const at = before === null ? -1 : sheets.findIndex((s) => s.id === before);
  return at < 0 ? sheets.length : at;
}

/**
 * Moves or copies a sheet before a position in the full sheet list (after the last tab when none):
 * a copy lands at the position; a move past its own place takes the place one less.
 */
export async function moveOrCopy(store: SheetOpsHost, sheet: number, position: number | null, copy: boolean): Promise<void> {
  const sheets = sheetsOf(store);
  const at = Math.max(0, Math.min(sheets.length, position ?? sheets.length));
  const info = store.sheetInfo(sheet);
  if (!info) return;
  if (copy) {
    await applyShowingNew(store, { type: 'duplicateSheet', sheet, name: duplicateName(sheets, info.name), index: at });
    return;
  }
  const from = sheets.findIndex((s) => s.id === sheet);
  await moveSheet(store, sheet, at > from ? at - 1 : at);
}

/** Sets a sheet's tab colour; none clears it. */
export async function setTabColor(store: SheetOpsHost, sheet: number, color: Color | null): Promise<void> {
  await store.apply({ type: 'setSheetTabColor', sheet, color });
}

/** Shows hidden sheets again, several as one step. */
export async function unhideSheets(store: SheetOpsHost, sheets: number[]): Promise<void> {
  await store.applyAll(sheets.map((sheet) => ({ type: 'setSheetHidden', sheet, hidden: false })));
}

export async function hideSheet(store: SheetOpsHost, sheet: number): Promise<void> {
  if (store.sheetInfo(sheet)?.hidden || refuseLastSheet(store, sheet)) return;
  await store.apply({ type: 'setSheetHidden', sheet, hidden: true });
}

/** Renames with the trimmed name; nothing when it is empty or unchanged. */
export async function renameSheet(store: SheetOpsHost, sheet: number, name: string): Promise<void> {
  const trimmed = name.trim();
  if (trimmed === '' || trimmed === store.sheetInfo(sheet)?.name) return;
  await store.apply({ type: 'renameSheet', sheet, name: trimmed });
}

/** Moves to an index clamped to the list; nothing when it stays where it is. */
export async function moveSheet(store: SheetOpsHost, sheet: number, index: number): Promise<void> {
  const sheets = sheetsOf(store);
  const to = Math.max(0, Math.min(sheets.length - 1, index));
  if (sheets.findIndex((s) => s.id === sheet) === to) return;
  await store.apply({ type: 'moveSheet', sheet, index: to });
}
