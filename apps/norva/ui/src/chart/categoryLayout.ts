// The category layout: bars, columns, lines and areas over a category axis and one or two value axes.
import { AXIS_LINE, AXIS_TITLE_PX, Builder, GRID_MAJOR, GRID_MINOR, TEXT_PX, TICK, lineHeight } from './builder';
import { drawErrorBar, drawLabel, drawTrendline, errorAmounts, labelSettings, labelSize, labelText } from './decorations';
import { markerItem, pointFill, shapeRect } from './drawing';
import type { Axis, Crosses, Marker } from './record';
import { type AxisScale, axisFraction, minorTicks, scaleAxis } from './scale';
import { type AxisId, type Box, type ChartElement, num2, polylinePath, r2, roundedFlat, smoothPath } from './scene';
import { type SeriesModel, lineColor, lineWidthPx } from './seriesModel';

type Segment = [number, number] | null;

interface ValueAxis {
  id: AxisId;
  record: Axis;
  series: SeriesModel[];
  percent: boolean;
  code: string;
  dataMin?: number;
  dataMax?: number;
  scale: AxisScale;
  side: 'low' | 'high';
}

const TITLE_ROOM = 13.33 * 1.2 + 4;

/** The segments of every series per category: running totals in stacked groups. */
export function stackSegments(series: SeriesModel[], n: number): Map<number, Segment[]> {
  const out = new Map<number, Segment[]>();
  const groups = new Map<string, SeriesModel[]>();
  for (const s of series) {
    const key = `${s.family}|${s.horizontalBar}|${s.grouping}|${s.secondary}`;
    groups.set(key, [...(groups.get(key) ?? []), s]);
  }
  for (const members of groups.values()) {
    const grouping = members[0].grouping;
    const stacked = grouping === 'stacked' || grouping === 'percentStacked';
    const bar = members[0].family === 'bar';
    if (!stacked) {
      for (const s of members) {
        const segs = new Array<Segment>(n);
        for (let i = 0; i < n; i++) {
          const v = s.values[i];
          segs[i] = v === null || v === undefined ? null : [0, v];
        }
        out.set(s.index, segs);
      }
      continue;
    }
    const sums = Array.from({ length: n }, (_, i) => members.reduce((sum, s) => sum + Math.abs(s.values[i] ?? 0), 0));
    const pos = new Array(n).fill(0);
    const neg = new Array(n).fill(0);
    for (const s of members) {
      out.set(
        s.index,
        Array.from({ length: n }, (_, i) => {
          const raw = s.values[i];
          if (raw === null || raw === undefined) return bar ? null : [pos[i], pos[i]];
          const v = grouping === 'percentStacked' ? (sums[i] === 0 ? 0 : raw / sums[i]) : raw;
          if (bar && v < 0) {
            const seg: Segment = [neg[i], neg[i] + v];
            neg[i] += v;
            return seg;
          }
          const seg: Segment = [pos[i], pos[i] + v];
          pos[i] += v;
          return seg;
        }),
      );
    }
  }
  return out;
}

/** The value where the other axis crosses: at its minimum, maximum, a given value or automatically. */
export function crossingValue(scale: AxisScale, crosses: Crosses | undefined): number {
  const type = crosses?.type ?? 'autoZero';
  if (type === 'min') return scale.min;
  if (type === 'max') return scale.max;
  if (crosses?.type === 'at') return Math.min(scale.max, Math.max(scale.min, crosses.value));
  if (scale.log || scale.min > 0) return scale.min;
  if (scale.max < 0) return scale.max;
  return 0;
}

