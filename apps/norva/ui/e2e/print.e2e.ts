import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { clickCell, COL_HEADER, ready, ROW_HEADER, ROW_PX } from './gridInput';
import { applyInPage, setInput } from './painted';

const pages = usePageServer();
const SHEET = '<b>&"x"';
/** Wide enough for the Home tab to show its Styles group uncollapsed. */
const WIDE = { viewport: { width: 1600, height: 760 } };
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

describe('printing', () => {
  it('starts the print panel from the page setup an opened file kept: landscape A4 one page wide, narrow margins, gridlines', async () => {
    const host = new PageHost();
    const file = fileURLToPath(new URL('./fixtures/page-setup.xlsx', import.meta.url));
    await pages.run(async ({ page }) => {
      await ready(page);
      await host.answerDialog(file);
      await page.getByTestId('grid').focus();
      await page.keyboard.press('Control+O');
      await expect.poll(() => page.getByRole('tab', { name: 'Landscape' }).count()).toBe(1);
      await page.getByRole('grid', { name: 'Cells' }).click();
      await page.keyboard.press('Control+P');
      const panel = page.getByTestId('print-panel');
      await expect.poll(() => panel.isVisible()).toBe(true);
      expect(await panel.getByLabel('Orientation').inputValue()).toBe('landscape');
      expect(await panel.getByLabel('Paper size').inputValue()).toBe('A4');
      expect(await panel.getByLabel('Margins').inputValue()).toBe('narrow');
      expect(await panel.getByLabel('Scaling').inputValue()).toBe('fitColumns');
      expect(await panel.getByLabel('Gridlines').isChecked()).toBe(true);
      // The preview is laid out landscape: wider than tall.
      const frame = page.frameLocator('[data-testid="print-preview"]');
      const landscape = async () => {
        const box = await frame.locator('.vl-print-page:not(.vl-preview-off)').first().boundingBox();
        return box ? box.width > box.height : null;
      };
      await expect.poll(landscape).toBe(true);
    }, host);
  });

  it('previews and prints a three-page sheet with a repeated title row, the sheet name as header and comments at the end', async () => {
    await pages.run(async ({ page, calls }) => {
      await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
      const commands: unknown[] = [{ type: 'renameSheet', sheet: 0, name: SHEET }, { type: 'setInput', sheet: 0, row: 0, col: 0, input: 'Heading' }];
      for (let row = 1; row < 120; row++) commands.push({ type: 'setInput', sheet: 0, row, col: 0, input: `Line ${row}` });
      commands.push({ type: 'setNote', sheet: 0, row: 5, col: 0, author: 'Ann', text: [{ text: 'Check <this>' }] });
      expect(await page.evaluate((list) => window.__norvaApply!({ type: 'compound', commands: list } as never), commands)).toBe(true);

      await page.getByRole('grid', { name: 'Cells' }).click();
      await page.keyboard.press('Control+P');
      const panel = page.getByTestId('print-panel');
      await expect.poll(() => panel.isVisible()).toBe(true);
      await panel.getByLabel('Rows to repeat at top').fill('1');
      await panel.locator('[data-print-field="header.left"]').fill('&A');
      await panel.locator('[data-print-field="footer.center"]').fill('Page &P of &N');
      await panel.getByLabel('Comments and notes').selectOption('atEnd');
      // Three pages of rows and one of comments.
      await expect.poll(() => panel.getByTestId('print-counter').textContent()).toBe('Page 1 of 4');

      const frame = page.frameLocator('[data-testid="print-preview"]');
      await expect.poll(() => frame.locator('.vl-print-page:not(.vl-preview-off) .vl-header').textContent()).toBe(SHEET);
      expect(await frame.locator('.vl-header b').count()).toBe(0);
      expect(await page.getByTestId('print-preview').getAttribute('sandbox')).toBe('allow-same-origin');
      await page.getByRole('button', { name: 'Next page' }).click();
      await expect.poll(() => frame.locator('.vl-print-page:not(.vl-preview-off) td').first().textContent()).toBe('Heading');

      await panel.getByTestId('print-button').click();
      await expect.poll(() => calls).toContain('print_webview');
      expect(await page.locator('#velmora-print-root').count()).toBe(1);

      const folder = mkdtempSync(join(tmpdir(), 'norva-print-'));
      try {
        const pdf = join(folder, 'out.pdf');
        writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
        const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
        const printed = text.split('\f').filter((sheet) => sheet.trim() !== '');
        expect(printed.length).toBe(4);
        printed.forEach((sheet, index) => {
          expect(sheet).toContain(SHEET);
          expect(sheet).toContain(`Page ${index + 1} of 4`);
        });
        // The title row heads every page of rows; the note is listed last, as text.
        for (const sheet of printed.slice(0, 3)) expect(sheet).toMatch(/Heading/);
        expect(printed[1]).toContain('Line 48');
        expect(printed[3]).toMatch(/A6\s+Note · Ann/);
        expect(printed[3]).toContain('Check <this>');
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });
  });

  it('prints the notes shown on the sheet as boxes at their cells, and every note while all are shown', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      const commands = [
        setInput(0, 0, 0, 'Total'),
        setInput(0, 4, 2, 'Later'),
        { type: 'setNote', sheet: 0, row: 0, col: 0, author: 'Ann', text: [{ text: 'Shown note' }], visible: true },
        { type: 'setNote', sheet: 0, row: 2, col: 1, author: 'Ann', text: [{ text: 'Hidden note' }] },
      ];
      expect(await page.evaluate((list) => window.__norvaApply!({ type: 'compound', commands: list } as never), commands)).toBe(true);
      const frame = page.frameLocator('[data-testid="print-preview"]');
      const printedNotes = () => frame.locator('.vl-print-page .vl-norva-note').allTextContents();
      const openPrint = async () => {
        await page.getByRole('grid', { name: 'Cells' }).click();
        await page.keyboard.press('Control+P');
        const panel = page.getByTestId('print-panel');
        await expect.poll(() => panel.isVisible()).toBe(true);
        expect(await panel.getByText('&P page, &N pages, &D date, &T time, &A sheet, &F file').count()).toBe(1);
        await panel.getByLabel('Comments and notes').selectOption({ label: 'As displayed on sheet' });
      };
      await openPrint();
      await expect.poll(printedNotes).toEqual(['Shown note']);
      await page.getByRole('button', { name: 'Back to the document' }).click();
      await expect.poll(() => page.getByTestId('print-panel').count()).toBe(0);

      await page.getByRole('tab', { name: 'Review', exact: true }).click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Notes', exact: true }).click();
      await page.getByRole('menuitemradio', { name: 'Show All Notes' }).click();
      await openPrint();
      await expect.poll(async () => (await printedNotes()).sort()).toEqual(['Hidden note', 'Shown note']);
    }, undefined, undefined, WIDE);
  });

  it('prints the print area under its title row, with the chart, the picture and the icons drawn as images', async () => {
    await pages.run(async ({ page, calls, host }) => {
      await ready(page);
      const commands: unknown[] = [setInput(0, 0, 0, 'Title row'), setInput(0, 1, 0, 'Outside the area')];
      for (let row = 2; row < 120; row++) commands.push(setInput(0, row, 0, `Item ${row + 1}`), setInput(0, row, 1, String(row % 7)));
      commands.push(
        { type: 'defineName', def: { name: 'Print_Area', sheet: 0, refersTo: "'Sheet1'!$A$3:$F$120", builtin: 'printArea' } },
        { type: 'defineName', def: { name: 'Print_Titles', sheet: 0, refersTo: "'Sheet1'!$1:$1", builtin: 'printTitles' } },
        { type: 'addPicture', sheet: 0, picture: { id: 0, name: 'Dot', descr: 'A red dot', anchor: { type: 'oneCell', from: { col: 3, row: 30, colOffset: 0, rowOffset: 0 }, width: 96 * 9_525, height: 48 * 9_525 }, media: { contentType: 'image/png', data: PNG } } },
      );
      expect(await applyInPage(page, { type: 'compound', commands } as never)).toBe(true);
      // Icons on the numbers, and a chart of the first rows, as a user makes them.
      await clickCell(page, 2, 1);
      await page.keyboard.press('Control+Shift+ArrowDown');
      await page.getByRole('tab', { name: 'Home', exact: true }).click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Conditional Formatting', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Icon Sets' }).click();
      await page.getByRole('menuitem', { name: '3 Arrows (Colored)' }).click();
      await page.getByTestId('grid').focus();
      await page.keyboard.press('Control+Home');
      await expect.poll(() => page.getByTestId('grid').evaluate((grid) => grid.scrollTop)).toBe(0);
      await clickCell(page, 2, 0);
      await clickCell(page, 6, 1, ['Shift']);
      await page.getByRole('tab', { name: 'Insert', exact: true }).click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Column or Bar' }).click();
      await page.getByRole('button', { name: 'Clustered Column', exact: true }).click();
      await expect.poll(async () => ((await host.dispatch({ type: 'sheetCharts', sheet: 0 })) as { ok: { charts: unknown[] } }).ok.charts.length).toBe(1);

      await page.getByRole('grid', { name: 'Cells' }).click();
      await page.keyboard.press('Control+P');
      const panel = page.getByTestId('print-panel');
      await expect.poll(() => panel.isVisible()).toBe(true);
      const frame = page.frameLocator('[data-testid="print-preview"]');
      const shown = frame.locator('.vl-print-page:not(.vl-preview-off)');
      await expect.poll(() => shown.locator('.vl-norva-cells td').first().textContent()).toBe('Title row');
      expect(await shown.locator('.vl-norva-cells tr').nth(1).locator('td').first().textContent()).toBe('Item 3');
      await expect.poll(() => shown.locator('[data-object="chart"] img').count()).toBe(1);
      expect(await shown.locator('[data-object="picture"] img').getAttribute('alt')).toBe('A red dot');
      expect(await shown.locator('img.vl-norva-icon').count()).toBeGreaterThan(10);
      // Every image is a data URL that loaded, the chart being the program's own SVG.
      const images = await shown.locator('img').evaluateAll((list) => (list as HTMLImageElement[]).map((img) => [img.src.slice(0, 22), img.complete && img.naturalWidth > 0]));
      expect(images.every(([src, loaded]) => String(src).startsWith('data:image/') && loaded)).toBe(true);
      expect(await shown.locator('[data-object="chart"] img').getAttribute('src')).toMatch(/^data:image\/svg\+xml;base64,/);
      expect(await page.getByTestId('print-preview').getAttribute('sandbox')).toBe('allow-same-origin');

      await panel.getByTestId('print-button').click();
      await expect.poll(() => calls).toContain('print_webview');
      const folder = mkdtempSync(join(tmpdir(), 'norva-print-'));
      try {
        const pdf = join(folder, 'out.pdf');
        writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
        const printed = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).split('\f').filter((sheet) => sheet.trim() !== '');
        expect(printed.length).toBeGreaterThan(1);
        for (const sheet of printed) expect(sheet).toContain('Title row');
        expect(printed.join('')).not.toContain('Outside the area');
        expect(printed[0]).toMatch(/Title row\s+Item 3/);
        // The picture prints as an image of the first page.
        const listed = execFileSync('pdfimages', ['-list', '-f', '1', '-l', '1', pdf], { encoding: 'utf8' });
        expect(listed.split('\n').slice(2).filter((line) => line.trim()).length).toBeGreaterThan(0);
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    }, undefined, undefined, WIDE);
  });

  it('Escape leaves the print page opened with Ctrl+P, whose print button was greyed when it opened', async () => {
    await pages.run(async ({ page }) => {
      await ready(page);
      expect(await applyInPage(page, setInput(0, 0, 0, 'Printed'))).toBe(true);
      const fileView = page.getByTestId('file-view');
      for (let time = 0; time < 2; time++) {
        await page.getByRole('grid', { name: 'Cells' }).click();
        await page.keyboard.press('Control+P');
        await expect.poll(() => page.getByTestId('print-counter').textContent()).toBe('Page 1 of 1');
        await page.keyboard.press('Escape');
        await expect.poll(() => fileView.count()).toBe(0);
        await expect.poll(() => page.evaluate(() => document.activeElement?.hasAttribute('data-norva-grid'))).toBe(true);
      }
    });
  });

  it('sets the print area from the selection in Page Layout, previews only it, and clears it', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const cells = ['a1', 'b1', 'c1', 'a2', 'b2', 'c2', 'a3', 'b3', 'c3'].map((text, i) => setInput(0, Math.floor(i / 3), i % 3, text));
      expect(await applyInPage(page, { type: 'compound', commands: cells } as never)).toBe(true);
      await clickCell(page, 1, 1);
      await clickCell(page, 2, 2, ['Shift']);
      await page.getByRole('tab', { name: 'Page Layout', exact: true }).click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Print Area', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Set Print Area' }).click();
      const printNames = async () => ((await host.dispatch({ type: 'info' })) as { ok: { info: { names?: { refersTo: string; builtin?: string }[] } } }).ok.info.names?.filter((n) => n.builtin) ?? [];
      await expect.poll(async () => (await printNames()).map((n) => n.refersTo.replace(/^=/, ''))).toEqual(['Sheet1!$B$2:$C$3']);

      await page.keyboard.press('Control+P');
      const frame = page.frameLocator('[data-testid="print-preview"]');
      await expect.poll(() => frame.locator('.vl-print-page:not(.vl-preview-off) .vl-norva-cells td').allTextContents()).toEqual(['b2', 'c2', 'b3', 'c3']);
      await page.getByRole('button', { name: 'Back to the document' }).click();

      await page.getByRole('tab', { name: 'Page Layout', exact: true }).click();
      await page.getByRole('toolbar').getByRole('button', { name: 'Print Area', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Clear Print Area' }).click();
      await expect.poll(async () => (await printNames()).length).toBe(0);
    });
  });

  it('the page-break preview greys what does not print, draws a manual break solid, moves it by a drag, and Normal takes it away', async () => {
    await pages.run(async ({ page, host }) => {
      await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
      const commands: unknown[] = [1, 2, 3, 4, 5].map((n, row) => ({ type: 'setInput', sheet: 0, row, col: 0, input: String(n) }));
      commands.push({ type: 'setPageBreaks', sheet: 0, axis: 'rows', breaks: [3] });
      expect(await page.evaluate((list) => window.__norvaApply!({ type: 'compound', commands: list } as never), commands)).toBe(true);
      await page.locator('[data-tab-id="view"]').click();
      // Pixels of the cell canvas: right of the data (column D, row 2), and on the break before row 4 in column A.
      const pixelAt = (x: number, y: number) =>
        page.evaluate(
          ([px, py]) => {
            const canvas = document.querySelector<HTMLCanvasElement>('[data-testid="grid-cells"]')!;
            const scale = canvas.width / canvas.getBoundingClientRect().width;
            return [...canvas.getContext('2d')!.getImageData(Math.round(px * scale), Math.round(py * scale), 1, 1).data.slice(0, 3)];
          },
          [x, y] as const,
        );
      const pixel = () => pixelAt(64 * 3 + 30, 30);
      expect(await pixel()).toEqual([255, 255, 255]);
      await page.getByRole('button', { name: 'Page Break Preview' }).click();
      await expect.poll(async () => (await pixel())[0]).toBeLessThan(230);
      expect(await pixelAt(30, 60)).toEqual([0x1f, 0x4f, 0xd1]);
      expect(await page.getByRole('button', { name: 'Page Break Preview' }).getAttribute('aria-pressed')).toBe('true');

      // The break before row 4 dragged up onto row 2 moves there.
      const grid = page.getByTestId('grid');
      const bounds = (await grid.boundingBox())!;
      const lineY = bounds.y + COL_HEADER + 3 * ROW_PX + 1;
      await page.mouse.move(bounds.x + ROW_HEADER + 30, lineY);
      expect(await grid.evaluate((element) => (element as HTMLElement).style.cursor)).toBe('row-resize');
      await page.mouse.down();
      await page.mouse.move(bounds.x + ROW_HEADER + 30, bounds.y + COL_HEADER + ROW_PX + 10, { steps: 4 });
      expect(await page.getByTestId('resize-guide').count()).toBe(1);
      await page.mouse.up();
      const rowBreaks = async () => ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { rowBreaks?: number[] }[] } } }).ok.info.sheets[0].rowBreaks;
      await expect.poll(rowBreaks).toEqual([1]);
      await page.getByRole('button', { name: 'Normal' }).click();
      await expect.poll(() => pixel()).toEqual([255, 255, 255]);
    });
  });

  it('previews a million-row sheet page by page, each page read as it is shown', async () => {
    await pages.run(async ({ page, calls }) => {
      await ready(page);
      // A million rows of two columns: 2,000,000 cells, all within what a print holds.
      const seed = [setInput(0, 0, 0, '1'), setInput(0, 1, 0, '2'), setInput(0, 0, 1, 'a'), setInput(0, 1, 1, 'a')];
      expect(await applyInPage(page, { type: 'compound', commands: seed })).toBe(true);
      expect(await applyInPage(page, { type: 'fillRange', sheet: 0, src: { r0: 0, c0: 0, r1: 1, c1: 1 }, dst: { r0: 2, c0: 0, r1: 999_999, c1: 1 }, mode: 'series' })).toBe(true);
      await clickCell(page, 0, 0);
      const before = calls.length;
      await page.keyboard.press('Control+P');
      const panel = page.getByTestId('print-panel');
      // 48 rows of 20 px to an A4 page.
      await expect.poll(() => panel.getByTestId('print-counter').textContent(), { timeout: 60_000 }).toBe(`Page 1 of ${Math.ceil(1_000_000 / 48)}`);
      const frame = page.frameLocator('[data-testid="print-preview"]');
      const firstCell = () => frame.locator('.vl-print-page td').first().textContent();
      await expect.poll(firstCell).toBe('1');
      await page.getByRole('button', { name: 'Next page' }).click();
      await expect.poll(firstCell).toBe('49');
      await page.getByRole('button', { name: 'Next page' }).focus();
      for (let step = 0; step < 10; step++) await page.keyboard.press('PageDown');
      await expect.poll(() => panel.getByTestId('print-counter').textContent()).toMatch(/^Page 12 of /);
      await expect.poll(firstCell).toBe(String(48 * 11 + 1));
      await page.keyboard.press('PageUp');
      await expect.poll(firstCell).toBe(String(48 * 10 + 1));
      // The sheet's line records in one request, and the blocks of the pages shown, never the sheet's.
      const asked = calls.slice(before);
      expect(asked.filter((call) => call === 'dispatch:lineRecords')).toHaveLength(1);
      expect(asked.filter((call) => call === 'dispatch:snapshot' || call === 'dispatch:readRange').length).toBeLessThan(20);
    });
  });
});
