import { GRIDLINE_COLOR, type CellOp, type TextOp } from './cellPaint';

type Ctx = CanvasRenderingContext2D;

/** Foreground rule of each 4 × 4 pattern tile. */
const PATTERN_RULES: Record<string, (x: number, y: number) => boolean> = {
  darkGray: (x, y) => !(x % 2 === 1 && y % 2 === 1),
  mediumGray: (x, y) => (x + y) % 2 === 0,
  lightGray: (x, y) => x % 2 === 0 && y % 2 === 0,
  gray125: (x, y) => y % 2 === 0 && (x + (y % 4 === 0 ? 0 : 2)) % 4 === 0,
  gray0625: (x, y) => x === 0 && y === 0,
  darkHorizontal: (_x, y) => y < 2,
  darkVertical: (x) => x < 2,
  darkDown: (x, y) => m4(x - y) < 2,
  darkUp: (x, y) => m4(x + y) < 2,
  darkGrid: (x, y) => (Math.floor(x / 2) + Math.floor(y / 2)) % 2 === 0,
  darkTrellis: (x, y) => m4(x + y) < 2 || m4(x - y) < 2,
  lightHorizontal: (_x, y) => y === 0,
  lightVertical: (x) => x === 0,
  lightDown: (x, y) => m4(x - y) === 0,
  lightUp: (x, y) => m4(x + y) === 0,
  lightGrid: (x, y) => x === 0 || y === 0,
  lightTrellis: (x, y) => m4(x + y) === 0 || m4(x - y) === 0,
};

function m4(n: number): number {
  return ((n % 4) + 4) % 4;
}

export function patternPixel(pattern: string, x: number, y: number): boolean {
  return PATTERN_RULES[pattern]?.(x, y) ?? false;
}

const tiles = new Map<string, CanvasPattern | null>();

function patternFor(ctx: Ctx, pattern: string, fg: string, bg: string): CanvasPattern | null {
  const key = `${pattern}|${fg}|${bg}`;
  if (tiles.has(key)) return tiles.get(key)!;
  let result: CanvasPattern | null = null;
  const doc = globalThis.document;
  if (doc) {
    const tile = doc.createElement('canvas');
    tile.width = 4;
    tile.height = 4;
    const tctx = tile.getContext('2d');
    if (tctx) {
      for (let y = 0; y < 4; y++) {
        for (let x = 0; x < 4; x++) {
          tctx.fillStyle = patternPixel(pattern, x, y) ? fg : bg;
          tctx.fillRect(x, y, 1, 1);
        }
      }
      result = ctx.createPattern(tile, 'repeat');
    }
  }
  tiles.set(key, result);
  return result;
}

const ICON_COLORS = {
  red: '#E0393E',
  yellow: '#F5B800',
  green: '#2E9E48',
  grey: '#7F7F7F',
  dark: '#3A3A3A',
  pink: '#F1959B',
  ratingBlue: '#2F6EB5',
  ratingGrey: '#C9C9C9',
};

const SHAPES: Record<string, string> = {
  up: 'M8 1 L14.5 8 H10.5 V15 H5.5 V8 H1.5 Z',
  down: 'M8 15 L14.5 8 H10.5 V1 H5.5 V8 H1.5 Z',
  right: 'M15 8 L8.5 1.5 V5.5 H1 V10.5 H8.5 V14.5 Z',
  upRight: 'M14.5 1.5 V11 L11.3 7.8 L4.5 14.6 L1.4 11.5 L8.2 4.7 L5 1.5 Z',
  downRight: 'M14.5 14.5 H5 L8.2 11.3 L1.4 4.5 L4.5 1.4 L11.3 8.2 L14.5 5 Z',
  circle: 'M8 1.5 A6.5 6.5 0 1 1 7.99 1.5 Z',
  triangle: 'M8 1.5 L15 14.5 H1 Z',
  diamond: 'M8 1 L15 8 L8 15 L1 8 Z',
  pole: 'M3 1 H4.6 V15 H3 Z',
  flag: 'M4.6 1.5 L14.5 5.2 L4.6 9 Z',
  check: 'M1.5 8.5 L4.2 5.8 L6.8 8.4 L12.6 2.6 L15.3 5.3 L6.8 13.8 Z',
  cross: 'M3.2 1 L8 5.8 L12.8 1 L15 3.2 L10.2 8 L15 12.8 L12.8 15 L8 10.2 L3.2 15 L1 12.8 L5.8 8 L1 3.2 Z',
  exclaim: 'M6.4 1 H9.6 L9 10.2 H7 Z M6.5 11.8 H9.5 V15 H6.5 Z',
  checkSmall: 'M4 8.4 L5.6 6.8 L7 8.2 L10.5 4.7 L12.1 6.3 L7 11.4 Z',
  crossSmall: 'M5.2 4 L8 6.8 L10.8 4 L12 5.2 L9.2 8 L12 10.8 L10.8 12 L8 9.2 L5.2 12 L4 10.8 L6.8 8 L4 5.2 Z',
  exclaimSmall: 'M7 3.2 H9 L8.7 9 H7.3 Z M7 10.4 H9 V12.6 H7 Z',
};