export function layoutCategory(b: Builder, content: Box): { plot: Box; axes: Partial<Record<AxisId, AxisScale>> } {
  const chart = b.chart;
  const axesRec = chart.axes ?? { cat: {}, val: { majorGridlines: true } };
  const series = b.series;
  const n = Math.max(0, ...series.map((s) => s.values.length));
  const categories = categoryLabels(series, n);
  const firstBar = series.find((s) => s.family === 'bar');
  const horizontal = !!firstBar?.horizontalBar;
  const areaOnly = series.length > 0 && series.some((s) => s.family === 'area') && !series.some((s) => s.family === 'bar');
  const segments = stackSegments(series, n);
  const textStyle = b.style(undefined, TEXT_PX);
  const lh = lineHeight(textStyle.size);
  const catRec = axesRec.cat;
  const catStyle = b.style(catRec.textFormat, TEXT_PX);
  const catLh = lineHeight(catStyle.size);
  const widestCat = widestText(b, categories, catStyle.size, catStyle.bold);

  const allSecondary = series.length > 0 && series.every((s) => s.secondary);
  const members: [AxisId, SeriesModel[]][] = [['val', allSecondary ? series : series.filter((s) => !s.secondary)]];
  if (!allSecondary && series.some((s) => s.secondary)) members.push(['secondVal', series.filter((s) => s.secondary)]);
  const valueAxes: ValueAxis[] = members.map(([id, list]) => {
    const record = (id === 'val' ? axesRec.val : axesRec.secondVal) ?? {};
    const percent = list.some((s) => s.grouping === 'percentStacked');
    let lo: number | undefined;
    let hi: number | undefined;
    for (const s of list) {
      const stacked = s.grouping === 'stacked' || s.grouping === 'percentStacked';
      // Stacked bars reach from their start as well as to their end.
      const starts = stacked && s.family === 'bar';
      for (const seg of segments.get(s.index) ?? []) {
        if (!seg) continue;
        for (let k = starts ? 0 : 1; k < 2; k++) {
          const v = seg[k];
          if (!Number.isFinite(v)) continue;
          lo = lo === undefined ? v : Math.min(lo, v);
          hi = hi === undefined ? v : Math.max(hi, v);
        }
      }
    }
    const code = record.numberFormat ?? (percent ? '0%' : (list[0]?.data.formatCode ?? 'General'));
    return { id, record, series: list, percent, code, dataMin: lo, dataMax: hi, scale: { min: 0, max: 1, major: 1, minor: 0.2, ticks: [0, 1] }, side: 'low' };
  });

  const scaleFor = (axis: ValueAxis, length: number): AxisScale => {
    const r = axis.record;
    if (axis.percent && r.min === undefined && r.max === undefined) {
      const anyNeg = (axis.dataMin ?? 0) < 0;
      const anyPos = (axis.dataMax ?? 0) > 0;
      return scaleAxis(axis.dataMin, axis.dataMax, length, !horizontal, { min: anyNeg ? -1 : 0, max: anyPos || !anyNeg ? 1 : 0, majorUnit: r.majorUnit, minorUnit: r.minorUnit });
    }
    return scaleAxis(axis.dataMin, axis.dataMax, length, !horizontal, { min: r.min, max: r.max, majorUnit: r.majorUnit, minorUnit: r.minorUnit, logBase: r.logBase, headroom: true, excel: b.opts.excelScale });
  };
  const catReversed = !!catRec.reverse;
  for (const axis of valueAxes) {
    const tl = axis.record.tickLabels;
    if (tl === 'low' || tl === 'high') axis.side = tl;
    else if (axis.id === 'val') axis.side = axis.record.crosses?.type === 'max' !== catReversed ? 'high' : 'low';
    else axis.side = axis.record.crosses?.type === 'min' ? 'low' : 'high';
  }
  const primary = valueAxes[0];
  // Thumbnails are too small for any axis text.
  const showsLabels = (a: Axis) => !a.delete && a.tickLabels !== 'none' && !b.thumbnail;
  const valStyle = (a: ValueAxis) => b.style(a.record.textFormat, TEXT_PX);
  const tickText = (a: ValueAxis, v: number) => b.format(v, a.code);
  const rotationFor = (plotW: number): number => {
    if (catRec.textFormat?.rotation !== undefined) return catRec.textFormat.rotation;
    if (!b.opts.autoRotateLabels || horizontal || n === 0) return 0;
    const slot = plotW / n;
    if (widestCat + 4 <= slot) return 0;
    if (catLh * Math.SQRT2 <= slot) return -45;
    return -90;
  };
  const catSide = (): 'low' | 'high' | null => {
    if (catRec.tickLabels === 'low') return 'low';
    if (catRec.tickLabels === 'high') return 'high';
    const cross = crossingValue(primary.scale, catRec.crosses);
    const reversed = !!primary.record.reverse;
    if (cross === primary.scale.min) return reversed ? 'high' : 'low';
    if (cross === primary.scale.max) return reversed ? 'low' : 'high';
    return null;
  };
  const dataTable = chart.dataTable && !horizontal && !b.thumbnail ? chart.dataTable : undefined;

  let plot: Box = { x: content.x, y: content.y, w: content.w, h: content.h };
  let rotation = 0;
  for (let pass = 0; pass < 2; pass++) {
    for (const axis of valueAxes) axis.scale = scaleFor(axis, horizontal ? plot.w : plot.h);
    const margin = { left: 0, right: 0, top: 0, bottom: 0 };
    const lowSide = horizontal ? 'bottom' : 'left';
    const highSide = horizontal ? 'top' : 'right';
    for (const axis of valueAxes) {
      if (axis.record.delete) continue;
      const side = axis.side === 'low' ? lowSide : highSide;
      if (showsLabels(axis.record)) {
        const style = valStyle(axis);
        margin[side] += horizontal ? lineHeight(style.size) + 4 : Math.max(0, ...axis.scale.ticks.map((t) => b.measure(tickText(axis, t), style.size, style.bold))) + 8;
      }
      if (axis.record.title && !b.thumbnail) margin[side] += TITLE_ROOM;
    }
    rotation = rotationFor(plot.w);
    const cSide = catSide();
    const catLow = horizontal ? 'left' : 'bottom';
    const catHigh = horizontal ? 'right' : 'top';
    if (dataTable) {
      margin.bottom += (series.length + 1) * (lh + 4);
      const keyWidth = dataTable.keys ? 7 + 6 : 0;
      margin.left = Math.max(margin.left, Math.max(0, ...series.map((s) => b.measure(s.data.name, textStyle.size, textStyle.bold))) + keyWidth + 10);
    } else if (showsLabels(catRec) && cSide && n > 0) {
      const side = cSide === 'low' ? catLow : catHigh;
      const a = (Math.abs(rotation) * Math.PI) / 180;
      margin[side] += horizontal ? widestCat + 10 : (rotation ? widestCat * Math.sin(a) + catLh * Math.cos(a) : catLh) + 6;
    }
    if (catRec.title && !catRec.delete && !b.thumbnail) margin[horizontal ? 'left' : 'bottom'] += TITLE_ROOM;
    const thumb = b.thumbnail;
    const topPad = thumb ? 2 : horizontal ? 4 : 6;
    plot = {
      x: content.x + margin.left + (thumb ? 1 : 2),
      y: content.y + margin.top + topPad,
      w: Math.max(4, content.w - margin.left - margin.right - (thumb ? 2 : 10)),
      h: Math.max(4, content.h - margin.top - margin.bottom - topPad - (thumb ? 1 : 2)),
    };
    if (chart.plotLayout) {
      const l = chart.plotLayout;
      plot = { x: l.x * b.width, y: l.y * b.height, w: Math.max(4, (l.w ?? 1 - l.x) * b.width), h: Math.max(4, (l.h ?? 1 - l.y) * b.height) };
    }
  }
  plot = { x: r2(plot.x), y: r2(plot.y), w: r2(plot.w), h: r2(plot.h) };
  for (const axis of valueAxes) axis.scale = scaleFor(axis, horizontal ? plot.w : plot.h);
  shapeRect(b, plot, chart.plotArea, undefined, b.thumbnail ? undefined : '#D9D9D9', { type: 'plotArea' });
  b.hitRect({ type: 'plotArea' }, plot);

  // Positions: fraction along the category axis, pixel of a value.
  const catLength = horizontal ? plot.h : plot.w;
  const catFrac = (i: number) => {
    const f = areaOnly ? (n > 1 ? i / (n - 1) : 0.5) : (i + 0.5) / n;
    return catReversed ? 1 - f : f;
  };
  const edgeFrac = (k: number) => (catReversed ? 1 - k / n : k / n);
  const catPx = (f: number) => (horizontal ? plot.y + plot.h - f * plot.h : plot.x + f * plot.w);
  const valPx = (axis: ValueAxis, v: number) => {
    let f = axisFraction(axis.scale, v);
    if (axis.record.reverse) f = 1 - f;
    return horizontal ? plot.x + f * plot.w : plot.y + plot.h - f * plot.h;
  };
  const point = (c: number, v: number): [number, number] => (horizontal ? [v, c] : [c, v]);
  const clampVal = (px: number) => (horizontal ? Math.min(plot.x + plot.w, Math.max(plot.x, px)) : Math.min(plot.y + plot.h, Math.max(plot.y, px)));
  const axisOf = (s: SeriesModel) => valueAxes.find((a) => a.series.includes(s)) ?? primary;
  const crossOf = (axis: ValueAxis) => crossingValue(axis.scale, catRec.crosses);
  const stackedOf = (s: SeriesModel) => s.grouping === 'stacked' || s.grouping === 'percentStacked';

  // Value gridlines of the primary axis, minor then major.
  const gridLine = (axis: ValueAxis, v: number): [number, number][] => {
    const p = valPx(axis, v);
    return horizontal ? [[p, plot.y], [p, plot.y + plot.h]] : [[plot.x, p], [plot.x + plot.w, p]];
  };
  const drawGrid = (el: ChartElement, lines: [number, number][][], colour: string) => {
    if (lines.length === 0) return;
    b.items.push({ t: 'path', d: lines.map((l) => polylinePath(l)).join(' '), stroke: colour, lineWidth: 1, el });
    for (const l of lines) b.hit(el, { kind: 'polyline', points: roundedFlat(l), width: 4 });
  };
  if (primary.record.minorGridlines) drawGrid({ type: 'gridlines', axis: primary.id, minor: true }, minorTicks(primary.scale).map((v) => gridLine(primary, v)), GRID_MINOR);
  if (primary.record.majorGridlines) drawGrid({ type: 'gridlines', axis: primary.id, minor: false }, primary.scale.ticks.map((v) => gridLine(primary, v)), GRID_MAJOR);
  if (catRec.majorGridlines && n > 0) {
    const fracs = areaOnly ? Array.from({ length: n }, (_, i) => catFrac(i)) : Array.from({ length: n + 1 }, (_, k) => edgeFrac(k));
    drawGrid({ type: 'gridlines', axis: 'cat', minor: false }, fracs.map((f) => { const c = catPx(f); return horizontal ? [[plot.x, c], [plot.x + plot.w, c]] : [[c, plot.y], [c, plot.y + plot.h]]; }), GRID_MAJOR);
  }

  // Areas, in reverse order when any area group is not stacked, so that the first series is on top.
  const areas = series.filter((s) => s.family === 'area');
  const areaOrder = areas.some((s) => !stackedOf(s)) ? [...areas].reverse() : areas;
  for (const s of areaOrder) {
    const axis = axisOf(s);
    const segs = segments.get(s.index) ?? [];
    const cross = crossOf(axis);
    const top: [number, number][] = [];
    const bottom: [number, number][] = [];
    for (let i = 0; i < n; i++) {
      const seg = segs[i] ?? [0, 0];
      const c = catPx(catFrac(i));
      top.push(point(c, valPx(axis, seg[1])));
      bottom.push(point(c, valPx(axis, stackedOf(s) ? seg[0] : cross)));
    }
    if (top.length === 0) continue;
    const outline = [...top, ...bottom.reverse()];
    const el: ChartElement = { type: 'series', series: s.index };
    b.items.push({ t: 'path', d: polylinePath(outline, true), fill: s.fill ?? undefined, stroke: s.stroke ?? undefined, lineWidth: s.lineWidth, dash: s.dash, clip: plot, el });
    b.hit(el, { kind: 'polygon', points: roundedFlat(outline) });
  }

  // Bars: primary axis first, then secondary.
  const bars = series.filter((s) => s.family === 'bar');
  const barGeometry = new Map<number, { start: number; width: number }>();
  for (const axis of valueAxes) {
    const onAxis = bars.filter((s) => axisOf(s) === axis);
    const groups = new Map<string, SeriesModel[]>();
    for (const s of onAxis) groups.set(s.grouping, [...(groups.get(s.grouping) ?? []), s]);
    for (const group of groups.values()) {
      const stacked = stackedOf(group[0]);
      const W = catLength / Math.max(1, n);
      const g = (chart.gapWidth ?? 150) / 100;
      const o = (chart.overlap ?? (stacked ? 100 : 0)) / 100;
      const m = stacked ? 1 : group.length;
      const bw = W / (m - (m - 1) * o + g);
      group.forEach((s, j) => {
        const segs = segments.get(s.index) ?? [];
        const cross = crossOf(axis);
        for (let i = 0; i < n; i++) {
          const seg = segs[i];
          if (!seg) continue;
          const slot = catReversed ? n - 1 - i : i;
          const offset = slot * W + (g / 2) * bw + (stacked ? 0 : j) * bw * (1 - o);
          const v0 = clampVal(valPx(axis, stacked ? seg[0] : cross));
          const v1 = clampVal(valPx(axis, seg[1]));
          let box: Box;
          if (horizontal) box = { x: Math.min(v0, v1), y: plot.y + plot.h - offset - bw, w: Math.abs(v1 - v0), h: bw };
          else box = { x: plot.x + offset, y: Math.min(v0, v1), w: bw, h: Math.abs(v1 - v0) };
          barGeometry.set(s.index * 1e7 + i, { start: horizontal ? box.y : box.x, width: bw });
          const own = s.record.dataPoints?.find((p) => p.idx === i);
          const fill = pointFill(b, s, i);
          const stroke = own?.line ? lineColor(own.line, null, b.opts.theme) : s.stroke;
          const el: ChartElement = { type: 'series', series: s.index, point: i };
          const item = { t: 'rect' as const, x: r2(box.x), y: r2(box.y), w: r2(box.w), h: r2(box.h), fill: fill === 'none' ? undefined : fill, stroke: stroke ?? undefined, lineWidth: own?.line ? lineWidthPx(own.line, 1) : s.lineWidth, el };
          b.items.push(item);
          b.hitRect(el, box);
        }
      });
    }
  }

  // High-low lines and up-down bars over the primary line series.
  const lines = series.filter((s) => s.family === 'line');
  const primaryLines = lines.filter((s) => axisOf(s) === primary);
  if (chart.highLowLines && primaryLines.length >= 2) {
    const stroke = lineColor(chart.highLowLines, '#404040', b.opts.theme);
    const parts: string[] = [];
    const el: ChartElement = { type: 'highLowLines' };
    for (let i = 0; i < n; i++) {
      const vs = primaryLines.map((s) => segments.get(s.index)?.[i]?.[1]).filter((v): v is number => v !== undefined && primaryLines.some((s) => s.values[i] !== null));
      if (vs.length < 2) continue;
      const c = catPx(catFrac(i));
      const seg = [point(c, valPx(primary, Math.min(...vs))), point(c, valPx(primary, Math.max(...vs)))];
      parts.push(polylinePath(seg));
      b.hit(el, { kind: 'polyline', points: roundedFlat(seg), width: 6 });
    }
    if (stroke && parts.length) b.items.push({ t: 'path', d: parts.join(' '), stroke, lineWidth: lineWidthPx(chart.highLowLines, 1), clip: plot, el });
  }
  if (chart.upDownBars && primaryLines.length >= 2) {
    const up = chart.upDownBars;
    const firstLine = primaryLines[0];
    const lastLine = primaryLines[primaryLines.length - 1];
    const width = catLength / Math.max(1, n) / (1 + (up.gapWidth ?? 150) / 100);
    const el: ChartElement = { type: 'upDownBars' };
    for (let i = 0; i < n; i++) {
      const a = firstLine.values[i];
      const z = lastLine.values[i];
      if (a === null || z === null || a === undefined || z === undefined || a === z) continue;
      const c = catPx(catFrac(i));
      const p0 = valPx(primary, segments.get(firstLine.index)![i]![1]);
      const p1 = valPx(primary, segments.get(lastLine.index)![i]![1]);
      const box: Box = horizontal ? { x: Math.min(p0, p1), y: c - width / 2, w: Math.abs(p1 - p0), h: width } : { x: c - width / 2, y: Math.min(p0, p1), w: width, h: Math.abs(p1 - p0) };
      const rising = z > a;
      shapeRect(b, box, rising ? up.up : up.down, rising ? '#FFFFFF' : '#595959', '#595959', el);
      b.hitRect(el, box);
    }
  }

  // Line series with their markers.
  for (const s of lines) {
    const axis = axisOf(s);
    const segs = segments.get(s.index) ?? [];
    const span = chart.displayBlanksAs === 'span';
    const { xs, ys } = linePixels(n, (i) => (s.values[i] === null || s.values[i] === undefined ? null : segs[i]![1]), (i) => catPx(catFrac(i)), (v) => valPx(axis, v), horizontal);
    const el: ChartElement = { type: 'series', series: s.index };
    const drawn = linePieces(xs, ys, span, s.smooth, horizontal);
    if (s.stroke && drawn.length) {
      const d = drawn.map((p) => (s.smooth ? smoothPath(p) : polylinePath(p))).join(' ');
      b.items.push({ t: 'path', d, stroke: s.stroke, lineWidth: r2(s.lineWidth), dash: s.dash, join: 'round', cap: 'round', clip: plot, el });
    }
    for (const p of drawn) b.hit(el, { kind: 'polyline', points: roundedFlat(p), width: Math.max(6, s.lineWidth) });
    if (s.markers) drawMarkers(b, s, xs, ys, plot);
  }

  // Error bars, at the top of stacks and at the centre of clustered bars.
  for (const s of series) {
    const axis = axisOf(s);
    (s.record.errorBars ?? []).forEach((bars, k) => {
      if ((bars.direction ?? 'y') !== 'y') return;
      const amounts = errorAmounts(s, k, bars, s.values);
      const el: ChartElement = { type: 'errorBars', series: s.index };
      for (let i = 0; i < n; i++) {
        const a = amounts(i);
        const seg = segments.get(s.index)?.[i];
        if (!a || !seg) continue;
        const top = seg[1];
        const shift = stackedOf(s) ? top - (s.values[i] ?? 0) : 0;
        const centre = a.centre + shift;
        const geom = barGeometry.get(s.index * 1e7 + i);
        const c = geom ? (horizontal ? geom.start + geom.width / 2 : geom.start + geom.width / 2) : catPx(catFrac(i));
        drawErrorBar(b, bars, point(c, valPx(axis, centre - a.minus)), point(c, valPx(axis, centre + a.plus)), !horizontal, plot, el);
      }
    });
  }

  // The category axis: its line, tick marks and labels, or the data table.
  if (!catRec.delete && n > 0) {
    const el: ChartElement = { type: 'axis', axis: 'cat' };
    const at = valPx(primary, crossOf(primary));
    const line: [number, number][] = horizontal ? [[at, plot.y], [at, plot.y + plot.h]] : [[plot.x, at], [plot.x + plot.w, at]];
    const side = catSide() ?? 'low';
    const dir = horizontal ? (side === 'low' ? -1 : 1) : side === 'low' ? 1 : -1;
    const d = polylinePath(line) + tickMarks(areaOnly ? n : n + 1, (k) => catPx(areaOnly ? catFrac(k) : edgeFrac(k)), at, at + dir * TICK, horizontal);
    const stroke = lineColor(catRec.line, AXIS_LINE, b.opts.theme);
    if (stroke) b.items.push({ t: 'path', d, stroke, lineWidth: lineWidthPx(catRec.line, 1), el });
    b.hit(el, { kind: 'polyline', points: roundedFlat(line), width: 6 });
    if (dataTable) drawDataTable(b, dataTable, series, categories, plot, n, catPx, catFrac);
    else if (showsLabels(catRec)) {
      const rotated = rotation !== 0;
      const labelSize = rotated || horizontal ? catLh : widestCat;
      const k = Math.max(1, Math.ceil((labelSize + (rotated || horizontal ? 0 : 4)) / (catLength / n)));
      const labelEdge = catSide() ? (side === 'low' ? (horizontal ? plot.x : plot.y + plot.h) : horizontal ? plot.x + plot.w : plot.y) : at;
      for (let i = 0; i < n; i += k) {
        const c = catPx(catFrac(i));
        const box = horizontal
          ? b.textBox(labelEdge + dir * 6, c, categories[i], catStyle, side === 'low' ? 'right' : 'left', 'middle')
          : b.textBox(c, labelEdge + dir * 6, categories[i], catStyle, 'center', side === 'low' ? 'top' : 'bottom');
        if (horizontal) b.text(labelEdge + dir * 6, c, categories[i], catStyle, { align: side === 'low' ? 'right' : 'left', baseline: 'middle', el });
        else if (rotated) b.text(c, labelEdge + dir * 6, categories[i], catStyle, { align: 'right', baseline: 'middle', rotate: rotation, el });
        else b.text(c, labelEdge + dir * 6, categories[i], catStyle, { align: 'center', baseline: side === 'low' ? 'top' : 'bottom', el });
        b.hitRect(el, box);
      }
    }
  }

  // Axis titles.
  const titleStyle = (a: Axis) => b.style(a.title?.textFormat, AXIS_TITLE_PX, true);
  const titleTextOf = (a: Axis) => {
    const t = a.title?.text;
    return t?.type === 'literal' ? t.text : t?.type === 'ref' && t.cache !== undefined ? t.cache : b.label('norva.chart.axisTitle');
  };
  const drawAxisTitle = (id: AxisId, a: Axis, along: 'x' | 'y', edge: number) => {
    if (!a.title || a.delete || b.thumbnail) return;
    const text = titleTextOf(a);
    const style = titleStyle(a);
    const el: ChartElement = { type: 'axisTitle', axis: id };
    if (a.title.layout) {
      const x = a.title.layout.x * b.width;
      const y = a.title.layout.y * b.height;
      b.text(x, y, text, style, { el });
      b.hitRect(el, b.textBox(x, y, text, style, 'left', 'top'));
    } else if (along === 'x') {
      b.text(plot.x + plot.w / 2, edge, text, style, { align: 'center', baseline: 'middle', el });
      b.hitRect(el, b.textBox(plot.x + plot.w / 2, edge, text, style, 'center', 'middle'));
    } else {
      const cy = plot.y + plot.h / 2;
      b.text(edge, cy, text, style, { align: 'center', baseline: 'middle', rotate: -90, el });
      const w = b.measure(text, style.size, style.bold);
      const h = lineHeight(style.size);
      b.hitRect(el, { x: edge - h / 2, y: cy - w / 2, w: h, h: w });
    }
  };
  const off = 13.33 * 0.6;
  drawAxisTitle('cat', catRec, horizontal ? 'y' : 'x', horizontal ? content.x + off : content.y + content.h - off);
  for (const axis of valueAxes) {
    const low = axis.side === 'low';
    if (horizontal) drawAxisTitle(axis.id, axis.record, 'x', low ? content.y + content.h - off : content.y + off);
    else drawAxisTitle(axis.id, axis.record, 'y', low ? content.x + off : content.x + content.w - off);
  }

  // Value axes: line and tick labels.
  for (const axis of valueAxes) {
    if (axis.record.delete) continue;
    const el: ChartElement = { type: 'axis', axis: axis.id };
    const low = axis.side === 'low';
    const edge = horizontal ? (low ? plot.y + plot.h : plot.y) : low ? plot.x : plot.x + plot.w;
    const line: [number, number][] = horizontal ? [[plot.x, edge], [plot.x + plot.w, edge]] : [[edge, plot.y], [edge, plot.y + plot.h]];
    if (!(axis.record.majorGridlines && !axis.record.line)) {
      const stroke = lineColor(axis.record.line, AXIS_LINE, b.opts.theme);
      if (stroke) b.items.push({ t: 'path', d: polylinePath(line), stroke, lineWidth: lineWidthPx(axis.record.line, 1), el });
    }
    b.hit(el, { kind: 'polyline', points: roundedFlat(line), width: 6 });
    if (!showsLabels(axis.record)) continue;
    const style = valStyle(axis);
    for (const t of axis.scale.ticks) {
      const p = valPx(axis, t);
      const text = tickText(axis, t);
      if (horizontal) {
        const y = low ? edge + 4 : edge - 4;
        b.text(p, y, text, style, { align: 'center', baseline: low ? 'top' : 'bottom', el });
        b.hitRect(el, b.textBox(p, y, text, style, 'center', low ? 'top' : 'bottom'));
      } else {
        const x = low ? edge - 6 : edge + 6;
        b.text(x, p, text, style, { align: low ? 'right' : 'left', baseline: 'middle', el });
        b.hitRect(el, b.textBox(x, p, text, style, low ? 'right' : 'left', 'middle'));
      }
    }
  }

  // Data labels.
  const familyTotals = (s: SeriesModel, i: number) => series.filter((o) => o.family === s.family).reduce((sum, o) => sum + Math.abs(o.values[i] ?? 0), 0);
  for (const s of series) {
    if (!s.labels) continue;
    const axis = axisOf(s);
    for (let i = 0; i < n; i++) {
      const settings = labelSettings(s, i);
      const v = s.values[i];
      const seg = segments.get(s.index)?.[i];
      if (!settings || v === null || v === undefined || !seg) continue;
      const total = familyTotals(s, i);
      const text = labelText(b, s, i, settings, categories[i], v, total ? Math.abs(v) / total : 0);
      if (!text) continue;
      const size = labelSize(b, settings, text);
      const el: ChartElement = { type: 'dataLabels', series: s.index, point: i };
      const geom = barGeometry.get(s.index * 1e7 + i);
      const c = geom ? geom.start + geom.width / 2 : catPx(catFrac(i));
      const endPx = valPx(axis, seg[1]);
      const basePx = valPx(axis, stackedOf(s) ? seg[0] : crossOf(axis));
      let x: number;
      let y: number;
      if (s.family === 'bar' || s.family === 'area') {
        const position = settings.position ?? (s.family === 'area' || stackedOf(s) ? 'center' : 'outsideEnd');
        const half = horizontal ? size.w / 2 + 4 : size.h / 2 + 3;
        const sign = Math.sign(endPx - basePx) || (horizontal ? 1 : -1);
        let along: number;
        if (position === 'outsideEnd') along = endPx + sign * half;
        else if (position === 'insideEnd') along = endPx - sign * half;
        else if (position === 'insideBase') along = basePx + sign * half;
        else along = (endPx + basePx) / 2;
        [x, y] = point(c, along);
      } else {
        [x, y] = point(c, endPx);
        const position = settings.position ?? 'right';
        if (position === 'right') x += size.w / 2 + 6;
        else if (position === 'left') x -= size.w / 2 + 6;
        else if (position === 'top') y -= size.h / 2 + 4;
        else if (position === 'bottom') y += size.h / 2 + 4;
      }
      drawLabel(b, settings, x, y, text, el, point(c, endPx));
    }
  }

  // Trendlines at x = 1 … n.
  if (n >= 2) {
    for (const s of series) {
      if (!s.record.trendline) continue;
      const axis = axisOf(s);
      const xs = Array.from({ length: n }, (_, i) => i + 1);
      const ys = Array.from({ length: n }, (_, i) => s.values[i] ?? null);
      const toPx = (x: number, y: number) => {
        const f = areaOnly ? (n > 1 ? (x - 1) / (n - 1) : 0.5) : (x - 0.5) / n;
        return point(catPx(catReversed ? 1 - f : f), valPx(axis, y));
      };
      drawTrendline(b, s, xs, ys, toPx, plot);
    }
  }

  const axes: Partial<Record<AxisId, AxisScale>> = {};
  for (const axis of valueAxes) axes[axis.id] = axis.scale;
  return { plot, axes };
}

