// Circle Invalid Data: red circles around the cells whose values fail their validation. The core
// finds them; after each accepted change only the circles it still reports stay, none are added.
import type { DialogFace, DocumentFace, StateFace } from './faces';

/** What circling invalid data may touch of the page. */
type CirclesHost = StateFace & DocumentFace & DialogFace;

export async function circleInvalidData(store: CirclesHost): Promise<void> {
  const sheet = store.getState().activeSheet;
  try {
    const cells = await store.client.invalidCells(sheet);
    store.set({ circles: cells.length ? { sheet, cells } : null });
  } catch (error) {
    store.pushError(error);
  }
}

export function clearValidationCircles(store: CirclesHost): void {
  if (store.getState().circles) store.set({ circles: null });
}

/** Keeps the circles whose top-left cell is still invalid; a circle set replaced meanwhile wins. */
export async function refreshCircles(store: CirclesHost): Promise<void> {
  const circles = store.getState().circles;
  if (!circles) return;
  let invalid: Set<string>;
  try {
    invalid = new Set((await store.client.invalidCells(circles.sheet)).map((cell) => `${cell.r0},${cell.c0}`));
  } catch {
    // The circled sheet is gone.
    invalid = new Set();
  }
  if (store.getState().circles !== circles) return;
  const kept = circles.cells.filter((cell) => invalid.has(`${cell.r0},${cell.c0}`));
  if (kept.length !== circles.cells.length) store.set({ circles: kept.length ? { sheet: circles.sheet, cells: kept } : null });
}
