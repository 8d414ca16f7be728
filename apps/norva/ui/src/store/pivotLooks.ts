// The look of pivot table cells: the 84 pivot styles derived from a colour index and a row group
// of their family, and each cell's fill, colour, bold flag and borders from its place in the table.
import type { Look } from '../grid/cellPaint';
import { indexColor, indexTint, type Family } from './tableLooks';
import type { CellDisplay, Rect } from '../client/protocolRecords';

export const DEFAULT_PIVOT_STYLE = 'PivotStyleLight16';
export const PIVOT_FAMILY_SIZE = 28;
/** Room left of a collapsible label's text for its expand button. */
export const EXPAND_SHIFT = 13;

export interface PivotStyle {
  headerFill: string | null;
  headerColor: string;
  line: string;
  band: string;
  subtotalFill: string | null;
  totalFill: string | null;
  bodyFill: string | null;
  bodyColor: string;
}

/** The pivot cell information of a cell block. */
export interface PivotCell {
  id: number;
  kind: 'header' | 'page' | 'rowLabel' | 'colLabel' | 'value' | 'subtotal' | 'grandTotal' | 'blank';
  level: number;
  field?: number;
  item?: number;
  collapsed?: boolean;
}

/** A pivot table as the cell blocks list it. */
export interface PivotRecord {
  id: number;
  name: string;
  location: Rect;
  table: Rect;
  style: string;
  banded: boolean;
  bandedCols?: boolean;
  rowHeaders: boolean;
  colHeaders: boolean;
  stale?: boolean;
  readOnly?: boolean;
}

const BLACK = '#000000';
const WHITE = '#FFFFFF';

/** A pivot style name's family and number; any other name reads as Light 16. */
export function pivotStyleName(name: string): { family: Family; number: number } {
  const match = /^PivotStyle(Light|Medium|Dark)(\d+)$/.exec(name);
  if (!match) return { family: 'Light', number: 16 };
  return { family: match[1] as Family, number: Math.min(PIVOT_FAMILY_SIZE, Math.max(1, Number(match[2]))) };
}

export function pivotStyle(family: Family, number: number): PivotStyle {
  const a = (number - 1) % 7;
  const g = Math.floor((number - 1) / 7);
  const color = indexColor(a);
  const T = (t: number) => indexTint(a, t);
  const s: PivotStyle = { headerFill: null, headerColor: BLACK, line: color, band: T(0.8), subtotalFill: null, totalFill: null, bodyFill: null, bodyColor: BLACK };
  const change = (changes: Partial<PivotStyle>) => Object.assign(s, changes);
  const table: Record<Family, ((() => void) | undefined)[]> = {
    Light: [
      () => a === 0 && change({ line: BLACK }),
      () => change({ headerFill: color, headerColor: WHITE }),
      () => change({ headerFill: T(0.8), line: T(0.4) }),
      () => change({ headerFill: T(0.6), line: T(0.4), subtotalFill: T(0.8) }),
    ],
    Medium: [
      () => change({ headerFill: color, headerColor: WHITE, subtotalFill: T(0.8), totalFill: T(0.6) }),
      () => change({ headerFill: T(-0.25), headerColor: WHITE, band: T(0.6), totalFill: T(0.8) }),
      () => change({ headerFill: color, headerColor: WHITE, line: WHITE, bodyFill: T(0.8), band: T(0.6) }),
      () => change({ headerFill: T(0.4), line: T(0.4), bodyFill: T(0.8), band: T(0.6), totalFill: T(0.6) }),
    ],
    Dark: [
      () =>
        change({
          headerFill: BLACK,
          headerColor: WHITE,
          line: WHITE,
          bodyFill: a === 0 ? '#595959' : T(-0.25),
          bodyColor: WHITE,
          band: a === 0 ? '#404040' : T(-0.5),
          totalFill: '#262626',
        }),
      () => change({ headerFill: T(-0.5), headerColor: WHITE, line: WHITE, bodyFill: color, bodyColor: WHITE, band: T(-0.25), totalFill: T(-0.5) }),
      () => change({ headerFill: BLACK, headerColor: WHITE, bodyFill: T(0.6), band: T(0.4), subtotalFill: T(0.4), totalFill: T(0.4) }),
      () => change({ headerFill: T(-0.25), headerColor: WHITE, bodyFill: T(0.8), band: T(0.6), totalFill: T(0.4), line: color }),
    ],
  };
  table[family][g]?.();
  return s;
}

const styleMemo = new Map<string, PivotStyle>();
export function pivotStyleOf(name: string): PivotStyle {
  let style = styleMemo.get(name);
  if (!style) {
    const { family, number } = pivotStyleName(name);
    styleMemo.set(name, (style = pivotStyle(family, number)));
  }
  return style;
}

