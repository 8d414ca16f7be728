import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { Chart } from '../src/chart/record';
import { fileURLToPath } from 'node:url';
import { PageHost, usePageServer } from './harness';
import { openRibbonGroup } from './gridInput';
import { applyInPage, painted, setInput } from './painted';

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

/** The cell canvas's colour at a page point. */
function chartPixel(page: Page, x: number, y: number): Promise<number[]> {
  return page.evaluate(
    ({ x, y }) => {
      const canvas = document.querySelector<HTMLCanvasElement>('[data-testid=grid-cells]')!;
      const box = canvas.getBoundingClientRect();
      const scale = canvas.width / box.width;
      return [...canvas.getContext('2d')!.getImageData(Math.round((x - box.left) * scale), Math.round((y - box.top) * scale), 1, 1).data.slice(0, 3)];
    },
    { x, y },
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
      expect(await dialog.getByRole('textbox', { name: 'Data Range' }).inputValue()).toBe('A1:E2');
      // A location of two rows and two columns is refused with its message.
      await dialog.getByRole('textbox', { name: 'Location Range' }).fill('F1:G2');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('The location reference is not valid because the cells are not all in the same column or same row. Select cells that are all in a single column or row.');
      await dialog.getByRole('textbox', { name: 'Location Range' }).fill('F1:F2');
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

describe('the Sparkline tab', () => {
  type Listed = { group: { kind?: string; sparklines: { row: number; col: number; data: string }[]; colors?: { series: unknown; high?: unknown }; emptyCells?: string; displayHidden?: boolean; minAxis?: unknown; dateRange?: string } };
  const groups = async (host: PageHost) => ((await host.dispatch({ type: 'sheetSparklines', sheet: 0 })) as { ok: { groups: Listed[] } }).ok.groups.map((g) => g.group);
  const sparkTab = (page: Page) => tab(page, 'Sparkline');
  const toolbar = (page: Page) => page.getByRole('toolbar');

  it('changes the type and style of a group and edits it through its data, hidden-cell and axis dialogs', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const commands = [[1, 3, 2, 5, 4], [5, -2, 3, 1, 0]].flatMap((values, r) => values.map((v, c) => setInput(0, r, c, String(v))));
      commands.push({ type: 'setSparklineGroups', sheet: 0, groups: [{ sparklines: [{ row: 0, col: 5, data: 'Sheet1!A1:E1' }, { row: 1, col: 5, data: 'Sheet1!A2:E2' }] }] } as never);
      expect(await applyInPage(page, { type: 'compound', commands })).toBe(true);
      await expect.poll(() => sparklineCells(page)).toEqual(['0,5:line', '1,5:line']);
      // The tab comes with the active cell on a sparkline and goes when it leaves.
      expect(await sparkTab(page).count()).toBe(0);
      await clickCell(page, 0, 5);
      await sparkTab(page).click();

      await toolbar(page).getByRole('button', { name: 'Column', exact: true }).click();
      await expect.poll(() => sparklineCells(page)).toEqual(['0,5:column', '1,5:column']);
      await sparkTab(page).click();
      await toolbar(page).getByRole('button', { name: 'Style', exact: true }).click();
      await page.getByRole('group', { name: 'Sparkline styles gallery' }).getByRole('button', { name: 'Sparkline style 31' }).click();
      // Style 31: the sixth row, a grey series on the first accent.
      await expect.poll(async () => (await groups(host))[0].colors?.series).toEqual({ kind: 'theme', value: { slot: 'dark1', tint: 0.35 } });
      await expect.poll(() => page.evaluate(() => window.__norvaSparklines?.[0]?.group.colors?.series)).toEqual({ kind: 'theme', value: { slot: 'dark1', tint: 0.35 } });

      // Marker Color › High Point: a colour of the group's own.
      await sparkTab(page).click();
      await toolbar(page).getByRole('button', { name: 'Marker Color', exact: true }).click();
      await page.getByRole('button', { name: 'High Point', exact: true }).click();
      await page.getByRole('textbox', { name: 'Hex color' }).fill('FF0000');
      await page.getByRole('textbox', { name: 'Hex color' }).press('Enter');
      await expect.poll(async () => (await groups(host))[0].colors).toMatchObject({ high: { kind: 'rgb', value: 'FF0000' }, series: { kind: 'theme', value: { slot: 'dark1', tint: 0.35 } } });

      const menu = async (button: string, entry: string) => {
        await sparkTab(page).click();
        await toolbar(page).getByRole('button', { name: button, exact: true }).click();
        await page.getByRole('menuitem', { name: entry }).or(page.getByRole('menuitemcheckbox', { name: entry })).or(page.getByRole('menuitemradio', { name: entry })).first().click();
      };
      await menu('Edit Data', 'Edit Group Location & Data…');
      const edit = page.getByTestId('create-sparklines');
      expect([await edit.getByRole('textbox', { name: 'Data Range' }).inputValue(), await edit.getByRole('textbox', { name: 'Location Range' }).inputValue()]).toEqual(['Sheet1!A1:E2', 'F1:F2']);
      await edit.getByRole('textbox', { name: 'Location Range' }).fill('G1:G2');
      await edit.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => sparklineCells(page)).toEqual(['0,6:column', '1,6:column']);
      expect((await groups(host)).map((g) => g.sparklines.length)).toEqual([2]);

      await clickCell(page, 1, 6);
      await menu('Edit Data', "Edit Single Sparkline's Data…");
      const single = page.getByTestId('sparkline-single');
      await single.getByRole('textbox').fill('nonsense');
      await single.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => single.getByRole('alert').textContent()).toBe('The data range reference is not valid.');
      await single.getByRole('textbox').fill('A2:C2');
      await single.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await groups(host))[0].sparklines.map((s) => s.data)).toEqual(['Sheet1!A1:E1', 'Sheet1!A2:C2']);

      await menu('Edit Data', 'Hidden & Empty Cells…');
      const hidden = page.getByTestId('sparkline-hidden');
      // Connecting points is for lines only.
      expect(await hidden.getByRole('radio', { name: 'Connect data points with line' }).isDisabled()).toBe(true);
      await hidden.getByRole('radio', { name: 'Zero' }).check();
      await hidden.getByRole('checkbox', { name: 'Show data in hidden rows and columns' }).check();
      await hidden.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => { const [g] = await groups(host); return [g.emptyCells, g.displayHidden]; }).toEqual(['zero', true]);

      await menu('Axis', 'Custom Value…');
      const axis = page.getByTestId('sparkline-axis');
      expect(await axis.getByRole('textbox').inputValue()).toBe('0.0');
      await axis.getByRole('textbox').fill('abc');
      await axis.getByRole('button', { name: 'OK' }).click();
      expect(await axis.count()).toBe(1);
      await axis.getByRole('textbox').fill('1,5');
      await axis.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await groups(host))[0].minAxis).toEqual({ type: 'custom', value: 1.5 });

      await menu('Axis', 'Date Axis Type…');
      await axis.getByRole('textbox').fill('=A5:E5');
      await axis.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await groups(host))[0].dateRange).toBe('A5:E5');

      await clickCell(page, 5, 0);
      await expect.poll(() => sparkTab(page).count()).toBe(0);
    });
  });
});

