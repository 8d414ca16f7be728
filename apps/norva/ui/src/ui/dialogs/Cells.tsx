// The Find and Replace panel and the Insert and Delete cells dialog.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../../i18n/i18n';
import { defaultInsertDeleteChoice, insertDeleteChoices, type InsertDeleteChoice } from '../../store/formatCells';
import { findNext, replaceAll, replaceNext, type FindOptions } from '../../store/search';
import { selectionRect } from '../../grid/selection';
import { buttonClass, Dialog, primaryClass, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const CHOICE_KEYS: Record<InsertDeleteChoice, string> = {
  right: 'norva.cells.right',
  down: 'norva.cells.down',
  left: 'norva.cells.left',
  up: 'norva.cells.up',
  rows: 'norva.cells.entireRow',
  cols: 'norva.cells.entireCol',
};

/** Not modal: the grid stays usable while the panel floats at the window's top right. */
export function FindPanel({ store, dialog, close }: FeatureDialogProps) {
  const [replacing, setReplacing] = useState(dialog.replace === true);
  const [options, setOptions] = useState<FindOptions>({ query: '', matchCase: false, wholeCell: false, allSheets: false });
  const [replacement, setReplacement] = useState('');
  const [status, setStatus] = useState<string | null>(null);
  const first = useRef<HTMLInputElement>(null);
  useEffect(() => first.current?.focus(), []);
  const change = (changes: Partial<FindOptions>) => {
    setOptions({ ...options, ...changes });
    setStatus(null);
  };
  const run = async (step: () => Promise<unknown>) => {
    const found = await step();
    setStatus(found === null ? translate('norva.find.noMatch') : null);
  };
  const empty = options.query === '';
  const title = translate(replacing ? 'cmd.findReplace' : 'cmd.find');
  return (
    <section
      role="dialog"
      aria-label={title}
      data-testid="find-panel"
      className="fixed right-3 top-28 z-40 flex w-80 flex-col gap-2 rounded-md border border-ui-border bg-ui-panel p-3 text-sm shadow-lg"
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          close();
        }
      }}
    >
      <h2 className="font-semibold">{title}</h2>
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!empty) void run(() => findNext(store, options));
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.find.what')}
          <input ref={first} className={fieldClass} value={options.query} onChange={(event) => change({ query: event.target.value })} />
        </label>
        {replacing && (
          <label className="flex flex-col gap-1">
            {translate('norva.find.with')}
            <input className={fieldClass} value={replacement} onChange={(event) => setReplacement(event.target.value)} />
          </label>
        )}
        <label className="flex items-center gap-2">
          {translate('norva.find.within')}
          <select className={fieldClass} value={options.allSheets ? 'workbook' : 'sheet'} onChange={(event) => change({ allSheets: event.target.value === 'workbook' })}>
            <option value="sheet">{translate('norva.sheet')}</option>
            <option value="workbook">{translate('norva.find.workbook')}</option>
          </select>
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={options.matchCase} onChange={(event) => change({ matchCase: event.target.checked })} />
          {translate('norva.find.matchCase')}
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={options.wholeCell} onChange={(event) => change({ wholeCell: event.target.checked })} />
          {translate('norva.find.wholeCell')}
        </label>
        {status && (
          <p role="status" className="text-ui-muted">
            {status}
          </p>
        )}
        <div className="flex flex-wrap justify-end gap-2">
          <button type="button" className={buttonClass} onClick={() => setReplacing(!replacing)}>
            {translate(replacing ? 'norva.find.hideReplace' : 'cmd.replaceDots')}
          </button>
          {replacing && (
            <>
              <button
                type="button"
                className={buttonClass}
                disabled={empty}
                onClick={() =>
                  void replaceAll(store, options, replacement).then((count) =>
                    setStatus(count === 0 ? translate('norva.find.noMatch') : translate('norva.find.replaced', { count })),
                  )
                }
              >
                {translate('norva.find.replaceAll')}
              </button>
              <button type="button" className={buttonClass} disabled={empty} onClick={() => void run(() => replaceNext(store, options, replacement))}>
                {translate('cmd.replace')}
              </button>
            </>
          )}
          <button type="button" className={buttonClass} disabled={empty} onClick={() => void run(() => findNext(store, options, true))}>
            {translate('norva.find.prev')}
          </button>
          <button type="submit" className={primaryClass} disabled={empty}>
            {translate('norva.find.next')}
          </button>
          <button type="button" className={buttonClass} onClick={close}>
            {translate('common.close')}
          </button>
        </div>
      </form>
    </section>
  );
}

export function CellsDialog({ store, dialog, close }: FeatureDialogProps) {
  const kind = dialog.mode === 'delete' ? 'delete' : 'insert';
  const [choice, setChoice] = useState<InsertDeleteChoice>(() => defaultInsertDeleteChoice(kind, selectionRect(store.getState().selection)));
  return (
    <Dialog open title={translate(kind === 'insert' ? 'norva.cells.insertTitle' : 'norva.cells.deleteTitle')} onClose={close} testId="cells-dialog">
      <form
        className="flex flex-col gap-1"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.cells.shiftCells(kind, choice);
        }}
      >
        {insertDeleteChoices(kind).map((option) => (
          <label key={option} className="flex items-center gap-2">
            <input type="radio" name="cells-choice" checked={choice === option} onChange={() => setChoice(option)} />
            {translate(CHOICE_KEYS[option])}
          </label>
        ))}
        <OkCancel onCancel={close} spaced />
      </form>
    </Dialog>
  );
}
