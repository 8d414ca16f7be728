// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../../dev/fakeCore';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { AppStore } from '../store/appStore';
import { DialogHost, hostedDialogs } from './chrome';
import { startCreateTable } from './dialogs/Tables';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let core: FakeCore;
let store: AppStore;
let commands: () => Record<string, unknown>[];
let container: HTMLDivElement;
let root: Root;

beforeEach(async () => {
  ({ core, store, commands } = await storeOverFakeCore());
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root.render(<DialogHost store={store} />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const settle = () => act(() => new Promise<void>((done) => setTimeout(done, 0)));

async function open(dialog: { kind: string } & Record<string, unknown>): Promise<HTMLElement | null> {
  await act(async () => store.openDialog(dialog));
  return container.querySelector('[role="dialog"], [role="menu"]');
}

/** A dialog's accessible name: its label, else the text of the element that labels it. */
function nameOf(dialog: HTMLElement | null): string | null | undefined {
  const by = dialog?.getAttribute('aria-labelledby');
  return by ? document.getElementById(by)?.textContent : dialog?.getAttribute('aria-label');
}

async function type(text: string): Promise<void> {
  const input = container.querySelector('input')!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function press(label: string): Promise<void> {
  const button = [...container.querySelectorAll('button')].find((b) => b.textContent === label)!;
  await act(async () => button.click());
  await settle();
}

// Table 1 over A1:C4 of the first sheet, with a header and a totals row.
function withTable(): void {
  const sheets = store.getState().info!.sheets.map((s, i) =>
    i === 0
      ? { ...s, tables: [{ id: 1, name: 'Table1', r0: 0, c0: 0, r1: 3, c1: 2, headerRow: true, totalsRow: true, columns: [{ name: 'A' }, { name: 'B', totals: { kind: 'function', function: 'sum' } }, { name: 'C' }], style: 'TableStyleMedium2', look: { firstColumn: false, lastColumn: false, bandedRows: true, bandedColumns: false } }] }
      : s,
  );
  store.applyEnvelope({ revision: store.getState().revision, patch: { sheets, cells: [], cols: [], rows: [], styles: null, cycle: null, structural: [] }, canUndo: false, canRedo: false, dirty: false });
}

// Pivot table 1: Region in rows, Sum of Sales, both grand totals on.
async function withPivot(): Promise<void> {
  core.pivotInfos.set(1, {
    sheet: 0,
    table: { id: 1, name: 'PivotTable1', location: { r0: 2, c0: 0, r1: 8, c1: 1 }, rows: [{ field: 0 }], cols: [], filters: [], values: [{ field: 1 }], options: { style: 'PivotStyleLight16', valuesIn: 'columns' } },
    fields: [{ index: 0, name: 'Region', kind: 'text' }, { index: 1, name: 'Sales', kind: 'number' }],
  });
  await act(async () => void (await store.pivots.ensureInfo(1)));
}

// Slicer 1 of the Region field of pivot cache 7, connected to pivot table 1.
async function withSlicer(): Promise<void> {
  const info = (id: number, cacheId: number) => ({ sheet: 0, table: { id, name: `PivotTable${id}`, cacheId, location: { r0: 2, c0: 4 * id, r1: 8, c1: 4 * id + 1 } }, fields: [{ index: 0, name: 'Region', kind: 'text' }] });
  for (const [id, cache] of [[1, 7], [2, 7], [3, 8]]) core.pivotInfos.set(id, info(id, cache));
  const slicer = { id: 1, name: 'Region', cache: 'Slicer_Region', caption: 'Region', style: '', anchor: { type: 'absolute', x: 0, y: 0, width: 1, height: 1 } };
  const view = { slicer, source: { kind: 'pivot', cache: 7, field: 0, pivots: [1] }, sort: 'ascending', items: [], pivotTables: [1, 2, 3].map((id) => ({ id, name: `PivotTable${id}`, sheet: 0 })) };
  const sheets = store.getState().info!.sheets.map((s, i) => (i === 0 ? { ...s, slicers: [view] } : s));
  store.applyEnvelope({ revision: store.getState().revision, patch: { sheets, cells: [], cols: [], rows: [], styles: null, cycle: null, structural: [] }, canUndo: false, canRedo: false, dirty: false });
  await act(async () => void (await Promise.all([1, 2, 3].map((id) => store.pivots.ensureInfo(id)))));
}

describe('the slicer dialogs', () => {
  it('connects the slicer to the checked pivot tables of its cache', async () => {
    await withSlicer();
    const dialog = await open({ kind: 'slicerConnections', id: 1 });
    expect(nameOf(dialog)).toBe('Report Connections (Region)');
    const boxes = [...container.querySelectorAll('label')].map((label) => [label.querySelector('span')?.textContent, label.querySelector('input')!.checked]);
    expect(boxes).toEqual([['PivotTable1', true], ['PivotTable2', false]]);
    await act(async () => container.querySelectorAll('input')[1].click());
    await press('OK');
    expect(commands()).toEqual([{ type: 'setSlicerConnections', cache: 'Slicer_Region', pivots: [1, 2] }]);
  });

  it('updates the name, caption, header and sort from Slicer Settings, OK disabled without a name', async () => {
    await withSlicer();
    await open({ kind: 'slicerSettings', id: 1 });
    await type(' ');
    expect([...container.querySelectorAll('button')].find((b) => b.textContent === 'OK')!.disabled).toBe(true);
    await type(' Areas ');
    await act(async () => [...container.querySelectorAll('input[type=radio]')][1].dispatchEvent(new MouseEvent('click', { bubbles: true })));
    await press('OK');
    expect(commands()).toEqual([{ type: 'updateSlicer', id: 1, patch: { name: 'Areas', caption: 'Region', showCaption: true, sort: 'descending' } }]);
  });
});

describe('the pivot dialogs', () => {
  it('binds "Show grand totals for rows" to grandTotalRows and "for columns" to grandTotalCols', async () => {
    await withPivot();
    await open({ kind: 'pivotOptions', id: 1 });
    const box = (name: string) => [...container.querySelectorAll('label')].find((l) => l.textContent === name)!.querySelector('input')!;
    await act(async () => box('Show grand totals for rows').click());
    await press('OK');
    expect(commands()).toEqual([{ type: 'updatePivot', id: 1, patch: { options: { style: 'PivotStyleLight16', valuesIn: 'columns', emptyAs: '', grandTotalRows: false, grandTotalCols: true, repeatLabels: false, showFieldHeaders: true } } }]);
  });

  it('starts Change Data Source at the source on its own sheet, which OK keeps', async () => {
    const data = core.addSheet('Data').info;
    const sheets = [...store.getState().info!.sheets, data];
    store.applyEnvelope({ revision: store.getState().revision, patch: { sheets, cells: [], cols: [], rows: [], styles: null, cycle: null, structural: [] }, canUndo: false, canRedo: false, dirty: false });
    await withPivot();
    core.pivotInfos.set(1, { ...(core.pivotInfos.get(1) as object), source: { kind: 'range', sheet: 'Data', r0: 0, c0: 0, r1: 4, c1: 1 } });
    await act(async () => void (await store.pivots.invalidate([0])));
    await act(async () => void (await store.pivots.ensureInfo(1)));
    await open({ kind: 'pivotSource', id: 1 });
    expect(container.querySelector('input')!.value).toBe('Data!$A$1:$B$5');
    await press('OK');
    expect(commands()).toEqual([{ type: 'changePivotSource', id: 1, source: { kind: 'range', sheet: data.id, r0: 0, c0: 0, r1: 4, c1: 1 } }]);
  });

  it('renames a default-named value with its new function and keeps a custom name', async () => {
    await withPivot();
    await open({ kind: 'pivotValueField', id: 1, index: 0 });
    expect(container.querySelector('input')!.value).toBe('Sum of Sales');
    const list = container.querySelector('select')!;
    await act(async () => {
      list.value = 'average';
      list.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(container.querySelector('input')!.value).toBe('Average of Sales');
    await type('Mean');
    await act(async () => {
      list.value = 'max';
      list.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await press('OK');
    expect(commands()).toEqual([{ type: 'updatePivot', id: 1, patch: { values: [{ field: 1, func: 'max', name: 'Mean' }] } }]);
  });
});

describe('the table dialogs', () => {
  it.each<[string, [number, number, number, number], Record<string, unknown>[], { r0: number; c0: number; r1: number; c1: number }, boolean]>([
    [
      'one cell opens over its current region, the core finding it and reading two rows',
      [5, 1, 5, 1],
      [{ type: 'currentRegion', sheet: 0, row: 5, col: 1 }, { type: 'readRange', sheet: 0, r0: 0, c0: 0, r1: 1, c1: 1 }],
      { r0: 0, c0: 0, r1: 19_999, c1: 1 },
      true,
    ],
    ['a selection opens over itself, from a row of numbers without headers', [1, 0, 30, 1], [{ type: 'readRange', sheet: 0, r0: 1, c0: 0, r1: 2, c1: 1 }], { r0: 1, c0: 0, r1: 30, c1: 1 }, false],
  ])('Insert › Table: %s', async (_name, [r0, c0, r1, c1], requests, range, hasHeaders) => {
    core.setCell(0, 0, 0, 'ID');
    core.setCell(0, 0, 1, 'Name');
    for (let row = 1; row < 20_000; row++) {
      core.setCell(0, row, 0, String(row));
      core.setCell(0, row, 1, String(row * 2));
    }
    store.select({ anchor: { row: r0, col: c0 }, focus: { row: r1, col: c1 } });
    core.log = [];
    await act(() => startCreateTable(store));
    expect(core.log.filter((request) => request.type !== 'usedRange')).toEqual(requests);
    expect(store.getState().dialog).toEqual({ kind: 'createTable', range, hasHeaders });
  });

  it('creates a table over the typed range, OK disabled while the text is no range', async () => {
    await open({ kind: 'createTable', range: { r0: 0, c0: 0, r1: 4, c1: 1 }, hasHeaders: true });
    expect(container.querySelector('input')!.value).toBe('=$A$1:$B$5');
    await type('=A1:B');
    expect(container.querySelector<HTMLButtonElement>('button[type="submit"]')!.disabled).toBe(true);
    await type('=Sheet1!A2:C9');
    await press('OK');
    expect(commands()).toEqual([{ type: 'createTable', sheet: store.getState().activeSheet, r0: 1, c0: 0, r1: 8, c1: 2, hasHeaders: true }]);
  });

  it.each([
    ['=$A$2:$C$20', true, false],
    ['=$A$1:$C$20', false, true],
  ])('resizing to %s shows the header refusal: %s', async (text, refused, sends) => {
    withTable();
    await open({ kind: 'resizeTable', id: 1 });
    await type(text);
    expect(container.querySelector('[role="alert"]') !== null).toBe(refused);
    await press('OK');
    expect(commands().length > 0).toBe(sends);
  });

  it('checks the current total and sets another', async () => {
    withTable();
    await act(async () => store.openDialog({ kind: 'totalsMenu', id: 1, col: 1, at: { x: 10, y: 10 } }));
    const items = [...document.querySelectorAll('[role="menuitemradio"], [role="menuitem"]')];
    expect(items.find((item) => item.getAttribute('aria-checked') === 'true')?.textContent).toContain('Sum');
    await act(async () => (items.find((item) => item.textContent?.includes('Average')) as HTMLElement).click());
    await settle();
    expect(commands()).toEqual([{ type: 'setTotalsFunction', id: 1, col: 1, totals: { kind: 'function', function: 'average' } }]);
  });
});

describe('the Top 10 dialog', () => {
  it('refuses a count out of range with its message and stays open; a good count closes it', async () => {
    const message = 'Enter a whole number from 1 to 500 items or 1 to 100 percent.';
    for (const count of ['501', '0', '2.5', 'ten']) {
      expect(await open({ kind: 'top10', col: 0 })).not.toBeNull();
      await type(count);
      await press('OK');
      expect(store.getState().toasts.map((t) => t.message)).toEqual([message]);
      expect(container.querySelector('[role="dialog"]')).not.toBeNull();
      expect(commands()).toEqual([]);
      await act(async () => store.dismissToast(store.getState().toasts[0]!.id));
    }
    await type('5');
    await press('OK');
    expect(container.querySelector('[role="dialog"]')).toBeNull();
  });
});

describe('the frame dialogs', () => {
  // The text import wizard needs bytes the core decodes; it is checked against the real core.
  it.each([...hostedDialogs].filter((kind) => kind !== 'textImport'))('renders the %s dialog it claims to host', async (kind) => {
    withTable();
    await withPivot();
    await withSlicer();
    expect(await open({ kind, sheet: 0, name: 'Sheet1', merge: 'center', id: 1, index: 0, field: 0, target: { kind: 'field', field: 0 }, rule: 'label', ...(kind === 'insertSlicers' ? { table: 1 } : {}) })).not.toBeNull();
  });

  it('closes the text import wizard with a toast when the core cannot decode the file', async () => {
    expect(await open({ kind: 'textImport', name: 'data.csv', bytesBase64: 'AAAA' })).toBeNull();
    expect(store.getState().toasts).toHaveLength(1);
  });

  it.each([
    ['rowHeight', '410', 'Row height must be between 0 and 409'],
    ['rowHeight', 'tall', 'Row height must be between 0 and 409'],
    ['colWidth', '-2', 'Column width must be between 0 and 255'],
  ])('a %s prompt refuses %j with a toast and stays open', async (kind, text, message) => {
    await open({ kind, size: 15 });
    await type(text);
    await press('OK');
    expect(store.getState().toasts.map((t) => t.message)).toEqual([message]);
    expect(store.getState().dialog?.kind).toBe(kind);
    expect(commands()).toEqual([]);
  });

  it('sizes every selected row once, reading "," as the decimal separator', async () => {
    store.select({ anchor: { row: 2, col: 0 }, focus: { row: 3, col: 4 }, areas: [{ r0: 3, c0: 0, r1: 4, c1: 0 }] });
    const dialog = await open({ kind: 'rowHeight', size: 15 });
    expect(nameOf(dialog)).toBe('Row height');
    expect(container.querySelector('input')!.value).toBe('15');
    await type('22,5');
    await press('OK');
    expect(store.getState().dialog).toBeNull();
    expect(commands()).toEqual([
      {
        type: 'compound',
        commands: [2, 3, 4].map((row) => ({ type: 'setRowHeight', sheet: 0, row, height: 22.5 })),
      },
    ]);
  });

  it('deletes the sheet without asking again, and Cancel changes nothing', async () => {
    core.addSheet('Data');
    store.setInfo(core.info());
    await open({ kind: 'deleteSheet', sheet: 1, name: 'Data' });
    expect(container.textContent).toContain('“Data” contains data. Delete the sheet?');
    await press('Cancel');
    expect(store.getState().dialog).toBeNull();
    await open({ kind: 'deleteSheet', sheet: 1, name: 'Data' });
    await press('Delete');
    expect(commands()).toEqual([{ type: 'deleteSheet', sheet: 1 }]);
  });

  it('merges without asking again once the merge is confirmed', async () => {
    await store.apply({ type: 'setInput', sheet: 0, row: 0, col: 0, input: 'a' });
    await store.apply({ type: 'setInput', sheet: 0, row: 0, col: 1, input: 'b' });
    store.select({ anchor: { row: 0, col: 0 }, focus: { row: 0, col: 1 } });
    const dialog = await open({ kind: 'mergeConfirm', merge: 'cells' });
    expect(dialog?.textContent).toContain('Merging cells only keeps the upper-left value and discards other values.');
    await press('OK');
    expect(commands().at(-1)).toEqual({ type: 'mergeCells', sheet: 0, r0: 0, c0: 0, r1: 0, c1: 1 });
    expect(store.getState().dialog).toBeNull();
  });

  it("stores a picture's alt text as its description; a blank rename sends nothing", async () => {
    const dialog = await open({ kind: 'pictureAltText', sheet: 0, id: 7, descr: 'logo.png' });
    expect(nameOf(dialog)).toBe('Alt Text');
    expect(container.querySelector('input')!.value).toBe('logo.png');
    await type(' Company logo ');
    await press('OK');
    expect(core.log.at(-1)).toEqual({ type: 'apply', command: { type: 'setPictureFormat', sheet: 0, id: 7, format: { descr: 'Company logo' } } });

    await open({ kind: 'renameSheet', sheet: 0, name: 'Sheet1' });
    await type('   ');
    await press('Rename');
    expect(store.getState().dialog?.kind).toBe('renameSheet');
  });
});

describe('the Paste Special dialog', () => {
  const check = async (name: string) => {
    const input = [...container.querySelectorAll('label')].find((label) => label.textContent === name)!.querySelector('input')!;
    await act(async () => input.click());
  };

  it.each<[string, string[], Record<string, unknown>]>([
    ['values added to what is there, transposed', ['Values', 'Add', 'Transpose'], { parts: 'values', operation: 'add', skipBlanks: false, transpose: true }],
    ['formats, whose operation choices are off and send none', ['Add', 'Formats', 'Skip blanks'], { parts: 'formats', operation: 'none', skipBlanks: true, transpose: false }],
  ])('pastes %s', async (_name, choices, special) => {
    core.setCell(0, 0, 0, '4');
    store.cache(0).loaded.clear();
    await store.copy();
    store.select({ anchor: { row: 0, col: 2 }, focus: { row: 0, col: 2 } });
    const dialog = await open({ kind: 'pasteSpecial' });
    expect(nameOf(dialog)).toBe('Paste Special');
    for (const choice of choices) await check(choice);
    await press('OK');
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(commands().pop()).toMatchObject({ type: 'pasteRange', r0: 0, c0: 2, mode: 'all', cut: false, special });
  });
});

