// The range-picking bar that dialogs with reference fields share: the dialog steps aside while the
// user selects cells, and the selection is written into the field as an absolute reference.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { absoluteRangeText } from '../../formula/tokenizer';
import { selectionRect } from '../../grid/selection';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import { buttonClass } from '../kit';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

interface Picking {
  label: string;
  text: string;
  onChange: (text: string) => void;
  onDone?: (text: string) => void;
}

export interface RangePick {
  /** The bar while picking, which the dialog shows in its own place; null otherwise. */
  bar: ReactNode | null;
  /** Starts picking into a field; `onDone` gets the field's text when the dialog comes back. */
  start: (label: string, text: string, onChange: (text: string) => void, onDone?: (text: string) => void) => void;
}

/** The selection of the store as a reference field's text: "=" and the absolute range after the sheet's prefix. */
export function selectionReference(store: AppStore): string {
  const state = store.getState();
  const sheet = store.sheetInfo(state.activeSheet)?.name ?? '';
  return `=${absoluteRangeText({ ...selectionRect(state.selection), sheet })}`;
}

/** The picking state of one dialog: a dialog renders `bar` instead of itself while it is not null. */
export function useRangePick(store: AppStore): RangePick {
  const [picking, setPicking] = useState<Picking | null>(null);
  return {
    bar: picking ? <RangePickBar key={picking.label} store={store} picking={picking} done={() => setPicking(null)} /> : null,
    start: (label, text, onChange, onDone) => setPicking({ label, text, onChange, onDone }),
  };
}

function RangePickBar({ store, picking, done }: { store: AppStore; picking: Picking; done: () => void }) {
  const [text, setText] = useState(picking.text);
  const input = useRef<HTMLInputElement>(null);
  const write = (next: string) => {
    setText(next);
    picking.onChange(next);
  };
  const writeRef = useRef(write);
  writeRef.current = write;
  const finish = () => {
    done();
    picking.onDone?.(text);
  };
  useEffect(() => {
    input.current?.focus();
    const state = store.getState();
    let seen = { selection: state.selection, sheet: state.activeSheet };
    return store.subscribe(() => {
      const now = store.getState();
      if (now.selection === seen.selection && now.activeSheet === seen.sheet) return;
      seen = { selection: now.selection, sheet: now.activeSheet };
      writeRef.current(selectionReference(store));
    });
  }, [store]);
  return (
    <div
      data-testid="range-pick-bar"
      role="toolbar"
      aria-label={picking.label}
      className="fixed left-1/2 top-2 z-50 flex w-[28rem] -translate-x-1/2 items-center gap-2 rounded-md bg-ui-panel p-2 text-sm shadow-xl"
    >
      <label className="flex flex-1 items-center gap-2">
        <span>{picking.label}</span>
        <input
          ref={input}
          autoComplete="off"
          className={`${fieldClass} flex-1`}
          value={text}
          onChange={(event) => write(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' && event.key !== 'Escape') return;
            event.preventDefault();
            event.stopPropagation();
            finish();
          }}
        />
      </label>
      <button type="button" className={buttonClass} aria-label={translate('norva.chart.expandDialog')} title={translate('norva.chart.expandDialog')} onClick={finish}>
        ⇲
      </button>
    </div>
  );
}

/** A labelled reference field with its pick button. */
export function RangeField(props: { pick: RangePick; label: string; value: string; onChange: (text: string) => void; onPicked?: (text: string) => void; className?: string; placeholder?: string }) {
  const { pick, label, value, onChange } = props;
  const pickLabel = `${translate('norva.chart.pickRange')}: ${label}`;
  return (
    <label className={props.className ?? 'flex items-center gap-2'}>
      <span>{label}</span>
      <input autoComplete="off" className={`${fieldClass} flex-1`} placeholder={props.placeholder} value={value} onChange={(event) => onChange(event.target.value)} />
      <button type="button" className={buttonClass} aria-label={pickLabel} title={pickLabel} onClick={() => pick.start(label, value, onChange, props.onPicked)}>
        ⇱
      </button>
    </label>
  );
}
