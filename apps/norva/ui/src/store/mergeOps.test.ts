import { beforeEach, describe, expect, it } from 'vitest';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { AppStore } from './appStore';
import { MERGE_ACROSS_ROWS, mergeAreas, mergeCommands, mergeSelection } from './mergeOps';

const rect = (r0: number, c0: number, r1: number, c1: number) => ({ r0, c0, r1, c1 });

describe('merge areas', () => {
  it.each([
    ['across', rect(2, 1, 4, 3), [rect(2, 1, 2, 3), rect(3, 1, 3, 3), rect(4, 1, 4, 3)]],
    ['across', rect(2, 1, 9, 1), []],
    ['cells', rect(0, 0, 0, 0), []],
    ['center', rect(0, 0, 1, 0), [rect(0, 0, 1, 0)]],
  ] as const)('%s over %j', (kind, range, areas) => {
    expect(mergeAreas(kind, range)).toEqual(areas);
  });

  it('merges across at most the first rows of a tall selection', () => {
    const areas = mergeAreas('across', rect(0, 0, 1_048_575, 1));
    expect(areas).toHaveLength(MERGE_ACROSS_ROWS);
    expect(areas.at(-1)).toEqual(rect(MERGE_ACROSS_ROWS - 1, 0, MERGE_ACROSS_ROWS - 1, 1));
  });

  it('centres the range after merging it for "center"', () => {
    expect(mergeCommands(3, 'center', rect(0, 0, 0, 2), [rect(0, 0, 0, 2)])).toEqual([
      { type: 'mergeCells', sheet: 3, r0: 0, c0: 0, r1: 0, c1: 2 },
      { type: 'applyStyle', sheet: 3, r0: 0, c0: 0, r1: 0, c1: 2, patch: { alignment: { horizontal: 'center' } } },
    ]);
  });
});

describe('merging the selection', () => {
  let store: AppStore;
  let commands: () => Record<string, unknown>[];

  beforeEach(async () => {
    ({ store, commands } = await storeOverFakeCore());
  });

  const merges = () => commands().filter((command) => command.type === 'mergeCells');
  const put = (row: number, col: number, input: string) => store.apply({ type: 'setInput', sheet: 0, row, col, input });

  it('asks before discarding values and merges once confirmed; a single value merges at once', async () => {
    await put(0, 0, 'keep');
    await put(0, 1, 'lost');
    await put(5, 0, 'only');
    store.select({ anchor: { row: 0, col: 0 }, focus: { row: 0, col: 1 } });
    await mergeSelection(store, 'cells');
    expect(merges()).toEqual([]);
    expect(store.getState().dialog).toEqual({ kind: 'mergeConfirm', merge: 'cells' });
    await mergeSelection(store, 'cells', true);
    expect(merges()).toEqual([{ type: 'mergeCells', sheet: 0, r0: 0, c0: 0, r1: 0, c1: 1 }]);
    expect(store.merges(0)).toEqual([rect(0, 0, 0, 1)]);

    store.closeDialog();
    store.select({ anchor: { row: 5, col: 0 }, focus: { row: 6, col: 2 } });
    await mergeSelection(store, 'cells');
    expect(store.getState().dialog).toBeNull();
    expect(merges().at(-1)).toEqual({ type: 'mergeCells', sheet: 0, r0: 5, c0: 0, r1: 6, c1: 2 });
  });
});

describe('the merge question over a sheet of many blocks', () => {
  it.each([
    ['cells', rect(0, 0, 9_999, 1), true],
    ['across', rect(0, 0, 9_999, 1), false],
    ['across', rect(0, 0, 9_999, 2), true],
  ] as const)('%s over %j asks: %s, from one request and no block', async (kind, range, asks) => {
    const { core, store, commands } = await storeOverFakeCore();
    for (let row = 0; row < 10_000; row++) core.setCell(0, row, row === 9_000 ? 2 : 0, `v${row}`);
    core.setCell(0, 9_000, 0, 'first');
    store.setInfo(core.info());
    store.select({ anchor: { row: range.r0, col: range.c0 }, focus: { row: range.r1, col: range.c1 } });
    core.log = [];
    await mergeSelection(store, kind);
    expect(core.log.filter((request) => request.type === 'snapshot')).toEqual([]);
    expect(core.log.filter((request) => request.type === 'mergeLoss')).toHaveLength(1);
    expect(store.getState().dialog).toEqual(asks ? { kind: 'mergeConfirm', merge: kind } : null);
    expect(JSON.stringify(commands()).includes('"mergeCells"')).toBe(!asks);
  });
});
