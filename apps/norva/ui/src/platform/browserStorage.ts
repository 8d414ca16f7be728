import { translate } from '../i18n/i18n';
import { randomId } from './settings';
import { checkRecoveryId, mergeRecent, type PageStorage, type RecentEntry, type RecoveryEntry } from './storage';

const KV = 'kv';
const RECOVERY = 'recovery';
const BLOBS = 'blobs';
const RECENT_KEY = 'recent';

/** The database word of a ping text: its second word, lower case, letters and digits only. */
export function appWord(ping: string): string {
  const word = (ping.trim().split(/\s+/)[1] ?? '').toLowerCase().replace(/[^a-z0-9]/g, '');
  return word || 'app';
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

function finished(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
  });
}

/** The web build's storage: recent list, recovery entries and snapshot blobs in IndexedDB. */
export function createBrowserStorage(factory: IDBFactory, name: string, now: () => number = Date.now): PageStorage {
  let opening: Promise<IDBDatabase> | null = null;
  const open = (): Promise<IDBDatabase> => {
    if (!opening) {
      opening = new Promise<IDBDatabase>((resolve, reject) => {
        const req = factory.open(name, 1);
        req.onupgradeneeded = () => {
          const db = req.result;
          if (!db.objectStoreNames.contains(KV)) db.createObjectStore(KV);
          if (!db.objectStoreNames.contains(RECOVERY)) db.createObjectStore(RECOVERY, { keyPath: 'id' });
          if (!db.objectStoreNames.contains(BLOBS)) db.createObjectStore(BLOBS);
        };
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
      });
      // A failed open is forgotten so that the next operation tries again.
      opening.catch(() => {
        opening = null;
      });
    }
    return opening;
  };

  async function transact<T>(stores: string[], mode: IDBTransactionMode, work: (tx: IDBTransaction) => Promise<T>): Promise<T> {
    const db = await open();
    const tx = db.transaction(stores, mode);
    const done = finished(tx);
    const result = await work(tx);
    await done;
    return result;
  }

  const readRecent = async (tx: IDBTransaction): Promise<RecentEntry[]> => {
    const value = await request(tx.objectStore(KV).get(RECENT_KEY));
    return Array.isArray(value) ? (value as RecentEntry[]) : [];
  };

  return {
    kind: 'browser',
    listRecent: () => transact([KV], 'readonly', readRecent),
    rememberRecent: (entryName, json) =>
      transact([KV, BLOBS], 'readwrite', async (tx) => {
        const list = await readRecent(tx);
        const blobId = list.find((e) => e.path === null && e.name === entryName)?.blobId ?? `r-${randomId()}`;
        if (json !== null) tx.objectStore(BLOBS).put(json, blobId);
        const merged = mergeRecent(list, { name: entryName, path: null, blobId, openedAt: now() });
        for (const gone of merged.removed) if (gone.blobId) tx.objectStore(BLOBS).delete(gone.blobId);
        tx.objectStore(KV).put(merged.list, RECENT_KEY);
        return merged.list;
      }),
    async openRecent(entry) {
      const blob = entry.blobId ? await transact([BLOBS], 'readonly', (tx) => request(tx.objectStore(BLOBS).get(entry.blobId!))) : undefined;
      if (typeof blob === 'string') return { snapshot: blob };
      await transact([KV], 'readwrite', async (tx) => {
        const list = await readRecent(tx);
        const kept = list.filter((e) => (entry.path !== null ? e.path !== entry.path : e.name !== entry.name));
        tx.objectStore(KV).put(kept, RECENT_KEY);
      });
      throw new Error(translate('recent.notStored', { name: entry.name }));
    },
    listRecovery: () =>
      transact([RECOVERY], 'readonly', async (tx) => {
        const all = (await request(tx.objectStore(RECOVERY).getAll())) as RecoveryEntry[];
        return all.map(({ id, name, savedAt, revision }) => ({ id, name, savedAt, revision })).sort((a, b) => b.savedAt - a.savedAt);
      }),
    getRecovery: (id) =>
      transact([RECOVERY], 'readonly', async (tx) => ((await request(tx.objectStore(RECOVERY).get(id))) as RecoveryEntry | undefined) ?? null),
    async putRecovery(entry) {
      checkRecoveryId(entry.id);
      await transact([RECOVERY], 'readwrite', async (tx) => {
        tx.objectStore(RECOVERY).put(entry);
      });
    },
    removeRecovery: (id) =>
      transact([RECOVERY], 'readwrite', async (tx) => {
        tx.objectStore(RECOVERY).delete(id);
      }),
    clearAll: () =>
      transact([KV, RECOVERY, BLOBS], 'readwrite', async (tx) => {
        for (const store of [KV, RECOVERY, BLOBS]) tx.objectStore(store).clear();
      }),
  };
}
