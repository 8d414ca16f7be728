// Which changes of the store repaint the grid's canvases, and when.
import type { StoreState } from '../store/faces';

/** The change from `before` to `now` is text typed into the same open edit, outside a formula, and nothing else the grid reads. */
export function typedOnly(before: StoreState, now: StoreState): boolean {
  const [was, is] = [before.edit, now.edit];
  if (!was || !is || was.sheet !== is.sheet || was.cell.row !== is.cell.row || was.cell.col !== is.cell.col) return false;
  if (was.text.startsWith('=') || is.text.startsWith('=')) return false;
  for (const key of Object.keys(now) as (keyof StoreState)[]) {
    if (key !== 'edit' && key !== 'caretPending' && before[key] !== now[key]) return false;
  }
  return true;
}

/**
 * Schedules a repaint for each change of the store, but none for a key typed into an open edit:
 * the editor covers the cell, and only a formula's references are framed on the grid. An edit that
 * opens repaints a frame later, so the frame that shows the typed key in the editor is not also the
 * one that redraws every cell. The unsubscribe.
 */
export function subscribeRepaints(store: { getState(): StoreState; subscribe(listener: () => void): () => void }, schedule: () => void): () => void {
  let last = store.getState();
  let deferred: number | null = null;
  const unsubscribe = store.subscribe(() => {
    const [before, now] = [last, store.getState()];
    last = now;
    if (typedOnly(before, now)) return;
    if (before.edit || !now.edit) schedule();
    else if (deferred === null) {
      deferred = requestAnimationFrame(() => {
        deferred = null;
        schedule();
      });
    }
  });
  return () => {
    if (deferred !== null) cancelAnimationFrame(deferred);
    unsubscribe();
  };
}
