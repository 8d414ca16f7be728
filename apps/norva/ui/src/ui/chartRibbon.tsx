// The Insert tab's chart and sparkline buttons: chart families as galleries of preset thumbnails.
// A family's menu carries the ribbon's short name; its gallery and tooltip the family's full name.
import { buildScene } from '../chart/layout';
import { PRESETS, type Preset, type PresetGroup, presetSample } from '../chart/presets';
import { sceneToSvg, svgDataUrl } from '../chart/svg';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { IconName } from './icons';
import { useCompact } from './compact';
import { Gallery } from './kit';
import { MenuButton, RibbonButton } from './ribbonKit';

export const THUMB_SIZE = { w: 64, h: 48 };
/** A family's gallery shows at most this many previews a row. */
const MENU_COLUMNS = 6;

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

/** A family's menu: the presets of each of its groups under the group's heading. */
function FamilyGalleries({ store, family, groups, close }: { store: AppStore; family: string; groups: PresetGroup[]; close: () => void }) {
  const compact = useCompact();
  return (
    <div role="group" aria-label={translate(`norva.chart.g.${family}`)} className="flex flex-col gap-1 p-1">
      {groups.map((group, index) => {
        const presets = PRESETS.filter((p) => p.group === group);
        return (
          <section key={group}>
            <h3 className="px-1 text-xs font-semibold text-ui-muted">{translate(`norva.chart.group.${group}`)}</h3>
            <Gallery
              label={translate(`norva.chart.group.${group}`)}
              items={presets.map((p) => ({ id: p.id, label: translate(`norva.chart.t.${p.id}`), preview: <PresetPreview preset={p} /> }))}
              columns={Math.min(MENU_COLUMNS, presets.length)}
              fill={compact}
              hideLabels
              large
              autoFocus={index === 0}
              onPick={(id) => {
                close();
                void store.charts.insertPreset(id);
              }}
            />
          </section>
        );
      })}
    </div>
  );
}

export function chartInsertButtons(store: AppStore, loaded: boolean) {
  return FAMILIES.map(([family, groups, icon]) => (
    <MenuButton
      key={`chart-${family}`}
      label={translate(`norva.chart.menu.${family}`)}
      tooltip={translate(`norva.chart.g.${family}`)}
      icon={icon}
      size="large"
      disabled={!loaded}
      menu={(close) => <FamilyGalleries store={store} family={family} groups={groups} close={close} />}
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
