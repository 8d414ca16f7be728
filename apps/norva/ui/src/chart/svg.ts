// A scene as an SVG document. Every attribute value and text is escaped: font names and colours
// come from files. Written SVG is only ever shown as an image from a data URL.
import { type Box, type Gradient, type Scene, markersPath } from './scene';

export const FONT_LIST = "Calibri, Carlito, 'Liberation Sans', Arial, sans-serif";
const SVG_FONT_LIST = FONT_LIST.replace(/'/g, '');

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
/** JSON with object keys sorted, so that records compare by value. */
export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (value && typeof value === 'object') return `{${Object.keys(value).sort().map((k) => `${JSON.stringify(k)}:${canonicalJson((value as Record<string, unknown>)[k])}`).join(',')}}`;
  return JSON.stringify(value);
}

export const escapeXml = (text: string) => text.replace(/[&<>"']/g, (c) => ESCAPES[c]);

let documentCounter = 0;

const attrs = (pairs: [string, string | number | undefined][]) =>
  pairs.filter(([, v]) => v !== undefined && v !== '').map(([k, v]) => ` ${k}="${escapeXml(String(v))}"`).join('');

const ANCHORS = { left: 'start', center: 'middle', right: 'end' } as const;
const BASELINES = { top: 'hanging', middle: 'central', bottom: 'text-after-edge' } as const;
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export function sceneToSvg(scene: Scene): string {
  const prefix = `c${++documentCounter}`;
  const defs: string[] = [];
  const clips = new Map<string, string>();
  let gradients = 0;
  let shadowId: string | undefined;
  const clipRef = (clip: Box | undefined) => {
    if (!clip) return undefined;
    const key = `${clip.x},${clip.y},${clip.w},${clip.h}`;
    let id = clips.get(key);
    if (!id) {
      id = `${prefix}-clip${clips.size}`;
      clips.set(key, id);
      defs.push(`<clipPath${attrs([['id', id]])}><rect${attrs([['x', clip.x], ['y', clip.y], ['width', Math.max(0, clip.w)], ['height', Math.max(0, clip.h)]])}/></clipPath>`);
    }
    return `url(#${id})`;
  };
  const gradientRef = (g: Gradient) => {
    const id = `${prefix}-grad${gradients++}`;
    const stops = g.stops.map((s) => `<stop${attrs([['offset', clamp01(s.pos)], ['stop-color', s.color]])}/>`).join('');
    if (g.radial) defs.push(`<radialGradient${attrs([['id', id], ['gradientUnits', 'userSpaceOnUse'], ['cx', g.x0], ['cy', g.y0], ['r', g.r]])}>${stops}</radialGradient>`);
    else defs.push(`<linearGradient${attrs([['id', id], ['gradientUnits', 'userSpaceOnUse'], ['x1', g.x0], ['y1', g.y0], ['x2', g.x1], ['y2', g.y1]])}>${stops}</linearGradient>`);
    return `url(#${id})`;
  };
  const shadow = () => {
    if (!shadowId) {
      shadowId = `${prefix}-shadow`;
      defs.push(`<filter${attrs([['id', shadowId], ['x', '-5%'], ['y', '-5%'], ['width', '115%'], ['height', '115%']])}><feDropShadow dx="2" dy="2" stdDeviation="2" flood-opacity="0.4"/></filter>`);
    }
    return `url(#${shadowId})`;
  };
  const stroke = (item: { stroke?: string; lineWidth?: number; dash?: number[] }): [string, string | number | undefined][] =>
    item.stroke ? [['stroke', item.stroke], ['stroke-width', item.lineWidth ?? 1], ['stroke-dasharray', item.dash?.length ? item.dash.join(' ') : undefined]] : [['stroke', 'none']];
  const body: string[] = [];
  for (const item of scene.items) {
    if (item.t === 'rect') {
      const box: [string, number][] = [['x', item.x], ['y', item.y], ['width', Math.max(0, item.w)], ['height', Math.max(0, item.h)]];
      const radius: [string, number | undefined][] = item.radius ? [['rx', item.radius], ['ry', item.radius]] : [];
      const fill = item.gradient ? gradientRef(item.gradient) : (item.fill ?? (item.shadow ? '#FFFFFF' : 'none'));
      const common: [string, string | number | undefined][] = [['filter', item.shadow ? shadow() : undefined]];
      if (item.image) {
        body.push(`<rect${attrs([...box, ...radius, ['fill', fill], ['stroke', 'none'], ...common])}/>`);
        body.push(`<image${attrs([...box, ['href', item.image], ['preserveAspectRatio', 'none']])}/>`);
        body.push(`<rect${attrs([...box, ...radius, ['fill', 'none'], ...stroke(item)])}/>`);
      } else body.push(`<rect${attrs([...box, ...radius, ['fill', fill], ...stroke(item), ...common])}/>`);
    } else if (item.t === 'markers') {
      body.push(`<path${attrs([['d', markersPath(item)], ['fill', item.fill ?? 'none'], ['fill-rule', 'nonzero'], ...stroke(item)])}/>`);
    } else if (item.t === 'path') {
      const fill = item.gradient ? gradientRef(item.gradient) : (item.fill ?? 'none');
      body.push(`<path${attrs([['d', item.d], ['fill', fill], ['fill-rule', item.rule ?? 'evenodd'], ...stroke(item), ['stroke-linejoin', item.join], ['stroke-linecap', item.cap], ['clip-path', clipRef(item.clip)]])}/>`);
    } else {
      const font = item.font ? `${item.font}, ${SVG_FONT_LIST}` : undefined;
      body.push(
        `<text${attrs([
          ['x', item.x],
          ['y', item.y],
          ['font-size', item.size],
          ['font-family', font],
          ['font-weight', item.bold ? 'bold' : undefined],
          ['font-style', item.italic ? 'italic' : undefined],
          ['fill', item.color ?? '#595959'],
          ['text-anchor', ANCHORS[item.align ?? 'left']],
          ['dominant-baseline', BASELINES[item.baseline ?? 'top']],
          ['transform', item.rotate ? `rotate(${item.rotate} ${item.x} ${item.y})` : undefined],
        ])}>${escapeXml(item.text)}</text>`,
      );
    }
  }
  const head = `<svg xmlns="http://www.w3.org/2000/svg"${attrs([['width', scene.width], ['height', scene.height], ['viewBox', `0 0 ${scene.width} ${scene.height}`], ['font-family', SVG_FONT_LIST]])}>`;
  return `${head}${defs.length ? `<defs>${defs.join('')}</defs>` : ''}${body.join('')}</svg>`;
}

/** The data URL an SVG document is shown through, as an image and never as markup. */
export const svgDataUrl = (svg: string) => `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
