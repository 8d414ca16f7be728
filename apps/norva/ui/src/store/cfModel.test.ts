import { describe, expect, it } from 'vitest';
import { appliesToText, cfCommands, colorScaleKind, dataBarKind, formulaValue, iconSetKind, newRule, parseAppliesTo, quickKind, ruleDescription, rgb, valueFormula, type CfRule } from './cfModel';
import { LAST_COL, LAST_ROW } from './types';

describe('ready-made rules', () => {
  it('builds gradient and solid data bars', () => {
    expect(dataBarKind('638EC6', false)).toEqual({
      type: 'dataBar',
      color: rgb('638EC6'),
      min: { type: 'autoMin' },
      max: { type: 'autoMax' },
      showValue: true,
      minLength: 0,
      maxLength: 100,
      border: rgb('638EC6'),
      negativeBorder: rgb('FF0000'),
    });
    expect(dataBarKind('63C384', true)).toMatchObject({ gradient: false, color: rgb('63C384') });
    expect(dataBarKind('63C384', true)).not.toHaveProperty('border');
  });

  it.each([
    [['F8696B', 'FFEB84', '63BE7B'], [{ type: 'min' }, { type: 'percentile', value: '50' }, { type: 'max' }]],
    [['F8696B', 'FCFCFF'], [{ type: 'min' }, { type: 'max' }]],
  ])('places the points of a scale of %j', (colors, points) => {
    const kind = colorScaleKind(colors) as unknown as { points: { value: unknown; color: unknown }[] };
    expect(kind.points.map((point) => point.value)).toEqual(points);
    expect(kind.points.map((point) => point.color)).toEqual(colors.map(rgb));
  });

  it.each([
    ['3Arrows', ['0', '33', '67']],
    ['4Rating', ['0', '25', '50', '75']],
    ['5Quarters', ['0', '20', '40', '60', '80']],
  ])('gives %s its default percent thresholds', (set, values) => {
    expect(iconSetKind(set)).toEqual({ type: 'iconSet', set, thresholds: values.map((value) => ({ type: 'percent', value })), reverse: false, showValue: true });
  });
});

describe('quick rules', () => {
  it.each([
    ['between', { value1: '10', value2: 'abc' }, { kind: { type: 'cellIs', op: 'between', formulas: ['10', '"abc"'] } }],
    ['equalTo', { value1: 'true' }, { kind: { type: 'cellIs', op: 'equal', formulas: ['TRUE'] } }],
    ['greaterThan', { value1: '= A1 ' }, { kind: { type: 'cellIs', op: 'greaterThan', formulas: ['A1'] } }],
    ['between', { value1: '10', value2: ' ' }, { error: 'norva.cf.err.value' }],
    ['textContains', { value1: ' ab ' }, { kind: { type: 'containsText', text: 'ab' } }],
    ['top10Percent', { rank: '250' }, { kind: { type: 'top10', rank: 100, percent: true, bottom: false } }],
    ['bottom10', { rank: 'many' }, { kind: { type: 'top10', rank: 10, percent: false, bottom: true } }],
    ['top10', { rank: '0' }, { error: 'norva.cf.err.rank' }],
    ['belowAverage', {}, { kind: { type: 'aboveAverage', above: false, equal: false } }],
    ['duplicateValues', { unique: true }, { kind: { type: 'uniqueValues' } }],
  ] as const)('%s with %j', (quick, inputs, built) => {
    expect(quickKind(quick, inputs)).toEqual(built);
  });

  it.each([
    ['say "hi"', '"say ""hi"""'],
    ['12.5', '12.5'],
    ['', '""'],
  ])('writes %j as the formula %j and shows it back', (text, formula) => {
    expect(valueFormula(text)).toBe(formula);
    expect(formulaValue(formula)).toBe(text);
  });

  it('describes rules for the manager', () => {
    expect(ruleDescription({ kind: { type: 'cellIs', op: 'between', formulas: ['10', '"abc"'] } })).toBe('Cell Value between 10 and abc');
    expect(ruleDescription({ kind: { type: 'top10', rank: 5, percent: true, bottom: true } })).toBe('Bottom 5%');
    expect(ruleDescription({ kind: { type: 'expression', formula: 'A1>0' } })).toBe('Formula: =A1>0');
    expect(ruleDescription({ kind: { type: 'timePeriod', period: 'last7Days' } })).toBe('Date occurring: in the last 7 days');
    expect(ruleDescription({ kind: { type: 'containsText', text: 'ab' } })).toBe('Cell Value contains “ab”');
  });
});

