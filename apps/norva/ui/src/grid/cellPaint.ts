import type { RowRecords } from '../store/rowRecords';
import type { Borders, BorderSide, CellDisplay, CellStyle, CfDisplay, Color, ColView, Rect, ThemeColors } from '../client/protocolRecords';
import { COL_COUNT, LAST_COL } from '../store/types';
import { resolveColor } from './colors';
import type { AxisGeometry } from './geometry';
import { fitNumberText, hashRun, type Measure } from './numberFit';
import type { Viewport } from './panes';

export type { Measure } from './numberFit';

export interface Look {
  top?: string;
  bottom?: string;
  left?: string;
  right?: string;
  fill?: string;
  bold?: boolean;
  color?: string;
  shift?: number;
}

/** What the builder needs of a sheet: the cache of the active sheet and its geometry. */
export interface PaintSheet {
  colGeom: AxisGeometry;
  rowGeom: AxisGeometry;
  cells: Map<number, Map<number, CellDisplay>>;
  rows: Pick<RowRecords, 'get'>;
  cols: Map<number, ColView>;
  merges: Rect[];
  cf: Map<number, CfDisplay>;
  tableLook?: (row: number, col: number) => Look | null;
  pivotLook?: (cell: CellDisplay, row: number, col: number) => Look | null;
  followed?: (row: number, col: number) => boolean;
  showFormulas?: boolean;
  theme?: ThemeColors;
}

export type HAlign = 'left' | 'center' | 'right';
export type VAlign = 'top' | 'middle' | 'bottom';
export type UnderlineKind = 'single' | 'double' | 'singleAccounting' | 'doubleAccounting';

export type CellOp =
  | { op: 'fill'; x: number; y: number; w: number; h: number; color: string }
  | { op: 'pattern'; x: number; y: number; w: number; h: number; pattern: string; fg: string; bg: string }
  | {
      op: 'bar';
      row: number;
      col: number;
      x: number;
      y: number;
      w: number;
      h: number;
      color: string;
      fade?: 'left' | 'right';
      border?: string;
      axisX?: number;
      axisColor?: string;
    }
  | { op: 'gridlines'; xs: number[]; ys: number[]; width: number; height: number }
  | { op: 'line'; x1: number; y1: number; x2: number; y2: number; color: string; width: number; dash: number[] }
  | { op: 'icon'; row: number; col: number; x: number; y: number; size: number; set: string; index: number }
  | TextOp;

export interface TextOp {
  op: 'text';
  row: number;
  col: number;
  x: number;
  y: number;
  w: number;
  h: number;
  align: HAlign;
  valign: VAlign;
  font: string;
  color: string;
  underline: boolean;
  underlineKind?: UnderlineKind;
  strike: boolean;
  text: string;
  clipX: number;
  clipW: number;
  lines?: string[];
  lineHeight?: number;
  rotation?: number;
}

export const TEXT_INSET = 3;
export const INDENT_PX = 9;
export const OVERFLOW_COLUMNS = 32;
export const ICON_BOX = 16;
export const GRIDLINE_COLOR = '#e1e3e6';
export const DEFAULT_TEXT_COLOR = '#000000';
export const DEFAULT_BAR_COLOR = '#638EC6';

const EMPTY_STYLE: CellStyle = {};

export const estimateMeasure: Measure = (text, font) => text.length * fontPixelSize(font) * 0.55;

export function fontPixelSize(font: string): number {
  const match = /(\d+(?:\.\d+)?)px/.exec(font);
  return match ? Number(match[1]) : 14.67;
}

export function fontLineHeight(font: string): number {
  return Math.round(fontPixelSize(font) * 1.364);
}

export function cellFont(style: CellStyle): string {
  const font = style.font ?? {};
  const px = (((font.size ?? 1100) / 100) * 96) / 72;
  let family = 'Calibri';
  if (font.font?.kind === 'named') family = font.font.value;
  else if (font.font?.kind === 'theme') family = font.font.value.startsWith('major') ? 'Cambria' : 'Calibri';
  return `${font.italic ? 'italic ' : ''}${font.bold ? 'bold ' : ''}${px.toFixed(2)}px "${family}", Carlito, Arial, sans-serif`;
}

