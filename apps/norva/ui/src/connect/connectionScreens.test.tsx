// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import type { DocumentSession } from '../session/documentSession';
import { ConnectionsPage } from './ConnectionScreens';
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
  let stored: unknown = null;
  const store: ConnectionStore = {
    load: async () => stored,
    save: async (data) => void (stored = JSON.parse(JSON.stringify(data))),
    getSecret: async () => null,
    setSecret: async () => undefined,
    deleteSecret: async () => undefined,
    clear: async () => void (stored = null),
  };
  return { manager: new ConnectionManager(() => provider, store), gate };
}

const session = { canSaveRemote: () => true, openRemote: async () => false, saveRemote: async () => false } as unknown as DocumentSession;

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
