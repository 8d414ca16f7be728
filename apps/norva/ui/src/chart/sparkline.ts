// Sparkline colours, axes and drawing: line, column and win/loss sparklines as simple shapes that
// the grid canvas and the SVG writer both render.
import { resolveColor } from '../grid/colors';
import type { Color, ThemeColors, ThemeSlot } from '../client/protocolRecords';
import { type Box, extent, r2 } from './scene';
import { canonicalJson, escapeXml } from './svg';

export type SparklineAxis = { type: 'individual' } | { type: 'group' } | { type: 'custom'; value: number };

export interface SparklineColors {
  series: Color;
  negative: Color;
  axis: Color;
  markers: Color;
  first: Color;
  last: Color;
  high: Color;
  low: Color;
}

export interface SparklineStyle {
  kind?: 'line' | 'column' | 'winLoss';
  colors?: SparklineColors;
  emptyCells?: 'gap' | 'zero' | 'span';
  rightToLeft?: boolean;
  showAxis?: boolean;
  markers?: boolean;
  high?: boolean;
  low?: boolean;
  first?: boolean;
  last?: boolean;
  negative?: boolean;
  lineWeight?: number;
  minAxis?: SparklineAxis;
  maxAxis?: SparklineAxis;
}

export interface SparklineData {
  values: (number | null)[];
  dates?: (number | null)[];
}

export type SparkShape =
  | { t: 'rect'; x: number; y: number; w: number; h: number; color: string }
  | { t: 'dot'; x: number; y: number; r: number; color: string }
  | { t: 'line'; points: [number, number][]; color: string; width: number };

export const PRESET_COUNT = 36;

const theme = (slot: ThemeSlot, tint: number): Color => ({ kind: 'theme', value: { slot, tint } });
const BLACK: Color = { kind: 'rgb', value: '000000' };

/** The colours of preset n (1…36): six rows of the six accents. */
export function sparklineColors(n: number): SparklineColors {
  const k = Math.min(PRESET_COUNT, Math.max(1, Math.round(n))) - 1;
  const A = (t: number) => theme(`accent${(k % 6) + 1}` as ThemeSlot, t);
  const B = (t: number) => theme(`accent${((k + 1) % 6) + 1}` as ThemeSlot, t);
  const rows: [Color, Color, Color, Color, Color][] = [
    [A(-0.5), B(0), A(-0.5), A(0.4), A(0)],
    [A(-0.25), B(0), A(-0.25), A(0.4), A(-0.5)],
    [A(0), B(0), A(-0.25), A(0.4), A(-0.5)],
    [A(0.4), A(-0.5), A(-0.5), A(-0.25), A(-0.5)],
    [A(0), BLACK, BLACK, BLACK, BLACK],
    [theme('dark1', 0.35), A(0), A(0), A(0), A(0)],
  ];
  const [series, negative, markers, ends, extremes] = rows[Math.floor(k / 6)];
  return { series, negative, axis: BLACK, markers, first: ends, last: ends, high: extremes, low: extremes };
}

const DEFAULT_COLORS = sparklineColors(1);

/** The preset whose colours these are; no colours count as preset 1. */
export function sparklinePresetOf(colors: SparklineColors | undefined): number | null {
  if (!colors) return 1;
  const wanted = canonicalJson(colors);
  for (let n = 1; n <= PRESET_COUNT; n++) if (canonicalJson(sparklineColors(n)) === wanted) return n;
  return null;
}

const finite = (v: number | null | undefined): v is number => v !== null && v !== undefined && Number.isFinite(v);

/** The extremes over every sparkline of a group, 0 included when empty cells show as zero. */
export function groupAxis(data: SparklineData[], group: SparklineStyle): { min: number; max: number } | null {
  let min = Infinity;
  let max = -Infinity;
  let empty = false;
  for (const d of data)
    for (const v of d.values) {
      if (finite(v)) {
        min = Math.min(min, v);
        max = Math.max(max, v);
      } else empty = true;
    }
  if (min > max) return null;
  if (empty && group.emptyCells === 'zero') {
    min = Math.min(min, 0);
    max = Math.max(max, 0);
  }
  return { min, max };
}


// Resolved colours by theme (the default theme under its own key): theme tints are not free, and a
// group's colour records stay the same from frame to frame.
const DEFAULT_THEME_KEY = {};
const resolvedColors = new WeakMap<object, WeakMap<Color, string>>();

