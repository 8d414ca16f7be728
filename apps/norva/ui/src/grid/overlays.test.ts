import { describe, expect, it } from 'vitest';
import { activeSpill, type SpillCell } from './overlays';

const anchor: SpillCell = { row: 0, col: 0, display: '1', spill: { r0: 0, c0: 0, r1: 2, c1: 0 } };
const part: SpillCell = { row: 1, col: 0, display: '2', spilled: [0, 0] };
const blocked: SpillCell = { row: 5, col: 5, display: '#SPILL!', spill: { r0: 5, c0: 5, r1: 8, c1: 5 } };
const cells = new Map([anchor, part, blocked].map((c) => [`${c.row}:${c.col}`, c]));
const cellAt = (row: number, col: number) => cells.get(`${row}:${col}`);

describe('activeSpill', () => {
  it.each([
    ['the anchor', { row: 0, col: 0 }, { range: anchor.spill, blocked: false }],
    ['a spilled part', { row: 1, col: 0 }, { range: anchor.spill, blocked: false }],
    ['a cell in the way of a blocked spill', { row: 7, col: 5 }, { range: blocked.spill, blocked: true }],
    ['a cell outside every spill', { row: 9, col: 9 }, null],
  ])('outlines %s', (_, active, expected) => {
    expect(activeSpill(active, cellAt, [anchor, blocked])).toEqual(expected);
  });
});
