import { cropSource, EMU_PER_PX, type Picture, type ScreenRect } from '../store/pictures';
import type { Color } from '../client/protocolRecords';
import { resolveColor } from './colors';
import type { Pane } from './panes';
import { handlesOf, type Handle } from '../chart/anchors';

export const HANDLE_RADIUS = 4;
export type { Handle };

export function handleAt(rect: ScreenRect, x: number, y: number): Handle | null {
  for (const [handle, hx, hy] of handlesOf(rect)) if (Math.abs(x - hx) <= HANDLE_RADIUS + 2 && Math.abs(y - hy) <= HANDLE_RADIUS + 2) return handle;
  return null;
}

/** A rectangle with one handle dragged by (dx, dy), at least 1 pixel each way. */
export function resizedRect(rect: ScreenRect, handle: Handle, dx: number, dy: number): ScreenRect {
  let { x, y, w, h } = rect;
  if (handle.includes('w')) {
    x += Math.min(dx, w - 1);
    w -= Math.min(dx, w - 1);
  }
  if (handle.includes('e')) w = Math.max(1, w + dx);
  if (handle.includes('n')) {
    y += Math.min(dy, h - 1);
    h -= Math.min(dy, h - 1);
  }
  if (handle.includes('s')) h = Math.max(1, h + dy);
  return { x, y, w, h };
}

/** The pictures of a pane, each from its image's cropped part; an image still loading is a grey box. */
/** How a picture's format paints it: its opacity and its border's CSS colour and pixel width. */
export function pictureLook(picture: Picture): { alpha: number; border: { color: string; width: number } | null } {
  const line = picture.line;
  return {
    alpha: 1 - (picture.transparency ?? 0) / 100,
    border: line ? { color: resolveColor(line.color as Color | undefined, '#000000'), width: Math.max(1, line.width / EMU_PER_PX) } : null,
  };
}

export function drawPictures(
  ctx: CanvasRenderingContext2D,
  pane: Pane,
  frames: { picture: Picture; rect: ScreenRect }[],
  imageOf: (picture: Picture) => HTMLImageElement | undefined,
  selected: { id: number; cropping: boolean } | null,
): void {
  for (const { picture, rect } of frames) {
    const x = rect.x - pane.vp.scrollX;
    const y = rect.y - pane.vp.scrollY;
    if (x > pane.vp.width || y > pane.vp.height || x + rect.w < 0 || y + rect.h < 0) continue;
    const image = imageOf(picture);
    const look = pictureLook(picture);
    ctx.save();
    ctx.globalAlpha = look.alpha;
    if (image) {
      const source = cropSource(picture.crop, image.naturalWidth, image.naturalHeight);
      ctx.drawImage(image, source.x, source.y, source.w, source.h, x, y, rect.w, rect.h);
    } else {
      ctx.fillStyle = '#f3f3f3';
      ctx.fillRect(x, y, rect.w, rect.h);
    }
    ctx.restore();
    if (look.border) {
      ctx.strokeStyle = look.border.color;
      ctx.lineWidth = look.border.width;
      ctx.setLineDash([]);
      ctx.strokeRect(x, y, rect.w, rect.h);
    }
    if (selected?.id !== picture.id) continue;
    ctx.strokeStyle = '#7f7f7f';
    ctx.lineWidth = 1;
    ctx.setLineDash([]);
    ctx.strokeRect(Math.round(x) + 0.5, Math.round(y) + 0.5, Math.round(rect.w), Math.round(rect.h));
    for (const [, hx, hy] of handlesOf({ x, y, w: rect.w, h: rect.h })) {
      if (selected.cropping) {
        ctx.fillStyle = '#000000';
        ctx.fillRect(hx - 4, hy - 4, 8, 8);
        continue;
      }
      ctx.beginPath();
      ctx.arc(hx, hy, HANDLE_RADIUS, 0, Math.PI * 2);
      ctx.fillStyle = '#ffffff';
      ctx.fill();
      ctx.strokeStyle = '#7f7f7f';
      ctx.stroke();
    }
  }
}
