import { useEffect, useMemo, useState } from 'react';
import { DocumentClient, type Exchange } from '../client/documentClient';
import { translate } from '../i18n/i18n';
import { useLanguage } from '../i18n/LocaleProvider';
import type { Backend } from '../platform/backend';
import { CloseGuard } from '../session/closeGuard';
import { DocumentSession } from '../session/documentSession';
import { AppStore } from '../store/appStore';
import type { NorvaCommand } from '../store/types';
import { ValidationAlert } from './ValidationAlert';
import { BusyBar, DialogHost, RecoveryBanner, StatusBar, Toasts, UnsavedPrompt } from './chrome';
import { FormulaBar } from './FormulaBar';
import { FormulaKeys } from './FormulaKeys';
import { GridView } from './GridView';
import { ChartFormatPane } from './ChartFormatPane';
import { PivotPane, PivotStaleBar } from './PivotPane';
import { WatchWindow } from './WatchWindow';
import { CommentsPane } from './CommentsPane';
import { PictureFileInput } from './PictureFileInput';
import { ensureExtension, PromptDialog } from './kit';
import { ShortcutHelp } from './ShortcutHelp';
import { HELP_ONLY_ROWS, shortcutTable } from '../keys/shortcuts';
import { useShortcuts } from '../keys/useShortcuts';
import { windowActions } from './windowActions';
import { WindowRibbon } from './WindowRibbon';
import { GridMenu } from './GridMenu';
import { SheetTabs } from './SheetTabs';
import { useObservable } from './useStore';
import { ConnectorPrompts, useRemoteBinding } from '../connect/ConnectionScreens';
import { AssistantPane, useAssistantChord } from '../assistant/AssistantPane';

declare global {
  interface Window {
    /** Sends one document command as the page's own edits go: through the store, the session and the shell. */
    __norvaApply?: (command: NorvaCommand) => Promise<boolean>;
    __norvaUndo?: () => Promise<void>;
    /** The document client's last exchanges, for the window benchmark's split of a command's time. */
    __norvaExchanges?: readonly Exchange[];
  }
}

export interface WindowObjects {
  session: DocumentSession;
  client: DocumentClient;
  store: AppStore;
  guard: CloseGuard;
  /** The close guard's save: under a name with ".xlsx" made sure of, or the current binding; true when clean after. */
  save: (name?: string) => Promise<boolean>;
}

/** The long-lived objects of one window, created once per page. */
export function createWindowObjects(backend: Backend): WindowObjects {
  const session = new DocumentSession(backend);
  const client = new DocumentClient(session.backend);
  const store = new AppStore(client);
  store.assistant = session.assistant;
  const save = async (name?: string) => {
    await store.saveFile(name === undefined ? undefined : ensureExtension(name, '.xlsx'));
    return !store.getState().dirty;
  };
  const guard = new CloseGuard(session.backend, {
    dirty: () => store.getState().dirty,
    name: () => store.getState().name,
    defaultName: translate('norva.defaultName'),
    save,
    discard: () => session.discardOwn(),
  });
  return { session, client, store, guard, save };
}


export function App({ backend }: { backend: Backend }) {
  const [objects] = useState(() => createWindowObjects(backend));
  const { session, store, guard, save } = objects;
  const name = useObservable(store, (s) => s.name);
  const dirty = useObservable(store, (s) => s.dirty);
  // Every view takes its texts from the current language: a switch repaints them all.
  useLanguage();
  const [helpOpen, setHelpOpen] = useState(false);
  const [saveAsOpen, setSaveAsOpen] = useState(false);
  const [formulaBar, setFormulaBar] = useState(true);
  const actions = useMemo(
    () =>
      windowActions({
        store,
        guard,
        windows: backend.windows !== null,
        saveAs: async () => (backend.kind === 'desktop' ? store.saveFile(undefined, true) : setSaveAsOpen(true)),
        openHelp: () => setHelpOpen(true),
        canPrint: backend.capabilities.print,
      }),
    [store, guard, backend],
  );
  const shortcuts = useMemo(() => shortcutTable(actions, { severalWindows: backend.windows !== null }), [actions, backend]);
  useShortcuts(shortcuts);
  useAssistantChord(session.assistant);

  useEffect(() => {
    let live = true;
    void (async () => {
      await store.init();
      if (!live) return;
      session.attach({
        restore: (json, docName) => store.restoreRecovery(json, docName),
        restoreEntry: (id, docName) => store.restoreRecoveryEntry(id, docName),
        openFile: (file) => store.openBytes(file),
        onError: (error) => store.pushError(error),
        confirmReplace: async () => (await guard.ensureSaved()) === 'proceed',
        saveAs: (fileName) => save(fileName),
      });
      session.start();
    })();
    const unwatch = guard.watchWindow();
    // A document asked for here that failed in a window of its own is told here.
    const unlistenFailed = backend.windows?.onOpenFailed?.((message) => store.pushError(message));
    window.__norvaApply = (command) => store.applyChecked(command);
    window.__norvaUndo = () => store.undo();
    window.__norvaExchanges = store.client.exchanges;
    return () => {
      live = false;
      window.__norvaApply = undefined;
      window.__norvaUndo = undefined;
      window.__norvaExchanges = undefined;
      unwatch();
      unlistenFailed?.();
      session.stop();
    };
  }, [session, store, guard, save, backend]);

  const remote = useRemoteBinding(session.connectors);
  useEffect(() => {
    const title = store.title();
    void backend.title.set(session.connectors?.decorateTitle(title) ?? title).catch(() => undefined);
    guard.syncDirty();
  }, [backend, store, guard, session, name, dirty, remote]);

  return (
    <main data-vl-app="" className="flex h-full flex-col">
      <RecoveryBanner session={session} />
      <WindowRibbon store={store} session={session} actions={actions} formulaBar={formulaBar} setFormulaBar={setFormulaBar} />
      {formulaBar && <FormulaBar store={store} />}
      <PivotStaleBar store={store} />
      <div className="flex min-h-0 flex-1">
        <GridView store={store} />
        <ChartFormatPane store={store} />
        <PivotPane store={store} />
        <WatchWindow store={store} />
        <CommentsPane store={store} />
        {session.assistant && <AssistantPane engine={session.assistant} store={store} host={backend.assistant} />}
      </div>
      <PictureFileInput store={store} />
      <SheetTabs store={store} />
      <StatusBar store={store} session={session} />
      <GridMenu store={store} actions={actions} />
      <FormulaKeys store={store} />
      <Toasts store={store} />
      <BusyBar store={store} />
      <DialogHost store={store} />
      <ValidationAlert store={store} />
      <UnsavedPrompt guard={guard} />
      {session.connectors && <ConnectorPrompts manager={session.connectors} />}
      <ShortcutHelp open={helpOpen} onClose={() => setHelpOpen(false)} table={shortcuts} extra={HELP_ONLY_ROWS} />
      <PromptDialog
        open={saveAsOpen}
        title={translate('saveAs.title')}
        label={translate('saveAs.fileName')}
        initial={name ?? translate('norva.defaultName')}
        confirmLabel={translate('unsaved.save')}
        onSubmit={(fileName) => {
          setSaveAsOpen(false);
          // A .csv name saves the active sheet's values through the CSV dialog.
          if (/\.csv$/i.test(fileName.trim())) store.openDialog({ kind: 'saveCsv', name: fileName });
          else void save(fileName);
        }}
        onClose={() => setSaveAsOpen(false)}
      />
    </main>
  );
}
