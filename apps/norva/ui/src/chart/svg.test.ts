// @vitest-environment jsdom
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { drawSelectionMarks, elementBounds, hitElement, selectionMarks } from './hit';
import { buildScene } from './layout';
import { PRESETS, presetSample } from './presets';
import { type Scene, elementKey, num2, r2 } from './scene';
import { sceneToSvg, svgDataUrl } from './svg';

const sceneOf = (items: Scene['items'], hits: Scene['hits'] = []): Scene => ({ width: 100, height: 80, items, hits, plot: { x: 0, y: 0, w: 100, h: 80 }, axes: {} });
// Golden ids differ only in the running document counter.
const stable = (svg: string) => svg.replace(/\bc\d+-/g, 'c-');
const readable = (svg: string) => {
  execFileSync('xmllint', ['--noout', '-'], { input: svg });
  execFileSync('rsvg-convert', ['-f', 'png'], { input: svg });
};

describe('sceneToSvg', () => {
  it.each(PRESETS.map((p) => [p.id, p] as const))('writes the %s thumbnail as its golden', (id, preset) => {
    const { chart, data } = presetSample(preset);
    const svg = stable(sceneToSvg(buildScene(chart, data, 56, 42, { thumbnail: true, excelScale: true })));
    const golden = `src/chart/goldens/${id}.svg`;
    if (!existsSync(golden) || import.meta.env.NORVA_UPDATE_GOLDENS) writeFileSync(golden, svg);
    expect(svg).toBe(readFileSync(golden, 'utf8'));
    readable(svg);
  });

  it('escapes every attribute value and text', () => {
    const hostile = `x" onload="alert(1)' <b>&`;
    const svg = sceneToSvg(sceneOf([
      { t: 'text', x: 1, y: 2, text: 'a < b & c', size: 12, font: hostile, color: hostile },
      { t: 'rect', x: 0, y: 0, w: -5, h: 10, fill: hostile, stroke: hostile },
      { t: 'path', d: 'M0 0 L1 1', stroke: '#000', gradient: { x0: 0, y0: 0, x1: 1, y1: 1, stops: [{ pos: 2, color: hostile }] } },
    ]));
    expect(svg).toContain('>a &lt; b &amp; c</text>');
    readable(svg);
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
    const text = doc.getElementsByTagName('text')[0];
    expect(text.getAttribute('font-family')).toBe(`${hostile}, Calibri, Carlito, Liberation Sans, Arial, sans-serif`);
    expect(text.getAttribute('fill')).toBe(hostile);
    expect(text.getAttributeNames()).not.toContain('onload');
    const rect = doc.getElementsByTagName('rect')[0];
    expect([rect.getAttribute('width'), rect.getAttribute('fill')]).toEqual(['0', hostile]);
    expect(doc.getElementsByTagName('stop')[0].getAttribute('offset')).toBe('1');
    expect(svgDataUrl(svg).startsWith('data:image/svg+xml;charset=utf-8,%3Csvg')).toBe(true);
  });

  it('shares one clip path per rectangle and one shadow filter', () => {
    const clip = { x: 1, y: 1, w: 50, h: 50 };
    const svg = sceneToSvg(sceneOf([
      { t: 'path', d: 'M0 0', stroke: '#000', clip },
      { t: 'path', d: 'M1 1', stroke: '#000', clip },
      { t: 'rect', x: 0, y: 0, w: 5, h: 5, shadow: true },
      { t: 'rect', x: 0, y: 0, w: 5, h: 5, shadow: true, image: 'data:image/png;base64,AAAA' },
    ]));
    expect(svg.match(/<clipPath/g)).toHaveLength(1);
    expect(svg.match(/<filter/g)).toHaveLength(1);
    expect(svg).toContain('preserveAspectRatio="none"');
    readable(svg);
  });
});

it('writes path numbers as the two-decimal rounding reads', () => {
  const values = [0, -0, 0.005, -0.005, 1.005, 12.5, -0.05, 99.999, 1e15, ...Array.from({ length: 2000 }, (_, k) => Math.sin(k) * 10 ** (k % 7))];
  expect(values.map(num2)).toEqual(values.map((v) => String(r2(v))));
});

