import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { applyInPage, painted, paintedText, setInput } from './painted';
import { openRibbonGroup } from './gridInput';

const pages = usePageServer();

const cellPoint = (row: number, col: number) => ({ x: 46 + col * 64 + 10, y: 22 + row * 20 + 10 });
const rowHeader = (row: number) => ({ x: 20, y: 22 + row * 20 + 10 });

async function clickCell(page: Page, row: number, col: number, modifiers: ('Shift' | 'Control')[] = []): Promise<void> {
  await page.getByTestId('grid').click({ position: cellPoint(row, col), modifiers });
}

const toolbar = (page: Page) => page.getByRole('toolbar');
const fillAt = async (page: Page, x: number, y: number) => (await painted(page)).fills.find((fill) => fill.x === x && fill.y === y && fill.w > 1)?.color;

describe('the ribbon', () => {
  it('paints Bold, a fill colour and Merge & Center on the selected cells', async () => {
    await pages.run(async ({ page }) => {
      expect(await applyInPage(page, setInput(0, 0, 0, 'Title'))).toBe(true);
      await clickCell(page, 0, 0);
      await toolbar(page).getByRole('button', { name: 'Bold', exact: true }).click();
      await expect.poll(async () => (await paintedText(page, 0, 0))?.font).toMatch(/bold/);
      expect(await toolbar(page).getByRole('button', { name: 'Bold', exact: true }).getAttribute('aria-pressed')).toBe('true');

      await toolbar(page).getByRole('button', { name: 'Fill color' }).click();
      await page.getByRole('button', { name: 'Standard color FFFF00' }).click();
      await expect.poll(() => fillAt(page, 0, 0)).toMatch(/^#ffff00$/i);

      await clickCell(page, 0, 0);
      await clickCell(page, 0, 2, ['Shift']);
      await toolbar(page).getByRole('button', { name: 'Merge & Center', exact: true }).click();
      // One cell three columns wide.
      await expect.poll(async () => (await paintedText(page, 0, 0))?.clipW).toBe(192);
      expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-norva-grid'))).toBe(true);
    });
  });

  it('formats numbers as percentages and adds a decimal', async () => {
    await pages.run(async ({ page }) => {
      expect(await applyInPage(page, setInput(0, 1, 0, '0.5'))).toBe(true);
      expect(await applyInPage(page, { type: 'setColWidth', sheet: 0, col: 0, width: 20 })).toBe(true);
      await clickCell(page, 1, 0);
      await toolbar(page).getByRole('button', { name: 'General' }).click();
      await page.getByRole('menuitem', { name: 'Percentage' }).click();
      await expect.poll(async () => (await paintedText(page, 1, 0))?.text).toBe('50.00%');
      await expect.poll(() => toolbar(page).getByRole('button', { name: 'Percentage' }).count()).toBe(1);
      await toolbar(page).getByRole('button', { name: 'Increase decimal' }).click();
      await expect.poll(async () => (await paintedText(page, 1, 0))?.text).toBe('50.000%');
      await toolbar(page).getByRole('button', { name: 'Decrease decimal' }).click();
      await toolbar(page).getByRole('button', { name: 'Decrease decimal' }).click();
      await expect.poll(async () => (await paintedText(page, 1, 0))?.text).toBe('50.0%');
    });
  });

  it('previews each quick number format with the active cell\'s number, or a sample for a cell without one', async () => {
    await pages.run(async ({ page }) => {
      expect(await applyInPage(page, setInput(0, 0, 0, '0.25'))).toBe(true);
      expect(await applyInPage(page, setInput(0, 1, 0, 'text'))).toBe(true);
      const previews = async () => {
        await toolbar(page).getByRole('button', { name: 'General' }).click();
        const menu = page.getByRole('menu', { name: 'Number Format' });
        await expect.poll(() => menu.locator('[data-menu-detail]').count()).toBeGreaterThan(5);
        const shown: Record<string, string> = {};
        for (const name of ['Number', 'Percentage', 'Scientific', 'Fraction']) {
          shown[name] = (await menu.getByRole('menuitem', { name, exact: true }).locator('[data-menu-detail]').textContent()) ?? '';
        }
        return shown;
      };
      await clickCell(page, 0, 0);
      expect(await previews()).toEqual({ Number: '0.25', Percentage: '25.00%', Scientific: '2.50E-01', Fraction: ' 1/4' });
      await page.getByRole('menuitem', { name: 'Percentage', exact: true }).click();
      await expect.poll(async () => (await paintedText(page, 0, 0))?.text).toBe('25.00%');
      await clickCell(page, 1, 0);
      expect(await previews()).toEqual({ Number: '1234.57', Percentage: '123456.78%', Scientific: '1.23E+03', Fraction: '1234 4/7' });
      await page.keyboard.press('Escape');
    });
  });

  it('shows a drop-down whole below the toolbar, over the formula bar and the grid', async () => {
    await pages.run(async ({ page }) => {
      await toolbar(page).getByRole('button', { name: 'General' }).click();
      const items = page.getByRole('menu').getByRole('menuitem');
      await expect.poll(() => items.count()).toBeGreaterThan(3);
      const last = items.last();
      const box = (await last.boundingBox())!;
      const bar = (await toolbar(page).boundingBox())!;
      expect(box.y).toBeGreaterThan(bar.y + bar.height);
      // The last entry is what a click at its middle reaches, not something drawn over it.
      const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[role^="menuitem"]')?.textContent ?? null, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
      expect(hit).toBe(await last.textContent());
    });
  });

  it('collapses the rightmost groups into drop-downs in a narrow window', async () => {
    await pages.run(async ({ page }) => {
      const collapsed = () => page.locator('[data-collapsed]').evaluateAll((groups) => groups.map((g) => g.getAttribute('data-ribbon-group')));
      await page.setViewportSize({ width: 1600, height: 760 });
      await expect.poll(collapsed).toEqual([]);
      await page.setViewportSize({ width: 960, height: 760 });
      // The fit settles over a few frames under load; wait for the settled groups, not the first change.
      await expect.poll(async () => {
        const names = await collapsed();
        return names.includes('Editing') && !names.includes('Undo');
      }).toBe(true);
      // A collapsed group opens its controls under its button.
      await page.getByRole('button', { name: 'Editing' }).click();
      await expect.poll(() => page.getByRole('button', { name: 'Clear', exact: true }).isVisible()).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByRole('button', { name: 'Clear', exact: true }).count()).toBe(0);
    });
  });

  it('shows the compact top bar, the command bar and bottom sheets on an 800 px touch screen', async () => {
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByTestId('compact-top-bar').isVisible()).toBe(true);
      await expect.poll(() => page.getByTestId('command-bar').isVisible()).toBe(true);
      expect(await page.evaluate(() => document.documentElement.hasAttribute('data-compact'))).toBe(true);
      await page.getByTestId('command-bar').getByRole('tab', { name: 'View', exact: true }).click();
      await page.getByTestId('command-bar').getByRole('button', { name: 'Keyboard shortcuts' }).click();
      await expect.poll(() => page.getByTestId('dialog-sheet').isVisible()).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByTestId('dialog-sheet').count()).toBe(0);

      // A long press on a cell opens its menu as a sheet; the lift's click selects nothing else.
      // B2 tapped in its middle: its top-left corner is where the selection's end handle takes a finger.
      await page.getByTestId('grid').tap({ position: { x: cellPoint(1, 1).x + 22, y: cellPoint(1, 1).y } });
      const box = (await page.getByTestId('grid').boundingBox())!;
      const point = { x: box.x + cellPoint(4, 2).x, y: box.y + cellPoint(4, 2).y };
      const touch = await page.context().newCDPSession(page);
      await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
      await page.waitForTimeout(650);
      await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await expect.poll(() => page.getByTestId('context-sheet').isVisible()).toBe(true);
      // Had the lift's click got through, it would have closed the sheet from its backdrop.
      await page.waitForTimeout(300);
      expect(await page.getByRole('menu', { name: 'Cell' }).isVisible()).toBe(true);
      await expect.poll(() => page.getByRole('textbox', { name: 'Name box' }).inputValue()).toBe('C5');
    }, undefined, undefined, { viewport: { width: 800, height: 700 }, hasTouch: true });
  });

  it('Alt hands the keyboard to the tabs, arrows move along them and Enter selects one', async () => {
    await pages.run(async ({ page }) => {
      await clickCell(page, 2, 2);
      await page.keyboard.press('Alt');
      await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Home');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      await expect.poll(() => page.getByRole('tab', { name: 'Insert' }).getAttribute('aria-selected')).toBe('true');
      await expect.poll(() => toolbar(page).getByRole('button', { name: 'New sheet' }).isVisible()).toBe(true);
      await page.keyboard.press('Alt');
      expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-norva-grid'))).toBe(true);
    });
  });
});

