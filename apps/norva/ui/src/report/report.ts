// The problem report: a draft checked against fixed limits, posted as JSON to the report relay,
// and at most one successful report an hour.
import { localizer, translate } from '../i18n/i18n';
import { readSetting, writeSetting } from '../platform/settings';

export const TITLE_MAX = 120;
export const DESCRIPTION_MIN = 20;
export const DESCRIPTION_MAX = 4_000;
export const STEPS_MAX = 4_000;
export const SCREENSHOTS_MAX = 3;
export const SCREENSHOT_BYTES_MAX = 2 * 1024 * 1024;
export const SCREENSHOTS_TOTAL_MAX = 5 * 1024 * 1024;
export const REPORT_INTERVAL_MS = 60 * 60 * 1000;
export const DEFAULT_RATE_WAIT_S = 3_600;
export const USER_AGENT_MAX = 500;
export const LAST_ERROR_MAX = 2_000;
export const KEPT_ERROR_MAX = 300;
export const INSTANCE_KEY = 'velmora.report.instance';
export const NEXT_ALLOWED_KEY = 'velmora.report.nextAllowedAt';

/** Set when the program is built; null when the build names no relay, and the desktop program then sends no reports. */
declare const __REPORT_RELAY_URL__: string;
export const RELAY_URL: string | null = (typeof __REPORT_RELAY_URL__ === 'string' && __REPORT_RELAY_URL__) || null;
/** Where filed reports become public, as the dialog names it (without the scheme). */
export const ISSUE_TRACKER = 'github.com/velmora/norva/issues';

export type ReportKind = 'bug' | 'feature' | 'question';

export interface Screenshot {
  name: string;
  mime: string;
  dataBase64: string;
}

export interface Draft {
  kind: ReportKind;
  title: string;
  description: string;
  steps: string;
  screenshots: Screenshot[];
  includeDiagnostics: boolean;
  understood: boolean;
}

export const EMPTY_DRAFT: Draft = { kind: 'bug', title: '', description: '', steps: '', screenshots: [], includeDiagnostics: true, understood: false };

export interface Diagnostics {
  userAgent: string;
  viewport: { width: number; height: number };
  docStats?: Record<string, number>;
  lastError?: string;
}

export interface ReportContext {
  app: string;
  appVersion: string;
  platform: 'desktop' | 'web';
  os: string;
  instanceId: string;
}

export type Outcome =
  | { kind: 'ok'; number: number; url: string; warnings: string[] }
  | { kind: 'rateLimited'; retryAfterSeconds: number }
  | { kind: 'invalid'; message: string }
  | { kind: 'tooLarge' }
  | { kind: 'github' }
  | { kind: 'offline' }
  | { kind: 'network' }
  | { kind: 'failed'; status: number };

const codePoints = (text: string) => [...text].length;
const noControls = (text: string) => text.replace(/[\u0000-\u001f\u007f]/g, ' ');
const cut = (text: string, max: number) => [...text].slice(0, max).join('');

/** Bytes a base64 text decodes to. */
export function decodedSize(base64: string): number {
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - padding;
}

export type Field = 'title' | 'description' | 'steps' | 'screenshots' | 'understood';

/** The first failing rule of each field, as the text shown under it. */
export function validate(draft: Draft): Partial<Record<Field, string>> {
  const errors: Partial<Record<Field, string>> = {};
  const title = draft.title.trim();
  if (title === '' || codePoints(title) > TITLE_MAX) errors.title = translate('report.v.title');
  const description = codePoints(draft.description.trim());
  if (description < DESCRIPTION_MIN || description > DESCRIPTION_MAX) errors.description = translate('report.v.description');
  if (draft.kind === 'bug' && codePoints(draft.steps.trim()) > STEPS_MAX) errors.steps = translate('report.v.steps');
  const sizes = draft.screenshots.map((shot) => decodedSize(shot.dataBase64));
  if (draft.screenshots.length > SCREENSHOTS_MAX) errors.screenshots = translate('report.v.count', { max: SCREENSHOTS_MAX });
  else {
    const big = draft.screenshots.find((_, i) => sizes[i] > SCREENSHOT_BYTES_MAX);
    if (big) errors.screenshots = translate('report.v.size', { name: big.name, max: '2 MB' });
    else if (sizes.reduce((a, b) => a + b, 0) > SCREENSHOTS_TOTAL_MAX) errors.screenshots = translate('report.v.total', { max: '5 MB' });
  }
  if (!draft.understood) errors.understood = translate('report.v.understand');
  return errors;
}

export function reportBody(draft: Draft, context: ReportContext, locale: string, diagnostics: Diagnostics | null): Record<string, unknown> {
  const body: Record<string, unknown> = {
    app: context.app,
    appVersion: context.appVersion,
    platform: context.platform,
    os: context.os,
    locale,
    instanceId: context.instanceId,
    kind: draft.kind,
    title: cut(noControls(draft.title).trim(), TITLE_MAX),
    description: draft.description.trim(),
    screenshots: draft.screenshots.map(({ name, mime, dataBase64 }) => ({ name, mime, dataBase64 })),
  };
  const steps = draft.steps.trim();
  if (draft.kind === 'bug' && steps !== '') body.steps = steps;
  if (draft.includeDiagnostics && diagnostics) body.diagnostics = diagnostics;
  return body;
}

