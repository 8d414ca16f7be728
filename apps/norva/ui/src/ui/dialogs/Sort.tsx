// The sort warning and the custom sort dialog.
import { useState } from 'react';
import { columnLetters } from '../../grid/geometry';
import { selectionRect } from '../../grid/selection';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import { mostlyNumbers } from '../../store/filterModel';
import { continueSort, customSort } from '../../store/sortFilterOps';
import { addCustomList, addSortLevel, customLists, duplicateSortColumns, MAX_SORT_LEVELS, moveSortLevel, splitCustomList, type SortLevel, type SortOn } from '../../store/sortModel';
import type { Color, Rect } from '../../client/protocolRecords';
import { buttonClass, Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
/** The most columns (or rows) a level's choice lists. */
const LINES_OFFERED = 1_000;
const KINDS = ['auto', 'numbers', 'text', 'cellColor', 'fontColor', 'icon'] as const;
const LOOK_KINDS = new Set(['cellColor', 'fontColor', 'icon']);

/** The colours and icons found in a line's data, as the sort dialog offers them. */
interface LineLooks {
  fills: (Color | null)[];
  fonts: (Color | null)[];
  icons: [string, number][];
}

const hexOf = (color: Color | null) => (color?.kind === 'rgb' ? color.value : null);

/** The choices of a colour or icon level: each found colour or icon, by a key the select can hold. */
function lookChoices(looks: LineLooks | undefined, type: string): { key: string; label: string; color?: string; sortOn: SortOn }[] {
  if (!looks) return [];
  if (type === 'icon') {
    const icons = looks.icons.length > 0 ? looks.icons : [['3TrafficLights1', 0] as [string, number]];
    return icons.map(([set, icon]) => ({ key: `${set}:${icon}`, label: translate('norva.sort.iconN', { set, n: String(icon + 1) }), sortOn: { type: 'icon', set, icon } }));
  }
  const colors = type === 'cellColor' ? looks.fills : looks.fonts;
  return colors.map((color) => {
    const hex = hexOf(color);
    const none = translate(type === 'cellColor' ? 'norva.sort.noCellColor' : 'norva.sort.automatic');
    return { key: hex ?? 'none', label: hex ? `#${hex}` : none, color: hex ? `#${hex}` : undefined, sortOn: color ? { type: type as 'cellColor' | 'fontColor', color } : { type: type as 'cellColor' | 'fontColor' } };
  });
}

const lookKey = (sortOn: SortOn | undefined) => {
  if (!sortOn || sortOn.type === 'values') return '';
  if (sortOn.type === 'icon') return `${sortOn.set}:${sortOn.icon}`;
  return hexOf(sortOn.color ?? null) ?? 'none';
};

export function SortExpandDialog({ store, dialog, close }: FeatureDialogProps) {
  const [expand, setExpand] = useState(true);
  const record = dialog as unknown as { sel: Rect; expandTo: Rect; next: { ascending?: boolean; custom?: boolean } };
  return (
    <Dialog open title={translate('norva.sort.warningTitle')} onClose={close} testId="sort-expand">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void continueSort(store, record, expand);
        }}
      >
        <p className="mb-2">{translate('norva.sort.warningText')}</p>
        {[true, false].map((choice) => (
          <label key={String(choice)} className="flex items-center gap-2">
            <input type="radio" name="sort-expand" checked={expand === choice} onChange={() => setExpand(choice)} />
            {translate(choice ? 'norva.sort.expand' : 'norva.sort.continue')}
          </label>
        ))}
        <OkCancel spaced onCancel={close} />
      </form>
    </Dialog>
  );
}

/** A level's line as the dialog names it: the header's text, else "Column B" or "Row 3". */
function lineLabel(store: AppStore, range: Rect, line: number, hasHeader: boolean, byColumns: boolean): string {
  if (byColumns) return translate('norva.sort.rowN', { row: String(line + 1) });
  const header = hasHeader ? store.cellAt(range.r0, line)?.display : undefined;
  return header ? header : translate('norva.sort.columnN', { col: columnLetters(line) });
}

const CUSTOM_LIST = 'customList';

/**
 * The order choices of a level: A to Z, or smallest first for a level sorted as numbers or an automatic
 * level on a line of mostly numbers; the reverse; its custom list both ways; and Custom List….
 */
