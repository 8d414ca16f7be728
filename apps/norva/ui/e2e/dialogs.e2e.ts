import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';
import { applyInPage, paintedTexts, setInput, settled } from './painted';
import { openRibbonGroup } from './gridInput';

const pages = usePageServer();

const ROW_HEADER = 46;
const COL_HEADER = 22;
const COL_PX = 64;
const ROW_PX = 20;

async function clickCell(page: Page, row: number, col: number): Promise<void> {
  await page.getByTestId('grid').click({ position: { x: ROW_HEADER + col * COL_PX + COL_PX / 2, y: COL_HEADER + row * ROW_PX + ROW_PX / 2 } });
}

/** The style the core holds for one cell of the first sheet. */
async function cellStyle(host: PageHost, row: number, col: number): Promise<{ borders?: Record<string, unknown>; numberFormat?: string }> {
  const snapshot = (await host.dispatch({ type: 'snapshot', sheet: 0, r0: row, c0: col, r1: row, c1: col })) as { ok: { snapshot: { cells: { style: number }[] } } };
  const info = (await host.dispatch({ type: 'info' })) as { ok: { info: { styles: Record<string, unknown>[] } } };
  return info.ok.info.styles[snapshot.ok.snapshot.cells[0]?.style ?? 0] ?? {};
}

const textAt = async (page: Page, cell: string) => (await paintedTexts(page))[cell];

async function ready(page: Page): Promise<void> {
  await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
  await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
}

describe('Format Cells', () => {
  it('formats a number with two decimals, previews it through the core and sends nothing for an untouched OK', async () => {
    await pages.run(async ({ page, calls }) => {
      await ready(page);
      await applyInPage(page, setInput(0, 0, 0, '3.14159'));
      await clickCell(page, 0, 0);
      await page.keyboard.press('Control+1');
      const dialog = page.getByTestId('format-cells');
      await expect.poll(() => dialog.isVisible()).toBe(true);
      await dialog.getByRole('listbox', { name: 'Category:' }).selectOption('number');
      const decimals = dialog.getByRole('spinbutton', { name: 'Decimal places' });
      await decimals.fill('3');
      await expect.poll(() => dialog.getByTestId('format-sample').textContent()).toBe('3.142');
      await decimals.fill('2');
      await expect.poll(() => dialog.getByTestId('format-sample').textContent()).toBe('3.14');
      // The negative forms are formatted by the core too, the red ones in red.
      await expect.poll(() => dialog.locator('[data-negative=redParen]').textContent()).toBe('(1234.10)');
      expect(await dialog.locator('[data-negative=redParen]').evaluate((el) => getComputedStyle(el).color)).toBe('rgb(255, 0, 0)');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => textAt(page, '0,0')).toBe('3.14');

      // Opened again on the formatted cell: Number with 2 decimals; OK without a change sends no command.
      await page.keyboard.press('Control+1');
      await expect.poll(() => dialog.isVisible()).toBe(true);
      expect(await dialog.getByRole('listbox', { name: 'Category:' }).inputValue()).toBe('number');
      expect(await decimals.inputValue()).toBe('2');
      const applied = calls.filter((call) => call === 'dispatch:apply').length;
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      await settled(page);
      expect(calls.filter((call) => call === 'dispatch:apply').length).toBe(applied);
    });
  });

  it('sets an outline, takes the top edge away with one click and applies the rest', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await clickCell(page, 1, 1);
      await page.keyboard.press('Control+1');
      const dialog = page.getByTestId('format-cells');
      await dialog.getByRole('tab', { name: 'Border' }).click();
      await dialog.getByRole('button', { name: 'Outline' }).click();
      const top = dialog.getByRole('button', { name: 'Top border' });
      expect(await top.getAttribute('aria-pressed')).toBe('true');
      await top.click();
      expect(await top.getAttribute('aria-pressed')).toBe('false');
      await top.click();
      expect(await top.getAttribute('aria-pressed')).toBe('true');
      await top.click();
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      // The core holds B2 with the three other edges in the preselected thin line.
      await expect.poll(async () => Object.keys((await cellStyle(host, 1, 1)).borders ?? {}).sort()).toEqual(['bottom', 'left', 'right']);
      expect((await cellStyle(host, 1, 1)).borders?.left).toEqual({ style: 'thin', color: { kind: 'auto' } });
    });
  });
});

