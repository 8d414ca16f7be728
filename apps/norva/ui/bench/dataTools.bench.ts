// Flash fill's search at its bound and a learned program over 100,000 rows; 10,000 trace arrows
// laid out and painted in one frame against a context that records nothing.
import { bench, describe } from 'vitest';
import { AxisGeometry } from '../src/grid/geometry';
import { drawTraceArrows, type ArrowLine } from '../src/grid/overlays';
import { applyProgram, learnString, MAX_EXPANSIONS, suggest, type ExampleRow, type SearchStats } from '../src/store/flashLearn';
import { TraceController, type TraceArrow } from '../src/store/trace';
import type { AppStore } from '../src/store/appStore';

const row = (index: number, sources: string[], target: string): ExampleRow => ({ row: index, sources, numbers: sources.map(() => null), target });

// Repeated letters give every piece many segments and every other example many matched lengths;
// the second example ends in a letter no source holds, so the search runs to its bound unanswered.
const worst = [
  row(0, ['aaa', 'aaaaa', 'a a aa'], 'a'.repeat(60)),
  row(1, ['aa', 'aaaa', 'aa a a'], `${'a'.repeat(59)}b`),
  row(2, ['aaaa', 'aaa', 'a aaa a'], 'a'.repeat(61)),
];
const stats: SearchStats = { expansions: 0 };
learnString(worst, MAX_EXPANSIONS, stats);
if (stats.expansions !== MAX_EXPANSIONS) throw new Error(`the worst case expanded ${stats.expansions} states, not ${MAX_EXPANSIONS}`);

const FILL_ROWS = 100_000;
const names = Array.from({ length: FILL_ROWS }, (_, index) => row(index + 2, [`person${index} surname${index}`], ''));
const format = async (values: number[]) => values.map(() => '');
const learned = (await suggest([row(0, ['john smith'], 'John'), row(1, ['mary jones'], 'Mary')], 0, format))!.program;

const noop = () => undefined;
// A context whose drawing calls do nothing: the page's own work per frame, rasterising is the browser's.
const context = Object.fromEntries(
  ['save', 'restore', 'setLineDash', 'strokeRect', 'fillRect', 'beginPath', 'moveTo', 'lineTo', 'closePath', 'arc', 'stroke', 'fill'].map((name) => [name, noop]),
) as unknown as CanvasRenderingContext2D;
const ARROWS = 10_000;
const arrows: TraceArrow[] = Array.from({ length: ARROWS }, (_, index) => ({
  sheet: 0,
  kind: 'precedents',
  external: index % 7 === 0,
  from: { r0: index % 50, c0: index % 30, r1: (index % 50) + (index % 3), c1: index % 30 },
  to: { row: (index * 7) % 54, col: (index * 3) % 30 },
}));
const trace = new TraceController({} as AppStore);
trace.arrows = arrows;
const cols = new AxisGeometry(64, 16_384, []);
const rows = new AxisGeometry(20, 1_048_576, []);
const pane = { x: 0, y: 0, vp: { scrollX: 0, scrollY: 0, width: 1920, height: 1080 } };

describe('flash fill', () => {
  bench(`search to its bound (${MAX_EXPANSIONS} expansions, no answer)`, () => {
    learnString(worst);
  });
  bench(`first-name program applied to ${FILL_ROWS} rows`, async () => {
    await applyProgram(learned, names, format);
  });
});

describe(`trace arrows, ${ARROWS} on a full-HD viewport`, () => {
  bench('laid out and painted (one frame)', () => {
    const shown: ArrowLine[] = trace.on(0);
    drawTraceArrows(context, pane, cols, rows, shown);
  });
});
