// The spreadsheet's ribbon: its tabs, groups and commands. A command whose action the window
// lacks is shown disabled; while no document is loaded every command of the main tabs is.
import { translate } from '../i18n/i18n';
import { assistantGroup } from '../assistant/AssistantPane';
import { CompactLanguagePicker } from '../i18n/LanguagePicker';
import { chordOf, type ActionName } from '../keys/shortcuts';
import { useEffect, useState } from 'react';
import { accountingCode, COMMA_STYLE, decimalStep, defaultCurrency, previewNumber, quickFormatOf, quickFormats } from '../ribbon/numberFormats';
import type { AppStore } from '../store/appStore';
import type { Dialog } from '../store/faces';
import { circleInvalidData, clearValidationCircles } from '../store/circles';
import { hostedDialogs } from './chrome';
import type { BorderSide, CellStyle } from '../client/protocolRecords';
import { viewCommand } from './windowModels';
import { hasBreakAt, insertBreak, removeBreak, resetBreaks, type BreakChange } from '../ribbon/pageBreaks';
import { MenuList, type MenuEntry, type MenuItem } from './kit';
import { sheetMenuEntries } from './SheetTabs';
import type { IconName } from './icons';
import type { RibbonGroup, RibbonTab } from './Ribbon';
import { reviewComments, reviewNotes } from './reviewGroups';
import { definedNamesGroup } from './namesGroup';
import { AlignmentToggles, ButtonRow, ButtonStack, ColorControls, FontControls, MenuButton, RibbonButton, SplitButton, StyleToggles } from './ribbonKit';
import { canHideSheet, canUnhideSheet, operation } from './cellActions';
import { CfMenu } from './CfMenu';
import { absoluteRangeText } from '../formula/tokenizer';
import { selectionRect } from '../grid/selection';
import { setPrintArea } from '../print/printNames';
import { chartInsertButtons, recommendedChartsButton, sparklineInsertButtons } from './chartRibbon';
import { sparklineTabs } from './sparklineTab';
import { contextualTabs } from './contextualTabs';
import type { PasteSpecialOptions } from '../store/cellCommands';
import { freezePanes, toggleSplit, type FreezeKind } from '../store/viewOps';
import { workbookProtected, workbookProtectionEntry } from '../store/protection';
import { autoFilterOf } from '../store/sortFilterOps';
import { hasFilters } from '../store/filterModel';
import { setDetailShown } from '../store/outlineDetail';
import { startPivotCreate } from './dialogs/Pivots';
import { functionMenuButtons } from './functionMenus';
import type { RibbonContext } from './ribbonContext';

export const TAB_ORDER = ['home', 'insert', 'pageLayout', 'formulas', 'data', 'review', 'view'] as const;

type Edge = 'top' | 'bottom' | 'left' | 'right' | 'insideHorizontal' | 'insideVertical' | 'diagonalUp' | 'diagonalDown';

const line = (style: string): { kind: 'line'; side: BorderSide } => ({ kind: 'line', side: { style, color: { kind: 'auto' } } as BorderSide });
const NONE = { kind: 'none' } as const;
const OUTSIDE: Edge[] = ['top', 'bottom', 'left', 'right'];

/** The border presets, each one `setBorders` over the selection. */
export const BORDER_PRESETS: { id: string; label: string; edits: Partial<Record<Edge, unknown>> }[] = [
  { id: 'bottom', label: 'norva.borders.bottom', edits: { bottom: line('thin') } },
  { id: 'top', label: 'norva.borders.top', edits: { top: line('thin') } },
  { id: 'left', label: 'norva.borders.left', edits: { left: line('thin') } },
  { id: 'right', label: 'norva.borders.right', edits: { right: line('thin') } },
  {
    id: 'none',
    label: 'norva.borders.none',
    edits: Object.fromEntries((['top', 'bottom', 'left', 'right', 'insideHorizontal', 'insideVertical', 'diagonalUp', 'diagonalDown'] as Edge[]).map((e) => [e, NONE])),
  },
  { id: 'all', label: 'norva.borders.all', edits: Object.fromEntries([...OUTSIDE, 'insideHorizontal', 'insideVertical'].map((e) => [e, line('thin')])) },
  { id: 'outside', label: 'norva.borders.outside', edits: Object.fromEntries(OUTSIDE.map((e) => [e, line('thin')])) },
  { id: 'thickOutside', label: 'norva.borders.thickOutside', edits: Object.fromEntries(OUTSIDE.map((e) => [e, line('medium')])) },
  { id: 'bottomDouble', label: 'norva.borders.bottomDouble', edits: { bottom: line('double') } },
  { id: 'thickBottom', label: 'norva.borders.thickBottom', edits: { bottom: line('medium') } },
  { id: 'topBottom', label: 'norva.borders.topBottom', edits: { top: line('thin'), bottom: line('thin') } },
];

