import { useEffect, useRef } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { useCompact } from './compact';
import { useObservable } from './useStore';

const CHARACTERS = ['=', '+', '-', '*', '/', '(', ')', ':', ';', ',', '$', '%'];

/** The touch layout's keys for formulas, shown while a cell is edited; pressing one keeps the editor's focus. */
export function FormulaKeys({ store }: { store: AppStore }) {
  const editing = useObservable(store, (s) => s.edit !== null);
  const touch = useObservable(store, (s) => s.touchMode);
  const refMode = useObservable(store, (s) => s.touchRefMode);
  const compact = useCompact();
  const bar = useRef<HTMLDivElement>(null);
  const shown = editing && touch && compact;

  useEffect(() => {
    if (!shown) return;
    const root = document.documentElement;
    root.setAttribute('data-formula-keys', '');
    root.style.setProperty('--vl-formula-keys-h', `${bar.current?.offsetHeight ?? 0}px`);
    return () => {
      root.removeAttribute('data-formula-keys');
      root.style.removeProperty('--vl-formula-keys-h');
    };
  }, [shown]);

  if (!shown) return null;
  const key = (label: string, run: () => void, title?: string, pressed?: boolean) => (
    <button
      key={label}
      type="button"
      aria-label={title}
      aria-pressed={pressed}
      className={`min-h-11 min-w-11 rounded-sm border border-ui-border px-2 text-base ${pressed ? 'bg-accent text-white' : 'bg-ui-bg'}`}
      onPointerDown={(event) => event.preventDefault()}
      onMouseDown={(event) => event.preventDefault()}
      onClick={run}
    >
      {label}
    </button>
  );
  return (
    <div
      ref={bar}
      role="toolbar"
      aria-label={translate('norva.keys.label')}
      data-testid="formula-keys"
      className="fixed inset-x-0 z-40 flex gap-1 overflow-x-auto border-t border-ui-border bg-ui-panel p-1"
      style={{ bottom: 'var(--vl-kb-inset, 0px)' }}
    >
      {key(translate('norva.keys.refShort'), () => store.set({ touchRefMode: !store.getState().touchRefMode }), translate('norva.keys.ref'), refMode)}
      {refMode && key('⇤', () => store.editing.moveCaretByToken(-1), translate('norva.keys.prevToken'))}
      {refMode && key('⇥', () => store.editing.moveCaretByToken(1), translate('norva.keys.nextToken'))}
      {key('fx', () => store.openDialog({ kind: 'insertFunction' }), translate('norva.insertFunction'))}
      {CHARACTERS.map((ch) => key(ch, () => store.editing.typeText(ch)))}
      <span className="flex-1" />
      {key('✕', () => store.editing.cancelEdit(), translate('norva.keys.cancel'))}
      {key('↵', () => void store.editing.commitEdit(1, 0).then(() => !store.getState().edit && store.hooks.focusGrid?.()), translate('norva.keys.commit'))}
    </div>
  );
}
