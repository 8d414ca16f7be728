// The looks of table cells: built-in styles derived from a colour index and a row group of their
// family, custom styles from their elements, and the preview colours of the style galleries.
import { applyTint, DEFAULT_THEME, resolveColor } from '../grid/colors';
import type { Look } from '../grid/cellPaint';
import type { Borders, DxfStyle } from '../client/protocolRecords';

export interface TableColumnRecord {
  id?: number;
  name: string;
  totals?: { kind: string; function?: string; text?: string; formula?: string } | null;
  calculatedFormula?: string;
}

export interface TableLookOptions {
  firstColumn: boolean;
  lastColumn: boolean;
  bandedRows: boolean;
  bandedColumns: boolean;
}

/** A table as the sheet information lists it. */
export interface TableRecord {
  id: number;
  name: string;
  r0: number;
  c0: number;
  r1: number;
  c1: number;
  headerRow: boolean;
  totalsRow?: boolean;
  columns: TableColumnRecord[];
  style: string;
  look: TableLookOptions;
  autoFilter?: { r0: number; c0: number; r1: number; c1: number; columns?: { col: number; filter: unknown }[] } | null;
}

export const ELEMENT_TYPES = [
  'wholeTable',
  'firstColumnStripe',
  'secondColumnStripe',
  'firstRowStripe',
  'secondRowStripe',
  'lastColumn',
  'firstColumn',
  'headerRow',
  'totalRow',
] as const;
export type ElementType = (typeof ELEMENT_TYPES)[number];

export interface StyleElement {
  type: ElementType;
  dxf?: DxfStyle;
  size?: number;
}

export interface CustomTableStyle {
  name: string;
  elements: StyleElement[];
}

export interface TableStyles {
  custom?: CustomTableStyle[];
  defaultStyle?: string;
}

export const DEFAULT_TABLE_STYLE = 'TableStyleMedium2';

export type Family = 'Light' | 'Medium' | 'Dark';
export const FAMILY_SIZES: Record<Family, number> = { Light: 21, Medium: 28, Dark: 11 };

export interface BuiltInStyle {
  headerFill: string | null;
  headerColor: string;
  line: string;
  inner: string | null;
  vertical: string | null;
  band: string;
  bodyFill: string | null;
  bodyColor: string;
  totalsFill: string | null;
  totalsLine: string;
  edgeFill: string | null;
}

const BLACK = '#000000';
const WHITE = '#FFFFFF';
const ACCENTS = [DEFAULT_THEME.accent1, DEFAULT_THEME.accent2, DEFAULT_THEME.accent3, DEFAULT_THEME.accent4, DEFAULT_THEME.accent5, DEFAULT_THEME.accent6];

/** The colour of a palette index: 0 black, 1–6 the default theme's accents. */
export function indexColor(index: number): string {
  return index === 0 ? BLACK : `#${ACCENTS[index - 1]}`;
}

/** A tint of a palette index; index 0 tints the grey 808080. */
export function indexTint(index: number, tint: number): string {
  return `#${applyTint(index === 0 ? '808080' : ACCENTS[index - 1], tint)}`;
}

/** The family and number of a built-in name (the number clamped into its family), or null. */
export function parseBuiltInName(name: string, prefix = 'TableStyle'): { family: Family; number: number } | null {
  const match = new RegExp(`^${prefix}(Light|Medium|Dark)(\\d+)$`).exec(name);
  if (!match) return null;
  const family = match[1] as Family;
  return { family, number: Math.min(FAMILY_SIZES[family], Math.max(1, Number(match[2]))) };
}

