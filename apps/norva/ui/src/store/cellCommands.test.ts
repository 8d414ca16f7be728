import { beforeEach, describe, expect, it, vi } from 'vitest';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { FakeCore } from '../../dev/fakeCore';
import { DocumentClient } from '../client/documentClient';
import { AppStore } from './appStore';
import type { PasteSpecialOptions } from './cellCommands';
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

  it('fills every selected cell with Ctrl+Enter through one paste of the committed cell', async () => {
    select(0, 0, 1, 1);
    store.editing.beginEdit('=C1');
    expect(await store.editing.commitEditInSelection()).toBe(true);
    expect(commands()).toEqual([
      { type: 'setInput', sheet: 0, row: 0, col: 0, input: '=C1' },
      {
        type: 'pasteRange',
        sheet: 0,
        r0: 0,
        c0: 0,
        src: { sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0 },
        cells: [{ dr: 0, dc: 0, input: '=C1' }],
        mode: 'all',
        cut: false,
        repeatRows: 2,
        repeatCols: 2,
      },
    ]);
  });
});

describe('copy, cut and paste', () => {
  const block = { sheet: 0, r0: 0, c0: 0, r1: 1, c1: 1 };
  const copyBlock = async (cut = false) => {
    await fill([
      [0, 0, '1'],
      [0, 1, '=A1*2'],
      [1, 0, 'x'],
    ]);
    select(0, 0, 1, 1);
    return store.copy(cut);
  };
  const paste = (r0: number, c0: number, repeatRows: number, repeatCols: number, extra: Record<string, unknown> = {}) => ({
    type: 'pasteRange',
    sheet: 0,
    r0,
    c0,
    src: block,
    cells: [],
    fromSource: true,
    mode: 'all',
    cut: false,
    repeatRows,
    repeatCols,
    annotations: true,
    ...extra,
  });

  it.each<[string, [number, number, number, number], Record<string, unknown>, { anchor: object; focus: object }]>([
    ['tiled over a whole multiple of it', [0, 3, 3, 6], paste(0, 3, 2, 2), { anchor: { row: 0, col: 3 }, focus: { row: 3, col: 6 } }],
    ['once over a target that is no multiple', [0, 3, 3, 5], paste(0, 3, 1, 1), { anchor: { row: 0, col: 3 }, focus: { row: 1, col: 4 } }],
  ])('pastes a copied block through the core: %s', async (_name, [r0, c0, r1, c1], sent, selection) => {
    expect(await copyBlock()).toBe('1\t0\nx\t');
    expect(store.getState().clipMark).toEqual({ sheet: 0, range: { r0: 0, c0: 0, r1: 1, c1: 1 }, cut: false });
    select(r0, c0, r1, c1);
    expect(await store.paste()).toBe(true);
    expect(commands().pop()).toEqual(sent);
    expect(store.getState().selection).toEqual(selection);
  });

  it('pastes values only through the core, which reads the values at full precision', async () => {
    await copyBlock();
    select(5, 5);
    expect(await store.paste(undefined, 'valuesOnly')).toBe(true);
    expect(commands().pop()).toEqual(paste(5, 5, 1, 1, { mode: 'valuesOnly' }));
  });

  it('moves a cut block once: the core empties its source and moves the references to it', async () => {
    await copyBlock(true);
    select(4, 4, 9, 9);
    expect(await store.paste(undefined, 'valuesOnly')).toBe(true);
    expect(commands().pop()).toEqual(paste(4, 4, 1, 1, { cut: true }));
    expect(store.getState().clipMark).toBeNull();
    expect(store.hasClip()).toBe(false);
  });

  it('takes the clipboard text from the core in one request and loads no block, the paste reading the cells at their place', async () => {
    core.setCell(0, 4_999, 0, 'far');
    select(0, 0, 9_999, 0);
    core.log = [];
    const text = await store.copy(true);
    expect(text.split('\n')).toHaveLength(5_000);
    expect(text.endsWith('\nfar')).toBe(true);
    expect(core.log.map((request) => request.type)).toEqual(['usedRange', 'rangeText']);
    select(0, 2);
    await store.paste();
    expect(commands().pop()).toMatchObject({ src: { sheet: 0, r0: 0, c0: 0, r1: 4_999, c1: 0 }, fromSource: true, cut: true });
  });

  it.each([
    ['cannot be read', { code: 'internal', message: 'down' }, 'Some of the cells to copy could not be read, so nothing was copied. Try again.'],
    ['is too large', { code: 'range_too_large', message: 'range has more than 33554432 cells' }, 'The selection is too large.'],
  ])('copies nothing, with a toast, when the text %s', async (_name, failure, toast) => {
    core.setCell(0, 4_999, 0, 'far');
    core.fail = (request) => (request.type === 'rangeText' ? failure : null);
    select(0, 0, 9_999, 0);
    expect(await store.copy(true)).toBe('');
    expect(store.hasClip()).toBe(false);
    expect(store.getState().clipMark).toBeNull();
    expect(toasts()).toContain(toast);
  });

  it.each<[string, string, number, Record<string, unknown> | string]>([
    [
      'tab-separated rows',
      'a\tb\n1\t2\n',
      0,
      {
        src: { sheet: 0, r0: 0, c0: 0, r1: 1, c1: 1 },
        cells: [
          [0, 0, 'a'],
          [0, 1, 'b'],
          [1, 0, '1'],
          [1, 1, '2'],
        ],
      },
    ],
    [
      'a quoted field with a tab and a line break, and an empty field',
      '"x\ty\nz"\t\tw',
      3,
      { src: { sheet: 0, r0: 3, c0: 0, r1: 3, c1: 2 }, cells: [[0, 0, 'x\ty\nz'], [0, 2, 'w']] },
    ],
    ['three rows that run off the sheet', '1\n2\n3', LAST_ROW - 1, 'The pasted data does not fit on the sheet'],
    // 4,097 lines of 1,024 fields: 4,195,328 cells, more than one command of the core takes.
    ['more cells than one paste takes', `${'\t'.repeat(1023)}x\n`.repeat(4097), 0, 'The text on the clipboard is too long to paste.'],
    ['a text longer than a paste reads', 'y'.repeat(16 * 1024 * 1024 + 1), 0, 'The text on the clipboard is too long to paste.'],
  ])('pastes outside text: %s', async (_name, text, row, sent) => {
    select(row, 0);
    const pasted = await store.paste(text);
    expect(pasted).toBe(typeof sent !== 'string');
    if (typeof sent === 'string') {
      expect(commands()).toEqual([]);
      expect(toasts()).toEqual([sent]);
      return;
    }
    expect(commands()).toEqual([{ type: 'pasteRange', sheet: 0, r0: row, c0: 0, mode: 'all', cut: false, repeatRows: 1, repeatCols: 1, ...sent }]);
  });

  it('refuses to paste over part of a merged area', async () => {
    await store.apply({ type: 'mergeCells', sheet: 0, r0: 1, c0: 1, r1: 2, c1: 2 });
    const before = commands().length;
    select(0, 0);
    expect(await store.paste('a\tb\nc\td')).toBe(false);
    expect(commands()).toHaveLength(before);
    expect(toasts()).toEqual(['Cannot change part of a merged cell.']);
  });

  it.each<[string, PasteSpecialOptions, [number, number, number, number], Record<string, unknown>]>([
    ['values tiled like a paste', { parts: 'values' }, [4, 4, 7, 7], paste(4, 4, 2, 2, { special: { parts: 'values' } })],
    [
      'transposed once at the top-left',
      { parts: 'all', operation: 'none', skipBlanks: false, transpose: true },
      [4, 4, 7, 7],
      paste(4, 4, 1, 1, { annotations: undefined, special: { parts: 'all', operation: 'none', skipBlanks: false, transpose: true } }),
    ],
    ['links once at the top-left', { link: true }, [4, 4, 7, 7], paste(4, 4, 1, 1, { special: { link: true } })],
  ])('pastes special: %s', async (_name, options, [r0, c0, r1, c1], sent) => {
    await copyBlock();
    select(r0, c0, r1, c1);
    expect(await store.pasteSpecial(options)).toBe(true);
    const { annotations: _annotations, ...expected } = sent;
    expect(commands().pop()).toEqual(expected);
  });

  it('pastes special only a copy: a cut or nothing copied shows why', async () => {
    const refusal = 'Paste Special needs cells copied in this workbook (not cut).';
    expect(await store.pasteSpecial({ parts: 'values' })).toBe(false);
    expect(toasts()).toEqual([refusal]);
    await copyBlock(true);
    store.set({ toasts: [] });
    expect(await store.pasteSpecial({ parts: 'values' })).toBe(false);
    expect(toasts()).toEqual([refusal]);
    expect(commands()).toEqual([]);
  });
});

