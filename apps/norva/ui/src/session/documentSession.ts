import { translate } from '../i18n/i18n';
import { NativeCommandError, type Backend, type OpenedFile } from '../platform/backend';
import { keepAutosave, randomId, setKeepAutosaveSetting } from '../platform/settings';
import type { PageStorage, RecentEntry, RecoverySummary } from '../platform/storage';
import type { ConnectionManager } from '../connect/manager';
import { AssistantEngine } from '../assistant/engine';
import { lastSegment, normalizeError, normalizePath } from '../connect/paths';

export const AUTOSAVE_INTERVAL_MS = 30_000;
export const RECOVERY_MAX_AGE_MS = 604_800_000;
export const SESSION_LOCK_PREFIX = 'velmora-session-';

const REPLACING_KINDS = new Set(['newDocument', 'loadSnapshotJson', 'openXlsx', 'openText', 'restoreRecovery']);

export interface SessionAdapter {
  restore(json: string, name: string | null): Promise<boolean>;
  /** Where the shell keeps the entries: restores one the shell loads itself; null when it is gone. */
  restoreEntry?(id: string, name: string | null): Promise<boolean | null>;
  openFile(file: OpenedFile): Promise<boolean>;
  onError(error: unknown): void;
  confirmReplace(): Promise<boolean>;
  saveAs(name: string): Promise<boolean>;
}

/** A recent file: a local entry, or one on a connection. */
export type RecentItem = RecentEntry & { remote?: { connectionId: string; path: string } };

export const MAX_MERGED_RECENT = 10;

/** The local entries, then one item per remote one; with remote items, newest first, the first ten. */
export function mergeRecent(local: readonly RecentEntry[], remote: readonly { connectionId: string; path: string; name: string; openedAt: number }[]): RecentItem[] {
  const items: RecentItem[] = [
    ...local,
    ...remote.map((entry) => ({ name: entry.name, path: null, blobId: null, openedAt: entry.openedAt, remote: { connectionId: entry.connectionId, path: entry.path } })),
  ];
  if (remote.length === 0) return items;
  return items.sort((a, b) => b.openedAt - a.openedAt).slice(0, MAX_MERGED_RECENT);
}

export interface SessionState {
  recent: RecentItem[];
  recoveries: RecoverySummary[];
  lastAutosave: number | null;
  keepAutosave: boolean;
}

interface Snapshot {
  json: string;
  revision: number;
  dirty: boolean;
  name: string | null;
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export interface SessionEnvironment {
  now?: () => number;
  win?: Window;
  locks?: LockManager | null;
}

/** Follows one window's document: revision and dirty state, autosave, recovery, recent files, launch documents. */
export class DocumentSession {
  readonly docId = randomId();
  readonly backend: Backend;
  readonly storage: PageStorage | null;
  readonly connectors: ConnectionManager | null;
  /** The window's assistant, where the backend offers one. */
  readonly assistant: AssistantEngine | null;
  readonly intervalMs = AUTOSAVE_INTERVAL_MS;
  seenRevision = -1;
  seenDirty = false;
  storedRevision: number | null = null;
  suggestedName: string | null = null;
  private adapter: SessionAdapter | null = null;
  private localRecent: RecentEntry[] = [];
  private state: SessionState;
  private readonly listeners = new Set<() => void>();
  private queue: Promise<unknown> = Promise.resolve();
  private launchChain: Promise<unknown> = Promise.resolve();
  private started = false;
  private stops: (() => void)[] = [];
  private readonly now: () => number;
  private readonly win: Window | undefined;
  private readonly locks: LockManager | null;

