// The File view: the file commands on a coloured rail and the home page with recent files, and
// the small help menu.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import packageInfo from '../../package.json';
import { translate } from '../i18n/i18n';
import { chordLabel, platformIsMac } from '../keys/chords';
import type { DocumentSession } from '../session/documentSession';
import { shortTime } from './chrome';
import { initialFocus, rememberFocus, trapTab } from './focus';
import { pageToShow, sendShortcut, versionText, type FileViewPage } from './fileViewModel';
import { Icon, type IconName } from './icons';
import { ContextMenu } from './kit';
import { useCompact } from './compact';
import { useObservable } from './useStore';
import { ConnectionsPage, ConnectionsPrivacy, useConnections, webBuild } from '../connect/ConnectionScreens';
import type { RecentItem } from '../session/documentSession';

export interface FileCommands {
  onNew?: () => unknown;
  onOpen?: () => unknown;
  onSave?: () => unknown;
  onSaveAs?: () => unknown;
  onExportPdf?: () => unknown;
  onClose?: () => unknown;
  onOptions?: () => unknown;
  onPrint?: () => unknown;
}

interface FileViewProps {
  page: FileViewPage;
  onClose: () => void;
  appName: string;
  title: string;
  accent?: string;
  session: DocumentSession;
  commands: FileCommands;
  canPrint: boolean;
  /** The Print page's content; without it Print runs the print command directly. */
  printPage?: ReactNode;
  saveAsShortcut?: string;
}

export function FileView(props: FileViewProps & { open: boolean }) {
  if (!props.open) return null;
  return <FileViewPanel {...props} />;
}

