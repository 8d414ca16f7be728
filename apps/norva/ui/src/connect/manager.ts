// The page's remote connections: the stored list, the session's secrets, the remote file bound to
// the window, the password and conflict prompts and the short notices. Servers are reached
// through a RemoteProvider; on the desktop that is the shell's connector commands.
import { translate } from '../i18n/i18n';
import { randomId } from '../platform/settings';
import {
  childPath,
  ConflictError,
  ConnectorError,
  copyName,
  freeName,
  lastSegment,
  normalizeError,
  normalizePath,
  parentPath,
  type RemoteEntry,
} from './paths';

export type ConnectorAuth = { kind: 'none' } | { kind: 'basic'; username: string; password: string } | { kind: 'bearer'; token: string };

export interface Connection {
  id: string;
  kind: 'webdav';
  name: string;
  baseUrl: string;
  auth: ConnectorAuth;
  rootPath: string;
  allowHttp: boolean;
  rememberPassword: boolean;
}

export interface ConnectionInput {
  kind: 'webdav';
  name: string;
  baseUrl: string;
  auth: ConnectorAuth;
  rootPath: string;
  allowHttp: boolean;
  rememberPassword: boolean;
}

export interface RemoteRecent {
  connectionId: string;
  path: string;
  name: string;
  openedAt: number;
}

export interface StoredData {
  version: 1;
  connections: Connection[];
  recent: RemoteRecent[];
}

export interface ConnectorTarget {
  baseUrl: string;
  rootPath: string;
  auth: ConnectorAuth;
  allowHttp: boolean;
}

export interface RemoteProvider {
  list(path: string): Promise<RemoteEntry[]>;
  stat(path: string): Promise<RemoteEntry>;
  read(path: string): Promise<{ bytesBase64: string; etag: string | null }>;
  write(path: string, bytesBase64: string, options?: { ifMatch?: string | null; ifNoneMatch?: boolean }): Promise<string | null>;
  mkdir(path: string): Promise<void>;
  delete(path: string): Promise<void>;
  rename(from: string, to: string, options?: { overwrite?: boolean }): Promise<void>;
}

export interface ConnectionStore {
  load(): Promise<unknown>;
  save(data: StoredData): Promise<void>;
  getSecret(id: string): Promise<string | null>;
  setSecret(id: string, secret: string): Promise<void>;
  deleteSecret(id: string): Promise<void>;
  /** Removes the secrets of these connections (failures ignored) and the stored data. */
  clear(ids: readonly string[]): Promise<void>;
}

export interface RemoteLocation {
  connectionId: string;
  path: string;
  etag: string | null;
}

export type Prompt =
  | null
  | { kind: 'password'; connection: Connection; error: string | null }
  | { kind: 'conflict'; name: string; connection: Connection };

export type ConflictChoice = 'overwrite' | 'copy' | 'reload' | 'cancel';

export interface Notice {
  id: number;
  tone: 'error' | 'info';
  text: string;
  help?: string;
}

export interface ManagerState {
  loaded: boolean;
  connections: Connection[];
  /** Connections this page may not reach (its security policy refused them), by id, with the reason. */
  blocked: Readonly<Record<string, string>>;
  location: RemoteLocation | null;
  prompt: Prompt;
  notice: Notice | null;
  recent: RemoteRecent[];
}

/** What the manager needs of the document session to reopen a file. */
export interface ReopeningSession {
  openRemote(connectionId: string, path: string): Promise<boolean>;
}

export const MAX_REMOTE_RECENT = 30;

const emptyData = (): StoredData => ({ version: 1, connections: [], recent: [] });

function withoutSecret(auth: ConnectorAuth): ConnectorAuth {
  if (auth.kind === 'basic') return { kind: 'basic', username: auth.username, password: '' };
  if (auth.kind === 'bearer') return { kind: 'bearer', token: '' };
  return { kind: 'none' };
}

function secretOf(auth: ConnectorAuth): string {
  return auth.kind === 'basic' ? auth.password : auth.kind === 'bearer' ? auth.token : '';
}

