// The sparkline dialogs: Create Sparklines (also editing a group's location and data), one
// sparkline's data, the hidden and empty cell settings, and the axis date range and custom values.
import { useState } from 'react';
import type { SparklineAxis } from '../../chart/sparkline';
import { plainRangeText } from '../../formula/tokenizer';
import { columnLetters } from '../../grid/geometry';
import { selectionRect } from '../../grid/selection';
import { translate } from '../../i18n/i18n';
import { groupRanges } from '../../store/sparklineGroups';
import type { Group } from '../../store/sparklines';
import { Dialog, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
type Kind = 'line' | 'column' | 'winLoss';

/** The group the dialog was opened for: the one at the selection. */
const activeGroup = (store: FeatureDialogProps['store']): Group | undefined => {
  const index = store.sparklines.active();
  return index === null ? undefined : store.sparklines.groups(store.getState().activeSheet)[index];
};

function ErrorLine({ error }: { error: string | null }) {
  return error ? (
    <p role="alert" className="text-[var(--vl-error)]">
      {translate(error)}
    </p>
  ) : null;
}

export function CreateSparklinesDialog({ store, dialog, close }: FeatureDialogProps) {
  const kind = (['line', 'column', 'winLoss'].includes(String(dialog.sparkKind)) ? dialog.sparkKind : 'line') as Kind;
  const groupIndex = typeof dialog.group === 'number' ? dialog.group : undefined;
  const [start] = useState(() => {
    const group = groupIndex !== undefined ? store.sparklines.groups(store.getState().activeSheet)[groupIndex] : undefined;
    return group ? groupRanges(group) : { data: plainRangeText(selectionRect(store.getState().selection)), location: '' };
  });
  const [data, setData] = useState(start.data);
  const [location, setLocation] = useState(start.location);
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    const problem = await store.sparklines.insert(kind, data, location, groupIndex);
    if (problem) setError(problem);
    else close();
  };
  return (
    <Dialog open title={translate(groupIndex !== undefined ? 'norva.spark.editGroup' : 'norva.spark.create')} onClose={close} testId="create-sparklines">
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
        <ErrorLine error={error} />
        <OkCancel onCancel={close} okDisabled={!data.trim() || !location.trim()} spaced />
      </form>
    </Dialog>
  );
}

/** Edit Single Sparkline's Data: the data of the sparkline at the active cell. */
export function SparklineSingleDialog({ store, close }: FeatureDialogProps) {
  const anchor = store.getState().selection.anchor;
  const hit = store.sparklines.at(store.getState().activeSheet, anchor.row, anchor.col);
  const cell = `${columnLetters(anchor.col)}${anchor.row + 1}`;
  const [data, setData] = useState(hit?.view.group.sparklines[hit.si].data ?? '');
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    const problem = await store.sparklines.editSingle(data);
    if (problem) setError(problem);
    else close();
  };
  return (
    <Dialog open title={translate('norva.spark.editSingle')} onClose={close} testId="sparkline-single">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.spark.singleData', { cell })}
          <input className={fieldClass} value={data} autoFocus onChange={(event) => setData(event.target.value)} />
        </label>
        <ErrorLine error={error} />
        <OkCancel onCancel={close} okDisabled={!hit || !data.trim()} spaced />
      </form>
    </Dialog>
  );
}

/** Hidden and empty cells of the touched groups: gaps are left out, as is hidden data when off. */
export function SparklineHiddenDialog({ store, close }: FeatureDialogProps) {
  const group = activeGroup(store);
  const line = (group?.kind ?? 'line') === 'line';
  const [empty, setEmpty] = useState<'gap' | 'zero' | 'span'>(group?.emptyCells ?? 'gap');
  const [hidden, setHidden] = useState(group?.displayHidden === true);
  return (
    <Dialog open title={translate('norva.chart.hiddenEmpty')} onClose={close} testId="sparkline-hidden">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.sparklines.format((g) => {
            const { emptyCells: _e, displayHidden: _h, ...rest } = g;
            return { ...rest, ...(empty !== 'gap' ? { emptyCells: empty } : {}), ...(hidden ? { displayHidden: true } : {}) } as Group;
          });
        }}
      >
        <fieldset className="flex flex-col gap-1">
          <legend>{translate('norva.spark.showEmptyAs')}</legend>
          {(['gap', 'zero', 'span'] as const).map((mode) => (
            <label key={mode} className="flex items-center gap-2">
              <input type="radio" name="spark-empty" checked={empty === mode} disabled={mode === 'span' && !line} onChange={() => setEmpty(mode)} />
              {translate(`norva.chart.blanks.${mode}`)}
            </label>
          ))}
        </fieldset>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={hidden} onChange={(event) => setHidden(event.target.checked)} />
          {translate('norva.chart.showHidden')}
        </label>
        <OkCancel onCancel={close} okDisabled={!group} spaced />
      </form>
    </Dialog>
  );
}

/** A custom axis value as typed, "," taken as the decimal point; null when it is not a number. */
export function axisValue(text: string): number | null {
  const trimmed = text.trim().replace(',', '.');
  if (!/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

/** The date range of the touched groups ("date"), or a custom vertical axis minimum or maximum. */
export function SparklineAxisDialog({ store, dialog, close }: FeatureDialogProps) {
  const which = dialog.axis === 'min' || dialog.axis === 'max' ? dialog.axis : 'date';
  const group = activeGroup(store);
  const own = which === 'min' ? group?.minAxis : which === 'max' ? group?.maxAxis : undefined;
  const [text, setText] = useState(() => (which === 'date' ? String(group?.dateRange ?? '') : own?.type === 'custom' ? String(own.value) : '0.0'));
  const title = which === 'date' ? 'norva.spark.dateRange' : which === 'min' ? 'norva.spark.customMin' : 'norva.spark.customMax';
  const submit = () => {
    if (which === 'date') {
      const range = text.trim().replace(/^=/, '');
      close();
      void store.sparklines.format((g) => {
        const { dateRange: _d, ...rest } = g;
        return (range ? { ...rest, dateRange: range } : rest) as Group;
      });
      return;
    }
    const value = axisValue(text);
    if (value === null) return;
    close();
    const axis: SparklineAxis = { type: 'custom', value };
    void store.sparklines.format(which === 'min' ? { minAxis: axis } : { maxAxis: axis });
  };
  return (
    <Dialog open title={translate(title)} onClose={close} testId="sparkline-axis">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <label className="flex flex-col gap-1">
          {translate(which === 'date' ? 'norva.spark.dateRangeLabel' : 'norva.spark.customValue')}
          <input className={fieldClass} value={text} autoFocus onChange={(event) => setText(event.target.value)} />
        </label>
        <OkCancel onCancel={close} okDisabled={!group} spaced />
      </form>
    </Dialog>
  );
}
