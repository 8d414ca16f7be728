import { describe, expect, it } from 'vitest';
import type { Chart } from './record';
import { applySeriesFormula, parseSeriesFormula, seriesFormula } from './seriesFormula';

const ref = (formula: string) => ({ type: 'ref' as const, formula });
const chart: Chart = {
  kind: { type: 'line', grouping: 'standard', markers: false },
  categories: ref('Sheet1!$A$2:$A$4'),
  series: [
    { name: ref('Sheet1!$B$1'), values: ref('Sheet1!$B$2:$B$4') },
    { name: { type: 'literal', text: 'Say "hi"' }, values: { type: 'literal', values: [1, null, 'x'] } },
  ],
};

describe('series formulas', () => {
  it('writes names, shared categories, values and the order', () => {
    expect(seriesFormula(chart, 0)).toBe('=SERIES(Sheet1!$B$1,Sheet1!$A$2:$A$4,Sheet1!$B$2:$B$4,1)');
    expect(seriesFormula(chart, 1)).toBe('=SERIES("Say ""hi""",Sheet1!$A$2:$A$4,{1,,"x"},2)');
  });

  it.each([
    ['=SERIES(Sheet1!$B$1,Sheet1!$A$2:$A$4,Sheet1!$B$2:$B$4,1)', { name: ref('Sheet1!$B$1'), categories: ref('Sheet1!$A$2:$A$4'), values: ref('Sheet1!$B$2:$B$4'), order: 1 }],
    [' series( "a,b" , {1, "x,y", } , {2;3} ) ', { name: { type: 'literal', text: 'a,b' }, categories: { type: 'literal', values: [1, 'x,y', null] }, values: { type: 'literal', values: ['2;3'] } }],
    ['=SERIES(,,Sheet1!C1:C3,0)', { values: ref('Sheet1!C1:C3') }],
  ])('reads %s', (text, expected) => {
    expect(parseSeriesFormula(text)).toEqual(expected);
  });

  it.each(['=SERIES(A1,B1)', '=SERIES(A1,B1,,1)', '=SUM(A1,B1,C1)', '=SERIES(A1,B1,C1,1,2,3)', '=SERIES("a,B1,C1)'])('refuses %s', (text) => {
    expect(parseSeriesFormula(text)).toBeNull();
  });

  it('moves a series to its order and keeps shared categories shared', () => {
    const next = applySeriesFormula(chart, 1, '=SERIES("Two",Sheet1!$A$2:$A$4,Sheet1!$C$2:$C$4,1)')!;
    expect(next.series.map((s) => s.values)).toEqual([ref('Sheet1!$C$2:$C$4'), ref('Sheet1!$B$2:$B$4')]);
    expect(next.series[0].categories).toBeUndefined();
    const own = applySeriesFormula(chart, 0, '=SERIES(,Sheet1!$D$2:$D$4,Sheet1!$B$2:$B$4,9)')!;
    expect(own.series[1]).toEqual({ values: ref('Sheet1!$B$2:$B$4'), categories: ref('Sheet1!$D$2:$D$4') });
  });
});