function orderChoices(level: SortLevel, numbers: boolean): { id: string; label: string }[] {
  const choices = [
    { id: 'asc', label: translate(numbers ? 'norva.sort.smallest' : 'norva.sort.aToZ') },
    { id: 'desc', label: translate(numbers ? 'norva.sort.largest' : 'norva.sort.zToA') },
  ];
  if (level.customList?.length) {
    choices.push({ id: 'list:asc', label: level.customList.join(', ') });
    choices.push({ id: 'list:desc', label: [...level.customList].reverse().join(', ') });
  }
  choices.push({ id: CUSTOM_LIST, label: translate('norva.sort.customList') });
  return choices;
}

function orderOf(level: SortLevel): string {
  const way = level.ascending ? 'asc' : 'desc';
  return level.customList?.length ? `list:${way}` : way;
}

function withOrder(level: SortLevel, id: string): SortLevel {
  const list = id.startsWith('list:') ? level.customList : undefined;
  const way = id.endsWith('asc');
  return { col: level.col, ascending: way, kind: list ? 'auto' : level.kind, ...(list ? { customList: list } : {}) };
}

/** The Custom Lists dialog: a known list to pick, or a new one typed as entries. */
function CustomListsDialog({ current, onDone, onCancel }: { current?: readonly string[]; onDone: (list: readonly string[]) => void; onCancel: () => void }) {
  const lists = customLists();
  const known = current ? lists.findIndex((list) => list.join('\n') === current.join('\n')) : -1;
  const [chosen, setChosen] = useState(known);
  const [typed, setTyped] = useState('');
  const entries = chosen < 0 ? splitCustomList(typed) : lists[chosen];
  return (
    <Dialog open title={translate('norva.sort.customLists')} onClose={onCancel} testId="custom-lists">
      <form
        className="flex gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (entries.length > 0) onDone(chosen < 0 ? addCustomList(entries) : entries);
        }}
      >
        <div role="listbox" aria-label={translate('norva.sort.customLists')} className="flex max-h-64 w-56 flex-col overflow-auto border border-ui-border">
          {[translate('norva.sort.newList'), ...lists.map((list) => list.join(', '))].map((label, at) => (
            <button key={at} type="button" role="option" aria-selected={chosen === at - 1} className={`truncate px-2 py-0.5 text-left ${chosen === at - 1 ? 'bg-accent/20' : 'hover:bg-ui-hover'}`} onClick={() => setChosen(at - 1)}>
              {label}
            </button>
          ))}
        </div>
        <label className="flex flex-1 flex-col gap-1">
          {translate('norva.sort.listEntries')}
          <textarea className={`${fieldClass} h-40`} readOnly={chosen >= 0} value={chosen < 0 ? typed : entries.join('\n')} onChange={(event) => setTyped(event.target.value)} />
          <OkCancel spaced onCancel={onCancel} okDisabled={entries.length === 0} />
        </label>
      </form>
    </Dialog>
  );
}

