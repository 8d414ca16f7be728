// The Watch Window: watched cells with their sheet, name, value and formula, kept fresh by the
// audit controller after every change.
import { useState } from 'react';
import { columnLetters } from '../grid/geometry';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { buttonClass } from './kit';
import { useObservable } from './useStore';

export function WatchWindow({ store }: { store: AppStore }) {
  useObservable(store, (state) => state);
  const [chosen, setChosen] = useState<number | null>(null);
  const audit = store.audit;
  if (!audit.watchOpen) return null;
  const book = store.getState().name ?? translate('norva.defaultName');
  const close = () => {
    audit.toggleWatchWindow(false);
    store.hooks.focusGrid?.();
  };
  const show = (index: number) => {
    const item = audit.watchItems[index] ?? audit.watches[index];
    if (!item || !store.sheetInfo(item.sheet)) return;
    const at = { row: item.row, col: item.col };
    store.showSheet(item.sheet, { anchor: at, focus: at }, null);
    store.hooks.revealCell?.(at.row, at.col);
  };
  const headers = ['book', 'sheet', 'name', 'cell', 'value', 'formula'] as const;
  return (
    <aside
      data-testid="watch-window"
      aria-label={translate('norva.watch.title')}
      className="flex w-[30rem] flex-col gap-2 overflow-auto border-l border-ui-border p-2 text-sm"
      onKeyDown={(event) => event.key === 'Escape' && close()}
    >
      <div className="flex items-center justify-between">
        <h2 className="font-semibold">{translate('norva.watch.title')}</h2>
        <button type="button" className={buttonClass} aria-label={translate('common.close')} onClick={close}>
          ×
        </button>
      </div>
      <div className="flex gap-2">
        <button type="button" className={buttonClass} onClick={() => void audit.addWatches()}>
          {translate('norva.watch.add')}
        </button>
        <button
          type="button"
          className={buttonClass}
          disabled={chosen === null || chosen >= audit.watches.length}
          onClick={() => {
            if (chosen !== null) audit.removeWatch(chosen);
            setChosen(null);
          }}
        >
          {translate('norva.watch.delete')}
        </button>
      </div>
      {audit.watches.length === 0 ? (
        <p>{translate('norva.watch.none')}</p>
      ) : (
        <table className="w-full border-collapse text-left text-xs">
          <thead>
            <tr>
              {headers.map((key) => (
                <th key={key} className="border-b border-ui-border px-1">
                  {translate(`norva.watch.${key}`)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {audit.watches.map((watch, index) => {
              const item = audit.watchItems[index];
              return (
                <tr
                  key={`${watch.sheet}:${watch.row}:${watch.col}`}
                  aria-selected={index === chosen}
                  className={index === chosen ? 'bg-accent/20' : 'hover:bg-ui-hover'}
                  onClick={() => setChosen(index)}
                  onDoubleClick={() => show(index)}
                >
                  <td className="px-1">{book}</td>
                  <td className="px-1">{item ? item.sheetName ?? '#REF!' : store.sheetInfo(watch.sheet)?.name ?? ''}</td>
                  <td className="px-1">{item?.name ?? ''}</td>
                  <td className="px-1">{`${columnLetters(watch.col)}${watch.row + 1}`}</td>
                  <td className="px-1">{item?.value ?? ''}</td>
                  <td className="px-1 font-mono">{item?.formula ?? ''}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </aside>
  );
}
