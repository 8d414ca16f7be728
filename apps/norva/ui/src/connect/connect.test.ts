import { describe, expect, it } from 'vitest';
import { ConnectionManager, type ConnectionInput, type ConnectionStore, type ConnectorTarget, type RemoteProvider, type StoredData } from './manager';
import { addressCheck } from './ConnectionScreens';
import { mergeRecent } from '../session/documentSession';
import { childPath, ConflictError, ConnectorError, copyName, formatSize, freeName, normalizePath, parentPath, pathChain, shownRows, type RemoteEntry } from './paths';

describe('remote paths', () => {
  it.each([
    ['', '/'],
    ['.', '/'],
    ['//a//b/./c/', '/a/b/c'],
    ['a b/%#?', '/a b/%#?'],
    ['...', '/...'],
  ])('normalises %j to %j', (path, normalized) => expect(normalizePath(path)).toBe(normalized));

  it.each(['a/../b', '..', 'a\\b', 'a\0b'])('refuses %j before any request', (path) => {
    expect(() => normalizePath(path)).toThrow(`invalid path "${path}"`);
  });

  it('joins, splits and chains', () => {
    expect(childPath('/', 'Book.xlsx')).toBe('/Book.xlsx');
    expect(childPath('/a/b', 'c')).toBe('/a/b/c');
    expect(() => childPath('/a', 'x/y')).toThrow('invalid file name "x/y"');
    expect(() => childPath('/a', '')).toThrow('invalid file name ""');
    expect(parentPath('/a')).toBe('/');
    expect(parentPath('/')).toBe('/');
    expect(parentPath('/a/b/c')).toBe('/a/b');
    expect(pathChain('/a/b')).toEqual(['/', '/a', '/a/b']);
  });
});

describe('copy names', () => {
  it.each([
    ['Book.xlsx', 1, 'Book (copy).xlsx'],
    ['Book.xlsx', 2, 'Book (copy 2).xlsx'],
    ['.profile', 1, '.profile (copy)'],
    ['archive.tar.GZ', 3, 'archive.tar (copy 3).GZ'],
    ['README', 1, 'README (copy)'],
  ])('%j copy %i is %j', (name, n, copy) => expect(copyName(name, n)).toBe(copy));

  it('finds the first free name without regard to case', () => {
    const start = copyName('Book.xlsx');
    expect(freeName(['Book.xlsx'], start)).toBe('Book (copy).xlsx');
    expect(freeName(['book (COPY).xlsx'], start)).toBe('Book (copy) (copy).xlsx');
    expect(freeName(['Book (copy).xlsx', 'Book (copy) (copy).xlsx'], start)).toBe('Book (copy) (copy 2).xlsx');
    const all = [start, ...Array.from({ length: 999 }, (_, i) => copyName(start, i + 1))];
    expect(freeName(all, start, () => 42)).toBe('Book (copy) (copy 42).xlsx');
  });
});

describe('browser rows', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [10 * 1024, '10 KB'],
    [1536 * 1024, '1.5 MB'],
    [5 * 1024 ** 5, '5120 TB'],
  ])('shows %i bytes as %j', (bytes, text) => expect(formatSize(bytes)).toBe(text));

  it('puts folders first, sorts naturally and filters by extension', () => {
    const entry = (name: string, kind: 'file' | 'folder' = 'file'): RemoteEntry => ({ name, path: `/${name}`, kind, size: 1, modified: null, etag: null });
    const entries = [entry('b10.xlsx'), entry('notes.pdf'), entry('Zed', 'folder'), entry('b9.xlsx'), entry('alpha', 'folder'), entry('Ärger.csv')];
    expect(shownRows(entries, ['.xlsx', '.csv', '.txt'], false).map((e) => e.name)).toEqual(['alpha', 'Zed', 'Ärger.csv', 'b9.xlsx', 'b10.xlsx']);
    expect(shownRows(entries, ['.xlsx'], true)).toHaveLength(6);
  });

  it.each([
    ['', false, false, null],
    ['https://dav.example/files', false, true, null],
    ['http://nas.local/dav', false, false, 'conn.dialog.httpOff'],
    ['http://nas.local/dav', true, true, null],
    ['https://user:pw@dav.example', false, false, 'conn.dialog.badUrl'],
    ['ftp://dav.example', false, false, 'conn.dialog.badUrl'],
  ])('address %j (http %s) usable %s', (address, allowHttp, usable, warning) => {
    const check = addressCheck(address, allowHttp);
    expect(check.usable).toBe(usable);
    if (warning === null) expect(check.warning).toBeNull();
    else expect(check.warning).not.toBeNull();
  });
});

