import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage, paintedTexts, scrollGrid, setInput, settled } from './painted';
import { clickCell, COL_HEADER, ready, ROW_PX } from './gridInput';

const pages = usePageServer();

const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });
const toolbar = (page: Page) => page.getByRole('toolbar');

async function column(page: Page, col: number, rows: number): Promise<(string | undefined)[]> {
  const texts = await paintedTexts(page);
  return Array.from({ length: rows }, (_, row) => texts[`${row},${col}`]);
}

describe('the outline gutter', () => {
  it('groups rows 2 to 5 and collapses them with the level 1 button, then shows them with the "+" toggle', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      for (let row = 0; row < 6; row++) expect(await applyInPage(page, setInput(0, row, 0, `r${row + 1}`))).toBe(true);
      const grid = page.getByTestId('grid');
      await grid.click({ position: { x: 20, y: COL_HEADER + 1 * ROW_PX + 10 } });
      await grid.click({ position: { x: 20, y: COL_HEADER + 4 * ROW_PX + 10 }, modifiers: ['Shift'] });
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Group', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Group Rows' }).click();
      // Depth 1: a 31-pixel gutter left of the row numbers with level buttons 1 and 2 over them.
      await grid.click({ position: { x: 1.5 + 5, y: COL_HEADER / 2 } });
      await expect.poll(() => column(page, 0, 7)).toEqual(['r1', undefined, undefined, undefined, undefined, 'r6', undefined]);
      // Row 6 sums the group: its toggle sits on row 6, now drawn right under row 1.
      await grid.click({ position: { x: 1.5 + 5, y: COL_HEADER + ROW_PX + 10 } });
      await expect.poll(() => column(page, 0, 7)).toEqual(['r1', 'r2', 'r3', 'r4', 'r5', 'r6', undefined]);
    });
  });
});

describe('the Group and Ungroup menus', () => {
  const depth = async (host: { dispatch(message: unknown): Promise<unknown> }) =>
    ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { maxOutline?: [number, number] }[] } } }).ok.info.sheets[0].maxOutline ?? [0, 0];

  it('outlines a total automatically, groups the columns of a cell range and clears the outline', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      for (const [row, input] of ['1', '2', '3', '=SUM(A1:A3)'].entries()) expect(await applyInPage(page, setInput(0, row, 0, input))).toBe(true);
      // The keyboard selects: the outline gutters move the cells once they show.
      await clickCell(page, 0, 0);
      for (let n = 0; n < 3; n++) await page.keyboard.press('Shift+ArrowDown');
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Group', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Auto Outline' }).click();
      await expect.poll(() => depth(host)).toEqual([1, 0]);

      // B2:C3 is neither whole rows nor whole columns: the menu item names the axis.
      await page.getByTestId('grid').focus();
      for (const key of ['Control+Home', 'ArrowRight', 'ArrowDown', 'Shift+ArrowRight', 'Shift+ArrowDown']) await page.keyboard.press(key);
      await toolbar(page).getByRole('button', { name: 'Group', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Group Columns' }).click();
      await expect.poll(() => depth(host)).toEqual([1, 1]);

      await toolbar(page).getByRole('button', { name: 'Ungroup', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Clear Outline' }).click();
      await expect.poll(() => depth(host)).toEqual([0, 0]);
    });
  });
});

describe('consolidate', () => {
  it('sums two ranges into the active cell', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      for (const [row, [a, c]] of [['1', '10'], ['2', '20'], ['3', '30']].entries()) {
        expect(await applyInPage(page, setInput(0, row, 0, a))).toBe(true);
        expect(await applyInPage(page, setInput(0, row, 2, c))).toBe(true);
      }
      await clickCell(page, 0, 4);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Consolidate', exact: true }).click();
      const dialog = page.getByTestId('consolidate');
      for (const ref of ['A1:A3', 'Sheet1!C1:C3']) {
        await dialog.getByRole('textbox', { name: 'Reference:' }).fill(ref);
        await dialog.getByRole('button', { name: 'Add' }).click();
      }
      await expect.poll(() => dialog.getByRole('listbox').getByRole('option').allTextContents()).toEqual(['A1:A3', 'Sheet1!C1:C3']);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page, 4, 3)).toEqual(['11', '22', '33']);
    });
  });
});

