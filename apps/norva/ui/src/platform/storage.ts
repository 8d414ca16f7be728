import { openedFileOf, type OpenedFile } from './openedFile';
import { translate } from '../i18n/i18n';

export interface RecentEntry {
  name: string;
  path: string | null;
  blobId: string | null;
  openedAt: number;
}

export interface RecoverySummary {
  id: string;
  name: string | null;
  savedAt: number;
  revision: number;
}

export interface RecoveryEntry extends RecoverySummary {
  json: string;
}

export type OpenedRecent = { file: OpenedFile } | { snapshot: string } | null;

/** The document's state as the shell found it when asked to store its recovery copy. */
export interface StoredSnapshot {
  written: boolean;
  revision: number;
  dirty: boolean;
  name: string | null;
}

export interface PageStorage {
  kind: 'fs' | 'browser';
  listRecent(): Promise<RecentEntry[]>;
  rememberRecent(name: string, json: string | null): Promise<RecentEntry[]>;
  openRecent(entry: RecentEntry): Promise<OpenedRecent>;
  listRecovery(): Promise<RecoverySummary[]>;
  getRecovery(id: string): Promise<RecoveryEntry | null>;
  putRecovery(entry: RecoveryEntry): Promise<void>;
  /**
   * Desktop only: the shell takes the window's recovery copy from its document and stores it as the
   * entry `id`, so that the snapshot never enters the page. Nothing is written while the document
   * is clean or still at `unlessRevision`.
   */
  storeSnapshot?(request: { id: string; savedAt: number; unlessRevision: number | null }): Promise<StoredSnapshot>;
  removeRecovery(id: string): Promise<void>;
  clearAll(): Promise<void>;
}

export const RECENT_LIMIT = 10;

function recentKey(entry: RecentEntry): string {
  return entry.path ?? entry.name;
}

/**
 * The recent-list rule shared with the shell: the new entry first, others in order without its
 * key, at most ten. The dropped entries are returned so that their stored blobs can go; one that
 * shares the new entry's blob comes back without it, since that blob now belongs to the new entry.
 */
export function mergeRecent(list: RecentEntry[], added: RecentEntry): { list: RecentEntry[]; removed: RecentEntry[] } {
  const key = recentKey(added);
  const kept: RecentEntry[] = [added];
  const removed: RecentEntry[] = [];
  for (const entry of list) {
    if (recentKey(entry) === key) removed.push(entry);
    else kept.push(entry);
  }
  removed.push(...kept.splice(RECENT_LIMIT));
  const cleared = removed.map((entry) =>
    entry.blobId !== null && entry.blobId === added.blobId ? { ...entry, blobId: null } : entry,
  );
  return { list: kept, removed: cleared };
}

const RECOVERY_ID = /^[A-Za-z0-9_-]{1,64}$/;

export function checkRecoveryId(id: string): void {
  if (!RECOVERY_ID.test(id)) throw new Error(`invalid document id "${id}"`);
}

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

function asList<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

/** The desktop storage: the shell keeps the recent list and recovery files in its data folder. */
export function createDesktopStorage(invoke: Invoke): PageStorage {
  const listRecent = async () => asList<RecentEntry>(await invoke('recent_list'));
  const listRecovery = async () => asList<RecoverySummary>(await invoke('recovery_list'));
  const removeRecovery = async (id: string) => {
    await invoke('recovery_remove', { id });
  };
  return {
    kind: 'fs',
    listRecent,
    // The shell records files itself when it opens and saves them.
    rememberRecent: () => listRecent(),
    async openRecent(entry) {
      if (!entry.path) throw new Error(translate('recent.noPath', { name: entry.name }));
      const reply = (await invoke('recent_open', { path: entry.path })) as OpenedFile | null;
      if (reply === null || reply === undefined) return null;
      return { file: openedFileOf(reply) };
    },
    listRecovery,
    async getRecovery(id) {
      const entry = (await invoke('recovery_get', { id })) as RecoveryEntry | null;
      return entry ?? null;
    },
    async putRecovery(entry) {
      await invoke('recovery_put', { entry });
    },
    async storeSnapshot(request) {
      const reply = (await invoke('recovery_store', request)) as Partial<StoredSnapshot> | null;
      return {
        written: reply?.written === true,
        revision: Number(reply?.revision),
        dirty: reply?.dirty === true,
        name: typeof reply?.name === 'string' ? reply.name : null,
      };
    },
    removeRecovery,
    async clearAll() {
      for (const entry of await listRecovery()) await removeRecovery(entry.id);
    },
  };
}
