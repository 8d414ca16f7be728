import { describe, expect, it } from 'vitest';
import type { SheetView } from '../client/protocolRecords';
import { freezeCommand, splitCommand, type FreezeKind } from './viewOps';

const view = (extra: Partial<SheetView> = {}): SheetView => ({ frozenRows: 0, frozenCols: 0, zoom: 100, showGridlines: true, showHeadings: true, ...extra });

describe('freezeCommand', () => {
  it.each<[string, Partial<SheetView>, { topRow: number; leftCol: number }, { row: number; col: number }, FreezeKind, unknown]>([
    ['C3 on an unscrolled sheet', {}, { topRow: 0, leftCol: 0 }, { row: 2, col: 2 }, 'selection', { rows: 2, cols: 2, topRow: 0, leftCol: 0 }],
    ['row 102 with the pane scrolled to row 100', {}, { topRow: 100, leftCol: 0 }, { row: 102, col: 0 }, 'selection', { rows: 2, cols: 0, topRow: 100, leftCol: 0 }],
    ['a cell above and left of the frozen block', { frozenRows: 3, frozenCols: 2, topRow: 10, leftCol: 4 }, { topRow: 10, leftCol: 4 }, { row: 3, col: 1 }, 'selection', { rows: 0, cols: 0, topRow: 10, leftCol: 4 }],
    ['the top row while scrolled', {}, { topRow: 40, leftCol: 3 }, { row: 50, col: 5 }, 'topRow', { rows: 1, cols: 0, topRow: 40, leftCol: 3 }],
    ['the first column', {}, { topRow: 0, leftCol: 0 }, { row: 5, col: 5 }, 'firstCol', { rows: 0, cols: 1, topRow: 0, leftCol: 0 }],
    ['unfreezing', { frozenRows: 2, frozenCols: 1, topRow: 7 }, { topRow: 7, leftCol: 0 }, { row: 0, col: 0 }, 'none', { rows: 0, cols: 0, topRow: 7, leftCol: 0 }],
    ['the same count at another top row', { frozenRows: 1, topRow: 0 }, { topRow: 30, leftCol: 0 }, { row: 0, col: 0 }, 'topRow', { rows: 1, cols: 0, topRow: 30, leftCol: 0 }],
  ])('%s', (_, current, origin, active, kind, expected) => {
    expect(freezeCommand(4, view(current), origin, active, kind)).toEqual({ type: 'setFreeze', sheet: 4, ...(expected as object) });
  });

  it.each<[string, Partial<SheetView>, { topRow: number; leftCol: number }, FreezeKind]>([
    ['freezing the top row again', { frozenRows: 1, topRow: 5 }, { topRow: 5, leftCol: 9 }, 'topRow'],
    ['unfreezing an unfrozen sheet, wherever it is scrolled', {}, { topRow: 12, leftCol: 3 }, 'none'],
    ['freezing at the active cell that gives the same block', { frozenRows: 2, frozenCols: 2, topRow: 100, leftCol: 0 }, { topRow: 100, leftCol: 0 }, 'selection'],
  ])('sends nothing for %s', (_, current, origin, kind) => {
    expect(freezeCommand(0, view(current), origin, { row: 102, col: 2 }, kind)).toBeNull();
  });
});

describe('splitCommand', () => {
  const here = { splitX: 3000, splitY: 1500, topRow: 20, leftCol: 2, paneRow: 25, paneCol: 6 };

  it('removes a split in force without asking the grid', () => {
    expect(splitCommand(1, view({ splitY: 300 }), () => here)).toEqual({ type: 'setSheetView', sheet: 1, patch: { splitX: 0, splitY: 0 } });
  });

  it('splits at the grid position, unfreezing first in the same step when panes are frozen', () => {
    expect(splitCommand(1, view(), () => here)).toEqual({ type: 'setSheetView', sheet: 1, patch: here });
    expect(splitCommand(1, view({ frozenRows: 3, topRow: 20 }), () => here)).toEqual({
      type: 'compound',
      commands: [
        { type: 'setFreeze', sheet: 1, rows: 0, cols: 0, topRow: 20, leftCol: 2 },
        { type: 'setSheetView', sheet: 1, patch: here },
      ],
    });
  });

  it('sends nothing while no grid can say where', () => {
    expect(splitCommand(1, view(), undefined)).toBeNull();
  });
});
