// The assistant's side pane, its ribbon group and status chip, and the spreadsheet's actions run
// from it.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import { useLanguage } from '../i18n/LocaleProvider';
import { bytesToBase64 } from '../platform/base64';
import type { AssistantHost } from '../platform/backend';
import type { AppStore } from '../store/appStore';
import type { RibbonGroup } from '../ui/Ribbon';
import { RibbonButton } from '../ui/ribbonKit';
import { buttonClass, primaryClass } from '../ui/kit';
import { Icon } from '../ui/icons';
import { DOCUMENT_LARGE, DOCUMENT_LIMIT, errorText, estimateTokens, type AssistantAction, type AssistantEngine, type AssistantTurn } from './engine';
import { anchorOf, APP_NAME, hasSelection, norvaActions, questionContext, selectedChartPicture, type RangeValue, type FormulaValue } from './norvaActions';
import { base64Bytes, PICTURE_TYPES, preparePicture } from './pictures';
import { AiError } from './providers';
import { conversationFileName, conversationMarkdown, type ChartAnswer } from './tools';
import { plainRangeText } from '../formula/tokenizer';

export const ASSISTANT_CHORD = 'Mod+Shift+A';

function useEngine(engine: AssistantEngine) {
  return useSyncExternalStore(engine.subscribe, engine.getState);
}

export function assistantGroup(engine: AssistantEngine, open: boolean): RibbonGroup {
  return {
    label: translate('ai.ribbon.group'),
    collapsePriority: -1,
    items: [<RibbonButton key="assistant" label={translate('ai.ribbon.button')} icon="sparkle" size="large" tooltip={translate('ai.ribbon.tip')} shortcut={ASSISTANT_CHORD} pressed={open} onClick={() => engine.togglePanel()} />],
  };
}

/** The status bar's chip while the assistant is on. */
export function AssistantChip({ engine }: { engine: AssistantEngine }) {
  const state = useEngine(engine);
  if (!state.settings.enabled) return null;
  const provider = engine.providerName();
  return (
    <button type="button" data-testid="ai-status" className="rounded px-1 hover:bg-ui-hover" title={translate('ai.status.tip', { provider })} onClick={() => engine.togglePanel()}>
      {translate(state.running ? 'ai.status.running' : 'ai.status.on', { provider })}
    </button>
  );
}

