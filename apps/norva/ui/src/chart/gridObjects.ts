// The sheet objects the page draws over the cells of a pane: sparklines in their cells and charts.
import type { AxisGeometry } from '../grid/geometry';
import { rangeBox } from '../grid/overlays';
import type { Pane } from '../grid/panes';
import type { ChartFrame, ChartSelection } from '../store/charts';
import type { SparklineView } from '../store/sparklines';
import { handlesOf } from './anchors';
import { drawSelectionMarks } from './hit';
import { paintScene } from './paint';
import type { ChartData } from './record';
import type { Box, Scene } from './scene';
import type { ThemeColors } from '../client/protocolRecords';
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

/** What the grid publishes of each chart frame painted, for the browser tests. */
export interface DrawnChart {
  id: number;
  rect: Box;
  kind: string;
  series: number;
  points: number[];
  scene: Scene | null;
}

const FRAME_COLOR = '#5f6368';
const SLACK = 8;

export function drawChartFrames(ctx: CanvasRenderingContext2D, pane: Pane, frames: ChartFrame[], selection: ChartSelection | null, chartSheet: boolean): void {
  for (const frame of frames) {
    const { rect } = frame;
    if (rect.w < 1 || rect.h < 1) continue;
    const x = Math.round(rect.x - pane.vp.scrollX);
    const y = Math.round(rect.y - pane.vp.scrollY);
    if (x + rect.w < -SLACK || y + rect.h < -SLACK || x > pane.vp.width || y > pane.vp.height) continue;
    ctx.save();
    ctx.translate(x, y);
    if (frame.scene) paintScene(ctx, frame.scene);
    else {
      ctx.fillStyle = '#FFFFFF';
      ctx.fillRect(0, 0, rect.w, rect.h);
      ctx.strokeStyle = '#D9D9D9';
      ctx.lineWidth = 1;
      ctx.strokeRect(0.5, 0.5, rect.w - 1, rect.h - 1);
    }
    const selected = selection?.id === frame.object.id;
    if (selected && frame.scene && selection.element) drawSelectionMarks(ctx, frame.scene, selection.element);
    if (selected && !chartSheet) {
      ctx.strokeStyle = FRAME_COLOR;
      ctx.lineWidth = 1;
      ctx.setLineDash([]);
      ctx.strokeRect(0.5, 0.5, Math.round(rect.w) - 1, Math.round(rect.h) - 1);
      for (const [, hx, hy] of handlesOf({ x: 0, y: 0, w: rect.w, h: rect.h })) {
        ctx.beginPath();
        ctx.arc(hx, hy, 4, 0, 2 * Math.PI);
        ctx.fillStyle = '#FFFFFF';
        ctx.fill();
        ctx.stroke();
      }
    }
    ctx.restore();
  }
}

/** The frames as published: the kind (bars by direction), and the series and point counts of their data. */
export function drawnCharts(frames: ChartFrame[], dataOf: (object: ChartFrame['object']) => ChartData | undefined): DrawnChart[] {
  return frames.map(({ object, rect, scene }) => ({
    id: object.id,
    rect,
    kind: object.chart.kind.type === 'bar' ? object.chart.kind.direction : object.chart.kind.type,
    series: object.chart.series.length,
    points: dataOf(object)?.series.map((s) => s.values.length) ?? [],
    scene,
  }));
}
