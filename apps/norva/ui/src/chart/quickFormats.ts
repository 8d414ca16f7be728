// Quick chart formats (error bars, data tables, lines and bars, area formats) and the number
// fields of the format pane.
import { clean, parseNumberField } from './edits';
import type { AreaFill, Chart, DataTable, ErrorAmount, LineFormat, ShapeFormat, TextFormat } from './record';
import { DEFAULT_AXES } from './record';
import type { ChartElement } from './scene';

export const EMU_PER_POINT = 12_700;

/** A typed width in points as EMU; undefined removes it, null leaves it as it is. */
export function widthField(text: string): number | undefined | null {
  const v = parseNumberField(text);
  if (v === undefined || v === null) return v;
  return Math.round(Math.max(0, v) * EMU_PER_POINT);
}

/** A typed whole number clamped to its range; undefined removes it, null leaves it. */
export function clampedField(text: string, min: number, max: number): number | undefined | null {
  const v = parseNumberField(text);
  if (v === undefined || v === null) return v;
  return Math.min(max, Math.max(min, Math.round(v)));
}

export const pointsOfEmu = (emu: number | undefined) => (emu === undefined ? '' : String(Math.round((emu / EMU_PER_POINT) * 100) / 100));

const AMOUNTS: Record<string, ErrorAmount> = { stdErr: { type: 'stdErr' }, percentage: { type: 'percentage', value: 5 }, stdDev: { type: 'stdDev', value: 1 } };

export function setErrorBars(chart: Chart, kind: string, series?: number): Chart {
  const amount = AMOUNTS[kind];
  const scatter = chart.kind.type === 'scatter';
  return {
    ...chart,
    series: chart.series.map((s, k) => {
      if (series !== undefined && k !== series) return s;
      if (!amount) return clean({ ...s, errorBars: undefined });
      return { ...s, errorBars: scatter ? [{ direction: 'x', amount }, { direction: 'y', amount }] : [{ direction: 'y', amount }] };
    }),
  };
}

export function errorBarKind(chart: Chart): string {
  for (const s of chart.series) {
    const bars = s.errorBars?.find((b) => (b.direction ?? 'y') === 'y');
    if (!bars) continue;
    const type = bars.amount.type;
    return type === 'stdErr' || type === 'percentage' || type === 'stdDev' ? type : 'none';
  }
  return 'none';
}

export function setDataTable(chart: Chart, mode: 'none' | 'keys' | 'noKeys'): Chart {
  if (mode === 'none') return clean({ ...chart, dataTable: undefined });
  return { ...chart, dataTable: clean({ ...(chart.dataTable ?? {}), keys: mode === 'keys' ? true : undefined }) };
}

export function setLinesAndBars(chart: Chart, lines: { highLow?: boolean; upDown?: boolean }): Chart {
  const next = { ...chart };
  if (lines.highLow !== undefined) next.highLowLines = lines.highLow ? (chart.highLowLines ?? {}) : undefined;
  if (lines.upDown !== undefined) next.upDownBars = lines.upDown ? (chart.upDownBars ?? { gapWidth: 150 }) : undefined;
  return clean(next);
}

/** Line charts and combos with a line series offer high-low lines and up/down bars. */
export const hasLineSeries = (chart: Chart) => chart.kind.type === 'line' || (chart.kind.type === 'combo' && chart.series.some((s) => s.kind?.type === 'line'));

/** Data tables go with charts on a category axis across: not pie, doughnut, scatter or horizontal bars. */
export const offersDataTable = (chart: Chart) => !['pie', 'doughnut', 'scatter'].includes(chart.kind.type) && !(chart.kind.type === 'bar' && chart.kind.direction === 'bar');

/** Data table switches: its borders are on unless switched off, its legend keys off unless on. */
export function setDataTableOptions(chart: Chart, changes: Partial<Pick<DataTable, 'keys' | 'horizontal' | 'vertical' | 'outline'>>): Chart {
  if (!chart.dataTable) return chart;
  const next: DataTable = { ...chart.dataTable };
  for (const key of ['horizontal', 'vertical', 'outline'] as const) if (changes[key] !== undefined) next[key] = changes[key] ? undefined : false;
  if (changes.keys !== undefined) next.keys = changes.keys || undefined;
  return { ...chart, dataTable: clean(next) };
}

