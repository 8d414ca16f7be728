// Browser figures of printing and flash fill on a sheet of 1,000,000 rows × 10 columns, in headless
// Chromium over the real core: Mod+P to page 1 of the preview, a page step to its page, twenty
// PageDown presses to page 22; Ctrl+E over a column of dates to the toast that it filled. Each with the page's
// JavaScript heap after it. Nothing is asserted. A million rows hold some gigabytes in the core:
// run it under `flock /tmp/heavy.lock` (NORVA_BENCH_ROWS sets a smaller sheet).
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { usePageServer } from '../e2e/harness';
import { applyInPage, setInput } from '../e2e/painted';
import { clickCell } from '../e2e/gridInput';

const pages = usePageServer();
const ROWS = Number(process.env.NORVA_BENCH_ROWS ?? 1_000_000);
const SHOWN = 'document.querySelector(\'[data-testid="print-preview"]\')?.contentDocument?.querySelector(".vl-print-page td")?.textContent';

const heapMb = (page: Page) => page.evaluate(() => Math.round(((performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0) / 1e6));
const now = (page: Page) => page.evaluate(() => performance.now());

/** Waits until the preview shows a page whose first cell reads `text`. */
async function firstCell(page: Page, text: string): Promise<void> {
  await page.waitForFunction(([script, want]) => (0, eval)(script) === want, [SHOWN, text] as const, { timeout: 600_000, polling: 50 });
}

it('print preview and flash fill on a big sheet', async () => {
  await pages.run(async ({ page }) => {
    await page.getByTestId('grid').waitFor();
    // Ten columns of a series: day serials 37 apart in A (no string program rebuilds their dates), counts in B to J.
    const seed = [setInput(0, 0, 0, '40000'), setInput(0, 1, 0, '40037')];
    for (let col = 1; col < 10; col++) seed.push(setInput(0, 0, col, String(col)), setInput(0, 1, col, String(col + 10)));
    await applyInPage(page, { type: 'compound', commands: seed });
    const filling = await now(page);
    for (let col = 0; col < 10; col++) {
      const filledCol = await applyInPage(page, { type: 'fillRange', sheet: 0, src: { r0: 0, c0: col, r1: 1, c1: col }, dst: { r0: 2, c0: col, r1: ROWS - 1, c1: col }, mode: 'series' });
      if (!filledCol) throw new Error(`the fill of column ${col} was refused`);
    }
    const filled = (await now(page)) - filling;
    const figures: Record<string, { ms: number; 'heap after (MB)': number; note?: string }> = {};
    figures[`fill ${ROWS} × 10 (setup)`] = { ms: Math.round(filled), 'heap after (MB)': await heapMb(page) };

    await clickCell(page, 0, 0);
    let t0 = await now(page);
    await page.keyboard.press('Control+P');
    await firstCell(page, '40000');
    const count = (await page.getByTestId('print-counter').textContent()) ?? '';
    figures['Mod+P to page 1 of the preview'] = { ms: Math.round((await now(page)) - t0), 'heap after (MB)': await heapMb(page), note: count };
    t0 = await now(page);
    await page.getByRole('button', { name: 'Next page' }).click();
    await firstCell(page, String(40_000 + 37 * 48));
    figures['Next page to its page shown'] = { ms: Math.round((await now(page)) - t0), 'heap after (MB)': await heapMb(page) };
    const last = Number(count.split(' ').at(-1));
    t0 = await now(page);
    await page.getByRole('button', { name: 'Next page' }).focus();
    for (let step = 0; step < 20; step++) await page.keyboard.press('PageDown');
    await page.waitForFunction(() => document.querySelector('[data-testid="print-counter"]')?.textContent?.startsWith('Page 22 '), undefined, { timeout: 600_000 });
    await firstCell(page, String(40_000 + 37 * 48 * 21));
    figures['20 × PageDown to page 22 shown'] = { ms: Math.round((await now(page)) - t0), 'heap after (MB)': await heapMb(page), note: `of ${last}` };
    console.table(figures);
    await page.getByTestId('print-button').focus();
    await page.keyboard.press('Escape');
    await page.getByTestId('file-view').waitFor({ state: 'detached' });

    // Flash fill: the dates of A typed for two rows in K, Ctrl+E on K3.
    const iso = (serial: number) => new Date(Date.UTC(1899, 11, 30) + serial * 86_400_000).toISOString().slice(0, 10);
    await applyInPage(page, { type: 'compound', commands: [setInput(0, 0, 10, iso(40_000)), setInput(0, 1, 10, iso(40_037))] });
    await clickCell(page, 2, 10);
    t0 = await now(page);
    await page.keyboard.press('Control+E');
    await page.getByText(/Flash Fill changed/).waitFor({ timeout: 1_800_000 });
    console.table({ [`Ctrl+E over ${ROWS} dates to its toast`]: { ms: Math.round((await now(page)) - t0), 'heap after (MB)': await heapMb(page) } });
  });
}, 3_600_000);
