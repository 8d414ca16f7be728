// Browser figures of a language switch, in headless Chromium over the real core: picking a lazily
// loaded language in the View tab's picker (its two modules fetched, evaluated and the window
// re-rendered) to the end of the frame that shows it (target ≤ 150 ms), and picking a language
// already loaded. Each figure is the latency from the pick to the end of that frame, median and
// fastest of its runs. Nothing is asserted.
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { usePageServer } from '../e2e/harness';
import type { Catalog } from '../src/i18n/catalog';
import { arm, done, figure, type Run } from './frames';

const pages = usePageServer();
const ROUNDS = 4;

const appCatalogs = import.meta.glob<{ default: Catalog }>('../src/i18n/app/*.ts', { eager: true });
const lazyLanguages = Object.keys(appCatalogs)
  .map((path) => /([a-z]{2})\.ts$/.exec(path)![1])
  .filter((id) => id !== 'en' && id !== 'de');
const addSheet = (id: string) => appCatalogs[`../src/i18n/app/${id}.ts`].default['norva.addSheet'];

/** Picks the language in the View tab and times the pick to the frame whose sheet tabs read in it. */
async function pick(page: Page, id: string, label: string): Promise<Run> {
  const view = page.locator('[data-tab-id="view"]');
  if ((await view.getAttribute('aria-selected')) !== 'true') await view.click();
  await arm(page, 'change', `html[lang="${id}"] button[aria-label="${label}"]`);
  await page.locator('select:has(option[value="en"])').selectOption(id);
  return done(page);
}

it('language switch figures', async () => {
  await pages.run(async ({ page }) => {
    const cold: Run[] = [];
    const warm: Run[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      // A reload forgets every loaded catalog; the page starts in the language picked last.
      await page.evaluate(() => localStorage.setItem('velmora.locale', 'en'));
      await page.reload();
      await page.getByRole('button', { name: 'Add sheet', exact: true }).waitFor();
      for (const id of lazyLanguages) cold.push(await pick(page, id, addSheet(id)));
      warm.push(await pick(page, 'en', 'Add sheet'));
      for (const id of lazyLanguages) warm.push(await pick(page, id, addSheet(id)));
    }
    console.table({
      'pick a lazily loaded language to its frame': figure(cold),
      'pick a language already loaded to its frame': figure(warm),
    });
  });
}, 120_000);
