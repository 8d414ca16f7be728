import { useEffect, useState } from 'react';
import { luminance, resolveColor } from '../grid/colors';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { SheetInfo } from '../store/types';
import { useObservable } from './useStore';

interface MenuItem {
  id: string;
  label: string;
  disabled?: boolean;
  separatorAfter?: boolean;
  run: () => void;
}

/** A name for a new sheet that no sheet uses yet (compared without regard to case). */
export function nextSheetName(sheets: SheetInfo[]): string {
  const taken = new Set(sheets.map((s) => s.name.toLowerCase()));
  for (let n = sheets.length + 1; ; n++) if (!taken.has(`sheet${n}`)) return `Sheet${n}`;
}

/** The tab position a dragged sheet moves to when dropped before or after a target tab. */
export function dropIndex(sheets: SheetInfo[], dragged: number, target: number, after: boolean): number {
  const from = sheets.findIndex((s) => s.id === dragged);
  const visible = sheets.filter((s) => !s.hidden);
  const lastVisible = visible[visible.length - 1]?.id;
  let to = after && target === lastVisible ? sheets.length : sheets.findIndex((s) => s.id === target) + (after ? 1 : 0);
  if (to > from) to -= 1;
  return Math.max(0, Math.min(sheets.length - 1, to));
}

export function sheetMenu(store: AppStore, sheet: SheetInfo, rename: () => void): MenuItem[] {
  const sheets = store.getState().info?.sheets ?? [];
  const visible = sheets.filter((s) => !s.hidden);
  const index = sheets.findIndex((s) => s.id === sheet.id);
  const onlyOne = visible.length <= 1;
  const move = (to: number) => void store.apply({ type: 'moveSheet', sheet: sheet.id, index: to });
  const hasHidden = sheets.some((s) => s.hidden && !s.veryHidden);
  return [
    { id: 'insert', label: translate('norva.insertSheet'), run: () => void store.apply({ type: 'addSheet', name: nextSheetName(sheets), index }) },
    {
      id: 'delete',
      label: translate('norva.deleteSheet'),
      disabled: onlyOne,
      run: () => store.openDialog({ kind: 'deleteSheet', sheet: sheet.id, name: sheet.name }),
    },
    { id: 'rename', label: translate('norva.rename.confirm'), run: rename },
    {
      id: 'duplicate',
      label: translate('norva.duplicate'),
      run: () => void store.apply({ type: 'duplicateSheet', sheet: sheet.id, name: `${sheet.name} (2)` }),
    },
    { id: 'move-copy', label: translate('norva.moveCopy.dots'), separatorAfter: true, run: () => store.openDialog({ kind: 'moveCopy', sheet: sheet.id }) },
    { id: 'move-left', label: translate('norva.moveLeft'), disabled: visible[0]?.id === sheet.id, run: () => move(index - 1) },
    {
      id: 'move-right',
      label: translate('norva.moveRight'),
      disabled: visible[visible.length - 1]?.id === sheet.id,
      separatorAfter: true,
      run: () => move(index + 1),
    },
    { id: 'tab-color', label: translate('norva.tabColorDots'), separatorAfter: true, run: () => store.openDialog({ kind: 'tabColor', sheet: sheet.id }) },
    { id: 'hide', label: translate('norva.hide'), disabled: onlyOne, run: () => void store.apply({ type: 'setSheetHidden', sheet: sheet.id, hidden: true }) },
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
      run: () => store.openDialog({ kind: sheet.protection ? 'unprotect' : 'protectSheet', sheet: sheet.id }),
    },
  ];
}

function tabLook(sheet: SheetInfo, active: boolean): React.CSSProperties {
  const color = resolveColor(sheet.tabColor ?? null, null);
  if (!color) return {};
  if (active) return { boxShadow: `inset 0 -3px 0 ${color}` };
  return { background: color, color: luminance(color) > 0.179 ? '#000000' : '#ffffff' };
}

export function SheetTabs({ store }: { store: AppStore }) {
  const info = useObservable(store, (s) => s.info);
  const activeSheet = useObservable(store, (s) => s.activeSheet);
  const [renaming, setRenaming] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ sheet: SheetInfo; x: number; y: number } | null>(null);
  const [drag, setDrag] = useState<{ sheet: number; target: number; after: boolean } | null>(null);
  const sheets = info?.sheets ?? [];

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener('pointerdown', close);
    return () => window.removeEventListener('pointerdown', close);
  }, [menu]);

  const commitRename = (sheet: SheetInfo, name: string) => {
    setRenaming(null);
    if (name.trim() !== '' && name !== sheet.name) void store.apply({ type: 'renameSheet', sheet: sheet.id, name });
    store.hooks.focusGrid?.();
  };

  return (
    <div className="flex h-8 shrink-0 items-stretch border-t border-ui-border bg-ui-panel text-sm">
      <div role="tablist" aria-label={translate('norva.sheets')} className="flex min-w-0 items-stretch overflow-x-auto">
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
                className={`relative flex cursor-default select-none items-center border-r border-ui-border px-3 ${
                  active ? 'border-b-2 border-b-accent bg-ui-bg font-bold' : 'hover:bg-ui-hover'
                }`}
                style={tabLook(sheet, active)}
                onClick={() => {
                  store.setActiveSheet(sheet.id);
                  store.hooks.focusGrid?.();
                }}
                onDoubleClick={() => setRenaming(sheet.id)}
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
                  if (drag && drag.sheet !== drag.target) {
                    const index = dropIndex(sheets, drag.sheet, drag.target, drag.after);
                    void store.apply({ type: 'moveSheet', sheet: drag.sheet, index });
                  }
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
                    onBlur={(event) => commitRename(sheet, event.currentTarget.value)}
                    onKeyDown={(event) => {
                      if (event.key === 'Enter') commitRename(sheet, event.currentTarget.value);
                      if (event.key === 'Escape') setRenaming(null);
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
        onClick={() => void store.apply({ type: 'addSheet', name: nextSheetName(sheets) })}
      >
        +
      </button>
      {menu && (
        <div
          role="menu"
          className="fixed z-50 min-w-48 rounded-md border border-ui-border bg-ui-panel py-1 shadow-lg"
          style={{ left: menu.x, bottom: window.innerHeight - menu.y }}
          onPointerDown={(event) => event.stopPropagation()}
        >
          {sheetMenu(store, menu.sheet, () => setRenaming(menu.sheet.id)).map((item) => (
            <div key={item.id}>
              <button
                type="button"
                role="menuitem"
                disabled={item.disabled}
                className="block w-full px-4 py-1 text-left hover:bg-ui-hover disabled:opacity-40"
                onClick={() => {
                  setMenu(null);
                  item.run();
                }}
              >
                {item.label}
              </button>
              {item.separatorAfter && <div role="separator" className="my-1 border-t border-ui-border" />}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
