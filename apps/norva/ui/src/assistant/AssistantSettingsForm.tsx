// The AI page of the Options dialog: a working copy of the assistant settings, the key, and the
// connection test.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { languageOf, languages } from '../i18n/catalog';
import { localizer, translate } from '../i18n/i18n';
import { buttonClass, primaryClass } from '../ui/kit';
import { EFFORTS, providerDisplay, type ProviderKind } from './providers';
import { MAX_TOKENS_LIMIT, normalizeSettings, validBase, withOverride, type ActionOverride, type AssistantEngine, type AssistantSettings } from './engine';

const OTHER = '\u0000other';

export function AssistantSettingsForm({ engine, onDone }: { engine: AssistantEngine; onDone: () => void }) {
  const state = useSyncExternalStore(engine.subscribe, engine.getState);
  const [draft, setDraft] = useState<AssistantSettings>(state.settings);
  const [key, setKey] = useState('');
  const [status, setStatus] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const known = (provider: ProviderKind, model: string) => engine.modelsOf(provider).some((m) => m.id === model);
  const [freeModel, setFreeModel] = useState(!known(state.settings.provider, state.settings.models[state.settings.provider]));
  useEffect(() => {
    void engine.loadKey();
  }, [engine]);
  const provider = draft.provider;
  const model = draft.models[provider];
  const base = draft.baseUrls[provider];
  const baseOk = validBase(base);
  const change = (changes: Partial<AssistantSettings>) => {
    setStatus(null);
    setDraft((old) => ({ ...old, ...changes }));
  };
  const keySaved = state.hasKey === true && provider === state.settings.provider;
  const flagged = (list: 'visionModels' | 'reasoningModels') => draft[list].includes(model);
  const toggleFlag = (list: 'visionModels' | 'reasoningModels', on: boolean) => change({ [list]: on ? [...draft[list], model] : draft[list].filter((id) => id !== model) });
  const reasoningOn = provider === 'anthropic' || flagged('reasoningModels');
  const display = providerDisplay(provider, base);
  const save = async () => {
    try {
      await engine.saveSettings(normalizeSettings(draft));
      if (key.trim() !== '') await engine.setKey(key);
      onDone();
    } catch (error) {
      setStatus({ ok: false, text: error instanceof Error ? error.message : String(error) });
    }
  };
  return (
    <form
      data-testid="ai-settings"
      className="flex flex-col gap-2 text-sm"
      onSubmit={(event) => {
        event.preventDefault();
        if (baseOk) void save();
      }}
    >
      <label className="flex items-center gap-2">
        <input type="checkbox" checked={draft.enabled} onChange={(e) => change({ enabled: e.target.checked })} />
        {translate('ai.settings.enable')}
      </label>
      <p className="text-xs text-ui-muted">{`${translate('ai.notice', { provider: display.name })} ${translate('ai.settings.noServer')}`}</p>
      <label className="flex flex-col">
        {translate('ai.settings.provider')}
        <select
          className="rounded border border-ui-border"
          value={provider}
          onChange={(e) => {
            const next = e.target.value as ProviderKind;
            setKey('');
            setFreeModel(!known(next, draft.models[next]));
            change({ provider: next });
          }}
        >
          <option value="anthropic">{translate('ai.settings.providerAnthropic')}</option>
          <option value="openai">{translate('ai.settings.providerOpenAi')}</option>
        </select>
      </label>
      <label className="flex flex-col">
        {translate('ai.settings.key')}
        <input
          type="password"
          autoComplete="off"
          spellCheck={false}
          className="rounded border border-ui-border px-1"
          placeholder={keySaved ? translate('ai.settings.keySaved') : provider === 'openai' ? translate('ai.settings.keyOptional') : ''}
          value={key}
          onChange={(e) => {
            setStatus(null);
            setKey(e.target.value);
          }}
        />
      </label>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className={buttonClass}
          disabled={!keySaved}
          onClick={() => void engine.forgetKey().then(() => setStatus({ ok: true, text: translate('ai.settings.keyForgotten') }))}
        >
          {translate('ai.settings.forgetKey')}
        </button>
        <span className="text-xs text-ui-muted">{translate(engine.keys.kind === 'browser' ? 'ai.settings.keyWeb' : 'ai.settings.keyDesktop')}</span>
      </div>
      <label className="flex flex-col">
        {translate(provider === 'anthropic' ? 'ai.settings.baseUrlAdvanced' : 'ai.settings.baseUrl')}
        <input
          aria-invalid={!baseOk}
          data-testid="ai-base-url"
          className={`rounded border px-1 ${baseOk ? 'border-ui-border' : 'border-red-600'}`}
          value={base}
          onChange={(e) => change({ baseUrls: { ...draft.baseUrls, [provider]: e.target.value } })}
        />
      </label>
      {provider === 'openai' && <p data-testid="ai-base-url-note" className="text-xs text-ui-muted">{translate('ai.settings.baseUrlNote')}</p>}
      <label className="flex flex-col">
        {translate('ai.settings.model')}
        <select
          data-testid="ai-model"
          className="rounded border border-ui-border"
          value={freeModel ? OTHER : model}
          onChange={(e) => {
            if (e.target.value === OTHER) return setFreeModel(true);
            setFreeModel(false);
            change({ models: { ...draft.models, [provider]: e.target.value } });
          }}
        >
          {engine.modelsOf(provider).map((m) => (
            <option key={m.id} value={m.id}>
              {m.name}
            </option>
          ))}
          <option value={OTHER}>{translate('ai.settings.modelOther')}</option>
        </select>
      </label>
      {freeModel && (
        <label className="flex flex-col">
          {translate('ai.settings.modelId')}
          <input data-testid="ai-model-id" className="rounded border border-ui-border px-1" value={model} onChange={(e) => change({ models: { ...draft.models, [provider]: e.target.value } })} />
        </label>
      )}
      {provider === 'openai' && (
        <>
          <label className="flex items-center gap-2" title={translate('ai.settings.visionNote')}>
            <input type="checkbox" checked={flagged('visionModels')} onChange={(e) => toggleFlag('visionModels', e.target.checked)} />
            {translate('ai.settings.vision')}
          </label>
          <label className="flex items-center gap-2" title={translate('ai.settings.reasoningFlagNote')}>
            <input type="checkbox" checked={flagged('reasoningModels')} onChange={(e) => toggleFlag('reasoningModels', e.target.checked)} />
            {translate('ai.settings.reasoningFlag')}
          </label>
        </>
      )}
      <div className="flex gap-2">
        <label className="flex flex-1 flex-col">
          {translate('ai.settings.maxTokens')}
          <input type="number" min={1} max={MAX_TOKENS_LIMIT} className="rounded border border-ui-border px-1" value={draft.maxTokens} onChange={(e) => change({ maxTokens: Number(e.target.value) })} />
        </label>
        <label className="flex flex-1 flex-col" title={translate('ai.settings.temperatureNote')}>
          {translate('ai.settings.temperature')}
          <input type="number" min={0} max={2} step={0.1} className="rounded border border-ui-border px-1" value={draft.temperature} onChange={(e) => change({ temperature: Number(e.target.value) })} />
        </label>
      </div>
      <label className="flex flex-col">
        {translate('ai.settings.reasoning')}
        <select data-testid="ai-reasoning" className="rounded border border-ui-border" disabled={!reasoningOn} value={draft.effort} onChange={(e) => change({ effort: e.target.value as AssistantSettings['effort'] })}>
          {EFFORTS.map((effort) => (
            <option key={effort} value={effort}>
              {translate(`ai.effort.${effort}`)}
            </option>
          ))}
        </select>
        <span className="text-xs text-ui-muted">
          {translate(provider === 'anthropic' ? 'ai.settings.reasoningNote' : flagged('reasoningModels') ? 'ai.settings.reasoningOpenAiNote' : 'ai.settings.reasoningAnthropicOnly')}
        </span>
      </label>
      <label className="flex flex-col">
        {translate('ai.settings.replyIn')}
        <select className="rounded border border-ui-border" value={draft.replyLanguage} onChange={(e) => change({ replyLanguage: e.target.value })}>
          <option value="ui">{translate('ai.settings.replyUi', { language: languageOf(localizer.current).label })}</option>
          <option value="document">{translate('ai.settings.replyDocument')}</option>
          {languages.map((language) => (
            <option key={language.id} value={language.id}>
              {language.label}
            </option>
          ))}
        </select>
        <span className="text-xs text-ui-muted">{translate('ai.settings.replyNote')}</span>
      </label>
      <ActionTable engine={engine} draft={draft} change={change} />
      <label className="flex items-center gap-2" title={translate('ai.settings.includeDocumentNote')}>
        <input type="checkbox" checked={draft.includeDocument} onChange={(e) => change({ includeDocument: e.target.checked })} />
        {translate('ai.settings.includeDocument')}
      </label>
      <p data-testid="ai-contacts" className="text-xs">
        {baseOk ? translate(engine.keys.kind === 'browser' ? 'ai.settings.contactsWeb' : 'ai.settings.contactsDesktop', { origin: display.origin }) : translate('ai.settings.badUrl')}
      </p>
      {status && (
        <p role="status" data-testid="ai-test-status" className={status.ok ? 'text-green-700' : 'text-red-700'}>
          {status.text}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button
          type="button"
          className={buttonClass}
          disabled={!baseOk || busy}
          onClick={() => {
            setBusy(true);
            void engine
              .test({ provider, baseUrl: base, model, key })
              .then(setStatus)
              .finally(() => setBusy(false));
          }}
        >
          {translate('ai.settings.test')}
        </button>
        <button type="button" className={buttonClass} onClick={onDone}>
          {translate('common.cancel')}
        </button>
        <button type="submit" className={primaryClass} disabled={!baseOk}>
          {translate('ai.settings.save')}
        </button>
      </div>
    </form>
  );
}

/** The per-action model and reasoning of the current provider, for the actions the pane published. */
function ActionTable({ engine, draft, change }: { engine: AssistantEngine; draft: AssistantSettings; change: (changes: Partial<AssistantSettings>) => void }) {
  const actions = engine.actionList();
  if (actions.length === 0) return null;
  const provider = draft.provider;
  const model = draft.models[provider];
  const models = engine.modelsOf(provider);
  const overrides = draft.actionOverrides[provider];
  const reasoningOn = provider === 'anthropic' || draft.reasoningModels.length > 0;
  const set = (id: string, changes: ActionOverride) => change({ actionOverrides: { ...draft.actionOverrides, [provider]: withOverride(overrides, id, changes) } });
  return (
    <fieldset className="flex flex-col gap-1">
      <legend className="font-semibold">{translate('ai.settings.actions')}</legend>
      <p className="text-xs text-ui-muted">{translate('ai.settings.actionsNote')}</p>
      <table data-testid="ai-action-table" className="text-xs">
        <thead>
          <tr>
            <th className="text-left">{translate('ai.settings.actionsAction')}</th>
            <th className="text-left">{translate('ai.settings.actionsModel')}</th>
            <th className="text-left">{translate('ai.settings.actionsReasoning')}</th>
          </tr>
        </thead>
        <tbody>
          {actions.map((action) => {
            const own = overrides[action.id] ?? {};
            const pinned = own.model && !models.some((m) => m.id === own.model) ? [{ id: own.model, name: own.model }] : [];
            return (
              <tr key={action.id} data-action={action.id}>
                <td>{action.label}</td>
                <td>
                  <select aria-label={translate('ai.settings.actionsModelOf', { action: action.label })} className="rounded border border-ui-border" value={own.model ?? ''} onChange={(e) => set(action.id, { model: e.target.value || undefined })}>
                    <option value="">{translate('ai.settings.actionsDefault', { model })}</option>
                    {[...pinned, ...models].map((m) => (
                      <option key={m.id} value={m.id}>
                        {m.name}
                      </option>
                    ))}
                  </select>
                </td>
                <td>
                  <select
                    aria-label={translate('ai.settings.actionsReasoningOf', { action: action.label })}
                    className="rounded border border-ui-border"
                    disabled={!reasoningOn}
                    value={own.effort ?? ''}
                    onChange={(e) => set(action.id, { effort: (e.target.value || undefined) as ActionOverride['effort'] })}
                  >
                    <option value="">{translate('ai.settings.actionsDefaultReasoning')}</option>
                    {EFFORTS.map((effort) => (
                      <option key={effort} value={effort}>
                        {translate(`ai.effort.${effort}`)}
                      </option>
                    ))}
                  </select>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </fieldset>
  );
}
