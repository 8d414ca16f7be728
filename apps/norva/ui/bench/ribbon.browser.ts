// Browser figures of the ribbon, in headless Chromium over the real core: an arrow key to the
// painted frame with the Home tab showing, a window resize to the re-fitted ribbon's frame,
// opening the cell context menu, and opening the File view with 10 recent files. Each figure
// is the latency from the input event to the end of the frame that shows it, median and fastest
// of its runs; it holds the wait for the display's next frame (up to 16.7 ms at 60 Hz). Nothing
// is asserted.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { PageHost, usePageServer } from '../e2e/harness';

const pages = usePageServer();
const RUNS = 40;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** One run: input to the end of the frame showing it. */
interface Run {
  latency: number;
}

/**
 * Arms a timer in the page for the next event of that type: the latency runs to the end of the
 * first frame that shows the change (a task queued from its animation frame has run).
 */
async function arm(page: Page, type: string, shown: 'paint' | 'frame' | string): Promise<void> {
  await page.evaluate(
    ([eventType, what]) => {
      const w = window as unknown as { __benchDone?: Promise<Run>; __norvaPaint?: unknown };
      const before = w.__norvaPaint;
      const visible = () => (what === 'paint' ? w.__norvaPaint !== before : what === 'frame' ? true : document.querySelector(what) !== null);
      w.__benchDone = new Promise<Run>((done) => {
        const start = () => {
          window.removeEventListener(eventType, start, true);
          const t0 = performance.now();
          const frame = () => {
            if (!visible()) {
              requestAnimationFrame(frame);
              return;
            }
            setTimeout(() => done({ latency: performance.now() - t0 }), 0);
          };
          requestAnimationFrame(frame);
        };
        window.addEventListener(eventType, start, true);
      });
    },
    [type, shown] as const,
  );
}

const done = (page: Page) => page.evaluate(() => (window as unknown as { __benchDone: Promise<Run> }).__benchDone);

function figure(runs: Run[]): { 'median latency (ms)': number; 'fastest (ms)': number } {
  const latencies = runs.map((run) => run.latency);
  return { 'median latency (ms)': median(latencies), 'fastest (ms)': Math.min(...latencies) };
}

it('ribbon figures', async () => {
  const host = new PageHost();
  const recent = Array.from({ length: 10 }, (_, i) => ({ name: `Book${i}.xlsx`, path: join(host.dataDir, `Book${i}.xlsx`), blobId: null, openedAt: Date.now() - i * 60_000 }));
  writeFileSync(join(host.dataDir, 'recent.json'), JSON.stringify(recent));
  await pages.run(async ({ page }) => {
    const grid = page.getByTestId('grid');
    await grid.click({ position: { x: 120, y: 40 } });
    const figures: Record<string, ReturnType<typeof figure>> = {};

    const arrows: Run[] = [];
    for (let i = 0; i < RUNS; i++) {
      await arm(page, 'keydown', 'paint');
      await page.keyboard.press(i % 2 ? 'ArrowUp' : 'ArrowDown');
      arrows.push(await done(page));
    }
    figures['arrow key to painted frame, Home tab'] = figure(arrows);

    const resizes: Run[] = [];
    for (let i = 0; i < RUNS / 2; i++) {
      await arm(page, 'resize', 'frame');
      await page.setViewportSize({ width: i % 2 ? 1200 : 960, height: 760 });
      resizes.push(await done(page));
    }
    figures['resize to re-fitted ribbon frame'] = figure(resizes);

    const menus: Run[] = [];
    for (let i = 0; i < RUNS / 2; i++) {
      await arm(page, 'contextmenu', '[role="menu"]');
      await grid.click({ position: { x: 200, y: 100 }, button: 'right' });
      menus.push(await done(page));
      await page.keyboard.press('Escape');
    }
    figures['open the cell context menu'] = figure(menus);

    const views: Run[] = [];
    for (let i = 0; i < RUNS / 4; i++) {
      await arm(page, 'click', '[data-testid="recent-files"]');
      await page.getByRole('button', { name: 'File', exact: true }).click();
      await page.getByTestId('recent-files').waitFor();
      views.push(await done(page));
      await page.keyboard.press('Escape');
    }
    figures['open the File view with 10 recent files'] = figure(views);
    console.table(figures);
  }, host);
}, 120_000);
