import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';
import { clickCell, COL_PX, openRibbonGroup, ready, ROW_PX } from './gridInput';
import { applyInPage, paintedTexts, scrollGrid, setInput } from './painted';

const pages = usePageServer();

const EMU = 9_525;

interface Listed {
  slicer: { id: number; name: string; caption: string; anchor: { type: string; from: { col: number; colOffset: number; row: number; rowOffset: number } } };
  items: { name: string; selected: boolean }[];
}

async function slicers(host: PageHost): Promise<Listed[]> {
  const info = (await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { slicers?: Listed[] }[] } } };
  return info.ok.info.sheets[0].slicers ?? [];
}

/** Insert › Slicer, through the Filters group's button when the ribbon is too narrow to show it open. */
async function insertSlicer(page: Page): Promise<void> {
  await page.getByRole('tab', { name: 'Insert', exact: true }).click();
  await openRibbonGroup(page, 'Filters');
  await page.getByRole('button', { name: 'Slicer', exact: true }).click();
}

/** The texts painted in a column over the first rows, top to bottom; hidden rows paint nothing. */
async function columnTexts(page: Page, col: number, rows: number): Promise<string[]> {
  const texts = await paintedTexts(page);
  return Array.from({ length: rows }, (_, row) => texts[`${row},${col}`]).filter((text): text is string => text !== undefined);
}

