// The chart format pane at the right of the window: the selected chart part's fill, line and
// options, each change handed to the chart controller's edit.
import { useEffect, useRef, useState } from 'react';
import { setSeriesFill, setSeriesLine, toggleElement } from '../chart/edits';
import type { Chart, LegendPosition } from '../chart/record';
import { elementKey, type ChartElement } from '../chart/scene';
import { clampedField, pointsOfEmu, setAreaFormat, widthField } from '../chart/quickFormats';
import { resolveColor } from '../grid/colors';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { Color } from '../store/types';
import { useObservable } from './useStore';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const LEGEND_POSITIONS: LegendPosition[] = ['top', 'bottom', 'left', 'right', 'topRight'];

const rgb = (hex: string): Color => ({ kind: 'rgb', value: hex.replace('#', '').toUpperCase() });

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

function Field(props: { label: string; value: string; onCommit: (text: string) => void; placeholder?: string }) {
  const [text, setText] = useState(props.value);
  return (
    <label className="flex items-center justify-between gap-2">
      {props.label}
      <input className={`${fieldClass} w-20`} value={text} placeholder={props.placeholder} onChange={(event) => setText(event.target.value)} onBlur={() => props.onCommit(text)} onKeyDown={(event) => event.key === 'Enter' && props.onCommit(text)} />
    </label>
  );
}

/**
 * A colour that follows the picker while it is open and is sent once, on the input's change event:
 * a controlled input sent on every input event restored its old colour between the events and sent that too.
 */
function ColorField(props: { label?: string; value: string; onCommit: (hex: string) => void }) {
  const [hex, setHex] = useState(props.value);
  const ref = useRef<HTMLInputElement>(null);
  const commit = useRef(props.onCommit);
  commit.current = props.onCommit;
  useEffect(() => setHex(props.value), [props.value]);
  useEffect(() => {
    const input = ref.current!;
    const changed = () => input.value.toLowerCase() !== props.value.toLowerCase() && commit.current(input.value);
    input.addEventListener('change', changed);
    return () => input.removeEventListener('change', changed);
  }, [props.value]);
  return <input ref={ref} type="color" aria-label={props.label} value={hex} onChange={(event) => setHex(event.target.value)} />;
}

export function ChartFormatPane({ store }: { store: AppStore }) {
  useObservable(store, (s) => s.version);
  const charts = store.charts;
  const object = charts.selectedChart();
  const selection = charts.selection;
  if (!charts.paneOpen || !object || !selection) return null;
  const chart = object.chart;
  const el = selection.element;
  const data = charts.dataOf(selection.sheet, object);
  const seriesName = (k: number) => data?.series[k]?.name || `${translate('norva.chart.series')}${k + 1}`;
  const edit = (change: (c: Chart) => Chart) => void charts.edit(change);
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
              <Field label={translate('norva.chart.fp.width')} value={pointsOfEmu(series.line?.width)} onCommit={(text) => { const w = widthField(text); if (w !== null) edit((c) => setSeriesLine(c, seriesIndex, { width: w })); }} />
              {chart.kind.type === 'bar' && (
                <>
                  <h3 className="font-semibold">{translate('norva.chart.fp.seriesOptions')}</h3>
                  <Field label={translate('norva.chart.fp.gapWidth')} value={String(chart.gapWidth ?? 150)} onCommit={(text) => { const v = clampedField(text, 0, 500); if (v !== null) edit((c) => ({ ...c, gapWidth: v })); }} />
                  <Field label={translate('norva.chart.fp.overlap')} value={String(chart.overlap ?? 0)} onCommit={(text) => { const v = clampedField(text, -100, 100); if (v !== null) edit((c) => ({ ...c, overlap: v })); }} />
                </>
              )}
            </>
          )}
          {area && (
            <>
              <h3 className="font-semibold">{translate('norva.chart.fp.fill')}</h3>
              {(['auto', 'none', 'solid'] as const).map((mode) => (
                <label key={mode} className="flex items-center gap-2">
                  <input
                    type="radio"
                    name="area-fill"
                    checked={mode === 'auto' ? !chart[area]?.fill : chart[area]?.fill?.type === mode}
                    onChange={() => edit((c) => setAreaFormat(c, area, { fill: mode === 'auto' ? null : mode === 'none' ? { type: 'none' } : { type: 'solid', color: rgb('#FFFFFF') } }))}
                  />
                  {translate(`norva.chart.fp.fill_${mode}`)}
                </label>
              ))}
              {chart[area]?.fill?.type === 'solid' && (
                <ColorField label={translate('norva.chart.fp.color')} value={colourOf((chart[area]!.fill as { color: Color }).color)} onCommit={(hex) => edit((c) => setAreaFormat(c, area, { fill: { type: 'solid', color: rgb(hex) } }))} />
              )}
            </>
          )}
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
