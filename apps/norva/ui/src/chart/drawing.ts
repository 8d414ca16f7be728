// Drawing pieces every chart layout shares: area fills, outlined shapes, point colours and markers.
import type { Builder } from './builder';
import type { AreaFill, ShapeFormat } from './record';
import { type Box, type ChartElement, type Gradient, type RectItem, markerPath, r2 } from './scene';
import { dashPattern, lineColor, lineWidthPx, schemeColor, type SeriesModel } from './seriesModel';

const PICTURE_TYPES = /^image\/(png|jpeg|gif|bmp|webp)$/i;

/** A fill for a rectangle: colour, gradient through its centre, or an embedded picture. */
function areaFill(b: Builder, fill: AreaFill | undefined, box: Box, fallback: string | undefined): Partial<RectItem> {
  if (!fill) return fallback ? { fill: fallback } : {};
  switch (fill.type) {
    case 'none':
      return {};
    case 'solid':
      return { fill: b.color(fill.color, '#FFFFFF') };
    case 'gradient': {
      const stops = fill.stops.map((s) => ({ pos: Math.min(1, Math.max(0, s.pos)), color: b.color(s.color, '#FFFFFF') }));
      const cx = box.x + box.w / 2;
      const cy = box.y + box.h / 2;
      let gradient: Gradient;
      if (fill.radial) gradient = { x0: r2(cx), y0: r2(cy), r: r2(Math.hypot(box.w, box.h) / 2), radial: true, stops };
      else {
        const a = ((fill.angle ?? 0) * Math.PI) / 180;
        const half = (Math.abs(box.w * Math.cos(a)) + Math.abs(box.h * Math.sin(a))) / 2;
        const dx = Math.cos(a) * half;
        const dy = Math.sin(a) * half;
        gradient = { x0: r2(cx - dx), y0: r2(cy - dy), x1: r2(cx + dx), y1: r2(cy + dy), stops };
      }
      return { gradient };
    }
    case 'picture':
      // The file names the type: only raster images are shown, each only ever as an image.
      if (!PICTURE_TYPES.test(fill.media.contentType) || !/^[A-Za-z0-9+/]*={0,2}$/.test(fill.media.data)) return {};
      return { image: `data:${fill.media.contentType.toLowerCase()};base64,${fill.media.data}`, tile: fill.tile || undefined };
  }
}

/** A filled and outlined rectangle of a shape format, with its defaults. */
export function shapeRect(b: Builder, box: Box, format: ShapeFormat | undefined, fallbackFill: string | undefined, fallbackLine: string | undefined, el: ChartElement, radius = 0): RectItem {
  const item: RectItem = { t: 'rect', x: r2(box.x), y: r2(box.y), w: r2(box.w), h: r2(box.h), ...areaFill(b, format?.fill, box, fallbackFill), el };
  const stroke = lineColor(format?.line, fallbackLine ?? null, b.opts.theme);
  if (stroke) {
    item.stroke = stroke;
    const width = lineWidthPx(format?.line, 1);
    if (width !== 1) item.lineWidth = r2(width);
    const dash = dashPattern(format?.line?.dash, width);
    if (dash) item.dash = dash;
  }
  if (format?.shadow) item.shadow = true;
  if (radius) item.radius = radius;
  b.items.push(item);
  return item;
}

const schemeOf = (b: Builder, i: number, n: number) => schemeColor(b.chart.style, i, n);

/** The fill of one point: its own, else the varied colour, else the series fill. */
export function pointFill(b: Builder, s: SeriesModel, i: number): string {
  const own = s.record.dataPoints?.find((p) => p.idx === i)?.fill;
  if (own) return own.type === 'none' ? 'none' : b.color(own.color, s.color);
  if (b.chart.varyColors && (s.family === 'pie' || s.family === 'doughnut' || b.series.length === 1)) {
    return b.color(schemeOf(b, i, Math.max(s.values.length, 1)), s.color);
  }
  return s.fill ?? 'none';
}

export function markerItem(x: number, y: number, size: number, symbol: string, fill: string | null, stroke: string | null, el: ChartElement) {
  const marker = markerPath(symbol, x, y, size);
  if (!marker) return null;
  if (marker.strokeOnly) return { t: 'path' as const, d: marker.d, stroke: stroke ?? fill ?? undefined, lineWidth: 1, el };
  return { t: 'path' as const, d: marker.d, fill: fill ?? undefined, stroke: stroke ?? undefined, lineWidth: 1, el };
}
