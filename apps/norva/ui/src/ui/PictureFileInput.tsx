import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { ACCEPTED_TYPES } from '../store/pictures';

/** The file input behind Insert › Pictures: a chosen image is inserted at the active cell. */
export function PictureFileInput({ store }: { store: AppStore }) {
  return (
    <input
      type="file"
      hidden
      data-testid="picture-file"
      aria-label={translate('norva.pictures')}
      accept={ACCEPTED_TYPES.join(',')}
      onChange={(event) => {
        const input = event.currentTarget;
        const file = input.files?.[0];
        input.value = '';
        if (file) void store.pictures.insertFile(file);
      }}
    />
  );
}
