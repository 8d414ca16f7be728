import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';
import { applyInPage, painted, settled, setInput } from './painted';
import { clickCell, COL_PX, ready, ROW_PX } from './gridInput';

const pages = usePageServer();
/** Wide enough for the Home tab to show its Styles group uncollapsed. */
const WIDE = { viewport: { width: 1600, height: 760 } };

const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });
const toolbar = (page: Page) => page.getByRole('toolbar');

async function openCfMenu(page: Page): Promise<void> {
  await tab(page, 'Home').click();
  await toolbar(page).getByRole('button', { name: 'Conditional Formatting', exact: true }).click();
}

/** The fill painted over a cell of the first pane, in canvas pixels. */
async function fillOf(page: Page, row: number, col: number): Promise<string | undefined> {
  const frame = await painted(page);
  return frame.fills.find((fill) => fill.x === col * COL_PX && fill.y === row * ROW_PX && fill.w > 1)?.color;
}

async function rules(host: PageHost): Promise<{ id: number; priority: number; kind: { type: string } }[]> {
  const reply = (await host.dispatch({ type: 'sheetRules', sheet: 0 })) as { ok: { rules: { id: number; priority: number; kind: { type: string } }[] } };
  return [...reply.ok.rules].sort((a, b) => a.priority - b.priority);
}

