// The error-checking marks: a small green triangle in the top-left corner of each flagged cell.
import type { AxisGeometry } from './geometry';
import type { Pane } from './panes';
import { rangeBox } from './overlays';

export const ERROR_MARK_COLOR = '#1d8f3a';
const LEG = 6;

export function drawErrorMarks(ctx: CanvasRenderingContext2D, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, marks: readonly { row: number; col: number }[]): void {
  ctx.save();
  ctx.fillStyle = ERROR_MARK_COLOR;
  for (const mark of marks) {
    const box = rangeBox(pane, cols, rows, { r0: mark.row, c0: mark.col, r1: mark.row, c1: mark.col });
    if (box.w === 0 || box.h === 0 || box.x + box.w < 0 || box.y + box.h < 0 || box.x > pane.vp.width || box.y > pane.vp.height) continue;
    const x = box.x + 1;
    const y = box.y + 1;
    ctx.beginPath();
    ctx.moveTo(x, y);
    ctx.lineTo(x + LEG, y);
    ctx.lineTo(x, y + LEG);
    ctx.closePath();
    ctx.fill();
  }
  ctx.restore();
}
