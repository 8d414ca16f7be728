// The Chart Design and Format tabs of the selected chart: elements, quick layouts, colours and
// styles, data, type and location; the chosen element, its fill and outline, and the chart's size.
import { useEffect, useRef, useState } from 'react';
import { applyChartStyle, applyColourSet, applyQuickLayout, CHART_STYLE_COUNT, COLOUR_SETS, currentColourSet, elementState, QUICK_LAYOUT_COUNT, resetSeriesFormat, setSeriesFill, setSeriesLine, switchRowColumn, toggleElement } from '../chart/edits';
import { buildScene } from '../chart/layout';
import { allowedLabelPositions } from '../chart/presets';
import { errorBarKind, hasLineSeries, offersDataTable, setDataTable, setErrorBars, setLinesAndBars } from '../chart/quickFormats';
import type { Chart, ChartData, LegendPosition } from '../chart/record';
import { elementKey, type ChartElement } from '../chart/scene';
import { sceneToSvg, svgDataUrl } from '../chart/svg';
import { translate } from '../i18n/i18n';
import { markContextual } from '../ribbon/fit';
import type { ChartObject } from '../store/charts';
import { elementName } from './ChartFormatPane';
import { MenuList, type MenuItem } from './kit';
import type { RibbonTab } from './Ribbon';
import type { RibbonContext } from './ribbonContext';
import { ColorButton, GalleryButton, MenuButton, RibbonButton } from './ribbonKit';

export const CHART_TOOLS_COLOR = '#15803d';
const PREVIEW = { w: 112, h: 84 };
const PX_PER_CM = 96 / 2.54;
const MIN_CM = 0.5;
const LEGEND_POSITIONS: ('none' | LegendPosition)[] = ['none', 'right', 'top', 'left', 'bottom'];
const TRENDLINES = ['none', 'linear', 'exponential', 'movingAverage'] as const;
const ERROR_BARS = ['none', 'stdErr', 'percentage', 'stdDev'] as const;

function preview(chart: Chart, data: ChartData | undefined, options: object) {
  return <img src={svgDataUrl(sceneToSvg(buildScene(chart, data ?? { series: [] }, PREVIEW.w, PREVIEW.h, options)))} width={PREVIEW.w / 2} height={PREVIEW.h / 2} alt="" draggable={false} />;
}

/** A size in centimetres: Enter or leaving it commits a value of at least 0.5 that differs; else the old one shows again. */
function CmField(props: { label: string; px: number; onCommit: (px: number) => void }) {
  const shown = String(Math.round((props.px / PX_PER_CM) * 100) / 100);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  const commit = () => {
    const cm = Number(text.trim().replace(',', '.'));
    if (text.trim() === '' || !Number.isFinite(cm) || cm < MIN_CM || Math.abs(cm - props.px / PX_PER_CM) < 0.005) return setText(shown);
    props.onCommit(cm * PX_PER_CM);
  };
  return (
    <label className="flex items-center gap-1 px-1 text-[11px]">
      {props.label}
      <input className="w-16 border border-ui-border bg-ui-bg px-1 text-xs" type="number" step={0.1} min={MIN_CM} aria-label={props.label} value={text} onChange={(event) => setText(event.target.value)} onBlur={commit} onKeyDown={(event) => event.key === 'Enter' && commit()} />
    </label>
  );
}

interface MenuSection {
  id: string;
  label: string;
  disabled: boolean;
  items: MenuItem[];
}

/**
 * Add Chart Element: a list of element kinds whose entries open on hover, a click, Right, Enter or
 * Space beside it; Left or Escape closes the open one and goes back to its kind.
 */
