// The confirmation before a link opens a file of this computer: the path is shown first, since a
// file link in a workbook can name a program.
import { translate } from '../../i18n/i18n';
import { openInNewContext } from '../../store/links';
import { buttonClass, Dialog, primaryClass } from '../kit';
import type { FeatureDialogProps } from './registry';

export function LinkOpenDialog({ dialog, close }: FeatureDialogProps) {
  const path = String(dialog.path ?? '');
  return (
    <Dialog open title={translate('norva.link.open')} onClose={close} testId="link-open">
      <p className="mb-4 break-all">{translate('norva.link.openFile', { path })}</p>
      <div className="flex justify-end gap-2">
        <button
          type="button"
          className={primaryClass}
          onClick={() => {
            close();
            openInNewContext(String(dialog.url));
          }}
        >
          {translate('common.ok')}
        </button>
        <button type="button" className={buttonClass} onClick={close}>
          {translate('common.cancel')}
        </button>
      </div>
    </Dialog>
  );
}
