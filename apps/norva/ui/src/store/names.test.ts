import { describe, expect, it } from 'vitest';
import { boxNames, defaultCreateEdges, filterNames, formulaNames, nameDefinition, nameExists, resolveGoTo, selectionName, type DefinedName } from './names';
import type { SheetInfo } from '../client/protocolRecords';

const sheets: SheetInfo[] = [
  { id: 0, name: 'Sheet1' },
  { id: 3, name: 'My Sheet' },
];
const names: DefinedName[] = [
  { name: 'Rate', refersTo: 'Sheet1!$A$1', range: { sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0 } },
  { name: 'rate', sheet: 3, refersTo: "'My Sheet'!$B$1", range: { sheet: 3, r0: 0, c0: 1, r1: 0, c1: 1 } },
  { name: 'Hidden', hidden: true, range: { sheet: 0, r0: 5, c0: 5, r1: 5, c1: 5 } },
  { name: 'Const', refersTo: '=42' },
  { name: 'area', range: { sheet: 3, r0: 1, c0: 1, r1: 2, c1: 2 } },
];

describe('defined names', () => {
  it('lists the box names of a sheet and the formula names without shadowed workbook names', () => {
    expect(boxNames(names, 0).map((n) => n.name)).toEqual(['area', 'Rate']);
    expect(boxNames(names, 3).map((n) => [n.name, n.sheet])).toEqual([
      ['area', undefined],
      ['Rate', undefined],
      ['rate', 3],
    ]);
    expect(formulaNames(names, 3).map((n) => [n.name, n.sheet])).toEqual([
      ['area', undefined],
      ['Const', undefined],
      ['rate', 3],
    ]);
  });

  it('names the selection when a name covers exactly it, sheet names first', () => {
    expect(selectionName(names, 3, { r0: 0, c0: 1, r1: 0, c1: 1 })).toBe('rate');
    expect(selectionName(names, 3, { r0: 1, c0: 1, r1: 2, c1: 2 })).toBe('area');
    expect(selectionName(names, 0, { r0: 5, c0: 5, r1: 5, c1: 5 })).toBeNull();
  });

  it.each<[string, number, object | undefined]>([
    ['C5', 0, { sheet: 0, range: { r0: 4, c0: 2, r1: 4, c1: 2 } }],
    ['=$b$2:a1', 0, { sheet: 0, range: { r0: 0, c0: 0, r1: 1, c1: 1 } }],
    ['C:E', 0, { sheet: 0, range: { r0: 0, c0: 2, r1: 1_048_575, c1: 4 } }],
    ['3:7', 3, { sheet: 3, range: { r0: 2, c0: 0, r1: 6, c1: 16_383 } }],
    ["'my sheet'!B2:C3", 0, { sheet: 3, range: { r0: 1, c0: 1, r1: 2, c1: 2 } }],
    ["'My Sheet'!RATE", 0, { sheet: 3, range: { r0: 0, c0: 1, r1: 0, c1: 1 } }],
    ['RATE', 0, { sheet: 0, range: { r0: 0, c0: 0, r1: 0, c1: 0 } }],
    ['rate', 3, { sheet: 3, range: { r0: 0, c0: 1, r1: 0, c1: 1 } }],
    ['Nope!A1', 0, undefined],
    ['Const', 0, undefined],
    ['XFE1', 0, undefined],
    ['  ', 0, undefined],
  ])('Go To %s from sheet %i', (text, active, target) => {
    expect(resolveGoTo(text, names, sheets, active)).toEqual(target);
  });

  it('defines a new name for the selection, or names the rule it breaks', () => {
    expect(nameDefinition('Sales', 'My Sheet', { r0: 1, c0: 0, r1: 4, c1: 0 })).toEqual({ def: { name: 'Sales', refersTo: "='My Sheet'!$A$2:$A$5" } });
    expect(nameDefinition('R2C3', 'Sheet1', { r0: 0, c0: 0, r1: 0, c1: 0 })).toEqual({ error: 'norva.names.err.reference' });
  });
});

describe('name manager helpers', () => {
  const listed: DefinedName[] = [
    { name: 'A', value: '1' },
    { name: 'B', sheet: 0, value: '#REF!' },
    { name: '_xlnm.Print_Area', sheet: 0, builtin: true, value: '2' },
  ];

  it.each<[string, string[]]>([
    ['workbook', ['A']],
    ['sheet', ['B', '_xlnm.Print_Area']],
    ['errors', ['B']],
    ['noErrors', ['A', '_xlnm.Print_Area']],
    ['defined', ['A', 'B']],
    ['anything', ['A', 'B', '_xlnm.Print_Area']],
  ])('filter %s', (filter, shown) => {
    expect(filterNames(listed, filter).map((n) => n.name)).toEqual(shown);
  });

  it('tells whether a scope holds a name, except the one being edited', () => {
    expect(nameExists(listed, 'a', undefined)).toBe(true);
    expect(nameExists(listed, 'a', 0)).toBe(false);
    expect(nameExists(listed, 'b', 0, 'B')).toBe(false);
  });

  it('guesses the edges of Create from Selection from text headings', () => {
    const text = new Set(['0:1', '0:2', '1:0', '2:0']);
    const cellAt = (row: number, col: number) => (text.has(`${row}:${col}`) ? { kind: 'text' } : { kind: 'number' });
    expect(defaultCreateEdges(cellAt, { r0: 0, c0: 0, r1: 2, c1: 2 })).toEqual({ top: true, left: true, bottom: false, right: false });
    expect(defaultCreateEdges(cellAt, { r0: 1, c0: 0, r1: 2, c1: 0 })).toEqual({ top: true, left: false, bottom: false, right: false });
    expect(defaultCreateEdges(cellAt, { r0: 1, c0: 1, r1: 2, c1: 2 })).toEqual({ top: false, left: false, bottom: false, right: false });
    expect(defaultCreateEdges(cellAt, { r0: 0, c0: 1, r1: 0, c1: 2 })).toEqual({ top: false, left: true, bottom: false, right: false });
  });
});
