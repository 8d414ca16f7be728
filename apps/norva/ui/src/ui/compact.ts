import { useSyncExternalStore } from 'react';

export const COMPACT_MAX_WIDTH = 899;
export const FORCE_COMPACT_EVENT = 'velmora:force-compact';

declare global {
  interface Window {
    __VELMORA_FORCE_COMPACT__?: unknown;
  }
}

const query = () => `(max-width: ${COMPACT_MAX_WIDTH}px)`;

/** The compact (touch, narrow window) layout: the page global decides when it is a flag, else the window's width. */
export function isCompact(win: Window = window): boolean {
  const forced = win.__VELMORA_FORCE_COMPACT__;
  if (typeof forced === 'boolean') return forced;
  return win.matchMedia?.(query()).matches ?? false;
}

function subscribe(listener: () => void): () => void {
  const media = window.matchMedia?.(query());
  media?.addEventListener('change', listener);
  window.addEventListener(FORCE_COMPACT_EVENT, listener);
  return () => {
    media?.removeEventListener('change', listener);
    window.removeEventListener(FORCE_COMPACT_EVENT, listener);
  };
}

export function useCompact(): boolean {
  return useSyncExternalStore(subscribe, () => isCompact());
}
