import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { clickCell, ready } from './gridInput';
import { PageHost, usePageServer } from './harness';
import { paintedTexts } from './painted';

const pages = usePageServer();

// A1 holds a text of 3,000 characters and A2 one of 5,000, longer than a block reply carries;
// B1 and B2 give their lengths.
const fixture = fileURLToPath(new URL('./fixtures/long-texts.xlsx', import.meta.url));

const editorText = (page: Page) => page.getByTestId('cell-editor').inputValue();
const textAt = async (page: Page, cell: string) => (await paintedTexts(page))[cell];

async function openFile(page: Page, host: PageHost, path: string): Promise<void> {
  await ready(page);
  await host.answerDialog(path);
  await page.getByTestId('grid').focus();
  await page.keyboard.press('Control+O');
  await expect.poll(() => textAt(page, '1,1')).toBe('5000');
}

describe('a file of long texts', () => {
  it('replaces in a long text whole, though a search answers only its start', async () => {
    const host = new PageHost();
    await pages.run(async ({ page }) => {
      await openFile(page, host, fixture);
      await clickCell(page, 0, 0);
      await page.keyboard.press('Control+h');
      const panel = page.getByTestId('find-panel');
      await panel.getByRole('textbox', { name: 'Find what' }).fill('Start of A1.');
      await panel.getByRole('textbox', { name: 'Replace with' }).fill('Begin:');
      await panel.getByRole('button', { name: 'Replace all' }).click();
      await expect.poll(() => panel.getByRole('status').textContent()).toBe('Replaced 1 cell.');
      // Six characters fewer of the 3,000, not the reply's first 1,024 written back.
      await expect.poll(() => textAt(page, '0,1')).toBe('2994');
    }, host);
  });

  it('edits a long cell whole in the cell editor, and undoes and saves the whole text', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'norva-long-'));
    const file = join(folder, 'Long texts.xlsx');
    copyFileSync(fixture, file);
    let original = '';
    try {
      const host = new PageHost();
      await pages.run(async ({ page }) => {
        await openFile(page, host, file);
        await clickCell(page, 0, 0);
        await page.keyboard.press('F2');
        await expect.poll(async () => (await editorText(page)).length).toBe(3_000);
        original = await editorText(page);
        expect(original.startsWith('Start of A1. ')).toBe(true);
        await page.keyboard.type('!');
        await page.keyboard.press('Enter');
        await expect.poll(() => textAt(page, '0,1')).toBe('3001');

        await page.keyboard.press('Control+z');
        await expect.poll(() => textAt(page, '0,1')).toBe('3000');
        await clickCell(page, 0, 0);
        await page.keyboard.press('F2');
        await expect.poll(() => editorText(page)).toBe(original);
        await page.keyboard.press('Escape');
        await page.keyboard.press('Control+y');
        await expect.poll(() => textAt(page, '0,1')).toBe('3001');
        await page.keyboard.press('Control+S');
        await expect.poll(() => page.locator('.vl-status-bar').textContent()).toContain('Saved');
      }, host);
      // The saved file holds the whole edited text.
      const again = new PageHost();
      await pages.run(async ({ page }) => {
        await openFile(page, again, file);
        expect(await textAt(page, '0,1')).toBe('3001');
        await clickCell(page, 0, 0);
        await page.keyboard.press('F2');
        await expect.poll(() => editorText(page)).toBe(`${original}!`);
      }, again);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
