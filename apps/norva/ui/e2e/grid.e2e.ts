import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { applyInPage, painted, paintedText, paintedTexts, scrollGrid, setInput } from './painted';

const pages = usePageServer();

const rgb = (value: string) => ({ kind: 'rgb', value });
const thin = (color: string) => ({ kind: 'line', side: { style: 'thin', color: rgb(color) } });
const LONG_TEXT = 'This text runs on over the empty cells to its right';

/**
 * A workbook with what the grid must show: a styled cell, a merged and centred title, a bordered
 * cell, a text running over empty neighbours and one cut by a filled neighbour, a frozen top row,
 * coloured tabs and a hidden sheet; built by the core itself and handed to the page as an earlier
 * session's recovery copy.
 */
async function storeFixture(host: PageHost): Promise<void> {
  await host.dispatch({ type: 'newDocument' });
  const apply = async (command: Record<string, unknown>) => {
    const reply = await host.dispatch({ type: 'apply', command });
    expect(reply.err, JSON.stringify(command)).toBeUndefined();
  };
  await apply(setInput(0, 0, 0, 'Styled'));
  await apply({
    type: 'applyStyle',
    sheet: 0,
    r0: 0,
    c0: 0,
    r1: 0,
    c1: 0,
    patch: { font: { bold: true, color: rgb('C00000') }, fill: { kind: 'solid', color: rgb('FFFF00') } },
  });
  await apply(setInput(0, 1, 1, 'Merged title'));
  await apply({ type: 'mergeCells', sheet: 0, r0: 1, c0: 1, r1: 1, c1: 3 });
  await apply({ type: 'applyStyle', sheet: 0, r0: 1, c0: 1, r1: 1, c1: 3, patch: { alignment: { horizontal: 'center' } } });
  await apply(setInput(0, 3, 0, 'Boxed'));
  const box = thin('0000FF');
  await apply({ type: 'setBorders', sheet: 0, r0: 3, c0: 0, r1: 3, c1: 0, edits: { top: box, bottom: box, left: box, right: box } });
  await apply(setInput(0, 5, 0, LONG_TEXT));
  await apply(setInput(0, 6, 0, LONG_TEXT));
  await apply(setInput(0, 6, 1, 'x'));
  await apply(setInput(0, 99, 0, 'Row 100'));
  for (const [index, name] of ['Dark', 'Light', 'Secret'].entries()) await apply({ type: 'addSheet', name, index: index + 1 });
  const info = (await host.dispatch({ type: 'info' })).ok as { info: { sheets: { id: number; name: string }[] } };
  const id = (name: string) => info.info.sheets.find((sheet) => sheet.name === name)!.id;
  await apply({ type: 'setSheetTabColor', sheet: id('Dark'), color: rgb('1F4E79') });
  await apply({ type: 'setSheetTabColor', sheet: id('Light'), color: rgb('FFEB9C') });
  await apply({ type: 'setSheetHidden', sheet: id('Secret'), hidden: true });

  const snapshot = (await host.dispatch({ type: 'recoverySnapshot' })).ok as { json: string; revision: number };
  // The frozen top row goes in through the snapshot, as a saved workbook carries it.
  const workbook = JSON.parse(snapshot.json) as { sheets: { view?: Record<string, unknown> }[] };
  workbook.sheets[0].view = { ...workbook.sheets[0].view, frozenRows: 1 };
  const entry = { id: 'fixture', name: 'Fixture.xlsx', savedAt: Date.now() - 60_000, revision: snapshot.revision, json: JSON.stringify(workbook) };
  await host.invoke('recovery_put', { entry });
}

async function restoreFixture(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Restore Fixture.xlsx' }).click();
  await expect.poll(() => page.getByTestId('recovery-banner').count()).toBe(0);
  await expect.poll(async () => (await paintedTexts(page))['0,0']).toBe('Styled');
}

const near = (a: number, b: number) => Math.abs(a - b) <= 1;