/** The up/down bars' gap width as typed (0–500; blank: the default 150); nothing without bars. */
export function setUpDownGap(chart: Chart, text: string): Chart {
  const gap = clampedField(text, 0, 500);
  if (!chart.upDownBars || gap === null) return chart;
  return { ...chart, upDownBars: clean({ ...chart.upDownBars, gapWidth: gap }) };
}

function mergeShape(format: ShapeFormat | undefined, changes: { fill?: AreaFill | null; line?: Partial<LineFormat> | null; shadow?: boolean }): ShapeFormat | undefined {
  const next: ShapeFormat = { ...(format ?? {}) };
  if (changes.fill !== undefined) next.fill = changes.fill ?? undefined;
  if (changes.line !== undefined) {
    const line = changes.line === null ? undefined : clean({ ...(format?.line ?? {}), ...changes.line });
    next.line = line && Object.keys(line).length ? line : undefined;
  }
  if (changes.shadow !== undefined) next.shadow = changes.shadow || undefined;
  const kept = clean(next);
  return Object.keys(kept).length ? kept : undefined;
}

/** Merges fill (null: automatic), line and shadow changes into the chart or plot area's format. */
export function setAreaFormat(chart: Chart, area: 'chartArea' | 'plotArea', changes: Parameters<typeof mergeShape>[1]): Chart {
  return clean({ ...chart, [area]: mergeShape(chart[area], changes) });
}

/** The parts whose text has a format of its own. */
export type TextPartElement = ChartElement | null;

const mergeText = (format: TextFormat | undefined, changes: Partial<TextFormat>): TextFormat | undefined => {
  const next = Object.fromEntries(Object.entries({ ...(format ?? {}), ...changes }).filter(([, v]) => v !== undefined && v !== false)) as TextFormat;
  return Object.keys(next).length ? next : undefined;
};

/** The text format of a chart part: the chart's own for the chart area, else the part's. */
export function textFormatOf(chart: Chart, el: TextPartElement): TextFormat | undefined {
  if (!el || el.type === 'chartArea') return chart.textFormat;
  switch (el.type) {
    case 'title':
      return chart.title?.textFormat;
    case 'legend':
      return chart.legendTextFormat;
    case 'axis':
      return chart.axes?.[el.axis]?.textFormat;
    case 'axisTitle':
      return chart.axes?.[el.axis]?.title?.textFormat;
    case 'dataLabels':
      return (chart.series[el.series]?.dataLabels ?? chart.dataLabels)?.textFormat;
    case 'dataTable':
      return chart.dataTable?.textFormat;
    default:
      return undefined;
  }
}

/** Merges text changes into a part's format; false and absent fields go, and so does an empty format. */
export function setTextFormat(chart: Chart, el: TextPartElement, changes: Partial<TextFormat>): Chart {
  const merged = mergeText(textFormatOf(chart, el), changes);
  if (!el || el.type === 'chartArea') return clean({ ...chart, textFormat: merged });
  switch (el.type) {
    case 'title':
      return { ...chart, title: clean({ ...(chart.title ?? {}), textFormat: merged }) };
    case 'legend':
      return clean({ ...chart, legendTextFormat: merged });
    case 'axis':
    case 'axisTitle': {
      const axes = chart.axes ?? DEFAULT_AXES;
      const axis = axes[el.axis];
      if (!axis) return chart;
      const next = el.type === 'axis' ? clean({ ...axis, textFormat: merged }) : { ...axis, title: clean({ ...(axis.title ?? {}), textFormat: merged }) };
      return { ...chart, axes: { ...axes, [el.axis]: next } };
    }
    case 'dataLabels':
      return { ...chart, series: chart.series.map((s, k) => (k === el.series ? { ...s, dataLabels: clean({ ...(s.dataLabels ?? chart.dataLabels ?? {}), textFormat: merged }) } : s)) };
    case 'dataTable':
      return { ...chart, dataTable: clean({ ...(chart.dataTable ?? {}), textFormat: merged }) };
    default:
      return chart;
  }
}
