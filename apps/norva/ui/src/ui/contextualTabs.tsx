// The ribbon tabs of the selected object, after the seven main tabs: the PivotTable tabs of the
// pivot table at the active cell, else the Table Design tab of the table there.
import { useEffect, useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import { markContextual } from '../ribbon/fit';
import type { TableOption } from '../store/tables';
import type { TableLookOptions, TableRecord } from '../store/tableLooks';
import { hostedDialogs } from './chrome';
import type { RibbonTab } from './Ribbon';
import { MenuButton, RibbonButton } from './ribbonKit';
import type { PivotRecord } from '../store/pivotLooks';
import { PivotStyleGallery, TableStyleGallery } from './styleGalleries';
import type { RibbonContext } from './ribbonTabs';

export const TABLE_TOOLS_COLOR = '#0f766e';

/** A check box of a contextual tab. */
function RibbonCheck(props: { label: string; checked: boolean; disabled?: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="flex h-6 items-center gap-1 px-1 text-xs">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(event) => props.onChange(event.target.checked)} />
      {props.label}
    </label>
  );
}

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
          dialogButton('norva.table.summarize', 'table', 'pivotCreate', { source: { sheet: store.getState().activeSheet, ...table } }),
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
  const analyze: RibbonTab = {
    id: 'pivotAnalyze',
    label: translate('norva.pivot.tab.analyze'),
    groups: [
      {
        label: translate('norva.pivot.pivotTable'),
        items: [
          <RibbonInput key="name" label={translate('norva.pivot.name')} value={pivot.name} onCommit={(name) => void pivots.update(pivot.id, { name })} focusGrid={ctx.focusGrid} />,
          <RibbonButton key="options" label={translate('norva.pivot.optionsDots')} icon="options" showLabel disabled={fixed} onClick={() => store.openDialog({ kind: 'pivotOptions', id: pivot.id })} />,
        ],
      },
      {
        label: translate('norva.pivot.data'),
        items: [
          <RibbonButton key="refresh" label={translate('norva.pivot.refresh')} icon="refresh" size="large" shortcut="Alt+F5" onClick={then(() => pivots.refresh(pivot.id))} />,
          <RibbonButton key="refreshAll" label={translate('norva.pivot.refreshAll')} icon="refresh" showLabel onClick={then(() => store.apply({ type: 'refreshPivot' }))} />,
        ],
      },
      {
        label: translate('group.show'),
        items: [
          <RibbonButton key="fieldList" label={translate('norva.pivot.fieldList')} icon="menu" showLabel pressed={pivots.pane} onClick={() => pivots.togglePane()} />,
          <RibbonButton key="buttons" label={translate('norva.pivot.buttons')} icon="plus" showLabel pressed={pivots.buttons} onClick={() => pivots.toggleButtons()} />,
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

/** What decides the contextual tabs, so that the ribbon shows them again when it changes. */
export function contextualKey(store: RibbonContext['store']): string {
  const pivot = store.pivots.active();
  // The PivotTable tabs enable their commands once the pivot's description has arrived.
  const described = pivot && store.pivots.info(pivot.id) ? 'described' : '';
  return JSON.stringify([pivot ?? null, described, store.pivots.pane, store.pivots.buttons, store.tables.active()?.id ?? null]);
}

/** The contextual tabs for what is selected, marked with their context and colour. */
export function contextualTabs(ctx: RibbonContext): RibbonTab[] {
  if (ctx.store.getState().info === null) return [];
  const pivot = ctx.store.pivots.active();
  if (pivot) return pivotTabs(ctx, pivot);
  const table = ctx.store.tables.active();
  return table ? markContextual([tableDesignTab(ctx, table)], translate('ribbon.ctx.tableTools'), TABLE_TOOLS_COLOR) : [];
}
