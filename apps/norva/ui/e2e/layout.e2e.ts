import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { ready } from './gridInput';
import { scrollGrid } from './painted';

const pages = usePageServer();
/** The maximized window the layout faults were met in. */
const WINDOW = { viewport: { width: 1600, height: 1000 } };

/** The boxes of the elements a selector finds: their text, where they end, and on how many lines their text is laid out. */
function boxes(page: Page, selector: string) {
  return page.locator(selector).evaluateAll((elements) =>
    elements.map((element) => {
      const box = element.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(element);
      const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.bottom / 6))).size;
      return { text: (element as HTMLElement).innerText, top: Math.round(box.top), bottom: Math.round(box.bottom), right: Math.round(box.right), lines };
    }),
  );
}

describe('the layout of a maximized window', () => {
  it('keeps two-word sheet tab names and every status bar item on one line beside an import warning', async () => {
    const host = new PageHost();
    const file = fileURLToPath(new URL('./fixtures/layout-warnings.xlsx', import.meta.url));
    await pages.run(
      async ({ page }) => {
        await ready(page);
        await host.answerDialog(file);
        await page.getByTestId('grid').focus();
        await page.keyboard.press('Control+O');
        const tab = page.getByRole('tab', { name: 'Quarterly Sales Figures' });
        await expect.poll(() => tab.count()).toBe(1);
        const bar = page.locator('.vl-status-bar');
        // The reader reports what it dropped of the chart, in the catalog's sentence.
        await expect.poll(async () => (await bar.locator('span[title]').first().getAttribute('title')) ?? '').toMatch(/^Some chart elements/);

        const [tabBox] = await boxes(page, '[role=tablist][aria-label=Sheets] [role=tab]');
        expect(tabBox).toMatchObject({ text: 'Quarterly Sales Figures', lines: 1 });
        const barBox = (await boxes(page, '.vl-status-bar'))[0];
        const items = await boxes(page, '.vl-status-bar > *');
        for (const item of items) {
          // Each item on the bar's one line: none is pushed onto a second line or out of the bar.
          expect([item.text, item.lines, item.top >= barBox.top, item.bottom <= barBox.bottom, item.right <= barBox.right]).toEqual([item.text, 1, true, true, true]);
        }
        expect(items.map((item) => item.text)).toEqual(expect.arrayContaining([expect.stringMatching(/^Revision \d+$/), '100 %']));
      },
      host,
      undefined,
      WINDOW,
    );
  });

  it('draws seven-digit row numbers inside the row header', async () => {
    // Every row number the header canvas draws, with the width it takes.
    const recordNumbers = async (page: Page) => {
      await page.addInitScript(() => {
        const drawn: { text: string; width: number }[] = [];
        Object.assign(window, { __rowNumbers: drawn });
        const fillText = CanvasRenderingContext2D.prototype.fillText;
        CanvasRenderingContext2D.prototype.fillText = function (text: string, x: number, y: number, maxWidth?: number) {
          if (/^\d{6,7}$/.test(text)) drawn.push({ text, width: Math.min(this.measureText(text).width, maxWidth ?? Infinity) });
          // The canvas's own method tells a missing width from an undefined one.
          return maxWidth === undefined ? fillText.call(this, text, x, y) : fillText.call(this, text, x, y, maxWidth);
        };
      });
    };
    await pages.run(
      async ({ page }) => {
        await ready(page);
        // Ctrl+Down in an empty column goes to the sheet's last row; the scroll bar is dragged there too.
        await page.getByTestId('grid').click({ position: { x: 100, y: 40 } });
        await page.keyboard.press('Control+ArrowDown');
        await scrollGrid(page, 1_048_576 * 20);
        const widest = () => page.evaluate(() => Math.max(0, ...((window as unknown as { __rowNumbers: { text: string; width: number }[] }).__rowNumbers.filter((n) => n.text === '1048576').map((n) => n.width))));
        await page.waitForTimeout(1500);
        await expect.poll(widest).toBeGreaterThan(0);
        // The header is 46 px wide; the number keeps clear of its edges.
        expect(await widest()).toBeLessThanOrEqual(42);
      },
      undefined,
      recordNumbers,
      WINDOW,
    );
  });

  it('shows every ribbon label of every tab whole, above the name of its group', async () => {
    await pages.run(
      async ({ page }) => {
        await ready(page);
        const tabs = page.getByTestId('ribbon').getByRole('tablist').getByRole('tab');
        const cut: string[] = [];
        for (let index = 0; index < (await tabs.count()); index++) {
          await tabs.nth(index).click();
          const name = await tabs.nth(index).innerText();
          cut.push(
            ...(await page.getByRole('toolbar').evaluate((toolbar, tab) => {
              const found: string[] = [];
              const bottom = toolbar.getBoundingClientRect().bottom;
              for (const group of toolbar.querySelectorAll<HTMLElement>('[role=group][data-ribbon-group]')) {
                const caption = group.lastElementChild!.getBoundingClientRect();
                for (const control of group.querySelectorAll<HTMLElement>('button, select, input, label')) {
                  const box = control.getBoundingClientRect();
                  if (box.width === 0) continue;
                  const what = `${tab} › ${group.dataset.ribbonGroup} › ${control.getAttribute('aria-label') ?? control.innerText}`;
                  // Reaching into the group's name or past the ribbon's bottom, or a label cut inside its button.
                  if (box.bottom > caption.top + 1 || box.bottom > bottom) found.push(`${what}: below ${Math.round(box.bottom - caption.top)} px`);
                  for (const text of control.querySelectorAll<HTMLElement>('span')) {
                    if (text.scrollHeight > text.clientHeight + 1 || text.getBoundingClientRect().bottom > box.bottom + 1) found.push(`${what}: label cut`);
                  }
                }
              }
              return found;
            }, name)),
          );
        }
        expect(cut).toEqual([]);
      },
      undefined,
      undefined,
      WINDOW,
    );
  });

  it('shows a ribbon tooltip on hover that never covers, nor takes the clicks of, the menu its button opened', async () => {
    await pages.run(
      async ({ page }) => {
        await ready(page);
        const tooltip = page.getByRole('tooltip');
        for (const [tab, opener, first] of [
          ['Home', 'Fill color', 'No fill'],
          ['Home', 'Number Format', 'General'],
          ['Data', 'Data Validation options', 'Data Validation…'],
        ]) {
          await page.getByRole('tab', { name: tab, exact: true }).click();
          const button = page.getByRole('toolbar').locator(`button[aria-haspopup=menu][data-tip^="${opener}"]`).first();
          await button.hover();
          await expect.poll(() => tooltip.textContent()).toMatch(new RegExp(`^${opener}`));
          await button.click();
          await expect.poll(() => button.getAttribute('aria-expanded')).toBe('true');
          expect([opener, await tooltip.count()]).toEqual([opener, 0]);
          // What lies at the middle of the menu's first item is that item itself.
          const item = page.getByRole('button', { name: first, exact: true }).or(page.getByRole('menuitem', { name: first, exact: true })).first();
          const box = (await item.boundingBox())!;
          const hit = await page.evaluate(([x, y]) => {
            const element = document.elementFromPoint(x, y);
            return element?.closest('button')?.getAttribute('aria-label') ?? element?.closest('button')?.textContent ?? null;
          }, [box.x + box.width / 2, box.y + box.height / 2] as const);
          expect([opener, hit]).toEqual([opener, first]);
          await item.hover();
          expect([opener, await tooltip.count()]).toEqual([opener, 0]);
          await page.keyboard.press('Escape');
          await expect.poll(() => button.getAttribute('aria-expanded')).toBe('false');
          await page.mouse.move(5, 700);
        }
      },
      undefined,
      undefined,
      WINDOW,
    );
  });
});
