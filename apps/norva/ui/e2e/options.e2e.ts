import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';

const pages = usePageServer();

describe('File > Options', () => {
  it('opens the option pages; General leads to the formula options', async () => {
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
      await page.getByRole('button', { name: 'File', exact: true }).click();
      await page.getByTestId('file-view').locator('[data-file-command="options"]').click();
      const dialog = page.getByTestId('options-dialog');
      await expect.poll(() => dialog.isVisible()).toBe(true);
      const tabs = dialog.getByRole('tablist', { name: 'Options pages' }).getByRole('tab');
      expect(await tabs.allTextContents()).toEqual(['AI', 'Language', 'General']);
      await tabs.nth(1).focus();
      await page.keyboard.press('ArrowDown');
      expect(await tabs.nth(2).getAttribute('aria-selected')).toBe('true');
      await dialog.getByRole('button', { name: 'Application options' }).click();
      await expect.poll(() => page.getByTestId('formula-options').isVisible()).toBe(true);
      expect(await dialog.count()).toBe(0);
    });
  });
});
