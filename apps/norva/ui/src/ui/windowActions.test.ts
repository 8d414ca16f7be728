import { describe, expect, it, vi } from 'vitest';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { CloseGuard } from '../session/closeGuard';
import type { AppStore } from '../store/appStore';
import { LAST_COL, LAST_ROW } from '../store/types';
import { cellActions, type CellOperations, type SystemClipboard } from './cellActions';
import { windowActions } from './windowActions';

const guard = {} as CloseGuard;

function withOperations(store: AppStore, ops: Partial<Record<keyof CellOperations, ReturnType<typeof vi.fn>>>): AppStore {
  return Object.assign(store, ops);
}

function actionsOf(store: AppStore, clipboard?: SystemClipboard) {
  return windowActions({
    store,
    guard,
    windows: false,
    saveAs: async () => undefined,
    openHelp: () => undefined,
    now: () => new Date(2025, 2, 7, 0, 7),
    cells: cellActions(store, clipboard),
  });
}

describe('window actions over the store', () => {
  it('leave out every action whose store operation is missing', async () => {
    const { store } = await storeOverFakeCore();
    const actions = actionsOf(store);
    expect(actionsOf(withOperations(store, { fillCopy: undefined })).fillDown).toBeUndefined();
    for (const name of ['clearCells', 'backspace', 'editCell', 'paste', 'pasteSpecial', 'fillDown', 'fillRight', 'insertDate', 'toggleFont', 'numberFormat'] as const) {
      expect(actions[name], name).toBeDefined();
    }
    expect(actions.undo).toBeDefined();
    expect(actions.mergeCenter).toBeDefined();
  });

  it.each<[string, string | undefined, keyof CellOperations, unknown[]]>([
    ['clearCells', undefined, 'clearSelection', []],
    ['clearContents', undefined, 'clearSelection', []],
    ['editCell', undefined, 'beginEdit', [null]],
    ['backspace', undefined, 'beginEdit', ['']],
    ['insertDate', undefined, 'beginEdit', ['3/7/2025']],
    ['insertTime', undefined, 'beginEdit', ['12:07 AM']],
    ['fillDown', undefined, 'fillCopy', ['down']],
    ['fillRight', undefined, 'fillCopy', ['right']],
    ['toggleFont', 'strike', 'toggleFont', ['strike']],
    ['numberFormat', '0%', 'applyStyle', [{ numberFormat: '0%' }]],
    ['autoSum', 'SUM', 'autoSum', ['SUM']],
    ['insertRows', undefined, 'structure', ['insert', 'rows']],
    ['deleteCols', undefined, 'structure', ['delete', 'cols']],
  ])('%s (%s) reaches the store operation %s', async (name, arg, operation, args) => {
    const { store } = await storeOverFakeCore();
    const op = vi.fn();
    const actions = actionsOf(withOperations(store, { [operation]: op }));
    await actions[name as keyof typeof actions]!(arg);
    expect(op).toHaveBeenCalledWith(...args);
  });

  it('inserts rows for whole rows and columns for whole columns', async () => {
    const { store } = await storeOverFakeCore();
    const structure = vi.fn();
    const actions = actionsOf(withOperations(store, { structure }));
    store.select({ anchor: { row: 2, col: 0 }, focus: { row: 4, col: LAST_COL } });
    await actions.insertRowsCols!();
    store.select({ anchor: { row: 0, col: 1 }, focus: { row: LAST_ROW, col: 1 } });
    await actions.deleteRowsCols!();
    store.select({ anchor: { row: 1, col: 1 }, focus: { row: 2, col: 2 } });
    await actions.insertRowsCols!();
    expect(structure.mock.calls).toEqual([
      ['insert', 'rows'],
      ['delete', 'cols'],
    ]);
  });

  it('selects whole columns and rows from the anchor to the focus', async () => {
    const { store } = await storeOverFakeCore();
    const actions = actionsOf(store);
    store.select({ anchor: { row: 3, col: 4 }, focus: { row: 5, col: 2 } });
    actions.selectCols!();
    expect(store.getState().selection.range).toEqual({ r0: 0, c0: 2, r1: LAST_ROW, c1: 4 });
    store.select({ anchor: { row: 3, col: 4 }, focus: { row: 5, col: 2 } });
    actions.selectRows!();
    expect(store.getState().selection.range).toEqual({ r0: 3, c0: 0, r1: 5, c1: LAST_COL });
  });

  it('pastes copied cells without the system clipboard, else its text, and ignores a refused clipboard', async () => {
    const { store } = await storeOverFakeCore();
    const paste = vi.fn();
    let clip = false;
    const clipboard = { readText: vi.fn(async () => 'a\tb'), writeText: vi.fn(async () => undefined) };
    const actions = actionsOf(withOperations(store, { paste, hasClip: vi.fn(() => clip) }), clipboard);
    await actions.paste!();
    clip = true;
    await actions.pasteValues!();
    clip = false;
    clipboard.readText.mockImplementation(async () => '');
    await actions.paste!();
    clipboard.readText.mockImplementation(async () => Promise.reject(new Error('denied')));
    await actions.paste!();
    expect(paste.mock.calls).toEqual([
      ['a\tb', 'all'],
      [undefined, 'valuesOnly'],
    ]);
  });

  it('copies to the system clipboard, ignoring a refusal', async () => {
    const { store } = await storeOverFakeCore();
    const copy = vi.fn(() => 'x\ty');
    const clipboard = { readText: vi.fn(), writeText: vi.fn(async () => Promise.reject(new Error('denied'))) };
    const actions = actionsOf(withOperations(store, { copy }), clipboard);
    await actions.cut!();
    expect(copy).toHaveBeenCalledWith(true);
    expect(await (clipboard.writeText.mock.calls as unknown as [Promise<string>][])[0][0]).toBe('x\ty');
  });

  it('steps through visible sheets only, and not past the ends', async () => {
    const { core, store } = await storeOverFakeCore();
    core.addSheet('Hidden').info.hidden = true;
    core.addSheet('Last');
    store.setInfo(core.info());
    const [first, , last] = store.getState().info!.sheets;
    const actions = actionsOf(store);
    store.setActiveSheet(first.id);
    actions.nextSheet!();
    expect(store.getState().activeSheet).toBe(last.id);
    actions.nextSheet!();
    expect(store.getState().activeSheet).toBe(last.id);
    actions.prevSheet!();
    expect(store.getState().activeSheet).toBe(first.id);
  });
});