describe('copy and paste where the shell owns the system clipboard', () => {
  // The shell's part: the core's text goes straight onto the system clipboard, the page is told
  // the copy's number, and a paste asks whether the clipboard still holds that copy.
  let system: { text: string; copy: number | null; reads: (number | null)[] };
  beforeEach(async () => {
    system = { text: '', copy: null, reads: [] };
    let copies = 0;
    store = new AppStore(
      new DocumentClient({
        dispatch: async (request) => core.dispatch(request),
        copyRangeToClipboard: async (request) => {
          const reply = core.dispatch({ type: 'rangeText', ...request }) as { ok?: { text: string }; err?: unknown };
          if (reply.err) return { err: reply.err };
          system = { ...system, text: reply.ok!.text, copy: ++copies };
          return { copy: system.copy };
        },
        readClipboard: async (copy) => {
          system.reads.push(copy);
          if (system.text.length > 40) return { err: { code: 'clipboard_too_long', message: "the clipboard's text is too long to paste: 17 MB, at most 16 MB" } };
          return copy !== null && copy === system.copy ? { own: true } : { own: false, text: system.text };
        },
      }),
    );
    await store.init();
    for (const [row, col, input] of [[0, 0, 'Qty'], [1, 0, '37'], [2, 0, '74']] as const) core.setCell(0, row, col, input);
    core.log = [];
  });
  const other = (text: string) => {
    system = { ...system, text, copy: null };
  };

  it('puts the text on the clipboard through the shell, never into the page, and pastes its own copy from its place', async () => {
    select(0, 0, LAST_ROW, 0);
    expect(await store.copy()).toBe('');
    expect(system.text).toBe('Qty\n37\n74');
    expect(core.log.map((request) => request.type)).toEqual(['usedRange', 'rangeText']);
    expect(store.getState().clipMark).toEqual({ sheet: 0, range: { r0: 0, c0: 0, r1: 2, c1: 0 }, cut: false });
    select(0, 3);
    expect(await store.pasteFromShell()).toBe(true);
    expect(system.reads).toEqual([1]);
    expect(commands().pop()).toMatchObject({ type: 'pasteRange', src: { sheet: 0, r0: 0, c0: 0, r1: 2, c1: 0 }, fromSource: true });
  });

  it.each<[string, () => void, Record<string, unknown> | null]>([
    ['the text another program wrote is pasted as text', () => other('a\tb'), { cells: [[0, 0, 'a'], [0, 1, 'b']] }],
    ['an empty clipboard pastes the copied block', () => other(''), { fromSource: true }],
    ['a text too long to paste is refused with the reason', () => other('x'.repeat(41)), null],
  ])('after a copy, %s', async (_name, meanwhile, sent) => {
    select(0, 0, 2, 0);
    await store.copy();
    meanwhile();
    select(5, 5);
    const before = commands().length;
    expect(await store.pasteFromShell()).toBe(sent !== null);
    if (sent) expect(commands().pop()).toMatchObject({ type: 'pasteRange', r0: 5, c0: 5, ...sent });
    else {
      expect(commands()).toHaveLength(before);
      expect(toasts()).toEqual(['The text on the clipboard is too long to paste.']);
    }
  });

  it('copies nothing when the core refuses, and leaves the clipboard as it was', async () => {
    other('kept');
    core.fail = (request) => (request.type === 'rangeText' ? { code: 'range_too_large', message: 'range has more than 33554432 cells' } : null);
    select(0, 0, 2, 0);
    expect(await store.copy()).toBe('');
    expect(store.hasClip()).toBe(false);
    expect(system.text).toBe('kept');
    expect(toasts()).toEqual(['The selection is too large.']);
  });

  it('leaves the system clipboard alone for the format painter', async () => {
    other('kept');
    select(0, 0);
    expect(await store.startFormatPainter(false)).toBe(true);
    expect(system.text).toBe('kept');
    expect(core.log.map((request) => request.type)).not.toContain('rangeText');
  });
});

