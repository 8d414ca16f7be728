import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage, painted, paintedTexts, setInput, settled } from './painted';
import { clickCell, COL_HEADER, COL_PX, ready, ROW_HEADER, ROW_PX, TOUCH_SCREEN } from './gridInput';

const pages = usePageServer();

const address = (page: Page) => page.getByTestId('cell-address').inputValue();
const editorText = (page: Page) => page.getByTestId('cell-editor').inputValue();
const textAt = async (page: Page, cell: string) => (await paintedTexts(page))[cell];

describe('typing into cells', () => {
  it('commits typed numbers and formulas, moves with Enter and Tab, completes functions and undoes', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await clickCell(page, 1, 1);
      expect(await address(page)).toBe('B2');
      await page.keyboard.type('12');
      expect(await editorText(page)).toBe('12');
      await page.keyboard.press('Enter');
      await expect.poll(() => address(page)).toBe('B3');
      await expect.poll(() => textAt(page, '1,1')).toBe('12');

      await page.keyboard.type('=B2*2');
      await page.keyboard.press('Tab');
      await expect.poll(() => address(page)).toBe('C3');
      await expect.poll(() => textAt(page, '2,1')).toBe('24');

      // =SU offers the SU… functions, the most recently used one highlighted; Tab takes it with its parenthesis.
      await page.keyboard.type('=SU');
      const list = page.getByTestId('function-list');
      await expect.poll(() => list.isVisible()).toBe(true);
      const labels = await list.locator('[role=option] > span:first-child').allTextContents();
      expect(labels.slice(0, 5)).toEqual(['SUBSTITUTE', 'SUBTOTAL', 'SUM', 'SUMIF', 'SUMIFS']);
      expect(await list.getByRole('option', { selected: true }).locator('span').first().textContent()).toBe('SUM');
      await page.keyboard.press('Tab');
      expect(await editorText(page)).toBe('=SUM(');
      await expect.poll(() => page.getByTestId('signature-tip').textContent()).toBe('SUM(number1, [number2], ...)');
      await page.keyboard.type('B2:B3)');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '2,2')).toBe('36');

      // F2 edits the cell's own text with the caret at its end.
      await clickCell(page, 1, 1);
      await page.keyboard.press('F2');
      expect(await editorText(page)).toBe('12');
      await page.keyboard.type('3');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '1,1')).toBe('123');
      await expect.poll(() => textAt(page, '2,1')).toBe('246');

      // Undo takes the last commit back, dependents and all; Delete clears.
      await page.keyboard.press('Control+z');
      await expect.poll(() => textAt(page, '1,1')).toBe('12');
      await expect.poll(() => textAt(page, '2,1')).toBe('24');
      await clickCell(page, 2, 2);
      await page.keyboard.press('Delete');
      await expect.poll(() => textAt(page, '2,2')).toBeUndefined();
    });
  });

  it('points at cells with the arrow keys and the mouse, and keeps a broken formula open with its message', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      await clickCell(page, 0, 0);
      await page.keyboard.type('5');
      await page.keyboard.press('Enter');
      await clickCell(page, 2, 3);
      await page.keyboard.type('=SUM(');
      await page.keyboard.press('ArrowLeft');
      expect(await editorText(page)).toBe('=SUM(C3');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('Shift+ArrowUp');
      expect(await editorText(page)).toBe('=SUM(B2:B3');
      // The pointed range is framed on the grid in the reference's colour, dashed while pointing.
      const frame = await painted(page);
      expect(frame.edit).toEqual({ row: 2, col: 3, text: '=SUM(B2:B3' });
      expect(frame.refs).toEqual([{ range: { r0: 1, c0: 1, r1: 2, c1: 1 }, color: '#2a62d6', dashed: true }]);
      await page.keyboard.type(')+');
      await clickCell(page, 0, 0);
      expect(await editorText(page)).toBe('=SUM(B2:B3)+A1');
      await page.keyboard.type('*');
      await page.keyboard.press('Enter');
      const error = page.getByTestId('formula-error');
      await expect.poll(() => error.textContent()).toBe('Unexpected end of formula – fix or press Esc to discard');
      expect(await address(page)).toBe('D3');
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '2,3')).toBe('5');
      // F4 turns the reference at the caret absolute.
      await clickCell(page, 2, 3);
      await page.keyboard.press('F2');
      await page.keyboard.press('F4');
      expect(await editorText(page)).toBe('=SUM(B2:B3)+$A$1');
      await page.keyboard.press('Escape');
      await settled(page);
      expect(await page.getByTestId('cell-editor').count()).toBe(0);
    });
  });

  it('goes to the place typed in the name box and names the selection with a new name', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const box = page.getByTestId('cell-address');
      await box.click();
      await box.fill('C5');
      await box.press('Enter');
      await expect.poll(() => address(page)).toBe('C5');
      expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-norva-grid'))).toBe(true);
      await page.keyboard.type('7');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '4,2')).toBe('7');

      await box.click();
      await box.fill('B2:C3');
      await box.press('Enter');
      await box.click();
      await box.fill('R2C3');
      await box.press('Enter');
      await expect.poll(() => page.getByTestId('name-box').getByRole('alert').textContent()).toBe(
        "A name can't look like a cell reference (such as A1 or R1C1).",
      );
      await box.fill('Sales');
      await box.press('Enter');
      await expect.poll(() => address(page)).toBe('Sales');
      await clickCell(page, 5, 0);
      await page.keyboard.type('=SUM(Sal');
      await expect.poll(() => page.getByTestId('function-list').locator('[role=option] > span:first-child').allTextContents()).toEqual(['Sales']);
    });
  });
});

