import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage, painted, paintedTexts, setInput } from './painted';
import { clickCell, openRibbonGroup, ready } from './gridInput';

const pages = usePageServer();

async function formulasTab(page: Page): Promise<void> {
  await page.getByRole('tab', { name: 'Formulas', exact: true }).click();
  await openRibbonGroup(page, 'Formula Auditing');
}
const errorMarks = async (page: Page) => ((await painted(page)).errorMarks ?? []).map(({ row, col, rule }) => `${row},${col}:${rule}`);

describe('error checking against the core', () => {
  it('marks an error cell, offers its tag menu at the active cell, and Ignore Error takes the mark away', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await applyInPage(page, setInput(0, 1, 1, '=1/0'))).toBe(true);
      await expect.poll(() => errorMarks(page)).toEqual(['1,1:errorValue']);
      await clickCell(page, 0, 0);
      await expect(page.getByTestId('error-tag').count()).resolves.toBe(0);
      await clickCell(page, 1, 1);
      const tag = page.getByTestId('error-tag');
      await expect.poll(() => tag.getAttribute('aria-label')).toBe('Error: Error in Value');
      await tag.click();
      const menu = page.getByRole('menu', { name: 'Error in Value' });
      await expect.poll(() => menu.getByRole('menuitem').allTextContents()).toEqual(['Show Calculation Steps…', 'Ignore Error', 'Edit in Formula Bar', 'Error Checking Options…']);
      await menu.getByRole('menuitem', { name: 'Ignore Error' }).click();
      await expect.poll(() => errorMarks(page)).toEqual([]);
      await expect.poll(() => tag.count()).toBe(0);
    });
  });

  it('the Error Checking dialog steps through the flagged cells and converts a number stored as text', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await applyInPage(page, setInput(0, 0, 2, '=1/0'))).toBe(true);
      expect(await applyInPage(page, setInput(0, 3, 0, "'42"))).toBe(true);
      await expect.poll(() => errorMarks(page)).toEqual(['0,2:errorValue', '3,0:numberAsText']);
      await clickCell(page, 1, 0);
      await formulasTab(page);
      await page.getByRole('toolbar').getByRole('button', { name: 'Error Checking', exact: true }).click();
      const dialog = page.getByTestId('error-checking');
      await expect.poll(() => dialog.textContent()).toContain('Error in cell Sheet1!A4');
      await expect.poll(() => dialog.textContent()).toContain('Number Stored as Text');
      await dialog.getByRole('button', { name: 'Next' }).click();
      await expect.poll(() => dialog.textContent()).toContain('Error in cell Sheet1!C1');
      await dialog.getByRole('button', { name: 'Previous' }).click();
      await expect.poll(() => dialog.textContent()).toContain('Error in cell Sheet1!A4');
      await dialog.getByRole('button', { name: 'Convert to Number' }).click();
      await expect.poll(() => errorMarks(page)).toEqual(['0,2:errorValue']);
      await expect.poll(async () => (await paintedTexts(page))['3,0']).toBe('42');
    });
  });
});

describe('Evaluate Formula against the core', () => {
  it('steps through a formula to its result, wraps round with Restart, and steps into a referenced formula', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      for (const [row, col, input] of [[0, 0, '=2*5'], [0, 1, '3'], [0, 2, '=A1+B1']] as const) expect(await applyInPage(page, setInput(0, row, col, input))).toBe(true);
      await clickCell(page, 0, 2);
      await formulasTab(page);
      await page.getByRole('toolbar').getByRole('button', { name: 'Evaluate Formula', exact: true }).click();
      const dialog = page.getByTestId('evaluate-formula');
      await expect.poll(() => dialog.getByTestId('eval-reference').textContent()).toBe('Sheet1!$C$1');
      await expect.poll(() => dialog.getByTestId('eval-part').textContent()).toBe('A1');
      // A1 holds a formula: Step In shows it, Step Out returns one step on.
      await dialog.getByRole('button', { name: 'Step In' }).click();
      await expect.poll(() => dialog.getByTestId('eval-reference').textContent()).toBe('Sheet1!$A$1');
      await dialog.getByRole('button', { name: 'Step Out' }).click();
      await expect.poll(() => dialog.getByTestId('eval-reference').textContent()).toBe('Sheet1!$C$1');
      await expect.poll(() => dialog.getByTestId('eval-text').textContent()).not.toBe('=A1+B1');
      for (let i = 0; i < 10 && !(await dialog.getByRole('button', { name: 'Restart' }).count()); i++) await dialog.getByRole('button', { name: 'Evaluate' }).click();
      await expect.poll(() => dialog.getByTestId('eval-text').textContent()).toBe('13');
      await expect(dialog.textContent()).resolves.toContain('The formula is evaluated.');
      await dialog.getByRole('button', { name: 'Restart' }).click();
      await expect.poll(() => dialog.getByTestId('eval-part').textContent()).toBe('A1');
    });
  });
});

describe('the Watch Window against the core', () => {
  it('watches the selected cells and shows their new values after an edit', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await applyInPage(page, setInput(0, 0, 0, '4'))).toBe(true);
      expect(await applyInPage(page, setInput(0, 0, 1, '=A1*2'))).toBe(true);
      await clickCell(page, 0, 1);
      await formulasTab(page);
      await page.getByRole('toolbar').getByRole('button', { name: 'Watch Window', exact: true }).click();
      const pane = page.getByTestId('watch-window');
      await expect.poll(() => pane.textContent()).toContain('Select cells and click Add Watch');
      await pane.getByRole('button', { name: 'Add Watch…' }).click();
      const row = pane.locator('tbody tr');
      await expect.poll(() => row.first().locator('td').allTextContents()).toEqual(['Workbook.xlsx', 'Sheet1', '', 'B1', '8', '=A1*2']);
      expect(await applyInPage(page, setInput(0, 0, 0, '5'))).toBe(true);
      await expect.poll(() => row.first().locator('td').nth(4).textContent()).toBe('10');
    });
  });
});