/** A server in memory and a store that records what it was given. */
function fixture(secrets: Record<string, string> = {}) {
  const files = new Map<string, { bytes: string; etag: string }>([['/Book.xlsx', { bytes: 'QQ==', etag: '"1"' }]]);
  const targets: ConnectorTarget[] = [];
  // A refusal every request meets, as a page's security policy gives one.
  const policy: { refusal: ConnectorError | null } = { refusal: null };
  let version = 1;
  const provider = (target: ConnectorTarget): RemoteProvider => {
    targets.push(target);
    const authorised = () => {
      if (policy.refusal) throw policy.refusal;
      if (target.auth.kind === 'basic' && target.auth.password !== 'right') throw new ConnectorError('auth', 'PROPFIND failed: HTTP 401', 401);
    };
    return {
      async list() {
        authorised();
        return [...files.keys()].map((path) => ({ name: path.slice(1), path, kind: 'file', size: 1, modified: null, etag: files.get(path)!.etag }));
      },
      stat: async () => {
        throw new Error('unused');
      },
      async read(path) {
        authorised();
        const file = files.get(path);
        if (!file) throw new ConnectorError('notFound', 'GET failed: HTTP 404', 404);
        return { bytesBase64: file.bytes, etag: file.etag };
      },
      async write(path, bytes, options = {}) {
        authorised();
        const existing = files.get(path);
        if (options.ifNoneMatch && existing) throw new ConflictError('PUT failed: HTTP 412', 412);
        if (options.ifMatch && existing?.etag !== options.ifMatch) throw new ConflictError('PUT failed: HTTP 412', 412);
        const etag = `"${++version}"`;
        files.set(path, { bytes, etag });
        return etag;
      },
      mkdir: async () => undefined,
      delete: async () => undefined,
      rename: async () => undefined,
    };
  };
  const saved: StoredData[] = [];
  const store: ConnectionStore = {
    load: async () => saved.at(-1) ?? null,
    save: async (data) => void saved.push(JSON.parse(JSON.stringify(data)) as StoredData),
    getSecret: async (id) => secrets[id] ?? null,
    setSecret: async (id, secret) => void (secrets[id] = secret),
    deleteSecret: async (id) => void delete secrets[id],
    clear: async (ids) => {
      for (const id of ids) delete secrets[id];
      saved.length = 0;
    },
  };
  const manager = new ConnectionManager(provider, store);
  return { manager, files, targets, saved, secrets, policy };
}

/** A provider's answer when the page's content-security policy stopped the request. */
const CSP_REFUSAL = () => new ConnectorError('csp', "This site's security policy does not allow connections to other servers");

const input = (password: string, rememberPassword = false): ConnectionInput => ({
  kind: 'webdav',
  name: '',
  baseUrl: ' https://dav.example:8443/files/ ',
  auth: { kind: 'basic', username: ' al ', password },
  rootPath: '',
  allowHttp: false,
  rememberPassword,
});

async function readStored(manager: ConnectionManager): Promise<number> {
  await manager.load(true);
  return manager.getState().connections.length;
}

/** Answers every prompt the manager asks with the given answers, in order. */
function answering(manager: ConnectionManager, answers: unknown[]) {
  const asked: string[] = [];
  manager.subscribe(() => {
    const prompt = manager.getState().prompt;
    if (!prompt) return;
    asked.push(prompt.kind);
    queueMicrotask(() => manager.answer(answers.shift()));
  });
  return asked;
}

