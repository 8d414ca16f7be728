import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { painted, paintedTexts, settled } from './painted';

const pages = usePageServer();

const ROW_HEADER = 46;
const COL_HEADER = 22;
const COL_PX = 64;
const ROW_PX = 20;

/** Clicks the middle of a cell of the default grid (no zoom, nothing scrolled). */
async function clickCell(page: Page, row: number, col: number, modifiers: ('Shift' | 'Control')[] = []): Promise<void> {
  await page.getByTestId('grid').click({ position: { x: ROW_HEADER + col * COL_PX + COL_PX / 2, y: COL_HEADER + row * ROW_PX + ROW_PX / 2 }, modifiers });
}

const address = (page: Page) => page.getByTestId('cell-address').inputValue();
const editorText = (page: Page) => page.getByTestId('cell-editor').inputValue();
const textAt = async (page: Page, cell: string) => (await paintedTexts(page))[cell];

async function ready(page: Page): Promise<void> {
  await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
  await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
}

describe('typing into cells', () => {
  it('commits typed numbers and formulas, moves with Enter and Tab, completes functions and undoes', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await clickCell(page, 1, 1);
      expect(await address(page)).toBe('B2');
      await page.keyboard.type('12');
      expect(await editorText(page)).toBe('12');
      await page.keyboard.press('Enter');
      await expect.poll(() => address(page)).toBe('B3');
      await expect.poll(() => textAt(page, '1,1')).toBe('12');

      await page.keyboard.type('=B2*2');
      await page.keyboard.press('Tab');
      await expect.poll(() => address(page)).toBe('C3');
      await expect.poll(() => textAt(page, '2,1')).toBe('24');

      // =SU offers the SU… functions, the most recently used one highlighted; Tab takes it with its parenthesis.
      await page.keyboard.type('=SU');
      const list = page.getByTestId('function-list');
      await expect.poll(() => list.isVisible()).toBe(true);
      const labels = await list.locator('[role=option] > span:first-child').allTextContents();
      expect(labels.slice(0, 5)).toEqual(['SUBSTITUTE', 'SUBTOTAL', 'SUM', 'SUMIF', 'SUMIFS']);
      expect(await list.getByRole('option', { selected: true }).locator('span').first().textContent()).toBe('SUM');
      await page.keyboard.press('Tab');
      expect(await editorText(page)).toBe('=SUM(');
      await expect.poll(() => page.getByTestId('signature-tip').textContent()).toBe('SUM(number1, [number2], ...)');
      await page.keyboard.type('B2:B3)');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '2,2')).toBe('36');

      // F2 edits the cell's own text with the caret at its end.
      await clickCell(page, 1, 1);
      await page.keyboard.press('F2');
      expect(await editorText(page)).toBe('12');
      await page.keyboard.type('3');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '1,1')).toBe('123');
      await expect.poll(() => textAt(page, '2,1')).toBe('246');

      // Undo takes the last commit back, dependents and all; Delete clears.
      await page.keyboard.press('Control+z');
      await expect.poll(() => textAt(page, '1,1')).toBe('12');
      await expect.poll(() => textAt(page, '2,1')).toBe('24');
      await clickCell(page, 2, 2);
      await page.keyboard.press('Delete');
      await expect.poll(() => textAt(page, '2,2')).toBeUndefined();
    });
  });

  it('points at cells with the arrow keys and the mouse, and keeps a broken formula open with its message', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await clickCell(page, 0, 0);
      await page.keyboard.type('5');
      await page.keyboard.press('Enter');
      await clickCell(page, 2, 3);
      await page.keyboard.type('=SUM(');
      await page.keyboard.press('ArrowLeft');
      expect(await editorText(page)).toBe('=SUM(C3');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('Shift+ArrowUp');
      expect(await editorText(page)).toBe('=SUM(B2:B3');
      // The pointed range is framed on the grid in the reference's colour, dashed while pointing.
      const frame = await painted(page);
      expect(frame.edit).toEqual({ row: 2, col: 3, text: '=SUM(B2:B3' });
      expect(frame.refs).toEqual([{ range: { r0: 1, c0: 1, r1: 2, c1: 1 }, color: '#2a62d6', dashed: true }]);
      await page.keyboard.type(')+');
      await clickCell(page, 0, 0);
      expect(await editorText(page)).toBe('=SUM(B2:B3)+A1');
      await page.keyboard.type('*');
      await page.keyboard.press('Enter');
      const error = page.getByTestId('formula-error');
      await expect.poll(() => error.textContent()).toBe('Unexpected end of formula – fix or press Esc to discard');
      expect(await address(page)).toBe('D3');
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '2,3')).toBe('5');
      // F4 turns the reference at the caret absolute.
      await clickCell(page, 2, 3);
      await page.keyboard.press('F2');
      await page.keyboard.press('F4');
      expect(await editorText(page)).toBe('=SUM(B2:B3)+$A$1');
      await page.keyboard.press('Escape');
      await settled(page);
      expect(await page.getByTestId('cell-editor').count()).toBe(0);
    });
  });

  it('goes to the place typed in the name box and names the selection with a new name', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const box = page.getByTestId('cell-address');
      await box.click();
      await box.fill('C5');
      await box.press('Enter');
      await expect.poll(() => address(page)).toBe('C5');
      expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-norva-grid'))).toBe(true);
      await page.keyboard.type('7');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '4,2')).toBe('7');

      await box.click();
      await box.fill('B2:C3');
      await box.press('Enter');
      await box.click();
      await box.fill('R2C3');
      await box.press('Enter');
      await expect.poll(() => page.getByTestId('name-box').getByRole('alert').textContent()).toBe(
        "A name can't look like a cell reference (such as A1 or R1C1).",
      );
      await box.fill('Sales');
      await box.press('Enter');
      await expect.poll(() => address(page)).toBe('Sales');
      await clickCell(page, 5, 0);
      await page.keyboard.type('=SUM(Sal');
      await expect.poll(() => page.getByTestId('function-list').locator('[role=option] > span:first-child').allTextContents()).toEqual(['Sales']);
    });
  });
});
