import { readdirSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';

const pages = usePageServer();

describe('page over the shell core', () => {
  it("starts with the grid, the tab of the new document's sheet and the window title set through the shell", async () => {
    await pages.run(async ({ page, host, answered }) => {
      await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
      const tabs = page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab');
      await expect.poll(() => tabs.allTextContents()).toEqual(['Sheet1']);
      expect(await tabs.first().getAttribute('aria-selected')).toBe('true');
      // The sheet's first cell blocks were asked for and answered without a failure shown.
      await expect.poll(() => answered).toContain('dispatch:snapshot');
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      expect(await page.getByRole('alert').allTextContents()).toEqual([]);
      // The title reaches the scripted window through the page interface's setTitle.
      await expect.poll(async () => (await host.state()).windows[0]?.title).toBe('Untitled \u2013 Velmora Norva');
    });
  });

  it("offers an earlier session's recovery copy from the shell's data folder; discarding removes its file", async () => {
    // The copy an autosave stores: the core's recovery snapshot of unsaved work, put through the shell.
    const host = new PageHost();
    await host.dispatch({ type: 'newDocument' });
    await host.dispatch({ type: 'apply', command: { type: 'setInput', sheet: 0, row: 0, col: 0, input: '2' } });
    const snapshot = (await host.dispatch({ type: 'recoverySnapshot' })).ok as { json: string; revision: number; dirty: boolean };
    expect(snapshot.dirty).toBe(true);
    const entry = { id: 'earlier-session', name: 'Budget.xlsx', savedAt: Date.now() - 60_000, revision: snapshot.revision, json: snapshot.json };
    await host.invoke('recovery_put', { entry });
    const files = () => readdirSync(host.dataDir).filter((name) => name.startsWith('recovery-'));
    expect(files()).toEqual(['recovery-earlier-session.json']);

    await pages.run(async ({ page }) => {
      // What the page reads back through the shell is the stored copy, unchanged.
      const stored = await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('recovery_get', { id: 'earlier-session' }));
      expect(stored).toEqual(entry);
      const banner = page.getByTestId('recovery-banner');
      await expect.poll(() => banner.isVisible()).toBe(true);
      expect(await banner.textContent()).toContain('Budget.xlsx');
      await page.getByRole('button', { name: 'Discard Budget.xlsx' }).click();
      await expect.poll(() => banner.isVisible()).toBe(false);
      await expect.poll(files).toEqual([]);
    }, host);
  });

  it('a window without unsaved work closes at once; a guarded one sends close-requested to its page', async () => {
    await pages.run(async ({ page, host }) => {
      await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
      // The page guards the window while it is dirty; set here as the page would.
      // The page sends the guard's state at start; once it is down, raise it as a dirty page would.
      await expect.poll(async () => (await host.state()).windows[0]?.guarded).toBe(false);
      await page.evaluate(() => window.__VELMORA_SHELL__!.invoke('set_close_guard', { on: true }));
      expect((await host.state()).windows[0]?.guarded).toBe(true);
      expect(await host.windowEvent('close_requested')).toBe(true);
      expect(host.events.map((line) => [line.event, line.label])).toContainEqual(['velmora://close-requested', 'main']);
      // Nothing is unsaved, so the page lifts its guard and closes the window itself.
      await expect.poll(async () => (await host.state()).windows).toEqual([]);
    });

    await pages.run(async ({ page, host }) => {
      await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
      expect(await host.windowEvent('close_requested')).toBe(false);
      expect((await host.state()).windows).toEqual([]);
    });
  });
});
