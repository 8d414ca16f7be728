// Guarded local storage: a page whose storage throws behaves as if every key were missing.

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readSetting(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string | null): void {
  try {
    const store = storage();
    if (!store) return;
    if (value === null) store.removeItem(key);
    else store.setItem(key, value);
  } catch {
    // A write that cannot be stored is dropped: the page runs on its defaults.
  }
}

export const KEEP_AUTOSAVE_KEY = 'velmora.keepAutosave';

export function keepAutosave(): boolean {
  return readSetting(KEEP_AUTOSAVE_KEY) !== 'off';
}

export function setKeepAutosaveSetting(on: boolean): void {
  writeSetting(KEEP_AUTOSAVE_KEY, on ? null : 'off');
}

/** A random id: the browser's UUID, else "d" + time in base 36 + 8 random base-36 characters. */
export function randomId(): string {
  const cryptoApi = globalThis.crypto;
  if (cryptoApi && typeof cryptoApi.randomUUID === 'function') return cryptoApi.randomUUID();
  let tail = '';
  for (let i = 0; i < 8; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `d${Date.now().toString(36)}${tail}`;
}
