import { describe, expect, it } from 'vitest';
import { colorScaleKind, dataBarKind, iconSetKind, rgb, type CfKind } from './cfModel';
import { DEFAULT_FORM, formOf, kindOf, withIconSet } from './cfForm';

const full = (kind: CfKind) => kindOf(formOf(kind));

describe('rule editor form', () => {
  it.each<[string, CfKind]>([
    ['gradient data bar of the menu', dataBarKind('638EC6', false)],
    ['solid data bar of the menu', dataBarKind('63C384', true)],
    [
      'data bar with every field set',
      {
        type: 'dataBar',
        color: rgb('FF555A'),
        min: { type: 'num', value: '-5' },
        max: { type: 'percentile', value: '95' },
        showValue: false,
        gradient: false,
        border: rgb('112233'),
        negativeColor: rgb('00FF00'),
        negativeBorder: rgb('0000FF'),
        axis: 'none',
        axisColor: rgb('777777'),
        direction: 'rightToLeft',
        minLength: 5,
        maxLength: 80,
      },
    ],
    ['two-colour scale', colorScaleKind(['F8696B', '63BE7B'])],
    ['three-colour scale with number and formula points', { type: 'colorScale', points: [{ value: { type: 'num', value: '0' }, color: rgb('FFFFFF') }, { value: { type: 'formula', value: '$A$1' }, color: rgb('FFEB84') }, { value: { type: 'max' }, color: rgb('63BE7B') }] }],
    ['icon set of the menu', iconSetKind('4Rating')],
    ['icon set reversed, icons only, with ">" thresholds', { type: 'iconSet', set: '3Flags', thresholds: [{ type: 'num', value: '0' }, { type: 'num', value: '10' }, { type: 'percentile', value: '90' }], reverse: true, showValue: false, greater: [false, true, false] }],
    ['cell value between', { type: 'cellIs', op: 'between', formulas: ['10', '"abc"'] }],
    ['text beginning with', { type: 'beginsWith', text: 'Net "q"' }],
    ['text not containing', { type: 'notContainsText', text: 'x' }],
    ['dates occurring', { type: 'timePeriod', period: 'last7Days' }],
    ['blanks', { type: 'containsBlanks' }],
    ['no errors', { type: 'notContainsErrors' }],
    ['bottom 5 %', { type: 'top10', rank: 5, percent: true, bottom: true }],
    ['equal or below average', { type: 'aboveAverage', above: false, equal: true }],
    ['2 std dev above', { type: 'aboveAverage', above: true, equal: false, stdDev: 2 }],
    ['unique values', { type: 'uniqueValues' }],
    ['formula', { type: 'expression', formula: 'MOD(ROW(),2)=0' }],
  ])('%s goes through the editor unchanged', (_label, kind) => {
    expect(full(kind)).toEqual({ kind });
  });

  it('leaves default bar fields out and writes ">" flags only when used', () => {
    const bar = kindOf({ ...DEFAULT_FORM, style: 'dataBar' });
    expect(bar).toEqual({ kind: { type: 'dataBar', color: rgb('638EC6'), min: { type: 'autoMin' }, max: { type: 'autoMax' }, showValue: true } });
    const icons = kindOf({ ...DEFAULT_FORM, style: 'iconSet', thresholds: DEFAULT_FORM.thresholds.map((t, i) => ({ ...t, greater: i === 0 })) });
    expect('greater' in (icons as { kind: CfKind }).kind).toBe(false);
  });

  it.each<[string, Partial<typeof DEFAULT_FORM>, string]>([
    ['a scale point without a number', { points: [{ type: 'num', value: 'abc', color: 'FFFFFF' }, DEFAULT_FORM.points[1], DEFAULT_FORM.points[2]] }, 'norva.cf.err.value'],
    ['an empty icon threshold after the first', { style: 'iconSet', thresholds: [{ type: 'percent', value: '', greater: false }, { type: 'percent', value: '', greater: false }, { type: 'percent', value: '67', greater: false }] }, 'norva.cf.err.value'],
    ['empty specific text', { type: 'contains', containsWhat: 'specificText', text: '' }, 'norva.cf.err.value'],
    ['a percent rank over 100', { type: 'topBottom', rank: '250', percent: true }, 'norva.cf.err.rank'],
  ])('refuses %s', (_label, changes, error) => {
    expect(kindOf({ ...DEFAULT_FORM, ...changes })).toEqual({ error });
  });

  it('keeps the thresholds when the new icon set has as many icons', () => {
    const form = { ...formOf(iconSetKind('3Arrows')), thresholds: [{ type: 'num' as const, value: '0', greater: false }, { type: 'num' as const, value: '5', greater: true }, { type: 'num' as const, value: '9', greater: false }] };
    expect(withIconSet(form, '3Flags').thresholds).toBe(form.thresholds);
    expect(withIconSet(form, '5Rating').thresholds.map((t) => t.value)).toEqual(['0', '20', '40', '60', '80']);
  });
});
