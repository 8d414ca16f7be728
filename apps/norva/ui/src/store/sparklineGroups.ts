// Sparkline groups as pure records: placing new sparklines from the Insert Sparklines texts and the
// group edits over a selection. Sending them waits for the core's sparkline commands over JSON.
import { parseRangeText, absoluteRangeText } from '../formula/tokenizer';
import { sheetPrefix } from '../grid/geometry';
import { intersects } from '../grid/selection';
import type { Rect } from '../client/protocolRecords';

export interface Sparkline {
  row: number;
  col: number;
  data: string;
}

export interface SparklineGroup {
  kind?: 'line' | 'column' | 'winLoss';
  sparklines: Sparkline[];
  [setting: string]: unknown;
}

export type PlaceError = 'norva.spark.err.dataInvalid' | 'norva.spark.err.locationInvalid' | 'norva.spark.err.locationLine' | 'norva.spark.err.mismatch';

const rows = (r: Rect) => r.r1 - r.r0 + 1;
const cols = (r: Rect) => r.c1 - r.c0 + 1;
const plain = ({ r0, c0, r1, c1 }: Rect) => absoluteRangeText({ r0, c0, r1, c1 }).replace(/\$/g, '');

/** The sparklines Insert Sparklines makes from its data and location texts, or the message of what is wrong. */
export function locateSparklines(dataText: string, locationText: string, sheetName: string): Sparkline[] | PlaceError {
  const data = parseRangeText(dataText);
  if (!data) return 'norva.spark.err.dataInvalid';
  const location = parseRangeText(locationText);
  if (!location || (location.sheet !== null && location.sheet.toLowerCase() !== sheetName.toLowerCase())) return 'norva.spark.err.locationInvalid';
  if (rows(location) > 1 && cols(location) > 1) return 'norva.spark.err.locationLine';
  const prefix = sheetPrefix(data.sheet ?? sheetName);
  const cells: { row: number; col: number }[] = [];
  for (let row = location.r0; row <= location.r1; row++) for (let col = location.c0; col <= location.c1; col++) cells.push({ row, col });
  if (cells.length === 1) {
    if (rows(data) > 1 && cols(data) > 1) return 'norva.spark.err.mismatch';
    return [{ ...cells[0], data: prefix + plain(data) }];
  }
  const byRow = cells.map((cell, k) => ({ ...cell, data: prefix + plain({ r0: data.r0 + k, c0: data.c0, r1: data.r0 + k, c1: data.c1 }) }));
  const byCol = cells.map((cell, k) => ({ ...cell, data: prefix + plain({ r0: data.r0, c0: data.c0 + k, r1: data.r1, c1: data.c0 + k }) }));
  // A column of locations takes data rows first, a row of locations data columns first.
  const order = cols(location) === 1 ? [rows(data) === cells.length && byRow, cols(data) === cells.length && byCol] : [cols(data) === cells.length && byCol, rows(data) === cells.length && byRow];
  return order.find((choice): choice is Sparkline[] => !!choice) ?? 'norva.spark.err.mismatch';
}

export function groupBounds(group: SparklineGroup): Rect | null {
  if (group.sparklines.length === 0) return null;
  const rowsOf = group.sparklines.map((s) => s.row);
  const colsOf = group.sparklines.map((s) => s.col);
  return { r0: Math.min(...rowsOf), c0: Math.min(...colsOf), r1: Math.max(...rowsOf), c1: Math.max(...colsOf) };
}

/** A group's data and location texts as Edit Group Location & Data starts with them: the bounds of its data ranges and of its cells. */
export function groupRanges(group: SparklineGroup): { data: string; location: string } {
  const bounds = groupBounds(group);
  if (!bounds) return { data: '', location: '' };
  const refs = group.sparklines.map((s) => parseRangeText(s.data));
  const sheets = new Set(refs.map((r) => r?.sheet?.toLowerCase() ?? null));
  if (refs.some((r) => !r) || sheets.size > 1) return { data: '', location: plain(bounds) };
  const known = refs as NonNullable<(typeof refs)[number]>[];
  const box = { r0: Math.min(...known.map((r) => r.r0)), c0: Math.min(...known.map((r) => r.c0)), r1: Math.max(...known.map((r) => r.r1)), c1: Math.max(...known.map((r) => r.c1)) };
  const sheet = known[0].sheet;
  return { data: `${sheet ? sheetPrefix(sheet) : ''}${plain(box)}`, location: plain(bounds) };
}

const inside = (s: Sparkline, rect: Rect) => s.row >= rect.r0 && s.row <= rect.r1 && s.col >= rect.c0 && s.col <= rect.c1;

/** The indexes of the groups with a sparkline inside the rectangle. */
export function groupsIn(groups: SparklineGroup[], rect: Rect): number[] {
  return groups.flatMap((group, index) => {
    const bounds = groupBounds(group);
    return bounds && intersects(bounds, rect) && group.sparklines.some((s) => inside(s, rect)) ? [index] : [];
  });
}

/** The touched groups as one, with the settings of the base group (else the first touched), where the first touched one was. */
export function groupTogether(groups: SparklineGroup[], rect: Rect, base?: number): SparklineGroup[] {
  const touched = groupsIn(groups, rect);
  if (touched.length < 2) return groups;
  const settings = groups[base !== undefined && touched.includes(base) ? base : touched[0]];
  const joined: SparklineGroup = { ...settings, sparklines: touched.flatMap((index) => groups[index].sparklines) };
  return groups.flatMap((group, index) => (index === touched[0] ? [joined] : touched.includes(index) ? [] : [group]));
}

/** Each touched group split into one group per sparkline, keeping its settings. */
export function ungroup(groups: SparklineGroup[], rect: Rect): SparklineGroup[] {
  const touched = new Set(groupsIn(groups, rect));
  return groups.flatMap((group, index) => (touched.has(index) ? group.sparklines.map((s) => ({ ...group, sparklines: [s] })) : [group]));
}

/** Clears the touched groups whole, or only their sparklines inside the rectangle; empty groups go. */
export function clearSparklines(groups: SparklineGroup[], rect: Rect, wholeGroups: boolean): SparklineGroup[] {
  const touched = new Set(groupsIn(groups, rect));
  return groups.flatMap((group, index) => {
    if (!touched.has(index)) return [group];
    if (wholeGroups) return [];
    const kept = group.sparklines.filter((s) => !inside(s, rect));
    return kept.length ? [{ ...group, sparklines: kept }] : [];
  });
}

/** A change applied to every touched group. */
export function updateGroups(groups: SparklineGroup[], rect: Rect, change: (group: SparklineGroup) => SparklineGroup): SparklineGroup[] {
  const touched = new Set(groupsIn(groups, rect));
  return groups.map((group, index) => (touched.has(index) ? change(group) : group));
}

/** A group placed at an index (replacing the group there) or appended; other groups give up the cells it takes. */
export function placeGroup(groups: SparklineGroup[], group: SparklineGroup, index?: number): SparklineGroup[] {
  const taken = new Set(group.sparklines.map((s) => `${s.row}:${s.col}`));
  const others = groups.map((g, at) => (at === index ? null : { ...g, sparklines: g.sparklines.filter((s) => !taken.has(`${s.row}:${s.col}`)) }));
  const result: SparklineGroup[] = [];
  others.forEach((g, at) => {
    if (at === index) result.push(group);
    else if (g && g.sparklines.length) result.push(g);
  });
  if (index === undefined || index >= groups.length) result.push(group);
  return result;
}
