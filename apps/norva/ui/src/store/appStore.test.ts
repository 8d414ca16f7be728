import { beforeEach, describe, expect, it } from 'vitest';
import { FakeCore } from '../../dev/fakeCore';
import { DocumentClient } from '../client/documentClient';
import { LAST_COL, LAST_ROW } from './types';
import type { ApplyReply, Patch } from '../client/protocolRecords';
import { AppStore, BUSY_HOLD_MS, BUSY_WAIT_MS } from './appStore';

class Clock {
  time = 0;
  timers: { at: number; fn: () => void; id: number }[] = [];
  private ids = 0;
  now = () => this.time;
  setTimer = (fn: () => void, ms: number) => {
    const id = ++this.ids;
    this.timers.push({ at: this.time + ms, fn, id });
    return id;
  };
  clearTimer = (id: unknown) => {
    this.timers = this.timers.filter((t) => t.id !== id);
  };
  advance(ms: number) {
    this.time += ms;
    const due = this.timers.filter((t) => t.at <= this.time);
    this.timers = this.timers.filter((t) => t.at > this.time);
    for (const t of due) t.fn();
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const emptyPatch = (): Patch => ({ sheets: null, cells: [], cols: [], rows: [], styles: null, cycle: null, structural: [] });
const envelope = (revision: number, patch = emptyPatch()): ApplyReply => ({ revision, patch, canUndo: true, canRedo: false, dirty: true });

let core: FakeCore;
let clock: Clock;
let store: AppStore;
/** A hook run before each dispatch reaches the core, to interleave edits with loads. */
let beforeDispatch: ((request: Record<string, unknown>) => Promise<void> | void) | null;

beforeEach(async () => {
  core = new FakeCore();
  clock = new Clock();
  beforeDispatch = null;
  const client = new DocumentClient({
    dispatch: async (request) => {
      await beforeDispatch?.(request);
      return core.dispatch(request);
    },
  });
  store = new AppStore(client, clock);
  await store.init();
  await settle();
});

const snapshotsOf = (r0: number) => core.log.filter((r) => r.type === 'snapshot' && r.r0 === r0).length;

describe('envelopes', () => {
  it('accepts an equal revision and ignores a lower one', () => {
    const revision = store.getState().revision;
    expect(store.applyEnvelope({ ...envelope(revision), canUndo: true })).toBe(true);
    expect(store.getState().canUndo).toBe(true);
    expect(store.applyEnvelope({ revision: revision - 1, patch: emptyPatch(), canUndo: false, canRedo: true, dirty: false })).toBe(false);
    expect(store.getState()).toMatchObject({ canUndo: true, canRedo: false, dirty: true });
  });

  it('applies row runs beside row records, hiding and showing each row of a run', () => {
    const sheet = store.getState().activeSheet;
    const revision = store.getState().revision;
    const hide: Patch = {
      ...emptyPatch(),
      rows: [{ sheet, rows: [{ row: 3, height: 30, hidden: false, style: null }], runs: [{ height: null, hidden: true, style: null, filtered: true, rows: [[10, 14], [15, 19]] }] }],
    };
    store.applyEnvelope(envelope(revision + 1, hide));
    const rows = store.cache(sheet).rows;
    expect(rows.runs().map((run) => [run.first, run.last])).toEqual([[3, 3], [10, 19]]);
    const geometry = store.geometry(sheet).rows;
    expect([geometry.size(9) > 0, geometry.size(10), geometry.size(19), geometry.size(20) > 0]).toEqual([true, 0, 0, true]);
    const show: Patch = { ...emptyPatch(), rows: [{ sheet, rows: [], runs: [{ height: null, hidden: false, style: null, rows: [[12, 12], [13, 19]] }] }] };
    store.applyEnvelope(envelope(revision + 2, show));
    expect(store.cache(sheet).rows.runs().map((run) => [run.first, run.last])).toEqual([[3, 3], [10, 11]]);
  });

  it('loads only the blocks of a shown region that show a row', async () => {
    const sheet = store.getState().activeSheet;
    // A filter left rows 0 to 9 and 200,000 on shown in the first 300,000.
    const hide: Patch = { ...emptyPatch(), rows: [{ sheet, rows: [], runs: [{ hidden: true, filtered: true, rows: [[10, 199_999]] }] }] };
    store.applyEnvelope(envelope(store.getState().revision + 1, hide));
    core.log.length = 0;
    await store.ensureRegion(sheet, 0, 0, 300_000, 10);
    // The first block was loaded at the start; the hidden ones in between are never asked for.
    const loaded = core.log.filter((r) => r.type === 'snapshot').map((r) => r.r0);
    expect(loaded).toEqual(Array.from({ length: Math.floor((300_000 - 200_000) / 64) + 1 }, (_, k) => 200_000 + k * 64));
  });

  it('drops a sheet cache on a structural change, discards its running load and asks again', async () => {
    core.setCell(0, 100, 0, 'moved');
    await store.ensureRegion(0, 0, 0, 63, 31);
    const held: (() => void)[] = [];
    beforeDispatch = (request) =>
      request.type === 'snapshot' && request.r0 === 64 ? new Promise<void>((r) => held.push(r)) : undefined;
    const running = store.ensureRegion(0, 64, 0, 127, 31);
    await settle();
    await store.apply({ type: 'insertRows', sheet: 0, at: 0, count: 1 });
    beforeDispatch = null;
    for (const release of held) release();
    expect(await running).toBe(false);
    await settle();
    expect(store.cache(0).cells.get(101)?.get(0)?.input).toBe('moved');
    expect(store.cache(0).cells.has(100)).toBe(false);
  });

  it('shows the sheet at the deleted active sheet position, or the last one', async () => {
    await store.apply({ type: 'addSheet', name: 'B' });
    await store.apply({ type: 'addSheet', name: 'C' });
    store.setActiveSheet(1);
    await store.apply({ type: 'deleteSheet', sheet: 1 });
    expect(store.getState().activeSheet).toBe(2);
    await store.apply({ type: 'deleteSheet', sheet: 2 });
    expect(store.getState().activeSheet).toBe(0);
  });

  it('passes over hidden sheets when the deleted active sheet is replaced', async () => {
    for (const name of ['B', 'C', 'D']) await store.apply({ type: 'addSheet', name });
    core.sheet(2)!.info.hidden = true;
    core.sheet(3)!.info.hidden = true;
    store.setInfo(core.info());
    store.setActiveSheet(1);
    await store.apply({ type: 'deleteSheet', sheet: 1 });
    expect(store.getState().activeSheet).toBe(0);
  });
});

describe('block loading', () => {
  it('asks again when the revision moved while a load was on its way, three times at most', async () => {
    beforeDispatch = (request) => {
      if (request.type === 'snapshot' && request.r0 === 64) store.applyEnvelope(envelope(store.getState().revision + 1));
    };
    expect(await store.ensureRegion(0, 64, 0, 64, 0)).toBe(false);
    expect(snapshotsOf(64)).toBe(3);
    expect(store.cache(0).loaded.has('1:0')).toBe(false);
    beforeDispatch = null;
    expect(await store.ensureRegion(0, 64, 0, 64, 0)).toBe(true);
    expect(snapshotsOf(64)).toBe(4);
  });

  it('shows a failed block\'s error once and never asks for it again by itself', async () => {
    core.fail = (request) => (request.type === 'snapshot' && request.r0 === 64 ? { code: 'internal', message: 'boom' } : null);
    expect(await store.ensureRegion(0, 64, 0, 64, 0)).toBe(false);
    expect(store.getState().toasts.map((t) => t.message)).toEqual(['internal: boom']);
    core.fail = null;
    clock.advance(60_000);
    await settle();
    expect(await store.ensureRegion(0, 64, 0, 64, 0)).toBe(true);
    expect(snapshotsOf(64)).toBe(1);
    expect(store.getState().toasts).toHaveLength(1);
  });

  it('drops unknown_sheet failures silently', async () => {
    expect(await store.ensureRegion(9, 0, 0, 0, 0)).toBe(false);
    expect(store.getState().toasts).toEqual([]);
  });

  it('shares one load between callers of the same block', async () => {
    const before = snapshotsOf(128);
    await Promise.all([store.ensureRegion(0, 128, 0, 130, 3), store.ensureRegion(0, 140, 5, 150, 9)]);
    expect(snapshotsOf(128) - before).toBe(1);
  });
});

describe('the sheet beyond the loaded blocks', () => {
  it('clamps whole columns to the used range the core reports, not to the loaded cells', async () => {
    core.setCell(0, 9, 0, 'x');
    core.setCell(0, 5000, 1, 'far');
    store.select({ anchor: { row: 0, col: 0 }, focus: { row: LAST_ROW, col: 4 } });
    expect(await store.selectionRange()).toEqual({ r0: 0, c0: 0, r1: 5000, c1: 1 });
    store.select({ anchor: { row: 0, col: 0 }, focus: { row: LAST_ROW, col: 3 } });
    expect(await store.selectionRange()).toEqual({ r0: 0, c0: 0, r1: LAST_ROW, c1: 3 });
    store.select({ anchor: { row: 0, col: 0 }, focus: { row: 1000, col: 2 } });
    expect(await store.selectionRange()).toEqual({ r0: 0, c0: 0, r1: 1000, c1: 2 });
  });

  it('reduces the last column while a used part is still too large', async () => {
    core.setCell(0, LAST_ROW, LAST_COL, 'corner');
    store.select({ anchor: { row: 0, col: 0 }, focus: { row: LAST_ROW, col: LAST_COL } });
    expect(await store.selectionRange()).toEqual({ r0: 0, c0: 0, r1: LAST_ROW, c1: 3 });
  });

  it('finds data edges in blocks it never loaded', async () => {
    core.setCell(0, 0, 0, 'top');
    core.setCell(0, 300, 0, 'far below');
    core.setCell(0, 301, 0, 'run');
    store.select({ anchor: { row: 0, col: 0 }, focus: { row: 0, col: 0 } });
    expect(await store.navigateKey({ key: 'ArrowDown', ctrl: true }, 10)).toBe(true);
    expect(store.getState().selection.anchor).toEqual({ row: 300, col: 0 });
    expect(await store.navigateKey({ key: 'ArrowDown', ctrl: true }, 10)).toBe(true);
    expect(store.getState().selection.anchor).toEqual({ row: 301, col: 0 });
    expect(await store.navigateKey({ key: 'ArrowDown', ctrl: true }, 10)).toBe(true);
    expect(store.getState().selection.anchor).toEqual({ row: LAST_ROW, col: 0 });
  });

  it('goes to the used corner with Ctrl+End although the corner was never loaded', async () => {
    core.setCell(0, 4000, 70, 'x');
    expect(await store.navigateKey({ key: 'End', ctrl: true }, 10)).toBe(true);
    expect(store.getState().selection.anchor).toEqual({ row: 4000, col: 70 });
  });
});

describe('refusals made before sending', () => {
  it('finds a spilled part in blocks the page never showed', async () => {
    core.setCell(0, 500, 0, '=SEQUENCE(3)');
    core.setCell(0, 501, 0, '2');
    core.sheet(0)!.cells.get('501:0')!.spilled = [500, 0];
    const range = { r0: 501, c0: 0, r1: 510, c1: 0 };
    expect(await store.refuseArrayChange(range)).toBe(true);
    expect(store.getState().toasts.map((t) => t.message)).toEqual(["You can't change part of an array."]);
    expect(await store.refuseArrayChange({ r0: 500, c0: 0, r1: 510, c1: 0 })).toBe(false);
    expect(await store.refuseArrayChange({ r0: 500, c0: 0, r1: 510, c1: 0 }, true)).toBe(true);
  });

  it('refuses when the core cannot tell rather than letting the edit through', async () => {
    core.fail = (request) => (request.type === 'rangeChecks' ? { code: 'internal', message: 'down' } : null);
    expect(await store.refuseArrayChange({ r0: 900, c0: 0, r1: 900, c1: 0 })).toBe(true);
    expect(await store.refuseMergeSplit({ r0: 900, c0: 0, r1: 900, c1: 0 })).toBe(true);
  });

  it('refuses a range that cuts a merge far from the loaded blocks, loading none of them', async () => {
    core.sheet(0)!.merges = [{ r0: 650_000, c0: 0, r1: 650_001, c1: 1 }];
    core.setCell(0, 700_000, 3, 'last');
    expect(await store.refuseMergeSplit({ r0: 650_000, c0: 1, r1: 660_000, c1: 3 })).toBe(true);
    expect(store.getState().toasts.map((t) => t.message)).toEqual(['Cannot change part of a merged cell.']);
    expect(await store.refuseMergeSplit({ r0: 0, c0: 0, r1: 700_000, c1: 3 })).toBe(false);
    expect(core.log.filter((r) => r.type === 'snapshot' && (r.r0 as number) > 0)).toEqual([]);
  });
});

describe('flows and messages', () => {
  it.each([{}, { head: true }])('opens CSV files of any case in the text import dialog, given %o', async (part) => {
    expect(await store.openBytes({ name: 'DATA.CSV', bytesBase64: 'YQ==', ...part })).toBe(true);
    expect(store.getState().dialog).toEqual({ kind: 'textImport', name: 'DATA.CSV', bytesBase64: 'YQ==', ...part });
    expect(core.log.some((r) => r.type === 'openXlsx')).toBe(false);
  });

  it('shows one toast for two equal errors and known codes by their text', () => {
    store.pushError(new Error('same'));
    store.pushError(new Error('same'));
    expect(store.getState().toasts).toHaveLength(1);
  });

  it('saves with the grid viewport as the scroll record and takes the saved name', async () => {
    const viewport = { sheet: 0, topRow: 3, leftCol: 1, paneRow: 3, paneCol: 1 };
    store.hooks.viewport = () => viewport;
    (store.client.backend as { saveFile?: unknown }).saveFile = async () => ({ name: 'Budget.xlsx', path: '/b/Budget.xlsx' });
    await store.apply({ type: 'setInput', sheet: 0, row: 0, col: 0, input: '1' });
    expect(await store.saveFile()).toBe(true);
    expect(core.log.find((r) => r.type === 'saveXlsx')).toEqual({ type: 'saveXlsx', activeSheet: 0, scroll: viewport });
    expect(core.log.find((r) => r.type === 'markSaved')).toEqual({ type: 'markSaved', name: 'Budget.xlsx' });
    expect(store.getState()).toMatchObject({ name: 'Budget.xlsx', dirty: false });
  });

  it('does nothing more when the save dialog is cancelled', async () => {
    (store.client.backend as { saveFile?: unknown }).saveFile = async () => false;
    await store.apply({ type: 'setInput', sheet: 0, row: 0, col: 0, input: '1' });
    expect(await store.saveFile()).toBe(false);
    expect(core.log.some((r) => r.type === 'markSaved')).toBe(false);
    expect(store.getState().dirty).toBe(true);
  });

  it('asks where a document never saved goes, and says so when the shell does not answer the save', async () => {
    const asked: unknown[] = [];
    const noAnswer = 'The program did not answer in time; the action may not have been completed.';
    (store.client.backend as { saveFile?: unknown }).saveFile = async (_name: string, _bytes: string, options: unknown) => {
      asked.push(options);
      throw new Error(noAnswer);
    };
    await store.apply({ type: 'setInput', sheet: 0, row: 0, col: 0, input: '1' });
    expect(await store.saveFile()).toBe(false);
    expect(asked).toEqual([{ saveAs: true }]);
    expect(core.log.some((r) => r.type === 'markSaved')).toBe(false);
    expect(store.getState()).toMatchObject({ dirty: true, name: null });
    expect(store.getState().toasts.map((toast) => toast.message)).toEqual([noAnswer]);
  });

  it('has the shell take the bytes itself, holding keys back meanwhile; a CSV file chosen leads to the CSV options', async () => {
    const viewport = { sheet: 0, topRow: 3, leftCol: 1, paneRow: 3, paneCol: 1 };
    store.hooks.viewport = () => viewport;
    const asked: unknown[][] = [];
    let answer: unknown = { name: 'Budget.xlsx', path: '/b/Budget.xlsx' };
    let heldWhileAsked: boolean | null = null;
    let busyWhileWritten: boolean | null = null;
    (store.client.backend as { saveFromCore?: unknown }).saveFromCore = async (request: unknown, { onWriting, ...options }: { onWriting?: () => void }) => {
      asked.push([request, options]);
      heldWhileAsked = store.held().keys;
      const before = store.busy();
      onWriting?.();
      busyWhileWritten = !before && store.busy();
      return answer;
    };
    await store.apply({ type: 'setInput', sheet: 0, row: 0, col: 0, input: '1' });
    expect(await store.saveFile()).toBe(true);
    expect(asked).toEqual([[{ type: 'saveXlsx', activeSheet: 0, scroll: viewport }, { saveAs: true }]]);
    expect(heldWhileAsked).toBe(true);
    expect(busyWhileWritten).toBe(true);
    expect(store.busy()).toBe(false);
    expect(store.held()).toEqual({ keys: false, typing: false, wait: false });
    expect(core.log.some((r) => r.type === 'saveXlsx')).toBe(false);
    expect(store.getState()).toMatchObject({ name: 'Budget.xlsx', dirty: false });

    answer = { name: 'small.csv', path: '/b/small.csv', csv: true };
    expect(await store.saveFile(undefined, true)).toBe(false);
    expect(store.getState().dialog).toEqual({ kind: 'saveCsv', name: 'small.csv' });
    expect(core.log.filter((r) => r.type === 'markSaved')).toHaveLength(1);
    answer = { name: 'small.csv', path: '/b/small.csv' };
    expect(await store.saveCsv({ separator: ',', bom: false, quoteAll: false }, 'small.csv')).toBe(true);
    expect(asked[2]).toEqual([{ type: 'saveCsv', sheet: 0, options: { separator: ',', bom: false, quoteAll: false } }, { saveAs: true, suggestedName: 'small.csv' }]);
    expect(store.getState().name).toBe('Budget.xlsx');
  });

  it('shows the wait cursor once a screen request runs past a moment, and holds typing back once it is a long command', async () => {
    const seen: unknown[] = [];
    store.watchHeld((held) => seen.push(held));
    // Each request waits at the core until released; the steps go on once it has got there.
    let release!: () => void;
    let reached!: Promise<void>;
    const holdNextDispatch = () => {
      let arrived!: () => void;
      reached = new Promise<void>((done) => (arrived = done));
      beforeDispatch = () => {
        arrived();
        return new Promise<void>((done) => (release = done));
      };
    };
    holdNextDispatch();
    const running = store.apply({ type: 'setInput', sheet: 0, row: 0, col: 0, input: '1' });
    await reached;
    clock.advance(BUSY_WAIT_MS - 1);
    expect(store.held()).toEqual({ keys: false, typing: false, wait: false });
    clock.advance(1);
    expect(store.held()).toEqual({ keys: false, typing: false, wait: true });
    clock.advance(BUSY_HOLD_MS - BUSY_WAIT_MS);
    expect(store.held()).toEqual({ keys: false, typing: true, wait: true });
    release();
    await running;
    clock.advance(0);
    expect(store.held()).toEqual({ keys: false, typing: false, wait: false });
    expect(seen).toEqual([
      { keys: false, typing: false, wait: false },
      { keys: false, typing: false, wait: true },
      { keys: false, typing: true, wait: true },
      { keys: false, typing: false, wait: false },
    ]);

    // A typed cell's slow commit keeps the keys: they belong to the next cells.
    holdNextDispatch();
    const typed = store.typedCommit(() => store.apply({ type: 'setInput', sheet: 0, row: 1, col: 0, input: '2' }));
    await reached;
    clock.advance(BUSY_HOLD_MS);
    expect(store.held()).toEqual({ keys: false, typing: false, wait: true });
    release();
    await typed;
  });

  it('names a file that is no workbook in the user\'s words, the reader\'s text after them, or leaves it to the window asked from', async () => {
    const bad = { name: 'cut.xlsx', bytesBase64: 'UEsDBA==' };
    core.fail = (request) => (request.type === 'openXlsx' ? { code: 'invalid_file', message: 'cannot read xlsx: zip error: no end of central directory' } : null);
    expect(await store.openBytes(bad)).toBe(false);
    const message = '"cut.xlsx" could not be opened: The file is damaged or is not an Excel workbook. (cannot read xlsx: zip error: no end of central directory)';
    expect(store.getState().toasts.map((toast) => toast.message)).toEqual([message]);
    const dropped: string[] = [];
    (store.client.backend as { windows?: unknown }).windows = { dropFailedWindow: async (text: string) => (dropped.push(text), true) };
    store.dismissToast(store.getState().toasts[0].id);
    expect(await store.openBytes(bad)).toBe(false);
    expect(dropped).toEqual([message]);
    expect(store.getState().toasts).toEqual([]);
  });

  it('titles the window by name and dirty state', async () => {
    expect(store.title()).toBe('Untitled \u2013 Velmora Norva');
    await store.apply({ type: 'setInput', sheet: 0, row: 0, col: 0, input: '1' });
    expect(store.title()).toBe('Untitled \u2022 \u2013 Velmora Norva');
  });
});
