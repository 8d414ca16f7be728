import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { buildScene } from './layout';
import type { Chart, ChartData, ChartKind, Series } from './record';
import { type Hit, type Scene, elementKey } from './scene';
import { fitTrend, movingAverage, trendNumber } from './trend';

const lit = (values: (number | null)[]) => ({ type: 'literal' as const, values });
const chartOf = (kind: ChartKind, series: Partial<Series>[], extra: Partial<Chart> = {}): Chart => ({ kind, series: series.map((s) => ({ values: lit([]), ...s })), ...extra });
const dataOf = (...values: (number | null)[][]): ChartData => ({ series: values.map((v, k) => ({ name: `S${k + 1}`, categories: v.map((_, i) => `C${i + 1}`), values: v })) });
const column: ChartKind = { type: 'bar', direction: 'column', grouping: 'clustered' };
const line: ChartKind = { type: 'line', grouping: 'standard', markers: false };
const hitsOf = (scene: Scene, key: string): Hit[] => scene.hits.filter((h) => elementKey(h.el).startsWith(key));
const itemsOf = (scene: Scene, key: string) => scene.items.filter((i) => i.el && elementKey(i.el) === key);

describe('category layout', () => {
  it.each([
    ['columns 10…100', column, [[10, 40, 100]], { min: 0, max: 120, major: 20 }],
    ['percent stacked with mixed signs', { type: 'bar', direction: 'column', grouping: 'percentStacked' } as ChartKind, [[1, -2, 3], [2, 1, -1]], { min: -1, max: 1 }],
    ['stacked columns scale over the running totals', { type: 'bar', direction: 'column', grouping: 'stacked' } as ChartKind, [[50, 60], [50, 60]], { min: 0, max: 140 }],
    ['all negative lines end at 0', line, [[-10, -50, -100]], { max: 0 }],
  ] as const)('%s', (_name, kind, values, expected) => {
    const chart = chartOf(kind, values.map(() => ({})));
    const scene = buildScene(chart, dataOf(...values.map((v) => [...v])), 400, 300, { excelScale: true });
    expect(scene.axes.val).toMatchObject(expected);
  });

  it('sizes clustered bars from the gap and overlap', () => {
    const cases = [
      { gapWidth: undefined, overlap: undefined, perSlot: 2 + 1.5, step: 1 },
      { gapWidth: 50, overlap: 50, perSlot: 2 - 0.5 + 0.5, step: 0.5 },
    ];
    for (const { gapWidth, overlap, perSlot, step } of cases) {
      const scene = buildScene(chartOf(column, [{}, {}], { gapWidth, overlap }), dataOf([1, 2, 3, 4], [2, 3, 4, 5]), 400, 300);
      const slot = scene.plot.w / 4;
      const [a, b] = [hitsOf(scene, 'series:0:1')[0].shape, hitsOf(scene, 'series:1:1')[0].shape];
      if (a.kind !== 'rect' || b.kind !== 'rect') throw new Error('bars hit as rectangles');
      expect(a.w).toBeCloseTo(slot / perSlot, 1);
      expect(b.x - a.x).toBeCloseTo((slot / perSlot) * step, 1);
    }
  });

  it('rotates category labels that do not fit their slots', () => {
    const labels = (width: number) => {
      const data: ChartData = { series: [{ name: 'S', categories: Array.from({ length: 12 }, (_, i) => `Category number ${i}`), values: Array.from({ length: 12 }, (_, i) => i) }] };
      const scene = buildScene(chartOf(column, [{}]), data, width, 300, { autoRotateLabels: true });
      return new Set(scene.items.filter((i) => i.t === 'text' && i.text.startsWith('Category')).map((i) => (i.t === 'text' ? (i.rotate ?? 0) : 0)));
    };
    expect(labels(2400)).toEqual(new Set([0]));
    expect(labels(600)).toEqual(new Set([-45]));
    expect(labels(200)).toEqual(new Set([-90]));
  });

  it('breaks lines at blanks unless blanks span', () => {
    const pieces = (displayBlanksAs: Chart['displayBlanksAs']) => {
      const scene = buildScene(chartOf(line, [{}], { displayBlanksAs }), dataOf([1, 2, null, 4, 5]), 400, 300);
      const path = scene.items.find((i) => i.t === 'path' && elementKey(i.el!) === 'series:0');
      return path && path.t === 'path' ? path.d.split('M').length - 1 : 0;
    };
    expect(pieces('gap')).toBe(2);
    expect(pieces('span')).toBe(1);
    expect(pieces('zero')).toBe(1);
  });

  it('averages over the period from its last category on', () => {
    const chart = chartOf(line, [{ trendline: { kind: { type: 'movingAverage', period: 3 } } }]);
    const scene = buildScene(chart, dataOf([1, 2, 3, 4, 5]), 400, 300);
    const [hit] = hitsOf(scene, 'trendline:0');
    expect(hit.shape.kind === 'polyline' && hit.shape.points.length).toBe(6);
    const slot = scene.plot.w / 5;
    if (hit.shape.kind !== 'polyline') throw new Error();
    expect(hit.shape.points[0]).toBeCloseTo(scene.plot.x + 2.5 * slot, 1);
    expect(movingAverage([1, null, 3, null, null, null], 3)).toEqual([2, 3, 3, null]);
  });

  it('draws error bars over the value, at the top of stacks', () => {
    const bars = (grouping: 'standard' | 'stacked') => {
      const chart = chartOf({ type: 'line', grouping, markers: false }, [{}, { errorBars: [{ amount: { type: 'fixed', value: 1 } }] }], { axes: { cat: {}, val: { min: 0, max: 10, majorUnit: 1 } } });
      const scene = buildScene(chart, dataOf([3, 3], [2, 2]), 400, 300);
      const [hit] = hitsOf(scene, 'errorBars:1');
      if (hit.shape.kind !== 'polyline') throw new Error();
      const value = (py: number) => Math.round(((scene.plot.y + scene.plot.h - py) / scene.plot.h) * 10 * 100) / 100;
      return [value(hit.shape.points[1]), value(hit.shape.points[3])];
    };
    expect(bars('standard')).toEqual([1, 3]);
    expect(bars('stacked')).toEqual([4, 6]);
  });

  it('lays a data table under the plot with a row per series', () => {
    const chart = chartOf(column, [{}, {}], { dataTable: { keys: true } });
    const plain = buildScene(chartOf(column, [{}, {}]), dataOf([1, 2], [3, 4]), 400, 300);
    const scene = buildScene(chart, dataOf([1, 2], [3, 4]), 400, 300);
    expect(scene.plot.h).toBeLessThan(plain.plot.h);
    const texts = itemsOf(scene, 'dataTable').flatMap((i) => (i.t === 'text' ? [i.text] : []));
    expect(texts).toEqual(['C1', 'C2', 'S1', '1', '2', 'S2', '3', '4']);
  });

  it('fills the chart area with embedded raster pictures only', () => {
    const image = (contentType: string, data = 'iVBORw0KGgo=') => {
      const scene = buildScene(chartOf(column, [], { chartArea: { fill: { type: 'picture', media: { contentType, data } } } }), { series: [] }, 200, 100);
      const area = scene.items[0];
      return area.t === 'rect' ? area.image : undefined;
    };
    expect(image('image/png')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect([image('image/svg+xml'), image('text/html'), image('image/png;x=y'), image('image/png', 'a"b')]).toEqual([undefined, undefined, undefined, undefined]);
  });

  it('shows an unsupported chart as its message alone', () => {
    const scene = buildScene(chartOf({ type: 'unsupported', kind: 'surface', xml: '' }, []), { series: [] }, 200, 100);
    expect(scene.items.filter((i) => i.t === 'text').map((i) => i.t === 'text' && i.text)).toEqual(['This chart type (surface) cannot be displayed']);
  });
});

describe('pie and doughnut', () => {
  it('clamps the doughnut hole to 10…90 % of the radius', () => {
    for (const [holeSize, fraction] of [[5, 0.1], [50, 0.5], [95, 0.9]]) {
      const scene = buildScene(chartOf({ type: 'doughnut' }, [{}], { holeSize }), dataOf([1, 2]), 300, 300);
      const shape = scene.hits.find((h) => h.shape.kind === 'sector')!.shape;
      if (shape.kind !== 'sector') throw new Error();
      expect(shape.r0 / shape.r1).toBeCloseTo(fraction, 2);
    }
  });

  it('gives values of zero and below no slice', () => {
    const scene = buildScene(chartOf({ type: 'pie' }, [{}]), dataOf([0, 5, -1]), 300, 300);
    const sectors = scene.hits.filter((h) => h.shape.kind === 'sector');
    expect(sectors.map((h) => elementKey(h.el))).toEqual(['series:0:1']);
    const shape = sectors[0].shape;
    expect(shape.kind === 'sector' && shape.a1 - shape.a0).toBeCloseTo(2 * Math.PI);
    const empty = buildScene(chartOf({ type: 'pie' }, [{}]), dataOf([0, -2]), 300, 300);
    expect(empty.hits.filter((h) => h.shape.kind === 'sector')).toEqual([]);
  });

  it('labels slices with their share', () => {
    const chart = chartOf({ type: 'pie' }, [{}], { dataLabels: { showPercent: true, showCategory: true } });
    const scene = buildScene(chart, dataOf([1, 3]), 300, 300);
    expect(scene.items.flatMap((i) => (i.t === 'text' && i.el?.type === 'dataLabels' ? [i.text] : []))).toEqual(['C1, 25%', 'C2, 75%']);
  });
});

describe('trendline fits', () => {
  const xs = [1, 2, 3, 4, 5, 6, 7];
  const ys = [2.1, 3.9, 8.2, 15.8, 33, 61, 130];
  // Debian's numpy fits the same pairs: polyfit, and polyfit over logarithms for the transformed kinds.
  const numpy = (script: string) => JSON.parse(execFileSync('/usr/bin/python3', ['-c', `import numpy as np, json\nx=np.array(${JSON.stringify(xs)},float)\ny=np.array(${JSON.stringify(ys)},float)\n${script}`]).toString());
  const r2 = (fx: string, fy: string) => `f=np.polyval(c,${fx})\nr=1-((${fy}-f)**2).sum()/((${fy}-${fy}.mean())**2).sum()`;
  it.each([
    ['linear', { type: 'linear' }, `c=np.polyfit(x,y,1)\n${r2('x', 'y')}\nprint(json.dumps([list(c[::-1]),r]))`, (x: number, c: number[]) => c[0] + c[1] * x],
    ['polynomial', { type: 'polynomial', order: 3 }, `c=np.polyfit(x,y,3)\n${r2('x', 'y')}\nprint(json.dumps([list(c[::-1]),r]))`, (x: number, c: number[]) => c[0] + c[1] * x + c[2] * x * x + c[3] * x ** 3],
    ['logarithmic', { type: 'logarithmic' }, `c=np.polyfit(np.log(x),y,1)\n${r2('np.log(x)', 'y')}\nprint(json.dumps([list(c[::-1]),r]))`, (x: number, c: number[]) => c[0] + c[1] * Math.log(x)],
    ['exponential', { type: 'exponential' }, `c=np.polyfit(x,np.log(y),1)\n${r2('x', 'np.log(y)')}\nprint(json.dumps([list(c[::-1]),r]))`, (x: number, c: number[]) => Math.exp(c[0] + c[1] * x)],
    ['power', { type: 'power' }, `c=np.polyfit(np.log(x),np.log(y),1)\n${r2('np.log(x)', 'np.log(y)')}\nprint(json.dumps([list(c[::-1]),r]))`, (x: number, c: number[]) => Math.exp(c[0] + c[1] * Math.log(x))],
  ] as const)('%s matches numpy', (_name, kind, script, curve) => {
    const [coefficients, r] = numpy(script) as [number[], number];
    const fit = fitTrend(kind, xs, ys)!;
    for (const x of [1, 3.5, 7]) expect(fit.at(x)).toBeCloseTo(curve(x, coefficients), 6);
    expect(fit.rSquared).toBeCloseTo(r, 9);
  });

  it('writes equations in four significant digits', () => {
    expect(fitTrend({ type: 'linear' }, [1, 2, 3], [3.5, 5, 6.5])!.equation).toBe('y = 1.5x + 2');
    expect(fitTrend({ type: 'linear' }, [1, 2, 3], [-1, -2, -3])!.equation).toBe('y = -1x');
    expect(fitTrend({ type: 'polynomial', order: 2 }, [0, 1, 2, 3], [1, 2, 5, 10])!.equation).toBe('y = 1x² + 1');
    expect(fitTrend({ type: 'exponential' }, [0, 1, 2], [2, 2 * Math.E, 2 * Math.E ** 2])!.equation).toBe('y = 2e^(1x)');
    expect([trendNumber(1234567), trendNumber(0.00001234), trendNumber(3.14159)]).toEqual(['1.235e+6', '1.234e-5', '3.142']);
    expect(fitTrend({ type: 'polynomial', order: 3 }, [1, 2, 3], [1, 2, 3])).toBeNull();
  });
});

describe('long series', () => {
  it('thins a long line to the first, lowest, highest and last point of each pixel column, breaking at blanks', () => {
    // 4,000 values on a plot of a few hundred pixels: a spike up at 1,234 and down at 2,345, a blank at 3,000.
    const values = Array.from({ length: 4000 }, (_, k): number | null => (k === 3000 ? null : k === 1234 ? 500 : k === 2345 ? -500 : k % 10));
    const scene = buildScene(chartOf(line, [{}]), dataOf(values), 400, 300, { excelScale: true });
    const polylines = hitsOf(scene, 'series:0').flatMap((h) => (h.shape.kind === 'polyline' ? [h.shape.points] : []));
    expect(polylines).toHaveLength(2);
    const columns = Math.ceil(scene.plot.w) + 1;
    for (const points of polylines) expect(points.length / 2).toBeLessThanOrEqual(4 * columns);
    const ys = polylines.flatMap((points) => points.filter((_, k) => k % 2 === 1));
    const yOf = (v: number) => scene.plot.y + scene.plot.h - ((v - scene.axes.val!.min) / (scene.axes.val!.max - scene.axes.val!.min)) * scene.plot.h;
    expect(Math.min(...ys)).toBeCloseTo(yOf(500), 1);
    expect(Math.max(...ys)).toBeCloseTo(yOf(-500), 1);
    // Each piece keeps its own ends.
    const xOf = (i: number) => scene.plot.x + ((i + 0.5) / 4000) * scene.plot.w;
    const ends = [polylines[0][0], polylines[0].at(-2)!, polylines[1][0], polylines[1].at(-2)!];
    [xOf(0), xOf(2999), xOf(3001), xOf(3999)].forEach((x, k) => expect(ends[k]).toBeCloseTo(x, 1));
  });

  // Past about 120,000 values a spread into Math.min overflows the stack; the ranges are found in loops.
  it('lays out a scatter chart of 150,000 points', () => {
    const values = Array.from({ length: 150_000 }, (_, k) => (k % 1000) - 500);
    const data: ChartData = { series: [{ name: 'S1', categories: [], xValues: values.map((_, k) => k), values }] };
    const scene = buildScene(chartOf({ type: 'scatter', style: 'marker' }, [{}]), data, 800, 450, { excelScale: true });
    expect([scene.axes.val?.min, scene.axes.val?.max]).toEqual([-600, 600]);
    const [markers] = hitsOf(scene, 'series:0').filter((h) => h.shape.kind === 'points');
    expect(markers.shape.kind === 'points' && markers.shape.index.length).toBe(150_000);
  });
});
