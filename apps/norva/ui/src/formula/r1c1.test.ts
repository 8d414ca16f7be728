import { describe, expect, it } from 'vitest';
import { fromR1C1, R1C1Error, toR1C1 } from './r1c1';

// [stored A1 text, the cell it is in (row, col), the R1C1 text shown]
const PAIRS: [string, number, number, string][] = [
  ['=B1*2', 1, 1, '=R[-1]C*2'],
  ['=$B$5+B5+$B5+B$5', 1, 1, '=R5C2+R[3]C+R[3]C2+R5C'],
  ['=SUM(A1:C3)', 4, 4, '=SUM(R[-4]C[-4]:R[-2]C[-2])'],
  ['=SUM($2:$4)', 0, 0, '=SUM(R2:R4)'],
  ['=SUM(2:2)', 1, 0, '=SUM(R)'],
  ['=SUM(C:E)', 0, 0, '=SUM(C[2]:C[4])'],
  ['=SUM($D:$D)', 0, 0, '=SUM(C4)'],
  ["='My Sheet'!A1+Data!B2#", 0, 0, "='My Sheet'!RC+Data!R[1]C[1]#"],
  ['=ROUND(A1,2)&"A1"', 0, 1, '=ROUND(RC[-1],2)&"A1"'],
  ['=Sales[Amount]*RATE', 3, 3, '=Sales[Amount]*RATE'],
];

describe('R1C1 texts', () => {
  it.each(PAIRS)('%s in (%i, %i) shows as %s and is stored back unchanged', (a1, row, col, r1c1) => {
    expect(toR1C1(a1, row, col)).toBe(r1c1);
    expect(fromR1C1(r1c1, row, col)).toBe(a1);
  });

  it.each<[string, number, number, string]>([
    ['=RC[1]', 0, 0, '=B1'],
    ['=r2c3', 0, 0, '=$C$2'],
    ['=R2', 0, 0, '=$2:$2'],
    ['=C[1]', 0, 0, '=B:B'],
    ["='R1C1'!R1C1", 0, 0, "='R1C1'!$A$1"],
    ['=RCX+RC.1+RC(1)', 0, 0, '=RCX+RC.1+RC(1)'],
    ['plain R1C1', 0, 0, 'plain R1C1'],
  ])('stores %s typed in (%i, %i) as %s', (text, row, col, a1) => {
    expect(fromR1C1(text, row, col)).toBe(a1);
  });

  it.each<[string, number, number]>([
    ['=R[-5]C', 1, 1],
    ['=RC[-1]', 0, 0],
    ['=R1048577C1', 0, 0],
    ['=R1C16385', 0, 0],
    ['=R[1]C', 1_048_575, 0],
  ])('refuses %s in (%i, %i): the reference leaves the sheet', (text, row, col) => {
    expect(() => fromR1C1(text, row, col)).toThrow(R1C1Error);
    expect(() => fromR1C1(text, row, col)).toThrow('reference leaves the sheet');
  });
});
