// Which chart element lies under a point, its bounds, and its selection frames and handles.
import { type Box, type ChartElement, type Hit, type HitShape, type Scene, elementKey, extent, r2 } from './scene';

const TURN = 2 * Math.PI;

function distanceToSegment(px: number, py: number, x0: number, y0: number, x1: number, y1: number): number {
  const dx = x1 - x0;
  const dy = y1 - y0;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((px - x0) * dx + (py - y0) * dy) / length));
  return Math.hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

export function shapeContains(shape: HitShape, x: number, y: number): boolean {
  switch (shape.kind) {
    case 'rect':
      return x >= shape.x && x <= shape.x + shape.w && y >= shape.y && y <= shape.y + shape.h;
    case 'circle':
      return Math.hypot(x - shape.cx, y - shape.cy) <= shape.r;
    case 'polygon': {
      const p = shape.points;
      let inside = false;
      for (let i = 0, j = p.length - 2; i < p.length; j = i, i += 2) {
        const [xi, yi, xj, yj] = [p[i], p[i + 1], p[j], p[j + 1]];
        if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
      }
      return inside;
    }
    case 'polyline': {
      const p = shape.points;
      const half = shape.width / 2;
      if (p.length === 2) return Math.hypot(x - p[0], y - p[1]) <= half;
      for (let i = 0; i + 3 < p.length; i += 2) if (distanceToSegment(x, y, p[i], p[i + 1], p[i + 2], p[i + 3]) <= half) return true;
      return false;
    }
    case 'points':
      for (let k = 0; k < shape.xs.length; k++) if (pointContains(shape, k, x, y)) return true;
      return false;
    case 'sector': {
      const d = Math.hypot(x - shape.cx, y - shape.cy);
      if (d < shape.r0 || d > shape.r1) return false;
      let angle = Math.atan2(x - shape.cx, -(y - shape.cy));
      while (angle < shape.a0) angle += TURN;
      while (angle >= shape.a0 + TURN) angle -= TURN;
      return angle <= shape.a1;
    }
  }
}

type Points = Extract<HitShape, { kind: 'points' }>;
const pointContains = (shape: Points, k: number, x: number, y: number) => Math.hypot(x - shape.xs[k], y - shape.ys[k]) <= shape.r;

const CELL = 32;
/**
 * Hits by the 32-pixel cells their shapes reach, as pairs of hit and part numbers: a polyline by
 * the cells of each segment, a points hit by those of each point, anything else whole (part −1).
 */
interface HitIndex {
  cells: Map<number, number[]>;
}
const indexes = new WeakMap<Scene, HitIndex>();
const cellKey = (cx: number, cy: number) => cx * 65536 + cy;

function indexOf(scene: Scene): HitIndex {
  let index = indexes.get(scene);
  if (index) return index;
  const cells = new Map<number, number[]>();
  const add = (box: Box, hit: number, segment: number) => {
    for (let cx = Math.floor(box.x / CELL); cx <= Math.floor((box.x + box.w) / CELL); cx++)
      for (let cy = Math.floor(box.y / CELL); cy <= Math.floor((box.y + box.h) / CELL); cy++) {
        const key = cellKey(cx, cy);
        let list = cells.get(key);
        if (!list) cells.set(key, (list = []));
        list.push(hit, segment);
      }
  };
  scene.hits.forEach(({ shape }, hit) => {
    if (shape.kind === 'points') {
      for (let k = 0; k < shape.xs.length; k++) add({ x: shape.xs[k] - shape.r, y: shape.ys[k] - shape.r, w: 2 * shape.r, h: 2 * shape.r }, hit, k);
    } else if (shape.kind === 'polyline' && shape.points.length > 2) {
      const half = shape.width / 2;
      for (let i = 0; i + 3 < shape.points.length; i += 2) {
        const [x0, y0, x1, y1] = [shape.points[i], shape.points[i + 1], shape.points[i + 2], shape.points[i + 3]];
        add({ x: Math.min(x0, x1) - half, y: Math.min(y0, y1) - half, w: Math.abs(x1 - x0) + 2 * half, h: Math.abs(y1 - y0) + 2 * half }, hit, i);
      }
    } else {
      const box = shapeBox(shape);
      const pad = shape.kind === 'polyline' ? shape.width / 2 : 0;
      add({ x: box.x - pad, y: box.y - pad, w: box.w + 2 * pad, h: box.h + 2 * pad }, hit, -1);
    }
  });
  index = { cells };
  indexes.set(scene, index);
  return index;
}

/** The element under the point: hits registered later win, and of one points hit the later point. */
export function hitElement(scene: Scene, x: number, y: number): ChartElement | null {
  const candidates = indexOf(scene).cells.get(cellKey(Math.floor(x / CELL), Math.floor(y / CELL)));
  if (!candidates) return null;
  let best = -1;
  let part = -1;
  // The pairs stand in the order of hits and parts, so the last one inside wins.
  for (let j = 0; j < candidates.length; j += 2) {
    const hit = candidates[j];
    const segment = candidates[j + 1];
    if (hit < best) continue;
    const shape = scene.hits[hit].shape;
    let inside: boolean;
    if (segment >= 0 && shape.kind === 'polyline') inside = distanceToSegment(x, y, shape.points[segment], shape.points[segment + 1], shape.points[segment + 2], shape.points[segment + 3]) <= shape.width / 2;
    else if (segment >= 0 && shape.kind === 'points') inside = pointContains(shape, segment, x, y);
    else inside = shapeContains(shape, x, y);
    if (inside) [best, part] = [hit, segment];
  }
  if (best < 0) return null;
  const { el, shape } = scene.hits[best];
  return shape.kind === 'points' && el.type === 'series' ? { ...el, point: shape.index[part] } : el;
}