function ElementMenu({ label, sections, close }: { label: string; sections: MenuSection[]; close: () => void }) {
  const [open, setOpen] = useState<{ id: string; focus: boolean } | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const sub = useRef<HTMLDivElement>(null);
  const shown = sections.find((section) => section.id === open?.id);
  useEffect(() => {
    if (open?.focus) sub.current?.querySelector<HTMLElement>('[role^=menuitem]:not(:disabled)')?.focus();
  }, [open]);
  const kinds = () => [...(list.current?.querySelectorAll<HTMLButtonElement>('button:not(:disabled)') ?? [])];
  return (
    <div className="flex">
      <div
        ref={list}
        role="menu"
        aria-label={label}
        className="py-1 text-sm"
        onKeyDown={(event) => {
          const buttons = kinds();
          const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
          const next = event.key === 'ArrowDown' ? at + 1 : event.key === 'ArrowUp' ? at - 1 : event.key === 'Home' ? 0 : event.key === 'End' ? buttons.length - 1 : null;
          if (next === null || at < 0 || !buttons.length) return;
          event.preventDefault();
          buttons[(next + buttons.length) % buttons.length].focus();
        }}
      >
        {sections.map((section) => (
          <button
            key={section.id}
            type="button"
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={open?.id === section.id}
            aria-label={section.label}
            data-menu-id={section.id}
            disabled={section.disabled}
            className={`flex w-full items-center justify-between gap-4 px-3 py-1 text-left hover:bg-ui-hover focus:bg-ui-hover focus:outline-none disabled:opacity-40 ${open?.id === section.id ? 'bg-ui-hover' : ''}`}
            onMouseEnter={() => setOpen({ id: section.id, focus: false })}
            onClick={() => setOpen({ id: section.id, focus: true })}
            onKeyDown={(event) => {
              if (event.key !== 'ArrowRight' && event.key !== 'Enter' && event.key !== ' ') return;
              event.preventDefault();
              setOpen({ id: section.id, focus: true });
            }}
          >
            {section.label}
            <span aria-hidden>›</span>
          </button>
        ))}
      </div>
      {shown && (
        <div
          ref={sub}
          className="border-l border-ui-border"
          onKeyDown={(event) => {
            if (event.key !== 'ArrowLeft' && event.key !== 'Escape') return;
            event.preventDefault();
            event.stopPropagation();
            setOpen(null);
            list.current?.querySelector<HTMLElement>(`[data-menu-id="${shown.id}"]`)?.focus();
          }}
        >
          <MenuList label={shown.label} items={shown.items} onDone={close} />
        </div>
      )}
    </div>
  );
}

/** The chart's elements as the Format tab lists them. */
function chartElements(chart: Chart): ChartElement[] {
  const axes = chart.axes;
  const list: ChartElement[] = [{ type: 'chartArea' }, { type: 'plotArea' }];
  if (chart.title) list.push({ type: 'title' });
  if (chart.legend) list.push({ type: 'legend' });
  const pie = chart.kind.type === 'pie' || chart.kind.type === 'doughnut';
  if (!pie && axes) {
    for (const axis of ['cat', 'val', 'secondVal'] as const) {
      const record = axes[axis];
      if (!record || record.delete) continue;
      list.push({ type: 'axis', axis });
      if (record.majorGridlines) list.push({ type: 'gridlines', axis, minor: false });
    }
  }
  chart.series.forEach((s, series) => {
    list.push({ type: 'series', series });
    if (s.dataLabels ?? chart.dataLabels) list.push({ type: 'dataLabels', series });
    if (s.trendline) list.push({ type: 'trendline', series });
  });
  return list;
}

