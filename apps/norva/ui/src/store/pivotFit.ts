// Column widths after a pivot command: the columns of the changed pivot cells widened to show
// their texts in bold, with room for the indent and the expand and drop-down buttons.
import { cellFont } from '../grid/cellPaint';
import type { Measure } from '../grid/numberFit';
import type { PivotCell } from './pivotLooks';
import type { CellDisplay, CellStyle } from '../client/protocolRecords';

const CELL_MARGIN = 3;
const INDENT_PX = 9;
export const EXPAND_ROOM = 13;
export const DROP_ROOM = 18;

/** Whether a pivot cell carries an expand button while the buttons are shown. */
export function hasExpandButton(info: PivotCell): boolean {
  return (info.kind === 'rowLabel' || info.kind === 'colLabel') && info.field !== undefined && info.item !== undefined && info.collapsed !== undefined;
}

/** Whether a pivot cell carries a drop-down button: a page field, a field's header or an axis header. */
export function hasDropButton(cell: CellDisplay, info: PivotCell, axisCaptions: readonly string[]): boolean {
  if (info.kind === 'page') return info.field !== undefined;
  return info.kind === 'header' && (info.field !== undefined || axisCaptions.includes(cell.display));
}

export interface FitContext {
  styleOf: (id: number) => CellStyle;
  measure: Measure;
  buttons: boolean;
  /** The column's width now, in pixels. */
  widthOf: (col: number) => number;
  /** The captions of header cells that filter a whole axis ("Row Labels", "Column Labels"). */
  axisCaptions: readonly string[];
}

/** The pixel widths the changed pivot cells need, for each column narrower than that. */
export function pivotFitWidths(cells: readonly CellDisplay[], ctx: FitContext): Map<number, number> {
  const needs = new Map<number, number>();
  // A pivot output uses a handful of styles: each one's bold font and room is worked out once.
  const byStyle = new Map<number, { wrap: boolean; font: string; room: number }>();
  for (const cell of cells) {
    const info = cell.pivot as PivotCell | undefined;
    if (!info || cell.display === '') continue;
    let face = byStyle.get(cell.style);
    if (!face) {
      const style = ctx.styleOf(cell.style);
      face = { wrap: !!style.alignment?.wrapText, font: cellFont({ ...style, font: { ...style.font, bold: true } }), room: 2 * CELL_MARGIN + 3 + INDENT_PX * (style.alignment?.indent ?? 0) };
      byStyle.set(cell.style, face);
    }
    if (face.wrap) continue;
    let need = ctx.measure(cell.display.includes('\n') ? cell.display.replace(/\n/g, ' ') : cell.display, face.font) + face.room;
    if (ctx.buttons && hasExpandButton(info)) need += EXPAND_ROOM;
    if (hasDropButton(cell, info, ctx.axisCaptions)) need += DROP_ROOM;
    needs.set(cell.col, Math.max(needs.get(cell.col) ?? 0, need));
  }
  const widen = new Map<number, number>();
  for (const [col, need] of needs) if (need > ctx.widthOf(col) + 0.5) widen.set(col, Math.ceil(need));
  return widen;
}