describe('copy, cut and paste on the grid', () => {
  it('copies A1:B2 and pastes it twice by twice over D1:G4, formulas following', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      for (const [row, col, text] of [
        [0, 0, '1'],
        [0, 1, '=A1*10'],
        [1, 0, 'two'],
        [1, 1, 'x'],
      ] as const) {
        await clickCell(page, row, col);
        await page.keyboard.type(text);
        await page.keyboard.press('Enter');
      }
      await expect.poll(() => textAt(page, '1,1')).toBe('x');
      await clickCell(page, 0, 0);
      await clickCell(page, 1, 1, ['Shift']);
      await page.keyboard.press('Control+c');
      await expect.poll(async () => (await painted(page)).clip).toEqual({ range: { r0: 0, c0: 0, r1: 1, c1: 1 }, cut: false });
      await clickCell(page, 0, 3);
      await clickCell(page, 3, 6, ['Shift']);
      await page.keyboard.press('Control+v');
      await expect.poll(() => textAt(page, '3,6')).toBe('x');
      const texts = await paintedTexts(page);
      expect([texts['0,3'], texts['0,4'], texts['1,3'], texts['0,5'], texts['0,6'], texts['2,4'], texts['3,5']]).toEqual(['1', '10', 'two', '1', '10', '10', 'two']);
      expect(await address(page)).toBe('D1:G4');
      // One undo takes the whole paste back.
      await page.keyboard.press('Control+z');
      await expect.poll(() => textAt(page, '3,6')).toBeUndefined();
      expect((await paintedTexts(page))['0,1']).toBe('10');
    });
  });

  it('cuts 5,000 rows chosen in the name box and pastes them elsewhere: every value arrives', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const commands = Array.from({ length: 5_000 }, (_, row) => ({ type: 'setInput', sheet: 0, row, col: 0, input: String(row + 1) }));
      expect(await page.evaluate((body) => window.__norvaApply!({ type: 'compound', commands: body } as { type: string }), commands)).toBe(true);
      const box = page.getByTestId('cell-address');
      await box.fill('A1:A5000');
      await box.press('Enter');
      await page.keyboard.press('Control+x');
      await expect.poll(async () => (await painted(page)).clip?.cut).toBe(true);
      await box.fill('C1');
      await box.press('Enter');
      await page.keyboard.press('Control+v');
      await expect.poll(() => textAt(page, '0,2')).toBe('1');
      const snapshot = (await host.dispatch({ type: 'snapshot', sheet: 0, r0: 0, c0: 0, r1: 5_100, c1: 3 })).ok as { snapshot: { cells: { row: number; col: number; input: string }[] } };
      const cells = snapshot.snapshot.cells.filter((cell) => cell.input !== '');
      expect(cells.every((cell) => cell.col === 2 && cell.input === String(cell.row + 1))).toBe(true);
      expect(cells).toHaveLength(5_000);
      // Scrolling down shows the far end of the moved rows.
      await box.fill('C5000');
      await box.press('Enter');
      await expect.poll(() => textAt(page, '4999,2')).toBe('5000');
      expect((await paintedTexts(page))['4999,0']).toBeUndefined();
    });
  });
});

