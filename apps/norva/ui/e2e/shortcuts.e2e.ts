import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { clickCell, ready } from './gridInput';
import { applyInPage, paintedText, setInput } from './painted';

const pages = usePageServer();

describe('keyboard shortcuts', () => {
  it('Mod+/ lists the shortcuts by group, and Escape hands the keyboard back to the grid', async () => {
    await pages.run(async ({ page }) => {
      const grid = page.getByTestId('grid');
      await grid.click({ position: { x: 120, y: 40 } });
      await page.keyboard.press('Control+Shift+/');
      const dialog = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
      await expect.poll(() => dialog.isVisible()).toBe(true);
      const help = page.getByTestId('shortcut-help');
      const headings = await help.getByRole('heading').allTextContents();
      expect(headings.slice(0, 4)).toEqual(['Format', 'Edit', 'Sheets', 'File']);
      expect(headings).toContain('General');
      expect(await help.textContent()).toContain('Ctrl+Shift+L');
      expect(await help.textContent()).toContain('Filter on / off');
      // The focus stays inside while tabbing, and the dialog's keys don't reach the grid's shortcuts.
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'))).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog.count()).toBe(0);
      expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-norva-grid'))).toBe(true);
    });
  });

  it('Ctrl+Z and Ctrl+Y undo and redo on the grid, Ctrl+PageDown and Ctrl+PageUp switch sheets', async () => {
    await pages.run(async ({ page }) => {
      const grid = page.getByTestId('grid');
      await grid.click({ position: { x: 120, y: 40 } });
      expect(await applyInPage(page, setInput(0, 0, 0, 'kept'))).toBe(true);
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBe('kept');
      await grid.focus();
      await page.keyboard.press('Control+z');
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBeUndefined();
      await page.keyboard.press('Control+y');
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBe('kept');

      await page.getByRole('button', { name: 'Add sheet' }).click();
      const tab = (name: string) => page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab', { name, exact: true });
      await expect.poll(() => tab('Sheet2').getAttribute('aria-selected')).toBe('true');
      await grid.focus();
      await page.keyboard.press('Control+PageUp');
      await expect.poll(() => tab('Sheet1').getAttribute('aria-selected')).toBe('true');
      await page.keyboard.press('Control+PageUp');
      await page.keyboard.press('Control+PageDown');
      await expect.poll(() => tab('Sheet2').getAttribute('aria-selected')).toBe('true');
    });
  });

  it('Ctrl+Z and Ctrl+Y still undo and redo after a click on a ribbon button, which keeps the keyboard', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await clickCell(page, 0, 0);
      await page.keyboard.type('kept');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBe('kept');
      const bold = page.getByRole('toolbar').getByRole('button', { name: 'Bold', exact: true });
      await bold.click();
      await expect.poll(() => bold.getAttribute('aria-pressed')).toBe('true');
      // As after reaching it with the ribbon's keys.
      await bold.focus();
      expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Bold');
      // The first undo takes the bold back, the second the typed text; the button keeps the focus.
      await page.keyboard.press('Control+z');
      await expect.poll(() => bold.getAttribute('aria-pressed')).toBe('false');
      await page.keyboard.press('Control+z');
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBeUndefined();
      await page.keyboard.press('Control+y');
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBe('kept');
      // Delete is the button's own key there: it clears no cell.
      await clickCell(page, 0, 0);
      await bold.focus();
      await page.keyboard.press('Delete');
      expect((await paintedText(page, 0, 0))?.text).toBe('kept');
      expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Bold');
    });
  });
});
