import { useEffect, useRef, useState } from 'react';
import { resolveColor } from '../grid/colors';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { sheetProtectionEntry } from '../store/protection';
import {
  addSheet,
  deleteSheet,
  dropIndex,
  duplicateSheet,
  hideSheet,
  insertSheet,
  moveSheet,
  renameSheet,
  stepIndex,
} from '../store/sheetOps';
import type { SheetInfo, ThemeColors } from '../client/protocolRecords';
import { useCompact } from './compact';
import { useObservable } from './useStore';
import { ContextMenu, type MenuEntry } from './kit';
import { tabTextColor } from './windowModels';

interface MenuItem {
  id: string;
  label: string;
  shortcut?: string;
  disabled?: boolean;
  separatorAfter?: boolean;
  run: () => void;
}

export function sheetMenu(store: AppStore, sheet: SheetInfo, rename: () => void): MenuItem[] {
  const sheets = store.getState().info?.sheets ?? [];
  const onlyOne = sheets.filter((s) => !s.hidden).length <= 1;
  const left = stepIndex(sheets, sheet.id, -1);
  const right = stepIndex(sheets, sheet.id, 1);
  const hasHidden = sheets.some((s) => s.hidden && !s.veryHidden);
  return [
    { id: 'insert', label: translate('norva.insertSheet'), shortcut: 'Shift+F11', run: () => void insertSheet(store, sheet.id) },
    { id: 'delete', label: translate('norva.deleteSheet'), disabled: onlyOne, run: () => void deleteSheet(store, sheet.id) },
    { id: 'rename', label: translate('norva.rename.confirm'), run: rename },
    { id: 'duplicate', label: translate('norva.duplicate'), run: () => void duplicateSheet(store, sheet) },
    { id: 'move-copy', label: translate('norva.moveCopy.dots'), separatorAfter: true, run: () => store.openDialog({ kind: 'moveCopy', sheet: sheet.id }) },
    { id: 'move-left', label: translate('norva.moveLeft'), disabled: left === null, run: () => left !== null && void moveSheet(store, sheet.id, left) },
    {
      id: 'move-right',
      label: translate('norva.moveRight'),
      disabled: right === null,
      separatorAfter: true,
      run: () => right !== null && void moveSheet(store, sheet.id, right),
    },
    { id: 'tab-color', label: translate('norva.tabColorDots'), separatorAfter: true, run: () => store.openDialog({ kind: 'tabColor', sheet: sheet.id }) },
    { id: 'hide', label: translate('norva.hide'), disabled: onlyOne, run: () => void hideSheet(store, sheet.id) },
    {
      id: 'unhide',
      label: translate('norva.unhideDots'),
      disabled: !hasHidden,
      separatorAfter: true,
      run: () => store.openDialog({ kind: 'unhideSheet' }),
    },
    {
      id: 'protect',
      label: translate(sheet.protection ? 'norva.protect.unprotectSheetDots' : 'norva.protect.sheetDots'),
      run: () => void sheetProtectionEntry(store, sheet.id),
    },
  ];
}

/** The sheet menu as menu entries, for the tab strip's context menu and the ribbon's Sheet menu. */
export function sheetMenuEntries(store: AppStore, sheet: SheetInfo, rename: () => void): MenuEntry[] {
  return sheetMenu(store, sheet, rename).flatMap((item): MenuEntry[] => [
    { id: item.id, label: item.label, shortcut: item.shortcut, disabled: item.disabled, onSelect: item.run },
    ...(item.separatorAfter ? [{ separator: true as const }] : []),
  ]);
}

function tabLook(sheet: SheetInfo, active: boolean, theme: ThemeColors | undefined): React.CSSProperties {
  const color = resolveColor(sheet.tabColor ?? null, null, theme);
  if (!color) return {};
  if (active) return { boxShadow: `inset 0 -3px 0 ${color}` };
  return { background: color, color: tabTextColor(color) };
}

