import { describe, expect, it, vi } from 'vitest';
import type { AppStore } from './appStore';
import { followDecision, followLink, normaliseAddress, targetText } from './links';
import type { LinkTarget } from './annotations';

describe('link addresses', () => {
  it.each([
    ['', ''],
    ['  https://example.org/a ', 'https://example.org/a'],
    ['www.example.org', 'http://www.example.org'],
    ['WWW.Example.org/x', 'http://WWW.Example.org/x'],
    ['ann@example.org', 'mailto:ann@example.org'],
    ['ftp://files.example.org', 'ftp://files.example.org'],
    ['Sheet2!A1', 'Sheet2!A1'],
    ['notes.txt', 'notes.txt'],
  ])('%j is stored as %j', (typed, stored) => {
    expect(normaliseAddress(typed)).toBe(stored);
  });

  it('writes e-mail targets with their encoded subject', () => {
    expect(targetText({ kind: 'email', address: 'a@b.c', subject: 'Q1 & Q2' })).toBe('mailto:a@b.c?subject=Q1%20%26%20Q2');
    expect(targetText({ kind: 'location', location: "'My Sheet'!B2" })).toBe("'My Sheet'!B2");
  });
});

describe('following a URL', () => {
  it.each([
    ['https://example.org/', 'open'],
    ['HTTP://example.org', 'open'],
    ['mailto:a@b.c', 'open'],
    ['ftp://h/f', 'open'],
    ['tel:+358401234', 'open'],
    ['file:///home/ann/report.pdf', 'confirm'],
    ['javascript:alert(1)', 'refuse'],
    ['JavaScript:alert(1)', 'refuse'],
    ['data:text/html,<b>x</b>', 'refuse'],
    ['velmora://localhost/index.html', 'refuse'],
    ['index.html', 'refuse'],
    ['//evil.example/x', 'refuse'],
    ['', 'refuse'],
    ['https://exa\nmple.org', 'refuse'],
    ['file:///', 'refuse'],
  ])('%j: %s', (url, kind) => {
    expect(followDecision(url).kind).toBe(kind);
  });

  it('shows the decoded path of a file URL for its confirmation', () => {
    expect(followDecision('file:///home/ann/My%20Report.pdf')).toEqual({ kind: 'confirm', url: 'file:///home/ann/My%20Report.pdf', path: '/home/ann/My Report.pdf' });
  });
});

/** A store whose annotation lists are not loaded yet (held: they are, with these hyperlinks). */
function fakeStore(found: { hyperlinks?: unknown[]; formulaLinks?: unknown[] }, held?: { target: LinkTarget }) {
  const store = {
    annotations: { link: () => held, markFollowed: vi.fn() },
    errors: [] as string[],
    dialogs: [] as unknown[],
    places: [] as unknown[],
    client: { cellAnnotations: vi.fn(async () => found) },
    getState: () => ({ info: { names: [], sheets: [{ id: 0, name: 'Sheet1' }, { id: 3, name: 'Data' }] } }),
    pushError: (error: Error) => store.errors.push(error.message),
    openDialog: (dialog: unknown) => store.dialogs.push(dialog),
    goTo: async (place: unknown) => (store.places.push(place), true),
  };
  return store;
}

const link = (target: LinkTarget) => ({ hyperlinks: [{ r0: 0, c0: 0, r1: 1, c1: 1, target }] });

describe('followLink', () => {
  it('opens allowed URLs, asks before files and refuses the rest with the invalid-link message', async () => {
    const opened: string[] = [];
    for (const url of ['https://example.org', 'javascript:alert(1)', 'file:///tmp/x.txt', 'page.html']) {
      const store = fakeStore(link({ kind: 'url', url }));
      await followLink(store as unknown as AppStore, 0, 1, 1, (u) => opened.push(u));
      if (url === 'file:///tmp/x.txt') expect(store.dialogs).toEqual([{ kind: 'linkOpen', url, path: '/tmp/x.txt' }]);
      else expect(store.errors).toEqual(url.startsWith('https') ? [] : ["The link's target cannot be opened."]);
    }
    expect(opened).toEqual(['https://example.org']);
  });

  it('goes to a place on a named sheet; a stored hyperlink wins over a formula link, and one already held opens without asking', async () => {
    const place = { kind: 'location', location: 'Data!$B$2:C3' } as const;
    const store = fakeStore({ formulaLinks: [{ row: 1, col: 1, target: place }] });
    await followLink(store as unknown as AppStore, 0, 1, 1, () => undefined);
    expect(store.places).toEqual([{ sheet: 3, range: { r0: 1, c0: 1, r1: 2, c1: 2 } }]);
    const both = fakeStore({ ...link(place), formulaLinks: [{ row: 1, col: 1, target: { kind: 'url', url: 'https://x.example' } }] });
    await followLink(both as unknown as AppStore, 0, 1, 1, () => undefined);
    expect(both.places).toHaveLength(1);
    const opened: string[] = [];
    const held = fakeStore({}, { target: { kind: 'url', url: 'https://held.example' } });
    await followLink(held as unknown as AppStore, 0, 1, 1, (url) => opened.push(url));
    expect([opened, held.client.cellAnnotations.mock.calls.length]).toEqual([['https://held.example'], 0]);
    const nowhere = fakeStore(link({ kind: 'location', location: 'Missing!A1' }));
    await followLink(nowhere as unknown as AppStore, 0, 0, 0, () => undefined);
    expect(nowhere.errors).toEqual(["The link's target cannot be opened."]);
  });
});
