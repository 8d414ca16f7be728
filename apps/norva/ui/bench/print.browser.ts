// Browser figures of printing a 100,000-cell sheet (10,000 rows × 10 columns) in headless Chromium
// over the real core: from Mod+P to the preview frame showing page 1 (loading the used range, the
// cell table, the pagination and page 1's elements), and from pressing Print to the print root
// holding every page. Median and fastest of a few runs; nothing is asserted.
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { usePageServer } from '../e2e/harness';

const pages = usePageServer();

/** Waits until a print has finished and the Print button takes presses again. */
async function expectEnabled(page: Page): Promise<void> {
  await page.waitForFunction(() => !document.querySelector<HTMLButtonElement>('[data-testid="print-button"]')?.disabled, undefined, { timeout: 30_000 });
}
const RUNS = 5;

it('print preview figures', async () => {
  await pages.run(async ({ page }) => {
    await page.getByTestId('grid').waitFor();
    for (let start = 0; start < 10_000; start += 1_000) {
      const commands = [];
      for (let row = start; row < start + 1_000; row++) for (let col = 0; col < 10; col++) commands.push({ type: 'setInput', sheet: 0, row, col, input: col % 2 ? `item ${row}` : String(row * 10 + col) });
      await page.evaluate((list) => window.__norvaApply!({ type: 'compound', commands: list } as never), commands);
    }
    const times: number[] = [];
    const whole: number[] = [];
    let count = '';
    for (let run = 0; run < RUNS; run++) {
      await page.getByTestId('grid').click({ position: { x: 120, y: 40 } });
      const started = await page.evaluate(() => performance.now());
      await page.keyboard.press('Control+P');
      await page.waitForFunction(() => !!document.querySelector<HTMLIFrameElement>('[data-testid="print-preview"]')?.contentDocument?.querySelector('.vl-print-page td'), undefined, { timeout: 60_000 });
      times.push((await page.evaluate(() => performance.now())) - started);
      count = (await page.getByTestId('print-counter').textContent()) ?? '';
      const pressed = await page.evaluate(() => performance.now());
      await page.getByTestId('print-button').click();
      await page.waitForFunction((n) => document.querySelectorAll('#velmora-print-root .vl-print-page').length === n, Number(count.split(' ').at(-1)), { timeout: 60_000 });
      whole.push((await page.evaluate(() => performance.now())) - pressed);
      await page.getByTestId('print-button').waitFor({ state: 'visible' });
      await expectEnabled(page);
      await page.getByTestId('print-button').focus();
      await page.keyboard.press('Escape');
      await page.getByTestId('file-view').waitFor({ state: 'detached' });
    }
    times.sort((a, b) => a - b);
    whole.sort((a, b) => a - b);
    // The panel waits 120 ms for settings to settle before it builds; that wait is part of the figure.
    console.table({
      'Mod+P to page 1 of the preview': { 'median (ms)': Math.round(times[Math.floor(RUNS / 2)]), 'fastest (ms)': Math.round(times[0]), pages: count },
      'Print to every page in the print root': { 'median (ms)': Math.round(whole[Math.floor(RUNS / 2)]), 'fastest (ms)': Math.round(whole[0]), pages: count },
    });
  });
}, 300_000);