export function diagnosticsOf(userAgent: string, width: number, height: number, stats: unknown, lastError: string | null): Diagnostics {
  const diagnostics: Diagnostics = {
    userAgent: cut(noControls(userAgent).trim(), USER_AGENT_MAX),
    viewport: { width: Math.max(0, Math.round(width)), height: Math.max(0, Math.round(height)) },
  };
  if (typeof stats === 'object' && stats !== null) {
    const counts: Record<string, number> = {};
    for (const key of ['blocks', 'cells', 'slides']) {
      const value = (stats as Record<string, unknown>)[key];
      if (Number.isInteger(value) && (value as number) >= 0) counts[key] = value as number;
    }
    if (Object.keys(counts).length) diagnostics.docStats = counts;
  }
  const error = lastError ? cut(lastError.trim(), LAST_ERROR_MAX) : '';
  if (error) diagnostics.lastError = error;
  return diagnostics;
}

export function osOf(platform: string, userAgent: string): string {
  const rules: [RegExp, string][] = [
    [/Android/, 'Android'],
    [/iPhone|iPad|iPod/, 'iOS'],
    [/CrOS|Chrome OS/, 'ChromeOS'],
    [/Win/, 'Windows'],
    [/Mac/, 'macOS'],
    [/Linux|X11/, 'Linux'],
  ];
  for (const text of [platform, userAgent]) for (const [pattern, name] of rules) if (pattern.test(text)) return name;
  return 'unknown';
}

/** The seconds a wait header or field gives: a non-negative number rounded up, or an HTTP date. */
export function retrySeconds(value: unknown, now = Date.now()): number | null {
  if (typeof value === 'number') return Number.isFinite(value) && value >= 0 ? Math.ceil(value) : null;
  if (typeof value !== 'string' || value.trim() === '') return null;
  const number = Number(value);
  if (Number.isFinite(number)) return number >= 0 ? Math.ceil(number) : null;
  const date = Date.parse(value);
  return Number.isNaN(date) ? null : Math.max(0, Math.ceil((date - now) / 1000));
}

/** The outcome of the relay's reply. */
export async function outcomeOf(response: Response): Promise<Outcome> {
  let body: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(await response.text());
    if (typeof parsed === 'object' && parsed !== null) body = parsed as Record<string, unknown>;
  } catch {
    // A reply without a readable body still has its status.
  }
  const status = response.status;
  if (status === 200 || status === 201) {
    if (typeof body.number === 'number' && typeof body.url === 'string' && body.url.startsWith('https://')) {
      const warnings = Array.isArray(body.warnings) ? body.warnings.filter((w): w is string => typeof w === 'string') : [];
      return { kind: 'ok', number: body.number, url: body.url, warnings };
    }
    return { kind: 'failed', status };
  }
  if (status === 400) return { kind: 'invalid', message: cut(typeof body.error === 'string' ? body.error : '', KEPT_ERROR_MAX) };
  if (status === 413) return { kind: 'tooLarge' };
  if (status === 429) {
    const seconds = retrySeconds(body.retryAfterSeconds) ?? retrySeconds(response.headers.get('retry-after')) ?? DEFAULT_RATE_WAIT_S;
    return { kind: 'rateLimited', retryAfterSeconds: seconds };
  }
  if (status === 502) return { kind: 'github' };
  return { kind: 'failed', status };
}

export function minutesLeft(ms: number): number {
  return Math.max(1, Math.ceil(ms / 60_000));
}

export function outcomeMessage(outcome: Outcome, waitMs: number): string {
  switch (outcome.kind) {
    case 'ok':
      return translate('report.done', { number: outcome.number });
    case 'rateLimited':
      return translate('report.err.rate', { minutes: minutesLeft(waitMs) });
    case 'github':
      return translate('report.err.github');
    case 'offline':
      return translate('report.err.offline');
    case 'network':
      return translate('report.err.network');
    case 'tooLarge':
      return translate('report.err.tooLarge');
    case 'invalid':
      return translate('report.err.invalid', { message: outcome.message });
    case 'failed':
      return translate('report.err.failed', { status: outcome.status });
  }
}

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export type Phase = 'edit' | 'sending' | 'done';

export interface ReportState {
  open: boolean;
  phase: Phase;
  draft: Draft;
  diagnostics: Diagnostics | null;
  outcome: Outcome | null;
  nextAllowedAt: number;
}

export interface ReportHost {
  /** Where reports are posted; null when reporting is not set up. */
  url: string | null;
  /** The shell's ping answer on the desktop, else null. */
  ping: (() => Promise<string>) | null;
  fetch: typeof fetch;
  now: () => number;
  online: () => boolean;
  userAgent: string;
  platformText: string;
  viewport: () => { width: number; height: number };
  docStats?: () => unknown;
}

