// The window's ribbon and File view over the store: tabs follow the active cell, commands run
// the window's actions, and the store's ribbon request switches tabs.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { translate } from '../i18n/i18n';
import type { Actions } from '../keys/shortcuts';
import type { DocumentSession } from '../session/documentSession';
import type { AppStore } from '../store/appStore';
import { FileView, HelpMenu } from './FileView';
import { OPEN_BACKSTAGE_EVENT, type FileViewPage } from './fileViewModel';
import { Ribbon } from './Ribbon';
import { ribbonTabs, TAB_ORDER } from './ribbonTabs';
import { contextualKey } from './contextualTabs';
import { useObservable } from './useStore';
import { intersects, selectionRect } from '../grid/selection';
import { PrintPanel } from '../print/PrintPanel';
import { pageReport, ReportDialog } from '../report/ReportDialog';

export const APP_NAME = 'Velmora Norva';

const noSubscription = () => () => undefined;

export function WindowRibbon(props: {
  store: AppStore;
  session: DocumentSession;
  actions: Actions;
  formulaBar: boolean;
  setFormulaBar: (shown: boolean) => void;
}) {
  const { store, session, actions } = props;
  // Only what the controls show: moving between cells that look alike re-renders nothing.
  const style = useObservable(store, () => store.activeStyle());
  const display = useObservable(store, () => store.activeCell()?.display ?? '');
  const hasMerge = useObservable(store, (s) => {
    const selected = selectionRect(s.selection);
    return store.merges(s.activeSheet).some((merge) => intersects(merge, selected));
  });
  useObservable(store, (s) => s.info);
  useObservable(store, (s) => s.activeSheet);
  // Remove Arrows and Show Formulas show the trace and the view as they change.
  useObservable(store, () => store.trace.arrows.length > 0);
  useObservable(store, (s) => s.showFormulas);
  useObservable(store, () => contextualKey(store));
  // The Format Painter button shows whether the painter is armed.
  useObservable(store, (s) => s.painter);
  useObservable(store, (s) => {
    const view = store.sheetView(s.activeSheet);
    return `${view.zoom} ${view.showGridlines} ${view.showHeadings} ${view.frozenRows} ${view.frozenCols} ${view.splitX ?? 0} ${view.splitY ?? 0}`;
  });
  const canUndo = useObservable(store, (s) => s.canUndo);
  const canRedo = useObservable(store, (s) => s.canRedo);
  const name = useObservable(store, (s) => s.name);
  const dirty = useObservable(store, (s) => s.dirty);
  const request = useObservable(store, (s) => s.ribbonRequest);
  const [tab, setTab] = useState<string>('home');
  const [fileView, setFileView] = useState<FileViewPage | null>(null);

  useEffect(() => {
    if (request) setTab(request.tab);
  }, [request]);

  useEffect(() => {
    const onOpen = (event: Event) => {
      event.preventDefault();
      setFileView(((event as CustomEvent).detail as FileViewPage | undefined) ?? 'home');
    };
    window.addEventListener(OPEN_BACKSTAGE_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_BACKSTAGE_EVENT, onOpen);
  }, []);

  const focusGrid = () => store.hooks.focusGrid?.();
  const tabs = ribbonTabs({
    store,
    actions,
    style,
    display,
    hasMerge,
    language: 'en',
    formulaBar: props.formulaBar,
    setFormulaBar: props.setFormulaBar,
    focusGrid,
  });
  const active = tabs.some((t) => t.id === tab) ? tab : TAB_ORDER[0];
  const title = `${name ?? translate('doc.untitled')}${dirty ? ' \u2022' : ''}`;
  const capabilities = session.backend.capabilities;
  // The view toggles show which view is on.
  useObservable(store, (s) => s.pageBreakPreview);
  // The ribbon's assistant button shows whether the pane is open.
  useSyncExternalStore(session.assistant?.subscribe ?? noSubscription, () => session.assistant?.getState().panelOpen ?? false);
  const report = session.backend.mobile ? null : pageReport(session.backend);

  return (
    <>
      <Ribbon
        tabs={tabs}
        activeTab={active}
        onTabChange={setTab}
        appName={APP_NAME}
        title={title}
        onFile={(page) => setFileView((page as FileViewPage | undefined) ?? 'home')}
        right={<HelpMenu onReport={report ? () => report.open() : undefined} />}
        undo={{ canUndo, canRedo, onUndo: () => void store.undo(), onRedo: () => void store.redo() }}
      />
      {report && <ReportDialog controller={report} />}
      <FileView
        open={fileView !== null}
        page={fileView ?? 'home'}
        onClose={() => {
          setFileView(null);
          focusGrid();
        }}
        appName={APP_NAME}
        title={title}
        session={session}
        canPrint={capabilities.print}
        printPage={<PrintPanel store={store} backend={session.backend} />}
        commands={{
          onNew: actions.newWorkbook,
          onOpen: actions.open,
          onSave: actions.save,
          onSaveAs: actions.saveAs,
          onClose: actions.closeWindow,
          onOptions: () => store.openDialog({ kind: 'options' }),
        }}
      />
    </>
  );
}