describe('the format painter', () => {
  const painted = (r0: number, c0: number, repeatRows: number, repeatCols: number) => {
    const common = { type: 'pasteRange', sheet: 0, r0, c0, src: { sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0 }, cells: [], fromSource: true, cut: false, repeatRows, repeatCols, annotations: true };
    return { type: 'compound', commands: [{ ...common, mode: 'formatsOnly' }, { ...common, mode: 'all', special: { parts: 'validation' } }] };
  };
  const arm = async (sticky: boolean) => {
    core.setCell(0, 0, 0, 'a', 3);
    store.cache(0).loaded.clear();
    select(0, 0);
    expect(await store.startFormatPainter(sticky)).toBe(true);
    expect(store.getState().clipMark).toEqual({ sheet: 0, range: { r0: 0, c0: 0, r1: 0, c1: 0 }, cut: false });
  };

  it('paints once and stops, tiling the finished selection', async () => {
    await arm(false);
    select(2, 2, 3, 4);
    expect(await store.selectionDone()).toBe(true);
    expect(commands()).toEqual([painted(2, 2, 2, 3)]);
    expect(store.getState().painter).toBeNull();
    expect(store.getState().clipMark).toBeNull();
    select(6, 6);
    expect(await store.selectionDone()).toBe(false);
    expect(commands()).toHaveLength(1);
  });

  it('keeps painting while sticky until stopped, and keeps the mark of a copied block', async () => {
    await store.copy();
    await arm(true);
    for (const row of [2, 5]) {
      select(row, 1);
      await store.selectionDone();
    }
    expect(commands()).toEqual([painted(2, 1, 1, 1), painted(5, 1, 1, 1)]);
    expect(store.getState().painter).toEqual({ sticky: true });
    store.stopFormatPainter();
    expect(store.getState().painter).toBeNull();
    expect(store.getState().clipMark).toEqual({ sheet: 0, range: { r0: 0, c0: 0, r1: 0, c1: 0 }, cut: false });
  });
});