describe('applies to', () => {
  it.each([
    ['B2:B10;D:D', [{ r0: 1, c0: 1, r1: 9, c1: 1 }, { r0: 0, c0: 3, r1: LAST_ROW, c1: 3 }]],
    ['=$b$2, 3:5', [{ r0: 1, c0: 1, r1: 1, c1: 1 }, { r0: 2, c0: 0, r1: 4, c1: LAST_COL }]],
    ['D9:B2', [{ r0: 1, c0: 1, r1: 8, c1: 3 }]],
    ['B2:', null],
    ['XFE1', null],
    ['A1048577', null],
    ['', null],
  ])('reads %j', (text, ranges) => {
    expect(parseAppliesTo(text)).toEqual(ranges);
  });

  it('writes ranges with "$" and reads them back', () => {
    const ranges = [{ r0: 0, c0: 0, r1: LAST_ROW, c1: 2 }, { r0: 0, c0: 0, r1: 3, c1: LAST_COL }, { r0: 1, c0: 1, r1: 1, c1: 1 }, { r0: 1, c0: 1, r1: 8, c1: 3 }];
    expect(appliesToText(ranges)).toBe('$A:$C,$1:$4,$B$2,$B$2:$D$9');
    expect(parseAppliesTo(appliesToText(ranges))).toEqual(ranges);
  });
});

describe('the rules manager diff', () => {
  const A1 = [{ r0: 0, c0: 0, r1: 0, c1: 0 }];
  const rule = (id: number, priority: number, text = 'x'): CfRule => ({ ...newRule({ type: 'containsText', text }, A1), id, priority });
  const loaded = [rule(7, 1), rule(8, 2), rule(9, 3)];

  it.each([
    ['nothing changed', loaded, []],
    ['a rule removed', [loaded[0], loaded[2]], [{ type: 'removeCfRule', sheet: 0, id: 8 }, { type: 'reorderCfRule', sheet: 0, id: 9, priority: 2 }]],
    [
      'a new rule on top',
      [newRule({ type: 'containsBlanks' }, A1), ...loaded],
      [
        { type: 'addCfRule', sheet: 0, rule: { ...newRule({ type: 'containsBlanks' }, A1), priority: 1 } },
        { type: 'reorderCfRule', sheet: 0, id: 7, priority: 2 },
        { type: 'reorderCfRule', sheet: 0, id: 8, priority: 3 },
        { type: 'reorderCfRule', sheet: 0, id: 9, priority: 4 },
      ],
    ],
    ['an edited rule', [loaded[0], { ...loaded[1], stopIfTrue: true }, loaded[2]], [{ type: 'updateCfRule', sheet: 0, rule: { ...loaded[1], stopIfTrue: true } }]],
    [
      'two rules swapped',
      [loaded[1], loaded[0], loaded[2]],
      [
        { type: 'reorderCfRule', sheet: 0, id: 8, priority: 1 },
        { type: 'reorderCfRule', sheet: 0, id: 7, priority: 2 },
      ],
    ],
    ['an edit that also moves', [{ ...loaded[2], ranges: parseAppliesTo('B2:B10;D:D')! }, loaded[0], loaded[1]], [
      { type: 'updateCfRule', sheet: 0, rule: { ...loaded[2], ranges: parseAppliesTo('B2:B10;D:D')!, priority: 1 } },
      { type: 'reorderCfRule', sheet: 0, id: 7, priority: 2 },
      { type: 'reorderCfRule', sheet: 0, id: 8, priority: 3 },
    ]],
  ])('%s', (_, list, commands) => {
    expect(cfCommands(0, loaded, list)).toEqual(commands);
  });
});
