// The chart scene: device-independent drawing items and hit shapes, with the path and marker
// helpers the scene builder draws with.
import type { AxisScale } from './scale';

export type AxisId = 'cat' | 'val' | 'secondVal';

export type ChartElement =
  | { type: 'chartArea' | 'plotArea' | 'title' | 'legend' | 'highLowLines' | 'upDownBars' | 'dataTable' }
  | { type: 'axis' | 'axisTitle'; axis: AxisId }
  | { type: 'gridlines'; axis: AxisId; minor: boolean }
  | { type: 'series' | 'dataLabels'; series: number; point?: number }
  | { type: 'trendline' | 'errorBars'; series: number };

/** Two elements are the same when their keys are equal. */
export function elementKey(el: ChartElement): string {
  switch (el.type) {
    case 'axis':
    case 'axisTitle':
      return `${el.type}:${el.axis}`;
    case 'gridlines':
      return `gridlines:${el.axis}:${el.minor ? 'minor' : 'major'}`;
    case 'series':
    case 'dataLabels':
      return el.point === undefined ? `${el.type}:${el.series}` : `${el.type}:${el.series}:${el.point}`;
    case 'trendline':
    case 'errorBars':
      return `${el.type}:${el.series}`;
    default:
      return el.type;
  }
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type Gradient =
  | { x0: number; y0: number; x1: number; y1: number; stops: { pos: number; color: string }[]; radial?: false }
  | { x0: number; y0: number; r: number; radial: true; stops: { pos: number; color: string }[] };

export interface RectItem extends Box {
  t: 'rect';
  fill?: string;
  gradient?: Gradient;
  image?: string;
  tile?: boolean;
  shadow?: boolean;
  radius?: number;
  stroke?: string;
  lineWidth?: number;
  dash?: number[];
  el?: ChartElement;
}

export interface PathItem {
  t: 'path';
  d: string;
  fill?: string;
  gradient?: Gradient;
  stroke?: string;
  lineWidth?: number;
  dash?: number[];
  join?: 'round' | 'miter' | 'bevel';
  cap?: 'round' | 'butt' | 'square';
  /** the fill rule when not even-odd: markers sharing one path must not cut holes where they overlap */
  rule?: 'nonzero';
  clip?: Box;
  el?: ChartElement;
}

export interface TextItem {
  t: 'text';
  x: number;
  y: number;
  text: string;
  size: number;
  color?: string;
  align?: 'left' | 'center' | 'right';
  baseline?: 'top' | 'middle' | 'bottom';
  bold?: boolean;
  italic?: boolean;
  font?: string;
  rotate?: number;
  el?: ChartElement;
}

/** Markers of one symbol, size and look at many points, drawn and written from their coordinates. */
export interface MarkersItem {
  t: 'markers';
  symbol: string;
  size: number;
  xs: Float64Array;
  ys: Float64Array;
  fill?: string;
  stroke?: string;
  lineWidth?: number;
  el?: ChartElement;
}

export type SceneItem = RectItem | PathItem | TextItem | MarkersItem;

export type HitShape =
  | ({ kind: 'rect' } & Box)
  | { kind: 'circle'; cx: number; cy: number; r: number }
  | { kind: 'polygon'; points: number[] }
  | { kind: 'polyline'; points: number[]; width: number }
  | { kind: 'sector'; cx: number; cy: number; r0: number; r1: number; a0: number; a1: number }
  /** circles of one radius at many points, which hit as the point numbers in `index` */
  | { kind: 'points'; xs: Float64Array; ys: Float64Array; r: number; index: Int32Array };

export interface Hit {
  el: ChartElement;
  shape: HitShape;
}

export interface Scene {
  width: number;
  height: number;
  items: SceneItem[];
  hits: Hit[];
  plot: Box;
  axes: Partial<Record<AxisId, AxisScale>>;
  titleText?: string;
}

export const r2 = (v: number) => Math.round(v * 100) / 100;

/** The least and greatest of many numbers, in a loop: spreading a long list into Math.min overflows the stack. */
export function extent(values: Iterable<number>): { min: number; max: number } | null {
  let min = Infinity;
  let max = -Infinity;
  for (const v of values) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  return min <= max ? { min, max } : null;
}

// The decimals of a hundredth, '' for none: '.5' for 50, '.05' for 5.
const CENTS = Array.from({ length: 100 }, (_, c) => (c === 0 ? '' : c % 10 === 0 ? `.${c / 10}` : c < 10 ? `.0${c}` : `.${c}`));

/** A coordinate rounded to 2 decimals as text, written from integers: the same text as r2's number, faster. */
export function num2(v: number): string {
  const n = Math.round(v * 100);
  if (!Number.isSafeInteger(n)) return String(r2(v));
  if (n < 0) return '-' + Math.floor(-n / 100) + CENTS[-n % 100];
  return Math.floor(n / 100) + CENTS[n % 100];
}
const pt = (x: number, y: number) => `${num2(x)} ${num2(y)}`;

/** Points as one list of coordinates, each rounded to 2 decimals, as hit shapes hold them. */
export function roundedFlat(points: [number, number][]): number[] {
  const out = new Array<number>(2 * points.length);
  for (let k = 0; k < points.length; k++) {
    out[2 * k] = r2(points[k][0]);
    out[2 * k + 1] = r2(points[k][1]);
  }
  return out;
}

/** "M" the first point, "L" each further one; " Z" when closed. */
export function polylinePath(points: [number, number][], closed = false): string {
  if (points.length === 0) return '';
  const d = points.map(([x, y], k) => `${k ? 'L' : 'M'}${pt(x, y)}`).join(' ');
  return closed ? `${d} Z` : d;
}

/** Cubic segments through the points, control points one sixth of the neighbouring chords away. */
export function smoothPath(points: [number, number][]): string {
  if (points.length < 3) return polylinePath(points);
  let d = `M${pt(points[0][0], points[0][1])}`;
  for (let k = 0; k < points.length - 1; k++) {
    const p0 = points[Math.max(0, k - 1)];
    const p1 = points[k];
    const p2 = points[k + 1];
    const p3 = points[Math.min(points.length - 1, k + 2)];
    const c1: [number, number] = [p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6];
    const c2: [number, number] = [p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6];
    d += ` C${pt(c1[0], c1[1])} ${pt(c2[0], c2[1])} ${pt(p2[0], p2[1])}`;
  }
  return d;
}

const at = (cx: number, cy: number, r: number, a: number) => pt(cx + r * Math.sin(a), cy - r * Math.cos(a));

/** A pie slice (r0 ≤ 0) or ring segment between angles clockwise from 12 o'clock. */
export function sectorPath(cx: number, cy: number, r0: number, r1: number, a0: number, a1: number): string {
  const arc = (r: number, large: boolean, sweep: boolean, a: number) => `A${num2(r)} ${num2(r)} 0 ${large ? 1 : 0} ${sweep ? 1 : 0} ${at(cx, cy, r, a)}`;
  if (a1 - a0 >= 2 * Math.PI - 1e-9) {
    let d = `M${at(cx, cy, r1, a0)} ${arc(r1, false, true, a0 + Math.PI)} ${arc(r1, false, true, a0)} Z`;
    if (r0 > 0) d += ` M${at(cx, cy, r0, a0)} ${arc(r0, false, false, a0 + Math.PI)} ${arc(r0, false, false, a0)} Z`;
    return d;
  }
  const large = a1 - a0 > Math.PI;
  if (r0 <= 0) return `M${pt(cx, cy)} L${at(cx, cy, r1, a0)} ${arc(r1, large, true, a1)} Z`;
  return `M${at(cx, cy, r1, a0)} ${arc(r1, large, true, a1)} L${at(cx, cy, r0, a1)} ${arc(r0, large, false, a0)} Z`;
}

/** A circle as two relative half arcs from its left end: two numbers vary per circle, the rest is its radius. */
function circlePath(x: number, y: number, r: number): string {
  const radius = num2(r);
  const across = num2(2 * r);
  return `M${num2(x - r)} ${num2(y)} a${radius} ${radius} 0 1 0 ${across} 0 a${radius} ${radius} 0 1 0 -${across} 0 Z`;
}

/** The radius of a round marker symbol of size s; null for the other symbols. */
export function markerRadius(symbol: string, s: number): number | null {
  if (['none', 'square', 'diamond', 'triangle', 'x', 'plus', 'star', 'dash'].includes(symbol)) return null;
  return symbol === 'dot' ? s / 4 : s / 2;
}

/**
 * Writes the paths of many markers of one symbol and size: a circle's arcs are relative to its
 * start, so they are written once and only the start is formatted per marker.
 */
export function markerPathWriter(symbol: string, s: number): ((x: number, y: number) => string) | null {
  if (symbol === 'none') return null;
  const r = markerRadius(symbol, s);
  if (r === null) return (x, y) => markerPath(symbol, x, y, s)!.d;
  const radius = num2(r);
  const across = num2(2 * r);
  const tail = ` a${radius} ${radius} 0 1 0 ${across} 0 a${radius} ${radius} 0 1 0 -${across} 0 Z`;
  return (x, y) => 'M' + num2(x - r) + ' ' + num2(y) + tail;
}

/** The path data of a markers item, as its markers would each be written. */
export function markersPath(item: MarkersItem): string {
  const write = markerPathWriter(item.symbol, item.size);
  if (!write) return '';
  const parts = new Array<string>(item.xs.length);
  for (let k = 0; k < item.xs.length; k++) parts[k] = write(item.xs[k], item.ys[k]);
  return parts.join(' ');
}

/** The path of a marker symbol of size s at (x, y), and whether it is stroked only. */
export function markerPath(symbol: string, x: number, y: number, s: number): { d: string; strokeOnly: boolean } | null {
  const h = s / 2;
  switch (symbol) {
    case 'none':
      return null;
    case 'square':
      return { d: polylinePath([[x - h, y - h], [x + h, y - h], [x + h, y + h], [x - h, y + h]], true), strokeOnly: false };
    case 'diamond':
      return { d: polylinePath([[x, y - h], [x + h, y], [x, y + h], [x - h, y]], true), strokeOnly: false };
    case 'triangle':
      return { d: polylinePath([[x, y - h], [x + h, y + h], [x - h, y + h]], true), strokeOnly: false };
    case 'x':
      return { d: `${polylinePath([[x - h, y - h], [x + h, y + h]])} ${polylinePath([[x + h, y - h], [x - h, y + h]])}`, strokeOnly: true };
    case 'plus':
      return { d: `${polylinePath([[x - h, y], [x + h, y]])} ${polylinePath([[x, y - h], [x, y + h]])}`, strokeOnly: true };
    case 'star':
      return { d: `${polylinePath([[x - h, y - h], [x + h, y + h]])} ${polylinePath([[x + h, y - h], [x - h, y + h]])} ${polylinePath([[x, y - h], [x, y + h]])}`, strokeOnly: true };
    case 'dash':
      return { d: polylinePath([[x - h, y - s / 8], [x + h, y - s / 8], [x + h, y + s / 8], [x - h, y + s / 8]], true), strokeOnly: false };
    case 'dot':
      return { d: circlePath(x, y, s / 4), strokeOnly: false };
    default:
      return { d: circlePath(x, y, h), strokeOnly: false };
  }
}

// Narrow characters: . , : ; ' ! | i l
const NARROW = new Set([46, 44, 58, 59, 39, 33, 124, 105, 108]);

/** A width estimate for when the page cannot measure text. */
export function estimateTextWidth(text: string, size: number, bold = false): number {
  let units = 0;
  for (let k = 0; k < text.length; k++) {
    const c = text.charCodeAt(k);
    if (c === 32) units += 0.226;
    else if (c >= 48 && c <= 57) units += 0.507;
    else if (NARROW.has(c)) units += 0.25;
    else if (c >= 65 && c <= 90) units += 0.58;
    else {
      units += 0.48;
      // A character outside the basic plane counts once.
      if (c >= 0xd800 && c <= 0xdbff && k + 1 < text.length) k++;
    }
  }
  return units * size * (bold ? 1.05 : 1);
}
