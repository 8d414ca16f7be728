import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';
import { clickCell, COL_HEADER, COL_PX, openRibbonGroup, ready, ROW_HEADER, ROW_PX } from './gridInput';
import { applyInPage, paintedText, setInput } from './painted';

const pages = usePageServer();
/** Wide enough for the Home tab to show its groups uncollapsed. */
const WIDE = { viewport: { width: 1600, height: 760 } };

const toolbar = (page: Page) => page.getByRole('toolbar');
const tabList = (page: Page) => page.getByRole('tablist', { name: 'Sheets' });
const tabNames = (page: Page) => tabList(page).getByRole('tab').allTextContents();
const tab = (page: Page, name: string) => tabList(page).getByRole('tab', { name, exact: true });
const ribbonTab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true }).and(page.locator('[data-tab-id]'));
/** The selection as the grid painted it: each area as "r0,c0,r1,c1", the first one the selection itself. */
const paintedSelection = (page: Page) => page.locator('canvas[data-selection]').getAttribute('data-selection');
const circled = (page: Page) => page.locator('canvas[data-circles]').getAttribute('data-circles');

async function sheetMenuItem(page: Page, sheet: string, item: string): Promise<void> {
  await tab(page, sheet).click({ button: 'right' });
  await page.getByRole('menu').getByRole('menuitem', { name: item, exact: true }).click();
}

async function homeFormatMenu(page: Page, item: string): Promise<void> {
  await ribbonTab(page, 'Home').click();
  await openRibbonGroup(page, 'Cells');
  await toolbar(page).getByRole('button', { name: 'Format', exact: true }).click();
  await page.getByRole('menuitem', { name: item, exact: true }).click();
}

async function addSheets(page: Page, count: number): Promise<void> {
  for (let i = 0; i < count; i++) await page.getByRole('button', { name: 'Add sheet' }).click();
  await expect.poll(async () => (await tabNames(page)).length).toBe(count + 1);
}

/** The built-in names' definitions. */
async function printNames(host: PageHost): Promise<string[]> {
  const reply = (await host.dispatch({ type: 'info' })) as { ok: { info: { names?: { refersTo: string; builtin?: string }[] } } };
  return (reply.ok.info.names ?? []).filter((name) => name.builtin).map((name) => `${name.builtin} ${name.refersTo.replace(/^=/, '')}`);
}

