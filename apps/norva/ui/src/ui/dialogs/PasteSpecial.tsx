// The Paste Special dialog: which parts of the copied block to paste, an arithmetic operation with
// what is there, skipping blanks, transposing, or pasting links to the copied cells.
import { useState } from 'react';
import { translate } from '../../i18n/i18n';
import { buttonClass, Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

export const PASTE_PARTS = [
  'all',
  'formulas',
  'values',
  'formats',
  'comments',
  'validation',
  'allExceptBorders',
  'columnWidths',
  'formulasAndNumberFormats',
  'valuesAndNumberFormats',
] as const;
export const PASTE_OPERATIONS = ['none', 'add', 'subtract', 'multiply', 'divide'] as const;

/** The parts an arithmetic operation can combine with: the ones that paste values or formulas. */
const OPERATION_PARTS = new Set<string>(['all', 'formulas', 'values', 'allExceptBorders', 'formulasAndNumberFormats', 'valuesAndNumberFormats']);

export function operationAllowed(parts: string): boolean {
  return OPERATION_PARTS.has(parts);
}

export function PasteSpecialDialog({ store, close }: FeatureDialogProps) {
  const [parts, setParts] = useState<string>('all');
  const [operation, setOperation] = useState<string>('none');
  const [skipBlanks, setSkipBlanks] = useState(false);
  const [transpose, setTranspose] = useState(false);
  const allowed = operationAllowed(parts);
  const paste = (options: Parameters<typeof store.pasteSpecial>[0]) => {
    close();
    void store.pasteSpecial(options);
  };
  return (
    <Dialog open title={translate('norva.ps.title')} onClose={close} testId="paste-special" wide>
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          paste({ parts, operation: allowed ? operation : 'none', skipBlanks, transpose });
        }}
      >
        <fieldset className="grid grid-cols-2 gap-x-4 gap-y-1">
          <legend className="mb-1 font-semibold">{translate('norva.ps.paste')}</legend>
          {PASTE_PARTS.map((part) => (
            <label key={part} className="flex items-center gap-2">
              <input type="radio" name="ps-parts" value={part} checked={parts === part} onChange={() => setParts(part)} />
              {translate(`norva.ps.part.${part}`)}
            </label>
          ))}
        </fieldset>
        <fieldset className="grid grid-cols-2 gap-x-4 gap-y-1" disabled={!allowed}>
          <legend className="mb-1 font-semibold">{translate('norva.ps.operation')}</legend>
          {PASTE_OPERATIONS.map((op) => (
            <label key={op} className={`flex items-center gap-2${allowed ? '' : ' opacity-50'}`}>
              <input type="radio" name="ps-operation" value={op} checked={(allowed ? operation : 'none') === op} onChange={() => setOperation(op)} />
              {translate(`norva.ps.op.${op}`)}
            </label>
          ))}
        </fieldset>
        <div className="flex gap-6">
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={skipBlanks} onChange={(event) => setSkipBlanks(event.target.checked)} />
            {translate('norva.ps.skipBlanks')}
          </label>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={transpose} onChange={(event) => setTranspose(event.target.checked)} />
            {translate('norva.ps.transpose')}
          </label>
        </div>
        <div className="flex items-center justify-between">
          <button type="button" className={buttonClass} onClick={() => paste({ link: true })}>
            {translate('norva.ps.link')}
          </button>
          <OkCancel onCancel={close} />
        </div>
      </form>
    </Dialog>
  );
}
