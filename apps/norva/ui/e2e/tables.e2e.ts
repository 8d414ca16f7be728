import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';
import { applyInPage, painted, paintedTexts, setInput } from './painted';

const pages = usePageServer();

const ROW_HEADER = 46;
const COL_HEADER = 22;
const COL_PX = 64;
const ROW_PX = 20;

const cellPoint = (row: number, col: number) => ({ x: ROW_HEADER + col * COL_PX + COL_PX / 2, y: COL_HEADER + row * ROW_PX + ROW_PX / 2 });

async function ready(page: Page): Promise<void> {
  await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
  await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
}

/** The fill painted over the middle of a cell, in upper case. */
async function fillAt(page: Page, row: number, col: number): Promise<string | undefined> {
  const { fills } = await painted(page);
  const x = col * COL_PX + COL_PX / 2;
  const y = row * ROW_PX + ROW_PX / 2;
  return fills.filter((f) => x >= f.x && x <= f.x + f.w && y >= f.y && y <= f.y + f.h).pop()?.color.toUpperCase();
}

async function tables(host: PageHost): Promise<{ id: number; name: string; r1: number }[]> {
  const info = (await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { tables?: { id: number; name: string; r1: number }[] }[] } } };
  return info.ok.info.sheets[0].tables ?? [];
}

