// Create Sparklines: the data range (the selection at first) and where the sparklines go.
import { useState } from 'react';
import { plainRangeText } from '../../formula/tokenizer';
import { selectionRect } from '../../grid/selection';
import { translate } from '../../i18n/i18n';
import { Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './registry';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
type Kind = 'line' | 'column' | 'winLoss';

export function CreateSparklinesDialog({ store, dialog, close }: FeatureDialogProps) {
  const kind = (['line', 'column', 'winLoss'].includes(String(dialog.sparkKind)) ? dialog.sparkKind : 'line') as Kind;
  const [data, setData] = useState(() => plainRangeText(selectionRect(store.getState().selection)));
  const [location, setLocation] = useState('');
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    const problem = await store.sparklines.insert(kind, data, location);
    if (problem) setError(problem);
    else close();
  };
  return (
    <Dialog open title={translate('norva.spark.create')} onClose={close} testId="create-sparklines">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <p>{translate('norva.spark.chooseData')}</p>
        <label className="flex flex-col gap-1">
          {translate('norva.spark.dataRange')}
          <input className={fieldClass} value={data} onChange={(event) => setData(event.target.value)} />
        </label>
        <p>{translate('norva.spark.chooseLocation')}</p>
        <label className="flex flex-col gap-1">
          {translate('norva.spark.locationRange')}
          <input className={fieldClass} value={location} autoFocus onChange={(event) => setLocation(event.target.value)} />
        </label>
        {error && (
          <p role="alert" className="text-[var(--vl-error)]">
            {translate(error)}
          </p>
        )}
        <OkCancel onCancel={close} spaced />
      </form>
    </Dialog>
  );
}
