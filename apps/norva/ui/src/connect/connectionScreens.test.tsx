// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n/i18n';
import common from '../i18n/common/en';
import { fillPlaceholders } from '../i18n/catalog';
import type { DocumentSession } from '../session/documentSession';
import { ConnectionsPage, ConnectionsPrivacy } from './ConnectionScreens';
import { ConnectionManager, type ConnectionStore, type RemoteProvider } from './manager';
import { ConnectorError, type RemoteEntry } from './paths';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const CSP_TEXT = "This site's security policy does not allow connections to other servers.";

/** A provider whose every request the page's security policy stops, until `allowed` is set. */
function policyFixture() {
  const gate = { allowed: false };
  const listing: RemoteEntry[] = [{ name: 'Book.xlsx', path: '/Book.xlsx', kind: 'file', size: 10, modified: null, etag: null }];
  const refuse = async (): Promise<never> => {
    throw new ConnectorError('csp', "This site's security policy does not allow connections to other servers");
  };
  const provider: RemoteProvider = {
    list: async () => (gate.allowed ? listing : refuse()),
    stat: refuse,
    read: refuse,
    write: refuse,
    mkdir: refuse,
    delete: refuse,
    rename: refuse,
  };
  return { manager: new ConnectionManager(() => provider, memoryStore()), gate };
}

function memoryStore(): ConnectionStore {
  let stored: unknown = null;
  return {
    load: async () => stored,
    save: async (data) => void (stored = JSON.parse(JSON.stringify(data))),
    getSecret: async () => null,
    setSecret: async () => undefined,
    deleteSecret: async () => undefined,
    clear: async () => void (stored = null),
  };
}

const sessionOf = (kind: 'desktop' | 'module') =>
  ({ backend: { kind }, canSaveRemote: () => true, openRemote: async () => false, saveRemote: async () => false }) as unknown as DocumentSession;
const session = sessionOf('desktop');

async function settle(): Promise<void> {
  for (let turn = 0; turn < 5; turn++) await act(async () => await Promise.resolve());
}

describe('the open page over a connection the page may not reach', () => {
  it('shows it disabled with the policy text and its reason, and offers it again once saved anew', async () => {
    const { manager, gate } = policyFixture();
    const connection = await manager.saveConnection({
      kind: 'webdav',
      name: 'Team',
      baseUrl: 'https://dav.example/files',
      auth: { kind: 'none' },
      rootPath: '/',
      allowHttp: false,
      rememberPassword: false,
    });
    const container = document.body.appendChild(document.createElement('div'));
    const root = createRoot(container);
    act(() => root.render(<ConnectionsPage mode="open" session={session} manager={manager} suggestedName="Book.xlsx" onDevice={() => undefined} onDone={() => undefined} />));
    await settle();
    const button = () => [...container.querySelectorAll<HTMLButtonElement>('button[aria-pressed]')].find((b) => b.textContent?.startsWith('Team'))!;
    expect(button().disabled).toBe(false);
    expect(button().textContent).toBe('Teamdav.example/files');

    // Choosing it lists its root; the policy refuses, and from then on it cannot be chosen.
    act(() => button().click());
    await settle();
    expect(manager.getState().blocked).toEqual({ [connection.id]: CSP_TEXT });
    expect(button().disabled).toBe(true);
    expect(button().title).toBe(CSP_TEXT);
    expect(button().lastElementChild?.textContent).toBe(CSP_TEXT);
    expect(container.querySelector('[data-testid="file-browser"]')).toBeNull();
    expect(container.querySelector('[role="alert"]')?.textContent).toBe(CSP_TEXT);
    expect(manager.getState().notice).toBeNull();

    gate.allowed = true;
    await act(async () => void (await manager.saveConnection({ kind: 'webdav', name: 'Team', baseUrl: connection.baseUrl, auth: { kind: 'none' }, rootPath: '/', allowHttp: false, rememberPassword: false }, connection.id)));
    await settle();
    expect(button().disabled).toBe(false);
    expect(button().title).toBe('');
    expect(container.querySelector('[data-testid="file-browser"]')?.textContent).toContain('Book.xlsx');
    act(() => root.unmount());
    container.remove();
  });
});

