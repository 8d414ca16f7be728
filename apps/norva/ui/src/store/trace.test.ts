import { describe, expect, it } from 'vitest';
import { arrowsOf, mergeArrows, moveOrigin, type TraceOrigin } from './trace';
import type { Patch } from '../client/protocolRecords';

const origin = (kind: TraceOrigin['kind'], row: number, col: number): TraceOrigin => ({ kind, sheet: 0, cell: { row, col } });
const range = (sheet: number, r0: number, c0: number, r1 = r0, c1 = c0) => ({ sheet, r0, c0, r1, c1 });

describe('trace arrows', () => {
  it('draws precedents into the traced cell, external ones from other sheets, never from the cell itself', () => {
    const arrows = arrowsOf(origin('precedents', 0, 2), [range(0, 0, 0), range(1, 0, 1), range(0, 0, 2), range(0, 3, 0, 5, 1)]);
    expect(arrows).toEqual([
      { sheet: 0, from: { r0: 0, c0: 0, r1: 0, c1: 0 }, to: { row: 0, col: 2 }, external: false, kind: 'precedents' },
      { sheet: 0, from: { r0: 0, c0: 1, r1: 0, c1: 1 }, to: { row: 0, col: 2 }, external: true, kind: 'precedents' },
      { sheet: 0, from: { r0: 3, c0: 0, r1: 5, c1: 1 }, to: { row: 0, col: 2 }, external: false, kind: 'precedents' },
    ]);
  });

  it('draws dependents from the traced cell, on the other sheet for an external one', () => {
    expect(arrowsOf(origin('dependents', 1, 1), [range(0, 4, 4, 6, 6), range(2, 0, 0)])).toEqual([
      { sheet: 0, from: { r0: 1, c0: 1, r1: 1, c1: 1 }, to: { row: 4, col: 4 }, external: false, kind: 'dependents' },
      { sheet: 2, from: { r0: 1, c0: 1, r1: 1, c1: 1 }, to: { row: 0, col: 0 }, external: true, kind: 'dependents' },
    ]);
  });

  it('merges arrows without repeats', () => {
    const a = arrowsOf(origin('precedents', 0, 2), [range(0, 0, 0)]);
    expect(mergeArrows(a, [...a, ...arrowsOf(origin('precedents', 0, 2), [range(0, 1, 0)])])).toHaveLength(2);
  });

  it.each<[string, Patch['structural'], { row: number; col: number } | null]>([
    ['rows inserted above', [{ sheet: 0, kind: 'insertRows', at: 2, count: 3 }], { row: 8, col: 4 }],
    ['rows inserted below', [{ sheet: 0, kind: 'insertRows', at: 6, count: 3 }], { row: 5, col: 4 }],
    ['a column inserted at it', [{ sheet: 0, kind: 'insertCols', at: 4, count: 1 }], { row: 5, col: 5 }],
    ['rows deleted above', [{ sheet: 0, kind: 'deleteRows', at: 0, count: 2 }], { row: 3, col: 4 }],
    ['its row deleted', [{ sheet: 0, kind: 'deleteRows', at: 4, count: 2 }], null],
    ['its column deleted', [{ sheet: 0, kind: 'deleteCols', at: 4, count: 1 }], null],
    ['another sheet changed', [{ sheet: 1, kind: 'deleteRows', at: 0, count: 10 }], { row: 5, col: 4 }],
    ['cells shifted', [{ sheet: 0, kind: 'shiftCells', at: 0, count: 1 }], { row: 5, col: 4 }],
  ])('a traced cell with %s', (_label, changes, expected) => {
    expect(moveOrigin(origin('precedents', 5, 4), changes)?.cell ?? null).toEqual(expected);
  });
});
