// The format pane's chart options, chart elements (data table, high-low lines, up/down bars),
// series markers, borders and options, picture fills and the border and shadow of the chart and plot areas, each change handed back as a record edit of the chart.
import { setSecondaryAxis, setSeriesField, setSeriesLine, setSeriesMarker } from '../chart/edits';
import { clampedField, hasLineSeries, offersDataTable, pointsOfEmu, setAreaFormat, setDataTable, setDataTableOptions, setLinesAndBars, setUpDownGap, widthField } from '../chart/quickFormats';
import type { AreaFill, Chart, DashStyle, MarkerSymbol } from '../chart/record';
import { translate } from '../i18n/i18n';
import { bytesToBase64 } from '../platform/base64';
import type { Color } from '../client/protocolRecords';
import { Check, Choice, ColorField, Field, rgb } from './chartPaneSections';

type Edit = (change: (c: Chart) => Chart) => void;
const BLANKS = ['gap', 'zero', 'span'] as const;
export const DASHES: DashStyle[] = ['solid', 'sysDot', 'sysDash', 'dash', 'dashDot', 'lgDash', 'lgDashDot', 'lgDashDotDot'];
const MARKERS: MarkerSymbol[] = ['auto', 'none', 'circle', 'square', 'diamond', 'triangle', 'x', 'star', 'plus', 'dash', 'dot'];
/** The raster types a chart shows as a picture fill; a file of no known type is taken as PNG. */
export const PICTURE_FILL_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/bmp', 'image/webp'];

/** The largest picture a chart fill takes: the file travels whole, as base64, inside the chart record. */
export const PICTURE_FILL_MAX_BYTES = 10 * 1024 * 1024;

/** A picked image as a picture fill, or the error that says why it cannot be one. */
export async function pictureFillOf(file: Blob): Promise<AreaFill | Error> {
  const contentType = file.type === '' ? 'image/png' : file.type.toLowerCase();
  if (!PICTURE_FILL_TYPES.includes(contentType)) return new Error(translate('norva.picture.unsupported'));
  if (file.size > PICTURE_FILL_MAX_BYTES) return new Error(translate('norva.chart.fp.pictureTooLarge', { max: `${PICTURE_FILL_MAX_BYTES / (1024 * 1024)} MB` }));
  return { type: 'picture', media: { contentType, data: bytesToBase64(new Uint8Array(await file.arrayBuffer())) } };
}

/** Chart style, empty and hidden cells and, for pie and doughnut, colours varied by point. */
export function ChartOptionsSection({ chart, edit }: { chart: Chart; edit: Edit }) {
  const pie = chart.kind.type === 'pie' || chart.kind.type === 'doughnut';
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.chartOptions')}</h3>
      <Field label={translate('norva.chart.fp.style')} value={String(chart.style ?? 2)} onCommit={(text) => { const v = clampedField(text, 1, 48); if (v !== null) edit((c) => ({ ...c, style: v })); }} />
      <Choice label={translate('norva.chart.showEmptyAs')} value={chart.displayBlanksAs ?? 'gap'} options={BLANKS} text={(b) => translate(`norva.chart.blanks.${b}`)} onChange={(b) => edit((c) => ({ ...c, displayBlanksAs: b === 'gap' ? undefined : b }))} />
      <Check label={translate('norva.chart.showHidden')} checked={chart.plotVisibleOnly === false} onChange={(on) => edit((c) => ({ ...c, plotVisibleOnly: on ? false : undefined }))} />
      {pie && <Check label={translate('norva.chart.fp.varyColors')} checked={!!chart.varyColors} onChange={(on) => edit((c) => ({ ...c, varyColors: on || undefined }))} />}
    </>
  );
}