/** The paste menu's fixed paste-special entries. */
const PASTE_GALLERY: [string, PasteSpecialOptions][] = [
  ['formulas', { parts: 'formulas' }],
  ['formulasNumbers', { parts: 'formulasAndNumberFormats' }],
  ['keepSource', { parts: 'all' }],
  ['noBorders', { parts: 'allExceptBorders' }],
  ['keepWidths', { parts: 'allAndColumnWidths' }],
  ['transpose', { parts: 'all', transpose: true }],
  ['values', { parts: 'values' }],
  ['valuesNumbers', { parts: 'valuesAndNumberFormats' }],
  ['valuesSource', { parts: 'values' }],
  ['formatting', { parts: 'formats' }],
  ['link', { link: true }],
];

/** The quick number formats, each with the active cell's number (or a sample) shown in it as the core formats it. */
function QuickFormatMenu(props: { store: AppStore; language: string; label: string; setFormat: (code: string) => void; more: MenuItem; close: () => void }) {
  const { store, language } = props;
  const formats = quickFormats(language);
  const [previews, setPreviews] = useState<(string | null)[]>([]);
  useEffect(() => {
    let live = true;
    const value = previewNumber(store.activeCell());
    void Promise.all(formats.map((format) => store.client.formatPreview(value, format.code).catch(() => null))).then((found) => live && setPreviews(found));
    return () => {
      live = false;
    };
    // Read once as the menu opens; the menu closes before the active cell can change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, language]);
  const items: MenuEntry[] = [
    ...formats.map((format, index) => ({ id: `quick-${format.id}`, label: translate(format.label), detail: previews[index] ?? undefined, onSelect: () => props.setFormat(format.code) })),
    { separator: true },
    props.more,
  ];
  return <MenuList label={props.label} items={items} onDone={props.close} />;
}

export function ribbonTabs(ctx: RibbonContext): RibbonTab[] {
  const { store, actions } = ctx;
  const state = store.getState();
  const loaded = state.info !== null;
  const sheet = state.activeSheet;
  const applyStyle = operation(store, 'applyStyle');
  const pasteSpecial = operation(store, 'pasteSpecial');
  const startPainter = operation(store, 'startFormatPainter');
  const stopPainter = operation(store, 'stopFormatPainter');
  const returnFocus = (run: () => unknown) => () => {
    void Promise.resolve(run()).finally(ctx.focusGrid);
  };

  /** A button bound to a named action: disabled while the window lacks it or no document is loaded. */
  const command = (label: string, icon: IconName, action: ActionName | undefined, options: { size?: 'small' | 'large'; showLabel?: boolean; arg?: string; focus?: boolean; tooltip?: string; disabled?: boolean; pressed?: boolean } = {}) => {
    const run = action ? actions[action] : undefined;
    const go = () => run?.(options.arg);
    return (
      <RibbonButton
        key={label}
        label={translate(label)}
        icon={icon}
        size={options.size}
        showLabel={options.showLabel}
        tooltip={options.tooltip && translate(options.tooltip)}
        pressed={options.pressed}
        shortcut={action ? chordOf(action, options.arg) : undefined}
        disabled={!run || !loaded || options.disabled}
        onClick={options.focus ? returnFocus(go) : () => void go()}
      />
    );
  };
  const entry = (id: string, label: string, action: ActionName | undefined, extra: Partial<MenuItem> = {}, arg?: string): MenuItem => {
    const run = action ? actions[action] : undefined;
    return {
      id,
      label: translate(label),
      shortcut: action ? chordOf(action, arg) : undefined,
      disabled: !run || !loaded,
      onSelect: () => void run?.(arg),
      ...extra,
    };
  };
  /** A menu entry opening a dialog the host shows; disabled while it does not or no document is loaded. */
  const dialogEntry = (id: string, label: string, dialog: Dialog): MenuItem => ({
    id,
    label: translate(label),
    disabled: !loaded || !hostedDialogs.has(dialog.kind),
    onSelect: () => store.openDialog(dialog),
  });
  const patch = (value: CellStyle) => {
    if (applyStyle) void applyStyle(value);
  };
  const setFormat = (code: string) => patch({ numberFormat: code });
  const styleDisabled = !applyStyle || !loaded;
  const currency = defaultCurrency(ctx.language);
  const quick = quickFormatOf(ctx.style.numberFormat, ctx.language);
  const hasMerge = ctx.hasMerge;
  const view = store.sheetView(sheet);
  const sendView = (next: Partial<{ zoom: number; gridlines: boolean; headings: boolean }>) => {
    const command = viewCommand(sheet, view, { zoom: view.zoom / 100, gridlines: view.showGridlines, headings: view.showHeadings, formulaBar: ctx.formulaBar, ...next });
    if (command) void store.apply(command);
  };
  const anchor = state.selection.anchor;
  const info = store.sheetInfo(sheet);
  const breaks = { rows: info?.rowBreaks ?? [], cols: info?.colBreaks ?? [] };
  const sendBreaks = (changes: BreakChange[]) => store.applyAll(changes.map((change) => ({ type: 'setPageBreaks', sheet, ...change })));
  const split = (view.splitX ?? 0) > 0 || (view.splitY ?? 0) > 0;
  const autoFilter = autoFilterOf(store, sheet);
  const freeze = (kind: FreezeKind) => void freezePanes(store, kind);
  const borders = async (edits: Partial<Record<Edge, unknown>>) => {
    const areas = await store.selectionAreas();
    await store.applyAll(areas.map((area) => ({ type: 'setBorders', sheet, ...area, edits })));
  };

  const home: RibbonGroup[] = [
    {
      label: translate('group.undo'),
      items: [
        <ButtonStack key="undo">
          {command('cmd.undo', 'undo', state.canUndo ? 'undo' : undefined, { focus: true })}
          {command('cmd.redo', 'redo', state.canRedo ? 'redo' : undefined, { focus: true })}
        </ButtonStack>,
      ],
    },
    {
      label: translate('group.clipboard'),
      items: [
        <SplitButton
          key="paste"
          label={translate('cmd.paste')}
          icon="paste"
          size="large"
          shortcut="Mod+V"
          disabled={!actions.paste || !loaded}
          onClick={returnFocus(() => actions.paste?.())}
          menu={[
            entry('paste', 'cmd.paste', 'paste'),
            entry('paste-values', 'norva.pasteValues', 'pasteValues'),
            { separator: true },
            ...PASTE_GALLERY.map(([id, options]) => ({
              id: `paste-${id}`,
              label: translate(`norva.ps.gallery.${id}`),
              disabled: !pasteSpecial || !loaded,
              onSelect: () => void pasteSpecial?.(options),
            })),
            { separator: true },
            entry('paste-special', 'norva.ps.dots', 'pasteSpecial'),
          ]}
        />,
        <ButtonStack key="cutcopy">
          {command('cmd.cut', 'cut', 'cut', { showLabel: true })}
          {command('cmd.copy', 'copy', 'copy', { showLabel: true })}
          <RibbonButton
            label={translate('norva.formatPainter')}
            icon="painter"
            showLabel
            tooltip={translate('norva.formatPainterTip')}
            pressed={state.painter !== null}
            disabled={!startPainter || !stopPainter || !loaded}
            onClick={() => (state.painter ? stopPainter?.() : startPainter?.(false))}
            onDoubleClick={() => startPainter?.(true)}
          />
        </ButtonStack>,
      ],
    },
    {
      label: translate('group.font'),
      items: [
        <ButtonStack key="font">
          <FontControls value={ctx.style} onChange={patch} disabled={styleDisabled} />
          <ButtonRow>
            <StyleToggles value={ctx.style} onChange={patch} disabled={styleDisabled} shortcuts={{ bold: 'Mod+B', italic: 'Mod+I', underline: 'Mod+U', strike: 'Mod+5' }} />
            <MenuButton
              label={translate('fmt.borders')}
              icon="borders"
              disabled={!loaded}
              menu={[
                ...BORDER_PRESETS.map((preset) => ({ id: `border-${preset.id}`, label: translate(preset.label), onSelect: () => void borders(preset.edits) })),
                { separator: true },
                dialogEntry('border-more', 'norva.borders.more', { kind: 'numberFormat', tab: 'border' }),
              ]}
            />
            <ColorControls value={ctx.style} onChange={patch} disabled={styleDisabled} theme={state.info?.theme} />
          </ButtonRow>
        </ButtonStack>,
      ],
    },
    {
      label: translate('fmt.alignment'),
      items: [
        <ButtonStack key="align">
          <AlignmentToggles value={ctx.style} onChange={patch} disabled={styleDisabled} parts={['vertical', 'wrap']} />
          <ButtonRow>
            <AlignmentToggles value={ctx.style} onChange={patch} disabled={styleDisabled} parts={['horizontal']} />
            <SplitButton
              label={translate('norva.mergeCenter')}
              icon="merge"
              showLabel
              disabled={!loaded}
              menuLabel={translate('norva.mergeOptions')}
              onClick={returnFocus(() => (hasMerge && actions.unmergeCells ? actions.unmergeCells() : actions.mergeCenter?.()))}
              menu={[
                entry('merge-center', 'norva.mergeCenter', 'mergeCenter'),
                entry('merge-across', 'norva.mergeAcross', 'mergeAcross'),
                entry('merge-cells', 'norva.mergeCells', 'mergeCells'),
                { ...entry('unmerge', 'norva.unmergeCells', 'unmergeCells'), disabled: !actions.unmergeCells || !hasMerge },
              ]}
            />
          </ButtonRow>
        </ButtonStack>,
      ],
    },
    {
      label: translate('fmt.number'),
      items: [
        <ButtonStack key="number">
          <MenuButton
            label={quick ? translate(quick.label) : translate('norva.cat.custom')}
            showLabel
            tooltip={translate('norva.numberFormat')}
            disabled={styleDisabled}
            menu={(close) => (
              <QuickFormatMenu store={store} language={ctx.language} label={translate('norva.numberFormat')} setFormat={setFormat} more={entry('more-formats', 'norva.moreNumberFormats', 'formatCells')} close={close} />
            )}
          />
          <ButtonRow>
            <SplitButton
              label={translate('norva.accounting')}
              icon="currency"
              disabled={styleDisabled}
              menuLabel={translate('norva.accountingFormats')}
              onClick={() => setFormat(accountingCode(currency, 2))}
              menu={[
                { id: 'acc-eur', label: '€ Euro', onSelect: () => setFormat(accountingCode('€', 2)) },
                { id: 'acc-usd', label: '$ English (United States)', onSelect: () => setFormat(accountingCode('$', 2)) },
                { id: 'acc-gbp', label: '£ English (United Kingdom)', onSelect: () => setFormat(accountingCode('£', 2)) },
                { id: 'acc-jpy', label: '¥ Japanese', onSelect: () => setFormat(accountingCode('¥', 2)) },
                { separator: true },
                entry('acc-more', 'norva.moreAccounting', 'formatCells'),
              ]}
            />
            <RibbonButton label={translate('norva.percentStyle')} icon="percent" shortcut="Mod+Shift+5" disabled={styleDisabled} onClick={() => setFormat('0%')} />
            <RibbonButton label={translate('norva.commaStyle')} icon="comma" disabled={styleDisabled} onClick={() => setFormat(COMMA_STYLE)} />
            <RibbonButton
              label={translate('norva.decimalMore')}
              icon="decimalMore"
              disabled={styleDisabled}
              onClick={() => setFormat(decimalStep(ctx.style.numberFormat, ctx.display, 1))}
            />
            <RibbonButton
              label={translate('norva.decimalLess')}
              icon="decimalLess"
              disabled={styleDisabled}
              onClick={() => setFormat(decimalStep(ctx.style.numberFormat, ctx.display, -1))}
            />
          </ButtonRow>
        </ButtonStack>,
      ],
    },
    {
      label: translate('norva.styles'),
      collapsePriority: 1,
      items: [<MenuButton key="cf" label={translate('norva.cf.menu')} icon="table" size="large" disabled={!loaded} menu={(close) => <CfMenu store={store} close={close} />} />],
    },
    {
      label: translate('norva.cells'),
      items: [
        <MenuButton
          key="insert"
          label={translate('tab.insert')}
          icon="insertRows"
          size="large"
          disabled={!loaded}
          menu={[
            entry('insert-cells', 'norva.insertCellsDots', 'insertCells'),
            entry('insert-rows', 'norva.insertSheetRows', 'insertRows'),
            entry('insert-cols', 'norva.insertSheetCols', 'insertCols'),
            { separator: true },
            entry('insert-sheet', 'norva.insertSheet', 'insertSheet'),
          ]}
        />,
        <MenuButton
          key="delete"
          label={translate('cmd.delete')}
          icon="deleteRows"
          size="large"
          disabled={!loaded}
          menu={[
            entry('delete-cells', 'norva.deleteCellsDots', 'deleteCells'),
            entry('delete-rows', 'norva.deleteSheetRows', 'deleteRows'),
            entry('delete-cols', 'norva.deleteSheetCols', 'deleteCols'),
            { separator: true },
            { id: 'delete-sheet', label: translate('norva.deleteSheet'), disabled: !loaded, onSelect: () => void import('../store/sheetOps').then((ops) => ops.deleteSheet(store, sheet)) },
          ]}
        />,
        <MenuButton
          key="format"
          label={translate('sc.format')}
          icon="options"
          size="large"
          disabled={!loaded}
          menu={[
            { separator: true, label: translate('norva.cellSize') },
            entry('row-height', 'norva.rowHeightDots', 'rowHeight'),
            entry('autofit', 'norva.autofitColWidth', 'autofitCols'),
            entry('col-width', 'norva.colWidthDots', 'colWidth'),
            { separator: true, label: translate('norva.visibility') },
            entry('hide-rows', 'norva.hideRows', 'hideRows'),
            entry('hide-cols', 'norva.hideCols', 'hideCols'),
            entry('unhide-rows', 'norva.unhideRows', 'unhideRows'),
            entry('unhide-cols', 'norva.unhideCols', 'unhideCols'),
            { ...entry('hide-sheet', 'norva.hideSheet', 'hideSheet'), disabled: !canHideSheet(store) },
            { ...entry('unhide-sheet', 'norva.unhideSheetDots', 'unhideSheet'), disabled: !actions.unhideSheet || !canUnhideSheet(store) },
            { separator: true, label: translate('norva.organizeSheets') },
            {
              id: 'rename-sheet',
              label: translate('norva.renameSheet'),
              disabled: !loaded,
              onSelect: () => store.openDialog({ kind: 'renameSheet', sheet, name: store.sheetInfo(sheet)?.name ?? '' }),
            },
            dialogEntry('move-copy', 'norva.moveCopy.sheetDots', { kind: 'moveCopy', sheet }),
            dialogEntry('tab-color', 'norva.tabColorDots', { kind: 'tabColor', sheet }),
            { separator: true, label: translate('norva.protect') },
            entry('protect-sheet', info?.protection ? 'norva.protect.unprotectSheetDots' : 'norva.protect.sheetDots', 'protectSheet'),
            {
              id: 'lock-cell',
              label: translate('norva.protect.lockCell'),
              checked: ctx.style.protection?.locked !== false,
              disabled: styleDisabled,
              onSelect: () => patch({ protection: { locked: ctx.style.protection?.locked === false } }),
            },
            entry('format-cells', 'norva.formatCellsDots', 'formatCells'),
          ]}
        />,
      ],
    },
    {
      label: translate('group.editing'),
      items: [
        command('norva.clear', 'clear', 'clearContents', { size: 'large', focus: true, tooltip: 'norva.clearContents' }),
        <SplitButton
          key="find"
          label={translate('cmd.find')}
          icon="find"
          size="large"
          shortcut="Mod+F"
          disabled={!actions.find || !loaded}
          menuLabel={translate('cmd.findOptions')}
          onClick={() => actions.find?.()}
          menu={[
            entry('find', 'cmd.findDots', 'find'),
            entry('replace', 'cmd.replaceDots', 'replace'),
            entry('goto', 'norva.goToDots', 'goTo'),
            dialogEntry('goto-special', 'norva.goToSpecial.menu', { kind: 'goToSpecial' }),
          ]}
        />,
        <MenuButton
          key="sortFilter"
          label={translate('norva.sortFilter')}
          icon="sort"
          size="large"
          disabled={!loaded}
          menu={[
            entry('sort-asc', 'norva.sortAsc', 'sortAsc'),
            entry('sort-desc', 'norva.sortDesc', 'sortDesc'),
            entry('custom-sort', 'norva.customSort', 'customSort'),
            { separator: true },
            entry('filter', 'norva.filter', 'toggleFilter', { checked: autoFilter !== null }),
            { ...entry('filter-clear', 'norva.filter.clear', 'clearFilters'), ...(hasFilters(autoFilter) ? {} : { disabled: true }) },
            { ...entry('filter-reapply', 'norva.filter.reapply', 'reapplyFilter'), ...(autoFilter ? {} : { disabled: true }) },
          ]}
        />,
      ],
    },
    ...(store.assistant ? [assistantGroup(store.assistant, store.assistant.getState().panelOpen)] : []),
  ];

  const insert: RibbonGroup[] = [
    {
      label: translate('norva.pivot.tables'),
      items: [
        command('norva.pivot.pivotTable', 'table', 'pivotCreate', { size: 'large', tooltip: 'norva.pivot.insertTip' }),
        <ButtonStack key="pivotMore">
          {command('norva.pivot.recommended', 'table', 'pivotRecommended', { tooltip: 'norva.pivot.recommendedTip' })}
          <RibbonButton label={translate('norva.pivot.pivotChart')} icon="chartColumn" tooltip={translate('norva.pivot.pivotChartTip')} disabled={!loaded} onClick={() => void insertPivotChart(store)} />
        </ButtonStack>,
        command('norva.table.table', 'table', 'createTable', { size: 'large', tooltip: 'norva.table.tip' }),
      ],
    },
    { label: translate('norva.illustrations'), items: [command('norva.pictures', 'picture', 'insertPictures', { size: 'large', tooltip: 'norva.picture.tip' })] },
    {
      label: translate('norva.sheets'),
      items: [
        command('norva.newSheet', 'plus', 'insertSheet', { size: 'large' }),
        <MenuButton
          key="sheet"
          label={translate('norva.sheet')}
          icon="sheet"
          size="large"
          disabled={!loaded || !info}
          menu={info ? sheetMenuEntries(store, info, () => store.openDialog({ kind: 'renameSheet', sheet, name: info.name })) : []}
        />,
      ],
    },
    {
      label: translate('norva.rowsCols'),
      items: [
        <ButtonStack key="rc">
          {command('norva.insertRows', 'insertRows', 'insertRows', { showLabel: true, focus: true })}
          {command('norva.insertCols', 'insertCols', 'insertCols', { showLabel: true, focus: true })}
        </ButtonStack>,
      ],
    },
    { label: translate('norva.chart.charts'), items: [recommendedChartsButton(store, loaded), ...chartInsertButtons(store, loaded)] },
    { label: translate('norva.spark.group'), items: sparklineInsertButtons(store, loaded) },
    { label: translate('norva.slicer.filters'), items: [command('norva.slicer.slicer', 'filter', 'insertSlicer', { size: 'large', tooltip: 'norva.slicer.insertTip' })] },
    { label: translate('norva.link.group'), items: [command('norva.link.button', 'link', 'link', { size: 'large', tooltip: 'norva.link.tip' })] },
  ];

  const formulas: RibbonGroup[] = [
    {
      label: translate('norva.fn.library'),
      items: [
        command('norva.fn.insert', 'fx', 'insertFunction', { size: 'large' }),
        <SplitButton
          key="autosum"
          label={translate('norva.fn.autoSum')}
          icon="sigma"
          size="large"
          shortcut="Alt+="
          disabled={!actions.autoSum || !loaded}
          menuLabel={translate('norva.fn.autoSumMenu')}
          onClick={() => actions.autoSum?.('SUM')}
          menu={(
            [
              ['sum', 'SUM', 'norva.fn.auto.sum'],
              ['average', 'AVERAGE', 'norva.fn.auto.average'],
              ['count', 'COUNT', 'norva.fn.auto.count'],
              ['max', 'MAX', 'norva.fn.auto.max'],
              ['min', 'MIN', 'norva.fn.auto.min'],
            ] as const
          )
            .map(([id, fn, label]): MenuEntry => ({ id: `autosum-${id}`, label: translate(label), disabled: !actions.autoSum, onSelect: () => void actions.autoSum?.(fn) }))
            .concat([{ separator: true }, dialogEntry('autosum-more', 'norva.fn.moreFunctions', { kind: 'insertFunction', category: 'all' })])}
        />,
        ...functionMenuButtons(store, loaded),
      ],
    },
    { label: translate('norva.names.group'), items: definedNamesGroup(store, command, entry) },
    {
      label: translate('norva.audit.group'),
      collapsePriority: 2,
      items: [
        <ButtonStack key="trace">
          {command('norva.audit.tracePrecedents', 'chevronRight', 'tracePrecedents', { showLabel: true })}
          {command('norva.audit.traceDependents', 'chevronRight', 'traceDependents', { showLabel: true })}
          <SplitButton
            key="arrows"
            label={translate('norva.audit.removeArrows')}
            icon="close"
            showLabel
            disabled={!loaded || store.trace.arrows.length === 0}
            menuLabel={translate('norva.audit.removeArrowsMenu')}
            onClick={() => actions.removeArrows?.()}
            menu={[
              { id: 'arrows-all', label: translate('norva.audit.removeArrows'), onSelect: () => void actions.removeArrows?.() },
              { id: 'arrows-precedents', label: translate('norva.audit.removePrecedentArrows'), onSelect: () => void actions.removeArrows?.('precedents') },
              { id: 'arrows-dependents', label: translate('norva.audit.removeDependentArrows'), onSelect: () => void actions.removeArrows?.('dependents') },
            ]}
          />
        </ButtonStack>,
        command('norva.audit.showFormulas', 'fx', 'showFormulas', { size: 'large', pressed: state.showFormulas }),
        <ButtonStack key="checking">
          <SplitButton
            key="errorChecking"
            label={translate('norva.err.button')}
            icon="find"
            showLabel
            disabled={!loaded || !actions.errorChecking}
            menuLabel={translate('norva.err.buttonMenu')}
            onClick={() => actions.errorChecking?.()}
            menu={[entry('error-checking', 'norva.err.checkDots', 'errorChecking'), { id: 'error-options', label: translate('norva.err.optionsMenu'), disabled: !loaded, onSelect: () => store.openDialog({ kind: 'formulaOptions' }) }]}
          />
          {command('norva.eval.title', 'fx', 'evaluateFormula', { showLabel: true })}
        </ButtonStack>,
        command('norva.watch.title', 'table', 'watchWindow', { size: 'large', pressed: store.audit.watchOpen }),
      ],
    },
    {
      label: translate('norva.calc.group'),
      collapsePriority: 1,
      items: [
        <MenuButton
          key="calcOptions"
          label={translate('norva.calc.options')}
          icon="calc"
          size="large"
          disabled={!loaded}
          menu={[
            ...(['automatic', 'automaticNoTables', 'manual'] as const).map((mode) => ({
              id: `calc-${mode}`,
              label: translate(`norva.calcOpt.mode.${mode}`),
              checked: state.info?.calc.options.mode === mode,
              onSelect: () => void store.apply({ type: 'setCalcOptions', options: { ...state.info!.calc.options, mode } }),
            })),
            { separator: true as const },
            { id: 'calc-options', label: translate('norva.err.optionsMenu'), onSelect: () => store.openDialog({ kind: 'formulaOptions' }) },
          ]}
        />,
        <ButtonStack key="calc">
          {command('norva.calc.now', 'calc', 'calcNow', { showLabel: true })}
          {command('norva.calc.sheet', 'calc', 'calcSheet', { showLabel: true })}
        </ButtonStack>,
      ],
    },
  ];

  // Group and Ungroup menus: rows, columns, then the whole-outline command.
  const outlineMenu = (label: string, icon: IconName, action: 'group' | 'ungroup', [rows, cols]: [string, string], [last, lastAction]: [string, 'autoOutline' | 'clearOutline']) => (
    <MenuButton
      key={label}
      label={translate(label)}
      icon={icon}
      size="large"
      disabled={!loaded || !actions[action]}
      menu={[
        { id: `${action}-rows`, label: translate(rows), shortcut: chordOf(action), onSelect: () => void actions[action]?.('rows') },
        { id: `${action}-cols`, label: translate(cols), onSelect: () => void actions[action]?.('cols') },
        { separator: true },
        { id: lastAction, label: translate(last), onSelect: () => void actions[lastAction]?.() },
      ]}
    />
  );
  const data: RibbonGroup[] = [
    { label: translate('norva.getData'), items: [command('norva.getData.fromText', 'open', 'importText', { size: 'large', tooltip: 'norva.getData.text' })] },
    { label: translate('norva.sortFilter'), items: [command('norva.sortAsc', 'sort', 'sortAsc'), command('norva.sortDesc', 'sort', 'sortDesc'), command('norva.sort', 'sort', 'customSort', { size: 'large', tooltip: 'norva.customSort' }), command('norva.filter', 'filter', 'toggleFilter', { size: 'large', pressed: autoFilter !== null }), command('norva.filter.clear', 'clear', 'clearFilters', { disabled: !hasFilters(autoFilter) }), command('norva.filter.reapply', 'calc', 'reapplyFilter', { disabled: !autoFilter })] },
    {
      label: translate('norva.dataTools'),
      items: [
        command('norva.wizard.ttcButton', 'table', 'textToColumns', { size: 'large' }),
        command('norva.flash.button', 'sparkle', 'flashFill', { size: 'large', tooltip: 'norva.flash.tip' }),
        command('norva.dup.button', 'clear', 'removeDuplicates', { size: 'large' }),
        <SplitButton
          key="validation"
          label={translate('norva.dv.button')}
          icon="table"
          size="large"
          disabled={!loaded || !actions.dataValidation}
          onClick={() => actions.dataValidation?.()}
          menu={[
            entry('dv-dialog', 'norva.dv.menuDialog', 'dataValidation'),
            { id: 'dv-circle', label: translate('norva.dv.circle'), disabled: !loaded, onSelect: () => void circleInvalidData(store) },
            { id: 'dv-clear-circles', label: translate('norva.dv.clearCircles'), disabled: !loaded, onSelect: () => clearValidationCircles(store) },
          ]}
        />,
        command('norva.consolidate.button', 'table', 'consolidate', { size: 'large', tooltip: 'norva.consolidate.tip' }),
      ],
    },
    {
      label: translate('norva.forecast'),
      items: [<MenuButton key="whatIf" label={translate('norva.goal.whatIf')} icon="calc" size="large" disabled={!loaded || !actions.goalSeek} menu={[entry('goal-seek', 'norva.goal.dots', 'goalSeek')]} />],
    },
    {
      label: translate('norva.outline.group.label'),
      items: [
        outlineMenu('norva.outline.group', 'plus', 'group', ['norva.outline.groupRows', 'norva.outline.groupCols'], ['norva.outline.auto', 'autoOutline']),
        outlineMenu('norva.outline.ungroup', 'deleteRows', 'ungroup', ['norva.outline.ungroupRows', 'norva.outline.ungroupCols'], ['norva.outline.clear', 'clearOutline']),
        command('norva.subtotal.button', 'table', 'subtotal', { size: 'large' }),
        <ButtonStack key="detail">
          <RibbonButton label={translate('norva.outline.showDetail')} icon="plus" disabled={!loaded} onClick={() => void setDetailShown(store, true)} />
          <RibbonButton label={translate('norva.outline.hideDetail')} icon="deleteRows" disabled={!loaded} onClick={() => void setDetailShown(store, false)} />
          {command('norva.outline.settings', 'table', 'outlineSettings')}
        </ButtonStack>,
      ],
    },
  ];

  const review: RibbonGroup[] = [
    { label: translate('norva.comments.group'), items: reviewComments(store, command) },
    { label: translate('norva.notes.group'), items: [reviewNotes(store, entry)] },
    {
      label: translate('norva.protect.group'),
      items: [
        command(store.sheetInfo(sheet)?.protection ? 'norva.protect.unprotectSheet' : 'norva.protect.sheetDots', 'lock', 'protectSheet', { size: 'large' }),
        <RibbonButton
          key="protectWorkbook"
          label={translate('norva.protect.book')}
          icon="lock"
          size="large"
          pressed={state.info?.workbookProtection?.lockStructure === true}
          tooltip={workbookProtected(store) ? translate('norva.protect.unprotectBook') : undefined}
          disabled={!loaded}
          onClick={() => void workbookProtectionEntry(store)}
        />,
      ],
    },
  ];

  const pageLayout: RibbonGroup[] = [
    {
      label: translate('norva.pageSetup'),
      items: [
        <MenuButton
          key="printArea"
          label={translate('norva.printArea')}
          icon="print"
          size="large"
          disabled={!loaded}
          menu={[
            { id: 'print-area-set', label: translate('norva.printArea.set'), onSelect: returnFocus(() => setPrintArea(store, absoluteRangeText(selectionRect(state.selection)))) },
            { id: 'print-area-clear', label: translate('norva.printArea.clear'), onSelect: returnFocus(() => setPrintArea(store, '')) },
          ]}
        />,
        <MenuButton
          key="breaks"
          label={translate('norva.breaks')}
          icon="insertRows"
          size="large"
          disabled={!loaded}
          menu={[
            { id: 'break-insert', label: translate('norva.breaks.insert'), onSelect: returnFocus(() => sendBreaks(insertBreak(breaks, anchor.row, anchor.col))) },
            {
              id: 'break-remove',
              label: translate('norva.breaks.remove'),
              disabled: !hasBreakAt(breaks, anchor.row, anchor.col),
              onSelect: returnFocus(() => sendBreaks(removeBreak(breaks, anchor.row, anchor.col))),
            },
            { id: 'break-reset', label: translate('norva.breaks.reset'), disabled: breaks.rows.length + breaks.cols.length === 0, onSelect: returnFocus(() => sendBreaks(resetBreaks(breaks))) },
          ]}
        />,
        <RibbonButton key="printTitles" label={translate('norva.printTitles')} icon="print" size="large" disabled={!loaded || !hostedDialogs.has('printTitles')} onClick={() => store.openDialog({ kind: 'printTitles' })} />,
      ],
    },
  ];

  const zooms = [...new Set([50, 75, 100, 125, 150, 200, view.zoom])].sort((a, b) => a - b);
  const viewTab: RibbonGroup[] = [
    {
      label: translate('norva.workbookViews'),
      items: [
        <ButtonStack key="views">
          <RibbonButton label={translate('norva.view.normal')} icon="table" showLabel pressed={!store.getState().pageBreakPreview} onClick={() => store.set({ pageBreakPreview: false })} />
          <RibbonButton label={translate('norva.view.breakPreview')} icon="print" showLabel pressed={store.getState().pageBreakPreview} disabled={!loaded} onClick={() => store.set({ pageBreakPreview: true })} />
        </ButtonStack>,
      ],
    },
    {
      label: translate('group.show'),
      items: [
        <ButtonStack key="show">
          <RibbonButton label={translate('norva.gridlines')} icon="gridlines" showLabel pressed={view.showGridlines} disabled={!loaded} onClick={() => sendView({ gridlines: !view.showGridlines })} />
          <RibbonButton label={translate('norva.headings')} icon="table" showLabel pressed={view.showHeadings} disabled={!loaded} onClick={() => sendView({ headings: !view.showHeadings })} />
          <RibbonButton label={translate('norva.formulaBar')} icon="formulaBar" showLabel pressed={ctx.formulaBar} onClick={() => ctx.setFormulaBar(!ctx.formulaBar)} />
        </ButtonStack>,
      ],
    },
    {
      label: translate('group.zoom'),
      items: [
        <MenuButton
          key="zoom"
          label={`${Math.round(view.zoom)} %`}
          showLabel
          icon="zoom"
          disabled={!loaded}
          menu={zooms.map((zoom) => ({ id: `zoom-${zoom}`, label: `${Math.round(zoom)} %`, checked: zoom === view.zoom, onSelect: () => sendView({ zoom: zoom / 100 }) }))}
        />,
        <RibbonButton key="z100" label="100 %" showLabel tooltip={translate('cmd.zoomTo100')} disabled={!loaded} onClick={() => sendView({ zoom: 1 })} />,
      ],
    },
    {
      label: translate('norva.window'),
      items: [
        <MenuButton
          key="freeze"
          label={translate('norva.freezePanes')}
          icon="freeze"
          size="large"
          disabled={!loaded}
          menu={[
            view.frozenRows > 0 || view.frozenCols > 0
              ? { id: 'unfreeze', label: translate('norva.unfreezePanes'), onSelect: () => freeze('none') }
              : { id: 'freeze', label: translate('norva.freezePanes'), onSelect: () => freeze('selection') },
            { id: 'freeze-row', label: translate('norva.freezeTopRow'), onSelect: () => freeze('topRow') },
            { id: 'freeze-col', label: translate('norva.freezeFirstCol'), onSelect: () => freeze('firstCol') },
          ]}
        />,
        <RibbonButton
          key="split"
          label={translate('norva.split')}
          icon="freeze"
          size="large"
          tooltip={translate('norva.splitTip')}
          pressed={split}
          disabled={!loaded || !store.hooks.splitHere}
          onClick={() => void toggleSplit(store)}
        />,
      ],
    },
    { label: translate('language.label'), items: [<CompactLanguagePicker key="language" />] },
    { label: translate('group.help'), items: [<RibbonButton key="help" label={translate('shortcuts.title')} icon="help" size="large" shortcut="Mod+/" onClick={() => actions.shortcutHelp?.()} />] },
  ];

  return [
    { id: 'home', label: translate('tab.home'), toolbarLabel: translate('fmt.toolbar'), groups: home },
    { id: 'insert', label: translate('tab.insert'), groups: insert },
    { id: 'pageLayout', label: translate('norva.tab.pageLayout'), groups: pageLayout },
    { id: 'formulas', label: translate('norva.tab.formulas'), groups: formulas },
    { id: 'data', label: translate('norva.tab.data'), groups: data },
    { id: 'review', label: translate('norva.tab.review'), groups: review },
    { id: 'view', label: translate('tab.view'), groups: viewTab },
    ...contextualTabs(ctx),
    ...sparklineTabs(ctx),
  ];
}

/** Insert › PivotChart: a chart of the pivot table at the active cell, else the create dialog asking for one. */
async function insertPivotChart(store: AppStore): Promise<void> {
  const pivot = store.pivots.active();
  if (pivot) await store.charts.insertPivotChart(store.getState().activeSheet, pivot);
  else await startPivotCreate(store, true);
}
