import { describe, expect, it } from 'vitest';
import type { CellEdit } from '../store/faces';
import type { StoreState } from '../store/faces';
import { typedOnly } from './repaints';

const edit = (text: string, row = 1, col = 2): CellEdit => ({ text, selStart: text.length, selEnd: text.length, origin: 'cell', mode: 'enter', sheet: 0, cell: { row, col }, point: null, error: null, menuIndex: 0, menuForced: false, menuDismissed: false }) as CellEdit;
const selection = { anchor: { row: 1, col: 2 }, focus: { row: 1, col: 2 } };
const state = (changes: Partial<StoreState>): StoreState => ({ selection, version: 3, caretPending: false, edit: null, ...changes }) as unknown as StoreState;

describe('the changes a grid repaints for', () => {
  it.each<[string, StoreState, StoreState, boolean]>([
    ['a key typed into an open edit', state({ edit: edit('ab') }), state({ edit: edit('abc'), caretPending: true }), true],
    ['an edit that opens', state({}), state({ edit: edit('a') }), false],
    ['an edit that closes', state({ edit: edit('a') }), state({}), false],
    ['a formula, whose references the grid frames', state({ edit: edit('=A') }), state({ edit: edit('=A1') }), false],
    ['a text that becomes a formula', state({ edit: edit('') }), state({ edit: edit('=') }), false],
    ['an edit of another cell', state({ edit: edit('a') }), state({ edit: edit('a', 2, 2) }), false],
    ['a key that also moves the document on', state({ edit: edit('a') }), state({ edit: edit('ab'), version: 4 }), false],
  ])('%s', (_, before, now, skipped) => {
    expect(typedOnly(before, now)).toBe(skipped);
  });
});
