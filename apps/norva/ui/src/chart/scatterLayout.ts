// Scatter charts: both axes scaled value axes over (x, y) pairs.
import { AXIS_LINE, AXIS_TITLE_PX, Builder, GRID_MAJOR, GRID_MINOR, TEXT_PX, lineHeight } from './builder';
import { crossingValue, drawMarkers, linePieces } from './categoryLayout';
import { drawErrorBar, drawLabel, drawTrendline, errorAmounts, labelSettings, labelSize, labelText } from './decorations';
import { type AxisScale, axisFraction, minorTicks, scaleAxis } from './scale';
import { type AxisId, type Box, type ChartElement, polylinePath, r2, roundedFlat, smoothPath } from './scene';
import { type SeriesModel, lineColor, lineWidthPx } from './seriesModel';

/** A series' (x, y) pairs as two columns, NaN where a value is missing; x counts from 1 without x values. */
interface PairColumns {
  x: Float64Array;
  y: Float64Array;
}

const orNull = (v: number) => (Number.isNaN(v) ? null : v);

function pairColumns(s: SeriesModel): PairColumns {
  const n = s.values.length;
  const x = new Float64Array(n);
  const y = new Float64Array(n);
  const given = s.data.xValues;
  for (let i = 0; i < n; i++) {
    const xv = given ? given[i] : i + 1;
    const yv = s.values[i];
    x[i] = typeof xv === 'number' ? xv : NaN;
    y[i] = typeof yv === 'number' ? yv : NaN;
  }
  return { x, y };
}

/** The range of one coordinate over the pairs that have both. */
function pairRange(list: PairColumns[], part: 'x' | 'y'): { min: number; max: number } | null {
  let min = Infinity;
  let max = -Infinity;
  for (const pairs of list) {
    const own = pairs[part];
    for (let i = 0; i < own.length; i++) {
      if (Number.isNaN(pairs.x[i]) || Number.isNaN(pairs.y[i])) continue;
      if (own[i] < min) min = own[i];
      if (own[i] > max) max = own[i];
    }
  }
  return min <= max ? { min, max } : null;
}

/** The pixels of one coordinate, NaN where the pair lacks either value; a loop of its own, compiled apart from the layout. */
function pixelsOf(own: Float64Array, other: Float64Array, toPx: (v: number) => number): Float64Array {
  const out = new Float64Array(own.length);
  for (let i = 0; i < own.length; i++) out[i] = Number.isNaN(own[i]) || Number.isNaN(other[i]) ? NaN : toPx(own[i]);
  return out;
}

