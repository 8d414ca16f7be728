// The Format Cells state of a style, the commands between two states, and the Insert and Delete choices.
import type { NorvaCommand } from './types';
import type { BorderSide, CellStyle, Color, FillPattern, Rect } from '../client/protocolRecords';

export const FORMAT_TABS = ['number', 'alignment', 'font', 'border', 'fill', 'protection'] as const;
export const BORDER_EDGES = ['top', 'insideHorizontal', 'bottom', 'diagonalUp', 'left', 'insideVertical', 'right', 'diagonalDown'] as const;
export const UNDERLINES = ['none', 'single', 'double', 'singleAccounting', 'doubleAccounting'] as const;

export type BorderEdge = (typeof BORDER_EDGES)[number];
export type Underline = (typeof UNDERLINES)[number];
export type Edges = Record<BorderEdge, BorderSide | null>;

export interface FormatState {
  numberFormat: string;
  horizontal: string;
  vertical: string;
  indent: number;
  wrapText: boolean;
  shrinkToFit: boolean;
  merge: boolean;
  rotation: number;
  fontFamily: string;
  bold: boolean;
  italic: boolean;
  fontSize: number;
  underline: Underline;
  color: Color | null;
  strike: boolean;
  script: 'superscript' | 'subscript' | 'baseline';
  edges: Edges;
  fill: Color | null;
  pattern: FillPattern | null;
  patternColor: Color | null;
  locked: boolean;
  hidden: boolean;
}

type Font = NonNullable<CellStyle['font']> & { verticalAlign?: string | null };

export function formatStateOf(style: CellStyle, merged: boolean): FormatState {
  const font = (style.font ?? {}) as Font;
  const face = font.font;
  const family = face?.kind === 'named' ? face.value : face?.kind === 'theme' ? (face.value.startsWith('major') ? 'Cambria' : 'Calibri') : 'Calibri';
  const base = font.underline === 'double' ? 'double' : font.underline && font.underline !== 'none' ? 'single' : 'none';
  const underline = (base !== 'none' && style.underlineAccounting ? `${base}Accounting` : base) as Underline;
  const borders = style.borders ?? {};
  const fill = style.fill;
  const script = font.verticalAlign === 'superscript' || font.verticalAlign === 'subscript' ? font.verticalAlign : 'baseline';
  return {
    numberFormat: style.numberFormat ?? 'General',
    horizontal: style.alignment?.horizontal ?? 'general',
    vertical: style.alignment?.vertical ?? 'bottom',
    indent: style.alignment?.indent ?? 0,
    wrapText: style.alignment?.wrapText === true,
    shrinkToFit: style.alignment?.shrinkToFit === true,
    merge: merged,
    rotation: style.alignment?.textRotation ?? 0,
    fontFamily: family,
    bold: font.bold === true,
    italic: font.italic === true,
    fontSize: (font.size ?? 1100) / 100,
    underline,
    color: font.color ?? null,
    strike: font.strike === true,
    script,
    edges: {
      top: borders.top ?? null,
      insideHorizontal: null,
      bottom: borders.bottom ?? null,
      diagonalUp: borders.diagonalUp ?? null,
      left: borders.left ?? null,
      insideVertical: null,
      right: borders.right ?? null,
      diagonalDown: borders.diagonalDown ?? null,
    },
    fill: fill?.kind === 'solid' ? fill.color : fill?.kind === 'pattern' ? (fill.color.bg ?? null) : null,
    pattern: fill?.kind === 'pattern' ? fill.color.pattern : null,
    patternColor: fill?.kind === 'pattern' ? (fill.color.fg ?? null) : null,
    locked: style.protection?.locked !== false,
    hidden: style.protection?.hidden === true,
  };
}

const json = (value: unknown): string => JSON.stringify(value ?? null);
const differs = (a: unknown, b: unknown) => json(a) !== json(b);