describe('the sheet dialogs', () => {
  it('moves a sheet before another, copies one to the end, and colours a tab', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await addSheets(page, 2);

      await sheetMenuItem(page, 'Sheet3', 'Move or Copy…');
      const move = page.getByRole('dialog', { name: 'Move or Copy' });
      expect(await move.getByText('Move selected sheets: Sheet3', { exact: true }).count()).toBe(1);
      // The last sheet preselects the end.
      expect(await move.getByLabel('Before sheet:').inputValue()).toBe('end');
      await move.getByLabel('Before sheet:').selectOption({ label: 'Sheet1' });
      await move.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => tabNames(page)).toEqual(['Sheet3', 'Sheet1', 'Sheet2']);

      // From the ribbon, for the active sheet: a copy at the end, which becomes the active sheet.
      await tab(page, 'Sheet1').click();
      await homeFormatMenu(page, 'Move or Copy Sheet…');
      expect(await move.getByLabel('Before sheet:').inputValue()).not.toBe('end');
      await move.getByLabel('Before sheet:').selectOption({ label: '(move to end)' });
      await move.getByLabel('Create a copy').check();
      await move.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => tabNames(page)).toEqual(['Sheet3', 'Sheet1', 'Sheet2', 'Sheet1 (2)']);
      expect(await tab(page, 'Sheet1 (2)').getAttribute('aria-selected')).toBe('true');

      await sheetMenuItem(page, 'Sheet2', 'Tab colour…');
      const colours = page.getByRole('dialog', { name: 'Tab colour' });
      expect(await colours.getByRole('button', { name: /^Theme / }).count()).toBe(10);
      await colours.getByRole('button', { name: 'FF0000' }).click();
      await expect.poll(() => colours.count()).toBe(0);
      await tab(page, 'Sheet3').click();
      await expect.poll(() => tab(page, 'Sheet2').evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(255, 0, 0)');
      await sheetMenuItem(page, 'Sheet2', 'Tab colour…');
      expect(await colours.getByRole('button', { name: 'FF0000' }).getAttribute('aria-pressed')).toBe('true');
      await colours.getByRole('button', { name: 'No colour' }).click();
      await tab(page, 'Sheet3').click();
      await expect.poll(() => tab(page, 'Sheet2').evaluate((el) => getComputedStyle(el).backgroundColor)).not.toBe('rgb(255, 0, 0)');
    }, undefined, undefined, WIDE);
  });

  it('unhides hidden sheets from the tab menu and, by a double click, from the Format menu', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await addSheets(page, 2);
      await sheetMenuItem(page, 'Sheet2', 'Hide');
      await sheetMenuItem(page, 'Sheet3', 'Hide');
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1']);

      await sheetMenuItem(page, 'Sheet1', 'Unhide…');
      const unhide = page.getByRole('dialog', { name: 'Unhide' });
      const list = unhide.getByLabel('Unhide sheet:');
      expect(await list.locator('option').allTextContents()).toEqual(['Sheet2', 'Sheet3']);
      // The first hidden sheet is chosen at once.
      expect(await list.evaluate((el: HTMLSelectElement) => [...el.selectedOptions].map((o) => o.text))).toEqual(['Sheet2']);
      await unhide.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1', 'Sheet2']);

      await homeFormatMenu(page, 'Unhide Sheet…');
      await list.locator('option', { hasText: 'Sheet3' }).dblclick();
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1', 'Sheet2', 'Sheet3']);
      expect(await unhide.count()).toBe(0);
      // Nothing is hidden now: the entry is off.
      await ribbonTab(page, 'Home').click();
      await toolbar(page).getByRole('button', { name: 'Format', exact: true }).click();
      expect(await page.getByRole('menuitem', { name: 'Unhide Sheet…' }).isDisabled()).toBe(true);
    }, undefined, undefined, WIDE);
  });

  it('Go To Special selects exactly the formula cells, only the errors when asked, and stays open when nothing is found', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const inputs = [setInput(0, 0, 0, '1'), setInput(0, 1, 0, '2'), setInput(0, 0, 1, 'text'), setInput(0, 2, 0, '=A1+A2'), setInput(0, 2, 1, '=A3*2'), setInput(0, 4, 2, '=1/0')];
      expect(await applyInPage(page, { type: 'compound', commands: inputs })).toBe(true);
      await clickCell(page, 7, 5);
      await page.keyboard.press('Control+G');
      await page.getByRole('dialog', { name: 'Go To' }).getByRole('button', { name: 'Special…' }).click();
      const special = page.getByRole('dialog', { name: 'Go To Special' });
      expect(await special.getByRole('radio', { name: 'Constants' }).isChecked()).toBe(true);
      expect(await special.getByRole('checkbox', { name: 'Numbers' }).isEnabled()).toBe(true);
      expect(await special.getByRole('radio', { name: 'Direct only' }).isDisabled()).toBe(true);
      await special.getByRole('radio', { name: 'Formulas' }).check();
      await special.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => special.count()).toBe(0);
      await expect.poll(() => paintedSelection(page)).toBe('2,0,2,1;4,2,4,2');
      expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-norva-grid'))).toBe(true);

      // The Find menu's entry, from one cell (a larger selection is searched alone); the type boxes
      // narrow the formulas to those giving errors.
      await clickCell(page, 7, 5);
      await ribbonTab(page, 'Home').click();
      await openRibbonGroup(page, 'Editing');
      await toolbar(page).getByRole('button', { name: 'Find options' }).click();
      await page.getByRole('menuitem', { name: 'Go To Special…' }).click();
      await special.getByRole('radio', { name: 'Formulas' }).check();
      for (const type of ['Numbers', 'Text', 'Logicals']) await special.getByRole('checkbox', { name: type }).uncheck();
      expect(await special.getByRole('checkbox', { name: 'Errors' }).isChecked()).toBe(true);
      await special.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => paintedSelection(page)).toBe('4,2,4,2');

      await page.keyboard.press('Control+G');
      await page.getByRole('dialog', { name: 'Go To' }).getByRole('button', { name: 'Special…' }).click();
      await special.getByRole('radio', { name: 'Notes' }).check();
      await special.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => special.getByRole('alert').textContent()).toBe('No cells were found.');
      await special.getByRole('button', { name: 'Cancel' }).click();
      expect(await paintedSelection(page)).toBe('4,2,4,2');
    }, undefined, undefined, WIDE);
  });

  it('Print Titles refuses a cell range for the rows, sets the title row and the preview repeats it', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const commands = [setInput(0, 0, 0, 'Heading')];
      for (let row = 1; row < 120; row++) commands.push(setInput(0, row, 0, `Line ${row}`));
      expect(await applyInPage(page, { type: 'compound', commands })).toBe(true);
      await ribbonTab(page, 'Page Layout').click();
      await toolbar(page).getByRole('button', { name: 'Print Titles' }).click();
      const dialog = page.getByRole('dialog', { name: 'Page Setup – Sheet' });
      const rows = dialog.getByLabel('Rows to repeat at top');
      expect(await rows.getAttribute('placeholder')).toBe('$1:$1');
      await rows.fill('A1:B2');
      expect(await dialog.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      await rows.fill('1:1');
      await rows.press('Enter');
      await expect.poll(() => dialog.count()).toBe(0);
      await expect.poll(() => printNames(host)).toEqual(['printTitles Sheet1!$1:$1']);

      await page.keyboard.press('Control+P');
      // The print panel shows the title row the sheet repeats.
      await expect.poll(() => page.getByTestId('print-panel').getByLabel('Rows to repeat at top').inputValue()).toBe('1');
      const frame = page.frameLocator('[data-testid="print-preview"]');
      await expect.poll(() => frame.locator('.vl-print-page:not(.vl-preview-off) td').first().textContent()).toBe('Heading');
      await page.getByRole('button', { name: 'Next page' }).click();
      // The second page starts with the title row again.
      await expect.poll(() => frame.locator('.vl-print-page:not(.vl-preview-off) td').nth(1).textContent()).toMatch(/^Line \d+$/);
      expect(await frame.locator('.vl-print-page:not(.vl-preview-off) td').first().textContent()).toBe('Heading');
      await page.getByRole('button', { name: 'Back to the document' }).click();

      // Opened again, the dialog shows the titles as stored.
      await ribbonTab(page, 'Page Layout').click();
      await toolbar(page).getByRole('button', { name: 'Print Titles' }).click();
      expect(await rows.inputValue()).toBe('$1:$1');
    }, undefined, undefined, WIDE);
  });
});

