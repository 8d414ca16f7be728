import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';
import type { Thread } from '../src/store/annotations';
import { applyInPage, paintedText } from './painted';
import { clickCell, COL_HEADER, COL_PX, ready, ROW_HEADER, ROW_PX } from './gridInput';

const pages = usePageServer();

const note = (row: number, col: number, text: string, author?: string) => ({ type: 'setNote', sheet: 0, row, col, text: [{ text }], author });

/** Rests the pointer on the middle of a cell of the default grid. */
async function pointAt(page: Page, row: number, col: number): Promise<void> {
  const bounds = (await page.getByTestId('grid').boundingBox())!;
  await page.mouse.move(bounds.x + ROW_HEADER + col * COL_PX + COL_PX / 2, bounds.y + COL_HEADER + row * ROW_PX + ROW_PX / 2, { steps: 4 });
}

const noteStatus = async (page: Page) => ((await page.getByTestId('note-status').count()) ? page.getByTestId('note-status').textContent() : null);

describe('the status bar over noted cells', () => {
  it('names the note under the resting pointer and its author, and clears on a cell without one and off the grid', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await applyInPage(page, note(0, 1, 'Check the total', 'Ann'))).toBe(true);
      expect(await applyInPage(page, note(3, 2, 'No author given'))).toBe(true);

      await pointAt(page, 0, 1);
      await expect.poll(() => noteStatus(page)).toBe('Cell B1 note by Ann');
      await pointAt(page, 3, 2);
      await expect.poll(() => noteStatus(page)).toBe('Cell C4 note by Unknown author');
      await pointAt(page, 5, 5);
      await expect.poll(() => noteStatus(page)).toBeNull();

      await pointAt(page, 0, 1);
      await expect.poll(() => noteStatus(page)).toBe('Cell B1 note by Ann');
      const bounds = (await page.getByTestId('grid').boundingBox())!;
      await page.mouse.move(bounds.x + bounds.width / 2, bounds.y + bounds.height + 40);
      await expect.poll(() => noteStatus(page)).toBeNull();
    });
  });
});

/** The note a cell holds, as the core keeps it. */
async function coreNote(host: PageHost, row: number, col: number): Promise<unknown> {
  const reply = (await host.dispatch({ type: 'cellAnnotations', sheet: 0, r0: row, c0: col, r1: row, c1: col })) as { ok: { annotations: { notes: unknown[] } } };
  return reply.ok.annotations.notes[0] ?? null;
}

/** Answers the "Your name" dialog. */
async function giveName(page: Page, name: string): Promise<void> {
  const dialog = page.getByTestId('user-name');
  await dialog.getByLabel('Name', { exact: true }).fill(name);
  await dialog.getByRole('button', { name: 'OK' }).click();
  await expect.poll(() => dialog.count()).toBe(0);
}

