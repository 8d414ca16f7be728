import { useLayoutEffect, useRef, type CSSProperties, type KeyboardEvent } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { EditOrigin } from '../store/faces';
import { useObservable } from './useStore';

const ARROWS: Record<string, [number, number]> = {
  ArrowUp: [-1, 0],
  ArrowDown: [1, 0],
  ArrowLeft: [0, -1],
  ArrowRight: [0, 1],
};

/** After a commit the grid takes the keyboard, unless the edit stayed open (an error to fix). */
async function commitAndMove(store: AppStore, dRow: number, dCol: number): Promise<void> {
  await store.editing.commitEdit(dRow, dCol);
  if (store.getState().edit) store.editing.focusEditor();
  else store.hooks.focusGrid?.();
}

/** The keys of the in-cell editor and the formula bar. */
export function editKeyDown(store: AppStore, event: KeyboardEvent<HTMLTextAreaElement>): void {
  const editing = store.editing;
  const box = event.currentTarget;
  if (!store.getState().edit) return;
  editing.setEditCaret(box.selectionStart, box.selectionEnd);
  const mod = event.ctrlKey || event.metaKey;
  const key = event.key;
  const handled = () => {
    event.preventDefault();
    event.stopPropagation();
  };
  if (editing.completion()) {
    if (key === 'ArrowDown' || key === 'ArrowUp') {
      handled();
      editing.moveCompletion(key === 'ArrowDown' ? 1 : -1);
      return;
    }
    if ((key === 'Tab' || key === 'Enter') && !event.altKey && !mod) {
      handled();
      editing.acceptCompletion();
      return;
    }
    if (key === 'Escape') {
      handled();
      editing.dismissCompletion();
      return;
    }
  }
  if (key === 'F4') {
    handled();
    editing.cycleRefAnchor();
    return;
  }
  if (key === 'F2') {
    handled();
    editing.toggleEditMode();
    return;
  }
  if (key === 'Enter' && event.altKey) {
    handled();
    const edit = store.getState().edit!;
    const text = edit.text.slice(0, edit.selStart) + '\n' + edit.text.slice(edit.selEnd);
    editing.setEditText(text, edit.selStart + 1);
    return;
  }
  if (key === 'Enter' && mod && !event.shiftKey) {
    handled();
    void editing.commitEditInSelection().then(() => (store.getState().edit ? editing.focusEditor() : store.hooks.focusGrid?.()));
    return;
  }
  if (key === 'Enter' || key === 'Tab') {
    handled();
    const back = event.shiftKey ? -1 : 1;
    void commitAndMove(store, key === 'Enter' ? back : 0, key === 'Tab' ? back : 0);
    return;
  }
  const arrow = ARROWS[key];
  if (arrow && store.getState().edit!.mode === 'enter' && !event.altKey) {
    handled();
    if (!mod && editing.pointMove(arrow[0], arrow[1], event.shiftKey)) return;
    store.tabRun.end();
    void commitAndMove(store, arrow[0], arrow[1]);
    return;
  }
  if (key === 'Escape') {
    handled();
    editing.cancelEdit();
  }
}

interface EditBoxProps {
  store: AppStore;
  origin: EditOrigin;
  testId: string;
  label: string;
  className?: string;
  style?: CSSProperties;
  /** The box is shown while no edit is open (the formula bar): focusing or typing into it starts one. */
  idleText?: string;
  readOnlyIdle?: boolean;
}

