// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { dispatchShortcut } from './chords';
import { dateEntryText, SHORTCUT_ROWS, shortcutTable, timeEntryText, type ActionName, type Actions } from './shortcuts';

const CODES: Record<string, [string, string]> = {
  '`': ['`', 'Backquote'],
  ';': [';', 'Semicolon'],
  ':': [':', 'Semicolon'],
  '/': ['/', 'Slash'],
  '=': ['=', 'Equal'],
  Plus: ['=', 'Equal'],
  Minus: ['-', 'Minus'],
  Space: [' ', 'Space'],
};

/** The key event a US keyboard gives for a chord text. */
function eventFor(chord: string, target: Element): KeyboardEvent {
  const parts = chord.split('+');
  const name = parts[parts.length - 1];
  const mods = new Set(parts.slice(0, -1));
  let key = name;
  let code = name;
  if (CODES[name]) [key, code] = CODES[name];
  else if (/^[A-Z]$/.test(name)) [key, code] = [name.toLowerCase(), `Key${name}`];
  else if (/^[0-9]$/.test(name)) code = `Digit${name}`;
  const event = new KeyboardEvent('keydown', {
    key,
    code,
    ctrlKey: mods.has('Mod'),
    altKey: mods.has('Alt'),
    shiftKey: mods.has('Shift'),
    bubbles: true,
    cancelable: true,
  });
  Object.defineProperty(event, 'target', { value: target });
  return event;
}

function recordingActions(): { actions: Actions; calls: [ActionName, string | undefined][] } {
  const calls: [ActionName, string | undefined][] = [];
  const actions: Actions = {};
  for (const row of SHORTCUT_ROWS) actions[row.action] = (arg) => void calls.push([row.action, arg]);
  return { actions, calls };
}

const grid = document.createElement('div');
grid.setAttribute('data-norva-grid', '');
grid.tabIndex = 0;
const field = document.createElement('input');
const elsewhere = document.createElement('button');
document.body.append(grid, field, elsewhere);

describe('the shortcut table', () => {
  const cases = SHORTCUT_ROWS.flatMap((row) => row.chords.map((chord) => ({ chord, row })));

  it.each(cases)('$chord on the grid runs its action', ({ chord, row }) => {
    const { actions, calls } = recordingActions();
    const table = shortcutTable(actions, { severalWindows: true });
    expect(dispatchShortcut(table, eventFor(chord, grid))).toBe(true);
    expect(calls).toEqual([[row.action, row.arg]]);
  });

  it.each(cases)('$chord in a text field follows its scope', ({ chord, row }) => {
    const { actions, calls } = recordingActions();
    const table = shortcutTable(actions, { severalWindows: true });
    dispatchShortcut(table, eventFor(chord, field));
    expect(calls.length).toBe(row.scope === 'anywhere' ? 1 : 0);
  });

  // A ribbon button keeps the keyboard after a click: Ctrl+Z there still undoes, Delete does not clear cells.
  it.each<[string, boolean]>([
    ['Mod+Z', true],
    ['Mod+Y', true],
    ['Mod+B', true],
    ['Mod+Shift+1', true],
    ['Alt+=', true],
    ['F9', true],
    ['Shift+F2', true],
    ['Delete', false],
    ['Backspace', false],
    ['Shift+Space', false],
  ])('%s on a plain button of the window runs: %s', (chord, runs) => {
    const { actions, calls } = recordingActions();
    dispatchShortcut(shortcutTable(actions, { severalWindows: true }), eventFor(chord, elsewhere));
    expect(calls.length).toBe(runs ? 1 : 0);
  });

  it('leaves grid chords to a menu or dialog that has the keyboard', () => {
    const { actions, calls } = recordingActions();
    const table = shortcutTable(actions, { severalWindows: true });
    for (const role of ['menu', 'dialog']) {
      const box = document.createElement('div');
      box.setAttribute('role', role);
      const item = document.createElement('button');
      box.append(item);
      document.body.append(box);
      dispatchShortcut(table, eventFor('Mod+Z', item));
    }
    expect(calls).toEqual([]);
  });

  it('leaves a row without its action inert, and Close Window out without several windows', () => {
    const { actions, calls } = recordingActions();
    delete actions.fillDown;
    const single = shortcutTable(actions, { severalWindows: false });
    expect(dispatchShortcut(single, eventFor('Mod+D', grid))).toBe(false);
    expect(single.some((entry) => entry.chord === 'Mod+W')).toBe(false);
    expect(dispatchShortcut(single, eventFor('Mod+W', grid))).toBe(false);
    expect(calls).toEqual([]);
  });

  it('gives every chord to one row only', () => {
    const chords = cases.map(({ chord }) => chord.toLowerCase());
    expect(new Set(chords).size).toBe(chords.length);
  });

  it('passes an action answering false on to the browser', () => {
    const run = vi.fn(() => false);
    const event = eventFor('Mod+S', grid);
    expect(dispatchShortcut(shortcutTable({ save: run }, { severalWindows: false }), event)).toBe(false);
    expect(run).toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });
});

it.each<[Date, string, string]>([
  [new Date(2025, 2, 7, 9, 5), '3/7/2025', '9:05 AM'],
  [new Date(2025, 11, 31, 0, 7), '12/31/2025', '12:07 AM'],
  [new Date(2025, 0, 1, 12, 0), '1/1/2025', '12:00 PM'],
  [new Date(2025, 0, 1, 23, 59), '1/1/2025', '11:59 PM'],
])('entries typed for %s: %s and %s', (now, date, time) => {
  expect(dateEntryText(now)).toBe(date);
  expect(timeEntryText(now)).toBe(time);
});
