// The data labels' "Label contains" part of the format pane: texts from cells, leader lines, and the
// selected point's own label.
import { useEffect, useState } from 'react';
import { seriesDataText, setDataLabels, setLabelRange, setPointLabel } from '../chart/edits';
import type { Chart } from '../chart/record';
import { translate } from '../i18n/i18n';
import { buttonClass } from './kit';
import { Check, Choice } from './chartPaneSections';

type Edit = (change: (c: Chart) => Chart) => void;
const POINT_LABELS = ['series', 'value', 'none'] as const;
const POINT_LABEL_TEXT: Record<(typeof POINT_LABELS)[number], string> = { series: 'norva.chart.fp.pointLabelReset', value: 'norva.chart.fp.value', none: 'norva.chart.none' };

/** A reference field committed on Enter or when left, with a button that picks the range on the sheet. */
function ReferenceField(props: { label: string; value: string; onCommit: (text: string) => void; onPick: (text: string) => void }) {
  const [text, setText] = useState(props.value);
  // A picked range reaches the record after the pane is back: follow it.
  useEffect(() => setText(props.value), [props.value]);
  const pickLabel = `${translate('norva.chart.pickRange')}: ${props.label}`;
  return (
    <label className="flex items-center justify-between gap-2">
      {props.label}
      <input className="w-28 border border-ui-border bg-ui-bg px-2 py-1" aria-label={props.label} autoComplete="off" value={text} onChange={(event) => setText(event.target.value)} onBlur={() => props.onCommit(text)} onKeyDown={(event) => event.key === 'Enter' && props.onCommit(text)} />
      <button type="button" className={buttonClass} aria-label={pickLabel} title={pickLabel} onClick={() => props.onPick(text)}>
        ⇱
      </button>
    </label>
  );
}

export function LabelContainsSection(props: { chart: Chart; series: number; point?: number; edit: Edit; pickRange: (text: string) => void }) {
  const { chart, series, point, edit } = props;
  const labels = chart.series[series]?.dataLabels ?? chart.dataLabels ?? {};
  const rangeText = seriesDataText(labels.range);
  const own = point === undefined ? undefined : labels.points?.find((p) => p.idx === point);
  const pointChoice = !own ? 'series' : own.delete ? 'none' : 'value';
  return (
    <>
      <h3 className="font-semibold">{translate('norva.chart.fp.labelExtras')}</h3>
      <ReferenceField label={translate('norva.chart.fp.valueFromCells')} value={rangeText} onCommit={(text) => text.trim() !== rangeText && edit((c) => setLabelRange(c, series, text))} onPick={props.pickRange} />
      <Check label={translate('norva.chart.fp.showRange')} checked={!!labels.showRange} onChange={(on) => edit((c) => setDataLabels(c, series, { showRange: on || undefined }))} />
      <Check label={translate('norva.chart.fp.leaderLines')} checked={!!labels.leaderLines} onChange={(on) => edit((c) => setDataLabels(c, series, { leaderLines: on || undefined }))} />
      {point !== undefined && (
        <Choice
          label={translate('norva.chart.fp.pointLabel')}
          value={pointChoice}
          options={POINT_LABELS}
          text={(choice) => translate(POINT_LABEL_TEXT[choice])}
          onChange={(choice) => edit((c) => setPointLabel(c, series, point, choice === 'series' ? null : choice === 'none' ? { delete: true } : { showValue: true }))}
        />
      )}
    </>
  );
}