function FileViewPanel(props: FileViewProps) {
  const { onClose, commands, session } = props;
  const ref = useRef<HTMLDivElement>(null);
  const compact = useCompact();
  const mac = platformIsMac();
  const [asked, setAsked] = useState(props.page);
  const connectors = session.connectors;
  const page = pageToShow(asked, {
    canPrint: props.canPrint,
    printPanel: props.printPage !== undefined,
    exportDisabled: false,
    infoPage: false,
    connectors: !!connectors,
    canOpen: !!commands.onOpen,
    canSaveAs: !!commands.onSaveAs,
    remoteSave: session.canSaveRemote(),
  });
  useLayoutEffect(() => {
    const restore = rememberFocus();
    const root = ref.current;
    if (root) (initialFocus(root) ?? root).focus();
    return () => {
      if (!(document.activeElement as HTMLElement | null)?.closest?.('[role="tab"]')) restore(root);
    };
  }, []);
  useEffect(() => {
    void session.refresh();
  }, [session]);
  // The keyboard may sit outside the view (its first control is still disabled while the print
  // preview is prepared, so the focus stays behind it): Escape closes the view from there too.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as Element | null;
      // Inside the view its own handler answers; a dialog or menu over it closes first.
      if (event.key !== 'Escape' || ref.current?.contains(target) || target?.closest?.('[role="dialog"], [role="alertdialog"], [role="menu"]')) return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  const run = (action: (() => unknown) | undefined) => () => {
    onClose();
    void action?.();
  };
  // A page of the view stays in it; a command closes the view first.
  const railButton = (id: string, label: string, icon: IconName, action: (() => unknown) | undefined, shortcut?: string, staysOpen = false) =>
    action && (
      <button
        key={id}
        type="button"
        data-file-command={id}
        title={shortcut ? `${label} (${chordLabel(shortcut, mac)})` : label}
        className="flex w-full items-center gap-2 px-4 py-2 text-left hover:bg-white/15"
        onClick={staysOpen ? () => void action?.() : run(action)}
      >
        <Icon name={icon} />
        {label}
      </button>
    );
  return (
    <div
      ref={ref}
      role="dialog"
      aria-modal="true"
      aria-label={translate('ribbon.file')}
      tabIndex={-1}
      data-testid="file-view"
      className={`fixed inset-0 z-50 flex bg-ui-bg outline-none ${compact ? 'flex-col' : ''}`}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          onClose();
        } else if (ref.current && trapTab(ref.current, event)) event.stopPropagation();
      }}
    >
      <nav aria-label={translate('backstage.commands')} className={`flex shrink-0 flex-col py-2 text-sm text-white ${compact ? '' : 'w-56'}`} style={{ background: props.accent ?? 'var(--ui-focus)' }}>
        <button
          type="button"
          aria-label={translate('backstage.back')}
          title={translate('backstage.backTip')}
          className="mx-3 mb-2 flex h-9 w-9 items-center justify-center rounded-full border border-white/60 hover:bg-white/15"
          onClick={onClose}
        >
          <Icon name="back" />
        </button>
        {railButton('new', translate('backstage.new'), 'file', commands.onNew, 'Mod+N')}
        {railButton('open', translate('backstage.open'), 'open', connectors && commands.onOpen ? () => setAsked('open') : commands.onOpen, 'Mod+O', !!connectors)}
        {railButton('save', translate('cmd.save'), 'save', commands.onSave, 'Mod+S')}
        {railButton('saveAs', translate('backstage.saveAs'), 'save', connectors && commands.onSaveAs && session.canSaveRemote() ? () => setAsked('saveAs') : commands.onSaveAs, props.saveAsShortcut ?? 'F12', !!connectors && session.canSaveRemote())}
        {props.canPrint && railButton('print', translate('backstage.print'), 'print', props.printPage !== undefined ? () => setAsked('print') : commands.onPrint, 'Mod+P', props.printPage !== undefined)}
        {props.canPrint && railButton('pdf', translate('backstage.exportPdf'), 'pdf', commands.onExportPdf)}
        <div className="mt-auto">
          {railButton('close', translate('backstage.close'), 'close', commands.onClose)}
          {railButton('options', translate('backstage.options'), 'options', commands.onOptions)}
          <div className="px-4 pt-2 text-xs opacity-80" title={packageInfo.version}>
            {`${props.appName} ${versionText(packageInfo.version)}`}
          </div>
        </div>
      </nav>
      <main className="min-w-0 flex-1 overflow-auto p-6">
        <header className="mb-4">
          <h2 className="text-lg font-semibold">{props.appName}</h2>
          <div className="text-ui-muted">{props.title || translate('doc.untitled')}</div>
        </header>
        {page === 'print' && props.printPage}
        {page === 'home' && <RecentList session={session} onChosen={onClose} />}
        {connectors && (page === 'open' || page === 'saveAs') && (
          <ConnectionsPage
            mode={page === 'open' ? 'open' : 'save'}
            session={session}
            manager={connectors}
            suggestedName={props.title.replace(/\s•$/, '') || `${translate('doc.untitled')}${connectors.accepted[0] ?? ''}`}
            onDevice={run(page === 'open' ? commands.onOpen : commands.onSaveAs)}
            onDone={onClose}
          />
        )}
        {page === 'home' && session.backend.storage && <PrivacySection session={session} />}
        {page === 'home' && connectors && <ConnectionsPrivacy manager={connectors} web={webBuild(session)} />}
      </main>
    </div>
  );
}

