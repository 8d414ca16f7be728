import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../../dev/fakeCore';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { AppStore } from './appStore';
import { BLOCK_ROWS } from './blockCache';
import { filterBySelected, regionAround, sortBySelected, sortSelection, toggleAutoFilter } from './sortFilterOps';

let core: FakeCore;
let store: AppStore;
let commands: () => Record<string, unknown>[];

/**
 * A table of `rows` rows over columns A:D with a header, of which the page holds only the first
 * block, as after opening a file.
 */
async function table(rows: number): Promise<void> {
  ['Name', 'Qty', 'Price', 'Note'].forEach((text, col) => core.setCell(0, 0, col, text));
  for (let row = 1; row < rows; row++) for (let col = 0; col < 4; col++) core.setCell(0, row, col, String(row * 10 + col));
  store.setInfo(core.info());
  await store.loadRegion(0, { r0: 0, c0: 0, r1: 0, c1: 0 });
}

const select = (r0: number, c0: number, r1 = r0, c1 = c0) => store.select({ anchor: { row: r0, col: c0 }, focus: { row: r1, col: c1 } });

beforeEach(async () => {
  ({ core, store, commands } = await storeOverFakeCore());
});

describe('the current region over blocks not yet loaded', () => {
  it('is found by the core in one request, whatever blocks the page holds', async () => {
    core.setCell(0, 2, 40, 'apart');
    await table(BLOCK_ROWS * 5 + 3);
    const snapshots = core.log.filter((r) => r.type === 'snapshot').length;
    expect(await regionAround(store, 2, 1)).toEqual({ r0: 0, c0: 0, r1: BLOCK_ROWS * 5 + 2, c1: 3 });
    expect(core.log.filter((r) => r.type === 'currentRegion')).toHaveLength(1);
    expect(core.log.filter((r) => r.type === 'snapshot')).toHaveLength(snapshots);
    expect(store.cellAt(BLOCK_ROWS * 5 + 2, 3)).toBeUndefined();
  });

  it('gives no region, and nothing is sent, when the core cannot find it', async () => {
    await table(BLOCK_ROWS * 3);
    core.fail = (request) => (request.type === 'currentRegion' ? { code: 'internal', message: 'lost' } : null);
    expect(await regionAround(store, 1, 1)).toBeNull();
    select(1, 1, 5, 1);
    expect(await sortSelection(store, true)).toBe(false);
    expect(commands()).toEqual([]);
    expect(store.getState().toasts.at(-1)?.message).toBe('internal: lost');
  });

  it('loads only the first rows of a selection far from the loaded blocks, for the header guess', async () => {
    await table(BLOCK_ROWS * 40);
    select(BLOCK_ROWS * 20, 0, BLOCK_ROWS * 30, 3);
    const before = core.log.length;
    await sortSelection(store, true);
    expect(core.log.slice(before).filter((r) => r.type === 'snapshot').map((r) => r.r0)).toEqual([BLOCK_ROWS * 20]);
    expect(commands()).toMatchObject([{ type: 'sortRange', r0: BLOCK_ROWS * 20, r1: BLOCK_ROWS * 30, hasHeader: false }]);
  });
});

describe('sorting', () => {
  it('asks to expand a one-column selection to the whole region, past the loaded blocks', async () => {
    await table(BLOCK_ROWS * 2 + 10);
    select(1, 1, 5, 1);
    await sortSelection(store, false);
    expect(store.getState().dialog).toEqual({
      kind: 'sortExpand',
      sel: { r0: 1, c0: 1, r1: 5, c1: 1 },
      expandTo: { r0: 0, c0: 0, r1: BLOCK_ROWS * 2 + 9, c1: 3 },
      next: { ascending: false },
    });
    expect(commands()).toEqual([]);
  });

  it('sorts a single cell by its column and refuses an empty cell', async () => {
    await table(10);
    select(3, 2);
    await sortSelection(store, true);
    expect(commands()).toEqual([{ type: 'sortSheetByColumn', sheet: 0, row: 3, col: 2, ascending: true }]);
    select(30, 8);
    expect(await sortSelection(store, true)).toBe(false);
    expect(store.getState().toasts.at(-1)?.message).toContain("This can't be applied to the selected range.");
  });

  it('sorts a selection spanning the region as it is, with the header guess', async () => {
    await table(10);
    select(0, 0, 9, 3);
    await sortSelection(store, true);
    expect(commands()).toEqual([{ type: 'sortRange', sheet: 0, r0: 0, c0: 0, r1: 9, c1: 3, keys: [{ col: 0, ascending: true }], hasHeader: true, caseSensitive: false }]);
  });
});

describe('filtering', () => {
  it('filters by the selected value outside any filter with one compound over the region', async () => {
    await table(BLOCK_ROWS + 20);
    select(BLOCK_ROWS + 5, 2);
    await filterBySelected(store);
    expect(commands()).toEqual([
      {
        type: 'compound',
        commands: [
          { type: 'setAutoFilter', sheet: 0, range: { r0: 0, c0: 0, r1: BLOCK_ROWS + 19, c1: 3 } },
          { type: 'setFilterColumn', sheet: 0, col: 2, filter: { kind: 'values', values: [String((BLOCK_ROWS + 5) * 10 + 2)] } },
        ],
      },
    ]);
  });

  it('turns a filter on over the used selection, after the empty check of a single cell', async () => {
    await table(5);
    select(0, 0, 100, 10);
    await toggleAutoFilter(store);
    expect(commands()).toEqual([{ type: 'setAutoFilter', sheet: 0, range: { r0: 0, c0: 0, r1: 4, c1: 3 } }]);
    select(50, 50);
    expect(await toggleAutoFilter(store)).toBe(false);
  });
});

describe('by the selected cell\'s look', () => {
  const red = { kind: 'rgb', value: 'FF0000' } as const;

  it('puts the selected fill on top over the region and filters the column by its font colour', async () => {
    core.styles = [{}, { fill: { kind: 'solid', color: red } }];
    await table(5);
    core.setCell(0, 3, 1, '31', 1);
    store.setInfo(core.info());
    await store.loadRegion(0, { r0: 0, c0: 0, r1: 0, c1: 0 });
    select(3, 1);
    await sortBySelected(store, 'color');
    await filterBySelected(store, 'font');
    expect(commands()).toEqual([
      { type: 'sortRange', sheet: 0, r0: 0, c0: 0, r1: 4, c1: 3, keys: [{ col: 1, ascending: true, sortOn: { type: 'cellColor', color: red } }], hasHeader: true, caseSensitive: false },
      {
        type: 'compound',
        commands: [
          { type: 'setAutoFilter', sheet: 0, range: { r0: 0, c0: 0, r1: 4, c1: 3 } },
          { type: 'setFilterColumn', sheet: 0, col: 1, filter: { kind: 'color', font: true } },
        ],
      },
    ]);
    // A cell without an icon offers nothing to sort or filter by.
    expect(await sortBySelected(store, 'icon')).toBe(false);
  });
});

