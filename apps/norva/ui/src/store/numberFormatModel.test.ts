import { describe, expect, it } from 'vitest';
import { clampDecimals, codeOfModel, customCodeList, DEFAULT_NUMBER_MODEL, modelOfCode, type NumberFormatModel } from './numberFormatModel';

const model = (changes: Partial<NumberFormatModel>): NumberFormatModel => ({ ...DEFAULT_NUMBER_MODEL, ...changes });

describe('number-format model', () => {
  // Code read into the model, and the model written back: the same code for every row.
  it.each<[string, Partial<NumberFormatModel>]>([
    ['General', { category: 'general' }],
    ['@', { category: 'text' }],
    ['yyyy-mm-dd', { category: 'date', dateCode: 'yyyy-mm-dd' }],
    ['[h]:mm:ss', { category: 'time', timeCode: '[h]:mm:ss' }],
    ['# ??/16', { category: 'fraction', fractionCode: '# ??/16' }],
    ['0%', { category: 'percentage', decimals: 0 }],
    ['0.000%', { category: 'percentage', decimals: 3 }],
    ['0.000E+00', { category: 'scientific', decimals: 3 }],
    ['0', { category: 'number', decimals: 0, thousands: false, negative: 'minus' }],
    ['#,##0.00_);[Red](#,##0.00)', { category: 'number', decimals: 2, thousands: true, negative: 'redParen' }],
    ['0.0;[Red]0.0', { category: 'number', decimals: 1, negative: 'red' }],
    ['"£"#,##0_);("£"#,##0)', { category: 'currency', symbol: '£', decimals: 0, negative: 'paren' }],
    ['#,##0.00 "€"', { category: 'currency', symbol: '€', decimals: 2 }],
    ['_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)', { category: 'accounting', symbol: '$', decimals: 2 }],
    ['_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)', { category: 'accounting', symbol: '', decimals: 0 }],
    ['[Blue]0', { category: 'custom', customCode: '[Blue]0' }],
    ['0;-0;"zero"', { category: 'custom', customCode: '0;-0;"zero"' }],
    ['#,##0_);(#,##0.0)', { category: 'custom' }],
  ])('%s', (code, expected) => {
    const read = modelOfCode(code);
    expect(read).toMatchObject(expected);
    expect(read.customCode).toBe(code);
    expect(codeOfModel(read)).toBe(code);
  });

  it('reads an empty or lower-case general code as General and keeps defaults elsewhere', () => {
    expect(modelOfCode('')).toEqual(DEFAULT_NUMBER_MODEL);
    expect(codeOfModel(modelOfCode('general'))).toBe('General');
    expect(modelOfCode(null).category).toBe('general');
  });

  it.each<[Partial<NumberFormatModel>, string]>([
    [{ category: 'number', decimals: 2 }, '0.00'],
    [{ category: 'number', decimals: 45, thousands: true }, `#,##0.${'0'.repeat(30)}`],
    [{ category: 'currency', symbol: '', decimals: 1, negative: 'red' }, '#,##0.0;[Red]#,##0.0'],
    [{ category: 'percentage', decimals: 0 }, '0%'],
    [{ category: 'scientific', decimals: 1 }, '0.0E+00'],
    [{ category: 'custom', customCode: '  ' }, 'General'],
  ])('builds %j as %s', (changes, code) => {
    expect(codeOfModel(model(changes))).toBe(code);
  });

  it('keeps decimal counts between 0 and 30, reading non-numbers as 0', () => {
    expect([clampDecimals('7'), clampDecimals(-3), clampDecimals(99), clampDecimals('x'), clampDecimals(2.6)]).toEqual([7, 0, 30, 0, 3]);
  });

  it('lists the workbook’s own codes after the built-in ones, each once, without General', () => {
    const list = customCodeList(['0.00', 'GENERAL', '[Blue]0', null, '[Blue]0', '0.0%']);
    expect(list.slice(-2)).toEqual(['[Blue]0', '0.0%']);
    expect(list.filter((code) => code === '0.00')).toHaveLength(1);
    expect(list).toHaveLength(38);
  });
});
