import { describe, expect, it } from 'vitest';
import { LAST_ROW } from '../store/types';
import { navigate, type NavContext } from './navigate';
import { mergeLookup, normalizeSelection, selectionRect, type Selection } from './selection';

function context(filled: [number, number][], extra: Partial<NavContext> = {}): NavContext {
  const set = new Set(filled.map(([r, c]) => `${r}:${c}`));
  let lastRow = -1;
  let lastCol = -1;
  for (const [r, c] of filled) {
    lastRow = Math.max(lastRow, r);
    lastCol = Math.max(lastCol, c);
  }
  return { isFilled: (r, c) => set.has(`${r}:${c}`), usedLastRow: lastRow, usedLastCol: lastCol, pageRows: 10, ...extra };
}

const at = (row: number, col: number): Selection => ({ anchor: { row, col }, focus: { row, col } });

describe('navigate', () => {
  it.each([
    ['Ctrl+Down in an empty column below the data', [[0, 0], [5, 0]], at(6, 1), 'ArrowDown', { row: LAST_ROW, col: 1 }],
    ['Ctrl+Down from the end of a run', [[0, 0], [1, 0], [2, 0], [9, 0]], at(2, 0), 'ArrowDown', { row: 9, col: 0 }],
    ['Ctrl+Down inside a run', [[0, 0], [1, 0], [2, 0], [9, 0]], at(0, 0), 'ArrowDown', { row: 2, col: 0 }],
    ['Ctrl+Up at the top', [[3, 0]], at(0, 0), 'ArrowUp', { row: 0, col: 0 }],
    ['Ctrl+Up to the next filled cell', [[3, 0]], at(8, 0), 'ArrowUp', { row: 3, col: 0 }],
    ['Ctrl+Left to column A over empty cells', [[0, 5]], at(0, 4), 'ArrowLeft', { row: 0, col: 0 }],
  ] as [string, [number, number][], Selection, string, { row: number; col: number }][])('%s', (_, filled, from, key, expected) => {
    const next = navigate(from, { key, ctrl: true }, context(filled));
    expect(next?.anchor).toEqual(expected);
  });

  it('steps out of a merge from its far edge and lands on the top-left of a merge it enters', () => {
    const merges = [{ r0: 1, c0: 1, r1: 2, c1: 3 }];
    const ctx = context([], { mergeAt: mergeLookup(merges) });
    expect(navigate(at(1, 1), { key: 'ArrowRight' }, ctx)?.anchor).toEqual({ row: 1, col: 4 });
    expect(navigate(at(2, 4), { key: 'ArrowLeft' }, ctx)?.anchor).toEqual({ row: 1, col: 1 });
    const extended = navigate(at(1, 1), { key: 'ArrowRight', shift: true }, ctx)!;
    expect(extended.focus).toEqual({ row: 1, col: 4 });
    expect(selectionRect(normalizeSelection(extended, merges))).toEqual({ r0: 1, c0: 1, r1: 2, c1: 4 });
  });

  it('selects the used range with Ctrl+A, or the whole sheet when empty', () => {
    expect(navigate(at(3, 3), { key: 'a', ctrl: true }, context([[9, 2]]))?.focus).toEqual({ row: 9, col: 2 });
    expect(navigate(at(3, 3), { key: 'a', ctrl: true }, context([]))?.focus).toEqual({ row: LAST_ROW, col: 16_383 });
  });

  it.each([
    ['Tab', false, { row: 4, col: 5 }],
    ['Tab', true, { row: 4, col: 3 }],
    ['Enter', false, { row: 5, col: 4 }],
    ['Enter', true, { row: 3, col: 4 }],
    ['PageDown', false, { row: 14, col: 4 }],
    ['Home', false, { row: 4, col: 0 }],
  ] as [string, boolean, { row: number; col: number }][])('%s (Shift %s)', (key, shift, expected) => {
    expect(navigate(at(4, 4), { key, shift }, context([]))?.anchor).toEqual(expected);
  });

  it('leaves other keys alone', () => {
    expect(navigate(at(0, 0), { key: 'x' }, context([]))).toBeNull();
    expect(navigate(at(0, 0), { key: 'PageDown', ctrl: true }, context([]))).toBeNull();
  });
});
