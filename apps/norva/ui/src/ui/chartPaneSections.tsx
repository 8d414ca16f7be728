// The format pane's sections for axes, data labels, trendlines, error bars and text, each change
// handed back as a record edit of the chart.
import { useEffect, useRef, useState } from 'react';
import { clean, parseNumberField, parseSeriesData, seriesDataText, setAxisFields, setDataLabels, setTrendline } from '../chart/edits';
import { allowedLabelPositions } from '../chart/presets';
import { setTextFormat, textFormatOf } from '../chart/quickFormats';
import type { AxisId, ChartElement } from '../chart/scene';
import type { Axis, Chart, Crosses, DataRef, ErrorAmount, ErrorBars, LabelPosition, TextFormat, TickLabels, Trendline, TrendlineKind } from '../chart/record';
import { translate } from '../i18n/i18n';
import type { Color } from '../client/protocolRecords';

type Edit = (change: (c: Chart) => Chart) => void;
export const rgb = (hex: string): Color => ({ kind: 'rgb', value: hex.replace('#', '').toUpperCase() });
const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const TICKS: TickLabels[] = ['nextTo', 'high', 'low', 'none'];
const TREND_TYPES: TrendlineKind['type'][] = ['linear', 'exponential', 'logarithmic', 'power', 'polynomial', 'movingAverage'];
const AMOUNTS = ['none', 'fixed', 'percentage', 'stdDev', 'stdErr', 'custom'] as const;
const ONE: DataRef = { type: 'literal', values: [1] };
const AMOUNT_START: Record<string, ErrorAmount> = { fixed: { type: 'fixed', value: 1 }, percentage: { type: 'percentage', value: 5 }, stdDev: { type: 'stdDev', value: 1 }, stdErr: { type: 'stdErr' }, custom: { type: 'custom', plus: ONE, minus: ONE } };

/**
 * A colour that follows the picker while it is open and is sent once, on the input's change event:
 * a controlled input sent on every input event restored its old colour between the events and sent that too.
 */
export function ColorField(props: { label?: string; value: string; onCommit: (hex: string) => void }) {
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

/** A text field that commits on Enter or when left. */
export function Field(props: { label: string; value: string; onCommit: (text: string) => void; placeholder?: string }) {
  const [text, setText] = useState(props.value);
  return (
    <label className="flex items-center justify-between gap-2">
      {props.label}
      <input className={`${fieldClass} w-20`} aria-label={props.label} value={text} placeholder={props.placeholder} onChange={(event) => setText(event.target.value)} onBlur={() => props.onCommit(text)} onKeyDown={(event) => event.key === 'Enter' && props.onCommit(text)} />
    </label>
  );
}

export function Check(props: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="flex items-center gap-2">
      <input type="checkbox" checked={props.checked} onChange={(event) => props.onChange(event.target.checked)} />
      {props.label}
    </label>
  );
}

export function Choice<T extends string>(props: { label: string; value: T; options: readonly T[]; text: (option: T) => string; onChange: (value: T) => void }) {
  return (
    <label className="flex items-center justify-between gap-2">
      {props.label}
      <select className={fieldClass} aria-label={props.label} value={props.value} onChange={(event) => props.onChange(event.target.value as T)}>
        {props.options.map((option) => (
          <option key={option} value={option}>
            {props.text(option)}
          </option>
        ))}
      </select>
    </label>
  );
}

/** A number field: blank removes the setting, text that is not a number changes nothing. */
const numberCommit = (apply: (value: number | undefined) => void) => (text: string) => {
  const value = parseNumberField(text);
  if (value !== null) apply(value);
};

