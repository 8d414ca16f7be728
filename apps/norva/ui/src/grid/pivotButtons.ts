import type { ExpandButton } from '../store/pivots';
import type { Pane } from './panes';

/** Expand buttons of pivot labels: a white square with a minus, and a vertical bar while collapsed. */
export function drawExpandButtons(ctx: CanvasRenderingContext2D, pane: Pane, buttons: readonly ExpandButton[]): void {
  ctx.setLineDash([]);
  ctx.lineWidth = 1;
  for (const button of buttons) {
    const x = Math.round(button.x - pane.vp.scrollX);
    const y = Math.round(button.y - pane.vp.scrollY);
    const s = button.size;
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(x, y, s, s);
    ctx.strokeStyle = '#7f7f7f';
    ctx.strokeRect(x + 0.5, y + 0.5, s - 1, s - 1);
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
