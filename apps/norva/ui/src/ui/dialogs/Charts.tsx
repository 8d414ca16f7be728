// The chart dialogs: Change Chart Type, Move Chart and Select Data Source, for the selected chart.
import { useEffect, useState } from 'react';
import { chartSourceRange, clean, keepSeriesTypes, parseSeriesData, parseTitle, seriesDataText, switchRowColumn, titleText } from '../../chart/edits';
import { buildScene } from '../../chart/layout';
import { COMBO_TYPES, type ComboRow, type ComboType, PRESETS, type PresetGroup, applyPreset, comboChart, comboRows, presetOf } from '../../chart/presets';
import type { Chart, ChartData, DataRef, Series } from '../../chart/record';
import { canonicalJson, sceneToSvg, svgDataUrl } from '../../chart/svg';
import { absoluteRangeText } from '../../formula/tokenizer';
import { translate } from '../../i18n/i18n';
import { PresetPreview } from '../chartRibbon';
import { Dialog, Gallery, OkCancel, buttonClass } from '../kit';
import { RangeField, useRangePick } from './RangePick';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const GROUPS: PresetGroup[] = ['column', 'line', 'pie', 'bar', 'area', 'scatter', 'combo'];
const PREVIEW = { w: 460, h: 250 };
const SELECT_PREVIEW = { w: 360, h: 200 };

/** The chart a dialog was opened for: its sheet and id. */
const chartOf = (store: FeatureDialogProps['store'], dialog: FeatureDialogProps['dialog']) => {
  const sheet = Number(dialog.sheet);
  return { sheet, object: store.charts.get(sheet, Number(dialog.id)) };
};

