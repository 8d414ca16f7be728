import type { Actions } from '../keys/shortcuts';
import type { AppStore } from '../store/appStore';
import type { CellStyle } from '../client/protocolRecords';

/** What every ribbon tab, fixed or contextual, is built from. */
export interface RibbonContext {
  store: AppStore;
  actions: Actions;
  style: CellStyle;
  /** The active cell's displayed text, for the decimal step. */
  display: string;
  /** The selection holds a merged area. */
  hasMerge: boolean;
  language: string;
  formulaBar: boolean;
  setFormulaBar: (shown: boolean) => void;
  focusGrid: () => void;
}
