// The Error Checking dialog, stepping through the flagged cells, and the Evaluate Formula dialog.
import { useEffect, useRef } from 'react';
import { absoluteRangeText } from '../../formula/tokenizer';
import { columnLetters, sheetPrefix } from '../../grid/geometry';
import { translate } from '../../i18n/i18n';
import { describeIssue } from '../../store/audit';
import { buttonClass, Dialog, primaryClass } from '../kit';
import { issueEntries } from '../ErrorTag';
import { useObservable } from '../useStore';
import type { FeatureDialogProps } from './dialogProps';

/** The pause before the dialog moves on after an action or Ignore, so the change shows first. */
const STEP_AFTER_MS = 150;

export function ErrorCheckingDialog({ store, close }: FeatureDialogProps) {
  useObservable(store, (state) => state);
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (pending.current !== null) clearTimeout(pending.current);
  }, []);
  const sheet = store.getState().activeSheet;
  const { row, col } = store.activeAnchor();
  const issues = store.audit.issuesOn(sheet);
  const issue = store.audit.issueAt(sheet, row, col);
  const name = store.sheetInfo(sheet)?.name ?? '';
  const stepLater = () => {
    pending.current = setTimeout(() => {
      pending.current = null;
      store.audit.step(1);
    }, STEP_AFTER_MS);
  };
  const entries = issue
    ? issueEntries(store, issue, () => undefined).map((entry) => {
        if (entry.separator) return entry;
        if (entry.id === 'err-edit') return { ...entry, onSelect: () => (close(), entry.onSelect()) };
        // Showing the steps opens Evaluate Formula in this dialog's place.
        if (entry.id === 'err-action' && describeIssue(issue).action === 'showSteps') return entry;
        return { ...entry, onSelect: () => (entry.onSelect(), stepLater()) };
      })
    : [];
  const described = issue ? describeIssue(issue) : null;
  return (
    <Dialog open title={translate('norva.err.dialogTitle')} onClose={close} testId="error-checking">
      <div className="flex w-[30rem] max-w-full gap-4">
        <div className="flex flex-1 flex-col gap-2">
          {issue && described ? (
            <>
              <p className="font-semibold">{translate('norva.err.inCell', { cell: `${sheetPrefix(name)}${columnLetters(col)}${row + 1}` })}</p>
              <p className="break-all font-mono text-xs">{store.activeCell()?.input ?? ''}</p>
              <p className="font-semibold">{described.title}</p>
              <p>{described.text}</p>
            </>
          ) : (
            <p>{translate(issues.length ? 'norva.err.pick' : 'norva.err.complete')}</p>
          )}
        </div>
        <div className="flex w-48 flex-col gap-1">
          {entries.map((entry) =>
            entry.separator ? null : (
              <button key={entry.id} type="button" className={buttonClass} onClick={entry.onSelect}>
                {entry.label}
              </button>
            ),
          )}
          <button type="button" className={buttonClass} onClick={() => store.openDialog({ kind: 'formulaOptions' })}>
            {translate('norva.err.options')}
          </button>
          <div className="mt-2 flex gap-1">
            <button type="button" className={`${buttonClass} flex-1`} disabled={issues.length === 0} onClick={() => store.audit.step(-1)}>
              {translate('norva.err.previous')}
            </button>
            <button type="button" className={`${buttonClass} flex-1`} disabled={issues.length === 0} onClick={() => store.audit.step(1)}>
              {translate('norva.err.next')}
            </button>
          </div>
        </div>
      </div>
    </Dialog>
  );
}

export function EvaluateFormulaDialog({ store, close }: FeatureDialogProps) {
  useObservable(store, (state) => state);
  const frames = store.audit.frames;
  // Without an evaluation the dialog shows the active cell as one without a formula.
  const frame = frames[frames.length - 1] ?? { sheet: store.getState().activeSheet, ...store.activeAnchor(), evaluation: { formula: '', result: '', steps: [] }, index: 0 };
  const { evaluation, index } = frame;
  const sheetName = store.sheetInfo(frame.sheet)?.name ?? '';
  const hasFormula = evaluation.formula !== '';
  const step = hasFormula ? evaluation.steps[index] : undefined;
  const done = !step;
  return (
    <Dialog open wide title={translate('norva.eval.title')} onClose={close} testId="evaluate-formula">
      <div className="flex flex-col gap-2">
        <p>
          {translate('norva.eval.reference')} <span data-testid="eval-reference">{absoluteRangeText({ r0: frame.row, c0: frame.col, r1: frame.row, c1: frame.col, sheet: sheetName })}</span>
        </p>
        <p>{translate('norva.eval.evaluation')}</p>
        <div data-testid="eval-text" className="min-h-16 whitespace-pre-wrap break-all border border-ui-border p-2 font-mono text-sm">
          {step ? (
            <>
              {step.text.slice(0, step.start)}
              <u data-testid="eval-part">{step.text.slice(step.start, step.end)}</u>
              {step.text.slice(step.end)}
            </>
          ) : (
            evaluation.result
          )}
        </div>
        <p className="text-xs text-ui-muted">{translate(done && hasFormula ? 'norva.eval.doneHint' : 'norva.eval.hint')}</p>
        <div className="flex justify-end gap-2">
          <button type="button" className={primaryClass} disabled={!hasFormula} onClick={() => store.audit.evalNext()}>
            {translate(done && hasFormula ? 'norva.eval.restart' : 'norva.eval.evaluate')}
          </button>
          <button type="button" className={buttonClass} disabled={!step?.stepIn} onClick={() => void store.audit.stepIn()}>
            {translate('norva.eval.stepIn')}
          </button>
          <button type="button" className={buttonClass} disabled={frames.length < 2} onClick={() => store.audit.stepOut()}>
            {translate('norva.eval.stepOut')}
          </button>
          <button type="button" className={buttonClass} onClick={close}>
            {translate('common.close')}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