type CellsOf = (row: number) => Map<number, CellDisplay> | undefined;

const pivotOf = (cell: CellDisplay | undefined) => cell?.pivot as PivotCell | undefined;

/** The rows and columns that split a pivot table into header, label and data parts, found once per table. */
export class PivotShape {
  readonly firstBodyRow: number;
  readonly firstDataCol: number;
  readonly empty: boolean;
  private rowKinds = new Map<number, 'grand' | 'subtotal' | 'plain'>();

  constructor(
    readonly record: PivotRecord,
    private readonly cells: CellsOf,
  ) {
    const t = record.table;
    let body = -1;
    let data = -1;
    let any = false;
    // The header rows and the first body row settle both splits; a table is scanned whole only
    // when it has no body row.
    for (let row = t.r0; row <= t.r1 && body < 0; row++) {
      const line = cells(row);
      if (!line) continue;
      for (const [col, cell] of line) {
        if (col < t.c0 || col > t.c1) continue;
        const info = pivotOf(cell);
        if (cell.kind !== 'empty' || (info && info.kind !== 'blank')) any = true;
        if (!info) continue;
        if (info.kind === 'rowLabel' || info.kind === 'value') body = row;
        if ((info.kind === 'value' || info.kind === 'colLabel') && (data < 0 || col < data)) data = col;
      }
    }
    this.firstBodyRow = body >= 0 ? body : t.r0 + 1;
    this.firstDataCol = data >= 0 ? data : t.c1 + 1;
    this.empty = !any;
  }

  rowKind(row: number): 'grand' | 'subtotal' | 'plain' {
    let kind = this.rowKinds.get(row);
    if (kind) return kind;
    kind = 'plain';
    const t = this.record.table;
    for (const [col, cell] of this.cells(row) ?? []) {
      if (col < t.c0 || col > t.c1) continue;
      const info = pivotOf(cell);
      if (info?.kind === 'grandTotal' && col < this.firstDataCol) {
        kind = 'grand';
        break;
      }
      if (info?.kind === 'subtotal') kind = 'subtotal';
    }
    this.rowKinds.set(row, kind);
    return kind;
  }
}

/** The look of one cell of a pivot table. */
export function pivotCellLook(shape: PivotShape, cell: CellDisplay | undefined, row: number, col: number, buttons: boolean): Look | null {
  const { record } = shape;
  const t = record.table;
  if (row < t.r0 || row > t.r1 || col < t.c0 || col > t.c1) return null;
  if (shape.empty) {
    const look: Look = {};
    if (row === t.r0) look.top = '#a6a6a6';
    if (row === t.r1) look.bottom = '#a6a6a6';
    if (col === t.c0) look.left = '#a6a6a6';
    if (col === t.c1) look.right = '#a6a6a6';
    return look;
  }
  const s = pivotStyleOf(record.style);
  const info = pivotOf(cell);
  const look: Look = {};
  const last = row === t.r1;
  if (row < shape.firstBodyRow) {
    if (s.headerFill) look.fill = s.headerFill;
    look.color = s.headerColor;
    if (record.colHeaders || info?.kind === 'header') look.bold = true;
    if (row === shape.firstBodyRow - 1) look.bottom = s.line;
    if (row === t.r0 && !s.headerFill) look.top = s.line;
  } else {
    if (s.bodyFill) look.fill = s.bodyFill;
    if (s.bodyColor !== BLACK) look.color = s.bodyColor;
    if (record.banded) {
      if ((row - shape.firstBodyRow) % 2 === 1) look.fill = s.band;
    } else if (record.bandedCols && col >= shape.firstDataCol && (col - shape.firstDataCol) % 2 === 1) look.fill = s.band;
    const kind = shape.rowKind(row);
    if (kind === 'grand') {
      look.bold = true;
      look.top = s.line;
      if (s.totalFill) look.fill = s.totalFill;
    } else if (kind === 'subtotal') {
      if (record.rowHeaders || info?.kind !== 'rowLabel') look.bold = true;
      if (s.subtotalFill) look.fill = s.subtotalFill;
    } else if (info?.kind === 'grandTotal') look.bold = true;
    else if (info?.kind === 'rowLabel' && info.collapsed !== undefined && record.rowHeaders) look.bold = true;
  }
  if (buttons && info && (info.kind === 'rowLabel' || info.kind === 'colLabel') && info.collapsed !== undefined) look.shift = EXPAND_SHIFT;
  if (last) look.bottom = s.line;
  return look;
}
