import { beforeEach, describe, expect, it } from 'vitest';
import { FakeCore } from '../../dev/fakeCore';
import { DocumentClient } from '../client/documentClient';
import { AppStore } from './appStore';
import { BLOCK_ROWS } from './blockCache';
import { PREVIEW_REACH } from './flashFill';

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
