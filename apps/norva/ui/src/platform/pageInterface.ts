/**
 * What the desktop shell injects into every window before the page's scripts run, as
 * `window.__VELMORA_SHELL__`. The page reaches the native side only through this object.
 */
export interface PageInterface {
  /** Runs a named native command with its JSON argument object; resolves with the command's JSON
   * reply, rejects with its failure (a JSON string for the shell's own commands). */
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  /** Listens to an event; with a target only events addressed to that window label arrive.
   * Resolves with the function that ends the subscription. */
  listen(event: string, handler: (payload: unknown) => void, options?: { target?: string }): Promise<() => void>;
  /** The label of the current window ("main", "doc-1", …). */
  label(): string;
  setTitle(title: string): Promise<void>;
  close(): Promise<void>;
}

declare global {
  interface Window {
    __VELMORA_SHELL__?: PageInterface;
    __VELMORA_MOBILE__?: unknown;
    __VELMORA_PDF__?: unknown;
    __VELMORA_PLATFORM__?: unknown;
    __VELMORA_TEST_INVOKE__?: unknown;
  }
}

export function findPageInterface(win: Window | undefined = globalThis.window): PageInterface | null {
  const shell = win?.__VELMORA_SHELL__;
  if (!shell || typeof shell.invoke !== 'function' || typeof shell.listen !== 'function') return null;
  return shell;
}

/** The label, or null when it cannot be read (events are then listened to without a target). */
export function readLabel(shell: PageInterface): string | null {
  try {
    const label = shell.label();
    return typeof label === 'string' && label !== '' ? label : null;
  } catch {
    return null;
  }
}

/** Listens to an event addressed to the current window. */
export function listenHere(shell: PageInterface, event: string, handler: (payload: unknown) => void): () => void {
  const label = readLabel(shell);
  let stop: (() => void) | null = null;
  let ended = false;
  shell
    .listen(event, (payload) => handler(payload), label ? { target: label } : undefined)
    .then((unlisten) => {
      if (ended) unlisten();
      else stop = unlisten;
    })
    .catch(() => undefined);
  return () => {
    ended = true;
    stop?.();
  };
}