describe('pasting text from another program', () => {
  it('lands a text that fits, and says at once why a text past one paste\'s cells or length does not', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const pasteAt = async (row: number, col: number, text: string) => {
        await host.otherProgramCopies(text);
        await clickCell(page, row, col);
        await page.keyboard.press('Control+v');
      };
      await pasteAt(1, 1, 'Qty\tNote\n3\t"say ""hi"""');
      await expect.poll(() => textAt(page, '2,2')).toBe('say "hi"');
      expect([await textAt(page, '1,1'), await textAt(page, '2,1')]).toEqual(['Qty', '3']);

      // 4,097 lines of 1,024 fields: 4,195,328 cells, past the 4,194,304 one paste takes; then
      // 17 MB, past what the shell hands the page.
      for (const text of [`${'\t'.repeat(1023)}x\n`.repeat(4097), 'y'.repeat(17 * 1024 * 1024)]) {
        await pasteAt(6, 0, text);
        await expect.poll(() => page.getByRole('alert').last().textContent()).toContain('The text on the clipboard is too long to paste.');
        expect(await textAt(page, '6,0')).toBeUndefined();
        await page.getByRole('alert').last().getByRole('button').first().click();
      }
    });
  });
});

describe('formulas across sheets and in R1C1', () => {
  it('points at a cell of another sheet while editing, and stores the formula on its own sheet', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await page.evaluate(() => window.__norvaApply!({ type: 'addSheet', name: 'Data', index: 1 } as { type: string }))).toBe(true);
      const tab = (name: string) => page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab', { name });
      await tab('Data').click();
      await clickCell(page, 2, 1);
      await page.keyboard.type('7');
      await page.keyboard.press('Enter');
      await tab('Sheet1').click();
      await expect.poll(() => tab('Sheet1').getAttribute('aria-selected')).toBe('true');
      await clickCell(page, 1, 1);
      await page.keyboard.type('=');
      await tab('Data').click();
      await expect.poll(() => tab('Data').getAttribute('aria-selected')).toBe('true');
      await clickCell(page, 2, 1);
      expect(await page.getByTestId('formula-bar-input').inputValue()).toBe('=Data!B3');
      await page.keyboard.type('*2');
      await page.keyboard.press('Enter');
      await expect.poll(() => tab('Sheet1').getAttribute('aria-selected')).toBe('true');
      await expect.poll(() => textAt(page, '1,1')).toBe('14');
      expect(await address(page)).toBe('B3');
    });
  });

  it('shows and takes formulas in R1C1 form when that option is on', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const options = { mode: 'automatic', fullCalcOnLoad: true, r1c1: true };
      expect(await page.evaluate((o) => window.__norvaApply!({ type: 'setCalcOptions', options: o } as { type: string }), options)).toBe(true);
      await clickCell(page, 0, 1);
      expect(await address(page)).toBe('R1C2');
      await page.keyboard.type('4');
      await page.keyboard.press('Enter');
      await page.keyboard.type('=R[-1]C*2');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '1,1')).toBe('8');
      await clickCell(page, 1, 1);
      expect(await page.getByTestId('formula-bar-input').inputValue()).toBe('=R[-1]C*2');
      await page.keyboard.type('=R[-5]C');
      await page.keyboard.press('Enter');
      await expect.poll(() => page.getByTestId('formula-error').textContent()).toBe('Reference leaves the sheet – fix or press Esc to discard');
      await page.keyboard.press('Escape');
      await settled(page);
      expect((await paintedTexts(page))['1,1']).toBe('8');
    });
  });
});

