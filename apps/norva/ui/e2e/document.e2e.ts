import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';

const pages = usePageServer();

type Reply = Record<string, unknown> & { ok?: Record<string, unknown> & { envelope?: Envelope; info?: Info; json?: string } };
interface Envelope {
  revision: number;
  dirty: boolean;
  patch: { cells: { sheet: number; cells: { row: number; col: number; display: string }[] }[] };
}
interface Info {
  sheets: { id: number; name: string }[];
}

/** A document request sent from inside the page through the injected interface, as the page's backend sends it. */
async function pageDispatch(page: Page, request: Record<string, unknown>): Promise<Reply> {
  const text = await page.evaluate(
    (body) => window.__VELMORA_SHELL__!.invoke('dispatch', { request: body }),
    JSON.stringify(request),
  );
  return JSON.parse(text as string) as Reply;
}

function shown(envelope: Envelope | undefined, row: number, col: number): string | undefined {
  for (const block of envelope?.patch.cells ?? []) {
    const cell = block.cells.find((c) => c.row === row && c.col === col);
    if (cell) return cell.display;
  }
  return undefined;
}

const setInput = (sheet: number, row: number, col: number, input: string) => ({
  type: 'apply',
  command: { type: 'setInput', sheet, row, col, input },
});

describe('the document behind the page', () => {
  it('a formula follows the cell it reads, through dispatch from the page', async () => {
    await pages.run(async ({ page }) => {
      await expect.poll(() => page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab').count()).toBe(1);
      const sheet = (await pageDispatch(page, { type: 'info' })).ok!.info!.sheets[0]!.id;
      expect((await pageDispatch(page, setInput(sheet, 0, 0, '2'))).ok).toBeTruthy();
      const formula = (await pageDispatch(page, setInput(sheet, 0, 1, '=A1*2'))).ok?.envelope;
      expect(shown(formula, 0, 1)).toBe('4');
      const edit = (await pageDispatch(page, setInput(sheet, 0, 0, '5'))).ok?.envelope;
      expect(shown(edit, 0, 0)).toBe('5');
      expect(shown(edit, 0, 1)).toBe('10');
      expect(edit!.dirty).toBe(true);
      const undone = (await pageDispatch(page, { type: 'undo' })).ok?.envelope;
      expect([shown(undone, 0, 0), shown(undone, 0, 1)]).toEqual(['2', '4']);
      // A request the protocol cannot read is answered with its error, not a failed command.
      const refused = await pageDispatch(page, { type: 'apply', command: { type: 'setInput', sheet, row: 0 } });
      expect((refused.err as { code?: string } | undefined)?.code).toBe('bad_request');
    });
  });
});