describe('chart galleries', () => {
  it('shows the Insert tab chart presets as decoded images of their SVG', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await tab(page, 'Insert').click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Column or Bar' }).click();
      const images = page.locator('img[src^="data:"]');
      await expect.poll(() => images.count()).toBe(6);
      const decoded = await images.evaluateAll((list) => list.map((img) => [(img as HTMLImageElement).src.slice(0, 26), (img as HTMLImageElement).complete && (img as HTMLImageElement).naturalWidth]));
      expect(decoded).toEqual(Array.from({ length: 6 }, () => ['data:image/svg+xml;charset', 128]));
      // Column presets, then bar presets, each under its heading.
      const family = page.getByRole('group', { name: 'Column or Bar Chart', exact: true });
      expect(await family.getByRole('heading').allTextContents()).toEqual(['Column', 'Bar']);
      expect(await family.getByRole('group', { name: 'Bar', exact: true }).getByRole('button').evaluateAll((list) => list.map((b) => b.getAttribute('aria-label')))).toEqual(['Clustered Bar', 'Stacked Bar', '100% Stacked Bar']);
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
      // More of the user's data right of the selection, in E:F: the chart goes beside it, not over it.
      await applyInPage(page, { type: 'compound', commands: [setInput(0, 0, 4, 'Notes'), setInput(0, 2, 5, '7')] });
      await clickCell(page, 0, 0);
      await clickCell(page, 3, 2, ['Shift']);
      await tab(page, 'Insert').click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Column or Bar' }).click();
      await page.getByRole('button', { name: 'Clustered Column', exact: true }).click();
      await expect.poll(async () => (await drawn(page)).map(({ kind, series, points }) => ({ kind, series, points }))).toEqual([{ kind: 'column', series: 2, points: [3, 3] }]);
      const charts = (await host.dispatch({ type: 'sheetCharts', sheet: 0 })) as { ok: { charts: { id: number; anchor: { from: { col: number; row: number } } }[] } };
      expect(charts.ok.charts).toHaveLength(1);
      expect(charts.ok.charts[0].anchor.from).toMatchObject({ col: 7, row: 0 });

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

      // A letter typed while the chart is selected starts no edit of A1; an arrow leaves the chart for the cells.
      await page.keyboard.press('a');
      await page.keyboard.press('ArrowDown');
      await expect.poll(() => page.getByTestId('cell-address').inputValue()).toBe('A2');
      expect(await page.getByRole('tab', { name: 'Chart Design' }).count()).toBe(0);
      expect(await host.dispatch({ type: 'snapshot', sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0 })).toMatchObject({ ok: { snapshot: { cells: [] } } });

      // Undo takes the move back, then the chart itself.
      await page.keyboard.press('Control+z');
      await expect.poll(async () => (await drawn(page))[0]?.x).toBe(before.x);
      await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+z');
      await expect.poll(async () => (await drawn(page)).length).toBe(0);
    });
  });
});

