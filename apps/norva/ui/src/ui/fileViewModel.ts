// What the File view shows and the synthetic key events its commands raise.

export type FileViewPage = 'home' | 'print' | 'info' | 'open' | 'saveAs';

export interface PageOptions {
  canPrint: boolean;
  printPanel: boolean;
  exportDisabled: boolean;
  infoPage: boolean;
  connectors: boolean;
  canOpen: boolean;
  canSaveAs: boolean;
  remoteSave: boolean;
}

/** The page that shows when one is asked for: pages that cannot exist fall back to home. */
export function pageToShow(asked: FileViewPage, options: PageOptions): FileViewPage {
  if (asked === 'print' && options.canPrint && options.printPanel && !options.exportDisabled) return 'print';
  if (asked === 'info' && options.infoPage) return 'info';
  if (asked === 'open' && options.connectors && options.canOpen) return 'open';
  if (asked === 'saveAs' && options.connectors && options.canSaveAs && options.remoteSave) return 'saveAs';
  return 'home';
}

/** The version as shown: no leading "v"; a third part 0 shortened to two parts. */
export function versionText(version: string): string {
  const bare = version.replace(/^v/i, '');
  const parts = bare.split('.');
  return parts.length === 3 && parts[2] === '0' ? `${parts[0]}.${parts[1]}` : bare;
}

/** The key event fields a shortcut text gives, as a keyboard would send them. */
export function shortcutEvent(text: string): KeyboardEventInit {
  const parts = text.split('+');
  let name = parts.pop() ?? '';
  if (name === '' && parts.length > 0) name = 'plus';
  const mods = new Set(parts.map((part) => part.toLowerCase()));
  const shift = mods.has('shift');
  const lower = name.toLowerCase();
  let key: string;
  let code: string;
  if (lower === '/') [key, code] = ['/', 'Slash'];
  else if (lower === 'plus') [key, code] = ['+', 'Equal'];
  else if (lower === 'minus') [key, code] = ['-', 'Minus'];
  else if (lower === 'space') [key, code] = [' ', 'Space'];
  else if (lower === '[') [key, code] = ['[', 'BracketLeft'];
  else if (lower === ']') [key, code] = [']', 'BracketRight'];
  else if (/^[a-z]$/.test(lower)) [key, code] = [lower, `Key${lower.toUpperCase()}`];
  else if (/^[0-9]$/.test(lower)) [key, code] = [lower, `Digit${lower}`];
  else if (/^f([1-9]|1[0-2])$/.test(lower)) [key, code] = [lower.toUpperCase(), lower.toUpperCase()];
  else [key, code] = [name[0].toUpperCase() + name.slice(1), name[0].toUpperCase() + name.slice(1)];
  if (shift && key.length === 1) key = key.toUpperCase();
  return { key, code, ctrlKey: mods.has('mod'), altKey: mods.has('alt'), shiftKey: shift, bubbles: true, cancelable: true };
}

/** Raises a shortcut as a key event on the window; answers whether a handler took it. */
export function sendShortcut(text: string, target: Window = window): boolean {
  const event = new KeyboardEvent('keydown', shortcutEvent(text));
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

export const OPEN_BACKSTAGE_EVENT = 'velmora:open-backstage';

/** Asks the frame to open the File view on a page; answers whether a listener took it. */
export function openFileView(page: FileViewPage = 'home', target: Window = window): boolean {
  const event = new CustomEvent(OPEN_BACKSTAGE_EVENT, { detail: page, cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}
