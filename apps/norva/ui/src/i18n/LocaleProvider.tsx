import { type ReactNode, useEffect, useSyncExternalStore } from 'react';
import { localizer } from './i18n';

const subscribe = (listener: () => void) => localizer.subscribe(listener);
const isReady = () => localizer.ready;
const currentLanguage = () => localizer.current;

/** The current language id; the caller re-renders after every switch. */
export function useLanguage(): string {
  return useSyncExternalStore(subscribe, currentLanguage);
}

/** Renders nothing until the first language is in; a given language is switched to without being stored. */
export function LocaleProvider({ language, children }: { language?: string; children: ReactNode }) {
  const ready = useSyncExternalStore(subscribe, isReady);
  useEffect(() => {
    if (language) void localizer.setLanguage(language);
  }, [language]);
  return ready ? children : null;
}
