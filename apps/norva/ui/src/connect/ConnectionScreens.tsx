// The screens over the connection manager: the open and save-as pages with their connection list
// and file browser, the connection dialog, and the password and conflict prompts with the notice.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { localizer, translate } from '../i18n/i18n';
import type { DocumentSession } from '../session/documentSession';
import { buttonClass, Dialog, primaryClass } from '../ui/kit';
import { useObservable } from '../ui/useStore';
import { useCompact } from '../ui/compact';
import { addressOrigin, checkAddress, type Connection, type ConnectionInput, type ConnectionManager, type RemoteProvider } from './manager';
import { childPath, ConnectorError, formatSize, normalizeError, parentPath, pathChain, shownRows, type RemoteEntry } from './paths';

const inputClass = 'border border-ui-border bg-ui-bg px-2 py-1';

/** A web build runs the core as a module in the page: the browser itself stores connections and reaches servers. */
export const webBuild = (session: DocumentSession): boolean => session.backend.kind === 'module';

/** The File view's open or save-as page: this device, the connections, the selected one's files. */
export function ConnectionsPage(props: {
  mode: 'open' | 'save';
  session: DocumentSession;
  manager: ConnectionManager;
  suggestedName: string;
  onDevice: () => void;
  onDone: () => void;
}) {
  const { manager, session, mode } = props;
  const web = webBuild(session);
  const state = useObservable(manager, (s) => s);
  const [selected, setSelected] = useState<string | null>(state.location?.connectionId ?? null);
  const [editing, setEditing] = useState<Connection | 'new' | null>(null);
  useEffect(() => {
    void manager.load();
  }, [manager]);
  const connection = state.connections.find((c) => c.id === selected) ?? null;
  const blockedReason = connection ? state.blocked[connection.id] : undefined;
  // A save-as page whose document cannot be written remotely offers this device only.
  const usable = mode === 'open' || session.canSaveRemote();
  return (
    <div data-testid={mode === 'open' ? 'open-page' : 'save-page'} className="flex min-h-0 gap-6">
      <div className="flex w-64 shrink-0 flex-col gap-2">
        <h3 className="font-semibold">{translate(mode === 'open' ? 'conn.page.open' : 'conn.page.saveAs')}</h3>
        <button type="button" data-autofocus className="rounded px-2 py-1.5 text-left hover:bg-ui-hover" onClick={props.onDevice}>
          <span className="block">{translate('conn.page.device')}</span>
          <span className="block text-xs text-ui-muted">{translate(mode === 'open' ? 'conn.page.browse' : web ? 'conn.page.download' : 'conn.page.saveLocal')}</span>
        </button>
        <h4 className="mt-2 text-sm font-semibold">{translate('conn.page.connections')}</h4>
        {state.loaded && state.connections.length === 0 && <p className="text-sm text-ui-muted">{translate('conn.page.none')}</p>}
        {state.connections.map((c) => {
          const reason = state.blocked[c.id];
          return (
            <button
              key={c.id}
              type="button"
              aria-pressed={c.id === selected}
              disabled={reason !== undefined || !usable}
              title={reason}
              className={`rounded px-2 py-1.5 text-left hover:bg-ui-hover disabled:opacity-50 disabled:hover:bg-transparent ${c.id === selected ? 'bg-ui-hover' : ''}`}
              onClick={() => setSelected(c.id)}
            >
              <span className="block">{c.name}</span>
              <span className="block truncate text-xs text-ui-muted">{reason !== undefined ? translate('conn.err.csp') : c.baseUrl.replace(/^https?:\/\//, '')}</span>
            </button>
          );
        })}
        <button type="button" className={buttonClass} onClick={() => setEditing('new')}>
          {translate('conn.page.add')}
        </button>
        <p className="text-xs text-ui-muted">{translate('conn.page.note')}</p>
      </div>
      <div className="min-w-0 flex-1">
        {connection && blockedReason !== undefined ? (
          <p role="alert" className="text-ui-muted">
            {blockedReason}
          </p>
        ) : connection && usable ? (
          <FileBrowser
            key={connection.id}
            manager={manager}
            connection={connection}
            mode={mode}
            suggestedName={props.suggestedName}
            onOpen={async (path) => {
              if (await session.openRemote(connection.id, path)) props.onDone();
            }}
            onSave={async (path) => {
              if (await session.saveRemote(connection.id, path)) props.onDone();
            }}
            onEdit={() => setEditing(connection)}
            onRemove={async () => {
              setSelected(null);
              await manager.removeConnection(connection.id);
            }}
          />
        ) : (
          <p className="text-ui-muted">{translate(mode === 'open' ? 'conn.page.hintOpen' : 'conn.page.hintSave')}</p>
        )}
      </div>
      <ConnectionDialog
        open={editing !== null}
        manager={manager}
        web={web}
        editing={editing === 'new' ? null : editing}
        onClose={() => setEditing(null)}
        onSaved={(saved) => {
          setEditing(null);
          setSelected(saved.id);
        }}
      />
    </div>
  );
}

function FileBrowser(props: {
  manager: ConnectionManager;
  connection: Connection;
  mode: 'open' | 'save';
  suggestedName: string;
  onOpen: (path: string) => Promise<void>;
  onSave: (path: string) => Promise<void>;
  onEdit: () => void;
  onRemove: () => Promise<void>;
}) {
  const { manager, connection, mode } = props;
  const [folder, setFolder] = useState('/');
  const [entries, setEntries] = useState<RemoteEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState(0);
  const [allFiles, setAllFiles] = useState(false);
  const [fileName, setFileName] = useState(props.suggestedName);
  const [busy, setBusy] = useState(false);
  const [confirm, setConfirm] = useState<
    { kind: 'overwrite'; path: string; name: string } | { kind: 'remove' } | { kind: 'delete'; entry: RemoteEntry } | null
  >(null);
  const [tree, setTree] = useState<Map<string, string[]>>(() => new Map());
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(['/']));
  const compact = useCompact();
  const [inline, setInline] = useState<{ kind: 'newFolder' } | { kind: 'rename'; entry: RemoteEntry } | null>(null);
  const request = useRef(0);
  const list = useRef<HTMLTableSectionElement>(null);
  // Keys move the selection past the visible rows: the list follows it.
  useEffect(() => {
    list.current?.querySelector('tr[aria-selected="true"]')?.scrollIntoView?.({ block: 'nearest' });
  }, [selected, entries]);

  const load = async (path: string, keepSelection = false) => {
    const ticket = ++request.current;
    setError(null);
    try {
      const listed = await manager.list(connection.id, path);
      if (ticket !== request.current) return;
      setFolder(path);
      setEntries(listed);
      if (!keepSelection) setSelected(0);
      rememberFolders(path, listed);
      setExpanded((open) => new Set([...open, ...pathChain(path)]));
    } catch (failure) {
      if (ticket !== request.current) return;
      if (normalizeError(failure).kind !== 'cancelled') setError(manager.describe(failure));
    }
  };
  const rememberFolders = (path: string, listed: RemoteEntry[]) =>
    setTree((known) => new Map(known).set(path, listed.filter((entry) => entry.kind === 'folder').map((entry) => entry.path)));
  // Expanding a folder whose children are not known yet lists it, without moving there.
  const toggle = async (path: string) => {
    if (expanded.has(path)) {
      setExpanded((open) => new Set([...open].filter((entry) => entry !== path)));
      return;
    }
    setExpanded((open) => new Set([...open, path]));
    if (!tree.has(path)) {
      try {
        rememberFolders(path, await manager.list(connection.id, path));
      } catch (failure) {
        if (normalizeError(failure).kind !== 'cancelled') setError(manager.describe(failure));
      }
    }
  };
  const treeNodes = (path: string, depth: number): React.ReactNode[] => [
    <li key={path} style={{ paddingLeft: depth * 12 }} className="flex items-center gap-1">
      <button
        type="button"
        aria-label={translate(expanded.has(path) ? 'conn.browser.collapse' : 'conn.browser.expand')}
        aria-expanded={expanded.has(path)}
        className="w-4 text-xs"
        onClick={() => void toggle(path)}
      >
        {expanded.has(path) ? '\u25be' : '\u25b8'}
      </button>
      <button type="button" aria-current={path === folder ? 'true' : undefined} className={`truncate rounded px-1 text-left hover:bg-ui-hover ${path === folder ? 'font-semibold' : ''}`} onClick={() => void load(path)}>
        {path === '/' ? connection.name : path.slice(path.lastIndexOf('/') + 1)}
      </button>
    </li>,
    ...(expanded.has(path) ? (tree.get(path) ?? []).flatMap((child) => treeNodes(child, depth + 1)) : []),
  ];
  useEffect(() => {
    void load('/');
    // A new connection starts at its root.
  }, [connection.id]); // eslint-disable-line react-hooks/exhaustive-deps

  const rows = entries ? shownRows(entries, manager.accepted, allFiles) : [];
  const activate = (row: RemoteEntry | undefined) => {
    if (!row) return;
    if (row.kind === 'folder') void load(row.path);
    else if (mode === 'open') void props.onOpen(row.path);
    else setFileName(row.name);
  };
  const save = async () => {
    let name = fileName.trim();
    if (name === '' || name.includes('/')) return;
    if (manager.accepted.length > 0 && !/\.[^.]+$/.test(name)) name += '.xlsx';
    const same = entries?.find((entry) => entry.name.toLocaleLowerCase() === name.toLocaleLowerCase());
    if (same?.kind === 'folder') {
      setError(translate('conn.browser.isFolder', { name }));
      return;
    }
    const path = childPath(folder, name);
    if (same) {
      setConfirm({ kind: 'overwrite', path, name });
      return;
    }
    await run(() => props.onSave(path));
  };
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };
  // A failed action shows in the error line; the folder is listed again either way.
  const action = async (work: (provider: RemoteProvider) => Promise<void>) => {
    await run(async () => {
      try {
        await manager.run(connection.id, work);
      } catch (failure) {
        if (normalizeError(failure).kind !== 'cancelled') setError(manager.describe(failure));
        return;
      }
      await load(folder);
    });
  };
  const commitInline = (text: string) => {
    const edit = inline;
    setInline(null);
    const name = text.trim();
    if (!edit || name === '' || (edit.kind === 'rename' && name === edit.entry.name)) return;
    if (name.includes('/')) {
      setError(manager.describe(new ConnectorError('invalid', `invalid file name "${name}"`)));
      return;
    }
    if (edit.kind === 'newFolder') void action((provider) => provider.mkdir(childPath(folder, name)));
    else void action((provider) => provider.rename(edit.entry.path, childPath(parentPath(edit.entry.path), name)));
  };
  const chosen = rows[selected];
  return (
    <section data-testid="file-browser" className="flex flex-col gap-2">
      <header className="flex items-center gap-2">
        <div className="min-w-0 flex-1">
          <div className="font-semibold">{connection.name}</div>
          <div className="truncate text-xs text-ui-muted">{connection.baseUrl}</div>
        </div>
        <button type="button" className={buttonClass} onClick={props.onEdit}>
          {translate('conn.browser.edit')}
        </button>
        <button type="button" className={buttonClass} onClick={() => setConfirm({ kind: 'remove' })}>
          {translate('conn.browser.removeConnection')}
        </button>
      </header>
      <nav aria-label={translate('conn.browser.breadcrumbs')} className="flex flex-wrap gap-1 text-sm">
        {pathChain(folder).map((path) => (
          <button key={path} type="button" className="rounded px-1 hover:bg-ui-hover" onClick={() => void load(path)}>
            {path === '/' ? connection.name : path.slice(path.lastIndexOf('/') + 1)}
          </button>
        ))}
      </nav>
      <div role="toolbar" aria-label={translate('conn.browser.tools')} className="flex gap-2">
        <button type="button" className={buttonClass} disabled={busy || entries === null} onClick={() => setInline({ kind: 'newFolder' })}>
          {translate('conn.browser.newFolder')}
        </button>
        <button type="button" className={buttonClass} disabled={busy || !chosen} onClick={() => chosen && setInline({ kind: 'rename', entry: chosen })}>
          {translate('conn.browser.rename')}
        </button>
        <button type="button" className={buttonClass} disabled={busy || !chosen} onClick={() => chosen && setConfirm({ kind: 'delete', entry: chosen })}>
          {translate('conn.browser.delete')}
        </button>
        <button type="button" className={buttonClass} onClick={() => void load(folder, true)}>
          {translate('conn.browser.refresh')}
        </button>
        <label className="flex items-center gap-1 text-sm">
          <input type="checkbox" checked={allFiles} onChange={(event) => setAllFiles(event.target.checked)} />
          {translate('conn.browser.allFiles')}
        </label>
      </div>
      {error && (
        <p role="alert" data-testid="browser-error" className="text-sm text-red-700">
          {error}
        </p>
      )}
      <div className="flex gap-3">
        {!compact && (
          <nav aria-label={translate('conn.browser.tree')} className="w-44 shrink-0 text-sm">
            <ul>{treeNodes('/', 0)}</ul>
          </nav>
        )}
        <div className="min-w-0 flex-1">
          <table
            tabIndex={0}
            className="w-full text-sm outline-none"
            onKeyDown={(event) => {
              if (inline) return;
              const steps: Record<string, number> = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
              if (event.key in steps) setSelected((at) => Math.max(0, Math.min(rows.length - 1, at + steps[event.key])));
              else if (event.key === 'Home') setSelected(0);
              else if (event.key === 'End') setSelected(Math.max(0, rows.length - 1));
              else if (event.key === 'Enter') activate(chosen);
              else if (event.key === 'Backspace' && folder !== '/') void load(parentPath(folder));
              else if (event.key === 'F2' && chosen) setInline({ kind: 'rename', entry: chosen });
              else if (event.key === 'Delete' && chosen) setConfirm({ kind: 'delete', entry: chosen });
              else return;
              event.preventDefault();
            }}
          >
            <thead>
              <tr className="text-left text-ui-muted">
                <th>{translate('conn.browser.colName')}</th>
                <th>{translate('conn.browser.colSize')}</th>
                <th>{translate('conn.browser.colModified')}</th>
              </tr>
            </thead>
            <tbody ref={list}>
              {inline?.kind === 'newFolder' && (
                <tr>
                  <td colSpan={3}>
                    <InlineName label={translate('conn.browser.newFolderLabel')} initial={translate('conn.browser.newFolderName')} onCommit={commitInline} onDrop={() => setInline(null)} />
                  </td>
                </tr>
              )}
              {rows.map((row, index) =>
                inline?.kind === 'rename' && inline.entry.path === row.path ? (
                  <tr key={row.path}>
                    <td colSpan={3}>
                      <InlineName label={translate('conn.browser.renameLabel')} initial={row.name} stemOnly={row.kind === 'file'} onCommit={commitInline} onDrop={() => setInline(null)} />
                    </td>
                  </tr>
                ) : (
                <tr
                  key={row.path}
                  aria-selected={index === selected}
                  data-kind={row.kind}
                  className={`cursor-default ${index === selected ? 'bg-ui-hover' : ''}`}
                  onClick={() => {
                    setSelected(index);
                    if (row.kind === 'folder') void load(row.path);
                    else if (mode === 'save') setFileName(row.name);
                  }}
                  onDoubleClick={() => activate(row)}
                >
                  <td>{row.name}</td>
                  <td>{row.kind === 'file' && row.size !== null ? formatSize(row.size) : ''}</td>
                  <td>{row.modified !== null ? new Date(row.modified).toLocaleString(localizer.current, { dateStyle: 'medium', timeStyle: 'short' }) : ''}</td>
                </tr>
                ),
              )}
            </tbody>
          </table>
          {entries && rows.length === 0 && <p className="text-sm text-ui-muted">{translate('conn.browser.empty')}</p>}
        </div>
      </div>
      {mode === 'open' ? (
        <footer className="flex items-center gap-2">
          <span className="min-w-0 flex-1 truncate text-xs text-ui-muted">{chosen?.kind === 'file' ? chosen.path : ''}</span>
          <button type="button" className={primaryClass} disabled={chosen?.kind !== 'file' || busy} onClick={() => chosen && void run(() => props.onOpen(chosen.path))}>
            {translate('conn.browser.open')}
          </button>
        </footer>
      ) : (
        <form
          className="flex items-end gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <label className="flex flex-1 flex-col gap-1 text-sm">
            {translate('conn.browser.fileName')}
            <input className={inputClass} value={fileName} onChange={(event) => setFileName(event.target.value)} />
          </label>
          <button type="submit" className={primaryClass} disabled={busy || fileName.trim() === '' || entries === null}>
            {translate('conn.browser.save')}
          </button>
        </form>
      )}
      <Dialog open={confirm !== null} title={translate(CONFIRM_TITLES[confirm?.kind ?? 'remove'])} onClose={() => setConfirm(null)} testId="browser-confirm">
        <p className="mb-4">
          {confirm?.kind === 'overwrite'
            ? translate('conn.browser.overwriteText', { name: confirm.name, connection: connection.name })
            : confirm?.kind === 'delete'
              ? translate(confirm.entry.kind === 'folder' ? 'conn.browser.deleteFolderText' : 'conn.browser.deleteText', { name: confirm.entry.name, connection: connection.name })
              : translate('conn.browser.removeText', { connection: connection.name })}
        </p>
        <div className="flex justify-end gap-2">
          <button type="button" className={buttonClass} onClick={() => setConfirm(null)}>
            {translate('common.cancel')}
          </button>
          <button
            type="button"
            className={primaryClass}
            onClick={() => {
              const asked = confirm;
              setConfirm(null);
              if (asked?.kind === 'overwrite') void run(() => props.onSave(asked.path));
              else if (asked?.kind === 'delete') void action((provider) => provider.delete(asked.entry.path));
              else void props.onRemove();
            }}
          >
            {translate(CONFIRM_BUTTONS[confirm?.kind ?? 'remove'])}
          </button>
        </div>
      </Dialog>
    </section>
  );
}

