import { describe, expect, it } from 'vitest';
import { storeOverFakeCore } from '../../dev/fakeStore';
import { BLOCK_ROWS } from './blockCache';
import { cellOf, columnSource, seekNumber, textToColumnsCommand } from './dataTools';
import { HEAD_BREAKS, startOptions } from './textSplit';
import type { SheetInfo } from '../client/protocolRecords';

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

describe('the column Text to Columns splits', () => {
  it('reads only the rows the wizard shows and hands the whole used column to the core', async () => {
    const { core, store } = await storeOverFakeCore();
    const rows = BLOCK_ROWS * 40;
    for (let row = 0; row < rows; row++) core.setCell(0, row, 2, `a${row};b`);
    store.setInfo(core.info());
    store.select({ anchor: { row: 1, col: 2 }, focus: { row: 1_048_575, col: 2 } });
    const source = await columnSource(store);
    expect(source).toMatchObject({ sheet: 0, r0: 1, c0: 2, r1: rows - 1 });
    const lines = source!.text.split('\n');
    expect(lines).toHaveLength(HEAD_BREAKS);
    expect(lines[0]).toBe('a1;b');
    const read = core.log.filter((r) => r.type === 'snapshot').map((r) => r.r1 as number);
    expect(Math.max(...read)).toBeLessThan(HEAD_BREAKS + BLOCK_ROWS);
  });
});
