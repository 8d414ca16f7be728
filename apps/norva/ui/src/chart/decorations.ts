// What every layout adds on top of its series: data labels, trendlines and error bars.
import { Builder, LEADER_LINE, TEXT_PX, lineHeight } from './builder';
import type { ErrorBars, LabelShows, ManualLayout } from './record';
import { type Box, type ChartElement, polylinePath, r2, roundedFlat } from './scene';
import { type SeriesModel, dashPattern, lineColor, lineWidthPx } from './seriesModel';
import { fitTrend, movingAverage, rSquaredText, sampleFit } from './trend';

export interface LabelSettings extends LabelShows {
  layout?: ManualLayout;
  leaderLines?: boolean;
}

/** A point's label settings (its own replacing the series'), or null when it shows no label. */
export function labelSettings(s: SeriesModel, i: number): LabelSettings | null {
  const labels = s.labels;
  if (!labels) return null;
  const own = labels.points?.find((p) => p.idx === i);
  if (own?.delete) return null;
  const settings: LabelSettings = own ? { ...own, leaderLines: labels.leaderLines } : labels;
  const shows = settings.showValue || settings.showPercent || settings.showCategory || settings.showSeries || settings.showRange;
  return shows ? settings : null;
}

/** The label text: range text, series name, category, value and percentage, joined by ", ". */
export function labelText(b: Builder, s: SeriesModel, i: number, settings: LabelSettings, category: string, value: number | null, share: number | null): string {
  const parts: string[] = [];
  if (settings.showRange && s.data.labelTexts?.[i] !== undefined) parts.push(s.data.labelTexts[i]);
  if (settings.showSeries) parts.push(s.data.name);
  if (settings.showCategory) parts.push(category);
  if (settings.showValue && value !== null) parts.push(b.format(value, settings.numberFormat ?? s.data.formatCode));
  if (settings.showPercent && share !== null) parts.push(b.format(share, '0%'));
  return parts.join(', ');
}

/** Draws one label centred at (x, y), or where its manual layout puts it with a leader line. */
export function drawLabel(b: Builder, settings: LabelSettings, x: number, y: number, text: string, el: ChartElement, anchor?: [number, number]): void {
  if (!text) return;
  const style = b.style(settings.textFormat, TEXT_PX);
  let lx = x;
  let ly = y;
  if (settings.layout) {
    lx = settings.layout.x * b.width;
    ly = settings.layout.y * b.height;
    if (settings.leaderLines && anchor) b.items.push({ t: 'path', d: polylinePath([anchor, [lx, ly]]), stroke: LEADER_LINE, lineWidth: 1, el });
  }
  b.text(lx, ly, text, style, { align: 'center', baseline: 'middle', el });
  b.hitRect(el, b.textBox(lx, ly, text, style, 'center', 'middle'));
}

export const labelSize = (b: Builder, settings: LabelSettings, text: string) => {
  const style = b.style(settings.textFormat, TEXT_PX);
  return { w: b.measure(text, style.size, style.bold), h: lineHeight(style.size) };
};

const finite = (values: (number | null)[]) => values.filter((v): v is number => v !== null && Number.isFinite(v));

/** The minus and plus amounts of a set of error bars at each point, or null where there is none. */
export function errorAmounts(s: SeriesModel, barsIndex: number, bars: ErrorBars, values: (number | null)[]): ((i: number) => { centre: number; minus: number; plus: number } | null) {
  const amount = bars.amount;
  const values_ = finite(values);
  const n = values_.length;
  const mean = n ? values_.reduce((a, c) => a + c, 0) / n : 0;
  const squares = values_.reduce((a, c) => a + (c - mean) ** 2, 0);
  const extras = s.data.errorBars?.[barsIndex];
  const literal = (ref: { type: string; values?: unknown[]; cache?: unknown[] } | undefined) => {
    const list = ref ? ((ref.type === 'literal' ? ref.values : ref.cache) ?? []) : [];
    return list.map((v) => (typeof v === 'number' ? v : null));
  };
  const plusList = amount.type === 'custom' ? (extras?.plus ?? literal(amount.plus)) : [];
  const minusList = amount.type === 'custom' ? (extras?.minus ?? literal(amount.minus)) : [];
  const pick = (list: (number | null)[], i: number) => (list.length === 1 ? list[0] : list[i]) ?? 0;
  return (i) => {
    const v = values[i];
    if (v === null || v === undefined || !Number.isFinite(v)) return null;
    let centre = v;
    let minus: number;
    let plus: number;
    switch (amount.type) {
      case 'fixed':
        minus = plus = Math.abs(amount.value);
        break;
      case 'percentage':
        minus = plus = (Math.abs(v) * Math.abs(amount.value)) / 100;
        break;
      case 'stdDev':
        centre = mean;
        minus = plus = n > 1 ? Math.abs(amount.value) * Math.sqrt(squares / (n - 1)) : 0;
        break;
      case 'stdErr':
        minus = plus = n > 1 ? Math.sqrt(squares / (n * (n - 1))) : 0;
        break;
      case 'custom':
        plus = Math.abs(pick(plusList, i));
        minus = Math.abs(pick(minusList, i));
        break;
    }
    const type = bars.barType ?? 'both';
    return { centre, minus: type === 'plus' ? 0 : minus, plus: type === 'minus' ? 0 : plus };
  };
}