export function AxisSection({ chart, axis, edit }: { chart: Chart; axis: AxisId; edit: Edit }) {
  const record: Axis = chart.axes?.[axis] ?? {};
  const valued = axis !== 'cat' || chart.kind.type === 'scatter';
  const set = (fields: Partial<Axis>) => edit((c) => setAxisFields(c, axis, fields));
  const field = (key: 'min' | 'max' | 'majorUnit' | 'minorUnit', label: string) => (
    <Field key={key} label={translate(label)} value={record[key] === undefined ? '' : String(record[key])} placeholder={translate('norva.chart.fp.auto')} onCommit={numberCommit((value) => set({ [key]: value }))} />
  );
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.axisOptions')}</h3>
      {valued && (
        <>
          {field('min', 'norva.chart.fp.min')}
          {field('max', 'norva.chart.fp.max')}
          {field('majorUnit', 'norva.chart.fp.major')}
          {field('minorUnit', 'norva.chart.fp.minor')}
          <Check label={translate('norva.chart.fp.log')} checked={record.logBase !== undefined} onChange={(on) => set({ logBase: on ? 10 : undefined })} />
          {record.logBase !== undefined && <Field label={translate('norva.chart.fp.logBase')} value={String(record.logBase)} onCommit={numberCommit((value) => value !== undefined && value >= 2 && set({ logBase: value }))} />}
        </>
      )}
      {axis !== 'secondVal' && <CrossingField chart={chart} axis={axis} edit={edit} />}
      <Check label={translate(valued ? 'norva.chart.fp.reverseValues' : 'norva.chart.fp.reverseCategories')} checked={!!record.reverse} onChange={(on) => set({ reverse: on || undefined })} />
      <Choice label={translate('norva.chart.fp.tickLabels')} value={record.tickLabels ?? 'nextTo'} options={TICKS} text={(t) => translate(`norva.chart.ticks.${t}`)} onChange={(t) => set({ tickLabels: t === 'nextTo' ? undefined : t })} />
      <Field label={translate('norva.chart.fp.numberFormat')} value={record.numberFormat ?? ''} placeholder={translate('norva.chart.fp.linked')} onCommit={(text) => set({ numberFormat: text.trim() || undefined })} />
      <Check label={translate('norva.chart.fp.hideAxis')} checked={!!record.delete} onChange={(on) => set({ delete: on || undefined })} />
    </>
  );
}

/**
 * Where the other axis crosses this one, kept on the other axis in this one's units: automatically,
 * at a value (not on a category axis), or at this axis's maximum.
 */
function CrossingField({ chart, axis, edit }: { chart: Chart; axis: 'cat' | 'val'; edit: Edit }) {
  const other = axis === 'cat' ? 'val' : 'cat';
  const crosses = chart.axes?.[other]?.crosses;
  const valued = axis === 'val' || chart.kind.type === 'scatter';
  const mode = crosses?.type === 'at' && valued ? 'at' : crosses?.type === 'max' ? 'max' : 'auto';
  const set = (next: Crosses | undefined) => edit((c) => setAxisFields(c, other, { crosses: next }));
  const start: Record<typeof mode, Crosses | undefined> = { auto: undefined, at: { type: 'at', value: 0 }, max: { type: 'max' } };
  return (
    <>
      <Choice
        label={translate(axis === 'cat' ? 'norva.chart.fp.valueCrosses' : 'norva.chart.fp.otherCrosses')}
        value={mode}
        options={valued ? (['auto', 'at', 'max'] as const) : (['auto', 'max'] as const)}
        text={(m) => translate(m === 'auto' ? 'norva.chart.fp.automatic' : m === 'at' ? 'norva.chart.fp.atValue' : valued ? 'norva.chart.fp.atMax' : 'norva.chart.fp.atMaxCategory')}
        onChange={(m) => set(start[m])}
      />
      {crosses?.type === 'at' && valued && <Field label={translate('norva.chart.fp.crossValue')} value={String(crosses.value)} onCommit={numberCommit((value) => value !== undefined && set({ type: 'at', value }))} />}
    </>
  );
}

