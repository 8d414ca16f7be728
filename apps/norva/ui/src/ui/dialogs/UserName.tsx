// "Your name": asked before the first note, comment or reply when no user is set; the action that
// waited for the name runs once it is given and is dropped on cancel.
import { useState } from 'react';
import { translate } from '../../i18n/i18n';
import { initialsOf } from '../../store/annotations';
import { Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const MAX_INITIALS = 4;
const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';

export function UserNameDialog({ store, close }: FeatureDialogProps) {
  const [name, setName] = useState('');
  const [initials, setInitials] = useState('');
  const cancel = () => {
    close();
    void store.annotations.userNamed(null);
  };
  return (
    <Dialog open title={translate('norva.user.title')} onClose={cancel} testId="user-name">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!name.trim()) return;
          close();
          void store.annotations.userNamed(name, initials);
        }}
      >
        <p className="mb-3 text-sm text-ui-muted">{translate('norva.user.privacy')}</p>
        <label className="mb-2 flex flex-col gap-1">
          {translate('norva.user.name')}
          <input autoFocus autoComplete="off" className={fieldClass} value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        <label className="mb-4 flex flex-col gap-1">
          {translate('norva.user.initials')}
          <input autoComplete="off" className={fieldClass} maxLength={MAX_INITIALS} placeholder={name.trim() ? initialsOf(name) : ''} value={initials} onChange={(event) => setInitials(event.target.value.slice(0, MAX_INITIALS))} />
        </label>
        <OkCancel onCancel={cancel} okDisabled={!name.trim()} />
      </form>
    </Dialog>
  );
}
