// Editing in the browser, timed inside the page: a key to the editor's next frame, Enter to the
// frame that paints the new value (alone and with 10,000 dependents), and a copy and paste of
// 100,000 cells when only the visible blocks are loaded. Needs the built page and the page host
// (NORVA_UI_DIST, NORVA_PAGE_HOST), as the browser flows do; npm run bench:browser.
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { PageHost, usePageServer } from '../e2e/harness';
import { summary } from './frames';

const pages = usePageServer();
const SAMPLES = 20;

/** Time from a key-down to the first animation frame after it, in the page's clock. */
async function keyToFrame(page: Page, key: string): Promise<number> {
  await page.evaluate(() => {
    const w = window as unknown as { __keyAt: Promise<number> };
    w.__keyAt = new Promise((done) => {
      window.addEventListener('keydown', (event) => {
        const start = event.timeStamp;
        requestAnimationFrame(() => done(performance.now() - start));
      }, { once: true, capture: true });
    });
  });
  await page.keyboard.press(key);
  return page.evaluate(() => (window as unknown as { __keyAt: Promise<number> }).__keyAt);
}

/** Time from Enter to the frame whose painted texts show `text` at (row, col). */
async function enterToValue(page: Page, row: number, col: number, text: string): Promise<number> {
  await page.evaluate(([r, c, t]) => {
    const w = window as unknown as { __valueAt: Promise<number> };
    w.__valueAt = new Promise((done) => {
      window.addEventListener('keydown', (event) => {
        const start = event.timeStamp;
        const look = () => {
          const shown = window.__norvaPaint?.texts.some((op) => op.row === r && op.col === c && op.text === t);
          if (shown) done(performance.now() - start);
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }, { once: true, capture: true });
    });
  }, [row, col, text] as const);
  await page.keyboard.press('Enter');
  return page.evaluate(() => (window as unknown as { __valueAt: Promise<number> }).__valueAt);
}

/** Restores the document the host stored as a recovery copy and waits until its first cell is painted. */
async function restoreBench(page: Page, firstText: string): Promise<void> {
  await page.getByRole('button', { name: 'Restore Bench.xlsx' }).click();
  await page.getByTestId('recovery-banner').waitFor({ state: 'detached' });
  await page.waitForFunction((text) => window.__norvaPaint?.texts.some((op) => op.row === 0 && op.col === 1 && op.text === text), firstText, { timeout: 120_000 });
}

async function ready(page: Page): Promise<void> {
  await page.getByRole('grid', { name: 'Cells' }).waitFor();
  await page.waitForFunction(() => window.__norvaPaint !== undefined);
}

it('times typing and committing', async () => {
  await pages.run(async ({ page }) => {
    await ready(page);
    await page.getByTestId('grid').click({ position: { x: 46 + 32, y: 22 + 10 } });
    await page.keyboard.press('1');
    const keys: number[] = [];
    for (let k = 0; k < SAMPLES; k++) keys.push(await keyToFrame(page, String(k % 10)));
    summary('key to painted frame in the editor', keys);
    await page.keyboard.press('Escape');
    const commits: number[] = [];
    for (let k = 0; k < SAMPLES; k++) {
      await page.keyboard.press('ArrowUp');
      await page.keyboard.type(String(1000 + k));
      commits.push(await enterToValue(page, 0, 0, String(1000 + k)));
    }
    summary('Enter to the repainted value', commits);
  });
});

it('times a commit with 10,000 dependents', async () => {
  const host = new PageHost();
  await host.dispatch({ type: 'newDocument' });
  const cells = Array.from({ length: 10_000 }, (_, row) => [row, 1, `=$A$1*${row + 1}`, 0]);
  await host.dispatch({ type: 'apply', command: { type: 'restoreCells', sheet: 0, cells } });
  const snapshot = (await host.dispatch({ type: 'recoverySnapshot' })).ok as { json: string; revision: number };
  await host.invoke('recovery_put', { entry: { id: 'bench', name: 'Bench.xlsx', savedAt: Date.now(), revision: snapshot.revision, json: snapshot.json } });
  await pages.run(async ({ page }) => {
    await restoreBench(page, '0');
    await page.getByTestId('grid').click({ position: { x: 46 + 32, y: 22 + 10 } });
    const commits: number[] = [];
    for (let k = 0; k < SAMPLES; k++) {
      await page.keyboard.type(String(k + 2));
      commits.push(await enterToValue(page, 0, 1, String(k + 2)));
      await page.keyboard.press('ArrowUp');
    }
    summary('Enter to the repainted value with 10,000 dependents', commits);
  }, host);
});

it('times copying and pasting 100,000 cells with only the visible blocks loaded', async () => {
  const host = new PageHost();
  await host.dispatch({ type: 'newDocument' });
  const cells: [number, number, string, number][] = [];
  for (let row = 0; row < 10_000; row++) for (let col = 0; col < 10; col++) cells.push([row, col, String(row * 10 + col), 0]);
  await host.dispatch({ type: 'apply', command: { type: 'restoreCells', sheet: 0, cells } });
  const snapshot = (await host.dispatch({ type: 'recoverySnapshot' })).ok as { json: string; revision: number };
  await host.invoke('recovery_put', { entry: { id: 'bench', name: 'Bench.xlsx', savedAt: Date.now(), revision: snapshot.revision, json: snapshot.json } });
  await pages.run(async ({ page }) => {
    await restoreBench(page, '1');
    const box = page.getByTestId('cell-address');
    await box.fill('A1:J10000');
    await box.press('Enter');
    const start = Date.now();
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => window.__norvaPaint?.clip !== null && window.__norvaPaint?.clip !== undefined, undefined, { timeout: 120_000 });
    const copied = Date.now();
    await box.fill('L1');
    await box.press('Enter');
    const pasteAt = Date.now();
    await page.keyboard.press('Control+v');
    await page.waitForFunction(() => window.__norvaPaint?.texts.some((op) => op.row === 0 && op.col === 11 && op.text === '0'), undefined, { timeout: 120_000 });
    const done = Date.now();
    console.log(`copy and paste of 100,000 cells: ${done - start - (pasteAt - copied)} ms end to end (copy ${copied - start} ms, paste to painted ${done - pasteAt} ms)`);
  }, host);
});
