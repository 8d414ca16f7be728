// The drop-down a cell offers, opened by its button or by Alt+ArrowDown: a filter header's
// filter menu, else a list validation's in-cell list.
import type { AppStore } from '../store/appStore';
import { autoFilterOf } from '../store/sortFilterOps';

/** Opens the cell's drop-down at a client point; false when the cell has none. */
export function openCellDropdown(store: AppStore, row: number, col: number, at: { x: number; y: number }): boolean {
  const filter = autoFilterOf(store);
  if (filter && row === filter.r0 && col >= filter.c0 && col <= filter.c1) {
    store.openDialog({ kind: 'filterMenu', col, x: Math.round(at.x), y: Math.round(at.y) });
    return true;
  }
  return store.hooks.openValidationList?.() ?? false;
}
