import { normalizeSelection } from '../grid/selection';
import type { BlockReads, DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import type { NorvaCommand } from './types';
import type { Rect } from '../client/protocolRecords';

/** What merging may touch of the page. */
type MergeHost = StateFace & DocumentFace & Pick<BlockReads, 'merges'> & SelectionFace & DialogFace;

export type MergeKind = 'across' | 'center' | 'cells';

/** Merge across covers at most this many rows of a selection. */
export const MERGE_ACROSS_ROWS = 10_000;

/** The areas a merge of a range makes: one per row across, else the range; none when nothing would merge. */
export function mergeAreas(kind: MergeKind, rect: Rect): Rect[] {
  if (kind === 'across') {
    if (rect.c0 === rect.c1) return [];
    const last = Math.min(rect.r1, rect.r0 + MERGE_ACROSS_ROWS - 1);
    const areas: Rect[] = [];
    for (let row = rect.r0; row <= last; row++) areas.push({ r0: row, c0: rect.c0, r1: row, c1: rect.c1 });
    return areas;
  }
  return rect.r0 === rect.r1 && rect.c0 === rect.c1 ? [] : [rect];
}

export function mergeCommands(sheet: number, kind: MergeKind, rect: Rect, areas: Rect[]): NorvaCommand[] {
  const commands: NorvaCommand[] = areas.map((area) => ({ type: 'mergeCells', sheet, ...area }));
  if (kind === 'center') commands.push({ type: 'applyStyle', sheet, ...rect, patch: { alignment: { horizontal: 'center' } } });
  return commands;
}

/** Merges the selection; unless confirmed, a merge that would discard values asks first ("mergeConfirm"). */
export async function mergeSelection(store: MergeHost, kind: MergeKind, confirmed = false): Promise<void> {
  const sheet = store.getState().activeSheet;
  const rect = await store.selectionRange();
  const areas = mergeAreas(kind, rect);
  if (areas.length === 0) return;
  if (!confirmed) {
    // The core counts the cells with input in one request, whatever the page holds; when it
    // cannot tell, the merge asks.
    const across = kind === 'across';
    const covered = { ...rect, r1: areas[areas.length - 1].r1 };
    const loss = await store.client.mergeLoss(sheet, covered).catch(() => null);
    if (!loss || (across ? loss.row : loss.whole)) {
      store.openDialog({ kind: 'mergeConfirm', merge: kind });
      return;
    }
  }
  if (!(await store.applyAll(mergeCommands(sheet, kind, rect, areas)))) return;
  if (store.getState().activeSheet === sheet) store.select(normalizeSelection(store.getState().selection, store.merges(sheet)));
}
