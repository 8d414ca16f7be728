import { beforeEach, describe, expect, it } from 'vitest';
import { FakeCore } from '../../dev/fakeCore';
import { DocumentClient } from '../client/documentClient';
import { AppStore } from './appStore';
import type { TableRecord } from './tableLooks';
import type { NorvaCommand } from './types';
import type { CellDisplay, Patch } from '../client/protocolRecords';

// Table1 over B2:D6 of the first sheet: header row 2, data rows 3-6.
const TABLE: TableRecord = {
  id: 7,
  name: 'Table1',
  r0: 1,
  c0: 1,
  r1: 5,
  c1: 3,
  headerRow: true,
  columns: [{ name: 'Region' }, { name: 'Unit Price' }, { name: 'Amount' }],
  style: 'TableStyleMedium2',
  look: { firstColumn: false, lastColumn: false, bandedRows: true, bandedColumns: false },
  autoFilter: { r0: 1, c0: 1, r1: 5, c1: 3 },
};

let store: AppStore;
let core: FakeCore;
let sent: NorvaCommand[];

async function withTables(tables: TableRecord[], cells: CellDisplay[] = []): Promise<void> {
  const sheets = store.getState().info!.sheets.map((s, i) => (i === 0 ? { ...s, tables } : s));
  const patch: Patch = { sheets, cells: [{ sheet: sheets[0].id, cells }], cols: [], rows: [], styles: null, cycle: null, structural: [] };
  store.applyEnvelope({ revision: store.getState().revision, patch, canUndo: false, canRedo: false, dirty: false });
}


beforeEach(async () => {
  core = new FakeCore();
  sent = [];
  const client = new DocumentClient({
    dispatch: async (request) => {
      if (request.type === 'apply') sent.push(request.command as NorvaCommand);
      return core.dispatch(request);
    },
  });
  store = new AppStore(client);
  await store.init();
  await withTables([TABLE]);
});

describe('the table controller', () => {
  it('finds tables by cell and name and memoises looks per version', () => {
    expect(store.tables.at(3, 2)?.name).toBe('Table1');
    expect(store.tables.at(6, 2)).toBeUndefined();
    expect(store.tables.byName('table1')?.table.id).toBe(7);
    const looks = store.tables.looks(store.getState().activeSheet)!;
    expect(looks(2, 1)?.fill).toBe('#DAE3F3');
    expect(looks(0, 0)).toBeNull();
    expect(store.tables.looks(store.getState().activeSheet)).toBe(looks);
  });

  it.each([
    // Same data row inside the table, same row from outside it, then the cases that stay plain references.
    [{ row: 3, col: 3 }, { row: 3, col: 2 }, '[@[Unit Price]]'],
    [{ row: 3, col: 5 }, { row: 3, col: 3 }, 'Table1[@Amount]'],
    [{ row: 4, col: 3 }, { row: 3, col: 2 }, null],
    [{ row: 1, col: 5 }, { row: 1, col: 2 }, null],
  ])('points from %o at %o as %s', (editCell, target, ref) => {
    expect(store.tables.pointRef(store.getState().activeSheet, editCell, target)).toBe(ref);
  });

  it('guesses a header row over text from the first two rows the core reads, whatever the page holds', async () => {
    for (const [row, col, input] of [[0, 0, 'Region'], [1, 0, '1'], [1, 1, 'x'], [4, 0, 'a'], [5, 0, 'b'], [900_000, 0, '7']] as const) core.setCell(0, row, col, input);
    core.log = [];
    expect(await store.tables.guessHeaders({ r0: 0, c0: 0, r1: 999_999, c1: 1 })).toBe(true);
    expect(core.log).toEqual([{ type: 'readRange', sheet: 0, r0: 0, c0: 0, r1: 1, c1: 1 }]);
    expect(await store.tables.guessHeaders({ r0: 1, c0: 0, r1: 3, c1: 1 })).toBe(false);
    expect(await store.tables.guessHeaders({ r0: 4, c0: 0, r1: 5, c1: 0 })).toBe(false);
    expect(await store.tables.guessHeaders({ r0: 4, c0: 0, r1: 4, c1: 0 })).toBe(true);
  });

  it('builds its commands from the table', async () => {
    store.select({ anchor: { row: 3, col: 2 }, focus: { row: 9, col: 2 } });
    await store.tables.editRowsCols('deleteRows');
    await store.tables.sortColumn(7, 2, false);
    await store.tables.setLook(7, { firstColumn: true });
    await store.tables.setTotals(7, 3, 'sum');
    expect(sent).toEqual([
      { type: 'deleteTableRows', id: 7, at: 3, count: 3 },
      { type: 'sortRange', sheet: store.getState().activeSheet, r0: 2, c0: 1, r1: 5, c1: 3, keys: [{ col: 2, ascending: false, kind: 'auto' }], hasHeader: false, caseSensitive: false },
      { type: 'setTableStyle', id: 7, look: { ...TABLE.look, firstColumn: true } },
      { type: 'setTotalsFunction', id: 7, col: 3, totals: { kind: 'function', function: 'sum' } },
    ]);
  });
});

describe('table columns in the formula editor', () => {
  const items = () => store.editing.completion()?.items.map((item) => item.label);

  it('lists the named table columns, then the special items', () => {
    store.select({ anchor: { row: 9, col: 0 }, focus: { row: 9, col: 0 } });
    store.editing.beginEdit('=SUM(Table1[');
    expect(items()).toEqual(['Region', 'Unit Price', 'Amount', '#All', '#Data', '#Headers', '#Totals', '#This Row']);
    store.editing.setEditText('=SUM(Table1[#t');
    expect(items()).toEqual(['#Totals', '#This Row']);
    store.editing.setEditText('=SUM(Table1[a');
    expect(store.editing.acceptCompletion()).toBe(true);
    expect(store.getState().edit?.text).toBe('=SUM(Table1[Amount]');
  });

  it('uses the table at the edited cell for a this-row opening, bracketing names that need it', () => {
    store.select({ anchor: { row: 3, col: 3 }, focus: { row: 3, col: 3 } });
    store.editing.beginEdit('=[@u');
    expect(items()).toEqual(['Unit Price']);
    store.editing.acceptCompletion();
    expect(store.getState().edit?.text).toBe('=[@[Unit Price]]');
  });

  it('offers table names among names and functions', () => {
    store.editing.beginEdit('=Tab');
    expect(items()).toContain('Table1');
  });

  it('colours structured references by the cells they stand for', () => {
    store.select({ anchor: { row: 3, col: 2 }, focus: { row: 3, col: 2 } });
    store.editing.beginEdit('=SUM(Table1[Amount])+[@Region]+Table1[#Totals]');
    expect(store.editing.editRefs().map((ref) => ref.range)).toEqual([
      { r0: 2, c0: 3, r1: 5, c1: 3 },
      { r0: 3, c0: 1, r1: 3, c1: 1 },
    ]);
  });

  it('points at a cell of the same table row as [@Column]', () => {
    store.select({ anchor: { row: 3, col: 5 }, focus: { row: 3, col: 5 } });
    store.editing.beginEdit('=');
    store.editing.pointRange({ row: 3, col: 1 }, { row: 3, col: 1 });
    expect(store.getState().edit?.text).toBe('=Table1[@Region]');
    store.editing.pointRange({ row: 3, col: 1 }, { row: 4, col: 1 });
    expect(store.getState().edit?.text).toBe('=B4:B5');
  });
});
