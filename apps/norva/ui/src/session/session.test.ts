import { beforeEach, describe, expect, it } from 'vitest';
import { FakeCore } from '../../dev/fakeCore';
import { NativeCommandError, type Backend } from '../platform/backend';
import type { PageStorage, RecoveryEntry } from '../platform/storage';
import { CloseGuard } from './closeGuard';
import { DocumentSession, RECOVERY_MAX_AGE_MS } from './documentSession';

const DAY = 86_400_000;

function memoryStorage() {
  const entries = new Map<string, RecoveryEntry>();
  const storage: PageStorage = {
    kind: 'fs',
    listRecent: async () => [],
    rememberRecent: async () => [],
    openRecent: async () => null,
    listRecovery: async () => [...entries.values()].map(({ id, name, savedAt, revision }) => ({ id, name, savedAt, revision })),
    getRecovery: async (id) => entries.get(id) ?? null,
    putRecovery: async (entry) => void entries.set(entry.id, entry),
    removeRecovery: async (id) => void entries.delete(id),
    clearAll: async () => entries.clear(),
  };
  return { storage, entries };
}

function backendOver(core: FakeCore, storage: PageStorage, extra: Partial<Backend> = {}): Backend {
  return {
    kind: 'desktop',
    storage,
    capabilities: { print: true, saveAs: true, share: false, pdf: false },
    windows: null,
    launchDocuments: null,
    closeHooks: null,
    mobile: false,
    title: { set: async () => undefined },
    ping: async () => 'Velmora Norva 3.14159.0',
    dispatch: async (request) => core.dispatch(request),
    openFile: async () => null,
    saveFile: async () => false,
    share: async () => undefined,
    exportPdf: async () => null,
    sharePdf: async () => undefined,
    takeLaunchDocument: async () => null,
    setTitle: async () => undefined,
    print: async () => undefined,
    ...extra,
  };
}

let core: FakeCore;
let memory: ReturnType<typeof memoryStorage>;
let now: number;
let session: DocumentSession;

beforeEach(() => {
  core = new FakeCore();
  memory = memoryStorage();
  now = 10 * DAY;
  session = new DocumentSession(backendOver(core, memory.storage), { now: () => now, locks: null, win: undefined });
});

const edit = (input: string) =>
  session.backend.dispatch({ type: 'apply', command: { type: 'setInput', sheet: 0, row: 0, col: 0, input } });

describe('autosave', () => {
  it('stores one entry for unsaved work, nothing more without edits, and again after an edit', async () => {
    expect(await session.autosave()).toBe(false);
    await edit('1');
    expect(await session.autosave()).toBe(true);
    expect(await session.autosave()).toBe(false);
    expect([...memory.entries.values()].map((e) => e.revision)).toEqual([1]);
    await edit('2');
    expect(await session.autosave()).toBe(true);
    expect([...memory.entries.values()].map((e) => e.revision)).toEqual([2]);
  });

  it('removes the entry when the document is saved, but not for a reply that stays dirty', async () => {
    await edit('1');
    await session.autosave();
    session.observe({ type: 'markSaved' }, { ok: { type: 'documentState', dirty: true, revision: 1, name: null } });
    await session.idle();
    expect(memory.entries.size).toBe(1);
    await session.backend.dispatch({ type: 'markSaved', name: 'Book.xlsx' });
    await session.idle();
    expect(memory.entries.size).toBe(0);
  });

  it('drops the entry of discarded work and writes it no more until the next edit', async () => {
    await edit('1');
    await session.autosave();
    await session.discardOwn();
    expect(memory.entries.size).toBe(0);
    expect(await session.autosave()).toBe(false);
    expect(memory.entries.size).toBe(0);
    await edit('2');
    expect(await session.autosave()).toBe(true);
  });

  it('writes nothing while recovery copies are switched off, and drops the stored ones', async () => {
    await edit('1');
    await session.autosave();
    await session.setKeepAutosave(false);
    expect(memory.entries.size).toBe(0);
    await edit('2');
    expect(await session.autosave(true)).toBe(false);
    await session.setKeepAutosave(true);
  });
});

