import { beforeEach, describe, expect, it } from 'vitest';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { FakeCore } from '../../dev/fakeCore';
import type { AppStore } from './appStore';
import { LAST_ROW } from './types';

let core: FakeCore;
let store: AppStore;
let commands: () => Record<string, unknown>[];

beforeEach(async () => {
  ({ core, store, commands } = await storeOverFakeCore());
});

const select = (r0: number, c0: number, r1 = r0, c1 = c0) => store.select({ anchor: { row: r0, col: c0 }, focus: { row: r1, col: c1 } });
const type = async (row: number, col: number, text: string, dRow = 1) => {
  select(row, col);
  store.editing.beginEdit(text);
  return store.editing.commitEdit(dRow, 0);
};
const toasts = () => store.getState().toasts.map((toast) => toast.message);
const fill = async (cells: [number, number, string][]) => {
  for (const [row, col, input] of cells) core.setCell(0, row, col, input);
  store.cache(0).loaded.clear();
  await store.loadRegion(0, { r0: 0, c0: 0, r1: 63, c1: 31 });
};

describe('committing typed input', () => {
  it.each<[string, string, Record<string, unknown>[]]>([
    ['a number', '42', [{ type: 'setInput', sheet: 0, row: 1, col: 1, input: '42' }]],
    ['a formula', '=A1*2', [{ type: 'setInput', sheet: 0, row: 1, col: 1, input: '=A1*2' }]],
    [
      'two lines into a cell that does not wrap',
      'first\nsecond',
      [
        {
          type: 'compound',
          commands: [
            { type: 'setInput', sheet: 0, row: 1, col: 1, input: 'first\nsecond' },
            { type: 'applyStyle', sheet: 0, r0: 1, c0: 1, r1: 1, c1: 1, patch: { alignment: { wrapText: true } } },
            { type: 'setRowHeight', sheet: 0, row: 1, height: 30 },
          ],
        },
      ],
    ],
    ['a long number, widening its column', '123456789', [{ type: 'setInput', sheet: 0, row: 1, col: 1, input: '123456789' }, { type: 'setColWidth', sheet: 0, col: 1, width: 9.57 }]],
    ['a long text, never widening', 'abcdefghijklmnop', [{ type: 'setInput', sheet: 0, row: 1, col: 1, input: 'abcdefghijklmnop' }]],
  ])('%s sends its commands', async (_name, text, sent) => {
    expect(await type(1, 1, text)).toBe(true);
    expect(commands()).toEqual(sent);
  });

  it('sends nothing for an unchanged text, a clearRange for an emptied cell, and moves either way', async () => {
    await fill([[0, 0, 'same']]);
    expect(await type(0, 0, 'same')).toBe(true);
    expect(commands()).toEqual([]);
    expect(store.getState().selection.anchor).toEqual({ row: 1, col: 0 });
    expect(await type(0, 0, '', 0)).toBe(true);
    expect(commands()).toEqual([{ type: 'clearRange', sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0 }]);
  });

  it('keeps a formula that does not parse open with the message, sending nothing', async () => {
    expect(await type(0, 0, '=SUM(A1')).toBe(false);
    expect(store.getState().edit?.error).toBe('Expected `,` or `)` in call to SUM, found end of formula – fix or press Esc to discard');
    expect(commands()).toEqual([]);
  });

  it('reopens the edit with the reason when the core refuses the formula', async () => {
    core.fail = (request) => (request.type === 'apply' ? { code: 'invalid_formula', message: 'parse error: unknown function at position 2' } : null);
    expect(await type(3, 2, '=FOO(1)')).toBe(false);
    const edit = store.getState().edit;
    expect(edit?.text).toBe('=FOO(1)');
    expect(edit?.cell).toEqual({ row: 3, col: 2 });
    expect(edit?.error).toBe('Unknown function – fix or press Esc to discard');
    expect(toasts()).toEqual([]);
  });

  it('stores R1C1 text as A1 when that option is on, and keeps a reference off the sheet open', async () => {
    store.set({ info: { ...store.getState().info!, calc: { options: { mode: 'automatic', fullCalcOnLoad: false, r1c1: true }, needsCalc: false } } });
    expect(await type(1, 1, '=R[-1]C*2')).toBe(true);
    expect(commands()).toEqual([{ type: 'setInput', sheet: 0, row: 1, col: 1, input: '=B1*2' }]);
    expect(await type(1, 1, '=R[-5]C')).toBe(false);
    expect(store.getState().edit?.error).toBe('Reference leaves the sheet – fix or press Esc to discard');
  });

  it('fills every selected cell with Ctrl+Enter, formulas following each cell', async () => {
    select(0, 0, 1, 1);
    store.editing.beginEdit('=C1');
    expect(await store.editing.commitEditInSelection()).toBe(true);
    expect(commands().map((c) => (c.type === 'compound' ? (c.commands as { input: string }[]).map((x) => x.input) : c.input))).toEqual([
      '=C1',
      ['=C1', '=D1', '=C2', '=D2'],
    ]);
  });
});

