// Pure edits of a chart record: element toggles, quick layouts, chart styles and colour sets, series
// formatting, and the texts of series data and titles. Each answers a new record; keys whose value
// becomes absent are removed.
import { parseRangeText, absoluteRangeText } from '../formula/tokenizer';
import type { Color, Rect } from '../client/protocolRecords';
import { allowedLabelPositions, fitLabelPosition, fitSecondaryAxis } from './presets';
import type { Axes, Axis, Chart, ChartKind, ChartValue, DataLabels, DataRef, LabelPosition, LegendPosition, LineFormat, Marker, PointLabel, Series, TextSource, Trendline, TrendlineKind } from './record';
import { DEFAULT_AXES } from './record';

type AxisId = 'cat' | 'val';

/** A copy without the keys whose value is undefined. */
export function clean<T extends object>(value: T): T {
  return Object.fromEntries(Object.entries(value).filter(([, v]) => v !== undefined)) as T;
}

const axesOf = (chart: Chart): Axes => chart.axes ?? DEFAULT_AXES;
const withAxis = (chart: Chart, axis: AxisId, change: (a: Axis) => Axis): Chart => ({ ...chart, axes: { ...axesOf(chart), [axis]: clean(change(axesOf(chart)[axis])) } });
const kindForLabels = (chart: Chart): ChartKind | undefined => (chart.kind.type === 'combo' ? chart.series[0]?.kind : chart.kind);

export type ElementOp =
  | { el: 'axis' | 'axisTitle'; axis: AxisId; on: boolean }
  | { el: 'chartTitle'; mode: 'none' | 'overlay' | 'above' }
  | { el: 'dataLabels'; position: 'none' | LabelPosition }
  | { el: 'gridlines'; axis: AxisId; minor: boolean; on: boolean }
  | { el: 'legend'; position: 'none' | LegendPosition }
  | { el: 'trendline'; series?: number; kind: 'none' | TrendlineKind['type'] };

export function toggleElement(chart: Chart, op: ElementOp): Chart {
  switch (op.el) {
    case 'axis':
      return withAxis(chart, op.axis, (a) => ({ ...a, delete: op.on ? undefined : true }));
    case 'axisTitle':
      return withAxis(chart, op.axis, (a) => ({ ...a, title: op.on ? (a.title ?? {}) : undefined }));
    case 'chartTitle':
      if (op.mode === 'none') return clean({ ...chart, title: undefined });
      return { ...chart, title: clean({ ...(chart.title ?? {}), overlay: op.mode === 'overlay' ? true : undefined }) };
    case 'dataLabels': {
      const series = chart.series.map((s) => clean({ ...s, dataLabels: undefined }));
      if (op.position === 'none') return clean({ ...chart, series, dataLabels: undefined });
      const base: DataLabels = chart.dataLabels ?? {};
      const shows = base.showValue || base.showPercent || base.showCategory || base.showSeries;
      return { ...chart, series, dataLabels: { ...base, position: op.position, ...(shows ? {} : { showValue: true }) } };
    }
    case 'gridlines':
      return withAxis(chart, op.axis, (a) => ({ ...a, [op.minor ? 'minorGridlines' : 'majorGridlines']: op.on ? true : undefined }));
    case 'legend':
      if (op.position === 'none') return clean({ ...chart, legend: undefined });
      return { ...chart, legend: { ...(chart.legend ?? {}), position: op.position } };
    case 'trendline': {
      const index = op.series ?? 0;
      if (!chart.series[index]) return chart;
      const trendline: Trendline | undefined = op.kind === 'none' ? undefined : { kind: op.kind === 'movingAverage' ? { type: 'movingAverage', period: 2 } : op.kind === 'polynomial' ? { type: 'polynomial', order: 2 } : { type: op.kind } };
      return setTrendline(chart, index, trendline ?? null);
    }
  }
}

export function elementState(chart: Chart) {
  const axes = axesOf(chart);
  return {
    axes: { cat: !axes.cat.delete, val: !axes.val.delete },
    axisTitles: { cat: !!axes.cat.title, val: !!axes.val.title },
    title: !chart.title ? 'none' : chart.title.overlay ? 'overlay' : 'above',
    labels: chart.dataLabels && (chart.dataLabels.showValue || chart.dataLabels.showPercent || chart.dataLabels.showCategory || chart.dataLabels.showSeries) ? (chart.dataLabels.position ?? allowedLabelPositions(kindForLabels(chart))[0]) : 'none',
    grid: { catMajor: !!axes.cat.majorGridlines, valMajor: !!axes.val.majorGridlines, catMinor: !!axes.cat.minorGridlines, valMinor: !!axes.val.minorGridlines },
    legend: chart.legend ? chart.legend.position : 'none',
    trendline: chart.series.some((s) => !!s.trendline),
  };
}