/** Stored data from JSON text or a parsed value; anything unreadable is the empty data, secrets emptied. */
export function readStoredData(raw: unknown): StoredData {
  let value = raw;
  if (typeof raw === 'string') {
    try {
      value = JSON.parse(raw);
    } catch {
      return emptyData();
    }
  }
  if (typeof value !== 'object' || value === null) return emptyData();
  const record = value as { connections?: unknown; recent?: unknown };
  const connections = (Array.isArray(record.connections) ? record.connections : [])
    .filter((c): c is Record<string, unknown> => typeof c === 'object' && c !== null && typeof c.id === 'string' && typeof c.baseUrl === 'string')
    .map((c): Connection => {
      const auth = (typeof c.auth === 'object' && c.auth !== null ? c.auth : { kind: 'none' }) as Record<string, unknown>;
      const parsed: ConnectorAuth =
        auth.kind === 'basic' ? { kind: 'basic', username: String(auth.username ?? ''), password: '' } : auth.kind === 'bearer' ? { kind: 'bearer', token: '' } : { kind: 'none' };
      return {
        id: c.id as string,
        kind: 'webdav',
        name: typeof c.name === 'string' ? c.name : '',
        baseUrl: c.baseUrl as string,
        auth: parsed,
        rootPath: typeof c.rootPath === 'string' && c.rootPath !== '' ? c.rootPath : '/',
        allowHttp: c.allowHttp === true,
        rememberPassword: c.rememberPassword === true,
      };
    });
  const recent = (Array.isArray(record.recent) ? record.recent : [])
    .filter((r): r is Record<string, unknown> => typeof r === 'object' && r !== null && typeof r.connectionId === 'string' && typeof r.path === 'string')
    .map((r) => ({
      connectionId: r.connectionId as string,
      path: r.path as string,
      name: typeof r.name === 'string' ? r.name : '',
      openedAt: typeof r.openedAt === 'number' ? r.openedAt : 0,
    }));
  return { version: 1, connections, recent };
}

/** The accepted form of a server address, or the failure the dialog shows. */
export function checkAddress(raw: string, allowHttp: boolean): string {
  const trimmed = raw.trim();
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    throw new ConnectorError('invalid', `invalid server URL "${trimmed}"`);
  }
  if (url.protocol === 'http:' && !allowHttp) throw new ConnectorError('insecure', 'plain http:// is not allowed for this connection');
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new ConnectorError('invalid', `not an http(s) URL: "${trimmed}"`);
  if (!url.hostname || url.username || url.password || url.search || url.hash || trimmed.includes('?') || trimmed.includes('#')) {
    throw new ConnectorError('invalid', `invalid server URL "${trimmed}"`);
  }
  return trimmed.replace(/\/+$/, '');
}

export function addressOrigin(baseUrl: string): string {
  try {
    return new URL(baseUrl).origin;
  } catch {
    return baseUrl;
  }
}

export function targetOf(connection: Connection, secret: string | null): ConnectorTarget {
  const base = { baseUrl: connection.baseUrl, rootPath: connection.rootPath, allowHttp: connection.allowHttp };
  if (connection.auth.kind === 'bearer') return { ...base, auth: { kind: 'bearer', token: secret ?? '' } };
  const username = connection.auth.kind === 'basic' ? connection.auth.username : '';
  if (username === '' && !secret) return { ...base, auth: { kind: 'none' } };
  return { ...base, auth: { kind: 'basic', username, password: secret ?? '' } };
}

export function newConnectionId(): string {
  return `c-${randomId().replace(/[^A-Za-z0-9_-]/g, '')}`.slice(0, 40);
}

const DESCRIPTION_KEYS: Partial<Record<string, string>> = {
  auth: 'conn.err.auth',
  forbidden: 'conn.err.forbidden',
  notFound: 'conn.err.notFound',
  conflict: 'conn.err.conflict',
  insecure: 'conn.err.insecure',
  csp: 'conn.err.csp',
  cors: 'conn.err.cors',
  network: 'conn.err.network',
  cancelled: 'conn.err.cancelled',
};

export class ConnectionManager {
  private state: ManagerState = { loaded: false, connections: [], blocked: {}, location: null, prompt: null, notice: null, recent: [] };
  private data: StoredData = emptyData();
  private readonly listeners = new Set<() => void>();
  private readonly secrets = new Map<string, string>();
  private loading: Promise<void> | null = null;
  private settlePrompt: ((value: unknown) => void) | null = null;
  private noticeCounter = 0;
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;
  private session: ReopeningSession | null = null;
  pendingOpen: RemoteLocation | null = null;
  pendingSave: { connectionId: string; path: string } | null = null;