describe('copy, cut and paste', () => {
  it('pastes a copied block once or tiled, formulas following their new place', async () => {
    await fill([
      [0, 0, '1'],
      [0, 1, '=A1*2'],
      [1, 0, 'x'],
    ]);
    select(0, 0, 1, 1);
    expect(await store.copy()).toBe('1\t0\nx\t');
    expect(store.getState().clipMark).toEqual({ sheet: 0, range: { r0: 0, c0: 0, r1: 1, c1: 1 }, cut: false });
    select(0, 3, 3, 6);
    expect(await store.paste()).toBe(true);
    const tiled = commands().pop() as { cells: [number, number, string, number][] };
    expect(tiled.cells).toHaveLength(16);
    expect(tiled.cells.filter((cell) => cell[2] !== '')).toEqual([
      [0, 3, '1', 0],
      [0, 4, '=D1*2', 0],
      [1, 3, 'x', 0],
      [0, 5, '1', 0],
      [0, 6, '=F1*2', 0],
      [1, 5, 'x', 0],
      [2, 3, '1', 0],
      [2, 4, '=D3*2', 0],
      [3, 3, 'x', 0],
      [2, 5, '1', 0],
      [2, 6, '=F3*2', 0],
      [3, 5, 'x', 0],
    ]);
    select(0, 3, 3, 5);
    await store.paste();
    expect((commands().pop() as { cells: unknown[] }).cells).toHaveLength(4);
    expect(store.getState().selection).toEqual({ anchor: { row: 0, col: 3 }, focus: { row: 1, col: 4 } });
  });

  it('moves a cut block once, emptying its source and dropping the mark', async () => {
    await fill([
      [0, 0, '=B1'],
      [0, 1, '5'],
    ]);
    select(0, 0, 0, 1);
    await store.copy(true);
    select(4, 4, 9, 9);
    expect(await store.paste()).toBe(true);
    expect(commands().pop()).toEqual({
      type: 'compound',
      commands: [
        { type: 'restoreCells', sheet: 0, cells: [[0, 0, '', 0], [0, 1, '', 0]] },
        { type: 'restoreCells', sheet: 0, cells: [[4, 4, '=B1', 0], [4, 5, '5', 0]] },
      ],
    });
    expect(store.getState().clipMark).toBeNull();
    expect(store.hasClip()).toBe(false);
  });

  it('loads every block of the copied rectangle before building the block', async () => {
    core.setCell(0, 4_999, 0, 'far');
    select(0, 0, 9_999, 0);
    const text = await store.copy(true);
    expect(text.split('\n')).toHaveLength(5_000);
    expect(text.endsWith('\nfar')).toBe(true);
    select(0, 2);
    await store.paste();
    const [source, dest] = (commands().pop() as { commands: { cells: unknown[] }[] }).commands;
    expect(source.cells).toEqual([[4_999, 0, '', 0]]);
    expect(dest.cells).toContainEqual([4_999, 2, 'far', 0]);
  });

  it('copies nothing, with a toast, when a block of the rectangle cannot be read', async () => {
    core.setCell(0, 4_999, 0, 'far');
    core.fail = (request) => (request.type === 'snapshot' && (request.r0 as number) > 0 ? { code: 'internal', message: 'down' } : null);
    select(0, 0, 9_999, 0);
    expect(await store.copy(true)).toBe('');
    expect(store.hasClip()).toBe(false);
    expect(store.getState().clipMark).toBeNull();
    expect(toasts()).toContain('Some of the cells to copy could not be read, so nothing was copied. Try again.');
  });

  it.each<[string, string, number, string[] | null]>([
    ['tab-separated rows', 'a\tb\n1\t2\n', 0, ['a', 'b', '1', '2']],
    ['a quoted field with a tab and a line break', '"x\ty\nz"\tw', 0, ['x\ty\nz', 'w']],
    ['three rows that run off the sheet', '1\n2\n3', LAST_ROW - 1, null],
  ])('pastes outside text: %s', async (_name, text, row, inputs) => {
    select(row, 0);
    const pasted = await store.paste(text);
    expect(pasted).toBe(inputs !== null);
    if (inputs === null) {
      expect(commands()).toEqual([]);
      expect(toasts()).toEqual(['The pasted data does not fit on the sheet']);
      return;
    }
    const sent = commands().pop() as { commands: { type: string; input?: string }[] };
    expect(sent.commands[0].type).toBe('clearRange');
    expect(sent.commands.slice(1).map((c) => c.input)).toEqual(inputs);
  });

  it('refuses to paste over part of a merged area', async () => {
    await store.apply({ type: 'mergeCells', sheet: 0, r0: 1, c0: 1, r1: 2, c1: 2 });
    const before = commands().length;
    select(0, 0);
    expect(await store.paste('a\tb\nc\td')).toBe(false);
    expect(commands()).toHaveLength(before);
    expect(toasts()).toEqual(['Cannot change part of a merged cell.']);
  });
});

