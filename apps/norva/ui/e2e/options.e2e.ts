import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';

const pages = usePageServer();

/** File › Options, as a user opens it once the grid is shown. */
async function openOptions(page: Page) {
  await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
  await page.getByRole('button', { name: 'File', exact: true }).click();
  await page.getByTestId('file-view').locator('[data-file-command="options"]').click();
  const dialog = page.getByTestId('options-dialog');
  await expect.poll(() => dialog.isVisible()).toBe(true);
  return dialog;
}

describe('File > Options', () => {
  it('opens the option pages; General leads to the formula options', async () => {
    await pages.run(async ({ page }) => {
      const dialog = await openOptions(page);
      const tabs = dialog.getByRole('tablist', { name: 'Option pages' }).getByRole('tab');
      expect(await tabs.allTextContents()).toEqual(['AI', 'Language', 'General']);
      await tabs.nth(1).focus();
      await page.keyboard.press('ArrowDown');
      expect(await tabs.nth(2).getAttribute('aria-selected')).toBe('true');
      await expect.poll(() => dialog.getByRole('tabpanel').locator('p').textContent()).toBe('This app\'s own options (for example the user name for comments).');
      await dialog.getByRole('button', { name: 'Open the app\'s options…' }).click();
      await expect.poll(() => page.getByTestId('formula-options').isVisible()).toBe(true);
      expect(await dialog.count()).toBe(0);
    });
  });

  it('searches the languages on the Language page and picks one with the keys', async () => {
    await pages.run(async ({ page }) => {
      const dialog = await openOptions(page);
      await dialog.getByRole('tab', { name: 'Language' }).click();
      const search = dialog.getByRole('searchbox');
      expect(await search.getAttribute('aria-label')).toBe('Search languages');
      const list = dialog.getByRole('listbox');
      const shown = () => list.getByRole('option').evaluateAll((items) => items.map((item) => item.getAttribute('data-language')));
      // The current language first, under its own heading, then all others.
      expect(await list.getByRole('group').first().getAttribute('aria-label')).toBe('Current language');
      expect((await shown()).length).toBe(24);
      expect((await shown())[0]).toBe('en');

      // Native label, English name or the exact id, without regard to case or accents.
      await search.fill('FRANC');
      await expect.poll(shown).toEqual(['fr']);
      await search.fill('magyar');
      await expect.poll(shown).toEqual(['hu']);
      await search.fill('slovencina');
      await expect.poll(shown).toEqual(['sk']);
      await search.fill('zz');
      await expect.poll(() => dialog.getByRole('status').textContent()).toBe('No language matches.');
      expect(await list.count()).toBe(0);

      await search.fill('sv');
      await expect.poll(shown).toEqual(['sv']);
      await search.press('ArrowDown');
      expect(await page.evaluate(() => document.activeElement?.getAttribute('data-language'))).toBe('sv');
      await page.keyboard.press('Enter');
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('sv');
      expect(await page.evaluate(() => localStorage.getItem('velmora.locale'))).toBe('sv');

      // Enter in the search field picks the first entry.
      await search.fill('english');
      await search.press('Enter');
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('en');

      // Picked with the mouse, the entry moves under the current language's heading; Escape still closes.
      await search.fill('');
      await list.locator('[data-language="de"]').click();
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('de');
      expect(await page.evaluate(() => document.activeElement?.getAttribute('data-language'))).toBe('de');
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog.count()).toBe(0);
    });
  });
});