export function ChangeChartTypeDialog({ store, dialog, close }: FeatureDialogProps) {
  const { sheet, object } = chartOf(store, dialog);
  const current = object ? presetOf(object.chart) : undefined;
  const ownCombo = object?.chart.kind.type === 'combo';
  const [presetId, setPresetId] = useState(current?.id ?? (ownCombo ? 'comboColLine' : PRESETS[0].id));
  const [group, setGroup] = useState<PresetGroup>(current?.group ?? (ownCombo ? 'combo' : 'column'));
  const [rows, setRows] = useState<ComboRow[]>(() => (object ? comboRows(object.chart) : []));
  const preset = PRESETS.find((p) => p.id === presetId)!;
  const pick = (id: string) => {
    setPresetId(id);
    const picked = PRESETS.find((p) => p.id === id)!;
    if (object && picked.group === 'combo') setRows(comboRows(applyPreset(object.chart, picked)));
  };
  const applied = object ? applyPreset(object.chart, preset) : null;
  const chart = applied && group === 'combo' ? comboChart(applied, rows) : applied;
  const data = object ? store.charts.dataOf(sheet, object) : undefined;
  const setRow = (k: number, row: Partial<ComboRow>) => setRows(rows.map((r, j) => (j === k ? { ...r, ...row } : r)));
  const preview = previewImage(store, chart, data, PREVIEW);
  return (
    <Dialog open wide title={translate('norva.chart.changeType')} onClose={close} testId="change-chart-type">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          if (chart) void store.charts.update(chart);
        }}
      >
        <div className="flex gap-3">
          <div role="tablist" aria-label={translate('norva.chart.allCharts')} aria-orientation="vertical" className="flex flex-col">
            {GROUPS.map((g) => (
              <button
                key={g}
                type="button"
                role="tab"
                aria-selected={g === group}
                className={`px-2 py-1 text-left ${g === group ? 'bg-ui-hover font-semibold' : ''}`}
                onClick={() => {
                  setGroup(g);
                  pick(PRESETS.find((p) => p.group === g)!.id);
                }}
              >
                {translate(`norva.chart.group.${g}`)}
              </button>
            ))}
          </div>
          <div className="flex flex-col gap-2">
            <Gallery
              label={translate(`norva.chart.group.${group}`)}
              items={PRESETS.filter((p) => p.group === group).map((p) => ({ id: p.id, label: translate(`norva.chart.t.${p.id}`), preview: <PresetPreview preset={p} /> }))}
              selected={presetId}
              hideLabels
              onPick={pick}
            />
            {group === 'combo' && object && (
              <table className="text-left" aria-label={translate('norva.chart.comboSeries')}>
                <caption className="text-left font-semibold">{translate('norva.chart.comboSeries')}</caption>
                <thead>
                  <tr>
                    <th>{translate('norva.chart.seriesName')}</th>
                    <th>{translate('norva.chart.chartType')}</th>
                    <th>{translate('norva.chart.secondaryAxis')}</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((row, k) => {
                    const name = data?.series[k]?.name || `${translate('norva.chart.series')} ${k + 1}`;
                    return (
                      <tr key={k}>
                        <td>{name}</td>
                        <td>
                          <select className={fieldClass} aria-label={`${translate('norva.chart.chartType')} ${name}`} value={row.type} onChange={(event) => setRow(k, { type: event.target.value as ComboType })}>
                            {COMBO_TYPES.map((type) => (
                              <option key={type} value={type}>
                                {translate(`norva.chart.t.${type}`)}
                              </option>
                            ))}
                          </select>
                        </td>
                        <td>
                          <input type="checkbox" aria-label={`${translate('norva.chart.secondaryAxis')} ${k + 1}`} checked={row.secondary} onChange={(event) => setRow(k, { secondary: event.target.checked })} />
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
            <p>{translate(group === 'combo' ? 'norva.chart.group.combo' : `norva.chart.t.${presetId}`)}</p>
            {preview ? <img src={preview} width={PREVIEW.w} height={PREVIEW.h} alt={translate(`norva.chart.t.${presetId}`)} /> : <p>{translate('norva.chart.loading')}</p>}
          </div>
        </div>
        <OkCancel onCancel={close} okDisabled={!chart} spaced />
      </form>
    </Dialog>
  );
}

/** The first "Chart" + n that no visible sheet is named, compared without case. */
export function newChartSheetName(base: string, names: string[]): string {
  const taken = new Set(names.map((n) => n.toLowerCase()));
  for (let n = 1; ; n++) if (!taken.has(`${base}${n}`.toLowerCase())) return `${base}${n}`;
}

export function MoveChartDialog({ store, dialog, close }: FeatureDialogProps) {
  const { sheet, object } = chartOf(store, dialog);
  const sheets = (store.getState().info?.sheets ?? []).filter((s) => !s.hidden);
  const others = sheets.filter((s) => s.id !== sheet);
  const fallback = newChartSheetName(translate('norva.chart.chart'), sheets.map((s) => s.name));
  const [where, setWhere] = useState<'newSheet' | 'object'>(others.length ? 'object' : 'newSheet');
  const [name, setName] = useState(fallback);
  const [target, setTarget] = useState(others[0]?.id ?? -1);
  return (
    <Dialog open title={translate('norva.chart.move')} onClose={close} testId="move-chart">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.charts.moveTo(where === 'newSheet' ? { newSheet: name.trim() || fallback } : { sheet: target });
        }}
      >
        <p>{translate('norva.chart.moveWhere')}</p>
        <label className="flex items-center gap-2">
          <input type="radio" name="move-where" checked={where === 'newSheet'} onChange={() => setWhere('newSheet')} />
          {translate('norva.chart.newSheet')}
        </label>
        <input className={fieldClass} aria-label={translate('norva.chart.newSheetName')} value={name} onChange={(event) => setName(event.target.value)} onFocus={() => setWhere('newSheet')} />
        <label className="flex items-center gap-2">
          <input type="radio" name="move-where" checked={where === 'object'} disabled={others.length === 0} onChange={() => setWhere('object')} />
          {translate('norva.chart.objectIn')}
        </label>
        <select className={fieldClass} aria-label={translate('norva.chart.objectIn')} value={target} disabled={others.length === 0} onChange={(event) => setTarget(Number(event.target.value))}>
          {others.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
        <OkCancel onCancel={close} okDisabled={!object} spaced />
      </form>
    </Dialog>
  );
}

interface DataCopy {
  series: Series[];
  categories?: DataRef;
  displayBlanksAs: 'gap' | 'zero' | 'span';
  plotVisibleOnly: boolean;
}

/** A chart's preview as an image source, at a size; null until its data is known. */
function previewImage(store: FeatureDialogProps['store'], chart: Chart | null, data: ChartData | undefined, size: { w: number; h: number }): string | null {
  return chart && data ? svgDataUrl(sceneToSvg(buildScene(chart, data, size.w, size.h, store.charts.sceneOptions()))) : null;
}

/** The core's data of a working chart, asked again whenever the chart changes. */
function usePreviewData(store: FeatureDialogProps['store'], sheet: number, chart: Chart | null, first: ChartData | undefined): ChartData | undefined {
  const [data, setData] = useState(first);
  const key = chart ? canonicalJson(chart) : '';
  useEffect(() => {
    if (!chart) return;
    let live = true;
    store.client
      .previewChartData(sheet, chart)
      .then((answer) => live && Array.isArray((answer as unknown as ChartData)?.series) && setData(answer as unknown as ChartData))
      .catch(() => undefined);
    return () => {
      live = false;
    };
    // The key stands for the chart, which is a new object at every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, sheet, key]);
  return data;
}

/** Select Data Source: the chart's series in a working copy, previewed, sent on OK. */
export function SelectDataDialog({ store, dialog, close }: FeatureDialogProps) {
  const { sheet, object } = chartOf(store, dialog);
  const sheetName = store.sheetInfo(sheet)?.name ?? '';
  const pick = useRangePick(store);
  const [copy, setCopy] = useState<DataCopy>(() => ({
    series: object?.chart.series ?? [],
    categories: object?.chart.categories,
    displayBlanksAs: object?.chart.displayBlanksAs ?? 'gap',
    plotVisibleOnly: object?.chart.plotVisibleOnly ?? true,
  }));
  const [rangeText, setRangeText] = useState(() => {
    const range = object ? chartSourceRange(object.chart, sheetName) : null;
    return range ? `=${absoluteRangeText(range)}` : '';
  });
  const [at, setAt] = useState(0);
  const [editing, setEditing] = useState<{ index: number | null; name: string; values: string } | null>(null);
  const [axisText, setAxisText] = useState<string | null>(null);
  const working = object ? clean({ ...object.chart, series: copy.series, categories: copy.categories }) : null;
  const data = usePreviewData(store, sheet, working, object ? store.charts.dataOf(sheet, object) : undefined);
  const nameOf = (k: number) => data?.series[k]?.name || (copy.series[k]?.name ? titleText(copy.series[k].name) : `${translate('norva.chart.series')}${k + 1}`);
  const replan = async (text: string) => {
    const planned = await store.charts.planRange(text);
    if (!planned) return;
    setCopy((c) => ({ ...c, series: keepSeriesTypes(c.series, planned.series), categories: planned.categories }));
    setAt(0);
  };
  const move = (from: number, to: number) => {
    if (to < 0 || to >= copy.series.length) return;
    const series = [...copy.series];
    [series[from], series[to]] = [series[to], series[from]];
    setCopy({ ...copy, series });
    setAt(to);
  };
  const switched = () => {
    const result = object ? switchRowColumn({ ...object.chart, series: copy.series, categories: copy.categories }, sheetName) : null;
    if (!result) return store.pushError(translate('norva.chart.cannotSwitch'));
    setCopy({ ...copy, series: result.series, categories: result.categories });
  };
  const submit = () => {
    close();
    if (!object) return;
    const settingsSame = copy.displayBlanksAs === (object.chart.displayBlanksAs ?? 'gap') && copy.plotVisibleOnly === (object.chart.plotVisibleOnly ?? true);
    if (settingsSame) void store.applyChecked({ type: 'setChartSeries', sheet, id: object.id, series: copy.series, ...(copy.categories ? { categories: copy.categories } : {}) });
    else void store.charts.update(clean({ ...object.chart, series: copy.series, categories: copy.categories, displayBlanksAs: copy.displayBlanksAs === 'gap' ? undefined : copy.displayBlanksAs, plotVisibleOnly: copy.plotVisibleOnly ? undefined : false }));
  };
  if (pick.bar) return pick.bar;
  if (editing) {
    const values = parseSeriesData(editing.values);
    const save = () => {
      const series: Series = clean({ ...(editing.index !== null ? copy.series[editing.index] : {}), name: parseTitle(editing.name), values: values ?? { type: 'literal', values: [1] } });
      const list = [...copy.series];
      if (editing.index === null) list.push(series);
      else list[editing.index] = series;
      setCopy({ ...copy, series: list });
      setEditing(null);
    };
    return (
      <Dialog open title={translate('norva.chart.editSeries')} onClose={() => setEditing(null)} testId="edit-series">
        <form className="flex flex-col gap-2" onSubmit={(event) => (event.preventDefault(), values && save())}>
          <RangeField pick={pick} className="flex flex-col gap-1" label={translate('norva.chart.seriesName')} value={editing.name} onChange={(name) => setEditing((e) => e && { ...e, name })} />
          <RangeField pick={pick} className="flex flex-col gap-1" label={translate('norva.chart.seriesValues')} value={editing.values} onChange={(values) => setEditing((e) => e && { ...e, values })} />
          <OkCancel onCancel={() => setEditing(null)} okDisabled={!values} spaced />
        </form>
      </Dialog>
    );
  }
  if (axisText !== null) {
    // The labels' text becomes the shared categories, which every series then shows.
    const save = () => {
      const categories = axisText.trim() ? parseSeriesData(axisText) : undefined;
      setCopy({ ...copy, series: copy.series.map((s) => clean({ ...s, categories: undefined })), categories });
      setAxisText(null);
    };
    return (
      <Dialog open title={translate('norva.chart.axisLabels')} onClose={() => setAxisText(null)} testId="axis-labels">
        <form className="flex flex-col gap-2" onSubmit={(event) => (event.preventDefault(), save())}>
          <RangeField pick={pick} className="flex flex-col gap-1" label={translate('norva.chart.axisLabelRange')} value={axisText} onChange={(text) => setAxisText(text)} />
          <OkCancel onCancel={() => setAxisText(null)} okDisabled={!!axisText.trim() && !parseSeriesData(axisText)} spaced />
        </form>
      </Dialog>
    );
  }
  const labels = data?.series[0]?.categories ?? [];
  const preview = previewImage(store, working, data, SELECT_PREVIEW);
  return (
    <Dialog open wide title={translate('norva.chart.selectDataSource')} onClose={close} testId="select-data">
      <form className="flex flex-col gap-2" onSubmit={(event) => (event.preventDefault(), submit())}>
        <div className="flex items-center gap-2">
          <RangeField pick={pick} className="flex flex-1 items-center gap-2" label={translate('norva.chart.dataRange')} value={rangeText} onChange={setRangeText} onPicked={(text) => void replan(text)} />
          <button type="button" className={buttonClass} onClick={() => void replan(rangeText)}>
            {translate('norva.chart.apply')}
          </button>
        </div>
        <button type="button" className={buttonClass} onClick={switched}>
          {translate('norva.chart.switchRowCol')}
        </button>
        <div className="flex gap-3">
          <section className="flex flex-1 flex-col gap-1">
            <h3 className="font-semibold">{translate('norva.chart.legendEntries')}</h3>
            <div className="flex gap-1">
              <button type="button" className={buttonClass} onClick={() => setEditing({ index: null, name: '', values: '={1}' })}>
                {translate('norva.chart.add')}
              </button>
              <button type="button" className={buttonClass} disabled={!copy.series[at]} onClick={() => setEditing({ index: at, name: titleText(copy.series[at].name), values: seriesDataText(copy.series[at].values) })}>
                {translate('norva.chart.edit')}
              </button>
              <button type="button" className={buttonClass} disabled={!copy.series[at]} onClick={() => (setCopy({ ...copy, series: copy.series.filter((_, k) => k !== at) }), setAt(Math.max(0, at - 1)))}>
                {translate('norva.chart.remove')}
              </button>
              <button type="button" className={buttonClass} aria-label={translate('norva.chart.moveUp')} onClick={() => move(at, at - 1)}>
                ▲
              </button>
              <button type="button" className={buttonClass} aria-label={translate('norva.chart.moveDown')} onClick={() => move(at, at + 1)}>
                ▼
              </button>
            </div>
            <ul role="listbox" aria-label={translate('norva.chart.legendEntries')} className="max-h-40 overflow-auto border border-ui-border">
              {copy.series.map((_, k) => (
                <li key={k} role="option" aria-selected={k === at} className={`cursor-default px-2 ${k === at ? 'bg-ui-hover' : ''}`} onClick={() => setAt(k)}>
                  {nameOf(k)}
                </li>
              ))}
            </ul>
          </section>
          <section className="flex flex-1 flex-col gap-1">
            <h3 className="font-semibold">{translate('norva.chart.categoryLabels')}</h3>
            <div className="flex gap-1">
              <button type="button" className={buttonClass} aria-label={`${translate('norva.chart.edit')} ${translate('norva.chart.categoryLabels')}`} onClick={() => setAxisText(seriesDataText(copy.categories ?? copy.series[0]?.categories))}>
                {translate('norva.chart.edit')}
              </button>
            </div>
            <ul aria-label={translate('norva.chart.categoryLabels')} className="max-h-40 overflow-auto border border-ui-border">
              {labels.map((label, k) => (
                <li key={k} className="px-2">
                  {label}
                </li>
              ))}
            </ul>
          </section>
        </div>
        {preview && <img src={preview} width={SELECT_PREVIEW.w} height={SELECT_PREVIEW.h} alt={translate('norva.chart.selectDataSource')} />}
        <h3 className="font-semibold">{translate('norva.chart.hiddenEmpty')}</h3>
        <label className="flex items-center gap-2">
          {translate('norva.chart.showEmptyAs')}
          <select className={fieldClass} value={copy.displayBlanksAs} onChange={(event) => setCopy({ ...copy, displayBlanksAs: event.target.value as DataCopy['displayBlanksAs'] })}>
            {(['gap', 'zero', 'span'] as const).map((b) => (
              <option key={b} value={b}>
                {translate(`norva.chart.blanks.${b}`)}
              </option>
            ))}
          </select>
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={!copy.plotVisibleOnly} onChange={(event) => setCopy({ ...copy, plotVisibleOnly: !event.target.checked })} />
          {translate('norva.chart.showHidden')}
        </label>
        <OkCancel onCancel={close} okDisabled={!object} spaced />
      </form>
    </Dialog>
  );
}