describe('chart editing', () => {
  type Drawn = { id: number; kind: string; series: number; points: number[]; rect: { x: number; y: number; w: number; h: number }; hits: { el: { type: string; series?: number }; shape: { kind: string; x?: number; y?: number; w?: number; h?: number } }[] };
  const drawnCharts = (page: Page) =>
    page.evaluate(() => (window.__norvaCharts ?? []).map((c) => ({ id: c.id, kind: c.kind, series: c.series, points: c.points, rect: c.rect, hits: (c.scene?.hits ?? []).map((h) => (h.shape.kind === 'points' ? { ...h, shape: { ...h.shape, xs: Array.from(h.shape.xs), ys: Array.from(h.shape.ys), index: Array.from(h.shape.index) } } : h)) }))) as Promise<Drawn[]>;
  const listed = async (host: PageHost, sheet = 0) => ((await host.dispatch({ type: 'sheetCharts', sheet })) as { ok: { charts: { id: number; anchor: { type: string }; chart: Chart }[] } }).ok.charts;

  /** The grid's page point of a point in a chart's own rectangle. */
  const onChart = async (page: Page, chart: Drawn, x: number, y: number) => {
    const grid = (await page.getByTestId('grid').boundingBox())!;
    return { x: grid.x + ROW_HEADER + chart.rect.x + x, y: grid.y + COL_HEADER + chart.rect.y + y };
  };

  // A chart menu carries the family's short name, its gallery the full one.
  const FAMILY_GALLERIES: Record<string, string> = {
    'Column or Bar': 'Column or Bar Chart',
    'Line or Area': 'Line or Area Chart',
    Pie: 'Pie or Doughnut Chart',
    'X Y (Scatter)': 'Scatter (X, Y) Chart',
    Combo: 'Combo Chart',
  };

  /** Fills A1:C4 with two series of three quarters and inserts a chart of an Insert tab preset over them. */
  async function columnChart(page: Page, family = 'Column or Bar', preset = 'Clustered Column'): Promise<Drawn> {
    await ready(page);
    const rows = [['', 'North', 'South'], ['Q1', '10', '20'], ['Q2', '30', '25'], ['Q3', '15', '40']];
    for (const [r, values] of rows.entries()) for (const [c, v] of values.entries()) if (v) await applyInPage(page, setInput(0, r, c, v));
    await clickCell(page, 0, 0);
    await clickCell(page, 3, 2, ['Shift']);
    await tab(page, 'Insert').click();
    await page.getByRole('toolbar').getByRole('button', { name: family, exact: true }).click();
    await page.getByRole('group', { name: FAMILY_GALLERIES[family], exact: true }).getByRole('button', { name: preset, exact: true }).click();
    await expect.poll(async () => (await drawnCharts(page)).map((c) => c.hits.length > 0)).toEqual([true]);
    return (await drawnCharts(page))[0];
  }

  async function chartMenu(page: Page, chart: Drawn, entry: string): Promise<void> {
    const at = await onChart(page, chart, 20, 20);
    await page.mouse.click(at.x, at.y, { button: 'right' });
    await page.getByRole('menuitem', { name: entry }).click();
  }

  /** Format › Chart Elements picks a part and Format Selection opens the pane on it. */
  async function formatSelection(page: Page, label: string): Promise<void> {
    await tab(page, 'Format').click();
    const toolbar = page.getByRole('toolbar');
    await toolbar.getByRole('combobox', { name: 'Chart Elements' }).selectOption({ label });
    await toolbar.getByRole('button', { name: 'Format Selection' }).click();
    await expect.poll(() => page.getByTestId('chart-format-pane').getByRole('heading', { level: 2 }).textContent()).toBe(`Format ${label}`);
  }

  /** Whether a page point of the chart is painted in pure red (within antialiasing). */
  const red = async (page: Page, at: { x: number; y: number }) => {
    const [r, g, b] = await chartPixel(page, at.x, at.y);
    return r > 230 && g < 30 && b < 30;
  };

  it('resizes by a handle, changes the chart type, edits a series in Select Data and recolours a series, its border and its axis in the format pane', async () => {
    await pages.run(async ({ page, host }) => {
      let chart = await columnChart(page);
      expect([chart.rect.w, chart.rect.h]).toEqual([480, 288]);

      // The lower-right handle drags the frame smaller; the anchor follows on release.
      const corner = await onChart(page, chart, chart.rect.w, chart.rect.h);
      await page.mouse.move(corner.x, corner.y);
      await page.mouse.down();
      await page.mouse.move(corner.x - 160, corner.y - 88, { steps: 6 });
      await page.mouse.up();
      await expect.poll(async () => (await drawnCharts(page)).map((c) => [Math.round(c.rect.w), Math.round(c.rect.h)])).toEqual([[320, 200]]);
      expect((await listed(host))[0].anchor.type).toBe('twoCell');
      chart = (await drawnCharts(page))[0];

      // Change Chart Type: the Line family's first preset replaces the columns.
      await chartMenu(page, chart, 'Change Chart Type…');
      const change = page.getByTestId('change-chart-type');
      await change.getByRole('tab', { name: 'Line', exact: true }).click();
      await expect.poll(() => change.locator('img[src^="data:image/svg"]').last().evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBe(460);
      await change.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await drawnCharts(page)).map((c) => c.kind)).toEqual(['line']);
      expect((await listed(host))[0].chart.kind.type).toBe('line');

      // Select Data: the second series' values cut to two cells.
      await chartMenu(page, chart, 'Select Data…');
      const select = page.getByTestId('select-data');
      await select.getByRole('option', { name: 'South' }).click();
      await select.getByRole('button', { name: 'Edit', exact: true }).click();
      const series = page.getByTestId('edit-series');
      await series.getByRole('textbox', { name: 'Series values' }).fill('=Sheet1!$C$2:$C$3');
      await series.getByRole('button', { name: 'OK' }).click();
      await select.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await drawnCharts(page))[0]?.points).toEqual([3, 2]);

      // Back to columns to recolour the first series through the format pane.
      await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+z');
      await expect.poll(async () => (await drawnCharts(page)).map((c) => [c.kind, c.points])).toEqual([['column', [3, 3]]]);
      chart = (await drawnCharts(page))[0];
      const bar = chart.hits.find((h) => h.el.type === 'series' && h.el.series === 0 && h.shape.kind === 'rect')!.shape;
      const onBar = await onChart(page, chart, bar.x! + bar.w! / 2, bar.y! + bar.h! / 2);
      await page.mouse.click(onBar.x, onBar.y);
      await chartMenu(page, chart, 'Format Chart Area…');
      const pane = page.getByTestId('chart-format-pane');
      await expect.poll(() => pane.getByRole('heading', { level: 2 }).textContent()).toContain('North');
      await pane.getByLabel('Color').fill('#ff0000');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].fill).toEqual({ type: 'solid', color: { kind: 'rgb', value: 'FF0000' } });
      // The bar is painted in the new colour.
      await expect.poll(() => chartPixel(page, onBar.x, onBar.y)).toEqual([255, 0, 0]);

      // Its border, and the series moved to a secondary axis: the chart becomes a combo with a second value axis drawn.
      await pane.getByLabel('Border', { exact: true }).fill('#00ff00');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].line).toEqual({ color: { kind: 'rgb', value: '00FF00' } });
      await pane.getByRole('checkbox', { name: 'Plot series on secondary axis' }).click();
      await expect.poll(async () => { const c = (await listed(host))[0].chart; return [c.kind.type, c.series.map((s) => s.axis)]; }).toEqual(['combo', ['secondary', undefined]]);
      await expect.poll(async () => (await drawnCharts(page))[0]?.hits.some((h) => h.el.type === 'axis' && (h.el as { axis?: string }).axis === 'secondVal')).toBe(true);
    });
  });

  it('Change Chart Type › Combo sets a type and axis per series', async () => {
    await pages.run(async ({ page, host }) => {
      const chart = await columnChart(page);
      await chartMenu(page, chart, 'Change Chart Type…');
      const change = page.getByTestId('change-chart-type');
      await change.getByRole('tab', { name: 'Combo', exact: true }).click();
      const table = change.getByRole('table', { name: 'Chart type and axis per series' });
      await expect.poll(() => table.getByRole('row').allInnerTexts()).toHaveLength(3);
      expect(await table.getByRole('combobox', { name: 'Chart type North' }).inputValue()).toBe('colClustered');
      expect(await table.getByRole('combobox', { name: 'Chart type South' }).inputValue()).toBe('line');
      await table.getByRole('combobox', { name: 'Chart type South' }).selectOption('lineMarkers');
      await table.getByRole('checkbox', { name: 'Secondary Axis 2' }).check();
      await change.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await drawnCharts(page)).map((c) => c.kind)).toEqual(['combo']);
      const [record] = await listed(host);
      expect(record.chart.series.map((s) => [s.kind?.type, s.axis])).toEqual([
        ['bar', undefined],
        ['line', 'secondary'],
      ]);
      expect(record.chart.axes?.secondVal?.crosses).toEqual({ type: 'max' });
    });
  });

  it('Chart Design and Format: an element added, a quick layout and colours applied, a series filled and the chart sized', async () => {
    await pages.run(async ({ page, host }) => {
      const chart = await columnChart(page);
      // The inserted chart is selected and its Chart Design tab shown; the cell tabs of the sheet are not.
      await expect.poll(() => tab(page, 'Chart Design').getAttribute('aria-selected')).toBe('true');
      const toolbar = page.getByRole('toolbar');
      const pick = async (button: string, entry: string) => {
        await toolbar.getByRole('button', { name: button, exact: true }).click();
        await page.getByRole('menuitemradio', { name: entry, exact: true }).or(page.getByRole('menuitem', { name: entry, exact: true })).or(page.getByRole('button', { name: entry, exact: true })).first().click();
      };
      // Add Chart Element: a kind opens its entries beside it on hover, and by click and keys.
      await toolbar.getByRole('button', { name: 'Add Chart Element' }).click();
      await page.getByRole('menuitem', { name: 'Legend' }).hover();
      await page.getByRole('menuitemradio', { name: 'Bottom', exact: true }).click();
      await expect.poll(async () => (await listed(host))[0].chart.legend?.position).toBe('bottom');
      await tab(page, 'Chart Design').click();
      await toolbar.getByRole('button', { name: 'Add Chart Element' }).click();
      await page.getByRole('menuitem', { name: 'Gridlines' }).click();
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Primary Major Horizontal');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.axes?.cat.majorGridlines).toBe(true);
      await tab(page, 'Chart Design').click();
      await pick('Quick Layout', 'Layout 2');
      await expect.poll(async () => (await listed(host))[0].chart.dataLabels?.position).toBe('outsideEnd');
      await tab(page, 'Chart Design').click();
      await pick('Change Colors', 'Colorful Palette 2');
      await expect.poll(async () => (await listed(host))[0].chart.series.map((s) => s.fill)).toEqual([2, 4].map((k) => ({ type: 'solid', color: { kind: 'theme', value: { slot: `accent${k}`, tint: 0 } } })));

      await tab(page, 'Format').click();
      await toolbar.getByRole('combobox', { name: 'Chart Elements' }).selectOption({ label: 'Series "South"' });
      await toolbar.getByRole('button', { name: 'Shape Fill', exact: true }).click();
      await page.getByRole('textbox', { name: 'Hex color' }).fill('00FF00');
      await page.getByRole('textbox', { name: 'Hex color' }).press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.series[1].fill).toEqual({ type: 'solid', color: { kind: 'rgb', value: '00FF00' } });

      // 288 px are 7.62 cm; 5 cm are 189 px.
      await tab(page, 'Format').click();
      const height = toolbar.getByRole('spinbutton', { name: 'Height' });
      expect(await height.inputValue()).toBe('7.62');
      await height.fill('5');
      await height.press('Enter');
      await expect.poll(async () => (await drawnCharts(page)).map((c) => [Math.round(c.rect.w), Math.round(c.rect.h)])).toEqual([[480, 189]]);
      expect((await drawnCharts(page))[0].rect.x).toBe(chart.rect.x);

      // Leaving the chart takes its tabs away.
      await clickCell(page, 20, 0);
      await expect.poll(() => tab(page, 'Chart Design').count()).toBe(0);
    });
  });

  it('edits the chart title in place: a click on the selected title opens it, Enter writes it, Escape drops it', async () => {
    await pages.run(async ({ page, host }) => {
      await columnChart(page);
      await page.getByRole('toolbar').getByRole('button', { name: 'Add Chart Element' }).click();
      await page.getByRole('menuitem', { name: 'Chart Title' }).hover();
      await page.getByRole('menuitemradio', { name: 'Above Chart' }).click();
      // The title as painted: the editor starts from what the chart shows, so each step waits for it.
      const paintedTitle = () => page.evaluate(() => window.__norvaCharts?.[0]?.scene?.titleText);
      await expect.poll(paintedTitle).toBe('Chart Title');
      const chart = (await drawnCharts(page))[0];
      const title = chart.hits.find((h) => h.el.type === 'title')!.shape;
      const onTitle = await onChart(page, chart, title.x! + title.w! / 2, title.y! + title.h! / 2);
      const editor = page.getByTestId('chart-text-editor');
      // The first click selects the title, the second opens it.
      await page.mouse.click(onTitle.x, onTitle.y);
      expect(await editor.count()).toBe(0);
      await page.mouse.click(onTitle.x, onTitle.y);
      await expect.poll(() => editor.inputValue()).toBe('Chart Title');
      // The text starts selected, so typing replaces it.
      await page.keyboard.type('Quarterly sales');
      await page.keyboard.press('Enter');
      await expect.poll(() => editor.count()).toBe(0);
      await expect.poll(async () => (await listed(host))[0].chart.title?.text).toEqual({ type: 'literal', text: 'Quarterly sales' });
      await expect.poll(paintedTitle).toBe('Quarterly sales');
      // The title stays selected, so one click opens it again.
      await page.mouse.click(onTitle.x, onTitle.y);
      await expect.poll(() => editor.inputValue()).toBe('Quarterly sales');
      await page.keyboard.type('dropped');
      await page.keyboard.press('Escape');
      await expect.poll(() => editor.count()).toBe(0);
      expect(await paintedTitle()).toBe('Quarterly sales');
      expect((await listed(host))[0].chart.title?.text).toEqual({ type: 'literal', text: 'Quarterly sales' });
    });
  });

  it('formats an axis and its crossing, gridlines, a series\' error bars, a trendline, the title\'s text and a gradient chart area through the pane', async () => {
    await pages.run(async ({ page, host }) => {
      const chart = await columnChart(page);
      const toolbar = page.getByRole('toolbar');
      const pane = page.getByTestId('chart-format-pane');
      // A double click on the legend selects it and opens the pane on it, and edits no cell under the chart.
      const legend = chart.hits.find((h) => h.el.type === 'legend')!.shape;
      const onLegend = await onChart(page, chart, legend.x! + legend.w! / 2, legend.y! + legend.h! / 2);
      await page.mouse.dblclick(onLegend.x, onLegend.y);
      await expect.poll(() => pane.getByRole('heading', { level: 2 }).textContent()).toBe('Format Legend');
      expect(await page.getByTestId('cell-editor').count()).toBe(0);
      const formatPart = (label: string) => formatSelection(page, label);
      await formatPart('Vertical (Value) Axis');
      await pane.getByRole('textbox', { name: 'Maximum' }).fill('50');
      await pane.getByRole('textbox', { name: 'Maximum' }).press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.axes?.val.max).toBe(50);
      await expect.poll(async () => (await drawnCharts(page))[0]?.hits.length).toBeGreaterThan(0);
      // The horizontal axis crosses at 20: it is drawn higher up.
      const catAxisY = async () => ((await drawnCharts(page))[0]?.hits.find((h) => h.el.type === 'axis' && (h.el as { axis?: string }).axis === 'cat')?.shape as unknown as { points: number[] }).points[1];
      const lowAxis = await catAxisY();
      await pane.getByRole('combobox', { name: 'Other axis crosses' }).selectOption('at');
      await pane.getByRole('textbox', { name: 'Crosses at' }).fill('20');
      await pane.getByRole('textbox', { name: 'Crosses at' }).press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.axes?.cat.crosses).toEqual({ type: 'at', value: 20 });
      await expect.poll(catAxisY).toBeLessThan(lowAxis - 20);

      await formatPart('Vertical (Value) Axis Major Gridlines');
      await pane.getByRole('checkbox', { name: 'Minor gridlines' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.axes?.val).toMatchObject({ majorGridlines: true, minorGridlines: true });

      await formatPart('Series "North"');
      await pane.getByRole('combobox', { name: 'Error amount' }).selectOption('percentage');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].errorBars?.map((b) => [b.direction ?? 'y', b.amount])).toEqual([['y', { type: 'percentage', value: 5 }]]);
      await pane.getByRole('textbox', { name: 'Value', exact: true }).fill('10');
      await pane.getByRole('textbox', { name: 'Value', exact: true }).press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].errorBars?.[0].amount).toEqual({ type: 'percentage', value: 10 });

      await tab(page, 'Chart Design').click();
      await toolbar.getByRole('button', { name: 'Add Chart Element' }).click();
      await page.getByRole('menuitem', { name: 'Trendline' }).hover();
      await page.getByRole('menuitemradio', { name: 'Linear' }).click();
      await formatPart('Series "North" Trendline');
      await pane.getByRole('checkbox', { name: 'Display Equation on chart' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.series[0].trendline).toMatchObject({ kind: { type: 'linear' }, displayEquation: true });

      await tab(page, 'Chart Design').click();
      await toolbar.getByRole('button', { name: 'Add Chart Element' }).click();
      await page.getByRole('menuitem', { name: 'Chart Title' }).hover();
      await page.getByRole('menuitemradio', { name: 'Above Chart' }).click();
      await formatPart('Chart Title');
      await pane.getByRole('textbox', { name: 'Title text' }).fill('Sales by quarter');
      await pane.getByRole('textbox', { name: 'Title text' }).press('Enter');
      await expect.poll(() => page.evaluate(() => window.__norvaCharts?.[0]?.scene?.titleText)).toBe('Sales by quarter');
      expect((await listed(host))[0].chart.title?.text).toEqual({ type: 'literal', text: 'Sales by quarter' });

      await formatPart('Chart Area');
      await pane.getByRole('radio', { name: 'Gradient fill' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.chartArea?.fill).toEqual({ type: 'gradient', stops: [{ pos: 0, color: { kind: 'rgb', value: 'FFFFFF' } }, { pos: 1, color: { kind: 'rgb', value: 'D9D9D9' } }], angle: 90 });
      await pane.getByRole('checkbox', { name: 'Bold' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.textFormat).toEqual({ bold: true });
    });
  });

  it('sets the chart area\'s options, a picture fill, rounded corners, a data table and the plot area\'s border through the pane', async () => {
    await pages.run(async ({ page, host }) => {
      const chart = await columnChart(page);
      const pane = page.getByTestId('chart-format-pane');
      await formatSelection(page, 'Chart Area');
      await pane.getByRole('textbox', { name: 'Chart style (1–48)' }).fill('60');
      await pane.getByRole('textbox', { name: 'Chart style (1–48)' }).press('Enter');
      await pane.getByRole('combobox', { name: 'Show empty cells as' }).selectOption('zero');
      await pane.getByRole('checkbox', { name: 'Show data in hidden rows and columns' }).click();
      await expect.poll(async () => { const c = (await listed(host))[0].chart; return [c.style, c.displayBlanksAs, c.plotVisibleOnly]; }).toEqual([48, 'zero', false]);

      // A picked picture fills the chart area: a red PNG made by the page's own canvas.
      const png = await page.evaluate(() => {
        const canvas = document.createElement('canvas');
        canvas.width = canvas.height = 4;
        const ctx = canvas.getContext('2d')!;
        ctx.fillStyle = '#ff0000';
        ctx.fillRect(0, 0, 4, 4);
        return canvas.toDataURL('image/png').split(',')[1];
      });
      const chooser = page.waitForEvent('filechooser');
      await pane.getByRole('radio', { name: 'Picture fill' }).click();
      await (await chooser).setFiles({ name: 'red.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
      await expect.poll(async () => (await listed(host))[0].chart.chartArea?.fill).toEqual({ type: 'picture', media: { contentType: 'image/png', data: png } });
      const margin = await onChart(page, chart, 6, chart.rect.h - 6);
      await expect.poll(() => red(page, margin)).toBe(true);

      await pane.getByRole('checkbox', { name: 'Data Table' }).click();
      await expect.poll(async () => (await drawnCharts(page))[0]?.hits.some((h) => h.el.type === 'dataTable')).toBe(true);
      await pane.getByRole('checkbox', { name: 'Horizontal borders' }).click();
      await pane.getByRole('checkbox', { name: 'Show legend keys' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.dataTable).toEqual({ horizontal: false, keys: true });
      // High-low lines belong to line charts only.
      expect(await pane.getByRole('checkbox', { name: 'High-Low Lines' }).count()).toBe(0);

      // The plot area's border: width, colour (painted on its left edge, inside the selection mark
      // and away from its handles), dash, then none; a shadow.
      await formatSelection(page, 'Plot Area');
      await pane.getByRole('textbox', { name: 'Width (pt)' }).fill('3');
      await pane.getByRole('textbox', { name: 'Width (pt)' }).press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.plotArea?.line).toEqual({ width: 38_100 });
      await pane.getByLabel('Line color').fill('#ff0000');
      await expect.poll(async () => (await listed(host))[0].chart.plotArea?.line).toEqual({ width: 38_100, color: { kind: 'rgb', value: 'FF0000' } });
      const plot = (await drawnCharts(page))[0].hits.find((h) => h.el.type === 'plotArea')!.shape as { x: number; y: number; h: number };
      await expect.poll(async () => red(page, await onChart(page, chart, plot.x + 1.5, plot.y + plot.h / 4))).toBe(true);
      await pane.getByRole('combobox', { name: 'Dash type' }).selectOption('sysDash');
      await expect.poll(async () => (await listed(host))[0].chart.plotArea?.line?.dash).toBe('sysDash');
      await pane.getByRole('checkbox', { name: 'No line' }).click();
      await pane.getByRole('checkbox', { name: 'Shadow' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.plotArea).toEqual({ line: { none: true, width: 38_100, dash: 'sysDash' }, shadow: true });
      await expect.poll(async () => red(page, await onChart(page, chart, plot.x + 1.5, plot.y + plot.h / 4))).toBe(false);

      await formatSelection(page, 'Chart Area');
      await pane.getByRole('checkbox', { name: 'Rounded corners' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.roundedCorners).toBe(true);
      // With the chart left (its handles sit on the corners), the corner shows cut round while the
      // margin inside the curve keeps the picture; undo brings the square corner back.
      await clickCell(page, 25, 0);
      const corner = await onChart(page, chart, 2, chart.rect.h - 2);
      await expect.poll(() => red(page, corner)).toBe(false);
      expect(await red(page, margin)).toBe(true);
      await page.keyboard.press('Control+z');
      await expect.poll(() => red(page, corner)).toBe(true);
    });
  });

  it('formats a line series\' markers and custom error amounts, and adds high-low lines and up/down bars', async () => {
    await pages.run(async ({ page, host }) => {
      expect((await columnChart(page, 'Line or Area', 'Line with Markers')).kind).toBe('line');
      const pane = page.getByTestId('chart-format-pane');

      await formatSelection(page, 'Series "North"');
      await pane.getByRole('combobox', { name: 'Marker' }).selectOption('square');
      await pane.getByRole('textbox', { name: 'Marker size (pt)' }).fill('100');
      await pane.getByRole('textbox', { name: 'Marker size (pt)' }).press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].marker).toMatchObject({ symbol: 'square', size: 72 });
      await pane.getByRole('textbox', { name: 'Marker size (pt)' }).fill('12');
      await pane.getByRole('textbox', { name: 'Marker size (pt)' }).press('Enter');
      await pane.getByLabel('Fill', { exact: true }).fill('#ff0000');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].marker).toEqual({ symbol: 'square', size: 12, fill: { type: 'solid', color: { kind: 'rgb', value: 'FF0000' } } });
      // The second point's marker is painted in the marker fill.
      let chart = (await drawnCharts(page))[0];
      const markers = () => chart.hits.find((h) => h.el.type === 'series' && h.el.series === 0 && h.shape.kind === 'points')?.shape as unknown as { xs: number[]; ys: number[] } | undefined;
      await expect.poll(async () => { chart = (await drawnCharts(page))[0]; return markers()?.xs.length ?? 0; }).toBeGreaterThan(2);
      const marker = { cx: markers()!.xs[1], cy: markers()!.ys[1] };
      await expect.poll(async () => red(page, await onChart(page, chart, marker.cx + 3, marker.cy + 3))).toBe(true);
      await pane.getByRole('checkbox', { name: 'Smoothed line' }).click();
      await pane.getByRole('combobox', { name: 'Dash type' }).selectOption('lgDash');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].line?.dash).toBe('lgDash');
      // The only border offered is the marker's: a line has none of its own.
      expect(await pane.getByLabel('Border', { exact: true }).count()).toBe(1);
      await expect.poll(async () => (await listed(host))[0].chart.series[0].smooth).toBe(true);

      // Custom error amounts: the plus side from cells, the minus side a literal list.
      await pane.getByRole('combobox', { name: 'Error amount' }).selectOption('custom');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].errorBars?.[0].amount.type).toBe('custom');
      await pane.getByRole('textbox', { name: 'Positive error value' }).fill('=Sheet1!$B$2:$B$4');
      await pane.getByRole('textbox', { name: 'Positive error value' }).press('Enter');
      await pane.getByRole('textbox', { name: 'Negative error value' }).fill('={2,3,4}');
      await pane.getByRole('textbox', { name: 'Negative error value' }).press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].errorBars?.[0].amount).toMatchObject({ type: 'custom', plus: { type: 'ref', formula: 'Sheet1!$B$2:$B$4' }, minus: { type: 'literal', values: [2, 3, 4] } });
      const id = (await listed(host))[0].id;
      const data = (await host.dispatch({ type: 'chartData', sheet: 0, id })) as { ok: { extras?: { errorBars?: { plus?: number[] }[] }[] } };
      expect(data.ok.extras?.[0].errorBars?.[0].plus).toEqual([10, 30, 15]);
      await expect.poll(async () => (await drawnCharts(page))[0]?.hits.some((h) => h.el.type === 'errorBars')).toBe(true);

      await formatSelection(page, 'Chart Area');
      await pane.getByRole('checkbox', { name: 'High-Low Lines' }).click();
      await pane.getByRole('checkbox', { name: 'Up/Down Bars' }).click();
      await pane.getByRole('textbox', { name: 'Gap Width (%)' }).fill('80');
      await pane.getByRole('textbox', { name: 'Gap Width (%)' }).press('Enter');
      await expect.poll(async () => { const c = (await listed(host))[0].chart; return [c.highLowLines, c.upDownBars]; }).toEqual([{}, { gapWidth: 80 }]);
      await expect.poll(async () => (await drawnCharts(page))[0]?.hits.filter((h) => h.el.type === 'highLowLines' || h.el.type === 'upDownBars').map((h) => h.el.type).sort().filter((t, k, all) => all.indexOf(t) === k)).toEqual(['highLowLines', 'upDownBars']);
      expect(await pane.getByRole('checkbox', { name: 'Data Table' }).isChecked()).toBe(false);
    });
  });

  it('labels a series with texts from picked cells, shows leader lines, and deletes one point\'s label and resets it', async () => {
    await pages.run(async ({ page, host }) => {
      await columnChart(page);
      for (const [r, text] of ['alpha', 'beta', 'gamma'].entries()) await applyInPage(page, setInput(0, r + 1, 3, text));
      const pane = page.getByTestId('chart-format-pane');
      const labelTexts = () => page.evaluate(() => (window.__norvaCharts?.[0]?.scene?.items ?? []).flatMap((i) => (i.t === 'text' && i.el?.type === 'dataLabels' && i.el.series === 0 ? [i.text] : [])));
      const pointLabels = async () => (await listed(host))[0].chart.series[0].dataLabels?.points;

      await tab(page, 'Chart Design').click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Add Chart Element' }).click();
      await page.getByRole('menuitem', { name: 'Data Labels' }).click();
      await page.getByRole('menuitemradio', { name: 'Outside End', exact: true }).click();
      await expect.poll(labelTexts).toEqual(['10', '30', '15']);
      await formatSelection(page, 'Series "North" Data Labels');

      // The pane steps aside while D2:D4 is picked on the sheet and comes back with the range.
      await pane.getByRole('button', { name: 'Select the range on the sheet: Value from cells' }).click();
      const bar = page.getByTestId('range-pick-bar');
      await expect.poll(() => bar.isVisible()).toBe(true);
      await clickCell(page, 1, 3);
      await clickCell(page, 3, 3, ['Shift']);
      await expect.poll(() => bar.getByRole('textbox').inputValue()).toBe('=Sheet1!$D$2:$D$4');
      await bar.getByRole('textbox').press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.series[0].dataLabels).toMatchObject({ range: { type: 'ref', formula: 'Sheet1!$D$2:$D$4' }, showRange: true, showValue: true });
      await expect.poll(labelTexts).toEqual(['alpha, 10', 'beta, 30', 'gamma, 15']);
      expect(await pane.getByRole('checkbox', { name: 'Show the cell values' }).isChecked()).toBe(true);
      expect(await pane.getByRole('textbox', { name: 'Value from cells' }).inputValue()).toBe('=Sheet1!$D$2:$D$4');
      await pane.getByRole('checkbox', { name: 'Show leader lines' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.series[0].dataLabels?.leaderLines).toBe(true);

      // With the series' labels selected, a click on the second label selects that point's label alone.
      const hits = () => page.evaluate(() => (window.__norvaCharts?.[0]?.scene?.hits ?? []).filter((h) => h.el.type === 'dataLabels' && h.el.series === 0 && h.el.point === 1).map((h) => h.shape));
      await expect.poll(async () => (await hits()).length).toBe(1);
      const box = (await hits())[0] as { x: number; y: number; w: number; h: number };
      const chart = (await drawnCharts(page))[0];
      const at = await onChart(page, chart, box.x + box.w / 2, box.y + box.h / 2);
      await page.mouse.click(at.x, at.y);
      await expect.poll(() => pane.getByRole('heading', { level: 2 }).textContent()).toBe('Format Series "North" Point 2 Data Labels');
      await pane.getByRole('combobox', { name: 'Label of this point' }).selectOption({ label: 'None' });
      await expect.poll(pointLabels).toEqual([{ idx: 1, delete: true }]);
      await expect.poll(labelTexts).toEqual(['alpha, 10', 'gamma, 15']);
      await pane.getByRole('combobox', { name: 'Label of this point' }).selectOption({ label: 'Same as the series' });
      await expect.poll(pointLabels).toBeUndefined();
      await expect.poll(labelTexts).toEqual(['alpha, 10', 'beta, 30', 'gamma, 15']);
    });
  });

  it('varies a pie chart\'s colours by point, or not, turns its first slice and lays its legend over it', async () => {
    await pages.run(async ({ page, host }) => {
      const pie = await columnChart(page, 'Pie', 'Pie');
      expect(pie.kind).toBe('pie');
      // The middle of each slice, as a page point.
      const slices = async () => {
        const chart = (await drawnCharts(page))[0];
        const sectors = chart.hits.filter((h) => h.shape.kind === 'sector').map((h) => h.shape as unknown as { cx: number; cy: number; r1: number; a0: number; a1: number });
        return Promise.all(sectors.map((s) => onChart(page, chart, s.cx + (s.r1 / 2) * Math.sin((s.a0 + s.a1) / 2), s.cy - (s.r1 / 2) * Math.cos((s.a0 + s.a1) / 2))));
      };
      const colours = async () => Promise.all((await slices()).map(async (at) => (await chartPixel(page, at.x, at.y)).join()));
      await expect.poll(async () => new Set(await colours()).size).toBe(3);
      await formatSelection(page, 'Chart Area');
      const pane = page.getByTestId('chart-format-pane');
      const vary = pane.getByRole('checkbox', { name: 'Vary colors by point' });
      expect(await vary.isChecked()).toBe(true);
      await vary.click();
      await expect.poll(async () => (await listed(host))[0].chart.varyColors).toBeUndefined();
      // One colour for the whole series now.
      await expect.poll(async () => new Set(await colours()).size).toBe(1);

      // The first slice turned a quarter; the legend laid over the chart.
      await formatSelection(page, 'Series "North"');
      await pane.getByRole('textbox', { name: 'Angle of first slice (°)' }).fill('90');
      await pane.getByRole('textbox', { name: 'Angle of first slice (°)' }).press('Enter');
      await expect.poll(async () => (await listed(host))[0].chart.firstSliceAngle).toBe(90);
      await expect.poll(async () => ((await drawnCharts(page))[0].hits.find((h) => h.shape.kind === 'sector')?.shape as unknown as { a0: number }).a0).toBeCloseTo(Math.PI / 2);
      await formatSelection(page, 'Legend');
      await pane.getByRole('checkbox', { name: 'Overlay the chart' }).click();
      await expect.poll(async () => (await listed(host))[0].chart.legend?.overlay).toBe(true);
    });
  });

  it('re-plans the series from a picked chart data range and takes new axis labels in Select Data', async () => {
    await pages.run(async ({ page, host }) => {
      const chart = await columnChart(page);
      for (const [r, v] of ['West', '5', '6', '7'].entries()) await applyInPage(page, setInput(0, r, 3, v));
      for (const [r, v] of ['Jan', 'Feb', 'Mar'].entries()) await applyInPage(page, setInput(0, 9 + r, 0, v));
      await chartMenu(page, chart, 'Select Data…');
      const select = page.getByTestId('select-data');
      const range = select.getByRole('textbox', { name: 'Chart data range' });
      const entries = () => select.getByRole('listbox', { name: 'Legend Entries (Series)' }).getByRole('option').allTextContents();
      const labels = () => select.getByRole('list', { name: 'Horizontal (Category) Axis Labels' }).getByRole('listitem').allTextContents();
      expect(await range.inputValue()).toBe('=Sheet1!$A$1:$C$4');
      await expect.poll(labels).toEqual(['Q1', 'Q2', 'Q3']);

      // A text that is no reference changes nothing; a typed range re-plans on Apply.
      for (const text of ['=nowhere', '=Elsewhere!A1:B4']) {
        await range.fill(text);
        await select.getByRole('button', { name: 'Apply', exact: true }).click();
      }
      expect(await entries()).toEqual(['North', 'South']);
      await range.fill('=sheet1!A1:B4');
      await select.getByRole('button', { name: 'Apply', exact: true }).click();
      await expect.poll(entries).toEqual(['North']);

      // Coming back from picking A1:D4 on the sheet re-plans at once.
      await select.getByRole('button', { name: 'Select the range on the sheet: Chart data range' }).click();
      const bar = page.getByTestId('range-pick-bar');
      await expect.poll(() => bar.isVisible()).toBe(true);
      await clickCell(page, 0, 0);
      await clickCell(page, 3, 3, ['Shift']);
      await expect.poll(() => bar.getByRole('textbox').inputValue()).toBe('=Sheet1!$A$1:$D$4');
      await bar.getByRole('textbox').press('Enter');
      await expect.poll(entries).toEqual(['North', 'South', 'West']);

      // The axis labels' editor puts new categories under every series.
      await select.getByRole('button', { name: 'Edit Horizontal (Category) Axis Labels' }).click();
      const axis = page.getByTestId('axis-labels');
      expect(await axis.getByRole('textbox', { name: 'Axis label range' }).inputValue()).toBe('=Sheet1!$A$2:$A$4');
      await axis.getByRole('textbox', { name: 'Axis label range' }).fill('=Sheet1!$A$10:$A$12');
      await axis.getByRole('button', { name: 'OK' }).click();
      await expect.poll(labels).toEqual(['Jan', 'Feb', 'Mar']);
      await select.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await drawnCharts(page))[0]?.points).toEqual([3, 3, 3]);
      const stored = (await listed(host))[0].chart;
      expect(stored.series.map((s) => s.values)).toEqual(['B', 'C', 'D'].map((c) => ({ type: 'ref', formula: `Sheet1!$${c}$2:$${c}$4` })));
      expect(stored.categories).toEqual({ type: 'ref', formula: 'Sheet1!$A$10:$A$12' });
    });
  });

  it('copies and pastes a chart with Ctrl+C and Ctrl+V, and moves one to a new chart sheet', async () => {
    await pages.run(async ({ page, host }) => {
      const chart = await columnChart(page);
      const inside = await onChart(page, chart, 30, 30);
      await page.mouse.click(inside.x, inside.y);
      // The selected chart's references are framed on the grid: names red, categories purple, values blue.
      await expect.poll(async () => (await painted(page)).refs?.map((r) => [r.color, r.range.r0, r.range.c0, r.range.r1, r.range.c1])).toEqual([
        ['#d8352a', 0, 1, 0, 1],
        ['#8a3fbf', 1, 0, 3, 0],
        ['#2a62d6', 1, 1, 3, 1],
        ['#d8352a', 0, 2, 0, 2],
        ['#2a62d6', 1, 2, 3, 2],
      ]);
      await page.keyboard.press('Control+c');
      await clickCell(page, 16, 1);
      await page.keyboard.press('Control+v');
      await expect.poll(async () => (await drawnCharts(page)).map((c) => [c.kind, c.points, Math.round(c.rect.x), Math.round(c.rect.y), Math.round(c.rect.w), Math.round(c.rect.h)])).toEqual([
        ['column', [3, 3], chart.rect.x, chart.rect.y, 480, 288],
        ['column', [3, 3], COL_PX, 16 * ROW_PX, 480, 288],
      ]);
      expect(await listed(host)).toHaveLength(2);
      await clickCell(page, 20, 0);
      await expect.poll(async () => (await painted(page)).refs).toEqual([]);

      // Move Chart › New sheet puts the pasted chart on a chart sheet of its own, shown at once.
      const pasted = (await drawnCharts(page))[1];
      await chartMenu(page, pasted, 'Move Chart…');
      const move = page.getByTestId('move-chart');
      await move.getByRole('radio', { name: 'New sheet:' }).check();
      expect(await move.getByRole('textbox', { name: 'New sheet name' }).inputValue()).toBe('Chart1');
      await move.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => page.getByRole('tab', { name: 'Chart1', exact: true }).getAttribute('aria-selected')).toBe('true');
      await expect.poll(async () => (await drawnCharts(page)).map((c) => [c.kind, c.points])).toEqual([['column', [3, 3]]]);
      const info = (await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { id: number; name: string; chartSheet?: boolean }[] } } };
      const sheet = info.ok.info.sheets.find((s) => s.name === 'Chart1')!;
      expect(sheet.chartSheet).toBe(true);
      expect(await listed(host, sheet.id)).toHaveLength(1);
      expect(await listed(host, 0)).toHaveLength(1);

      // One undo takes back the whole move: the chart sheet goes and the chart is home again.
      await page.keyboard.press('Control+z');
      await expect.poll(() => page.getByRole('tab', { name: 'Chart1', exact: true }).count()).toBe(0);
      await expect.poll(async () => (await listed(host, 0)).length).toBe(2);
      const after = (await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { name: string }[] } } };
      expect(after.ok.info.sheets.map((s) => s.name)).toEqual(['Sheet1']);
    });
  });
});

