// The ribbon tabs of the selected object, after the seven main tabs: Slicer for a selected slicer,
// else Picture Format for a selected picture, then the PivotTable tabs of the pivot table at the
// active cell, else the Table Design tab of the table there.
import { useEffect, useState, type ReactNode } from 'react';
import { absoluteRangeText } from '../formula/tokenizer';
import { translate } from '../i18n/i18n';
import { markContextual } from '../ribbon/fit';
import type { TableOption } from '../store/tables';
import type { TableLookOptions, TableRecord } from '../store/tableLooks';
import { hostedDialogs } from './chrome';
import type { RibbonTab } from './Ribbon';
import { MenuButton, RibbonButton, RibbonCheck } from './ribbonKit';
import type { PivotRecord } from '../store/pivotLooks';
import { fieldFiltered } from '../store/pivotFieldOps';
import type { FieldRecord } from '../store/pivotLayout';
import { startPivotRecommended } from './dialogs/PivotTables';
import { placement, weightEmu, type Picture } from '../store/pictures';
import { PivotStyleGallery, TableStyleGallery } from './styleGalleries';
import type { RibbonContext } from './ribbonContext';
import { sparklineKey } from './sparklineTab';
import { chartTabs, chartTabsKey } from './chartTabs';
import { SLICER_TOOLS_COLOR, slicerTab } from './slicerTab';

export const TABLE_TOOLS_COLOR = '#0f766e';

/** A text field of a contextual tab: Enter commits a changed text, Escape restores the shown one. */
function RibbonInput(props: { label: string; value: string; onCommit: (text: string) => void; focusGrid: () => void }) {
  const [text, setText] = useState(props.value);
  useEffect(() => setText(props.value), [props.value]);
  return (
    <label className="flex flex-col gap-0.5 px-1 text-[11px]">
      {props.label}
      <input
        className="w-28 border border-ui-border bg-ui-bg px-1 text-xs"
        aria-label={props.label}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            if (text.trim() !== '' && text !== props.value) props.onCommit(text.trim());
            props.focusGrid();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            setText(props.value);
            props.focusGrid();
          }
        }}
      />
    </label>
  );
}

/** A table's range without its totals row, as the Create PivotTable dialog starts with it. */
export function tableSourceText(store: RibbonContext['store'], table: TableRecord): string {
  const name = store.sheetInfo(store.getState().activeSheet)?.name ?? '';
  return absoluteRangeText({ r0: table.r0, c0: table.c0, r1: table.totalsRow ? table.r1 - 1 : table.r1, c1: table.c1, sheet: name });
}

function tableDesignTab(ctx: RibbonContext, table: TableRecord): RibbonTab {
  const { store } = ctx;
  const tables = store.tables;
  const then = (run: () => unknown) => () => void Promise.resolve(run()).finally(ctx.focusGrid);
  const dialogButton = (label: string, icon: 'table' | 'clear' | 'filter', kind: string, record: Record<string, unknown>) => (
    <RibbonButton key={label} label={translate(label)} icon={icon} showLabel disabled={!hostedDialogs.has(kind)} onClick={() => store.openDialog({ kind, ...record })} />
  );
  const look = (key: keyof TableLookOptions, label: string) => (
    <RibbonCheck key={key} label={translate(label)} checked={table.look[key]} onChange={(on) => then(() => tables.setLook(table.id, { [key]: on }))()} />
  );
  const option = (key: TableOption, label: string, checked: boolean) => (
    <RibbonCheck key={key} label={translate(label)} checked={checked} onChange={(on) => then(() => tables.setOption(table.id, key, on))()} />
  );
  const column = (children: ReactNode[]) => <div className="flex flex-col">{children}</div>;
  return {
    id: 'tableDesign',
    label: translate('norva.table.tab'),
    groups: [
      {
        label: translate('norva.table.properties'),
        items: [
          <RibbonInput key="name" label={translate('norva.table.name')} value={table.name} onCommit={(name) => void tables.rename(table.id, name)} focusGrid={ctx.focusGrid} />,
          dialogButton('norva.table.resize', 'table', 'resizeTable', { id: table.id }),
        ],
      },
      {
        label: translate('norva.table.tools'),
        collapsePriority: 1,
        items: [
          dialogButton('norva.table.summarize', 'table', 'pivotCreate', { source: tableSourceText(store, table) }),
          dialogButton('norva.dup.button', 'clear', 'removeDuplicates', {
            range: { r0: table.r0, c0: table.c0, r1: table.totalsRow ? table.r1 - 1 : table.r1, c1: table.c1 },
            hasHeaders: table.headerRow,
          }),
          <RibbonButton key="convert" label={translate('norva.table.convert')} icon="table" showLabel onClick={then(() => tables.convertToRange(table.id))} />,
          dialogButton('norva.slicer.insert', 'filter', 'insertSlicers', { table: table.id }),
        ],
      },
      {
        label: translate('norva.table.styleOptions'),
        items: [
          column([option('headerRow', 'norva.table.headerRow', table.headerRow), option('totalsRow', 'norva.table.totalRow', !!table.totalsRow), look('bandedRows', 'norva.table.bandedRows')]),
          column([look('firstColumn', 'norva.table.firstColumn'), look('lastColumn', 'norva.table.lastColumn'), look('bandedColumns', 'norva.table.bandedColumns')]),
          column([option('filterButton', 'norva.table.filterButton', !!table.autoFilter)]),
        ],
      },
      { label: translate('norva.table.styles'), items: [<TableStyleGallery key="styles" store={store} table={table} focusGrid={ctx.focusGrid} />] },
    ],
  };
}

