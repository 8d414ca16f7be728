// Protecting sheets and the workbook: the options with an optional password, its confirmation,
// and the unprotect prompt that stays open on a wrong password.
import { useState, type ReactNode } from 'react';
import { NorvaApiError } from '../../client/documentClient';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import { ALLOW_OPTIONS, allowLabel, defaultProtectionOptions, newSalt, type ProtectionOptions } from '../../store/protection';
import type { CommandOf } from '../../client/protocol.generated';
import type { NorvaCommand } from '../../store/types';
import { Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

/** The password asked a second time; a match sends the command with the password and a fresh salt. */
function ConfirmPassword({ password, onBack, onConfirmed }: { password: string; onBack: () => void; onConfirmed: (salt: string) => void }) {
  const [again, setAgain] = useState('');
  const [mismatch, setMismatch] = useState(false);
  return (
    <Dialog open title={translate('norva.protect.confirmTitle')} onClose={onBack} testId="confirm-password">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (again === password) onConfirmed(newSalt());
          else setMismatch(true);
        }}
      >
        <PasswordField
          label={translate('norva.protect.reenter')}
          value={again}
          onChange={(text) => {
            setAgain(text);
            setMismatch(false);
          }}
        />
        <p className="text-ui-muted">{translate('norva.protect.caution')}</p>
        {mismatch && (
          <p role="alert" className="text-[var(--vl-error)]">
            {translate('norva.protect.mismatch')}
          </p>
        )}
        <OkCancel onCancel={onBack} />
      </form>
    </Dialog>
  );
}

/** A protect dialog's two steps: its own form, then the confirmation when a password was typed. */
function PasswordSteps(props: { title: string; testId: string; password: string; close: () => void; send: (salt: string | null) => void; okDisabled?: boolean; children: ReactNode }) {
  const [confirming, setConfirming] = useState(false);
  if (confirming) return <ConfirmPassword password={props.password} onBack={() => setConfirming(false)} onConfirmed={(salt) => props.send(salt)} />;
  return (
    <Dialog open title={props.title} onClose={props.close} testId={props.testId}>
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (props.okDisabled) return;
          if (props.password === '') props.send(null);
          else setConfirming(true);
        }}
      >
        {props.children}
        <OkCancel onCancel={props.close} okDisabled={props.okDisabled} spaced />
      </form>
    </Dialog>
  );
}

function withPassword(command: CommandOf<'protectSheet'> | CommandOf<'protectWorkbook'>, password: string, salt: string | null): NorvaCommand {
  return salt === null ? command : { ...command, password, salt };
}

/** A labelled password box: a new password unless `current` (the one protecting the item now). */
function PasswordField(props: { label: string; value: string; current?: boolean; onChange: (text: string) => void }) {
  return (
    <label className="flex flex-col gap-1">
      {props.label}
      <input
        type="password"
        autoComplete={props.current ? 'current-password' : 'new-password'}
        className={fieldClass}
        value={props.value}
        onChange={(event) => props.onChange(event.target.value)}
      />
    </label>
  );
}

export function ProtectSheetDialog({ store, dialog, close }: FeatureDialogProps) {
  const sheet = (dialog.sheet as number | undefined) ?? store.getState().activeSheet;
  const [options, setOptions] = useState<ProtectionOptions>(defaultProtectionOptions);
  const [password, setPassword] = useState('');
  const send = (salt: string | null) => {
    close();
    void store.apply(withPassword({ type: 'protectSheet', sheet, options }, password, salt));
  };
  return (
    <PasswordSteps title={translate('norva.protect.sheetTitle')} testId="protect-sheet" password={password} close={close} send={send}>
      <label className="flex items-center gap-2">
        <input type="checkbox" checked disabled />
        {translate('norva.protect.contents')}
      </label>
      <PasswordField label={translate('norva.protect.sheetPassword')} value={password} onChange={setPassword} />
      <fieldset className="flex max-h-48 flex-col gap-0.5 overflow-auto border border-ui-border px-2 py-1">
        <legend>{translate('norva.protect.allow')}</legend>
        {ALLOW_OPTIONS.map((option) => (
          <label key={option} className="flex items-center gap-2">
            <input type="checkbox" checked={!options[option]} onChange={(event) => setOptions({ ...options, [option]: !event.target.checked })} />
            {translate(allowLabel(option))}
          </label>
        ))}
      </fieldset>
    </PasswordSteps>
  );
}

export function ProtectWorkbookDialog({ store, close }: FeatureDialogProps) {
  const [structure, setStructure] = useState(true);
  const [windows, setWindows] = useState(false);
  const [password, setPassword] = useState('');
  const send = (salt: string | null) => {
    close();
    void store.apply(withPassword({ type: 'protectWorkbook', structure, windows }, password, salt));
  };
  return (
    <PasswordSteps title={translate('norva.protect.bookTitle')} testId="protect-workbook" password={password} close={close} send={send} okDisabled={!structure && !windows}>
      <fieldset className="flex flex-col gap-1 border border-ui-border px-2 py-1">
        <legend>{translate('norva.protect.bookFor')}</legend>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={structure} onChange={(event) => setStructure(event.target.checked)} />
          {translate('norva.protect.structure')}
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={windows} onChange={(event) => setWindows(event.target.checked)} />
          {translate('norva.protect.windows')}
        </label>
      </fieldset>
      <PasswordField label={translate('norva.protect.bookPassword')} value={password} onChange={setPassword} />
    </PasswordSteps>
  );
}

/** Sends an unprotect command straight to the document: a wrong password is the dialog's to show. */
async function unprotect(store: AppStore, command: NorvaCommand): Promise<'done' | 'wrong' | 'failed'> {
  try {
    store.applyEnvelope(await store.client.apply(command));
    return 'done';
  } catch (error) {
    if (error instanceof NorvaApiError && error.code === 'wrong_password') return 'wrong';
    store.pushError(error);
    return 'failed';
  }
}

export function UnprotectDialog({ store, dialog, close }: FeatureDialogProps) {
  const book = dialog.target === 'workbook';
  const [password, setPassword] = useState('');
  const [wrong, setWrong] = useState(false);
  const submit = async () => {
    const command: NorvaCommand = book ? { type: 'unprotectWorkbook', password } : { type: 'unprotectSheet', sheet: dialog.sheet as number, password };
    const outcome = await unprotect(store, command);
    if (outcome === 'wrong') setWrong(true);
    else close();
  };
  return (
    <Dialog open title={translate(book ? 'norva.protect.unprotectBook' : 'norva.protect.unprotectSheet')} onClose={close} testId="unprotect">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <PasswordField
          label={translate('norva.protect.password')}
          current
          value={password}
          onChange={(text) => {
            setPassword(text);
            setWrong(false);
          }}
        />
        {wrong && (
          <p role="alert" className="text-[var(--vl-error)]">
            {translate('norva.protect.wrongPassword')}
          </p>
        )}
        <OkCancel onCancel={close} />
      </form>
    </Dialog>
  );
}
