// The dialogs around defined names and places: Name Manager, New and Edit Name, Go To and Go To Special.
import { useEffect, useState } from 'react';
import { absoluteRangeText } from '../../formula/tokenizer';
import { nameError } from '../../formula/nameRules';
import { selectionRect } from '../../grid/selection';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import { goToSpecial, type GoToSpecialKind, type GoToTypes } from '../../store/search';
import { boxNames, filterNames, nameExists, readNames, resolveGoTo, type DefinedName, type NameFilter } from '../../store/names';
import { buttonClass, Dialog, primaryClass, OkCancel } from '../kit';
import { useObservable } from '../useStore';
import type { FeatureDialogProps } from './dialogProps';

const FILTERS: NameFilter[] = ['all', 'workbook', 'sheet', 'errors', 'noErrors', 'defined'];
const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const sameName = (a: DefinedName, b: DefinedName) => a.sheet === b.sheet && a.name.toLowerCase() === b.name.toLowerCase();

/** The definition of a name as the define and update commands take it. */
function definitionOf(name: DefinedName, changes: Partial<DefinedName>): Record<string, unknown> {
  const next = { ...name, ...changes };
  const def: Record<string, unknown> = { name: next.name, refersTo: next.refersTo ?? '' };
  if (next.sheet !== undefined) def.sheet = next.sheet;
  if (next.comment) def.comment = next.comment;
  if (next.hidden) def.hidden = true;
  if (next.builtin) def.builtin = next.builtin;
  return def;
}

function withoutEquals(text: string): string {
  const trimmed = text.trim();
  return trimmed.startsWith('=') ? trimmed.slice(1) : trimmed;
}

/** The rows of the Name Manager, from the core, reloaded whenever the workbook's names change. */
function useNameRows(store: AppStore): DefinedName[] {
  const names = useObservable(store, (s) => s.info?.names);
  const sheet = useObservable(store, (s) => s.activeSheet);
  const [rows, setRows] = useState<DefinedName[]>([]);
  useEffect(() => {
    let live = true;
    store.client.names(sheet).then(
      (found) => live && setRows(readNames(found)),
      (error) => {
        if (!live) return;
        store.pushError(error);
        setRows([]);
      },
    );
    return () => {
      live = false;
    };
  }, [store, names, sheet]);
  return rows;
}

