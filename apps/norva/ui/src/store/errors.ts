import { NorvaApiError } from '../client/documentClient';
import { translate } from '../i18n/i18n';

const CODE_KEYS: Record<string, string> = {
  pivot_cell: 'norva.pivot.cantChange',
  shift_merged: 'norva.shiftMerged',
  shift_table: 'norva.shiftTable',
  spill_part: 'norva.spillPart',
  sheet_protected: 'norva.protect.refused',
  workbook_protected: 'norva.protect.bookRefused',
  wrong_password: 'norva.protect.wrongPassword',
};

export function errorMessage(error: unknown): string {
  if (error instanceof NorvaApiError) {
    const key = CODE_KEYS[error.code];
    return key ? translate(key) : `${error.code}: ${error.message}`;
  }
  if (error instanceof Error) return error.message;
  return String(error);
}