function shapeBox(shape: HitShape): Box {
  switch (shape.kind) {
    case 'rect':
      return { x: shape.x, y: shape.y, w: shape.w, h: shape.h };
    case 'circle':
      return { x: shape.cx - shape.r, y: shape.cy - shape.r, w: 2 * shape.r, h: 2 * shape.r };
    case 'sector':
      return { x: shape.cx - shape.r1, y: shape.cy - shape.r1, w: 2 * shape.r1, h: 2 * shape.r1 };
    case 'points': {
      const xs = extent(shape.xs) ?? { min: 0, max: 0 };
      const ys = extent(shape.ys) ?? { min: 0, max: 0 };
      return { x: xs.min - shape.r, y: ys.min - shape.r, w: xs.max - xs.min + 2 * shape.r, h: ys.max - ys.min + 2 * shape.r };
    }
    default: {
      const xs = extent(shape.points.filter((_, k) => k % 2 === 0)) ?? { min: 0, max: 0 };
      const ys = extent(shape.points.filter((_, k) => k % 2 === 1)) ?? { min: 0, max: 0 };
      return { x: xs.min, y: ys.min, w: xs.max - xs.min, h: ys.max - ys.min };
    }
  }
}

/** Whether a hit belongs to the element: a whole series takes in the hits of its points. */
function belongs(hit: ChartElement, el: ChartElement): boolean {
  if (elementKey(hit) === elementKey(el)) return true;
  return el.type === 'series' && el.point === undefined && hit.type === 'series' && hit.series === el.series;
}

/** Where a points hit holds the one point an element names; −1 when it does not. */
function pointIn(hit: Hit, el: ChartElement): number {
  if (hit.shape.kind !== 'points' || el.type !== 'series' || el.point === undefined || hit.el.type !== 'series' || hit.el.series !== el.series) return -1;
  return hit.shape.index.indexOf(el.point);
}

export function elementBounds(scene: Scene, el: ChartElement): Box | null {
  const boxes = scene.hits.flatMap((h): Box[] => {
    if (belongs(h.el, el)) return [shapeBox(h.shape)];
    const k = pointIn(h, el);
    if (k < 0 || h.shape.kind !== 'points') return [];
    const { xs, ys, r } = h.shape;
    return [{ x: xs[k] - r, y: ys[k] - r, w: 2 * r, h: 2 * r }];
  });
  if (boxes.length === 0) return null;
  const x = Math.min(...boxes.map((b) => b.x));
  const y = Math.min(...boxes.map((b) => b.y));
  return { x: r2(x), y: r2(y), w: r2(Math.max(...boxes.map((b) => b.x + b.w)) - x), h: r2(Math.max(...boxes.map((b) => b.y + b.h)) - y) };
}

export interface SelectionMarks {
  frames: Box[];
  handles: [number, number][];
}

export function selectionMarks(scene: Scene, el: ChartElement): SelectionMarks {
  if (el.type === 'chartArea') return { frames: [], handles: [] };
  const handles: [number, number][] = [];
  if (el.type === 'series' || el.type === 'trendline') {
    const hits = scene.hits.filter((h) => belongs(h.el, el));
    const pointHits = el.type === 'series' && hits.some((h) => h.shape.kind === 'points' || (h.el.type === 'series' && h.el.point !== undefined && h.shape.kind !== 'polyline'));
    for (const hit of scene.hits) {
      const k = pointIn(hit, el);
      if (k >= 0 && hit.shape.kind === 'points') handles.push([hit.shape.xs[k], hit.shape.ys[k]]);
    }
    for (const { shape } of hits) {
      if (shape.kind === 'points') for (let k = 0; k < shape.xs.length; k++) handles.push([shape.xs[k], shape.ys[k]]);
      else if (shape.kind === 'rect') handles.push([shape.x, shape.y], [shape.x + shape.w, shape.y], [shape.x, shape.y + shape.h], [shape.x + shape.w, shape.y + shape.h]);
      else if (shape.kind === 'circle') handles.push([shape.cx, shape.cy]);
      else if (shape.kind === 'sector') {
        const mid = (shape.a0 + shape.a1) / 2;
        for (const r of [shape.r1, (shape.r0 + shape.r1) / 2]) handles.push([shape.cx + r * Math.sin(mid), shape.cy - r * Math.cos(mid)]);
      } else if (shape.kind === 'polyline' && !pointHits) {
        const count = shape.points.length / 2;
        const k = Math.max(1, Math.floor(count / 20));
        for (let v = 0; v < count; v += k) handles.push([shape.points[2 * v], shape.points[2 * v + 1]]);
      }
    }
  }
  if (handles.length) return { frames: [], handles };
  const box = elementBounds(scene, el);
  if (!box) return { frames: [], handles: [] };
  return { frames: [box], handles: [[box.x, box.y], [box.x + box.w, box.y], [box.x, box.y + box.h], [box.x + box.w, box.y + box.h]] };
}

export function drawSelectionMarks(ctx: CanvasRenderingContext2D, scene: Scene, el: ChartElement, colour = '#217346'): void {
  const { frames, handles } = selectionMarks(scene, el);
  ctx.save();
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  for (const f of frames) ctx.strokeRect(Math.round(f.x) + 0.5, Math.round(f.y) + 0.5, Math.round(f.w), Math.round(f.h));
  ctx.fillStyle = '#FFFFFF';
  for (const [x, y] of handles) {
    const hx = Math.round(x - 2.5) + 0.5;
    const hy = Math.round(y - 2.5) + 0.5;
    ctx.fillRect(hx, hy, 5, 5);
    ctx.strokeRect(hx, hy, 5, 5);
  }
  ctx.restore();
}