export function SheetTabs({ store }: { store: AppStore }) {
  const info = useObservable(store, (s) => s.info);
  const activeSheet = useObservable(store, (s) => s.activeSheet);
  const [renaming, setRenaming] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ sheet: SheetInfo; x: number; y: number } | null>(null);
  const [drag, setDrag] = useState<{ sheet: number; target: number; after: boolean } | null>(null);
  const compact = useCompact();
  // Enter and Escape end the field, and its removal may still report a blur: only the first end counts.
  const renamingRef = useRef<number | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const sheets = info?.sheets ?? [];
  useEffect(() => {
    strip.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [activeSheet, info]);

  const startRename = (sheet: SheetInfo) => {
    if (compact) {
      store.openDialog({ kind: 'renameSheet', sheet: sheet.id, name: sheet.name });
      return;
    }
    renamingRef.current = sheet.id;
    setRenaming(sheet.id);
  };
  const endRename = (sheet: SheetInfo, name: string | null) => {
    if (renamingRef.current !== sheet.id) return;
    renamingRef.current = null;
    setRenaming(null);
    if (name !== null) void renameSheet(store, sheet.id, name);
    store.hooks.focusGrid?.();
  };

  return (
    <div className="flex h-8 shrink-0 items-stretch border-t border-ui-border bg-ui-panel text-sm">
      {/* An overflowing strip scrolls by the wheel and follows the active tab: a scroll bar would
          sit over the lower half of the tabs, where their names are, and take their clicks. */}
      <div
        ref={strip}
        role="tablist"
        aria-label={translate('norva.sheets')}
        className="flex min-w-0 items-stretch overflow-x-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
        onWheel={(event) => {
          if (Math.abs(event.deltaY) > Math.abs(event.deltaX)) event.currentTarget.scrollLeft += event.deltaY;
        }}
      >
        {sheets
          .filter((s) => !s.hidden)
          .map((sheet) => {
            const active = sheet.id === activeSheet;
            const dropHere = drag && drag.target === sheet.id;
            return (
              <div
                key={sheet.id}
                role="tab"
                aria-selected={active}
                draggable={renaming !== sheet.id}
                className={`relative flex shrink-0 cursor-default select-none items-center whitespace-nowrap border-r border-ui-border px-3 ${
                  active ? 'border-b-2 border-b-accent bg-ui-bg font-bold' : 'hover:bg-ui-hover'
                }`}
                style={tabLook(sheet, active, info?.theme)}
                onClick={() => {
                  store.setActiveSheet(sheet.id);
                  store.hooks.focusGrid?.();
                }}
                onDoubleClick={() => startRename(sheet)}
                onContextMenu={(event) => {
                  event.preventDefault();
                  store.setActiveSheet(sheet.id);
                  setMenu({ sheet, x: event.clientX, y: event.clientY });
                }}
                onDragStart={() => setDrag({ sheet: sheet.id, target: sheet.id, after: false })}
                onDragOver={(event) => {
                  if (!drag) return;
                  event.preventDefault();
                  const bounds = event.currentTarget.getBoundingClientRect();
                  setDrag({ ...drag, target: sheet.id, after: event.clientX > bounds.left + bounds.width / 2 });
                }}
                onDrop={() => {
                  if (drag && drag.sheet !== drag.target) void moveSheet(store, drag.sheet, dropIndex(sheets, drag.sheet, drag.target, drag.after));
                  setDrag(null);
                }}
                onDragEnd={() => setDrag(null)}
              >
                {dropHere && drag.sheet !== sheet.id && (
                  <span className={`absolute bottom-0 top-0 w-0.5 bg-accent ${drag.after ? 'right-0' : 'left-0'}`} />
                )}
                {renaming === sheet.id ? (
                  <input
                    autoFocus
                    aria-label={translate('norva.sheetName')}
                    defaultValue={sheet.name}
                    className="w-28 border border-ui-focus bg-ui-bg px-1"
                    onBlur={(event) => endRename(sheet, event.currentTarget.value)}
                    onKeyDown={(event) => {
                      if (event.key === 'Enter') endRename(sheet, event.currentTarget.value);
                      if (event.key === 'Escape') endRename(sheet, null);
                    }}
                  />
                ) : (
                  sheet.name
                )}
              </div>
            );
          })}
      </div>
      <button
        type="button"
        aria-label={translate('norva.addSheet')}
        title={translate('norva.addSheet')}
        className="px-3 text-lg leading-none hover:bg-ui-hover"
        onClick={() => {
          void addSheet(store);
          store.hooks.focusGrid?.();
        }}
      >
        +
      </button>
      <ContextMenu
        at={menu && { x: menu.x, y: menu.y }}
        label={translate('norva.sheets')}
        onClose={() => setMenu(null)}
        items={menu ? sheetMenuEntries(store, menu.sheet, () => startRename(menu.sheet)) : []}
      />
    </div>
  );
}
