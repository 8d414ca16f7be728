import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { applyInPage, paintedTexts, scrollGrid, setInput } from './painted';
import { clickCell, COL_HEADER, COL_PX, ready, ROW_HEADER, ROW_PX } from './gridInput';
import { cutTexts } from './shown';

const pages = usePageServer();

const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });
const toolbar = (page: Page) => page.getByRole('toolbar');

/** Rows of cells pasted in one command below a header row, as the page's own paste sends them. */
async function pasteRows(page: Page, header: string[], rows: string[][]): Promise<void> {
  const cells = [header, ...rows].flatMap((row, dr) => row.map((input, dc) => ({ dr, dc, input })));
  const src = { sheet: 0, r0: 0, c0: 0, r1: rows.length, c1: header.length - 1 };
  expect(await applyInPage(page, { type: 'pasteRange', sheet: 0, r0: 0, c0: 0, src, cells, mode: 'all', cut: false, repeatRows: 1, repeatCols: 1 })).toBe(true);
}

/** The painted texts of the rows shown, as lists of their first columns. */
async function shownRows(page: Page, cols: number): Promise<Map<number, string[]>> {
  const texts = await paintedTexts(page);
  const rows = new Map<number, string[]>();
  for (const key of Object.keys(texts)) {
    const row = Number(key.split(',')[0]);
    if (!rows.has(row)) rows.set(row, Array.from({ length: cols }, (_, col) => texts[`${row},${col}`] ?? ''));
  }
  return rows;
}

