// "Report a problem": the draft form, screenshots, the diagnostics shown as sent, and the answer.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import { buttonClass, Dialog, primaryClass } from '../ui/kit';
import { bytesToBase64 } from '../platform/base64';
import type { Backend } from '../platform/backend';
import {
  DESCRIPTION_MAX,
  ISSUE_TRACKER,
  minutesLeft,
  outcomeMessage,
  RELAY_URL,
  ReportController,
  SCREENSHOT_BYTES_MAX,
  SCREENSHOTS_MAX,
  SCREENSHOTS_TOTAL_MAX,
  decodedSize,
  TITLE_MAX,
  validate,
  type Draft,
  type Field,
  type ReportKind,
  type Screenshot,
} from './report';

let pageController: ReportController | null = null;

/** The page's one report controller, watching the page's errors from its creation. */
export function pageReport(backend: Backend): ReportController {
  if (!pageController) {
    pageController = new ReportController({
      // A web build posts to its own site; the desktop program to the relay it was built with.
      url: backend.kind === 'desktop' ? RELAY_URL : '/api/report',
      ping: backend.kind === 'desktop' ? () => backend.ping() : null,
      fetch: (input, init) => fetch(input, init),
      now: () => Date.now(),
      online: () => navigator.onLine,
      userAgent: navigator.userAgent,
      platformText: navigator.platform,
      viewport: () => ({ width: window.innerWidth, height: window.innerHeight }),
    });
    pageController.watchErrors(window);
  }
  return pageController;
}

const KINDS: readonly ReportKind[] = ['bug', 'feature', 'question'];
const NAME_MAX = 100;

async function readScreenshot(file: File): Promise<Screenshot | string> {
  if (file.type !== 'image/png' && file.type !== 'image/jpeg') return translate('report.v.type', { name: file.name });
  if (file.size > SCREENSHOT_BYTES_MAX) return translate('report.v.size', { name: file.name, max: '2 MB' });
  return { name: [...file.name].slice(0, NAME_MAX).join(''), mime: file.type, dataBase64: bytesToBase64(new Uint8Array(await file.arrayBuffer())) };
}

/** The window as a PNG, else as a JPEG when the PNG is too large; null when nothing fits. */
async function captureWindow(): Promise<Screenshot | null> {
  const { toCanvas } = await import('html-to-image');
  const body = document.body;
  const canvas = await toCanvas(body, {
    pixelRatio: 1,
    width: window.innerWidth,
    height: window.innerHeight,
    skipFonts: true,
    imagePlaceholder: 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7',
    backgroundColor: getComputedStyle(body).backgroundColor || '#ffffff',
    filter: (node) => !(node instanceof HTMLElement && node.hasAttribute('data-report-exclude')),
  });
  const stamp = new Date().toISOString().replace(/[:T]/g, '-');
  for (const [mime, quality, extension] of [
    ['image/png', undefined, 'png'],
    ['image/jpeg', 0.85, 'jpg'],
    ['image/jpeg', 0.6, 'jpg'],
  ] as const) {
    const data = canvas.toDataURL(mime, quality).split(',')[1] ?? '';
    if (data && decodedSize(data) <= SCREENSHOT_BYTES_MAX) return { name: `window-${stamp}.${extension}`, mime, dataBase64: data };
  }
  return null;
}

/** The report dialog holding only a message and its Close button. */
function ReportNotice({ close, children }: { close: () => void; children: ReactNode }) {
  return (
    <div data-report-exclude="">
      <Dialog open title={translate('report.title')} onClose={close} testId="report-dialog">
        {children}
        <div className="mt-3 flex justify-end">
          <button type="button" className={buttonClass} onClick={close}>
            {translate('report.close')}
          </button>
        </div>
      </Dialog>
    </div>
  );
}

/** How often the wait note counts down while the dialog is open. */
export const WAIT_REFRESH_MS = 30_000;