/** The style patch that turns the old state into the new one, writing only what changed; null for no change. */
export function stylePatchBetween(old: FormatState, next: FormatState): CellStyle | null {
  const patch: CellStyle & { font?: Font } = {};
  if (differs(old.numberFormat, next.numberFormat)) patch.numberFormat = next.numberFormat;
  const alignment: NonNullable<CellStyle['alignment']> = {};
  if (old.horizontal !== next.horizontal) alignment.horizontal = next.horizontal;
  if (old.vertical !== next.vertical) alignment.vertical = next.vertical;
  if (old.indent !== next.indent) alignment.indent = next.indent;
  if (old.wrapText !== next.wrapText) alignment.wrapText = next.wrapText;
  if (old.shrinkToFit !== next.shrinkToFit) alignment.shrinkToFit = next.shrinkToFit;
  if (old.rotation !== next.rotation) alignment.textRotation = Math.max(-90, Math.min(90, Math.round(next.rotation)));
  if (Object.keys(alignment).length) patch.alignment = alignment;
  const font: Font = {};
  if (old.fontFamily !== next.fontFamily) font.font = { kind: 'named', value: next.fontFamily };
  if (old.bold !== next.bold) font.bold = next.bold;
  if (old.italic !== next.italic) font.italic = next.italic;
  if (old.fontSize !== next.fontSize) font.size = Math.round(next.fontSize * 100);
  if (old.underline !== next.underline) {
    font.underline = next.underline.startsWith('double') ? 'double' : next.underline === 'none' ? 'none' : 'single';
    patch.underlineAccounting = next.underline.endsWith('Accounting');
  }
  if (differs(old.color, next.color)) font.color = next.color ?? { kind: 'auto' };
  if (old.strike !== next.strike) font.strike = next.strike;
  if (old.script !== next.script) font.verticalAlign = next.script;
  if (Object.keys(font).length) patch.font = font;
  if (differs(old.fill, next.fill) || old.pattern !== next.pattern || differs(old.patternColor, next.patternColor)) {
    if (next.pattern) {
      const color: { pattern: FillPattern; fg?: Color; bg?: Color } = { pattern: next.pattern };
      if (next.patternColor) color.fg = next.patternColor;
      if (next.fill) color.bg = next.fill;
      patch.fill = { kind: 'pattern', color };
    } else patch.fill = next.fill ? { kind: 'solid', color: next.fill } : { kind: 'none' };
  }
  const protection: NonNullable<CellStyle['protection']> = {};
  if (old.locked !== next.locked) protection.locked = next.locked;
  if (old.hidden !== next.hidden) protection.hidden = next.hidden;
  if (Object.keys(protection).length) patch.protection = protection;
  return Object.keys(patch).length ? patch : null;
}

export type BorderEdit = { kind: 'line'; side: BorderSide } | { kind: 'none' };

/** The border edits for the edges that changed, or null when none did. */
export function borderEditsBetween(old: FormatState, next: FormatState): Partial<Record<BorderEdge, BorderEdit>> | null {
  const edits: Partial<Record<BorderEdge, BorderEdit>> = {};
  for (const edge of BORDER_EDGES) {
    if (!differs(old.edges[edge], next.edges[edge])) continue;
    const side = next.edges[edge];
    edits[edge] = side ? { kind: 'line', side } : { kind: 'none' };
  }
  return Object.keys(edits).length ? edits : null;
}

/** The commands of a Format Cells change over a rectangle: merge or unmerge, the style patch, the borders. */
export function formatCommands(old: FormatState, next: FormatState, sheet: number, rect: Rect): NorvaCommand[] {
  const commands: NorvaCommand[] = [];
  if (old.merge !== next.merge) {
    const single = rect.r0 === rect.r1 && rect.c0 === rect.c1;
    if (!next.merge) commands.push({ type: 'unmergeCells', sheet, ...rect });
    else if (!single) commands.push({ type: 'mergeCells', sheet, ...rect });
  }
  const patch = stylePatchBetween(old, next);
  if (patch) commands.push({ type: 'applyStyle', sheet, ...rect, patch });
  const edits = borderEditsBetween(old, next);
  if (edits) commands.push({ type: 'setBorders', sheet, ...rect, edits });
  return commands;
}

export function borderPreset(edges: Edges, preset: 'none' | 'outline' | 'inside', line: BorderSide): Edges {
  if (preset === 'none') return Object.fromEntries(BORDER_EDGES.map((edge) => [edge, null])) as Edges;
  if (preset === 'outline') return { ...edges, top: line, bottom: line, left: line, right: line };
  return { ...edges, insideHorizontal: line, insideVertical: line };
}

export function toggleEdge(edges: Edges, edge: BorderEdge, line: BorderSide): Edges {
  return { ...edges, [edge]: differs(edges[edge], line) ? line : null };
}

export type InsertDeleteChoice = 'right' | 'down' | 'left' | 'up' | 'rows' | 'cols';

export function insertDeleteChoices(kind: 'insert' | 'delete'): InsertDeleteChoice[] {
  return kind === 'insert' ? ['right', 'down', 'rows', 'cols'] : ['left', 'up', 'rows', 'cols'];
}

/** A rectangle taller than wide shifts sideways by default, else vertically. */
export function defaultInsertDeleteChoice(kind: 'insert' | 'delete', rect: Rect): InsertDeleteChoice {
  const sideways = rect.r1 - rect.r0 > rect.c1 - rect.c0;
  if (kind === 'insert') return sideways ? 'right' : 'down';
  return sideways ? 'left' : 'up';
}

export function insertDeleteCommand(kind: 'insert' | 'delete', choice: InsertDeleteChoice, sheet: number, rect: Rect): NorvaCommand {
  const insert = kind === 'insert';
  if (choice === 'rows') return { type: insert ? 'insertRows' : 'deleteRows', sheet, at: rect.r0, count: rect.r1 - rect.r0 + 1 };
  if (choice === 'cols') return { type: insert ? 'insertCols' : 'deleteCols', sheet, at: rect.c0, count: rect.c1 - rect.c0 + 1 };
  return { type: insert ? 'insertCells' : 'deleteCells', sheet, ...rect, shift: choice };
}
