import { useSyncExternalStore } from 'react';

interface Observable<S> {
  getState(): S;
  subscribe(listener: () => void): () => void;
}

/** Re-reads a selector of an observable on every notification. */
export function useObservable<S, T>(source: Observable<S>, select: (state: S) => T): T {
  return useSyncExternalStore(source.subscribe, () => select(source.getState()));
}
