// Print settings and the cutting of a sheet into pages, shared by printing and the page-break preview.
import type { KeptElement, KeptPageSetup } from '../client/protocolRecords';
import { paperSize, type HeaderFooterSections, type Orientation, type PaperName } from './output';

export type PrintWhat = 'active' | 'workbook' | 'selection';
export type MarginPreset = 'normal' | 'narrow' | 'wide';
export type ScaleMode = 'actual' | 'fitSheet' | 'fitColumns' | 'fitRows' | 'custom';
export type CommentsMode = 'none' | 'atEnd' | 'asDisplayed';

export interface PrintSettings {
  what: PrintWhat;
  range: string;
  orientation: Orientation;
  paper: PaperName;
  margins: MarginPreset;
  scale: ScaleMode;
  percent: number;
  gridlines: boolean;
  headings: boolean;
  repeatRows: number;
  header: HeaderFooterSections;
  footer: HeaderFooterSections;
  comments: CommentsMode;
}

export const MAX_REPEAT_ROWS = 50;
export const MIN_PERCENT = 10;
export const MAX_PERCENT = 400;
export const HEADING_WIDTH = 40;
export const HEADING_HEIGHT = 20;

export const DEFAULT_PRINT_SETTINGS: PrintSettings = {
  what: 'active',
  range: '',
  orientation: 'portrait',
  paper: 'A4',
  margins: 'normal',
  scale: 'actual',
  percent: 100,
  gridlines: false,
  headings: false,
  repeatRows: 0,
  header: { left: '', center: '', right: '' },
  footer: { left: '', center: '', right: '' },
  comments: 'none',
};

export interface Margins {
  top: number;
  right: number;
  bottom: number;
  left: number;
  header: number;
  footer: number;
}

export const MARGINS: Record<MarginPreset, Margins> = {
  normal: { top: 0.75, right: 0.7, bottom: 0.75, left: 0.7, header: 0.3, footer: 0.3 },
  narrow: { top: 0.75, right: 0.25, bottom: 0.75, left: 0.25, header: 0.3, footer: 0.3 },
  wide: { top: 1, right: 1, bottom: 1, left: 1, header: 0.5, footer: 0.5 },
};

export function printableArea(settings: Pick<PrintSettings, 'paper' | 'orientation' | 'margins'>): { width: number; height: number } {
  const size = paperSize(settings.paper, settings.orientation);
  const margins = MARGINS[settings.margins];
  return { width: (size.widthIn - margins.left - margins.right) * 96, height: (size.heightIn - margins.top - margins.bottom) * 96 };
}

export function printScale(settings: Pick<PrintSettings, 'scale' | 'percent'>, contentW: number, contentH: number, areaW: number, areaH: number): number {
  const sx = contentW > 0 ? areaW / contentW : 1;
  const sy = contentH > 0 ? areaH / contentH : 1;
  let scale = 1;
  if (settings.scale === 'custom') scale = settings.percent / 100;
  else if (settings.scale === 'fitSheet') scale = Math.min(1, sx, sy);
  else if (settings.scale === 'fitColumns') scale = Math.min(1, sx);
  else if (settings.scale === 'fitRows') scale = Math.min(1, sy);
  return Math.min(4, Math.max(0.1, scale));
}

export type Span = [number, number];

export interface PageBlock {
  rows: Span;
  cols: Span;
  /** Top rows repeated on this page (their end when they start at row 0), 0 when none. */
  repeat: number;
  titleRows?: Span;
  titleCols?: Span;
}

export interface PageLayout {
  scale: number;
  pages: PageBlock[];
}

export interface Breaks {
  rows?: number[];
  cols?: number[];
}

export interface Titles {
  rows?: Span;
  cols?: Span;
}

const sum = (sizes: ArrayLike<number>, from = 0, to = sizes.length) => {
  let total = 0;
  for (let i = from; i < to; i++) total += sizes[i];
  return total;
};

function clampSpan(span: Span | undefined, count: number): Span | undefined {
  if (!span) return undefined;
  const start = Math.max(0, span[0]);
  const end = Math.min(count, span[1]);
  return end > start ? [start, end] : undefined;
}

/** Cuts one axis into blocks; a title block repeats on a block that starts after it when it leaves room. */
function cutAxis(sizes: ArrayLike<number>, room: number, breaks: ReadonlySet<number>, title: Span | undefined): { span: Span; titled: boolean }[] {
  if (sizes.length === 0) return [{ span: [0, 0], titled: false }];
  const titleSize = title ? sum(sizes, title[0], title[1]) : 0;
  const repeats = (start: number) => !!title && start >= title[1] && titleSize < room;
  const blocks: { span: Span; titled: boolean }[] = [];
  let start = 0;
  let used = 0;
  let titled = false;
  for (let i = 0; i < sizes.length; i++) {
    if (i === start) {
      titled = repeats(start);
      used = sizes[i];
      continue;
    }
    const limit = room - (titled ? titleSize : 0) + 0.01;
    if (breaks.has(i) || used + sizes[i] > limit) {
      blocks.push({ span: [start, i], titled });
      start = i;
      titled = repeats(start);
      used = sizes[i];
      continue;
    }
    used += sizes[i];
  }
  blocks.push({ span: [start, sizes.length], titled });
  return blocks;
}

