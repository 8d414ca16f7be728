// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { chordLabel, chordOfEvent, chordOfText, dispatchShortcut, isMacPlatform, shortcutGroups, type ShortcutEntry } from './chords';

type Keys = { key: string; code: string; ctrl?: boolean; meta?: boolean; alt?: boolean; shift?: boolean };

function keyEvent({ key, code, ctrl = false, meta = false, alt = false, shift = false }: Keys, target: Element = document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, code, ctrlKey: ctrl, metaKey: meta, altKey: alt, shiftKey: shift, bubbles: true, cancelable: true });
  Object.defineProperty(event, 'target', { value: target });
  return event;
}

describe('chords', () => {
  it.each<[Keys, string]>([
    [{ key: '=', code: 'Equal', ctrl: true }, 'Mod+Plus'],
    [{ key: '+', code: 'Equal', ctrl: true, shift: true }, 'Mod+Plus'],
    [{ key: '+', code: 'NumpadAdd', meta: true }, 'Mod+Plus'],
    [{ key: '-', code: 'Minus', ctrl: true }, 'Mod+Minus'],
    [{ key: '?', code: 'Slash', ctrl: true, shift: true }, 'Mod+/'],
    [{ key: '!', code: 'Digit1', ctrl: true, shift: true }, 'Mod+Shift+1'],
    [{ key: '~', code: 'Backquote', ctrl: true, shift: true }, 'Mod+Shift+`'],
    [{ key: ':', code: 'Semicolon', ctrl: true, shift: true }, 'Mod+Shift+:'],
    [{ key: '=', code: 'Equal', alt: true }, 'Alt+='],
    // German layout: the key that US layouts call "z" types "y"; with Alt the physical letter counts.
    [{ key: 'ÿ', code: 'KeyQ', alt: true }, 'Alt+Q'],
    [{ key: 'Dead', code: 'KeyN', alt: true, shift: true }, 'Alt+Shift+N'],
    [{ key: 'y', code: 'KeyZ', ctrl: true }, 'Mod+Y'],
    [{ key: 'Esc', code: 'Escape' }, 'Escape'],
    [{ key: 'Del', code: 'Delete' }, 'Delete'],
    [{ key: ' ', code: 'Space', shift: true }, 'Shift+Space'],
    [{ key: 'PageDown', code: 'PageDown', ctrl: true }, 'Mod+PageDown'],
    [{ key: 'F2', code: 'F2', shift: true }, 'Shift+F2'],
    [{ key: 'ArrowRight', code: 'ArrowRight', alt: true, shift: true }, 'Alt+Shift+ArrowRight'],
    [{ key: '}', code: 'BracketRight', ctrl: true }, 'Mod+]'],
  ])('%o reduces to the chord of %s', (keys, text) => {
    expect(chordOfEvent(keyEvent(keys))).toBe(chordOfText(text));
  });

  it('reads modifier synonyms and aliases in chord texts', () => {
    expect(chordOfText('Ctrl+Shift+S')).toBe('mod+shift+s');
    expect(chordOfText('cmd+option+v')).toBe('mod+alt+v');
    expect(chordOfText('Meta+Shift+Plus')).toBe('mod+plus');
    expect(chordOfText('Mod+Shift+?')).toBe('mod+/');
    expect(chordOfText('Esc')).toBe('escape');
  });

  it.each<[string, boolean, string, string]>([
    ['Mod+Shift+L', false, 'de', 'Strg+Umschalt+L'],
    ['Mod+Shift+L', false, 'en', 'Ctrl+Shift+L'],
    ['Mod+Shift+L', true, 'de', '⌘+Umschalt+L'],
    ['Mod+Shift+L', true, 'en', '⌘+Shift+L'],
    ['Mod+Alt+V', true, 'en', '⌘+⌥+V'],
    ['Mod+Alt+V', false, 'fr', 'Ctrl+Alt+V'],
    ['Mod+Plus', false, 'en', 'Ctrl++'],
    ['Alt+Shift+ArrowRight', false, 'en', 'Alt+Shift+→'],
    ['Delete', false, 'fr', 'Suppr'],
    ['Mod+PageDown', false, 'de', 'Strg+Bild-ab'],
    ['Shift+Space', false, 'fi', 'Vaihto+Space'],
    ['Escape', false, 'fr', 'Échap'],
    ['F12', false, 'en', 'F12'],
  ])('labels %s (mac %s, %s) as %s', (text, mac, language, label) => {
    expect(chordLabel(text, mac, language)).toBe(label);
  });

  it('recognises Apple platforms', () => {
    expect(['MacIntel', 'iPhone', 'iPad', 'Linux x86_64', 'Win32'].map(isMacPlatform)).toEqual([true, true, true, false, false]);
  });
});

