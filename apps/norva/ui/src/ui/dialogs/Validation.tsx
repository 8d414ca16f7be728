// The Data Validation dialog: criteria, input message and error alert of the selection's rule.
import { useState } from 'react';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import type { Rect } from '../../client/protocolRecords';
import { ERROR_STYLES, VALIDATION_KINDS, VALIDATION_OPS, validationDialogState, validationFromDialog, type Validation, type ValidationDialogState } from '../../store/validationModel';
import { buttonClass, Dialog, OkCancel } from '../kit';
import { RangeField, useRangePick } from './RangePick';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const TITLE_MAX = 32;
const MESSAGE_MAX = 255;
const TABS = ['settings', 'input', 'error'] as const;
const ALLOW_LABELS: Record<string, string> = {
  any: 'norva.dv.allow.any',
  whole: 'norva.dv.allow.whole',
  decimal: 'norva.dv.allow.decimal',
  list: 'norva.dv.allow.list',
  date: 'norva.dv.allow.date',
  time: 'norva.dv.allow.time',
  textLength: 'norva.dv.allow.textLength',
  custom: 'norva.dv.allow.custom',
};

/** Sets the validation (on its own ranges), or, with null, removes the validation of the areas. */
export function setValidation(store: AppStore, validation: Validation | null, areas: Rect[]): Promise<boolean> {
  const sheet = store.getState().activeSheet;
  if (validation) return store.applyChecked({ type: 'setValidation', sheet, validation });
  return store.applyAll(areas.map((range) => ({ type: 'removeValidation', sheet, range })));
}

export function DataValidationDialog({ store, close }: FeatureDialogProps) {
  const pick = useRangePick(store);
  const [state, setState] = useState<ValidationDialogState>(() => {
    const { row, col } = store.activeAnchor();
    return validationDialogState(store.validationAt(store.getState().activeSheet, row, col) as Partial<Validation> | undefined);
  });
  // The cells the rule is for: the selection when the dialog opened, whatever a pick selects later.
  const [ranges] = useState(() => store.selectionAreas());
  const [tab, setTab] = useState<(typeof TABS)[number]>('settings');
  const [error, setError] = useState<string | null>(null);
  const change = (changes: Partial<ValidationDialogState>) => {
    setState((old) => ({ ...old, ...changes }));
    setError(null);
  };
  const compared = !['any', 'list', 'custom'].includes(state.allow);
  const two = state.op === 'between' || state.op === 'notBetween';
  const text = (key: keyof ValidationDialogState, label: string, max?: number, multiline = false) => (
    <label className="flex flex-col gap-1">
      {translate(label)}
      {multiline ? (
        <textarea className={`${fieldClass} h-20`} maxLength={max} value={String(state[key])} onChange={(event) => change({ [key]: event.target.value })} />
      ) : (
        <input className={fieldClass} maxLength={max} value={String(state[key])} onChange={(event) => change({ [key]: event.target.value })} />
      )}
    </label>
  );
  const check = (key: keyof ValidationDialogState, label: string, disabled = false) => (
    <label className="flex items-center gap-2">
      <input type="checkbox" disabled={disabled} checked={!!state[key]} onChange={(event) => change({ [key]: event.target.checked })} />
      {translate(label)}
    </label>
  );
  if (pick.bar) return pick.bar;
  return (
    <Dialog open title={translate('norva.dv.title')} onClose={close} testId="data-validation">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void ranges.then((areas) => {
            const built = validationFromDialog(state, areas);
            if ('error' in built) {
              setTab('settings');
              setError(built.error);
              return;
            }
            close();
            void setValidation(store, built.validation, areas);
          });
        }}
      >
        <div role="tablist" className="flex gap-1 border-b border-ui-border">
          {TABS.map((id) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={`px-2 py-1 ${tab === id ? 'border-b-2 border-accent font-semibold' : ''}`} onClick={() => setTab(id)}>
              {translate(`norva.dv.tab.${id}`)}
            </button>
          ))}
        </div>
        {error && (
          <p role="alert" className="text-red-600">
            {translate(error)}
          </p>
        )}
        {tab === 'settings' && (
          <div role="tabpanel" className="flex flex-col gap-2">
            <p className="font-semibold">{translate('norva.dv.criteria')}</p>
            <label className="flex items-center gap-2">
              {translate('norva.dv.allow')}
              <select className={`${fieldClass} flex-1`} value={state.allow} onChange={(event) => change({ allow: event.target.value })}>
                {VALIDATION_KINDS.map((kind) => (
                  <option key={kind} value={kind}>
                    {translate(ALLOW_LABELS[kind])}
                  </option>
                ))}
              </select>
            </label>
            {check('allowBlank', 'norva.dv.ignoreBlank', state.allow === 'any')}
            {state.allow === 'list' && check('showDropdown', 'norva.dv.dropdown')}
            {compared && (
              <>
                <label className="flex items-center gap-2">
                  {translate('norva.dv.data')}
                  <select className={`${fieldClass} flex-1`} value={state.op} onChange={(event) => change({ op: event.target.value })}>
                    {VALIDATION_OPS.map((op) => (
                      <option key={op} value={op}>
                        {translate(`norva.op.${op}`)}
                      </option>
                    ))}
                  </select>
                </label>
                {text('f1', two ? 'norva.dv.minimum' : 'norva.dv.value')}
                {two && text('f2', 'norva.dv.maximum')}
              </>
            )}
            {state.allow === 'list' && (
              <>
                <RangeField pick={pick} label={translate('norva.dv.source')} placeholder={translate('norva.dv.sourceHint')} value={state.source} onChange={(source) => change({ source })} />
              </>
            )}
            {state.allow === 'custom' && <RangeField pick={pick} label={translate('norva.dv.formula')} value={state.formula} onChange={(formula) => change({ formula })} />}
          </div>
        )}
        {tab === 'input' && (
          <div role="tabpanel" className="flex flex-col gap-2">
            {check('showInput', 'norva.dv.showInput')}
            {text('inputTitle', 'norva.dv.inputTitle', TITLE_MAX)}
            {text('inputMessage', 'norva.dv.inputMessage', MESSAGE_MAX, true)}
          </div>
        )}
        {tab === 'error' && (
          <div role="tabpanel" className="flex flex-col gap-2">
            {check('showError', 'norva.dv.showError')}
            <label className="flex items-center gap-2">
              {translate('norva.dv.style')}
              <select className={`${fieldClass} flex-1`} value={state.errorStyle} onChange={(event) => change({ errorStyle: event.target.value })}>
                {ERROR_STYLES.map((style) => (
                  <option key={style} value={style}>
                    {translate(`norva.dv.style.${style}`)}
                  </option>
                ))}
              </select>
            </label>
            {text('errorTitle', 'norva.dv.errorTitle', TITLE_MAX)}
            {text('errorMessage', 'norva.dv.errorMessage', MESSAGE_MAX, true)}
          </div>
        )}
        <div className="flex items-center justify-between">
          <button
            type="button"
            className={buttonClass}
            onClick={() => {
              close();
              void ranges.then((areas) => setValidation(store, null, areas));
            }}
          >
            {translate('norva.dv.clearAll')}
          </button>
          <OkCancel onCancel={close} />
        </div>
      </form>
    </Dialog>
  );
}