export function builtInStyle(family: Family, number: number): BuiltInStyle {
  const a = (number - 1) % 7;
  const g = Math.floor((number - 1) / 7);
  const color = indexColor(a);
  const T = (t: number) => indexTint(a, t);
  const s: BuiltInStyle = {
    headerFill: null,
    headerColor: BLACK,
    line: color,
    inner: null,
    vertical: null,
    band: T(0.8),
    bodyFill: null,
    bodyColor: BLACK,
    totalsFill: null,
    totalsLine: color,
    edgeFill: null,
  };
  const change = (changes: Partial<BuiltInStyle>) => Object.assign(s, changes);
  if (family === 'Light') {
    if (g === 0) change({ headerColor: a === 0 ? BLACK : `#${applyTint(color.slice(1), -0.25)}` });
    else if (g === 1) change({ headerFill: color, headerColor: WHITE, band: WHITE, inner: color });
    else change({ inner: T(0.4), vertical: T(0.4) });
  } else if (family === 'Medium') {
    if (g === 0) change({ headerFill: color, headerColor: WHITE, inner: T(0.4), band: T(0.8) });
    else if (g === 1)
      change({ headerFill: color, headerColor: WHITE, line: WHITE, inner: WHITE, vertical: WHITE, bodyFill: T(0.8), band: T(0.6), totalsFill: color, totalsLine: WHITE });
    else if (g === 2) change({ headerFill: BLACK, headerColor: WHITE, inner: T(0.6), band: T(0.8), edgeFill: T(0.6) });
    else change({ headerFill: T(0.6), headerColor: BLACK, inner: T(0.4), vertical: T(0.4), bodyFill: T(0.8), band: T(0.6) });
  } else if (g === 0) {
    const dark = a === 0 ? '#404040' : T(-0.5);
    change({ headerFill: BLACK, headerColor: WHITE, line: WHITE, bodyFill: a === 0 ? '#737373' : T(-0.25), bodyColor: WHITE, band: dark, totalsFill: dark, edgeFill: dark, totalsLine: WHITE });
  } else {
    const u = [0, 1, 3, 5][number - 8];
    change({ headerFill: BLACK, headerColor: WHITE, bodyFill: indexTint(u, 0.6), band: indexTint(u, 0.4), totalsFill: indexTint(u, 0.4), line: BLACK });
  }
  return s;
}

/** The rows of a table's data part. */
export function dataRows(table: TableRecord): { first: number; last: number } {
  return { first: table.r0 + (table.headerRow ? 1 : 0), last: table.r1 - (table.totalsRow ? 1 : 0) };
}

function builtInLook(s: BuiltInStyle, table: TableRecord, row: number, col: number): Look {
  const { first, last } = dataRows(table);
  if (table.headerRow && row === table.r0) {
    return { ...(s.headerFill ? { fill: s.headerFill } : { top: s.line }), color: s.headerColor, bold: true, bottom: s.line };
  }
  const bodyColor = s.bodyColor !== BLACK ? { color: s.bodyColor } : {};
  if (table.totalsRow && row === table.r1) {
    return { bold: true, top: s.totalsLine, bottom: s.line, ...(s.totalsFill ? { fill: s.totalsFill } : {}), ...bodyColor };
  }
  const look: Look = { ...bodyColor };
  if (s.bodyFill) look.fill = s.bodyFill;
  const { look: options } = table;
  if (options.bandedRows) {
    if ((row - first) % 2 === 0) look.fill = s.band;
  } else if (options.bandedColumns && (col - table.c0) % 2 === 0) look.fill = s.band;
  if ((options.firstColumn && col === table.c0) || (options.lastColumn && col === table.c1)) {
    if (s.edgeFill) look.fill = s.edgeFill;
    look.bold = true;
  }
  if (row < last && s.inner) look.bottom = s.inner;
  if (row === last && !table.totalsRow) look.bottom = s.line;
  if (row === first && !table.headerRow) look.top = s.line;
  if (col < table.c1 && s.vertical) look.right = s.vertical;
  return look;
}

/** The stripe a line falls in and the run of lines of that stripe, from the first data line. */
function stripeRun(index: number, sizes: [number, number], lastIndex: number): { second: boolean; from: number; to: number } {
  const cycle = sizes[0] + sizes[1];
  const at = index % cycle;
  const start = index - at;
  const second = at >= sizes[0];
  const from = second ? start + sizes[0] : start;
  const to = Math.min(lastIndex, from + (second ? sizes[1] : sizes[0]) - 1);
  return { second, from, to };
}

function stripeSize(style: CustomTableStyle, type: ElementType): number {
  return Math.max(1, style.elements.find((e) => e.type === type)?.size ?? 1);
}

