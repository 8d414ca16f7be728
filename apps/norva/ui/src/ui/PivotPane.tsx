// The PivotTable Fields pane beside the grid, and the bar above the grid that reports stale pivot tables.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { addField, areaEntries, defaultCaption, fieldUsed, moveEntry, removeEntry, toggleField, type Area, type AreaEntry, type PivotLayout } from '../store/pivotLayout';
import type { PivotInfo } from '../store/pivots';
import { buttonClass, ContextMenu, type MenuEntry } from './kit';
import { useObservable } from './useStore';

const AREAS: { area: Area; key: string; mark: string }[] = [
  { area: 'filters', key: 'norva.pivot.area.filters', mark: '▽' },
  { area: 'cols', key: 'norva.pivot.area.cols', mark: '▥' },
  { area: 'rows', key: 'norva.pivot.area.rows', mark: '▤' },
  { area: 'values', key: 'norva.pivot.area.values', mark: 'Σ' },
];
const MOVE_TO: Record<Area, string> = {
  filters: 'norva.pivot.moveTo.filters',
  cols: 'norva.pivot.moveTo.cols',
  rows: 'norva.pivot.moveTo.rows',
  values: 'norva.pivot.moveTo.values',
};
const DRAG_START = 4;
const GHOST_OFFSET = 8;

type DragSource = { kind: 'field'; field: number } | { kind: 'entry'; area: Area; index: number };
interface Drop {
  area: Area;
  index: number | null;
}

/** Where a drop at a client point lands: the area list under it and the first entry whose middle lies below the point. */
function dropAt(x: number, y: number): Drop | 'outside' | null {
  const element = document.elementFromPoint(x, y);
  const list = element?.closest<HTMLElement>('[data-pivot-area]');
  if (!list) return element?.closest('[data-testid="pivot-pane"]') ? null : 'outside';
  const items = [...list.querySelectorAll<HTMLElement>('[data-pivot-entry]')];
  const index = items.findIndex((item) => {
    const box = item.getBoundingClientRect();
    return box.top + box.height / 2 > y;
  });
  return { area: list.dataset.pivotArea as Area, index: index < 0 ? null : index };
}

function entryLabel(entry: AreaEntry, layout: PivotLayout, info: PivotInfo): string {
  if (entry.kind === 'values') return translate('norva.pivot.sigmaValues');
  const name = info.fields[entry.field]?.name ?? '';
  return entry.kind === 'data' ? defaultCaption(layout.values[entry.index], name) : name;
}

