// Browser figures of slicers, in headless Chromium over the real core: an item click on the slicer
// of a 100,000-row table to the repainted grid (with the core's share: the same selection sent
// directly, and its reply's size), and a scroll of a 10,000-item slicer's buttons to the frame that
// shows them. Each figure is median and fastest of its runs. Nothing is asserted. A 1,000,000-row
// table is out of reach here: its filter reply (a row record per hidden row) outgrows the 100 MB
// that the browser's remote-control pipe carries in one message.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { usePageServer, type PageHost } from '../e2e/harness';
import { ready } from '../e2e/gridInput';
import { applyInPage } from '../e2e/painted';
import { arm, done, figure, type Run } from './frames';

const pages = usePageServer();
const REGIONS = ['North', 'South', 'East', 'West'];
const EMU = 9_525;
const ROWS = 100_000;

/**
 * A one-column table of rows under a header (a block of values repeated) with a slicer on it. The
 * rows are made in the core and reach the page as a file opened with Ctrl+O, as a large workbook
 * does: the page then loads only the blocks in view.
 */
async function columnTable(page: Page, host: PageHost, rows: number, block: string[]): Promise<string> {
  await ready(page);
  const apply = (command: Record<string, unknown>) => host.dispatch({ type: 'apply', command });
  await apply({ type: 'setInput', sheet: 0, row: 0, col: 0, input: 'Region' });
  const cells = block.map((input, dr) => ({ dr, dc: 0, input }));
  await apply({ type: 'pasteRange', sheet: 0, r0: 1, c0: 0, src: { sheet: 0, r0: 1, c0: 0, r1: block.length, c1: 0 }, cells, mode: 'all', cut: false, repeatRows: rows / block.length, repeatCols: 1 });
  await apply({ type: 'createTable', sheet: 0, r0: 0, c0: 0, r1: rows, c1: 0, hasHeaders: true });
  const saved = (await host.dispatch({ type: 'saveXlsx', activeSheet: 0 })) as { ok: { bytesBase64: string } };
  const file = join(mkdtempSync(join(tmpdir(), 'norva-slicers-')), 'Regions.xlsx');
  writeFileSync(file, Buffer.from(saved.ok.bytesBase64, 'base64'));
  await host.answerDialog(file);
  await page.getByTestId('grid').focus();
  await page.keyboard.press('Control+O');
  await page.waitForFunction(() => (window as unknown as { __norvaPaint?: { texts: { row: number; text: string }[] } }).__norvaPaint?.texts.some((t) => t.row === 0 && t.text === 'Region'));
  const anchor = { type: 'oneCell', from: { col: 3, colOffset: 0, row: 0, rowOffset: 0 }, width: 192 * EMU, height: 265 * EMU };
  await applyInPage(page, { type: 'insertSlicers', sheet: 0, sources: [{ kind: 'table', table: 1, column: 1 }], anchor });
  await page.locator('[data-slicer-item]').first().waitFor();
  const info = (await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { slicers: { slicer: { cache: string } }[] }[] } } };
  return info.ok.info.sheets[0].slicers[0].slicer.cache;
}

/** Waits for a paint whose first data row shows (or, for null, hides) a text. */
function firstRowShows(page: Page, text: string | null) {
  return page.waitForFunction(
    (want) => {
      const texts = (window as unknown as { __norvaPaint?: { texts: { row: number; col: number; text: string }[] } }).__norvaPaint?.texts ?? [];
      const first = texts.find((t) => t.row === 1 && t.col === 0);
      return want === null ? first === undefined : first?.text === want;
    },
    text,
    { polling: 'raf' },
  );
}

it('slicer figures', async () => {
  const figures: Record<string, ReturnType<typeof figure>> = {};
  await pages.run(async ({ page, host }) => {
    const cache = await columnTable(page, host, ROWS, REGIONS);
    const frame = page.locator('[data-slicer="Region"]');
    const clicks: Run[] = [];
    for (let i = 0; i < 6; i++) {
      // East hides the first data row (North); North brings it back.
      const [item, shows] = i % 2 ? ['North', 'North'] : ['East', null];
      const t0 = await page.evaluate(() => performance.now());
      await frame.getByRole('button', { name: item, exact: true }).click();
      await firstRowShows(page, shows);
      clicks.push({ latency: (await page.evaluate(() => performance.now())) - t0 });
    }
    figures['item click to repainted grid, 100,000-row table'] = figure(clicks);
    const cores: Run[] = [];
    for (let i = 0; i < 6; i++) {
      const t0 = performance.now();
      const reply = await host.dispatch({ type: 'apply', command: { type: 'setSlicerSelection', cache, selected: [i % 2 ? 'North' : 'East'] } });
      cores.push({ latency: performance.now() - t0 });
      if (i === 0) console.log('selection reply bytes', JSON.stringify(reply).length);
    }
    figures['of which the core request and its reply'] = figure(cores);
  });
  await pages.run(async ({ page, host }) => {
    await columnTable(page, host, 10_000, Array.from({ length: 10_000 }, (_, i) => `Item ${String(i).padStart(5, '0')}`));
    const list = page.locator('[data-slicer="Region"] [data-slicer-item]').first().locator('xpath=../..');
    const scrolls: Run[] = [];
    for (let i = 0; i < 10; i++) {
      await arm(page, 'scroll', 'frame');
      await list.evaluate((element, top) => (element.scrollTop = top), (i + 1) * 29_000);
      scrolls.push(await done(page));
    }
    figures['scroll of a 10,000-item slicer to its frame'] = figure(scrolls);
  });
  console.table(figures);
});