describe('recovery offers', () => {
  const stored = (id: string, ageDays: number): RecoveryEntry => ({
    id,
    name: `${id}.xlsx`,
    savedAt: now - ageDays * DAY,
    revision: 3,
    json: '{}',
  });

  it('offers entries up to 7 days old, deletes older ones and keeps its own out', async () => {
    memory.entries.set('old', stored('old', 8));
    memory.entries.set('recent', stored('recent', 6));
    memory.entries.set(session.docId, stored(session.docId, 0));
    await session.refresh();
    expect(session.getState().recoveries.map((e) => e.id)).toEqual(['recent']);
    expect(memory.entries.has('old')).toBe(false);
    expect(RECOVERY_MAX_AGE_MS).toBe(7 * DAY);
  });

  it('neither offers nor deletes the entry of a window still open', async () => {
    const locks = { query: async () => ({ held: [{ name: 'velmora-session-other' }] }), request: async () => undefined } as unknown as LockManager;
    session = new DocumentSession(backendOver(core, memory.storage), { now: () => now, locks, win: undefined });
    memory.entries.set('other', stored('other', 30));
    await session.refresh();
    expect(session.getState().recoveries).toEqual([]);
    expect(memory.entries.has('other')).toBe(true);
  });

  it('restores an entry: the document is dirty, stored again under this session, the old entry gone', async () => {
    memory.entries.set('earlier', stored('earlier', 1));
    await session.refresh();
    session.attach({
      restore: async (json, name) => {
        await session.backend.dispatch({ type: 'restoreRecovery', json, name });
        return true;
      },
      openFile: async () => true,
      onError: (error) => {
        throw error;
      },
      confirmReplace: async () => true,
      saveAs: async () => true,
    });
    expect(await session.restore('earlier')).toBe(true);
    await session.idle();
    expect([...memory.entries.keys()]).toEqual([session.docId]);
    expect(session.getState().recoveries).toEqual([]);
  });
});

describe('where the shell keeps the recovery entries', () => {
  // The shell's side: it takes the copy from the document and writes it, and loads a stored one.
  function shellKeeping() {
    const sent: string[] = [];
    const asked: { id: string; savedAt: number; unlessRevision: number | null }[] = [];
    const storage: PageStorage = {
      ...memory.storage,
      storeSnapshot: async (request) => {
        asked.push(request);
        const state = core.dispatch({ type: 'recoverySnapshot' }).ok as unknown as RecoveryEntry & { dirty: boolean };
        const written = state.dirty && state.revision !== request.unlessRevision;
        if (written) memory.entries.set(request.id, { id: request.id, name: state.name, savedAt: request.savedAt, revision: state.revision, json: state.json });
        return { written, revision: state.revision, dirty: state.dirty, name: state.name };
      },
    };
    const backend = backendOver(core, storage, {
      dispatch: async (request) => {
        sent.push(String(request.type));
        return core.dispatch(request);
      },
      restoreRecoveryEntry: async (id) => {
        const entry = memory.entries.get(id);
        return entry ? core.dispatch({ type: 'restoreRecovery', json: entry.json, name: entry.name }) : null;
      },
    });
    const shellSession = new DocumentSession(backend, { now: () => now, locks: null, win: undefined });
    const errors: string[] = [];
    shellSession.attach({
      restore: async () => {
        throw new Error('the copy must not pass through the page');
      },
      restoreEntry: async (id) => {
        const reply = await shellSession.backend.restoreRecoveryEntry!(id);
        return reply === null ? null : true;
      },
      openFile: async () => true,
      onError: (error) => void errors.push(error instanceof Error ? error.message : String(error)),
      confirmReplace: async () => true,
      saveAs: async () => true,
    });
    return { session: shellSession, sent, asked, errors };
  }

  it('has the shell store the copy, and asks again at the next revision only', async () => {
    const shell = shellKeeping();
    const type = (input: string) =>
      shell.session.backend.dispatch({ type: 'apply', command: { type: 'setInput', sheet: 0, row: 0, col: 0, input } });
    await type('1');
    expect(await shell.session.autosave()).toBe(true);
    expect(await shell.session.autosave()).toBe(false);
    await type('2');
    expect(await shell.session.autosave()).toBe(true);
    expect(memory.entries.get(shell.session.docId)).toMatchObject({ revision: 2, savedAt: now });
    expect(shell.session.getState().lastAutosave).toBe(now);
    expect(await shell.session.autosave(true)).toBe(true);
    // Saved behind the session's back: the shell finds the document clean, the stored copy goes.
    core.dispatch({ type: 'markSaved' });
    expect(await shell.session.autosave(true)).toBe(false);
    expect(shell.asked.map(({ unlessRevision }) => unlessRevision)).toEqual([null, 1, null, null]);
    expect(memory.entries.size).toBe(0);
    expect(shell.sent).not.toContain('recoverySnapshot');
  });

  it('has the shell restore an entry: stored again under this session, the old one gone', async () => {
    const shell = shellKeeping();
    memory.entries.set('earlier', { id: 'earlier', name: 'Earlier.xlsx', savedAt: now - DAY, revision: 3, json: '{}' });
    memory.entries.set('vanishing', { id: 'vanishing', name: null, savedAt: now - DAY, revision: 3, json: '{}' });
    await shell.session.refresh();
    expect(await shell.session.restore('earlier')).toBe(true);
    await shell.session.idle();
    expect([...memory.entries.keys()]).toEqual(['vanishing', shell.session.docId]);
    expect(memory.entries.get(shell.session.docId)?.name).toBe('Earlier.xlsx');
    expect(shell.session.getState().recoveries.map((entry) => entry.id)).toEqual(['vanishing']);
    memory.entries.delete('vanishing');
    expect(await shell.session.restore('vanishing')).toBe(false);
    expect(shell.errors).toEqual(['This recovered document is no longer available.']);
    expect(shell.session.getState().recoveries).toEqual([]);
    expect(shell.sent).not.toContain('recoverySnapshot');
    expect(shell.sent).not.toContain('restoreRecovery');
  });
});