// The loops over every point stand in functions of their own: the layout itself is too large to be
// compiled well.

/** Each category's label: the first series' that has one, else its number. */
function categoryLabels(series: SeriesModel[], n: number): string[] {
  const labels = new Array<string>(n);
  for (let i = 0; i < n; i++) {
    let label: string | undefined;
    for (let k = 0; k < series.length && label === undefined; k++) label = series[k].data.categories[i];
    labels[i] = label ?? String(i + 1);
  }
  return labels;
}

function widestText(b: Builder, texts: string[], size: number, bold: boolean): number {
  let widest = 0;
  for (let k = 0; k < texts.length; k++) widest = Math.max(widest, b.measure(texts[k], size, bold));
  return widest;
}

/** The tick marks between two value positions at category positions, each at least a pixel from the last drawn. */
function tickMarks(count: number, catAt: (k: number) => number, from: number, to: number, horizontal: boolean): string {
  const [fromText, toText] = [num2(from), num2(to)];
  let d = '';
  let last = -Infinity;
  for (let k = 0; k < count; k++) {
    const c = catAt(k);
    // Ticks closer than a pixel to the last one drawn would only paint over it.
    if (Math.abs(c - last) < 1) continue;
    last = c;
    const cText = num2(c);
    d += horizontal ? ` M${fromText} ${cText} L${toText} ${cText}` : ` M${cText} ${fromText} L${cText} ${toText}`;
  }
  return d;
}