export function NameManagerDialog({ store, close }: FeatureDialogProps) {
  const rows = useNameRows(store);
  const sheets = store.getState().info?.sheets ?? [];
  const [filter, setFilter] = useState<NameFilter>('all');
  const [selected, setSelected] = useState<DefinedName | null>(null);
  const [refersTo, setRefersTo] = useState<string | null>(null);
  const shown = filterNames(rows, filter);
  const current = selected ? rows.find((row) => sameName(row, selected)) : undefined;
  const scopeName = (row: DefinedName) => (row.sheet === undefined ? translate('norva.names.workbook') : (sheets.find((s) => s.id === row.sheet)?.name ?? ''));
  const edit = (row: DefinedName) => store.openDialog({ kind: 'defineName', edit: row, from: 'nameManager' });
  const applyPending = async (): Promise<boolean> => {
    if (!current || refersTo === null) return true;
    const ok = await store.applyChecked({ type: 'updateName', name: current.name, sheet: current.sheet ?? null, def: definitionOf(current, { refersTo: withoutEquals(refersTo) }) });
    if (ok) setRefersTo(null);
    return ok;
  };
  const choose = (row: DefinedName) => {
    setSelected(row);
    setRefersTo(null);
  };
  return (
    <Dialog open title={translate('norva.names.manager')} onClose={close} testId="name-manager" wide>
      <div className="mb-2 flex gap-2">
        <button type="button" className={buttonClass} onClick={() => store.openDialog({ kind: 'defineName', from: 'nameManager' })}>
          {translate('norva.names.new')}
        </button>
        <button type="button" className={buttonClass} disabled={!current} onClick={() => current && edit(current)}>
          {translate('norva.names.edit')}
        </button>
        <button
          type="button"
          className={buttonClass}
          disabled={!current}
          onClick={() => current && void store.applyChecked({ type: 'deleteName', name: current.name, sheet: current.sheet ?? null }).then((ok) => ok && setSelected(null))}
        >
          {translate('norva.delete')}
        </button>
        <select aria-label={translate('norva.names.filter')} className={`${fieldClass} ml-auto`} value={filter} onChange={(event) => setFilter(event.target.value as NameFilter)}>
          {FILTERS.map((id) => (
            <option key={id} value={id}>
              {translate(`norva.names.filter.${id}`)}
            </option>
          ))}
        </select>
      </div>
      <div className="max-h-60 overflow-auto border border-ui-border">
        {shown.length === 0 ? (
          <p className="p-2 text-ui-muted">{translate('norva.names.none')}</p>
        ) : (
          <table role="grid" aria-label={translate('norva.names.list')} className="w-full text-left">
            <thead>
              <tr>
                {['norva.names.name', 'norva.names.value', 'norva.names.refersTo', 'norva.names.scope', 'norva.names.comment'].map((key) => (
                  <th key={key} className="px-2 font-semibold">
                    {translate(key)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.map((row) => (
                <tr
                  key={`${row.sheet ?? ''}:${row.name}`}
                  aria-selected={!!current && sameName(row, current)}
                  className={current && sameName(row, current) ? 'bg-accent/20' : 'hover:bg-ui-hover'}
                  onClick={() => choose(row)}
                  onDoubleClick={() => edit(row)}
                >
                  <td className="px-2">{row.name}</td>
                  <td className="px-2">{row.value ?? ''}</td>
                  <td className="px-2">{`=${row.refersTo ?? ''}`}</td>
                  <td className="px-2">{scopeName(row)}</td>
                  <td className="px-2">{row.comment ?? ''}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      <label className="mt-2 flex items-center gap-2">
        <span>{translate('norva.names.refersTo')}</span>
        <input
          className={`${fieldClass} flex-1`}
          disabled={!current}
          value={refersTo ?? (current ? `=${current.refersTo ?? ''}` : '')}
          onChange={(event) => setRefersTo(event.target.value)}
        />
        <button type="button" className={buttonClass} aria-label={translate('norva.names.applyRefersTo')} disabled={refersTo === null} onClick={() => void applyPending()}>
          ✓
        </button>
        <button type="button" className={buttonClass} aria-label={translate('norva.names.cancelRefersTo')} disabled={refersTo === null} onClick={() => setRefersTo(null)}>
          ✕
        </button>
      </label>
      <div className="mt-3 flex justify-end">
        <button type="button" className={buttonClass} onClick={() => void applyPending().then((ok) => ok && close())}>
          {translate('common.close')}
        </button>
      </div>
    </Dialog>
  );
}

/** A new name's first guess: the active cell's text, else the text left of it, else above it; spaces become "_". */
export function suggestedName(store: AppStore): string {
  const { row, col } = store.activeAnchor();
  for (const [r, c] of [
    [row, col],
    [row, col - 1],
    [row - 1, col],
  ]) {
    const cell = r >= 0 && c >= 0 ? store.cellAt(r, c) : undefined;
    if (cell?.kind !== 'text') continue;
    const name = cell.display.trim().replace(/\s+/g, '_');
    if (nameError(name) === null) return name;
  }
  return '';
}

export function DefineNameDialog({ store, dialog, close }: FeatureDialogProps) {
  const editing = dialog.edit as DefinedName | undefined;
  const state = store.getState();
  const sheets = state.info?.sheets ?? [];
  const [name, setName] = useState(() => editing?.name ?? suggestedName(store));
  const [scope, setScope] = useState<number | undefined>(editing?.sheet);
  const [comment, setComment] = useState(editing?.comment ?? '');
  const [refersTo, setRefersTo] = useState(() => {
    if (editing) return `=${editing.refersTo ?? ''}`;
    const sheetName = store.sheetInfo(state.activeSheet)?.name ?? '';
    return `=${absoluteRangeText({ ...selectionRect(state.selection), sheet: sheetName })}`;
  });
  const trimmed = name.trim();
  const ruleError = nameError(trimmed);
  const duplicate = ruleError === null && nameExists(readNames(state.info?.names), trimmed, scope, editing && editing.sheet === scope ? editing.name : undefined);
  const error = ruleError ?? (duplicate ? 'norva.names.err.duplicate' : null);
  const back = () => (dialog.from === 'nameManager' ? store.openDialog({ kind: 'nameManager' }) : close());
  const submit = async () => {
    if (error || withoutEquals(refersTo) === '') return;
    const base: DefinedName = editing ?? { name: trimmed };
    const def = definitionOf(base, { name: trimmed, sheet: scope, comment: comment.trim() || undefined, refersTo: withoutEquals(refersTo) });
    const ok = editing
      ? await store.applyChecked({ type: 'updateName', name: editing.name, sheet: editing.sheet ?? null, def })
      : await store.applyChecked({ type: 'defineName', def });
    if (ok) back();
  };
  return (
    <Dialog open title={translate(editing ? 'norva.names.editTitle' : 'norva.names.newTitle')} onClose={back} testId="define-name">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.names.name')}
          <input className={fieldClass} value={name} aria-invalid={error !== null} onChange={(event) => setName(event.target.value)} />
        </label>
        {error && (
          <p role="alert" className="text-[var(--vl-error)]">
            {translate(error)}
          </p>
        )}
        <label className="flex flex-col gap-1">
          {translate('norva.names.scope')}
          <select className={fieldClass} value={scope ?? ''} onChange={(event) => setScope(event.target.value === '' ? undefined : Number(event.target.value))}>
            <option value="">{translate('norva.names.workbook')}</option>
            {sheets.map((sheet) => (
              <option key={sheet.id} value={sheet.id}>
                {sheet.name}
              </option>
            ))}
          </select>
        </label>
        <label className="flex flex-col gap-1">
          {translate('norva.names.comment')}
          <textarea className={fieldClass} rows={2} value={comment} onChange={(event) => setComment(event.target.value)} />
        </label>
        <label className="flex flex-col gap-1">
          {translate('norva.names.refersTo')}
          <input className={fieldClass} value={refersTo} onChange={(event) => setRefersTo(event.target.value)} />
        </label>
        <OkCancel onCancel={back} okDisabled={error !== null} spaced />
      </form>
    </Dialog>
  );
}

export function GoToDialog({ store, close, hosted }: FeatureDialogProps) {
  const state = store.getState();
  const names = boxNames(readNames(state.info?.names), state.activeSheet);
  const [text, setText] = useState('');
  const [invalid, setInvalid] = useState(false);
  const go = async (reference: string) => {
    const now = store.getState();
    const target = resolveGoTo(reference, readNames(now.info?.names), now.info?.sheets ?? [], now.activeSheet);
    if (!target) {
      setInvalid(true);
      return;
    }
    close();
    await store.goTo(target);
  };
  return (
    <Dialog open title={translate('norva.goTo.title')} onClose={close} testId="go-to">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (text.trim() !== '') void go(text);
        }}
      >
        <span id="goto-list">{translate('norva.goTo.list')}</span>
        <div role="listbox" aria-labelledby="goto-list" className="h-32 overflow-auto border border-ui-border">
          {names.map((entry) => (
            <div
              key={`${entry.sheet ?? ''}:${entry.name}`}
              role="option"
              aria-selected={text === entry.name}
              className={`cursor-default px-2 ${text === entry.name ? 'bg-accent/20' : 'hover:bg-ui-hover'}`}
              onClick={() => {
                setText(entry.name);
                setInvalid(false);
              }}
              onDoubleClick={() => void go(entry.name)}
            >
              {entry.name}
            </div>
          ))}
        </div>
        <label className="flex flex-col gap-1">
          {translate('norva.goTo.reference')}
          <input
            className={fieldClass}
            value={text}
            aria-invalid={invalid}
            onChange={(event) => {
              setText(event.target.value);
              setInvalid(false);
            }}
          />
        </label>
        {invalid && (
          <p role="alert" className="text-[var(--vl-error)]">
            {translate('norva.goTo.invalid')}
          </p>
        )}
        <div className="mt-2 flex gap-2">
          <button type="button" className={buttonClass} disabled={!hosted('goToSpecial')} onClick={() => store.openDialog({ kind: 'goToSpecial' })}>
            {translate('norva.goToSpecial.button')}
          </button>
          <span className="flex-1" />
          <button type="submit" className={primaryClass} disabled={text.trim() === ''}>
            {translate('common.ok')}
          </button>
          <button type="button" className={buttonClass} onClick={close}>
            {translate('common.cancel')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

const SPECIAL_COLUMNS: GoToSpecialKind[][] = [
  ['notes', 'constants', 'formulas', 'blanks', 'currentRegion', 'currentArray'],
  ['rowDifferences', 'columnDifferences', 'precedents', 'dependents', 'lastCell', 'visibleCellsOnly', 'conditionalFormats', 'dataValidation'],
];
const TYPE_KEYS: (keyof GoToTypes)[] = ['numbers', 'text', 'logicals', 'errors'];

export function GoToSpecialDialog({ store, close }: FeatureDialogProps) {
  const [kind, setKind] = useState<GoToSpecialKind>('constants');
  const [types, setTypes] = useState<GoToTypes>({ numbers: true, text: true, logicals: true, errors: true });
  const [allLevels, setAllLevels] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const typed = kind === 'constants' || kind === 'formulas';
  const traced = kind === 'precedents' || kind === 'dependents';
  const radio = (value: GoToSpecialKind) => (
    <label key={value} className="flex items-center gap-2">
      <input
        type="radio"
        name="go-to-special"
        checked={kind === value}
        onChange={() => {
          setKind(value);
          setMessage(null);
        }}
      />
      {translate(`norva.goToSpecial.${value}`)}
    </label>
  );
  const typeBoxes = (
    <div key="types" className="ml-6 flex flex-col">
      {TYPE_KEYS.map((key) => (
        <label key={key} className={`flex items-center gap-2 ${typed ? '' : 'opacity-50'}`}>
          <input type="checkbox" disabled={!typed} checked={types[key]} onChange={(event) => setTypes({ ...types, [key]: event.target.checked })} />
          {translate(`norva.goToSpecial.${key}`)}
        </label>
      ))}
    </div>
  );
  const levels = (
    <div key="levels" className="ml-6 flex flex-col">
      {([false, true] as const).map((all) => (
        <label key={String(all)} className={`flex items-center gap-2 ${traced ? '' : 'opacity-50'}`}>
          <input type="radio" name="go-to-special-levels" disabled={!traced} checked={allLevels === all} onChange={() => setAllLevels(all)} />
          {translate(all ? 'norva.goToSpecial.allLevels' : 'norva.goToSpecial.directOnly')}
        </label>
      ))}
    </div>
  );
  return (
    <Dialog open title={translate('norva.goToSpecial.title')} onClose={close} testId="go-to-special">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void goToSpecial(store, kind, typed ? types : null, traced && allLevels).then((text) => (text === null ? close() : setMessage(text)));
        }}
      >
        <fieldset className="flex gap-6">
          <legend className="mb-1">{translate('norva.goToSpecial.select')}</legend>
          {SPECIAL_COLUMNS.map((column, at) => (
            <div key={at} className="flex flex-col">
              {column.flatMap((value) => [radio(value), ...(value === 'formulas' ? [typeBoxes] : value === 'dependents' ? [levels] : [])])}
            </div>
          ))}
        </fieldset>
        {message && (
          <p role="alert" className="text-[var(--vl-error)]">
            {message}
          </p>
        )}
        <OkCancel onCancel={close} spaced />
      </form>
    </Dialog>
  );
}