async function coreInfo(page: Page): Promise<{ sheets: { view?: { frozenRows?: number }; rowBreaks?: number[]; colBreaks?: number[] }[]; calc: { options: { mode: string } } }> {
  const reply = await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('dispatch', { request: '{"type":"info"}' }));
  return (JSON.parse(reply as string) as { ok: { info: Awaited<ReturnType<typeof coreInfo>> } }).ok.info;
}

describe('the other tabs', () => {
  it('freezes the top row, switches to manual calculation and inserts a page break at the active cell', async () => {
    await pages.run(async ({ page }) => {
      const tab = (name: string) => page.getByRole('tab', { name, exact: true });
      await tab('View').click();
      await toolbar(page).getByRole('button', { name: 'Freeze Panes' }).click();
      await page.getByRole('menuitem', { name: 'Freeze Top Row' }).click();
      await expect.poll(async () => (await coreInfo(page)).sheets[0].view?.frozenRows).toBe(1);

      await tab('Formulas').click();
      // The Function Library's menus leave the Calculation group collapsed in this window.
      await openRibbonGroup(page, 'Calculation');
      await toolbar(page).getByRole('button', { name: 'Calculation Options' }).click();
      await page.getByRole('menuitemradio', { name: 'Manual' }).click();
      await expect.poll(async () => (await coreInfo(page)).calc.options.mode).toBe('manual');
      await openRibbonGroup(page, 'Calculation');
      await toolbar(page).getByRole('button', { name: 'Calculation Options' }).click();
      expect(await page.getByRole('menuitemradio', { name: 'Manual' }).getAttribute('aria-checked')).toBe('true');
      await page.keyboard.press('Escape');

      await clickCell(page, 4, 2);
      await tab('Page Layout').click();
      await toolbar(page).getByRole('button', { name: 'Breaks' }).click();
      await page.getByRole('menuitem', { name: 'Insert Page Break' }).click();
      await expect.poll(async () => {
        const sheet = (await coreInfo(page)).sheets[0];
        return [sheet.rowBreaks, sheet.colBreaks];
      }).toEqual([[4], [2]]);
    });
  });
});

