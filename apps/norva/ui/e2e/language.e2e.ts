import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { applyInPage, setInput } from './painted';
import { cutTexts } from './shown';

const pages = usePageServer();

/** The compact picker of the View tab, whatever language its label is in. */
async function picker(page: Page) {
  const view = page.locator('[data-tab-id="view"]');
  if ((await view.getAttribute('aria-selected')) !== 'true') await view.click();
  return page.getByRole('combobox', { name: /^(Language|Sprache|Taal|Sprog|Språk|Kieli|Keel|Nyelv|Langue|Idioma|Lingua|Limbă|Γλώσσα|Język|Jazyk|Jezik|Език|Kalba|Valoda|Teanga|Lingwa)$/ });
}
const status = (page: Page) => page.locator('.vl-status-bar').innerText();
/** Every language has its catalogs: the page's own list of untranslated ones stands in for a missing one. */
const withoutMaltese = async (page: Page) => {
  await page.addInitScript(() => Object.assign(window, { __velmoraNoCatalog: ['mt'] }));
};

describe('the interface language', () => {
  it('turns German when Deutsch is picked, stays German after a reload and back to English when picked', async () => {
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByRole('button', { name: 'Add sheet' }).count()).toBe(1);
      expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
      expect(await (await picker(page)).locator('optgroup').first().getAttribute('label')).toBe('Current language');

      await (await picker(page)).selectOption({ label: 'Deutsch' });
      await expect.poll(() => page.getByRole('button', { name: 'Blatt hinzufügen' }).count()).toBe(1);
      expect(await status(page)).toContain('Gespeichert');
      expect(await page.getByRole('tablist', { name: 'Blätter' }).count()).toBe(1);
      expect(await page.evaluate(() => [document.documentElement.lang, localStorage.getItem('velmora.locale')])).toEqual(['de', 'de']);
      expect(await (await picker(page)).locator('optgroup').first().getAttribute('label')).toBe('Aktuelle Sprache');
      // Languages without catalogs yet are offered but marked.
      expect(await (await picker(page)).locator('option[value="mt"]').innerText()).toBe('Malti (noch nicht übersetzt)');
      expect(await (await picker(page)).locator('option[value="ga"]').innerText()).toBe('Gaeilge');

      await page.reload();
      await expect.poll(() => page.getByRole('button', { name: 'Blatt hinzufügen' }).count()).toBe(1);
      expect(await (await picker(page)).inputValue()).toBe('de');

      await (await picker(page)).selectOption({ label: 'English' });
      await expect.poll(() => page.getByRole('button', { name: 'Add sheet' }).count()).toBe(1);
      expect(await status(page)).toContain('Saved');
    }, undefined, withoutMaltese);
  });

  it('starts in German for a browser preferring a language without catalogs, then Austrian German', async () => {
    const preferring = (languages: string[]) => async (page: Page) => {
      await page.addInitScript((list) => Object.defineProperty(navigator, 'languages', { get: () => list }), languages);
    };
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByRole('button', { name: 'Blatt hinzufügen' }).count()).toBe(1);
      expect(await page.evaluate(() => [document.documentElement.lang, localStorage.getItem('velmora.locale')])).toEqual(['de', null]);
    }, undefined, preferring(['zh-CN', 'de-AT']));
  });

  it('shows English for a language the page has no catalogs for, and says so once', async () => {
    await pages.run(async ({ page }) => {
      const notes: string[] = [];
      page.on('console', (message) => notes.push(message.text()));
      await expect.poll(() => page.getByRole('button', { name: 'Add sheet' }).count()).toBe(1);
      await (await picker(page)).selectOption('mt');
      await (await picker(page)).selectOption('mt');
      await expect.poll(() => notes.filter((note) => note.startsWith('velmora: no Maltese (mt)'))).toEqual([
        'velmora: no Maltese (mt) translation yet – showing English',
      ]);
      expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
    }, undefined, withoutMaltese);
  });
});

