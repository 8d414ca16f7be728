// The scene under construction: its options, items and hits, and the text helpers every layout uses.
import type { ThemeColors } from '../client/protocolRecords';
import type { Chart, ChartData, TextFormat } from './record';
import { type Box, type ChartElement, type HitShape, type SceneItem, type TextItem, r2, estimateTextWidth, type Hit } from './scene';
import { PX_PER_PT, cssColor, type SeriesModel } from './seriesModel';

export interface SceneOptions {
  format?: (value: number, code: string) => string;
  measure?: (text: string, size: number, bold: boolean) => number;
  labels?: Record<string, string>;
  theme?: ThemeColors;
  thumbnail?: boolean;
  excelScale?: boolean;
  autoRotateLabels?: boolean;
  textColor?: string;
  area?: { fill?: string; border?: string };
}

export const TEXT_COLOR = '#595959';
export const GRID_MAJOR = '#D9D9D9';
export const GRID_MINOR = '#F2F2F2';
export const AXIS_LINE = '#BFBFBF';
export const AREA_BORDER = '#D9D9D9';
export const LEADER_LINE = '#A6A6A6';
export const TEXT_PX = 12;
export const TITLE_PX = 14 * PX_PER_PT;
export const AXIS_TITLE_PX = 10 * PX_PER_PT;
export const TICK = 4;
export const lineHeight = (size: number) => size * 1.2;

const ENGLISH: Record<string, string> = {
  'norva.chart.chartTitle': 'Chart Title',
  'norva.chart.axisTitle': 'Axis Title',
  'norva.chart.unsupported': 'This chart type ({kind}) cannot be displayed',
  'norva.chart.trend.linearName': 'Linear ({name})',
  'norva.chart.trend.exponentialName': 'Expon. ({name})',
  'norva.chart.trend.logarithmicName': 'Log. ({name})',
  'norva.chart.trend.powerName': 'Power ({name})',
  'norva.chart.trend.polynomialName': 'Poly. ({name})',
  'norva.chart.trend.movingAverageName': '{period} per. Mov. Avg. ({name})',
};

/** A plain formatter for when the page has none: General, fixed decimals and percentages. */
export function plainFormat(value: number, code: string): string {
  const percent = code.includes('%');
  const v = percent ? value * 100 : value;
  const decimals = /0\.(0+)/.exec(code)?.[1].length;
  let text: string;
  if (decimals !== undefined) text = v.toFixed(decimals);
  else if (code !== 'General' && /0/.test(code)) text = v.toFixed(0);
  else text = String(Number(v.toPrecision(10)));
  if (/#,##0/.test(code)) {
    const [whole, frac] = text.split('.');
    text = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',') + (frac !== undefined ? `.${frac}` : '');
  }
  return percent ? `${text}%` : text;
}

export interface TextStyle {
  size: number;
  bold: boolean;
  italic: boolean;
  color: string;
  font?: string;
}

export class Builder {
  readonly items: SceneItem[] = [];
  readonly hits: Hit[] = [];
  readonly thumbnail: boolean;
  readonly textColor: string;
  series: SeriesModel[] = [];

  constructor(
    readonly chart: Chart,
    readonly data: ChartData,
    readonly width: number,
    readonly height: number,
    readonly opts: SceneOptions,
  ) {
    this.thumbnail = !!opts.thumbnail;
    this.textColor = opts.textColor ?? TEXT_COLOR;
  }

  label(key: string, fill: Record<string, string | number> = {}): string {
    const template = this.opts.labels?.[key] ?? ENGLISH[key] ?? key;
    return template.replace(/\{(\w+)\}/g, (whole, name: string) => (name in fill ? String(fill[name]) : whole));
  }

  format(value: number, code: string | undefined): string {
    const c = code ?? 'General';
    return (this.opts.format ?? plainFormat)(value, c);
  }

  measure(text: string, size: number, bold = false): number {
    return this.opts.measure ? this.opts.measure(text, size, bold) : estimateTextWidth(text, size, bold);
  }

  color(c: Parameters<typeof cssColor>[0], fallback: string): string {
    return cssColor(c, fallback, this.opts.theme);
  }

  /** A text style from a record's text format over the chart's, over the defaults. */
  style(own: TextFormat | undefined, size: number, bold = false): TextStyle {
    const base = this.chart.textFormat;
    const pick = <K extends keyof TextFormat>(k: K) => own?.[k] ?? base?.[k];
    const pt = pick('size');
    const colour = pick('color');
    return {
      size: pt !== undefined ? pt * PX_PER_PT : size,
      bold: pick('bold') ?? bold,
      italic: pick('italic') ?? false,
      color: colour ? this.color(colour, this.textColor) : this.textColor,
      font: pick('font'),
    };
  }

  text(x: number, y: number, text: string, style: TextStyle, extra: Partial<TextItem> = {}): TextItem {
    const item: TextItem = { t: 'text', x: r2(x), y: r2(y), text, size: style.size, ...extra };
    if (style.color !== TEXT_COLOR) item.color = style.color;
    if (style.bold) item.bold = true;
    if (style.italic) item.italic = true;
    if (style.font) item.font = style.font;
    this.items.push(item);
    return item;
  }

  /** Registers a hit and answers its shape, coordinates rounded. */
  hit(el: ChartElement, shape: HitShape): void {
    this.hits.push({ el, shape });
  }

  hitRect(el: ChartElement, box: Box): void {
    this.hit(el, { kind: 'rect', x: r2(box.x), y: r2(box.y), w: r2(box.w), h: r2(box.h) });
  }

  /** The box a text covers at its position, alignment and baseline (not rotated). */
  textBox(x: number, y: number, text: string, style: TextStyle, align: 'left' | 'center' | 'right', baseline: 'top' | 'middle' | 'bottom'): Box {
    const w = this.measure(text, style.size, style.bold);
    const h = lineHeight(style.size);
    const left = align === 'left' ? x : align === 'center' ? x - w / 2 : x - w;
    const top = baseline === 'top' ? y : baseline === 'middle' ? y - h / 2 : y - h;
    return { x: left, y: top, w, h };
  }
}
