import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { openRibbonGroup } from './gridInput';
import { applyInPage, setInput } from './painted';

const pages = usePageServer();

const ROW_HEADER = 46;
const COL_HEADER = 22;
const COL_PX = 64;
const ROW_PX = 20;

async function clickCell(page: Page, row: number, col: number, modifiers: ('Shift' | 'Control')[] = []): Promise<void> {
  await page.getByTestId('grid').click({ position: { x: ROW_HEADER + col * COL_PX + COL_PX / 2, y: COL_HEADER + row * ROW_PX + ROW_PX / 2 }, modifiers });
}

async function ready(page: Page): Promise<void> {
  await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
  await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
}

const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });
const sparklineCells = (page: Page) => page.evaluate(() => (window.__norvaSparklines ?? []).flatMap((v) => v.group.sparklines.map((s) => `${s.row},${s.col}:${v.group.kind ?? 'line'}`)));

/** How many pixels of a cell are painted in neither white nor the gridline grey. */
function inkIn(page: Page, row: number, col: number): Promise<number> {
  return page.evaluate(
    ({ x, y, w, h }) => {
      const canvas = document.querySelectorAll<HTMLCanvasElement>('[data-testid=grid-root] canvas')[1];
      const scale = canvas.width / canvas.clientWidth;
      const pixels = canvas.getContext('2d')!.getImageData(Math.round((x + 2) * scale), Math.round((y + 2) * scale), Math.round((w - 4) * scale), Math.round((h - 4) * scale)).data;
      let ink = 0;
      for (let k = 0; k < pixels.length; k += 4) if (pixels[k] + pixels[k + 1] + pixels[k + 2] < 600) ink++;
      return ink;
    },
    { x: col * COL_PX, y: row * ROW_PX, w: COL_PX, h: ROW_PX },
  );
}

describe('sparklines', () => {
  it('inserts line sparklines over a range from the Insert tab and paints them in their cells', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [[1, 3, 2, 5, 4], [5, -2, 3, 1, 0]];
      for (const [r, values] of rows.entries()) for (const [c, v] of values.entries()) await applyInPage(page, setInput(0, r, c, String(v)));
      await clickCell(page, 0, 0);
      await clickCell(page, 1, 4, ['Shift']);
      await tab(page, 'Insert').click();
      await openRibbonGroup(page, 'Sparklines');
      await page.getByRole('button', { name: 'Line', exact: true }).click();
      const dialog = page.getByTestId('create-sparklines');
      expect(await dialog.getByRole('textbox', { name: 'Data Range:' }).inputValue()).toBe('A1:E2');
      // A location of two rows and two columns is refused with its message.
      await dialog.getByRole('textbox', { name: 'Location Range:' }).fill('F1:G2');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('The location must be a single row or column.');
      await dialog.getByRole('textbox', { name: 'Location Range:' }).fill('F1:F2');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      await expect.poll(() => sparklineCells(page)).toEqual(['0,5:line', '1,5:line']);
      await expect.poll(() => inkIn(page, 0, 5)).toBeGreaterThan(20);
      await expect.poll(() => inkIn(page, 1, 5)).toBeGreaterThan(20);
      expect(await inkIn(page, 3, 6)).toBe(0);
      const groups = (await host.dispatch({ type: 'sheetSparklines', sheet: 0 })) as { ok: { groups: { group: { sparklines: { data: string }[] } }[] } };
      expect(groups.ok.groups[0].group.sparklines.map((s) => s.data)).toEqual(['Sheet1!A1:E1', 'Sheet1!A2:E2']);
      // Undo takes them away again.
      await page.keyboard.press('Control+z');
      await expect.poll(() => sparklineCells(page)).toEqual([]);
      await expect.poll(() => inkIn(page, 0, 5)).toBe(0);
    });
  });
});

describe('chart galleries', () => {
  it('shows the Insert tab chart presets as decoded images of their SVG', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await tab(page, 'Insert').click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Column and bar' }).click();
      const images = page.locator('img[src^="data:"]');
      await expect.poll(() => images.count()).toBe(6);
      const decoded = await images.evaluateAll((list) => list.map((img) => [(img as HTMLImageElement).src.slice(0, 26), (img as HTMLImageElement).complete && (img as HTMLImageElement).naturalWidth]));
      expect(decoded).toEqual(Array.from({ length: 6 }, () => ['data:image/svg+xml;charset', 112]));
      // No chart markup reaches the page itself: the thumbnails are images only.
      expect(await page.locator('[data-vl-app] svg rect').count()).toBe(0);
      await page.keyboard.press('Escape');
    });
  });
});

describe('charts', () => {
  const drawn = (page: Page) =>
    page.evaluate(() => (window.__norvaCharts ?? []).map((c) => ({ kind: c.kind, series: c.series, points: c.points, x: Math.round(c.rect.x), y: Math.round(c.rect.y) })));

  it('Insert › Clustered Column charts the selection; it follows a source edit, moves by a drag and goes with undo', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['', 'North', 'South'], ['Q1', '10', '20'], ['Q2', '30', '25'], ['Q3', '15', '40']];
      for (const [r, values] of rows.entries()) for (const [c, v] of values.entries()) if (v) await applyInPage(page, setInput(0, r, c, v));
      await clickCell(page, 0, 0);
      await clickCell(page, 3, 2, ['Shift']);
      await tab(page, 'Insert').click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Column and bar' }).click();
      await page.getByRole('button', { name: 'Clustered Column', exact: true }).click();
      await expect.poll(async () => (await drawn(page)).map(({ kind, series, points }) => ({ kind, series, points }))).toEqual([{ kind: 'column', series: 2, points: [3, 3] }]);
      const charts = (await host.dispatch({ type: 'sheetCharts', sheet: 0 })) as { ok: { charts: { id: number }[] } };
      expect(charts.ok.charts).toHaveLength(1);

      // An edit of a source cell reaches the chart's data.
      await applyInPage(page, setInput(0, 1, 1, '99'));
      expect(JSON.stringify(await host.dispatch({ type: 'chartData', sheet: 0, id: charts.ok.charts[0].id }))).toContain('99');

      // Dragging the chart's frame moves it.
      const before = (await drawn(page))[0];
      const grid = (await page.getByTestId('grid').boundingBox())!;
      const startX = grid.x + ROW_HEADER + before.x + 40;
      const startY = grid.y + COL_HEADER + before.y + 40;
      await page.mouse.click(startX, startY);
      await page.mouse.move(startX, startY);
      await page.mouse.down();
      await page.mouse.move(startX + 64, startY + 40, { steps: 6 });
      await page.mouse.up();
      await expect.poll(async () => ((await drawn(page))[0]?.x ?? 0) - before.x).toBeGreaterThan(30);

      // Undo takes the move back, then the chart itself.
      await page.keyboard.press('Control+z');
      await expect.poll(async () => (await drawn(page))[0]?.x).toBe(before.x);
      await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+z');
      await expect.poll(async () => (await drawn(page)).length).toBe(0);
    });
  });
});