describe('following links', () => {
  const link = (col: number, url: string, text: string) => ({ type: 'setHyperlink', sheet: 0, r0: 0, c0: col, r1: 0, c1: col, target: { kind: 'url', url }, text });

  it('opens an https link in a new context on Ctrl+click, refuses a script or scheme-less one and asks before a file', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const context = page.context();
      await context.route('https://example.org/**', (route) => route.fulfill({ body: 'reached', contentType: 'text/plain' }));
      expect(await applyInPage(page, link(0, 'https://example.org/', 'site'))).toBe(true);
      expect(await applyInPage(page, link(1, 'javascript:alert(1)', 'bad'))).toBe(true);
      expect(await applyInPage(page, link(2, 'index.html', 'inside'))).toBe(true);
      expect(await applyInPage(page, link(3, 'file:///tmp/report.txt', 'file'))).toBe(true);
      await expect.poll(() => textAt(page, '0,3')).toBe('file');

      // A plain click selects; Ctrl+click follows.
      await clickCell(page, 0, 0);
      expect(context.pages()).toHaveLength(1);
      const popup = context.waitForEvent('page');
      await page.getByTestId('grid').click({ position: { x: ROW_HEADER + COL_PX / 2, y: COL_HEADER + ROW_PX / 2 }, modifiers: ['Control'] });
      const opened = await popup;
      await expect.poll(() => opened.url()).toBe('https://example.org/');
      // The new context cannot reach back into the page.
      expect(await opened.evaluate(() => window.opener)).toBeNull();
      await opened.close();

      for (const col of [1, 2]) {
        await page.getByTestId('grid').click({ position: { x: ROW_HEADER + col * COL_PX + COL_PX / 2, y: COL_HEADER + ROW_PX / 2 }, modifiers: ['Control'] });
        await expect.poll(() => page.getByRole('alert').last().textContent()).toContain("The link's target cannot be opened.");
        await page.getByRole('alert').getByRole('button').first().click();
      }
      expect(context.pages()).toHaveLength(1);
      expect(page.url()).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/$/);

      await page.getByTestId('grid').click({ position: { x: ROW_HEADER + 3 * COL_PX + COL_PX / 2, y: COL_HEADER + ROW_PX / 2 }, modifiers: ['Control'] });
      const confirm = page.getByTestId('link-open');
      await expect.poll(() => confirm.textContent()).toContain('/tmp/report.txt');
      await confirm.getByRole('button', { name: 'Cancel' }).click();
      expect(context.pages()).toHaveLength(1);
    });
  });
});

const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });
const toolbar = (page: Page) => page.getByRole('toolbar');

async function namesOf(host: PageHost): Promise<{ name: string; sheet?: number; refersTo?: string }[]> {
  const reply = (await host.dispatch({ type: 'info' })) as { ok: { info: { names?: { name: string; sheet?: number; refersTo?: string }[] } } };
  return reply.ok.info.names ?? [];
}

