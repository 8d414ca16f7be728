// Chart-type presets: what each gallery entry makes of a chart record, and the thumbnail sample data.
import type { Axis, Chart, ChartData, ChartKind, LabelPosition, Series } from './record';
import { DEFAULT_AXES } from './record';
import { canonicalJson } from './svg';

export type PresetGroup = 'column' | 'line' | 'pie' | 'bar' | 'area' | 'scatter' | 'combo';

export interface Preset {
  id: string;
  group: PresetGroup;
  /** the kind; a combo's first kind then the kind of its last series */
  kind: ChartKind;
  combo?: [ChartKind, ChartKind];
  secondaryLast?: boolean;
}

const bar = (direction: 'column' | 'bar', grouping: 'clustered' | 'stacked' | 'percentStacked'): ChartKind => ({ type: 'bar', direction, grouping });
const line = (grouping: 'standard' | 'stacked' | 'percentStacked', markers: boolean): ChartKind => ({ type: 'line', grouping, markers });
const area = (grouping: 'standard' | 'stacked' | 'percentStacked'): ChartKind => ({ type: 'area', grouping });
const scatter = (style: 'marker' | 'smoothMarker' | 'smooth' | 'lineMarker' | 'line'): ChartKind => ({ type: 'scatter', style });
const COMBO: ChartKind = { type: 'combo' };

export const PRESETS: readonly Preset[] = [
  { id: 'colClustered', group: 'column', kind: bar('column', 'clustered') },
  { id: 'colStacked', group: 'column', kind: bar('column', 'stacked') },
  { id: 'colPercent', group: 'column', kind: bar('column', 'percentStacked') },
  { id: 'barClustered', group: 'bar', kind: bar('bar', 'clustered') },
  { id: 'barStacked', group: 'bar', kind: bar('bar', 'stacked') },
  { id: 'barPercent', group: 'bar', kind: bar('bar', 'percentStacked') },
  { id: 'line', group: 'line', kind: line('standard', false) },
  { id: 'lineStacked', group: 'line', kind: line('stacked', false) },
  { id: 'linePercent', group: 'line', kind: line('percentStacked', false) },
  { id: 'lineMarkers', group: 'line', kind: line('standard', true) },
  { id: 'lineStackedMarkers', group: 'line', kind: line('stacked', true) },
  { id: 'linePercentMarkers', group: 'line', kind: line('percentStacked', true) },
  { id: 'area', group: 'area', kind: area('standard') },
  { id: 'areaStacked', group: 'area', kind: area('stacked') },
  { id: 'areaPercent', group: 'area', kind: area('percentStacked') },
  { id: 'pie', group: 'pie', kind: { type: 'pie' } },
  { id: 'doughnut', group: 'pie', kind: { type: 'doughnut' } },
  { id: 'scatter', group: 'scatter', kind: scatter('marker') },
  { id: 'scatterSmoothMarkers', group: 'scatter', kind: scatter('smoothMarker') },
  { id: 'scatterSmooth', group: 'scatter', kind: scatter('smooth') },
  { id: 'scatterLineMarkers', group: 'scatter', kind: scatter('lineMarker') },
  { id: 'scatterLine', group: 'scatter', kind: scatter('line') },
  { id: 'comboColLine', group: 'combo', kind: COMBO, combo: [bar('column', 'clustered'), line('standard', false)] },
  { id: 'comboColLineSecondary', group: 'combo', kind: COMBO, combo: [bar('column', 'clustered'), line('standard', false)], secondaryLast: true },
  { id: 'comboAreaCol', group: 'combo', kind: COMBO, combo: [area('stacked'), bar('column', 'clustered')] },
];

export const presetById = (id: string) => PRESETS.find((p) => p.id === id);

const sameKind = (a: ChartKind | undefined, b: ChartKind) => !!a && canonicalJson(a) === canonicalJson(b);

