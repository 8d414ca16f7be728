import { readSetting, writeSetting } from '../platform/settings';
import { type Catalog, type CatalogLoader, initialLanguage, LOCALE_SETTING_KEY, Localizer, type Params } from './catalog';
import deApp from './app/de';
import enApp from './app/en';
import deCommon from './common/de';
import enCommon from './common/en';

export type { Params, Translate } from './catalog';

/** Every catalog module of a set but the eager ones, by language id, loaded on first use. */
function lazyCatalogs(modules: Record<string, () => Promise<unknown>>): Record<string, CatalogLoader> {
  const loaders: Record<string, CatalogLoader> = {};
  for (const [path, load] of Object.entries(modules)) {
    const id = /\/([a-z]{2})\.ts$/.exec(path)?.[1];
    if (id) loaders[id] = async () => ((await load()) as { default: Catalog }).default;
  }
  return loaders;
}

const noCatalog = (globalThis as { __velmoraNoCatalog?: unknown }).__velmoraNoCatalog;

export const localizer = new Localizer({
  noCatalog: Array.isArray(noCatalog) ? noCatalog.filter((id): id is string => typeof id === 'string') : [],
  warn: (message) => console.warn(message),
  info: (message) => console.info(message),
  applyDocumentLanguage: (id) => {
    if (typeof document === 'undefined') return;
    document.documentElement.lang = id;
    document.documentElement.dir = 'ltr';
  },
});

// English and German are part of the page; every other language is a module of its own per set.
localizer.registerSet({ en: enCommon, de: deCommon }, lazyCatalogs(import.meta.glob(['./common/*.ts', '!./common/en.ts', '!./common/de.ts'])));
localizer.registerSet({ en: enApp, de: deApp }, lazyCatalogs(import.meta.glob(['./app/*.ts', '!./app/en.ts', '!./app/de.ts'])));

/** Looks a key up in the current language, then English; a missing key shows the key itself. */
export function translate(key: string, params?: Params): string {
  return localizer.t(key, params);
}

export function hasKey(key: string): boolean {
  return localizer.has(localizer.current, key);
}

/** Stores the choice (unless told not to) and switches to it. */
export function setLanguage(id: string, persist = true): Promise<void> {
  if (persist) writeSetting(LOCALE_SETTING_KEY, id);
  return localizer.setLanguage(id);
}

/** The first switch: to the stored language, else the browser's preferred one. */
export function startLanguage(): Promise<void> {
  const nav = typeof navigator === 'undefined' ? undefined : navigator;
  const preferred = nav?.languages?.length ? nav.languages : nav?.language ? [nav.language] : [];
  return localizer.setLanguage(initialLanguage(readSetting(LOCALE_SETTING_KEY), preferred));
}