const QUARTERS = ['', 'M8 8 V1.5 A6.5 6.5 0 0 1 14.5 8 Z', 'M8 8 V1.5 A6.5 6.5 0 0 1 8 14.5 Z', 'M8 8 V1.5 A6.5 6.5 0 1 1 1.5 8 Z'];

type Part = { path: string; fill: string; stroke?: string } | { rating: number; of: number };
type Icon = Part[];

const arrow = (shape: string, color: string): Icon => [{ path: SHAPES[shape], fill: color }];
const dot = (color: string, rimmed = false): Icon => [{ path: SHAPES.circle, fill: color, stroke: rimmed ? ICON_COLORS.dark : undefined }];
const flag = (color: string): Icon => [
  { path: SHAPES.pole, fill: '#595959' },
  { path: SHAPES.flag, fill: color },
];
const symbol = (color: string, mark: string): Icon => [
  { path: SHAPES.circle, fill: color },
  { path: SHAPES[mark], fill: '#FFFFFF' },
];
const rating = (bars: number): Icon => [{ rating: bars, of: 4 }];
const quarter = (n: number): Icon =>
  n === 4
    ? [{ path: SHAPES.circle, fill: ICON_COLORS.dark }]
    : [{ path: SHAPES.circle, fill: '#FFFFFF', stroke: ICON_COLORS.dark }, ...(n > 0 ? [{ path: QUARTERS[n], fill: ICON_COLORS.dark }] : [])];

const { red, yellow, green, grey, dark, pink } = ICON_COLORS;

export const ICON_SETS: Record<string, Icon[]> = {
  '3Arrows': [arrow('down', red), arrow('right', yellow), arrow('up', green)],
  '3ArrowsGray': [arrow('down', grey), arrow('right', grey), arrow('up', grey)],
  '3Flags': [flag(red), flag(yellow), flag(green)],
  '3TrafficLights1': [dot(red), dot(yellow), dot(green)],
  '3TrafficLights2': [dot(red, true), dot(yellow, true), dot(green, true)],
  '3Signs': [arrow('diamond', red), arrow('triangle', yellow), dot(green)],
  '3Symbols': [symbol(red, 'crossSmall'), symbol(yellow, 'exclaimSmall'), symbol(green, 'checkSmall')],
  '3Symbols2': [arrow('cross', red), arrow('exclaim', yellow), arrow('check', green)],
  '4Arrows': [arrow('down', red), arrow('downRight', yellow), arrow('upRight', yellow), arrow('up', green)],
  '4ArrowsGray': [arrow('down', grey), arrow('downRight', grey), arrow('upRight', grey), arrow('up', grey)],
  '4RedToBlack': [dot(dark), dot(grey), dot(pink), dot(red)],
  '4Rating': [rating(1), rating(2), rating(3), rating(4)],
  '4TrafficLights': [dot(dark, true), dot(red, true), dot(yellow, true), dot(green, true)],
  '5Arrows': [arrow('down', red), arrow('downRight', yellow), arrow('right', yellow), arrow('upRight', yellow), arrow('up', green)],
  '5ArrowsGray': [arrow('down', grey), arrow('downRight', grey), arrow('right', grey), arrow('upRight', grey), arrow('up', grey)],
  '5Rating': [rating(0), rating(1), rating(2), rating(3), rating(4)],
  '5Quarters': [quarter(0), quarter(1), quarter(2), quarter(3), quarter(4)],
};

