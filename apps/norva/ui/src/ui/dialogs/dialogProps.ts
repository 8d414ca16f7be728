import type { AppStore } from '../../store/appStore';
import type { Dialog } from '../../store/faces';

/** What the dialog host hands every feature dialog it shows. */
export interface FeatureDialogProps {
  store: AppStore;
  dialog: Dialog;
  /** Closes the dialog and gives the grid the keyboard. */
  close: () => void;
  /** Whether the host shows a dialog kind, so that a button opening it can stay disabled otherwise. */
  hosted: (kind: string) => boolean;
}