/** The shapes of one sparkline in its cell rectangle. */
export function sparklineShapes(group: SparklineStyle, data: SparklineData, rect: Box, themeColors?: ThemeColors, axis?: { min: number; max: number } | null): SparkShape[] {
  const zero = group.emptyCells === 'zero';
  let values = data.values.map((v) => (finite(v) ? v : zero ? 0 : null));
  let dates = data.dates;
  if (group.rightToLeft) {
    values = values.reverse();
    dates = dates && [...dates].reverse();
  }
  // First, last, lowest and highest present values in one pass; the first of equal extremes counts.
  const n = values.length;
  let [firstIndex, lastIndex, lowIndex, highIndex] = [-1, -1, -1, -1];
  for (let i = 0; i < n; i++) {
    const v = values[i];
    if (v === null) continue;
    if (firstIndex < 0) firstIndex = i;
    lastIndex = i;
    if (lowIndex < 0 || v < values[lowIndex]!) lowIndex = i;
    if (highIndex < 0 || v > values[highIndex]!) highIndex = i;
  }
  if (firstIndex < 0) return [];
  const own = { min: values[lowIndex]!, max: values[highIndex]! };
  const colors = group.colors ?? DEFAULT_COLORS;
  const themeKey = themeColors ?? DEFAULT_THEME_KEY;
  let resolved = resolvedColors.get(themeKey);
  if (!resolved) resolvedColors.set(themeKey, (resolved = new WeakMap()));
  const css = (c: Color) => {
    let text = resolved.get(c);
    if (text === undefined) resolved.set(c, (text = resolveColor(c, '#000000', themeColors)));
    return text;
  };
  const box: Box = { x: rect.x + 2, y: rect.y + 3, w: Math.max(1, rect.w - 4), h: Math.max(1, rect.h - 6) };
  const bound = (setting: SparklineAxis | undefined, which: 'min' | 'max') => (setting?.type === 'custom' ? setting.value : setting?.type === 'group' && axis ? axis[which] : own[which]);
  let min = bound(group.minAxis, 'min');
  let max = bound(group.maxAxis, 'max');
  if (min === max) {
    min -= 1;
    max += 1;
  }
  const special = (i: number): string | null => {
    const v = values[i];
    if (group.high && i === highIndex) return css(colors.high);
    if (group.low && i === lowIndex) return css(colors.low);
    if (group.first && i === firstIndex) return css(colors.first);
    if (group.last && i === lastIndex) return css(colors.last);
    if (group.negative && finite(v) && v < 0) return css(colors.negative);
    return null;
  };
  const seriesColor = css(colors.series);
  const shapes: SparkShape[] = [];
  const y = (v: number) => box.y + box.h - ((v - min) / (max - min)) * box.h;
  const axisLine = () => {
    if (group.showAxis && min < 0 && max > 0) shapes.push({ t: 'rect', x: r2(box.x), y: r2(Math.round(y(0) - 0.5)), w: r2(box.w), h: 1, color: css(colors.axis) });
  };
  if (group.kind === 'winLoss') {
    const slot = box.w / n;
    const width = Math.max(1, 0.8 * slot);
    const middle = box.y + box.h / 2;
    const half = box.h / 2 - 0.5;
    values.forEach((v, i) => {
      if (!finite(v) || v === 0) return;
      const x = box.x + i * slot + (slot - width) / 2;
      const color = special(i) ?? seriesColor;
      shapes.push({ t: 'rect', x: r2(x), y: r2(v > 0 ? box.y : middle + 0.5), w: r2(width), h: r2(half), color });
    });
    if (group.showAxis) shapes.push({ t: 'rect', x: r2(box.x), y: r2(Math.round(middle - 0.5)), w: r2(box.w), h: 1, color: css(colors.axis) });
    return shapes;
  }
  if (group.kind === 'column') {
    const slot = box.w / n;
    const width = Math.max(1, 0.8 * slot);
    const base = min < 0 && max > 0 ? y(0) : max <= 0 ? y(max) : y(min);
    values.forEach((v, i) => {
      if (!finite(v)) return;
      const top = y(Math.min(max, Math.max(min, v)));
      let y0 = Math.min(base, top);
      let h = Math.abs(base - top);
      if (h < 1) {
        h = 1;
        if (top >= base) y0 = base - 1;
      }
      shapes.push({ t: 'rect', x: r2(box.x + i * slot + (slot - width) / 2), y: r2(y0), w: r2(width), h: r2(h), color: special(i) ?? seriesColor });
    });
    axisLine();
    return shapes;
  }
  const width = Math.max(0.5, ((group.lineWeight ?? 0.75) * 4) / 3);
  const dated = !!dates && values.every((v, i) => !finite(v) || finite(dates![i])) && new Set(values.flatMap((v, i) => (finite(v) ? [dates![i]] : []))).size > 1;
  // The date span is found once, not again for every point.
  const span = dated ? extent(values.flatMap((v, k) => (finite(v) ? [dates![k] as number] : []))) : null;
  const lineWidth = r2(width);
  const radius = r2(Math.max(1.5, width * 1.25));
  const markerColor = group.markers ? css(colors.markers) : null;
  // One pass: the line's pieces (broken at blanks unless they are spanned), then the markers on top.
  const dots: SparkShape[] = [];
  let piece: [number, number][] = [];
  for (let i = 0; i < n; i++) {
    const v = values[i];
    if (v === null) {
      if (group.emptyCells !== 'span' && piece.length) {
        shapes.push({ t: 'line', points: piece, color: seriesColor, width: lineWidth });
        piece = [];
      }
      continue;
    }
    const px = r2(span ? box.x + (((dates![i] as number) - span.min) / (span.max - span.min)) * box.w : n === 1 ? box.x + box.w / 2 : box.x + (i / (n - 1)) * box.w);
    const py = r2(y(v));
    piece.push([px, py]);
    const color = special(i) ?? markerColor;
    if (color) dots.push({ t: 'dot', x: px, y: py, r: radius, color });
  }
  if (piece.length) shapes.push({ t: 'line', points: piece, color: seriesColor, width: lineWidth });
  for (const dot of dots) shapes.push(dot);
  return shapes;
}