/** An icon as a 16 × 16 SVG document, for pages that show cells as HTML; null for an unknown icon. */
export function iconSvg(set: string, index: number): string | null {
  const icon = ICON_SETS[set]?.[index];
  if (!icon) return null;
  let body = '';
  for (const part of icon) {
    if ('rating' in part) {
      for (let r = 0; r < part.of; r++) {
        const height = 3 + (11 * (r + 1)) / part.of;
        const fill = r < part.rating ? ICON_COLORS.ratingBlue : ICON_COLORS.ratingGrey;
        body += `<rect x="${2 + (r * 12) / part.of}" y="${15 - height}" width="${12 / part.of - 1}" height="${height}" fill="${fill}"/>`;
      }
      continue;
    }
    body += `<path d="${part.path}" fill="${part.fill}" fill-rule="evenodd"${part.stroke ? ` stroke="${part.stroke}" stroke-width="1"` : ''}/>`;
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">${body}</svg>`;
}

function drawIcon(ctx: Ctx, op: CellOp & { op: 'icon' }): void {
  const icon = ICON_SETS[op.set]?.[op.index];
  if (!icon || typeof Path2D === 'undefined') return;
  ctx.save();
  ctx.translate(op.x, op.y);
  ctx.scale(op.size / 16, op.size / 16);
  for (const part of icon) {
    if ('rating' in part) {
      for (let r = 0; r < part.of; r++) {
        const height = 3 + (11 * (r + 1)) / part.of;
        ctx.fillStyle = r < part.rating ? ICON_COLORS.ratingBlue : ICON_COLORS.ratingGrey;
        ctx.fillRect(2 + (r * 12) / part.of, 15 - height, 12 / part.of - 1, height);
      }
      continue;
    }
    const path = new Path2D(part.path);
    ctx.fillStyle = part.fill;
    ctx.fill(path, 'evenodd');
    if (part.stroke) {
      ctx.strokeStyle = part.stroke;
      ctx.lineWidth = 16 / op.size;
      ctx.stroke(path);
    }
  }
  ctx.restore();
}

interface TextState {
  font: string;
  fill: string;
}

function drawText(ctx: Ctx, op: TextOp, state: TextState): void {
  if (state.font !== op.font) {
    ctx.font = op.font;
    state.font = op.font;
  }
  if (state.fill !== op.color) {
    ctx.fillStyle = op.color;
    state.fill = op.color;
  }
  const anchorX = op.align === 'left' ? op.x + 3 : op.align === 'right' ? op.x + op.w - 4 : op.x + op.w / 2;
  ctx.textAlign = op.align === 'left' ? 'left' : op.align === 'right' ? 'right' : 'center';
  if (op.lines) {
    const box = op.lineHeight ?? 20;
    const block = box * op.lines.length;
    const top = op.valign === 'top' ? op.y + 1 : op.valign === 'middle' ? op.y + (op.h - block) / 2 : op.y + op.h - block - 1;
    ctx.save();
    ctx.beginPath();
    ctx.rect(op.x, op.y, op.w - 1, op.h - 1);
    ctx.clip();
    ctx.textBaseline = 'middle';
    op.lines.forEach((line, i) => ctx.fillText(line, anchorX, top + box * i + box / 2));
    ctx.restore();
    return;
  }
  if (op.rotation) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(op.clipX, op.y, op.clipW - 1, op.h - 1);
    ctx.clip();
    ctx.textBaseline = 'middle';
    const overflows = op.clipW > op.w + 0.5 && op.align !== 'center';
    let ax = op.x + op.w / 2;
    let ay = op.y + op.h / 2;
    if (overflows) {
      ax = op.align === 'left' ? op.x + 7 : op.x + op.w - 7;
      const bottom = op.rotation > 0 ? op.align === 'left' : op.align !== 'left';
      ay = bottom ? op.y + op.h - 7 : op.y + 7;
    }
    ctx.translate(ax, ay);
    ctx.rotate((-op.rotation * Math.PI) / 180);
    ctx.textAlign = overflows ? (op.align === 'left' ? 'left' : 'right') : 'center';
    ctx.fillText(op.text, 0, 0);
    ctx.restore();
    return;
  }
  const metrics = ctx.measureText(op.text);
  const width = metrics.width;
  let baseline: CanvasTextBaseline = 'bottom';
  let y = op.y + op.h - 3;
  if (op.valign === 'top') {
    baseline = 'top';
    y = op.y + 2;
  } else if (op.valign === 'middle') {
    baseline = 'middle';
    y = op.y + op.h / 2;
  }
  ctx.textBaseline = baseline;
  const clip = width > op.clipW - 6 || op.h < 16;
  if (clip) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(op.clipX, op.y, op.clipW - 1, op.h - 1);
    ctx.clip();
  }
  ctx.fillText(op.text, anchorX, y);
  if (op.underline || op.strike) {
    const ascent = metrics.actualBoundingBoxAscent || 8;
    const reference = baseline === 'top' ? y + ascent : baseline === 'middle' ? y + ascent / 2 : y;
    const span = Math.min(width, op.clipW);
    const inkStart = op.align === 'left' ? anchorX : op.align === 'right' ? anchorX - width : anchorX - width / 2;
    if (op.strike) ctx.fillRect(inkStart, reference - ascent / 2.5, span, 1);
    if (op.underline) {
      const kind = op.underlineKind ?? 'single';
      const accounting = kind === 'singleAccounting' || kind === 'doubleAccounting';
      const double = kind === 'double' || kind === 'doubleAccounting';
      const startX = accounting ? op.x + 2 : inkStart;
      const length = accounting ? Math.max(0, op.w - 5) : span;
      const at = reference + (accounting ? 3 : 1);
      ctx.fillRect(startX, at, length, 1);
      if (double) ctx.fillRect(startX, at + 2, length, 1);
    }
  }
  if (clip) ctx.restore();
}