describe('names and Go To', () => {
  it('defines a name in the Name Manager, refuses a duplicate in its scope and goes to it with Go To', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await applyInPage(page, setInput(0, 1, 1, 'Total'));
      await clickCell(page, 1, 1);
      await page.keyboard.press('Control+F3');
      const manager = page.getByTestId('name-manager');
      await expect.poll(() => manager.textContent()).toContain('No names defined.');
      await manager.getByRole('button', { name: 'New…' }).click();
      const define = page.getByTestId('define-name');
      // Suggested from the active cell's text, referring to the selection.
      expect(await define.getByRole('textbox', { name: 'Name', exact: true }).inputValue()).toBe('Total');
      expect(await define.getByRole('textbox', { name: 'Refers to' }).inputValue()).toBe('=Sheet1!$B$2');
      await define.getByRole('textbox', { name: 'Refers to' }).fill('=Sheet1!$C$4:$D$5');
      await define.getByRole('button', { name: 'OK' }).click();
      // Back in the manager, which lists the new name.
      await expect.poll(() => manager.getByRole('row').count()).toBe(2);
      expect(await manager.getByRole('row').nth(1).textContent()).toContain('=Sheet1!$C$4:$D$5');
      await manager.getByRole('button', { name: 'New…' }).click();
      await define.getByRole('textbox', { name: 'Name', exact: true }).fill('TOTAL');
      await expect.poll(() => define.getByRole('alert').textContent()).toBe('This name already exists in that scope.');
      expect(await define.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      // A sheet scope may hold the same name.
      await define.getByRole('combobox', { name: 'Scope' }).selectOption({ label: 'Sheet1' });
      expect(await define.getByRole('button', { name: 'OK' }).isDisabled()).toBe(false);
      await define.getByRole('button', { name: 'Cancel' }).click();
      await manager.getByRole('button', { name: 'Close' }).click();
      expect(await namesOf(host)).toMatchObject([{ name: 'Total', refersTo: 'Sheet1!$C$4:$D$5' }]);

      await page.keyboard.press('Control+g');
      const goTo = page.getByTestId('go-to');
      await goTo.getByRole('textbox', { name: 'Reference' }).fill('Nowhere!A1');
      await goTo.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => goTo.getByRole('alert').textContent()).toBe("Reference isn't valid.");
      // A click fills the reference and takes the message away; a double-click goes there.
      await goTo.getByRole('option', { name: 'Total' }).click();
      await expect.poll(() => goTo.getByRole('alert').count()).toBe(0);
      expect(await goTo.getByRole('textbox', { name: 'Reference' }).inputValue()).toBe('Total');
      await goTo.getByRole('option', { name: 'Total' }).dblclick();
      await expect.poll(() => goTo.count()).toBe(0);
      await expect.poll(() => page.getByTestId('cell-address').inputValue()).toBe('Total');
    });
  });
});

describe('find and replace', () => {
  it('replaces every "a" by the literal text $&', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await applyInPage(page, setInput(0, 0, 0, 'banana'));
      await applyInPage(page, setInput(0, 2, 1, 'Alpha'));
      await clickCell(page, 0, 0);
      await page.keyboard.press('Control+h');
      const panel = page.getByTestId('find-panel');
      await panel.getByRole('textbox', { name: 'Find what' }).fill('a');
      await panel.getByRole('textbox', { name: 'Replace with' }).fill('$&');
      await panel.getByRole('button', { name: 'Replace all' }).click();
      await expect.poll(() => panel.getByRole('status').textContent()).toBe('Replaced 2 cells.');
      await expect.poll(() => textAt(page, '0,0')).toBe('b$&n$&n$&');
      expect(await textAt(page, '2,1')).toBe('$&lph$&');
      await panel.getByRole('textbox', { name: 'Find what' }).fill('zebra');
      await panel.getByRole('button', { name: 'Find next' }).click();
      await expect.poll(() => panel.getByRole('status').textContent()).toBe('No match found.');
      await page.keyboard.press('Escape');
      await expect.poll(() => panel.count()).toBe(0);
    });
  });
});

describe('sheet protection', () => {
  it('protects with a confirmed password, refuses typing into a locked cell and keeps a wrong password in its dialog', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await applyInPage(page, setInput(0, 0, 0, 'kept'));
      await tab(page, 'Review').click();
      await toolbar(page).getByRole('button', { name: 'Protect Sheet…' }).click();
      const protect = page.getByTestId('protect-sheet');
      expect(await protect.getByRole('checkbox', { name: 'Select locked cells' }).isChecked()).toBe(true);
      expect(await protect.getByRole('checkbox', { name: 'Format cells' }).isChecked()).toBe(false);
      await protect.getByLabel('Password to unprotect sheet:').fill('s3cret');
      await protect.getByRole('button', { name: 'OK' }).click();
      const confirm = page.getByTestId('confirm-password');
      await confirm.getByLabel('Reenter password to proceed.').fill('secret');
      await confirm.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => confirm.getByRole('alert').textContent()).toBe('Confirmation password is not identical.');
      await confirm.getByLabel('Reenter password to proceed.').fill('s3cret');
      await confirm.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => confirm.count()).toBe(0);
      const protection = async () => ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { protection?: { hasPassword: boolean; formatCells: boolean; selectLockedCells: boolean } }[] } } }).ok.info.sheets[0].protection;
      await expect.poll(protection).toMatchObject({ hasPassword: true, formatCells: true, selectLockedCells: false });

      await clickCell(page, 0, 0);
      await page.keyboard.type('x');
      await page.keyboard.press('Enter');
      await expect.poll(() => page.getByRole('alert').first().textContent()).toContain('protected sheet');
      expect(await textAt(page, '0,0')).toBe('kept');

      await toolbar(page).getByRole('button', { name: 'Unprotect Sheet', exact: true }).click();
      const unprotect = page.getByTestId('unprotect');
      await unprotect.getByLabel('Password:').fill('wrong');
      await unprotect.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => unprotect.getByRole('alert').textContent()).toContain('The password you supplied is not correct.');
      expect(await protection()).toMatchObject({ hasPassword: true });
      await unprotect.getByLabel('Password:').fill('s3cret');
      await unprotect.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => unprotect.count()).toBe(0);
      await expect.poll(protection).toBeFalsy();
    });
  });
});