describe('the ribbon and Options after a language switch', () => {
  /** Labels of the large ribbon buttons on every tab that their box cuts off. */
  async function cutLabels(page: Page): Promise<string[]> {
    const cut: string[] = [];
    const tabs = await page.locator('[data-tab-id]:not([data-tab-id="file"])').evaluateAll((all) => all.map((tab) => tab.getAttribute('data-tab-id')!));
    for (const id of tabs) {
      await page.locator(`[data-tab-id="${id}"]`).click();
      await expect.poll(() => page.locator(`[data-tab-id="${id}"]`).getAttribute('aria-selected')).toBe('true');
      const labels = page.locator('[role="toolbar"] span.line-clamp-2');
      cut.push(...(await labels.evaluateAll((spans) => spans.filter((span) => span.scrollWidth > span.clientWidth + 1 || span.scrollHeight > span.clientHeight + 1).map((span) => span.textContent ?? ''))));
    }
    return cut;
  }

  it.each([
    ['Deutsch', 'Blatt hinzufügen', 'Formel aus Beschreibung'],
    ['Français', 'Ajouter une feuille', "Formule à partir d'une description"],
  ])('in %s shows every large ribbon label whole and names the assistant actions in that language', async (language, addSheet, formula) => {
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByRole('button', { name: 'Add sheet' }).count()).toBe(1);
      await (await picker(page)).selectOption({ label: language });
      await expect.poll(() => page.getByRole('button', { name: addSheet, exact: true }).count()).toBe(1);
      expect(await cutLabels(page)).toEqual([]);

      await page.locator('[data-tab-id="file"]').click();
      await page.getByTestId('file-view').locator('[data-file-command="options"]').click();
      const actions = page.getByTestId('ai-settings').locator('tr[data-action] td:first-child');
      await expect.poll(() => actions.allTextContents()).toContain(formula);
      // Each action's model and reasoning choices show whole ("Default (claude-…)").
      expect(await cutTexts(page.getByTestId('options-dialog'))).toEqual([]);
    });
  });
});

describe('a language loaded on demand', () => {
  it('ends in the later of two quick picks while the first still loads', async () => {
    await pages.run(async ({ page }) => {
      const fetched: string[] = [];
      page.on('request', (request) => fetched.push(request.url()));
      const dutchModules = () => fetched.filter((url) => /\/assets\/nl-[^/]+\.js$/.test(url));
      await expect.poll(() => page.getByRole('button', { name: 'Add sheet' }).count()).toBe(1);

      // Dutch is held back until German, which is in the page, has been picked: the later pick wins.
      let release!: () => void;
      const held = new Promise<void>((done) => (release = done));
      await page.route(/\/assets\/nl-[^/]+\.js$/, async (route) => {
        await held;
        await route.continue();
      });
      await (await picker(page)).selectOption('nl');
      await expect.poll(() => new Set(dutchModules()).size).toBe(2);
      await (await picker(page)).selectOption('de');
      await expect.poll(() => page.getByRole('button', { name: 'Blatt hinzufügen' }).count()).toBe(1);
      release();
      // Once the Dutch modules are evaluated, the earlier request has finished too.
      // (A text, so the test runner leaves the page's import() alone.)
      const urls = JSON.stringify([...new Set(dutchModules())]);
      await page.evaluate(`Promise.all(${urls}.map((url) => import(url))).then(() => new Promise((done) => setTimeout(done, 0)))`);
      expect(await page.evaluate(() => document.documentElement.lang)).toBe('de');
      expect(await page.getByRole('button', { name: 'Blatt hinzufügen' }).count()).toBe(1);
    });
  });

  it.each([
    ['nl', 'Taal', 'Blad toevoegen', 'Opgeslagen'],
    ['da', 'Sprog', 'Tilføj ark', 'Gemt'],
    ['sv', 'Språk', 'Lägg till blad', 'Sparad'],
    ['fi', 'Kieli', 'Lisää taulukko', 'Tallennettu'],
    ['et', 'Keel', 'Lisa leht', 'Salvestatud'],
    ['hu', 'Nyelv', 'Munkalap hozzáadása', 'Mentve'],
    ['fr', 'Langue', 'Ajouter une feuille', 'Enregistré'],
    ['es', 'Idioma', 'Agregar hoja', 'Guardado'],
    ['it', 'Lingua', 'Aggiungi foglio', 'Salvato'],
    ['pt', 'Idioma', 'Adicionar folha', 'Guardado'],
    ['ro', 'Limbă', 'Adăugare foaie', 'Salvat'],
    ['el', 'Γλώσσα', 'Προσθήκη φύλλου', 'Αποθηκεύτηκε'],
    ['pl', 'Język', 'Dodaj arkusz', 'Zapisano'],
    ['cs', 'Jazyk', 'Přidat list', 'Uloženo'],
    ['sk', 'Jazyk', 'Pridať hárok', 'Uložené'],
    ['hr', 'Jezik', 'Dodaj list', 'Spremljeno'],
    ['sl', 'Jezik', 'Dodaj list', 'Shranjeno'],
    ['bg', 'Език', 'Добави лист', 'Записан'],
    ['lt', 'Kalba', 'Įtraukti lapą', 'Įrašyta'],
    ['lv', 'Valoda', 'Pievienot lapu', 'Saglabāts'],
    ['ga', 'Teanga', 'Cuir bileog leis', 'Sábháilte'],
    ['mt', 'Lingwa', 'Żid folja', 'Issejvjat'],
  ])('%s: its two modules come from the page itself once picked, the ribbon, a dialog and the status bar read in it, also after a reload', async (id, label, addSheet, saved) => {
    await pages.run(async ({ page }) => {
      const fetched: string[] = [];
      page.on('request', (request) => fetched.push(request.url()));
      const modules = () => [...new Set(fetched.filter((url) => new RegExp(`/assets/${id}-[^/]+\\.js$`).test(url)))];
      await expect.poll(() => page.getByRole('button', { name: 'Add sheet' }).count()).toBe(1);
      expect(modules()).toEqual([]);
      await (await picker(page)).selectOption(id);
      await expect.poll(() => page.getByRole('button', { name: addSheet, exact: true }).count()).toBe(1);
      expect(await status(page)).toContain(saved);
      expect(await page.getByRole('combobox', { name: label }).count()).toBe(1);
      // A dialog reads in the language too: the shortcut help, titled from the language's own catalog.
      const { default: catalog } = (await import(`../src/i18n/common/${id}.ts`)) as { default: Record<string, string> };
      await page.getByTestId('grid').click({ position: { x: 120, y: 40 } });
      await page.keyboard.press('Control+Shift+/');
      const help = page.getByRole('dialog', { name: catalog['shortcuts.title'] });
      await expect.poll(() => help.isVisible()).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => help.count()).toBe(0);
      const origin = new URL(page.url()).origin;
      expect(modules().map((url) => new URL(url).origin)).toEqual([origin, origin]);
      expect(await page.evaluate(() => document.documentElement.lang)).toBe(id);

      // The stored choice survives a reload: the page starts by loading the same two modules.
      await page.reload();
      await expect.poll(() => page.getByRole('button', { name: addSheet, exact: true }).count()).toBe(1);
      expect(await page.evaluate(() => document.documentElement.lang)).toBe(id);
    });
  });
});

