// Create Names from Selection, Apply Names and Paste Name.
import { useState } from 'react';
import { selectionRect } from '../../grid/selection';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import { defaultCreateEdges, formulaNames, readNames, type NameEdges } from '../../store/names';
import { buttonClass, Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const EDGES: [keyof NameEdges, string][] = [
  ['top', 'norva.names.topRow'],
  ['left', 'norva.names.leftCol'],
  ['bottom', 'norva.names.bottomRow'],
  ['right', 'norva.names.rightCol'],
];

/** The names a formula on the active sheet can use, in list order. */
export function pasteableNames(store: AppStore): string[] {
  const state = store.getState();
  return formulaNames(readNames(state.info?.names), state.activeSheet).map((name) => name.name);
}

export function CreateNamesDialog({ store, close }: FeatureDialogProps) {
  const [rect] = useState(() => selectionRect(store.getState().selection));
  const [edges, setEdges] = useState<NameEdges>(() => defaultCreateEdges((row, col) => store.cellAt(row, col), rect));
  const none = !Object.values(edges).some(Boolean);
  return (
    <Dialog open title={translate('norva.names.createTitle')} onClose={close} testId="create-names">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (none) return;
          void store.applyChecked({ type: 'createNamesFromSelection', sheet: store.getState().activeSheet, ...rect, edges }).then((ok) => ok && close());
        }}
      >
        <fieldset className="mb-4 flex flex-col gap-1">
          <legend className="mb-1">{translate('norva.names.createIn')}</legend>
          {EDGES.map(([edge, key]) => (
            <label key={edge} className="flex items-center gap-2">
              <input type="checkbox" checked={edges[edge]} onChange={(event) => setEdges({ ...edges, [edge]: event.target.checked })} />
              {translate(key)}
            </label>
          ))}
        </fieldset>
        <OkCancel onCancel={close} okDisabled={none} />
      </form>
    </Dialog>
  );
}

export function ApplyNamesDialog({ store, close }: FeatureDialogProps) {
  const names = pasteableNames(store);
  const [chosen, setChosen] = useState<string[]>([]);
  const [ignoreRelative, setIgnoreRelative] = useState(true);
  return (
    <Dialog open title={translate('norva.applyNames.title')} onClose={close} testId="apply-names">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (chosen.length === 0) return;
          const rect = selectionRect(store.getState().selection);
          void store.applyChecked({ type: 'applyNames', sheet: store.getState().activeSheet, ...rect, names: chosen, ignoreRelative }).then((ok) => ok && close());
        }}
      >
        <label className="mb-2 flex flex-col gap-1">
          {translate('norva.applyNames.names')}
          {names.length === 0 ? (
            <span className="text-ui-muted">{translate('norva.names.none')}</span>
          ) : (
            <select multiple className="h-40 border border-ui-border bg-ui-bg" value={chosen} onChange={(event) => setChosen(Array.from(event.target.selectedOptions, (option) => option.value))}>
              {names.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          )}
        </label>
        <label className="mb-4 flex items-center gap-2">
          <input type="checkbox" checked={ignoreRelative} onChange={(event) => setIgnoreRelative(event.target.checked)} />
          {translate('norva.applyNames.ignoreRelative')}
        </label>
        <OkCancel onCancel={close} okDisabled={chosen.length === 0} />
      </form>
    </Dialog>
  );
}

export function PasteNamesDialog({ store }: FeatureDialogProps) {
  const editing = store.getState().edit !== null;
  const names = pasteableNames(store);
  const [chosen, setChosen] = useState<string | null>(names[0] ?? null);
  const leave = () => {
    store.closeDialog();
    if (editing) store.editing.focusEditor();
    else store.hooks.focusGrid?.();
  };
  const paste = (name: string | null) => {
    if (!name) return;
    store.closeDialog();
    store.editing.insertIntoFormula(name);
  };
  const pasteList = () => {
    const { row, col } = store.activeAnchor();
    void store.applyChecked({ type: 'pasteNameList', sheet: store.getState().activeSheet, row, col }).then((ok) => ok && leave());
  };
  return (
    <Dialog open title={translate('norva.pasteNames.title')} onClose={leave} testId="paste-names">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          paste(chosen);
        }}
      >
        <span id="paste-name-list">{translate('norva.pasteNames.names')}</span>
        <div role="listbox" aria-labelledby="paste-name-list" className="mb-3 h-40 overflow-auto border border-ui-border">
          {names.length === 0 && <p className="p-2 text-ui-muted">{translate('norva.names.none')}</p>}
          {names.map((name) => (
            <div
              key={name}
              role="option"
              aria-selected={name === chosen}
              className={`cursor-default px-2 ${name === chosen ? 'bg-accent/20' : 'hover:bg-ui-hover'}`}
              onClick={() => setChosen(name)}
              onDoubleClick={() => paste(name)}
            >
              {name}
            </div>
          ))}
        </div>
        <div className="flex items-center gap-2">
          <button type="button" className={buttonClass} title={translate('norva.pasteNames.pasteList')} disabled={names.length === 0 || editing} onClick={pasteList}>
            {translate('norva.pasteNames.list')}
          </button>
          <span className="flex-1" />
          <OkCancel onCancel={leave} okDisabled={!chosen} />
        </div>
      </form>
    </Dialog>
  );
}
