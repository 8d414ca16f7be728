// The dialogs that act on whole sheets: move or copy, tab colour, unhide, and the print titles of
// the active sheet.
import { useState } from 'react';
import { translate } from '../../i18n/i18n';
import { moveCopyPosition, moveOrCopy, setTabColor, unhideSheets } from '../../store/sheetOps';
import { readNames } from '../../store/names';
import { areaText, printTitlesValid, setPrintNames, titleTexts } from '../../print/printNames';
import type { Color } from '../../client/protocolRecords';
import { buttonClass, Dialog, OkCancel } from '../kit';
import { SwatchGrid } from '../ribbonKit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const END = 'end';

export function MoveCopyDialog({ store, dialog, close }: FeatureDialogProps) {
  const state = store.getState();
  const sheets = state.info?.sheets ?? [];
  const sheet = typeof dialog.sheet === 'number' ? dialog.sheet : state.activeSheet;
  const visible = sheets.filter((s) => !s.hidden);
  const after = visible[visible.findIndex((s) => s.id === sheet) + 1];
  const [before, setBefore] = useState<string>(after ? String(after.id) : END);
  const [copy, setCopy] = useState(false);
  return (
    <Dialog open title={translate('norva.moveCopy.title')} onClose={close} testId="move-copy">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void moveOrCopy(store, sheet, moveCopyPosition(sheets, before === END ? null : Number(before)), copy);
        }}
      >
        <p>{translate('norva.moveCopy.selected', { name: store.sheetInfo(sheet)?.name ?? '' })}</p>
        <label className="flex flex-col gap-1">
          {translate('norva.moveCopy.toBook')}
          <input className={fieldClass} disabled value={state.name ?? translate('doc.untitled')} />
        </label>
        <label className="flex flex-col gap-1">
          {translate('norva.moveCopy.before')}
          <select className={fieldClass} size={Math.min(8, visible.length + 1)} value={before} onChange={(event) => setBefore(event.target.value)}>
            {visible.map((s) => (
              <option key={s.id} value={String(s.id)}>
                {s.name}
              </option>
            ))}
            <option value={END}>{translate('norva.moveCopy.toEnd')}</option>
          </select>
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={copy} onChange={(event) => setCopy(event.target.checked)} />
          {translate('norva.moveCopy.copy')}
        </label>
        <OkCancel onCancel={close} spaced />
      </form>
    </Dialog>
  );
}

export function TabColorDialog({ store, dialog, close }: FeatureDialogProps) {
  const state = store.getState();
  const sheet = typeof dialog.sheet === 'number' ? dialog.sheet : state.activeSheet;
  const info = store.sheetInfo(sheet);
  const choose = (color: Color | null) => {
    close();
    void setTabColor(store, sheet, color);
  };
  return (
    <Dialog open title={translate('norva.tabColor.title')} onClose={close} testId="tab-color">
      <p className="mb-2 font-semibold">{info?.name}</p>
      <div role="group" aria-label={translate('norva.tabColor.colours')}>
        <SwatchGrid value={info?.tabColor} theme={state.info?.theme} themeLabel={(slot) => translate('norva.tabColor.themeSlot', { slot })} onSelect={choose} />
      </div>
      <div className="mt-3 flex justify-between gap-2">
        <button type="button" className={buttonClass} onClick={() => choose(null)}>
          {translate('norva.tabColor.none')}
        </button>
        <button type="button" className={buttonClass} onClick={close}>
          {translate('common.cancel')}
        </button>
      </div>
    </Dialog>
  );
}

export function UnhideSheetDialog({ store, close }: FeatureDialogProps) {
  const hidden = (store.getState().info?.sheets ?? []).filter((s) => s.hidden && !s.veryHidden);
  const [chosen, setChosen] = useState<string[]>(hidden.length ? [String(hidden[0].id)] : []);
  const unhide = (ids: string[]) => {
    close();
    void unhideSheets(store, ids.map(Number));
  };
  return (
    <Dialog open title={translate('norva.unhide')} onClose={close} testId="unhide-sheet">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (chosen.length) unhide(chosen);
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.unhide.label')}
          {/* A multiple list: Ctrl or Cmd toggles an entry, Shift takes a range. */}
          <select
            multiple
            className={fieldClass}
            size={Math.min(8, Math.max(2, hidden.length))}
            value={chosen}
            onChange={(event) => setChosen([...event.target.selectedOptions].map((option) => option.value))}
          >
            {hidden.map((s) => (
              <option key={s.id} value={String(s.id)} onDoubleClick={() => unhide([String(s.id)])}>
                {s.name}
              </option>
            ))}
          </select>
        </label>
        <OkCancel onCancel={close} okDisabled={chosen.length === 0} spaced />
      </form>
    </Dialog>
  );
}

export function PrintTitlesDialog({ store, close }: FeatureDialogProps) {
  const state = store.getState();
  const names = readNames(state.info?.names);
  const titles = titleTexts(names, state.activeSheet);
  const [area, setArea] = useState(() => areaText(names, state.activeSheet));
  const [rows, setRows] = useState(titles.rows);
  const [cols, setCols] = useState(titles.cols);
  const valid = printTitlesValid(area, rows, cols);
  const field = (label: string, value: string, set: (text: string) => void, placeholder?: string) => (
    <label className="flex flex-col gap-1">
      {translate(label)}
      <input className={fieldClass} value={value} placeholder={placeholder} aria-invalid={!valid} onChange={(event) => set(event.target.value)} />
    </label>
  );
  return (
    <Dialog open title={translate('norva.printTitles.title')} onClose={close} testId="print-titles">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!valid) return;
          close();
          void setPrintNames(store, area, rows, cols);
        }}
      >
        {field('norva.printTitles.area', area, setArea)}
        {field('norva.printTitles.rows', rows, setRows, '$1:$1')}
        {field('norva.printTitles.cols', cols, setCols, '$A:$A')}
        <OkCancel onCancel={close} okDisabled={!valid} spaced />
      </form>
    </Dialog>
  );
}
