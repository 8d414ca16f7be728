import { describe, expect, it } from 'vitest';
import {
  applySnapshotToCache,
  blockRect,
  blocksOf,
  blockKey,
  dropChangedBlocks,
  emptySheetCache,
  storeCol,
  upsertCell,
} from './blockCache';
import type { CellDisplay, RangeSnapshot } from '../client/protocolRecords';

const cell = (row: number, col: number, extra: Partial<CellDisplay> = {}): CellDisplay => ({
  row,
  col,
  input: 'v',
  display: 'v',
  kind: 'text',
  style: 0,
  ...extra,
});

function snapshot(r0: number, c0: number, r1: number, c1: number, extra: Partial<RangeSnapshot> = {}): RangeSnapshot {
  return { sheet: 0, r0, c0, r1, c1, cells: [], cols: [], rows: [], format: { defaultColWidth: 9, defaultRowHeight: 16 }, ...extra };
}

describe('blocks', () => {
  it.each([
    [0, 0, { r0: 0, c0: 0, r1: 63, c1: 31 }],
    [16_383, 511, { r0: 1_048_512, c0: 16_352, r1: 1_048_575, c1: 16_383 }],
  ])('block %d:%d covers %j', (br, bc, rect) => {
    expect(blockRect(br, bc)).toEqual(rect);
  });

  it('lists the blocks of a region', () => {
    expect(blocksOf({ r0: 60, c0: 30, r1: 70, c1: 33 })).toEqual([
      [0, 0],
      [0, 1],
      [1, 0],
      [1, 1],
    ]);
  });
});

describe('cell and line records', () => {
  it.each([
    ['an empty default cell', { input: '', display: '', style: 0 }, false],
    ['a styled empty cell', { input: '', display: '', style: 2 }, true],
    ['an empty cell with a note', { input: '', display: '', note: true }, true],
    ['a filled cell', {}, true],
  ] as [string, Partial<CellDisplay>, boolean][])('keeps %s: %s', (_, fields, kept) => {
    const cache = emptySheetCache();
    upsertCell(cache, cell(3, 4));
    upsertCell(cache, cell(3, 4, fields));
    expect(cache.cells.get(3)?.has(4) ?? false).toBe(kept);
    if (!kept) expect(cache.cells.has(3)).toBe(false);
  });

  it('tracks spill anchors', () => {
    const cache = emptySheetCache();
    upsertCell(cache, cell(0, 0, { spill: { r0: 0, c0: 0, r1: 2, c1: 0 } }));
    expect(cache.spills.size).toBe(1);
    upsertCell(cache, cell(0, 0));
    expect(cache.spills.size).toBe(0);
  });

  it('keeps column and row records only while they say something', () => {
    const cache = emptySheetCache();
    storeCol(cache, { col: 2, width: 12, hidden: false, style: null });
    cache.rows.store([{ row: 5, height: null, hidden: false, style: null, filtered: true }]);
    expect([cache.cols.size, cache.rows.get(5)?.filtered]).toEqual([1, true]);
    storeCol(cache, { col: 2, width: null, hidden: false, style: null });
    cache.rows.store([{ row: 5, height: null, hidden: false, style: null }]);
    expect([cache.cols.size, cache.rows.runs().length]).toEqual([0, 0]);
  });
});

describe('applySnapshotToCache', () => {
  it('replaces exactly the rectangle and reports the largest style', () => {
    const cache = emptySheetCache();
    upsertCell(cache, cell(0, 0));
    upsertCell(cache, cell(1, 1));
    upsertCell(cache, cell(70, 0));
    const max = applySnapshotToCache(cache, snapshot(0, 0, 63, 31, { cells: [cell(2, 2, { style: 7 })] }));
    expect([...cache.cells.keys()].sort((a, b) => a - b)).toEqual([2, 70]);
    expect(max).toBe(7);
    expect(cache.format).toEqual({ defaultColWidth: 9, defaultRowHeight: 16 });
  });

  it('keeps merges outside the rectangle, replaces equal ones and sorts', () => {
    const cache = emptySheetCache();
    cache.merges = [
      { r0: 100, c0: 0, r1: 101, c1: 1 },
      { r0: 0, c0: 0, r1: 1, c1: 1 },
      { r0: 60, c0: 0, r1: 70, c1: 0 },
    ];
    applySnapshotToCache(cache, snapshot(64, 0, 127, 31, { merges: [{ r0: 60, c0: 0, r1: 70, c1: 0 }, { r0: 64, c0: 3, r1: 65, c1: 4 }] }));
    expect(cache.merges).toEqual([
      { r0: 0, c0: 0, r1: 1, c1: 1 },
      { r0: 60, c0: 0, r1: 70, c1: 0 },
      { r0: 64, c0: 3, r1: 65, c1: 4 },
    ]);
  });

  it('replaces conditional displays and validations that meet the rectangle', () => {
    const cache = emptySheetCache();
    applySnapshotToCache(
      cache,
      snapshot(0, 0, 63, 31, {
        cf: [{ row: 1, col: 1, cf: { color: { kind: 'rgb', value: 'FF0000' } } }],
        validations: [{ ranges: [{ r0: 0, c0: 0, r1: 200, c1: 0 }] }],
      }),
    );
    applySnapshotToCache(cache, snapshot(0, 0, 63, 31, { validations: [{ ranges: [{ r0: 0, c0: 0, r1: 200, c1: 0 }] }] }));
    expect(cache.cf.size).toBe(0);
    expect(cache.validations).toHaveLength(1);
  });
});

describe('dropChangedBlocks', () => {
  // Blocks 0:0 and 1:0 shown, 2:0 loaded long ago, 0:1 loaded beside the change; a sort changed rows 1 to 199 of columns 0 to 3.
  function cacheWithBlocks() {
    const cache = emptySheetCache();
    for (const [br, bc] of [[0, 0], [1, 0], [2, 0], [0, 1]]) cache.loaded.add(blockKey(br, bc));
    for (const row of [1, 70, 150, 300]) upsertCell(cache, cell(row, 2));
    upsertCell(cache, cell(150, 5, { spill: { r0: 150, c0: 5, r1: 151, c1: 5 } }));
    upsertCell(cache, cell(10, 40));
    return cache;
  }
  const changed = { sheet: 0, ranges: [{ r0: 1, c0: 0, r1: 199, c1: 5 }], shown: [blockRect(0, 0), blockRect(1, 0)] };

  it('drops the blocks outside the shown ones that meet a range, with their cells in it', () => {
    const cache = cacheWithBlocks();
    expect(dropChangedBlocks(cache, changed)).toBe(true);
    expect([...cache.loaded].sort()).toEqual(['0:0', '0:1', '1:0']);
    // Kept: the shown blocks' cells, whose changes the patch listed, and cells outside the ranges.
    expect([...cache.cells.keys()].sort((a, b) => a - b)).toEqual([1, 10, 70, 300]);
    expect(cache.spills.size).toBe(0);
  });

  it('keeps everything when every block it meets is shown', () => {
    const cache = cacheWithBlocks();
    expect(dropChangedBlocks(cache, { ...changed, ranges: [{ r0: 1, c0: 0, r1: 100, c1: 3 }] })).toBe(false);
    expect(cache.loaded.size).toBe(4);
    expect(cache.cells.size).toBe(5);
  });
});
