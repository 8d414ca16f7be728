import { useEffect, useState } from 'react';
import { intersects, selectionRect } from '../grid/selection';
import type { Actions } from '../keys/shortcuts';
import type { AppStore } from '../store/appStore';
import { cellMenu, type MenuZone } from './cellMenus';
import { activeCellLook } from '../store/sortFilterOps';
import { chartMenu } from './chartMenu';
import { ContextMenu } from './kit';

/** The grid's context menu: the store's grid opens it at a point for what was right-clicked. */
export function GridMenu({ store, actions }: { store: AppStore; actions: Actions }) {
  const [open, setOpen] = useState<{ at: { x: number; y: number }; zone: MenuZone | 'chart' } | null>(null);
  useEffect(() => {
    store.hooks.contextMenu = (at, zone) => setOpen({ at, zone });
    return () => {
      store.hooks.contextMenu = undefined;
    };
  }, [store]);
  if (!open) return null;
  if (open.zone === 'chart') {
    const menu = chartMenu(store, (text) => navigator.clipboard?.writeText(text).catch(() => undefined));
    return <ContextMenu at={open.at} label={menu.label} items={menu.items} onClose={() => setOpen(null)} />;
  }
  const cell = store.activeCell();
  const look = activeCellLook(store);
  const range = store.getState().selection;
  const rect = selectionRect(range);
  const menu = cellMenu(open.zone, actions, {
    note: !!cell?.note,
    noteVisible: !!store.annotations.note({ sheet: store.getState().activeSheet, ...store.activeAnchor() })?.visible,
    thread: !!cell?.comment,
    link: !!cell?.link,
    hasMerge: store.merges(store.getState().activeSheet).some((merge) => intersects(merge, rect)),
    table: store.tables.active() !== undefined,
    look: { color: !!look.fill, font: !!look.font, icon: !!look.icon },
  });
  return <ContextMenu at={open.at} label={menu.label} items={menu.items} onClose={() => setOpen(null)} />;
}
