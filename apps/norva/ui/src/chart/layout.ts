// Chart scene layout: a chart record, its data and a pixel size become a scene.
import { Builder, AREA_BORDER, TEXT_PX, TITLE_PX, lineHeight, type SceneOptions } from './builder';
import { layoutCategory } from './categoryLayout';
import { layoutPie } from './pieLayout';
import { layoutScatter } from './scatterLayout';
import { markerItem, pointFill, shapeRect } from './drawing';
import type { Chart, ChartData } from './record';
import { type Box, type ChartElement, type Scene, r2 } from './scene';
import { buildSeriesModels, type SeriesModel } from './seriesModel';

export type { SceneOptions } from './builder';

const MARGIN = 8;
const THUMB_MARGIN = 3;

function titleText(b: Builder): string | undefined {
  const title = b.chart.title;
  if (!title) return undefined;
  if (b.data.title !== undefined) return b.data.title;
  const source = title.text;
  if (source?.type === 'literal') return source.text;
  if (source?.type === 'ref' && source.cache !== undefined) return source.cache;
  if (b.chart.series.length === 1 && b.series[0]) return b.series[0].data.name;
  return b.label('norva.chart.chartTitle');
}

interface LegendEntry {
  text: string;
  line: boolean;
  color: string;
  stroke: string | null;
  width: number;
  dash?: number[];
  marker?: string;
  markerSize?: number;
  el: ChartElement;
  outline: boolean;
}

function legendEntries(b: Builder, pieLike: boolean): LegendEntry[] {
  const first = b.series[0];
  if (pieLike && b.chart.varyColors && first) {
    const count = Math.max(first.values.length, first.data.categories.length);
    return Array.from({ length: count }, (_, i) => ({ text: first.data.categories[i] ?? String(i + 1), line: false, color: pointFill(b, first, i), stroke: null, width: 1, el: { type: 'series', series: 0, point: i }, outline: false }));
  }
  const shown = pieLike && b.chart.kind.type === 'pie' ? b.series.slice(0, 1) : b.series;
  const entries: LegendEntry[] = [];
  for (const s of shown) {
    const line = s.family === 'line' || s.family === 'scatter';
    entries.push({ text: s.data.name, line, color: s.fill ?? s.color, stroke: s.stroke, width: Math.min(3, s.lineWidth), dash: s.dash, marker: s.markers ? s.markerSymbol : undefined, markerSize: s.markerSize, el: { type: 'series', series: s.index }, outline: !pieLike });
  }
  if (!pieLike) {
    for (const s of shown) {
      if (!s.record.trendline) continue;
      entries.push({ text: trendName(b, s), line: true, color: s.color, stroke: s.color, width: 2, dash: [2, 2], el: { type: 'trendline', series: s.index }, outline: false });
    }
  }
  const horizontalBar = b.series.find((s) => s.family === 'bar')?.horizontalBar;
  if (horizontalBar && (b.chart.legend?.position ?? 'right') === 'right') entries.reverse();
  return entries;
}

export function trendName(b: Builder, s: SeriesModel): string {
  const trend = s.record.trendline!;
  if (trend.name !== undefined) return trend.name;
  const kind = trend.kind;
  return b.label(`norva.chart.trend.${kind.type}Name`, { name: s.data.name, period: kind.type === 'movingAverage' ? Math.max(2, Math.floor(kind.period)) : '' });
}