export function paginate(
  colWidths: ArrayLike<number>,
  rowHeights: ArrayLike<number>,
  settings: Pick<PrintSettings, 'scale' | 'percent' | 'headings' | 'repeatRows'>,
  area: { width: number; height: number },
  breaks: Breaks = {},
  titles: Titles = {},
): PageLayout {
  const headW = settings.headings ? HEADING_WIDTH : 0;
  const headH = settings.headings ? HEADING_HEIGHT : 0;
  const contentW = sum(colWidths) + headW;
  const contentH = sum(rowHeights) + headH;
  const scale = printScale(settings, contentW + 2, contentH + 2, area.width, area.height);
  const roomW = area.width / scale - headW - 2;
  const roomH = area.height / scale - headH - 2;
  const repeat = Math.min(MAX_REPEAT_ROWS, Math.max(0, Math.floor(settings.repeatRows)));
  const titleRows = clampSpan(repeat > 0 ? [0, repeat] : titles.rows, rowHeights.length);
  const titleCols = clampSpan(titles.cols, colWidths.length);
  const colBlocks = cutAxis(colWidths, roomW, new Set(breaks.cols ?? []), titleCols);
  const rowBlocks = cutAxis(rowHeights, roomH, new Set(breaks.rows ?? []), titleRows);
  const pages: PageBlock[] = [];
  for (const colBlock of colBlocks) {
    for (const rowBlock of rowBlocks) {
      const page: PageBlock = { rows: rowBlock.span, cols: colBlock.span, repeat: 0 };
      if (rowBlock.titled && titleRows) {
        if (titleRows[0] === 0) page.repeat = titleRows[1];
        else page.titleRows = titleRows;
      }
      if (colBlock.titled && titleCols) page.titleCols = titleCols;
      pages.push(page);
    }
  }
  return { scale, pages };
}

/** Settings read from storage or a form: anything out of range falls back or is clamped. */
export function normalizeSettings(raw: Partial<PrintSettings>): PrintSettings {
  const pick = <T extends string>(value: unknown, allowed: readonly T[], fallback: T): T => (allowed.includes(value as T) ? (value as T) : fallback);
  const section = (value: unknown): HeaderFooterSections => {
    const record = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
    const text = (key: string) => (typeof record[key] === 'string' ? (record[key] as string) : '');
    return { left: text('left'), center: text('center'), right: text('right') };
  };
  const d = DEFAULT_PRINT_SETTINGS;
  const percent = Number.isFinite(raw.percent) ? Math.round(raw.percent as number) : d.percent;
  const repeatRows = Number.isFinite(raw.repeatRows) ? Math.floor(raw.repeatRows as number) : 0;
  return {
    what: pick(raw.what, ['active', 'workbook', 'selection'], d.what),
    range: typeof raw.range === 'string' ? raw.range : '',
    orientation: pick(raw.orientation, ['portrait', 'landscape'], d.orientation),
    paper: pick(raw.paper, ['A4', 'Letter', 'Legal', 'A3'], d.paper),
    margins: pick(raw.margins, ['normal', 'narrow', 'wide'], d.margins),
    scale: pick(raw.scale, ['actual', 'fitSheet', 'fitColumns', 'fitRows', 'custom'], d.scale),
    percent: Math.min(MAX_PERCENT, Math.max(MIN_PERCENT, percent)),
    gridlines: raw.gridlines === true,
    headings: raw.headings === true,
    repeatRows: Math.min(MAX_REPEAT_ROWS, Math.max(0, repeatRows)),
    header: section(raw.header),
    footer: section(raw.footer),
    comments: pick(raw.comments, ['none', 'atEnd', 'asDisplayed'], d.comments),
  };
}


const PAPER_CODES: Record<string, PaperName> = { '1': 'Letter', '5': 'Legal', '8': 'A3', '9': 'A4' };

/**
 * The panel's settings started from the page setup a file kept, where the panel has the option:
 * orientation, paper, margins that are one of its presets, fitting to pages wide and tall, a scale,
 * gridlines and headings. What the panel cannot show keeps the base setting.
 */
export function settingsFromKeptSetup(kept: KeptPageSetup | undefined, base: PrintSettings = DEFAULT_PRINT_SETTINGS): PrintSettings {
  if (!kept) return base;
  const attrs = (element: KeptElement | undefined) => new Map(element?.attributes ?? []);
  const flag = (value: string | undefined) => value === '1' || value === 'true';
  const setup = attrs(kept.pageSetup);
  const next: PrintSettings = { ...base };
  const orientation = setup.get('orientation');
  if (orientation === 'landscape' || orientation === 'portrait') next.orientation = orientation;
  // A file's paper is Letter unless its page setup names another.
  const paper = kept.pageSetup && PAPER_CODES[setup.get('paperSize') ?? '1'];
  if (paper) next.paper = paper;
  const scale = Number(setup.get('scale'));
  if (setup.has('scale') && Number.isFinite(scale) && scale !== 100) {
    next.scale = 'custom';
    next.percent = scale;
  }
  if (flag(attrs(kept.pageSetUpPr).get('fitToPage'))) {
    const pages = (key: string) => Number(setup.get(key) ?? '1');
    const wide = pages('fitToWidth');
    const tall = pages('fitToHeight');
    const fit = wide === 1 && tall === 1 ? 'fitSheet' : wide === 1 && tall === 0 ? 'fitColumns' : wide === 0 && tall === 1 ? 'fitRows' : null;
    if (fit) next.scale = fit;
  }
  const margins = attrs(kept.pageMargins);
  if (margins.size > 0) {
    const keys = ['top', 'right', 'bottom', 'left', 'header', 'footer'] as const;
    const preset = (Object.keys(MARGINS) as MarginPreset[]).find((name) => keys.every((key) => Number(margins.get(key)) === MARGINS[name][key]));
    if (preset) next.margins = preset;
  }
  const options = attrs(kept.printOptions);
  if (options.has('gridLines')) next.gridlines = flag(options.get('gridLines'));
  if (options.has('headings')) next.headings = flag(options.get('headings'));
  return normalizeSettings(next);
}
