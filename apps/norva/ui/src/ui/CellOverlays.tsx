// The overlays at the active cell: the spill-error indicator of a formula that cannot spill, and
// the validation drop-down with its list and the input message.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { hasDropdown, inputMessage, type Validation } from '../store/validationModel';
import type { CellDisplay, Rect } from '../client/protocolRecords';
import type { Selection } from '../grid/selection';
import { useObservable } from './useStore';

export interface CellBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A formula anchor whose array cannot spill: it shows the spill error. */
export function blockedSpill(cell: CellDisplay | undefined): boolean {
  return !!cell && cell.input.startsWith('=') && cell.display === '#SPILL!';
}

/** The filled cells inside a blocked spill's range, other than its anchor, as a selection. */
export function obstructingSelection(store: AppStore, anchor: CellDisplay): Selection | null {
  const area: Rect | undefined = anchor.spill;
  if (!area) return null;
  const cells: Rect[] = [];
  for (let row = area.r0; row <= area.r1; row++) {
    for (let col = area.c0; col <= area.c1; col++) {
      if ((row !== anchor.row || col !== anchor.col) && store.cellAt(row, col)?.input) cells.push({ r0: row, c0: col, r1: row, c1: col });
    }
  }
  if (cells.length === 0) return null;
  const [first, ...rest] = cells;
  const at = { row: first.r0, col: first.c0 };
  return rest.length ? { anchor: at, focus: at, areas: rest } : { anchor: at, focus: at };
}

function SpillIndicator({ store, cell, box }: { store: AppStore; cell: CellDisplay; box: CellBox }) {
  const [open, setOpen] = useState(false);
  const obstructing = obstructingSelection(store, cell);
  return (
    <div className="absolute z-20" style={{ left: box.x - 20, top: box.y + (box.h - 18) / 2 }}>
      <button
        type="button"
        data-testid="spill-indicator"
        aria-label={translate('norva.spill.error')}
        title={translate('norva.spill.notBlank')}
        aria-expanded={open}
        className="h-[18px] w-[18px] border border-[#c9a400] bg-[#ffd400] text-xs font-bold leading-none text-black"
        onClick={() => setOpen(!open)}
      >
        !
      </button>
      {open && (
        <div data-testid="spill-menu" role="menu" aria-label={translate('norva.spill.notBlank')} className="absolute left-0 top-5 w-56 rounded-md border border-ui-border bg-ui-panel py-1 text-sm shadow-lg">
          <p className="px-3 py-1 font-semibold">{translate('norva.spill.notBlank')}</p>
          <button
            type="button"
            role="menuitem"
            disabled={!obstructing}
            className="w-full px-3 py-1 text-left hover:bg-ui-hover disabled:opacity-50"
            onClick={() => {
              setOpen(false);
              if (obstructing) store.select(obstructing);
              store.hooks.focusGrid?.();
            }}
          >
            {translate('norva.spill.selectObstructing')}
          </button>
        </div>
      )}
    </div>
  );
}

interface OpenList {
  values: string[];
  index: number;
}

function ValidationOverlay({ store, row, col, box, rule }: { store: AppStore; row: number; col: number; box: CellBox; rule: Partial<Validation> }) {
  const [list, setList] = useState<OpenList | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const dropdown = hasDropdown(rule);
  const message = inputMessage(rule);
  const open = async () => {
    const sheet = store.getState().activeSheet;
    let values: string[];
    try {
      values = await store.client.listValues(sheet, row, col);
    } catch (error) {
      store.pushError(error);
      return;
    }
    const shown = store.cellAt(row, col)?.display ?? '';
    setList({ values, index: Math.max(0, values.indexOf(shown)) });
  };
  const openRef = useRef(open);
  openRef.current = open;
  useEffect(() => {
    if (!dropdown) return;
    store.hooks.openValidationList = () => {
      void openRef.current();
      return true;
    };
    return () => {
      store.hooks.openValidationList = undefined;
    };
  }, [store, dropdown]);
  useEffect(() => {
    if (list) listRef.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.focus();
  }, [list]);
  const pickValue = (value: string) => {
    setList(null);
    void store.applyChecked({ type: 'setInput', sheet: store.getState().activeSheet, row, col, input: value });
    store.hooks.focusGrid?.();
  };
  return (
    <div data-testid="validation-overlay">
      {dropdown && (
        <button
          type="button"
          data-testid="validation-dropdown"
          aria-label={translate('norva.dv.showList')}
          className="absolute z-20 border border-[#a6a6a6] bg-[#f3f3f3] text-[10px] leading-none hover:bg-[#e1e1e1]"
          style={{ left: box.x + box.w, top: box.y, width: 17, height: box.h }}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => (list ? setList(null) : void open())}
        >
          ▼
        </button>
      )}
      {list && (
        <div
          ref={listRef}
          role="listbox"
          data-testid="validation-list"
          aria-label={translate('norva.dv.list')}
          className="absolute z-30 max-h-48 overflow-auto border border-[#7a7a7a] bg-white text-sm text-black"
          style={{ left: box.x, top: box.y + box.h, minWidth: box.w }}
          onKeyDown={(event) => {
            const last = list.values.length - 1;
            if (event.key === 'ArrowDown' || event.key === 'ArrowUp') setList({ ...list, index: Math.max(0, Math.min(last, list.index + (event.key === 'ArrowDown' ? 1 : -1))) });
            else if ((event.key === 'Enter' || event.key === 'Tab') && list.values.length > 0) pickValue(list.values[list.index]);
            else if (event.key === 'Escape') {
              setList(null);
              store.hooks.focusGrid?.();
            } else return;
            event.preventDefault();
            event.stopPropagation();
          }}
        >
          {list.values.map((value, index) => (
            <div
              key={index}
              role="option"
              tabIndex={-1}
              aria-selected={index === list.index}
              className={`min-h-5 cursor-default whitespace-pre px-1 ${index === list.index ? 'bg-[#cce8ff]' : 'hover:bg-[#e5f3ff]'}`}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => pickValue(value)}
            >
              {value}
            </div>
          ))}
        </div>
      )}
      {!list && message && (
        <div
          role="tooltip"
          data-testid="validation-input-message"
          className="pointer-events-none absolute z-20 max-w-[16rem] whitespace-pre-wrap border border-[#7a7a7a] bg-[#ffffe1] px-1 text-xs text-black"
          style={{ left: box.x + box.w / 2, top: box.y + box.h + 6 }}
        >
          {message.title && <p className="font-bold">{message.title}</p>}
          {message.message && <p>{message.message}</p>}
        </div>
      )}
    </div>
  );
}

/** The overlays of the active cell at its box in the grid's overlay layer; nothing while editing. */
export function CellOverlays({ store, box }: { store: AppStore; box: CellBox | null }) {
  const editing = useObservable(store, (s) => s.edit !== null);
  const sheet = useObservable(store, (s) => s.activeSheet);
  useObservable(store, (s) => s.version);
  const { row, col } = store.activeAnchor();
  if (editing || !box) return null;
  const cell = store.cellAt(row, col);
  const rule = store.validationAt(sheet, row, col) as Partial<Validation> | undefined;
  return (
    <>
      {blockedSpill(cell) && <SpillIndicator key={`${row},${col}`} store={store} cell={cell!} box={box} />}
      {rule && <ValidationOverlay key={`${sheet}:${row},${col}`} store={store} row={row} col={col} box={box} rule={rule} />}
    </>
  );
}
