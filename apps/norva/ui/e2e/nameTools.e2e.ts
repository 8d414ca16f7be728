import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage, setInput } from './painted';
import { clickCell, ready } from './gridInput';

const pages = usePageServer();

describe('names from the selection, pasted names and function arguments', () => {
  it('creates names from the top row, the Name box knows them, Paste Name puts one into a formula', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      for (const [col, head, value] of [
        [0, 'Rate', '5'],
        [1, 'Cost', '7'],
      ] as const) {
        expect(await applyInPage(page, setInput(0, 0, col, head))).toBe(true);
        expect(await applyInPage(page, setInput(0, 1, col, value))).toBe(true);
      }
      await clickCell(page, 0, 0);
      await clickCell(page, 1, 1, ['Shift']);
      await page.keyboard.press('Control+Shift+F3');
      const dialog = page.getByTestId('create-names');
      expect(await dialog.getByLabel('Top row').isChecked()).toBe(true);
      expect(await dialog.getByLabel('Left column').isChecked()).toBe(false);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.count()).toBe(0);

      const nameBox = page.getByRole('textbox', { name: 'Name box' });
      await clickCell(page, 1, 0);
      await expect.poll(() => nameBox.inputValue()).toBe('Rate');
      await nameBox.fill('Cost');
      await nameBox.press('Enter');
      await expect.poll(() => nameBox.inputValue()).toBe('Cost');

      await clickCell(page, 2, 2);
      await page.keyboard.type('=');
      await page.keyboard.press('F3');
      const paste = page.getByTestId('paste-names');
      await expect.poll(() => paste.getByRole('listbox', { name: 'Paste name' }).getByRole('option').allTextContents()).toEqual(['Cost', 'Rate']);
      await paste.getByRole('option', { name: 'Rate' }).click();
      await paste.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => page.getByTestId('formula-bar-input').inputValue()).toBe('=Rate');
      await page.keyboard.type('*2');
      await page.keyboard.press('Enter');
      await expect
        .poll(async () => ((await host.dispatch({ type: 'snapshot', sheet: 0, r0: 2, c0: 2, r1: 2, c1: 2 })) as { ok: { snapshot: { cells: { display: string }[] } } }).ok.snapshot.cells[0]?.display)
        .toBe('10');
    });
  });

  it('lists the chosen function arguments under its help text', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await clickCell(page, 1, 1);
      await page.keyboard.press('Shift+F3');
      const dialog = page.getByTestId('insert-function');
      await dialog.getByRole('textbox', { name: 'Search for a function' }).fill('sumif');
      await expect.poll(() => dialog.getByTestId('function-args').getByRole('listitem').allTextContents()).toEqual(['range', 'criteria', '[sum_range]']);
    });
  });
});
