// The Sparkline tab, shown while the active cell holds a sparkline and no chart is selected: the
// group's data dialogs, type, shown points, style, colours, axes, grouping and clearing.
import { PRESET_COUNT, sparklineColors, sparklinePresetOf, sparklinePreviewSvg, type SparklineAxis } from '../chart/sparkline';
import { svgDataUrl } from '../chart/svg';
import { translate } from '../i18n/i18n';
import { markContextual } from '../ribbon/fit';
import type { Group } from '../store/sparklines';
import type { AppStore } from '../store/appStore';
import type { MenuEntry } from './kit';
import type { RibbonTab } from './Ribbon';
import type { RibbonContext } from './ribbonContext';
import { ColorButton, GalleryButton, MenuButton, RibbonButton, RibbonCheck } from './ribbonKit';

export const SPARKLINE_TOOLS_COLOR = '#15803d';
const WEIGHTS_PT = [0.25, 0.5, 0.75, 1, 1.5, 2.25, 3, 4.5, 6];
const DEFAULT_WEIGHT_PT = 0.75;
const POINTS = ['high', 'first', 'low', 'last', 'negative', 'markers'] as const;
const MARKER_COLORS = ['negative', 'markers', 'high', 'low', 'first', 'last'] as const;
const KINDS = [
  ['line', 'norva.spark.line', 'sparkLine'],
  ['column', 'norva.spark.column', 'sparkColumn'],
  ['winLoss', 'norva.spark.winLoss', 'sparkWinLoss'],
] as const;

/** The group at the active cell, unless a chart or a slicer is selected. */
function shownGroup(store: AppStore): { index: number; group: Group } | null {
  if (store.charts.selection || store.slicers.active()) return null;
  const state = store.getState();
  const hit = store.sparklines.at(state.activeSheet, state.selection.anchor.row, state.selection.anchor.col);
  return hit ? { index: hit.gi, group: hit.view.group } : null;
}

/** What the tab shows, so that the ribbon draws it again when it changes. */
export function sparklineKey(store: AppStore): string {
  return JSON.stringify(shownGroup(store)?.group ?? null);
}

/** A group switched to a kind: a line is stored as no kind, and only lines keep markers. */
export function withKind(group: Group, kind: Group['kind']): Group {
  const { kind: _k, markers, ...rest } = group;
  return kind === 'line' || kind === undefined ? ({ ...rest, ...(markers !== undefined ? { markers } : {}) } as Group) : ({ ...rest, kind } as Group);
}

const previews = new Map<number, string>();
function stylePreview(n: number, store: AppStore): string {
  let url = previews.get(n);
  if (!url) {
    url = svgDataUrl(sparklinePreviewSvg({ colors: sparklineColors(n) }, store.getState().info?.theme));
    previews.set(n, url);
  }
  return url;
}

