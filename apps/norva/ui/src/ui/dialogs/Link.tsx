// The Insert and Edit Hyperlink dialog: a web page, a place in the workbook or an e-mail address.
import { useEffect, useState } from 'react';
import { sheetPrefix } from '../../grid/geometry';
import { translate } from '../../i18n/i18n';
import { linkTargetAt, normaliseAddress, targetText } from '../../store/links';
import type { LinkTarget } from '../../store/annotations';
import { readNames } from '../../store/names';
import type { Rect } from '../../client/protocolRecords';
import { buttonClass, Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

export interface LinkForm {
  kind: 'web' | 'place' | 'email';
  text: string;
  tooltip: string;
  address: string;
  sheet: string;
  cell: string;
  name: string;
  email: string;
  subject: string;
}

/** A location "Sheet!B3" (the sheet quoted or not) as sheet and cell; null for anything else. */
function splitLocation(location: string): { sheet: string; cell: string } | null {
  const match = /^(?:'((?:[^']|'')+)'|([^'!]+))!(\$?[A-Za-z]{1,3}\$?\d+(?::\$?[A-Za-z]{1,3}\$?\d+)?)$/.exec(location);
  if (!match) return null;
  return { sheet: match[1] !== undefined ? match[1].replace(/''/g, "'") : match[2], cell: match[3].replace(/\$/g, '').toUpperCase() };
}

/** The form of an existing target, over the form's defaults. */
export function linkForm(target: LinkTarget | null, defaults: LinkForm): LinkForm {
  if (!target) return defaults;
  if (target.kind === 'url') return { ...defaults, kind: 'web', address: target.url };
  if (target.kind === 'email') return { ...defaults, kind: 'email', email: target.address, subject: target.subject ?? '' };
  const place = splitLocation(target.location);
  return place ? { ...defaults, kind: 'place', ...place } : { ...defaults, kind: 'place', name: target.location };
}

/** The cell reference of a place, "$" removed and upper-cased; null when it is not a cell or an area. */
function placeCell(text: string): string | null {
  const cell = text.replace(/\$/g, '').trim().toUpperCase();
  return /^[A-Z]{1,3}\d+(:[A-Z]{1,3}\d+)?$/.test(cell) ? cell : null;
}

/** The target of the form, or null while it is incomplete. */
export function formTarget(form: LinkForm): LinkTarget | null {
  if (form.kind === 'web') {
    const url = normaliseAddress(form.address);
    if (url === '') return null;
    return url.toLowerCase().startsWith('mailto:') ? { kind: 'email', address: url.slice(7) } : { kind: 'url', url };
  }
  if (form.kind === 'email') {
    const address = form.email.trim().replace(/^mailto:/i, '');
    return address === '' ? null : { kind: 'email', address, subject: form.subject.trim() || null };
  }
  if (form.name) return { kind: 'location', location: form.name };
  const cell = placeCell(form.cell);
  return cell ? { kind: 'location', location: `${sheetPrefix(form.sheet)}${cell}` } : null;
}

export function LinkDialog({ store, close }: FeatureDialogProps) {
  const state = store.getState();
  const sheetId = state.activeSheet;
  const { row, col } = store.activeAnchor();
  const sheets = state.info?.sheets ?? [];
  const sheetName = store.sheetInfo(sheetId)?.name ?? 'Sheet1';
  const shown = store.cellAt(row, col)?.display ?? '';
  const [form, setForm] = useState<LinkForm>({ kind: 'web', text: shown, tooltip: '', address: '', sheet: sheetName, cell: 'A1', name: '', email: '', subject: '' });
  const [editing, setEditing] = useState(false);
  const [range] = useState<Promise<Rect>>(() => store.selectionRange());
  useEffect(() => {
    let live = true;
    linkTargetAt(store, sheetId, row, col).then(
      (target) => {
        if (!live || !target) return;
        setEditing(true);
        setForm((old) => linkForm(target, old));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [store, sheetId, row, col]);
  const names = readNames(state.info?.names).filter((name) => !name.hidden && (name.sheet === undefined || name.sheet === sheetId));
  const target = formTarget(form);
  const change = (changes: Partial<LinkForm>) => setForm({ ...form, ...changes });
  const field = (key: keyof LinkForm, label: string, placeholder?: string) => (
    <label className="flex flex-col gap-1">
      {translate(label)}
      <input className={fieldClass} placeholder={placeholder} value={String(form[key])} onChange={(event) => change({ [key]: event.target.value })} />
    </label>
  );
  return (
    <Dialog open title={translate(editing ? 'norva.link.editTitle' : 'norva.link.insertTitle')} onClose={close} testId="link-dialog">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!target) return;
          const cellEmpty = !store.cellAt(row, col)?.input;
          const text = form.text.trim() !== '' ? form.text : cellEmpty ? targetText(target) : undefined;
          close();
          void range.then((rect) =>
            store.applyChecked({ type: 'setHyperlink', sheet: sheetId, ...rect, target, ...(form.tooltip.trim() ? { tooltip: form.tooltip.trim() } : {}), ...(text !== undefined ? { text } : {}) }),
          );
        }}
      >
        <fieldset className="flex gap-3">
          <legend>{translate('norva.link.linkTo')}</legend>
          {(['web', 'place', 'email'] as const).map((kind) => (
            <label key={kind} className="flex items-center gap-1">
              <input type="radio" name="link-kind" checked={form.kind === kind} onChange={() => change({ kind })} />
              {translate(`norva.link.kind${kind[0].toUpperCase()}${kind.slice(1)}`)}
            </label>
          ))}
        </fieldset>
        {field('text', 'norva.link.text')}
        {form.kind === 'web' && field('address', 'norva.link.address', 'https://')}
        {form.kind === 'place' && (
          <>
            {field('cell', 'norva.link.cellRef')}
            <label className="flex flex-col gap-1">
              {translate('norva.sheet')}
              <select className={fieldClass} value={form.sheet} onChange={(event) => change({ sheet: event.target.value })}>
                {sheets.map((sheet) => (
                  <option key={sheet.id} value={sheet.name}>
                    {sheet.name}
                  </option>
                ))}
              </select>
            </label>
            {names.length > 0 && (
              <label className="flex flex-col gap-1">
                {translate('norva.link.definedName')}
                <select className={fieldClass} value={form.name} onChange={(event) => change({ name: event.target.value })}>
                  <option value="">{translate('norva.link.noName')}</option>
                  {names.map((name) => (
                    <option key={`${name.sheet ?? ''}:${name.name}`} value={name.name}>
                      {name.name}
                    </option>
                  ))}
                </select>
              </label>
            )}
          </>
        )}
        {form.kind === 'email' && (
          <>
            {field('email', 'norva.link.email')}
            {field('subject', 'norva.link.subject')}
          </>
        )}
        {field('tooltip', 'norva.link.screenTip')}
        <div className="flex items-center justify-between">
          {editing ? (
            <button
              type="button"
              className={buttonClass}
              onClick={() => {
                close();
                void range.then((rect) => store.applyChecked({ type: 'removeHyperlink', sheet: sheetId, ...rect }));
              }}
            >
              {translate('norva.link.remove')}
            </button>
          ) : (
            <span />
          )}
          <OkCancel onCancel={close} okDisabled={!target} />
        </div>
      </form>
    </Dialog>
  );
}
