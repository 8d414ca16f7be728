import { describe, expect, it } from 'vitest';
import { activeSpill, annotationMarks, noteBox, type SpillCell } from './overlays';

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

describe('annotation marks and note boxes', () => {
  it('marks the notes and threads inside a range, a thread over a note, by row then column', () => {
    const cells = new Map([
      [2, new Map<number, { note?: boolean; comment?: 'open' | 'resolved' }>([[5, { note: true }], [1, { comment: 'resolved' }], [9, { note: true }]])],
      [1, new Map([[1, { note: true, comment: 'open' as const }], [2, {}]])],
      [7, new Map([[1, { note: true }]])],
    ]);
    expect(annotationMarks(cells, { r0: 0, c0: 0, r1: 5, c1: 5 })).toEqual([
      { row: 1, col: 1, kind: 'open' },
      { row: 2, col: 1, kind: 'resolved' },
      { row: 2, col: 5, kind: 'note' },
    ]);
  });

  it.each([
    ['the default place right of and above the cell', { x: 100, y: 40, w: 64, h: 20 }, undefined, { x: 179, y: 30, w: 128, h: 74 }],
    ['stored bounds in points from the top-right corner', { x: 100, y: 40, w: 64, h: 20 }, { x: 3, y: 6, w: 150, h: 75 }, { x: 168, y: 48, w: 200, h: 100 }],
    ['a cell at the top edge, kept on screen, and a tiny box grown', { x: 0, y: 0, w: 64, h: 20 }, { x: 0, y: -30, w: 1, h: 2 }, { x: 64, y: 0, w: 8, h: 8 }],
  ])('places a note at %s', (_, cell, bounds, expected) => {
    expect(noteBox(cell, bounds)).toEqual(expected);
  });
});
