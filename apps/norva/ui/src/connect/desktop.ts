// The desktop provider and store: thin clients of the shell's connector commands.
import type { ConnectionStore, ConnectorTarget, RemoteProvider, StoredData } from './manager';
import { normalizeError, type RemoteEntry } from './paths';

export type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

async function call<T>(invoke: Invoke, name: string, args: Record<string, unknown>): Promise<T> {
  try {
    return (await invoke(name, args)) as T;
  } catch (error) {
    throw normalizeError(error);
  }
}

export function desktopProvider(invoke: Invoke): (target: ConnectorTarget) => RemoteProvider {
  return (target) => ({
    list: (path) => call<RemoteEntry[]>(invoke, 'connector_list', { target, path }),
    stat: (path) => call<RemoteEntry>(invoke, 'connector_stat', { target, path }),
    async read(path) {
      const reply = await call<{ bytesBase64: string; etag: string | null }>(invoke, 'connector_read', { target, path });
      return { bytesBase64: reply.bytesBase64, etag: reply.etag ?? null };
    },
    write: (path, bytesBase64, options = {}) =>
      call<string | null>(invoke, 'connector_write', {
        target,
        path,
        bytesBase64,
        ifMatch: options.ifMatch ?? null,
        ifNoneMatch: options.ifNoneMatch ?? false,
      }),
    mkdir: (path) => call<void>(invoke, 'connector_mkdir', { target, path }),
    delete: (path) => call<void>(invoke, 'connector_delete', { target, path }),
    rename: (from, to, options = {}) => call<void>(invoke, 'connector_rename', { target, from, to, overwrite: options.overwrite ?? false }),
  });
}

export function desktopConnectionStore(invoke: Invoke): ConnectionStore {
  return {
    load: () => call<string | null>(invoke, 'connector_store_load', {}),
    save: (data: StoredData) => call<void>(invoke, 'connector_store_save', { json: JSON.stringify(data) }),
    getSecret: async (id) => (await call<string | null>(invoke, 'connector_secret_get', { id })) ?? null,
    setSecret: (id, secret) => call<void>(invoke, 'connector_secret_set', { id, secret }),
    deleteSecret: (id) => call<void>(invoke, 'connector_secret_delete', { id }),
    async clear(ids) {
      for (const id of ids) await call<void>(invoke, 'connector_secret_delete', { id }).catch(() => undefined);
      await call<void>(invoke, 'connector_store_save', { json: 'null' });
    },
  };
}
