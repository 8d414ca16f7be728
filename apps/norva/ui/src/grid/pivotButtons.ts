import { translate } from '../i18n/i18n';
import type { DropButton, ExpandButton } from '../store/pivots';
import type { Rect } from '../client/protocolRecords';
import type { AxisGeometry } from './geometry';
import { rangeBox } from './overlays';
import type { Pane } from './panes';

/** A button's white square with its border, at its place on the pane. */
function square(ctx: CanvasRenderingContext2D, pane: Pane, button: { x: number; y: number; size: number }, border: string): { x: number; y: number; s: number } {
  const x = Math.round(button.x - pane.vp.scrollX);
  const y = Math.round(button.y - pane.vp.scrollY);
  const s = button.size;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(x, y, s, s);
  ctx.strokeStyle = border;
  ctx.strokeRect(x + 0.5, y + 0.5, s - 1, s - 1);
  return { x, y, s };
}

/** Expand buttons of pivot labels: a white square with a minus, and a vertical bar while collapsed. */
export function drawExpandButtons(ctx: CanvasRenderingContext2D, pane: Pane, buttons: readonly ExpandButton[]): void {
  ctx.setLineDash([]);
  ctx.lineWidth = 1;
  for (const button of buttons) {
    const { x, y, s } = square(ctx, pane, button, '#7f7f7f');
    ctx.strokeStyle = '#222222';
    const mid = Math.floor(s / 2) + 0.5;
    ctx.beginPath();
    ctx.moveTo(x + 2, y + mid);
    ctx.lineTo(x + s - 2, y + mid);
    if (button.collapsed) {
      ctx.moveTo(x + mid, y + 2);
      ctx.lineTo(x + mid, y + s - 2);
    }
    ctx.stroke();
  }
}

/** Drop-down buttons of page fields and headers: a down triangle, or a corner triangle and a funnel while filtered. */
export function drawDropButtons(ctx: CanvasRenderingContext2D, pane: Pane, buttons: readonly DropButton[]): void {
  ctx.setLineDash([]);
  ctx.lineWidth = 1;
  for (const button of buttons) {
    const { x, y, s } = square(ctx, pane, button, '#a6a6a6');
    const t = Math.max(2, Math.floor(s / 4));
    ctx.fillStyle = '#444444';
    ctx.beginPath();
    if (button.filtered) {
      ctx.moveTo(x + s - 2 - t, y + s - 2 - t / 2);
      ctx.lineTo(x + s - 2, y + s - 2 - t / 2);
      ctx.lineTo(x + s - 2 - t / 2, y + s - 2);
      ctx.fill();
      ctx.fillStyle = '#217346';
      ctx.beginPath();
      ctx.moveTo(x + 2, y + 3);
      ctx.lineTo(x + s - 4, y + 3);
      ctx.lineTo(x + s / 2 - 0.5, y + s / 2);
      ctx.lineTo(x + s / 2 - 0.5, y + s - 3);
      ctx.lineTo(x + s / 2 - 2.5, y + s - 4);
      ctx.lineTo(x + s / 2 - 2.5, y + s / 2);
    } else {
      const cx = x + s / 2;
      const cy = y + s / 2;
      ctx.moveTo(cx - t, cy - t / 2);
      ctx.lineTo(cx + t, cy - t / 2);
      ctx.lineTo(cx, cy + t / 2);
    }
    ctx.closePath();
    ctx.fill();
  }
}

const PLACEHOLDER_FONT = 'Calibri, Carlito, Arial, sans-serif';

function wrapWords(ctx: CanvasRenderingContext2D, text: string, width: number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/)) {
    const next = line ? `${line} ${word}` : word;
    if (line && ctx.measureText(next).width > width) {
      lines.push(line);
      line = word;
    } else line = next;
  }
  if (line) lines.push(line);
  return lines;
}

/** The placeholder of an empty pivot table: its name and how to build it, centred in its rectangle. */
export function drawPivotPlaceholders(ctx: CanvasRenderingContext2D, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, placeholders: readonly { rect: Rect; name: string }[]): void {
  for (const { rect, name } of placeholders) {
    const box = rangeBox(pane, cols, rows, rect);
    ctx.save();
    ctx.beginPath();
    ctx.rect(box.x, box.y, box.w, box.h);
    ctx.clip();
    ctx.fillStyle = '#595959';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    const cx = box.x + box.w / 2;
    const top = box.y + box.h * 0.35;
    ctx.font = `bold 14.67px ${PLACEHOLDER_FONT}`;
    ctx.fillText(name, cx, top);
    ctx.font = `13.33px ${PLACEHOLDER_FONT}`;
    wrapWords(ctx, translate('norva.pivot.placeholder'), box.w - 16).forEach((line, i) => ctx.fillText(line, cx, top + 26 + i * 18));
    ctx.restore();
  }
}