describe('styles, lines and sizes', () => {
  // Ten pixels a character: the fitted sizes below follow from it.
  beforeEach(() => {
    store.measure = (text) => text.length * 10;
  });

  it.each<[string, () => Promise<unknown>, Record<string, unknown>[]]>([
    ['bold on a plain cell', () => store.toggleFont('bold'), [{ type: 'applyStyle', sheet: 0, r0: 2, c0: 1, r1: 2, c1: 1, patch: { font: { bold: true } } }]],
    [
      'underline, with the accounting flag cleared',
      () => store.toggleFont('underline'),
      [{ type: 'applyStyle', sheet: 0, r0: 2, c0: 1, r1: 2, c1: 1, patch: { font: { underline: 'single' }, underlineAccounting: false } }],
    ],
    [
      'wrap, refitting the rows of the range',
      () => store.toggleWrap(),
      [
        {
          type: 'compound',
          commands: [
            { type: 'applyStyle', sheet: 0, r0: 2, c0: 1, r1: 2, c1: 1, patch: { alignment: { wrapText: true } } },
            { type: 'setRowHeight', sheet: 0, row: 2, height: 45 },
          ],
        },
      ],
    ],
    ['inserting rows over the selection', () => store.structure('insert', 'rows'), [{ type: 'insertRows', sheet: 0, at: 2, count: 1 }]],
    ['deleting columns', () => store.structure('delete', 'cols'), [{ type: 'deleteCols', sheet: 0, at: 1, count: 1 }]],
    ['hiding the row', () => store.setHidden('rows', true), [{ type: 'setRowHidden', sheet: 0, row: 2, hidden: true }]],
    ['showing a row that is not hidden', () => store.setHidden('rows', false), []],
  ])('%s', async (_name, run, sent) => {
    await fill([[2, 1, 'aaaa bbbb cccc']]);
    select(2, 1);
    await run();
    expect(commands()).toEqual(sent);
  });

  it('sends one style per area for several areas, fitting no rows', async () => {
    store.select({ anchor: { row: 0, col: 0 }, focus: { row: 0, col: 0 }, areas: [{ r0: 5, c0: 5, r1: 6, c1: 6 }] });
    await store.applyStyle({ alignment: { wrapText: true } });
    expect(commands()).toEqual([
      {
        type: 'compound',
        commands: [
          { type: 'applyStyle', sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0, patch: { alignment: { wrapText: true } } },
          { type: 'applyStyle', sheet: 0, r0: 5, c0: 5, r1: 6, c1: 6, patch: { alignment: { wrapText: true } } },
        ],
      },
    ]);
  });

  it('shows only the hidden lines of the selection', async () => {
    store.cache(0).rows.set(3, { row: 3, hidden: true });
    select(1, 0, 5, 0);
    await store.setHidden('rows', false);
    expect(commands()).toEqual([{ type: 'setRowHidden', sheet: 0, row: 3, hidden: false }]);
  });

  it('auto-fits columns to their widest unwrapped text, a column without text to the default', async () => {
    await fill([
      [0, 0, 'short'],
      [1, 0, 'a much longer text'],
    ]);
    await store.autofitCols([0, 1]);
    expect(commands()).toEqual([
      {
        type: 'compound',
        commands: [
          { type: 'setColWidth', sheet: 0, col: 0, width: 26.29 },
          { type: 'setColWidth', sheet: 0, col: 1, width: null },
        ],
      },
    ]);
  });
});

describe('validated cells', () => {
  it.each<[string, { code: string; message: string }, boolean]>([
    ['a core without data validation takes the input unchecked', { code: 'internal', message: '`validateInput` needs the data validation family, which is not built' }, true],
    ['a failing check keeps the edit open with a toast', { code: 'transport', message: 'gone' }, false],
  ])('%s', async (_name, failure, stored) => {
    store.cache(0).validations = [{ ranges: [{ r0: 0, c0: 0, r1: 9, c1: 0 }], kind: 'whole' }];
    core.fail = (request) => (request.type === 'validateInput' ? failure : null);
    expect(await type(2, 0, '12')).toBe(stored);
    expect(commands()).toEqual(stored ? [{ type: 'setInput', sheet: 0, row: 2, col: 0, input: '12' }] : []);
    expect(store.getState().edit === null).toBe(stored);
    expect(toasts()).toEqual(stored ? [] : ['transport: gone']);
  });
});