describe('formula auditing', () => {
  it('traces precedents, follows an inserted row and removes the arrows', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await applyInPage(page, { type: 'addSheet', name: 'Other', index: 1 });
      await applyInPage(page, setInput(0, 0, 0, '2'));
      await applyInPage(page, setInput(0, 1, 0, '3'));
      await applyInPage(page, setInput(0, 0, 2, '=A1+A2+Other!B1'));
      await clickCell(page, 0, 2);
      await tab(page, 'Formulas').click();
      await openRibbonGroup(page, 'Formula Auditing');
      await toolbar(page).getByRole('button', { name: 'Trace Precedents' }).click();
      const arrows = async () => (await page.evaluate(() => window.__norvaPaint?.arrows ?? [])) as { from: { r0: number; c0: number }; to: { row: number; col: number }; external: boolean }[];
      await expect.poll(async () => (await arrows()).map((a) => `${a.from.r0},${a.from.c0}>${a.to.row},${a.to.col}${a.external ? ' external' : ''}`).sort()).toEqual([
        '0,0>0,2',
        '0,1>0,2 external',
        '1,0>0,2',
      ]);
      // A row inserted above moves the traced cell and its arrows down.
      await applyInPage(page, { type: 'insertRows', sheet: 0, at: 0, count: 1 });
      await expect.poll(async () => (await arrows()).map((a) => `${a.from.r0},${a.from.c0}>${a.to.row},${a.to.col}`).sort()).toEqual(['0,1>1,2', '1,0>1,2', '2,0>1,2']);
      await openRibbonGroup(page, 'Formula Auditing');
      await toolbar(page).getByRole('button', { name: 'Remove Arrows', exact: true }).click();
      await expect.poll(async () => (await arrows()).length).toBe(0);
      await openRibbonGroup(page, 'Formula Auditing');
      await expect.poll(() => toolbar(page).getByRole('button', { name: 'Remove Arrows', exact: true }).isDisabled()).toBe(true);
      await page.keyboard.press('Escape');
      // Show Formulas (Ctrl+`) paints the formula text instead of the value, and again the value.
      await expect.poll(() => textAt(page, '1,2')).toBe('5');
      await clickCell(page, 4, 4);
      await page.keyboard.press('Control+Backquote');
      await expect.poll(() => textAt(page, '1,2')).toBe('=A2+A3+Other!B1');
      await openRibbonGroup(page, 'Formula Auditing');
      await toolbar(page).getByRole('button', { name: 'Show Formulas' }).click();
      await expect.poll(() => textAt(page, '1,2')).toBe('5');
    });
  });
});