export function paintOps(ctx: Ctx, ops: CellOp[], background: string | null): void {
  if (background !== null) {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    ctx.restore();
  }
  const state: TextState = { font: '', fill: '' };
  for (const op of ops) {
    switch (op.op) {
      case 'fill':
        ctx.fillStyle = op.color;
        state.fill = op.color;
        ctx.fillRect(op.x, op.y, op.w, op.h);
        break;
      case 'pattern': {
        const pattern = patternFor(ctx, op.pattern, op.fg, op.bg);
        ctx.fillStyle = pattern ?? op.bg;
        state.fill = '';
        ctx.fillRect(op.x, op.y, op.w, op.h);
        break;
      }
      case 'bar': {
        if (op.w > 0) {
          if (op.fade) {
            const gradient =
              op.fade === 'left'
                ? ctx.createLinearGradient(op.x + op.w, 0, op.x, 0)
                : ctx.createLinearGradient(op.x, 0, op.x + op.w, 0);
            gradient.addColorStop(0, op.color);
            gradient.addColorStop(1, '#ffffff');
            ctx.fillStyle = gradient;
          } else ctx.fillStyle = op.color;
          state.fill = '';
          ctx.fillRect(op.x, op.y, op.w, op.h);
          if (op.border) {
            ctx.strokeStyle = op.border;
            ctx.lineWidth = 1;
            ctx.setLineDash([]);
            ctx.strokeRect(Math.round(op.x) + 0.5, Math.round(op.y) + 0.5, Math.round(op.w) - 1, Math.round(op.h) - 1);
          }
        }
        if (op.axisX !== undefined) {
          ctx.strokeStyle = op.axisColor ?? '#000000';
          ctx.lineWidth = 1;
          ctx.setLineDash([1, 1]);
          ctx.beginPath();
          ctx.moveTo(Math.round(op.axisX) + 0.5, op.y - 1);
          ctx.lineTo(Math.round(op.axisX) + 0.5, op.y + op.h + 1);
          ctx.stroke();
          ctx.setLineDash([]);
        }
        break;
      }
      case 'gridlines': {
        ctx.strokeStyle = GRIDLINE_COLOR;
        ctx.lineWidth = 1;
        ctx.setLineDash([]);
        ctx.beginPath();
        for (const x of op.xs) {
          ctx.moveTo(Math.round(x) - 0.5, 0);
          ctx.lineTo(Math.round(x) - 0.5, op.height);
        }
        for (const y of op.ys) {
          ctx.moveTo(0, Math.round(y) - 0.5);
          ctx.lineTo(op.width, Math.round(y) - 0.5);
        }
        ctx.stroke();
        break;
      }
      case 'line':
        ctx.strokeStyle = op.color;
        ctx.lineWidth = op.width;
        ctx.setLineDash(op.dash);
        ctx.beginPath();
        ctx.moveTo(Math.round(op.x1) - 0.5, Math.round(op.y1) - 0.5);
        ctx.lineTo(Math.round(op.x2) - 0.5, Math.round(op.y2) - 0.5);
        ctx.stroke();
        ctx.setLineDash([]);
        break;
      case 'icon':
        drawIcon(ctx, op);
        state.fill = '';
        break;
      case 'text':
        drawText(ctx, op, state);
        break;
    }
  }
}

/** Sizes a canvas's backing store for the device pixel ratio and zoom; answers its context. */
export function prepareCanvas(canvas: HTMLCanvasElement, cssWidth: number, cssHeight: number, zoom = 1): Ctx | null {
  const ratio = (globalThis.devicePixelRatio || 1) * zoom;
  const width = Math.max(1, Math.floor(cssWidth * ratio));
  const height = Math.max(1, Math.floor(cssHeight * ratio));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
  }
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  return ctx;
}