/** Mod+Shift+A toggles the pane before any other handler sees it. */
export function useAssistantChord(engine: AssistantEngine | null): void {
  useEffect(() => {
    if (!engine) return;
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.shiftKey && !event.altKey && event.code === 'KeyA') {
        event.preventDefault();
        event.stopPropagation();
        engine.togglePanel();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [engine]);
}

async function saveConversation(host: AssistantHost | null | undefined, name: string, text: string): Promise<boolean> {
  const bytes = new TextEncoder().encode(text);
  if (host?.exportFile) return (await host.exportFile({ suggestedName: name, bytesBase64: bytesToBase64(bytes), filterName: 'Markdown', extension: 'md' })) !== null;
  const url = URL.createObjectURL(new Blob([bytes], { type: 'text/markdown;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
  return true;
}

function Preview({ turn }: { turn: AssistantTurn }) {
  if (turn.action.id === 'formula') {
    const value = turn.value as FormulaValue;
    return (
      <div className="flex flex-col gap-1">
        <code data-testid="ai-formula" className="rounded bg-ui-hover px-1">
          {value.formula}
        </code>
        {value.explanation && <p>{value.explanation}</p>}
        {value.error && <p className="text-red-700">{value.error}</p>}
      </div>
    );
  }
  if (turn.action.id === 'transform') {
    const value = turn.value as RangeValue;
    const width = Math.max(...value.values.map((row) => row.length));
    return (
      <div className="flex flex-col gap-1">
        {value.explanation && <p>{value.explanation}</p>}
        <table className="text-xs">
          <tbody>
            {value.values.slice(0, 15).map((row, r) => (
              <tr key={r}>
                {row.slice(0, 10).map((cell, c) => (
                  <td key={c} className="border border-ui-border px-1">
                    {cell}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
        <p className="text-xs text-ui-muted">{translate('ai.norva.size', { rows: value.values.length, cols: width })}</p>
      </div>
    );
  }
  if (turn.action.id === 'chart') {
    const value = turn.value as ChartAnswer;
    const kind = translate(`norva.chart.t.${value.preset}`);
    return (
      <div data-testid="ai-chart" className="flex flex-col gap-1">
        <p className="font-semibold">{translate('ai.norva.chartOf', { kind: kind.startsWith('norva.') ? value.preset : kind, range: value.range })}</p>
        {value.title && <p>{value.title}</p>}
        {value.reason && <p className="text-xs text-ui-muted">{value.reason}</p>}
      </div>
    );
  }
  return null;
}

/** Decodes a picture file and prepares it for sending; a file that does not decode is refused. */
async function pictureFromFile(file: File) {
  if (!PICTURE_TYPES.includes(file.type)) throw new AiError('imageUnsupported', 'This picture cannot be read (its format is not supported here)');
  const bitmap = await createImageBitmap(file).catch(() => {
    throw new AiError('imageUnsupported', 'This picture cannot be read (its format is not supported here)');
  });
  try {
    return preparePicture(bitmap, bitmap.width, bitmap.height, file.name);
  } finally {
    bitmap.close();
  }
}

/** The attach buttons and the pictures waiting for the next question. */
function Attachments({ engine, store, running }: { engine: AssistantEngine; store: AppStore; running: boolean }) {
  const state = useEngine(engine);
  const chartId = useSyncExternalStore(store.subscribe, () => store.charts.selection?.id ?? -1);
  const [error, setError] = useState<string | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const vision = engine.acceptsPictures();
  const attach = (task: () => Promise<{ label: string; mediaType: string; data: string }>) => {
    setError(null);
    task().then(
      (picture) => engine.attach({ label: picture.label, mediaType: picture.mediaType, data: picture.data }),
      (failure: unknown) => setError(errorText(failure).text),
    );
  };
  const sources = [
    { id: 'file', label: translate('norva.picture.button'), reason: null as string | null, run: () => fileRef.current?.click() },
    { id: 'chart', label: translate('ai.norva.chart'), reason: chartId < 0 ? translate('ai.norva.noChart') : null, run: () => attach(async () => (await selectedChartPicture(store)).picture) },
  ];
  return (
    <div className="flex flex-col gap-1">
      <div role="group" aria-label={translate('ai.pane.attached')} className="flex flex-wrap gap-1">
        {sources.map((source) => {
          const reason = !vision ? translate('ai.pane.noVision') : source.reason;
          return (
            <button key={source.id} type="button" data-attach={source.id} className={buttonClass} disabled={running || reason !== null} title={reason ?? undefined} onClick={source.run}>
              <Icon name="picture" /> {source.label}
            </button>
          );
        })}
        <input
          ref={fileRef}
          type="file"
          hidden
          data-testid="ai-attach-file"
          accept={PICTURE_TYPES.join(',')}
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = '';
            if (file) attach(() => pictureFromFile(file));
          }}
        />
      </div>
      {error && (
        <p role="alert" className="text-xs text-red-700">
          {error}
        </p>
      )}
      {state.attachments.length > 0 && (
        <ul aria-label={translate('ai.pane.attached')} data-testid="ai-attachments" className="flex flex-col gap-1">
          {state.attachments.map((picture, index) => (
            <li key={`${index}-${picture.label}`} className="flex items-center gap-1 text-xs">
              <img alt="" className="h-8 w-8 object-contain" src={`data:${picture.mediaType};base64,${picture.data}`} />
              <span className="min-w-0 flex-1 truncate">{picture.label}</span>
              <span className="text-ui-muted">{`${Math.ceil(base64Bytes(picture.data) / 1024)} KB`}</span>
              <button type="button" className={buttonClass} onClick={() => engine.detach(index)}>
                {translate('ai.pane.detach')}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function TurnView({ turn, engine, store }: { turn: AssistantTurn; engine: AssistantEngine; store: AppStore }) {
  const [destination, setDestination] = useState('');
  const done = turn.status === 'done';
  const structured = done && turn.action.tool;
  return (
    <li data-testid="ai-turn" data-status={turn.status} className="flex flex-col gap-1 border-b border-ui-border py-2">
      <p className="font-semibold">{turn.prompt}</p>
      {turn.contextLabel && <p className="text-xs text-ui-muted">{`${translate('ai.pane.context')}: ${turn.contextLabel}`}</p>}
      {turn.thinking && (
        <details className="text-xs text-ui-muted">
          <summary>{translate('ai.pane.thinking')}</summary>
          <p className="whitespace-pre-wrap">{turn.thinking}</p>
        </details>
      )}
      {structured ? (
        <Preview turn={turn} />
      ) : (
        <p data-testid="ai-answer" className="whitespace-pre-wrap">
          {turn.status === 'streaming' && turn.action.tool ? translate('ai.pane.working') : turn.text || (turn.status === 'streaming' ? '…' : '')}
        </p>
      )}
      {turn.status === 'stopped' && <p className="text-xs italic">{translate('ai.pane.stopped')}</p>}
      {turn.error && (
        <div role="alert" className="text-red-700">
          {turn.error}
          {turn.errorDetail && (
            <details className="text-xs">
              <summary>{translate('ai.pane.errorDetails')}</summary>
              {turn.errorDetail}
            </details>
          )}
        </div>
      )}
      {turn.applied && <p className="text-xs text-green-700">{turn.applied}</p>}
      {done && turn.action.id === 'transform' && (
        <label className="flex items-center gap-1 text-xs">
          {translate('ai.norva.destination')}
          <input className="w-24 rounded border border-ui-border px-1" value={destination} onChange={(e) => setDestination(e.target.value)} />
          <button type="button" className={buttonClass} onClick={() => setDestination(plainRangeText(anchorOf(store).selection))}>
            {translate('ai.norva.useSelection')}
          </button>
        </label>
      )}
      {done && (
        <div className="flex flex-wrap gap-1">
          {turn.action.apply.map((step, index) => {
            const reason = step.disabled?.(turn.value as never) ?? null;
            return (
              <button
                key={step.label}
                type="button"
                className={index === 0 ? primaryClass : buttonClass}
                disabled={reason !== null}
                title={reason ?? undefined}
                onClick={() => void engine.apply(turn.id, index, turn.action.id === 'transform' ? { ...(turn.value as RangeValue), destination } : undefined)}
              >
                {step.label}
              </button>
            );
          })}
        </div>
      )}
      <p className="text-xs text-ui-muted">
        {[
          turn.document ? translate(`ai.pane.doc.${turn.document}`) : '',
          translate(turn.modelPinned ? 'ai.pane.turnModelPinned' : 'ai.pane.turnModel', { model: turn.model }),
          turn.usage.input || turn.usage.output ? translate('ai.pane.turnUsage', { input: turn.usage.input, output: turn.usage.output }) : '',
        ]
          .filter(Boolean)
          .join(' · ')}
      </p>
    </li>
  );
}

export function AssistantPane({ engine, store, host }: { engine: AssistantEngine; store: AppStore; host: AssistantHost | null | undefined }) {
  const state = useEngine(engine);
  // The actions carry their labels in the language they were made in, so a language switch makes them again.
  const language = useLanguage();
  const { actions, ask } = useMemo(() => norvaActions(store), [store, language]);
  const [pending, setPending] = useState<AssistantAction | null>(null);
  const [prompt, setPrompt] = useState('');
  const [note, setNote] = useState<string | null>(null);
  const [selected, setSelected] = useState(false);
  const [docSize, setDocSize] = useState(0);
  const promptRef = useRef<HTMLTextAreaElement>(null);
  const listRef = useRef<HTMLOListElement>(null);
  const revision = useSyncExternalStore(store.subscribe, () => store.getState().revision);
  const selection = useSyncExternalStore(store.subscribe, () => store.getState().selection);
  // Chart selection decides whether Explain this chart can run.
  useSyncExternalStore(store.subscribe, () => store.charts.selection?.id ?? -1);
  useEffect(() => engine.setActions([ask, ...actions]), [engine, ask, actions]);
  useEffect(() => {
    let live = true;
    void hasSelection(store).then((value) => live && setSelected(value));
    return () => {
      live = false;
    };
  }, [store, revision, selection]);
  useEffect(() => {
    if (!state.includeDocument) return;
    let live = true;
    void questionContext(store, true, anchorOf(store)).then((context) => live && setDocSize(context.document?.length ?? 0));
    return () => {
      live = false;
    };
  }, [store, revision, state.includeDocument]);
  useEffect(() => {
    listRef.current?.lastElementChild?.scrollIntoView?.({ block: 'nearest' });
  }, [state.turns]);
  if (!state.panelOpen) return null;
  const { settings } = state;
  const usable = settings.enabled && (state.hasKey === true || settings.provider === 'openai');
  const send = async (action: AssistantAction, text: string) => {
    if (action.input && text.trim() === '' && action.id !== 'ask') return;
    setPending(null);
    setPrompt('');
    setNote(null);
    const anchor = anchorOf(store);
    const context = await questionContext(store, state.includeDocument, anchor);
    await engine.run(action, text, context, anchor).catch(() => undefined);
  };
  const shell = (content: ReactNode) => (
    <aside
      aria-label={translate('ai.pane.title')}
      data-testid="ai-pane"
      className="flex w-80 shrink-0 flex-col border-l border-ui-border bg-ui-bg text-sm"
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !state.running) {
          event.stopPropagation();
          engine.closePanel();
        }
      }}
    >
      <header className="flex items-center gap-2 border-b border-ui-border px-2 py-1">
        <Icon name="sparkle" />
        <h2 className="flex-1 font-semibold">{translate('ai.pane.title')}</h2>
        <button type="button" className={buttonClass} onClick={() => store.openDialog({ kind: 'options', page: 'ai' })}>
          {translate('ai.pane.settings')}
        </button>
        <button type="button" aria-label={translate('common.close')} className={buttonClass} onClick={() => engine.closePanel()}>
          ×
        </button>
      </header>
      {content}
    </aside>
  );
  if (!usable) {
    return shell(
      <div className="flex flex-col gap-2 p-2">
        <p>{translate(!settings.enabled ? 'ai.pane.off' : state.hasKey === null ? 'ai.pane.loading' : 'ai.pane.noKey')}</p>
        <button type="button" className={buttonClass} onClick={() => store.openDialog({ kind: 'options', page: 'ai' })}>
          {translate('ai.pane.openSettings')}
        </button>
      </div>,
    );
  }
  const docNote = docSize > DOCUMENT_LIMIT ? 'ai.pane.docTooLarge' : docSize > DOCUMENT_LARGE ? 'ai.pane.docLarge' : 'ai.pane.docSize';
  const model = settings.models[settings.provider];
  const models = engine.modelsOf(settings.provider);
  const current = pending ?? ask;
  const provider = engine.providerName();
  const exportText = () => conversationMarkdown(state.turns, { app: APP_NAME, provider, now: new Date() });
  return shell(
    <>
      <div className="flex flex-col gap-1 border-b border-ui-border p-2">
        <p className="text-xs text-ui-muted">{translate('ai.notice', { provider })}</p>
        <label className="flex items-center gap-1">
          <input type="checkbox" checked={state.includeDocument} onChange={(e) => engine.setIncludeDocument(e.target.checked)} />
          {translate('ai.pane.includeDocument')}
        </label>
        {state.includeDocument && <p className={`text-xs ${docNote === 'ai.pane.docSize' ? 'text-ui-muted' : 'text-red-700'}`}>{translate(docNote, { size: `${Math.min(docSize, DOCUMENT_LIMIT)} / ~${estimateTokens(Math.min(docSize, DOCUMENT_LIMIT))}` })}</p>}
        <div role="group" aria-label={translate('ai.pane.actions')} className="flex flex-wrap gap-1">
          {actions.map((action) => {
            const reason = state.running ? '' : action.needsSelection && !selected ? translate('ai.pane.selectFirst') : (action.unavailable?.() ?? null);
            return (
              <button
                key={action.id}
                type="button"
                className={pending === action ? primaryClass : buttonClass}
                aria-pressed={pending === action}
                disabled={reason !== null}
                title={reason || undefined}
                onClick={() => {
                  if (!action.input) return void send(action, '');
                  setPending(pending === action ? null : action);
                  promptRef.current?.focus();
                }}
              >
                {action.label}
              </button>
            );
          })}
        </div>
        <Attachments engine={engine} store={store} running={state.running} />
      </div>
      <ol ref={listRef} className="min-h-0 flex-1 overflow-y-auto px-2">
        {state.turns.map((turn) => (
          <TurnView key={turn.id} turn={turn} engine={engine} store={store} />
        ))}
      </ol>
      <form
        className="flex flex-col gap-1 border-t border-ui-border p-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (state.running) engine.stop();
          else void send(current, prompt);
        }}
      >
        {pending && (
          <p className="flex items-center gap-1 text-xs">
            {pending.label}
            <button type="button" aria-label={translate('common.cancel')} onClick={() => setPending(null)}>
              ×
            </button>
          </p>
        )}
        <textarea
          ref={promptRef}
          aria-label={translate('ai.pane.prompt')}
          data-testid="ai-prompt"
          className="h-16 rounded border border-ui-border px-1"
          placeholder={pending?.placeholder ?? translate('ai.pane.promptPlaceholder')}
          value={prompt}
          onChange={(e) => setPrompt(e.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !event.shiftKey) {
              event.preventDefault();
              event.currentTarget.form?.requestSubmit();
            }
          }}
        />
        <div className="flex items-center gap-1">
          <select aria-label={translate('ai.pane.model')} className="min-w-0 flex-1 rounded border border-ui-border" value={model} onChange={(e) => void engine.saveSettings({ models: { ...settings.models, [settings.provider]: e.target.value } })}>
            {[...(models.some((m) => m.id === model) ? [] : [{ id: model, name: model }]), ...models].map((m) => (
              <option key={m.id} value={m.id}>
                {m.name}
              </option>
            ))}
          </select>
          <button type="submit" className={primaryClass} disabled={!state.running && current.input && current.id !== 'ask' && prompt.trim() === ''}>
            {translate(state.running ? 'ai.pane.stop' : 'ai.pane.send')}
          </button>
        </div>
        <p className="text-xs text-ui-muted">
          {translate('ai.pane.usage', { input: state.usage.input, output: state.usage.output })}
          {state.usage.cacheRead > 0 && ` (${translate('ai.pane.usageCached', { cached: state.usage.cacheRead })})`}
        </p>
        {state.turns.length > 0 && !state.running && (
          <div className="flex flex-wrap gap-1">
            <button type="button" className={buttonClass} onClick={() => engine.clearConversation()}>
              {translate('ai.pane.clear')}
            </button>
            <button
              type="button"
              className={buttonClass}
              onClick={() => {
                void saveConversation(host, conversationFileName(new Date()), exportText()).then((saved) => saved && setNote(translate('ai.pane.exportSaved')));
              }}
            >
              {translate('ai.pane.exportSave')}
            </button>
            <button
              type="button"
              className={buttonClass}
              onClick={() => {
                void navigator.clipboard?.writeText(exportText()).then(() => setNote(translate('ai.pane.exportCopied')));
              }}
            >
              {translate('ai.pane.exportCopy')}
            </button>
          </div>
        )}
        {note && (
          <p role="status" className="text-xs">
            {note}
          </p>
        )}
      </form>
    </>,
  );
}
