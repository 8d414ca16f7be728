// Paints a scene on a canvas, item by item.
import { type Gradient, type MarkersItem, type PathItem, type RectItem, type Scene, type TextItem, markerRadius, markersPath } from './scene';
import { FONT_LIST } from './svg';

const images = new Map<string, HTMLImageElement>();
const loadedListeners = new Set<() => void>();

/** Calls back when an image a scene uses has loaded; the answer stops listening. */
export function onImageLoaded(callback: () => void): () => void {
  loadedListeners.add(callback);
  return () => loadedListeners.delete(callback);
}

/** The decoded image of a data URL once it has loaded; decoded once for the page's lifetime. */
function imageOf(url: string): HTMLImageElement | null {
  let image = images.get(url);
  if (!image) {
    image = new Image();
    image.onload = () => loadedListeners.forEach((listener) => listener());
    image.src = url;
    images.set(url, image);
  }
  return image.complete && image.naturalWidth > 0 ? image : null;
}

function gradientOf(ctx: CanvasRenderingContext2D, g: Gradient): CanvasGradient {
  const gradient = g.radial ? ctx.createRadialGradient(g.x0, g.y0, 0, g.x0, g.y0, g.r || 1) : ctx.createLinearGradient(g.x0, g.y0, g.x1, g.y1);
  for (const stop of g.stops) gradient.addColorStop(Math.min(1, Math.max(0, stop.pos)), stop.color);
  return gradient;
}

function roundedRect(ctx: CanvasRenderingContext2D, item: RectItem): void {
  const r = Math.max(0, Math.min(item.radius ?? 0, item.w / 2, item.h / 2));
  ctx.beginPath();
  if (r === 0) ctx.rect(item.x, item.y, item.w, item.h);
  else ctx.roundRect(item.x, item.y, item.w, item.h, r);
}

function strokeWith(ctx: CanvasRenderingContext2D, item: { stroke?: string; lineWidth?: number; dash?: number[] }): void {
  if (!item.stroke) return;
  ctx.strokeStyle = item.stroke;
  ctx.lineWidth = item.lineWidth ?? 1;
  ctx.setLineDash(item.dash ?? []);
  ctx.stroke();
}

function paintRect(ctx: CanvasRenderingContext2D, item: RectItem): void {
  if (!item.gradient && !item.image && !item.shadow && !item.radius) {
    if (item.fill) {
      ctx.fillStyle = item.fill;
      ctx.fillRect(item.x, item.y, item.w, item.h);
    }
    if (item.stroke) {
      ctx.beginPath();
      ctx.rect(item.x, item.y, item.w, item.h);
      strokeWith(ctx, item);
    }
    return;
  }
  roundedRect(ctx, item);
  const fill = item.gradient ? gradientOf(ctx, item.gradient) : (item.fill ?? (item.shadow ? '#FFFFFF' : undefined));
  if (fill) {
    ctx.save();
    if (item.shadow) {
      ctx.shadowColor = 'rgba(0,0,0,0.4)';
      ctx.shadowBlur = 4;
      ctx.shadowOffsetX = 2;
      ctx.shadowOffsetY = 2;
    }
    ctx.fillStyle = fill;
    ctx.fill();
    ctx.restore();
  }
  const image = item.image ? imageOf(item.image) : null;
  if (image) {
    ctx.save();
    ctx.clip();
    if (item.tile) {
      const pattern = ctx.createPattern(image, 'repeat');
      if (pattern) {
        ctx.fillStyle = pattern;
        ctx.fillRect(item.x, item.y, item.w, item.h);
      }
    } else ctx.drawImage(image, item.x, item.y, item.w, item.h);
    ctx.restore();
    roundedRect(ctx, item);
  }
  strokeWith(ctx, item);
}

function paintPath(ctx: CanvasRenderingContext2D, item: PathItem | MarkersItem): void {
  const path = item.t === 'path' ? new Path2D(item.d) : markersPath2D(item);
  const fill = item.t === 'path' && item.gradient ? gradientOf(ctx, item.gradient) : item.fill;
  if (fill) {
    ctx.fillStyle = fill;
    // Markers sharing one path must not cut holes where they overlap.
    ctx.fill(path, item.t === 'path' ? (item.rule ?? 'evenodd') : 'nonzero');
  }
  if (item.stroke) {
    ctx.strokeStyle = item.stroke;
    ctx.lineWidth = item.lineWidth ?? 1;
    ctx.setLineDash((item.t === 'path' && item.dash) || []);
    ctx.lineJoin = (item.t === 'path' && item.join) || 'miter';
    ctx.lineCap = (item.t === 'path' && item.cap) || 'butt';
    ctx.stroke(path);
  }
}

/** Round markers as arcs straight from their coordinates; other symbols from their path data. */
function markersPath2D(item: MarkersItem): Path2D {
  const r = markerRadius(item.symbol, item.size);
  if (r === null) return new Path2D(markersPath(item));
  const path = new Path2D();
  const { xs, ys } = item;
  for (let k = 0; k < xs.length; k++) {
    path.moveTo(xs[k] + r, ys[k]);
    path.arc(xs[k], ys[k], r, 0, 2 * Math.PI);
  }
  return path;
}

/** The CSS font of a text item: its own family first, then the default list. */
export function textFont(item: Pick<TextItem, 'italic' | 'bold' | 'size' | 'font'>): string {
  const family = item.font ? `'${item.font.replace(/'/g, '')}', ${FONT_LIST}` : FONT_LIST;
  return `${item.italic ? 'italic ' : ''}${item.bold ? 'bold ' : ''}${item.size}px ${family}`;
}

function paintText(ctx: CanvasRenderingContext2D, item: TextItem): void {
  ctx.font = textFont(item);
  ctx.fillStyle = item.color ?? '#595959';
  ctx.textAlign = item.align ?? 'left';
  ctx.textBaseline = item.baseline ?? 'top';
  if (item.rotate) {
    ctx.save();
    ctx.translate(item.x, item.y);
    ctx.rotate((item.rotate * Math.PI) / 180);
    ctx.fillText(item.text, 0, 0);
    ctx.restore();
  } else ctx.fillText(item.text, item.x, item.y);
}

export function paintScene(ctx: CanvasRenderingContext2D, scene: Scene): void {
  for (const item of scene.items) {
    const clip = item.t === 'path' ? item.clip : undefined;
    if (clip) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(clip.x, clip.y, clip.w, clip.h);
      ctx.clip();
    }
    if (item.t === 'rect') paintRect(ctx, item);
    else if (item.t === 'path' || item.t === 'markers') paintPath(ctx, item);
    else paintText(ctx, item);
    if (clip) ctx.restore();
    ctx.setLineDash([]);
  }
}