interface QuickLayout {
  title: 'above' | 'none';
  legend: 'none' | LegendPosition;
  labels?: 'none' | LabelPosition;
  valMajor?: boolean;
  valMinor?: boolean;
  valHidden?: boolean;
  valTitle?: boolean;
  catTitle?: boolean;
}

const QUICK_LAYOUTS: QuickLayout[] = [
  { title: 'above', legend: 'right', labels: 'none', valMajor: true },
  { title: 'above', legend: 'top', labels: 'outsideEnd', valMajor: false, valHidden: true },
  { title: 'above', legend: 'bottom', labels: 'none', valMajor: true },
  { title: 'none', legend: 'bottom', labels: 'outsideEnd', valMajor: false },
  { title: 'above', legend: 'none', valTitle: true, valMajor: true },
  { title: 'above', legend: 'none', labels: 'outsideEnd', valTitle: true },
  { title: 'none', legend: 'right', valTitle: true, catTitle: true, valMinor: true },
  { title: 'above', legend: 'none', valTitle: true, catTitle: true },
];
export const QUICK_LAYOUT_COUNT = QUICK_LAYOUTS.length;

export function applyQuickLayout(chart: Chart, n: number): Chart {
  const layout = QUICK_LAYOUTS[n - 1];
  if (!layout) return chart;
  let next = toggleElement(chart, { el: 'chartTitle', mode: layout.title });
  next = toggleElement(next, { el: 'legend', position: layout.legend });
  if (layout.labels) next = toggleElement(next, { el: 'dataLabels', position: layout.labels === 'none' ? 'none' : fitLabelPosition(kindForLabels(next), layout.labels) });
  if (layout.valMajor !== undefined) next = toggleElement(next, { el: 'gridlines', axis: 'val', minor: false, on: layout.valMajor });
  if (layout.valMinor) next = toggleElement(next, { el: 'gridlines', axis: 'val', minor: true, on: true });
  if (layout.valHidden) next = toggleElement(next, { el: 'axis', axis: 'val', on: false });
  if (layout.valTitle) next = toggleElement(next, { el: 'axisTitle', axis: 'val', on: true });
  if (layout.catTitle) next = toggleElement(next, { el: 'axisTitle', axis: 'cat', on: true });
  return next;
}

export interface ColourSet {
  id: string;
  style: number;
  accents?: number[];
}

export const COLOUR_SETS: readonly ColourSet[] = [
  { id: 'colorful1', style: 2 },
  { id: 'colorful2', style: 2, accents: [2, 4, 6, 1, 3, 5] },
  { id: 'colorful3', style: 2, accents: [3, 5, 1, 2, 4, 6] },
  { id: 'colorful4', style: 2, accents: [6, 5, 4, 3, 2, 1] },
  ...[1, 2, 3, 4, 5, 6].map((k) => ({ id: `mono${k}`, style: k + 2 })),
  { id: 'gray', style: 1 },
];

const accent = (k: number): Color => ({ kind: 'theme', value: { slot: `accent${k}` as never, tint: 0 } });
const lined = (chart: Chart, s: Series) => {
  const kind = chart.kind.type === 'combo' ? s.kind?.type : chart.kind.type;
  return kind === 'line' || kind === 'scatter';
};
const withoutColour = (line: LineFormat | undefined) => {
  if (!line) return undefined;
  const rest = clean({ ...line, color: undefined });
  return Object.keys(rest).length ? rest : undefined;
};