export function CustomSortDialog({ store, dialog, close }: FeatureDialogProps) {
  const range = (dialog.range as Rect | undefined) ?? selectionRect(store.getState().selection);
  const [byColumns, setByColumns] = useState(false);
  const [hasHeader, setHasHeader] = useState(dialog.hasHeader === true);
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [options, setOptions] = useState(false);
  const firstLevel = (columns: boolean): SortLevel[] => {
    const { row, col } = store.activeAnchor();
    const line = columns ? Math.min(range.r1, Math.max(range.r0, row)) : Math.min(range.c1, Math.max(range.c0, col));
    return [{ col: line, ascending: true, kind: 'auto' }];
  };
  const [levels, setLevels] = useState<SortLevel[]>(() => firstLevel(false));
  const [listFor, setListFor] = useState<number | null>(null);
  const [selected, setSelected] = useState(0);
  const [looks, setLooks] = useState<Map<number, LineLooks>>(new Map());
  /** The colours and icons of a line's data (under the header row), asked once per line. */
  const looksOf = async (line: number): Promise<LineLooks | undefined> => {
    const known = looks.get(line);
    if (known) return known;
    try {
      const found = (await store.client.lineColors(store.getState().activeSheet, data, line, byColumns)) as LineLooks;
      setLooks((old) => new Map(old).set(line, found));
      return found;
    } catch (error) {
      store.pushError(error);
      return undefined;
    }
  };
  /** A level sorted as a colour or an icon, starting on the first one found. */
  const sortAs = async (index: number, kind: string) => {
    const level = levels[index];
    if (!LOOK_KINDS.has(kind)) return change(index, { col: level.col, ascending: level.ascending, kind });
    const first = lookChoices(await looksOf(level.col), kind)[0];
    setLevels((old) => old.map((at, i) => (i === index ? { col: at.col, ascending: true, kind: 'auto', sortOn: first?.sortOn ?? ({ type: kind } as SortOn) } : at)));
  };
  const duplicates = new Set(duplicateSortColumns(levels));
  const [first, last] = byColumns ? [range.r0, range.r1] : [range.c0, range.c1];
  const lines: number[] = [];
  for (let line = first; line <= last && lines.length < LINES_OFFERED; line++) lines.push(line);
  const headers = hasHeader && !byColumns;
  /** The range under its header row: what the levels sort. */
  const data = { ...range, r0: headers ? Math.min(range.r1, range.r0 + 1) : range.r0 };
  const canAdd = addSortLevel(levels, range, byColumns).length > levels.length;
  const change = (index: number, next: SortLevel) => setLevels(levels.map((level, at) => (at === index ? next : level)));
  const move = (delta: number) => {
    const target = selected + delta;
    if (target < 0 || target >= levels.length) return;
    setLevels(moveSortLevel(levels, selected, delta));
    setSelected(target);
  };
  return (
    <Dialog open title={translate('norva.sort')} onClose={close} testId="custom-sort" wide="extra">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (duplicates.size > 0) return;
          void customSort(store, range, levels, headers, caseSensitive, byColumns).then((ok) => ok && close());
        }}
      >
        <div className="mb-2 flex flex-wrap items-center gap-1">
          <button type="button" className={buttonClass} disabled={!canAdd} onClick={() => (setLevels(addSortLevel(levels, range, byColumns)), setSelected(levels.length))}>
            {translate('norva.sort.addLevel')}
          </button>
          <button
            type="button"
            className={buttonClass}
            disabled={levels.length <= 1}
            onClick={() => {
              setLevels(levels.filter((_, at) => at !== selected));
              setSelected(Math.max(0, Math.min(selected, levels.length - 2)));
            }}
          >
            {translate('norva.sort.deleteLevel')}
          </button>
          <button
            type="button"
            className={buttonClass}
            disabled={levels.length >= MAX_SORT_LEVELS}
            onClick={() => (setLevels([...levels.slice(0, selected + 1), { ...levels[selected] }, ...levels.slice(selected + 1)]), setSelected(selected + 1))}
          >
            {translate('norva.sort.copyLevel')}
          </button>
          <button type="button" className={buttonClass} aria-label={translate('norva.sort.moveUp')} onClick={() => move(-1)}>
            ▲
          </button>
          <button type="button" className={buttonClass} aria-label={translate('norva.sort.moveDown')} onClick={() => move(1)}>
            ▼
          </button>
          <button type="button" className={buttonClass} aria-expanded={options} onClick={() => setOptions(!options)}>
            {`${translate('norva.sort.options')}…`}
          </button>
          <label className="ml-auto flex items-center gap-1">
            <input type="checkbox" checked={headers} disabled={byColumns} onChange={(event) => setHasHeader(event.target.checked)} />
            {translate('norva.sort.headers')}
          </label>
        </div>
        {options && (
          <fieldset className="mb-2 border border-ui-border p-2" aria-label={translate('norva.sort.optionsTitle')}>
            <label className="flex items-center gap-1">
              <input type="checkbox" checked={caseSensitive} onChange={(event) => setCaseSensitive(event.target.checked)} />
              {translate('norva.sort.caseSensitive')}
            </label>
            <p className="mt-1">{translate('norva.sort.orientation')}</p>
            {[false, true].map((columns) => (
              <label key={String(columns)} className="flex items-center gap-1">
                <input
                  type="radio"
                  name="sort-orientation"
                  checked={byColumns === columns}
                  onChange={() => {
                    // Levels name columns or rows: a new orientation starts from one level again.
                    setByColumns(columns);
                    setLevels(firstLevel(columns));
                    setSelected(0);
                  }}
                />
                {translate(columns ? 'norva.sort.leftToRight' : 'norva.sort.topToBottom')}
              </label>
            ))}
          </fieldset>
        )}
        <div role="list" aria-label={translate('norva.sort.levels')} className="flex max-h-72 flex-col gap-1 overflow-auto">
          {levels.map((level, index) => (
            <div
              key={index}
              role="listitem"
              aria-selected={index === selected}
              className={`flex items-center gap-2 p-1 ${index === selected ? 'bg-accent/20' : ''}`}
              onClick={() => setSelected(index)}
            >
              <span className="min-w-20 shrink-0 whitespace-nowrap">{translate(index === 0 ? 'norva.sort.sortBy' : 'norva.sort.thenBy')}</span>
              <select
                aria-label={translate('norva.sort.column')}
                className={`${fieldClass} min-w-0 flex-1 ${duplicates.has(level.col) ? 'border-red-600 text-red-600' : ''}`}
                value={level.col}
                onChange={(event) => change(index, { ...level, col: Number(event.target.value), sortOn: undefined })}
              >
                {lines.map((line) => (
                  <option key={line} value={line}>
                    {lineLabel(store, range, line, headers, byColumns)}
                  </option>
                ))}
              </select>
              <select aria-label={translate('norva.sort.sortOn')} className={`${fieldClass} shrink-0`} value={level.sortOn && level.sortOn.type !== 'values' ? level.sortOn.type : level.kind} onChange={(event) => void sortAs(index, event.target.value)}>
                {KINDS.map((kind) => (
                  <option key={kind} value={kind}>
                    {translate(`norva.sort.kind.${kind}`)}
                  </option>
                ))}
              </select>
              {level.sortOn && level.sortOn.type !== 'values' ? (
                <>
                  <select
                    aria-label={translate('norva.sort.colorOrIcon')}
                    className={`${fieldClass} shrink-0`}
                    value={lookKey(level.sortOn)}
                    onChange={(event) => {
                      const choice = lookChoices(looks.get(level.col), level.sortOn!.type).find((c) => c.key === event.target.value);
                      if (choice) change(index, { ...level, sortOn: choice.sortOn });
                    }}
                  >
                    {lookChoices(looks.get(level.col), level.sortOn.type).map((choice) => (
                      <option key={choice.key} value={choice.key} style={{ color: choice.color }}>
                        {choice.label}
                      </option>
                    ))}
                  </select>
                  <select aria-label={translate('norva.sort.order')} className={`${fieldClass} shrink-0`} value={level.ascending ? 'top' : 'bottom'} onChange={(event) => change(index, { ...level, ascending: event.target.value === 'top' })}>
                    <option value="top">{translate('norva.sort.onTop')}</option>
                    <option value="bottom">{translate('norva.sort.onBottom')}</option>
                  </select>
                </>
              ) : (
                <select aria-label={translate('norva.sort.order')} className={`${fieldClass} shrink-0`} value={orderOf(level)} onChange={(event) => (event.target.value === CUSTOM_LIST ? setListFor(index) : change(index, withOrder(level, event.target.value)))}>
                  {orderChoices(level, level.kind === 'numbers' || (level.kind === 'auto' && mostlyNumbers(store.cache(store.getState().activeSheet).cells, data, level.col, byColumns))).map((choice) => (
                    <option key={choice.id} value={choice.id}>
                      {choice.label}
                    </option>
                  ))}
                </select>
              )}
            </div>
          ))}
        </div>
        {duplicates.size > 0 && (
          <p role="alert" className="mt-2 text-red-600">
            {translate('norva.sort.duplicate')}
          </p>
        )}
        <OkCancel spaced onCancel={close} okDisabled={duplicates.size > 0} />
      </form>
      {listFor !== null && (
        <CustomListsDialog
          current={levels[listFor]?.customList}
          onCancel={() => setListFor(null)}
          onDone={(list) => {
            change(listFor, { col: levels[listFor].col, ascending: true, kind: 'auto', customList: [...list] });
            setListFor(null);
          }}
        />
      )}
    </Dialog>
  );
}
