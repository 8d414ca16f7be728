import { describe, expect, it } from 'vitest';
import { pivotFitWidths, type FitContext } from './pivotFit';
import type { CellDisplay, CellStyle } from '../client/protocolRecords';

// Every character 7 pixels wide in bold, 6 otherwise: the fit must measure the bold face.
const measure = (text: string, font: string) => text.length * (font.startsWith('bold') ? 7 : 6);
const styles: CellStyle[] = [{}, { alignment: { indent: 2 } }, { alignment: { wrapText: true } }];

function cell(col: number, display: string, pivot: Record<string, unknown>, style = 0): CellDisplay {
  return { row: 0, col, input: display, display, kind: 'text', style, pivot: { id: 1, level: 0, ...pivot } };
}

const context = (buttons = true): FitContext => ({ styleOf: (id) => styles[id], measure, buttons, widthOf: () => 64, axisCaptions: ['Row Labels'] });

describe('pivot column fit', () => {
  it.each([
    ['a long total', [cell(1, '1250250.125', { kind: 'grandTotal' })], [[1, 86]]],
    ['a text that fits leaves the column alone', [cell(0, 'East', { kind: 'rowLabel' })], []],
    ['an expand button and an indent add room', [cell(0, 'Northwest', { kind: 'rowLabel', field: 0, item: 1, collapsed: false }, 1)], [[0, 63 + 9 + 2 * 9 + 13]]],
    ['an axis header gets room for its drop-down', [cell(0, 'Row Labels', { kind: 'header' })], [[0, 70 + 9 + 18]]],
    ['the widest cell of a column wins', [cell(2, 'Sum of Sales', { kind: 'header' }), cell(2, 'Average of Sales', { kind: 'header' })], [[2, 121]]],
    ['wrapped and non-pivot cells are skipped', [cell(0, 'A very long wrapped label', { kind: 'rowLabel' }, 2), { ...cell(1, 'A long text outside', {}), pivot: undefined }], []],
  ] as const)('%s', (_name, cells, widths) => {
    expect([...pivotFitWidths(cells as unknown as CellDisplay[], context())]).toEqual(widths);
  });

  it('leaves out the expand button while the buttons are hidden', () => {
    const label = cell(0, 'Northwest', { kind: 'rowLabel', field: 0, item: 1, collapsed: true });
    expect([...pivotFitWidths([label], context(false))]).toEqual([[0, 63 + 9]]);
    expect([...pivotFitWidths([label], context(true))]).toEqual([[0, 63 + 9 + 13]]);
  });
});
