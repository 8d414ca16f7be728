import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { checkFormula } from '../src/formula/tokenizer';
import { PageHost } from './harness';

const CORPUS = readFileSync(new URL('./fixtures/formulas.txt', import.meta.url), 'utf8').split('\n').filter((line) => line.startsWith('='));

describe("the page's formula check against the core", () => {
  it('accepts and refuses what the core accepts and refuses, with its message', async () => {
    const host = new PageHost();
    try {
      await host.dispatch({ type: 'newDocument' });
      const differences: string[] = [];
      for (const formula of CORPUS) {
        const reply = await host.dispatch({ type: 'apply', command: { type: 'setInput', sheet: 0, row: 0, col: 0, input: formula } });
        const refusal = (reply.err as { code: string; message: string } | undefined) ?? null;
        const page = checkFormula(formula);
        const core = refusal?.code === 'invalid_formula' ? refusal.message.replace(/^invalid formula: /, '') : null;
        const mine = page ? `${page.message} at position ${page.pos}` : null;
        if (core !== mine) differences.push(`${formula}: core ${core ?? 'accepts'}, page ${mine ?? 'accepts'}`);
      }
      expect(differences).toEqual([]);
    } finally {
      await host.stop();
    }
  });
});