describe('charts from files', () => {
  it('draws the axis lines a file gives the width 0, a hairline, as thin visible lines', async () => {
    const host = new PageHost();
    const file = fileURLToPath(new URL('./fixtures/chart-hairlines.xlsx', import.meta.url));
    await pages.run(async ({ page }) => {
      await ready(page);
      await host.answerDialog(file);
      await page.getByTestId('grid').focus();
      await page.keyboard.press('Control+O');
      // The chart is listed before its scene is laid out: wait for the scene.
      await expect.poll(() => page.evaluate(() => (window.__norvaCharts ?? []).filter((chart) => chart.scene).length)).toBe(1);
      const lines = await page.evaluate(() =>
        window.__norvaCharts![0].scene.items.flatMap((item) => (item.t === 'path' && (item.el?.type === 'axis' || item.el?.type === 'gridlines') ? [[item.el.type, item.stroke, (item.lineWidth ?? 1) > 0]] : [])),
      );
      // Both axis lines (black, width 0 in the file) and the value gridlines.
      expect(lines).toEqual([
        ['gridlines', '#D9D9D9', true],
        ['axis', '#000000', true],
        ['axis', '#000000', true],
      ]);
    }, host);
  });
});

describe('recommended charts', () => {
  const offered = (page: Page) => page.getByTestId('recommended-charts').getByRole('group', { name: 'Recommended Charts' }).getByRole('button');

  it('offers the recommended presets for the selection, previews the highlighted one and inserts it; no numbers insert an empty chart', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['', 'North', 'South'], ['Q1', '10', '20'], ['Q2', '30', '25']];
      for (const [r, values] of rows.entries()) for (const [c, v] of values.entries()) if (v) await applyInPage(page, setInput(0, r, c, v));
      await clickCell(page, 0, 0);
      await clickCell(page, 2, 2, ['Shift']);
      await tab(page, 'Insert').click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Recommended Charts' }).click();
      const dialog = page.getByTestId('recommended-charts');
      await expect.poll(() => offered(page).evaluateAll((list) => list.map((b) => b.getAttribute('aria-label')))).toEqual(['Clustered Column', 'Line with Markers', 'Clustered Bar', 'Stacked Column', 'Clustered Column – Line']);
      const images = dialog.locator('img[src^="data:image/svg"]');
      await expect.poll(() => images.evaluateAll((list) => list.map((img) => (img as HTMLImageElement).complete && (img as HTMLImageElement).naturalWidth))).toEqual([140, 140, 140, 140, 140, 440]);
      // The arrow keys move the highlight, and the preview follows it.
      await page.keyboard.press('ArrowDown');
      await expect.poll(() => dialog.getByRole('img', { name: 'Line with Markers' }).count()).toBe(1);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      await expect.poll(() => page.evaluate(() => (window.__norvaCharts ?? []).map((c) => [c.kind, c.series, c.points]))).toEqual([['line', 2, [2, 2]]]);
      const listed = (await host.dispatch({ type: 'sheetCharts', sheet: 0 })) as { ok: { charts: { chart: Chart }[] } };
      expect(listed.ok.charts[0].chart.kind).toMatchObject({ type: 'line', markers: true });

      // A click on a thumbnail inserts that chart at once.
      await clickCell(page, 0, 0);
      await tab(page, 'Insert').click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Recommended Charts' }).click();
      await offered(page).nth(2).click();
      await expect.poll(() => page.evaluate(() => (window.__norvaCharts ?? []).map((c) => c.kind))).toEqual(['line', 'bar']);

      await clickCell(page, 16, 0);
      await tab(page, 'Insert').click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Recommended Charts' }).click();
      await expect.poll(() => dialog.textContent()).toContain('The selection holds no numbers: an empty chart is inserted.');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => page.evaluate(() => (window.__norvaCharts ?? []).map((c) => [c.kind, c.series]))).toEqual([['line', 2], ['bar', 2], ['column', 0]]);
    });
  });
});