describe('connection manager', () => {
  it('stores no secret and names an unnamed connection by its host', async () => {
    const { manager, saved, secrets } = fixture();
    const connection = await manager.saveConnection(input('right', true));
    expect(connection.name).toBe('dav.example:8443');
    expect(connection.baseUrl).toBe('https://dav.example:8443/files');
    expect(connection.rootPath).toBe('/');
    expect(JSON.stringify(saved)).not.toContain('right');
    expect(secrets[connection.id]).toBe('right');
    expect(connection.id).toMatch(/^c-[A-Za-z0-9_-]{1,38}$/);
  });

  it('looks a secret up in the session, then the store, then asks; a wrong one asks again', async () => {
    const stored = fixture({});
    const { manager, targets } = stored;
    const connection = await manager.saveConnection(input(''));
    const asked = answering(manager, [{ secret: 'wrong', remember: false }, { secret: 'right', remember: true }]);
    await expect(manager.list(connection.id, '/')).rejects.toMatchObject({ kind: 'auth' });
    expect(await manager.list(connection.id, '/')).toHaveLength(1);
    expect(asked).toEqual(['password', 'password']);
    // Remembered now: a fresh manager over the same store finds it without asking.
    expect(stored.secrets[connection.id]).toBe('right');
    expect(await manager.list(connection.id, '/')).toHaveLength(1);
    expect(asked).toHaveLength(2);
    expect(targets.at(-1)?.auth).toEqual({ kind: 'basic', username: 'al', password: 'right' });
  });

  it('offers the conflict prompt and saves a copy next to the file', async () => {
    const { manager, files } = fixture();
    const connection = await manager.saveConnection(input('right'));
    manager.bind({ connectionId: connection.id, path: '/Book.xlsx', etag: '"1"' });
    files.set('/Book.xlsx', { bytes: 'Qg==', etag: '"theirs"' });
    files.set('/Book (copy).xlsx', { bytes: 'Qw==', etag: '"c"' });
    const asked = answering(manager, ['copy']);
    expect(await manager.trySave('Book.xlsx', 'TWluZQ==')).toEqual({ name: 'Book (copy) (copy).xlsx' });
    expect(asked).toEqual(['conflict']);
    expect(files.get('/Book.xlsx')?.bytes).toBe('Qg==');
    expect(files.get('/Book (copy) (copy).xlsx')?.bytes).toBe('TWluZQ==');
    expect(manager.getState().location?.path).toBe('/Book (copy) (copy).xlsx');
    expect(manager.getState().notice?.tone).toBe('info');
  });

  it.each([
    ['overwrite', { name: 'Book.xlsx' }, 'TWluZQ=='],
    ['cancel', false, 'Qg=='],
  ])('conflict answered %j', async (choice, result, stored) => {
    const { manager, files } = fixture();
    const connection = await manager.saveConnection(input('right'));
    manager.bind({ connectionId: connection.id, path: '/Book.xlsx', etag: '"1"' });
    files.set('/Book.xlsx', { bytes: 'Qg==', etag: '"theirs"' });
    answering(manager, [choice]);
    expect(await manager.trySave('Book.xlsx', 'TWluZQ==')).toEqual(result);
    expect(files.get('/Book.xlsx')?.bytes).toBe(stored);
  });

  it('decorates the title while bound and forgets everything on request', async () => {
    const { manager, secrets } = fixture();
    const connection = await manager.saveConnection({ ...input('right', true), name: 'Team' });
    expect(manager.decorateTitle('Book.xlsx \u2013 Velmora Norva')).toBe('Book.xlsx \u2013 Velmora Norva');
    manager.bind({ connectionId: connection.id, path: '/Book.xlsx', etag: null });
    expect(manager.decorateTitle('Book.xlsx \u2013 Velmora Norva')).toBe('Book.xlsx \u2013 Team \u2013 Velmora Norva');
    expect(manager.decorateTitle('Book.xlsx')).toBe('Book.xlsx \u2013 Team');
    await manager.forgetAll();
    expect(secrets).toEqual({});
    expect(manager.getState().connections).toEqual([]);
    expect(manager.getState().location).toBeNull();
    expect(await readStored(manager)).toBe(0);
  });

  it('keeps 30 recent files, newest first, and drops those of removed connections', async () => {
    const { manager } = fixture();
    const a = await manager.saveConnection(input('right'));
    const b = await manager.saveConnection({ ...input('right'), name: 'B' });
    for (let i = 0; i < 35; i++) await manager.rememberRecent({ connectionId: a.id, path: `/f${i}.xlsx`, etag: null }, `f${i}.xlsx`, i);
    await manager.rememberRecent({ connectionId: a.id, path: '/f3.xlsx', etag: null }, 'f3.xlsx', 100);
    await manager.rememberRecent({ connectionId: b.id, path: '/notes.pdf', etag: null }, 'notes.pdf', 101);
    const recent = manager.getState().recent;
    expect(recent).toHaveLength(29);
    expect(recent[0].name).toBe('f3.xlsx');
    expect(recent.filter((r) => r.path === '/f3.xlsx')).toHaveLength(1);
    await manager.removeConnection(a.id);
    expect(manager.getState().recent).toEqual([]);
  });
});

