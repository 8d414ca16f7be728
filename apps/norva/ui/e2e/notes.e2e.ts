import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage } from './painted';
import { COL_HEADER, COL_PX, ready, ROW_HEADER, ROW_PX } from './gridInput';

const pages = usePageServer();

const note = (row: number, col: number, text: string, author?: string) => ({ type: 'setNote', sheet: 0, row, col, text: [{ text }], author });

/** Rests the pointer on the middle of a cell of the default grid. */
async function pointAt(page: Page, row: number, col: number): Promise<void> {
  const bounds = (await page.getByTestId('grid').boundingBox())!;
  await page.mouse.move(bounds.x + ROW_HEADER + col * COL_PX + COL_PX / 2, bounds.y + COL_HEADER + row * ROW_PX + ROW_PX / 2, { steps: 4 });
}

const noteStatus = async (page: Page) => ((await page.getByTestId('note-status').count()) ? page.getByTestId('note-status').textContent() : null);

describe('the status bar over noted cells', () => {
  it('names the note under the resting pointer and its author, and clears on a cell without one and off the grid', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await applyInPage(page, note(0, 1, 'Check the total', 'Ann'))).toBe(true);
      expect(await applyInPage(page, note(3, 2, 'No author given'))).toBe(true);

      await pointAt(page, 0, 1);
      await expect.poll(() => noteStatus(page)).toBe('Cell B1 note by Ann');
      await pointAt(page, 3, 2);
      await expect.poll(() => noteStatus(page)).toBe('Cell C4 note by Unknown author');
      await pointAt(page, 5, 5);
      await expect.poll(() => noteStatus(page)).toBeNull();

      await pointAt(page, 0, 1);
      await expect.poll(() => noteStatus(page)).toBe('Cell B1 note by Ann');
      const bounds = (await page.getByTestId('grid').boundingBox())!;
      await page.mouse.move(bounds.x + bounds.width / 2, bounds.y + bounds.height + 40);
      await expect.poll(() => noteStatus(page)).toBeNull();
    });
  });
});
