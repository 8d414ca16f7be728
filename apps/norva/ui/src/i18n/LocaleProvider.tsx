import { type ReactNode, useEffect, useSyncExternalStore } from 'react';
import { localizer } from './i18n';

const subscribe = (listener: () => void) => localizer.subscribe(listener);
const isReady = () => localizer.ready;

/** Renders nothing until the first language is in; a given language is switched to without being stored. */
export function LocaleProvider({ language, children }: { language?: string; children: ReactNode }) {
  const ready = useSyncExternalStore(subscribe, isReady);
  useEffect(() => {
    if (language) void localizer.setLanguage(language);
  }, [language]);
  return ready ? children : null;
}