export function LabelsSection({ chart, series, edit }: { chart: Chart; series: number; edit: Edit }) {
  const labels = chart.series[series]?.dataLabels ?? chart.dataLabels ?? {};
  const kind = chart.kind.type === 'combo' ? chart.series[series]?.kind : chart.kind;
  const pie = kind?.type === 'pie' || kind?.type === 'doughnut';
  const positions = allowedLabelPositions(kind);
  const show = (key: 'showSeries' | 'showCategory' | 'showValue' | 'showPercent', label: string) => (
    <Check key={key} label={translate(label)} checked={!!labels[key]} onChange={(on) => edit((c) => setDataLabels(c, series, { [key]: on || undefined }))} />
  );
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.labelOptions')}</h3>
      {show('showSeries', 'norva.chart.fp.seriesName')}
      {show('showCategory', 'norva.chart.fp.categoryName')}
      {show('showValue', 'norva.chart.fp.value')}
      {pie && show('showPercent', 'norva.chart.fp.percentage')}
      <Choice<LabelPosition> label={translate('norva.chart.fp.labelPosition')} value={labels.position ?? positions[0]} options={positions} text={(p) => translate(`norva.chart.pos.${p}`)} onChange={(position) => edit((c) => setDataLabels(c, series, { position }))} />
      <Field label={translate('norva.chart.fp.numberFormat')} value={labels.numberFormat ?? ''} placeholder={translate('norva.chart.fp.linked')} onCommit={(text) => edit((c) => setDataLabels(c, series, { numberFormat: text.trim() || undefined }))} />
    </>
  );
}

export function TrendlineSection({ chart, series, edit }: { chart: Chart; series: number; edit: Edit }) {
  const trend = chart.series[series]?.trendline;
  if (!trend) return null;
  const set = (next: Partial<Trendline>) => edit((c) => setTrendline(c, series, { ...trend, ...next }));
  const kindOf = (type: TrendlineKind['type']): TrendlineKind => (type === 'polynomial' ? { type, order: 2 } : type === 'movingAverage' ? { type, period: 2 } : { type });
  const kind = trend.kind;
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.trendOptions')}</h3>
      <Choice label={translate('norva.chart.fp.trendType')} value={kind.type} options={TREND_TYPES} text={(t) => translate(`norva.chart.trend.${t}`)} onChange={(type) => set({ kind: kindOf(type) })} />
      {kind.type === 'polynomial' && <Field label={translate('norva.chart.fp.order')} value={String(kind.order)} onCommit={numberCommit((v) => v !== undefined && set({ kind: { type: 'polynomial', order: Math.min(6, Math.max(2, Math.round(v))) } }))} />}
      {kind.type === 'movingAverage' && <Field label={translate('norva.chart.fp.period')} value={String(kind.period)} onCommit={numberCommit((v) => v !== undefined && set({ kind: { type: 'movingAverage', period: Math.max(2, Math.round(v)) } }))} />}
      <Field label={translate('norva.chart.fp.trendName')} value={trend.name ?? ''} onCommit={(text) => set({ name: text.trim() || undefined })} />
      {kind.type !== 'movingAverage' && (
        <>
          <Check label={translate('norva.chart.fp.equation')} checked={!!trend.displayEquation} onChange={(on) => set({ displayEquation: on || undefined })} />
          <Check label={translate('norva.chart.fp.rSquared')} checked={!!trend.displayRSquared} onChange={(on) => set({ displayRSquared: on || undefined })} />
        </>
      )}
      <button type="button" className="self-start underline" onClick={() => edit((c) => setTrendline(c, series, null))}>
        {translate('norva.chart.fp.removeTrend')}
      </button>
    </>
  );
}

