// The printed form of a page's cells: cached cells turned into a table model whose styles are CSS
// properties, set on elements one by one.
import type { BorderSide, CellDisplay, CellStyle, CfDisplay, Rect, ThemeColors } from '../client/protocolRecords';
import type { SheetCache } from '../store/blockCache';
import { cellFont, cellHorizontalAlign, DEFAULT_BAR_COLOR, effectiveStyle, estimateMeasure, INDENT_PX, type Look, type Measure } from '../grid/cellPaint';
import { resolveColor } from '../grid/colors';
import { fitNumberText, hashRun } from '../grid/numberFit';
import { patternPixel } from '../grid/painter';

/** A printed region holds at most this many cells (shown rows × shown columns); rows past it are cut off. */
export const PRINT_CELL_LIMIT = 2_000_000;

export type CssProperties = Record<string, string>;

export interface TableCell {
  col: number;
  text: string;
  style: CssProperties;
  rotation?: number;
  overflow?: { width: number; align: 'left' | 'center' | 'right' };
  covered?: boolean;
  span?: { rows: number; cols: number };
  /** A conditional-format icon, drawn before the text. */
  icon?: { set: string; index: number };
  /** The cell holds something, so overflowing text of a neighbour stops at it. */
  filled: boolean;
}

export interface TableRow {
  row: number;
  height: number;
  cells: TableCell[];
}

export interface CellTable {
  cols: { col: number; width: number }[];
  rows: TableRow[];
  width: number;
  height: number;
}

/** A font family name as a CSS string, so no name can end the declaration early. */
export function cssString(text: string): string {
  return `"${text.replace(/[\\"]/g, '\\$&').replace(/[\n\r\f]/g, ' ')}"`;
}

function border(side: BorderSide | null | undefined, theme?: ThemeColors): string | null {
  if (!side || !side.style || side.style === 'none') return null;
  const color = resolveColor(side.color, '#000', theme);
  switch (side.style) {
    case 'medium':
      return `2px solid ${color}`;
    case 'thick':
      return `3px solid ${color}`;
    case 'dashed':
      return `1px dashed ${color}`;
    case 'dotted':
    case 'hair':
      return `1px dotted ${color}`;
    case 'double':
      return `3px double ${color}`;
    default:
      return `1px solid ${color}`;
  }
}

function diagonalHalf(style: string): number {
  if (style === 'medium') return 1;
  if (style === 'thick' || style === 'double') return 1.5;
  return 0.5;
}

/** An 8 × 8 tile of a pattern fill as an SVG data URL: drawn by this program, never from file text. */
function patternImage(pattern: string, fg: string): string {
  let rects = '';
  for (let y = 0; y < 4; y++) for (let x = 0; x < 4; x++) if (patternPixel(pattern, x, y)) rects += `<rect x="${x}" y="${y}" width="1" height="1"/>`;
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4" fill="${fg}" shape-rendering="crispEdges">${rects}</svg>`;
  return `url("data:image/svg+xml;base64,${btoa(svg)}")`;
}

const HEX = /^#[0-9a-fA-F]{3,8}$/;
/** Colours come from the resolver as hex; anything else is not written. */
const safeColor = (color: string | null) => (color && HEX.test(color) ? color : null);