/** A line's pixel points, NaN where its value is blank; its own function, small enough to be compiled well. */
function linePixels(n: number, valueAt: (i: number) => number | null, catAt: (i: number) => number, valAt: (v: number) => number, horizontal: boolean): { xs: Float64Array; ys: Float64Array } {
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const value = valueAt(i);
    if (value === null) {
      xs[i] = ys[i] = NaN;
      continue;
    }
    const c = catAt(i);
    const v = valAt(value);
    xs[i] = horizontal ? v : c;
    ys[i] = horizontal ? c : v;
  }
  return { xs, ys };
}

/**
 * The pieces a line is drawn in, from its pixel points (NaN where a value is blank): split at
 * blanks unless they are spanned, and thinned unless smooth.
 */
export function linePieces(xs: Float64Array, ys: Float64Array, span: boolean, smooth: boolean, horizontal: boolean): [number, number][][] {
  const pieces: [number, number][][] = [];
  let run: number[] = [];
  const close = () => {
    if (run.length) pieces.push(smooth || run.length < 1000 ? run.map((i): [number, number] => [xs[i], ys[i]]) : thinLine(xs, ys, run, horizontal));
    run = [];
  };
  for (let i = 0; i < xs.length; i++) {
    if (Number.isNaN(xs[i]) || Number.isNaN(ys[i])) {
      if (!span) close();
    } else run.push(i);
  }
  close();
  return pieces;
}