/** One error bar between two pixel points, with caps across it. */
export function drawErrorBar(b: Builder, bars: ErrorBars, from: [number, number], to: [number, number], vertical: boolean, clip: Box, el: ChartElement): void {
  const stroke = lineColor(bars.line, '#595959', b.opts.theme);
  if (!stroke) return;
  const width = lineWidthPx(bars.line, 1);
  let d = polylinePath([from, to]);
  if (!bars.noEndCap) {
    for (const [x, y] of [from, to]) d += ' ' + (vertical ? polylinePath([[x - 3.5, y], [x + 3.5, y]]) : polylinePath([[x, y - 3.5], [x, y + 3.5]]));
  }
  b.items.push({ t: 'path', d, stroke, lineWidth: width, dash: dashPattern(bars.line?.dash, width), clip, el });
  b.hit(el, { kind: 'polyline', points: [from[0], from[1], to[0], to[1]].map(r2), width: Math.max(6, width) });
}

/** Fits and draws a series' trendline from its (x, y) pairs; toPx maps data to pixels. */
export function drawTrendline(b: Builder, s: SeriesModel, xs: number[], ys: (number | null)[], toPx: (x: number, y: number) => [number, number], plot: Box): void {
  const trend = s.record.trendline;
  if (!trend) return;
  const el: ChartElement = { type: 'trendline', series: s.index };
  let curve: [number, number][] = [];
  let equation: string | undefined;
  let r2text: string | undefined;
  if (trend.kind.type === 'movingAverage') {
    const p = Math.max(2, Math.floor(trend.kind.period));
    const averages = movingAverage(ys, p);
    averages.forEach((v, k) => {
      if (v !== null) curve.push([xs[k + p - 1], v]);
    });
  } else {
    const pairs = xs.map((x, k) => [x, ys[k]] as const).filter((pair): pair is readonly [number, number] => pair[1] !== null && Number.isFinite(pair[1]));
    const fit = fitTrend(trend.kind, pairs.map(([x]) => x), pairs.map(([, y]) => y));
    if (!fit || pairs.length === 0) return;
    const sortedX = pairs.map(([x]) => x).sort((a, c) => a - c);
    curve = sampleFit(fit, sortedX[0], sortedX[sortedX.length - 1]);
    if (trend.displayEquation) equation = fit.equation;
    if (trend.displayRSquared) r2text = rSquaredText(fit.rSquared);
  }
  const pixels = curve.map(([x, y]) => toPx(x, y)).filter(([x, y]) => Number.isFinite(x) && Number.isFinite(y));
  if (pixels.length < 2) return;
  const width = lineWidthPx(trend.line, 2);
  const stroke = lineColor(trend.line, s.color, b.opts.theme);
  if (stroke) b.items.push({ t: 'path', d: polylinePath(pixels), stroke, lineWidth: r2(width), dash: dashPattern(trend.line?.dash ?? 'sysDot', width), cap: 'round', clip: plot, el });
  b.hit(el, { kind: 'polyline', points: roundedFlat(pixels), width: Math.max(6, width) });
  if (b.thumbnail || (!equation && !r2text)) return;
  const style = b.style(undefined, TEXT_PX);
  const [lastX, lastY] = pixels[pixels.length - 1];
  const lines = [equation, r2text].filter((t): t is string => !!t);
  const widest = Math.max(...lines.map((t) => b.measure(t, style.size, style.bold)));
  const right = Math.min(plot.x + plot.w, Math.max(plot.x + widest, lastX));
  const lh = lineHeight(style.size);
  const bottom = Math.max(plot.y + 12 + lh * (lines.length - 1), lastY - 10);
  lines.forEach((t, k) => b.text(right, bottom - (lines.length - 1 - k) * lh, t, style, { align: 'right', baseline: 'bottom', el }));
}