const CONFIRM_TITLES = { overwrite: 'conn.browser.overwriteTitle', remove: 'conn.browser.removeTitle', delete: 'conn.browser.deleteTitle' } as const;
const CONFIRM_BUTTONS = { overwrite: 'conn.browser.replace', remove: 'conn.browser.removeConnection', delete: 'conn.browser.delete' } as const;

/** An inline name field: commits on Enter or leaving it, dropped on Escape; a file's stem starts selected. */
function InlineName(props: { label: string; initial: string; stemOnly?: boolean; onCommit: (text: string) => void; onDrop: () => void }) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    const field = ref.current;
    if (!field) return;
    field.focus();
    const dot = props.initial.lastIndexOf('.');
    field.setSelectionRange(0, props.stemOnly && dot > 0 ? dot : props.initial.length);
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) props.onCommit(ref.current?.value ?? '');
    else props.onDrop();
  };
  return (
    <input
      ref={ref}
      aria-label={props.label}
      defaultValue={props.initial}
      className={`${inputClass} w-full`}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(true);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
    />
  );
}

/** A user's files folder on a hosted WebDAV server: the address field's placeholder and the example its warning gives. */
const EXAMPLE_ADDRESS = 'https://cloud.example.com/remote.php/dav/files/me';

/** Whether an address is usable, and the warning to show under it. */
export function addressCheck(address: string, allowHttp: boolean): { usable: boolean; warning: string | null } {
  if (address.trim() === '') return { usable: false, warning: null };
  try {
    checkAddress(address, allowHttp);
    return { usable: true, warning: null };
  } catch (error) {
    return { usable: false, warning: normalizeError(error).kind === 'insecure' ? translate('conn.dialog.httpOff') : translate('conn.dialog.badUrl', { example: EXAMPLE_ADDRESS }) };
  }
}

