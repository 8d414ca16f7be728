import { beforeEach, describe, expect, it } from 'vitest';
import { FakeCore } from '../../dev/fakeCore';
import { DocumentClient } from '../client/documentClient';
import { AppStore } from './appStore';
import { BLOCK_ROWS } from './blockCache';
import { FILL_CHUNK_ROWS, PREVIEW_REACH } from './flashFill';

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
  it('learns around the active row and fills the whole region, read in chunks outside the page blocks', async () => {
    const rows = FILL_CHUNK_ROWS * 2 + 10;
    core.setCell(0, 0, 0, 'Full name');
    core.setCell(0, 0, 1, 'First');
    for (let row = 1; row < rows; row++) core.setCell(0, row, 0, `name${row} smith`);
    core.setCell(0, 1, 1, 'Name1');
    core.setCell(0, 2, 1, 'Name2');
    // A value already in the target column stays as it is.
    core.setCell(0, rows - 1, 1, 'kept');
    store.setInfo(core.info());
    store.select({ anchor: { row: 3, col: 1 }, focus: { row: 3, col: 1 } });
    core.log = [];
    await store.flash.run();
    const [command] = core.log.filter((request) => request.type === 'apply').map((request) => request.command as { type: string; cells: { row: number; input: string }[] });
    expect(command.type).toBe('flashFill');
    expect(command.cells).toHaveLength(rows - 4);
    expect([command.cells[0], command.cells.at(-1)]).toEqual([
      { row: 3, input: 'Name3' },
      { row: rows - 2, input: `Name${rows - 2}` },
    ]);
    // The blocks kept in the page reach only the learning rows; the rest is read once, a chunk a request.
    const blocksRead = core.log.filter((request) => request.type === 'snapshot').map((request) => Number(request.r1));
    expect(Math.max(...blocksRead)).toBeLessThan(3 + PREVIEW_REACH + BLOCK_ROWS);
    // Only the names the program reads and the target column.
    const chunks = core.log.filter((request) => request.type === 'readRange').map((request) => [request.r0, request.c0, request.r1, request.c1]);
    expect(chunks).toEqual([
      [0, 0, FILL_CHUNK_ROWS - 1, 0],
      [0, 1, FILL_CHUNK_ROWS - 1, 1],
      [FILL_CHUNK_ROWS, 0, 2 * FILL_CHUNK_ROWS - 1, 0],
      [FILL_CHUNK_ROWS, 1, 2 * FILL_CHUNK_ROWS - 1, 1],
      [2 * FILL_CHUNK_ROWS, 0, rows - 1, 0],
      [2 * FILL_CHUNK_ROWS, 1, rows - 1, 1],
    ]);
  });

  it('formats dates in one request per chunk and fills what the examples show', async () => {
    const rows = FILL_CHUNK_ROWS + 10;
    const iso = (serial: number) => new Date(Date.UTC(1899, 11, 30) + serial * 86_400_000).toISOString().slice(0, 10);
    // Dates 37 days apart, so that no string program rebuilds the examples from the serial's digits.
    const serial = (row: number) => 40_000 + 37 * row;
    for (let row = 0; row < rows; row++) core.setCell(0, row, 0, String(serial(row)));
    core.setCell(0, 0, 1, iso(serial(0)));
    core.setCell(0, 1, 1, iso(serial(1)));
    store.setInfo(core.info());
    store.select({ anchor: { row: 2, col: 1 }, focus: { row: 2, col: 1 } });
    core.log = [];
    await store.flash.run();
    const [command] = core.log.filter((request) => request.type === 'apply').map((request) => request.command as { cells: { row: number; input: string }[] });
    expect(command.cells).toHaveLength(rows - 2);
    expect([command.cells[0], command.cells.at(-1)]).toEqual([
      { row: 2, input: `'${iso(serial(2))}` },
      { row: rows - 1, input: `'${iso(serial(rows - 1))}` },
    ]);
    expect(core.log.some((request) => request.type === 'formatPreview')).toBe(false);
    // Learning asks once per code tried; filling once per chunk with every number of the chunk.
    const fills = core.log.filter((request) => request.type === 'formatValues' && (request.values as number[]).length > 2);
    expect(fills.map((request) => [request.code, (request.values as number[]).length])).toEqual([
      ['yyyy-mm-dd', FILL_CHUNK_ROWS - 2],
      ['yyyy-mm-dd', 10],
    ]);
  });

  it('writes nothing when a chunk cannot be read', async () => {
    for (let row = 0; row < FILL_CHUNK_ROWS + 5; row++) core.setCell(0, row, 0, `name${row} smith`);
    core.setCell(0, 0, 1, 'Name0');
    core.setCell(0, 1, 1, 'Name1');
    store.setInfo(core.info());
    store.select({ anchor: { row: 2, col: 1 }, focus: { row: 2, col: 1 } });
    core.fail = (request) => (request.type === 'readRange' && Number(request.r0) > 0 ? { code: 'internal', message: 'down' } : null);
    core.log = [];
    await store.flash.run();
    expect(core.log.filter((request) => request.type === 'apply')).toEqual([]);
    expect(store.getState().toasts.map((toast) => toast.message)).toEqual(['internal: down']);
  });
});