describe('the data and table entries', () => {
  it('circles the one invalid value, drops the circle once the value is fixed, and clears circles on request', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const validation = { ranges: [{ r0: 0, c0: 0, r1: 2, c1: 0 }], kind: { type: 'whole', op: 'between', f1: '1', f2: '10' }, allowBlank: true, showDropdown: false, showInput: false, showError: true };
      // Values written before the rule exists are not checked.
      expect(await applyInPage(page, { type: 'compound', commands: [setInput(0, 0, 0, '5'), setInput(0, 1, 0, '50'), setInput(0, 2, 0, '7')] })).toBe(true);
      expect(await applyInPage(page, { type: 'setValidation', sheet: 0, validation })).toBe(true);
      const circle = async (item: 'Circle Invalid Data' | 'Clear Validation Circles') => {
        await ribbonTab(page, 'Data').click();
        await openRibbonGroup(page, 'Data Tools');
        await toolbar(page).getByRole('button', { name: 'Data Validation options' }).click();
        await page.getByRole('menuitem', { name: item }).click();
      };
      await circle('Circle Invalid Data');
      await expect.poll(() => circled(page)).toBe('1,0');

      await clickCell(page, 1, 0);
      await page.keyboard.type('6');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await paintedText(page, 1, 0))?.text).toBe('6');
      await expect.poll(() => circled(page)).toBe('');

      // A rule changed after the values: both break it; clearing removes the circles.
      expect(await applyInPage(page, { type: 'setValidation', sheet: 0, validation: { ...validation, kind: { type: 'whole', op: 'between', f1: '1', f2: '5' } } })).toBe(true);
      await circle('Circle Invalid Data');
      await expect.poll(() => circled(page)).toBe('1,0;2,0');
      await circle('Clear Validation Circles');
      await expect.poll(() => circled(page)).toBe('');
    }, undefined, undefined, WIDE);
  });

  it('offers the table entries in the cell menu inside a table only, and inserts a table row above', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['Name', 'Qty'], ['Ann', '1'], ['Bob', '2'], ['Cid', '3']];
      const inputs = rows.flatMap((values, r) => values.map((value, c) => setInput(0, r, c, value)));
      expect(await applyInPage(page, { type: 'compound', commands: inputs })).toBe(true);
      expect(await applyInPage(page, { type: 'createTable', sheet: 0, r0: 0, c0: 0, r1: 3, c1: 1, hasHeaders: true })).toBe(true);
      const tableEnd = async () => ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { tables?: { r1: number }[] }[] } } }).ok.info.sheets[0].tables?.[0]?.r1;
      await expect.poll(tableEnd).toBe(3);

      const menuAt = async (row: number, col: number) => {
        await clickCell(page, row, col);
        await page.getByTestId('grid').click({ button: 'right', position: { x: ROW_HEADER + col * COL_PX + COL_PX / 2, y: COL_HEADER + row * ROW_PX + ROW_PX / 2 } });
        const menu = page.getByRole('menu', { name: 'Cell' });
        await expect.poll(() => menu.isVisible()).toBe(true);
        return menu;
      };
      const outside = await menuAt(8, 4);
      expect(await outside.getByRole('menuitem', { name: /Table/ }).count()).toBe(0);
      await page.keyboard.press('Escape');

      const menu = await menuAt(2, 0);
      const labels = await menu.getByRole('menuitem').evaluateAll((items) => items.map((item) => item.getAttribute('aria-label')));
      const at = labels.indexOf('Delete columns');
      expect(labels.slice(at + 1, at + 6)).toEqual(['Insert Table Rows Above', 'Insert Table Columns to the Left', 'Delete Table Rows', 'Delete Table Columns', 'Clear contents']);
      await menu.getByRole('menuitem', { name: 'Insert Table Rows Above' }).click();
      await expect.poll(tableEnd).toBe(4);
      await expect.poll(async () => (await paintedText(page, 3, 0))?.text).toBe('Bob');
      expect((await paintedText(page, 2, 0))?.text).toBeUndefined();
    });
  });

  it('More Borders opens Format Cells on its border page, and the Format menu protects the sheet', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await ribbonTab(page, 'Home').click();
      await toolbar(page).getByRole('button', { name: 'Borders', exact: true }).click();
      await page.getByRole('menuitem', { name: 'More Borders…' }).click();
      const format = page.getByTestId('format-cells');
      await expect.poll(() => format.getByRole('tab', { selected: true }).textContent()).toBe('Border');
      await page.keyboard.press('Escape');

      await homeFormatMenu(page, 'Protect Sheet…');
      await expect.poll(() => page.getByRole('dialog', { name: 'Protect Sheet' }).isVisible()).toBe(true);
    }, undefined, undefined, WIDE);
  });
});