describe('texts the page writes itself', () => {
  /** The page started in a language, as a stored choice from an earlier session. */
  const speaking = (id: string) => async (page: Page) => {
    await page.addInitScript((lang) => localStorage.setItem('velmora.locale', lang), id);
  };
  const catalogs = async (id: string) => {
    const common = ((await import(`../src/i18n/common/${id}.ts`)) as { default: Record<string, string> }).default;
    const app = ((await import(`../src/i18n/app/${id}.ts`)) as { default: Record<string, string> }).default;
    return { ...common, ...app };
  };

  it.each([
    ['en', '09:46 AM'],
    ['de', '09:46'],
    ['fr', '09:46'],
  ])('%s: the recent list of the File view gives the time a file was opened as the language writes it', async (id, shown) => {
    const host = new PageHost();
    const opened = new Date();
    opened.setHours(9, 46, 0, 0);
    writeFileSync(join(host.dataDir, 'recent.json'), JSON.stringify([{ name: 'Budget.xlsx', path: join(host.dataDir, 'Budget.xlsx'), blobId: null, openedAt: opened.getTime() }]));
    const texts = await catalogs(id);
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByRole('button', { name: texts['norva.addSheet'] }).count()).toBe(1);
      await page.getByRole('button', { name: texts['ribbon.file'], exact: true }).click();
      const entry = page.getByTestId('recent-files').getByRole('button', { name: /Budget\.xlsx/ });
      await expect.poll(() => entry.isVisible()).toBe(true);
      expect((await entry.locator('span.text-xs').last().innerText()).trim()).toBe(shown);
    }, host, speaking(id));
  });

  it.each(['en', 'de'])('%s: a new chart of two series is titled with the language\'s placeholder', async (id) => {
    const texts = await catalogs(id);
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
      const rows = [['', 'North', 'South'], ['Q1', '10', '20'], ['Q2', '30', '25']];
      for (const [r, values] of rows.entries()) for (const [c, v] of values.entries()) if (v) await applyInPage(page, setInput(0, r, c, v));
      const grid = page.getByTestId('grid');
      await grid.click({ position: { x: 46 + 32, y: 22 + 10 } });
      await grid.click({ position: { x: 46 + 2 * 64 + 32, y: 22 + 2 * 20 + 10 }, modifiers: ['Shift'] });
      await page.getByRole('tab', { name: texts['tab.insert'], exact: true }).click();
      await page.getByRole('toolbar').getByRole('button', { name: texts['norva.chart.menu.columnBar'], exact: true }).click();
      await page.getByRole('group', { name: texts['norva.chart.g.columnBar'], exact: true }).getByRole('button', { name: texts['norva.chart.t.colClustered'], exact: true }).click();
      await expect.poll(() => page.evaluate(() => window.__norvaCharts?.[0]?.scene?.titleText)).toBe(texts['norva.chart.chartTitle']);
    }, undefined, speaking(id));
  });
});