describe('slicers', () => {
  it('a table slicer filters rows by click, Ctrl+click and clear, moves by a drag, takes a caption and goes on Delete', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['Region', 'Amount'], ['North', '10'], ['South', '20'], ['East', '30'], ['West', '40'], ['North', '50']];
      const commands = rows.flatMap((values, r) => values.map((value, c) => setInput(0, r, c, value)));
      expect(await applyInPage(page, { type: 'compound', commands })).toBe(true);
      expect(await applyInPage(page, { type: 'createTable', sheet: 0, r0: 0, c0: 0, r1: 5, c1: 1, hasHeaders: true })).toBe(true);

      // Outside a table or pivot table Insert › Slicer only explains itself.
      await clickCell(page, 8, 5);
      await insertSlicer(page);
      await expect.poll(() => page.getByText('Select a cell in a table or PivotTable to insert a slicer.').count()).toBeGreaterThan(0);

      await clickCell(page, 2, 0);
      await insertSlicer(page);
      const dialog = page.getByTestId('insert-slicers');
      expect(await dialog.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      expect(await dialog.getByRole('checkbox').count()).toBe(2);
      await dialog.getByRole('checkbox', { name: 'Region' }).check();
      await dialog.getByRole('button', { name: 'OK' }).click();

      const frame = page.locator('[data-slicer="Region"]');
      await expect.poll(() => frame.isVisible()).toBe(true);
      await expect.poll(() => page.getByRole('tab', { name: 'Slicer', exact: true }).getAttribute('aria-selected')).toBe('true');
      // The new slicer stands on the table's first row, two columns right of it.
      expect((await slicers(host))[0].slicer.anchor.from).toMatchObject({ row: 0, col: 3 });
      expect(await frame.locator('[data-slicer-item]').allTextContents()).toEqual(['East', 'North', 'South', 'West']);

      await frame.getByRole('button', { name: 'South', exact: true }).click();
      await expect.poll(() => columnTexts(page, 0, 8)).toEqual(['Region', 'South']);
      expect(await frame.getByRole('button', { name: 'South', exact: true }).getAttribute('aria-pressed')).toBe('true');
      await frame.getByRole('button', { name: 'East', exact: true }).click({ modifiers: ['Control'] });
      await expect.poll(() => columnTexts(page, 0, 8)).toEqual(['Region', 'South', 'East']);
      await frame.getByRole('button', { name: 'Clear Filter' }).click();
      await expect.poll(() => columnTexts(page, 0, 8)).toEqual(['Region', 'North', 'South', 'East', 'West', 'North']);
      expect(await frame.getByRole('button', { name: 'Clear Filter' }).isDisabled()).toBe(true);

      // Undo puts the two-item filter back.
      await clickCell(page, 9, 6);
      expect(await frame.getAttribute('data-selected')).toBeNull();
      await page.keyboard.press('Control+z');
      await expect.poll(() => columnTexts(page, 0, 8)).toEqual(['Region', 'South', 'East']);

      // Multi-select mode (Alt+S on the focused slicer, or its button): plain clicks toggle, and the last selected item stays.
      await page.getByTestId('slicer-caption').click();
      await page.keyboard.press('Alt+s');
      await expect.poll(() => frame.getByRole('button', { name: 'Multi-Select' }).getAttribute('aria-pressed')).toBe('true');
      await frame.getByRole('button', { name: 'Multi-Select' }).click();
      await frame.getByRole('button', { name: 'Multi-Select' }).click();
      await frame.getByRole('button', { name: 'South', exact: true }).click();
      await expect.poll(() => columnTexts(page, 0, 8)).toEqual(['Region', 'East']);
      await frame.getByRole('button', { name: 'East', exact: true }).click();
      await expect.poll(async () => (await slicers(host))[0].items.filter((item) => item.selected).map((item) => item.name)).toEqual(['East']);

      await page.keyboard.press('Alt+c');
      await expect.poll(() => columnTexts(page, 0, 8)).toHaveLength(6);

      // A drag of the caption bar moves the frame; the release stores its anchor.
      const before = (await frame.boundingBox())!;
      const caption = page.getByTestId('slicer-caption');
      const grip = (await caption.boundingBox())!;
      await page.mouse.move(grip.x + 10, grip.y + 10);
      await page.mouse.down();
      await page.mouse.move(grip.x + 60, grip.y + 40, { steps: 5 });
      await page.mouse.move(grip.x + 10 + 2 * COL_PX, grip.y + 10 + 3 * ROW_PX, { steps: 5 });
      await page.mouse.up();
      await expect.poll(async () => (await slicers(host))[0].slicer.anchor.from).toMatchObject({ col: 5, row: 3 });
      const after = (await frame.boundingBox())!;
      expect([Math.round(after.x - before.x), Math.round(after.y - before.y)]).toEqual([2 * COL_PX, 3 * ROW_PX]);

      // A corner drag resizes it, never below 40 pixels.
      await page.getByTestId('slicer-handle-se').hover();
      await page.mouse.down();
      await page.mouse.move(after.x - 300, after.y - 300, { steps: 4 });
      await page.mouse.up();
      await expect.poll(async () => (await slicers(host))[0].slicer.anchor).toMatchObject({ width: 40 * EMU, height: 40 * EMU });
      await page.keyboard.press('Control+z');
      await expect.poll(async () => ((await slicers(host))[0].slicer.anchor as unknown as { width: number }).width).toBe(192 * EMU);

      // Slicer Settings: the caption shows on the frame.
      await caption.click();
      await page.getByRole('tab', { name: 'Slicer', exact: true }).click();
      await page.getByRole('button', { name: 'Slicer Settings' }).click();
      const settings = page.getByTestId('slicer-settings');
      expect(await settings.getByText('Source Name: Region').count()).toBe(1);
      await settings.getByRole('textbox', { name: 'Caption:' }).fill('Regions');
      await settings.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => caption.textContent()).toBe('Regions');

      // The tab's Columns field lays the buttons out side by side, refusing 0.
      const columns = page.getByRole('textbox', { name: 'Columns' });
      await columns.fill('0');
      await columns.press('Enter');
      expect(await columns.inputValue()).toBe('1');
      await caption.click();
      await columns.fill('2');
      await columns.press('Enter');
      await expect.poll(async () => {
        const [a, b] = await Promise.all(['East', 'North'].map((name) => frame.getByRole('button', { name, exact: true }).boundingBox()));
        return a && b ? Math.round(a.y) === Math.round(b.y) && b.x > a.x : false;
      }).toBe(true);

      // The frame moves with the grid when it scrolls.
      const unscrolled = (await frame.boundingBox())!;
      await scrollGrid(page, 100);
      await expect.poll(async () => Math.round(unscrolled.y - (await frame.boundingBox())!.y)).toBe(100);
      await scrollGrid(page, 0);

      // Delete on the focused slicer removes it and shows every row again.
      await caption.click();
      await page.keyboard.press('Delete');
      await expect.poll(async () => (await slicers(host)).length).toBe(0);
      expect(await frame.count()).toBe(0);
      expect(await page.getByRole('tab', { name: 'Slicer', exact: true }).count()).toBe(0);
      await expect.poll(() => columnTexts(page, 0, 8)).toEqual(['Region', 'North', 'South', 'East', 'West', 'North']);
    });
  });

  it('a pivot table slicer filters the pivot output, and pivot tables of sheets never shown once connected', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const regions = ['North', 'South', 'East', 'West'];
      const commands = [setInput(0, 0, 0, 'Region'), setInput(0, 0, 1, 'Sales')];
      for (let i = 1; i <= 8; i++) commands.push(setInput(0, i, 0, regions[i % 4]), setInput(0, i, 1, String(i)));
      expect(await applyInPage(page, { type: 'compound', commands })).toBe(true);
      const pivot = {
        type: 'createPivot',
        source: { kind: 'range', sheet: 0, r0: 0, c0: 0, r1: 8, c1: 1 },
        target: { kind: 'cell', sheet: 0, row: 2, col: 4 },
        fields: { rows: [{ field: 0 }], values: [{ field: 1 }] },
      };
      expect(await applyInPage(page, pivot)).toBe(true);
      await expect.poll(() => columnTexts(page, 4, 10)).toEqual(['Row Labels', 'East', 'North', 'South', 'West', 'Grand Total']);

      await clickCell(page, 4, 4);
      await page.getByRole('tab', { name: 'PivotTable Analyze' }).click();
      await page.getByRole('button', { name: 'Insert Slicer' }).click();
      const dialog = page.getByTestId('insert-slicers');
      await dialog.getByRole('checkbox', { name: 'Region' }).check();
      await dialog.getByRole('button', { name: 'OK' }).click();

      const frame = page.locator('[data-slicer="Region"]');
      await expect.poll(() => frame.isVisible()).toBe(true);
      await frame.getByRole('button', { name: 'West', exact: true }).click();
      await expect.poll(() => columnTexts(page, 4, 10)).toEqual(['Row Labels', 'West', 'Grand Total']);
      expect((await paintedTexts(page))['4,5']).toBe('10');
      await frame.getByRole('button', { name: 'East', exact: true }).click({ modifiers: ['Control'] });
      await expect.poll(() => columnTexts(page, 4, 10)).toEqual(['Row Labels', 'East', 'West', 'Grand Total']);

      // A second pivot table of the same records on a sheet the page never shows: Report
      // Connections lists it from the core and connects it, and the slicer then filters it too.
      expect(await applyInPage(page, { type: 'addSheet', name: 'Far', index: 1 })).toBe(true);
      const far = ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { id: number; name: string }[] } } }).ok.info.sheets.find((s) => s.name === 'Far')!.id;
      expect(await applyInPage(page, { ...pivot, target: { kind: 'cell', sheet: far, row: 0, col: 0 } })).toBe(true);
      const tables = ((await host.dispatch({ type: 'pivotTables' })) as { ok: { tables: { id: number; sheet: number; cache: number }[] } }).ok.tables;
      const second = tables.find((t) => t.sheet === far)!;
      expect(second.cache).toBe(tables.find((t) => t.sheet === 0)!.cache);
      await page.getByTestId('slicer-caption').click();
      await page.getByRole('tab', { name: 'Slicer', exact: true }).click();
      await page.getByRole('button', { name: 'Report Connections' }).click();
      const connections = page.getByTestId('slicer-connections');
      const boxes = connections.getByRole('group', { name: 'PivotTables' }).locator('label');
      await expect.poll(() => boxes.allTextContents()).toEqual(['PivotTable1Sheet1', 'PivotTable2Far']);
      expect(await boxes.nth(0).getByRole('checkbox').isChecked()).toBe(true);
      await boxes.nth(1).getByRole('checkbox').check();
      await connections.getByRole('button', { name: 'OK' }).click();
      const shown = async () => {
        const items = (await host.dispatch({ type: 'pivotItems', id: second.id, field: 0 })) as { ok: { items: { label: string; checked: boolean }[] } };
        return items.ok.items.filter((item) => item.checked).map((item) => item.label);
      };
      await expect.poll(shown).toEqual(['East', 'West']);
    });
  });
});
