// The object layer of printed pages: pictures, charts, sparklines and shown note boxes, each placed
// in its region's table coordinates. Images only ever arrive as <img> data URLs, built by DOM calls.
import type { AxisGeometry } from '../grid/geometry';
import { noteBox } from '../grid/overlays';
import { iconSvg } from '../grid/painter';
import { resolveColor } from '../grid/colors';
import { anchorToRect } from '../chart/anchors';
import { groupAxis, sparklineShapes, sparkShapesToSvg } from '../chart/sparkline';
import type { ChartObject } from '../store/charts';
import { ACCEPTED_TYPES, anchorRect, CROP_WHOLE, EMU_PER_PX, type Picture } from '../store/pictures';
import type { SparklineView } from '../store/sparklines';
import type { Rect, ThemeColors } from '../client/protocolRecords';

export interface ObjectBox {
  kind: 'picture' | 'chart' | 'sparkline' | 'note';
  x: number;
  y: number;
  w: number;
  h: number;
  /** The image, as a data URL; absent for a note box. */
  src?: string;
  /** A note box's text; a picture's or chart's alternative text. */
  text?: string;
  opacity?: number;
  /** The shown part of a picture, as fractions cut from each side. */
  crop?: { left: number; top: number; right: number; bottom: number };
  outline?: { width: number; color: string };
}

/** A note shown on the sheet: its cell, text and box place in points from the cell's top-right corner. */
export interface ShownNote {
  row: number;
  col: number;
  text: string;
  bounds?: { x: number; y: number; w: number; h: number };
}

export interface SheetObjects {
  pictures: Picture[];
  charts: { object: ChartObject; svg: (w: number, h: number) => Promise<string | null> }[];
  sparklines: SparklineView[];
  notes: ShownNote[];
}

export const svgUrl = (svg: string) => `data:image/svg+xml;base64,${btoa(unescape(encodeURIComponent(svg)))}`;

const MIN_SPARK_CELL = 4;
const BASE64 = /^[A-Za-z0-9+/=\s]*$/;

export interface Geometry {
  cols: AxisGeometry;
  rows: AxisGeometry;
}