function customLook(style: CustomTableStyle, table: TableRecord, row: number, col: number, theme?: Record<string, string>): Look | null {
  const { first, last } = dataRows(table);
  const isData = row >= first && row <= last;
  const regions: Partial<Record<ElementType, { r0: number; c0: number; r1: number; c1: number } | null>> = {
    wholeTable: table,
    headerRow: table.headerRow && row === table.r0 ? { r0: row, c0: table.c0, r1: row, c1: table.c1 } : null,
    totalRow: table.totalsRow && row === table.r1 ? { r0: row, c0: table.c0, r1: row, c1: table.c1 } : null,
    firstColumn: table.look.firstColumn && col === table.c0 ? { r0: table.r0, c0: col, r1: table.r1, c1: col } : null,
    lastColumn: table.look.lastColumn && col === table.c1 ? { r0: table.r0, c0: col, r1: table.r1, c1: col } : null,
  };
  if (table.look.bandedRows && isData) {
    const run = stripeRun(row - first, [stripeSize(style, 'firstRowStripe'), stripeSize(style, 'secondRowStripe')], last - first);
    regions[run.second ? 'secondRowStripe' : 'firstRowStripe'] = { r0: first + run.from, c0: table.c0, r1: first + run.to, c1: table.c1 };
  }
  if (table.look.bandedColumns && isData) {
    const run = stripeRun(col - table.c0, [stripeSize(style, 'firstColumnStripe'), stripeSize(style, 'secondColumnStripe')], table.c1 - table.c0);
    regions[run.second ? 'secondColumnStripe' : 'firstColumnStripe'] = { r0: first, c0: table.c0 + run.from, r1: last, c1: table.c0 + run.to };
  }
  let look: Look | null = null;
  for (const type of ELEMENT_TYPES) {
    const element = style.elements.find((e) => e.type === type);
    const region = regions[type];
    if (!element?.dxf || !region) continue;
    const dxf = element.dxf;
    look ??= {};
    const fill = resolveColor(dxf.fill, null, theme);
    if (fill) look.fill = fill;
    const font = resolveColor(dxf.fontColor, null, theme);
    if (font) look.color = font;
    if (dxf.bold !== undefined && dxf.bold !== null) look.bold = dxf.bold;
    const edge = (side: keyof Borders, on: boolean) => {
      const border = dxf.borders?.[side];
      if (on && border && border.style !== 'none') look![side as 'top'] = resolveColor(border.color, BLACK, theme);
    };
    edge('top', row === region.r0);
    edge('bottom', row === region.r1);
    edge('left', col === region.c0);
    edge('right', col === region.c1);
  }
  return look;
}

export function findCustomStyle(styles: TableStyles | undefined, name: string): CustomTableStyle | undefined {
  const lower = name.toLowerCase();
  return styles?.custom?.find((s) => s.name.toLowerCase() === lower);
}

/**
 * The look of one cell of a table under the table's style, or null: custom names win over
 * built-in ones, and a name that is neither has no look.
 */
export function tableCellLook(table: TableRecord, row: number, col: number, styles?: TableStyles, theme?: Record<string, string>): Look | null {
  if (row < table.r0 || row > table.r1 || col < table.c0 || col > table.c1) return null;
  const custom = findCustomStyle(styles, table.style);
  if (custom) return customLook(custom, table, row, col, theme);
  const builtIn = parseBuiltInName(table.style);
  return builtIn ? builtInLook(builtInStyleOf(builtIn.family, builtIn.number), table, row, col) : null;
}

const builtInMemo = new Map<string, BuiltInStyle>();
function builtInStyleOf(family: Family, number: number): BuiltInStyle {
  const key = `${family}${number}`;
  let style = builtInMemo.get(key);
  if (!style) builtInMemo.set(key, (style = builtInStyle(family, number)));
  return style;
}

export interface StylePreview {
  header: string;
  headerText: string;
  rows: [string, string];
  line: string;
}

export function stylePreview(name: string, styles?: TableStyles): StylePreview {
  const custom = findCustomStyle(styles, name);
  if (custom) {
    const dxf = (type: ElementType) => custom.elements.find((e) => e.type === type)?.dxf;
    const whole = resolveColor(dxf('wholeTable')?.fill, null);
    const header = resolveColor(dxf('headerRow')?.fill, null) ?? whole ?? WHITE;
    const stripe = (type: ElementType) => resolveColor(dxf(type)?.fill, null) ?? whole ?? WHITE;
    const line = dxf('wholeTable')?.borders?.bottom?.color ?? dxf('headerRow')?.borders?.bottom?.color;
    return {
      header,
      headerText: resolveColor(dxf('headerRow')?.fontColor, BLACK),
      rows: [stripe('firstRowStripe'), stripe('secondRowStripe')],
      line: resolveColor(line, '#BFBFBF'),
    };
  }
  const builtIn = parseBuiltInName(name);
  if (!builtIn) return { header: WHITE, headerText: BLACK, rows: [WHITE, WHITE], line: '#BFBFBF' };
  const s = builtInStyleOf(builtIn.family, builtIn.number);
  return { header: s.headerFill ?? WHITE, headerText: s.headerColor, rows: [s.band, s.bodyFill ?? WHITE], line: s.line };
}

/** Built-in table and pivot style names, with their exact capitalisation and a number without leading zero. */
export function isReservedStyleName(name: string): boolean {
  return /^(Table|Pivot)Style(Light|Medium|Dark)[1-9]\d*$/.test(name);
}

/** The base name, a blank and the first number from 1 that no custom style takes. */
export function freeStyleName(base: string, styles?: TableStyles): string {
  for (let n = 1; ; n++) {
    const name = `${base} ${n}`;
    if (!findCustomStyle(styles, name)) return name;
  }
}