export function applyColourSet(chart: Chart, id: string, pointCount: number): Chart {
  const set = COLOUR_SETS.find((c) => c.id === id);
  if (!set) return chart;
  let series: Series[] = chart.series.map((s): Series =>
    clean({ ...s, fill: undefined, line: withoutColour(s.line), marker: s.marker ? clean({ ...s.marker, fill: undefined, line: withoutColour(s.marker.line) }) : undefined, dataPoints: s.dataPoints?.map((p) => clean({ ...p, fill: undefined })).filter((p) => Object.keys(p).length > 1) }),
  ).map((s): Series => (s.dataPoints?.length ? s : clean({ ...s, dataPoints: undefined })));
  const accents = set.accents;
  if (accents) {
    const pieLike = chart.kind.type === 'pie' || chart.kind.type === 'doughnut';
    if (pieLike && chart.varyColors) {
      series = series.map((s, k) => (k > 0 ? s : { ...s, dataPoints: Array.from({ length: pointCount }, (_, i) => ({ idx: i, fill: { type: 'solid' as const, color: accent(accents[i % accents.length]) } })) }));
    } else {
      series = series.map((s, i) => {
        const color = accent(accents[i % accents.length]);
        if (!lined(chart, s)) return { ...s, fill: { type: 'solid', color } };
        const marker: Marker = s.marker?.symbol === 'none' ? s.marker : { ...(s.marker ?? { symbol: 'auto' }), fill: { type: 'solid', color }, line: { ...(s.marker?.line ?? {}), color } };
        return { ...s, line: { ...(s.line ?? {}), color }, marker };
      });
    }
  }
  return clean({ ...chart, series, style: set.style === 2 ? undefined : set.style });
}

export function currentColourSet(chart: Chart): string | null {
  const own = chart.series.some((s) => s.fill || s.line?.color || s.dataPoints?.some((p) => p.fill));
  if (own) return null;
  return COLOUR_SETS.find((c) => !c.accents && c.style === (chart.style ?? 2))?.id ?? null;
}

interface ChartStyle {
  grid: [boolean, boolean, boolean];
  labels: 'none' | LabelPosition;
  gap: [number, number];
  markers?: boolean;
  valHidden?: boolean;
  legend?: LegendPosition;
}

const CHART_STYLES: ChartStyle[] = [
  { grid: [true, false, false], labels: 'none', gap: [219, -27] },
  { grid: [false, false, false], labels: 'insideEnd', gap: [50, 0], markers: true, valHidden: true },
  { grid: [true, false, true], labels: 'none', gap: [100, 0], markers: false },
  { grid: [false, false, false], labels: 'outsideEnd', gap: [150, 0], markers: true },
  { grid: [true, true, false], labels: 'none', gap: [80, -10], markers: true },
  { grid: [true, false, false], labels: 'none', gap: [300, 0], markers: false },
  { grid: [true, false, true], labels: 'none', gap: [60, 20], markers: true, legend: 'top' },
  { grid: [false, false, false], labels: 'center', gap: [30, 0], markers: false, legend: 'right' },
];
export const CHART_STYLE_COUNT = CHART_STYLES.length;

export function applyChartStyle(chart: Chart, n: number): Chart {
  const style = CHART_STYLES[n - 1];
  if (!style) return chart;
  let next = toggleElement(chart, { el: 'axis', axis: 'val', on: true });
  const [valMajor, catMajor, valMinor] = style.grid;
  next = toggleElement(next, { el: 'gridlines', axis: 'val', minor: false, on: valMajor });
  next = toggleElement(next, { el: 'gridlines', axis: 'cat', minor: false, on: catMajor });
  next = toggleElement(next, { el: 'gridlines', axis: 'val', minor: true, on: valMinor });
  next = toggleElement(next, { el: 'dataLabels', position: style.labels === 'none' ? 'none' : fitLabelPosition(kindForLabels(next), style.labels) });
  const kinds = next.kind.type === 'combo' ? next.series.map((s) => s.kind) : [next.kind];
  const bar = kinds.find((k) => k?.type === 'bar');
  if (next.kind.type === 'pie' || next.kind.type === 'doughnut') next = clean({ ...next, gapWidth: undefined, overlap: undefined });
  else if (bar && bar.type === 'bar') next = { ...next, gapWidth: style.gap[0], overlap: bar.grouping === 'stacked' || bar.grouping === 'percentStacked' ? 100 : style.gap[1] };
  if (style.markers !== undefined && next.kind.type === 'line') next = { ...next, kind: { ...next.kind, markers: style.markers } };
  if (style.valHidden) next = toggleElement(next, { el: 'axis', axis: 'val', on: false });
  if (style.legend && next.legend) next = { ...next, legend: { ...next.legend, position: style.legend } };
  return next;
}