/**
 * The points of a line reduced to the first, lowest, highest and last of each pixel column (row
 * for horizontal charts): the same picture from at most four points a pixel.
 */
function thinLine(xs: Float64Array, ys: Float64Array, run: number[], horizontal: boolean): [number, number][] {
  const along = horizontal ? ys : xs;
  const across = horizontal ? xs : ys;
  const out: [number, number][] = [];
  for (let start = 0; start < run.length; ) {
    const pixel = Math.floor(along[run[start]]);
    let low = start;
    let high = start;
    let end = start + 1;
    for (; end < run.length && Math.floor(along[run[end]]) === pixel; end++) {
      if (across[run[end]] < across[run[low]]) low = end;
      if (across[run[end]] > across[run[high]]) high = end;
    }
    // The picked points in their order along the line, each once.
    const picked = [start, low, high, end - 1].sort((p, q) => p - q);
    for (let k = 0; k < picked.length; k++) if (k === 0 || picked[k] !== picked[k - 1]) out.push([xs[run[picked[k]]], ys[run[picked[k]]]]);
    start = end;
  }
  return out;
}

/**
 * Draws a series' markers at pixel points (NaN where none is drawn). Markers of the series' own
 * look share one item and one hit record of typed columns; points with a marker of their own get
 * theirs.
 */