  constructor(
    private readonly inner: Backend,
    env: SessionEnvironment = {},
  ) {
    this.now = env.now ?? (() => Date.now());
    this.win = env.win ?? globalThis.window;
    this.locks = env.locks !== undefined ? env.locks : (globalThis.navigator?.locks ?? null);
    this.storage = inner.storage;
    this.connectors = inner.connectors ?? null;
    this.assistant = inner.assistant ? new AssistantEngine(inner.assistant.keys) : null;
    this.connectors?.attachSession(this);
    let remoteRecent = this.connectors?.getState().recent;
    this.connectors?.subscribe(() => {
      const recent = this.connectors!.getState().recent;
      if (recent === remoteRecent) return;
      remoteRecent = recent;
      this.setState({ recent: mergeRecent(this.localRecent, recent) });
    });
    this.state = { recent: [], recoveries: [], lastAutosave: null, keepAutosave: keepAutosave() };
    const restoreEntry = inner.restoreRecoveryEntry;
    this.backend = {
      ...inner,
      dispatch: async (request) => {
        const reply = await inner.dispatch(request);
        this.observe(request, reply);
        return reply;
      },
      ...(restoreEntry && {
        restoreRecoveryEntry: async (id: string) => {
          const reply = await restoreEntry.call(inner, id);
          this.observe({ type: 'restoreRecovery' }, reply);
          return reply;
        },
      }),
    };
  }

  attach(adapter: SessionAdapter): void {
    this.adapter = adapter;
  }

