import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { applyInPage, paintedTexts, setInput, undoInPage } from './painted';

const pages = usePageServer();

const AUTOSAVE_MS = 30_000;

interface StoredEntry {
  id: string;
  name: string | null;
  savedAt: number;
  revision: number;
  json: string;
}

function recoveryFiles(host: PageHost): string[] {
  return readdirSync(host.dataDir).filter((name) => name.startsWith('recovery-'));
}

function storedEntries(host: PageHost): StoredEntry[] {
  return recoveryFiles(host).map((name) => JSON.parse(readFileSync(join(host.dataDir, name), 'utf8')) as StoredEntry);
}

const statusText = async (page: Page) => (await page.locator('.vl-status-bar').textContent()) ?? '';

/** Waits for the page's first sheet; answers its id. */
async function ready(page: Page): Promise<number> {
  await expect.poll(() => page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab').count()).toBe(1);
  await expect.poll(() => statusText(page)).toContain('Revision');
  return 0;
}

/** The page's own revision as its status bar shows it. */
async function shownRevision(page: Page): Promise<number> {
  return Number(/Revision (\d+)/.exec(await statusText(page))?.[1] ?? -1);
}

/** The page as the browser reports it when the window is minimised or shown again. */
async function setHidden(page: Page, hidden: boolean): Promise<void> {
  await page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (value ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

describe('autosave and recovery', () => {
  it('stores a recovery copy of dirty work every 30 s, and again only when the revision moved', async () => {
    await pages.run(
      async ({ page, host }) => {
        const sheet = await ready(page);
        // A clean document is never stored, however long the page waits.
        await page.clock.fastForward(AUTOSAVE_MS);
        await page.clock.fastForward(AUTOSAVE_MS);
        expect(recoveryFiles(host)).toEqual([]);

        expect(await applyInPage(page, setInput(sheet, 0, 0, '2'))).toBe(true);
        await expect.poll(() => statusText(page)).toContain('Modified');
        await page.clock.fastForward(AUTOSAVE_MS);
        await expect.poll(() => storedEntries(host).length).toBe(1);
        const [first] = storedEntries(host);
        expect(first.revision).toBe(await shownRevision(page));
        await expect.poll(() => page.getByTestId('autosave-status').textContent()).toMatch(/^Autosaved \d\d:\d\d( [AP]M)?$/);

        // Another tick without an edit writes nothing.
        await page.clock.fastForward(AUTOSAVE_MS);
        await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('recovery_list', {}));
        expect(storedEntries(host)).toEqual([first]);

        // One more edit: the next tick rewrites the same entry with the new revision.
        await applyInPage(page, setInput(sheet, 1, 0, '3'));
        await page.clock.fastForward(AUTOSAVE_MS);
        await expect.poll(() => storedEntries(host)[0]?.revision).toBeGreaterThan(first.revision);
        expect(storedEntries(host).map((entry) => entry.id)).toEqual([first.id]);
      },
      undefined,
      (page) => page.clock.install(),
    );
  });

  it('hiding a dirty page stores its work at once; leaving keeps it while dirty and drops it once clean', async () => {
    await pages.run(async ({ page, host }) => {
      const sheet = await ready(page);
      await applyInPage(page, setInput(sheet, 0, 0, 'kept'));
      await setHidden(page, true);
      await expect.poll(() => storedEntries(host).length).toBe(1);
      expect(storedEntries(host)[0].json).toContain('kept');
      await setHidden(page, false);

      await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
      await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('recovery_list', {}));
      expect(recoveryFiles(host)).toHaveLength(1);

      await undoInPage(page);
      await expect.poll(() => statusText(page)).toContain('Saved');
      await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
      await expect.poll(() => recoveryFiles(host)).toEqual([]);
    });
  });

  it("restores an earlier session's autosaved work into the grid, stored again under the new session", async () => {
    const host = new PageHost();
    const earlier = await pages.open(host);
    let earlierId = '';
    try {
      const sheet = await ready(earlier.page);
      await applyInPage(earlier.page, setInput(sheet, 0, 0, '21'));
      await applyInPage(earlier.page, setInput(sheet, 0, 1, '=A1*2'));
      await setHidden(earlier.page, true);
      await expect.poll(() => storedEntries(host).length).toBe(1);
      earlierId = storedEntries(host)[0].id;
      expect(earlier.errors).toEqual([]);
    } finally {
      await earlier.close();
    }

    await pages.run(async ({ page }) => {
      await ready(page);
      const banner = page.getByTestId('recovery-banner');
      await expect.poll(() => banner.isVisible()).toBe(true);
      expect(await banner.textContent()).toContain('Recovered document: unsaved changes from an earlier session.');
      expect(await paintedTexts(page)).toEqual({});
      await page.getByRole('button', { name: 'Restore Untitled' }).click();
      await expect.poll(() => banner.isVisible()).toBe(false);

      await expect.poll(async () => (await paintedTexts(page))['0,1']).toBe('42');
      expect((await paintedTexts(page))['0,0']).toBe('21');
      // The restored copy is unsaved work: dirty, guarded, and stored again under this session's id.
      await expect.poll(() => statusText(page)).toContain('Modified');
      await expect.poll(async () => (await host.state()).windows[0]?.title).toBe('Untitled \u2022 \u2013 Velmora Norva');
      await expect.poll(async () => (await host.state()).windows[0]?.guarded).toBe(true);
      await expect.poll(() => storedEntries(host).map((entry) => entry.id)).not.toContain(earlierId);
      expect(storedEntries(host)).toHaveLength(1);
      expect(storedEntries(host)[0].json).toContain('A1*2');
    }, host);
  });
});

describe('recovery entries at start', () => {
  const DAY_MS = 86_400_000;

  it('offers an entry of 6 days and deletes one of 8 days; stores nothing while autosave is off', async () => {
    const host = new PageHost();
    await host.dispatch({ type: 'newDocument' });
    await host.dispatch({ type: 'apply', command: setInput(0, 0, 0, 'old work') });
    const snapshot = (await host.dispatch({ type: 'recoverySnapshot' })).ok as { json: string; revision: number };
    const entry = (id: string, days: number) => ({ id, name: `${id}.xlsx`, savedAt: Date.now() - days * DAY_MS, revision: snapshot.revision, json: snapshot.json });
    await host.invoke('recovery_put', { entry: entry('recent', 6) });
    await host.invoke('recovery_put', { entry: entry('stale', 8) });

    await pages.run(
      async ({ page }) => {
        const sheet = await ready(page);
        const banner = page.getByTestId('recovery-banner');
        await expect.poll(() => banner.isVisible()).toBe(true);
        expect(await banner.getByRole('button', { name: /^Restore / }).allTextContents()).toHaveLength(1);
        expect(await banner.textContent()).toContain('recent.xlsx');
        await expect.poll(() => recoveryFiles(host)).toEqual(['recovery-recent.json']);

        await applyInPage(page, setInput(sheet, 0, 0, 'not kept'));
        await setHidden(page, true);
        await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('recovery_list', {}));
        expect(recoveryFiles(host)).toEqual(['recovery-recent.json']);
        expect(await page.getByTestId('autosave-status').count()).toBe(0);
      },
      host,
      (page) => page.addInitScript(() => localStorage.setItem('velmora.keepAutosave', 'off')),
    );
  });
});

