// The chart format pane at the right of the window: the selected chart part's fill, line and
// options, each change handed to the chart controller's edit.
import { useRef } from 'react';
import { clean, setAxisFields, setLabelRange, setSeriesFill, setSeriesLine, toggleElement } from '../chart/edits';
import type { AreaFill, Chart, LegendPosition } from '../chart/record';
import { elementKey, type ChartElement } from '../chart/scene';
import { clampedField, pointsOfEmu, setAreaFormat, widthField } from '../chart/quickFormats';
import { resolveColor } from '../grid/colors';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { Color } from '../client/protocolRecords';
import { useObservable } from './useStore';
import { AxisSection, Check, Choice, ColorField, ErrorBarsSection, Field, LabelsSection, rgb, TextSection, TrendlineSection } from './chartPaneSections';
import { LabelContainsSection } from './chartLabelOptions';
import { useRangePick } from './dialogs/RangePick';
import { AreaLineSection, ChartOptionsSection, DASHES, ElementsSection, MarkerSection, PICTURE_FILL_TYPES, pictureFillOf, SeriesBorder, SeriesOptionsSection } from './chartPaneOptions';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const LEGEND_POSITIONS: LegendPosition[] = ['top', 'bottom', 'left', 'right', 'topRight'];

const GRADIENT_END: Color = { kind: 'rgb', value: 'D9D9D9' };
const WHITE: Color = { kind: 'rgb', value: 'FFFFFF' };

/** The heading's name of a chart part. */
export function elementName(chart: Chart, el: ChartElement | null, seriesName: (k: number) => string): string {
  if (!el || el.type === 'chartArea') return translate('norva.chart.el.chartArea');
  switch (el.type) {
    case 'plotArea':
      return translate('norva.chart.el.plotArea');
    case 'title':
      return translate('norva.chart.el.title');
    case 'legend':
      return translate('norva.chart.el.legend');
    case 'series':
    case 'dataLabels':
    case 'trendline':
    case 'errorBars': {
      let name = `${translate('norva.chart.series')} "${seriesName(el.series)}"`;
      if ((el.type === 'series' || el.type === 'dataLabels') && el.point !== undefined) name += ` ${translate('norva.chart.el.point')} ${el.point + 1}`;
      if (el.type !== 'series') name += ` ${translate(`norva.chart.el.${el.type}`)}`;
      return name;
    }
    case 'axis':
    case 'axisTitle':
    case 'gridlines': {
      const name = translate(`norva.chart.el.${axisNameKey(chart, el.axis)}`);
      if (el.type === 'axis') return name;
      return `${name} ${translate(el.type === 'axisTitle' ? 'norva.chart.el.titleSuffix' : el.type === 'gridlines' && el.minor ? 'norva.chart.el.minorGridlines' : 'norva.chart.el.majorGridlines')}`;
    }
    default:
      return translate(`norva.chart.el.${el.type}`);
  }
}

function axisNameKey(chart: Chart, axis: 'cat' | 'val' | 'secondVal'): string {
  const bar = chart.kind.type === 'combo' ? chart.series.find((s) => s.kind?.type === 'bar')?.kind : chart.kind;
  const horizontal = bar?.type === 'bar' && bar.direction === 'bar';
  if (axis === 'secondVal') return horizontal ? 'secondHorizontalValue' : 'secondVerticalValue';
  if (chart.kind.type === 'scatter') return axis === 'cat' ? 'horizontalValue' : 'verticalValue';
  if (axis === 'cat') return horizontal ? 'verticalCategory' : 'horizontalCategory';
  return horizontal ? 'horizontalValue' : 'verticalValue';
}