export function cellHorizontalAlign(style: CellStyle, kind: string): HAlign {
  switch (style.alignment?.horizontal) {
    case 'left':
    case 'fill':
    case 'justify':
      return 'left';
    case 'center':
      return 'center';
    case 'right':
      return 'right';
    default:
      if (kind === 'number') return 'right';
      if (kind === 'bool' || kind === 'error') return 'center';
      return 'left';
  }
}

export function cellVerticalAlign(style: CellStyle): VAlign {
  const vertical = style.alignment?.vertical;
  if (vertical === 'top') return 'top';
  if (vertical === 'center') return 'middle';
  return 'bottom';
}

function borderWidth(style: string): number {
  if (style === 'medium') return 2;
  if (style === 'thick' || style === 'double') return 3;
  return 1;
}

function borderDash(style: string): number[] {
  if (style === 'dashed') return [4, 2];
  if (style === 'dotted') return [1, 2];
  if (style === 'hair') return [1, 1];
  return [];
}

/** The style a cell is drawn with: its own, changed by conditional formats and by a table or pivot look. */
export function effectiveStyle(base: CellStyle, cf: CfDisplay | undefined, look: Look | null): CellStyle {
  if (!cf && !look) return base;
  const style: CellStyle = { ...base, font: { ...base.font }, borders: { ...base.borders } };
  const dxf = cf?.dxf;
  if (dxf) {
    if (dxf.fontColor) style.font!.color = dxf.fontColor;
    if (dxf.bold !== undefined) style.font!.bold = dxf.bold;
    if (dxf.italic !== undefined) style.font!.italic = dxf.italic;
    if (dxf.underline !== undefined) style.font!.underline = dxf.underline ? 'single' : 'none';
    if (dxf.strike !== undefined) style.font!.strike = dxf.strike;
    if (dxf.fill) style.fill = { kind: 'solid', color: dxf.fill };
    for (const side of ['left', 'right', 'top', 'bottom'] as const) {
      const border = dxf.borders?.[side];
      if (border) style.borders![side] = border;
    }
    if (dxf.numberFormat !== undefined) style.numberFormat = dxf.numberFormat;
  }
  if (cf?.color && !dxf?.fill) style.fill = { kind: 'solid', color: cf.color };
  if (look) {
    if (look.fill && style.fill?.kind !== 'solid') style.fill = { kind: 'solid', color: { kind: 'rgb', value: look.fill.replace('#', '') } };
    if (look.bold) style.font!.bold = true;
    if (look.color && !style.font!.color) style.font!.color = { kind: 'rgb', value: look.color.replace('#', '') };
  }
  return style;
}

interface FontData {
  font: string;
  color: string;
  themeColor: Color | null | undefined;
  underline: boolean;
  underlineKind?: UnderlineKind;
  strike: boolean;
}

function fontData(style: CellStyle, theme: ThemeColors | undefined): FontData {
  const font = style.font ?? {};
  const underline = !!font.underline && font.underline !== 'none';
  let underlineKind: UnderlineKind | undefined;
  if (underline) {
    const double = font.underline === 'double';
    underlineKind = style.underlineAccounting ? (double ? 'doubleAccounting' : 'singleAccounting') : double ? 'double' : 'single';
  }
  return {
    font: cellFont(style),
    color: resolveColor(font.color, DEFAULT_TEXT_COLOR, theme),
    themeColor: font.color,
    underline,
    underlineKind,
    strike: !!font.strike,
  };
}

function hasAnyFill(style: CellStyle, cf: CfDisplay | undefined): boolean {
  return style.fill?.kind === 'solid' || style.fill?.kind === 'pattern' || !!cf?.color || !!cf?.dxf?.fill;
}

