import { beforeEach, describe, expect, it } from 'vitest';
import { FakeCore } from '../../dev/fakeCore';
import { DocumentClient } from '../client/documentClient';
import { AppStore } from './appStore';
import { BLOCK_ROWS } from './blockCache';
import { PREVIEW_REACH } from './flashFill';
import { evaluateProgram, type Program } from './flashLearn';

let core: FakeCore;
let store: AppStore;

beforeEach(async () => {
  core = new FakeCore();
  store = new AppStore(new DocumentClient({ dispatch: async (request) => core.dispatch(request) }));
  await store.init();
});

describe('the preview after typing', () => {
  // Full names in column A, the first two first names typed in column B.
  it.each([
    { rows: 10, lastSuggested: 9 },
    { rows: 5_000, lastSuggested: 1 + PREVIEW_REACH },
  ])('over $rows rows reads and suggests the rows up to $lastSuggested', async ({ rows, lastSuggested }) => {
    for (let row = 0; row < rows; row++) core.setCell(0, row, 0, `name${row} smith`);
    core.setCell(0, 0, 1, 'Name0');
    core.setCell(0, 1, 1, 'Name1');
    store.setInfo(core.info());
    core.log = [];
    await store.flash.maybePreview(0, 1, 1);
    const suggested = store.flash.preview?.cells ?? [];
    expect([suggested[0]?.row, suggested.at(-1)?.row, suggested.at(-1)?.input]).toEqual([2, lastSuggested, `Name${lastSuggested}`]);
    const lastRead = Math.max(...core.log.filter((request) => request.type === 'snapshot').map((request) => Number(request.r1)));
    // The blocks read end with the block of the last row suggested.
    expect(lastRead).toBe((Math.floor(lastSuggested / BLOCK_ROWS) + 1) * BLOCK_ROWS - 1);
  });
});

describe('Flash Fill on request', () => {
  type Sent = { type: string; sheet: number; col: number; cells: unknown[]; pattern: { program: Program } & Record<string, unknown> };
  const sent = () => core.log.filter((request) => request.type === 'apply').map((request) => request.command as Sent);

  it('learns around the active row and sends the program with the whole region, which the page never reads', async () => {
    const rows = 100_000;
    core.setCell(0, 0, 0, 'Full name');
    core.setCell(0, 0, 1, 'First');
    for (let row = 1; row < rows; row++) core.setCell(0, row, 0, `name${row} smith`);
    core.setCell(0, 1, 1, 'Name1');
    core.setCell(0, 2, 1, 'Name2');
    store.setInfo(core.info());
    store.select({ anchor: { row: 3, col: 1 }, focus: { row: 3, col: 1 } });
    core.log = [];
    await store.flash.run();
    const [command] = sent();
    const { program, ...region } = command.pattern;
    // The heading teaches nothing, so its row is left out and stays as it is.
    expect({ ...command, pattern: region }).toEqual({ type: 'flashFill', sheet: 0, col: 1, cells: [], pattern: { r0: 0, c0: 0, r1: rows - 1, c1: 1, header: 0 } });
    // What the core writes far from the examples: the program the page shows in its preview.
    expect(evaluateProgram(program, [`name${rows - 1} smith`])).toBe(`Name${rows - 1}`);
    // The blocks read reach only the learning rows; nothing else of the region comes to the page.
    const blocksRead = core.log.filter((request) => request.type === 'snapshot').map((request) => Number(request.r1));
    expect(Math.max(...blocksRead)).toBeLessThan(3 + PREVIEW_REACH + BLOCK_ROWS);
    expect(core.log.filter((request) => request.type === 'readRange')).toEqual([]);
  });

  it('sends a date format learnt from the examples, formatting only the examples', async () => {
    const iso = (serial: number) => new Date(Date.UTC(1899, 11, 30) + serial * 86_400_000).toISOString().slice(0, 10);
    // Dates 37 days apart, so that no string program rebuilds the examples from the serial's digits.
    const serial = (row: number) => 40_000 + 37 * row;
    for (let row = 0; row < 5_000; row++) core.setCell(0, row, 0, String(serial(row)));
    core.setCell(0, 0, 1, iso(serial(0)));
    core.setCell(0, 1, 1, iso(serial(1)));
    store.setInfo(core.info());
    store.select({ anchor: { row: 2, col: 1 }, focus: { row: 2, col: 1 } });
    core.log = [];
    await store.flash.run();
    expect(sent().map((command) => command.pattern.program)).toEqual([[{ kind: 'format', col: 0, code: 'yyyy-mm-dd' }]]);
    expect(core.log.filter((request) => request.type === 'formatValues').every((request) => (request.values as number[]).length === 2)).toBe(true);
  });
});