export function drawMarkers(b: Builder, s: SeriesModel, xs: Float64Array, ys: Float64Array, plot: Box): void {
  const series: ChartElement = { type: 'series', series: s.index };
  // A point's record is the first that names it.
  const owns = new Map<number, Marker | undefined>();
  for (const d of s.record.dataPoints ?? []) if (!owns.has(d.idx)) owns.set(d.idx, d.marker);
  const n = xs.length;
  const sharedX = new Float64Array(n);
  const sharedY = new Float64Array(n);
  const index = new Int32Array(n);
  let count = 0;
  const [left, right, top, bottom] = [plot.x - 1, plot.x + plot.w + 1, plot.y - 1, plot.y + plot.h + 1];
  for (let i = 0; i < n; i++) {
    const x = xs[i];
    const y = ys[i];
    // NaN fails every comparison, so points without a place are left out here too.
    if (!(x >= left && x <= right && y >= top && y <= bottom)) continue;
    const own = owns.get(i);
    if (!own) {
      sharedX[count] = x;
      sharedY[count] = y;
      index[count++] = i;
      continue;
    }
    const size = own.size !== undefined ? (own.size * 4) / 3 : s.markerSize;
    const el: ChartElement = { type: 'series', series: s.index, point: i };
    const symbol = own.symbol === 'auto' ? 'circle' : own.symbol;
    const fill = own.fill ? (own.fill.type === 'none' ? null : b.color(own.fill.color, s.color)) : s.markerFill;
    const stroke = own.line ? lineColor(own.line, s.markerStroke, b.opts.theme) : s.markerStroke;
    const item = markerItem(x, y, size, symbol, fill, stroke, el);
    if (item) b.items.push(item);
    b.hit(el, { kind: 'circle', cx: r2(x), cy: r2(y), r: r2(Math.max(4, size / 2)) });
  }
  if (count === 0) return;
  const look = markerItem(0, 0, s.markerSize, s.markerSymbol, s.markerFill, s.markerStroke, series);
  const [px, py] = [sharedX.subarray(0, count), sharedY.subarray(0, count)];
  if (look) b.items.push({ t: 'markers', symbol: s.markerSymbol, size: s.markerSize, xs: px, ys: py, fill: look.fill, stroke: look.stroke, lineWidth: look.lineWidth, el: series });
  b.hit(series, { kind: 'points', xs: px, ys: py, r: r2(Math.max(4, s.markerSize / 2)), index: index.subarray(0, count) });
}

