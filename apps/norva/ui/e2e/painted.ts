/**
 * Reading what the grid painted, and editing the document as the page does: the grid publishes
 * the operations of its last frame on the window (canvas coordinates), and the page offers one
 * entry point that sends a command through its own store.
 */
import type { Page } from 'playwright-core';
import type { PaintRecord } from '../src/ui/GridView';

export type PaintedText = PaintRecord['texts'][number];

/** Waits two frames, so that a paint scheduled by the last change has run. */
export async function settled(page: Page): Promise<void> {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

export async function painted(page: Page): Promise<PaintRecord> {
  await settled(page);
  return page.evaluate(() => window.__norvaPaint ?? { texts: [], fills: [], lines: [] });
}

/** The texts the grid painted, keyed by "row,col" (0-based). */
export async function paintedTexts(page: Page): Promise<Record<string, string>> {
  const texts: Record<string, string> = {};
  for (const op of (await painted(page)).texts) texts[`${op.row},${op.col}`] = op.text;
  return texts;
}

export async function paintedText(page: Page, row: number, col: number): Promise<PaintedText | undefined> {
  return (await painted(page)).texts.find((op) => op.row === row && op.col === col);
}

/** One command sent by the page's store, as its own edits go (through the session and the shell). */
export async function applyInPage(page: Page, command: Record<string, unknown>): Promise<boolean> {
  return page.evaluate((body) => window.__norvaApply!(body as { type: string }), command);
}

export const setInput = (sheet: number, row: number, col: number, input: string) => ({ type: 'setInput', sheet, row, col, input });

/** The grid's scrolling element scrolled to a place, then one painted frame. */
export async function scrollGrid(page: Page, top: number, left = 0): Promise<void> {
  await page.getByTestId('grid').evaluate((element, [y, x]) => element.scrollTo(x, y), [top, left] as const);
  await settled(page);
}

/** Undo as the page's own undo goes. */
export async function undoInPage(page: Page): Promise<void> {
  await page.evaluate(() => window.__norvaUndo!());
}
