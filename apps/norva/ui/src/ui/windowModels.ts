import { luminance } from '../grid/colors';
import type { Rect, SheetView } from '../client/protocolRecords';
import type { CommandOf } from '../client/protocol.generated';

/** Text on a coloured tab: black on a light colour (relative luminance above 0.179), else white. */
export function tabTextColor(background: string): '#000000' | '#ffffff' {
  return luminance(background) > 0.179 ? '#000000' : '#ffffff';
}

export interface ViewOptions {
  /** Zoom as a fraction (1 = 100 %). */
  zoom: number;
  gridlines: boolean;
  headings: boolean;
  formulaBar: boolean;
}

/** One sheet-view command with only the fields that differ from the sheet's view, or null. */
export function viewCommand(sheet: number, current: SheetView, next: ViewOptions): CommandOf<'setSheetView'> | null {
  const patch: Record<string, unknown> = {};
  const zoom = Math.min(400, Math.max(10, Math.round(next.zoom * 100)));
  if (zoom !== current.zoom) patch.zoom = zoom;
  if (next.gridlines !== current.showGridlines) patch.showGridlines = next.gridlines;
  if (next.headings !== current.showHeadings) patch.showHeadings = next.headings;
  return Object.keys(patch).length === 0 ? null : { type: 'setSheetView', sheet, patch };
}

const DATE_LIKE = /\d+[/.:-]\d+[/.:-]\d+|\d:\d/;

/** The number a cell's text reads as for the statistics, or null when it is not summed. */
export function statisticValue(kind: string, input: string, display: string): number | null {
  if (kind !== 'number') return null;
  const text = input !== '' && !input.startsWith('=') ? input : display;
  if (DATE_LIKE.test(text)) return null;
  const trimmed = text.trim();
  const negative = /^[^\d]*-/.test(trimmed) || (trimmed.startsWith('(') && trimmed.endsWith(')'));
  const percent = trimmed.endsWith('%');
  const digits = trimmed.replace(/[^0-9.eE]/g, '');
  const value = Number(digits);
  if (digits === '' || !Number.isFinite(value)) return null;
  return (negative ? -value : value) / (percent ? 100 : 1);
}

export interface StatCell {
  row: number;
  col: number;
  kind: string;
  input: string;
  display: string;
}

export interface Statistics {
  count: number;
  numbers: number;
  sum: number;
}

/** Counts each non-empty cell of the areas once and sums the ones that read as numbers. */
export function selectionStatistics(areas: Rect[], cells: Iterable<StatCell>): Statistics {
  const seen = new Set<string>();
  const result: Statistics = { count: 0, numbers: 0, sum: 0 };
  for (const cell of cells) {
    if (cell.input === '' && cell.display === '') continue;
    if (!areas.some((a) => cell.row >= a.r0 && cell.row <= a.r1 && cell.col >= a.c0 && cell.col <= a.c1)) continue;
    const key = `${cell.row}:${cell.col}`;
    if (seen.has(key)) continue;
    seen.add(key);
    result.count++;
    const value = statisticValue(cell.kind, cell.input, cell.display);
    if (value !== null) {
      result.numbers++;
      result.sum += value;
    }
  }
  return result;
}

/** A statistic shown rounded to 10 significant digits with at most 10 fraction digits. */
export function statisticText(value: number): string {
  const rounded = Number(value.toPrecision(10));
  return rounded.toLocaleString('en', { maximumFractionDigits: 10, useGrouping: false });
}

export type SizeAxis = 'rowHeight' | 'colWidth';

/** Size prompts act on at most this many rows or columns of the selection. */
export const SIZE_LINES = 1_000;

const SIZE_LIMIT: Record<SizeAxis, number> = { rowHeight: 409, colWidth: 255 };

/** Reads a size prompt's text ("," accepted as the decimal separator); null when out of range. */
export function readSize(axis: SizeAxis, text: string): number | null {
  const value = Number(text.trim().replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(value) || value < 0 || value > SIZE_LIMIT[axis]) return null;
  return value;
}
