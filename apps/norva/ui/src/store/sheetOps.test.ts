import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../../dev/fakeCore';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { AppStore } from './appStore';
import { addSheet, deleteSheet, dropIndex, duplicateName, hideSheet, moveOrCopy, nextSheetName, renameSheet, stepIndex } from './sheetOps';
import type { SheetInfo } from '../client/protocolRecords';

const list = (...names: string[]): SheetInfo[] =>
  names.map((name, id) => ({ id, name: name.replace(/^~/, ''), hidden: name.startsWith('~') || undefined }));

describe('sheet names', () => {
  it.each([
    [['Sheet1'], 'Sheet2'],
    [['Sheet1', 'SHEET3'], 'Sheet4'],
    [['Data', 'sheet3', 'Sheet4'], 'Sheet5'],
  ])('a new sheet beside %j is %s', (names, expected) => {
    expect(nextSheetName(list(...names))).toBe(expected);
  });

  it.each([
    ['Budget', ['Budget'], 'Budget (2)'],
    ['Budget (2)', ['Budget', 'Budget (2)'], 'Budget (3)'],
    ['Budget (7)', ['Budget (7)', 'budget (2)'], 'Budget (3)'],
  ])('a copy of %s beside %j is %s', (name, names, expected) => {
    expect(duplicateName(list(...names), name)).toBe(expected);
  });
});

describe('tab positions', () => {
  // Sheets 0..4: A, B, ~H (hidden), C, ~Z (hidden, last).
  const sheets = list('A', 'B', '~H', 'C', '~Z');

  it.each([
    ['A before C', 0, 3, false, 2],
    ['A after B', 0, 1, true, 1],
    ['C before A', 3, 0, false, 0],
    ['C after A', 3, 0, true, 1],
    ['A after the last visible tab goes to the very end', 0, 3, true, 4],
    ['B after the last visible tab goes to the very end', 1, 3, true, 4],
  ])('%s', (_what, dragged, target, after, expected) => {
    expect(dropIndex(sheets, dragged, target, after)).toBe(expected);
  });

  it.each([
    [1, 1, 3],
    [3, -1, 1],
    [0, -1, null],
    [3, 1, null],
  ] as const)('sheet %d moved by %d steps over hidden sheets to %s', (sheet, step, expected) => {
    expect(stepIndex(sheets, sheet, step)).toBe(expected);
  });
});

describe('sheet operations on the store', () => {
  let core: FakeCore;
  let store: AppStore;
  let commands: () => Record<string, unknown>[];

  beforeEach(async () => {
    ({ core, store, commands } = await storeOverFakeCore());
  });

  it('shows the sheet it adds', async () => {
    await addSheet(store);
    expect(commands()).toEqual([{ type: 'addSheet', name: 'Sheet2' }]);
    expect(store.getState().activeSheet).toBe(1);
  });

  it('deletes an empty sheet at once and asks before deleting one with data', async () => {
    core.addSheet('Full');
    core.addSheet('Empty');
    core.setCell(1, 4, 2, 'x');
    store.setInfo(core.info());
    await deleteSheet(store, 2);
    expect(commands()).toEqual([{ type: 'deleteSheet', sheet: 2 }]);
    await deleteSheet(store, 1);
    expect(commands()).toHaveLength(1);
    expect(store.getState().dialog).toEqual({ kind: 'deleteSheet', sheet: 1, name: 'Full' });
    await deleteSheet(store, 1, true);
    expect(commands().at(-1)).toEqual({ type: 'deleteSheet', sheet: 1 });
  });

  it.each([
    ['the only sheet', () => deleteSheet(store, 0), 'A workbook must contain at least one sheet.'],
    ['the last visible sheet', () => hideSheet(store, 0), 'A workbook must contain at least one visible sheet.'],
  ])('refuses to remove %s and sends nothing', async (_what, run, message) => {
    if (message.includes('visible')) {
      core.addSheet('Hidden').info.hidden = true;
      store.setInfo(core.info());
    }
    await run();
    expect(commands()).toEqual([]);
    expect(store.getState().toasts.map((t) => t.message)).toEqual([message]);
  });

  // Sheets 0, 1, 2: Sheet1, B, C; the position is the full-list index a sheet goes before.
  it.each([
    ['Sheet1 before C', 0, 2, false, { type: 'moveSheet', sheet: 0, index: 1 }],
    ['C before Sheet1', 2, 0, false, { type: 'moveSheet', sheet: 2, index: 0 }],
    ['Sheet1 to the end', 0, null, false, { type: 'moveSheet', sheet: 0, index: 2 }],
    ['B before C, where it is', 1, 2, false, null],
    ['a copy of B at the end', 1, null, true, { type: 'duplicateSheet', sheet: 1, name: 'B (2)', index: 3 }],
    ['a copy of C before Sheet1', 2, 0, true, { type: 'duplicateSheet', sheet: 2, name: 'C (2)', index: 0 }],
  ] as const)('moves or copies %s', async (_what, sheet, position, copy, expected) => {
    core.addSheet('B');
    core.addSheet('C');
    store.setInfo(core.info());
    await moveOrCopy(store, sheet, position, copy);
    expect(commands()).toEqual(expected ? [expected] : []);
  });

  it('renames with the trimmed name and sends nothing for a blank or unchanged one', async () => {
    await renameSheet(store, 0, '   ');
    await renameSheet(store, 0, ' Sheet1 ');
    await renameSheet(store, 0, '  Plan  ');
    expect(commands()).toEqual([{ type: 'renameSheet', sheet: 0, name: 'Plan' }]);
  });
});