describe('the grid over a workbook', () => {
  it('paints styles, a merged title, borders, overflowing and cut text and a frozen top row; lists the visible tabs in their colours', async () => {
    const host = new PageHost();
    await storeFixture(host);
    await pages.run(async ({ page }) => {
      await restoreFixture(page);
      // The restored copy keeps its name and is unsaved work.
      await expect.poll(async () => (await host.state()).windows[0]?.title).toBe('Fixture.xlsx \u2022 \u2013 Velmora Norva');
      expect(await page.getByTestId('document-title').textContent()).toBe('Fixture.xlsx \u2022');
      const frame = await painted(page);

      const styled = frame.texts.find((op) => op.row === 0 && op.col === 0)!;
      expect(styled.font).toMatch(/bold/);
      expect(styled.color.toUpperCase()).toBe('#C00000');
      expect(frame.fills).toContainEqual(expect.objectContaining({ x: 0, y: 0, w: 64, color: expect.stringMatching(/^#ffff00$/i) }));

      // The merged title is one text over three columns, centred in them.
      const title = frame.texts.filter((op) => op.row === 1 && op.col >= 1 && op.col <= 3);
      expect(title.map((op) => op.text)).toEqual(['Merged title']);
      expect(title[0].clipX).toBe(64);
      expect(title[0].clipW).toBe(192);

      // Four blue lines around A4 (row 3: y from 60 to 80).
      const blue = frame.lines.filter((line) => /^#0000ff$/i.test(line.color));
      expect(blue.some((l) => near(l.y1, 60) && near(l.y2, 60))).toBe(true);
      expect(blue.some((l) => near(l.y1, 80) && near(l.y2, 80))).toBe(true);
      expect(blue.some((l) => near(l.x1, 0) && near(l.x2, 0))).toBe(true);
      expect(blue.some((l) => near(l.x1, 64) && near(l.x2, 64))).toBe(true);

      // Text runs over empty neighbours, and stops at a filled one.
      expect((await paintedText(page, 5, 0))!.clipW).toBeGreaterThan(64);
      expect((await paintedText(page, 6, 0))!.clipW).toBe(64);

      // The top row stays while the rows below scroll.
      expect(await page.getByTestId('grid-cells').getAttribute('data-frozen')).toBe('1,0');
      await scrollGrid(page, 99 * 20 - 200);
      const scrolled = await paintedTexts(page);
      expect(scrolled['0,0']).toBe('Styled');
      expect(scrolled['99,0']).toBe('Row 100');
      expect(scrolled['5,0']).toBeUndefined();

      const tabs = page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab');
      expect(await tabs.allTextContents()).toEqual(['Sheet1', 'Dark', 'Light']);
      const look = (name: string) =>
        tabs.filter({ hasText: name }).evaluate((tab) => [getComputedStyle(tab).backgroundColor, getComputedStyle(tab).color]);
      expect(await look('Dark')).toEqual(['rgb(31, 78, 121)', 'rgb(255, 255, 255)']);
      expect(await look('Light')).toEqual(['rgb(255, 235, 156)', 'rgb(0, 0, 0)']);

      // Another sheet's tab shows that sheet: empty here, and the active tab changes.
      await tabs.filter({ hasText: 'Dark' }).click();
      await expect.poll(() => tabs.filter({ hasText: 'Dark' }).getAttribute('aria-selected')).toBe('true');
      await expect.poll(async () => Object.keys(await paintedTexts(page)).length).toBe(0);
      expect(await look('Dark')).not.toEqual(['rgb(31, 78, 121)', 'rgb(255, 255, 255)']);
    }, host);
  });

  it('a formula sent through the page shows its new value when the cell it reads changes', async () => {
    // The page has no cell editor yet: the edits go through its store, as the editor's commit will.
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab').count()).toBe(1);
      expect(await applyInPage(page, setInput(0, 0, 0, '2'))).toBe(true);
      expect(await applyInPage(page, setInput(0, 1, 0, '=A1*10'))).toBe(true);
      expect(await applyInPage(page, setInput(0, 0, 1, '=SUM(A1:A2)'))).toBe(true);
      await expect.poll(async () => (await paintedTexts(page))['0,1']).toBe('22');
      expect((await paintedTexts(page))['1,0']).toBe('20');

      await applyInPage(page, setInput(0, 0, 0, '5'));
      await expect.poll(async () => (await paintedTexts(page))['0,1']).toBe('55');
      expect((await paintedTexts(page))['1,0']).toBe('50');
      // The formula bar shows the active cell's input, not its value.
      await page.getByTestId('grid').click({ position: { x: 46 + 64 + 10, y: 22 + 10 } });
      await expect.poll(() => page.getByRole('textbox', { name: 'Formula bar' }).inputValue()).toBe('=SUM(A1:A2)');
    });
  });
});

describe('the compact layout', () => {
  it('sums, averages and counts the selected cells in the statistics chip, a tap moving on', async () => {
    const cellPoint = (row: number, col: number) => ({ x: 46 + col * 64 + 10, y: 22 + row * 20 + 10 });
    await pages.run(
      async ({ page }) => {
        await expect.poll(() => page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab').count()).toBe(1);
        expect(await page.evaluate(() => document.documentElement.hasAttribute('data-compact'))).toBe(true);
        for (const [row, input] of ['1,234.50', '(10)', '5%', '1/2/2024', 'text'].entries()) await applyInPage(page, setInput(0, row, 0, input));
        const chip = page.locator('.vl-status-bar').getByRole('button', { name: /Tap for the next statistic/ });
        // One cell: no chip.
        await page.getByTestId('grid').click({ position: cellPoint(0, 0) });
        expect(await chip.count()).toBe(0);
        await page.getByTestId('grid').click({ position: cellPoint(4, 0), modifiers: ['Shift'] });
        await expect.poll(() => chip.textContent()).toBe('Sum: 1224.55');
        await chip.click();
        expect(await chip.textContent()).toBe('Average: 408.1833333');
        await chip.click();
        expect(await chip.textContent()).toBe('Count: 5');
        await chip.click();
        expect(await chip.textContent()).toBe('Sum: 1224.55');
      },
      undefined,
      (page) => page.addInitScript(() => (window.__VELMORA_FORCE_COMPACT__ = true)),
    );
  });
});
