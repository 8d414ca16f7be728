// Pointer work on charts over the grid: a press selects a chart (and the element under it), a
// drag moves it or, from a handle of the selected chart, resizes it; the anchor is sent on release.
import type { ChartController } from '../store/charts';
import { type Handle, cursorFor, handleAt, moveRect, resizeRect, type Snap } from './anchors';
import { hitElement } from './hit';
import type { Box } from './scene';

const DRAG_SLOP = 3;

interface Drag {
  id: number;
  start: Box;
  x: number;
  y: number;
  handle: Handle | null;
  moved: boolean;
}

export class ChartPointer {
  private drag: Drag | null = null;

  constructor(private readonly charts: ChartController) {}

  get active(): boolean {
    return this.drag !== null;
  }

  /** A press at a sheet point; true when it was on a chart (or a handle of the selected one). */
  down(sheet: number, x: number, y: number): boolean {
    const selected = this.charts.selection;
    if (selected?.sheet === sheet) {
      const frame = this.charts.frames(sheet).find((f) => f.object.id === selected.id);
      const handle = frame ? handleAt(frame.rect, x, y) : null;
      if (frame && handle) {
        this.drag = { id: frame.object.id, start: frame.rect, x, y, handle, moved: false };
        return true;
      }
    }
    const frame = this.charts.frameAt(sheet, x, y);
    if (!frame) {
      this.charts.deselect();
      return false;
    }
    const element = frame.scene ? hitElement(frame.scene, x - frame.rect.x, y - frame.rect.y) : null;
    this.charts.click(sheet, frame.object.id, element);
    this.drag = { id: frame.object.id, start: frame.rect, x, y, handle: null, moved: false };
    return true;
  }

  /** A double click on a chart selects the part under it (the chart itself for its area) and opens the format pane. */
  doubleClick(sheet: number, x: number, y: number): boolean {
    const frame = this.charts.frameAt(sheet, x, y);
    if (!frame) return false;
    const element = frame.scene ? hitElement(frame.scene, x - frame.rect.x, y - frame.rect.y) : null;
    this.charts.select(sheet, frame.object.id, element?.type === 'chartArea' ? null : element);
    this.charts.openPane();
    return true;
  }

  move(x: number, y: number, snap?: Snap): void {
    const drag = this.drag;
    if (!drag) return;
    const dx = x - drag.x;
    const dy = y - drag.y;
    if (!drag.moved && Math.max(Math.abs(dx), Math.abs(dy)) < DRAG_SLOP) return;
    drag.moved = true;
    const rect = drag.handle ? resizeRect(drag.start, drag.handle, dx, dy, snap) : moveRect(drag.start, dx, dy, snap);
    this.charts.preview(drag.id, rect);
  }

  async up(): Promise<void> {
    const drag = this.drag;
    this.drag = null;
    if (!drag?.moved) return;
    const rect = this.charts.dragPreview?.rect;
    if (rect) await this.charts.setRect(rect);
  }

  /** The cursor over a sheet point: a resize cursor on the selected chart's handles, "move" on charts. */
  cursor(sheet: number, x: number, y: number): string | null {
    const selected = this.charts.selection;
    if (selected?.sheet === sheet) {
      const frame = this.charts.frames(sheet).find((f) => f.object.id === selected.id);
      const handle = frame ? handleAt(frame.rect, x, y) : null;
      if (handle) return cursorFor(handle);
    }
    return this.charts.frameAt(sheet, x, y) ? 'move' : null;
  }
}
