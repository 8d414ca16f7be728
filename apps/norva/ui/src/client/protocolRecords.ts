// Records of the document protocol as the page reads them. Only what the page uses is typed;
// the rest passes through as it came. The protocol's kinds themselves are generated from the core.

export type Rgb = string;
export type ThemeSlot =
  | 'dark1' | 'light1' | 'dark2' | 'light2'
  | 'accent1' | 'accent2' | 'accent3' | 'accent4' | 'accent5' | 'accent6'
  | 'hyperlink' | 'followedHyperlink';

export type Color =
  | { kind: 'auto' }
  | { kind: 'rgb'; value: Rgb }
  | { kind: 'theme'; value: { slot: ThemeSlot; tint: number } };

export type FontFace = { kind: 'named'; value: string } | { kind: 'theme'; value: string };

export interface RunProperties {
  font?: FontFace | null;
  size?: number | null;
  bold?: boolean | null;
  italic?: boolean | null;
  underline?: string | null;
  strike?: boolean | null;
  color?: Color | null;
}

export type FillPattern =
  | 'darkGray' | 'mediumGray' | 'lightGray' | 'gray125' | 'gray0625'
  | 'darkHorizontal' | 'darkVertical' | 'darkDown' | 'darkUp' | 'darkGrid' | 'darkTrellis'
  | 'lightHorizontal' | 'lightVertical' | 'lightDown' | 'lightUp' | 'lightGrid' | 'lightTrellis';

export type Fill =
  | { kind: 'none'; color?: null }
  | { kind: 'solid'; color: Color }
  | { kind: 'pattern'; color: { pattern: FillPattern; fg?: Color | null; bg?: Color | null } };

export interface BorderSide {
  style: string;
  color: Color;
}

export interface Borders {
  left?: BorderSide | null;
  right?: BorderSide | null;
  top?: BorderSide | null;
  bottom?: BorderSide | null;
  diagonalUp?: BorderSide | null;
  diagonalDown?: BorderSide | null;
}

export interface Alignment {
  horizontal?: string | null;
  vertical?: string | null;
  wrapText?: boolean | null;
  indent?: number | null;
  shrinkToFit?: boolean | null;
  textRotation?: number | null;
}

export interface CellStyle {
  font?: RunProperties;
  fill?: Fill | null;
  borders?: Borders;
  alignment?: Alignment;
  numberFormat?: string | null;
  protection?: { locked?: boolean | null; hidden?: boolean | null };
  underlineAccounting?: boolean | null;
}

export interface Rect {
  r0: number;
  c0: number;
  r1: number;
  c1: number;
}

export type CellValueKind = 'empty' | 'number' | 'text' | 'bool' | 'error';

export interface CellDisplay {
  row: number;
  col: number;
  input: string;
  display: string;
  kind: CellValueKind;
  style: number;
  spilled?: [number, number];
  spill?: Rect;
  color?: string;
  fillAt?: number;
  fillChar?: string;
  narrow?: boolean;
  note?: boolean;
  comment?: 'open' | 'resolved';
  link?: boolean;
  pivot?: unknown;
  /** `input` is only the beginning of the cell's input: block and patch replies cut long texts (the client's `cellText` gives the whole). */
  inputPartial?: boolean;
  /** `display` is only the beginning of the shown value. */
  displayPartial?: boolean;
}

export interface ColView {
  col: number;
  width?: number | null;
  hidden?: boolean;
  style?: number | null;
  outlineLevel?: number;
  collapsed?: boolean;
}

export interface RowView {
  row: number;
  height?: number | null;
  hidden?: boolean;
  style?: number | null;
  filtered?: boolean;
  outlineLevel?: number;
  collapsed?: boolean;
}

/** Rows that all take the same entry, as runs of consecutive rows [first, last]. */
export interface RowRuns extends Omit<RowView, 'row'> {
  rows: [number, number][];
}

export interface SheetFormat {
  defaultColWidth: number;
  defaultRowHeight: number;
}

export interface SheetView {
  frozenRows: number;
  frozenCols: number;
  topRow?: number;
  leftCol?: number;
  paneRow?: number;
  paneCol?: number;
  splitX?: number;
  splitY?: number;
  zoom: number;
  showGridlines: boolean;
  showHeadings: boolean;
}

export interface DataBar {
  from: number;
  to: number;
  axis?: number;
  color?: Color | string;
  gradient?: boolean;
  border?: Color | string;
  axisColor?: Color | string;
  negative?: boolean;
}