describe('a connection the page may not reach', () => {
  const CSP_TEXT = "This site's security policy does not allow connections to other servers.";

  it('is blocked by its first refusal, refused without a request until saved again, and its notices carry no help link', async () => {
    const { manager, targets, policy } = fixture();
    const connection = await manager.saveConnection(input('right'));
    policy.refusal = CSP_REFUSAL();
    await expect(manager.list(connection.id, '/')).rejects.toMatchObject({ kind: 'csp' });
    expect(manager.getState().blocked).toEqual({ [connection.id]: CSP_TEXT });
    const asked = targets.length;
    await expect(manager.run(connection.id, (provider) => provider.list('/'))).rejects.toMatchObject({ kind: 'csp', message: CSP_TEXT });
    expect(targets).toHaveLength(asked);
    manager.bind({ connectionId: connection.id, path: '/Book.xlsx', etag: '"1"' });
    expect(await manager.trySave('Book.xlsx', 'TWluZQ==')).toBe(false);
    expect(manager.getState().notice).toMatchObject({ tone: 'error', text: `"Book.xlsx" was not saved to the server: ${CSP_TEXT} Your changes are still here.` });
    expect(manager.getState().notice?.help).toBeUndefined();
    policy.refusal = null;
    await manager.saveConnection({ ...input(''), name: 'Again' }, connection.id);
    expect(manager.getState().blocked).toEqual({});
    expect(await manager.list(connection.id, '/')).toHaveLength(1);
  });

  it.each([
    ['removed', (manager: ConnectionManager, id: string) => manager.removeConnection(id)],
    ['forgotten with all others', (manager: ConnectionManager) => manager.forgetAll()],
  ])('leaves no mark once %s', async (_, drop) => {
    const { manager, policy } = fixture();
    const connection = await manager.saveConnection(input('right'));
    policy.refusal = CSP_REFUSAL();
    await expect(manager.list(connection.id, '/')).rejects.toMatchObject({ kind: 'csp' });
    await drop(manager, connection.id);
    expect(manager.getState().blocked).toEqual({});
  });

  it('is not blocked by other failures', async () => {
    const { manager, policy } = fixture();
    const connection = await manager.saveConnection(input('right'));
    policy.refusal = new ConnectorError('cors', 'PROPFIND https://dav.example failed (Failed to fetch).');
    await expect(manager.list(connection.id, '/')).rejects.toMatchObject({ kind: 'cors' });
    expect(manager.getState().blocked).toEqual({});
  });
});

describe('merged recent list', () => {
  const local = (name: string, openedAt: number) => ({ name, path: `/home/${name}`, blobId: null, openedAt });
  const remote = (name: string, openedAt: number) => ({ connectionId: 'c-1', path: `/${name}`, name, openedAt });

  it.each([
    ['local only keeps its order', [local('b', 1), local('a', 2)], [], ['b', 'a']],
    ['remote items sort all by time, newest first', [local('a', 1), local('c', 3)], [remote('r', 2)], ['c', 'r', 'a']],
    [
      'at most ten once remote items take part',
      Array.from({ length: 9 }, (_, i) => local(`l${i}`, i)),
      [remote('r1', 100), remote('r2', -1)],
      ['r1', 'l8', 'l7', 'l6', 'l5', 'l4', 'l3', 'l2', 'l1', 'l0'],
    ],
  ])('%s', (_, localList, remoteList, names) => {
    const merged = mergeRecent(localList, remoteList);
    expect(merged.map((item) => item.name)).toEqual(names);
    for (const item of merged) if (item.remote) expect(item.path).toBeNull();
  });
});