describe('sorting', () => {
  it('sorts 5,000 rows A to Z from a selection in one column, expanded to the whole table, keeping every row together', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const count = 5_000;
      // Keys in a scrambled order; the other columns are derived from the key, so a row cut apart shows.
      const keys = Array.from({ length: count }, (_, i) => (i * 7_919) % count);
      await pasteRows(page, ['Key', 'Name', 'Double', 'Mod'], keys.map((key) => [String(key), `n${key}`, String(key * 2), String(key % 7)]));
      await clickCell(page, 1, 0);
      await clickCell(page, 6, 0, ['Shift']);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Sort A to Z', exact: true }).click();
      const warning = page.getByTestId('sort-expand');
      await expect.poll(() => warning.isVisible()).toBe(true);
      expect(await warning.getByRole('radio', { name: 'Expand the selection' }).isChecked()).toBe(true);
      await warning.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await shownRows(page, 4)).get(1)).toEqual(['0', 'n0', '0', '0']);
      for (const top of [0, 2_000, 4_980]) {
        await scrollGrid(page, top * ROW_PX);
        const rows = await shownRows(page, 4);
        const data = [...rows].filter(([row]) => row > 0 && row <= count);
        expect(data.length).toBeGreaterThan(10);
        for (const [row, [key, name, double, mod]] of data) {
          expect([key, name, double, mod]).toEqual([String(row - 1), `n${row - 1}`, String((row - 1) * 2), String((row - 1) % 7)]);
        }
      }
    });
  });

  it('sorts 40,000 rows Z to A from one cell: the reply brings the shown rows, scrolling the others, and undo the old order', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const count = 40_000;
      const keys = Array.from({ length: count }, (_, i) => (i * 7_919) % count);
      await pasteRows(page, ['Key', 'Name', 'Double'], keys.map((key) => [String(key), `n${key}`, String(key * 2)]));
      const expectSorted = async () => {
        for (const top of [0, 17_000, 39_980]) {
          await scrollGrid(page, top * ROW_PX);
          await expect
            .poll(async () => {
              const data = [...(await shownRows(page, 3))].filter(([row]) => row > 0 && row <= count);
              return data.length > 10 && data.every(([row, cells]) => cells.join() === [count - row, `n${count - row}`, (count - row) * 2].join());
            })
            .toBe(true);
        }
      };
      await clickCell(page, 3, 0);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Sort Z to A', exact: true }).click();
      await scrollGrid(page, 0);
      await expect.poll(async () => (await shownRows(page, 3)).get(1)).toEqual([String(count - 1), `n${count - 1}`, String((count - 1) * 2)]);
      await expectSorted();

      await scrollGrid(page, 0);
      await clickCell(page, 3, 0);
      await page.keyboard.press('Control+z');
      for (const top of [0, 25_000]) {
        await scrollGrid(page, top * ROW_PX);
        await expect
          .poll(async () => {
            const data = [...(await shownRows(page, 3))].filter(([row]) => row > 0 && row <= count);
            return data.length > 10 && data.every(([row, cells]) => cells.join() === [keys[row - 1], `n${keys[row - 1]}`, keys[row - 1] * 2].join());
          })
          .toBe(true);
      }
      await page.keyboard.press('Control+y');
      await expectSorted();
    });
  });

  it('sorts by two levels in the custom sort dialog', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await pasteRows(page, ['Team', 'Score'], [
        ['b', '1'],
        ['a', '2'],
        ['b', '3'],
        ['a', '1'],
      ]);
      await clickCell(page, 2, 1);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Sort', exact: true }).click();
      const dialog = page.getByTestId('custom-sort');
      expect(await dialog.getByRole('checkbox', { name: 'My data has headers' }).isChecked()).toBe(true);
      const levels = dialog.getByRole('listitem');
      await levels.nth(0).getByRole('combobox', { name: 'Column' }).selectOption({ label: 'Team' });
      await dialog.getByRole('button', { name: 'Add Level' }).click();
      // "Sort by" on one line, each order box wide enough for "Smallest to Largest".
      await levels.nth(1).getByRole('combobox', { name: 'Column' }).selectOption({ label: 'Score' });
      expect(await levels.nth(1).getByRole('combobox', { name: 'Order' }).locator('option').allTextContents()).toContain('Smallest to Largest');
      expect(await cutTexts(dialog, '[role="listitem"] > span')).toEqual([]);
      // The new level takes the first unused column; sorting it on the same column is refused.
      await levels.nth(1).getByRole('combobox', { name: 'Column' }).selectOption({ label: 'Team' });
      await expect.poll(() => dialog.getByRole('alert').textContent()).toContain('A column is sorted by more than once');
      expect(await dialog.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      await levels.nth(1).getByRole('combobox', { name: 'Column' }).selectOption({ label: 'Score' });
      await levels.nth(1).getByRole('combobox', { name: 'Order' }).selectOption({ label: 'Largest to Smallest' });
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => [...(await shownRows(page, 2)).values()].slice(0, 5)).toEqual([
        ['Team', 'Score'],
        ['a', '2'],
        ['a', '1'],
        ['b', '3'],
        ['b', '1'],
      ]);
    });
  });

  it('names the order choices of a number column smallest to largest, and of a text column A to Z', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await pasteRows(page, ['Team', 'Score'], [
        ['b', '10'],
        ['a', '2'],
        ['c', '7'],
      ]);
      await clickCell(page, 1, 1);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Sort', exact: true }).click();
      const level = page.getByTestId('custom-sort').getByRole('listitem').nth(0);
      const order = level.getByRole('combobox', { name: 'Order' });
      const sortAs = level.getByRole('combobox', { name: 'Sort as' });
      const labels = async () => (await order.locator('option').allTextContents()).slice(0, 2);
      // [column, sort as, order choices shown]
      const cases: [string, string, string[]][] = [
        ['Score', 'auto', ['Smallest to Largest', 'Largest to Smallest']],
        ['Team', 'auto', ['A to Z', 'Z to A']],
        ['Team', 'numbers', ['Smallest to Largest', 'Largest to Smallest']],
        ['Score', 'text', ['A to Z', 'Z to A']],
      ];
      for (const [column, kind, shown] of cases) {
        await level.getByRole('combobox', { name: 'Column' }).selectOption({ label: column });
        await sortAs.selectOption(kind);
        expect([column, kind, await labels()]).toEqual([column, kind, shown]);
      }
      expect(await sortAs.locator('option').allTextContents()).toEqual(['Automatic', 'Numbers', 'Text', 'Cell Color', 'Font Color', 'Conditional Formatting Icon']);
      await level.getByRole('combobox', { name: 'Column' }).selectOption({ label: 'Score' });
      await sortAs.selectOption('auto');
      await order.selectOption({ label: 'Largest to Smallest' });
      await page.getByTestId('custom-sort').getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => [...(await shownRows(page, 2)).values()].slice(0, 4)).toEqual([
        ['Team', 'Score'],
        ['b', '10'],
        ['c', '7'],
        ['a', '2'],
      ]);
    });
  });
});