describe('close guard', () => {
  function guardOver(dirty: { value: boolean }, save: () => Promise<boolean>, hooks: Backend['closeHooks'] = null, log: string[] = []) {
    return new CloseGuard(backendOver(core, memory.storage, { closeHooks: hooks }), {
      dirty: () => dirty.value,
      name: () => 'Book.xlsx',
      defaultName: 'Workbook.xlsx',
      save,
      discard: async () => void log.push('discard'),
    });
  }

  function loggedHooks() {
    const log: string[] = [];
    const hooks = {
      setGuard: async (on: boolean) => void log.push(`guard ${on}`),
      listen: () => () => undefined,
      close: async () => void log.push('close'),
      cancelled: async () => void log.push('cancelled'),
    };
    return { log, hooks };
  }

  it('lets a clean document go without a prompt', async () => {
    const guard = guardOver({ value: false }, async () => true);
    expect(await guard.ensureSaved()).toBe('proceed');
    expect(guard.getState()).toBeNull();
  });

  it.each([
    ['discard', false, 'proceed'],
    ['cancel', false, 'cancel'],
    ['save', true, 'proceed'],
    ['save', false, 'cancel'],
  ] as const)('answers %s (save succeeds: %s) with %s', async (answer, saves, result) => {
    const dirty = { value: true };
    const guard = guardOver(dirty, async () => {
      if (saves) dirty.value = false;
      return saves;
    });
    const check = guard.ensureSaved();
    await Promise.resolve();
    expect(guard.getState()).toEqual({ kind: 'save', name: 'Book.xlsx' });
    guard.choose(answer);
    expect(await check).toBe(result);
  });

  it('answers a second request during a running check with cancel', async () => {
    const guard = guardOver({ value: true }, async () => true);
    const first = guard.ensureSaved();
    expect(await guard.ensureSaved()).toBe('cancel');
    guard.choose('discard');
    expect(await first).toBe('proceed');
  });

  it('closes the window after the guard is lifted, or tells the shell the user kept it', async () => {
    const { log, hooks } = loggedHooks();
    const dirty = { value: true };
    const guard = guardOver(dirty, async () => false, hooks, log);
    const kept = guard.closeRequested();
    await Promise.resolve();
    guard.choose('save');
    await kept;
    expect(log).toEqual(['cancelled']);
    const closed = guard.closeRequested();
    await Promise.resolve();
    guard.choose('discard');
    await closed;
    // The discarded work's recovery copy goes before the window does.
    expect(log).toEqual(['cancelled', 'discard', 'guard false', 'close']);
  });

  it('leaves a second close request during the prompt to the open prompt', async () => {
    const { log, hooks } = loggedHooks();
    const guard = guardOver({ value: true }, async () => false, hooks);
    const first = guard.closeRequested();
    await Promise.resolve();
    await guard.closeRequested();
    expect(log).toEqual([]);
    expect(guard.getState()).toEqual({ kind: 'save', name: 'Book.xlsx' });
    guard.choose('discard');
    await first;
    expect(log).toEqual(['guard false', 'close']);
  });

  it('sends the guard state only when it changes', () => {
    const sent: boolean[] = [];
    const dirty = { value: false };
    const guard = guardOver(dirty, async () => true, {
      setGuard: async (on) => void sent.push(on),
      listen: () => () => undefined,
      close: async () => undefined,
      cancelled: async () => undefined,
    });
    guard.watchWindow();
    guard.syncDirty();
    dirty.value = true;
    guard.syncDirty();
    guard.syncDirty();
    expect(sent).toEqual([false, true]);
  });
});

describe('a recent file the shell cannot open', () => {
  it.each([
    ['i/o error: Input/output error', '"Prices.xlsx" could not be opened: The file could not be read from the disk. (i/o error: Input/output error)'],
    ['not a recent file: /w/Prices.xlsx', 'not a recent file: /w/Prices.xlsx'],
  ])('%s is told as %s', async (shellText, shown) => {
    const storage: PageStorage = {
      ...memoryStorage().storage,
      openRecent: async () => {
        throw new NativeCommandError('recent_open', shellText);
      },
    };
    const recentSession = new DocumentSession(backendOver(core, storage), { now: () => now, locks: null, win: undefined });
    const errors: string[] = [];
    recentSession.attach({
      restore: async () => true,
      openFile: async () => true,
      onError: (error) => void errors.push(error instanceof Error ? error.message : String(error)),
      confirmReplace: async () => true,
      saveAs: async () => true,
    });
    expect(await recentSession.openRecent({ name: 'Prices.xlsx', path: '/w/Prices.xlsx', blobId: null, openedAt: now })).toBe(false);
    expect(errors).toEqual([shown]);
  });
});
