// Data › Outline › Show Detail and Hide Detail: the summary row of the group around the active row.
import type { BlockReads, DocumentFace, SelectionFace, StateFace } from './faces';

/** What showing and hiding outline detail may touch of the page. */
type OutlineHost = StateFace & DocumentFace & BlockReads & SelectionFace;

const LAST_DETAIL_ROW = 1_048_574;

/** From the active row towards the summaries, past the rows of its level, unless the next row opens a deeper group. */
export function detailIndex(levelOf: (row: number) => number, row: number, summaryBelow: boolean): number {
  const step = summaryBelow ? 1 : -1;
  const start = levelOf(row);
  if (levelOf(row + step) > start) return row;
  let at = row;
  while (at >= 0 && at <= LAST_DETAIL_ROW && levelOf(at) >= start && levelOf(at) > 0) at += step;
  return at;
}

export async function setDetailShown(store: OutlineHost, shown: boolean): Promise<void> {
  const sheet = store.getState().activeSheet;
  const rows = store.cache(sheet).rows;
  const props = (store.sheetInfo(sheet)?.outline ?? {}) as { summaryBelow?: boolean };
  const index = detailIndex((row) => rows.get(row)?.outlineLevel ?? 0, store.activeAnchor().row, props.summaryBelow !== false);
  if (index < 0) return;
  await store.apply({ type: 'setOutlineCollapsed', sheet, axis: 'rows', index, collapsed: !shown });
}