export function presetOf(chart: Chart): Preset | undefined {
  if (chart.kind.type === 'combo') {
    const series = chart.series;
    if (series.length === 0) return undefined;
    return PRESETS.find((p) => {
      if (!p.combo) return false;
      const kindsFit = series.every((s, k) => sameKind(s.kind, k === series.length - 1 && series.length > 1 ? p.combo![1] : series.length === 1 ? p.combo![1] : p.combo![0]));
      const secondary = series.map((s) => s.axis === 'secondary');
      const ruleFits = p.secondaryLast ? series.length > 1 && secondary.every((on, k) => on === (k === series.length - 1)) : secondary.every((on) => !on);
      return kindsFit && ruleFits;
    });
  }
  return PRESETS.find((p) => !p.combo && sameKind(chart.kind, p.kind));
}

type PositionKind = ChartKind | undefined;

export function allowedLabelPositions(kind: PositionKind): LabelPosition[] {
  switch (kind?.type) {
    case 'bar':
      return kind.grouping === 'clustered' || kind.grouping === 'standard' ? ['outsideEnd', 'center', 'insideEnd', 'insideBase'] : ['center', 'insideEnd', 'insideBase'];
    case 'pie':
      return ['bestFit', 'center', 'insideEnd', 'outsideEnd'];
    case 'doughnut':
    case 'area':
      return ['center'];
    case 'line':
    case 'scatter':
      return ['right', 'center', 'left', 'top', 'bottom'];
    default:
      return ['outsideEnd', 'center', 'insideEnd', 'insideBase', 'right', 'top'];
  }
}

export function fitLabelPosition(kind: PositionKind, position: LabelPosition): LabelPosition {
  const allowed = allowedLabelPositions(kind);
  return allowed.includes(position) ? position : allowed[0];
}

const SECOND_AXIS: Axis = { crosses: { type: 'max' } };

/** Adds a secondary value axis crossing at the maximum when a series uses it; removes it when none does. */
export function fitSecondaryAxis(chart: Chart): Chart {
  const axes = chart.axes ?? DEFAULT_AXES;
  const used = chart.kind.type === 'combo' && chart.series.some((s) => s.axis === 'secondary');
  if (used && !axes.secondVal) return { ...chart, axes: { ...axes, secondVal: SECOND_AXIS } };
  if (!used && axes.secondVal) {
    const { secondVal: _, ...rest } = axes;
    return { ...chart, axes: rest };
  }
  return chart;
}

const without = <T extends object, K extends keyof T>(value: T, ...keys: K[]): Omit<T, K> => {
  const copy = { ...value };
  for (const k of keys) delete copy[k];
  return copy;
};

/** The chart with the preset's kind and what comes with it. */
export function applyPreset(chart: Chart, preset: Preset): Chart {
  const wasPie = chart.kind.type === 'pie' || chart.kind.type === 'doughnut';
  let next: Chart = { ...without(chart, 'gapWidth', 'overlap', 'holeSize', 'firstSliceAngle', 'varyColors'), kind: preset.kind };
  next.series = chart.series.map((s) => (preset.combo ? without(s, 'kind') : without(s, 'kind', 'axis')) as Series);
  const kind = preset.kind;
  if (kind.type === 'bar') Object.assign(next, kind.grouping === 'clustered' ? { gapWidth: 219, overlap: -27 } : { gapWidth: 150, overlap: 100 });
  if (kind.type === 'pie' || kind.type === 'doughnut') {
    next.varyColors = true;
    if (kind.type === 'doughnut') next.holeSize = 75;
    if (!next.legend) next.legend = { position: 'bottom' };
    if (!next.title) next.title = {};
  } else if (wasPie) {
    const axes = next.axes ?? DEFAULT_AXES;
    if (!axes.val.majorGridlines) next.axes = { ...axes, val: { ...axes.val, majorGridlines: true } };
  }
  if (kind.type === 'scatter' && chart.kind.type !== 'scatter' && !chart.categories && next.series.length >= 2 && next.series.every((s) => !s.categories)) {
    next.categories = next.series[0].values;
    next.series = next.series.slice(1);
  }
  if (preset.combo) {
    const last = next.series.length - 1;
    next.series = next.series.map((s, k) => {
      const own = k === last ? preset.combo![1] : preset.combo![0];
      const series: Series = { ...without(s, 'axis'), kind: own };
      if (preset.secondaryLast && k === last && last > 0) series.axis = 'secondary';
      return series;
    });
    if (next.series.some((s) => s.kind?.type === 'bar')) Object.assign(next, { gapWidth: 219, overlap: -27 });
  }
  next = fitSecondaryAxis(next);
  const position = next.dataLabels?.position;
  if (position) {
    const fitted = fitLabelPosition(kind.type === 'combo' ? next.series[0]?.kind : kind, position);
    if (fitted !== position) next.dataLabels = { ...next.dataLabels, position: fitted };
  }
  return next;
}