export function ReportDialog({ controller }: { controller: ReportController }) {
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const [errors, setErrors] = useState<Partial<Record<Field, string>>>({});
  const [shotError, setShotError] = useState<string | null>(null);
  const [, refresh] = useState(0);
  const waiting = state.open && controller.waitMs() > 0;
  useEffect(() => {
    if (!waiting) return;
    const timer = setInterval(() => refresh((n) => n + 1), WAIT_REFRESH_MS);
    return () => clearInterval(timer);
  }, [waiting]);
  if (!state.open) return null;
  const { draft, phase } = state;
  const change = (changes: Partial<Draft>) => controller.setDraft({ ...draft, ...changes });
  const wait = controller.waitMs();
  const waitNote = wait > 0 && <p className="text-xs">{translate('report.wait', { minutes: minutesLeft(wait) })}</p>;
  const close = () => controller.close();
  const addShots = async (files: FileList | null) => {
    setShotError(null);
    let shots = [...draft.screenshots];
    for (const file of [...(files ?? [])]) {
      const read = await readScreenshot(file);
      if (typeof read === 'string') {
        setShotError(read);
        continue;
      }
      const total = shots.reduce((sum, shot) => sum + decodedSize(shot.dataBase64), 0) + decodedSize(read.dataBase64);
      if (shots.length >= SCREENSHOTS_MAX || total > SCREENSHOTS_TOTAL_MAX) break;
      shots = [...shots, read];
    }
    controller.setDraft({ ...controller.getState().draft, screenshots: shots });
  };
  const fieldError = (field: Field) =>
    errors[field] && (
      <p className="text-xs text-red-700" data-report-error={field}>
        {errors[field]}
      </p>
    );
  if (!controller.configured) {
    return (
      <ReportNotice close={close}>
        <p role="status">{translate('report.notSetUp')}</p>
      </ReportNotice>
    );
  }
  if (phase === 'done' && state.outcome?.kind === 'ok') {
    const outcome = state.outcome;
    return (
      <ReportNotice close={close}>
        <p role="status">{outcomeMessage(outcome, 0)}</p>
        <a href={outcome.url} target="_blank" rel="noreferrer noopener" className="text-accent underline">
          {translate('report.openIssue')}
        </a>
        {outcome.warnings.includes('screenshots not attached') && <p>{translate('report.warningScreenshots')}</p>}
        {waitNote}
      </ReportNotice>
    );
  }
  const full = draft.screenshots.length >= SCREENSHOTS_MAX;
  return (
    <div data-report-exclude="">
      <Dialog open wide title={translate('report.title')} onClose={close} testId="report-dialog">
        <form
          className="flex flex-col gap-2 text-sm"
          onSubmit={(event) => {
            event.preventDefault();
            const found = validate(draft);
            setErrors(found);
            if (Object.keys(found).length === 0) void controller.submit();
          }}
        >
          <fieldset className="flex gap-3">
            <legend className="sr-only">{translate('report.kind')}</legend>
            {KINDS.map((kind) => (
              <label key={kind} className="flex items-center gap-1">
                <input type="radio" name="vl-report-kind" checked={draft.kind === kind} onChange={() => change({ kind })} />
                {translate(`report.kind.${kind}`)}
              </label>
            ))}
          </fieldset>
          <label className="flex flex-col">
            <span>
              {translate('report.titleLabel')} <span className="text-ui-muted">{`${[...draft.title].length} / ${TITLE_MAX}`}</span>
            </span>
            <input className="rounded border border-ui-border px-1" value={draft.title} placeholder={translate('report.titlePlaceholder')} onChange={(e) => change({ title: e.target.value })} />
          </label>
          {fieldError('title')}
          <label className="flex flex-col">
            <span>
              {translate('report.description')} <span className="text-ui-muted">{`${[...draft.description].length} / ${DESCRIPTION_MAX}`}</span>
            </span>
            <textarea className="h-24 rounded border border-ui-border px-1" value={draft.description} placeholder={translate(`report.descriptionPlaceholder.${draft.kind}`)} onChange={(e) => change({ description: e.target.value })} />
          </label>
          {fieldError('description')}
          {draft.kind === 'bug' && (
            <label className="flex flex-col">
              {translate('report.steps')}
              <textarea className="h-16 rounded border border-ui-border px-1" value={draft.steps} placeholder={translate('report.stepsPlaceholder')} onChange={(e) => change({ steps: e.target.value })} />
            </label>
          )}
          {fieldError('steps')}
          <fieldset className="flex flex-col gap-1">
            <legend>{translate('report.screenshots')}</legend>
            <p className="text-xs text-ui-muted">{translate('report.captureNote')}</p>
            <div className="flex gap-2">
              <label className={`${buttonClass} ${full ? 'pointer-events-none opacity-50' : 'cursor-pointer'}`}>
                {translate('report.addScreenshot')}
                <input type="file" accept="image/png,image/jpeg" multiple className="sr-only" disabled={full} onChange={(e) => void addShots(e.target.files)} />
              </label>
              <button
                type="button"
                className={buttonClass}
                disabled={full}
                onClick={() =>
                  void captureWindow().then(
                    (shot) => (shot ? change({ screenshots: [...controller.getState().draft.screenshots, shot] }) : setShotError(translate('report.captureFailed'))),
                    () => setShotError(translate('report.captureFailed')),
                  )
                }
              >
                {translate('report.capture')}
              </button>
            </div>
            <ul className="flex flex-wrap gap-2">
              {draft.screenshots.map((shot, index) => (
                <li key={`${shot.name}-${index}`} className="flex items-center gap-1">
                  <img alt={shot.name} className="h-12 border border-ui-border" src={`data:${shot.mime};base64,${shot.dataBase64}`} />
                  <button type="button" className={buttonClass} aria-label={translate('report.removeScreenshot')} onClick={() => change({ screenshots: draft.screenshots.filter((_, i) => i !== index) })}>
                    {translate('report.remove')}
                  </button>
                </li>
              ))}
            </ul>
            {(shotError ?? errors.screenshots) && <p className="text-xs text-red-700">{shotError ?? errors.screenshots}</p>}
          </fieldset>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={draft.includeDiagnostics} onChange={(e) => change({ includeDiagnostics: e.target.checked })} />
            {translate('report.diagnostics')}
          </label>
          <p className="text-xs text-ui-muted">{translate('report.diagnosticsHint')}</p>
          {draft.includeDiagnostics && (
            <details>
              <summary>{translate('report.diagnosticsShow')}</summary>
              <pre className="max-h-32 overflow-auto text-xs">{JSON.stringify(state.diagnostics, null, 2)}</pre>
            </details>
          )}
          <p>{translate('report.public', { url: ISSUE_TRACKER })}</p>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={draft.understood} onChange={(e) => change({ understood: e.target.checked })} />
            {translate('report.understand')}
          </label>
          {fieldError('understood')}
          {waitNote}
          {state.outcome && state.outcome.kind !== 'ok' && (
            <p role="alert" className="text-red-700">
              {outcomeMessage(state.outcome, wait)}
            </p>
          )}
          {phase === 'sending' && <p role="status">{translate('report.sending')}</p>}
          <div className="flex justify-end gap-2">
            <button type="button" className={buttonClass} disabled={phase === 'sending'} onClick={close}>
              {translate('report.cancel')}
            </button>
            <button type="submit" className={primaryClass} disabled={phase === 'sending' || !draft.understood || wait > 0}>
              {translate('report.submit')}
            </button>
          </div>
        </form>
      </Dialog>
    </div>
  );
}