describe('dispatch', () => {
  const ctrlS = { key: 's', code: 'KeyS', ctrl: true };

  it('passes a chord on when an entry answers false, and stops at the first that takes it', () => {
    const order: string[] = [];
    const table: ShortcutEntry[] = [
      { chord: 'Mod+S', label: 'a', run: () => (order.push('a'), false) },
      { chord: 'Mod+B', label: 'b', run: () => order.push('b') },
      { chord: 'Ctrl+S', label: 'c', run: () => order.push('c') },
      { chord: 'Mod+S', label: 'd', run: () => order.push('d') },
    ];
    const event = keyEvent(ctrlS);
    expect(dispatchShortcut(table, event)).toBe(true);
    expect(order).toEqual(['a', 'c']);
    expect(event.defaultPrevented).toBe(true);
  });

  it('keeps the default action when every match declines', () => {
    const event = keyEvent(ctrlS);
    expect(dispatchShortcut([{ chord: 'Mod+S', label: 'a', run: () => false }, { chord: 'Mod+S', label: 'b' }], event)).toBe(false);
    expect(event.defaultPrevented).toBe(false);
  });

  it.each([
    ['<input>', true],
    ['<textarea></textarea>', true],
    ['<select></select>', true],
    ['<div contenteditable="true"></div>', true],
    ['<div contenteditable=""></div>', true],
    ['<div role="menu"><button></button></div>', true],
    ['<div role="dialog"><button></button></div>', true],
    ['<nav><a href="#">x</a></nav>', true],
    ['<div tabindex="0"></div>', false],
  ])('in %s runs only entries marked for fields: %s', (html, field) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.append(host);
    const target = host.querySelector('button, a') ?? host.firstElementChild!;
    const save = vi.fn();
    const bold = vi.fn();
    const table: ShortcutEntry[] = [
      { chord: 'Mod+S', label: 'save', run: save, inField: true },
      { chord: 'Mod+B', label: 'bold', run: bold },
    ];
    dispatchShortcut(table, keyEvent(ctrlS, target));
    dispatchShortcut(table, keyEvent({ key: 'b', code: 'KeyB', ctrl: true }, target));
    expect(save).toHaveBeenCalled();
    expect(bold.mock.calls.length > 0).toBe(!field);
    host.remove();
  });

  it('skips an entry whose condition answers false, and ignores handled and composing events', () => {
    const run = vi.fn();
    dispatchShortcut([{ chord: 'Mod+S', label: 'x', run, when: () => false }], keyEvent(ctrlS));
    const handled = keyEvent(ctrlS);
    handled.preventDefault();
    dispatchShortcut([{ chord: 'Mod+S', label: 'x', run }], handled);
    const composing = keyEvent(ctrlS);
    Object.defineProperty(composing, 'isComposing', { value: true });
    dispatchShortcut([{ chord: 'Mod+S', label: 'x', run }], composing);
    expect(run).not.toHaveBeenCalled();
  });
});

it('groups entries in the order groups first occur, ungrouped ones together', () => {
  const groups = shortcutGroups(
    [
      { chord: 'Mod+B', label: 'bold', group: 'format' },
      { chord: 'Mod+/', label: 'help' },
      { chord: 'Mod+Z', label: 'undo', group: 'edit' },
      { chord: 'Mod+I', label: 'italic', group: 'format' },
    ],
    [{ chord: 'Mod+C', label: 'copy', group: 'edit' }],
  );
  expect(groups.map((g) => [g.group, g.entries.map((e) => e.label)])).toEqual([
    ['format', ['bold', 'italic']],
    [undefined, ['help']],
    ['edit', ['undo', 'copy']],
  ]);
});