describe('the Function Library, PivotChart and outline detail entries', () => {
  const WIDE = { viewport: { width: 1800, height: 760 } };
  const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });

  it('inserts a function from its category menu and opens Insert Function on that category', async () => {
    await pages.run(async ({ page }) => {
      await tab(page, 'Formulas').click();
      const menu = (name: string) => toolbar(page).getByRole('button', { name, exact: true });
      await menu('Recently Used').click();
      expect(await page.getByRole('menuitem').first().textContent()).toContain('SUM');
      await page.keyboard.press('Escape');

      await clickCell(page, 1, 1);
      await menu('Financial').click();
      const pmt = page.getByRole('menuitem', { name: 'PMT', exact: true });
      expect(await pmt.getAttribute('title')).toMatch(/^PMT\(/);
      await pmt.click();
      await expect.poll(() => page.getByTestId('formula-bar-input').inputValue()).toBe('=PMT()');
      await page.keyboard.press('Escape');

      // More Functions lists the statistical functions, then the information ones.
      await menu('More Functions').click();
      const headings = page.getByRole('menu').locator('[role="presentation"]');
      expect(await headings.allTextContents()).toEqual(['Statistical', 'Information']);
      await page.keyboard.press('Escape');

      const category = () => page.getByTestId('insert-function').getByRole('combobox', { name: 'Or select a category' });
      for (const [name, id] of [['Logical', 'logical'], ['Date & Time', 'datetime'], ['Lookup & Reference', 'lookup']] as const) {
        await menu(name).click();
        await page.getByRole('menuitem', { name: 'Insert Function…', exact: true }).click();
        await expect.poll(() => category().inputValue()).toBe(id);
        await page.keyboard.press('Escape');
      }
      await toolbar(page).getByRole('button', { name: 'AutoSum functions' }).click();
      await page.getByRole('menuitem', { name: 'More Functions…' }).click();
      await expect.poll(() => category().inputValue()).toBe('all');
    }, undefined, undefined, WIDE);
  });

  it('PivotChart asks for the source and makes a pivot table with its chart beside it', async () => {
    await pages.run(async ({ page }) => {
      for (const [row, [a, b]] of [['Fruit', 'Sold'], ['Apple', '3'], ['Pear', '5']].entries()) {
        expect(await applyInPage(page, setInput(0, row, 0, a))).toBe(true);
        expect(await applyInPage(page, setInput(0, row, 1, b))).toBe(true);
      }
      await clickCell(page, 1, 0);
      await tab(page, 'Insert').click();
      expect(await toolbar(page).getByRole('button', { name: 'PivotTable', exact: true }).getAttribute('data-tip')).toBe('Summarize the data in a PivotTable');
      await toolbar(page).getByRole('button', { name: 'PivotChart', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'Create PivotChart' });
      expect(await dialog.getByRole('textbox', { name: 'Table/Range:' }).inputValue()).toBe('Sheet1!$A$1:$B$3');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab').count()).toBe(2);
      await expect.poll(() => page.evaluate(() => (window.__norvaCharts ?? []).length)).toBe(1);
    }, undefined, undefined, WIDE);
  });

  it('Hide Detail collapses the group around the active row and Show Detail opens it again', async () => {
    await pages.run(async ({ page }) => {
      for (const [row, input] of ['1', '2', '3', '=SUM(A1:A3)'].entries()) expect(await applyInPage(page, setInput(0, row, 0, input))).toBe(true);
      await clickCell(page, 0, 0);
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Shift+ArrowDown');
      await tab(page, 'Data').click();
      await toolbar(page).getByRole('button', { name: 'Group', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Group Rows' }).click();
      const hidden = async () => ((await coreInfo(page)).sheets[0] as { maxOutline?: [number, number] }).maxOutline;
      await expect.poll(hidden).toEqual([1, 0]);
      const shown = async () => (await painted(page)).texts.filter((t) => t.col === 0).map((t) => t.text);
      await page.getByTestId('grid').focus();
      await page.keyboard.press('Control+Home');
      await page.keyboard.press('ArrowDown');
      await toolbar(page).getByRole('button', { name: 'Hide Detail', exact: true }).click();
      await expect.poll(shown).toEqual(['6']);
      await toolbar(page).getByRole('button', { name: 'Show Detail', exact: true }).click();
      await expect.poll(shown).toEqual(['1', '2', '3', '6']);
    }, undefined, undefined, WIDE);
  });
});

describe('the grid menus', () => {
  it('inserts rows from the row header menu and the grid shifts', async () => {
    await pages.run(async ({ page }) => {
      expect(await applyInPage(page, setInput(0, 2, 0, 'moved'))).toBe(true);
      await expect.poll(async () => (await paintedText(page, 2, 0))?.text).toBe('moved');
      await page.getByTestId('grid').click({ position: rowHeader(2), button: 'right' });
      const menu = page.getByRole('menu', { name: 'Row' });
      await expect.poll(() => menu.isVisible()).toBe(true);
      await menu.getByRole('menuitem', { name: 'Insert rows' }).click();
      await expect.poll(async () => (await paintedText(page, 3, 0))?.text).toBe('moved');
      expect(await menu.count()).toBe(0);
    });
  });

  it('keeps the cell menu inside the window and closes it on Escape', async () => {
    await pages.run(async ({ page }) => {
      const grid = page.getByTestId('grid');
      const box = (await grid.boundingBox())!;
      await page.mouse.click(box.x + box.width - 10, box.y + box.height - 10, { button: 'right' });
      const menu = page.getByRole('menu', { name: 'Cell' });
      await expect.poll(() => menu.isVisible()).toBe(true);
      const placed = (await menu.boundingBox())!;
      const view = page.viewportSize()!;
      expect(placed.x + placed.width).toBeLessThanOrEqual(view.width - 4);
      expect(placed.y).toBeGreaterThanOrEqual(0);
      expect(await menu.getByRole('menuitem', { name: 'Unmerge Cells' }).isDisabled()).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => menu.count()).toBe(0);
    });
  });
});