describe('resizing lines on the headers', () => {
  it('drags a column edge to a new width and a row edge to a new height; a double click fits the column', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const grid = page.getByTestId('grid');
      const bounds = (await grid.boundingBox())!;
      const edgeX = bounds.x + ROW_HEADER + 2 * COL_PX - 2;
      await page.mouse.move(edgeX, bounds.y + 10);
      expect(await grid.evaluate((element) => (element as HTMLElement).style.cursor)).toBe('col-resize');
      await page.mouse.down();
      await page.mouse.move(edgeX + 40, bounds.y + 10, { steps: 4 });
      expect(await page.getByTestId('resize-guide').count()).toBe(1);
      await page.mouse.up();
      const cols = async () => ((await host.dispatch({ type: 'snapshot', sheet: 0, r0: 0, c0: 0, r1: 0, c1: 3 })).ok as { snapshot: { cols: { col: number; width?: number }[] } }).snapshot.cols;
      await expect.poll(async () => (await cols()).map((col) => [col.col, col.width])).toEqual([[1, 14.14]]);

      const edgeY = bounds.y + COL_HEADER + 3 * ROW_PX - 1;
      await page.mouse.move(bounds.x + 20, edgeY);
      await page.mouse.down();
      await page.mouse.move(bounds.x + 20, edgeY + 20, { steps: 4 });
      await page.mouse.up();
      const rows = async () => ((await host.dispatch({ type: 'snapshot', sheet: 0, r0: 0, c0: 0, r1: 5, c1: 0 })).ok as { snapshot: { rows: { row: number; height?: number }[] } }).snapshot.rows;
      await expect.poll(async () => (await rows()).map((row) => [row.row, row.height])).toEqual([[2, 30]]);

      await clickCell(page, 0, 0);
      await page.keyboard.type('a rather long text for one column');
      await page.keyboard.press('Enter');
      await expect.poll(() => textAt(page, '0,0')).toBe('a rather long text for one column');
      await page.mouse.dblclick(bounds.x + ROW_HEADER + COL_PX - 1, bounds.y + 10);
      await expect.poll(async () => (await cols()).find((col) => col.col === 0)?.width ?? 0).toBeGreaterThan(20);
    });
  });
});

describe('split bars', () => {
  it('moves a split bar by dragging it and removes it when dropped at the edge of the view', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await page.evaluate(() => window.__norvaApply!({ type: 'setSheetView', sheet: 0, patch: { splitX: 3000, splitY: 1500 } } as { type: string }))).toBe(true);
      const cells = page.getByTestId('grid-cells');
      await expect.poll(() => cells.getAttribute('data-split')).toBe('200,100');
      const bounds = (await page.getByTestId('grid').boundingBox())!;
      await page.mouse.move(bounds.x + ROW_HEADER + 200, bounds.y + COL_HEADER + 300);
      await page.mouse.down();
      await page.mouse.move(bounds.x + ROW_HEADER + 300, bounds.y + COL_HEADER + 300, { steps: 3 });
      await page.mouse.up();
      await expect.poll(() => cells.getAttribute('data-split')).toBe('300,100');
      await page.mouse.move(bounds.x + ROW_HEADER + 500, bounds.y + COL_HEADER + 100);
      await page.mouse.down();
      await page.mouse.move(bounds.x + ROW_HEADER + 500, bounds.y + COL_HEADER + 4, { steps: 3 });
      await page.mouse.up();
      await expect.poll(() => cells.getAttribute('data-split')).toBe('300,0');
      await page.mouse.dblclick(bounds.x + ROW_HEADER + 300, bounds.y + COL_HEADER + 200);
      await expect.poll(() => cells.getAttribute('data-split')).toBe('0,0');
    });
  });

  it('wheels the upper pane on its own; the wheel over the lower pane scrolls the sheet', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      for (let row = 0; row < 12; row++) await applyInPage(page, setInput(0, row, 4, `r${row}`));
      expect(await page.evaluate(() => window.__norvaApply!({ type: 'setSheetView', sheet: 0, patch: { splitX: 3000, splitY: 1500 } } as { type: string }))).toBe(true);
      await expect.poll(() => page.getByTestId('grid-cells').getAttribute('data-split')).toBe('200,100');
      // Rows shown in the upper right pane (the 100 px above the split) in column E.
      const upper = async () => (await painted(page)).texts.filter((t) => t.col === 4 && t.y < 100).map((t) => t.text);
      await expect.poll(upper).toEqual(['r0', 'r1', 'r2', 'r3', 'r4']);
      const bounds = (await page.getByTestId('grid').boundingBox())!;
      await page.mouse.move(bounds.x + ROW_HEADER + 300, bounds.y + COL_HEADER + 50);
      await page.mouse.wheel(0, 100);
      await expect.poll(upper).toEqual(['r5', 'r6', 'r7', 'r8', 'r9']);
      expect(await page.getByTestId('grid').evaluate((element) => element.scrollTop)).toBe(0);
      await page.mouse.move(bounds.x + ROW_HEADER + 300, bounds.y + COL_HEADER + 300);
      await page.mouse.wheel(0, 100);
      await expect.poll(() => page.getByTestId('grid').evaluate((element) => element.scrollTop)).toBeGreaterThan(0);
      expect(await upper()).toEqual(['r5', 'r6', 'r7', 'r8', 'r9']);
    });
  });
});

