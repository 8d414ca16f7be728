// The confirmation before a link opens a file of this computer: the path is shown first, since a
// file link in a workbook can name a program.
import { translate } from '../../i18n/i18n';
import { openInNewContext } from '../../store/links';
import { Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

export function LinkOpenDialog({ dialog, close }: FeatureDialogProps) {
  const path = String(dialog.path ?? '');
  return (
    <Dialog open title={translate('norva.link.open')} onClose={close} testId="link-open">
      <p className="mb-4 break-all">{translate('norva.link.openFile', { path })}</p>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          close();
          openInNewContext(String(dialog.url));
        }}
      >
        <OkCancel onCancel={close} />
      </form>
    </Dialog>
  );
}
