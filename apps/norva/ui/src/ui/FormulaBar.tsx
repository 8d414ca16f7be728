import { useEffect, useRef, useState } from 'react';
import { plainRangeText } from '../formula/tokenizer';
import { columnLetters, sheetPrefix } from '../grid/geometry';
import { mergeAt, normalizeSelection, selectionRect } from '../grid/selection';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { boxNames, nameDefinition, readNames, resolveGoTo, selectionName } from '../store/names';
import { EditBox, EditPopups } from './CellEditor';
import { SeriesFormula, formulaSeries } from './SeriesFormula';
import { useCompact } from './compact';
import { useObservable } from './useStore';

/** What the name box shows: the selection's defined name, else its address (prefixed off the first tab). */
export function nameBoxText(store: AppStore): string {
  const state = store.getState();
  const sheet = state.activeSheet;
  const merges = store.merges(sheet);
  const selection = normalizeSelection(state.selection, merges);
  let rect = selectionRect(selection);
  const anchorMerge = mergeAt(merges, selection.anchor.row, selection.anchor.col);
  if (anchorMerge && anchorMerge.r0 === rect.r0 && anchorMerge.c0 === rect.c0 && anchorMerge.r1 === rect.r1 && anchorMerge.c1 === rect.c1) {
    rect = { r0: rect.r0, c0: rect.c0, r1: rect.r0, c1: rect.c0 };
  }
  const named = selectionName(readNames(state.info?.names), sheet, rect);
  if (named) return named;
  const first = state.info?.sheets[0]?.id;
  const info = store.sheetInfo(sheet);
  const prefix = info && first !== undefined && first !== sheet ? sheetPrefix(info.name) : '';
  const r1c1 = state.info?.calc.options.r1c1 ?? false;
  const cell = (row: number, col: number) => (r1c1 ? `R${row + 1}C${col + 1}` : `${columnLetters(col)}${row + 1}`);
  const single = rect.r0 === rect.r1 && rect.c0 === rect.c1;
  if (r1c1) return prefix + (single ? cell(rect.r0, rect.c0) : `${cell(rect.r0, rect.c0)}:${cell(rect.r1, rect.c1)}`);
  return prefix + plainRangeText(rect);
}

/** Goes to a reference or a defined name; a text that is neither becomes a name of the selection. */
async function boxEnter(store: AppStore, text: string): Promise<string | null> {
  const state = store.getState();
  const sheets = state.info?.sheets ?? [];
  const names = readNames(state.info?.names);
  const target = resolveGoTo(text, names, sheets, state.activeSheet);
  if (target) {
    await store.goTo(target);
    return null;
  }
  const name = text.trim();
  const sheetName = store.sheetInfo(state.activeSheet)?.name ?? '';
  const definition = nameDefinition(name, sheetName, selectionRect(state.selection));
  if ('error' in definition) return definition.error;
  return (await store.applyChecked({ type: 'defineName', def: definition.def })) ? null : 'norva.names.err.refused';
}