describe('custom lists', () => {
  it('sorts by a list the user types in the Custom Lists dialog, and offers it again', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await pasteRows(page, ['Task', 'Priority'], [
        ['t1', 'Low'],
        ['t2', 'High'],
        ['t3', 'Medium'],
        ['t4', 'High'],
      ]);
      await clickCell(page, 1, 0);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Sort', exact: true }).click();
      const dialog = page.getByTestId('custom-sort');
      await dialog.getByRole('checkbox', { name: 'My data has headers' }).check();
      await dialog.getByRole('combobox', { name: 'Column' }).selectOption({ label: 'Priority' });
      await dialog.getByRole('combobox', { name: 'Order' }).selectOption({ label: 'Custom List…' });
      const lists = page.getByTestId('custom-lists');
      expect(await lists.getByRole('option').first().textContent()).toBe('NEW LIST');
      expect(await lists.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      await lists.getByRole('textbox').fill('High, Medium\nLow,,');
      await lists.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => page.getByTestId('custom-lists').count()).toBe(0);
      expect(await dialog.getByRole('combobox', { name: 'Order' }).locator('option:checked').textContent()).toBe('High, Medium, Low');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => [...(await shownRows(page, 2)).values()].slice(1, 5).map(([task]) => task)).toEqual(['t2', 't4', 't3', 't1']);

      // The added list stays among the lists for the page's lifetime.
      await toolbar(page).getByRole('button', { name: 'Sort', exact: true }).click();
      await dialog.getByRole('combobox', { name: 'Order' }).selectOption({ label: 'Custom List…' });
      expect(await lists.getByRole('option').last().textContent()).toBe('High, Medium, Low');
    });
  });
});

describe('sorting by colour', () => {
  it('puts the yellow cells on top through the custom sort dialog and filters by yellow from the drop-down', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await pasteRows(page, ['Item'], [['a'], ['b'], ['c'], ['d']]);
      for (const row of [2, 4]) {
        expect(await applyInPage(page, { type: 'applyStyle', sheet: 0, r0: row, c0: 0, r1: row, c1: 0, patch: { fill: { kind: 'solid', color: { kind: 'rgb', value: 'FFFF00' } } } })).toBe(true);
      }
      await clickCell(page, 1, 0);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Sort', exact: true }).click();
      const dialog = page.getByTestId('custom-sort');
      // A column of texts gives no hint of a header: the user says so.
      await dialog.getByRole('checkbox', { name: 'My data has headers' }).check();
      await dialog.getByRole('combobox', { name: 'Sort as' }).selectOption('cellColor');
      await expect.poll(() => dialog.getByRole('combobox', { name: 'Color or icon' }).inputValue()).not.toBe('');
      await dialog.getByRole('combobox', { name: 'Color or icon' }).selectOption('FFFF00');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => [...(await shownRows(page, 1)).values()].map(([item]) => item)).toEqual(['Item', 'b', 'd', 'a', 'c']);

      // The filter drop-down offers the column's fills: filtering by yellow hides the others.
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Filter', exact: true }).click();
      await clickCell(page, 0, 0);
      await page.keyboard.press('Alt+ArrowDown');
      const menu = page.getByTestId('filter-menu');
      await menu.getByRole('button', { name: 'Filter by Color ›' }).click();
      await menu.getByRole('menuitem', { name: '#FFFF00' }).click();
      await expect.poll(async () => [...(await shownRows(page, 1)).values()].map(([item]) => item)).toEqual(['Item', 'b', 'd']);
    });
  });

  it('offers the icons of an icon set in the sort dialog and the filter drop-down', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await pasteRows(page, ['Score'], [['10'], ['50'], ['90'], ['20']]);
      const rule = { id: 0, ranges: [{ r0: 1, c0: 0, r1: 4, c1: 0 }], priority: 1, stopIfTrue: false, kind: ['iconSet', '3Arrows', [['min', null], ['num', '30'], ['num', '70']], false, true] };
      expect(await applyInPage(page, { type: 'addCfRule', sheet: 0, rule })).toBe(true);
      await clickCell(page, 1, 0);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Sort', exact: true }).click();
      const dialog = page.getByTestId('custom-sort');
      await dialog.getByRole('checkbox', { name: 'My data has headers' }).check();
      await dialog.getByRole('combobox', { name: 'Sort as' }).selectOption('icon');
      // The icons met in the column, in the order first met: the down arrow (10), the level one (50), the up arrow (90).
      const choices = dialog.getByRole('combobox', { name: 'Color or icon' });
      await expect.poll(async () => choices.locator('option').allTextContents()).toEqual(['3Arrows: icon 1', '3Arrows: icon 2', '3Arrows: icon 3']);
      await choices.selectOption({ label: '3Arrows: icon 3' });
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => [...(await shownRows(page, 1)).values()].map(([item]) => item)).toEqual(['Score', '90', '10', '50', '20']);

      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Filter', exact: true }).click();
      await clickCell(page, 0, 0);
      await page.keyboard.press('Alt+ArrowDown');
      const menu = page.getByTestId('filter-menu');
      await menu.getByRole('button', { name: 'Filter by Color ›' }).click();
      await menu.getByRole('menuitem', { name: '3Arrows: icon 1' }).click();
      await expect.poll(async () => [...(await shownRows(page, 1)).values()].map(([item]) => item)).toEqual(['Score', '10', '20']);
    });
  });
});

