// The chart record and the chart data in the JSON forms the core reads and writes: keys and names
// as written there, absent keys meaning the reader's defaults.
import type { Color } from '../client/protocolRecords';

export type ChartValue = number | string | null;
export type DataRef = { type: 'ref'; formula: string; cache?: ChartValue[] } | { type: 'literal'; values: ChartValue[] };
export type TextSource = { type: 'literal'; text: string } | { type: 'ref'; formula: string; cache?: string };

export type DashStyle = 'solid' | 'dot' | 'dash' | 'lgDash' | 'dashDot' | 'lgDashDot' | 'lgDashDotDot' | 'sysDash' | 'sysDot' | 'sysDashDot' | 'sysDashDotDot';

export interface LineFormat {
  none?: boolean;
  color?: Color;
  /** EMU */
  width?: number;
  dash?: DashStyle;
}

export type Fill = { type: 'none' } | { type: 'solid'; color: Color };
export interface GradientStop {
  pos: number;
  color: Color;
}
export type AreaFill =
  | Fill
  | { type: 'gradient'; stops: GradientStop[]; angle?: number; radial?: boolean }
  | { type: 'picture'; media: { contentType: string; data: string }; tile?: boolean };

export interface ShapeFormat {
  fill?: AreaFill;
  line?: LineFormat;
  shadow?: boolean;
}

export interface TextFormat {
  font?: string;
  /** points */
  size?: number;
  bold?: boolean;
  italic?: boolean;
  color?: Color;
  rotation?: number;
}

export interface ManualLayout {
  x: number;
  y: number;
  w?: number;
  h?: number;
}

export interface ChartTitle {
  text?: TextSource;
  overlay?: boolean;
  textFormat?: TextFormat;
  layout?: ManualLayout;
}

export type Crosses = { type: 'autoZero' } | { type: 'min' } | { type: 'max' } | { type: 'at'; value: number };
export type TickLabels = 'nextTo' | 'high' | 'low' | 'none';

export interface Axis {
  title?: ChartTitle;
  min?: number;
  max?: number;
  majorUnit?: number;
  minorUnit?: number;
  numberFormat?: string;
  logBase?: number;
  reverse?: boolean;
  crosses?: Crosses;
  majorGridlines?: boolean;
  minorGridlines?: boolean;
  tickLabels?: TickLabels;
  delete?: boolean;
  textFormat?: TextFormat;
  line?: LineFormat;
}

export interface Axes {
  cat: Axis;
  val: Axis;
  secondVal?: Axis;
}

export type LegendPosition = 'top' | 'bottom' | 'left' | 'right' | 'topRight';
export interface Legend {
  position: LegendPosition;
  overlay?: boolean;
}

export type MarkerSymbol = 'none' | 'auto' | 'circle' | 'dash' | 'diamond' | 'dot' | 'plus' | 'square' | 'star' | 'triangle' | 'x';
export interface Marker {
  symbol: MarkerSymbol;
  /** points */
  size?: number;
  fill?: Fill;
  line?: LineFormat;
}

export interface DataPoint {
  idx: number;
  fill?: Fill;
  line?: LineFormat;
  marker?: Marker;
}

export type LabelPosition = 'bestFit' | 'bottom' | 'center' | 'insideBase' | 'insideEnd' | 'left' | 'outsideEnd' | 'right' | 'top';

export interface LabelShows {
  showValue?: boolean;
  showPercent?: boolean;
  showCategory?: boolean;
  showSeries?: boolean;
  showRange?: boolean;
  position?: LabelPosition;
  numberFormat?: string;
  textFormat?: TextFormat;
}

export interface PointLabel extends LabelShows {
  idx: number;
  delete?: boolean;
  layout?: ManualLayout;
}

export interface DataLabels extends LabelShows {
  showLegendKey?: boolean;
  range?: DataRef;
  leaderLines?: boolean;
  points?: PointLabel[];
}

export type ErrorAmount =
  | { type: 'fixed'; value: number }
  | { type: 'percentage'; value: number }
  | { type: 'stdDev'; value: number }
  | { type: 'stdErr' }
  | { type: 'custom'; plus?: DataRef; minus?: DataRef };

export interface ErrorBars {
  direction?: 'x' | 'y';
  barType?: 'both' | 'plus' | 'minus';
  amount: ErrorAmount;
  noEndCap?: boolean;
  line?: LineFormat;
}

export type TrendlineKind =
  | { type: 'linear' }
  | { type: 'exponential' }
  | { type: 'logarithmic' }
  | { type: 'power' }
  | { type: 'polynomial'; order: number }
  | { type: 'movingAverage'; period: number };

export interface Trendline {
  kind: TrendlineKind;
  name?: string;
  displayEquation?: boolean;
  displayRSquared?: boolean;
  line?: LineFormat;
}

export interface DataTable {
  horizontal?: boolean;
  vertical?: boolean;
  outline?: boolean;
  keys?: boolean;
  textFormat?: TextFormat;
}

export interface UpDownBars {
  gapWidth?: number;
  up?: ShapeFormat;
  down?: ShapeFormat;
}

export type Grouping = 'standard' | 'clustered' | 'stacked' | 'percentStacked';
export type ScatterStyle = 'marker' | 'lineMarker' | 'line' | 'smoothMarker' | 'smooth';

export type ChartKind =
  | { type: 'bar'; direction: 'column' | 'bar'; grouping: Grouping }
  | { type: 'line'; grouping: Grouping; markers: boolean }
  | { type: 'area'; grouping: Grouping }
  | { type: 'pie' }
  | { type: 'doughnut' }
  | { type: 'scatter'; style: ScatterStyle }
  | { type: 'combo' }
  | { type: 'unsupported'; kind: string; xml: string };

export interface Series {
  name?: TextSource;
  values: DataRef;
  categories?: DataRef;
  kind?: ChartKind;
  axis?: 'primary' | 'secondary';
  fill?: Fill;
  line?: LineFormat;
  marker?: Marker;
  dataPoints?: DataPoint[];
  dataLabels?: DataLabels;
  trendline?: Trendline;
  smooth?: boolean;
  errorBars?: ErrorBars[];
}

export interface Chart {
  title?: ChartTitle;
  kind: ChartKind;
  series: Series[];
  categories?: DataRef;
  axes?: Axes;
  legend?: Legend;
  style?: number;
  varyColors?: boolean;
  plotVisibleOnly?: boolean;
  displayBlanksAs?: 'gap' | 'zero' | 'span';
  dataLabels?: DataLabels;
  gapWidth?: number;
  overlap?: number;
  holeSize?: number;
  firstSliceAngle?: number;
  chartArea?: ShapeFormat;
  plotArea?: ShapeFormat;
  plotLayout?: ManualLayout;
  textFormat?: TextFormat;
  legendTextFormat?: TextFormat;
  legendLayout?: ManualLayout;
  roundedCorners?: boolean;
  dataTable?: DataTable;
  upDownBars?: UpDownBars;
  highLowLines?: LineFormat;
}

/** The data of one series as the core resolves it, with the per-point extras. */
export interface SeriesData {
  name: string;
  categories: string[];
  xValues?: (number | null)[];
  values: (number | null)[];
  formatCode?: string;
  categoryFormatCode?: string;
  labelTexts?: string[];
  errorBars?: { plus?: (number | null)[]; minus?: (number | null)[] }[];
}

export interface ChartData {
  title?: string;
  series: SeriesData[];
}

/** What a chart without axes of its own gets: gridlines on the value axis only. */
export const DEFAULT_AXES: Axes = { cat: {}, val: { majorGridlines: true } };
