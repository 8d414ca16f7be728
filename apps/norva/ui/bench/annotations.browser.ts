// Annotations in the browser, timed inside the page: the Comments pane opening over 10,000 threads
// (split into the allComments round trip and the rendering), and 500 shown notes following a
// scroll. Needs the built page and the page host (NORVA_UI_DIST, NORVA_PAGE_HOST); npm run bench:browser.
import { it } from 'vitest';
import { PageHost, usePageServer } from '../e2e/harness';
import { summary } from './frames';

const pages = usePageServer();
const SAMPLES = 20;

/** A document held by the page host as a recovery copy, restored by the page. */
async function restoredDocument(host: PageHost, commands: Record<string, unknown>[]): Promise<void> {
  await host.dispatch({ type: 'newDocument' });
  await host.dispatch({ type: 'apply', command: { type: 'compound', commands } });
  const snapshot = (await host.dispatch({ type: 'recoverySnapshot' })).ok as { json: string; revision: number };
  await host.invoke('recovery_put', { entry: { id: 'bench', name: 'Bench.xlsx', savedAt: Date.now(), revision: snapshot.revision, json: snapshot.json } });
}

const author = { name: 'Ann Lee', initials: 'AL' };

it('times opening the Comments pane over 10,000 threads', async () => {
  const host = new PageHost();
  const threads = Array.from({ length: 10_000 }, (_, row) => ({ type: 'addComment', sheet: 0, row, col: 0, text: `Check row ${row + 1}`, author, date: '2026-01-05T10:00:00.00' }));
  await restoredDocument(host, threads);
  const request: number[] = [];
  for (let k = 0; k < 5; k++) {
    const start = performance.now();
    await host.dispatch({ type: 'allComments', sheet: null });
    request.push(performance.now() - start);
  }
  summary('allComments over 10,000 threads through the page host', request);
  await pages.run(async ({ page }) => {
    await page.getByRole('button', { name: 'Restore Bench.xlsx' }).click();
    await page.getByTestId('recovery-banner').waitFor({ state: 'detached' });
    await page.waitForFunction(() => window.__norvaPaint !== undefined);
    await page.getByRole('tab', { name: 'Review', exact: true }).click();
    const opens: number[] = [];
    for (let k = 0; k < 5; k++) {
      const took = await page.evaluate(async () => {
        const button = [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === 'Show Comments')!;
        const start = performance.now();
        button.click();
        await new Promise<void>((done) => {
          const filled = () => document.querySelector('[data-testid="comments-pane"]')?.getAttribute('data-count') === '10000' && document.querySelectorAll('[data-testid="pane-thread"]').length > 0;
          const look = () => (filled() ? done() : requestAnimationFrame(look));
          requestAnimationFrame(look);
        });
        // The frame that shows the filled pane.
        await new Promise((done) => requestAnimationFrame(done));
        const took = performance.now() - start;
        button.click();
        await new Promise<void>((done) => {
          const look = () => (document.querySelector('[data-testid="comments-pane"]') ? requestAnimationFrame(look) : done());
          requestAnimationFrame(look);
        });
        return took;
      });
      opens.push(took);
    }
    summary('Show Comments to the painted pane with 10,000 threads (its first cards)', opens);
  }, host);
});

it('times 500 shown notes following a scroll', async () => {
  const host = new PageHost();
  const notes = Array.from({ length: 500 }, (_, at) => ({ type: 'setNote', sheet: 0, row: Math.floor(at / 10) * 2, col: (at % 10) * 2, text: [{ text: `Note ${at}` }], visible: true }));
  await restoredDocument(host, notes);
  await pages.run(async ({ page }) => {
    await page.getByRole('button', { name: 'Restore Bench.xlsx' }).click();
    await page.getByTestId('recovery-banner').waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="note-box"]').length > 0, undefined, { timeout: 30_000 });
    const updates: number[] = [];
    const layouts: number[] = [];
    const frames: number[] = [];
    for (let k = 0; k < SAMPLES; k++) {
      const [update, layout, frame] = await page.evaluate(async (step) => {
        const scroller = document.querySelector<HTMLElement>('[data-testid="grid"]')!;
        const layer = document.querySelector<HTMLElement>('[data-testid="annotation-layer"]')!;
        const marked = () => document.querySelector<HTMLElement>('[data-testid="note-box"][data-cell="A11"]')?.style.top;
        const before = marked();
        // Before every handler of the page: the window sees the scroll first in its capture phase.
        const scrolled = new Promise<number>((done) => window.addEventListener('scroll', () => done(performance.now()), { once: true, capture: true }));
        const updated = new Promise<[number, number]>((done) => {
          const observer = new MutationObserver(() => {
            if (marked() === before) return;
            observer.disconnect();
            const at = performance.now();
            layer.getBoundingClientRect();
            done([at, performance.now()]);
          });
          observer.observe(layer, { attributes: true, childList: true, subtree: true });
        });
        scroller.scrollTop = step % 2 === 0 ? 40 : 0;
        const start = await scrolled;
        const [at, laidOut] = await updated;
        await new Promise((done) => requestAnimationFrame(done));
        return [at - start, laidOut - at, performance.now() - start];
      }, k);
      updates.push(update);
      layouts.push(layout);
      frames.push(frame);
    }
    const shown = await page.evaluate(() => document.querySelectorAll('[data-testid="note-box"]').length);
    summary(`500 shown notes (${shown} laid out in view): scroll event to moved boxes`, updates);
    summary('  then style and layout of the layer', layouts);
    summary('  scroll event to the next frame', frames);
  }, host);
});
