import { describe, expect, it } from 'vitest';
import { AxisGeometry, cellName, columnLetters, sheetPrefix } from './geometry';

describe('AxisGeometry', () => {
  it('matches a running sum over every index for random runs of sizes', () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    for (let round = 0; round < 20; round++) {
      const count = 300;
      // Runs apart or touching, of the default size too, some running past the axis's end.
      const runs: [number, number, number][] = [];
      for (let at = Math.floor(random() * 5); at < count; at += Math.floor(random() * 12)) {
        const last = at + Math.floor(random() * 6);
        runs.push([at, last, Math.floor(random() * 3) * 20]);
        at = last + 1;
      }
      const geometry = new AxisGeometry(20, count, runs);
      const explicit = new Map<number, number>();
      for (const [first, last, size] of runs) for (let i = first; i <= last; i++) explicit.set(i, size);
      let offset = 0;
      for (let i = 0; i < count; i++) {
        expect(geometry.offset(i)).toBe(offset);
        const size = explicit.get(i) ?? 20;
        expect(geometry.size(i)).toBe(size);
        if (size > 0) {
          expect(geometry.indexAt(offset)).toBe(i);
          expect(geometry.indexAt(offset + size - 1)).toBe(i);
        } else {
          let next = i;
          while (next < count - 1 && (explicit.get(next) ?? 20) === 0) next++;
          expect(geometry.firstVisibleFrom(i)).toBe(next);
        }
        offset += size;
      }
      expect(geometry.total).toBe(offset);
    }
  });

  it('never lands inside a hidden block', () => {
    const rows = new AxisGeometry(20, 1_048_576, [[10, 1009, 0]]);
    expect(rows.indexAt(200)).toBe(1010);
    expect(rows.visibleRange(200, 400)[0]).toBe(1010);
    expect(rows.offset(1_048_576)).toBe((1_048_576 - 1000) * 20);
    expect(rows.firstVisibleFrom(10)).toBe(1010);
  });

  it.each([
    [0, 20, 0],
    [-5, 20, 0],
    [19, 20, 0],
    [20, 20, 1],
  ])('indexAt(%d) with size %d is %d', (position, size, index) => {
    expect(new AxisGeometry(size, 100).indexAt(position)).toBe(index);
  });
});

describe('names', () => {
  it.each([
    [0, 'A'],
    [25, 'Z'],
    [26, 'AA'],
    [701, 'ZZ'],
    [702, 'AAA'],
    [16_383, 'XFD'],
  ])('column %d is %s', (col, letters) => {
    expect(columnLetters(col)).toBe(letters);
  });

  it('names a cell', () => {
    expect(cellName(9, 2)).toBe('C10');
  });

  it.each([
    ['Q1', "'Q1'!"],
    ['Sales 2024', "'Sales 2024'!"],
    ['Data_1', 'Data_1!'],
    ["Bob's", "'Bob''s'!"],
    ['1st', "'1st'!"],
    ['RC', "'RC'!"],
    ['r2c3', "'r2c3'!"],
    ['Rates', 'Rates!'],
    ['ABCD1', 'ABCD1!'],
  ])('sheet %s is written %s', (name, prefix) => {
    expect(sheetPrefix(name)).toBe(prefix);
  });
});
