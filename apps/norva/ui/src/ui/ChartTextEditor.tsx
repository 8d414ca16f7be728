// The in-place editor of a chart's title or axis title: its text selected at first; Enter or
// leaving it commits, Escape drops the edit; either way the grid takes the keyboard back.
import { useLayoutEffect, useRef } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';

export function ChartTextEditor({ store, left, top, width, height }: { store: AppStore; left: number; top: number; width: number; height: number }) {
  const ref = useRef<HTMLInputElement>(null);
  const editing = store.charts.textEdit;
  useLayoutEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, [editing?.id, editing?.element.type]);
  if (!editing) return null;
  const done = (commit: boolean) => {
    const text = ref.current?.value ?? '';
    if (commit) void store.charts.commitTextEdit(text);
    else store.charts.endTextEdit();
    store.hooks.focusGrid?.();
  };
  return (
    <input
      ref={ref}
      data-testid="chart-text-editor"
      aria-label={translate('norva.chart.editTitle')}
      className="absolute z-20 border-2 border-[#217346] bg-white px-1 text-sm outline-none"
      style={{ left, top, width, height }}
      defaultValue={editing.text}
      onBlur={() => store.charts.textEdit && done(true)}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') {
          event.preventDefault();
          done(true);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          done(false);
        }
      }}
    />
  );
}
