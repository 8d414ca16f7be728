// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { pageToShow, sendShortcut, shortcutEvent, versionText, type PageOptions } from './fileViewModel';

describe('the File view', () => {
  const all: PageOptions = { canPrint: true, printPanel: true, exportDisabled: false, infoPage: true, connectors: true, canOpen: true, canSaveAs: true, remoteSave: true };

  it.each<[string, Partial<PageOptions>, string]>([
    ['print', {}, 'print'],
    ['print', { canPrint: false }, 'home'],
    ['print', { exportDisabled: true }, 'home'],
    ['info', { infoPage: false }, 'home'],
    ['open', { connectors: false }, 'home'],
    ['saveAs', { remoteSave: false }, 'home'],
    ['saveAs', {}, 'saveAs'],
  ])('asked for %s with %o shows %s', (asked, options, shown) => {
    expect(pageToShow(asked as never, { ...all, ...options })).toBe(shown);
  });

  it.each([
    ['v2.5.0', '2.5'],
    ['2.5.1', '2.5.1'],
    ['3.14159.0', '3.14159'],
    ['2.5', '2.5'],
  ])('shows version %s as %s', (version, text) => {
    expect(versionText(version)).toBe(text);
  });

  it.each<[string, Partial<KeyboardEventInit>]>([
    ['Mod+Shift+k', { key: 'K', code: 'KeyK', ctrlKey: true, shiftKey: true }],
    ['Mod+/', { key: '/', code: 'Slash', ctrlKey: true }],
    ['Mod+', { key: '+', code: 'Equal', ctrlKey: true }],
    ['Alt+f12', { key: 'F12', code: 'F12', altKey: true }],
    ['Shift+]', { key: ']', code: 'BracketRight', shiftKey: true }],
    ['Mod+PageDown', { key: 'PageDown', code: 'PageDown', ctrlKey: true }],
    ['Mod+1', { key: '1', code: 'Digit1' }],
  ])('%s raises %o', (text, fields) => {
    expect(shortcutEvent(text)).toMatchObject(fields);
  });

  it('answers whether a handler took the raised chord', () => {
    const take = (event: KeyboardEvent) => event.code === 'KeyS' && event.preventDefault();
    window.addEventListener('keydown', take);
    expect([sendShortcut('Mod+S'), sendShortcut('Mod+Q')]).toEqual([true, false]);
    window.removeEventListener('keydown', take);
  });
});
