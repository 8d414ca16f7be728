// Chord texts ("Mod+Shift+S") and key events reduced to one canonical chord, the dispatch of a
// shortcut table from key-down events, and the labels chords show in the interface language.

/** The key event fields dispatch reads; a DOM KeyboardEvent has all of them. */
export interface ChordEvent {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export interface ShortcutEntry {
  /** Chord text, for example "Mod+Shift+S". */
  chord: string;
  label: string;
  group?: string;
  /** Answering exactly false passes the chord on to the next matching entry. */
  run?: (event: KeyboardEvent) => unknown;
  /** Fires also while the focus is in a text field or menu. */
  inField?: boolean;
  when?: (event: KeyboardEvent) => boolean;
}

const ALIASES: Record<string, string> = {
  '+': 'plus',
  '=': 'plus',
  '-': 'minus',
  _: 'minus',
  ' ': 'space',
  spacebar: 'space',
  esc: 'escape',
  del: 'delete',
  '}': ']',
  '{': '[',
  '?': '/',
};

// Keys whose Shift is part of the character they stand for, so it is not recorded.
const SHIFT_FREE = new Set(['plus', '/']);

function alias(key: string): string {
  const lower = key.toLowerCase();
  return ALIASES[lower] ?? lower;
}

function keyOfCode(code: string): string | null {
  const digit = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (digit) return digit[1];
  switch (code) {
    case 'BracketRight':
      return ']';
    case 'BracketLeft':
      return '[';
    case 'NumpadAdd':
      return 'plus';
    case 'NumpadSubtract':
      return 'minus';
    case 'Slash':
      return '/';
    case 'Backquote':
      return '`';
    default:
      return null;
  }
}

function canonical(mod: boolean, alt: boolean, shift: boolean, key: string): string {
  return `${mod ? 'mod+' : ''}${alt ? 'alt+' : ''}${shift && !SHIFT_FREE.has(key) ? 'shift+' : ''}${key}`;
}

/** The canonical chord of a key event: the physical key where layouts disagree, else the key value. */
export function chordOfEvent(event: ChordEvent): string {
  let key = keyOfCode(event.code);
  if (key === null) {
    const letter = /^Key([A-Z])$/.exec(event.code);
    key = event.altKey && letter ? letter[1].toLowerCase() : alias(event.key);
  }
  return canonical(event.ctrlKey || event.metaKey, event.altKey, event.shiftKey, key);
}

/** The canonical chord of a chord text. */
export function chordOfText(text: string): string {
  let mod = false;
  let alt = false;
  let shift = false;
  let key = '';
  for (const part of text.split('+')) {
    const lower = part.toLowerCase();
    if (lower === 'mod' || lower === 'ctrl' || lower === 'cmd' || lower === 'meta') mod = true;
    else if (lower === 'alt' || lower === 'option') alt = true;
    else if (lower === 'shift') shift = true;
    else key = alias(part);
  }
  return canonical(mod, alt, shift, key);
}

/** Whether the element is an editable field or a menu-like element that keeps its keys. */
export function isFieldTarget(target: EventTarget | null): boolean {
  if (!target || !(target as Element).closest) return false;
  const element = target as Element;
  return (
    element.closest(
      'input, textarea, select, [contenteditable="true"], [contenteditable=""], [role="menu"], [role="dialog"], nav',
    ) !== null
  );
}

/**
 * Dispatches one key-down event through the table in its order. Answers whether an entry took
 * the event (its default action is then prevented).
 */
export function dispatchShortcut(table: readonly ShortcutEntry[], event: KeyboardEvent): boolean {
  if (event.defaultPrevented || event.isComposing) return false;
  const chord = chordOfEvent(event);
  const inField = isFieldTarget(event.target);
  for (const entry of table) {
    if (!entry.run || chordOfText(entry.chord) !== chord) continue;
    if (inField && !entry.inField) continue;
    if (entry.when && !entry.when(event)) continue;
    if (entry.run(event) === false) continue;
    event.preventDefault();
    return true;
  }
  return false;
}

type KeyWord = 'ctrl' | 'shift' | 'alt' | 'delete' | 'enter' | 'esc' | 'tab' | 'space' | 'backspace' | 'insert' | 'home' | 'end' | 'pageup' | 'pagedown';

const KEY_WORDS: Record<string, KeyWord> = {
  ctrl: 'ctrl',
  control: 'ctrl',
  shift: 'shift',
  alt: 'alt',
  del: 'delete',
  delete: 'delete',
  enter: 'enter',
  return: 'enter',
  esc: 'esc',
  escape: 'esc',
  tab: 'tab',
  space: 'space',
  backspace: 'backspace',
  ins: 'insert',
  insert: 'insert',
  home: 'home',
  end: 'end',
  pageup: 'pageup',
  pgup: 'pageup',
  pagedown: 'pagedown',
  pgdn: 'pagedown',
};

const KEY_NAMES: Record<string, Partial<Record<KeyWord, string>>> = {
  de: {
    ctrl: 'Strg',
    shift: 'Umschalt',
    delete: 'Entf',
    enter: 'Eingabe',
    space: 'Leertaste',
    backspace: 'Rücktaste',
    insert: 'Einfg',
    home: 'Pos1',
    end: 'Ende',
    pageup: 'Bild-auf',
    pagedown: 'Bild-ab',
  },
  fr: {
    shift: 'Maj',
    delete: 'Suppr',
    enter: 'Entrée',
    esc: 'Échap',
    space: 'Espace',
    backspace: 'Retour arrière',
    insert: 'Inser',
    home: 'Origine',
    end: 'Fin',
    pageup: 'Pg.Préc',
    pagedown: 'Pg.Suiv',
  },
  es: {
    shift: 'Mayús',
    delete: 'Supr',
    enter: 'Entrar',
    space: 'Barra espaciadora',
    backspace: 'Retroceso',
    home: 'Inicio',
    end: 'Fin',
    pageup: 'Re Pág',
    pagedown: 'Av Pág',
  },
  it: {
    shift: 'Maiusc',
    delete: 'Canc',
    enter: 'Invio',
    space: 'Barra spaziatrice',
    insert: 'Ins',
    end: 'Fine',
    pageup: 'PagSu',
    pagedown: 'PagGiù',
  },
  sv: { shift: 'Skift' },
  da: { shift: 'Skift' },
  fi: { shift: 'Vaihto' },
};

const BASE_NAMES: Partial<Record<KeyWord, string>> = { ctrl: 'Ctrl', alt: 'Alt', shift: 'Shift' };

const SYMBOLS: Record<string, string> = {
  plus: '+',
  minus: '-',
  arrowleft: '←',
  arrowright: '→',
  arrowup: '↑',
  arrowdown: '↓',
};

/** Whether a platform text names an Apple system, whose command key is ⌘. */
export function isMacPlatform(platform: string): boolean {
  return /Mac|iPhone|iPad/.test(platform);
}

/** Whether this browser runs on an Apple system. */
export function platformIsMac(): boolean {
  return typeof navigator !== 'undefined' && isMacPlatform(navigator.platform || navigator.userAgent);
}

/** The text a chord shows in menus, tooltips and the shortcut help. */
export function chordLabel(text: string, mac: boolean, language = 'en'): string {
  const names = KEY_NAMES[language.toLowerCase().split(/[-_]/)[0]] ?? {};
  const wordName = (word: KeyWord) => names[word] ?? BASE_NAMES[word];
  return text
    .split('+')
    .map((part) => {
      const lower = part.toLowerCase();
      if (lower === 'mod') return mac ? '⌘' : (names.ctrl ?? 'Ctrl');
      if (lower === 'alt' && mac) return '⌥';
      const word = KEY_WORDS[lower];
      if (word) return wordName(word) ?? part;
      if (SYMBOLS[lower]) return SYMBOLS[lower];
      return part.length === 1 ? part.toUpperCase() : part;
    })
    .join('+');
}

export interface ShortcutGroup {
  group: string | undefined;
  entries: { chord: string; label: string }[];
}

/** The entries grouped for the help, groups in the order they first occur; no group is the general one. */
export function shortcutGroups(table: readonly ShortcutEntry[], extra: readonly Omit<ShortcutEntry, 'run'>[] = []): ShortcutGroup[] {
  const groups = new Map<string | undefined, ShortcutGroup>();
  for (const entry of [...table, ...extra]) {
    let group = groups.get(entry.group);
    if (!group) {
      group = { group: entry.group, entries: [] };
      groups.set(entry.group, group);
    }
    group.entries.push({ chord: entry.chord, label: entry.label });
  }
  return [...groups.values()];
}