function designTab(ctx: RibbonContext, sheet: number, object: ChartObject): RibbonTab {
  const { store } = ctx;
  const charts = store.charts;
  const chart = object.chart;
  const data = charts.dataOf(sheet, object);
  const options = charts.sceneOptions();
  const unsupported = chart.kind.type === 'unsupported';
  const pie = chart.kind.type === 'pie' || chart.kind.type === 'doughnut';
  const labelKind = chart.kind.type === 'combo' ? chart.series[0]?.kind : chart.kind;
  const barsAcross = labelKind?.type === 'bar' && labelKind.direction === 'bar';
  const lineKind = hasLineSeries(chart);
  const state = elementState(chart);
  const element = charts.selection?.element;
  const seriesIndex = element && 'series' in element ? element.series : undefined;
  const then = (run: () => unknown) => () => void Promise.resolve(run()).finally(ctx.focusGrid);
  const edit = (change: (c: Chart) => Chart) => then(() => charts.edit(change));
  const dialog = (kind: string) => () => store.openDialog({ kind, sheet, id: object.id });
  // "Horizontal" and "vertical" are the category and value axes, swapped for bar charts.
  const horizontal = barsAcross ? 'val' : 'cat';
  const vertical = barsAcross ? 'cat' : 'val';
  const section = (label: string, disabled: boolean, items: MenuItem[]): MenuSection => ({ id: label, label: translate(label), disabled, items });
  const axisItems = (field: 'axes' | 'axisTitles', el: 'axis' | 'axisTitle') =>
    ([['primaryHorizontal', horizontal], ['primaryVertical', vertical]] as const).map(([key, axis]) => ({
      id: `${el}-${key}`,
      label: translate(`norva.chart.ae.${key}`),
      checked: state[field][axis],
      onSelect: edit((c) => toggleElement(c, { el, axis, on: !state[field][axis] })),
    }));
  const gridItems = ([
    ['majorHorizontal', vertical, false],
    ['majorVertical', horizontal, false],
    ['minorHorizontal', vertical, true],
    ['minorVertical', horizontal, true],
  ] as const).map(([key, axis, minor]) => {
    const on = state.grid[`${axis}${minor ? 'Minor' : 'Major'}` as keyof typeof state.grid];
    return { id: `grid-${key}`, label: translate(`norva.chart.ae.${key}`), checked: on, onSelect: edit((c) => toggleElement(c, { el: 'gridlines', axis, minor, on: !on })) };
  });
  const table = chart.dataTable ? (chart.dataTable.keys ? 'keys' : 'noKeys') : 'none';
  const trend = chart.series[seriesIndex ?? 0]?.trendline?.kind.type ?? 'none';
  const addElement: MenuSection[] = [
    section('norva.chart.ae.axes', pie, axisItems('axes', 'axis')),
    section('norva.chart.ae.axisTitles', pie, axisItems('axisTitles', 'axisTitle')),
    section('norva.chart.ae.chartTitle', false, (['none', 'above', 'overlay'] as const).map((mode) => ({ id: `title-${mode}`, label: translate(mode === 'none' ? 'norva.chart.none' : mode === 'above' ? 'norva.chart.ae.aboveChart' : 'norva.chart.ae.overlay'), checked: state.title === mode, onSelect: edit((c) => toggleElement(c, { el: 'chartTitle', mode })) }))),
    section('norva.chart.ae.dataLabels', false, (['none', ...allowedLabelPositions(labelKind)] as const).map((position) => ({ id: `labels-${position}`, label: translate(position === 'none' ? 'norva.chart.none' : `norva.chart.pos.${position}`), checked: state.labels === position, onSelect: edit((c) => toggleElement(c, { el: 'dataLabels', position })) }))),
    section('norva.chart.ae.dataTable', !offersDataTable(chart), (['none', 'keys', 'noKeys'] as const).map((mode) => ({ id: `table-${mode}`, label: translate(mode === 'none' ? 'norva.chart.none' : mode === 'keys' ? 'norva.chart.ae.tableKeys' : 'norva.chart.ae.tableNoKeys'), checked: table === mode, onSelect: edit((c) => setDataTable(c, mode)) }))),
    section('norva.chart.ae.errorBars', pie || chart.series.length === 0, ERROR_BARS.map((kind) => ({ id: `errors-${kind}`, label: translate(kind === 'none' ? 'norva.chart.none' : `norva.chart.err.${kind}`), checked: errorBarKind(chart) === kind, onSelect: edit((c) => setErrorBars(c, kind, seriesIndex)) }))),
    section('norva.chart.ae.gridlines', pie, gridItems),
    section('norva.chart.ae.legend', false, LEGEND_POSITIONS.map((position) => ({ id: `legend-${position}`, label: translate(position === 'none' ? 'norva.chart.none' : `norva.chart.pos.${position}`), checked: state.legend === position, onSelect: edit((c) => toggleElement(c, { el: 'legend', position })) }))),
    section('norva.chart.ae.lines', !lineKind, [
      { id: 'lines-none', label: translate('norva.chart.none'), checked: !chart.highLowLines, onSelect: edit((c) => setLinesAndBars(c, { highLow: false })) },
      { id: 'lines-highLow', label: translate('norva.chart.ae.highLow'), checked: !!chart.highLowLines, onSelect: edit((c) => setLinesAndBars(c, { highLow: true })) },
    ]),
    section('norva.chart.ae.trendline', pie || chart.series.length === 0, TRENDLINES.map((kind) => ({ id: `trend-${kind}`, label: translate(kind === 'none' ? 'norva.chart.none' : `norva.chart.trend.${kind}`), checked: trend === kind, onSelect: edit((c) => toggleElement(c, { el: 'trendline', series: seriesIndex, kind })) }))),
    section('norva.chart.ae.upDownBars', !lineKind || chart.series.length < 2, [
      { id: 'updown-none', label: translate('norva.chart.none'), checked: !chart.upDownBars, onSelect: edit((c) => setLinesAndBars(c, { upDown: false })) },
      { id: 'updown-on', label: translate('norva.chart.ae.upDownBars'), checked: !!chart.upDownBars, onSelect: edit((c) => setLinesAndBars(c, { upDown: true })) },
    ]),
  ];
  const colourSet = currentColourSet(chart);
  const points = data?.series[0]?.values.length ?? 0;
  const sheetName = store.sheetInfo(sheet)?.name ?? '';
  return {
    id: 'chartDesign',
    label: translate('norva.chart.tab.design'),
    groups: [
      {
        label: translate('norva.chart.layouts'),
        items: [
          <MenuButton key="addElement" label={translate('norva.chart.addElement')} icon="plus" size="large" disabled={unsupported} menu={(close) => <ElementMenu label={translate('norva.chart.addElement')} sections={addElement} close={close} />} />,
          <GalleryButton
            key="quickLayout"
            label={translate('norva.chart.quickLayout')}
            icon="chartColumn"
            size="large"
            columns={4}
            hideLabels
            disabled={unsupported}
            items={Array.from({ length: QUICK_LAYOUT_COUNT }, (_, k) => ({ id: String(k + 1), label: translate('norva.chart.layoutN', { n: k + 1 }), preview: preview(applyQuickLayout(chart, k + 1), data, options) }))}
            onPick={(id) => edit((c) => applyQuickLayout(c, Number(id)))()}
          />,
        ],
      },
      {
        label: translate('norva.chart.chartStyles'),
        items: [
          <MenuButton
            key="colors"
            label={translate('norva.chart.changeColors')}
            icon="fillColor"
            size="large"
            disabled={unsupported}
            menu={COLOUR_SETS.map((set) => ({ id: set.id, label: translate(`norva.chart.colors.${set.id}`), checked: colourSet === set.id, onSelect: edit((c) => applyColourSet(c, set.id, points)) }))}
          />,
          <GalleryButton
            key="styles"
            label={translate('norva.chart.chartStyles')}
            galleryLabel={translate('norva.chart.chartStyles')}
            icon="chartColumn"
            size="large"
            columns={4}
            hideLabels
            disabled={unsupported}
            items={Array.from({ length: CHART_STYLE_COUNT }, (_, k) => ({ id: String(k + 1), label: translate('norva.chart.styleN', { n: k + 1 }), preview: preview(applyChartStyle(chart, k + 1), data, options) }))}
            onPick={(id) => edit((c) => applyChartStyle(c, Number(id)))()}
          />,
        ],
      },
      {
        label: translate('norva.chart.data'),
        items: [
          <RibbonButton
            key="switch"
            label={translate('norva.chart.switchRowCol')}
            icon="sort"
            size="large"
            disabled={unsupported}
            onClick={() => {
              const switched = switchRowColumn(chart, sheetName);
              if (!switched) return store.pushError(translate('norva.chart.cannotSwitch'));
              void charts.edit((c) => ({ ...c, series: switched.series, categories: switched.categories })).finally(ctx.focusGrid);
            }}
          />,
          <RibbonButton key="selectData" label={translate('norva.chart.selectData')} icon="table" size="large" disabled={unsupported} onClick={dialog('selectData')} />,
        ],
      },
      { label: translate('norva.chart.type'), items: [<RibbonButton key="type" label={translate('norva.chart.changeType')} icon="chartColumn" size="large" disabled={unsupported} onClick={dialog('changeChartType')} />] },
      { label: translate('norva.chart.location'), items: [<RibbonButton key="move" label={translate('norva.chart.move')} icon="sheet" size="large" onClick={dialog('moveChart')} />] },
    ],
  };
}

