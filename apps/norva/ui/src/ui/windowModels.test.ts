import { describe, expect, it } from 'vitest';
import { readSize, selectionStatistics, statisticText, statisticValue, tabTextColor, viewCommand } from './windowModels';

const view = { frozenRows: 0, frozenCols: 0, zoom: 100, showGridlines: true, showHeadings: true };

describe('viewCommand', () => {
  it('sends only the fields that changed', () => {
    expect(viewCommand(2, view, { zoom: 1, gridlines: false, headings: true, formulaBar: false })).toEqual({
      type: 'setSheetView',
      sheet: 2,
      patch: { showGridlines: false },
    });
    expect(viewCommand(2, view, { zoom: 1, gridlines: true, headings: true, formulaBar: false })).toBeNull();
  });

  it.each([
    [0.01, 10],
    [1.256, 126],
    [9, 400],
  ])('rounds and clamps zoom %d to %d %%', (zoom, percent) => {
    expect(viewCommand(0, view, { zoom, gridlines: true, headings: true, formulaBar: true })?.patch).toEqual({ zoom: percent });
  });
});

describe('statistics', () => {
  it.each([
    ['1,234.50', 1234.5],
    ['(10)', -10],
    ['5%', 0.05],
    ['$-3', -3],
    ['1/2/2024', null],
    ['12:30', null],
  ])('reads %s as %s', (text, value) => {
    expect(statisticValue('number', '=X', text)).toBe(value);
  });

  it('counts overlapping areas once and skips empty cells', () => {
    const cells = [
      { row: 0, col: 0, kind: 'number', input: '=A', display: '1,234.50' },
      { row: 1, col: 0, kind: 'number', input: '=B', display: '(10)' },
      { row: 2, col: 0, kind: 'number', input: '=C', display: '5%' },
      { row: 3, col: 0, kind: 'number', input: '=D', display: '1/2/2024' },
      { row: 4, col: 0, kind: 'empty', input: '', display: '' },
    ];
    const areas = [
      { r0: 0, c0: 0, r1: 4, c1: 0 },
      { r0: 0, c0: 0, r1: 1, c1: 0 },
    ];
    const stats = selectionStatistics(areas, cells);
    expect(stats).toMatchObject({ count: 4, numbers: 3 });
    expect(statisticText(stats.sum)).toBe('1224.55');
  });
});

describe('size prompts', () => {
  it.each([
    ['rowHeight', '15', 15],
    ['rowHeight', '12,5', 12.5],
    ['rowHeight', '409.5', null],
    ['colWidth', '255', 255],
    ['colWidth', '-1', null],
    ['colWidth', 'abc', null],
    ['colWidth', '', null],
  ] as const)('%s %j reads %s', (axis, text, value) => {
    expect(readSize(axis, text)).toBe(value);
  });
});

describe('tab colours', () => {
  // The threshold lies between #757575 (luminance 0.178) and #767676 (0.181).
  it.each([
    ['#FFFFFF', '#000000'],
    ['#FFEB9C', '#000000'],
    ['#767676', '#000000'],
    ['#757575', '#ffffff'],
    ['#1F4E79', '#ffffff'],
    ['#217346', '#ffffff'],
    ['#FF0000', '#000000'],
    ['#C00000', '#ffffff'],
    ['#00FF00', '#000000'],
    ['#000000', '#ffffff'],
  ])('text on %s is %s', (background, text) => {
    expect(tabTextColor(background)).toBe(text);
  });
});