const withSeries = (chart: Chart, index: number, change: (s: Series) => Series): Chart => ({ ...chart, series: chart.series.map((s, k) => (k === index ? clean(change(s)) : s)) });

/** A colour (null: none) for a series or one of its points; lines and scatter take it as their line and marker. */
export function setSeriesFill(chart: Chart, index: number, point: number | undefined, color: Color | null): Chart {
  return withSeries(chart, index, (s) => {
    const fill = color ? ({ type: 'solid', color } as const) : ({ type: 'none' } as const);
    if (point !== undefined) {
      const points = [...(s.dataPoints ?? []).filter((p) => p.idx !== point), { ...(s.dataPoints?.find((p) => p.idx === point) ?? { idx: point }), fill }].sort((a, b) => a.idx - b.idx);
      return { ...s, dataPoints: points };
    }
    if (lined(chart, s)) {
      const line: LineFormat = color ? clean({ ...(s.line ?? {}), color, none: undefined }) : { ...(s.line ?? {}), none: true };
      return { ...s, line, marker: { ...(s.marker ?? { symbol: 'auto' }), fill } };
    }
    return { ...s, fill };
  });
}

export function setSeriesLine(chart: Chart, index: number, fields: Partial<LineFormat>): Chart {
  return withSeries(chart, index, (s) => {
    const line = clean({ ...(s.line ?? {}), ...fields, ...(fields.color ? { none: undefined } : {}) });
    return { ...s, line: Object.keys(line).length ? line : undefined };
  });
}

export function setSeriesMarker(chart: Chart, index: number, fields: Partial<Marker>): Chart {
  return withSeries(chart, index, (s) => ({ ...s, marker: clean({ ...(s.marker ?? { symbol: 'auto' }), ...fields }) }));
}

export function setSeriesField<K extends keyof Series>(chart: Chart, index: number, key: K, value: Series[K] | undefined): Chart {
  return withSeries(chart, index, (s) => ({ ...s, [key]: value }));
}

export function resetSeriesFormat(chart: Chart, index: number): Chart {
  return withSeries(chart, index, (s) => ({ ...s, fill: undefined, line: undefined, dataPoints: undefined, marker: s.marker?.symbol === 'none' ? { symbol: 'none' } : undefined }));
}

export function setSecondaryAxis(chart: Chart, index: number, on: boolean): Chart {
  let next = chart;
  if (on && chart.kind.type !== 'combo') next = { ...chart, kind: { type: 'combo' }, series: chart.series.map((s) => ({ ...s, kind: chart.kind })) };
  next = withSeries(next, index, (s) => ({ ...s, axis: on ? 'secondary' : undefined }));
  return fitSecondaryAxis(next);
}

export function setAxisFields(chart: Chart, axis: AxisId | 'secondVal', fields: Partial<Axis>): Chart {
  const axes = axesOf(chart);
  return { ...chart, axes: { ...axes, [axis]: clean({ ...(axes[axis] ?? {}), ...fields }) } };
}

export function setDataLabels(chart: Chart, index: number | undefined, fields: Partial<DataLabels> | null): Chart {
  if (index === undefined) {
    if (fields === null) return clean({ ...chart, dataLabels: undefined, series: chart.series.map((s) => clean({ ...s, dataLabels: undefined })) });
    return { ...chart, dataLabels: clean({ ...(chart.dataLabels ?? {}), ...fields }) };
  }
  return withSeries(chart, index, (s) => ({ ...s, dataLabels: fields === null ? undefined : clean({ ...(s.dataLabels ?? chart.dataLabels ?? {}), ...fields }) }));
}

/** A point's own label (replacing its series' settings for that point), or none to follow the series again. */
export function setPointLabel(chart: Chart, index: number, point: number, label: Omit<PointLabel, 'idx'> | null): Chart {
  return withSeries(chart, index, (s) => {
    const labels = s.dataLabels ?? chart.dataLabels ?? {};
    const points = (labels.points ?? []).filter((p) => p.idx !== point);
    if (label) points.push({ ...label, idx: point });
    points.sort((a, b) => a.idx - b.idx);
    return { ...s, dataLabels: clean({ ...labels, points: points.length ? points : undefined }) };
  });
}

/** The label range of a series from a reference field's text: setting one also shows the cell values. */
export function setLabelRange(chart: Chart, index: number, text: string): Chart {
  const range = parseSeriesData(text);
  return setDataLabels(chart, index, { range, showRange: range ? true : undefined });
}

