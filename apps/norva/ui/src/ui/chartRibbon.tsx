// The Insert tab's chart and sparkline buttons: chart families as galleries of preset thumbnails.
// A family's menu carries the ribbon's short name; its gallery and tooltip the family's full name.
import { buildScene } from '../chart/layout';
import { PRESETS, type Preset, type PresetGroup, presetSample } from '../chart/presets';
import { sceneToSvg, svgDataUrl } from '../chart/svg';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { IconName } from './icons';
import { GalleryButton, RibbonButton } from './ribbonKit';

export const THUMB_SIZE = { w: 56, h: 42 };

const thumbnails = new Map<string, string>();

/** A preset's thumbnail as an image address: its SVG built at twice the size, shown at half. */
export function presetThumbnail(preset: Preset): string {
  let url = thumbnails.get(preset.id);
  if (!url) {
    const { chart, data } = presetSample(preset);
    url = svgDataUrl(sceneToSvg(buildScene(chart, data, THUMB_SIZE.w * 2, THUMB_SIZE.h * 2, { thumbnail: true, excelScale: true })));
    thumbnails.set(preset.id, url);
  }
  return url;
}

export function PresetPreview({ preset }: { preset: Preset }) {
  return <img src={presetThumbnail(preset)} width={THUMB_SIZE.w} height={THUMB_SIZE.h} alt="" draggable={false} />;
}

const FAMILIES: [family: string, groups: PresetGroup[], icon: IconName][] = [
  ['columnBar', ['column', 'bar'], 'chartColumn'],
  ['lineArea', ['line', 'area'], 'chartLine'],
  ['pie', ['pie'], 'chartPie'],
  ['scatter', ['scatter'], 'chartLine'],
  ['combo', ['combo'], 'chartColumn'],
];

export function recommendedChartsButton(store: AppStore, loaded: boolean) {
  return <RibbonButton key="chart-recommended" label={translate('norva.chart.recommended')} icon="chartColumn" size="large" disabled={!loaded} onClick={() => store.openDialog({ kind: 'recommendedCharts' })} />;
}

export function chartInsertButtons(store: AppStore, loaded: boolean) {
  return FAMILIES.map(([family, groups, icon]) => (
    <GalleryButton
      key={`chart-${family}`}
      label={translate(`norva.chart.menu.${family}`)}
      galleryLabel={translate(`norva.chart.g.${family}`)}
      tooltip={translate(`norva.chart.g.${family}`)}
      icon={icon}
      size="large"
      disabled={!loaded}
      items={PRESETS.filter((p) => groups.includes(p.group)).map((p) => ({ id: p.id, label: translate(`norva.chart.t.${p.id}`), preview: <PresetPreview preset={p} /> }))}
      hideLabels
      onPick={(id) => void store.charts.insertPreset(id)}
    />
  ));
}

const SPARK_KINDS: [kind: 'line' | 'column' | 'winLoss', label: string, icon: IconName][] = [
  ['line', 'norva.spark.line', 'sparkLine'],
  ['column', 'norva.spark.column', 'sparkColumn'],
  ['winLoss', 'norva.spark.winLoss', 'sparkWinLoss'],
];

export function sparklineInsertButtons(store: AppStore, loaded: boolean) {
  return SPARK_KINDS.map(([kind, label, icon]) => (
    <RibbonButton key={`spark-${kind}`} label={translate(label)} icon={icon} size="large" disabled={!loaded} onClick={() => store.openDialog({ kind: 'sparklines', sparkKind: kind })} />
  ));
}