describe('notes written in the editor', () => {
  it('asks for the name first, starts with the bold author line, keeps a bold run, and shows the note on hover', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await clickCell(page, 1, 1);
      await page.keyboard.press('Shift+F2');
      await giveName(page, 'Ann Lee');
      const editor = page.getByTestId('note-editor');
      await expect.poll(() => editor.locator('span').first().evaluate((span) => [span.textContent, span.style.fontWeight])).toEqual(['Ann Lee:', '700']);
      await page.keyboard.type('Check this');
      await page.keyboard.press('Shift+ArrowLeft');
      await page.keyboard.press('Shift+ArrowLeft');
      await page.keyboard.press('Shift+ArrowLeft');
      await page.keyboard.press('Shift+ArrowLeft');
      await page.getByTestId('note-toolbar').getByRole('button', { name: 'Bold' }).click();
      await page.keyboard.press('End');
      await page.keyboard.press('Enter');
      await page.keyboard.type('<b>not markup</b>');
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByTestId('note-editor').count()).toBe(0);
      await expect
        .poll(() => coreNote(host, 1, 1))
        .toMatchObject({
          author: 'Ann Lee',
          // Typing on after the bold run goes on in bold.
          text: [{ text: 'Ann Lee:', font: { bold: true } }, { text: '\nCheck ' }, { text: 'this\n<b>not markup</b>', font: { bold: true } }],
        });

      await pointAt(page, 1, 1);
      const box = page.getByTestId('note-box');
      await expect.poll(() => box.getAttribute('aria-label')).toBe('Note B2 by Ann Lee');
      expect(await box.locator('span').evaluateAll((spans) => spans.map((span) => [span.textContent, (span as HTMLElement).style.fontWeight]))).toEqual([
        ['Ann Lee:', '700'],
        ['\nCheck ', ''],
        ['this\n<b>not markup</b>', '700'],
      ]);
      expect(await box.locator('b').count()).toBe(0);
      await pointAt(page, 6, 6);
      await expect.poll(() => box.count()).toBe(0);
    });
  });

  it('stores nothing for a new note left with only its author line, and a paste arrives as plain text', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await page.evaluate(() => localStorage.setItem('velmora.user', JSON.stringify({ name: 'Bo' })));
      await clickCell(page, 2, 2);
      await page.keyboard.press('Shift+F2');
      await expect.poll(() => page.getByTestId('note-editor').textContent()).toBe('Bo:');
      await page.keyboard.type('   ');
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByTestId('note-editor').count()).toBe(0);
      expect(await coreNote(host, 2, 2)).toBeNull();

      await page.keyboard.press('Shift+F2');
      await page.getByTestId('note-editor').evaluate((editor) => {
        const data = new DataTransfer();
        data.setData('text/plain', 'pasted <i>text</i>');
        data.setData('text/html', '<img src=x onerror="window.__pwned=1">');
        editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      });
      await page.keyboard.press('Escape');
      await expect.poll(() => coreNote(host, 2, 2)).toMatchObject({ text: [{ text: 'Bo:', font: { bold: true } }, { text: '\npasted <i>text</i>' }] });
      expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    });
  });
});

describe('a note shown for good', () => {
  it('is moved by a drag and resized by a handle, the bounds reaching the core', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      expect(await applyInPage(page, { ...note(4, 1, 'Pinned'), visible: true })).toBe(true);
      const box = page.getByTestId('note-box');
      await expect.poll(() => box.getAttribute('data-cell')).toBe('B5');
      const at = (await box.boundingBox())!;
      await page.mouse.move(at.x + 20, at.y + 20);
      await page.mouse.down();
      await page.mouse.move(at.x + 50, at.y + 40, { steps: 4 });
      await page.mouse.up();
      await expect.poll(async () => ((await coreNote(host, 4, 1)) as { bounds?: unknown }).bounds).toEqual({ x: 33.75, y: 7.5, w: 96, h: 55.5 });

      const handle = page.getByTestId('note-handle-se');
      const corner = (await handle.boundingBox())!;
      await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
      await page.mouse.down();
      await page.mouse.move(corner.x + corner.width / 2 + 40, corner.y + corner.height / 2 + 20, { steps: 4 });
      await page.mouse.up();
      await expect.poll(async () => ((await coreNote(host, 4, 1)) as { bounds?: unknown }).bounds).toEqual({ x: 33.75, y: 7.5, w: 126, h: 70.5 });
      expect(await box.textContent()).toBe('Pinned');
    });
  });
});