/** Types into a React-controlled field as a user does. */
function type(field: HTMLInputElement, text: string): void {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

function mount(node: React.ReactNode) {
  const container = document.body.appendChild(document.createElement('div'));
  const root = createRoot(container);
  act(() => root.render(node));
  return {
    container,
    unmount: () => {
      act(() => root.unmount());
      container.remove();
    },
  };
}

describe('the texts that tell where connections are kept and whom they contact', () => {
  it.each([
    { kind: 'desktop' as const, device: 'conn.page.saveLocal', remember: 'conn.dialog.rememberDesktop', contacts: 'conn.dialog.contactsDesktop', privacy: 'conn.privacy.desktop' },
    { kind: 'module' as const, device: 'conn.page.download', remember: 'conn.dialog.rememberWeb', contacts: 'conn.dialog.contactsWeb', privacy: 'conn.privacy.web' },
  ])('are those of the $kind build', async ({ kind, device, remember, contacts, privacy }) => {
    const { manager } = policyFixture();
    const page = mount(<ConnectionsPage mode="save" session={sessionOf(kind)} manager={manager} suggestedName="Book.xlsx" onDevice={() => undefined} onDone={() => undefined} />);
    await settle();
    expect(page.container.querySelector('[data-autofocus]')?.lastElementChild?.textContent).toBe(common[device]);
    act(() => [...page.container.querySelectorAll('button')].find((b) => b.textContent === common['conn.page.add'])!.click());
    const dialog = document.querySelector('[data-testid="connection-dialog"]')!;
    expect(dialog.textContent).toContain(common[remember]);
    expect(dialog.textContent).toContain(common['conn.dialog.contactsNone']);
    const address = [...dialog.querySelectorAll('label')].find((l) => l.textContent?.startsWith(common['conn.dialog.url']))!.querySelector('input')!;
    act(() => type(address, 'https://dav.example:8443/files/me/'));
    expect(dialog.textContent).toContain(fillPlaceholders(common[contacts], { origin: 'https://dav.example:8443', site: window.location.origin }));
    page.unmount();

    const section = mount(<ConnectionsPrivacy manager={manager} web={kind === 'module'} />);
    await settle();
    expect(section.container.textContent).toContain(fillPlaceholders(common[privacy], { count: '0' }));
    section.unmount();
  });
});

describe('the file browser list', () => {
  const folder: RemoteEntry[] = Array.from({ length: 30 }, (_, i) => ({
    name: `Book ${i + 1}.xlsx`,
    path: `/Book ${i + 1}.xlsx`,
    kind: 'file' as const,
    size: 2048,
    modified: Date.UTC(2026, 2, 4, 9, 30),
    etag: null,
  }));

  async function browse(list: (path: string) => Promise<RemoteEntry[]> = async () => folder, mode: 'open' | 'save' = 'open', saved: string[] = []) {
    const listed: string[] = [];
    const provider = { list: (path: string) => (listed.push(path), list(path)) } as unknown as RemoteProvider;
    const listing = new ConnectionManager(() => provider, memoryStore());
    await listing.saveConnection({ kind: 'webdav', name: 'Team', baseUrl: 'https://dav.example/files', auth: { kind: 'none' }, rootPath: '/', allowHttp: false, rememberPassword: false });
    const saving = { ...session, saveRemote: async (_id: string, path: string) => (saved.push(path), false) } as unknown as DocumentSession;
    const page = mount(<ConnectionsPage mode={mode} session={saving} manager={listing} suggestedName="Book.xlsx" onDevice={() => undefined} onDone={() => undefined} />);
    await settle();
    act(() => [...page.container.querySelectorAll<HTMLButtonElement>('button[aria-pressed]')][0].click());
    await settle();
    const table = page.container.querySelector('table')!;
    const key = (name: string) => act(() => void table.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
    const selectedRow = () => table.querySelector('tr[aria-selected="true"]')!;
    const names = () => [...table.querySelectorAll('tbody tr')].map((row) => row.firstElementChild?.textContent);
    return { page, key, selectedRow, names, listed };
  }

  it('follows the selection into view, and Refresh keeps it', async () => {
    const scrolled: string[] = [];
    const scrollIntoView = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.firstElementChild?.textContent ?? '');
    };
    try {
      const { page, key, selectedRow } = await browse();
      key('End');
      key('PageUp');
      expect(selectedRow().firstElementChild?.textContent).toBe('Book 20.xlsx');
      expect(scrolled.at(-1)).toBe('Book 20.xlsx');
      act(() => [...page.container.querySelectorAll('button')].find((b) => b.textContent === common['conn.browser.refresh'])!.click());
      await settle();
      expect(selectedRow().firstElementChild?.textContent).toBe('Book 20.xlsx');
      page.unmount();
    } finally {
      Element.prototype.scrollIntoView = scrollIntoView;
    }
  });

  it('shows sizes and modified times in the interface language', async () => {
    await setLanguage('de', false);
    try {
      const { page, selectedRow } = await browse();
      const cells = [...selectedRow().children].map((cell) => cell.textContent);
      expect(cells).toEqual(['Book 1.xlsx', '2.0 KB', new Date(folder[0].modified!).toLocaleString('de', { dateStyle: 'medium', timeStyle: 'short' })]);
      expect(cells[2]).not.toBe(new Date(folder[0].modified!).toLocaleString('en', { dateStyle: 'medium', timeStyle: 'short' }));
      page.unmount();
    } finally {
      await setLanguage('en', false);
    }
  });

  const entry = (name: string, kind: 'file' | 'folder', at = '/'): RemoteEntry => ({ name, path: `${at === '/' ? '' : at}/${name}`, kind, size: kind === 'file' ? 10 : null, modified: null, etag: null });

  it('asks before replacing a file of the same name once ".xlsx" is added, and saves a new name at once', async () => {
    const saved: string[] = [];
    const { page } = await browse(async () => [entry('report.xlsx', 'file'), entry('Old.xlsx', 'folder')], 'save', saved);
    const form = page.container.querySelector('[data-testid="file-browser"] form')!;
    const name = form.querySelector('input')!;
    const submit = async (text: string) => {
      act(() => type(name, text));
      act(() => form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
      await settle();
    };
    await submit(' Report ');
    const confirm = document.querySelector('[data-testid="browser-confirm"]')!;
    expect(confirm.textContent).toContain(fillPlaceholders(common['conn.browser.overwriteText'], { name: 'Report.xlsx', connection: 'Team' }));
    expect(saved).toEqual([]);
    act(() => [...confirm.querySelectorAll('button')].find((b) => b.textContent === common['conn.browser.replace'])!.click());
    await settle();
    expect(saved).toEqual(['/Report.xlsx']);
    await submit('old');
    expect(page.container.querySelector('[data-testid="browser-error"]')?.textContent).toBe(fillPlaceholders(common['conn.browser.isFolder'], { name: 'old.xlsx' }));
    await submit('a/b');
    await submit('Summary');
    expect(saved).toEqual(['/Report.xlsx', '/Summary.xlsx']);
    page.unmount();
  });

  it('ignores a listing that comes after the user moved on, and Backspace at the top and F2 with no row do nothing', async () => {
    let late: ((entries: RemoteEntry[]) => void) | null = null;
    const { page, key, names, listed } = await browse((path) =>
      path === '/Slow' && !late ? new Promise((resolve) => (late = resolve)) : Promise.resolve(path === '/' ? [entry('Slow', 'folder')] : []),
    );
    expect(names()).toEqual(['Slow']);
    key('Backspace');
    key('Home');
    key('Enter');
    await settle();
    expect(listed).toEqual(['/', '/Slow']);
    const crumbs = page.container.querySelector(`nav[aria-label="${common['conn.browser.breadcrumbs']}"]`)!;
    act(() => (crumbs.firstElementChild as HTMLButtonElement).click());
    await settle();
    await act(async () => late!([entry('Inside.xlsx', 'file', '/Slow')]));
    await settle();
    expect(names()).toEqual(['Slow']);
    key('Enter');
    await settle();
    expect(page.container.textContent).toContain(common['conn.browser.empty']);
    key('F2');
    expect(page.container.querySelector(`input[aria-label="${common['conn.browser.renameLabel']}"]`)).toBeNull();
    page.unmount();
  });
});