describe('pivot charts', () => {
  it('PivotTable Analyze › PivotChart charts the pivot table beside it, its series bound to the table', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const commands = [setInput(0, 0, 0, 'Region'), setInput(0, 0, 1, 'Sales')];
      for (const [k, [region, sales]] of [['North', '10'], ['South', '20'], ['North', '5'], ['East', '7']].entries()) commands.push(setInput(0, k + 1, 0, region), setInput(0, k + 1, 1, sales));
      commands.push({ type: 'createPivot', source: { kind: 'range', sheet: 0, r0: 0, c0: 0, r1: 4, c1: 1 }, target: { kind: 'cell', sheet: 0, row: 0, col: 3 }, fields: { rows: [{ field: 0 }], values: [{ field: 1 }] } } as never);
      expect(await applyInPage(page, { type: 'compound', commands })).toBe(true);
      await clickCell(page, 2, 3);
      await tab(page, 'PivotTable Analyze').click();
      await openRibbonGroup(page, 'Tools');
      await page.getByRole('toolbar').getByRole('button', { name: 'PivotChart', exact: true }).click();
      // East, North, South with the sums 7, 15, 20: one series of three points.
      await expect.poll(() => page.evaluate(() => (window.__norvaCharts ?? []).map((c) => [c.kind, c.series, c.points]))).toEqual([['column', 1, [3]]]);
      const listed = (await host.dispatch({ type: 'sheetCharts', sheet: 0 })) as { ok: { charts: { id: number; pivot?: number; anchor: { from: { col: number; row: number } } }[] } };
      const pivot = ((await host.dispatch({ type: 'pivotAt', sheet: 0, row: 2, col: 3 })) as { ok: { pivot: { id: number } } }).ok.pivot;
      const [chart] = listed.ok.charts;
      expect(chart.pivot).toBe(pivot.id);
      // The table takes D:E, so the chart starts two columns on, at G1.
      expect(chart.anchor.from).toMatchObject({ col: 6, row: 0 });
      const data = (await host.dispatch({ type: 'chartData', sheet: 0, id: chart.id })) as { ok: { data: { series: { values: unknown[] }[] } } };
      expect(JSON.stringify(data.ok.data.series[0].values)).toMatch(/7.*15.*20/);
    });
  });
});