describe('tables', () => {
  it('a header button filters the table and sorts its data rows, leaving the sheet filter alone', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['Region', 'Amount'], ['North', '10'], ['South', '20'], ['East', '30'], ['West', '40']];
      for (const [r, values] of rows.entries()) for (const [c, value] of values.entries()) await applyInPage(page, setInput(0, r, c, value));
      expect(await applyInPage(page, { type: 'createTable', sheet: 0, r0: 0, c0: 0, r1: 4, c1: 1, hasHeaders: true })).toBe(true);
      await expect.poll(async () => (await tables(host)).length).toBe(1);
      const shown = async () => {
        const texts = await paintedTexts(page);
        return [0, 1, 2, 3, 4].filter((row) => texts[`${row},0`] !== undefined).map((row) => texts[`${row},0`]);
      };
      // The button sits at the right end of the header cell.
      const grid = page.getByTestId('grid');
      await grid.click({ position: { x: ROW_HEADER + COL_PX - 8, y: COL_HEADER + ROW_PX / 2 } });
      const menu = page.getByTestId('filter-menu');
      await menu.getByRole('button', { name: 'Sort Z to A' }).click();
      await expect.poll(shown).toEqual(['Region', 'West', 'South', 'North', 'East']);

      await grid.click({ position: { x: ROW_HEADER + COL_PX - 8, y: COL_HEADER + ROW_PX / 2 } });
      await expect.poll(() => menu.getByRole('checkbox', { name: 'South' }).isVisible()).toBe(true);
      await menu.getByRole('checkbox', { name: 'South' }).uncheck();
      await menu.getByRole('button', { name: 'OK' }).click();
      await expect.poll(shown).toEqual(['Region', 'West', 'North', 'East']);
      const info = (await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { autoFilter?: unknown }[] } } };
      expect(info.ok.info.sheets[0].autoFilter).toBeUndefined();
    });
  });

  it('Insert › Table paints the banded look, completes its columns and sums its total row', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['Region', 'Price', 'Amount'], ['North', '2', '10'], ['South', '3', '20'], ['East', '4', '30'], ['West', '5', '40']];
      for (const [r, values] of rows.entries()) for (const [c, value] of values.entries()) await applyInPage(page, setInput(0, r, c, value));
      await page.getByTestId('grid').click({ position: cellPoint(2, 1) });

      await page.getByRole('tab', { name: 'Insert', exact: true }).click();
      await page.getByRole('button', { name: 'Table', exact: true }).click();
      const dialog = page.getByTestId('create-table');
      await expect.poll(() => dialog.isVisible()).toBe(true);
      expect(await dialog.getByRole('textbox').inputValue()).toBe('=$A$1:$C$5');
      expect(await dialog.getByRole('checkbox', { name: 'My table has headers' }).isChecked()).toBe(true);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await tables(host)).map((t) => t.name)).toEqual(['Table1']);
      // Medium 2: the accent header, the first data row banded, the second not.
      await expect.poll(() => fillAt(page, 0, 1)).toBe('#4472C4');
      expect(await fillAt(page, 1, 1)).toBe('#DAE3F3');
      expect(await fillAt(page, 2, 1)).toBeUndefined();

      // Insert › Table inside a table is refused with the overlap message.
      await page.getByRole('button', { name: 'Table', exact: true }).click();
      await expect.poll(() => page.getByText("A table can't overlap another table.").count()).toBeGreaterThan(0);

      await page.getByTestId('grid').click({ position: cellPoint(1, 5) });
      await page.keyboard.type('=SUM(Table1[');
      const options = page.getByTestId('function-list').locator('[role=option] > span:first-child');
      await expect.poll(() => options.allTextContents()).toEqual(['Region', 'Price', 'Amount', '#All', '#Data', '#Headers', '#Totals', '#This Row']);
      await page.keyboard.type('am');
      await page.keyboard.press('Tab');
      await page.keyboard.type(')');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await paintedTexts(page))['1,5']).toBe('100');

      // Pointing at a cell of the same table row while editing outside it writes Table1[@Column].
      await page.getByTestId('grid').click({ position: cellPoint(2, 5) });
      await page.keyboard.type('=');
      await page.getByTestId('grid').click({ position: cellPoint(2, 1) });
      await expect.poll(() => page.getByTestId('cell-editor').inputValue()).toBe('=Table1[@Price]');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await paintedTexts(page))['2,5']).toBe('3');

      // Table Design appears with the table's active cell and goes with it; its Total Row box adds the row.
      const design = page.getByRole('tab', { name: 'Table Design' });
      expect(await design.count()).toBe(0);
      await page.getByTestId('grid').click({ position: cellPoint(3, 2) });
      await design.click();
      await page.getByRole('checkbox', { name: 'Total Row' }).click();
      await expect.poll(async () => (await tables(host))[0].r1).toBe(5);
      const name = page.getByRole('textbox', { name: 'Table Name' });
      await name.fill('Sales');
      await name.press('Enter');
      await expect.poll(async () => (await tables(host))[0].name).toBe('Sales');

      // Quick Styles: Light 9 repaints the header; a new style from the gallery's editor becomes the table's.
      await page.getByRole('button', { name: 'Quick Styles', exact: true }).click();
      await page.getByRole('button', { name: 'Light 9', exact: true }).click();
      await expect.poll(() => fillAt(page, 0, 1)).toBe('#4472C4');
      expect(await fillAt(page, 1, 1)).toBe('#FFFFFF');
      await page.getByRole('button', { name: 'Quick Styles', exact: true }).click();
      await page.getByRole('button', { name: 'New Table Style…' }).click();
      const editor = page.getByTestId('table-style');
      expect(await editor.getByRole('textbox', { name: 'Name:' }).inputValue()).toBe('Table Style 1');
      await editor.getByRole('textbox', { name: 'Name:' }).fill('TableStyleLight3');
      await expect.poll(() => editor.getByRole('alert').textContent()).toBe('This style name already exists. Choose another name.');
      await editor.getByRole('textbox', { name: 'Name:' }).fill('Mine');
      await editor.getByRole('listbox', { name: 'Table Element:' }).selectOption('headerRow');
      await editor.getByRole('button', { name: 'Fill:', exact: true }).click();
      await page.getByRole('button', { name: 'Standard color C00000' }).click();
      await editor.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => fillAt(page, 0, 1)).toBe('#C00000');
      await expect.poll(async () => (await tables(host))[0].style).toBe('Mine');

      // The total row's drop-down, right of the active totals cell: Sum.
      await page.getByTestId('grid').click({ position: cellPoint(5, 2) });
      await page.getByTestId('grid').click({ position: { x: ROW_HEADER + 3 * COL_PX + 1 + 8, y: COL_HEADER + 5 * ROW_PX + 3 + 8 } });
      const menu = page.getByRole('menu', { name: 'Total row function' });
      await expect.poll(() => menu.isVisible()).toBe(true);
      await menu.getByRole('menuitemradio', { name: 'Sum' }).click();
      await expect.poll(async () => (await paintedTexts(page))['5,2']).toBe('100');

      // Summarize with PivotTable starts from the table's range without its totals row.
      const summarize = page.getByRole('button', { name: 'Summarize with PivotTable' });
      if (!(await summarize.isVisible())) await page.getByRole('button', { name: 'Table Tools' }).click();
      await summarize.click();
      await expect.poll(() => page.getByTestId('pivot-create').getByRole('textbox', { name: 'Table/Range:' }).inputValue()).toBe('Sheet1!$A$1:$C$5');
      await page.keyboard.press('Escape');
      await page.getByTestId('grid').click({ position: cellPoint(8, 6) });
      await expect.poll(() => design.count()).toBe(0);
    });
  });
});