export function layoutScatter(b: Builder, content: Box): { plot: Box; axes: Partial<Record<AxisId, AxisScale>> } {
  const axesRec = b.chart.axes ?? { cat: {}, val: { majorGridlines: true } };
  const series = b.series;
  const span = b.chart.displayBlanksAs === 'span';
  const pairs = series.map(pairColumns);
  const primaries = series.some((s) => !s.secondary) ? series.filter((s) => !s.secondary) : series;
  const xRange = pairRange(series.map((s) => pairs[s.index]), 'x');
  const yRange = pairRange(primaries.map((s) => pairs[s.index]), 'y');
  const [xLo, xHi] = [xRange?.min, xRange?.max];
  const [yLo, yHi] = [yRange?.min, yRange?.max];
  const xRec = axesRec.cat;
  const yRec = axesRec.val;
  const xCode = xRec.numberFormat ?? series[0]?.data.categoryFormatCode ?? 'General';
  const yCode = yRec.numberFormat ?? series[0]?.data.formatCode ?? 'General';
  const xStyle = b.style(xRec.textFormat, TEXT_PX);
  const yStyle = b.style(yRec.textFormat, TEXT_PX);
  const scale = (rec: typeof xRec, lo: number | undefined, hi: number | undefined, length: number, vertical: boolean) =>
    scaleAxis(lo, hi, length, vertical, { min: rec.min, max: rec.max, majorUnit: rec.majorUnit, minorUnit: rec.minorUnit, logBase: rec.logBase, headroom: true, excel: b.opts.excelScale });
  // Thumbnails are too small for any axis text.
  const shows = (rec: typeof xRec) => !rec.delete && rec.tickLabels !== 'none' && !b.thumbnail;
  const titled = (rec: typeof xRec) => !!rec.title && !rec.delete && !b.thumbnail;
  let plot: Box = { ...content };
  let xs = scale(xRec, xLo, xHi, plot.w, false);
  let ys = scale(yRec, yLo, yHi, plot.h, true);
  for (let pass = 0; pass < 2; pass++) {
    const left = (shows(yRec) ? Math.max(0, ...ys.ticks.map((t) => b.measure(b.format(t, yCode), yStyle.size, yStyle.bold))) + 8 : 0) + (titled(yRec) ? 20 : 0);
    const bottom = (shows(xRec) ? lineHeight(xStyle.size) + 4 : 0) + (titled(xRec) ? 20 : 0);
    const thumb = b.thumbnail;
    plot = { x: content.x + left + 2, y: content.y + (thumb ? 2 : 6), w: Math.max(4, content.w - left - (thumb ? 4 : 12)), h: Math.max(4, content.h - bottom - (thumb ? 2 : 6) - 2) };
    if (b.chart.plotLayout) {
      const l = b.chart.plotLayout;
      plot = { x: l.x * b.width, y: l.y * b.height, w: Math.max(4, (l.w ?? 1 - l.x) * b.width), h: Math.max(4, (l.h ?? 1 - l.y) * b.height) };
    }
    xs = scale(xRec, xLo, xHi, plot.w, false);
    ys = scale(yRec, yLo, yHi, plot.h, true);
  }
  plot = { x: r2(plot.x), y: r2(plot.y), w: r2(plot.w), h: r2(plot.h) };
  const px = (x: number) => {
    const f = axisFraction(xs, x);
    return plot.x + (xRec.reverse ? 1 - f : f) * plot.w;
  };
  const py = (y: number) => {
    const f = axisFraction(ys, y);
    return plot.y + plot.h - (yRec.reverse ? 1 - f : f) * plot.h;
  };
  b.items.push({ t: 'rect', x: plot.x, y: plot.y, w: plot.w, h: plot.h, stroke: b.thumbnail ? undefined : '#D9D9D9', el: { type: 'plotArea' } });
  b.hitRect({ type: 'plotArea' }, plot);

  const grid = (el: ChartElement, lines: [number, number][][], colour: string) => {
    if (!lines.length) return;
    b.items.push({ t: 'path', d: lines.map((l) => polylinePath(l)).join(' '), stroke: colour, lineWidth: 1, el });
    for (const l of lines) b.hit(el, { kind: 'polyline', points: roundedFlat(l), width: 4 });
  };
  const vLine = (x: number): [number, number][] => [[px(x), plot.y], [px(x), plot.y + plot.h]];
  const hLine = (y: number): [number, number][] => [[plot.x, py(y)], [plot.x + plot.w, py(y)]];
  if (yRec.minorGridlines) grid({ type: 'gridlines', axis: 'val', minor: true }, minorTicks(ys).map(hLine), GRID_MINOR);
  if (xRec.minorGridlines) grid({ type: 'gridlines', axis: 'cat', minor: true }, minorTicks(xs).map(vLine), GRID_MINOR);
  if (yRec.majorGridlines) grid({ type: 'gridlines', axis: 'val', minor: false }, ys.ticks.map(hLine), GRID_MAJOR);
  if (xRec.majorGridlines) grid({ type: 'gridlines', axis: 'cat', minor: false }, xs.ticks.map(vLine), GRID_MAJOR);

  for (const s of series) {
    const el: ChartElement = { type: 'series', series: s.index };
    const { x: xv, y: yv } = pairs[s.index];
    const n = xv.length;
    const xs = pixelsOf(xv, yv, px);
    const ys = pixelsOf(yv, xv, py);
    // Only a stroked line is thinned: markers need every point.
    const drawn = s.stroke ? linePieces(xs, ys, span, s.smooth, false) : [];
    if (s.stroke && drawn.length) b.items.push({ t: 'path', d: drawn.map((p) => (s.smooth ? smoothPath(p) : polylinePath(p))).join(' '), stroke: s.stroke, lineWidth: r2(s.lineWidth), dash: s.dash, join: 'round', cap: 'round', clip: plot, el });
    if (s.stroke) for (const p of drawn) b.hit(el, { kind: 'polyline', points: roundedFlat(p), width: Math.max(6, s.lineWidth) });
    if (s.markers) drawMarkers(b, s, xs, ys, plot);
    (s.record.errorBars ?? []).forEach((bars, k) => {
      const xDir = bars.direction === 'x';
      const amounts = errorAmounts(s, k, bars, Array.from(xDir ? xv : yv, orNull));
      const barEl: ChartElement = { type: 'errorBars', series: s.index };
      for (let i = 0; i < n; i++) {
        const a = amounts(i);
        const [x, y] = [xv[i], yv[i]];
        if (!a || Number.isNaN(x) || Number.isNaN(y)) continue;
        if (xDir) drawErrorBar(b, bars, [px(a.centre - a.minus), py(y)], [px(a.centre + a.plus), py(y)], false, plot, barEl);
        else drawErrorBar(b, bars, [px(x), py(a.centre - a.minus)], [px(x), py(a.centre + a.plus)], true, plot, barEl);
      }
    });
  }

  // Axis lines at each other's crossing values, tick labels and titles.
  const xAt = py(crossingValue(ys, xRec.crosses));
  const yAt = px(crossingValue(xs, yRec.crosses));
  const axisLine = (id: AxisId, rec: typeof xRec, line: [number, number][]) => {
    if (rec.delete) return;
    const el: ChartElement = { type: 'axis', axis: id };
    const stroke = lineColor(rec.line, AXIS_LINE, b.opts.theme);
    if (stroke && !(rec.majorGridlines && !rec.line && id === 'val')) b.items.push({ t: 'path', d: polylinePath(line), stroke, lineWidth: lineWidthPx(rec.line, 1), el });
    b.hit(el, { kind: 'polyline', points: roundedFlat(line), width: 6 });
  };
  axisLine('cat', xRec, [[plot.x, xAt], [plot.x + plot.w, xAt]]);
  axisLine('val', yRec, [[yAt, plot.y], [yAt, plot.y + plot.h]]);
  if (shows(xRec)) {
    const el: ChartElement = { type: 'axis', axis: 'cat' };
    for (const t of xs.ticks) {
      const text = b.format(t, xCode);
      b.text(px(t), plot.y + plot.h + 4, text, xStyle, { align: 'center', el });
      b.hitRect(el, b.textBox(px(t), plot.y + plot.h + 4, text, xStyle, 'center', 'top'));
    }
  }
  if (shows(yRec)) {
    const el: ChartElement = { type: 'axis', axis: 'val' };
    for (const t of ys.ticks) {
      const text = b.format(t, yCode);
      b.text(plot.x - 6, py(t), text, yStyle, { align: 'right', baseline: 'middle', el });
      b.hitRect(el, b.textBox(plot.x - 6, py(t), text, yStyle, 'right', 'middle'));
    }
  }
  const title = (id: AxisId, rec: typeof xRec, x: number, y: number, rotate?: number) => {
    if (!titled(rec) || !rec.title) return;
    const t = rec.title.text;
    const text = t?.type === 'literal' ? t.text : t?.type === 'ref' && t.cache !== undefined ? t.cache : b.label('norva.chart.axisTitle');
    const style = b.style(rec.title.textFormat, AXIS_TITLE_PX, true);
    const el: ChartElement = { type: 'axisTitle', axis: id };
    b.text(x, y, text, style, { align: 'center', baseline: 'middle', rotate, el });
    const w = b.measure(text, style.size, style.bold);
    const h = lineHeight(style.size);
    b.hitRect(el, rotate ? { x: x - h / 2, y: y - w / 2, w: h, h: w } : { x: x - w / 2, y: y - h / 2, w, h });
  };
  title('cat', xRec, plot.x + plot.w / 2, content.y + content.h - 13.33 * 0.6);
  title('val', yRec, content.x + 13.33 * 0.6, plot.y + plot.h / 2, -90);

  for (const s of series) {
    if (!s.labels) continue;
    const { x: xv, y: yv } = pairs[s.index];
    xv.forEach((x, i) => {
      const y = yv[i];
      const settings = labelSettings(s, i);
      if (!settings || Number.isNaN(x) || Number.isNaN(y)) return;
      const text = labelText(b, s, i, settings, b.format(x, xCode), y, null);
      if (!text) return;
      const size = labelSize(b, settings, text);
      let lx = px(x);
      let ly = py(y);
      const position = settings.position ?? 'right';
      if (position === 'right') lx += size.w / 2 + 6;
      else if (position === 'left') lx -= size.w / 2 + 6;
      else if (position === 'top') ly -= size.h / 2 + 4;
      else if (position === 'bottom') ly += size.h / 2 + 4;
      drawLabel(b, settings, lx, ly, text, { type: 'dataLabels', series: s.index, point: i }, [px(x), py(y)]);
    });
  }
  for (const s of series) {
    if (!s.record.trendline) continue;
    const { x: xv, y: yv } = pairs[s.index];
    const sorted = Array.from(xv, (x, i): [number, number] => [x, yv[i]]).filter(([x, y]) => !Number.isNaN(x) && !Number.isNaN(y)).sort((p, q) => p[0] - q[0]);
    if (sorted.length < 2) continue;
    drawTrendline(b, s, sorted.map(([x]) => x), sorted.map(([, y]) => y), (x, y) => [px(x), py(y)], plot);
  }
  return { plot, axes: { cat: xs, val: ys } };
}