function NameBox({ store }: { store: AppStore }) {
  useObservable(store, (s) => s.selection);
  useObservable(store, (s) => s.version);
  const activeSheet = useObservable(store, (s) => s.activeSheet);
  const info = useObservable(store, (s) => s.info);
  const shown = nameBoxText(store);
  const [typed, setTyped] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [index, setIndex] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const names = boxNames(readNames(info?.names), activeSheet);

  useEffect(() => {
    setTyped(null);
    setError(null);
  }, [shown]);

  const finish = () => {
    setTyped(null);
    setOpen(false);
    setError(null);
    store.hooks.focusGrid?.();
  };
  const enter = async (text: string) => {
    const key = await boxEnter(store, text);
    if (key === null) {
      finish();
      return;
    }
    setError(key === 'norva.names.err.refused' ? null : translate(key));
    input.current?.select();
  };

  return (
    <div className="relative flex items-center" data-testid="name-box">
      <input
        ref={input}
        data-testid="cell-address"
        aria-label={translate('norva.nameBox')}
        aria-invalid={error !== null}
        value={typed ?? shown}
        spellCheck={false}
        className="w-28 border border-ui-border bg-ui-bg px-1"
        onFocus={(event) => event.currentTarget.select()}
        onChange={(event) => {
          setTyped(event.currentTarget.value);
          setError(null);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            const text = open && typed === null && names[index] ? names[index].name : (typed ?? shown);
            void enter(text);
          } else if (event.key === 'Escape') {
            event.preventDefault();
            finish();
          } else if (event.key === 'ArrowDown') {
            event.preventDefault();
            if (!open && (event.altKey || names.length > 0)) setOpen(true);
            else if (open) setIndex((index + 1) % Math.max(1, names.length));
          } else if (event.key === 'ArrowUp' && open) {
            event.preventDefault();
            setIndex((index - 1 + names.length) % Math.max(1, names.length));
          }
        }}
      />
      <button
        type="button"
        aria-label={translate('norva.nameBoxList')}
        className="border border-l-0 border-ui-border px-1 text-xs"
        onClick={() => setOpen(!open)}
      >
        ▾
      </button>
      {error && (
        <div role="alert" className="absolute left-0 top-full z-40 mt-1 w-64 rounded-sm bg-[var(--vl-error)] px-2 py-1 text-xs text-white shadow">
          {error}
        </div>
      )}
      {open && (
        <ul
          data-testid="name-list"
          role="listbox"
          aria-label={translate('norva.names.list')}
          className="absolute left-0 top-full z-40 mt-1 max-h-64 min-w-40 overflow-auto rounded-sm border border-ui-border bg-ui-bg text-sm shadow-lg"
        >
          {names.length === 0 && <li className="px-2 py-1 text-ui-muted">{translate('norva.names.none')}</li>}
          {names.map((name, at) => (
            <li
              key={`${name.sheet ?? ''}:${name.name}`}
              role="option"
              aria-selected={at === index}
              className={`cursor-default px-2 py-0.5 ${at === index ? 'bg-accent text-white' : ''}`}
              onMouseDown={(event) => {
                event.preventDefault();
                void enter(name.name);
              }}
            >
              {name.name}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** The formula bar: name box, Insert Function and the text of the active cell or of the open edit. */
export function FormulaBar({ store }: { store: AppStore }) {
  const compact = useCompact();
  const [expanded, setExpanded] = useState(false);
  const tall = compact && expanded;
  useObservable(store, (s) => s.selection);
  useObservable(store, (s) => s.version);
  const sheet = useObservable(store, (s) => s.activeSheet);
  const cell = store.activeCell();
  const anchor = store.activeAnchor();
  const cache = store.cache(sheet);
  const spillAnchor = cell?.spilled && (cell.spilled[0] !== anchor.row || cell.spilled[1] !== anchor.col) ? cache.cells.get(cell.spilled[0])?.get(cell.spilled[1]) : undefined;
  const hidden = store.sheetInfo(sheet)?.protection !== undefined && store.activeStyle().protection?.hidden === true && cell?.input.startsWith('=');
  const source = spillAnchor ?? cell;
  const idle = hidden || !source ? '' : store.editing.displayInput(source.input, source.row, source.col);
  const series = formulaSeries(store);
  return (
    <div
      data-testid="formula-bar"
      className={`relative flex shrink-0 gap-2 border-b border-ui-border bg-ui-bg px-2 text-sm ${tall ? 'items-start py-0.5' : 'h-7 items-center'}`}
    >
      <NameBox store={store} />
      <button
        type="button"
        data-testid="fx"
        aria-label={translate('norva.insertFunction')}
        className="px-1 italic text-ui-muted"
        onClick={() => store.openDialog({ kind: 'insertFunction' })}
      >
        fx
      </button>
      <div className="relative min-w-0 flex-1">
        {series !== null ? (
          <SeriesFormula key={`${store.charts.selection?.id}:${series}`} store={store} index={series} />
        ) : (
          <EditBox
            store={store}
            origin="bar"
            testId="formula-bar-input"
            label={translate('norva.formulaBar')}
            idleText={idle}
            readOnlyIdle={spillAnchor !== undefined}
            className={`block w-full resize-none border border-ui-border bg-ui-bg px-1 leading-5 ${tall ? 'h-[104px] overflow-auto whitespace-pre-wrap' : 'h-6 overflow-hidden'} ${spillAnchor ? 'text-ui-muted' : ''}`}
          />
        )}
        <EditPopups store={store} origin="bar" style={{ left: 0, top: '100%' }} />
      </div>
      {compact && (
        <button
          type="button"
          aria-label={translate(expanded ? 'norva.formulaBar.collapse' : 'norva.formulaBar.expand')}
          aria-expanded={expanded}
          className="min-h-6 px-1 text-xs"
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => setExpanded(!expanded)}
        >
          {expanded ? '▴' : '▾'}
        </button>
      )}
    </div>
  );
}
