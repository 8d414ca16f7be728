import { describe, expect, it } from 'vitest';
import { accountingCode, COMMA_STYLE, currencyCode, decimalStep, previewNumber, quickFormatOf, quickFormats } from './numberFormats';

describe('currency and accounting codes', () => {
  it.each([
    ['$', 2, '$#,##0.00'],
    ['$', 0, '$#,##0'],
    ['£', 2, '"£"#,##0.00'],
    ['¥', 0, '"¥"#,##0'],
    ['', 1, '#,##0.0'],
    ['€', 2, '#,##0.00 "€"'],
  ])('currency %s with %i decimals is %s', (symbol, decimals, code) => {
    expect(currencyCode(symbol, decimals)).toBe(code);
  });

  it.each([
    ['$', 2, '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)'],
    ['€', 2, '_-* #,##0.00 "€"_-;-* #,##0.00 "€"_-;_-* "-"?? "€"_-;_-@_-'],
    ['£', 0, '_("£"* #,##0_);_("£"* \\(#,##0\\);_("£"* "-"_);_(@_)'],
  ])('accounting %s with %i decimals is %s', (symbol, decimals, code) => {
    expect(accountingCode(symbol, decimals)).toBe(code);
  });

  it('writes the comma style without a symbol', () => {
    expect(COMMA_STYLE).toBe('_(* #,##0.00_);_(* \\(#,##0.00\\);_(* "-"??_);_(@_)');
  });

  it('follows the UI language for currency, dates and times', () => {
    const de = Object.fromEntries(quickFormats('de').map((f) => [f.id, f.code]));
    const en = Object.fromEntries(quickFormats('en').map((f) => [f.id, f.code]));
    expect([de.currency, de.shortDate, de.time]).toEqual(['#,##0.00 "€"', 'dd.mm.yyyy', 'hh:mm:ss']);
    expect([en.currency, en.shortDate, en.longDate]).toEqual(['$#,##0.00', 'm/d/yyyy', 'dddd, mmmm d, yyyy']);
  });

  it.each([
    ['General', 'general'],
    ['GENERAL', 'general'],
    [null, 'general'],
    ['0%', 'percentage'],
    ['0.00%', 'percentage'],
    ['@', 'text'],
    ['0.000', null],
  ])('names the format %s as %s', (code, id) => {
    expect(quickFormatOf(code, 'en')?.id ?? null).toBe(id);
  });
});

describe('decimal step', () => {
  it.each<[string | null, string, 1 | -1, string]>([
    ['General', '3.14159', 1, '0.000000'],
    ['General', '3.14159', -1, '0.0000'],
    ['', '12', 1, '0.0'],
    ['General', '12', -1, '0'],
    ['0.00%', '', -1, '0.0%'],
    ['0%', '', 1, '0.0%'],
    ['0', '', -1, '0'],
    ['#,##0.00', '', 1, '#,##0.000'],
    ['0.00E+00', '', 1, '0.000E+00'],
    ['# ?/?', '', 1, '# ?/?'],
    ['m/d/yyyy', '', 1, 'm/d/yyyy'],
    ['h:mm:ss AM/PM', '', -1, 'h:mm:ss AM/PM'],
    ['@', '', 1, '@'],
    ['"x.0"0.0', '', 1, '"x.0"0.00'],
    ['0.0;[Red]-0.0', '', 1, '0.00;[Red]-0.00'],
    ['_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)', '', 1, '_("$"* #,##0.000_);_("$"* \\(#,##0.000\\);_("$"* "-"???_);_(@_)'],
    [`0.${'0'.repeat(30)}`, '', 1, `0.${'0'.repeat(30)}`],
  ])('%s showing %s stepped by %i is %s', (code, display, step, result) => {
    expect(decimalStep(code, display, step)).toBe(result);
  });
});

describe('the number the quick format menu previews', () => {
  it.each<[string, { input?: string; display?: string } | undefined, number]>([
    ['a typed number', { input: '0.25', display: '0.25' }, 0.25],
    ['a formula by its shown value', { input: '=A1*2', display: '90' }, 90],
    ['an exponent form', { input: '1e3', display: '1000' }, 1000],
    ['a number among blanks', { input: ' -12.5 ', display: '-12.5' }, -12.5],
    ['text as the sample', { input: 'abc', display: 'abc' }, 1234.5678],
    ['a formatted text that is no plain number as the sample', { input: '=A1', display: '$1,200.00' }, 1234.5678],
    ['an empty cell as the sample', undefined, 1234.5678],
  ])('reads %s', (_name, cell, value) => {
    expect(previewNumber(cell)).toBe(value);
  });
});