  getState = (): SessionState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private setState(changes: Partial<SessionState>): void {
    this.state = { ...this.state, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  private report(error: unknown): void {
    if (this.adapter) this.adapter.onError(error);
    else console.error(error);
  }

  /** Runs storage work one operation after another; a failure is reported and the chain goes on. */
  private enqueue<T>(work: (storage: PageStorage) => Promise<T>): Promise<T | null> {
    const storage = this.storage;
    if (!storage) return Promise.resolve(null);
    const run = this.queue.then(() => work(storage));
    this.queue = run.catch((error) => this.report(error));
    return run.catch(() => null);
  }

  idle(): Promise<void> {
    return this.queue.then(() => undefined);
  }

  observe(request: Json, reply: unknown): void {
    if (!isObject(reply) || !isObject(reply.ok)) return;
    const ok = reply.ok;
    const envelope = ok.envelope;
    if (isObject(envelope) && typeof envelope.revision === 'number') {
      this.seenRevision = envelope.revision;
      this.seenDirty = envelope.dirty === true;
    } else if (ok.type === 'documentState' && typeof ok.revision === 'number') {
      this.seenRevision = ok.revision;
      this.seenDirty = ok.dirty === true;
    }
    const kind = request.type;
    if (kind === 'saveXlsx' && typeof ok.suggestedName === 'string') this.suggestedName = ok.suggestedName;
    if (kind === 'markSaved' && ok.dirty === false) {
      const name = typeof ok.name === 'string' ? ok.name : this.suggestedName;
      this.seenDirty = false;
      this.storedRevision = null;
      this.setState({ lastAutosave: null });
      this.removeOwnEntry();
      void this.rememberRecent(name ?? translate('doc.untitled'));
    }
    if (typeof kind === 'string' && REPLACING_KINDS.has(kind)) {
      this.storedRevision = null;
      this.connectors?.documentReplaced(kind === 'openXlsx');
      this.assistant?.documentReplaced();
      if (kind === 'restoreRecovery') {
        this.seenDirty = true;
        void this.autosave(true);
        return;
      }
      this.seenDirty = false;
      this.setState({ lastAutosave: null });
      this.removeOwnEntry();
      if (kind === 'openXlsx' && typeof request.name === 'string') void this.rememberRecent(request.name);
    }
  }

  /** Reads a remote file and opens it bound to its location; false when it did not happen. */
  async openRemote(connectionId: string, path: string): Promise<boolean> {
    const manager = this.connectors;
    const adapter = this.adapter;
    if (!manager || !adapter || !(await adapter.confirmReplace())) return false;
    let normalized: string;
    let file: { bytesBase64: string; etag: string | null };
    try {
      normalized = normalizePath(path);
      file = await manager.run(connectionId, (provider) => provider.read(normalized));
    } catch (error) {
      const failure = normalizeError(error);
      if (failure.kind !== 'cancelled') {
        manager.notify('error', translate('conn.err.open', { name: lastSegment(path), detail: manager.describe(failure) }));
      }
      return false;
    }
    const location = { connectionId, path: normalized, etag: file.etag };
    manager.pendingOpen = location;
    try {
      const opened = await adapter.openFile({ name: lastSegment(normalized), bytesBase64: file.bytesBase64 });
      const bound = opened !== false && manager.getState().location?.path === normalized;
      if (bound) await manager.rememberRecent(location, lastSegment(normalized)).catch((error) => this.report(error));
      return bound;
    } catch (error) {
      this.report(error);
      return false;
    } finally {
      manager.pendingOpen = null;
    }
  }

  canSaveRemote(): boolean {
    return this.connectors !== null && this.adapter !== null;
  }

  /** Saves the document into a remote folder under the path's name, bound there afterwards. */
  async saveRemote(connectionId: string, path: string): Promise<boolean> {
    const manager = this.connectors;
    const adapter = this.adapter;
    if (!manager || !adapter) return false;
    const normalized = normalizePath(path);
    manager.pendingSave = { connectionId, path: normalized };
    try {
      const saved = await adapter.saveAs(lastSegment(normalized));
      return saved && manager.getState().location?.path === normalized;
    } catch (error) {
      this.report(error);
      return false;
    } finally {
      manager.pendingSave = null;
    }
  }

  private removeOwnEntry(): void {
    void this.enqueue((storage) => storage.removeRecovery(this.docId));
  }

  private async takeSnapshot(): Promise<Snapshot> {
    const reply = await this.inner.dispatch({ type: 'recoverySnapshot' });
    if (isObject(reply) && isObject(reply.ok) && reply.ok.type === 'recoverySnapshot' && typeof reply.ok.json === 'string') {
      const ok = reply.ok;
      return {
        json: ok.json as string,
        revision: Number(ok.revision),
        dirty: ok.dirty === true,
        name: typeof ok.name === 'string' ? ok.name : null,
      };
    }
    const err = isObject(reply) && isObject(reply.err) ? reply.err : null;
    throw new Error(`recoverySnapshot failed: ${err ? `${String(err.code)}: ${String(err.message)}` : 'bad reply'}`);
  }

  /**
   * Stores a recovery copy of unsaved work; answers whether an entry was written. Where the shell
   * keeps the entries it takes the copy itself, so the snapshot of a big workbook never crosses
   * into the page and back.
   */
  async autosave(force = false): Promise<boolean> {
    if (!this.storage || !this.state.keepAutosave) return false;
    if (!force && (!this.seenDirty || this.seenRevision === this.storedRevision)) return false;
    const written = await this.enqueue(async (storage) => {
      const unlessRevision = force ? null : this.storedRevision;
      const savedAt = this.now();
      const snapshot = storage.storeSnapshot ? await storage.storeSnapshot({ id: this.docId, savedAt, unlessRevision }) : await this.takeSnapshot();
      this.seenRevision = snapshot.revision;
      this.seenDirty = snapshot.dirty;
      if (!snapshot.dirty) {
        if (this.storedRevision !== null) await storage.removeRecovery(this.docId);
        this.storedRevision = null;
        return false;
      }
      if (snapshot.revision === unlessRevision) return false;
      // The shell has written the entry already when it took the copy.
      if ('json' in snapshot) await storage.putRecovery({ id: this.docId, name: snapshot.name, savedAt, revision: snapshot.revision, json: snapshot.json });
      this.storedRevision = snapshot.revision;
      this.setState({ lastAutosave: savedAt });
      return true;
    });
    return written === true;
  }

  private async liveSessions(): Promise<Set<string>> {
    try {
      const held = (await this.locks?.query())?.held ?? [];
      return new Set(
        held.map((lock) => lock.name ?? '').filter((name) => name.startsWith(SESSION_LOCK_PREFIX)).map((name) => name.slice(SESSION_LOCK_PREFIX.length)),
      );
    } catch {
      return new Set();
    }
  }

  async refresh(): Promise<void> {
    if (!this.storage && this.connectors) {
      await this.connectors.load();
      this.setState({ recent: mergeRecent([], this.connectors.getState().recent) });
      return;
    }
    await this.enqueue(async (storage) => {
      const [recent, recoveries, live] = await Promise.all([storage.listRecent(), storage.listRecovery(), this.liveSessions()]);
      const cutoff = this.now() - RECOVERY_MAX_AGE_MS;
      const offered: RecoverySummary[] = [];
      for (const entry of recoveries) {
        if (entry.id === this.docId || live.has(entry.id)) continue;
        if (entry.savedAt < cutoff) await storage.removeRecovery(entry.id);
        else offered.push(entry);
      }
      await this.connectors?.load();
      this.localRecent = recent;
      this.setState({ recent: mergeRecent(recent, this.connectors?.getState().recent ?? []), recoveries: offered });
    });
  }

  private async rememberRecent(name: string): Promise<void> {
    await this.enqueue(async (storage) => {
      let json: string | null = null;
      if (storage.kind === 'browser' && this.state.keepAutosave) json = (await this.takeSnapshot()).json;
      this.localRecent = await storage.rememberRecent(name, json);
      this.setState({ recent: mergeRecent(this.localRecent, this.connectors?.getState().recent ?? []) });
    });
  }

  private dropOffered(ids: string[]): void {
    this.setState({ recoveries: this.state.recoveries.filter((entry) => !ids.includes(entry.id)) });
  }

  async restore(id: string): Promise<boolean> {
    const adapter = this.requireAdapter();
    if (!(await adapter.confirmReplace())) return false;
    let missing = false;
    const restoreEntry = this.inner.restoreRecoveryEntry ? adapter.restoreEntry : undefined;
    if (restoreEntry) {
      // The shell reads the entry and loads it into the document: the copy never enters the page.
      const name = this.state.recoveries.find((entry) => entry.id === id)?.name ?? null;
      const restored = await this.enqueue(async () => {
        const answer = await restoreEntry.call(adapter, id, name);
        missing = answer === null;
        return answer;
      });
      if (missing) adapter.onError(new Error(translate('recovery.gone')));
      if (restored !== true) {
        if (missing) this.dropOffered([id]);
        return false;
      }
    } else {
      const entry = await this.enqueue(async (storage) => {
        const found = await storage.getRecovery(id);
        missing = found === null;
        return found;
      });
      if (!entry) {
        if (missing) adapter.onError(new Error(translate('recovery.gone')));
        this.dropOffered([id]);
        return false;
      }
      try {
        if (!(await adapter.restore(entry.json, entry.name))) return false;
      } catch (error) {
        adapter.onError(error);
        return false;
      }
    }
    await this.enqueue((storage) => storage.removeRecovery(id));
    this.dropOffered([id]);
    return true;
  }

  private requireAdapter(): SessionAdapter {
    if (!this.adapter) throw new Error('DocumentSession.attach() was not called');
    return this.adapter;
  }

  async discard(id: string): Promise<void> {
    await this.enqueue((storage) => storage.removeRecovery(id));
    this.dropOffered([id]);
  }

  /**
   * The window's unsaved work was thrown away ("Don't save"): its recovery entry goes, and the
   * revision dropped is not written again while the window closes.
   */
  async discardOwn(): Promise<void> {
    this.storedRevision = this.seenRevision;
    this.setState({ lastAutosave: null });
    await this.enqueue((storage) => storage.removeRecovery(this.docId));
  }

  async discardAll(): Promise<void> {
    const ids = this.state.recoveries.map((entry) => entry.id);
    await this.enqueue(async (storage) => {
      for (const id of ids) await storage.removeRecovery(id);
    });
    this.dropOffered(ids);
  }

  async setKeepAutosave(on: boolean): Promise<void> {
    setKeepAutosaveSetting(on);
    this.setState({ keepAutosave: on });
    if (on) return;
    this.storedRevision = null;
    await this.enqueue(async (storage) => {
      for (const entry of await storage.listRecovery()) await storage.removeRecovery(entry.id);
    });
    this.setState({ recoveries: [], lastAutosave: null });
  }

  async clearLocalData(): Promise<void> {
    await this.connectors?.clearRecent().catch((error) => this.report(error));
    this.localRecent = [];
    if (this.storage) {
      this.storedRevision = null;
      await this.enqueue(async (storage) => {
        await storage.clearAll();
      });
      this.setState({ recent: [], recoveries: [], lastAutosave: null });
    } else this.setState({ recent: [] });
  }

  async openRecent(item: RecentItem): Promise<boolean> {
    if (item.remote) return this.openRemote(item.remote.connectionId, item.remote.path);
    const adapter = this.adapter;
    if (!this.storage || !adapter) return false;
    if (!this.backend.windows && !(await adapter.confirmReplace())) return false;
    let opened: Awaited<ReturnType<PageStorage['openRecent']>>;
    try {
      opened = await this.storage.openRecent(item);
    } catch (error) {
      const unread = readFailure(error);
      adapter.onError(unread === null ? error : new Error(translate('conn.err.open', { name: item.name, detail: unread })));
      await this.refresh();
      return false;
    }
    try {
      if (opened === null) return false;
      if ('file' in opened) return (await adapter.openFile(opened.file)) !== false;
      return (await adapter.restore(opened.snapshot, item.name)) !== false;
    } catch (error) {
      adapter.onError(error);
      await this.refresh();
      return false;
    }
  }

  /** Opens documents handed to this window at launch; one at a time. */
  openLaunchDocument(): Promise<boolean> {
    const run = this.launchChain.then(() => this.openLaunchDocumentNow());
    this.launchChain = run.catch(() => undefined);
    return run;
  }

  private async openLaunchDocumentNow(): Promise<boolean> {
    const adapter = this.adapter;
    if (!adapter) return false;
    try {
      const launch = this.backend.launchDocuments;
      if (launch) {
        const pending = await launch.pending();
        const proceed = pending ? await adapter.confirmReplace() : false;
        let taken: Awaited<ReturnType<typeof launch.take>>;
        try {
          taken = await launch.take(pending && proceed);
        } catch (error) {
          const unread = readFailure(error);
          adapter.onError(unread === null ? error : new Error(unread));
          return false;
        }
        if (taken.unsupported.length) adapter.onError(new Error(translate('launch.unsupported', { names: taken.unsupported.join(', ') })));
        if (taken.notOpened.length) {
          adapter.onError(
            new Error(translate('launch.notOpened', { names: taken.notOpened.join(', '), recent: translate('recent.title') })),
          );
        }
        if (taken.file || taken.notOpened.length) await this.refresh();
        return taken.file ? (await adapter.openFile(taken.file)) !== false : false;
      }
      if (!this.backend.mobile) return false;
      const file = await this.backend.takeLaunchDocument();
      if (!file || !(await adapter.confirmReplace())) return false;
      return (await adapter.openFile(file)) !== false;
    } catch (error) {
      adapter.onError(error);
      return false;
    }
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    const timer = setInterval(() => void this.autosave(), this.intervalMs);
    this.stops.push(() => clearInterval(timer));
    const doc = this.win?.document;
    if (doc && this.win) {
      const onVisibility = () => {
        if (doc.visibilityState === 'hidden') void this.autosave();
        else void this.openLaunchDocument();
      };
      const onPageHide = () => {
        if (!this.seenDirty) this.removeOwnEntry();
      };
      doc.addEventListener('visibilitychange', onVisibility);
      this.win.addEventListener('pagehide', onPageHide);
      this.stops.push(() => {
        doc.removeEventListener('visibilitychange', onVisibility);
        this.win?.removeEventListener('pagehide', onPageHide);
      });
    }
    if (this.locks) {
      let release!: () => void;
      const held = new Promise<void>((resolve) => (release = resolve));
      this.locks.request(SESSION_LOCK_PREFIX + this.docId, () => held).catch(() => undefined);
      this.stops.push(release);
    }
    const unsubscribe = this.backend.launchDocuments?.subscribe(() => void this.openLaunchDocument());
    if (unsubscribe) this.stops.push(unsubscribe);
    void this.refresh().then(() => this.openLaunchDocument());
  }

  stop(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.started = false;
  }
}

/**
 * A file the shell could not read from the disk ("i/o error: " and the system's text), in the
 * user's words with the system's text after them; null for any other failure.
 */
function readFailure(error: unknown): string | null {
  const detail = error instanceof NativeCommandError ? error.message : null;
  return detail?.startsWith('i/o error: ') ? `${translate('doc.openReadFailed')} (${detail})` : null;
}
