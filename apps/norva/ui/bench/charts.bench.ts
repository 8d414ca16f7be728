// Chart and sparkline work per frame: laying out a 10,000-point line chart and a 100,000-point
// scatter chart, painting them (against a context that records nothing), writing their SVG, one
// hit test, and drawing 2,000 sparklines of 12 points. Targets: layout ≤ 5 ms and ≤ 40 ms, paint
// ≤ 8 ms and ≤ 30 ms, SVG ≤ 15 ms and ≤ 120 ms, a hit test ≤ 50 µs, the sparklines ≤ 4 ms.
import { bench, describe } from 'vitest';
import { hitElement } from '../src/chart/hit';
import { buildScene } from '../src/chart/layout';
import { paintScene } from '../src/chart/paint';
import type { Chart, ChartData } from '../src/chart/record';
import { drawSparkShapes, sparklineShapes } from '../src/chart/sparkline';
import { sceneToSvg } from '../src/chart/svg';

// The painter hands path data or round markers' arcs to the browser's Path2D; here they are taken and dropped.
(globalThis as { Path2D?: unknown }).Path2D ??= class {
  constructor(readonly d?: string) {}
  moveTo() {}
  arc() {}
};

// Plain no-op methods: the traps of a Proxy standing in for the context cost more than the
// drawing code measured (about 1.8 µs of every sparkline).
const noop = () => undefined;
const METHODS = ['arc', 'beginPath', 'clip', 'drawImage', 'fill', 'fillRect', 'fillText', 'lineTo', 'moveTo', 'rect', 'restore', 'rotate', 'roundRect', 'save', 'setLineDash', 'stroke', 'strokeRect', 'translate'];
const context = {
  ...Object.fromEntries(METHODS.map((name) => [name, noop])),
  measureText: (text: string) => ({ width: text.length * 6 }),
  createLinearGradient: () => ({ addColorStop: noop }),
  createRadialGradient: () => ({ addColorStop: noop }),
  createPattern: () => null,
} as unknown as CanvasRenderingContext2D;

const wave = (k: number) => Math.sin(k / 50) * 100 + (k % 7);
const lineChart: Chart = { kind: { type: 'line', grouping: 'standard', markers: false }, series: [{ values: { type: 'literal', values: [] } }], axes: { cat: {}, val: { majorGridlines: true } }, legend: { position: 'right' } };
const lineData: ChartData = { series: [{ name: 'Wave', categories: Array.from({ length: 10_000 }, (_, k) => String(k + 1)), values: Array.from({ length: 10_000 }, (_, k) => wave(k)) }] };
const scatterChart: Chart = { kind: { type: 'scatter', style: 'marker' }, series: [{ values: { type: 'literal', values: [] } }], axes: { cat: {}, val: { majorGridlines: true } } };
const scatterData: ChartData = { series: [{ name: 'Cloud', categories: [], xValues: Array.from({ length: 100_000 }, (_, k) => (k * 7919) % 100_000), values: Array.from({ length: 100_000 }, (_, k) => wave(k)) }] };
const options = { excelScale: true, autoRotateLabels: true };
const lineScene = buildScene(lineChart, lineData, 800, 450, options);
const scatterScene = buildScene(scatterChart, scatterData, 800, 450, options);

describe('chart scenes', () => {
  bench('layout of a 10,000-point line chart', () => void buildScene(lineChart, lineData, 800, 450, options));
  bench('layout of a 100,000-point scatter chart', () => void buildScene(scatterChart, scatterData, 800, 450, options));
  bench('painting the line chart', () => paintScene(context, lineScene));
  bench('painting the scatter chart', () => paintScene(context, scatterScene));
  bench('SVG of the line chart', () => void sceneToSvg(lineScene));
  bench('SVG of the scatter chart', () => void sceneToSvg(scatterScene));
  bench('a hit test on the line chart', () => void hitElement(lineScene, 400, 200));
});

const sparkData = Array.from({ length: 2000 }, (_, k) => ({ values: Array.from({ length: 12 }, (_, i) => wave(k * 12 + i)) }));
describe('sparklines', () => {
  bench('2,000 visible sparklines of 12 points', () => {
    for (let k = 0; k < sparkData.length; k++) drawSparkShapes(context, sparklineShapes({ markers: k % 2 === 0, high: true }, sparkData[k], { x: (k % 20) * 64, y: Math.floor(k / 20) * 20, w: 64, h: 20 }));
  });
});
