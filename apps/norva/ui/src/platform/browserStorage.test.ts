import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { appWord, createBrowserStorage } from './browserStorage';

function storage() {
  let time = 1_000;
  const db = createBrowserStorage(new IDBFactory(), 'velmora-norva', () => time++);
  return db;
}

describe('browser storage', () => {
  it.each([
    ['Velmora Norva 3.14159.0', 'norva'],
    ['Velmora No-rva!', 'norva'],
    ['Velmora', 'app'],
  ])('names the database of %j with %j', (ping, word) => {
    expect(appWord(ping)).toBe(word);
  });

  it('reuses the blob of an unnamed document remembered again and drops the eleventh entry with its blob', async () => {
    const db = storage();
    const first = await db.rememberRecent('Book', '{"v":1}');
    const again = await db.rememberRecent('Book', '{"v":2}');
    expect(again).toHaveLength(1);
    expect(again[0].blobId).toBe(first[0].blobId);
    expect(await db.openRecent(again[0])).toEqual({ snapshot: '{"v":2}' });
    for (let i = 0; i < 10; i++) await db.rememberRecent(`Other ${i}`, '{}');
    const list = await db.listRecent();
    expect(list.map((e) => e.name)).not.toContain('Book');
    await expect(db.openRecent(again[0])).rejects.toThrow('"Book" is no longer stored in this browser');
  });

  it('refuses a recovery id with a space and writes nothing', async () => {
    const db = storage();
    await expect(db.putRecovery({ id: 'a b', name: null, savedAt: 1, revision: 1, json: '{}' })).rejects.toThrow('invalid document id "a b"');
    expect(await db.listRecovery()).toEqual([]);
  });

  it('lists recovery entries newest first and clears everything', async () => {
    const db = storage();
    await db.putRecovery({ id: 'a', name: 'A', savedAt: 5, revision: 1, json: '{}' });
    await db.putRecovery({ id: 'b', name: 'B', savedAt: 9, revision: 2, json: '{}' });
    expect((await db.listRecovery()).map((e) => e.id)).toEqual(['b', 'a']);
    expect(await db.getRecovery('a')).toMatchObject({ json: '{}' });
    await db.clearAll();
    expect(await db.listRecovery()).toEqual([]);
    expect(await db.listRecent()).toEqual([]);
  });
});
