// The chart dialogs: Change Chart Type and Move Chart, for the selected chart.
import { useState } from 'react';
import { buildScene } from '../../chart/layout';
import { PRESETS, type PresetGroup, applyPreset, presetOf } from '../../chart/presets';
import { sceneToSvg, svgDataUrl } from '../../chart/svg';
import { translate } from '../../i18n/i18n';
import { PresetPreview } from '../chartRibbon';
import { Dialog, Gallery, OkCancel } from '../kit';
import type { FeatureDialogProps } from './registry';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const GROUPS: PresetGroup[] = ['column', 'line', 'pie', 'bar', 'area', 'scatter', 'combo'];
const PREVIEW = { w: 460, h: 250 };

/** The chart a dialog was opened for: its sheet and id. */
const chartOf = (store: FeatureDialogProps['store'], dialog: FeatureDialogProps['dialog']) => {
  const sheet = Number(dialog.sheet);
  return { sheet, object: store.charts.get(sheet, Number(dialog.id)) };
};

export function ChangeChartTypeDialog({ store, dialog, close }: FeatureDialogProps) {
  const { sheet, object } = chartOf(store, dialog);
  const current = object ? presetOf(object.chart) : undefined;
  const [presetId, setPresetId] = useState(current?.id ?? PRESETS[0].id);
  const [group, setGroup] = useState<PresetGroup>(current?.group ?? 'column');
  const preset = PRESETS.find((p) => p.id === presetId)!;
  const chart = object ? applyPreset(object.chart, preset) : null;
  const data = object ? store.charts.dataOf(sheet, object) : undefined;
  const preview = chart && data ? svgDataUrl(sceneToSvg(buildScene(chart, data, PREVIEW.w, PREVIEW.h, store.charts.sceneOptions()))) : null;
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
                  setPresetId(PRESETS.find((p) => p.group === g)!.id);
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
              onPick={setPresetId}
            />
            <p>{translate(`norva.chart.t.${presetId}`)}</p>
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