function pivotTabs(ctx: RibbonContext, pivot: PivotRecord): RibbonTab[] {
  const { store } = ctx;
  const pivots = store.pivots;
  const info = pivots.info(pivot.id);
  const fixed = !info || info.readOnly === true;
  const options = (info?.table.options ?? {}) as Record<string, unknown>;
  const then = (run: () => unknown) => () => void Promise.resolve(run()).finally(ctx.focusGrid);
  const setOptions = (changes: Record<string, unknown>) => then(() => pivots.update(pivot.id, { options: { ...options, ...changes } }));
  const rows = options.grandTotalRows !== false;
  const cols = options.grandTotalCols !== false;
  const grand = (id: string, label: string, r: boolean, c: boolean) => ({ id, label: translate(label), checked: rows === r && cols === c, onSelect: setOptions({ grandTotalRows: r, grandTotalCols: c }) });
  const flag = (key: string, label: string, on: boolean) => (
    <RibbonCheck key={key} label={translate(label)} checked={on} disabled={fixed} onChange={(checked) => setOptions({ [key]: checked })()} />
  );
  const tables = info?.table;
  const open = (kind: string, record: Record<string, unknown> = {}) => () => store.openDialog({ kind, id: pivot.id, ...record });
  const hosted = (kind: string) => hostedDialogs.has(kind);
  const active = pivots.activeField();
  const activeName = active ? (active.value !== undefined ? (info?.captions?.[active.value] ?? '') : (info?.fields[active.field]?.name ?? '')) : '';
  const axisFields = [...(tables?.rows ?? []), ...(tables?.cols ?? [])];
  const filtersSet = !!tables && (axisFields.some((r) => fieldFiltered(r)) || (tables.filters ?? []).some((r) => fieldFiltered(r)));
  const everyField = (check: (r: FieldRecord) => boolean) => axisFields.length > 0 && axisFields.every(check);
  const setFields = (change: (r: FieldRecord) => FieldRecord, options?: Record<string, unknown>) =>
    then(() => pivots.update(pivot.id, { rows: (tables?.rows ?? []).map(change), cols: (tables?.cols ?? []).map(change), ...(options ? { options: { ...opts, ...options } } : {}) }));
  const opts = options;
  const noSubtotals = (r: FieldRecord) => (r.subtotals as { kind?: string } | undefined)?.kind === 'none';
  const withSubtotals = (bottom: boolean) => (r: FieldRecord) => {
    const next: FieldRecord = { ...r, subtotalBottom: bottom };
    if (noSubtotals(r)) delete next.subtotals;
    if (!bottom) delete next.subtotalBottom;
    return next;
  };
  const layoutOfField = (r: FieldRecord) => (typeof r.layout === 'string' ? r.layout : 'compact');
  const withLayout = (layout: string) => (r: FieldRecord) => {
    const next: FieldRecord = { ...r };
    if (layout === 'compact') delete next.layout;
    else next.layout = layout;
    return next;
  };
  const rowFields = tables?.rows ?? [];
  const blankRows = (on: boolean) =>
    then(() =>
      pivots.update(pivot.id, {
        rows: rowFields.map((r, i) => {
          const next: FieldRecord = { ...r };
          if (on && i < rowFields.length - 1) next.insertBlankRow = true;
          else delete next.insertBlankRow;
          return next;
        }),
      }),
    );
  const analyze: RibbonTab = {
    id: 'pivotAnalyze',
    label: translate('norva.pivot.tab.analyze'),
    groups: [
      {
        label: translate('norva.pivot.pivotTable'),
        items: [
          <RibbonInput key="name" label={translate('norva.pivot.name')} value={pivot.name} onCommit={(name) => void pivots.update(pivot.id, { name })} focusGrid={ctx.focusGrid} />,
          <MenuButton
            key="options"
            label={translate('norva.pivot.options')}
            icon="options"
            showLabel
            menu={[
              { id: 'options', label: translate('norva.pivot.optionsDots'), disabled: fixed, onSelect: open('pivotOptions') },
              { id: 'pages', label: translate('norva.pivot.filterPagesDots'), disabled: fixed || !hosted('pivotFilterPages') || (tables?.filters ?? []).length === 0, onSelect: open('pivotFilterPages') },
              { id: 'gpd', label: translate('norva.pivot.generateGpd'), checked: pivots.getPivotData, onSelect: () => pivots.toggleGetPivotData() },
            ]}
          />,
        ],
      },
      {
        label: translate('norva.pivot.activeField'),
        collapsePriority: 1,
        items: [
          <span key="active" className="px-1 text-xs" data-testid="pivot-active-field">
            {activeName}
          </span>,
          <RibbonButton
            key="settings"
            label={translate('norva.pivot.fieldSettings')}
            icon="options"
            showLabel
            disabled={fixed || !active}
            onClick={() => active && store.openDialog(active.value !== undefined ? { kind: 'pivotValueField', id: pivot.id, index: active.value } : { kind: 'pivotFieldSettings', id: pivot.id, field: active.field })}
          />,
          <RibbonButton key="expand" label={translate('norva.pivot.expandField')} icon="plus" showLabel disabled={fixed || !active?.axis} onClick={then(() => pivots.expandField(false))} />,
          <RibbonButton key="collapse" label={translate('norva.pivot.collapseField')} icon="chevronDown" showLabel disabled={fixed || !active?.axis} onClick={then(() => pivots.expandField(true))} />,
        ],
      },
      {
        label: translate('norva.pivot.group'),
        items: [
          <RibbonButton key="groupSelection" label={translate('norva.pivot.groupSelection')} icon="table" showLabel disabled={fixed} onClick={then(() => pivots.groupSelection())} />,
          <RibbonButton key="ungroup" label={translate('norva.pivot.ungroup')} icon="table" showLabel disabled={fixed} onClick={then(() => pivots.ungroupSelection())} />,
          <RibbonButton key="groupField" label={translate('norva.pivot.groupField')} icon="table" showLabel disabled={fixed || !active?.axis} onClick={() => active && store.openDialog({ kind: 'pivotGroup', id: pivot.id, field: active.field })} />,
        ],
      },
      {
        label: translate('norva.slicer.filter'),
        items: [
          <RibbonButton key="slicer" label={translate('norva.slicer.insert')} icon="filter" size="large" disabled={!hostedDialogs.has('insertSlicers')} onClick={() => store.openDialog({ kind: 'insertSlicers', pivot: pivot.id })} />,
        ],
      },
      {
        label: translate('norva.pivot.data'),
        items: [
          <RibbonButton key="refresh" label={translate('norva.pivot.refresh')} icon="refresh" size="large" shortcut="Alt+F5" onClick={then(() => pivots.refresh(pivot.id))} />,
          <RibbonButton key="refreshAll" label={translate('norva.pivot.refreshAll')} icon="refresh" showLabel onClick={then(() => store.apply({ type: 'refreshPivot' }))} />,
          <RibbonButton key="source" label={translate('norva.pivot.changeSource')} icon="table" showLabel disabled={fixed || !hosted('pivotSource')} onClick={open('pivotSource')} />,
        ],
      },
      {
        label: translate('norva.pivot.calculations'),
        collapsePriority: 2,
        items: [
          <MenuButton
            key="calc"
            label={translate('norva.pivot.fieldsItems')}
            icon="fx"
            showLabel
            disabled={fixed || !hosted('pivotCalcField')}
            menu={[
              { id: 'calcField', label: translate('norva.pivot.calcFieldDots'), onSelect: open('pivotCalcField') },
              { id: 'calcItem', label: translate('norva.pivot.calcItemDots'), disabled: !active?.axis, onSelect: () => active && store.openDialog({ kind: 'pivotCalcItem', id: pivot.id, field: active.field }) },
            ]}
          />,
        ],
      },
      {
        label: translate('norva.pivot.toolsGroup'),
        collapsePriority: 2,
        items: [
          <RibbonButton key="pivotChart" label={translate('norva.pivot.pivotChart')} icon="chartColumn" size="large" tooltip={translate('norva.pivot.pivotChartTip')} onClick={() => void store.charts.insertPivotChart(store.getState().activeSheet, pivot)} />,
          <RibbonButton key="recommended" label={translate('norva.pivot.recommended')} icon="table" showLabel disabled={!hosted('pivotRecommended')} onClick={() => void startPivotRecommended(store)} />,
        ],
      },
      {
        label: translate('norva.pivot.actions'),
        collapsePriority: 1,
        items: [
          <MenuButton
            key="clear"
            label={translate('norva.pivot.clear')}
            icon="clear"
            showLabel
            disabled={fixed}
            menu={[
              { id: 'clearAll', label: translate('norva.pivot.clearAll'), onSelect: then(() => pivots.update(pivot.id, { rows: [], cols: [], filters: [], values: [] })) },
              { id: 'clearFilters', label: translate('norva.pivot.clearFilters'), disabled: !filtersSet, onSelect: then(() => pivots.clearFilters(pivot.id)) },
            ]}
          />,
          <MenuButton
            key="select"
            label={translate('norva.pivot.select')}
            icon="table"
            showLabel
            menu={[
              { id: 'labels', label: translate('norva.pivot.selectLabels'), onSelect: then(() => pivots.select('labels')) },
              { id: 'values', label: translate('norva.pivot.selectValues'), onSelect: then(() => pivots.select('values')) },
              { id: 'entire', label: translate('norva.pivot.selectEntire'), onSelect: then(() => pivots.select('entire')) },
            ]}
          />,
          <RibbonButton key="move" label={translate('norva.pivot.move')} icon="table" showLabel disabled={fixed || !hosted('pivotMove')} onClick={open('pivotMove')} />,
        ],
      },
      {
        label: translate('group.show'),
        items: [
          <RibbonButton key="fieldList" label={translate('norva.pivot.fieldList')} icon="menu" showLabel pressed={pivots.pane} onClick={() => pivots.togglePane()} />,
          <RibbonButton key="buttons" label={translate('norva.pivot.buttons')} icon="plus" showLabel pressed={pivots.buttons} onClick={() => pivots.toggleButtons()} />,
          <RibbonButton key="headers" label={translate('norva.pivot.fieldHeaders')} icon="table" showLabel disabled={fixed} pressed={options.showFieldHeaders !== false} onClick={setOptions({ showFieldHeaders: options.showFieldHeaders === false })} />,
        ],
      },
    ],
  };
  const design: RibbonTab = {
    id: 'pivotDesign',
    label: translate('norva.pivot.tab.design'),
    groups: [
      {
        label: translate('norva.pivot.layout'),
        items: [
          <MenuButton
            key="subtotals"
            label={translate('norva.pivot.subtotals')}
            icon="sigma"
            size="large"
            disabled={fixed || axisFields.length === 0}
            menu={[
              { id: 'none', label: translate('norva.pivot.subtotalsNone'), checked: everyField(noSubtotals), onSelect: setFields((r) => ({ ...r, subtotals: { kind: 'none' } })) },
              { id: 'bottom', label: translate('norva.pivot.subtotalsBottom'), checked: everyField((r) => !noSubtotals(r) && r.subtotalBottom === true), onSelect: setFields(withSubtotals(true)) },
              { id: 'top', label: translate('norva.pivot.subtotalsTop'), checked: everyField((r) => !noSubtotals(r) && r.subtotalBottom !== true), onSelect: setFields(withSubtotals(false)) },
            ]}
          />,
          <MenuButton
            key="grand"
            label={translate('norva.pivot.grandTotals')}
            icon="sigma"
            size="large"
            disabled={fixed}
            menu={[
              grand('off', 'norva.pivot.gtOff', false, false),
              grand('on', 'norva.pivot.gtOn', true, true),
              grand('rows', 'norva.pivot.gtRows', true, false),
              grand('cols', 'norva.pivot.gtCols', false, true),
            ]}
          />,
          <MenuButton
            key="reportLayout"
            label={translate('norva.pivot.reportLayout')}
            icon="table"
            size="large"
            disabled={fixed || axisFields.length === 0}
            menu={[
              ...(['compact', 'outline', 'tabular'] as const).map((layout) => ({
                id: layout,
                label: translate(`norva.pivot.layout${layout[0].toUpperCase()}${layout.slice(1)}`),
                checked: everyField((r) => layoutOfField(r) === layout),
                onSelect: setFields(withLayout(layout)),
              })),
              { separator: true as const },
              { id: 'repeat', label: translate('norva.pivot.repeatAll'), checked: options.repeatLabels === true, onSelect: setOptions({ repeatLabels: true }) },
              { id: 'noRepeat', label: translate('norva.pivot.repeatNone'), checked: options.repeatLabels !== true, onSelect: setOptions({ repeatLabels: false }) },
            ]}
          />,
          <MenuButton
            key="blank"
            label={translate('norva.pivot.blankRows')}
            icon="insertRows"
            size="large"
            disabled={fixed || rowFields.length < 2}
            menu={[
              { id: 'insert', label: translate('norva.pivot.blankInsert'), onSelect: blankRows(true) },
              { id: 'remove', label: translate('norva.pivot.blankRemove'), onSelect: blankRows(false) },
            ]}
          />,
        ],
      },
      {
        label: translate('norva.pivot.styleOptions'),
        items: [
          <div key="headers" className="flex flex-col">
            {flag('rowHeadersBold', 'norva.pivot.rowHeaders', pivot.rowHeaders)}
            {flag('colHeadersBold', 'norva.pivot.colHeaders', pivot.colHeaders)}
          </div>,
          <div key="bands" className="flex flex-col">
            {flag('banded', 'norva.pivot.bandedRows', pivot.banded)}
            {flag('bandedCols', 'norva.pivot.bandedCols', !!pivot.bandedCols)}
          </div>,
        ],
      },
      {
        label: translate('norva.pivot.styles'),
        items: [<PivotStyleGallery key="styles" current={pivot.style} banded={pivot.banded} disabled={fixed} onPick={(style) => setOptions({ style })()} />],
      },
    ],
  };
  return markContextual([analyze, design], translate('norva.pivot.tools'), TABLE_TOOLS_COLOR);
}

