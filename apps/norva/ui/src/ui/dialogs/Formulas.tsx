// Insert Function and the formula options (calculation, reference style, error checking).
import { useState } from 'react';
import { findFunction, functionsIn, FUNCTIONS, searchFunctions, type FunctionCategory, type FunctionEntry } from '../../formula/catalog';
import { translate } from '../../i18n/i18n';
import { ERROR_RULES, type ErrorRule } from '../../store/errorSettings';
import { Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

type Category = FunctionCategory | 'all' | 'recent';
const CATEGORIES: Category[] = ['recent', 'all', 'financial', 'datetime', 'math', 'statistical', 'lookup', 'text', 'logical', 'info'];
const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

/** The arguments a signature names, in order: "IF(test, [then], [else])" gives test, [then] and [else]. */
export function signatureArguments(signature: string): string[] {
  const open = signature.indexOf('(');
  if (open < 0) return [];
  const parts: string[] = [];
  let depth = 0;
  let part = '';
  // The first form only: a second one after " / " restates the function with other arguments.
  for (const char of signature.slice(open + 1)) {
    if (char === ')' && depth === 0) break;
    if (char === '[' || char === '(') depth++;
    else if (char === ']' || char === ')') depth--;
    if (char === ',' && depth === 0) {
      parts.push(part.trim());
      part = '';
    } else part += char;
  }
  parts.push(part.trim());
  return parts.filter(Boolean);
}

/** The functions the list shows: the category's, the recent ones in order, or the search within the category. */
export function listedFunctions(category: Category, search: string, recent: string[]): FunctionEntry[] {
  if (search.trim() !== '') return searchFunctions(search, category === 'recent' ? 'all' : category);
  if (category === 'all') return [...FUNCTIONS];
  if (category === 'recent') return recent.map((name) => findFunction(name)).filter((entry): entry is FunctionEntry => entry !== undefined);
  return functionsIn(category);
}

export function InsertFunctionDialog({ store, dialog }: FeatureDialogProps) {
  const editing = store.getState().edit !== null;
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<Category>(() => (CATEGORIES.includes(dialog.category as Category) ? (dialog.category as Category) : 'recent'));
  const listed = listedFunctions(category, search, store.editing.recentFunctions());
  const [chosen, setChosen] = useState<string | null>(null);
  const current = listed.find((entry) => entry.name === chosen) ?? listed[0];
  const leave = () => {
    store.closeDialog();
    if (editing) store.editing.focusEditor();
    else store.hooks.focusGrid?.();
  };
  const insert = (entry: FunctionEntry | undefined) => {
    if (!entry) return;
    store.closeDialog();
    store.editing.insertIntoFormula(entry.name, true);
  };
  return (
    <Dialog open title={translate('norva.fn.title')} onClose={leave} testId="insert-function" wide>
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          insert(current);
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.fn.search')}
          <input className={fieldClass} placeholder={translate('norva.fn.searchHint')} value={search} onChange={(event) => setSearch(event.target.value)} />
        </label>
        <label className="flex items-center gap-2">
          {translate('norva.fn.category')}
          <select className={fieldClass} value={category} onChange={(event) => setCategory(event.target.value as Category)}>
            {CATEGORIES.map((id) => (
              <option key={id} value={id}>
                {translate(`norva.fn.cat.${id}`)}
              </option>
            ))}
          </select>
        </label>
        <span id="fn-list">{translate('norva.fn.list')}</span>
        <div role="listbox" aria-labelledby="fn-list" className="h-40 overflow-auto border border-ui-border">
          {listed.length === 0 && <p className="p-2 text-ui-muted">{translate('norva.fn.none')}</p>}
          {listed.map((entry) => (
            <div
              key={entry.name}
              role="option"
              aria-selected={entry === current}
              className={`cursor-default px-2 ${entry === current ? 'bg-accent/20' : 'hover:bg-ui-hover'}`}
              onClick={() => setChosen(entry.name)}
              onDoubleClick={() => insert(entry)}
            >
              {entry.name}
            </div>
          ))}
        </div>
        {current && (
          <div data-testid="function-help">
            <p className="font-mono">{current.signature}</p>
            <p className="text-ui-muted">{current.description}</p>
            <ul data-testid="function-args" aria-label={current.name} className="ml-4 list-disc font-mono text-xs">
              {signatureArguments(current.signature).map((argument, at) => (
                <li key={at}>{argument}</li>
              ))}
            </ul>
          </div>
        )}
        <OkCancel onCancel={leave} okDisabled={!current} />
      </form>
    </Dialog>
  );
}

const MODES = ['automatic', 'automaticNoTables', 'manual'] as const;

export function FormulaOptionsDialog({ store, close }: FeatureDialogProps) {
  const options = store.getState().info?.calc.options ?? { mode: 'automatic', fullCalcOnLoad: false, r1c1: false };
  const [mode, setMode] = useState(options.mode);
  const [r1c1, setR1c1] = useState(options.r1c1);
  const [settings, setSettings] = useState(() => store.audit.settings);
  const toggleRule = (rule: ErrorRule, on: boolean) =>
    setSettings({ ...settings, rules: ERROR_RULES.filter((r) => (r === rule ? on : settings.rules.includes(r))) });
  const submit = async () => {
    store.audit.setSettings(settings);
    if (mode === options.mode && r1c1 === options.r1c1) return close();
    if (await store.applyChecked({ type: 'setCalcOptions', options: { ...options, mode, r1c1 } })) close();
  };
  return (
    <Dialog open title={translate('norva.calcOpt.dialogTitle')} onClose={close} testId="formula-options">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <fieldset className="flex flex-col gap-1 border border-ui-border px-2 py-1">
          <legend>{translate('norva.calcOpt.calculation')}</legend>
          {MODES.map((id) => (
            <label key={id} className="flex items-center gap-2">
              <input type="radio" name="calc-mode" checked={mode === id} onChange={() => setMode(id)} />
              {translate(`norva.calcOpt.mode.${id}`)}
            </label>
          ))}
        </fieldset>
        <fieldset className="flex flex-col gap-1 border border-ui-border px-2 py-1">
          <legend>{translate('norva.calcOpt.working')}</legend>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={r1c1} onChange={(event) => setR1c1(event.target.checked)} />
            {translate('norva.calcOpt.r1c1')}
          </label>
        </fieldset>
        <fieldset className="flex flex-col gap-1 border border-ui-border px-2 py-1">
          <legend>{translate('norva.calcOpt.errorGroup')}</legend>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={settings.background} onChange={(event) => setSettings({ ...settings, background: event.target.checked })} />
            {translate('norva.calcOpt.errorChecking')}
          </label>
          <span className={settings.background ? '' : 'text-ui-muted'}>{translate('norva.calcOpt.rules')}</span>
          {ERROR_RULES.map((rule) => (
            <label key={rule} className="ml-4 flex items-center gap-2">
              <input type="checkbox" disabled={!settings.background} checked={settings.rules.includes(rule)} onChange={(event) => toggleRule(rule, event.target.checked)} />
              {translate(`norva.err.rule.${rule}`)}
            </label>
          ))}
        </fieldset>
        <OkCancel onCancel={close} />
      </form>
    </Dialog>
  );
}