function RecentList({ session, onChosen }: { session: DocumentSession; onChosen: () => void }) {
  const recent = useObservable(session, (s) => s.recent);
  const browser = session.backend.storage?.kind === 'browser';
  const connections = useConnections(session.connectors);
  // A remote file is found by its connection and its path there; a local one by its path, or in a browser by its stored copy.
  const place = (entry: RecentItem) =>
    entry.remote ? `${connections?.find((c) => c.id === entry.remote!.connectionId)?.name ?? '?'} \u203a ${entry.remote.path}` : entry.path;
  const tip = (entry: RecentItem) => (entry.remote || !browser ? (place(entry) ?? entry.name) : translate('recent.browserCopy', { name: entry.name }));
  return (
    <section aria-labelledby="recent-heading">
      <h3 id="recent-heading" className="mb-2 font-semibold">
        {translate('recent.title')}
      </h3>
      {recent.length === 0 ? (
        <p className="text-ui-muted">{translate('recent.empty')}</p>
      ) : (
        <ul data-testid="recent-files" className="flex flex-col">
          {recent.map((entry) => (
            <li key={`${entry.name}\u0000${entry.path ?? ''}\u0000${entry.openedAt}`}>
              <button
                type="button"
                title={tip(entry)}
                className="flex w-full items-center gap-3 rounded px-2 py-1.5 text-left hover:bg-ui-hover"
                onClick={() => {
                  onChosen();
                  void session.openRecent(entry);
                }}
              >
                <Icon name={entry.remote ? 'cloud' : 'file'} />
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate">{entry.name}</span>
                  {place(entry) && <span className="truncate text-xs text-ui-muted">{place(entry)}</span>}
                </span>
                <span className="text-xs text-ui-muted">{shortTime(entry.openedAt)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {browser && <p className="mt-3 text-xs text-ui-muted">{translate('recent.webNote')}</p>}
    </section>
  );
}

/** What this app keeps on the device, the autosave switch and the removal of local copies. */
function PrivacySection({ session }: { session: DocumentSession }) {
  const keep = useObservable(session, (s) => s.keepAutosave);
  const [removed, setRemoved] = useState(false);
  const desktop = session.backend.storage?.kind !== 'browser';
  return (
    <section aria-labelledby="privacy-heading" className="mt-6 max-w-xl">
      <h3 id="privacy-heading" className="mb-2 font-semibold">
        {translate('privacy.title')}
      </h3>
      <p className="mb-2 text-sm">{translate(desktop ? 'privacy.desktop' : 'privacy.web')}</p>
      <p className="mb-2 text-sm">{translate('privacy.report')}</p>
      <label className="mb-2 flex items-center gap-2 text-sm">
        <input type="checkbox" checked={keep} onChange={(event) => void session.setKeepAutosave(event.target.checked)} />
        {translate(desktop ? 'privacy.keepDesktop' : 'privacy.keep')}
      </label>
      <button
        type="button"
        className="rounded-md border border-ui-border px-3 py-1 text-sm hover:bg-ui-hover"
        onClick={() =>
          void session.clearLocalData().then(() => {
            setRemoved(true);
          })
        }
      >
        {translate(desktop ? 'privacy.removeDesktop' : 'privacy.remove')}
      </button>
      {removed && (
        <p role="status" className="mt-2 text-sm">
          {translate('privacy.removed')}
        </p>
      )}
    </section>
  );
}

/** The "?" button: a menu with the keyboard-shortcut overview and, where offered, the problem report. */
export function HelpMenu({ onReport }: { onReport?: () => void }) {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const ref = useRef<HTMLButtonElement>(null);
  const close = () => {
    setAt(null);
    ref.current?.focus();
  };
  return (
    <>
      <button
        ref={ref}
        type="button"
        aria-label={translate('group.help')}
        aria-haspopup="menu"
        className="flex h-6 w-6 items-center justify-center rounded-full border border-ui-border text-xs hover:bg-ui-hover"
        onClick={() => {
          const box = ref.current!.getBoundingClientRect();
          setAt(at ? null : { x: box.left, y: box.bottom + 2 });
        }}
      >
        ?
      </button>
      <ContextMenu
        at={at}
        label={translate('group.help')}
        onClose={close}
        items={[
          { id: 'shortcuts', label: translate('shortcuts.title'), shortcut: 'Mod+/', onSelect: () => void sendShortcut('Mod+/') },
          ...(onReport ? [{ id: 'report', label: translate('report.menu'), onSelect: onReport }] : []),
        ]}
      />
    </>
  );
}