export function ChartFormatPane({ store }: { store: AppStore }) {
  useObservable(store, (s) => s.version);
  const pictureInput = useRef<HTMLInputElement>(null);
  const pick = useRangePick(store);
  const charts = store.charts;
  const object = charts.selectedChart();
  const selection = charts.selection;
  // Picking on the sheet deselects the chart: the bar outlives the pane and brings it back with the range.
  if (pick.bar) return pick.bar;
  if (!charts.paneOpen || !object || !selection) return null;
  const chart = object.chart;
  const el = selection.element;
  const data = charts.dataOf(selection.sheet, object);
  const seriesName = (k: number) => data?.series[k]?.name || `${translate('norva.chart.series')}${k + 1}`;
  const edit = (change: (c: Chart) => Chart) => void charts.edit(change);
  const pickLabelRange = (index: number, text: string) => {
    const back = { sheet: selection.sheet, id: object.id, element: el };
    pick.start(translate('norva.chart.fp.valueFromCells'), text, () => {}, (picked) => {
      charts.select(back.sheet, back.id, back.element);
      charts.openPane();
      if (picked.trim() !== text.trim()) void charts.edit((c) => setLabelRange(c, index, picked));
    });
  };
  const close = () => {
    charts.closePane();
    store.hooks.focusGrid?.();
  };
  const unsupported = chart.kind.type === 'unsupported';
  const seriesIndex = el && 'series' in el ? el.series : null;
  const series = seriesIndex !== null ? chart.series[seriesIndex] : undefined;
  const area = !el || el.type === 'chartArea' ? 'chartArea' : el.type === 'plotArea' ? 'plotArea' : null;
  const colourOf = (c: Color | undefined) => resolveColor(c ?? null, '#4472C4', store.getState().info?.theme);
  const fill = series?.fill?.type === 'solid' ? series.fill.color : series?.line?.color;
  const areaFill = area ? chart[area]?.fill : undefined;
  const pie = chart.kind.type === 'pie' || chart.kind.type === 'doughnut';
  const lined = series !== undefined && ['line', 'scatter'].includes((chart.kind.type === 'combo' ? series.kind?.type : chart.kind.type) ?? '');
  const texted = !el || ['chartArea', 'title', 'legend', 'axis', 'axisTitle', 'dataLabels', 'dataTable'].includes(el.type);
  const fillFor = (mode: 'auto' | 'none' | 'solid' | 'gradient'): AreaFill | null => {
    if (mode === 'auto') return null;
    if (mode === 'none') return { type: 'none' };
    const first = areaFill?.type === 'solid' ? areaFill.color : areaFill?.type === 'gradient' ? areaFill.stops[0]?.color : undefined;
    if (mode === 'solid') return { type: 'solid', color: first ?? WHITE };
    return { type: 'gradient', stops: [{ pos: 0, color: first ?? WHITE }, { pos: 1, color: GRADIENT_END }], angle: 90 };
  };
  return (
    <aside data-testid="chart-format-pane" aria-label={translate('norva.chart.formatPane')} className="flex w-[18rem] flex-col gap-2 overflow-auto border-l border-ui-border p-2" onKeyDown={(event) => event.key === 'Escape' && close()}>
      <div className="flex items-center justify-between">
        <h2 className="font-semibold">{translate('norva.chart.formatX', { name: elementName(chart, el, seriesName) })}</h2>
        <button type="button" aria-label={translate('common.close')} onClick={close}>
          ×
        </button>
      </div>
      {unsupported ? (
        <p>{translate('norva.chart.readOnly')}</p>
      ) : (
        <div key={el ? elementKey(el) : 'chartArea'} className="flex flex-col gap-2">
          {series && seriesIndex !== null && (
            <>
              <h3 className="font-semibold">{translate('norva.chart.fp.fillLine')}</h3>
              <label className="flex items-center justify-between gap-2">
                {translate('norva.chart.fp.color')}
                <ColorField value={colourOf(fill)} onCommit={(hex) => edit((c) => setSeriesFill(c, seriesIndex, el?.type === 'series' ? el.point : undefined, rgb(hex)))} />
              </label>
              <Field label={translate('norva.chart.fp.width')} value={pointsOfEmu(series.line?.width)} placeholder={lined ? '2.25' : '0'} onCommit={(text) => { const w = widthField(text); if (w !== null) edit((c) => setSeriesLine(c, seriesIndex, { width: w })); }} />
              {lined && el?.type === 'series' && el.point === undefined && <MarkerSection chart={chart} series={seriesIndex} colourOf={colourOf} edit={edit} />}
              {!lined && <SeriesBorder chart={chart} series={seriesIndex} colourOf={colourOf} edit={edit} />}
              <Choice label={translate('norva.chart.fp.dash')} value={series.line?.dash ?? 'solid'} options={DASHES} text={(d) => translate(`norva.chart.dash.${d}`)} onChange={(dash) => edit((c) => setSeriesLine(c, seriesIndex, { dash: dash === 'solid' ? undefined : dash }))} />
              {el?.type === 'series' && el.point === undefined && <SeriesOptionsSection chart={chart} series={seriesIndex} edit={edit} />}
            </>
          )}
          {area === 'chartArea' && <ChartOptionsSection chart={chart} edit={edit} />}
          {area && (
            <>
              <h3 className="font-semibold">{translate('norva.chart.fp.fill')}</h3>
              {(['auto', 'none', 'solid', 'gradient'] as const).map((mode) => (
                <label key={mode} className="flex items-center gap-2">
                  <input type="radio" name="area-fill" checked={mode === 'auto' ? !areaFill : areaFill?.type === mode} onChange={() => edit((c) => setAreaFormat(c, area, { fill: fillFor(mode) }))} />
                  {translate(`norva.chart.fp.fill_${mode}`)}
                </label>
              ))}
              <label className="flex items-center gap-2">
                <input type="radio" name="area-fill" checked={areaFill?.type === 'picture'} readOnly onClick={() => pictureInput.current?.click()} />
                {translate('norva.chart.fp.fillPicture')}
              </label>
              <input
                ref={pictureInput}
                type="file"
                hidden
                accept={PICTURE_FILL_TYPES.join(',')}
                onChange={(event) => {
                  const input = event.currentTarget;
                  const file = input.files?.[0];
                  input.value = '';
                  if (!file) return;
                  void pictureFillOf(file)
                    .then((picture) => (picture instanceof Error ? store.pushError(picture) : edit((c) => setAreaFormat(c, area, { fill: picture }))))
                    .catch((error) => store.pushError(error));
                }}
              />
              {areaFill?.type === 'gradient' && (
                <>
                  {([0, 1] as const).map((k) => (
                    <label key={k} className="flex items-center justify-between gap-2">
                      {translate(k === 0 ? 'norva.chart.fp.gradientFrom' : 'norva.chart.fp.gradientTo')}
                      <ColorField
                        value={colourOf(areaFill.stops[k]?.color)}
                        onCommit={(hex) => edit((c) => setAreaFormat(c, area, { fill: { ...areaFill, stops: areaFill.stops.map((stop, j) => (j === k ? { ...stop, color: rgb(hex) } : stop)) } }))}
                      />
                    </label>
                  ))}
                  <Field
                    label={translate('norva.chart.fp.angle')}
                    value={String(areaFill.angle ?? 0)}
                    onCommit={(text) => {
                      const v = clampedField(text, 0, 359);
                      if (v !== null) edit((c) => setAreaFormat(c, area, { fill: { ...areaFill, angle: v ?? 0 } }));
                    }}
                  />
                </>
              )}
              {chart[area]?.fill?.type === 'solid' && (
                <ColorField label={translate('norva.chart.fp.color')} value={colourOf((chart[area]!.fill as { color: Color }).color)} onCommit={(hex) => edit((c) => setAreaFormat(c, area, { fill: { type: 'solid', color: rgb(hex) } }))} />
              )}
              {area === 'chartArea' && <Check label={translate('norva.chart.fp.rounded')} checked={!!chart.roundedCorners} onChange={(on) => edit((c) => ({ ...c, roundedCorners: on || undefined }))} />}
              <AreaLineSection chart={chart} area={area} colourOf={colourOf} edit={edit} />
            </>
          )}
          {/* The catalog words it as the legend kept apart, so the box is on while it does not overlay. */}
          {el?.type === 'legend' && <Check label={translate('norva.chart.fp.overlayLegend')} checked={!!chart.legend?.overlay} onChange={(on) => edit((c) => (c.legend ? { ...c, legend: { ...c.legend, overlay: on || undefined } } : c))} />}
          {el?.type === 'legend' && (
            <label className="flex items-center justify-between gap-2">
              {translate('norva.chart.fp.legendPosition')}
              <select className={fieldClass} value={chart.legend?.position ?? 'right'} onChange={(event) => edit((c) => toggleElement(c, { el: 'legend', position: event.target.value as LegendPosition }))}>
                {LEGEND_POSITIONS.map((p) => (
                  <option key={p} value={p}>
                    {translate(`norva.chart.pos.${p}`)}
                  </option>
                ))}
              </select>
            </label>
          )}
          {series && seriesIndex !== null && el?.type === 'series' && el.point === undefined && !pie && <ErrorBarsSection chart={chart} series={seriesIndex} direction="y" edit={edit} />}
          {series && seriesIndex !== null && el?.type === 'series' && el.point === undefined && chart.kind.type === 'scatter' && <ErrorBarsSection chart={chart} series={seriesIndex} direction="x" edit={edit} />}
          {el?.type === 'errorBars' && !pie && (
            <>
              <ErrorBarsSection chart={chart} series={el.series} direction="y" edit={edit} />
              {chart.kind.type === 'scatter' && <ErrorBarsSection chart={chart} series={el.series} direction="x" edit={edit} />}
            </>
          )}
          {el?.type === 'dataLabels' && <LabelsSection chart={chart} series={el.series} edit={edit} />}
          {el?.type === 'dataLabels' && <LabelContainsSection chart={chart} series={el.series} point={el.point} edit={edit} pickRange={(text) => pickLabelRange(el.series, text)} />}
          {el?.type === 'trendline' && <TrendlineSection chart={chart} series={el.series} edit={edit} />}
          {el?.type === 'axis' && !pie && <AxisSection chart={chart} axis={el.axis} edit={edit} />}
          {texted && <TextSection chart={chart} element={el} edit={edit} />}
          {(area === 'chartArea' || (el && ['dataTable', 'upDownBars', 'highLowLines'].includes(el.type))) && <ElementsSection chart={chart} edit={edit} />}
          {el?.type === 'title' && <Field label={translate('norva.chart.editTitle')} value={chart.title?.text?.type === 'literal' ? chart.title.text.text : ''} onCommit={(text) => edit((c) => ({ ...c, title: clean({ ...(c.title ?? {}), text: text.trim() ? { type: 'literal', text } : undefined }) }))} />}
          {el?.type === 'axisTitle' && (
            <Field
              label={translate('norva.chart.editTitle')}
              value={chart.axes?.[el.axis]?.title?.text?.type === 'literal' ? (chart.axes[el.axis]!.title!.text as { text: string }).text : ''}
              placeholder={translate('norva.chart.axisTitle')}
              onCommit={(text) => edit((c) => setAxisFields(c, el.axis, { title: clean({ ...(c.axes?.[el.axis]?.title ?? {}), text: text.trim() ? { type: 'literal', text } : undefined }) }))}
            />
          )}
          {el?.type === 'gridlines' &&
            ([false, true] as const).map((minor) => (
              <Check key={String(minor)} label={translate(minor ? 'norva.chart.ae.minorGridlines' : 'norva.chart.ae.majorGridlines')} checked={!!chart.axes?.[el.axis]?.[minor ? 'minorGridlines' : 'majorGridlines']} onChange={(on) => edit((c) => setAxisFields(c, el.axis, { [minor ? 'minorGridlines' : 'majorGridlines']: on || undefined }))} />
            ))}
          {el?.type === 'title' && (
            <label className="flex items-center gap-2">
              <input type="checkbox" checked={!!chart.title?.overlay} onChange={(event) => edit((c) => toggleElement(c, { el: 'chartTitle', mode: event.target.checked ? 'overlay' : 'above' }))} />
              {translate('norva.chart.fp.overlayTitle')}
            </label>
          )}
        </div>
      )}
    </aside>
  );
}