describe('the File view', () => {
  it('lists the recent files and reopens the one chosen; Escape gives the grid the keyboard back', async () => {
    const host = new PageHost();
    const file = join(host.dataDir, 'Budget.xlsx');
    writeFileSync(file, 'PK');
    writeFileSync(join(host.dataDir, 'recent.json'), JSON.stringify([{ name: 'Budget.xlsx', path: file, blobId: null, openedAt: Date.now() }]));
    await pages.run(async ({ page, calls }) => {
      await clickCell(page, 1, 1);
      await page.getByRole('button', { name: 'File', exact: true }).click();
      const view = page.getByTestId('file-view');
      await expect.poll(() => view.isVisible()).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => view.count()).toBe(0);
      expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-norva-grid'))).toBe(true);

      await page.getByRole('button', { name: 'File', exact: true }).click();
      await view.getByTestId('recent-files').getByRole('button', { name: /Budget\.xlsx/ }).click();
      await expect.poll(() => calls.includes('recent_open')).toBe(true);
      await expect.poll(() => calls.includes('dispatch:openXlsx')).toBe(true);
      expect(await view.count()).toBe(0);
    }, host);
  });

  it('switches autosave copies off and removes the local copies from the privacy section', async () => {
    await pages.run(async ({ page }) => {
      await page.getByRole('button', { name: 'File', exact: true }).click();
      const view = page.getByTestId('file-view');
      const keep = view.getByRole('checkbox', { name: "Keep autosave copies in this app's data folder" });
      expect(await keep.isChecked()).toBe(true);
      await keep.uncheck();
      await view.getByRole('button', { name: 'Remove local copies from this app' }).click();
      await expect.poll(() => view.getByRole('status').textContent()).toBe('Local copies were removed.');
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'File', exact: true }).click();
      expect(await page.getByTestId('file-view').getByRole('checkbox', { name: "Keep autosave copies in this app's data folder" }).isChecked()).toBe(false);
    });
  });
});
