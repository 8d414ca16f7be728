/** Acting on the default grid as a user does: its measures, clicks on cells and the wait for its first paint. */
import type { Page } from 'playwright-core';
import { expect } from 'vitest';

export const TOUCH_SCREEN = { viewport: { width: 800, height: 760 }, hasTouch: true, isMobile: false };
export const ROW_HEADER = 46;
export const COL_HEADER = 22;
export const COL_PX = 64;
export const ROW_PX = 20;

/** Clicks the middle of a cell of the default grid (no zoom, nothing scrolled). */
export async function clickCell(page: Page, row: number, col: number, modifiers: ('Shift' | 'Control')[] = []): Promise<void> {
  await page.getByTestId('grid').click({ position: { x: ROW_HEADER + col * COL_PX + COL_PX / 2, y: COL_HEADER + row * ROW_PX + ROW_PX / 2 }, modifiers });
}

/** The grid is shown and has painted once. */
export async function ready(page: Page): Promise<void> {
  await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
  await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
}

/** Opens a ribbon group that the window's width shows collapsed into its button, as a user must before using its commands. */
export async function openRibbonGroup(page: Page, group: string): Promise<void> {
  const collapsed = page.locator(`[data-ribbon-group="${group}"][data-collapsed] > button`);
  if (await collapsed.count()) await collapsed.click();
}
