import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage, setInput } from './painted';

const pages = usePageServer();


const tabList = (page: Page) => page.getByRole('tablist', { name: 'Sheets' });
const tabNames = (page: Page) => tabList(page).getByRole('tab').allTextContents();
const tab = (page: Page, name: string) => tabList(page).getByRole('tab', { name, exact: true });

async function sheetId(page: Page, name: string): Promise<number> {
  const reply = await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('dispatch', { request: '{"type":"info"}' }));
  const info = (JSON.parse(reply as string) as { ok: { info: { sheets: { id: number; name: string }[] } } }).ok.info;
  return info.sheets.find((sheet) => sheet.name === name)!.id;
}

async function menuOf(page: Page, name: string) {
  await tab(page, name).click({ button: 'right' });
  const menu = page.getByRole('menu');
  await expect.poll(() => menu.isVisible()).toBe(true);
  return menu;
}

async function disabledItems(page: Page, name: string): Promise<string[]> {
  const menu = await menuOf(page, name);
  const items = menu.getByRole('menuitem');
  const disabled: string[] = [];
  for (let i = 0; i < (await items.count()); i++) if (await items.nth(i).isDisabled()) disabled.push((await items.nth(i).getAttribute('aria-label'))!);
  await page.keyboard.press('Escape');
  await page.mouse.click(600, 300);
  return disabled;
}

describe('the sheet tab strip', () => {
  it('adds, renames in place, reorders by dragging, hides and deletes sheets through the sheet menu', async () => {
    await pages.run(async ({ page, calls }) => {
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1']);
      await page.getByRole('button', { name: 'Add sheet' }).click();
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1', 'Sheet2']);
      expect(await tab(page, 'Sheet2').getAttribute('aria-selected')).toBe('true');
      await page.getByRole('button', { name: 'Add sheet' }).click();
      await expect.poll(() => tab(page, 'Sheet3').getAttribute('aria-selected')).toBe('true');

      // Escape leaves the name as it was; Enter renames once.
      const edits = () => calls.filter((name) => name === 'dispatch:apply').length;
      const before = edits();
      await tab(page, 'Sheet3').dblclick();
      await page.getByRole('textbox', { name: 'Sheet name' }).fill('Plan');
      await page.getByRole('textbox', { name: 'Sheet name' }).press('Escape');
      await expect.poll(() => page.getByRole('textbox', { name: 'Sheet name' }).count()).toBe(0);
      expect(await tabNames(page)).toEqual(['Sheet1', 'Sheet2', 'Sheet3']);
      await tab(page, 'Sheet3').dblclick();
      await page.getByRole('textbox', { name: 'Sheet name' }).fill('  Plan ');
      await page.getByRole('textbox', { name: 'Sheet name' }).press('Enter');
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1', 'Sheet2', 'Plan']);
      await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('ping', {}));
      expect(edits()).toBe(before + 1);

      // Dropped on the left half of the first tab: the sheet goes first.
      await tab(page, 'Plan').dragTo(tab(page, 'Sheet1'), { targetPosition: { x: 3, y: 8 } });
      await expect.poll(() => tabNames(page)).toEqual(['Plan', 'Sheet1', 'Sheet2']);

      const menu = await menuOf(page, 'Sheet1');
      expect(await menu.getByRole('menuitem').evaluateAll((items) => items.map((item) => item.getAttribute('aria-label')))).toEqual([
        'Insert sheet',
        'Delete sheet',
        'Rename',
        'Duplicate',
        'Move or Copy…',
        'Move left',
        'Move right',
        'Tab colour…',
        'Hide',
        'Unhide…',
        'Protect Sheet…',
      ]);
      expect(await menu.getByRole('separator').count()).toBe(4);
      expect(await menu.getByRole('menuitem', { name: 'Insert sheet' }).getAttribute('aria-keyshortcuts')).toBe('Shift+F11');
      await menu.getByRole('menuitem', { name: 'Hide', exact: true }).click();
      await expect.poll(() => tabNames(page)).toEqual(['Plan', 'Sheet2']);
      expect(await disabledItems(page, 'Plan')).toEqual(['Move left']);

      // A sheet with data asks before it goes; an empty one would not.
      await applyInPage(page, setInput(await sheetId(page, 'Sheet2'), 3, 3, 'data'));
      await (await menuOf(page, 'Sheet2')).getByRole('menuitem', { name: 'Delete sheet', exact: true }).click();
      const ask = page.getByRole('dialog');
      await expect.poll(() => ask.textContent()).toContain('“Sheet2” contains data. Delete the sheet?');
      await ask.getByRole('button', { name: 'Delete' }).click();
      await expect.poll(() => tabNames(page)).toEqual(['Plan']);
      // One visible sheet beside a hidden one: it can be neither deleted nor hidden; the hidden one can come back.
      expect(await disabledItems(page, 'Plan')).toEqual(['Delete sheet', 'Move left', 'Move right', 'Hide']);
    });
  });

  it('shows a refused rename as an error toast that the user can dismiss', async () => {
    await pages.run(async ({ page }) => {
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1']);
      await page.getByRole('button', { name: 'Add sheet' }).click();
      await expect.poll(() => tabNames(page)).toEqual(['Sheet1', 'Sheet2']);
      await tab(page, 'Sheet2').dblclick();
      await page.getByRole('textbox', { name: 'Sheet name' }).fill('SHEET1');
      await page.getByRole('textbox', { name: 'Sheet name' }).press('Enter');
      const alert = page.getByRole('alert');
      await expect.poll(() => alert.count()).toBe(1);
      expect(await tabNames(page)).toEqual(['Sheet1', 'Sheet2']);
      await alert.getByRole('button', { name: 'Dismiss' }).click();
      await expect.poll(() => alert.count()).toBe(0);
    });
  });

  it('an overflowing strip takes a click anywhere on a tab, scrolls by the wheel and follows the active sheet', async () => {
    await pages.run(async ({ page }) => {
      const names = Array.from({ length: 30 }, (_, i) => `Quarterly figures ${i + 2}`);
      expect(await applyInPage(page, { type: 'compound', commands: names.map((name) => ({ type: 'addSheet', name })) })).toBe(true);
      await expect.poll(async () => (await tabNames(page)).length).toBe(31);
      const strip = tabList(page);
      expect(await strip.evaluate((element) => element.scrollWidth > element.clientWidth)).toBe(true);
      // The lower part of the strip, where the names are, takes the click: no scroll bar lies over it.
      const bottom = (await strip.boundingBox())!;
      for (const name of ['Quarterly figures 2', 'Quarterly figures 4']) {
        const box = (await tab(page, name).boundingBox())!;
        await page.mouse.click(box.x + box.width / 2, bottom.y + bottom.height - 4);
        await expect.poll(() => tab(page, name).getAttribute('aria-selected')).toBe('true');
      }
      await strip.hover();
      await page.mouse.wheel(0, 400);
      await expect.poll(() => strip.evaluate((element) => element.scrollLeft)).toBeGreaterThan(0);
      // Ctrl+PageUp back to the first sheet brings its tab into view again.
      await page.getByTestId('grid').focus();
      for (let step = 0; step < 3; step++) await page.keyboard.press('Control+PageUp');
      await expect.poll(() => tab(page, 'Sheet1').getAttribute('aria-selected')).toBe('true');
      await expect.poll(() => strip.evaluate((element) => element.scrollLeft)).toBe(0);
    });
  });
});
