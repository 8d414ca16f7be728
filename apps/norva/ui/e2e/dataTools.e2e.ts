import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { type PageHost, usePageServer } from './harness';
import { applyInPage, paintedTexts, setInput } from './painted';
import { clickCell, ready } from './gridInput';

const pages = usePageServer();

const toolbar = (page: Page) => page.getByRole('toolbar');
const dataTab = (page: Page) => page.getByRole('tab', { name: 'Data', exact: true }).click();

async function grid(page: Page, rows: number, cols: number): Promise<string[][]> {
  const texts = await paintedTexts(page);
  return Array.from({ length: rows }, (_, row) => Array.from({ length: cols }, (_, col) => texts[`${row},${col}`] ?? ''));
}

// Opens the file through From Text/CSV and finishes the wizard with what it guessed.
async function importText(page: Page, host: PageHost, file: string): Promise<void> {
  await ready(page);
  await dataTab(page);
  await host.answerDialog(file);
  await toolbar(page).getByRole('button', { name: 'From Text/CSV', exact: true }).click();
  await page.getByTestId('text-wizard').getByRole('button', { name: 'Finish' }).click();
}

async function fill(page: Page, rows: string[][]): Promise<void> {
  for (const [row, values] of rows.entries()) {
    for (const [col, value] of values.entries()) if (value) expect(await applyInPage(page, setInput(0, row, col, value))).toBe(true);
  }
}

