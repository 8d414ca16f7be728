import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage, painted, paintedText, setInput } from './painted';

const pages = usePageServer();

const cellPoint = (row: number, col: number) => ({ x: 46 + col * 64 + 10, y: 22 + row * 20 + 10 });

async function clickCell(page: Page, row: number, col: number, modifiers: ('Shift' | 'Control')[] = []): Promise<void> {
  await page.getByTestId('grid').click({ position: cellPoint(row, col), modifiers });
}

describe('the ribbon', () => {
  it('shows its frame', async () => {
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByRole('tab', { name: 'Home' }).isVisible()).toBe(true);
      await page.screenshot({ path: '/tmp/ribbon-home.png' });
    });
  });
});
