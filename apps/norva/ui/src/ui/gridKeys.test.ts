import type { KeyboardEvent } from 'react';
import { describe, expect, it } from 'vitest';
import type { AppStore } from '../store/appStore';
import { gridKeyDown } from './gridKeys';

type Selected = 'chart' | 'picture' | 'pivot' | 'comment' | null;

/** A store holding one selected object (or a pivot table at the active cell), recording what the keys did. */
function storeWith(selected: Selected) {
  const did: string[] = [];
  let chart = selected === 'chart';
  let picture = selected === 'picture';
  const store = {
    pictures: {
      active: () => (picture ? { id: 1 } : undefined),
      cropping: false,
      deselect: () => void ((picture = false), did.push('picture off')),
      remove: async () => void did.push('picture removed'),
    },
    charts: {
      get selection() {
        return chart ? { sheet: 0, id: 1 } : null;
      },
      key: (key: string) => chart && key === 'Escape' && (did.push('chart escaped'), true),
      deselect: () => void ((chart = false), did.push('chart off')),
    },
    annotations: {
      getState: () => ({ pinned: selected === 'comment' ? { sheet: 0, row: 0, col: 0 } : null, composing: null }),
      pin: (cell: unknown) => void did.push(`pinned ${cell}`),
      cancelCompose: () => undefined,
    },
    flash: { preview: null },
    getState: () => ({ painter: false }),
    cells: { clearClip: () => did.push('clip cleared') },
    editing: { beginEdit: (text: string | null) => did.push(`edit ${text}`) },
    pivots: { selectWhole: () => selected === 'pivot' && (did.push('pivot selected'), true) },
    navigateKey: async (key: { key: string }) => void did.push(`move ${key.key}`),
  } as unknown as AppStore;
  return { store, did };
}

function press(selected: Selected, key: string, modifiers: { ctrl?: boolean; shift?: boolean } = {}) {
  const { store, did } = storeWith(selected);
  let prevented = false;
  const event = {
    key,
    ctrlKey: !!modifiers.ctrl,
    metaKey: false,
    altKey: false,
    shiftKey: !!modifiers.shift,
    preventDefault: () => void (prevented = true),
    stopPropagation: () => undefined,
  } as unknown as KeyboardEvent;
  gridKeyDown(store, event, { pageRows: 10, dropPoint: () => ({ x: 0, y: 0 }) });
  return { did, prevented };
}

describe('keys on the grid', () => {
  it.each<[string, Selected, string, { ctrl?: boolean; shift?: boolean }, string[], boolean]>([
    ['a letter starts an edit with it', null, 'a', {}, ['edit a'], true],
    ['a letter over a selected chart is swallowed', 'chart', 'a', {}, [], true],
    ['a letter over a selected picture is swallowed', 'picture', 'x', {}, [], true],
    ['an arrow leaves the chart for the cells', 'chart', 'ArrowDown', {}, ['chart off', 'move ArrowDown'], true],
    ['an arrow leaves the picture for the cells', 'picture', 'ArrowDown', {}, ['picture off', 'move ArrowDown'], true],
    ['Escape steps out of the chart', 'chart', 'Escape', {}, ['chart escaped'], true],
    ['Escape deselects the picture', 'picture', 'Escape', {}, ['picture off'], true],
    ['Escape lets go of a pinned comment', 'comment', 'Escape', {}, ['pinned null'], true],
    ['Escape with nothing held clears the copy mark', null, 'Escape', {}, ['clip cleared'], false],
    ['F4 ends at the chart', 'chart', 'F4', {}, [], false],
    ['Ctrl alone keeps the chart, so that Ctrl+C copies it', 'chart', 'Control', { ctrl: true }, [], false],
    ['Shift alone keeps the picture', 'picture', 'Shift', { shift: true }, [], false],
    ['Ctrl+C keeps the chart for the copy', 'chart', 'c', { ctrl: true }, [], false],
    ['Ctrl+Home leaves the chart', 'chart', 'Home', { ctrl: true }, ['chart off', 'move Home'], true],
    ['Ctrl+A in a pivot table selects the table', 'pivot', 'a', { ctrl: true }, ['pivot selected'], true],
    ['Ctrl+Shift+* in a pivot table selects the table', 'pivot', '*', { ctrl: true, shift: true }, ['pivot selected'], true],
    ['Ctrl+A elsewhere selects the sheet', null, 'a', { ctrl: true }, ['move a'], true],
  ])('%s', (_name, selected, key, modifiers, did, prevented) => {
    expect(press(selected, key, modifiers)).toEqual({ did, prevented });
  });
});
