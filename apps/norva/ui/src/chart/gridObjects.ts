// The sheet objects the page draws over the cells of a pane: sparklines in their cells.
import type { AxisGeometry } from '../grid/geometry';
import { rangeBox } from '../grid/overlays';
import type { Pane } from '../grid/panes';
import type { SparklineView } from '../store/sparklines';
import type { ThemeColors } from '../store/types';
import { drawSparkShapes, groupAxis, sparklineShapes } from './sparkline';

/** A record of what was drawn, for the browser tests: per sparkline its cell and shape count. */
export interface DrawnSparkline {
  row: number;
  col: number;
  kind: string;
  shapes: number;
  color?: string;
}

const MIN_CELL = 4;

export function drawSparklines(ctx: CanvasRenderingContext2D, pane: Pane, cols: AxisGeometry, rows: AxisGeometry, views: SparklineView[], theme: ThemeColors | undefined, drawn?: DrawnSparkline[]): void {
  const [r0, r1] = rows.visibleRange(pane.vp.scrollY, pane.vp.height);
  const [c0, c1] = cols.visibleRange(pane.vp.scrollX, pane.vp.width);
  for (const view of views) {
    const inView = view.group.sparklines.some((s) => s.row >= r0 && s.row <= r1 && s.col >= c0 && s.col <= c1);
    if (!inView) continue;
    const axis = groupAxis(view.data, view.group);
    view.group.sparklines.forEach((s, k) => {
      if (s.row < r0 || s.row > r1 || s.col < c0 || s.col > c1) return;
      const box = rangeBox(pane, cols, rows, { r0: s.row, c0: s.col, r1: s.row, c1: s.col });
      if (box.w < MIN_CELL || box.h < MIN_CELL) return;
      const shapes = sparklineShapes(view.group, view.data[k] ?? { values: [] }, box, theme, axis);
      ctx.save();
      ctx.beginPath();
      ctx.rect(box.x, box.y, box.w, box.h);
      ctx.clip();
      drawSparkShapes(ctx, shapes);
      ctx.restore();
      drawn?.push({ row: s.row, col: s.col, kind: view.group.kind ?? 'line', shapes: shapes.length, color: shapes.find((shape) => shape.t !== 'dot')?.color });
    });
  }
}
