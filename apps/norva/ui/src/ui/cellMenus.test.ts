import { describe, expect, it, vi } from 'vitest';
import type { Actions } from '../keys/shortcuts';
import { cellMenu, type MenuState } from './cellMenus';
import { fontSizeEntry } from './ribbonKit';

const plain: MenuState = { note: false, noteVisible: false, thread: false, link: false, hasMerge: false };

function ids(zone: Parameters<typeof cellMenu>[0], actions: Actions, state: MenuState) {
  return cellMenu(zone, actions, state).items.flatMap((item) => (item.separator ? [] : [[item.id, item.disabled ? 'off' : 'on'] as const]));
}

describe('grid menus', () => {
  it.each<[Partial<MenuState>, string[], string[]]>([
    [{}, ['new-comment', 'note', 'link'], ['delete-note', 'toggle-note', 'reply-comment', 'open-link']],
    [{ note: true }, ['note', 'toggle-note', 'delete-note'], ['reply-comment']],
    [{ thread: true, link: true }, ['reply-comment', 'delete-comment', 'edit-link', 'open-link', 'remove-link'], ['new-comment', 'link']],
    [{ table: true }, ['table-insert-rows', 'table-insert-cols', 'table-delete-rows', 'table-delete-cols'], []],
    [{}, [], ['table-insert-rows', 'table-insert-cols', 'table-delete-rows', 'table-delete-cols']],
  ])('the cell menu of a cell with %o offers %o and not %o', (state, present, absent) => {
    const listed = ids('cell', {}, { ...plain, ...state }).map(([id]) => id);
    for (const id of present) expect(listed).toContain(id);
    for (const id of absent) expect(listed).not.toContain(id);
  });

  it('enables the items whose actions exist, and Unmerge only over a merge', () => {
    const run = vi.fn();
    const actions: Actions = { insertRows: run, unmergeCells: run, clearContents: run };
    const state = Object.fromEntries(ids('cell', actions, plain));
    expect([state['insert-rows'], state['insert-cols'], state.clear, state.unmerge]).toEqual(['on', 'off', 'on', 'off']);
    expect(Object.fromEntries(ids('cell', actions, { ...plain, hasMerge: true })).unmerge).toBe('on');
    const item = cellMenu('rowHeader', actions, plain).items.find((entry) => !entry.separator && entry.id === 'insert-rows');
    if (item && !item.separator) item.onSelect();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('runs the table entries with the edit each names', () => {
    const run = vi.fn();
    for (const entry of cellMenu('cell', { tableRowsCols: run }, { ...plain, table: true }).items) {
      if (!entry.separator && entry.id.startsWith('table-')) entry.onSelect();
    }
    expect(run.mock.calls).toEqual([['insertRows'], ['insertCols'], ['deleteRows'], ['deleteCols']]);
  });

  it.each([
    ['colHeader', 'Column', ['insert-cols', 'delete-cols', 'col-width', 'autofit', 'hide', 'unhide']],
    ['rowHeader', 'Row', ['insert-rows', 'delete-rows', 'row-height', 'hide', 'unhide']],
  ] as const)('the %s menu is the %s menu', (zone, label, present) => {
    const menu = cellMenu(zone, {}, plain);
    expect(menu.label).toBe(label);
    const listed = menu.items.flatMap((item) => (item.separator ? [] : [item.id]));
    expect(listed.slice(0, 4)).toEqual(['cut', 'copy', 'paste', 'paste-values']);
    for (const id of present) expect(listed).toContain(id);
  });
});

it.each([
  ['10.5', 1050],
  ['11', 1100],
  ['409', 40900],
  ['410', null],
  ['0.5', null],
  ['', null],
  ['abc', null],
  ['12pt', null],
  ['8,5', 850],
])('the font size field reads %j as %j', (text, size) => {
  expect(fontSizeEntry(text)).toBe(size);
});