describe('fills', () => {
  const fillRange = (src: [number, number, number, number], dst: [number, number, number, number], mode: string) => ({
    type: 'fillRange',
    sheet: 0,
    src: { r0: src[0], c0: src[1], r1: src[2], c1: src[3] },
    dst: { r0: dst[0], c0: dst[1], r1: dst[2], c1: dst[3] },
    mode,
  });

  it.each<[string, [number, number, number, number], () => Promise<boolean>, Record<string, unknown>[]]>([
    ['Ctrl+D on one cell copies the cell above', [3, 2, 3, 2], () => store.fillCopy('down'), [fillRange([2, 2, 2, 2], [3, 2, 3, 2], 'copy')]],
    ['Ctrl+D on one cell of row 1 does nothing', [0, 2, 0, 4], () => store.fillCopy('down'), []],
    ['Ctrl+D on rows copies the first one down', [1, 0, 4, 1], () => store.fillCopy('down'), [fillRange([1, 0, 1, 1], [2, 0, 4, 1], 'copy')]],
    ['Ctrl+R on one column copies the column before it', [1, 3, 2, 3], () => store.fillCopy('right'), [fillRange([1, 2, 2, 2], [1, 3, 2, 3], 'copy')]],
    ['Ctrl+R on columns copies the first one right', [1, 1, 1, 3], () => store.fillCopy('right'), [fillRange([1, 1, 1, 1], [1, 2, 1, 3], 'copy')]],
    ['the touch series over rows', [0, 0, 5, 2], () => store.cells.fillWithin('series'), [fillRange([0, 0, 0, 2], [1, 0, 5, 2], 'series')]],
    ['the touch copy over one row of columns', [0, 0, 0, 2], () => store.cells.fillWithin('copy'), [fillRange([0, 0, 0, 0], [0, 1, 0, 2], 'copy')]],
    ['the touch copy of one cell fills the cell below', [4, 4, 4, 4], () => store.cells.fillWithin('copy'), [fillRange([4, 4, 4, 4], [5, 4, 5, 4], 'copy')]],
  ])('%s', async (_name, [r0, c0, r1, c1], run, sent) => {
    select(r0, c0, r1, c1);
    await run();
    expect(commands()).toEqual(sent);
  });

  it('fills from the handle and extends the selection from its anchor over both', async () => {
    store.select({ anchor: { row: 1, col: 0 }, focus: { row: 0, col: 1 } });
    expect(await store.cells.fill({ r0: 0, c0: 0, r1: 1, c1: 1 }, { r0: 0, c0: 2, r1: 1, c1: 4 }, 'alternate')).toBe(true);
    expect(commands()).toEqual([fillRange([0, 0, 1, 1], [0, 2, 1, 4], 'alternate')]);
    expect(store.getState().selection).toEqual({ anchor: { row: 1, col: 0 }, focus: { row: 0, col: 4 } });
    // Filled upwards past the anchor: the selection still covers source and destination.
    store.select({ anchor: { row: 3, col: 0 }, focus: { row: 4, col: 0 } });
    await store.cells.fill({ r0: 3, c0: 0, r1: 4, c1: 0 }, { r0: 0, c0: 0, r1: 2, c1: 0 });
    expect(store.getState().selection).toEqual({ anchor: { row: 4, col: 0 }, focus: { row: 0, col: 0 } });
  });

  it('refuses a fill whose extension cuts a merged area', async () => {
    await store.apply({ type: 'mergeCells', sheet: 0, r0: 3, c0: 0, r1: 4, c1: 0 });
    const before = commands().length;
    select(0, 0, 1, 0);
    expect(await store.cells.fill({ r0: 0, c0: 0, r1: 1, c1: 0 }, { r0: 2, c0: 0, r1: 3, c1: 0 })).toBe(false);
    expect(commands()).toHaveLength(before);
    expect(toasts()).toEqual(['Cannot change part of a merged cell.']);
  });

  it('fills down to the end of the data beside the selection on a double click, as the core finds it', async () => {
    for (let row = 0; row < 3_000; row++) core.setCell(0, row, 0, String(row));
    core.setCell(0, 0, 1, '=A1*2');
    store.cache(0).loaded.clear();
    select(0, 1);
    expect(await store.cells.fillToData('auto')).toBe(true);
    expect(commands()).toEqual([fillRange([0, 1, 0, 1], [1, 1, 2_999, 1], 'auto')]);
    expect(core.log.filter((r) => r.type === 'snapshot' && (r.r0 as number) > 0)).toEqual([]);
    select(0, 4);
    expect(await store.cells.fillToData('auto')).toBe(false);
  });

  it('fills from the double-clicked selection when the user selects elsewhere before the core finds the end, and keeps that selection', async () => {
    for (let row = 0; row < 3_000; row++) core.setCell(0, row, 0, String(row));
    core.setCell(0, 0, 1, '1');
    core.setCell(0, 1, 1, '2');
    store.cache(0).loaded.clear();
    let answer!: () => void;
    const answered = new Promise<void>((done) => (answer = done));
    const runEnd = store.client.runEnd.bind(store.client);
    vi.spyOn(store.client, 'runEnd').mockImplementation(async (...args) => {
      await answered;
      return runEnd(...args);
    });
    select(0, 1, 1, 1);
    const filled = store.cells.fillToData('auto');
    // A click on F6 and Shift+Down while the end is asked.
    select(5, 5);
    expect(await store.navigateKey({ key: 'ArrowDown', shift: true, ctrl: false }, 20)).toBe(true);
    answer();
    expect(await filled).toBe(true);
    expect(commands()).toEqual([fillRange([0, 1, 1, 1], [2, 1, 2_999, 1], 'auto')]);
    expect(store.getState().selection).toEqual({ anchor: { row: 5, col: 5 }, focus: { row: 6, col: 5 } });
  });

  it('asks the core for the tip of an extension', async () => {
    core.fillTip = '10';
    expect(await store.cells.fillPreview({ r0: 0, c0: 0, r1: 1, c1: 0 }, { r0: 2, c0: 0, r1: 9, c1: 0 }, 'auto')).toBe('10');
    expect(core.log.pop()).toEqual({ type: 'fillPreview', sheet: 0, src: { r0: 0, c0: 0, r1: 1, c1: 0 }, dst: { r0: 2, c0: 0, r1: 9, c1: 0 }, mode: 'auto' });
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
    store.cache(0).rows.store([{ row: 3, hidden: true }]);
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
  const rule = (errorStyle: string) => ({ ranges: [{ r0: 0, c0: 0, r1: 9, c1: 0 }], kind: { type: 'whole' }, showError: true, errorStyle });
  const refuse = (style: string) => {
    core.validation = { ok: false, errorStyle: style, title: 'Whole numbers', message: 'Between 1 and 9' };
  };

  it.each<[string, string, 'accept' | 'retry' | 'cancel', { stored: boolean; open: boolean }]>([
    ['a stop refuses the entry, even when accepted', 'stop', 'accept', { stored: false, open: true }],
    ['a stop answered with Retry re-edits the whole text', 'stop', 'retry', { stored: false, open: true }],
    ['a warning answered Yes keeps the entry', 'warning', 'accept', { stored: true, open: false }],
    ['a warning answered No re-edits it', 'warning', 'retry', { stored: false, open: true }],
    ['information answered OK keeps the entry', 'information', 'accept', { stored: true, open: false }],
    ['Cancel drops the entry', 'information', 'cancel', { stored: false, open: false }],
  ])('%s', async (_name, style, answer, outcome) => {
    store.cache(0).validations = [rule(style)];
    refuse(style);
    expect(await type(2, 0, '12')).toBe(false);
    expect(store.getState().validationAlert).toEqual({ style, title: 'Whole numbers', message: 'Between 1 and 9', dRow: 1, dCol: 0 });
    expect(commands()).toEqual([]);
    store.editing.answerValidation(answer);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.getState().validationAlert).toBeNull();
    expect(commands()).toEqual(outcome.stored ? [{ type: 'setInput', sheet: 0, row: 2, col: 0, input: '12' }] : []);
    expect(store.getState().edit !== null).toBe(outcome.open);
    if (answer === 'retry') expect(store.getState().edit).toMatchObject({ text: '12', selStart: 0, selEnd: 2, mode: 'edit' });
  });

  it.each<[string, Record<string, unknown>]>([
    ['a rule of any value', { ranges: [{ r0: 0, c0: 0, r1: 9, c1: 0 }], kind: { type: 'any' }, showError: true }],
    ['a rule without its alert', { ranges: [{ r0: 0, c0: 0, r1: 9, c1: 0 }], kind: { type: 'whole' }, showError: false }],
  ])('stores without asking the core under %s', async (_name, validation) => {
    store.cache(0).validations = [validation];
    expect(await type(2, 0, '12')).toBe(true);
    expect(core.log.some((request) => request.type === 'validateInput')).toBe(false);
  });

  it('checks the rule of a change that has not reached the page yet', async () => {
    core.sheet(0)!.validations = [rule('stop')];
    refuse('stop');
    store.invalidateCf([0]);
    expect(await type(2, 0, '12')).toBe(false);
    expect(store.getState().validationAlert).toMatchObject({ style: 'stop' });
    expect(commands()).toEqual([]);
  });

  it('keeps the edit open with a toast when the check fails', async () => {
    store.cache(0).validations = [rule('stop')];
    core.fail = (request) => (request.type === 'validateInput' ? { code: 'transport', message: 'gone' } : null);
    expect(await type(2, 0, '12')).toBe(false);
    expect(commands()).toEqual([]);
    expect(store.getState().edit).not.toBeNull();
    expect(toasts()).toEqual(['transport: gone']);
  });
});

describe('cells whose texts a reply carries cut', () => {
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const whole = 'the whole of a long text';
  const cutText = whole.slice(0, 8);
  const cellTexts = () => core.log.filter((r) => r.type === 'cellText');
  beforeEach(async () => {
    core.shownChars = 8;
    await fill([
      [0, 0, whole],
      [0, 1, 'short'],
    ]);
    select(0, 0);
  });

  it('caches the beginning, marked partial', () => {
    expect(store.cellAt(0, 0)).toMatchObject({ input: cutText, display: cutText, inputPartial: true, displayPartial: true });
    expect(store.cellAt(0, 1)).not.toHaveProperty('inputPartial');
  });

  it('opens the editor only once the whole input is in, and commits the edited whole text', async () => {
    expect(store.editing.beginEdit(null)).toBe(false);
    expect(store.getState().edit).toBeNull();
    await settle();
    expect(cellTexts()).toEqual([{ type: 'cellText', sheet: 0, row: 0, col: 0 }]);
    expect(store.getState().edit).toMatchObject({ text: whole, mode: 'edit', cell: { row: 0, col: 0 } });
    // The grid keeps painting the cut display.
    expect(store.cellAt(0, 0)).toMatchObject({ input: whole, display: cutText, displayPartial: true });
    expect(store.cellAt(0, 0)).not.toHaveProperty('inputPartial');
    store.editing.setEditText(`${whole}!`);
    expect(await store.editing.commitEdit(1, 0)).toBe(true);
    expect(commands()).toEqual([{ type: 'setInput', sheet: 0, row: 0, col: 0, input: `${whole}!` }]);
    // The patch carried the new text cut again: the next edit fetches it again.
    expect(store.cellAt(0, 0)).toMatchObject({ input: `${whole}!`.slice(0, 8), inputPartial: true });
  });

  it('sends nothing when the fetched text is committed unchanged', async () => {
    store.editing.beginEdit(null, 'bar');
    await settle();
    expect(store.getState().edit).toMatchObject({ text: whole, origin: 'bar' });
    expect(await store.editing.commitEdit(0, 0)).toBe(true);
    expect(commands()).toEqual([]);
  });

  it('opens no edit when the selection moved while the input was on its way', async () => {
    store.editing.beginEdit(null);
    select(3, 3);
    await settle();
    expect(store.getState().edit).toBeNull();
  });

  it('fetches nothing for typing over the cell, and stores a text equal to the cut beginning', async () => {
    expect(await type(0, 0, cutText)).toBe(true);
    expect(cellTexts()).toEqual([]);
    expect(commands()).toEqual([{ type: 'setInput', sheet: 0, row: 0, col: 0, input: cutText }]);
  });

  it('copies the whole texts from the core and pastes from the source, fetching no cell', async () => {
    select(0, 0, 0, 1);
    expect(await store.copy()).toBe(`${whole}\tshort`);
    expect(cellTexts()).toEqual([]);
    expect(store.cellAt(0, 0)).toMatchObject({ input: cutText, inputPartial: true });
    select(5, 0);
    expect(await store.paste()).toBe(true);
    expect(commands().pop()).toMatchObject({ type: 'pasteRange', src: { sheet: 0, r0: 0, c0: 0, r1: 0, c1: 1 }, fromSource: true });
  });

  it('fills the selection with the whole committed text when the patch carried it cut', async () => {
    select(0, 0, 1, 0);
    store.editing.beginEdit(whole);
    expect(await store.editing.commitEditInSelection()).toBe(true);
    expect(commands().pop()).toMatchObject({ type: 'pasteRange', cells: [{ dr: 0, dc: 0, input: whole }] });
  });
});
