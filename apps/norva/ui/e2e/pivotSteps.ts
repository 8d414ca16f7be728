// The steps the pivot flows share: where cells and columns lie on screen, dragging with the mouse,
// and a pivot table built from typed records through Insert › PivotTable and the field list.
import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import type { PageHost } from './harness';
import { applyInPage, painted, setInput } from './painted';

export const ROW_HEADER = 46;
export const COL_HEADER = 22;
export const COL_PX = 64;
export const ROW_PX = 20;
export const REGIONS = ['North', 'South', 'East', 'West'];

export async function ready(page: Page): Promise<void> {
  await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
  await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
}

/** Drags one element onto another with the mouse, in steps, as a user's hand does. */
export async function dragOnto(page: Page, from: Locator, to: Locator): Promise<void> {
  const a = (await from.boundingBox())!;
  const b = (await to.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2 + 10, { steps: 3 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 });
  await page.mouse.up();
}

/** The newest sheet, where a pivot table on a new sheet is put. */
export async function newestSheet(host: PageHost): Promise<number> {
  const reply = (await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { id: number }[] } } };
  return Math.max(...reply.ok.info.sheets.map((s) => s.id));
}

/** The left edge of each of the first columns of a sheet in content pixels, from the widths the core holds. */
export async function columnLefts(host: PageHost, sheet: number): Promise<number[]> {
  const reply = (await host.dispatch({ type: 'snapshot', sheet, r0: 0, c0: 0, r1: 0, c1: 15 })) as { ok: { snapshot: { cols?: { col: number; width?: number | null }[] } } };
  const widths = new Map((reply.ok.snapshot.cols ?? []).map((c) => [c.col, c.width]));
  const lefts = [0];
  for (let col = 0; col < 16; col++) {
    const width = widths.get(col);
    lefts.push(lefts[col] + (width === null || width === undefined ? COL_PX : Math.round(width * 7 + 5)));
  }
  return lefts;
}

/** Where a click lands on a cell's middle, for the grid's click positions. */
export async function cellPoint(host: PageHost, sheet: number, row: number, col: number): Promise<{ position: { x: number; y: number } }> {
  const lefts = await columnLefts(host, sheet);
  return { position: { x: ROW_HEADER + (lefts[col] + lefts[col + 1]) / 2, y: COL_HEADER + row * ROW_PX + ROW_PX / 2 } };
}

export async function fillAt(page: Page, host: PageHost, sheet: number, row: number, col: number): Promise<string | undefined> {
  const { fills } = await painted(page);
  const lefts = await columnLefts(host, sheet);
  const x = (lefts[col] + lefts[col + 1]) / 2;
  const y = row * ROW_PX + ROW_PX / 2;
  return fills.filter((f) => x >= f.x && x <= f.x + f.w && y >= f.y && y <= f.y + f.h).pop()?.color.toUpperCase();
}

/**
 * Types the records on the first sheet, inserts a pivot table of their region on a new sheet and
 * drags each named field into its area of the field list; the new sheet and the pane.
 */
export async function pivotOf(page: Page, host: PageHost, records: string[][], areas: [field: string, area: 'rows' | 'cols' | 'values' | 'filters'][]): Promise<{ sheet: number; pane: Locator }> {
  await ready(page);
  const commands = records.flatMap((row, r) => row.map((text, c) => setInput(0, r, c, text)));
  expect(await applyInPage(page, { type: 'compound', commands })).toBe(true);
  await page.getByTestId('grid').click({ position: { x: ROW_HEADER + COL_PX / 2, y: COL_HEADER + ROW_PX / 2 } });
  await page.getByRole('tab', { name: 'Insert', exact: true }).click();
  await page.getByRole('button', { name: 'PivotTable', exact: true }).click();
  await page.getByTestId('pivot-create').getByRole('button', { name: 'OK' }).click();
  const pane = page.getByTestId('pivot-pane');
  await expect.poll(() => pane.getByTestId('pivot-field-list').isVisible()).toBe(true);
  for (const [field, area] of areas) await dragOnto(page, pane.locator(`[data-pivot-field="${field}"]`), pane.getByTestId(`pivot-area-${area}`));
  return { sheet: await newestSheet(host), pane };
}

/** Presses the drop-down button in the lower-right corner of a pivot header cell; the field's panel. */
export async function openFieldPanel(page: Page, host: PageHost, sheet: number, row: number, col: number): Promise<Locator> {
  const edges = await columnLefts(host, sheet);
  await page.getByTestId('grid').click({ position: { x: ROW_HEADER + edges[col + 1] - 9, y: COL_HEADER + (row + 1) * ROW_PX - 9 } });
  const panel = page.getByTestId('pivot-filter');
  await expect.poll(() => panel.isVisible()).toBe(true);
  return panel;
}