/** One per page: the dialog's state and the sending of reports. */
export class ReportController {
  private state: ReportState = { open: false, phase: 'edit', draft: EMPTY_DRAFT, diagnostics: null, outcome: null, nextAllowedAt: 0 };
  private readonly listeners = new Set<() => void>();
  private context: Promise<ReportContext> | null = null;
  private lastError: string | null = null;
  private memoryInstance: string | null = null;

  constructor(private readonly host: ReportHost) {}

  getState = (): ReportState => this.state;

  /** Whether there is a report service to post to. */
  get configured(): boolean {
    return this.host.url !== null;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(changes: Partial<ReportState>): void {
    this.state = { ...this.state, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  /** Keeps the page's last uncaught error for the diagnostics. */
  watchErrors(win: Window): () => void {
    const keep = (message: unknown) => {
      const text = String(message ?? '').trim();
      if (text) this.lastError = cut(text, KEPT_ERROR_MAX);
    };
    const onError = (event: ErrorEvent) => keep(event.message);
    const onRejection = (event: PromiseRejectionEvent) => keep(event.reason instanceof Error ? event.reason.message : event.reason);
    win.addEventListener('error', onError);
    win.addEventListener('unhandledrejection', onRejection);
    return () => {
      win.removeEventListener('error', onError);
      win.removeEventListener('unhandledrejection', onRejection);
    };
  }

  open(): void {
    let stats: unknown;
    try {
      stats = this.host.docStats?.();
    } catch {
      stats = undefined;
    }
    const size = this.host.viewport();
    const stored = Number(readSetting(NEXT_ALLOWED_KEY));
    this.set({
      open: true,
      phase: this.state.phase === 'sending' ? 'sending' : 'edit',
      outcome: null,
      diagnostics: diagnosticsOf(this.host.userAgent, size.width, size.height, stats, this.lastError),
      nextAllowedAt: Number.isFinite(stored) ? Math.max(this.state.nextAllowedAt, stored) : this.state.nextAllowedAt,
    });
  }

  /** Refused while a report is on its way. */
  close(): boolean {
    if (this.state.phase === 'sending') return false;
    this.set({ open: false, phase: this.state.phase === 'done' ? 'edit' : this.state.phase, outcome: this.state.phase === 'done' ? null : this.state.outcome });
    return true;
  }

  setDraft(draft: Draft): void {
    this.set({ draft });
  }

  waitMs(): number {
    return Math.max(0, this.state.nextAllowedAt - this.host.now());
  }

  private instanceId(): string {
    const stored = readSetting(INSTANCE_KEY);
    if (stored && UUID_V4.test(stored)) return stored;
    const fresh = crypto.randomUUID();
    writeSetting(INSTANCE_KEY, fresh);
    // Without storage the id lives as long as the page.
    if (readSetting(INSTANCE_KEY) !== fresh) return (this.memoryInstance ??= fresh);
    return fresh;
  }

  private resolveContext(): Promise<ReportContext> {
    this.context ??= (async () => {
      let app = 'norva';
      let appVersion = 'unknown';
      if (this.host.ping) {
        const words = (await this.host.ping().catch(() => '')).trim().split(/\s+/);
        if (words.length >= 3) {
          app = words[1].toLowerCase();
          appVersion = cut(words[2], 40);
        }
      }
      return { app, appVersion, platform: this.host.ping ? 'desktop' : 'web', os: osOf(this.host.platformText, this.host.userAgent), instanceId: this.instanceId() };
    })();
    return this.context;
  }

  private allowAfter(ms: number): void {
    const at = this.host.now() + ms;
    writeSetting(NEXT_ALLOWED_KEY, String(at));
    this.set({ nextAllowedAt: at });
  }

  async submit(): Promise<Outcome> {
    const url = this.host.url;
    if (this.state.phase === 'sending' || url === null) return { kind: 'failed', status: 0 };
    const wait = this.waitMs();
    if (wait > 0) {
      const outcome: Outcome = { kind: 'rateLimited', retryAfterSeconds: Math.ceil(wait / 1000) };
      this.set({ outcome });
      return outcome;
    }
    this.set({ phase: 'sending', outcome: null });
    let outcome: Outcome;
    try {
      const body = reportBody(this.state.draft, await this.resolveContext(), localizer.current, this.state.diagnostics);
      const response = await this.host.fetch(url, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(body),
        credentials: 'omit',
        cache: 'no-store',
        referrerPolicy: 'no-referrer',
        redirect: 'error',
      });
      outcome = await outcomeOf(response);
    } catch {
      outcome = this.host.online() ? { kind: 'network' } : { kind: 'offline' };
    }
    if (outcome.kind === 'ok') {
      this.allowAfter(REPORT_INTERVAL_MS);
      this.set({ phase: 'done', outcome, draft: EMPTY_DRAFT });
    } else {
      if (outcome.kind === 'rateLimited') this.allowAfter(outcome.retryAfterSeconds * 1000);
      this.set({ phase: 'edit', outcome });
    }
    return outcome;
  }
}
