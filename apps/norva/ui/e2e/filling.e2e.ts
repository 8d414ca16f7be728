import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';
import { applyInPage, paintedTexts, setInput, settled } from './painted';
import { clickCell, COL_HEADER, COL_PX, ready, ROW_HEADER, ROW_PX, TOUCH_SCREEN } from './gridInput';

const pages = usePageServer();

/** A cell's middle, or its lower right corner, in page coordinates (default grid, nothing scrolled). */
async function cellPoint(page: Page, row: number, col: number, corner = false): Promise<{ x: number; y: number }> {
  const bounds = (await page.getByTestId('grid').boundingBox())!;
  const [dx, dy] = corner ? [COL_PX, ROW_PX] : [COL_PX / 2, ROW_PX / 2];
  return { x: bounds.x + ROW_HEADER + col * COL_PX + dx, y: bounds.y + COL_HEADER + row * ROW_PX + dy };
}

async function typeInto(page: Page, row: number, col: number, text: string): Promise<void> {
  await clickCell(page, row, col);
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

/** The texts painted down one column, from row 0. */
async function column(page: Page, col: number, rows: number): Promise<(string | undefined)[]> {
  const texts = await paintedTexts(page);
  return Array.from({ length: rows }, (_, row) => texts[`${row},${col}`]);
}

/** The stored inputs and styles of a block of cells, straight from the core. */
async function stored(host: PageHost, r1: number, c1: number): Promise<Record<string, { input: string; style: number }>> {
  const reply = (await host.dispatch({ type: 'snapshot', sheet: 0, r0: 0, c0: 0, r1, c1 })).ok as { snapshot: { cells: { row: number; col: number; input: string; style?: number }[] } };
  return Object.fromEntries(reply.snapshot.cells.map((cell) => [`${cell.row},${cell.col}`, { input: cell.input, style: cell.style ?? 0 }]));
}

describe('filling with the handle and the keys', () => {
  it('drags the fill handle from 1, 2 down to row 10 with the tip, fills down with Ctrl+D and to the data with a double click', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await typeInto(page, 0, 0, '1');
      await typeInto(page, 1, 0, '2');
      await clickCell(page, 0, 0);
      await clickCell(page, 1, 0, ['Shift']);
      const handle = await cellPoint(page, 1, 0, true);
      await page.mouse.move(handle.x, handle.y);
      expect(await page.getByTestId('grid').evaluate((element) => (element as HTMLElement).style.cursor)).toBe('crosshair');
      await page.mouse.down();
      const target = await cellPoint(page, 9, 0);
      await page.mouse.move(target.x, target.y, { steps: 8 });
      await expect.poll(() => page.getByTestId('fill-tip').textContent()).toBe('10');
      // The dashed line goes round the selection and its extension together.
      await expect.poll(() => page.evaluate(() => window.__norvaPaint?.fillExtension)).toEqual({ r0: 0, c0: 0, r1: 9, c1: 0 });
      await page.mouse.up();
      await expect.poll(() => column(page, 0, 11)).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', undefined]);
      expect(await page.evaluate(() => window.__norvaPaint?.fillExtension)).toBeNull();
      expect(await page.getByTestId('cell-address').inputValue()).toBe('A1:A10');

      // Ctrl+D copies the first row of the selection down, formulas following.
      await typeInto(page, 0, 1, '=A1*2');
      await clickCell(page, 0, 1);
      await clickCell(page, 9, 1, ['Shift']);
      await page.keyboard.press('Control+d');
      await expect.poll(() => column(page, 1, 10)).toEqual(['2', '4', '6', '8', '10', '12', '14', '16', '18', '20']);

      // A double click on the handle fills down as far as the data beside it goes.
      await typeInto(page, 0, 2, '=A1+100');
      await clickCell(page, 0, 2);
      const corner = await cellPoint(page, 0, 2, true);
      await page.mouse.dblclick(corner.x, corner.y);
      await expect.poll(() => column(page, 2, 11)).toEqual(['101', '102', '103', '104', '105', '106', '107', '108', '109', '110', undefined]);

      // One undo takes the whole fill back.
      await page.keyboard.press('Control+z');
      await expect.poll(() => column(page, 2, 3)).toEqual(['101', undefined, undefined]);
    });
  });

  it('opens the fill menu from a tap on the touch fill handle and copies the cell down', async () => {
    await pages.run(
      async ({ page }) => {
        await ready(page);
        expect(await applyInPage(page, setInput(0, 1, 1, 'seven'))).toBe(true);
        const b2 = await cellPoint(page, 1, 1);
        await page.touchscreen.tap(b2.x, b2.y);
        const handle = page.getByTestId('fill-handle-touch');
        await expect.poll(() => handle.count()).toBe(1);
        await handle.tap();
        const menu = page.getByRole('menu', { name: 'Fill' });
        await expect.poll(() => menu.getByRole('menuitem').allTextContents()).toEqual(['Fill down', 'Fill right', 'Fill series', 'Copy cells']);
        await menu.getByRole('menuitem', { name: 'Copy cells' }).tap();
        await expect.poll(() => column(page, 1, 4)).toEqual([undefined, 'seven', 'seven', undefined]);
      },
      undefined,
      undefined,
      TOUCH_SCREEN,
    );
  });
});