function isGeneral(style: CellStyle): boolean {
  const format = style.numberFormat;
  return format === undefined || format === null || format === '' || format.toLowerCase() === 'general';
}

function spaces(text: string): string {
  return text.replace(/\r\n|\r|\n/g, ' ');
}

/** Cuts text into lines: at line breaks, then word by word within the width; long words are split. */
export function wrapLines(text: string, width: number, font: string, measure: Measure): string[] {
  const limit = Math.max(1, width);
  const lines: string[] = [];
  for (const paragraph of text.split(/\r\n|\r|\n/)) {
    let line = '';
    for (const word of paragraph.split(' ')) {
      const candidate = line === '' ? word : `${line} ${word}`;
      if (measure(candidate, font) <= limit) {
        line = candidate;
        continue;
      }
      if (line !== '') lines.push(line);
      let rest = word;
      while (rest.length > 1 && measure(rest, font) > limit) {
        let cut = 1;
        while (cut < rest.length && measure(rest.slice(0, cut + 1), font) <= limit) cut++;
        lines.push(rest.slice(0, cut));
        rest = rest.slice(cut);
      }
      line = rest;
    }
    lines.push(line);
  }
  return lines;
}

export function buildCellOps(
  viewport: Viewport,
  sheet: PaintSheet,
  styles: CellStyle[],
  measure: Measure = estimateMeasure,
  background = '#ffffff',
): CellOp[] {
  const { colGeom, rowGeom } = sheet;
  const [r0, r1] = rowGeom.visibleRange(viewport.scrollY, viewport.height);
  const [c0, c1] = colGeom.visibleRange(viewport.scrollX, viewport.width);
  const colLeft = (c: number) => colGeom.offset(c) - viewport.scrollX;
  const edges: number[] = [];
  for (let c = c0; c <= c1 + 1; c++) edges.push(colLeft(c));
  const xOf = (c: number) => (c >= c0 && c <= c1 + 1 ? edges[c - c0] : colLeft(c));

  const fills: CellOp[] = [];
  const bars: CellOp[] = [];
  const gaps: CellOp[] = [];
  const lines: CellOp[] = [];
  const icons: CellOp[] = [];
  const texts: TextOp[] = [];

  const visibleMerges = sheet.merges.filter((m) => m.r1 >= r0 && m.r0 <= r1 && m.c1 >= c0 && m.c0 <= c1);
  const blockingMerges = sheet.merges.filter(
    (m) => m.r1 >= r0 && m.r0 <= r1 && m.c1 >= c0 - OVERFLOW_COLUMNS && m.c0 <= c1 + OVERFLOW_COLUMNS,
  );
  const coveredBy = (list: Rect[], row: number, col: number) =>
    list.some((m) => row >= m.r0 && row <= m.r1 && col >= m.c0 && col <= m.c1);

  const styleOf = (id: number) => styles[id] ?? styles[0] ?? EMPTY_STYLE;
  const styleIdAt = (row: number, col: number, cell: CellDisplay | undefined) =>
    cell ? cell.style : (sheet.rows.get(row)?.style ?? sheet.cols.get(col)?.style ?? 0);
  const lookAt = (row: number, col: number, cell: CellDisplay | undefined): Look | null => {
    if (cell?.pivot && sheet.pivotLook) return sheet.pivotLook(cell, row, col);
    return sheet.tableLook?.(row, col) ?? null;
  };
  const fontCache = new Map<number, FontData>();
  const fontFor = (id: number, style: CellStyle, plain: boolean): FontData => {
    if (!plain) return fontData(style, sheet.theme);
    let data = fontCache.get(id);
    if (!data) {
      data = fontData(style, sheet.theme);
      fontCache.set(id, data);
    }
    return data;
  };
  const styleAt = (row: number, col: number) => {
    const cell = sheet.cells.get(row)?.get(col);
    const id = styleIdAt(row, col, cell);
    const cf = sheet.cf.get(row * COL_COUNT + col);
    const look = lookAt(row, col, cell);
    return { cell, id, cf, look, style: effectiveStyle(styleOf(id), cf, look) };
  };
  const hasFillAt = (row: number, col: number) => {
    const at = styleAt(row, col);
    return hasAnyFill(at.style, at.cf);
  };

  const addSide = (side: BorderSide | null | undefined, x1: number, y1: number, x2: number, y2: number) => {
    if (!side) return;
    lines.push({
      op: 'line',
      x1,
      y1,
      x2,
      y2,
      color: resolveColor(side.color, '#000000', sheet.theme),
      width: borderWidth(side.style),
      dash: borderDash(side.style),
    });
  };
  const addBorders = (borders: Borders | undefined, x: number, y: number, w: number, h: number) => {
    if (!borders) return;
    addSide(borders.top, x, y, x + w, y);
    addSide(borders.bottom, x, y + h, x + w, y + h);
    addSide(borders.left, x, y, x, y + h);
    addSide(borders.right, x + w, y, x + w, y + h);
    addSide(borders.diagonalUp, x, y + h, x + w, y);
    addSide(borders.diagonalDown, x, y, x + w, y + h);
  };
  const addCfVisuals = (cf: CfDisplay | undefined, row: number, col: number, x: number, y: number, w: number, h: number) => {
    if (!cf) return false;
    const bar = cf.bar;
    if (bar && h > 4) {
      const usable = Math.max(0, w - 4);
      const from = Math.min(1, Math.max(0, bar.from));
      const to = Math.min(1, Math.max(from, bar.to));
      const hasAxis = bar.axis !== undefined && bar.axis !== null;
      const width = (to - from) * usable;
      if (width > 0 || hasAxis) {
        const op: CellOp & { op: 'bar' } = {
          op: 'bar',
          row,
          col,
          x: x + 2 + from * usable,
          y: y + 2,
          w: width,
          h: h - 5,
          color: resolveColor(bar.color ?? null, DEFAULT_BAR_COLOR, sheet.theme),
        };
        if (bar.gradient) {
          const endsAtAxis = hasAxis && Math.abs(to - bar.axis!) < 1e-9 && from < to;
          op.fade = endsAtAxis || (!hasAxis && from > 0 && to >= 1) ? 'left' : 'right';
        }
        if (bar.border) op.border = resolveColor(bar.border, DEFAULT_BAR_COLOR, sheet.theme);
        if (hasAxis) {
          op.axisX = x + 2 + bar.axis! * usable;
          op.axisColor = resolveColor(bar.axisColor ?? null, '#000000', sheet.theme);
        }
        bars.push(op);
      }
    }
    if (cf.icon !== undefined && cf.iconSet) {
      const size = Math.min(ICON_BOX, h - 2);
      if (size > 4) {
        icons.push({ op: 'icon', row, col, x: x + 2, y: y + (h - size) / 2, size, set: cf.iconSet, index: cf.icon });
        return true;
      }
    }
    return false;
  };

  const shownText = (cell: CellDisplay, cf: CfDisplay | undefined): { text: string; narrow: boolean } => {
    if (sheet.showFormulas) return { text: cell.spilled ? '' : cell.input, narrow: false };
    if (cf?.display !== undefined && cf.display !== cell.display) return { text: cf.display, narrow: false };
    return { text: cell.display, narrow: !!cell.narrow };
  };

  const rowTop = (r: number) => rowGeom.offset(r) - viewport.scrollY;
  const ys: number[] = [];
  const xs: number[] = [];
  for (let c = c0; c <= c1; c++) if (colGeom.size(c) > 0) xs.push(xOf(c + 1));

  for (let row = r0; row <= r1; row++) {
    const h = rowGeom.size(row);
    if (h === 0) {
      // A filter's hidden stretch is stepped over at once, however many rows it holds.
      row = Math.max(row, rowGeom.firstVisibleFrom(row) - 1);
      continue;
    }
    const y = rowTop(row);
    ys.push(y + h);
    const rowCells = sheet.cells.get(row);
    const iconCols = new Set<number>();

    for (let col = c0; col <= c1; col++) {
      const w = colGeom.size(col);
      if (w === 0 || coveredBy(visibleMerges, row, col)) continue;
      const cell = rowCells?.get(col);
      const id = styleIdAt(row, col, cell);
      const cf = sheet.cf.get(row * COL_COUNT + col);
      const look = lookAt(row, col, cell);
      if (id === 0 && !cell && !cf && !look) continue;
      const style = effectiveStyle(styleOf(id), cf, look);
      const x = xOf(col);
      if (addCfVisuals(cf, row, col, x, y, w, h)) iconCols.add(col);
      if (look) {
        const b = style.borders ?? {};
        const lookLine = (color: string | undefined, has: unknown, x1: number, y1: number, x2: number, y2: number) => {
          if (color && !has) lines.push({ op: 'line', x1, y1, x2, y2, color, width: 1, dash: [] });
        };
        lookLine(look.top, b.top, x, y, x + w, y);
        lookLine(look.bottom, b.bottom, x, y + h, x + w, y + h);
        lookLine(look.left, b.left, x, y, x, y + h);
        lookLine(look.right, b.right, x + w, y, x + w, y + h);
      }
      const fill = fillOp(style, x, y, w, h, null, sheet.theme);
      if (fill) fills.push(fill);
      addBorders(style.borders, x, y, w, h);
    }

    if (!rowCells) continue;
    const rowBlocking = blockingMerges.filter((m) => row >= m.r0 && row <= m.r1);
    const lo = Math.max(0, c0 - OVERFLOW_COLUMNS);
    const hi = Math.min(LAST_COL, c1 + OVERFLOW_COLUMNS);
    const candidates: { cell: CellDisplay; cf: CfDisplay | undefined; text: string; narrow: boolean }[] = [];
    const textCols = new Set<number>();
    for (const [col, cell] of rowCells) {
      if (col < lo || col > hi || coveredBy(rowBlocking, row, col)) continue;
      const cf = sheet.cf.get(row * COL_COUNT + col);
      if (cf?.hideValue) continue;
      const { text, narrow } = shownText(cell, cf);
      if (text === '') continue;
      candidates.push({ cell, cf, text, narrow });
      textCols.add(col);
    }
    const neighbourFree = (col: number) => !textCols.has(col) && !coveredBy(rowBlocking, row, col);

    for (const { cell, cf, text, narrow } of candidates) {
      const col = cell.col;
      const colW = colGeom.size(col);
      if (colW === 0) continue;
      const visible = col >= c0 && col <= c1;
      const look = lookAt(row, col, cell);
      const style = effectiveStyle(styleOf(cell.style), cf, look);
      const plain = !cf && !look;
      const data = fontFor(cell.style, style, plain);
      const formulaText = sheet.showFormulas && cell.input.startsWith('=');
      const kind = formulaText ? 'text' : cell.kind;
      const align = cellHorizontalAlign(style, kind);
      const valign = cellVerticalAlign(style);
      const horizontal = style.alignment?.horizontal;
      const indent = (style.alignment?.indent ?? 0) * INDENT_PX;
      const left = xOf(col);
      const shift = (iconCols.has(col) ? ICON_BOX + 2 : 0) + (look?.shift ?? 0) + (align === 'left' ? indent : 0);
      const boxX = left + shift;
      const boxW = colW - shift - (align === 'right' ? indent : 0);
      if (boxW <= 0) continue;
      const available = boxW - 2 * TEXT_INSET;

      let color = data.color;
      if (cell.color && !cf?.dxf?.fontColor) color = cell.color;
      const theme = data.themeColor;
      if (theme?.kind === 'theme' && theme.value.slot === 'hyperlink' && sheet.followed?.(row, col)) {
        color = resolveColor({ kind: 'theme', value: { slot: 'followedHyperlink', tint: theme.value.tint } }, DEFAULT_TEXT_COLOR, sheet.theme);
      }
      let font = data.font;
      const wrap = !!style.alignment?.wrapText || horizontal === 'justify';
      if (style.alignment?.shrinkToFit && !wrap) {
        const measured = measure(spaces(text), font);
        if (measured > available && measured > 0) {
          const size = Math.max(1, (fontPixelSize(font) * available) / measured);
          font = font.replace(/\d+(?:\.\d+)?px/, `${size.toFixed(2)}px`);
        }
      }
      const op: TextOp = {
        op: 'text',
        row,
        col,
        x: boxX,
        y,
        w: boxW,
        h,
        align,
        valign,
        font,
        color,
        underline: data.underline,
        underlineKind: data.underlineKind,
        strike: data.strike,
        text,
        clipX: left,
        clipW: colW,
      };
      const isNumber = kind === 'number';
      const rotation = style.alignment?.textRotation ?? 0;
      let need = 0;
      if (rotation !== 0) {
        op.text = spaces(text);
        op.rotation = rotation;
        const radians = (rotation * Math.PI) / 180;
        const needed = Math.abs(Math.cos(radians)) * measure(op.text, font) + Math.abs(Math.sin(radians)) * fontLineHeight(font);
        if (!isNumber) need = needed - available;
        else if (!visible) continue;
      } else if (horizontal === 'fill' && !wrap && !cell.fillChar) {
        if (!visible) continue;
        const single = spaces(text);
        const width = measure(single, font);
        const copies = width > 0 ? Math.max(1, Math.floor(available / width)) : 1;
        op.text = single.repeat(copies);
        op.align = 'left';
      } else if (cell.fillChar && cell.fillAt !== undefined && !wrap && !sheet.showFormulas) {
        if (!visible) continue;
        const chars = [...text];
        const before = chars.slice(0, cell.fillAt).join('');
        const after = chars.slice(cell.fillAt).join('');
        const charWidth = measure(cell.fillChar, font);
        const repeat = charWidth > 0 ? Math.max(0, Math.floor((available - measure(before + after, font)) / charWidth)) : 0;
        const filled = before + cell.fillChar.repeat(repeat) + after;
        op.text = isNumber && (narrow || measure(filled, font) > available) ? hashRun(available, font, measure) : filled;
      } else if (wrap) {
        if (!visible) continue;
        op.lines = wrapLines(text, available, font, measure);
        op.lineHeight = fontLineHeight(font);
      } else if (isNumber) {
        if (!visible) continue;
        const single = spaces(text);
        op.text = narrow ? hashRun(available, font, measure) : fitNumberText(single, available, font, measure, isGeneral(style));
      } else {
        op.text = spaces(text);
        need = measure(op.text, font) - available;
      }

      if (need > 0) {
        const overflow = (dir: 1 | -1, amount: number) => {
          let taken = 0;
          let extent = 0;
          for (let k = 1; k <= OVERFLOW_COLUMNS && taken < amount; k++) {
            const neighbour = col + dir * k;
            if (neighbour < 0 || neighbour > LAST_COL || !neighbourFree(neighbour)) break;
            const width = colGeom.size(neighbour);
            taken += width;
            extent += width;
            if (width > 0) {
              const boundary = dir > 0 ? xOf(neighbour) : xOf(neighbour + 1);
              const inner = neighbour - dir;
              if (!hasFillAt(row, inner) && !hasFillAt(row, neighbour)) {
                gaps.push({ op: 'fill', x: Math.round(boundary) - 1, y, w: 1, h: h - 1, color: background });
              }
            }
          }
          return extent;
        };
        if (op.align === 'left') op.clipW += overflow(1, need);
        else if (op.align === 'right') {
          const extent = overflow(-1, need);
          op.clipX -= extent;
          op.clipW += extent;
        } else {
          const rightExtent = overflow(1, need / 2);
          const leftExtent = overflow(-1, need / 2);
          op.clipX -= leftExtent;
          op.clipW += leftExtent + rightExtent;
        }
      }
      if (op.clipX + op.clipW <= 0 || op.clipX >= viewport.width) continue;
      texts.push(op);
    }
  }

  for (const merge of visibleMerges) {
    const x = xOf(merge.c0);
    const w = colGeom.offset(merge.c1 + 1) - colGeom.offset(merge.c0);
    const y = rowTop(merge.r0);
    const h = rowGeom.offset(merge.r1 + 1) - rowGeom.offset(merge.r0);
    const anchor = styleAt(merge.r0, merge.c0);
    gaps.push(fillOp(anchor.style, x, y, w - 1, h - 1, background, sheet.theme)!);
    for (let col = Math.max(c0, merge.c0); col <= Math.min(c1, merge.c1); col++) {
      const cx = xOf(col);
      const cw = colGeom.size(col);
      if (cw === 0) continue;
      addSide(styleAt(merge.r0, col).style.borders?.top, cx, y, cx + cw, y);
      addSide(styleAt(merge.r1, col).style.borders?.bottom, cx, y + h, cx + cw, y + h);
    }
    for (let row = Math.max(r0, merge.r0); row <= Math.min(r1, merge.r1); row++) {
      const ry = rowTop(row);
      const rh = rowGeom.size(row);
      if (rh === 0) continue;
      addSide(styleAt(row, merge.c0).style.borders?.left, x, ry, x, ry + rh);
      addSide(styleAt(row, merge.c1).style.borders?.right, x + w, ry, x + w, ry + rh);
    }
    addCfVisuals(anchor.cf, merge.r0, merge.c0, x, y, w, h);
    const cell = anchor.cell;
    if (!cell || anchor.cf?.hideValue) continue;
    const { text } = shownText(cell, anchor.cf);
    if (text === '' || w <= 0 || h <= 0) continue;
    const style = anchor.style;
    const data = fontData(style, sheet.theme);
    const kind = sheet.showFormulas && cell.input.startsWith('=') ? 'text' : cell.kind;
    const available = w - 2 * TEXT_INSET;
    const op: TextOp = {
      op: 'text',
      row: merge.r0,
      col: merge.c0,
      x,
      y,
      w,
      h,
      align: cellHorizontalAlign(style, kind),
      valign: cellVerticalAlign(style),
      font: data.font,
      color: cell.color && !anchor.cf?.dxf?.fontColor ? cell.color : data.color,
      underline: data.underline,
      underlineKind: data.underlineKind,
      strike: data.strike,
      text: spaces(text),
      clipX: x,
      clipW: w,
    };
    if (style.alignment?.wrapText || style.alignment?.horizontal === 'justify') {
      op.lines = wrapLines(text, available, data.font, measure);
      op.lineHeight = fontLineHeight(data.font);
    } else if (kind === 'number') {
      op.text = fitNumberText(spaces(text), available, data.font, measure, isGeneral(style));
    }
    texts.push(op);
  }

  texts.sort((a, b) => a.row - b.row || a.col - b.col);
  const gridlines: CellOp = { op: 'gridlines', xs, ys, width: viewport.width, height: viewport.height };
  return [...fills, ...bars, gridlines, ...gaps, ...lines, ...icons, ...texts];
}

/** The fill of a cell rectangle; with a background, a cell without a fill is painted with it. */
function fillOp(style: CellStyle, x: number, y: number, w: number, h: number, background: string | null, theme?: ThemeColors): CellOp | null {
  const fill = style.fill;
  if (fill?.kind === 'pattern') {
    return {
      op: 'pattern',
      x,
      y,
      w,
      h,
      pattern: fill.color.pattern,
      fg: resolveColor(fill.color.fg, '#000000', theme),
      bg: resolveColor(fill.color.bg, '#ffffff', theme),
    };
  }
  if (fill?.kind === 'solid') return { op: 'fill', x, y, w, h, color: resolveColor(fill.color, background ?? DEFAULT_TEXT_COLOR, theme) };
  return background === null ? null : { op: 'fill', x, y, w, h, color: background };
}