export function PivotPane({ store }: { store: AppStore }) {
  useObservable(store, (s) => s.version);
  const pivot = useObservable(store, () => store.pivots.active()?.id ?? null);
  const shown = useObservable(store, () => store.pivots.pane);
  const [search, setSearch] = useState('');
  const [menu, setMenu] = useState<{ at: { x: number; y: number }; area: Area; index: number } | null>(null);
  const [ghost, setGhost] = useState<{ x: number; y: number; text: string; outside: boolean } | null>(null);
  const [line, setLine] = useState<Drop | null>(null);
  const drag = useRef<{ source: DragSource; x: number; y: number; moving: boolean; text: string } | null>(null);
  const pivots = store.pivots;
  const info = pivot !== null ? pivots.info(pivot) : undefined;
  const layout = pivot !== null ? pivots.layout(pivot) : null;
  const readOnly = info?.readOnly === true;

  const kindOf = (field: number) => info?.fields[field]?.kind ?? 'text';
  const apply = (next: PivotLayout) => {
    if (pivot !== null) void pivots.setLayout(pivot, next);
  };

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const current = drag.current;
      if (!current) return;
      if (!current.moving && Math.hypot(event.clientX - current.x, event.clientY - current.y) < DRAG_START) return;
      current.moving = true;
      const target = dropAt(event.clientX, event.clientY);
      setLine(target && target !== 'outside' ? target : null);
      setGhost({ x: event.clientX + GHOST_OFFSET, y: event.clientY + GHOST_OFFSET, text: current.text, outside: target === 'outside' && current.source.kind === 'entry' });
    };
    const onUp = (event: PointerEvent) => {
      const current = drag.current;
      drag.current = null;
      setGhost(null);
      setLine(null);
      if (!current?.moving || !layout) return;
      const target = dropAt(event.clientX, event.clientY);
      const { source } = current;
      if (target === 'outside') {
        if (source.kind === 'entry') apply(removeEntry(layout, source.area, source.index));
      } else if (target) {
        if (source.kind === 'field') apply(addField(layout, source.field, target.area, target.index, kindOf(source.field)));
        else apply(moveEntry(layout, source.area, source.index, target.area, target.index, kindOf));
      }
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  });

  if (pivot === null || !shown) return null;
  const startDrag = (source: DragSource, text: string) => (event: React.PointerEvent) => {
    if (readOnly || event.button !== 0 || (event.target as HTMLElement).closest('input, button')) return;
    event.preventDefault();
    drag.current = { source, x: event.clientX, y: event.clientY, moving: false, text };
  };
  const close = () => store.hooks.focusGrid?.();

  const menuItems = (area: Area, index: number): MenuEntry[] => {
    if (!layout || !info) return [];
    const entries = areaEntries(layout, area);
    const entry = entries[index];
    const move = (to: Area, at: number | null) => () => apply(moveEntry(layout, area, index, to, at, kindOf));
    const sigma = entry.kind === 'values';
    const items: MenuEntry[] = [
      { id: 'up', label: translate('norva.pivot.moveUp'), disabled: index === 0, onSelect: move(area, index - 1) },
      { id: 'down', label: translate('norva.pivot.moveDown'), disabled: index === entries.length - 1, onSelect: move(area, index + 2) },
      { id: 'begin', label: translate('norva.pivot.moveBegin'), disabled: index === 0, onSelect: move(area, 0) },
      { id: 'end', label: translate('norva.pivot.moveEnd'), disabled: index === entries.length - 1, onSelect: move(area, null) },
      { separator: true },
      ...AREAS.filter((a) => a.area !== area && !(sigma && (a.area === 'filters' || a.area === 'values'))).map((a) => ({ id: `to-${a.area}`, label: translate(MOVE_TO[a.area]), onSelect: move(a.area, null) })),
    ];
    if (sigma) return items;
    items.push({ separator: true }, { id: 'remove', label: translate('norva.pivot.removeField'), onSelect: () => apply(removeEntry(layout, area, index)) });
    items.push(
      entry.kind === 'data'
        ? { id: 'settings', label: translate('norva.pivot.valueFieldSettings'), onSelect: () => store.openDialog({ kind: 'pivotValueField', id: pivot, index: entry.index }) }
        : { id: 'settings', label: translate('norva.pivot.fieldSettings'), onSelect: () => store.openDialog({ kind: 'pivotFieldSettings', id: pivot, field: entry.field }) },
    );
    return items;
  };

  const needle = search.trim().toLowerCase();
  return (
    <aside
      data-testid="pivot-pane"
      aria-label={translate('norva.pivot.fields')}
      className="flex w-80 shrink-0 flex-col gap-2 overflow-auto border-l border-ui-border bg-ui-panel p-2 text-sm"
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          close();
        }
      }}
    >
      <header className="flex items-center justify-between">
        <h2 className="font-semibold">{translate('norva.pivot.fields')}</h2>
        <button type="button" aria-label={translate('common.close')} className="px-1" onClick={() => pivots.togglePane()}>
          ✕
        </button>
      </header>
      {!info || !layout ? (
        <p>{translate('norva.filter.loading')}</p>
      ) : (
        <fieldset disabled={readOnly} className="flex flex-col gap-2">
          {readOnly && <p role="note">{translate('norva.pivot.readOnly')}</p>}
          <p>{translate('norva.pivot.chooseFields')}</p>
          <input className="border border-ui-border bg-ui-bg px-2 py-1" aria-label={translate('norva.pivot.searchFields')} placeholder={translate('norva.pivot.searchFields')} value={search} onChange={(event) => setSearch(event.target.value)} />
          <ul data-testid="pivot-field-list" aria-label={translate('norva.pivot.fieldList')} className="max-h-48 overflow-auto border border-ui-border bg-ui-bg">
            {info.fields
              .filter((field) => field.name.toLowerCase().includes(needle))
              .map((field) => (
                <li key={field.index} className="flex cursor-grab select-none items-center gap-2 px-2 py-0.5" data-pivot-field={field.name} onPointerDown={startDrag({ kind: 'field', field: field.index }, field.name)}>
                  <input type="checkbox" aria-label={field.name} checked={fieldUsed(layout, field.index)} onChange={() => apply(toggleField(layout, field.index, field.kind))} />
                  {field.name}
                </li>
              ))}
          </ul>
          <p>{translate('norva.pivot.dragBetween')}</p>
          <div className="grid grid-cols-2 gap-2">
            {AREAS.map(({ area, key, mark }) => (
              <section key={area} className="flex flex-col">
                <h3 className="text-xs font-semibold">
                  {mark} {translate(key)}
                </h3>
                <ul data-testid={`pivot-area-${area}`} data-pivot-area={area} aria-label={translate(key)} className="min-h-24 border border-ui-border bg-ui-bg">
                  {areaEntries(layout, area).map((entry, index) => {
                    const label = entryLabel(entry, layout, info);
                    return (
                      <li
                        key={`${entry.kind}:${index}`}
                        data-pivot-entry=""
                        className={`flex cursor-grab select-none items-center justify-between px-2 py-0.5 ${line?.area === area && line.index === index ? 'border-t-2 border-[#217346]' : ''}`}
                        onPointerDown={startDrag({ kind: 'entry', area, index }, label)}
                      >
                        <span>{label}</span>
                        <button type="button" aria-label={translate('norva.pivot.itemMenu', { name: label })} onClick={(event) => setMenu({ at: { x: event.clientX, y: event.clientY }, area, index })}>
                          ▾
                        </button>
                      </li>
                    );
                  })}
                  {line?.area === area && line.index === null && <li className="border-t-2 border-[#217346]" />}
                </ul>
              </section>
            ))}
          </div>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={pivots.defer} onChange={(event) => void pivots.setDefer(event.target.checked)} />
            {translate('norva.pivot.defer')}
          </label>
          <button type="button" className={buttonClass} disabled={!pivots.defer || !pivots.hasDraft()} onClick={() => void pivots.flush()}>
            {translate('norva.pivot.update')}
          </button>
        </fieldset>
      )}
      {menu && <ContextMenu at={menu.at} label={translate('norva.pivot.fields')} items={menuItems(menu.area, menu.index)} onClose={() => setMenu(null)} />}
      {ghost && (
        <div data-testid="pivot-drag-ghost" className="pointer-events-none fixed z-50 rounded border border-ui-border bg-ui-bg px-2 py-0.5 shadow" style={{ left: ghost.x, top: ghost.y }}>
          {ghost.outside ? '✕ ' : ''}
          {ghost.text}
        </div>
      )}
    </aside>
  );
}

/** The bar above the grid while pivot tables of the active sheet are stale. */
export function PivotStaleBar({ store }: { store: AppStore }) {
  const count = useObservable(store, () => store.pivots.staleHere().length);
  if (count === 0) return null;
  return (
    <div data-testid="pivot-stale-bar" role="status" className="flex items-center gap-3 border-b border-ui-border bg-[#fff4ce] px-3 py-1 text-sm">
      <strong>{translate('norva.pivot.staleTitle')}</strong>
      <span>{translate('norva.pivot.staleText', { count })}</span>
      <button type="button" className={buttonClass} onClick={() => void store.pivots.refreshStale().finally(() => store.hooks.focusGrid?.())}>
        {translate('norva.pivot.refresh')}
      </button>
    </div>
  );
}
