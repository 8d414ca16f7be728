import { describe, expect, it } from 'vitest';
import { ChartFormatCache, FORMAT_CACHE_LIMIT, generalText, plainCodeText } from './chartFormat';

describe('chart number texts', () => {
  it.each([
    [0.1234, '0.0%', '12.3%'],
    [1234567.891, '#,##0.00', '1,234,567.89'],
    [-0.004, '0.00', '0.00'],
    [-2.5, '"x"0', '-3'],
    [5, 'yyyy-mm-dd', '5'],
  ])('formats %d with %s locally as %s', (value, code, text) => {
    expect(plainCodeText(value, code) ?? generalText(value)).toBe(text);
  });

  it('writes General texts', () => {
    expect([generalText(Infinity), generalText(0), generalText(123456789012), generalText(1 / 3)]).toEqual(['#NUM!', '0', '1.23E+11', '0.3333333333']);
  });

  it('asks the core once per task and clears the cache past its limit', async () => {
    const asked: string[] = [];
    let changed = 0;
    const runs: (() => void)[] = [];
    const cache = new ChartFormatCache({ formatPreview: async (value, code) => (asked.push(`${code}:${value}`), `[${value}]`) }, () => changed++, (run) => runs.push(run));
    expect(cache.format(0.5, '0.0%')).toBe('50.0%');
    expect(cache.format(2, '0.0%')).toBe('200.0%');
    expect(cache.format(7, 'General')).toBe('7');
    expect(runs).toHaveLength(1);
    await cache.flush();
    expect([asked, changed, cache.format(0.5, '0.0%')]).toEqual([['0.0%:0.5', '0.0%:2'], 1, '[0.5]']);
    for (let v = 0; v < FORMAT_CACHE_LIMIT; v++) cache.format(v + 10, 'x');
    await cache.flush();
    expect(cache.size).toBe(FORMAT_CACHE_LIMIT);
    cache.format(-1, 'x');
    await cache.flush();
    expect(cache.size).toBe(1);
  });
});
