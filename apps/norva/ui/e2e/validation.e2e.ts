import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage, paintedText, setInput } from './painted';
import { clickCell, COL_HEADER, COL_PX, ready, ROW_HEADER, ROW_PX } from './gridInput';

const pages = usePageServer();

const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });
const toolbar = (page: Page) => page.getByRole('toolbar');

describe('data validation', () => {
  it('sets a list from a picked source, offers it in the cell, stops a typed Maybe and retries the edit', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      for (const [row, value] of ['Yes', 'No'].entries()) expect(await applyInPage(page, setInput(0, row, 4, value))).toBe(true);
      await clickCell(page, 0, 0);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Data Validation', exact: true }).click();
      const dialog = page.getByTestId('data-validation');
      await dialog.getByRole('combobox', { name: 'Allow' }).selectOption('list');
      // The pick button steps the dialog aside; a drag over E1:E2 writes the source.
      await dialog.getByRole('button', { name: 'Select the range on the sheet: Source:' }).click();
      const bar = page.getByTestId('range-pick-bar');
      await expect.poll(() => bar.isVisible()).toBe(true);
      const grid = (await page.getByTestId('grid').boundingBox())!;
      await page.mouse.move(grid.x + ROW_HEADER + 4 * COL_PX + 10, grid.y + COL_HEADER + 10);
      await page.mouse.down();
      await page.mouse.move(grid.x + ROW_HEADER + 4 * COL_PX + 10, grid.y + COL_HEADER + ROW_PX + 10, { steps: 4 });
      await page.mouse.up();
      await expect.poll(() => bar.getByRole('textbox').inputValue()).toBe('=Sheet1!$E$1:$E$2');
      await bar.getByRole('button', { name: 'Expand dialog' }).click();
      expect(await dialog.getByRole('textbox', { name: 'Source:' }).inputValue()).toBe('=Sheet1!$E$1:$E$2');
      await dialog.getByRole('button', { name: 'OK' }).click();

      await clickCell(page, 0, 0);
      await expect.poll(() => page.getByTestId('validation-dropdown').isVisible()).toBe(true);
      await page.getByTestId('validation-dropdown').click();
      const list = page.getByTestId('validation-list');
      await expect.poll(() => list.getByRole('option').allTextContents()).toEqual(['Yes', 'No']);
      await list.getByRole('option', { name: 'No' }).click();
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBe('No');

      // Alt+ArrowDown opens the list from the keyboard; Enter picks the highlighted value.
      await clickCell(page, 0, 0);
      await page.keyboard.press('Alt+ArrowDown');
      await expect.poll(() => list.getByRole('option', { selected: true }).textContent()).toBe('No');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBe('Yes');

      await clickCell(page, 0, 0);
      await page.keyboard.type('Maybe');
      await page.keyboard.press('Enter');
      const alert = page.getByTestId('validation-alert');
      await expect.poll(() => alert.isVisible()).toBe(true);
      await alert.getByRole('button', { name: 'Retry' }).click();
      await expect.poll(() => page.getByTestId('cell-editor').inputValue()).toBe('Maybe');
    });
  });
});

describe('spilled arrays', () => {
  it('shows the spill indicator of a blocked SEQUENCE and selects the obstructing cell', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await applyInPage(page, setInput(0, 2, 0, 'x'))).toBe(true);
      expect(await applyInPage(page, setInput(0, 0, 0, '=SEQUENCE(3)'))).toBe(true);
      await clickCell(page, 0, 0);
      const indicator = page.getByTestId('spill-indicator');
      await expect.poll(() => indicator.isVisible()).toBe(true);
      await indicator.click();
      await page.getByTestId('spill-menu').getByRole('menuitem', { name: 'Select obstructing cells' }).click();
      await expect.poll(() => page.getByTestId('cell-address').inputValue()).toBe('A3');
    });
  });

  it('refuses clearing only the spilled part of an array and clears the whole array from its anchor', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await applyInPage(page, setInput(0, 0, 0, '=SEQUENCE(3)'))).toBe(true);
      await clickCell(page, 1, 0);
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Delete');
      await expect.poll(() => page.getByText("You can't change part of an array.").count()).toBeGreaterThan(0);
      await expect.poll(async () => (await paintedText(page, 1, 0))?.text).toBe('2');
      await clickCell(page, 0, 0);
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Delete');
      await expect.poll(async () => (await paintedText(page, 2, 0))?.text).toBeUndefined();
    });
  });
});