export function drawSparkShapes(ctx: CanvasRenderingContext2D, shapes: SparkShape[]): void {
  for (let k = 0; k < shapes.length; k++) {
    const s = shapes[k];
    if (s.t === 'rect') {
      ctx.fillStyle = s.color;
      ctx.fillRect(s.x, s.y, s.w, s.h);
    } else if (s.t === 'dot') {
      // A run of dots of one colour is filled as one path, in the same order.
      ctx.fillStyle = s.color;
      ctx.beginPath();
      for (let dot = s; ; ) {
        ctx.moveTo(dot.x + dot.r, dot.y);
        ctx.arc(dot.x, dot.y, dot.r, 0, 2 * Math.PI);
        const after = shapes[k + 1];
        if (after?.t !== 'dot' || after.color !== s.color) break;
        dot = after;
        k++;
      }
      ctx.fill();
    } else {
      ctx.strokeStyle = s.color;
      ctx.lineWidth = s.width;
      ctx.lineJoin = 'round';
      ctx.lineCap = 'round';
      ctx.beginPath();
      const points = s.points;
      ctx.moveTo(points[0][0], points[0][1]);
      for (let k = 1; k < points.length; k++) ctx.lineTo(points[k][0], points[k][1]);
      if (s.points.length === 1) ctx.lineTo(s.points[0][0], s.points[0][1]);
      ctx.stroke();
    }
  }
}

export function sparkShapesToSvg(shapes: SparkShape[], width: number, height: number): string {
  const a = (v: string | number) => escapeXml(String(v));
  const body = shapes.map((s) => {
    if (s.t === 'rect') return `<rect x="${a(s.x)}" y="${a(s.y)}" width="${a(Math.max(0, s.w))}" height="${a(Math.max(0, s.h))}" fill="${a(s.color)}"/>`;
    if (s.t === 'dot') return `<circle cx="${a(s.x)}" cy="${a(s.y)}" r="${a(s.r)}" fill="${a(s.color)}"/>`;
    return `<polyline points="${a(s.points.map(([px, py]) => `${px},${py}`).join(' '))}" fill="none" stroke="${a(s.color)}" stroke-width="${a(s.width)}" stroke-linejoin="round" stroke-linecap="round"/>`;
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${a(width)}" height="${a(height)}" viewBox="0 0 ${a(width)} ${a(height)}">${body.join('')}</svg>`;
}

/** A gallery preview of a group's look over the sample values. */
export const SAMPLE_VALUES = [3, 5, 2, -1, 4, 6, 4];
export function sparklinePreviewSvg(style: SparklineStyle, themeColors?: ThemeColors): string {
  return sparkShapesToSvg(sparklineShapes(style, { values: SAMPLE_VALUES }, { x: 0, y: 0, w: 32, h: 20 }, themeColors), 32, 20);
}