/** The chart's data table, high-low lines and up/down bars, where the chart kind has them. */
export function ElementsSection({ chart, edit }: { chart: Chart; edit: Edit }) {
  const table = chart.dataTable;
  const lines = hasLineSeries(chart);
  if (!offersDataTable(chart) && !lines) return null;
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.elements')}</h3>
      {offersDataTable(chart) && (
        <>
          <Check label={translate('norva.chart.ae.dataTable')} checked={!!table} onChange={(on) => edit((c) => (on ? { ...c, dataTable: c.dataTable ?? {} } : setDataTable(c, 'none')))} />
          {table && (
            <div className="flex flex-col gap-1 pl-4">
              <Check label={translate('norva.chart.fp.tableKeys')} checked={!!table.keys} onChange={(keys) => edit((c) => setDataTableOptions(c, { keys }))} />
              <Check label={translate('norva.chart.fp.tableHorizontal')} checked={table.horizontal !== false} onChange={(horizontal) => edit((c) => setDataTableOptions(c, { horizontal }))} />
              <Check label={translate('norva.chart.fp.tableVertical')} checked={table.vertical !== false} onChange={(vertical) => edit((c) => setDataTableOptions(c, { vertical }))} />
              <Check label={translate('norva.chart.fp.tableOutline')} checked={table.outline !== false} onChange={(outline) => edit((c) => setDataTableOptions(c, { outline }))} />
            </div>
          )}
        </>
      )}
      {lines && (
        <>
          <Check label={translate('norva.chart.ae.highLow')} checked={!!chart.highLowLines} onChange={(highLow) => edit((c) => setLinesAndBars(c, { highLow }))} />
          <Check label={translate('norva.chart.ae.upDownBars')} checked={!!chart.upDownBars} onChange={(upDown) => edit((c) => setLinesAndBars(c, { upDown }))} />
          {chart.upDownBars && <Field label={translate('norva.chart.fp.gapWidth')} value={String(chart.upDownBars.gapWidth ?? 150)} onCommit={(text) => edit((c) => setUpDownGap(c, text))} />}
        </>
      )}
    </>
  );
}

/** The marker of a line or scatter series: symbol, size in points, fill and border, and smoothing. */
export function MarkerSection({ chart, series, colourOf, edit }: { chart: Chart; series: number; colourOf: (c: Color | undefined) => string; edit: Edit }) {
  const record = chart.series[series];
  if (!record) return null;
  const marker = record.marker;
  const smoothByStyle = chart.kind.type === 'scatter' && (chart.kind.style === 'smooth' || chart.kind.style === 'smoothMarker');
  const stroke = marker?.line?.color ?? record.line?.color;
  return (
    <>
      <Choice label={translate('norva.chart.fp.marker')} value={marker?.symbol ?? 'auto'} options={MARKERS} text={(m) => translate(`norva.chart.marker.${m}`)} onChange={(symbol) => edit((c) => setSeriesMarker(c, series, { symbol }))} />
      {marker?.symbol !== 'none' && (
        <>
          <Field label={translate('norva.chart.fp.markerSize')} value={marker?.size === undefined ? '' : String(marker.size)} placeholder="5" onCommit={(text) => { const size = clampedField(text, 2, 72); if (size !== null) edit((c) => setSeriesMarker(c, series, { size })); }} />
          <label className="flex items-center justify-between gap-2">
            {translate('norva.chart.fp.fill')}
            <ColorField label={translate('norva.chart.fp.fill')} value={colourOf(marker?.fill?.type === 'solid' ? marker.fill.color : stroke)} onCommit={(hex) => edit((c) => setSeriesMarker(c, series, { fill: { type: 'solid', color: rgb(hex) } }))} />
          </label>
          <label className="flex items-center justify-between gap-2">
            {translate('norva.chart.fp.border')}
            <ColorField label={translate('norva.chart.fp.border')} value={colourOf(stroke)} onCommit={(hex) => edit((c) => setSeriesMarker(c, series, { line: { ...(c.series[series]?.marker?.line ?? {}), color: rgb(hex), none: undefined } }))} />
          </label>
        </>
      )}
      <Check label={translate('norva.chart.fp.smooth')} checked={record.smooth ?? smoothByStyle} onChange={(on) => edit((c) => setSeriesField(c, series, 'smooth', on === smoothByStyle ? undefined : on))} />
    </>
  );
}