describe('the filter drop-down', () => {
  it('unticks a value, searches and unticks a day in the date tree, hiding their rows', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await pasteRows(page, ['Fruit', 'When'], [
        ['apple', '2024-01-15'],
        ['pear', '2024-01-16'],
        ['plum', '2024-02-01'],
        ['apple', '2023-12-31'],
      ]);
      expect(await applyInPage(page, { type: 'applyStyle', sheet: 0, r0: 1, c0: 1, r1: 4, c1: 1, patch: { numberFormat: 'yyyy-mm-dd' } })).toBe(true);
      await clickCell(page, 1, 0);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Filter', exact: true }).click();
      await clickCell(page, 0, 0);
      await page.keyboard.press('Alt+ArrowDown');
      const menu = page.getByTestId('filter-menu');
      await expect.poll(() => menu.getByRole('checkbox', { name: 'pear' }).isVisible()).toBe(true);
      await menu.getByRole('checkbox', { name: 'pear' }).uncheck();
      expect(await menu.getByRole('checkbox', { name: '(Select All)' }).evaluate((box) => (box as HTMLInputElement).indeterminate)).toBe(true);
      await menu.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => [...(await shownRows(page, 1)).values()].map(([fruit]) => fruit)).toEqual(['Fruit', 'apple', 'plum', 'apple']);

      // A search keeps only the ticked values it finds.
      await clickCell(page, 0, 0);
      await page.keyboard.press('Alt+ArrowDown');
      await expect.poll(() => menu.getByRole('checkbox', { name: 'plum' }).isVisible()).toBe(true);
      await menu.getByRole('searchbox', { name: 'Search' }).fill('um');
      await expect.poll(() => menu.getByRole('treeitem').count()).toBe(1);
      await menu.getByRole('searchbox', { name: 'Search' }).press('Enter');
      await expect.poll(async () => [...(await shownRows(page, 1)).values()].map(([fruit]) => fruit)).toEqual(['Fruit', 'plum']);
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Clear', exact: true }).click();
      await expect.poll(async () => (await shownRows(page, 1)).size).toBe(5);

      // The dates column's button lists a tree: unticking one day of 2024's January leaves the rest shown.
      await page.getByTestId('grid').click({ position: { x: ROW_HEADER + 2 * COL_PX - 8, y: COL_HEADER + ROW_PX / 2 } });
      await expect.poll(() => menu.getByRole('treeitem', { name: /2024/ }).count()).toBe(1);
      await menu.getByRole('button', { name: '+ 2024' }).click();
      await menu.getByRole('button', { name: '+ January' }).click();
      await menu.getByRole('checkbox', { name: '16' }).uncheck();
      await menu.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => [...(await shownRows(page, 1)).values()].map(([fruit]) => fruit)).toEqual(['Fruit', 'apple', 'plum', 'apple']);
    });
  });
});

describe('a filter kept in the file', () => {
  it('counts the records it hides the same after the workbook is saved and opened again', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'norva-filter-'));
    const file = join(folder, 'stock.xlsx');
    const found = (page: Page) => page.locator('.vl-status-bar').textContent();
    try {
      const host = new PageHost();
      await pages.run(async ({ page }) => {
        await ready(page);
        await pasteRows(page, ['Item', 'Qty'], Array.from({ length: 10 }, (_, k) => [`item ${k + 1}`, String(k + 1)]));
        await applyInPage(page, { type: 'setAutoFilter', sheet: 0, range: { r0: 0, c0: 0, r1: 10, c1: 1 } });
        await applyInPage(page, { type: 'setFilterColumn', sheet: 0, col: 1, filter: { kind: 'values', values: ['1', '2', '3', '4', '5', '6', '7'] } });
        await expect.poll(() => found(page)).toContain('7 of 10 records found');
        await host.answerDialog(file);
        await page.getByTestId('grid').focus();
        await page.keyboard.press('Control+S');
        await expect.poll(() => found(page)).toContain('Saved');
      }, host);
      const again = new PageHost();
      await pages.run(async ({ page }) => {
        await ready(page);
        await again.answerDialog(file);
        await page.getByTestId('grid').focus();
        await page.keyboard.press('Control+O');
        await expect.poll(async () => (await paintedTexts(page))['7,0']).toBe('item 7');
        expect((await paintedTexts(page))['8,0']).toBeUndefined();
        await expect.poll(() => found(page)).toContain('7 of 10 records found');
      }, again);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
