import { describe, expect, it } from 'vitest';
import { builtInElements, savedStyles, storedElements, styleNameProblem, withDefault, withoutStyle } from './tableStyleEdit';
import type { TableStyles } from './tableLooks';

const BLUE: TableStyles = { custom: [{ name: 'Blue', elements: [{ type: 'headerRow', dxf: { bold: true } }] }], defaultStyle: 'Blue' };

describe('table style names', () => {
  it.each([
    ['', undefined, 'empty'],
    ['TableStyleLight3', undefined, 'taken'],
    ['PivotStyleDark28', undefined, 'taken'],
    ['tablestylelight3', undefined, null],
    ['TableStyleLight03', undefined, null],
    ['blue', undefined, 'taken'],
    ['BLUE', 'Blue', null],
    ['Navy', undefined, null],
  ])('%j (editing %s) is %s', (name, editing, problem) => {
    expect(styleNameProblem(name, BLUE, editing)).toBe(problem);
  });
});

describe('saving table styles', () => {
  it('keeps a renamed default the default under its new name and reports the rename', () => {
    const saved = savedStyles(BLUE, { name: ' Navy ', elements: BLUE.custom![0].elements }, 'Blue', true);
    expect(saved.styles).toEqual({ custom: [{ name: 'Navy', elements: [{ type: 'headerRow', dxf: { bold: true } }] }], defaultStyle: 'Navy' });
    expect(saved.renamed).toEqual([{ from: 'Blue', to: 'Navy' }]);
  });

  it('clears the default when its box is unchecked and adds new styles', () => {
    expect(savedStyles(BLUE, { name: 'Blue', elements: [] }, 'Blue', false).styles.defaultStyle).toBeUndefined();
    const added = savedStyles(BLUE, { name: 'Green', elements: [] }, undefined, false);
    expect(added.styles.custom!.map((s) => s.name)).toEqual(['Blue', 'Green']);
    expect([added.styles.defaultStyle, added.renamed]).toEqual(['Blue', []]);
  });

  it('stores only elements with a format or a stripe size above 1', () => {
    expect(storedElements([{ type: 'wholeTable', dxf: {} }, { type: 'firstRowStripe', size: 1 }, { type: 'secondRowStripe', size: 3 }, { type: 'headerRow', dxf: { italic: true }, size: 1 }])).toEqual([
      { type: 'secondRowStripe', dxf: {}, size: 3 },
      { type: 'headerRow', dxf: { italic: true } },
    ]);
  });

  it('sets and removes the default, the built-in default never stored', () => {
    expect(withDefault(BLUE, 'TableStyleMedium2')).toEqual({ custom: BLUE.custom });
    expect(withDefault(BLUE, 'TableStyleLight9').defaultStyle).toBe('TableStyleLight9');
    expect(withoutStyle(BLUE, 'blue')).toEqual({ custom: [] });
  });

  it('writes a built-in style out as elements', () => {
    const elements = builtInElements('TableStyleMedium2');
    expect(elements.find((e) => e.type === 'headerRow')?.dxf).toEqual({
      bold: true,
      fontColor: { kind: 'rgb', value: 'FFFFFF' },
      fill: { kind: 'rgb', value: '4472C4' },
      borders: { bottom: { style: 'thin', color: { kind: 'rgb', value: '4472C4' } } },
    });
    expect(elements.find((e) => e.type === 'totalRow')?.dxf?.borders?.top?.style).toBe('double');
    expect(elements.find((e) => e.type === 'firstRowStripe')?.dxf?.fill).toEqual({ kind: 'rgb', value: 'DAE3F3' });
  });
});
