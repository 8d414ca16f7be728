import { describe, expect, it } from 'vitest';
import { RowRecords } from '../store/rowRecords';
import { columnGeometry, rowGeometry } from './geometry';
import { activeSpill, annotationMarks, drawFillExtension, noteBox, type SpillCell } from './overlays';
import type { Pane } from './panes';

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

describe('the fill extension', () => {
  it('outlines the same cells in every pane, each in its own scroll, with a thin dashed grey line', () => {
    const strokes: { rect: number[]; color: unknown; width: unknown; dash: number[] }[] = [];
    let dash: number[] = [];
    const ctx = {
      strokeStyle: '',
      lineWidth: 0,
      setLineDash: (next: number[]) => (dash = next),
      strokeRect(this: { strokeStyle: string; lineWidth: number }, x: number, y: number, w: number, h: number) {
        strokes.push({ rect: [x, y, w, h], color: this.strokeStyle, width: this.lineWidth, dash });
      },
    } as unknown as CanvasRenderingContext2D;
    const cols = columnGeometry(undefined, new Map());
    const rows = rowGeometry(undefined, new RowRecords());
    const frozen: Pane = { x: 0, y: 0, vp: { scrollX: 0, scrollY: 0, width: 128, height: 40 } };
    const main: Pane = { x: 0, y: 40, vp: { scrollX: 0, scrollY: 200, width: 128, height: 400 } };
    // B2:B12 is the selection B2:B3 and its extension down to row 12.
    for (const pane of [frozen, main]) drawFillExtension(ctx, pane, cols, rows, { r0: 1, c0: 1, r1: 11, c1: 1 });
    expect(strokes).toEqual([
      { rect: [64.5, 20.5, 63, 219], color: '#5f6368', width: 1, dash: [3, 2] },
      { rect: [64.5, -179.5, 63, 219], color: '#5f6368', width: 1, dash: [3, 2] },
    ]);
    expect(dash).toEqual([]);
  });
});