describe('data tools against the core', () => {
  it('Text to Columns splits a column at its semicolons, the preview showing the fields first', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await fill(page, [['ann;10;x'], ['bob;20;y']]);
      await clickCell(page, 0, 0);
      await clickCell(page, 1, 0, ['Shift']);
      await dataTab(page);
      await toolbar(page).getByRole('button', { name: 'Text to Columns', exact: true }).click();
      const wizard = page.getByTestId('text-wizard');
      await expect.poll(() => wizard.getByTestId('wizard-preview').locator('tr').first().locator('td').allTextContents()).toEqual(['ann', '10', 'x']);
      await wizard.getByRole('button', { name: 'Next >' }).click();
      await expect.poll(() => wizard.getByRole('checkbox', { name: 'Semicolon' }).isChecked()).toBe(true);
      expect(await wizard.getByRole('combobox', { name: 'Text qualifier' }).locator('option').allTextContents()).toEqual(['"', "'", 'None']);
      await wizard.getByRole('button', { name: 'Finish' }).click();
      await expect.poll(() => grid(page, 2, 3)).toEqual([
        ['ann', '10', 'x'],
        ['bob', '20', 'y'],
      ]);
    });
  });

  it('Text to Columns with fixed width starts from the guessed break, and the ruler adds and deletes breaks', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await fill(page, [['ab  cd xy'], ['e   f  zz']]);
      await clickCell(page, 0, 0);
      await clickCell(page, 1, 0, ['Shift']);
      await dataTab(page);
      await toolbar(page).getByRole('button', { name: 'Text to Columns', exact: true }).click();
      const wizard = page.getByTestId('text-wizard');
      await wizard.getByRole('radio', { name: 'Fixed width' }).check();
      await wizard.getByRole('button', { name: 'Next >' }).click();
      const breaks = () => wizard.locator('[data-break]').evaluateAll((lines) => lines.map((line) => Number((line as HTMLElement).dataset.break)));
      await expect.poll(breaks).toEqual([4, 7]);
      const ruler = wizard.getByTestId('break-ruler');
      await ruler.click({ position: { x: 2 * 8 + 1, y: 60 } });
      await expect.poll(breaks).toEqual([2, 4, 7]);
      await wizard.locator('[data-break="2"]').dblclick();
      await wizard.locator('[data-break="7"]').dblclick();
      await expect.poll(breaks).toEqual([4]);
      await expect.poll(() => wizard.getByTestId('wizard-preview').locator('tr').first().locator('td').count()).toBe(2);
      await wizard.getByRole('button', { name: 'Finish' }).click();
      await expect.poll(() => grid(page, 2, 2).then((rows) => rows.map((row) => row.map((text) => text.trim())))).toEqual([
        ['ab', 'cd xy'],
        ['e', 'f  zz'],
      ]);
    });
  });

  it('From Text/CSV opens the chosen file in the import wizard, which replaces the document with its fields', async () => {
    const file = join(mkdtempSync(join(tmpdir(), 'norva-text-')), 'stock.csv');
    writeFileSync(file, 'name,qty\nann,3\nbob,4\n');
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await dataTab(page);
      await host.answerDialog(file);
      await toolbar(page).getByRole('button', { name: 'From Text/CSV', exact: true }).click();
      const wizard = page.getByTestId('text-wizard');
      await expect.poll(() => wizard.getByRole('heading').first().textContent()).toContain('stock.csv');
      await expect.poll(() => wizard.getByTestId('wizard-preview').locator('tr').nth(1).locator('td').allTextContents()).toEqual(['ann', '3']);
      await wizard.getByRole('button', { name: 'Finish' }).click();
      await expect.poll(() => grid(page, 3, 2)).toEqual([
        ['name', 'qty'],
        ['ann', '3'],
        ['bob', '4'],
      ]);
    });
  });

  it('a CSV wider than the sheet opens what fits, and the status bar says how many rows and columns were left out', async () => {
    const file = join(mkdtempSync(join(tmpdir(), 'norva-text-')), 'wide.csv');
    const fields = Array.from({ length: 16_386 }, (_, col) => `c${col + 1}`);
    writeFileSync(file, `${fields.join(',')}\n1,2\n`);
    await pages.run(async ({ page, host }) => {
      await importText(page, host, file);
      await expect.poll(() => grid(page, 2, 2)).toEqual([
        ['c1', 'c2'],
        ['1', '2'],
      ]);
      const warning = page.locator('.vl-status-bar span[title]').first();
      await expect.poll(() => warning.getAttribute('title')).toBe('The file is larger than a sheet. Rows left out: 0. Columns left out: 2.');
      await page.keyboard.press('Control+End');
      await expect.poll(() => page.getByTestId('cell-address').inputValue()).toBe('XFD2');
    });
  });

  it('opening a big CSV shows the wizard with its first rows, the busy bar while the core works, and an early Finish still opens all of it', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'norva-text-'));
    const rows = ['ID;Name;Qty'];
    for (let row = 1; row <= 200_000; row++) rows.push(`${row};item ${row};${row % 97}`);
    const file = join(folder, 'big.csv');
    writeFileSync(file, `${rows.join('\n')}\n`);
    // Each window opens the file once: a window given a file is no longer free for another.
    const openIn = async (page: Page, host: PageHost) => {
      await ready(page);
      await host.answerDialog(file);
      await page.getByTestId('grid').focus();
      await page.keyboard.press('Control+O');
      const wizard = page.getByTestId('text-wizard');
      await expect.poll(() => wizard.isVisible()).toBe(true);
      return wizard;
    };
    await pages.run(async ({ page, host }) => {
      await ready(page);
      // Where Finish stands at each change of the page, from the wizard's first frame on. (A
      // Playwright click waits for a still button and lands again when it moved, a user's does not.)
      await page.evaluate(() => {
        const places: string[] = [];
        (window as unknown as { finishPlaces: string[] }).finishPlaces = places;
        new MutationObserver(() => {
          const finish = [...document.querySelectorAll('[data-testid="text-wizard"] button')].find((button) => button.textContent?.trim() === 'Finish');
          const place = finish && JSON.stringify(finish.getBoundingClientRect());
          if (place && places.at(-1) !== place) places.push(place);
        }).observe(document.body, { childList: true, subtree: true });
      });
      // The preview: the first rows, split at the guessed separator.
      const wizard = await openIn(page, host);
      await expect.poll(() => wizard.getByTestId('wizard-preview').locator('tr').nth(1).locator('td').allTextContents()).toEqual(['1', 'item 1', '1']);
      expect(await wizard.getByTestId('wizard-preview').locator('tr').count()).toBe(8);
      // The rows coming in move nothing: a Finish aimed at before they came is still hit.
      expect(await page.evaluate(() => (window as unknown as { finishPlaces: string[] }).finishPlaces.length)).toBe(1);
    });
    await pages.run(async ({ page, host }) => {
      await ready(page);
      // The new document's side lists are fetched after its first blocks: the page is idle once they are in.
      await expect.poll(() => page.getByTestId('busy-indicator').getAttribute('data-shown')).toBe('false');
      // Every time the indicator shows, as the user would see it.
      await page.evaluate(() => {
        const seen: string[] = [];
        (window as unknown as { busySeen: string[] }).busySeen = seen;
        const bar = document.querySelector('[data-testid="busy-indicator"]')!;
        new MutationObserver(() => seen.push(bar.getAttribute('data-shown')!)).observe(bar, { attributes: true, attributeFilter: ['data-shown'] });
      });
      // Finish at once, before any preview came: the file still opens once decoded.
      const wizard = await openIn(page, host);
      await wizard.getByRole('button', { name: 'Finish' }).click();
      await expect.poll(() => grid(page, 2, 3)).toEqual([
        ['ID', 'Name', 'Qty'],
        ['1', 'item 1', '1'],
      ]);
      await page.keyboard.press('Control+End');
      await expect.poll(() => page.getByTestId('cell-address').inputValue()).toBe('C200001');
      const shown = await page.evaluate(() => (window as unknown as { busySeen: string[] }).busySeen.filter((seen) => seen === 'true').length);
      expect(shown).toBeGreaterThan(0);
      await expect.poll(() => page.getByTestId('busy-indicator').getAttribute('data-shown')).toBe('false');
    });
  });

  it('an imported date, time, percentage or amount shows as the same text typed into a cell does', async () => {
    const inputs = ['2024-01-05', '10:30', '12.5%', '$1,234.50'];
    const file = join(mkdtempSync(join(tmpdir(), 'norva-text-')), 'kinds.csv');
    writeFileSync(file, inputs.map((input) => `"${input}"\n`).join(''));
    await pages.run(async ({ page, host }) => {
      await importText(page, host, file);
      await expect.poll(async () => (await grid(page, 1, 1))[0][0]).not.toBe('');
      for (const [row, input] of inputs.entries()) expect(await applyInPage(page, setInput(0, row, 1, input))).toBe(true);
      await expect.poll(async () => (await grid(page, inputs.length, 2)).every(([, typed]) => typed !== '')).toBe(true);
      const rows = await grid(page, inputs.length, 2);
      expect(rows.map(([imported]) => imported)).not.toContain('45296');
      expect(rows.map(([imported]) => imported)).toEqual(rows.map(([, typed]) => typed));
    });
  });

  it('Remove Duplicates on a list with a guessed header row keeps the first of equal rows and reports the counts', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await fill(page, [['Name', 'Age'], ['ann', '30'], ['bob', '41'], ['ann', '30'], ['ann', '52']]);
      await clickCell(page, 1, 0);
      await dataTab(page);
      await toolbar(page).getByRole('button', { name: 'Remove Duplicates', exact: true }).click();
      const dialog = page.getByTestId('remove-duplicates');
      await expect(dialog.getByRole('checkbox', { name: 'My data has headers' }).isChecked()).resolves.toBe(true);
      await expect(dialog.getByRole('checkbox', { name: 'Age' }).isChecked()).resolves.toBe(true);
      await dialog.getByRole('button', { name: 'OK' }).click();
      const result = page.getByTestId('duplicates-result');
      await expect.poll(() => result.textContent()).toContain('1 duplicate values');
      await result.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => grid(page, 5, 2)).toEqual([
        ['Name', 'Age'],
        ['ann', '30'],
        ['bob', '41'],
        ['ann', '52'],
        ['', ''],
      ]);
    });
  });

  it('Subtotal sums the last column at each change of the first and Remove All takes the rows out again', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const data = [['Region', 'Sales'], ['east', '1'], ['east', '2'], ['west', '5']];
      await fill(page, data);
      await clickCell(page, 1, 1);
      const subtotal = async () => {
        await dataTab(page);
        await toolbar(page).getByRole('button', { name: 'Subtotal', exact: true }).click();
        return page.getByTestId('subtotal');
      };
      const dialog = await subtotal();
      await expect(dialog.getByRole('combobox', { name: 'At each change in' }).inputValue()).resolves.toBe('0');
      await expect(dialog.getByRole('checkbox', { name: 'Sales' }).isChecked()).resolves.toBe(true);
      await expect(dialog.getByRole('checkbox', { name: 'Region' }).isChecked()).resolves.toBe(false);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => grid(page, 7, 2).then((rows) => rows.map((row) => row[1]))).toEqual(['Sales', '1', '2', '3', '5', '5', '8']);
      await clickCell(page, 1, 1);
      await (await subtotal()).getByRole('button', { name: 'Remove All' }).click();
      await expect.poll(() => grid(page, 5, 2)).toEqual([...data, ['', '']]);
    });
  });

  it('Goal Seek finds the input of a formula, OK keeps it and Cancel in the status restores the cell', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await fill(page, [['1', '=A1*4']]);
      const seek = async (answer: 'OK' | 'Cancel') => {
        await clickCell(page, 0, 1);
        await dataTab(page);
        await toolbar(page).getByRole('button', { name: 'What-If Analysis' }).click();
        await page.getByRole('menuitem', { name: 'Goal Seek…' }).click();
        const dialog = page.getByTestId('goal-seek');
        await expect(dialog.getByRole('textbox', { name: 'Set cell' }).inputValue()).resolves.toBe('$B$1');
        await dialog.getByRole('textbox', { name: 'To value' }).fill('20');
        await dialog.getByRole('textbox', { name: 'By changing cell' }).fill('$A$1');
        await dialog.getByRole('button', { name: 'OK' }).click();
        const status = page.getByTestId('goal-seek-status');
        await expect.poll(() => status.textContent()).toContain('found a solution');
        await expect.poll(() => status.textContent()).toContain('Current value: 20');
        await expect.poll(() => grid(page, 1, 2)).toEqual([['5', '20']]);
        await status.getByRole('button', { name: answer }).click();
      };
      await seek('Cancel');
      await expect.poll(() => grid(page, 1, 2)).toEqual([['1', '4']]);
      await seek('OK');
      await expect.poll(() => grid(page, 1, 2)).toEqual([['5', '20']]);
    });
  });
});

