// Browser figures of sorting and filtering, in headless Chromium over the real core, on a column of
// 100,000 rows holding 10,000 distinct values: Alt+ArrowDown on the header to the painted value
// list, a search keystroke to its frame, and Sort A to Z to the repainted grid. Each figure is the
// latency from the input event to the end of the frame that shows it, median and fastest of its
// runs. Nothing is asserted.
import { it } from 'vitest';
import { usePageServer } from '../e2e/harness';
import { applyInPage } from '../e2e/painted';
import { arm, done, figure, type Run } from './frames';

const pages = usePageServer();
const ROWS = 100_000;

it('sort and filter figures', async () => {
  await pages.run(async ({ page, host }) => {
    const cells = [{ dr: 0, dc: 0, input: 'Key' }, ...Array.from({ length: ROWS }, (_, k) => ({ dr: k + 1, dc: 0, input: String((k * 7_919) % 10_000) }))];
    const src = { sheet: 0, r0: 0, c0: 0, r1: ROWS, c1: 0 };
    await applyInPage(page, { type: 'pasteRange', sheet: 0, r0: 0, c0: 0, src, cells, mode: 'all', cut: false, repeatRows: 1, repeatCols: 1 });
    await applyInPage(page, { type: 'setAutoFilter', sheet: 0, range: { r0: 0, c0: 0, r1: ROWS, c1: 0 } });
    const grid = page.getByTestId('grid');
    const figures: Record<string, ReturnType<typeof figure>> = {};

    const opens: Run[] = [];
    const searches: Run[] = [];
    for (let i = 0; i < 8; i++) {
      await grid.click({ position: { x: 60, y: 32 } });
      await arm(page, 'keydown', '[data-testid="filter-values"] [role="treeitem"]');
      await page.keyboard.press('Alt+ArrowDown');
      opens.push(await done(page));
      await arm(page, 'keydown', 'frame');
      await page.keyboard.type(String(i + 1));
      searches.push(await done(page));
      await page.keyboard.press('Escape');
    }
    figures['filter drop-down of 10,000 values: key to painted list'] = figure(opens);
    figures['a search keystroke to its frame'] = figure(searches);
    // The drop-down's share that is the core's: the column's distinct values asked for directly.
    const asks: Run[] = [];
    for (let i = 0; i < 8; i++) {
      const t0 = performance.now();
      await host.dispatch({ type: 'filterValues', sheet: 0, col: 0 });
      asks.push({ latency: performance.now() - t0 });
    }
    figures['of which the filterValues request'] = figure(asks);

    await page.getByRole('tab', { name: 'Data', exact: true }).click();
    const sorts: Run[] = [];
    for (let i = 0; i < 4; i++) {
      await grid.click({ position: { x: 60, y: 52 } });
      // Timed until the first data row paints the sorted value, which only the sort can bring.
      const want = i % 2 ? '9999' : '0';
      const t0 = await page.evaluate(() => performance.now());
      await page.getByRole('toolbar').getByRole('button', { name: i % 2 ? 'Sort Z to A' : 'Sort A to Z', exact: true }).click();
      await page.waitForFunction((text) => (window as unknown as { __norvaPaint?: { texts: { row: number; col: number; text: string }[] } }).__norvaPaint?.texts.some((t) => t.row === 1 && t.col === 0 && t.text === text), want, { polling: 'raf' });
      sorts.push({ latency: (await page.evaluate(() => performance.now())) - t0 });
    }
    figures['Sort A to Z of 100,000 rows: click to repainted grid'] = figure(sorts);
    // The sort's share that is the core's: the same command sent directly, its reply read whole.
    const cores: Run[] = [];
    for (let i = 0; i < 4; i++) {
      const t0 = performance.now();
      const reply = await host.dispatch({ type: 'apply', command: { type: 'sortSheetByColumn', sheet: 0, row: 1, col: 0, ascending: i % 2 === 0 } });
      cores.push({ latency: performance.now() - t0 });
      if (i === 0) console.log('sort reply bytes', JSON.stringify(reply).length);
    }
    figures['of which the core request and its reply'] = figure(cores);
    console.table(figures);
  });
});