describe('conditional formatting', () => {
  it('highlights cells greater than 50, paints a data bar, and reorders the two rules in the manager', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      for (const [row, value] of ['10', '60', '80'].entries()) expect(await applyInPage(page, setInput(0, row, 0, value))).toBe(true);
      await clickCell(page, 0, 0);
      await clickCell(page, 2, 0, ['Shift']);
      await openCfMenu(page);
      await page.getByRole('menuitem', { name: 'Highlight Cells Rules' }).click();
      await page.getByRole('menuitem', { name: 'Greater Than…' }).click();
      const quick = page.getByTestId('cf-quick');
      await quick.getByRole('textbox', { name: 'Value' }).fill('50');
      await quick.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => fillOf(page, 1, 0)).toMatch(/^#ffc7ce$/i);
      expect(await fillOf(page, 2, 0)).toMatch(/^#ffc7ce$/i);
      expect(await fillOf(page, 0, 0)).toBeUndefined();

      await openCfMenu(page);
      await page.getByRole('menuitem', { name: 'Data Bars' }).click();
      await page.getByRole('menuitem', { name: 'Blue Data Bar', exact: false }).first().click();
      await expect.poll(async () => {
        await settled(page);
        return page.evaluate(() => (window.__norvaCfOps as { op: string; row: number }[] | undefined)?.filter((op) => op.op === 'bar').map((op) => op.row));
      }).toEqual([0, 1, 2]);

      // The manager lists the data bar first (the newest rule); moving the highlight up makes it first.
      expect((await rules(host)).map((rule) => rule.kind.type)).toEqual(['dataBar', 'cellIs']);
      await openCfMenu(page);
      await page.getByRole('menuitem', { name: 'Manage Rules…' }).click();
      const manager = page.getByTestId('cf-manage');
      await expect.poll(() => manager.getByRole('row').count()).toBe(3);
      await manager.getByRole('row').nth(2).click();
      await manager.getByRole('button', { name: 'Move Up' }).click();
      await manager.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await rules(host)).map((rule) => rule.kind.type)).toEqual(['cellIs', 'dataBar']);
    }, undefined, undefined, WIDE);
  });

  it('edits a data bar and an icon set in the rule editor, and keeps what the editor did not change', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      for (const [row, value] of ['-4', '6', '9'].entries()) expect(await applyInPage(page, setInput(0, row, 0, value))).toBe(true);
      await clickCell(page, 0, 0);
      await clickCell(page, 2, 0, ['Shift']);
      await openCfMenu(page);
      await page.getByRole('menuitem', { name: 'Data Bars' }).click();
      await page.getByRole('menuitem', { name: 'Blue Data Bar', exact: false }).first().click();
      // The pointer alone opens a group's list beside the menu, and the next group's in its place.
      await openCfMenu(page);
      await page.getByRole('menuitem', { name: 'Data Bars' }).hover();
      await expect.poll(() => page.getByRole('menu', { name: 'Data Bars' }).isVisible()).toBe(true);
      await page.getByRole('menuitem', { name: 'Icon Sets' }).hover();
      await expect.poll(() => page.getByRole('menu', { name: 'Data Bars' }).count()).toBe(0);
      expect(await page.getByRole('menuitem', { name: 'Icon Sets' }).getAttribute('aria-expanded')).toBe('true');
      await page.getByRole('menuitem', { name: '3 Arrows (Colored)' }).click();
      await expect.poll(async () => (await rules(host)).length).toBe(2);
      const before = await rules(host);

      await openCfMenu(page);
      await page.getByRole('menuitem', { name: 'Manage Rules…' }).click();
      const manager = page.getByTestId('cf-manage');
      await expect.poll(() => manager.getByRole('row').count()).toBe(3);
      // The icon set (the newest rule, listed first): reversed, its middle threshold ">" 40.
      await manager.getByRole('row').nth(1).click();
      await manager.getByRole('button', { name: 'Edit Rule…' }).click();
      const editor = page.getByTestId('cf-rule');
      await editor.getByLabel('Reverse Icon Order').check();
      const middle = editor.locator('[data-threshold="1"]');
      await middle.getByRole('combobox').first().selectOption('>');
      await middle.getByLabel('Icon 2 Value').fill('40');
      await editor.getByRole('button', { name: 'OK' }).click();
      // The data bar: right to left, no axis.
      await manager.getByRole('row').nth(2).click();
      await manager.getByRole('button', { name: 'Edit Rule…' }).click();
      await editor.getByLabel('Bar Direction').selectOption('rightToLeft');
      await editor.getByRole('button', { name: 'Negative Value and Axis…' }).click();
      await editor.getByLabel('Axis position').selectOption('none');
      await editor.getByRole('button', { name: 'OK' }).click();
      await manager.getByRole('button', { name: 'OK' }).click();

      await expect.poll(async () => (await rules(host)).map((rule) => (rule.kind as Record<string, unknown>).direction ?? (rule.kind as Record<string, unknown>).reverse)).toEqual([true, 'rightToLeft']);
      const [icons, bar] = (await rules(host)) as unknown as { kind: Record<string, unknown> }[];
      expect(icons.kind.thresholds).toEqual([{ type: 'percent', value: '0' }, { type: 'percent', value: '40' }, { type: 'percent', value: '67' }]);
      expect(icons.kind.greater).toEqual([false, true, false]);
      const { direction, axis, ...kept } = bar.kind;
      expect([direction, axis]).toEqual(['rightToLeft', 'none']);
      expect(kept).toEqual(before[1].kind);
    }, undefined, undefined, WIDE);
  });

  it('shows and clears the rules of the table around the active cell', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['Region', 'Amount'], ['North', '10'], ['South', '20'], ['East', '30']];
      for (const [r, values] of rows.entries()) for (const [c, value] of values.entries()) await applyInPage(page, setInput(0, r, c, value));
      expect(await applyInPage(page, { type: 'createTable', sheet: 0, r0: 0, c0: 0, r1: 3, c1: 1, hasHeaders: true })).toBe(true);
      const rule = (r0: number, c0: number, r1: number, c1: number) => ({ type: 'addCfRule', sheet: 0, rule: { id: 0, ranges: [{ r0, c0, r1, c1 }], priority: 1, stopIfTrue: false, kind: { type: 'uniqueValues' }, dxf: { bold: true } } });
      expect(await applyInPage(page, rule(1, 1, 3, 1))).toBe(true);
      expect(await applyInPage(page, rule(0, 4, 2, 4))).toBe(true);
      await clickCell(page, 2, 0);
      await openCfMenu(page);
      await page.getByRole('menuitem', { name: 'Manage Rules…' }).click();
      const manager = page.getByTestId('cf-manage');
      const scope = manager.getByLabel('Show formatting rules for:');
      await scope.selectOption('sheet');
      await expect.poll(() => manager.getByRole('row').count()).toBe(3);
      await scope.selectOption({ label: 'This Table' });
      await expect.poll(() => manager.getByRole('row').count()).toBe(2);
      expect(await manager.getByRole('row').nth(1).getByRole('textbox').inputValue()).toBe('$B$2:$B$4');
      await manager.getByRole('button', { name: 'Cancel' }).click();

      await openCfMenu(page);
      await page.getByRole('menuitem', { name: 'Clear Rules' }).click();
      await page.getByRole('menuitem', { name: 'Clear Rules from This Table' }).click();
      await expect.poll(async () => (await rules(host)).length).toBe(1);
      expect(((await rules(host))[0] as unknown as { ranges: unknown[] }).ranges).toEqual([{ r0: 0, c0: 4, r1: 2, c1: 4 }]);
    }, undefined, undefined, WIDE);
  });
});
