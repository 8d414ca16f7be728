import { describe, expect, it } from 'vitest';
import { cellOf, seekNumber, textToColumnsCommand } from './dataTools';
import { startOptions } from './textSplit';
import type { SheetInfo } from './types';

const sheets = [
  { id: 4, name: 'Sheet1' },
  { id: 9, name: 'Q1 data' },
] as SheetInfo[];

describe('goal seek cells and numbers', () => {
  it.each([
    ['$B$2', { sheet: 4, row: 1, col: 1 }],
    ['=c7', { sheet: 4, row: 6, col: 2 }],
    ["'Q1 data'!A1", { sheet: 9, row: 0, col: 0 }],
    ["'q1 DATA'!$A$1", { sheet: 9, row: 0, col: 0 }],
    ['Nope!A1', null],
    ['A1:B2', null],
    ['', null],
    ['12', null],
  ])('%j reads as %j', (text, cell) => {
    expect(cellOf(text, sheets, 4)).toEqual(cell);
  });

  it.each([
    [20, '20'],
    [4.999999999999999, '5'],
    [1 / 3, '0.333333333333'],
    [-1234567.891234567, '-1234567.89123'],
    [null, ''],
    [Number.NaN, ''],
  ])('%d shows as %j', (value, text) => {
    expect(seekNumber(value)).toBe(text);
  });
});

describe('the Text to Columns command', () => {
  const source = { sheet: 4, r0: 2, c0: 1, r1: 5, text: 'a;b' };
  it.each([
    ['=$D$3', [2, 3]],
    ['F10', [9, 5]],
    ['not a place', undefined],
  ])('a destination of %j sends %j', (destination, dest) => {
    const command = textToColumnsCommand(source, startOptions(';'), destination);
    expect(command).toMatchObject({ type: 'textToColumns', sheet: 4, r0: 2, c0: 1, r1: 5 });
    expect(command.dest).toEqual(dest);
  });
});