describe('dragging past the edge of the view', () => {
  it('scrolls while a selection drag rests at the bottom edge and keeps extending the range', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const grid = page.getByTestId('grid');
      const bounds = (await grid.boundingBox())!;
      await page.mouse.move(bounds.x + ROW_HEADER + COL_PX / 2, bounds.y + COL_HEADER + ROW_PX * 1.5);
      await page.mouse.down();
      await page.mouse.move(bounds.x + ROW_HEADER + COL_PX / 2, bounds.y + bounds.height - 6, { steps: 6 });
      const lastRow = async () => Number(/^A2:A(\d+)$/.exec(await address(page))?.[1] ?? 0);
      const visibleRows = Math.floor(bounds.height / ROW_PX);
      await expect.poll(lastRow, { timeout: 10_000 }).toBeGreaterThan(visibleRows + 20);
      // Back inside the view the scrolling stops; the release keeps the range.
      await page.mouse.move(bounds.x + ROW_HEADER + COL_PX / 2, bounds.y + bounds.height / 2, { steps: 2 });
      const scrolled = await grid.evaluate((element) => element.scrollTop);
      await page.waitForTimeout(300);
      expect(await grid.evaluate((element) => element.scrollTop)).toBe(scrolled);
      await page.mouse.up();
      expect(scrolled).toBeGreaterThan(20 * ROW_PX);
      expect(await lastRow()).toBeGreaterThan(visibleRows);
    });
  });
});