describe('Insert Function and the formula options', () => {
  it('searches a function, starts a formula with it, and keeps a search inside its category', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await clickCell(page, 1, 1);
      await page.keyboard.press('Shift+F3');
      const dialog = page.getByTestId('insert-function');
      await dialog.getByRole('textbox', { name: 'Search for a function' }).fill('sumi');
      await expect.poll(() => dialog.getByRole('listbox', { name: 'Select a function' }).getByRole('option').allTextContents()).toEqual(['SUMIF', 'SUMIFS']);
      expect(await dialog.getByRole('option', { name: 'SUMIF', exact: true }).getAttribute('aria-selected')).toBe('true');
      await dialog.getByRole('option', { name: 'SUMIFS' }).click();
      await expect.poll(() => dialog.getByTestId('function-help').textContent()).toContain('SUMIFS(');
      await dialog.getByRole('combobox', { name: 'Or select a category' }).selectOption({ label: 'Text' });
      await expect.poll(() => dialog.getByText('No function matches.').isVisible()).toBe(true);
      await dialog.getByRole('combobox', { name: 'Or select a category' }).selectOption({ label: 'Math & Trig' });
      await dialog.getByRole('option', { name: 'SUMIF', exact: true }).dblclick();
      await expect.poll(() => dialog.count()).toBe(0);
      await expect.poll(() => page.getByTestId('formula-bar-input').inputValue()).toBe('=SUMIF()');
      await page.keyboard.type('A1:A3,">0"');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '1,1')).toBe('0');
    });
  });

  it('sets manual calculation and R1C1 references, and keeps the error-checking rules in the page', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await tab(page, 'Formulas').click();
      await openRibbonGroup(page, 'Calculation');
      await toolbar(page).getByRole('button', { name: 'Calculation Options' }).click();
      await page.getByRole('menuitem', { name: 'Error Checking Options…' }).click();
      const dialog = page.getByTestId('formula-options');
      expect(await dialog.getByRole('radio', { name: 'Automatic', exact: true }).isChecked()).toBe(true);
      await dialog.getByRole('radio', { name: 'Manual' }).check();
      await dialog.getByRole('checkbox', { name: 'R1C1 reference style' }).check();
      const errorChecking = dialog.getByRole('group', { name: 'Error checking' });
      await errorChecking.getByRole('checkbox', { name: 'Unlocked cells containing formulas' }).uncheck();
      // The rules wait on background checking.
      await errorChecking.getByRole('checkbox', { name: 'Enable background error checking' }).uncheck();
      expect(await errorChecking.getByRole('checkbox', { name: 'Numbers formatted as text or preceded by an apostrophe' }).isDisabled()).toBe(true);
      await errorChecking.getByRole('checkbox', { name: 'Enable background error checking' }).check();
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      const info = (await host.dispatch({ type: 'info' })) as { ok: { info: { calc: { options: { mode: string; r1c1: boolean } } } } };
      expect(info.ok.info.calc.options).toMatchObject({ mode: 'manual', r1c1: true });
      expect(JSON.parse((await page.evaluate(() => localStorage.getItem('velmora.norva.errorChecking'))) ?? 'null')).toEqual({
        background: true,
        rules: ['errorValue', 'inconsistentFormula', 'numberAsText'],
      });
      await openRibbonGroup(page, 'Calculation');
      await toolbar(page).getByRole('button', { name: 'Calculation Options' }).click();
      expect(await page.getByRole('menuitemradio', { name: 'Manual' }).getAttribute('aria-checked')).toBe('true');
    });
  });
});

describe('notes in the page', () => {
  it('marks a note and shows it, as text, while the pointer rests on its cell', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const runs = [{ text: 'Ada:', font: { bold: true } }, { text: '\n<b>check</b> this' }];
      expect(await applyInPage(page, { type: 'setNote', sheet: 0, row: 1, col: 1, text: runs, author: 'Ada' })).toBe(true);
      await expect.poll(async () => (await page.evaluate(() => window.__norvaPaint?.marks ?? [])) as unknown[]).toEqual([{ row: 1, col: 1, kind: 'note' }]);
      const grid = page.getByTestId('grid');
      const note = page.getByTestId('note-box');
      await grid.hover({ position: { x: ROW_HEADER + COL_PX * 1.5, y: COL_HEADER + ROW_PX * 1.5 } });
      await expect.poll(() => note.textContent()).toBe('Ada:\n<b>check</b> this');
      // The file's text stays text: no element comes from it, and the author's run is bold.
      expect(await note.locator('b').count()).toBe(0);
      expect(await note.locator('span').first().evaluate((el) => getComputedStyle(el).fontWeight)).toBe('700');
      // Beside the cell, not over it.
      const box = await note.boundingBox();
      const cells = await grid.boundingBox();
      expect(box!.x).toBeGreaterThan(cells!.x + ROW_HEADER + COL_PX * 2);
      await grid.hover({ position: { x: ROW_HEADER + COL_PX * 4.5, y: COL_HEADER + ROW_PX * 6.5 } });
      await expect.poll(() => note.count()).toBe(0);
    });
  });
});