/** One text box over the store's edit: the in-cell editor or the formula bar's text area. */
export function EditBox({ store, origin, testId, label, className, style, idleText, readOnlyIdle }: EditBoxProps) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const edit = useObservable(store, (s) => s.edit);
  const caretPending = useObservable(store, (s) => s.caretPending);
  const owns = edit?.origin === origin;

  // The box that has the keyboard takes the caret the store set, once.
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box || !edit || !owns) return;
    if (document.activeElement !== box) box.focus({ preventScroll: true });
    if (caretPending) {
      box.setSelectionRange(edit.selStart, edit.selEnd);
      store.set({ caretPending: false });
    }
  }, [store, edit, owns, caretPending]);

  return (
    <textarea
      ref={ref}
      data-testid={testId}
      aria-label={label}
      rows={1}
      spellCheck={false}
      wrap="off"
      className={className}
      style={style}
      {...(origin === 'bar' ? { 'data-formula-bar': '' } : {})}
      value={edit ? edit.text : (idleText ?? '')}
      readOnly={!edit && readOnlyIdle}
      onFocus={() => {
        const state = store.getState();
        if (!state.edit && origin === 'bar' && !readOnlyIdle) store.editing.beginEdit(null, 'bar');
        else if (state.edit) store.editing.setEditOrigin(origin);
      }}
      onChange={(event) => {
        const box = event.currentTarget;
        if (!store.getState().edit) {
          if (readOnlyIdle || !store.editing.beginEdit(box.value, origin)) return;
        }
        store.editing.setEditText(box.value, box.selectionStart);
        store.set({ caretPending: false });
      }}
      onSelect={(event) => {
        const box = event.currentTarget;
        if (store.getState().edit) store.editing.setEditCaret(box.selectionStart, box.selectionEnd);
      }}
      onBlur={(event) => {
        const next = event.relatedTarget as HTMLElement | null;
        if (!store.getState().edit || !next) return;
        if (origin === 'cell' && next.hasAttribute('data-formula-bar')) store.editing.setEditOrigin('bar');
        if (origin === 'bar' && next.dataset.testid === 'cell-editor') store.editing.setEditOrigin('cell');
      }}
      onKeyDown={(event) => editKeyDown(store, event)}
    />
  );
}

/** The error line, completion list and argument tip under the box that has the keyboard. */
export function EditPopups({ store, origin, style }: { store: AppStore; origin: EditOrigin; style?: CSSProperties }) {
  const edit = useObservable(store, (s) => s.edit);
  useObservable(store, (s) => s.version);
  const activeSheet = useObservable(store, (s) => s.activeSheet);
  if (!edit) return null;
  const shown = edit.origin === origin || (origin === 'bar' && edit.sheet !== activeSheet);
  if (!shown) return null;
  const list = store.editing.completion();
  const tip = list ? null : store.editing.signature();
  return (
    <div className="absolute z-30 flex flex-col items-start gap-1" style={style}>
      {edit.error && (
        <div data-testid="formula-error" role="alert" className="rounded-sm bg-[var(--vl-error)] px-2 py-1 text-xs text-white shadow">
          {edit.error}
        </div>
      )}
      {list && (
        <ul
          data-testid="function-list"
          role="listbox"
          aria-label={translate('norva.functions')}
          className="max-h-64 min-w-56 overflow-auto rounded-sm border border-ui-border bg-ui-bg text-sm shadow-lg"
        >
          {list.items.map((item, index) => (
            <li
              key={`${item.kind}:${item.label}`}
              role="option"
              aria-selected={index === list.index}
              title={item.description}
              className={`cursor-default px-2 py-0.5 ${index === list.index ? 'bg-accent text-white' : ''}`}
              onMouseDown={(event) => {
                event.preventDefault();
                store.editing.acceptCompletion(index);
              }}
            >
              <span className="font-medium">{item.label}</span>
              <span className="ml-2 text-xs opacity-75">{item.kind === 'function' ? item.description : item.signature}</span>
            </li>
          ))}
        </ul>
      )}
      {tip && (
        <div data-testid="signature-tip" className="rounded-sm border border-ui-border bg-ui-bg px-2 py-0.5 text-xs shadow">
          {tip.name}(
          {tip.args.map((arg, index) => (
            <span key={index}>
              {index > 0 && ', '}
              {index === tip.active ? <b>{arg}</b> : arg}
            </span>
          ))}
          )
        </div>
      )}
    </div>
  );
}
