import { useEffect, useState } from 'react';
import { DocumentClient } from '../client/documentClient';
import { cellName } from '../grid/geometry';
import { translate } from '../i18n/i18n';
import { CompactLanguagePicker } from '../i18n/LanguagePicker';
import { useLanguage } from '../i18n/LocaleProvider';
import type { Backend } from '../platform/backend';
import { CloseGuard } from '../session/closeGuard';
import { DocumentSession } from '../session/documentSession';
import { AppStore } from '../store/appStore';
import type { NorvaCommand } from '../store/types';
import { DialogHost, RecoveryBanner, StatusBar, Toasts, UnsavedPrompt } from './chrome';
import { useCompact } from './compact';
import { GridView } from './GridView';
import { SheetTabs } from './SheetTabs';
import { useObservable } from './useStore';

declare global {
  interface Window {
    /** Sends one document command as the page's own edits go: through the store, the session and the shell. */
    __norvaApply?: (command: NorvaCommand) => Promise<boolean>;
    __norvaUndo?: () => Promise<void>;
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

function withXlsx(name: string): string {
  return name.toLowerCase().endsWith('.xlsx') ? name : `${name}.xlsx`;
}

/** The long-lived objects of one window, created once per page. */
export function createWindowObjects(backend: Backend): WindowObjects {
  const session = new DocumentSession(backend);
  const client = new DocumentClient(session.backend);
  const store = new AppStore(client);
  const save = async (name?: string) => {
    await store.saveFile(name === undefined ? undefined : withXlsx(name));
    return !store.getState().dirty;
  };
  const guard = new CloseGuard(session.backend, {
    dirty: () => store.getState().dirty,
    name: () => store.getState().name,
    defaultName: translate('norva.defaultName'),
    save,
  });
  return { session, client, store, guard, save };
}

function FormulaBar({ store }: { store: AppStore }) {
  useObservable(store, (s) => s.selection);
  useObservable(store, (s) => s.version);
  const anchor = store.activeAnchor();
  const cell = store.activeCell();
  return (
    <div className="flex h-7 shrink-0 items-center gap-2 border-b border-ui-border bg-ui-bg px-2 text-sm">
      <input
        aria-label={translate('norva.nameBox')}
        readOnly
        value={cellName(anchor.row, anchor.col)}
        className="w-24 border border-ui-border bg-ui-bg px-1"
      />
      <span className="text-ui-muted">fx</span>
      <input aria-label={translate('norva.formulaBar')} readOnly value={cell?.input ?? ''} className="min-w-0 flex-1 border border-ui-border bg-ui-bg px-1" />
    </div>
  );
}

function TitleStrip({ store }: { store: AppStore }) {
  const name = useObservable(store, (s) => s.name);
  const dirty = useObservable(store, (s) => s.dirty);
  return (
    <header className="flex h-9 shrink-0 items-center gap-3 bg-accent px-3 text-sm text-white">
      <strong>Velmora Norva</strong>
      <span className="opacity-90">{`${name ?? translate('doc.untitled')}${dirty ? ' \u2022' : ''}`}</span>
      <span className="ml-auto">
        <CompactLanguagePicker />
      </span>
    </header>
  );
}

export function App({ backend }: { backend: Backend }) {
  const [objects] = useState(() => createWindowObjects(backend));
  const { session, store, guard, save } = objects;
  const name = useObservable(store, (s) => s.name);
  const dirty = useObservable(store, (s) => s.dirty);
  // Every view takes its texts from the current language: a switch repaints them all.
  useLanguage();

  useEffect(() => {
    let live = true;
    void (async () => {
      await store.init();
      if (!live) return;
      session.attach({
        restore: (json, docName) => store.restoreRecovery(json, docName),
        openFile: (file) => store.openBytes(file),
        onError: (error) => store.pushError(error),
        confirmReplace: async () => (await guard.ensureSaved()) === 'proceed',
        saveAs: (fileName) => save(fileName),
      });
      session.start();
    })();
    const unwatch = guard.watchWindow();
    window.__norvaApply = (command) => store.applyChecked(command);
    window.__norvaUndo = () => store.undo();
    return () => {
      live = false;
      window.__norvaApply = undefined;
      window.__norvaUndo = undefined;
      unwatch();
      session.stop();
    };
  }, [session, store, guard, save]);

  // The ribbon frame's compact mark, kept by the root while the title strip stands in for the frame.
  const compact = useCompact();
  useEffect(() => {
    document.documentElement.toggleAttribute('data-compact', compact);
  }, [compact]);

  useEffect(() => {
    void backend.title.set(store.title()).catch(() => undefined);
    guard.syncDirty();
  }, [backend, store, guard, name, dirty]);

  return (
    <main data-vl-app="" className="flex h-full flex-col">
      <RecoveryBanner session={session} />
      <TitleStrip store={store} />
      <FormulaBar store={store} />
      <div className="flex min-h-0 flex-1">
        <GridView store={store} />
      </div>
      <SheetTabs store={store} />
      <StatusBar store={store} session={session} />
      <Toasts store={store} />
      <DialogHost store={store} />
      <UnsavedPrompt guard={guard} />
    </main>
  );
}