export function ConnectionDialog(props: {
  open: boolean;
  manager: ConnectionManager;
  /** A web build: the browser keeps the password and contacts the server, which must allow the page's site. */
  web: boolean;
  editing: Connection | null;
  onClose: () => void;
  onSaved: (connection: Connection) => void;
}) {
  const { editing, manager } = props;
  const [name, setName] = useState('');
  const [address, setAddress] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [root, setRoot] = useState('/');
  const [remember, setRemember] = useState(false);
  const [allowHttp, setAllowHttp] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!props.open) return;
    setName(editing?.name ?? '');
    setAddress(editing?.baseUrl ?? '');
    setUsername(editing?.auth.kind === 'basic' ? editing.auth.username : '');
    setPassword('');
    setRoot(editing?.rootPath ?? '/');
    setRemember(editing?.rememberPassword ?? false);
    setAllowHttp(editing?.allowHttp ?? false);
    setResult(null);
  }, [props.open, editing]);
  const check = addressCheck(address, allowHttp);
  const input = (): ConnectionInput => ({
    kind: 'webdav',
    name,
    baseUrl: address.trim().replace(/\/+$/, ''),
    auth: { kind: 'basic', username: username.trim(), password },
    rootPath: root.trim() || '/',
    allowHttp,
    rememberPassword: remember,
  });
  const act = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      setResult(manager.describe(error));
    } finally {
      setBusy(false);
    }
  };
  const field = (label: string, value: string, set: (text: string) => void, extra: Record<string, unknown> = {}) => (
    <label className="mb-2 flex flex-col gap-1">
      {label}
      <input className={inputClass} value={value} onChange={(event) => set(event.target.value)} {...extra} />
    </label>
  );
  return (
    <Dialog open={props.open} title={translate(editing ? 'conn.dialog.editTitle' : 'conn.dialog.addTitle')} onClose={props.onClose} testId="connection-dialog" wide>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!check.usable || busy) return;
          void act(async () => props.onSaved(await manager.saveConnection(input(), editing?.id)));
        }}
      >
        <p className="mb-3 text-ui-muted">{translate('conn.dialog.intro')}</p>
        {field(translate('conn.dialog.name'), name, setName, { placeholder: 'Nextcloud' })}
        {field(translate('conn.dialog.url'), address, setAddress, {
          placeholder: EXAMPLE_ADDRESS,
          'aria-invalid': check.warning !== null,
        })}
        {check.warning && (
          <p role="alert" data-testid="address-warning" className="mb-2 text-xs text-red-700">
            {check.warning}
          </p>
        )}
        {field(translate('conn.dialog.username'), username, setUsername, { autoComplete: 'username' })}
        {field(translate('conn.dialog.password'), password, setPassword, {
          type: 'password',
          autoComplete: 'current-password',
          placeholder: editing ? translate('conn.dialog.passwordKeep') : '',
        })}
        {field(translate('conn.dialog.root'), root, setRoot)}
        <label className="mb-1 flex items-center gap-2">
          <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
          {translate('conn.dialog.remember')}
        </label>
        <p className="mb-2 text-xs text-ui-muted">{translate(props.web ? 'conn.dialog.rememberWeb' : 'conn.dialog.rememberDesktop')}</p>
        <label className="mb-1 flex items-center gap-2">
          <input type="checkbox" checked={allowHttp} onChange={(event) => setAllowHttp(event.target.checked)} />
          {translate('conn.dialog.allowHttp')}
        </label>
        <p className="mb-2 text-xs text-ui-muted">{translate('conn.dialog.allowHttpNote')}</p>
        <p className="mb-2 text-xs">
          {!check.usable
            ? translate('conn.dialog.contactsNone')
            : props.web
              ? translate('conn.dialog.contactsWeb', { origin: addressOrigin(address.trim()), site: window.location.origin })
              : translate('conn.dialog.contactsDesktop', { origin: addressOrigin(address.trim()) })}
        </p>
        {result && (
          <p role="status" data-testid="connection-result" className="mb-2">
            {result}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" className={buttonClass} onClick={props.onClose}>
            {translate('common.cancel')}
          </button>
          <button
            type="button"
            className={buttonClass}
            disabled={!check.usable || busy}
            onClick={() => void act(async () => setResult(translate('conn.dialog.testOk', { count: await manager.test(input()) })))}
          >
            {translate('conn.dialog.test')}
          </button>
          <button type="submit" className={primaryClass} disabled={!check.usable || busy}>
            {translate('conn.dialog.save')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

/** The password and conflict prompts and the notice toast, once per window. */
export function ConnectorPrompts({ manager }: { manager: ConnectionManager }) {
  const prompt = useObservable(manager, (s) => s.prompt);
  const notice = useObservable(manager, (s) => s.notice);
  const [secret, setSecret] = useState('');
  const [remember, setRemember] = useState(false);
  useEffect(() => {
    setSecret('');
    setRemember(false);
  }, [prompt]);
  useEffect(() => {
    const offline = () => {
      const location = manager.getState().location;
      const connection = location && manager.connection(location.connectionId);
      if (connection) manager.notify('info', translate('conn.offline', { connection: connection.name }));
    };
    window.addEventListener('offline', offline);
    return () => window.removeEventListener('offline', offline);
  }, [manager]);
  return (
    <>
      <Dialog
        open={prompt?.kind === 'password'}
        title={prompt?.kind === 'password' ? translate('conn.password.title', { name: prompt.connection.name }) : ''}
        onClose={() => manager.answer(null)}
        testId="password-prompt"
      >
        {prompt?.kind === 'password' && (
          <form
            onSubmit={(event) => {
              event.preventDefault();
              manager.answer({ secret, remember });
            }}
          >
            <p className="mb-2">
              {translate('conn.password.text', {
                user: prompt.connection.auth.kind === 'basic' ? prompt.connection.auth.username : '',
                host: addressOrigin(prompt.connection.baseUrl),
              })}
            </p>
            {prompt.error && <p className="mb-2 text-red-700">{prompt.error}</p>}
            <label className="mb-2 flex flex-col gap-1">
              {translate('conn.dialog.password')}
              <input type="password" autoFocus className={inputClass} value={secret} onChange={(event) => setSecret(event.target.value)} />
            </label>
            <label className="mb-3 flex items-center gap-2">
              <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
              {translate('conn.dialog.remember')}
            </label>
            <div className="flex justify-end gap-2">
              <button type="button" className={buttonClass} onClick={() => manager.answer(null)}>
                {translate('common.cancel')}
              </button>
              <button type="submit" className={primaryClass}>
                {translate('common.ok')}
              </button>
            </div>
          </form>
        )}
      </Dialog>
      <Dialog
        open={prompt?.kind === 'conflict'}
        title={prompt?.kind === 'conflict' ? translate('conn.conflict.title', { name: prompt.name }) : ''}
        onClose={() => manager.answer('cancel')}
        testId="conflict-dialog"
      >
        {prompt?.kind === 'conflict' && (
          <>
            <p className="mb-2">{translate('conn.conflict.text', { name: prompt.name, connection: prompt.connection.name })}</p>
            <ul className="mb-3 list-disc pl-5 text-xs text-ui-muted">
              <li>{translate('conn.conflict.overwriteTip')}</li>
              <li>{translate('conn.conflict.copyTip')}</li>
              <li>{translate('conn.conflict.reloadTip')}</li>
            </ul>
            <div className="flex justify-end gap-2">
              <button type="button" className={buttonClass} onClick={() => manager.answer('cancel')}>
                {translate('common.cancel')}
              </button>
              <button type="button" className={buttonClass} onClick={() => manager.answer('reload')}>
                {translate('conn.conflict.reload')}
              </button>
              <button type="button" className={buttonClass} onClick={() => manager.answer('copy')}>
                {translate('conn.conflict.copy')}
              </button>
              <button type="button" className={primaryClass} onClick={() => manager.answer('overwrite')}>
                {translate('conn.conflict.overwrite')}
              </button>
            </div>
          </>
        )}
      </Dialog>
      {notice && (
        <div
          role={notice.tone === 'error' ? 'alert' : 'status'}
          data-testid="connector-notice"
          className="fixed bottom-8 right-4 z-50 flex max-w-md items-start gap-2 rounded-md bg-ui-panel p-3 text-sm shadow-lg"
        >
          <span className="flex-1">{notice.text}</span>
          {notice.help && (
            <a href={notice.help} target="_blank" rel="noreferrer noopener" className="underline">
              {translate('conn.help')}
            </a>
          )}
          <button type="button" className={buttonClass} onClick={() => manager.dismissNotice()}>
            {translate('cmd.dismiss')}
          </button>
        </div>
      )}
    </>
  );
}

const noManager = { subscribe: () => () => undefined, getState: () => null };

/** The stored connections (none without a manager); re-rendered when they change. */
export function useConnections(manager: ConnectionManager | null): readonly Connection[] | null {
  return useSyncExternalStore((manager ?? noManager).subscribe, () => manager?.getState().connections ?? null);
}

/** The bound remote location and its connection's name, or null; re-rendered when either changes. */
export function useRemoteBinding(manager: ConnectionManager | null): { path: string; connection: string } | null {
  const location = useSyncExternalStore((manager ?? noManager).subscribe, () => manager?.getState().location ?? null);
  const connections = useConnections(manager);
  const connection = location && connections?.find((c) => c.id === location.connectionId);
  return location && connection ? { path: location.path, connection: connection.name } : null;
}

/** The status bar's chip while a remote file is bound. */
export function RemoteStatus({ manager }: { manager: ConnectionManager }) {
  const bound = useRemoteBinding(manager);
  if (!bound) return null;
  return (
    <span data-testid="remote-status" title={translate('conn.status.tip', bound)}>
      {'\u2601 '}
      {bound.connection}
    </span>
  );
}

/** The privacy page's part on connections: what is kept, and forgetting all of it. */
export function ConnectionsPrivacy({ manager, web }: { manager: ConnectionManager; web: boolean }) {
  const count = useObservable(manager, (s) => s.connections.length);
  const [forgotten, setForgotten] = useState(false);
  useEffect(() => {
    void manager.load();
  }, [manager]);
  return (
    <section data-testid="privacy-connections" className="mt-4 max-w-xl text-sm">
      <p className="mb-2">{translate(web ? 'conn.privacy.web' : 'conn.privacy.desktop', { count })}</p>
      <button type="button" className={buttonClass} onClick={() => void manager.forgetAll().then(() => setForgotten(true))}>
        {translate('conn.privacy.forget')}
      </button>
      {forgotten && (
        <p role="status" className="mt-2">
          {translate('conn.privacy.forgotten')}
        </p>
      )}
    </section>
  );
}