export const PICTURE_TOOLS_COLOR = '#7c3aed';
const TRANSPARENCIES = [0, 15, 30, 50, 65, 80, 95];
const WEIGHTS_PT = [0.25, 0.5, 0.75, 1, 1.5, 2.25, 3, 4.5, 6];
const DEFAULT_LINE_EMU = 9_525;
const BORDER_COLORS: [string, unknown][] = [
  ['black', { kind: 'theme', value: { slot: 'dark1', tint: 0 } }],
  ['blue', { kind: 'theme', value: { slot: 'accent1', tint: 0 } }],
  ['orange', { kind: 'theme', value: { slot: 'accent2', tint: 0 } }],
  ['gray', { kind: 'theme', value: { slot: 'accent3', tint: 0 } }],
  ['red', { kind: 'rgb', value: 'C00000' }],
  ['white', { kind: 'theme', value: { slot: 'light1', tint: 0 } }],
];

function pictureTab(ctx: RibbonContext, picture: Picture): RibbonTab {
  const { store } = ctx;
  const pictures = store.pictures;
  const then = (run: () => unknown) => () => void Promise.resolve(run()).finally(ctx.focusGrid);
  const line = picture.line;
  const cropped = Object.values(picture.crop ?? {}).some((v) => v !== 0);
  const orderMenu = (label: string, entries: ['front' | 'back' | 'forward' | 'backward', string][]) => (
    <MenuButton
      key={label}
      label={translate(`norva.picture.${label}`)}
      icon="chevronDown"
      menu={entries.map(([to, key]) => ({ id: to, label: translate(key), onSelect: then(() => pictures.reorder(to)) }))}
    />
  );
  return {
    id: 'pictureFormat',
    label: translate('norva.picture.formatTab'),
    groups: [
      {
        label: translate('norva.picture.adjust'),
        items: [
          <MenuButton
            key="transparency"
            label={translate('norva.picture.transparency')}
            icon="picture"
            size="large"
            menu={TRANSPARENCIES.map((n) => ({ id: `t${n}`, label: translate('norva.picture.transparencyN', { n }), checked: (picture.transparency ?? 0) === n, onSelect: then(() => pictures.format({ transparency: n })) }))}
          />,
        ],
      },
      {
        label: translate('norva.picture.styles'),
        items: [
          <MenuButton
            key="border"
            label={translate('norva.picture.border')}
            icon="borders"
            size="large"
            menu={[
              { id: 'none', label: translate('norva.picture.noOutline'), checked: !line, onSelect: then(() => pictures.format({ noLine: true })) },
              { separator: true },
              ...BORDER_COLORS.map(([id, color]) => ({ id, label: translate(`norva.picture.color.${id}`), onSelect: then(() => pictures.format({ line: { width: line?.width ?? DEFAULT_LINE_EMU, color } })) })),
              { separator: true, label: translate('norva.picture.weight') },
              ...WEIGHTS_PT.map((pt) => ({
                id: `w${pt}`,
                label: translate('norva.picture.weightN', { n: pt }),
                checked: line?.width === weightEmu(pt),
                onSelect: then(() => pictures.format({ line: { width: weightEmu(pt), color: line?.color ?? BORDER_COLORS[0][1] } })),
              })),
            ]}
          />,
        ],
      },
      {
        label: translate('norva.picture.accessibility'),
        items: [<RibbonButton key="alt" label={translate('norva.picture.altText')} icon="rename" size="large" onClick={() => store.openDialog({ kind: 'pictureAltText', sheet: store.getState().activeSheet, id: picture.id, descr: picture.descr ?? '' })} />],
      },
      {
        label: translate('norva.picture.arrange'),
        items: [
          orderMenu('bringForward', [
            ['forward', 'norva.picture.bringForward'],
            ['front', 'norva.picture.bringToFront'],
          ]),
          orderMenu('sendBackward', [
            ['backward', 'norva.picture.sendBackward'],
            ['back', 'norva.picture.sendToBack'],
          ]),
          <MenuButton
            key="properties"
            label={translate('norva.picture.properties')}
            icon="options"
            menu={(['moveAndSize', 'move', 'fixed'] as const).map((place) => ({ id: place, label: translate(`norva.picture.${place}`), checked: placement(picture) === place, onSelect: then(() => pictures.format({ placement: place })) }))}
          />,
        ],
      },
      {
        label: translate('norva.picture.size'),
        items: [
          <RibbonButton key="crop" label={translate('norva.picture.crop')} icon="picture" size="large" pressed={pictures.cropping} onClick={() => pictures.toggleCrop()} />,
          <RibbonButton key="reset" label={translate('norva.picture.resetCrop')} icon="undo" showLabel disabled={!cropped} onClick={then(() => pictures.format({ crop: { left: 0, top: 0, right: 0, bottom: 0 } }))} />,
        ],
      },
    ],
  };
}