function drawDataTable(b: Builder, table: NonNullable<Builder['chart']['dataTable']>, series: SeriesModel[], categories: string[], plot: Box, n: number, catPx: (f: number) => number, catFrac: (i: number) => number): void {
  const style = b.style(table.textFormat, TEXT_PX);
  const rowH = lineHeight(style.size) + 4;
  const el: ChartElement = { type: 'dataTable' };
  const top = plot.y + plot.h;
  const left = Math.max(0, plot.x - (Math.max(0, ...series.map((s) => b.measure(s.data.name, style.size, style.bold))) + (table.keys ? 13 : 0) + 10));
  const rows = series.length + 1;
  const rules: [number, number][][] = [];
  if (table.horizontal ?? true) for (let r = 1; r < rows; r++) rules.push([[left, top + r * rowH], [plot.x + plot.w, top + r * rowH]]);
  if (table.vertical ?? true) for (let k = 0; k <= n; k++) rules.push([[plot.x + (k * plot.w) / n, top], [plot.x + (k * plot.w) / n, top + rows * rowH]]);
  if (table.outline ?? true) rules.push([[left, top], [plot.x + plot.w, top], [plot.x + plot.w, top + rows * rowH], [left, top + rows * rowH], [left, top]]);
  if (rules.length) b.items.push({ t: 'path', d: rules.map((r) => polylinePath(r)).join(' '), stroke: AXIS_LINE, lineWidth: 1, el });
  b.hitRect(el, { x: left, y: top, w: plot.x + plot.w - left, h: rows * rowH });
  for (let i = 0; i < n; i++) b.text(catPx(catFrac(i)), top + rowH / 2, categories[i], style, { align: 'center', baseline: 'middle', el });
  series.forEach((s, r) => {
    const y = top + (r + 1.5) * rowH;
    let x = left + 4;
    if (table.keys) {
      b.items.push({ t: 'rect', x: r2(x), y: r2(y - 3.5), w: 7, h: 7, fill: s.fill ?? s.color, el });
      x += 13;
    }
    b.text(x, y, s.data.name, style, { baseline: 'middle', el });
    for (let i = 0; i < n; i++) {
      const v = s.values[i];
      if (v !== null && v !== undefined) b.text(catPx(catFrac(i)), y, b.format(v, s.data.formatCode), style, { align: 'center', baseline: 'middle', el });
    }
  });
}
