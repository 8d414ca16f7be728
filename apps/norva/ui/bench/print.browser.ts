// Browser figure of the print preview of a 100,000-cell sheet (10,000 rows × 10 columns) in headless
// Chromium over the real core: from Mod+P to the preview frame showing page 1, which includes
// loading the used range, the cell table, the pagination and every page's elements. Median and
// fastest of a few runs; nothing is asserted.
import { it } from 'vitest';
import { usePageServer } from '../e2e/harness';

const pages = usePageServer();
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
    let count = '';
    for (let run = 0; run < RUNS; run++) {
      await page.getByTestId('grid').click({ position: { x: 120, y: 40 } });
      const started = await page.evaluate(() => performance.now());
      await page.keyboard.press('Control+P');
      await page.waitForFunction(() => !!document.querySelector<HTMLIFrameElement>('[data-testid="print-preview"]')?.contentDocument?.querySelector('.vl-print-page td'), undefined, { timeout: 60_000 });
      times.push((await page.evaluate(() => performance.now())) - started);
      count = (await page.getByTestId('print-counter').textContent()) ?? '';
      await page.getByTestId('print-button').focus();
      await page.keyboard.press('Escape');
      await page.getByTestId('file-view').waitFor({ state: 'detached' });
    }
    times.sort((a, b) => a - b);
    // The panel waits 120 ms for settings to settle before it builds; that wait is part of the figure.
    console.table({ 'Mod+P to page 1 of the preview': { 'median (ms)': Math.round(times[Math.floor(RUNS / 2)]), 'fastest (ms)': Math.round(times[0]), pages: count } });
  });
}, 300_000);
