// The Consolidate dialog and the outline's Settings dialog.
import { useState } from 'react';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import { addConsolidationRef, CONSOLIDATE_FUNCTIONS, consolidateCommand, DEFAULT_CONSOLIDATE, type ConsolidateState } from '../../store/consolidate';
import { buttonClass, Dialog, OkCancel } from '../kit';
import { RangeField, useRangePick } from './RangePick';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

/** The dialog's last choices per page store, so that it reopens with them. */
const remembered = new WeakMap<AppStore, ConsolidateState>();

export function ConsolidateDialog({ store, close }: FeatureDialogProps) {
  const pick = useRangePick(store);
  const [state, setState] = useState<ConsolidateState>(() => remembered.get(store) ?? DEFAULT_CONSOLIDATE);
  const [reference, setReference] = useState('');
  const [chosen, setChosen] = useState<number | null>(null);
  // The result goes to the cell that was active when the dialog opened, whatever a pick selects.
  const [at] = useState(() => store.activeAnchor());
  const sheets = store.getState().info?.sheets ?? [];
  const sheet = store.getState().activeSheet;
  const change = (next: ConsolidateState) => {
    remembered.set(store, next);
    setState(next);
  };
  if (pick.bar) return pick.bar;
  return (
    <Dialog open title={translate('norva.consolidate.title')} onClose={close} testId="consolidate">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          const command = consolidateCommand(state, sheets, sheet, at);
          close();
          if (command) void store.apply(command);
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.consolidate.function')}
          <select className={fieldClass} value={state.function} onChange={(event) => change({ ...state, function: event.target.value })}>
            {CONSOLIDATE_FUNCTIONS.map((fn) => (
              <option key={fn} value={fn}>
                {translate(`norva.consolidate.fn.${fn}`)}
              </option>
            ))}
          </select>
        </label>
        <div className="flex items-end gap-2">
          <RangeField pick={pick} className="flex flex-1 items-center gap-2" label={translate('norva.consolidate.reference')} value={reference} onChange={setReference} />
          <button type="button" className={buttonClass} onClick={() => change({ ...state, refs: addConsolidationRef(state.refs, reference, sheets, sheet) })}>
            {translate('norva.consolidate.add')}
          </button>
        </div>
        <p>{translate('norva.consolidate.all')}</p>
        <div role="listbox" aria-label={translate('norva.consolidate.all')} className="h-24 overflow-auto border border-ui-border">
          {state.refs.map((ref, index) => (
            <div
              key={ref}
              role="option"
              aria-selected={index === chosen}
              className={`px-2 ${index === chosen ? 'bg-accent/20' : 'hover:bg-ui-hover'}`}
              onClick={() => {
                setChosen(index);
                setReference(ref);
              }}
            >
              {ref}
            </div>
          ))}
        </div>
        <button
          type="button"
          className={`${buttonClass} self-end`}
          disabled={chosen === null}
          onClick={() => {
            change({ ...state, refs: state.refs.filter((_, index) => index !== chosen) });
            setChosen(null);
          }}
        >
          {translate('norva.consolidate.delete')}
        </button>
        <fieldset className="flex flex-col gap-1">
          <legend>{translate('norva.consolidate.labels')}</legend>
          {(['topRow', 'leftCol'] as const).map((key) => (
            <label key={key} className="flex items-center gap-2">
              <input type="checkbox" checked={state[key]} onChange={(event) => change({ ...state, [key]: event.target.checked })} />
              {translate(`norva.consolidate.${key}`)}
            </label>
          ))}
        </fieldset>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={state.links} onChange={(event) => change({ ...state, links: event.target.checked })} />
          {translate('norva.consolidate.links')}
        </label>
        <OkCancel onCancel={close} okDisabled={state.refs.length === 0} />
      </form>
    </Dialog>
  );
}

export function OutlineSettingsDialog({ store, close }: FeatureDialogProps) {
  const sheet = store.getState().activeSheet;
  const initial = { summaryBelow: true, summaryRight: true, ...((store.sheetInfo(sheet)?.outline ?? {}) as { summaryBelow?: boolean; summaryRight?: boolean }) };
  const [props, setProps] = useState(initial);
  const changed = props.summaryBelow !== initial.summaryBelow || props.summaryRight !== initial.summaryRight;
  const save = () => (changed ? store.applyChecked({ type: 'setOutlineProps', sheet, props }) : Promise.resolve(true));
  return (
    <Dialog open title={translate('norva.outline.settingsTitle')} onClose={close} testId="outline-settings">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void save();
        }}
      >
        <fieldset className="flex flex-col gap-1">
          <legend>{translate('norva.outline.direction')}</legend>
          {(['summaryBelow', 'summaryRight'] as const).map((key) => (
            <label key={key} className="flex items-center gap-2">
              <input type="checkbox" checked={props[key]} onChange={(event) => setProps({ ...props, [key]: event.target.checked })} />
              {translate(`norva.outline.${key}`)}
            </label>
          ))}
        </fieldset>
        <div className="flex justify-between">
          <button
            type="button"
            className={buttonClass}
            onClick={() => {
              close();
              void save().then(async (ok) => {
                if (!ok) return;
                const rect = await store.selectionRange();
                await autoOutline(store, rect);
              });
            }}
          >
            {translate('norva.outline.create')}
          </button>
          <OkCancel onCancel={close} />
        </div>
      </form>
    </Dialog>
  );
}

/** Builds the outline of a range from its formulas; a refusal about outlines shows the catalog's own text. */
export async function autoOutline(store: AppStore, rect: { r0: number; c0: number; r1: number; c1: number }): Promise<void> {
  try {
    store.applyEnvelope(await store.client.apply({ type: 'autoOutline', sheet: store.getState().activeSheet, ...rect }));
  } catch (error) {
    if (/outline/i.test(String((error as { message?: unknown }).message ?? ''))) store.pushError(new Error(translate('norva.outline.cannot')));
    else store.pushError(error);
  }
}
