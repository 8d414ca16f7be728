import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { groupAxis, sparkShapesToSvg, sparklineColors, sparklinePresetOf, sparklinePreviewSvg, sparklineShapes } from './sparkline';

const cell = { x: 0, y: 0, w: 64, h: 26 };
const box = { top: 3, bottom: 23, left: 2, right: 62 };

describe('sparkline presets', () => {
  it.each([
    [1, { series: { slot: 'accent1', tint: -0.5 }, negative: { slot: 'accent2', tint: 0 } }],
    [6, { series: { slot: 'accent6', tint: -0.5 }, negative: { slot: 'accent1', tint: 0 } }],
    [31, { series: { slot: 'dark1', tint: 0.35 }, negative: { slot: 'accent1', tint: 0 } }],
  ] as const)('preset %i', (n, expected) => {
    const colors = sparklineColors(n);
    expect(colors.series).toEqual({ kind: 'theme', value: expected.series });
    expect(colors.negative).toEqual({ kind: 'theme', value: expected.negative });
    expect(colors.axis).toEqual({ kind: 'rgb', value: '000000' });
    expect(sparklinePresetOf(colors)).toBe(n);
  });

  it('reads no colours as preset 1 and unknown ones as none', () => {
    expect(sparklinePresetOf(undefined)).toBe(1);
    expect(sparklinePresetOf({ ...sparklineColors(1), series: { kind: 'rgb', value: '123456' } })).toBeNull();
  });
});

describe('sparkline shapes', () => {
  it('hangs columns of negative values from the top of the box', () => {
    const shapes = sparklineShapes({ kind: 'column' }, { values: [-1, -3, -2] }, cell);
    // The bar of the maximum has no height: a 1-pixel bar just above the base.
    expect(shapes.map((s) => s.t === 'rect' && [s.y, s.h])).toEqual([[box.top - 1, 1], [box.top, box.bottom - box.top], [box.top, 10]]);
  });

  it('breaks lines at empty cells unless they span', () => {
    const lines = (emptyCells: 'gap' | 'span' | 'zero') => sparklineShapes({ emptyCells }, { values: [1, 2, null, 4] }, cell).filter((s) => s.t === 'line').map((s) => (s.t === 'line' ? s.points.length : 0));
    expect(lines('gap')).toEqual([2, 1]);
    expect(lines('span')).toEqual([3]);
    expect(lines('zero')).toEqual([4]);
  });

  it('widens equal bounds by one each way', () => {
    const [line] = sparklineShapes({}, { values: [5, 5, 5] }, cell);
    expect(line.t === 'line' && line.points.map(([, y]) => y)).toEqual([13, 13, 13]);
  });

  it('marks the special points, the first matching rule winning', () => {
    const dots = sparklineShapes({ high: true, low: true, negative: true, colors: { ...sparklineColors(1), high: { kind: 'rgb', value: 'FF0000' }, low: { kind: 'rgb', value: '00FF00' }, negative: { kind: 'rgb', value: '0000FF' } } }, { values: [2, -1, 5, -1, 5] }, cell).filter((s) => s.t === 'dot');
    expect(dots.map((d) => [d.t === 'dot' && Math.round(d.x), d.t === 'dot' && d.color])).toEqual([[17, '#00FF00'], [32, '#FF0000'], [47, '#0000FF']]);
  });

  it('draws win/loss bars above and below the middle', () => {
    const shapes = sparklineShapes({ kind: 'winLoss', showAxis: true }, { values: [3, 0, -2, null] }, cell);
    expect(shapes.map((s) => s.t === 'rect' && [s.y, s.h])).toEqual([[3, 9.5], [13.5, 9.5], [13, 1]]);
  });

  it('follows the dates, the group axis and right-to-left order', () => {
    const [line] = sparklineShapes({ rightToLeft: true }, { values: [1, 2, 3], dates: [10, 11, 20] }, cell);
    expect(line.t === 'line' && line.points.map(([x]) => x)).toEqual([box.right, box.left + 6, box.left]);
    // One date for every present value spans nothing: the points are spread evenly, a blank among them or not.
    const [same] = sparklineShapes({ emptyCells: 'span' }, { values: [1, null, 3], dates: [10, null, 10] }, cell);
    expect(same.t === 'line' && same.points.map(([x]) => x)).toEqual([box.left, box.right]);
    expect(groupAxis([{ values: [1, null] }, { values: [4] }], { emptyCells: 'zero' })).toEqual({ min: 0, max: 4 });
    expect(groupAxis([{ values: [null] }], {})).toBeNull();
    const [grouped] = sparklineShapes({ minAxis: { type: 'group' }, maxAxis: { type: 'custom', value: 10 } }, { values: [5, 5] }, cell, undefined, { min: 0, max: 4 });
    expect(grouped.t === 'line' && grouped.points[0][1]).toBe(13);
  });

  it('writes previews as SVG that xmllint and rsvg-convert read', () => {
    const svg = sparklinePreviewSvg({ kind: 'line', markers: true });
    expect(svg).toMatch(/^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="32" height="20"/);
    execFileSync('xmllint', ['--noout', '-'], { input: svg });
    execFileSync('rsvg-convert', ['-f', 'png'], { input: svg });
    expect(sparkShapesToSvg([{ t: 'rect', x: 0, y: 0, w: 1, h: 1, color: '"><script>' }], 2, 2)).toContain('fill="&quot;&gt;&lt;script&gt;"');
  });
});

describe('long sparklines', () => {
  it('draws a dated sparkline of 200,000 values, its dates spanning the cell', () => {
    const values = Array.from({ length: 200_000 }, (_, k) => k % 10);
    const shapes = sparklineShapes({}, { values, dates: values.map((_, k) => 45_000 + k) }, cell);
    const line = shapes.find((s) => s.t === 'line');
    expect(line?.t === 'line' && [line.points[0][0], line.points.at(-1)![0]]).toEqual([box.left, box.right]);
  });
});
