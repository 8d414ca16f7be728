import { useEffect, useRef } from 'react';
import { dispatchShortcut, type ShortcutEntry } from './chords';

/** While enabled, dispatches the window's key-down events through the table (the latest one given). */
export function useShortcuts(table: readonly ShortcutEntry[], { enabled = true }: { enabled?: boolean } = {}): void {
  const current = useRef(table);
  current.current = table;
  useEffect(() => {
    if (!enabled) return;
    const onKeyDown = (event: KeyboardEvent) => {
      dispatchShortcut(current.current, event);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [enabled]);
}
