import { describe, expect, it } from 'vitest';
import { completionInsert, parseStructured, resolveStructured, structuredOpeningAt, thisRowRef } from './structured';
import type { TableRecord } from '../store/tableLooks';

// Table1 over B2:D7: header on row 2 (index 1), data rows 3-6, and a totals row only where asked.
const TABLE: TableRecord = {
  id: 1,
  name: 'Table1',
  r0: 1,
  c0: 1,
  r1: 6,
  c1: 3,
  headerRow: true,
  totalsRow: false,
  columns: [{ name: 'Region' }, { name: 'Price' }, { name: 'Amount' }],
  style: 'TableStyleMedium2',
  look: { firstColumn: false, lastColumn: false, bandedRows: true, bandedColumns: false },
};

describe('parsing structured references', () => {
  it.each([
    ['Table1[]', { table: 'Table1', items: [], columns: null, thisRow: false }],
    ['Table1[Amount]', { table: 'Table1', items: [], columns: ['Amount', null], thisRow: false }],
    ['Table1[#Totals]', { table: 'Table1', items: ['#Totals'], columns: null, thisRow: false }],
    ['Table1[[#Headers],[Amount]]', { table: 'Table1', items: ['#Headers'], columns: ['Amount', null], thisRow: false }],
    ['Table1[[#Data] [Price]:[Amount]]', { table: 'Table1', items: ['#Data'], columns: ['Price', 'Amount'], thisRow: false }],
    ['[@Price]', { table: null, items: [], columns: ['Price', null], thisRow: true }],
    ['[@[Unit Price]]', { table: null, items: [], columns: ['Unit Price', null], thisRow: true }],
    ['T[[#This  row],[Price]]', { table: 'T', items: ['#This  row'], columns: ['Price', null], thisRow: true }],
    ["T[[Sales '[EUR']]]", { table: 'T', items: [], columns: ['Sales [EUR]', null], thisRow: false }],
  ])('%s', (text, ref) => {
    expect(parseStructured(text)).toEqual(ref);
  });

  it.each(['Table1', 'Table1[Amount', 'Table1[[A],[B]]', 'Table1[[A]:[#Data]]', 'Table1[[A] x]', 'T[a[b]'])('refuses %s', (text) => {
    expect(parseStructured(text)).toBeNull();
  });
});

describe('resolving structured references', () => {
  const resolve = (text: string, row = 0, table: TableRecord = TABLE) => resolveStructured(table, parseStructured(text)!, row);
  it.each([
    ['Table1[[#Headers],[Amount]]', { r0: 1, c0: 3, r1: 1, c1: 3 }],
    ['Table1[amount]', { r0: 2, c0: 3, r1: 6, c1: 3 }],
    ['Table1[[Amount]:[Region]]', { r0: 2, c0: 1, r1: 6, c1: 3 }],
    ['Table1[#All]', { r0: 1, c0: 1, r1: 6, c1: 3 }],
    ['Table1[[#Headers],[#Data],[Price]]', { r0: 1, c0: 2, r1: 6, c1: 2 }],
    ['Table1[#Totals]', null],
    ['Table1[Missing]', null],
    ['Table1[#Nothing]', null],
  ])('%s', (text, rect) => {
    expect(resolve(text)).toEqual(rect);
  });

  it('takes the totals row when the table has one', () => {
    expect(resolve('Table1[[#Totals],[Price]]', 0, { ...TABLE, totalsRow: true })).toEqual({ r0: 6, c0: 2, r1: 6, c1: 2 });
    expect(resolve('Table1[[#Data],[#Totals]]', 0, { ...TABLE, totalsRow: true })).toEqual({ r0: 2, c0: 1, r1: 6, c1: 3 });
  });

  it('gives this row only within the data rows', () => {
    expect(resolve('[@Price]', 4)).toEqual({ r0: 4, c0: 2, r1: 4, c1: 2 });
    expect(resolve('[@Price]', 1)).toBeNull();
    expect(resolve('[@Price]', 9)).toBeNull();
  });
});

describe('writing and completing structured references', () => {
  it.each([
    ['Price', '[@Price]'],
    ['Unit Price', '[@[Unit Price]]'],
    ['2024', '[@[2024]]'],
    ["It's #1", "[@[It''s '#1]]"],
  ])('points at %s as %s', (column, text) => {
    expect(thisRowRef(column)).toBe(text);
  });

  it.each([
    ['=SUM(Table1[', { table: 'Table1', thisRow: false, bracketed: false, prefix: '', start: 12 }],
    ['=SUM(Table1[Am', { table: 'Table1', thisRow: false, bracketed: false, prefix: 'Am', start: 12 }],
    ['=[@Pr', { table: null, thisRow: true, bracketed: false, prefix: 'Pr', start: 3 }],
    ['=T[[#Headers],[', { table: null, thisRow: false, bracketed: false, prefix: '', start: 15 }],
    ['=T[@[Un', { table: 'T', thisRow: true, bracketed: true, prefix: 'Un', start: 5 }],
    ['="Table1[', null],
    ['Table1[', null],
  ])('reads the opening of %s', (text, opening) => {
    expect(structuredOpeningAt(text, text.length)).toEqual(opening);
  });

  it('closes an accepted item', () => {
    const plain = structuredOpeningAt('=[@', 3)!;
    expect(completionInsert(plain, 'Unit Price', false)).toBe('[Unit Price]]');
    expect(completionInsert(plain, 'Price', false)).toBe('Price]');
    expect(completionInsert(structuredOpeningAt('=T[@[', 5)!, 'Unit Price', false)).toBe('Unit Price]');
    expect(completionInsert(structuredOpeningAt('=T[', 3)!, '#Totals', true)).toBe('#Totals]');
  });
});
