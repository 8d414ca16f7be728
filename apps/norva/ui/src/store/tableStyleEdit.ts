// The table style editor's model: the elements a duplicated built-in style starts with, name
// checks, and the document's styles after the editor's OK.
import type { Color, DxfStyle } from '../client/protocolRecords';
import { builtInStyle, DEFAULT_TABLE_STYLE, findCustomStyle, isReservedStyleName, parseBuiltInName, type CustomTableStyle, type StyleElement, type TableStyles } from './tableLooks';

const rgb = (css: string): Color => ({ kind: 'rgb', value: css.replace('#', '').toUpperCase() });
const line = (style: string, css: string) => ({ style, color: rgb(css) });

/** A built-in style written out as the elements of a custom one. */
export function builtInElements(name: string): StyleElement[] {
  const parsed = parseBuiltInName(name);
  if (!parsed) return [];
  const s = builtInStyle(parsed.family, parsed.number);
  const fill = (css: string | null): Partial<DxfStyle> => (css ? { fill: rgb(css) } : {});
  return [
    { type: 'wholeTable', dxf: { ...fill(s.bodyFill), ...(s.bodyColor !== '#000000' ? { fontColor: rgb(s.bodyColor) } : {}), borders: { top: line('thin', s.line), bottom: line('thin', s.line) } } },
    { type: 'headerRow', dxf: { bold: true, fontColor: rgb(s.headerColor), ...fill(s.headerFill), borders: { bottom: line('thin', s.line) } } },
    { type: 'totalRow', dxf: { bold: true, ...fill(s.totalsFill), borders: { top: line('double', s.totalsLine) } } },
    { type: 'firstColumn', dxf: { bold: true, ...fill(s.edgeFill) } },
    { type: 'lastColumn', dxf: { bold: true, ...fill(s.edgeFill) } },
    { type: 'firstRowStripe', dxf: { fill: rgb(s.band) } },
    { type: 'firstColumnStripe', dxf: { fill: rgb(s.band) } },
  ];
}

/** Why a name cannot be saved: empty, or taken by a built-in name or another custom style. */
export function styleNameProblem(name: string, styles: TableStyles | undefined, editing?: string): 'empty' | 'taken' | null {
  const trimmed = name.trim();
  if (trimmed === '') return 'empty';
  if (isReservedStyleName(trimmed)) return 'taken';
  const other = findCustomStyle(styles, trimmed);
  return other && other.name.toLowerCase() !== editing?.toLowerCase() ? 'taken' : null;
}

/** Elements worth storing: those with a format or a stripe size, size 1 written as absent. */
export function storedElements(elements: StyleElement[]): StyleElement[] {
  return elements.flatMap((e) => {
    const size = e.size && e.size > 1 ? e.size : undefined;
    const empty = !e.dxf || Object.keys(e.dxf).length === 0;
    if (empty && !size) return [];
    return [{ type: e.type, ...(e.dxf && !empty ? { dxf: e.dxf } : { dxf: {} }), ...(size ? { size } : {}) }];
  });
}

/**
 * The document's styles after saving a style in place of the one of the old name (or as a new
 * one), the default following the box, and the rename the tables using it follow.
 */
export function savedStyles(styles: TableStyles | undefined, style: CustomTableStyle, old: string | undefined, asDefault: boolean): { styles: TableStyles; renamed: { from: string; to: string }[] } {
  const custom = [...(styles?.custom ?? [])];
  const saved: CustomTableStyle = { name: style.name.trim(), elements: storedElements(style.elements) };
  const at = old === undefined ? -1 : custom.findIndex((s) => s.name.toLowerCase() === old.toLowerCase());
  if (at >= 0) custom[at] = saved;
  else custom.push(saved);
  const next: TableStyles = { ...styles, custom };
  const wasDefault = old !== undefined && styles?.defaultStyle?.toLowerCase() === old.toLowerCase();
  if (asDefault) next.defaultStyle = saved.name;
  else if (wasDefault) delete next.defaultStyle;
  const renamed = at >= 0 && old !== saved.name ? [{ from: old!, to: saved.name }] : [];
  return { styles: next, renamed };
}

/** The table styles of the document with a style's place as default changed. */
export function withDefault(styles: TableStyles, name: string | null): TableStyles {
  const next: TableStyles = { ...styles };
  if (name === null || name === DEFAULT_TABLE_STYLE) delete next.defaultStyle;
  else next.defaultStyle = name;
  return next;
}

/** The table styles without a custom style, the default cleared when it was that one. */
export function withoutStyle(styles: TableStyles, name: string): TableStyles {
  const lower = name.toLowerCase();
  const next: TableStyles = { ...styles, custom: (styles.custom ?? []).filter((s) => s.name.toLowerCase() !== lower) };
  if (next.defaultStyle?.toLowerCase() === lower) delete next.defaultStyle;
  return next;
}
