// What each series draws with: its kind and family, colours, line, markers and values.
import { resolveColor } from '../grid/colors';
import type { Color, ThemeColors, ThemeSlot } from '../client/protocolRecords';
import type { Chart, ChartKind, DashStyle, DataLabels, Fill, LineFormat, Series, SeriesData } from './record';

export type Family = 'bar' | 'line' | 'area' | 'pie' | 'doughnut' | 'scatter';

export interface SeriesModel {
  index: number;
  record: Series;
  data: SeriesData;
  kind: ChartKind;
  family: Family;
  grouping: string;
  horizontalBar: boolean;
  secondary: boolean;
  color: string;
  fill: string | null;
  stroke: string | null;
  lineWidth: number;
  dash?: number[];
  markers: boolean;
  markerSymbol: string;
  markerSize: number;
  markerFill: string | null;
  markerStroke: string | null;
  smooth: boolean;
  labels?: DataLabels;
  values: (number | null)[];
}

export const EMU_PER_PX = 9525;
export const PX_PER_PT = 4 / 3;

const DASHES: Record<DashStyle, number[] | undefined> = {
  solid: undefined,
  dot: [1, 3],
  dash: [4, 3],
  lgDash: [8, 3],
  dashDot: [4, 3, 1, 3],
  lgDashDot: [8, 3, 1, 3],
  lgDashDotDot: [8, 3, 1, 3, 1, 3],
  sysDash: [3, 1],
  sysDot: [1, 1],
  sysDashDot: [3, 1, 1, 1],
  sysDashDotDot: [3, 1, 1, 1, 1, 1],
};

export const dashPattern = (dash: DashStyle | undefined, width: number) => (dash ? DASHES[dash]?.map((d) => d * width) : undefined);

const ACCENT_TINTS = [0, -0.4, 0.2, -0.2, 0.4, -0.5, 0.3, -0.3, 0.5];
const round3 = (v: number) => Math.round(v * 1000) / 1000;

/** The colour of series (or point) i of n under the chart style's scheme, as a theme colour. */
export function schemeColor(style: number | undefined, i: number, n: number): Color {
  const s = style ?? 2;
  const k = s >= 1 && s <= 48 ? (Math.floor(s) - 1) % 8 : 1;
  const p = n > 1 ? i / (n - 1) : 0.5;
  const theme = (slot: ThemeSlot, tint: number): Color => ({ kind: 'theme', value: { slot, tint: round3(tint) } });
  if (k === 0) return theme('dark1', 0.15 + 0.7 * p);
  if (k === 1) return theme(`accent${(i % 6) + 1}` as ThemeSlot, ACCENT_TINTS[Math.floor(i / 6) % 9]);
  return theme(`accent${k - 1}` as ThemeSlot, n <= 1 ? 0 : -0.5 + 0.9 * p);
}

export const cssColor = (color: Color | undefined, fallback: string, theme?: ThemeColors) => resolveColor(color ?? null, fallback, theme);

export function familyOf(kind: ChartKind): Family {
  return kind.type === 'combo' || kind.type === 'unsupported' ? 'bar' : kind.type;
}

const DEFAULT_COMBO_KIND: ChartKind = { type: 'bar', direction: 'column', grouping: 'clustered' };

export function fillColor(fill: Fill | undefined, fallback: string | null, theme?: ThemeColors): string | null {
  if (!fill) return fallback;
  return fill.type === 'none' ? null : cssColor(fill.color, fallback ?? '#000000', theme);
}

export function lineColor(line: LineFormat | undefined, fallback: string | null, theme?: ThemeColors): string | null {
  if (line?.none) return null;
  return line?.color ? cssColor(line.color, fallback ?? '#000000', theme) : fallback;
}

/** The width files give a hairline: the thinnest line that still shows. */
const HAIRLINE_PX = 1;
export const lineWidthPx = (line: LineFormat | undefined, fallback: number) => (line?.width === undefined ? fallback : line.width === 0 ? HAIRLINE_PX : line.width / EMU_PER_PX);

export function buildSeriesModels(chart: Chart, data: SeriesData[], theme?: ThemeColors): SeriesModel[] {
  const n = chart.series.length;
  const zero = chart.displayBlanksAs === 'zero';
  return chart.series.map((record, index) => {
    const kind = chart.kind.type === 'combo' ? (record.kind ?? DEFAULT_COMBO_KIND) : chart.kind;
    const family = familyOf(kind);
    const got = data[index] ?? { name: `Series${index + 1}`, categories: [], values: [] };
    const values = got.values.map((v) => (v === null || v === undefined || !Number.isFinite(v) ? (zero ? 0 : null) : v));
    const color = cssColor(schemeColor(chart.style, index, n), '#000000', theme);
    const fill = fillColor(record.fill, color, theme);
    const lined = family === 'line' || family === 'scatter';
    const scatterStyle = kind.type === 'scatter' ? kind.style : undefined;
    let stroke: string | null;
    if (lined) {
      const noLine = record.line?.none || ((scatterStyle === 'marker') && !record.line);
      stroke = noLine ? null : lineColor(record.line, fill ?? color, theme);
    } else {
      stroke = record.line?.color && !record.line.none ? lineColor(record.line, null, theme) : family === 'pie' || family === 'doughnut' ? (record.line?.none ? null : '#FFFFFF') : null;
    }
    const lineWidth = lineWidthPx(record.line, lined ? 3 : 1);
    const markerKind = (kind.type === 'line' && kind.markers) || scatterStyle === 'marker' || scatterStyle === 'lineMarker' || scatterStyle === 'smoothMarker';
    const symbol = record.marker?.symbol ?? 'auto';
    const markers = markerKind && symbol !== 'none';
    const markerStroke = lineColor(record.marker?.line, stroke ?? color, theme);
    return {
      index,
      record,
      data: got,
      kind,
      family,
      grouping: 'grouping' in kind ? kind.grouping : 'standard',
      horizontalBar: kind.type === 'bar' && kind.direction === 'bar',
      secondary: record.axis === 'secondary',
      color,
      fill,
      stroke,
      lineWidth,
      dash: dashPattern(record.line?.dash, lineWidth),
      markers,
      markerSymbol: symbol === 'auto' ? 'circle' : symbol,
      markerSize: (record.marker?.size ?? 5) * PX_PER_PT,
      markerFill: fillColor(record.marker?.fill, stroke ?? color, theme),
      markerStroke,
      smooth: record.smooth ?? (scatterStyle === 'smooth' || scatterStyle === 'smoothMarker'),
      labels: record.dataLabels ?? chart.dataLabels,
      values,
    };
  });
}