export function cellCss(style: CellStyle, kind: string, theme?: ThemeColors): CssProperties {
  const css: CssProperties = {};
  const font = style.font ?? {};
  let family = 'Calibri';
  if (font.font?.kind === 'named') family = font.font.value;
  else if (font.font?.kind === 'theme') family = font.font.value.startsWith('major') ? 'Cambria' : 'Calibri';
  css['font-family'] = `${cssString(family)}, Carlito, Arial, sans-serif`;
  css['font-size'] = `${Number(((((font.size ?? 1100) / 100) * 96) / 72).toFixed(2))}px`;
  css.color = safeColor(resolveColor(font.color, '#000000', theme)) ?? '#000000';
  const align = cellHorizontalAlign(style, kind);
  css['text-align'] = align;
  const vertical = style.alignment?.vertical;
  css['vertical-align'] = vertical === 'top' ? 'top' : vertical === 'center' ? 'middle' : 'bottom';
  if (font.bold) css['font-weight'] = 'bold';
  if (font.italic) css['font-style'] = 'italic';
  const underline = !!font.underline && font.underline !== 'none';
  const decorations = [underline ? 'underline' : '', font.strike ? 'line-through' : ''].filter(Boolean);
  if (decorations.length) css['text-decoration-line'] = decorations.join(' ');
  if (underline && font.underline === 'double') css['text-decoration-style'] = 'double';
  if (underline && style.underlineAccounting) css['text-underline-offset'] = '0.3em';
  const fill = style.fill;
  if (fill?.kind === 'solid') {
    const color = safeColor(resolveColor(fill.color, null, theme));
    if (color) css['background-color'] = color;
  } else if (fill?.kind === 'pattern') {
    const bg = safeColor(resolveColor(fill.color.bg, '#ffffff', theme)) ?? '#ffffff';
    const fg = safeColor(resolveColor(fill.color.fg, '#000000', theme)) ?? '#000000';
    css['background-color'] = bg;
    css['background-image'] = patternImage(fill.color.pattern, fg);
  }
  const borders = style.borders ?? {};
  for (const side of ['top', 'right', 'bottom', 'left'] as const) {
    const value = border(borders[side], theme);
    if (value) css[`border-${side}`] = value;
  }
  const diagonals: string[] = [];
  for (const [side, direction] of [
    ['diagonalDown', 'to top right'],
    ['diagonalUp', 'to top left'],
  ] as const) {
    const line = borders[side];
    if (!line || !line.style || line.style === 'none') continue;
    const color = safeColor(resolveColor(line.color, '#000', theme)) ?? '#000';
    const half = diagonalHalf(line.style);
    diagonals.push(`linear-gradient(${direction}, transparent calc(50% - ${half}px), ${color} calc(50% - ${half}px), ${color} calc(50% + ${half}px), transparent calc(50% + ${half}px))`);
  }
  if (diagonals.length) css['background-image'] = [...diagonals, css['background-image']].filter(Boolean).join(', ');
  const horizontal = style.alignment?.horizontal;
  if (style.alignment?.wrapText || horizontal === 'justify') {
    css['white-space'] = 'pre-wrap';
    css['overflow-wrap'] = 'anywhere';
  }
  const indent = style.alignment?.indent ?? 0;
  if (indent > 0 && (align === 'left' || align === 'right')) css[`padding-${align}`] = `${INDENT_PX * indent + 3}px`;
  return css;
}

/** Sets properties one at a time: the style engine takes or drops each value, nothing is parsed as text. */
export function applyCss(element: HTMLElement, css: CssProperties): void {
  for (const [name, value] of Object.entries(css)) if (value !== '') element.style.setProperty(name, value);
}

function barStyle(cf: CfDisplay, width: number, theme?: ThemeColors): CssProperties {
  const bar = cf.bar!;
  const color = safeColor(resolveColor(bar.color, DEFAULT_BAR_COLOR, theme)) ?? DEFAULT_BAR_COLOR;
  const inner = Math.max(0, width - 4);
  const length = Math.max(0, bar.to - bar.from) * inner;
  return {
    'background-image': bar.gradient === false ? `linear-gradient(${color}, ${color})` : `linear-gradient(to right, ${color}, #ffffff)`,
    'background-size': `${Number(length.toFixed(2))}px 70%`,
    'background-position': `${Number((2 + bar.from * inner).toFixed(2))}px center`,
    'background-repeat': 'no-repeat',
  };
}

function isGeneral(style: CellStyle): boolean {
  const format = style.numberFormat;
  return !format || format.toLowerCase() === 'general';
}

/** The table and pivot looks of a sheet's cells, as the grid paints them. */
export interface CellLooks {
  table?: (row: number, col: number) => Look | null;
  pivot?: (cell: CellDisplay, row: number, col: number) => Look | null;
}

export interface TableOptions {
  measure?: Measure;
  theme?: ThemeColors;
  looks?: CellLooks;
  /** How many lines of a span the whole printed region shows, when the table holds only a page of it. */
  shown?: { rows(first: number, last: number): number; cols(first: number, last: number): number };
}

/** A look's borders are drawn where the cell has none, and its label shift pads non-numbers. */
function applyLook(css: CssProperties, look: Look, kind: string): void {
  for (const side of ['top', 'right', 'bottom', 'left'] as const) {
    const color = safeColor(look[side] ?? null);
    if (color && !css[`border-${side}`]) css[`border-${side}`] = `1px solid ${color}`;
  }
  if (look.shift && kind !== 'number') css['padding-left'] = `${3 + look.shift}px`;
}