function formatTab(ctx: RibbonContext, sheet: number, object: ChartObject): RibbonTab {
  const { store } = ctx;
  const charts = store.charts;
  const chart = object.chart;
  const data = charts.dataOf(sheet, object);
  const unsupported = chart.kind.type === 'unsupported';
  const element = charts.selection?.element ?? null;
  const seriesName = (k: number) => data?.series[k]?.name || `${translate('norva.chart.series')}${k + 1}`;
  const elements = chartElements(chart);
  const chosen = element ? elementKey(element.type === 'series' || element.type === 'dataLabels' ? { type: element.type, series: element.series } : element) : 'chartArea';
  const seriesIndex = element && (element.type === 'series' || element.type === 'dataLabels' || element.type === 'trendline') ? element.series : null;
  const point = element?.type === 'series' ? element.point : undefined;
  const series = seriesIndex !== null ? chart.series[seriesIndex] : undefined;
  const edit = (change: (c: Chart) => Chart) => void charts.edit(change).finally(ctx.focusGrid);
  const theme = store.getState().info?.theme;
  const rect = charts.frames(sheet).find((f) => f.object.id === object.id)?.rect;
  const chartSheet = !!store.sheetInfo(sheet)?.chartSheet;
  return {
    id: 'chartFormat',
    label: translate('norva.chart.tab.format'),
    groups: [
      {
        label: translate('norva.chart.currentSelection'),
        items: [
          <select
            key="elements"
            className="h-6 max-w-48 border border-ui-border bg-ui-bg text-xs"
            aria-label={translate('norva.chart.elements')}
            value={chosen}
            disabled={unsupported}
            onChange={(event) => {
              const picked = elements.find((el) => elementKey(el) === event.target.value);
              if (picked) charts.select(sheet, object.id, picked.type === 'chartArea' ? null : picked);
            }}
          >
            {elements.map((el) => (
              <option key={elementKey(el)} value={elementKey(el)}>
                {elementName(chart, el, seriesName)}
              </option>
            ))}
          </select>,
          <RibbonButton key="formatSelection" label={translate('norva.chart.formatSelection')} icon="options" showLabel disabled={unsupported} onClick={() => charts.openPane()} />,
          <RibbonButton key="reset" label={translate('norva.chart.resetStyle')} icon="undo" showLabel disabled={unsupported || seriesIndex === null} onClick={() => seriesIndex !== null && edit((c) => resetSeriesFormat(c, seriesIndex))} />,
        ],
      },
      {
        label: translate('norva.chart.shapeStyles'),
        items: [
          <ColorButton key="fill" label={translate('norva.chart.shapeFill')} kind="fill" value={series?.fill?.type === 'solid' ? series.fill.color : null} theme={theme} disabled={unsupported || seriesIndex === null} onSelect={(color) => seriesIndex !== null && edit((c) => setSeriesFill(c, seriesIndex, point, color))} />,
          <ColorButton key="outline" label={translate('norva.chart.shapeOutline')} kind="text" value={series?.line?.color ?? null} theme={theme} disabled={unsupported || seriesIndex === null} onSelect={(color) => seriesIndex !== null && edit((c) => setSeriesLine(c, seriesIndex, color ? { color } : { none: true }))} />,
        ],
      },
      {
        label: translate('norva.chart.size'),
        items:
          rect && !chartSheet
            ? [
                <CmField key="h" label={translate('norva.chart.height')} px={rect.h} onCommit={(h) => void charts.setRect({ ...rect, h }).finally(ctx.focusGrid)} />,
                <CmField key="w" label={translate('norva.chart.width')} px={rect.w} onCommit={(w) => void charts.setRect({ ...rect, w }).finally(ctx.focusGrid)} />,
              ]
            : [],
      },
    ],
  };
}

/** What the chart tabs show, so that the ribbon draws them again when it changes. */
export function chartTabsKey(store: RibbonContext['store']): string {
  const object = store.charts.selectedChart();
  const selection = store.charts.selection;
  return object && selection ? JSON.stringify([selection, object, store.charts.dataOf(selection.sheet, object) ? 1 : 0]) : '';
}

/** Chart Design and Format while a chart of the shown sheet is selected. */
export function chartTabs(ctx: RibbonContext): RibbonTab[] {
  const charts = ctx.store.charts;
  const selection = charts.selection;
  const object = charts.selectedChart();
  if (!selection || !object || selection.sheet !== ctx.store.getState().activeSheet) return [];
  return markContextual([designTab(ctx, selection.sheet, object), formatTab(ctx, selection.sheet, object)], translate('ribbon.ctx.chartTools'), CHART_TOOLS_COLOR);
}
