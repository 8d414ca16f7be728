// Pictures for the assistant: scaled and encoded within the providers' limits, charts painted to
// pictures, and a chart's data as the text the model reads its exact values from.
import { paintScene } from '../chart/paint';
import type { ChartData } from '../chart/record';
import type { Scene } from '../chart/scene';
import type { Picture } from './engine';
import { AiError } from './providers';

export const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp'];
export const PICTURE_MAX_SIDE = 1_568;
export const PICTURE_MAX_BYTES = 5 * 1024 * 1024;
export const CHART_DATA_ROWS = 500;

export interface PreparedPicture extends Picture {
  width: number;
  height: number;
}

/** The size a picture is sent at: the aspect kept, the longer side at most 1,568 px, never enlarged. */
export function pictureSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, PICTURE_MAX_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** The decoded size of a base64 text. */
export function base64Bytes(data: string): number {
  const padding = data.endsWith('==') ? 2 : data.endsWith('=') ? 1 : 0;
  return Math.floor((data.length * 3) / 4) - padding;
}

const ENCODINGS: [string, number | undefined][] = [
  ['image/png', undefined],
  ['image/jpeg', 0.85],
  ['image/jpeg', 0.7],
];

/** A decoded image drawn at its sending size and encoded as the first encoding that fits. */
export function preparePicture(image: CanvasImageSource, sourceWidth: number, sourceHeight: number, label: string, doc: Document = document): PreparedPicture {
  if (!(sourceWidth > 0 && sourceHeight > 0)) throw new AiError('imageUnsupported', 'This picture cannot be read (its format is not supported here)');
  const { width, height } = pictureSize(sourceWidth, sourceHeight);
  const canvas = doc.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new AiError('imageUnsupported', 'No canvas to prepare the picture');
  for (const [type, quality] of ENCODINGS) {
    ctx.clearRect(0, 0, width, height);
    if (type === 'image/jpeg') {
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, width, height);
    }
    ctx.drawImage(image, 0, 0, width, height);
    const url = canvas.toDataURL(type, quality);
    const comma = url.indexOf(',');
    const mediaType = url.slice(5, url.indexOf(';'));
    if (!url.startsWith('data:') || comma < 0 || !PICTURE_TYPES.includes(mediaType)) throw new AiError('imageUnsupported', 'The picture could not be prepared');
    const data = url.slice(comma + 1);
    if (base64Bytes(data) <= PICTURE_MAX_BYTES) return { label, mediaType, data, width, height };
  }
  throw new AiError('imageTooLarge', 'The picture is larger than 5 MB even after scaling it down');
}

/** A chart's scene painted on white at a scale, then prepared like any picture. */
export function chartPicture(scene: Scene, width: number, height: number, label: string, scale = 2, doc: Document = document): PreparedPicture {
  const canvas = doc.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new AiError('imageUnsupported', 'No canvas to prepare the picture');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.scale(scale, scale);
  paintScene(ctx, scene);
  return preparePicture(canvas, canvas.width, canvas.height, label, doc);
}

const flat = (text: string) => text.replace(/[\t\r\n]+/g, ' ');
const numberCell = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? String(value) : '');

/** A chart's data as tab-separated text, at most `limit` rows per series or of categories. */
export function chartDataText(data: ChartData, limit = CHART_DATA_ROWS): string {
  if (data.series.length === 0) return '(no data)';
  const lines: string[] = [];
  if (data.title) lines.push(`Title: ${flat(data.title)}`);
  const names = data.series.map((s, i) => flat(s.name || `Series ${i + 1}`));
  if (data.series.some((s) => s.xValues && s.xValues.length > 0)) {
    lines.push(['Series', 'x', 'y'].join('\t'));
    data.series.forEach((s, i) => {
      const count = Math.min(limit, Math.max(s.values.length, s.xValues?.length ?? 0));
      for (let k = 0; k < count; k++) lines.push([names[i], numberCell(s.xValues?.[k]), numberCell(s.values[k])].join('\t'));
    });
    return lines.join('\n');
  }
  const categories = data.series.reduce<string[]>((longest, s) => (s.categories.length > longest.length ? s.categories : longest), []);
  const count = Math.min(limit, Math.max(categories.length, ...data.series.map((s) => s.values.length)));
  lines.push(['Category', ...names].join('\t'));
  for (let k = 0; k < count; k++) lines.push([flat(categories[k] ?? String(k + 1)), ...data.series.map((s) => numberCell(s.values[k]))].join('\t'));
  return lines.join('\n');
}