describe('hit testing', () => {
  const a = { type: 'legend' } as const;
  const b = { type: 'title' } as const;
  it('answers the hit registered later where shapes overlap', () => {
    const scene = sceneOf([], [
      { el: a, shape: { kind: 'rect', x: 0, y: 0, w: 50, h: 50 } },
      { el: b, shape: { kind: 'rect', x: 40, y: 40, w: 20, h: 20 } },
    ]);
    expect([hitElement(scene, 45, 45), hitElement(scene, 10, 10), hitElement(scene, 50, 0), hitElement(scene, 70, 70)]).toEqual([b, a, a, null]);
  });

  it('gives a boundary angle to the slice whose range includes it', () => {
    const slice = (point: number, a0: number, a1: number) => ({ el: { type: 'series' as const, series: 0, point }, shape: { kind: 'sector' as const, cx: 50, cy: 50, r0: 10, r1: 40, a0, a1 } });
    const scene = sceneOf([], [slice(0, 0, Math.PI / 2), slice(1, Math.PI / 2, 2 * Math.PI)]);
    const at = (deg: number, r: number) => hitElement(scene, 50 + r * Math.sin((deg * Math.PI) / 180), 50 - r * Math.cos((deg * Math.PI) / 180));
    expect([at(45, 20), at(90, 20), at(180, 20), at(359, 20), at(45, 5), at(45, 45)].map((el) => el && elementKey(el))).toEqual(['series:0:0', 'series:0:1', 'series:0:1', 'series:0:1', null, null]);
    const turned = sceneOf([], [slice(0, 3 * Math.PI / 2, 5 * Math.PI / 2)]);
    expect(hitElement(turned, 50, 30)).not.toBeNull();
  });

  it('hits the markers of one record as their point numbers, the later point winning, and frames one point', () => {
    const series = { type: 'series', series: 2 } as const;
    const markers = { kind: 'points' as const, xs: Float64Array.of(10, 14, 70), ys: Float64Array.of(10, 10, 60), r: 4, index: Int32Array.of(0, 3, 8) };
    const scene = sceneOf([], [{ el: a, shape: { kind: 'rect', x: 0, y: 0, w: 100, h: 80 } }, { el: series, shape: markers }]);
    expect([hitElement(scene, 9, 10), hitElement(scene, 12, 10), hitElement(scene, 71, 61), hitElement(scene, 40, 40)]).toEqual([
      { ...series, point: 0 },
      { ...series, point: 3 },
      { ...series, point: 8 },
      a,
    ]);
    expect(elementBounds(scene, { ...series, point: 8 })).toEqual({ x: 66, y: 56, w: 8, h: 8 });
    expect(selectionMarks(scene, { ...series, point: 3 }).handles).toEqual([[14, 10]]);
    expect(selectionMarks(scene, series).handles).toEqual([[10, 10], [14, 10], [70, 60]]);
  });

  it('hits polylines within half their width and polygons by crossings', () => {
    const scene = sceneOf([], [
      { el: a, shape: { kind: 'polygon', points: [0, 0, 40, 0, 40, 40, 0, 40] } },
      { el: b, shape: { kind: 'polyline', points: [60, 10, 90, 10, 90, 40], width: 6 } },
    ]);
    expect([hitElement(scene, 20, 20), hitElement(scene, 75, 12), hitElement(scene, 75, 14), hitElement(scene, 93, 30)]).toEqual([a, b, null, b]);
  });

  it('puts handles on every 10th vertex of a long polyline', () => {
    const points = Array.from({ length: 200 }, (_, k) => [k, 50]).flat();
    const scene = sceneOf([], [{ el: { type: 'series', series: 0 }, shape: { kind: 'polyline', points, width: 6 } }]);
    const { handles, frames } = selectionMarks(scene, { type: 'series', series: 0 });
    expect(frames).toEqual([]);
    expect(handles.map(([x]) => x)).toEqual(Array.from({ length: 20 }, (_, k) => k * 10));
  });

  it('frames other elements and bounds a series over its points', () => {
    const { chart, data } = presetSample(PRESETS[0]);
    const scene = buildScene(chart, data, 400, 300, { excelScale: true });
    const series = elementBounds(scene, { type: 'series', series: 1 })!;
    const point = elementBounds(scene, { type: 'series', series: 1, point: 2 })!;
    expect(series.x).toBeLessThan(point.x);
    expect(series.x + series.w).toBeGreaterThan(point.x + point.w);
    expect(selectionMarks(scene, { type: 'series', series: 1, point: 2 }).handles).toHaveLength(4);
    const plot = selectionMarks(scene, { type: 'plotArea' });
    expect(plot.frames).toEqual([scene.plot]);
    expect(selectionMarks(scene, { type: 'chartArea' })).toEqual({ frames: [], handles: [] });
    const calls: string[] = [];
    const ctx = new Proxy({}, { get: (_t, name) => (typeof name === 'string' && /Rect$/.test(name) ? () => calls.push(name) : () => undefined), set: () => true }) as unknown as CanvasRenderingContext2D;
    drawSelectionMarks(ctx, scene, { type: 'plotArea' });
    expect(calls).toEqual(['strokeRect', 'fillRect', 'strokeRect', 'fillRect', 'strokeRect', 'fillRect', 'strokeRect', 'fillRect', 'strokeRect']);
  });
});