export function setTrendline(chart: Chart, index: number, trendline: Trendline | null): Chart {
  return withSeries(chart, index, (s) => ({ ...s, trendline: trendline ?? undefined }));
}

/** A typed number: trimmed, the first "," read as "."; undefined when empty, null when invalid. */
export function parseNumberField(text: string): number | undefined | null {
  const t = text.trim().replace(',', '.');
  if (t === '') return undefined;
  const v = Number(t);
  return Number.isFinite(v) ? v : null;
}

const quoteText = (v: string) => `"${v.replace(/"/g, '""')}"`;

/** A series' values or categories as typed: "=" and the reference, or a literal list in braces. */
export function seriesDataText(data: DataRef | undefined): string {
  if (!data) return '';
  if (data.type === 'ref') return `=${data.formula}`;
  return `={${data.values.map((v) => (v === null ? '' : typeof v === 'string' ? quoteText(v) : String(v))).join(',')}}`;
}

/** A literal list's items split at commas outside quotes: empty items empty, quoted ones texts, numbers, else texts. */
export function parseLiteralList(body: string): ChartValue[] {
  const items: string[] = [];
  let current = '';
  let quoted = false;
  for (let k = 0; k < body.length; k++) {
    const ch = body[k];
    if (ch === '"') {
      if (quoted && body[k + 1] === '"') {
        current += '""';
        k++;
        continue;
      }
      quoted = !quoted;
      current += ch;
    } else if (ch === ',' && !quoted) {
      items.push(current);
      current = '';
    } else current += ch;
  }
  items.push(current);
  return items.map((raw) => {
    const item = raw.trim();
    if (item === '') return null;
    if (item.length >= 2 && item.startsWith('"') && item.endsWith('"')) return item.slice(1, -1).replace(/""/g, '"');
    const v = Number(item);
    return Number.isFinite(v) ? v : item;
  });
}

