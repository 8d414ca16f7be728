// The Comments pane: every thread of the workbook by sheet in tab order, filtered by state.
import { useEffect, useState } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { paneGroups, type PaneFilter, type SheetThreads } from '../store/annotations';
import { useObservable } from './useStore';
import { ThreadView } from './ThreadView';
import { buttonClass } from './kit';

/** The cards rendered at first; more follow as the pane is scrolled towards its end. */
export const PANE_PAGE = 50;

const FILTERS: [PaneFilter, string][] = [
  ['all', 'norva.comments.filterAll'],
  ['open', 'norva.comments.filterOpen'],
  ['resolved', 'norva.comments.filterResolved'],
];

export function CommentsPane({ store }: { store: AppStore }) {
  const controller = store.annotations;
  const open = useObservable(controller, (s) => s.pane);
  const filter = useObservable(controller, (s) => s.paneFilter);
  const version = useObservable(store, (s) => s.version);
  const active = useObservable(store, (s) => s.activeSheet);
  const [found, setFound] = useState<SheetThreads[]>([]);
  const [shown, setShown] = useState(PANE_PAGE);
  useEffect(() => {
    if (!open) return;
    let live = true;
    store.client.allComments(null).then(
      (sheets) => live && setFound(sheets as SheetThreads[]),
      (error) => live && store.pushError(error),
    );
    return () => {
      live = false;
    };
  }, [store, open, version]);
  useEffect(() => setShown(PANE_PAGE), [open, filter]);
  if (!open) return null;
  const groups = paneGroups(found, store.getState().info?.sheets ?? [], filter, active);
  const total = groups.reduce((sum, group) => sum + group.threads.length, 0);
  let left = shown;
  const visible = groups.map((group) => {
    const threads = group.threads.slice(0, Math.max(0, left));
    left -= threads.length;
    return { ...group, threads };
  }).filter((group) => group.threads.length > 0);
  const close = () => {
    controller.togglePane();
    store.hooks.focusGrid?.();
  };
  return (
    <aside
      data-testid="comments-pane"
      aria-label={translate('norva.comments.pane')}
      data-count={total}
      className="flex w-80 shrink-0 flex-col gap-2 overflow-auto border-l border-ui-border bg-ui-panel p-2 text-sm"
      onScroll={(event) => {
        const pane = event.currentTarget;
        if (shown < total && pane.scrollTop + pane.clientHeight > pane.scrollHeight - 400) setShown(shown + PANE_PAGE);
      }}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !(event.target as HTMLElement).closest('textarea')) close();
      }}
    >
      <div className="flex items-center gap-2">
        <h2 className="flex-1 font-semibold">{translate('norva.comments.pane')}</h2>
        <button type="button" className={buttonClass} onClick={() => void controller.newComment()}>
          {translate('norva.comments.new')}
        </button>
      </div>
      <select aria-label={translate('norva.comments.filter')} className="rounded border border-ui-border bg-ui-bg px-1 py-0.5" value={filter} onChange={(event) => controller.setPaneFilter(event.target.value as PaneFilter)}>
        {FILTERS.map(([value, key]) => (
          <option key={value} value={value}>
            {translate(key)}
          </option>
        ))}
      </select>
      {total === 0 && <p className="text-ui-muted">{translate('norva.comments.none')}</p>}
      {visible.map((group) => (
        <section key={group.sheet} aria-label={group.name}>
          {group.heading && <h3 className="mb-1 mt-2 font-semibold">{group.name}</h3>}
          {group.threads.map((thread) => (
            <div key={thread.id} data-testid="pane-thread" className="mb-2 cursor-pointer rounded-md border border-ui-border p-2 hover:bg-ui-hover">
              <ThreadView
                store={store}
                sheet={group.sheet}
                thread={thread}
                compact
                onOpen={() => void controller.goToThread({ sheet: group.sheet, row: thread.row, col: thread.col })}
              />
            </div>
          ))}
        </section>
      ))}
    </aside>
  );
}