/** The chart types a combo chart's series can take: presets whose kinds a series can carry. */
export const COMBO_TYPES = ['colClustered', 'colStacked', 'line', 'lineMarkers', 'area', 'areaStacked'] as const;
export type ComboType = (typeof COMBO_TYPES)[number];

export interface ComboRow {
  type: ComboType;
  secondary: boolean;
}

/** Each series' combo type and axis: its own when the chart is a combo, else a line for the last of several and clustered columns otherwise. */
export function comboRows(chart: Chart): ComboRow[] {
  const combo = chart.kind.type === 'combo';
  const n = chart.series.length;
  return chart.series.map((s, k) => ({
    type: (combo && COMBO_TYPES.find((id) => sameKind(s.kind, presetById(id)!.kind))) || (n > 1 && k === n - 1 ? 'line' : 'colClustered'),
    secondary: combo && s.axis === 'secondary',
  }));
}

/** The combo chart of a type and axis per series; bar spacing stays only while a series is a bar. */
export function comboChart(chart: Chart, rows: ComboRow[]): Chart {
  const series = chart.series.map((s, k) => {
    const row = rows[k] ?? { type: 'colClustered', secondary: false };
    const next: Series = { ...without(s, 'axis'), kind: presetById(row.type)!.kind };
    if (row.secondary) next.axis = 'secondary';
    return next;
  });
  const rest = without(chart, 'gapWidth', 'overlap');
  const bars = series.some((s) => s.kind?.type === 'bar');
  return fitSecondaryAxis({ ...rest, kind: COMBO, series, ...(bars ? { gapWidth: chart.gapWidth ?? 219, overlap: chart.overlap ?? -27 } : {}) });
}

const SAMPLE_CATEGORIES = ['1', '2', '3', '4'];

/** A preset's thumbnail chart and sample data: three series A, B and C; scatter and pie keep their own. */
export function presetSample(preset: Preset): { chart: Chart; data: ChartData } {
  const base: Chart = { kind: { type: 'bar', direction: 'column', grouping: 'clustered' }, series: [0, 1, 2].map(() => ({ values: { type: 'literal', values: [] } })) };
  const chart = applyPreset(base, preset);
  const abc = [
    ['A', [4, 2.5, 3.5, 4.5]],
    ['B', [2.4, 4.4, 1.8, 2.8]],
    ['C', [2, 2, 3, 5]],
  ] as const;
  if (preset.group === 'scatter') {
    const x = [1, 2, 3, 4, 5];
    chart.series = chart.series.slice(0, 2);
    return {
      chart,
      data: {
        series: [
          { name: 'B', categories: [], xValues: x, values: [1.2, 2.6, 2.1, 3.9, 4.4] },
          { name: 'C', categories: [], xValues: x, values: [3.6, 3.1, 4.2, 4, 4.8] },
        ],
      },
    };
  }
  if (preset.group === 'pie') {
    chart.series = chart.series.slice(0, 1);
    if (preset.kind.type === 'doughnut') chart.holeSize = 50;
    return { chart, data: { series: [{ name: 'A', categories: SAMPLE_CATEGORIES, values: [5, 3, 2, 2] }] } };
  }
  return { chart, data: { series: abc.map(([name, values]) => ({ name, categories: SAMPLE_CATEGORIES, xValues: [1, 2, 3, 4], values: [...values] })) } };
}