describe('pasting through the core', () => {
  it('pastes values only and transposed from the Paste Special dialog', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await typeInto(page, 0, 0, '1');
      await typeInto(page, 1, 0, '2');
      await typeInto(page, 2, 0, '=A1+A2');
      await clickCell(page, 0, 0);
      await clickCell(page, 2, 0, ['Shift']);
      await page.keyboard.press('Control+c');

      await clickCell(page, 0, 2);
      await page.keyboard.press('Control+Alt+v');
      const dialog = page.getByRole('dialog', { name: 'Paste Special' });
      await dialog.getByRole('radio', { name: 'Values', exact: true }).check();
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page, 2, 3)).toEqual(['1', '2', '3']);
      expect((await stored(host, 2, 2))['2,2'].input).toBe('3');

      await clickCell(page, 4, 0);
      await page.keyboard.press('Control+Alt+v');
      await dialog.getByRole('checkbox', { name: 'Transpose' }).check();
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => {
        const texts = await paintedTexts(page);
        return [texts['4,0'], texts['4,1'], texts['4,2'], texts['5,0']];
      }).toEqual(['1', '2', '3', undefined]);
      expect((await stored(host, 4, 2))['4,2'].input).toBe('=A5+B5');

      // Ctrl+Shift+V pastes values only too.
      await clickCell(page, 0, 5);
      await page.keyboard.press('Control+Shift+v');
      await expect.poll(() => column(page, 5, 3)).toEqual(['1', '2', '3']);
      expect((await stored(host, 2, 5))['2,5'].input).toBe('3');
    });
  });

  it('cuts a cell and pastes it elsewhere: a formula pointing at it follows, its old place is emptied', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await typeInto(page, 0, 0, '5');
      await typeInto(page, 0, 1, '=A1*2');
      await clickCell(page, 0, 0);
      await page.keyboard.press('Control+x');
      await clickCell(page, 3, 3);
      await page.keyboard.press('Control+v');
      await expect.poll(async () => (await paintedTexts(page))['3,3']).toBe('5');
      const cells = await stored(host, 4, 4);
      expect(cells['0,1'].input).toBe('=D4*2');
      expect(cells['0,0']?.input ?? '').toBe('');
      expect((await paintedTexts(page))['0,1']).toBe('10');
    });
  });

  it('paints formats with the format painter: once with a click, until Escape after a double click', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      await typeInto(page, 0, 0, 'bold');
      await clickCell(page, 0, 0);
      await page.keyboard.press('Control+b');
      await expect.poll(async () => (await stored(host, 0, 0))['0,0'].style).not.toBe(0);
      const bold = (await stored(host, 0, 0))['0,0'].style;
      await typeInto(page, 2, 2, 'plain');

      const painter = page.getByRole('button', { name: 'Format Painter' });
      await clickCell(page, 0, 0);
      await painter.click();
      await expect.poll(() => painter.getAttribute('aria-pressed')).toBe('true');
      await clickCell(page, 2, 2);
      await expect.poll(async () => (await stored(host, 2, 2))['2,2'].style).toBe(bold);
      expect((await stored(host, 2, 2))['2,2'].input).toBe('plain');
      await expect.poll(() => painter.getAttribute('aria-pressed')).toBe('false');
      await clickCell(page, 3, 3);
      await settled(page);
      expect((await stored(host, 3, 3))['3,3']).toBeUndefined();

      await clickCell(page, 0, 0);
      await painter.dblclick();
      await expect.poll(() => painter.getAttribute('aria-pressed')).toBe('true');
      for (const row of [4, 5]) await clickCell(page, row, 0);
      await expect.poll(async () => {
        const cells = await stored(host, 5, 0);
        return [cells['4,0']?.style, cells['5,0']?.style];
      }).toEqual([bold, bold]);
      expect(await painter.getAttribute('aria-pressed')).toBe('true');
      await page.keyboard.press('Escape');
      await expect.poll(() => painter.getAttribute('aria-pressed')).toBe('false');
    });
  });
});

describe('validation on commit', () => {
  it('refuses an entry that breaks a stop rule; Retry edits it again, Cancel drops it', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const validation = {
        ranges: [{ r0: 0, c0: 0, r1: 9, c1: 0 }],
        kind: { type: 'whole', op: 'between', f1: '1', f2: '9' },
        allowBlank: true,
        showDropdown: false,
        showInput: false,
        showError: true,
        errorTitle: 'Whole numbers',
        errorMessage: 'Type a number from 1 to 9.',
      };
      expect(await applyInPage(page, { type: 'setValidation', sheet: 0, validation })).toBe(true);
      await typeInto(page, 0, 0, '12');
      const alert = page.getByRole('dialog', { name: 'Whole numbers' });
      await expect.poll(() => alert.isVisible()).toBe(true);
      expect(await alert.textContent()).toContain('Type a number from 1 to 9.');
      expect(await alert.getByRole('button').allTextContents()).toEqual(['Retry', 'Cancel']);
      expect((await stored(host, 0, 0))['0,0']).toBeUndefined();

      await alert.getByRole('button', { name: 'Retry' }).click();
      const editor = page.getByTestId('cell-editor');
      await expect.poll(() => editor.inputValue()).toBe('12');
      await page.keyboard.type('5');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await paintedTexts(page))['0,0']).toBe('5');

      await typeInto(page, 0, 0, '40');
      await expect.poll(() => alert.isVisible()).toBe(true);
      await alert.getByRole('button', { name: 'Cancel' }).click();
      await expect.poll(() => editor.count()).toBe(0);
      expect((await stored(host, 0, 0))['0,0'].input).toBe('5');
      expect((await paintedTexts(page))['0,0']).toBe('5');
    });
  });
});