export function sparklineTabs(ctx: RibbonContext): RibbonTab[] {
  const { store } = ctx;
  const shown = shownGroup(store);
  if (!shown || store.getState().info === null) return [];
  const { group, index } = shown;
  const sparklines = store.sparklines;
  const kind = group.kind ?? 'line';
  const then = (run: () => unknown) => () => void Promise.resolve(run()).finally(ctx.focusGrid);
  const format = (patch: Partial<Group> | ((g: Group) => Group)) => then(() => sparklines.format(patch));
  const colors = group.colors ?? sparklineColors(1);
  const weight = group.lineWeight ?? DEFAULT_WEIGHT_PT;
  const touched = sparklines.selected();
  const groups = sparklines.groups(store.getState().activeSheet);
  const axisEntries = (which: 'minAxis' | 'maxAxis', label: string): MenuEntry[] => {
    const current: SparklineAxis = group[which] ?? { type: 'individual' };
    return [
      { separator: true, label: translate(label) },
      { id: `${which}-each`, label: translate('norva.spark.autoEach'), checked: current.type === 'individual', onSelect: format({ [which]: { type: 'individual' } }) },
      { id: `${which}-same`, label: translate('norva.spark.sameAll'), checked: current.type === 'group', onSelect: format({ [which]: { type: 'group' } }) },
      { id: `${which}-custom`, label: translate('norva.spark.customValueDots'), checked: current.type === 'custom', onSelect: () => store.openDialog({ kind: 'sparklineAxis', axis: which === 'minAxis' ? 'min' : 'max' }) },
    ];
  };
  const tab: RibbonTab = {
    id: 'sparkline',
    label: translate('norva.spark.tab'),
    groups: [
      {
        label: translate('norva.spark.sparkline'),
        items: [
          <MenuButton
            key="editData"
            label={translate('norva.spark.editData')}
            icon="sparkLine"
            size="large"
            menu={[
              { id: 'group', label: translate('norva.spark.editGroup'), onSelect: () => store.openDialog({ kind: 'sparklines', group: index, sparkKind: kind }) },
              { id: 'single', label: translate('norva.spark.editSingle'), onSelect: () => store.openDialog({ kind: 'sparklineSingle' }) },
              { separator: true },
              { id: 'hidden', label: translate('norva.spark.hiddenEmpty'), onSelect: () => store.openDialog({ kind: 'sparklineHidden' }) },
            ]}
          />,
        ],
      },
      {
        label: translate('norva.spark.type'),
        items: KINDS.map(([id, label, icon]) => <RibbonButton key={id} label={translate(label)} icon={icon} size="large" pressed={kind === id} onClick={format((g) => withKind(g, id))} />),
      },
      {
        label: translate('norva.spark.show'),
        items: [
          <div key="points" className="grid grid-cols-2">
            {POINTS.map((point) => (
              <RibbonCheck key={point} label={translate(`norva.spark.${point}`)} checked={group[point] === true} disabled={point === 'markers' && kind !== 'line'} onChange={(on) => format({ [point]: on })()} />
            ))}
          </div>,
        ],
      },
      {
        label: translate('norva.spark.style'),
        items: [
          <GalleryButton
            key="styles"
            label={translate('norva.spark.style')}
            galleryLabel={translate('norva.spark.styleGallery')}
            icon="sparkLine"
            size="large"
            columns={6}
            hideLabels
            selected={String(sparklinePresetOf(group.colors) ?? '')}
            items={Array.from({ length: PRESET_COUNT }, (_, k) => ({
              id: String(k + 1),
              label: translate('norva.spark.styleN', { n: k + 1 }),
              preview: <img src={stylePreview(k + 1, store)} width={32} height={20} alt="" draggable={false} />,
            }))}
            onPick={(id) => format({ colors: sparklineColors(Number(id)) })()}
          />,
        ],
      },
      {
        label: translate('norva.spark.colors'),
        items: [
          <ColorButton key="series" label={translate('norva.spark.color')} kind="text" value={colors.series} theme={store.getState().info?.theme} onSelect={(color) => color && format((g) => ({ ...g, colors: { ...(g.colors ?? colors), series: color } }))()} />,
          <MenuButton
            key="markerColors"
            label={translate('norva.spark.markerColor')}
            icon="fillColor"
            menu={() => (
              <div className="flex flex-col gap-0.5 p-1">
                {MARKER_COLORS.filter((part) => part !== 'markers' || kind === 'line').map((part) => (
                  <div key={part} className="flex items-center justify-between gap-2 text-xs">
                    {translate(`norva.spark.${part}`)}
                    <ColorButton label={translate(`norva.spark.${part}`)} kind="fill" value={colors[part]} theme={store.getState().info?.theme} onSelect={(color) => color && format((g) => ({ ...g, colors: { ...(g.colors ?? colors), [part]: color } }))()} />
                  </div>
                ))}
              </div>
            )}
          />,
          <MenuButton
            key="weight"
            label={translate('norva.spark.weight')}
            icon="chevronDown"
            disabled={kind !== 'line'}
            menu={WEIGHTS_PT.map((pt) => ({
              id: `w${pt}`,
              label: `${pt} pt`,
              checked: weight === pt,
              onSelect: format((g) => {
                const { lineWeight: _w, ...rest } = g;
                return (pt === DEFAULT_WEIGHT_PT ? rest : { ...rest, lineWeight: pt }) as Group;
              }),
            }))}
          />,
        ],
      },
      {
        label: translate('norva.spark.groupLabel'),
        items: [
          <MenuButton
            key="axis"
            label={translate('norva.spark.axis')}
            icon="chevronDown"
            showLabel
            menu={[
              { separator: true, label: translate('norva.spark.horizontal') },
              {
                id: 'general',
                label: translate('norva.spark.generalAxis'),
                checked: !group.dateRange,
                onSelect: format((g) => {
                  const { dateRange: _d, ...rest } = g;
                  return rest as Group;
                }),
              },
              { id: 'date', label: translate('norva.spark.dateAxis'), checked: !!group.dateRange, onSelect: () => store.openDialog({ kind: 'sparklineAxis', axis: 'date' }) },
              { id: 'showAxis', label: translate('norva.spark.showAxis'), checked: group.showAxis === true, onSelect: format({ showAxis: group.showAxis !== true }) },
              { id: 'rtl', label: translate('norva.spark.rtl'), checked: group.rightToLeft === true, onSelect: format({ rightToLeft: group.rightToLeft !== true }) },
              ...axisEntries('minAxis', 'norva.spark.verticalMin'),
              ...axisEntries('maxAxis', 'norva.spark.verticalMax'),
            ]}
          />,
          <RibbonButton key="group" label={translate('norva.spark.groupCmd')} icon="plus" showLabel disabled={touched.length < 2} onClick={then(() => sparklines.group())} />,
          <RibbonButton key="ungroup" label={translate('norva.spark.ungroup')} icon="close" showLabel disabled={!touched.some((k) => groups[k].sparklines.length > 1)} onClick={then(() => sparklines.ungroup())} />,
          <MenuButton
            key="clear"
            label={translate('norva.spark.clear')}
            icon="clear"
            showLabel
            menu={[
              { id: 'clearSelected', label: translate('norva.spark.clearSelected'), onSelect: then(() => sparklines.clear(false)) },
              { id: 'clearGroups', label: translate('norva.spark.clearGroups'), onSelect: then(() => sparklines.clear(true)) },
            ]}
          />,
        ],
      },
    ],
  };
  return markContextual([tab], translate('norva.spark.tools'), SPARKLINE_TOOLS_COLOR);
}