function drawLegend(b: Builder, content: Box, pieLike: boolean): Box {
  const legend = b.chart.legend!;
  const entries = legendEntries(b, pieLike);
  if (entries.length === 0) return content;
  const style = b.style(b.chart.legendTextFormat, TEXT_PX);
  const lh = lineHeight(style.size);
  const widths = entries.map((e) => (e.line ? 18 : 7) + 4 + b.measure(e.text, style.size, style.bold));
  const position = legend.position ?? 'right';
  const vertical = position === 'left' || position === 'right' || position === 'topRight';
  let w: number;
  let h: number;
  let rows: number[][] = [];
  if (vertical) {
    w = Math.min(Math.max(...widths) + 8, content.w * 0.45);
    h = Math.min(entries.length * lh + 4, content.h);
  } else {
    let row: number[] = [];
    let rowWidth = 0;
    widths.forEach((ew, k) => {
      const next = row.length ? rowWidth + 12 + ew : ew;
      if (row.length && next > content.w - 8) {
        rows.push(row);
        row = [k];
        rowWidth = ew;
      } else {
        row.push(k);
        rowWidth = next;
      }
    });
    if (row.length) rows.push(row);
    const rowWidths = rows.map((r) => r.reduce((sum, k, j) => sum + widths[k] + (j ? 12 : 0), 0));
    w = Math.min(content.w, Math.max(...rowWidths) + 8);
    h = rows.length * lh + 4;
  }
  let x: number;
  let y: number;
  const rest = { ...content };
  const manual = b.chart.legendLayout;
  if (manual) {
    x = manual.x * b.width;
    y = manual.y * b.height;
    if (manual.w !== undefined) w = Math.max(w, manual.w * b.width);
    if (manual.h !== undefined) h = Math.max(h, manual.h * b.height);
  } else {
    switch (position) {
      case 'top':
        x = content.x + (content.w - w) / 2;
        y = content.y;
        if (!legend.overlay) {
          rest.y += h + 4;
          rest.h -= h + 4;
        }
        break;
      case 'bottom':
        x = content.x + (content.w - w) / 2;
        y = content.y + content.h - h;
        if (!legend.overlay) rest.h -= h + 4;
        break;
      case 'left':
        x = content.x;
        y = content.y + (content.h - h) / 2;
        if (!legend.overlay) {
          rest.x += w + 4;
          rest.w -= w + 4;
        }
        break;
      case 'topRight':
        x = content.x + content.w - w;
        y = content.y;
        if (!legend.overlay) rest.w -= w + 4;
        break;
      default:
        x = content.x + content.w - w;
        y = content.y + (content.h - h) / 2;
        if (!legend.overlay) rest.w -= w + 4;
    }
  }
  const el: ChartElement = { type: 'legend' };
  b.hitRect(el, { x, y, w, h });
  const place = (k: number, ex: number, ey: number) => {
    const e = entries[k];
    const mid = ey + lh / 2;
    if (e.line) {
      if (e.stroke) b.items.push({ t: 'path', d: `M${r2(ex)} ${r2(mid)} L${r2(ex + 18)} ${r2(mid)}`, stroke: e.stroke, lineWidth: e.width, dash: e.dash, el: e.el });
      if (e.marker) {
        const marker = markerItem(ex + 9, mid, Math.min(7, e.markerSize ?? 7), e.marker, e.color, e.stroke ?? e.color, e.el);
        if (marker) b.items.push(marker);
      }
    } else {
      b.items.push({ t: 'rect', x: r2(ex), y: r2(mid - 3.5), w: 7, h: 7, fill: e.color, stroke: e.outline && e.stroke ? e.stroke : undefined, el: e.el });
    }
    const tx = ex + (e.line ? 18 : 7) + 4;
    b.text(tx, mid, e.text, style, { baseline: 'middle', el });
  };
  if (vertical) entries.forEach((_, k) => place(k, x + 4, y + 2 + k * lh));
  else
    rows.forEach((row, r) => {
      const rowWidth = row.reduce((sum, k, j) => sum + widths[k] + (j ? 12 : 0), 0);
      let ex = x + (w - rowWidth) / 2;
      for (const k of row) {
        place(k, ex, y + 2 + r * lh);
        ex += widths[k] + 12;
      }
    });
  return rest;
}

/** Lays a chart out at the given size. */
export function buildScene(chart: Chart, data: ChartData, width: number, height: number, opts: SceneOptions = {}): Scene {
  const w = Math.max(1, width);
  const h = Math.max(1, height);
  const b = new Builder(chart, data, w, h, opts);
  b.series = buildSeriesModels(chart, data.series, opts.theme);
  const area: Box = { x: 0.5, y: 0.5, w: w - 1, h: h - 1 };
  const areaEl: ChartElement = { type: 'chartArea' };
  shapeRect(b, area, chart.chartArea, opts.area?.fill ?? '#FFFFFF', b.thumbnail ? undefined : (opts.area?.border ?? AREA_BORDER), areaEl, chart.roundedCorners && !b.thumbnail ? 8 : 0);
  b.hitRect(areaEl, { x: 0, y: 0, w, h });
  const scene = (plot: Box, axes: Scene['axes'], title?: string): Scene => ({ width: w, height: h, items: b.items, hits: b.hits, plot, axes, titleText: title });
  if (chart.kind.type === 'unsupported') {
    b.text(w / 2, h / 2, b.label('norva.chart.unsupported', { kind: chart.kind.kind }), b.style(undefined, TEXT_PX), { align: 'center', baseline: 'middle' });
    return scene({ x: 0, y: 0, w, h }, {});
  }
  const margin = b.thumbnail ? THUMB_MARGIN : MARGIN;
  let content: Box = { x: area.x + margin, y: area.y + margin, w: area.w - 2 * margin, h: area.h - 2 * margin };
  let shownTitle: string | undefined;
  if (!b.thumbnail) {
    shownTitle = titleText(b);
    if (shownTitle !== undefined) {
      const title = chart.title!;
      const style = b.style(title.textFormat, TITLE_PX);
      const el: ChartElement = { type: 'title' };
      let box: Box;
      if (title.layout) {
        const tx = title.layout.x * w + 4;
        const ty = title.layout.y * h + 2;
        b.text(tx, ty, shownTitle, style, { el });
        box = b.textBox(tx, ty, shownTitle, style, 'left', 'top');
      } else {
        b.text(content.x + content.w / 2, content.y, shownTitle, style, { align: 'center', el });
        box = b.textBox(content.x + content.w / 2, content.y, shownTitle, style, 'center', 'top');
        if (!title.overlay) content = { ...content, y: content.y + lineHeight(style.size) + 6, h: content.h - lineHeight(style.size) - 6 };
      }
      b.hitRect(el, box);
    }
  }
  const type = chart.kind.type;
  const pieLike = type === 'pie' || type === 'doughnut';
  if (chart.legend && !b.thumbnail) content = drawLegend(b, content, pieLike);
  if (pieLike) return scene(layoutPie(b, content), {}, shownTitle);
  const allScatter = b.series.length > 0 && b.series.every((s) => s.family === 'scatter');
  if (type === 'scatter' || (type === 'combo' && allScatter)) {
    const { plot, axes } = layoutScatter(b, content);
    return scene(plot, axes, shownTitle);
  }
  const { plot, axes } = layoutCategory(b, content);
  return scene(plot, axes, shownTitle);
}