export function parseSeriesData(text: string): DataRef | undefined {
  const t = text.trim();
  if (t === '' || t === '=') return undefined;
  const body = t.startsWith('=') ? t.slice(1).trim() : t;
  if (body.startsWith('{') && body.endsWith('}')) return { type: 'literal', values: parseLiteralList(body.slice(1, -1)) };
  if (/^[-+0-9.,\s"]+$/.test(t)) return { type: 'literal', values: parseLiteralList(t) };
  return { type: 'ref', formula: body };
}

export function titleText(title: TextSource | undefined): string {
  if (!title) return '';
  return title.type === 'ref' ? `=${title.formula}` : title.text;
}

export function parseTitle(text: string): TextSource | undefined {
  if (text.startsWith('=') && text.length > 1) return { type: 'ref', formula: text.slice(1) };
  return text.trim() === '' ? undefined : { type: 'literal', text };
}

interface RangeRef extends Rect {
  sheet: string;
}

const refOf = (data: DataRef | TextSource | undefined, fallback: string): RangeRef | null => {
  if (!data || data.type !== 'ref') return null;
  const range = parseRangeText(data.formula);
  return range ? { r0: range.r0, c0: range.c0, r1: range.r1, c1: range.c1, sheet: range.sheet ?? fallback } : null;
};

/** New series along the other direction of the block the series' values form; null when they do not form one. */
export function switchRowColumn(chart: Chart, sheetName: string): { series: Series[]; categories?: DataRef } | null {
  const values = chart.series.map((s) => refOf(s.values, sheetName));
  if (values.length === 0 || values.some((v) => !v)) return null;
  const refs = values as RangeRef[];
  const sheet = refs[0].sheet;
  if (refs.some((r) => r.sheet.toLowerCase() !== sheet.toLowerCase())) return null;
  const columns = refs[0].c0 === refs[0].c1;
  const parallel = refs.every((r) => (columns ? r.c0 === r.c1 && r.r0 === refs[0].r0 && r.r1 === refs[0].r1 : r.r0 === r.r1 && r.c0 === refs[0].c0 && r.c1 === refs[0].c1));
  const adjacent = refs.every((r, k) => k === 0 || (columns ? r.c0 === refs[k - 1].c0 + 1 : r.r0 === refs[k - 1].r0 + 1));
  if (!parallel || !adjacent) return null;
  const block: RangeRef = { sheet, r0: refs[0].r0, c0: refs[0].c0, r1: refs[refs.length - 1].r1, c1: refs[refs.length - 1].c1 };
  const count = columns ? block.r1 - block.r0 + 1 : block.c1 - block.c0 + 1;
  const categories = refOf(chart.series[0].categories ?? chart.categories, sheetName);
  const names = chart.series.map((s) => refOf(s.name, sheetName));
  const spansBlock = categories && (columns ? categories.c0 === categories.c1 && categories.r0 === block.r0 && categories.r1 === block.r1 : categories.r0 === categories.r1 && categories.c0 === block.c0 && categories.c1 === block.c1);
  const series = Array.from({ length: count }, (_, k): Series => {
    const old = chart.series[Math.min(k, chart.series.length - 1)];
    const part: RangeRef = columns ? { sheet, r0: block.r0 + k, r1: block.r0 + k, c0: block.c0, c1: block.c1 } : { sheet, r0: block.r0, r1: block.r1, c0: block.c0 + k, c1: block.c0 + k };
    const name: TextSource | undefined = spansBlock ? { type: 'ref', formula: absoluteRangeText(columns ? { ...categories!, r0: block.r0 + k, r1: block.r0 + k } : { ...categories!, c0: block.c0 + k, c1: block.c0 + k }) } : undefined;
    return clean({ name, values: { type: 'ref', formula: absoluteRangeText(part) }, kind: old.kind, axis: old.axis });
  });
  const single = names.every((n) => n && n.r0 === n.r1 && n.c0 === n.c1);
  const lined = single && names.every((n, k) => (columns ? n!.r0 === names[0]!.r0 && n!.c0 === refs[k].c0 : n!.c0 === names[0]!.c0 && n!.r0 === refs[k].r0));
  const newCategories: DataRef | undefined = lined ? { type: 'ref', formula: absoluteRangeText({ sheet, r0: names[0]!.r0, c0: names[0]!.c0, r1: names[names.length - 1]!.r1, c1: names[names.length - 1]!.c1 }) } : undefined;
  return clean({ series, categories: newCategories });
}

/** Series planned for a new data range, each keeping the type and axis of the series at its place before. */
export function keepSeriesTypes(before: Series[], planned: Series[]): Series[] {
  return planned.map((s, k) => clean({ ...s, kind: before[k]?.kind ?? s.kind, axis: before[k]?.axis ?? s.axis }));
}

/** The bounding rectangle of every reference of the chart when they lie on one sheet. */
export function chartSourceRange(chart: Chart, sheetName: string): RangeRef | null {
  const refs = [...chart.series.flatMap((s) => [refOf(s.values, sheetName), refOf(s.name, sheetName), refOf(s.categories, sheetName)]), refOf(chart.categories, sheetName)].filter((r): r is RangeRef => !!r);
  if (refs.length === 0 || refs.some((r) => r.sheet.toLowerCase() !== refs[0].sheet.toLowerCase())) return null;
  return { sheet: refs[0].sheet, r0: Math.min(...refs.map((r) => r.r0)), c0: Math.min(...refs.map((r) => r.c0)), r1: Math.max(...refs.map((r) => r.r1)), c1: Math.max(...refs.map((r) => r.c1)) };
}

/** The colours the grid frames a selected chart's references in: names, categories and values. */
export const REFERENCE_COLORS = { name: '#d8352a', categories: '#8a3fbf', values: '#2a62d6' } as const;

/** The series references of a chart that lie on a sheet, each once, with their frame colours. */
export function chartReferences(chart: Chart, chartSheet: string, shownSheet: string): { range: Rect; color: string }[] {
  const seen = new Set<string>();
  const out: { range: Rect; color: string }[] = [];
  const add = (data: DataRef | TextSource | undefined, color: string) => {
    const ref = refOf(data, chartSheet);
    if (!ref || ref.sheet.toLowerCase() !== shownSheet.toLowerCase()) return;
    const range = { r0: ref.r0, c0: ref.c0, r1: ref.r1, c1: ref.c1 };
    const key = `${range.r0}:${range.c0}:${range.r1}:${range.c1}:${color}`;
    if (seen.has(key)) return;
    seen.add(key);
    out.push({ range, color });
  };
  for (const series of chart.series) {
    add(series.name, REFERENCE_COLORS.name);
    add(series.categories ?? chart.categories, REFERENCE_COLORS.categories);
    add(series.values, REFERENCE_COLORS.values);
  }
  return out;
}
