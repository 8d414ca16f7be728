import { describe, expect, it } from 'vitest';
import { axisFraction, minorTicks, scaleAxis } from './scale';

describe('scaleAxis', () => {
  it.each([
    // data min, data max, length, vertical, options, [min, max, major]
    ['10…100 on 300 px, excel', 10, 100, 300, true, { excel: true }, [0, 120, 20]],
    ['90…100 keeps off 0', 90, 100, 300, true, { excel: true }, [88, 102, 2]],
    ['all negative ends at 0', -100, -10, 300, true, { excel: true }, [-120, 0, 20]],
    ['plain mode with headroom adds a step at the top', 0, 100, 300, true, { headroom: true }, [0, 120, 20]],
    ['a given major unit is kept', 0, 100, 300, true, { majorUnit: 25, excel: true }, [0, 125, 25]],
    ['given bounds win', 0, 100, 300, true, { min: -50, max: 50, excel: true }, [-50, 50, 20]],
    ['a single value', 5, 5, 300, true, { excel: true }, [4, 6, 1]],
    ['no data', undefined, undefined, 300, true, { excel: true }, [0, 1, 0.2]],
    ['horizontal axes take fewer intervals', 0, 100, 300, false, {}, [0, 100, 50]],
  ] as const)('%s', (_name, lo, hi, length, vertical, opts, [min, max, major]) => {
    const scale = scaleAxis(lo, hi, length, vertical, opts);
    expect([scale.min, scale.max, scale.major]).toEqual([min, max, major]);
    expect(scale.ticks[0]).toBe(min);
    expect(scale.ticks[scale.ticks.length - 1]).toBe(max);
  });

  it('rounds ticks to 12 significant digits and gives the ends alone past 1,000 steps', () => {
    expect(scaleAxis(0, 0.3, 300, true).ticks).toEqual([0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3]);
    expect(scaleAxis(0, 1e6, 300, true, { majorUnit: 1 }).ticks).toEqual([0, 1e6]);
  });

  it('lays logarithmic axes on powers of the base', () => {
    const scale = scaleAxis(3, 4500, 300, true, { logBase: 10 });
    expect(scale).toMatchObject({ min: 1, max: 10000, ticks: [1, 10, 100, 1000, 10000], log: 10 });
    expect(axisFraction(scale, 100)).toBeCloseTo(0.5);
    expect(axisFraction(scale, 0)).toBe(-1);
    expect(minorTicks(scale)).toEqual([]);
  });

  it('puts minor ticks between the majors only', () => {
    const scale = scaleAxis(0, 10, 300, true, { majorUnit: 5 });
    expect(minorTicks(scale)).toEqual([1, 2, 3, 4, 6, 7, 8, 9]);
  });
});