describe('editing by touch', () => {
  it('taps to select and to edit, builds a formula with the formula keys and reference mode, and confirms it', async () => {
    await pages.run(
      async ({ page }) => {
        await ready(page);
        const grid = page.getByTestId('grid');
        const bounds = (await grid.boundingBox())!;
        const tap = (row: number, col: number) => page.touchscreen.tap(bounds.x + ROW_HEADER + col * COL_PX + COL_PX / 2, bounds.y + COL_HEADER + row * ROW_PX + ROW_PX / 2);
        await tap(0, 0);
        await tap(0, 0);
        await expect.poll(() => page.getByTestId('cell-editor').count()).toBe(1);
        await page.keyboard.type('4');
        const keys = page.getByRole('toolbar', { name: 'Formula keys' });
        await keys.getByRole('button', { name: 'Confirm the entry' }).tap();
        await expect.poll(() => textAt(page, '0,0')).toBe('4');
        expect(await address(page)).toBe('A2');
        // The selection handles show in touch mode; the formula bar opens to four lines and back.
        expect(await page.getByTestId('selection-handle-end').count()).toBe(1);
        const ring = () => page.getByTestId('selection-handle-end').evaluate((element) => getComputedStyle(element).boxShadow);
        expect(await ring()).toContain('rgb(33, 115, 70)');
        expect((await page.getByTestId('selection-handle-end').boundingBox())?.width).toBe(24);
        await page.getByRole('button', { name: 'Show more lines' }).tap();
        await expect.poll(async () => (await page.getByTestId('formula-bar-input').boundingBox())?.height).toBe(104);
        await page.getByRole('button', { name: 'Show one line' }).tap();

        await tap(2, 1);
        await tap(2, 1);
        await keys.getByRole('button', { name: '=', exact: true }).tap();
        await keys.getByRole('button', { name: 'Reference mode: tap cells to insert their reference' }).tap();
        expect(await keys.getByRole('button', { name: 'Reference mode: tap cells to insert their reference' }).getAttribute('aria-pressed')).toBe('true');
        await tap(0, 0);
        await keys.getByRole('button', { name: '*', exact: true }).tap();
        await tap(0, 0);
        expect(await editorText(page)).toBe('=A1*A1');
        expect(await page.getByTestId('selection-handle-end').getAttribute('data-ref-mode')).toBe('');
        expect(await ring()).toContain('rgb(26, 115, 232)');
        await keys.getByRole('button', { name: 'Caret one part to the left' }).tap();
        await keys.getByRole('button', { name: 'Confirm the entry' }).tap();
        await expect.poll(() => textAt(page, '2,1')).toBe('16');
        expect(await page.getByRole('toolbar', { name: 'Formula keys' }).count()).toBe(0);
      },
      undefined,
      undefined,
      TOUCH_SCREEN,
    );
  });

  it('resizes a column and a row by a finger on their edges and fits a column on a double tap of its edge, not on two taps apart', async () => {
    await pages.run(
      async ({ page, host }) => {
        await ready(page);
        const bounds = (await page.getByTestId('grid').boundingBox())!;
        const cdp = await page.context().newCDPSession(page);
        const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', x: number, y: number) =>
          cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
        const drag = async (x: number, y: number, dx: number, dy: number) => {
          await touch('touchStart', x, y);
          for (const part of [0.25, 0.5, 0.75, 1]) await touch('touchMove', x + dx * part, y + dy * part);
          await touch('touchEnd', x + dx, y + dy);
        };
        const tapAt = async (x: number, y: number) => {
          await touch('touchStart', x, y);
          await touch('touchEnd', x, y);
        };
        const snapshot = async (r1: number, c1: number) =>
          ((await host.dispatch({ type: 'snapshot', sheet: 0, r0: 0, c0: 0, r1, c1 })).ok as { snapshot: { cols: { col: number; width?: number }[]; rows: { row: number; height?: number }[] } }).snapshot;
        // 8 px left of the B|C boundary is within a finger's reach of the edge, not of a mouse's.
        const edgeBC = bounds.x + ROW_HEADER + 2 * COL_PX - 8;
        await drag(edgeBC, bounds.y + 10, 40, 0);
        await expect.poll(async () => (await snapshot(0, 3)).cols.map((col) => [col.col, col.width])).toEqual([[1, 14.14]]);
        const edgeRow3 = bounds.y + COL_HEADER + 3 * ROW_PX - 4;
        await drag(bounds.x + 20, edgeRow3, 0, 20);
        await expect.poll(async () => (await snapshot(5, 0)).rows.map((row) => [row.row, row.height])).toEqual([[2, 30]]);
        // A tap on a header selects its line: column C (now from 168 px), then row 6 (from 120 px).
        const selected = () => page.getByTestId('grid-cells').getAttribute('data-selection');
        await tapAt(bounds.x + ROW_HEADER + 200, bounds.y + 10);
        await expect.poll(selected).toBe('0,2,1048575,2');
        await tapAt(bounds.x + 20, bounds.y + COL_HEADER + 130);
        await expect.poll(selected).toBe('5,0,5,16383');

        expect(await applyInPage(page, { type: 'compound', commands: [setInput(0, 0, 0, 'a rather long text for one column'), setInput(0, 0, 3, 'a rather long text for one column')] })).toBe(true);
        await expect.poll(() => textAt(page, '0,3')).toBe('a rather long text for one column');
        // Two taps on the D|E edge half a second apart fit nothing; two quick taps on the A|B edge fit A.
        const edgeDE = bounds.x + ROW_HEADER + 40 + 4 * COL_PX - 4;
        await tapAt(edgeDE, bounds.y + 10);
        await page.waitForTimeout(500);
        await tapAt(edgeDE, bounds.y + 10);
        const edgeAB = bounds.x + ROW_HEADER + COL_PX - 4;
        await tapAt(edgeAB, bounds.y + 10);
        await tapAt(edgeAB, bounds.y + 10);
        await expect.poll(async () => (await snapshot(0, 3)).cols.find((col) => col.col === 0)?.width ?? 0).toBeGreaterThan(20);
        expect((await snapshot(0, 3)).cols.find((col) => col.col === 3)).toBeUndefined();
      },
      undefined,
      undefined,
      TOUCH_SCREEN,
    );
  });

  it('zooms the sheet by pinching and stores the zoom', async () => {
    await pages.run(
      async ({ page }) => {
        await ready(page);
        const bounds = (await page.getByTestId('grid').boundingBox())!;
        const cdp = await page.context().newCDPSession(page);
        const y = bounds.y + 200;
        const cx = bounds.x + 300;
        const points = (spread: number) => [
          { x: cx - spread, y, id: 1 },
          { x: cx + spread, y, id: 2 },
        ];
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(50) });
        for (const spread of [60, 70, 75]) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(spread) });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await expect.poll(() => page.getByTestId('grid-root').getAttribute('data-zoom')).toBe('150');
      },
      undefined,
      undefined,
      TOUCH_SCREEN,
    );
  });
});