describe('freeze panes', () => {
  /** View › Freeze Panes and one entry of its menu. */
  const freezeMenu = async (page: Page, item: string) => {
    await tab(page, 'View').click();
    await toolbar(page).getByRole('button', { name: 'Freeze Panes' }).click();
    await page.getByRole('menuitem', { name: item, exact: true }).click();
  };
  const sheetView = async (host: { dispatch(message: unknown): Promise<unknown> }) =>
    ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { view?: { frozenRows?: number; frozenCols?: number; topRow?: number; splitX?: number } }[] } } }).ok.info.sheets[0].view;

  it('freezes the rows and columns above and left of C3 and the grid shows them frozen', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await clickCell(page, 2, 2);
      await freezeMenu(page, 'Freeze Panes');
      await expect.poll(async () => [(await sheetView(host))?.frozenRows, (await sheetView(host))?.frozenCols]).toEqual([2, 2]);
      await expect.poll(() => page.getByTestId('grid-cells').getAttribute('data-frozen')).toBe('2,2');
    });
  });

  it('freezes from the row the pane is scrolled to, keeps those rows while scrolling on, and sends nothing when asked again', async () => {
    await pages.run(async ({ page, host, calls }) => {
      await ready(page);
      for (const row of [100, 101, 102, 140]) expect(await applyInPage(page, setInput(0, row, 0, `r${row + 1}`))).toBe(true);
      await scrollGrid(page, 100 * ROW_PX);
      // Row 103 is the third row of the scrolled pane; freezing there keeps rows 101 and 102.
      await page.getByTestId('grid').click({ position: { x: 46 + 64 + 32, y: COL_HEADER + 2 * ROW_PX + 10 } });
      await freezeMenu(page, 'Freeze Panes');
      await expect.poll(async () => { const v = await sheetView(host); return [v?.frozenRows, v?.frozenCols, v?.topRow]; }).toEqual([2, 1, 100]);
      const cells = page.getByTestId('grid-cells');
      await expect.poll(() => cells.getAttribute('data-frozen')).toBe('2,1');
      expect(await cells.getAttribute('data-top-left')).toBe('100,0');
      // The main pane starts right below the frozen rows; scrolling it on keeps rows 101 and 102 shown.
      await expect.poll(async () => (await paintedTexts(page))['102,0']).toBe('r103');
      await page.getByTestId('grid').evaluate((element) => (element.scrollTop += 30 * 20));
      await expect.poll(async () => (await paintedTexts(page))['140,0']).toBe('r141');
      const texts = await paintedTexts(page);
      expect([texts['100,0'], texts['101,0'], texts['102,0']]).toEqual(['r101', 'r102', undefined]);
      // Freeze Top Row, then again: the second choice changes nothing and sends nothing.
      await freezeMenu(page, 'Freeze Top Row');
      await expect.poll(() => cells.getAttribute('data-frozen')).toBe('1,0');
      const sent = calls.filter((call) => call === 'dispatch:apply').length;
      await freezeMenu(page, 'Freeze Top Row');
      await settled(page);
      expect(calls.filter((call) => call === 'dispatch:apply').length).toBe(sent);
    });
  });

  it('splits a frozen sheet in one step that undo takes back whole', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await clickCell(page, 2, 2);
      await freezeMenu(page, 'Freeze Panes');
      const cells = page.getByTestId('grid-cells');
      await expect.poll(() => cells.getAttribute('data-frozen')).toBe('2,2');
      await clickCell(page, 4, 3);
      await toolbar(page).getByRole('button', { name: 'Split', exact: true }).click();
      await expect.poll(() => cells.getAttribute('data-frozen')).toBe('0,0');
      await expect.poll(() => cells.getAttribute('data-split')).not.toBe('0,0');
      await page.getByTestId('grid').focus();
      await page.keyboard.press('Control+Z');
      await expect.poll(() => cells.getAttribute('data-frozen')).toBe('2,2');
      expect(await cells.getAttribute('data-split')).toBe('0,0');
      expect((await sheetView(host))?.splitX ?? 0).toBe(0);
    });
  });
});
