import { describe, expect, it } from 'vitest';
import { fitNumberText } from './numberFit';

// 7 pixels per character keeps the widths easy to read.
const measure = (text: string) => text.length * 7;

describe('fitNumberText', () => {
  it.each([
    // text, width, general, expected
    ['12', 40, true, '12'],
    ['1234.5678', 40, true, '1235'],
    ['1234.5678', 35, true, '1235'],
    ['1234.5678', 49, true, '1234.57'],
    ['0.0001', 35, true, '1E-04'],
    ['0.00012345', 49, true, '0.00012'],
    ['0.00012345', 42, true, '0.0001'],
    ['123456789012', 56, true, '1.23E+11'],
    ['-0.5', 14, true, '-1'],
    ['-0.5', 7, true, '#'],
    ['1234.5678', 40, false, '1235'],
    ['1,234.57', 40, false, '#####'],
    ['1,234.57', 3, false, '#'],
    ['12345', 20, true, '##'],
  ])('%s in %d px (General %s) shows %s', (text, width, general, expected) => {
    expect(fitNumberText(text, width, '11px x', measure, general)).toBe(expected);
  });

  it('never answers a zero for a small non-zero value', () => {
    for (let width = 7; width <= 70; width += 7) {
      const shown = fitNumberText('0.000123', width, '', measure, true);
      expect(shown === '0' || shown === '-0').toBe(false);
    }
  });

  it('prefers a rounding that keeps at least as many significant digits as the exponent form', () => {
    expect(fitNumberText('123.456', 28, '', measure, true)).toBe('123');
  });
});
