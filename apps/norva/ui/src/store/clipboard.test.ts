import { describe, expect, it } from 'vitest';
import { fillDownEnd, fillTarget, nextMatch, parsePastedText, pasteTiling, replaceInText, widenForNumber } from './clipboard';

describe('copying and reading pasted text', () => {
  it('gives back every cell from the text a copy gives the clipboard: tabs, line breaks and quotes included', () => {
    const texts = ['plain', 'tab\there', 'two\nlines', '"quoted" start', 'inner "quote"', '', 'crlf\r\nend', '  spaced  '];
    // Fields as the core writes them: quoted when they start with a quote or hold a tab or line break.
    const field = (text: string) => (text.startsWith('"') || /[\t\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
    const rows = [0, 1, 2].map((row) => [0, 1, 2].map((col) => field(texts[row * 3 + col] ?? '')).join('\t'));
    const parsed = parsePastedText(rows.join('\n'));
    expect(parsed.rows).toBe(3);
    expect(parsed.cols).toBe(3);
    const back = texts.map((_, at) => parsed.cells.find(([dr, dc]) => dr * 3 + dc === at)?.[2] ?? '');
    expect(back).toEqual(texts.map((text) => text.replace(/\r\n/g, '\n')));
    // An empty field is no cell: the paste leaves its cell empty.
    expect(parsed.cells.some(([, , input]) => input === '')).toBe(false);
  });

  it.each<[string, string[][]]>([
    ['', [['']]],
    ['a\tb\r\nc', [['a', 'b'], ['c', '']]],
    ['a\n', [['a']]],
    ['a\n\n', [['a'], ['']]],
    ['"a"b\tc', [['"a"b', 'c']]],
    ['"open\tx', [['"open', 'x']]],
    ['"a""b"', [['a"b']]],
    ['"x""y\tz"\t"q"', [['x"y\tz', 'q']]],
    ['"un""closed', [['"un""closed']]],
    ['\t\nb\t\tc', [['', '', ''], ['b', '', 'c']]],
  ])('reads %j', (text, rows) => {
    const parsed = parsePastedText(text);
    const read = Array.from({ length: parsed.rows }, () => Array.from({ length: parsed.cols }, () => ''));
    for (const [dr, dc, input] of parsed.cells) read[dr][dc] = input;
    expect(read).toEqual(rows);
  });

  it.each<[string, string, number, boolean]>([
    ['a block of exactly the bound', 'a\tb\nc\td', 4, true],
    ['a longer last line that widens the block past it', 'a\nb\nc\td', 5, false],
    ['more lines than the bound allows', 'a\nb\nc', 2, false],
    ['a quoted line break that keeps one line', '"a\nb"\tc', 2, true],
  ])('reads %s only while the block stays within a bound of cells', (_, text, bound, read) => {
    expect(parsePastedText(text, bound) !== null).toBe(read);
  });
});

describe('tiling and fill targets', () => {
  it.each<[string, [number, number, number, number], number, number, [number, number]]>([
    ['a 2 × 2 block over 4 × 4', [0, 0, 3, 3], 2, 2, [2, 2]],
    ['a 2 × 2 block over 3 × 3', [0, 0, 2, 2], 2, 2, [1, 1]],
    ['a block over its own size', [5, 5, 6, 6], 2, 2, [1, 1]],
    ['a block over a single cell', [5, 5, 5, 5], 2, 2, [1, 1]],
    ['a row over a column of its width', [0, 0, 9, 2], 1, 3, [10, 1]],
  ])('%s', (_name, [r0, c0, r1, c1], rows, cols, [repeatRows, repeatCols]) => {
    expect(pasteTiling({ r0, c0, r1, c1 }, rows, cols)).toEqual({ r0, c0, repeatRows, repeatCols });
  });

  it.each<[string, { row: number; col: number }, object | null]>([
    ['down', { row: 9, col: 0 }, { r0: 2, c0: 0, r1: 9, c1: 1 }],
    ['up', { row: 0, col: 1 }, null],
    ['right, the larger distance', { row: 2, col: 4 }, { r0: 0, c0: 2, r1: 1, c1: 4 }],
    ['left', { row: 1, col: 0 }, null],
    ['a tie goes vertical', { row: 3, col: 3 }, { r0: 2, c0: 0, r1: 3, c1: 1 }],
  ])('fill handle dragged %s', (_name, cell, target) => {
    expect(fillTarget({ r0: 0, c0: 0, r1: 1, c1: 1 }, cell)).toEqual(target);
  });

  it('finds the end of the filled run beside the selection for a double click on the handle', async () => {
    const filled = new Set(['2:0', '3:0', '4:0', '2:3', '3:3', '4:3', '5:3', '6:3']);
    const runEnd = async (row: number, col: number) => {
      if (!filled.has(`${row}:${col}`)) return null;
      while (filled.has(`${row + 1}:${col}`)) row++;
      return row;
    };
    expect(await fillDownEnd({ r0: 0, c0: 1, r1: 1, c1: 2 }, runEnd, 100)).toBe(4);
    expect(await fillDownEnd({ r0: 0, c0: 4, r1: 1, c1: 4 }, runEnd, 100)).toBe(6);
    expect(await fillDownEnd({ r0: 0, c0: 2, r1: 1, c1: 2 }, runEnd, 5)).toBe(5);
    expect(await fillDownEnd({ r0: 0, c0: 6, r1: 1, c1: 6 }, runEnd, 100)).toBeNull();
  });

  it('widens a column only for a typed number that needs it', () => {
    const base = { constant: true, kind: 'number', textPx: 70, colPx: 64, explicitWidth: false, wrap: false, merged: false };
    expect(widenForNumber(base)).toBe(79);
    expect(widenForNumber({ ...base, textPx: 50 })).toBeNull();
    for (const change of [{ constant: false }, { kind: 'text' }, { explicitWidth: true }, { wrap: true }, { merged: true }]) {
      expect(widenForNumber({ ...base, ...change })).toBeNull();
    }
  });
});

describe('find and replace', () => {
  it.each<[string, string, string, boolean, boolean, string | null]>([
    ['banana', 'a', '$&', false, false, 'b$&n$&n$&'],
    ['Banana', 'b', 'x$1', false, false, 'x$1anana'],
    ['Banana', 'b', 'x', true, false, null],
    ['a.b.c', '.', '\\', false, false, 'a\\b\\c'],
    ['Total', 'total', 'Sum', false, true, 'Sum'],
    ['Totals', 'total', 'Sum', false, true, null],
    ['abc', '', 'x', false, false, null],
  ])('replaces %s: %s → %s', (text, query, replacement, matchCase, wholeCell, result) => {
    expect(replaceInText(text, query, replacement, matchCase, wholeCell)).toBe(result);
  });

  it('steps through matches in tab order, wrapping around both ways', () => {
    const matches = [
      { sheet: 2, row: 0, col: 0 },
      { sheet: 1, row: 5, col: 1 },
      { sheet: 1, row: 5, col: 0 },
    ];
    const order = [1, 2];
    expect(nextMatch(matches, order, null, false)).toEqual({ sheet: 1, row: 5, col: 0 });
    expect(nextMatch(matches, order, { sheet: 1, row: 5, col: 1 }, false)).toEqual({ sheet: 2, row: 0, col: 0 });
    expect(nextMatch(matches, order, { sheet: 2, row: 0, col: 0 }, false)).toEqual({ sheet: 1, row: 5, col: 0 });
    expect(nextMatch(matches, order, { sheet: 1, row: 5, col: 0 }, true)).toEqual({ sheet: 2, row: 0, col: 0 });
    expect(nextMatch([], order, null, false)).toBeNull();
  });
});