/** The error bars of one direction of a series; scatter charts have an x and a y section. */
export function ErrorBarsSection({ chart, series, direction, edit }: { chart: Chart; series: number; direction: 'x' | 'y'; edit: Edit }) {
  const own = chart.series[series]?.errorBars ?? [];
  const bars = own.find((b) => (b.direction ?? 'y') === direction);
  const put = (next: ErrorBars | null) =>
    edit((c) => ({
      ...c,
      series: c.series.map((s, k) => {
        if (k !== series) return s;
        const others = (s.errorBars ?? []).filter((b) => (b.direction ?? 'y') !== direction);
        const list = next ? [...others, next] : others;
        const { errorBars: _e, ...rest } = s;
        return list.length ? { ...rest, errorBars: list } : rest;
      }),
    }));
  const type = bars?.amount.type ?? 'none';
  const amountValue = bars && 'value' in bars.amount ? bars.amount.value : undefined;
  return (
    <>
      <h3 className="font-semibold">{translate(direction === 'x' ? 'norva.chart.fp.errorBarsX' : 'norva.chart.fp.errorBars')}</h3>
      <Choice
        label={translate('norva.chart.fp.errorAmount')}
        value={(AMOUNTS as readonly string[]).includes(type) ? (type as (typeof AMOUNTS)[number]) : 'none'}
        options={AMOUNTS}
        text={(a) => translate(a === 'none' ? 'norva.chart.none' : `norva.chart.err.${a}`)}
        onChange={(a) => put(a === 'none' ? null : { ...(bars ?? {}), direction, amount: AMOUNT_START[a] })}
      />
      {bars && amountValue !== undefined && (
        <Field
          key={type}
          label={translate('norva.chart.fp.errorValue')}
          value={String(amountValue)}
          onCommit={numberCommit((v) => v !== undefined && v >= 0 && put({ ...bars, amount: { ...bars.amount, value: v } as ErrorAmount }))}
        />
      )}
      {bars?.amount.type === 'custom' &&
        (['plus', 'minus'] as const).map((side) => {
          const amount = bars.amount as Extract<ErrorAmount, { type: 'custom' }>;
          return (
            <Field
              key={side}
              label={translate(side === 'plus' ? 'norva.chart.fp.errorPlus' : 'norva.chart.fp.errorMinus')}
              value={seriesDataText(amount[side])}
              placeholder="={1}"
              onCommit={(text) => put({ ...bars, amount: clean({ ...amount, [side]: parseSeriesData(text) }) })}
            />
          );
        })}
      {bars && (
        <>
          <Choice label={translate('norva.chart.fp.errorDirection')} value={bars.barType ?? 'both'} options={['both', 'minus', 'plus'] as const} text={(d) => translate(`norva.chart.err.dir.${d}`)} onChange={(d) => put({ ...bars, barType: d === 'both' ? undefined : d })} />
          <Check label={translate('norva.chart.fp.errorCap')} checked={!bars.noEndCap} onChange={(on) => put({ ...bars, noEndCap: on ? undefined : true })} />
        </>
      )}
    </>
  );
}

/** Font, size, bold, italic and, for axes and axis titles, a custom angle of a part's text. */
export function TextSection({ chart, element, edit }: { chart: Chart; element: ChartElement | null; edit: Edit }) {
  const format: TextFormat = textFormatOf(chart, element) ?? {};
  const set = (changes: Partial<TextFormat>) => edit((c) => setTextFormat(c, element, changes));
  const angled = element?.type === 'axis' || element?.type === 'axisTitle';
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.textOptions')}</h3>
      <Field label={translate('norva.chart.fp.font')} value={format.font ?? ''} placeholder="Calibri" onCommit={(text) => set({ font: text.trim() || undefined })} />
      <Field label={translate('norva.chart.fp.fontSize')} value={format.size === undefined ? '' : String(format.size)} onCommit={numberCommit((v) => (v === undefined || (v >= 1 && v <= 400)) && set({ size: v }))} />
      <Check label={translate('norva.chart.fp.bold')} checked={!!format.bold} onChange={(on) => set({ bold: on })} />
      <Check label={translate('norva.chart.fp.italic')} checked={!!format.italic} onChange={(on) => set({ italic: on })} />
      {angled && <Field label={translate('norva.chart.fp.customAngle')} value={format.rotation === undefined ? '' : String(format.rotation)} onCommit={numberCommit((v) => (v === undefined || (v >= -90 && v <= 90)) && set({ rotation: v === undefined ? undefined : Math.round(v) }))} />}
    </>
  );
}