describe('threaded comments', () => {
  it('posts a comment with an @mention after asking for the name, replies, resolves, and lists it in the Comments pane', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      expect(await applyInPage(page, { type: 'setUser', name: 'Ann Lee', initials: 'AL' })).toBe(true);
      await clickCell(page, 2, 2);
      await page.keyboard.press('Control+Shift+F2');
      await giveName(page, 'Bo Chan');
      const composer = page.getByTestId('comment-composer');
      await composer.getByLabel('Comment').pressSequentially('Please check @an');
      await expect.poll(() => page.getByTestId('mention-list').getByRole('option').allTextContents()).toEqual(['Ann Lee']);
      await page.keyboard.press('Enter');
      await page.keyboard.type('today');
      await page.keyboard.press('Control+Enter');

      const card = page.getByTestId('thread-card');
      await expect.poll(() => card.getByTestId('comment-first').getByTestId('comment-text').textContent()).toBe('Please check @Ann Lee today');
      await card.getByTestId('reply-box').fill('Done');
      await card.getByRole('button', { name: 'Post' }).click();
      await expect.poll(() => card.getByTestId('comment-reply').getByTestId('comment-text').allTextContents()).toEqual(['Done']);
      await card.getByTestId('thread-resolve').click();
      await expect.poll(() => card.getByTestId('thread-address').textContent()).toBe('C3 · Resolved');

      const reply = (await host.dispatch({ type: 'allComments', sheet: null })) as { ok: { sheets: { threads: Thread[] }[] } };
      expect(reply.ok.sheets[0].threads).toMatchObject([
        { row: 2, col: 2, text: 'Please check @Ann Lee today', author: { name: 'Bo Chan', initials: 'BC' }, resolved: true, replies: [{ text: 'Done', author: { name: 'Bo Chan' } }] },
      ]);

      await page.keyboard.press('Escape');
      await page.getByRole('tab', { name: 'Review', exact: true }).click();
      for (const name of ['Previous Comment', 'Next Comment']) expect(await page.getByRole('button', { name, exact: true }).isEnabled()).toBe(true);
      await page.getByRole('button', { name: 'Show Comments' }).click();
      const pane = page.getByTestId('comments-pane');
      await expect.poll(() => pane.getByTestId('pane-thread').getByTestId('comment-text').allTextContents()).toEqual(['Please check @Ann Lee today', 'Done']);
      await pane.getByLabel('Filter').selectOption('open');
      await expect.poll(() => pane.getByText('No comments in this workbook.').count()).toBe(1);
    });
  });
});

describe('link tips and the cell menu', () => {
  const link = (col: number, url: string, tooltip?: string) => ({ type: 'setHyperlink', sheet: 0, r0: 0, c0: col, r1: 0, c1: col, target: { kind: 'url', url }, text: 'site', tooltip });

  it('shows the target or the tooltip on hover, edits the link from the menu and removes it', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      expect(await applyInPage(page, link(0, 'https://example.org/'))).toBe(true);
      expect(await applyInPage(page, link(1, 'https://example.com/', 'Our site'))).toBe(true);
      const tip = page.getByTestId('link-tip');
      await pointAt(page, 0, 0);
      await expect.poll(() => tip.textContent()).toBe('https://example.org/Ctrl+click to follow the link');
      await pointAt(page, 0, 1);
      await expect.poll(() => tip.getByTestId('link-tip-target').textContent()).toBe('Our site');
      await pointAt(page, 4, 4);
      await expect.poll(() => tip.count()).toBe(0);

      // A followed link is painted in the followed-link colour.
      expect(await applyInPage(page, { type: 'setHyperlink', sheet: 0, r0: 0, c0: 2, r1: 0, c1: 2, target: { kind: 'location', location: 'Sheet1!E5' }, text: 'place' })).toBe(true);
      const colour = async () => (await paintedText(page, 0, 2))?.color.toLowerCase();
      await expect.poll(colour).not.toBe(undefined);
      const before = await colour();
      expect(before).not.toBe('#954f72');
      await page.getByTestId('grid').click({ position: { x: ROW_HEADER + 2 * COL_PX + COL_PX / 2, y: COL_HEADER + ROW_PX / 2 }, modifiers: ['Control'] });
      await expect.poll(() => page.getByRole('textbox', { name: 'Name box' }).inputValue()).toBe('E5');
      await expect.poll(colour).toBe('#954f72');

      const bounds = (await page.getByTestId('grid').boundingBox())!;
      const menuAt = async () => {
        await clickCell(page, 0, 0);
        await page.mouse.click(bounds.x + ROW_HEADER + COL_PX / 2, bounds.y + COL_HEADER + ROW_PX / 2, { button: 'right' });
      };
      await menuAt();
      await page.getByRole('menuitem', { name: 'Edit Hyperlink…' }).click();
      await expect.poll(() => page.getByRole('dialog', { name: 'Edit Hyperlink' }).count()).toBe(1);
      await page.keyboard.press('Escape');
      await menuAt();
      await page.getByRole('menuitem', { name: 'Remove Hyperlink' }).click();
      await expect
        .poll(async () => ((await host.dispatch({ type: 'cellAnnotations', sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0 })) as { ok: { annotations: { hyperlinks: unknown[] } } }).ok.annotations.hyperlinks)
        .toEqual([]);
    });
  });
});