  constructor(
    private readonly providerFor: (target: ConnectorTarget) => RemoteProvider,
    private readonly store: ConnectionStore,
    readonly accepted: readonly string[] = ['.xlsx', '.csv', '.txt'],
    private readonly now: () => number = Date.now,
  ) {}

  getState = (): ManagerState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  attachSession(session: ReopeningSession): void {
    this.session = session;
  }

  private set(changes: Partial<ManagerState>): void {
    this.state = { ...this.state, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  private publish(): void {
    const ids = new Set(this.data.connections.map((c) => c.id));
    const recent = this.data.recent.filter(
      (entry) => ids.has(entry.connectionId) && (this.accepted.length === 0 || this.accepted.some((ext) => entry.name.toLowerCase().endsWith(ext))),
    );
    this.set({ connections: this.data.connections, recent, loaded: true });
  }

  load(force = false): Promise<void> {
    if (this.loading && !force) return this.loading;
    this.loading = (async () => {
      try {
        this.data = readStoredData(await this.store.load());
      } catch (error) {
        this.data = emptyData();
        this.notify('error', this.describe(error));
      }
      this.publish();
    })();
    return this.loading;
  }

  connection(id: string): Connection | undefined {
    return this.data.connections.find((c) => c.id === id);
  }

  private async storeData(): Promise<void> {
    await this.store.save(this.data);
    this.publish();
  }

  async saveConnection(input: ConnectionInput, id?: string): Promise<Connection> {
    await this.load();
    const existing = id ? this.connection(id) : undefined;
    const connectionId = existing?.id ?? newConnectionId();
    const baseUrl = input.baseUrl.trim().replace(/\/+$/, '');
    const record: Connection = {
      id: connectionId,
      kind: 'webdav',
      name: input.name.trim() || addressOrigin(baseUrl).replace(/^https?:\/\//, ''),
      baseUrl,
      auth: withoutSecret(input.auth.kind === 'basic' ? { ...input.auth, username: input.auth.username.trim() } : input.auth),
      rootPath: input.rootPath.trim() || '/',
      allowHttp: input.allowHttp,
      rememberPassword: input.rememberPassword,
    };
    let secret = secretOf(input.auth);
    if (secret === '' && existing) secret = this.secrets.get(connectionId) ?? '';
    if (secret !== '') this.secrets.set(connectionId, secret);
    const others = this.data.connections.filter((c) => c.id !== connectionId);
    const at = this.data.connections.findIndex((c) => c.id === connectionId);
    const connections = at >= 0 ? this.data.connections.map((c) => (c.id === connectionId ? record : c)) : [...others, record];
    this.data = { ...this.data, connections };
    await this.storeData();
    // Saving a connection again is how the user says the page's policy may have changed.
    this.unblock(connectionId);
    if (record.rememberPassword && secret !== '') {
      try {
        await this.store.setSecret(connectionId, secret);
      } catch (error) {
        this.notify('error', translate('conn.err.keyring', { detail: normalizeError(error).message }));
      }
    } else if (!record.rememberPassword) {
      await this.store.deleteSecret(connectionId).catch(() => undefined);
    }
    return record;
  }

  async removeConnection(id: string): Promise<void> {
    this.secrets.delete(id);
    await this.store.deleteSecret(id).catch(() => undefined);
    this.data = {
      ...this.data,
      connections: this.data.connections.filter((c) => c.id !== id),
      recent: this.data.recent.filter((r) => r.connectionId !== id),
    };
    await this.storeData();
    this.unblock(id);
    if (this.state.location?.connectionId === id) this.set({ location: null });
  }

  private unblock(id: string): void {
    if (!(id in this.state.blocked)) return;
    const { [id]: _reason, ...blocked } = this.state.blocked;
    this.set({ blocked });
  }

  async forgetAll(): Promise<void> {
    this.secrets.clear();
    await this.store.clear(this.data.connections.map((c) => c.id));
    this.data = emptyData();
    this.bind(null);
    this.set({ blocked: {} });
    this.publish();
  }

  /** " – " and the connection's name before the title's " – Velmora" while a remote file is bound. */
  decorateTitle(title: string): string {
    const location = this.state.location;
    const connection = location && this.connection(location.connectionId);
    if (!connection) return title;
    const at = title.lastIndexOf(' \u2013 Velmora');
    return at < 0 ? `${title} \u2013 ${connection.name}` : `${title.slice(0, at)} \u2013 ${connection.name}${title.slice(at)}`;
  }

  async clearRecent(): Promise<void> {
    if (this.data.recent.length === 0) return;
    this.data = { ...this.data, recent: [] };
    await this.storeData();
  }

  async rememberRecent(location: RemoteLocation, name: string, time = this.now()): Promise<void> {
    const recent = [
      { connectionId: location.connectionId, path: location.path, name, openedAt: time },
      ...this.data.recent.filter((r) => !(r.connectionId === location.connectionId && r.path === location.path)),
    ].slice(0, MAX_REMOTE_RECENT);
    this.data = { ...this.data, recent };
    await this.storeData();
  }

  /** The secret of a connection: the session's, the stored one, none, or the password prompt's. */
  private async secretFor(connection: Connection, error: string | null = null): Promise<string | null> {
    const known = this.secrets.get(connection.id);
    if (known !== undefined) return known;
    if (connection.rememberPassword) {
      const stored = await this.store.getSecret(connection.id).catch(() => null);
      if (stored) {
        this.secrets.set(connection.id, stored);
        return stored;
      }
    }
    const username = connection.auth.kind === 'basic' ? connection.auth.username : '';
    if (username === '' && connection.auth.kind !== 'bearer') return null;
    const answer = (await this.ask({ kind: 'password', connection, error })) as { secret: string; remember: boolean } | null;
    if (!answer) throw new ConnectorError('cancelled', translate('conn.err.cancelled'));
    this.secrets.set(connection.id, answer.secret);
    if (answer.remember) {
      if (!connection.rememberPassword) {
        await this.saveConnection({ ...connection, auth: connection.auth.kind === 'bearer' ? { kind: 'bearer', token: answer.secret } : { kind: 'basic', username, password: answer.secret }, rememberPassword: true }, connection.id);
      } else {
        await this.store.setSecret(connection.id, answer.secret).catch(() => undefined);
      }
    }
    return answer.secret;
  }

  async run<T>(id: string, operation: (provider: RemoteProvider) => Promise<T>): Promise<T> {
    const connection = this.connection(id);
    if (!connection) throw new ConnectorError('notFound', translate('conn.err.gone'));
    const reason = this.state.blocked[id];
    if (reason !== undefined) throw new ConnectorError('csp', reason);
    try {
      const secret = await this.secretFor(connection);
      return await operation(this.providerFor(targetOf(connection, secret)));
    } catch (error) {
      const normalized = normalizeError(error);
      if (normalized.kind === 'auth') {
        this.secrets.delete(id);
        if (connection.rememberPassword) await this.store.deleteSecret(id).catch(() => undefined);
      }
      if (normalized.kind === 'csp') this.set({ blocked: { ...this.state.blocked, [id]: this.describe(normalized) } });
      throw normalized;
    }
  }

  list(id: string, path: string): Promise<RemoteEntry[]> {
    return this.run(id, (provider) => provider.list(normalizePath(path)));
  }

  /** Lists "/" with the input's own secret (else the session's of the same address); answers the count. */
  async test(input: ConnectionInput): Promise<number> {
    let secret = secretOf(input.auth);
    if (secret === '') {
      const same = this.data.connections.find((c) => c.baseUrl === input.baseUrl.trim().replace(/\/+$/, '') && c.rootPath === (input.rootPath.trim() || '/'));
      if (same) secret = this.secrets.get(same.id) ?? '';
    }
    const probe: Connection = { id: 'c-test', ...input, baseUrl: input.baseUrl.trim().replace(/\/+$/, ''), rootPath: input.rootPath.trim() || '/' };
    try {
      return (await this.providerFor(targetOf(probe, secret || null)).list('/')).length;
    } catch (error) {
      throw normalizeError(error);
    }
  }

  bind(location: RemoteLocation | null): void {
    const current = this.state.location;
    if (current === location) return;
    if (current && location && current.connectionId === location.connectionId && current.path === location.path && current.etag === location.etag) return;
    this.set({ location });
  }

  /** After a document-replacing request: an open binds the pending open, anything else unbinds. */
  documentReplaced(isOpen: boolean): void {
    this.bind(isOpen ? this.pendingOpen : null);
    this.pendingOpen = null;
  }

  localSaved(): void {
    this.bind(null);
  }

  /** Whether `trySave` would take a save: it goes to a remote file. */
  takesSave(saveAs: boolean): boolean {
    return this.pendingSave !== null || (this.state.location !== null && !saveAs);
  }

  /** Takes a save when it goes to a remote file; null when the backend is to save locally. */
  async trySave(name: string, bytesBase64: string, options: { saveAs?: boolean } = {}): Promise<{ name: string } | false | null> {
    if (this.pendingSave) {
      const target = this.pendingSave;
      this.pendingSave = null;
      return this.writeRemote({ ...target, etag: null }, bytesBase64, false);
    }
    const location = this.state.location;
    if (location && !options.saveAs) return this.writeRemote(location, bytesBase64, true);
    void name;
    return null;
  }

  async writeRemote(location: RemoteLocation, bytesBase64: string, checkEtag: boolean): Promise<{ name: string } | false> {
    const connection = this.connection(location.connectionId);
    if (!connection) {
      this.bind(null);
      this.notify('error', translate('conn.err.gone'));
      return false;
    }
    const name = lastSegment(location.path);
    const write = async (path: string, options: { ifMatch?: string | null; ifNoneMatch?: boolean }) => {
      const etag = await this.run(connection.id, (provider) => provider.write(path, bytesBase64, options));
      const bound = { connectionId: connection.id, path, etag };
      this.bind(bound);
      await this.rememberRecent(bound, lastSegment(path)).catch(() => undefined);
      return { name: lastSegment(path) };
    };
    try {
      const guarded = checkEtag && location.etag !== null;
      try {
        return await write(location.path, guarded ? { ifMatch: location.etag } : {});
      } catch (error) {
        if (!(guarded && error instanceof ConflictError)) throw error;
        const choice = (await this.ask({ kind: 'conflict', name, connection })) as ConflictChoice;
        if (choice === 'overwrite') return await write(location.path, {});
        if (choice === 'copy') {
          const folder = parentPath(location.path);
          const entries = await this.run(connection.id, (provider) => provider.list(folder));
          const copy = freeName(
            entries.map((entry) => entry.name),
            copyName(name),
            this.now,
          );
          const written = await write(childPath(folder, copy), { ifNoneMatch: true });
          this.notify('info', translate('conn.savedCopy', { name: copy, connection: connection.name }));
          return written;
        }
        if (choice === 'reload') setTimeout(() => void this.reload(connection.id, location.path), 0);
        return false;
      }
    } catch (error) {
      const normalized = normalizeError(error);
      if (normalized.kind !== 'cancelled') {
        this.notify('error', translate('conn.err.save', { name, detail: this.describe(normalized) }));
      }
      return false;
    }
  }

  async reload(id: string, path: string): Promise<boolean> {
    return (await this.session?.openRemote(id, path)) ?? false;
  }

  private ask(prompt: NonNullable<Prompt>): Promise<unknown> {
    this.answer(undefined);
    return new Promise((resolve) => {
      this.settlePrompt = resolve;
      this.set({ prompt });
    });
  }

  /** Settles the open prompt: nothing for the password prompt, "cancel" for the conflict prompt by default. */
  answer(value: unknown): void {
    const settle = this.settlePrompt;
    const prompt = this.state.prompt;
    if (!settle || !prompt) return;
    this.settlePrompt = null;
    this.set({ prompt: null });
    settle(value ?? (prompt.kind === 'conflict' ? 'cancel' : null));
  }

  notify(tone: 'error' | 'info', text: string, help?: string): void {
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
    this.set({ notice: { id: ++this.noticeCounter, tone, text, help } });
    this.noticeTimer = setTimeout(() => this.dismissNotice(), tone === 'error' ? 12_000 : 6_000);
  }

  dismissNotice(): void {
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
    this.noticeTimer = null;
    if (this.state.notice) this.set({ notice: null });
  }

  describe(error: unknown): string {
    const normalized = normalizeError(error);
    const key = DESCRIPTION_KEYS[normalized.kind] ?? 'conn.err.other';
    return translate(key, { detail: normalized.message, origin: globalThis.location?.origin ?? '' });
  }
}