describe('a recovery copy with a damaged cell', () => {
  it('restores everything else and names the cell kept as text in the status bar', async () => {
    const host = new PageHost();
    const json = JSON.stringify({ sheets: [{ name: 'Q', cells: [{ row: 0, col: 0, input: '7' }, { row: 1, col: 0, input: '=SUM(' }] }], styles: [{}] });
    await host.invoke('recovery_put', { entry: { id: 'damaged', name: 'damaged.xlsx', savedAt: Date.now(), revision: 3, json } });

    await pages.run(async ({ page }) => {
      await ready(page);
      await page.getByRole('button', { name: 'Restore damaged.xlsx' }).click();
      await expect.poll(async () => (await paintedTexts(page))['0,0']).toBe('7');
      expect((await paintedTexts(page))['1,0']).toBe('=SUM(');
      await expect.poll(() => statusText(page)).toContain('sheet "Q": A2: formula "=SUM(" kept as text');
    }, host);
  });
});

describe('the close guard over a dirty document', () => {
  const prompt = (page: Page) => page.getByTestId('confirm-discard');

  async function dirtyPage(page: Page, host: PageHost): Promise<void> {
    const sheet = await ready(page);
    await applyInPage(page, setInput(sheet, 0, 0, 'unsaved'));
    await expect.poll(async () => (await host.state()).windows[0]?.guarded).toBe(true);
  }

  it("asks once; Cancel keeps the window and ends a quit; a failed Save keeps it dirty; Don't save closes it", async () => {
    await pages.run(async ({ page, host, calls }) => {
      await dirtyPage(page, host);
      expect(await host.windowEvent('close_requested')).toBe(true);
      await expect.poll(() => prompt(page).isVisible()).toBe(true);
      expect(await page.getByRole('dialog', { name: 'Save changes to Untitled?' }).textContent()).toContain(
        "Your changes will be lost if you don't save them.",
      );
      // A second press of the close button while the prompt is open asks nothing more and ends nothing.
      expect(await host.windowEvent('close_requested')).toBe(true);
      await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('ping', {}));
      expect(await prompt(page).count()).toBe(1);
      expect(calls).not.toContain('close_cancelled');

      await prompt(page).getByRole('button', { name: 'Cancel' }).click();
      await expect.poll(() => prompt(page).count()).toBe(0);
      await expect.poll(() => calls).toContain('close_cancelled');
      expect((await host.state()).windows).toEqual([expect.objectContaining({ label: 'main', guarded: true })]);
      expect(await statusText(page)).toContain('Modified');

      // A file the shell cannot write: the save fails, is shown, and the window stays open and dirty.
      expect(await host.windowEvent('close_requested')).toBe(true);
      await host.answerDialog('/proc/no-such-folder/Untitled.xlsx');
      await prompt(page).getByRole('button', { name: 'Save', exact: true }).click();
      await expect.poll(() => page.getByRole('alert').count()).toBeGreaterThan(0);
      await expect.poll(() => calls.filter((name) => name === 'close_cancelled').length).toBe(2);
      // The shell asked where first and took the bytes from the core itself.
      expect(calls).toContain('save_workbook');
      expect(calls).not.toContain('dispatch:saveXlsx');
      expect(calls).not.toContain('dispatch:markSaved');
      expect((await host.state()).windows).toHaveLength(1);
      expect(await statusText(page)).toContain('Modified');

      expect(await host.windowEvent('close_requested')).toBe(true);
      await prompt(page).getByRole('button', { name: "Don't save" }).click();
      await expect.poll(async () => (await host.state()).windows).toEqual([]);
    });
  });

  it('lifts the guard once an edit is undone, and the window then closes without asking', async () => {
    await pages.run(async ({ page, host }) => {
      await dirtyPage(page, host);
      await undoInPage(page);
      await expect.poll(() => statusText(page)).toContain('Saved');
      await expect.poll(async () => (await host.state()).windows[0]?.guarded).toBe(false);
      expect(await host.windowEvent('close_requested')).toBe(false);
      expect((await host.state()).windows).toEqual([]);
    });
  });
});