describe('flash fill against the core', () => {
  it('shows no preview after one typed example, previews after two, and Enter writes the rest', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await fill(page, [['john smith'], ['mary jones'], ['ada lovelace'], ['bo diddley']]);
      await clickCell(page, 0, 1);
      await page.keyboard.type('John');
      await page.keyboard.press('Enter');
      await expect.poll(() => grid(page, 1, 2)).toEqual([['john smith', 'John']]);
      await expect(page.getByTestId('flash-preview').count()).resolves.toBe(0);
      await page.keyboard.type('Mary');
      await page.keyboard.press('Enter');
      await expect.poll(() => page.getByTestId('flash-suggestion').allTextContents()).toEqual(['Ada', 'Bo']);
      await expect(page.getByTestId('flash-hint').textContent()).resolves.toBe('Enter: Flash Fill · Esc: dismiss');
      await page.keyboard.press('Enter');
      await expect.poll(() => grid(page, 4, 2).then((rows) => rows.map((row) => row[1]))).toEqual(['John', 'Mary', 'Ada', 'Bo']);
      await expect(page.getByTestId('flash-preview').count()).resolves.toBe(0);
    });
  });

  it('Escape dismisses the preview and Ctrl+E fills the column on request', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await fill(page, [['oslo', 'no'], ['rome', 'it'], ['bern', 'ch']]);
      const target = () => grid(page, 3, 3).then((rows) => rows.map((row) => row[2]));
      await clickCell(page, 0, 2);
      for (const example of ['NO', 'IT']) {
        await page.keyboard.type(example);
        await page.keyboard.press('Enter');
      }
      await expect.poll(() => page.getByTestId('flash-suggestion').allTextContents()).toEqual(['CH']);
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByTestId('flash-preview').count()).toBe(0);
      await expect.poll(target).toEqual(['NO', 'IT', '']);
      await page.keyboard.press('Control+e');
      await expect.poll(target).toEqual(['NO', 'IT', 'CH']);
      // The core applied the program over the region and counted what it wrote.
      await expect.poll(() => page.getByRole('status').filter({ hasText: 'Flash Fill changed 1 cells' }).count()).toBe(1);
      await page.keyboard.press('Control+z');
      await expect.poll(target).toEqual(['NO', 'IT', '']);
    });
  });
});
