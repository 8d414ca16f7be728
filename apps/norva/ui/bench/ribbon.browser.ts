// Browser figures of the ribbon, in headless Chromium over the real core: an arrow key to the
// painted frame with the Home tab showing, a window resize to the re-fitted ribbon's frame,
// opening the cell context menu, and opening the File view with 10 recent files. Each figure
// is the latency from the input event to the end of the frame that shows it, median and fastest
// of its runs; it holds the wait for the display's next frame (up to 16.7 ms at 60 Hz). Nothing
// is asserted.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'vitest';
import { PageHost, usePageServer } from '../e2e/harness';
import { arm, done, figure, type Run } from './frames';

const pages = usePageServer();
const RUNS = 40;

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
