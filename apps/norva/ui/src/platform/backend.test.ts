import { afterEach, describe, expect, it, vi } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';
import {
  createBackend,
  createDesktopBackend,
  macTitle,
  MODULE_BACKEND_MISSING,
  NATIVE_CALL_BOUND_MS,
  NativeCommandError,
  pdfNameFromTitle,
} from './backend';
import type { PageInterface } from './pageInterface';
import { setLanguage } from '../i18n/i18n';
import { mergeRecent, checkRecoveryId, type RecentEntry } from './storage';

function fakeShell(answers: Record<string, unknown> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const listens: [string, { target?: string } | undefined][] = [];
  const shell: PageInterface = {
    async invoke(name, args) {
      calls.push([name, args]);
      const answer = answers[name];
      if (answer instanceof Error) throw answer;
      return typeof answer === 'function' ? answer(args) : (answer ?? null);
    },
    async listen(event, _handler, options) {
      listens.push([event, options]);
      return () => undefined;
    },
    label: () => 'doc-3',
    async setTitle() {},
    async close() {},
  };
  return { shell, calls, listens };
}

const fakeWindow = (globals: Record<string, unknown> = {}) => ({ print() {}, ...globals }) as unknown as Window;

describe('desktop backend', () => {
  it('sends requests as JSON text through dispatch and parses the reply', async () => {
    const { shell, calls } = fakeShell({ dispatch: () => '{"ok":{"type":"info","info":{}}}' });
    const backend = createDesktopBackend(shell, fakeWindow());
    expect(await backend.dispatch({ type: 'info' })).toEqual({ ok: { type: 'info', info: {} } });
    expect(calls).toEqual([['dispatch', { request: '{"type":"info"}' }]]);
  });

  it('has print and save as only, and refuses PDF export without calling the shell', async () => {
    const { shell, calls } = fakeShell();
    const backend = createDesktopBackend(shell, fakeWindow());
    expect(backend.capabilities).toEqual({ print: true, saveAs: true, share: false, pdf: false });
    await expect(backend.exportPdf('a.pdf', { widthMm: 210, heightMm: 297, landscape: false })).rejects.toMatchObject({
      code: 'unsupported',
      message: 'pdf is not supported on this platform',
    });
    await expect(backend.share('a.xlsx', '')).rejects.toMatchObject({ feature: 'share' });
    expect(calls).toEqual([]);
  });

  it('answers false for a cancelled save and the name and path of a saved one', async () => {
    let reply: unknown = null;
    const { shell, calls } = fakeShell({ save_file: () => reply });
    const backend = createDesktopBackend(shell, fakeWindow());
    expect(await backend.saveFile('Book.xlsx', 'AA==', { saveAs: true })).toBe(false);
    reply = { name: 'Book.xlsx', path: '/tmp/Book.xlsx' };
    expect(await backend.saveFile('Book.xlsx', 'AA==')).toEqual({ name: 'Book.xlsx', path: '/tmp/Book.xlsx' });
    expect(calls[0][1]).toEqual({
      suggestedName: 'Book.xlsx',
      bytesBase64: 'AA==',
      saveAs: true,
      dialog: { title: 'Save As', filterName: 'Excel workbook' },
    });
    expect(calls[1][1].saveAs).toBe(false);
  });

  it('has the shell ask first and take the bytes from the core: the request goes as text, a cancel is false', async () => {
    let reply: unknown = null;
    const { shell, calls } = fakeShell({ save_workbook: () => reply });
    const backend = createDesktopBackend(shell, fakeWindow());
    expect(await backend.saveFromCore!({ type: 'saveXlsx', activeSheet: 0 }, { saveAs: true })).toBe(false);
    reply = { name: 'small.csv', path: '/tmp/small.csv', csv: true };
    expect(await backend.saveFromCore!({ type: 'saveCsv', sheet: 0 }, { saveAs: true, suggestedName: 'small.csv' })).toEqual(reply);
    expect(calls.map(([, args]) => args)).toEqual([
      { request: '{"type":"saveXlsx","activeSheet":0}', saveAs: true, dialog: { title: 'Save As', filterName: 'Excel workbook' } },
      { request: '{"type":"saveCsv","sheet":0}', saveAs: true, suggestedName: 'small.csv', dialog: { title: 'Save As', filterName: 'Excel workbook' } },
    ]);
  });

  it('falls back to the browser print when the native print fails', async () => {
    let printed = 0;
    const { shell } = fakeShell({ print_webview: new Error('no printer') });
    const backend = createDesktopBackend(shell, fakeWindow({ print: () => printed++ }));
    await backend.print();
    expect(printed).toBe(1);
  });

  it('listens for launch documents addressed to its own window', () => {
    const { shell, listens } = fakeShell();
    createDesktopBackend(shell, fakeWindow()).launchDocuments!.subscribe(() => undefined);
    expect(listens).toEqual([['velmora://open-document', { target: 'doc-3' }]]);
  });

  it('sends the native menu texts on macOS at start and again after every language change, and never elsewhere', async () => {
    const sent = (calls: [string, Record<string, unknown>][]) =>
      calls.filter(([name]) => name === 'menu_texts').map(([, args]) => args.texts as Record<string, string>);
    const other = fakeShell();
    createDesktopBackend(other.shell, fakeWindow());
    vi.stubGlobal('navigator', { platform: 'MacIntel' });
    try {
      const { shell, calls } = fakeShell({ menu_texts: new Error('no menu bar') });
      createDesktopBackend(shell, fakeWindow());
      expect(sent(calls)).toHaveLength(1);
      expect(Object.keys(sent(calls)[0])).toHaveLength(22);
      expect(sent(calls)[0]).toMatchObject({ about: 'About {app}', file: 'File', selectAll: 'Select all', bringAllToFront: 'Bring All to Front' });
      await setLanguage('de', false);
      expect(sent(calls).map((texts) => texts.file)).toEqual(['File', 'Datei']);
      await setLanguage('en', false);
      expect(sent(calls).map((texts) => texts.selectAll)).toEqual(['Select all', 'Alles auswählen', 'Select all']);
      expect(sent(other.calls)).toEqual([]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('without the shell interface fails as the desktop build has no core module', async () => {
    await expect(createBackend(undefined, fakeWindow())).rejects.toThrow(MODULE_BACKEND_MISSING);
  });
});

describe('native calls the shell never answers', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const never = () => new Promise<never>(() => undefined);
  const NO_ANSWER = 'The program did not answer in time; the action may not have been completed.';

  // Each call, whether it may wait past the bound, and the bound it is given.
  const cases: { call: string; run: (backend: ReturnType<typeof createDesktopBackend>) => Promise<unknown>; bound: number | null }[] = [
    { call: 'save_file', run: (b) => b.saveFile('Book.xlsx', 'AA=='), bound: NATIVE_CALL_BOUND_MS },
    { call: 'recovery_put', run: (b) => b.storage!.putRecovery({ id: 'r1' } as never), bound: NATIVE_CALL_BOUND_MS },
    // A dialog waits on the user and the core's answer is the document's state: neither is cut off.
    { call: 'save_file', run: (b) => b.saveFile('Book.xlsx', 'AA==', { saveAs: true }), bound: null },
    { call: 'open_file_dialog', run: (b) => b.openFile(), bound: null },
    // A save the shell takes from the core asks first, then waits in the document's lane.
    { call: 'save_workbook', run: (b) => b.saveFromCore!({ type: 'saveXlsx' }, { saveAs: false }), bound: null },
    { call: 'dispatch', run: (b) => b.dispatch({ type: 'info' } as never), bound: null },
    // The recovery copy the shell takes waits in the document's lane behind the requests before it.
    { call: 'recovery_store', run: (b) => b.storage!.storeSnapshot!({ id: 'r1', savedAt: 1, unlessRevision: null }), bound: null },
    { call: 'recovery_restore', run: (b) => b.restoreRecoveryEntry!('r1'), bound: null },
    // A copy's text and a paste's clipboard are taken in the document's lane too.
    { call: 'copy_range', run: (b) => b.copyRangeToClipboard!({ sheet: 0, r0: 0, c0: 0, r1: 9, c1: 0 }), bound: null },
    { call: 'clipboard_read', run: (b) => b.readClipboard!(null), bound: null },
  ];

  it('copies and reads the clipboard through the shell, giving a refusal with a code as its record and the shell\'s own failure as a failure', async () => {
    let failure: unknown = null;
    const { shell, calls } = fakeShell({
      copy_range: () => {
        if (failure) throw failure;
        return { copy: 4, bytes: 12 };
      },
      clipboard_read: (args: { copy: number | null }) => {
        if (args.copy === null) throw { code: 'clipboard_too_long', message: 'too long' };
        return { own: true };
      },
    });
    const backend = createDesktopBackend(shell, fakeWindow());
    const range = { sheet: 1, r0: 0, c0: 2, r1: 1_048_575, c1: 2 };
    expect(await backend.copyRangeToClipboard!(range)).toEqual({ copy: 4, bytes: 12 });
    failure = { code: 'range_too_large', message: 'range has more than 33554432 cells' };
    expect(await backend.copyRangeToClipboard!(range)).toEqual({ err: failure });
    failure = 'window not found';
    await expect(backend.copyRangeToClipboard!(range)).rejects.toMatchObject({ command: 'copy_range', message: 'window not found' });
    expect(await backend.readClipboard!(4)).toEqual({ own: true });
    expect(await backend.readClipboard!(null)).toEqual({ err: { code: 'clipboard_too_long', message: 'too long' } });
    expect(calls).toEqual([...Array(3).fill(['copy_range', range]), ['clipboard_read', { copy: 4 }], ['clipboard_read', { copy: null }]]);
  });

  it.each(cases)('$call fails after its bound ($bound ms), or waits when it has none', async ({ call, run, bound }) => {
    vi.useFakeTimers();
    const { shell, calls } = fakeShell({ [call]: never });
    const backend = createDesktopBackend(shell, fakeWindow());
    let settled: unknown = 'pending';
    run(backend).then(
      (value) => (settled = value),
      (error) => (settled = error),
    );
    await vi.advanceTimersByTimeAsync(NATIVE_CALL_BOUND_MS - 1);
    expect(settled).toBe('pending');
    await vi.advanceTimersByTimeAsync((bound ?? NATIVE_CALL_BOUND_MS * 100) - NATIVE_CALL_BOUND_MS + 1);
    if (bound === null) {
      expect(settled).toBe('pending');
    } else {
      expect(settled).toBeInstanceOf(NativeCommandError);
      expect(settled).toMatchObject({ command: call, message: NO_ANSWER });
    }
    expect(calls.map(([name]) => name)).toContain(call);
  });

  it('keeps an answer that comes in time, and leaves no timer behind', async () => {
    vi.useFakeTimers();
    const { shell } = fakeShell({ save_file: () => ({ name: 'Book.xlsx' }) });
    const backend = createDesktopBackend(shell, fakeWindow());
    expect(await backend.saveFile('Book.xlsx', 'AA==')).toEqual({ name: 'Book.xlsx' });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('titles', () => {
  it.each([
    ['Book.xlsx \u2022 \u2013 Velmora Norva', 'Book.xlsx — Edited'],
    ['Book.xlsx \u2013 Velmora Norva', 'Book.xlsx'],
    ['Plain title', 'Plain title'],
  ])('macOS shows %s as %s', (title, shown) => {
    expect(macTitle(title)).toBe(shown);
  });

  it.each([
    ['Budget.xlsx \u2022 \u2013 Velmora Norva', 'Budget.pdf'],
    ['Report - Velmora Norva', 'Report.pdf'],
    ['\u2022 \u2013 Velmora Norva', 'Untitled.pdf'],
    ['notes.backup.txt', 'notes.backup.pdf'],
  ])('prints %s as %s', (title, name) => {
    expect(pdfNameFromTitle(title)).toBe(name);
  });
});

describe('base64', () => {
  it('round-trips 100,000 bytes across slice boundaries', () => {
    const bytes = new Uint8Array(100_000);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + 7) & 0xff;
    const text = bytesToBase64(bytes);
    expect(text.length).toBe(Math.ceil(100_000 / 3) * 4);
    expect(text.startsWith(btoa(String.fromCharCode(...bytes.subarray(0, 300))))).toBe(true);
    expect(base64ToBytes(text)).toEqual(bytes);
  });
});

describe('recent list', () => {
  const entry = (name: string, path: string | null, blobId: string | null = null, openedAt = 0): RecentEntry => ({
    name,
    path,
    blobId,
    openedAt,
  });

  it('moves a reopened file to the front and keeps ten entries', () => {
    let list: RecentEntry[] = [];
    for (let i = 0; i < 10; i++) list = mergeRecent(list, entry(`f${i}`, `/f${i}`, `b${i}`)).list;
    const again = mergeRecent(list, entry('f3', '/f3', null, 99));
    expect(again.list.map((e) => e.name).slice(0, 2)).toEqual(['f3', 'f9']);
    expect(again.list).toHaveLength(10);
    const eleventh = mergeRecent(list, entry('new', '/new'));
    expect(eleventh.list).toHaveLength(10);
    expect(eleventh.removed.map((e) => e.name)).toEqual(['f0']);
  });

  it('does not give away a blob that the new entry keeps', () => {
    const merged = mergeRecent([entry('Book', null, 'r-1')], entry('Book', null, 'r-1', 5));
    expect(merged.removed).toEqual([entry('Book', null, null)]);
  });

  it.each([
    ['abc-DEF_123', true],
    ['with space', false],
    ['', false],
    ['x'.repeat(65), false],
  ])('recovery id %j valid: %s', (id, valid) => {
    if (valid) expect(() => checkRecoveryId(id)).not.toThrow();
    else expect(() => checkRecoveryId(id)).toThrow(`invalid document id "${id}"`);
  });
});