/** The table model of the given shown rows and columns, in their order (a page's title lines first). */
export function cellTable(
  cache: SheetCache,
  styles: readonly CellStyle[],
  shownRows: readonly { row: number; height: number }[],
  cols: readonly { col: number; width: number }[],
  options: TableOptions = {},
): CellTable {
  const measure = options.measure ?? estimateMeasure;
  const { theme, looks } = options;
  const styleOf = (row: number, col: number, cell: CellDisplay | undefined) =>
    styles[cell?.style ?? cache.rows.get(row)?.style ?? cache.cols.get(col)?.style ?? 0] ?? {};

  // Merges: the top-left gets the span over the region's shown lines, the rest of the table's are covered.
  const countIn = (lines: readonly number[]) => (first: number, last: number) => lines.filter((line) => line >= first && line <= last).length;
  const shown = options.shown ?? { rows: countIn(shownRows.map((r) => r.row)), cols: countIn(cols.map((c) => c.col)) };
  const covered = new Set<number>();
  const spans = new Map<number, { merge: Rect; rows: number; cols: number }>();
  for (const merge of cache.merges) {
    const inRows = shownRows.filter((r) => r.row >= merge.r0 && r.row <= merge.r1);
    const inCols = cols.filter((c) => c.col >= merge.c0 && c.col <= merge.c1);
    if (inRows.length === 0 || inCols.length === 0) continue;
    const spanRows = shown.rows(merge.r0, merge.r1);
    const spanCols = shown.cols(merge.c0, merge.c1);
    if (spanRows * spanCols <= 1) continue;
    spans.set(merge.r0 * 16384 + merge.c0, { merge, rows: spanRows, cols: spanCols });
    for (const { row } of inRows) for (const { col } of inCols) if (row !== merge.r0 || col !== merge.c0) covered.add(row * 16384 + col);
  }

  const rows: TableRow[] = shownRows.map(({ row, height }) => {
    const line = cache.cells.get(row);
    const cells: TableCell[] = cols.map(({ col, width }) => {
      const key = row * 16384 + col;
      if (covered.has(key)) return { col, text: '', style: {}, covered: true, filled: true };
      const cell = line?.get(col);
      const cf = cache.cf.get(key);
      let base = styleOf(row, col, cell);
      const span = spans.get(key);
      if (span) {
        // The merge's right and bottom edges come from the cells on those edges.
        const right = styleOf(row, span.merge.c1, line?.get(span.merge.c1)).borders?.right;
        const bottom = styleOf(span.merge.r1, col, cache.cells.get(span.merge.r1)?.get(col)).borders?.bottom;
        base = { ...base, borders: { ...base.borders, right: right ?? null, bottom: bottom ?? null } };
      }
      const look = (cell?.pivot && looks?.pivot ? looks.pivot(cell, row, col) : looks?.table?.(row, col)) ?? null;
      const style = effectiveStyle(base, cf, look);
      const kind = cell?.kind ?? 'empty';
      const css = cellCss(style, kind, theme);
      if (look) applyLook(css, look, kind);
      let text = cell?.display ?? '';
      const wrap = !!style.alignment?.wrapText;
      const font = cellFont(style);
      if (kind === 'number' && !wrap && text !== '' && measure(text, font) > width - 6) {
        text = cell?.narrow ? hashRun(width - 6, font, measure) || '#' : fitNumberText(text, width - 6, font, measure, isGeneral(style));
      }
      const result: TableCell = { col, text, style: css, filled: !!cell && cell.kind !== 'empty' };
      if (span) result.span = { rows: span.rows, cols: span.cols };
      if (cf) {
        if (cf.bar) Object.assign(result.style, barStyle(cf, width, theme));
        if (cf.icon !== undefined && cf.iconSet) result.icon = { set: cf.iconSet, index: cf.icon };
        if (cf.hideValue) result.text = '';
        else if (cf.display !== undefined) result.text = cf.display;
        return result;
      }
      const rotation = style.alignment?.textRotation;
      if (rotation) result.rotation = rotation;
      const horizontal = style.alignment?.horizontal;
      if (kind !== 'number' && text !== '' && !rotation && !wrap && !style.alignment?.shrinkToFit && horizontal !== 'fill' && horizontal !== 'justify' && !span) {
        const needed = measure(text, font) + 6;
        if (needed > width) result.overflow = { width: needed, align: cellHorizontalAlign(style, kind) };
      }
      return result;
    });
    return { row, height, cells };
  });
  return {
    cols: [...cols],
    rows,
    width: cols.reduce((total, c) => total + c.width, 0),
    height: rows.reduce((total, r) => total + r.height, 0),
  };
}