/** The boxes of a sheet's objects in sheet pixels; a picture whose data is not an image is left out. */
export async function objectBoxes(objects: SheetObjects, geometry: Geometry, theme?: ThemeColors): Promise<ObjectBox[]> {
  const boxes: ObjectBox[] = [];
  for (const picture of objects.pictures) {
    const { contentType, data } = picture.media ?? { contentType: '', data: '' };
    if (!ACCEPTED_TYPES.includes(contentType) || typeof data !== 'string' || !BASE64.test(data)) continue;
    const rect = anchorRect(picture.anchor, geometry);
    const c = picture.crop ?? {};
    const box: ObjectBox = { kind: 'picture', ...rect, src: `data:${contentType};base64,${data.replace(/\s/g, '')}`, text: picture.descr ?? picture.name ?? '' };
    if (c.left || c.top || c.right || c.bottom) box.crop = { left: (c.left ?? 0) / CROP_WHOLE, top: (c.top ?? 0) / CROP_WHOLE, right: (c.right ?? 0) / CROP_WHOLE, bottom: (c.bottom ?? 0) / CROP_WHOLE };
    if (picture.transparency) box.opacity = Math.max(0, Math.min(1, 1 - picture.transparency / 100));
    if (picture.line) {
      const color = resolveColor(picture.line.color as Parameters<typeof resolveColor>[0], '#000000', theme) ?? '#000000';
      box.outline = { width: Math.max(1, picture.line.width / EMU_PER_PX), color: /^#[0-9a-fA-F]{3,8}$/.test(color) ? color : '#000000' };
    }
    boxes.push(box);
  }
  for (const { object, svg } of objects.charts) {
    const { x, y, w, h } = anchorToRect(object.anchor, geometry.cols, geometry.rows);
    if (w < 1 || h < 1) continue;
    const text = await svg(w, h);
    if (text) boxes.push({ kind: 'chart', x, y, w, h, src: svgUrl(text), text: object.name ?? '' });
  }
  for (const view of objects.sparklines) {
    const axis = groupAxis(view.data, view.group);
    view.group.sparklines.forEach((s, k) => {
      const x = geometry.cols.offset(s.col);
      const y = geometry.rows.offset(s.row);
      const w = geometry.cols.size(s.col);
      const h = geometry.rows.size(s.row);
      if (w < MIN_SPARK_CELL || h < MIN_SPARK_CELL) return;
      const shapes = sparklineShapes(view.group, view.data[k] ?? { values: [] }, { x: 0, y: 0, w, h }, theme, axis);
      boxes.push({ kind: 'sparkline', x, y, w, h, src: svgUrl(sparkShapesToSvg(shapes, w, h)) });
    });
  }
  for (const note of objects.notes) {
    const cell = { x: geometry.cols.offset(note.col), y: geometry.rows.offset(note.row), w: geometry.cols.size(note.col), h: geometry.rows.size(note.row) };
    boxes.push({ kind: 'note', ...noteBox(cell, note.bounds), text: note.text });
  }
  return boxes;
}

/** The cells a box covers, for growing the printed region over it. */
export function boxCells(box: ObjectBox, geometry: Geometry): Rect {
  return {
    r0: geometry.rows.indexAt(box.y),
    c0: geometry.cols.indexAt(box.x),
    r1: geometry.rows.indexAt(Math.max(box.y, box.y + box.h - 1)),
    c1: geometry.cols.indexAt(Math.max(box.x, box.x + box.w - 1)),
  };
}

/** The boxes overlapping a region, moved so that the region's top-left corner is at (dx, dy). */
export function boxesIn(boxes: ObjectBox[], geometry: Geometry, region: Rect, dx: number, dy: number): ObjectBox[] {
  const left = geometry.cols.offset(region.c0);
  const top = geometry.rows.offset(region.r0);
  const right = geometry.cols.offset(region.c1 + 1);
  const bottom = geometry.rows.offset(region.r1 + 1);
  return boxes
    .filter((b) => b.x < right && b.x + b.w > left && b.y < bottom && b.y + b.h > top)
    .map((b) => ({ ...b, x: b.x - left + dx, y: b.y - top + dy }));
}

/** One printed object as elements of the page's document. */
export function objectElement(doc: Document, box: ObjectBox): HTMLElement {
  const frame = doc.createElement('div');
  frame.className = `vl-norva-object vl-norva-${box.kind}`;
  frame.dataset.object = box.kind;
  for (const [name, value] of [
    ['left', box.x],
    ['top', box.y],
    ['width', box.w],
    ['height', box.h],
  ] as const)
    frame.style.setProperty(name, `${Number(value.toFixed(2))}px`);
  if (box.kind === 'note') {
    frame.textContent = box.text ?? '';
    return frame;
  }
  const img = doc.createElement('img');
  img.alt = box.text ?? '';
  img.src = box.src ?? '';
  if (box.crop) {
    const shownW = Math.max(0.01, 1 - box.crop.left - box.crop.right);
    const shownH = Math.max(0.01, 1 - box.crop.top - box.crop.bottom);
    img.style.setProperty('position', 'absolute');
    img.style.setProperty('width', `${Number((box.w / shownW).toFixed(2))}px`);
    img.style.setProperty('height', `${Number((box.h / shownH).toFixed(2))}px`);
    img.style.setProperty('left', `${Number(((-box.crop.left * box.w) / shownW).toFixed(2))}px`);
    img.style.setProperty('top', `${Number(((-box.crop.top * box.h) / shownH).toFixed(2))}px`);
  }
  if (box.opacity !== undefined) img.style.setProperty('opacity', String(box.opacity));
  frame.append(img);
  if (box.outline) {
    const line = doc.createElement('div');
    line.className = 'vl-norva-outline';
    line.style.setProperty('border', `${box.outline.width}px solid ${box.outline.color}`);
    frame.append(line);
  }
  return frame;
}

/** A conditional-format icon as an image element, or null for an unknown icon. */
export function iconElement(doc: Document, set: string, index: number): HTMLImageElement | null {
  const svg = iconSvg(set, index);
  if (!svg) return null;
  const img = doc.createElement('img');
  img.className = 'vl-norva-icon';
  img.alt = '';
  img.src = svgUrl(svg);
  return img;
}
