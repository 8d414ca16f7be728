import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { paintedTexts } from './painted';

const pages = usePageServer();

// A workbook Excel saved: numbers in A1:C5 and a bar chart, which the reader keeps.
const excelFile = join(process.env.NORVA_EXCEL_FILES ?? '', 'chart_bar01.xlsx');

const ROW_HEADER = 46;
const COL_HEADER = 22;
const COL_PX = 64;
const ROW_PX = 20;

async function clickCell(page: Page, row: number, col: number): Promise<void> {
  await page.getByTestId('grid').click({ position: { x: ROW_HEADER + col * COL_PX + COL_PX / 2, y: COL_HEADER + row * ROW_PX + ROW_PX / 2 } });
}

const textAt = async (page: Page, cell: string) => (await paintedTexts(page))[cell];
const statusBar = (page: Page) => page.locator('.vl-status-bar');

/** The user picks the file in the Open dialog, reached with Ctrl+O from the grid. */
async function openWithDialog(page: Page, host: PageHost, path: string): Promise<void> {
  await host.answerDialog(path);
  await page.getByTestId('grid').focus();
  await page.keyboard.press('Control+O');
}

describe('opening and saving .xlsx files', () => {
  it.skipIf(!existsSync(excelFile))('opens an Excel-made file, saves an edit into it and reopens it with the edit', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'norva-xlsx-'));
    const file = join(folder, 'Quarterly figures.xlsx');
    copyFileSync(excelFile, file);
    const host = new PageHost();
    try {
      await pages.run(async ({ page }) => {
        await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
        await openWithDialog(page, host, file);
        await expect.poll(() => textAt(page, '4,2')).toBe('15');
        expect([await textAt(page, '0,0'), await textAt(page, '2,1')]).toEqual(['1', '6']);
        await expect.poll(async () => (await host.state()).windows[0]?.title).toContain('Quarterly figures.xlsx');
        // The chart is read, so nothing of it is reported as dropped.
        expect(await statusBar(page).textContent()).not.toMatch(/drawing|chart/i);

        await clickCell(page, 6, 0);
        await page.keyboard.type('=SUM(C1:C5)*2');
        await page.keyboard.press('Enter');
        await expect.poll(() => textAt(page, '6,0')).toBe('90');
        await expect.poll(() => statusBar(page).textContent()).toContain('Modified');
        await page.keyboard.press('Control+S');
        await expect.poll(() => statusBar(page).textContent()).toContain('Saved');
        // The save writes the chart back: the archive names its chart part.
        expect(readFileSync(file).includes('xl/charts/chart1.xml')).toBe(true);

      }, host);
      // A new session of the program opens the saved file: the edit comes back from the file.
      const again = new PageHost();
      await pages.run(async ({ page }) => {
        await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
        await openWithDialog(page, again, file);
        await expect.poll(() => textAt(page, '6,0')).toBe('90');
        expect(await textAt(page, '4,2')).toBe('15');
        await clickCell(page, 6, 0);
        await expect.poll(() => page.getByTestId('formula-bar-input').inputValue()).toBe('=SUM(C1:C5)*2');
      }, again);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('names what an opened file lost in the catalog\'s sentences, never by its part names or media types', async () => {
    const host = new PageHost();
    const file = fileURLToPath(new URL('./fixtures/layout-warnings.xlsx', import.meta.url));
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
      await openWithDialog(page, host, file);
      const warning = statusBar(page).locator('span[title]').first();
      await expect.poll(() => warning.getAttribute('title')).toBe('Some chart elements could not be read and were left out.');
      expect(await warning.textContent()).not.toMatch(/xl\/|\.xml|application\/|image\/|c:\w/);
    }, host);
  });

  it('Save As with a name typed as report.csv exports the sheet as CSV through its options, and the window stays unbound', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'norva-save-as-'));
    const host = new PageHost();
    try {
      await pages.run(async ({ page }) => {
        await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
        await clickCell(page, 0, 0);
        await page.keyboard.type('kept');
        await page.keyboard.press('Enter');
        await host.answerDialog(join(folder, 'report.csv'));
        await page.keyboard.press('F12');
        const options = page.getByTestId('save-csv');
        await expect.poll(() => options.isVisible()).toBe(true);
        await options.getByRole('button', { name: 'Save', exact: true }).click();
        await expect.poll(() => existsSync(join(folder, 'report.csv')) && readFileSync(join(folder, 'report.csv'), 'utf8').replace(/^\uFEFF/, '')).toBe('kept\r\n');
        expect((await host.state()).windows[0]?.title).toContain('Untitled');
      }, host);
      expect(existsSync(join(folder, 'report.csv.xlsx'))).toBe(false);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