/** The border of the chart or plot area (colour, none, width in points, dash) and its shadow. */
export function AreaLineSection({ chart, area, colourOf, edit }: { chart: Chart; area: 'chartArea' | 'plotArea'; colourOf: (c: Color | undefined) => string; edit: Edit }) {
  const format = chart[area];
  const line = format?.line;
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.border')}</h3>
      <label className="flex items-center justify-between gap-2">
        {translate('norva.chart.fp.lineColor')}
        <ColorField label={translate('norva.chart.fp.lineColor')} value={colourOf(line?.color)} onCommit={(hex) => edit((c) => setAreaFormat(c, area, { line: { color: rgb(hex), none: undefined } }))} />
      </label>
      <Check label={translate('norva.chart.fp.noLine')} checked={!!line?.none} onChange={(none) => edit((c) => setAreaFormat(c, area, { line: none ? { none: true, color: undefined } : { none: undefined } }))} />
      <Field label={translate('norva.chart.fp.width')} value={pointsOfEmu(line?.width)} onCommit={(text) => { const width = widthField(text); if (width !== null) edit((c) => setAreaFormat(c, area, { line: { width } })); }} />
      <Choice label={translate('norva.chart.fp.dash')} value={line?.dash ?? 'solid'} options={DASHES} text={(d) => translate(`norva.chart.dash.${d}`)} onChange={(dash) => edit((c) => setAreaFormat(c, area, { line: { dash: dash === 'solid' ? undefined : dash } }))} />
      <Check label={translate('norva.chart.fp.shadow')} checked={!!format?.shadow} onChange={(shadow) => edit((c) => setAreaFormat(c, area, { shadow }))} />
    </>
  );
}

/** A series' border: its colour, or none. */
export function SeriesBorder({ chart, series, colourOf, edit }: { chart: Chart; series: number; colourOf: (c: Color | undefined) => string; edit: Edit }) {
  const line = chart.series[series]?.line;
  return (
    <>
      <label className="flex items-center justify-between gap-2">
        {translate('norva.chart.fp.border')}
        <ColorField label={translate('norva.chart.fp.border')} value={colourOf(line?.color)} onCommit={(hex) => edit((c) => setSeriesLine(c, series, { color: rgb(hex) }))} />
      </label>
      <Check label={translate('norva.chart.fp.noLine')} checked={!!line?.none} onChange={(none) => edit((c) => setSeriesLine(c, series, none ? { none: true, color: undefined } : { none: undefined }))} />
    </>
  );
}

/** The secondary axis, bar spacing, the doughnut's hole and the first slice's angle. */
export function SeriesOptionsSection({ chart, series, edit }: { chart: Chart; series: number; edit: Edit }) {
  const kind = (chart.kind.type === 'combo' ? chart.series[series]?.kind : chart.kind) ?? { type: 'bar' };
  const pie = kind.type === 'pie' || kind.type === 'doughnut';
  const whole = (key: 'gapWidth' | 'overlap' | 'holeSize' | 'firstSliceAngle', label: string, min: number, max: number, fallback: number) => (
    <Field key={key} label={translate(label)} value={String(chart[key] ?? fallback)} onCommit={(text) => { const v = clampedField(text, min, max); if (v !== null) edit((c) => ({ ...c, [key]: v })); }} />
  );
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.seriesOptions')}</h3>
      {!pie && kind.type !== 'scatter' && <Check label={translate('norva.chart.fp.secondary')} checked={chart.series[series]?.axis === 'secondary'} onChange={(on) => edit((c) => setSecondaryAxis(c, series, on))} />}
      {kind.type === 'bar' && (
        <>
          {whole('gapWidth', 'norva.chart.fp.gapWidth', 0, 500, 150)}
          {whole('overlap', 'norva.chart.fp.overlap', -100, 100, 0)}
        </>
      )}
      {kind.type === 'doughnut' && whole('holeSize', 'norva.chart.fp.holeSize', 10, 90, 50)}
      {pie && whole('firstSliceAngle', 'norva.chart.fp.firstSlice', 0, 359, 0)}
      {pie && <Check label={translate('norva.chart.fp.varyColors')} checked={!!chart.varyColors} onChange={(on) => edit((c) => ({ ...c, varyColors: on || undefined }))} />}
    </>
  );
}