describe('protecting the workbook from the Review tab', () => {
  const structureLocked = async (host: PageHost) =>
    ((await host.dispatch({ type: 'info' })) as { ok: { info: { workbookProtection?: { lockStructure?: boolean } } } }).ok.info.workbookProtection?.lockStructure === true;

  it('locks the structure with a password, refuses a new sheet, and unlocks only with the right password', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await ribbonTab(page, 'Review').click();
      const button = toolbar(page).getByRole('button', { name: 'Protect Workbook', exact: true });
      expect(await button.getAttribute('aria-pressed')).toBe('false');
      await button.click();
      const dialog = page.getByRole('dialog', { name: 'Protect Structure and Windows' });
      await dialog.getByLabel('Password (optional):').fill('key');
      await dialog.getByRole('button', { name: 'OK' }).click();
      const confirm = page.getByRole('dialog', { name: 'Confirm Password' });
      await confirm.getByLabel('Reenter password to proceed.').fill('key');
      await confirm.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => structureLocked(host)).toBe(true);
      await expect.poll(() => button.getAttribute('aria-pressed')).toBe('true');
      expect(await button.getAttribute('data-tip')).toContain('Unprotect Workbook');

      await page.getByRole('button', { name: 'Add sheet' }).click();
      await expect.poll(() => page.getByRole('alert').textContent()).toContain('The workbook is protected and cannot be changed.');
      expect(await tabNames(page)).toEqual(['Sheet1']);
      await page.getByRole('alert').getByRole('button', { name: 'Dismiss' }).click();

      await button.click();
      const unprotect = page.getByRole('dialog', { name: 'Unprotect Workbook' });
      await unprotect.getByLabel('Password:').fill('wrong');
      await unprotect.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => unprotect.getByRole('alert').count()).toBe(1);
      expect(await structureLocked(host)).toBe(true);
      await unprotect.getByLabel('Password:').fill('key');
      await unprotect.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => structureLocked(host)).toBe(false);
      await expect.poll(() => button.getAttribute('aria-pressed')).toBe('false');
      await page.getByRole('button', { name: 'Add sheet' }).click();
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1', 'Sheet2']);
    }, undefined, undefined, WIDE);
  });

  it('unprotects a workbook locked without a password at once', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await ribbonTab(page, 'Review').click();
      const button = toolbar(page).getByRole('button', { name: 'Protect Workbook', exact: true });
      await button.click();
      await page.getByRole('dialog', { name: 'Protect Structure and Windows' }).getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => structureLocked(host)).toBe(true);
      await button.click();
      await expect.poll(() => structureLocked(host)).toBe(false);
      expect(await page.getByRole('dialog').count()).toBe(0);
    }, undefined, undefined, WIDE);
  });
});