export interface DxfStyle {
  fontColor?: Color;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  strike?: boolean;
  fill?: Color;
  borders?: Borders;
  numberFormat?: string;
}

export interface CfDisplay {
  dxf?: DxfStyle;
  bar?: DataBar;
  color?: Color;
  icon?: number;
  iconSet?: string;
  hideValue?: boolean;
  display?: string;
}

export interface CellCf {
  row: number;
  col: number;
  cf: CfDisplay;
}

export interface SheetInfo {
  id: number;
  name: string;
  tabColor?: Color;
  hidden?: boolean;
  veryHidden?: boolean;
  view?: SheetView;
  autoFilter?: unknown;
  sortState?: unknown;
  tables?: unknown[];
  outline?: unknown;
  rowBreaks?: number[];
  colBreaks?: number[];
  maxOutline?: [number, number];
  protection?: unknown;
  slicers?: unknown[];
  chartSheet?: boolean;
  pageSetup?: KeptPageSetup;
}

/** A print settings element as a file gave it: its attributes (name, value) in the file's order, and its texts by element. */
export interface KeptElement {
  attributes?: [string, string][];
  texts?: [string, string][];
}

/** A sheet's print settings kept from its file, each element under its name there. */
export interface KeptPageSetup {
  pageSetUpPr?: KeptElement;
  printOptions?: KeptElement;
  pageMargins?: KeptElement;
  pageSetup?: KeptElement;
  headerFooter?: KeptElement;
}

export interface CalcOptionsInfo {
  options: { mode: string; fullCalcOnLoad: boolean; r1c1: boolean };
  needsCalc: boolean;
}

export interface DocumentInfo {
  sheets: SheetInfo[];
  styles: CellStyle[];
  revision: number;
  names?: unknown[];
  persons?: unknown[];
  stalePivots?: number[];
  workbookProtection?: { lockStructure?: boolean; lockWindows?: boolean } & Record<string, unknown>;
  activeSheet: number;
  tableStyles?: unknown;
  calc: CalcOptionsInfo;
  /** The workbook's theme colours by slot, six hex digits each. */
  theme?: ThemeColors;
}

export type ThemeColors = Partial<Record<ThemeSlot, string>>;

export interface RangeSnapshot extends Rect {
  sheet: number;
  cells: CellDisplay[];
  cols: ColView[];
  rows: RowView[];
  format: SheetFormat;
  merges?: Rect[];
  cf?: CellCf[];
  validations?: { ranges?: Rect[] }[];
  charts?: unknown[];
  pivots?: unknown[];
  sparklines?: unknown[];
}

export type StructuralKind = 'insertRows' | 'deleteRows' | 'insertCols' | 'deleteCols' | 'shiftCells';

export interface ChangedRanges {
  sheet: number;
  ranges: Rect[];
  shown: Rect[];
}

export interface Patch {
  sheets: SheetInfo[] | null;
  cells: { sheet: number; cells: CellDisplay[] }[];
  cols: { sheet: number; cols: ColView[] }[];
  rows: { sheet: number; rows: RowView[]; runs?: RowRuns[] }[];
  styles: CellStyle[] | null;
  cycle: string | null;
  structural: { sheet: number; kind: StructuralKind; at: number; count: number }[];
  /** Cells changed in bulk: `cells` lists only those inside `shown`; what the page holds of `ranges` elsewhere is stale. */
  changedRanges?: ChangedRanges[];
  merges?: { sheet: number; merges: Rect[] }[];
  activateSheet?: number;
  cfSheets?: number[];
  chartSheets?: number[];
  sparklineSheets?: number[];
  names?: unknown[];
  annotations?: unknown[];
  persons?: unknown[];
  pivotSheets?: number[];
  stalePivots?: number[];
  duplicates?: { removed: number; remaining: number };
  /** The cells a flash fill wrote when the core applied its program over the region. */
  flashFilled?: number;
  pictureSheets?: number[];
  workbookProtection?: DocumentInfo['workbookProtection'];
  tableStyles?: unknown;
  calc?: CalcOptionsInfo;
}

export interface ApplyReply {
  revision: number;
  patch: Patch;
  canUndo: boolean;
  canRedo: boolean;
  dirty: boolean;
}

export interface ImportWarning {
  code: string;
  params: Record<string, string>;
  text: string;
  count: number;
}