/** What decides the contextual tabs, so that the ribbon shows them again when it changes. */
export function contextualKey(store: RibbonContext['store']): string {
  const pivot = store.pivots.active();
  // The PivotTable tabs enable their commands once the pivot's description has arrived.
  const described = pivot && store.pivots.info(pivot.id) ? 'described' : '';
  const picture = store.pictures.active();
  // The Slicer tab shows the slicer's own settings, not its buttons, which may be many.
  const slicer = store.slicers.active();
  return JSON.stringify([slicer?.slicer ?? null, slicer?.source.kind, picture ?? null, store.pictures.cropping, pivot ?? null, described, store.pivots.pane, store.pivots.buttons, store.pivots.getPivotData, pivot ? store.pivots.activeField() : null, store.tables.active()?.id ?? null, sparklineKey(store), chartTabsKey(store)]);
}

/** The contextual tabs for what is selected, marked with their context and colour. */
export function contextualTabs(ctx: RibbonContext): RibbonTab[] {
  if (ctx.store.getState().info === null) return [];
  const slicer = ctx.store.slicers.active();
  // A selected chart's tabs stand alone unless a slicer is selected.
  const chartTools = slicer ? [] : chartTabs(ctx);
  if (chartTools.length) return chartTools;
  const picture = slicer ? undefined : ctx.store.pictures.active();
  const tabs = slicer
    ? markContextual([slicerTab(ctx, slicer)], translate('norva.slicer.tools'), SLICER_TOOLS_COLOR)
    : picture
      ? markContextual([pictureTab(ctx, picture)], translate('norva.picture.tools'), PICTURE_TOOLS_COLOR)
      : [];
  const pivot = ctx.store.pivots.active();
  if (pivot) return [...tabs, ...pivotTabs(ctx, pivot)];
  const table = ctx.store.tables.active();
  return table ? [...tabs, ...markContextual([tableDesignTab(ctx, table)], translate('ribbon.ctx.tableTools'), TABLE_TOOLS_COLOR)] : tabs;
}
