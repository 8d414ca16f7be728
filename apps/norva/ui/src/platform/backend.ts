import { localizer, translate } from '../i18n/i18n';
import { base64ToBytes } from './base64';
import { findPageInterface, listenHere, type PageInterface } from './pageInterface';
import { appWord, createBrowserStorage } from './browserStorage';
import { createDesktopStorage, type PageStorage } from './storage';
import { openedFileOf, type OpenedFile } from './openedFile';
import { ConnectionManager } from '../connect/manager';
import { desktopConnectionStore, desktopProvider } from '../connect/desktop';
import { browserKeyStore, desktopKeyStore, type KeyStore } from '../assistant/engine';

export type { OpenedFile } from './openedFile';

export interface BackendCapabilities {
  print: boolean;
  saveAs: boolean;
  share: boolean;
  pdf: boolean;
}

export interface Paper {
  widthMm: number;
  heightMm: number;
  landscape: boolean;
}

export type SaveResult = boolean | { name: string; path?: string };

export interface WindowCommands {
  newWindow(): Promise<void>;
  closeWindow(): Promise<void>;
  /**
   * A document failed to open in a window made for it: the window goes, and `message` shows in the
   * window the user asked from. False when this window stays (the user's own, or the only one).
   */
  dropFailedWindow?(message: string): Promise<boolean>;
  /** Messages of documents that failed to open in windows of their own, which went again. */
  onOpenFailed?(callback: (message: string) => void): () => void;
}

/** A save the shell takes from the core: false when cancelled; `csv` when the dialog chose a CSV file, nothing written yet. */
export type CoreSaveResult = false | { name: string; path?: string; csv?: boolean };

export interface CoreSaveOptions {
  saveAs: boolean;
  suggestedName?: string;
  /** Told once the dialog has answered and the shell takes and writes the file. */
  onWriting?: () => void;
}

export interface LaunchTake {
  file: OpenedFile | null;
  notOpened: string[];
  unsupported: string[];
}

export interface LaunchDocuments {
  pending(): Promise<boolean>;
  take(open: boolean): Promise<LaunchTake>;
  subscribe(callback: () => void): () => void;
}

export interface TitleController {
  set(text: string): Promise<void>;
}

/** Hooks of the shell's close guard; only the desktop backend has them. */
export interface CloseHooks {
  setGuard(on: boolean): Promise<void>;
  listen(callback: () => void): () => void;
  close(): Promise<void>;
  cancelled(): Promise<void>;
}

export type BackendKind = 'desktop' | 'module';

/** What the assistant needs of the platform: its key store and, where the shell offers it, a native file export. */
export interface AssistantHost {
  keys: KeyStore;
  exportFile: ((args: { suggestedName: string; bytesBase64: string; filterName: string; extension: string }) => Promise<string | null>) | null;
}

export interface Backend {
  kind: BackendKind;
  /** The assistant's platform part; absent where the assistant is not offered. */
  assistant?: AssistantHost | null;
  storage: PageStorage | null;
  /** Remote connections, where this backend offers them. */
  connectors?: ConnectionManager | null;
  capabilities: BackendCapabilities;
  windows: WindowCommands | null;
  launchDocuments: LaunchDocuments | null;
  closeHooks: CloseHooks | null;
  mobile: boolean;
  title: TitleController;
  ping(): Promise<string>;
  dispatch(request: Record<string, unknown>): Promise<unknown>;
  /**
   * Desktop only: the shell loads its stored recovery entry into the window's document as a
   * "restoreRecovery" request would, so that the copy never enters the page; the reply as
   * `dispatch` gives it, or null when there is no such entry.
   */
  restoreRecoveryEntry?(id: string): Promise<unknown>;
  /**
   * Desktop only: the shell takes a range's clipboard text from the core and puts it on the system
   * clipboard, so that a copy of a million rows never passes through the page: {copy} with the
   * copy's number, or {err} with the core's refusal.
   */
  copyRangeToClipboard?(request: { sheet: number; r0: number; c0: number; r1: number; c1: number }): Promise<unknown>;
  /** Desktop only: the system clipboard read by the shell for a paste: {own: true} while it holds copy `copy`, else {own: false, text}, or {err} for a text too long to paste. */
  readClipboard?(copy: number | null): Promise<unknown>;
  openFile(): Promise<OpenedFile | null>;
  /**
   * Desktop only: the shell asks where first, then takes the file's bytes from the core with
   * `request` ("saveXlsx" or "saveCsv"), so that the dialog comes at once and a big workbook's bytes
   * never cross into the page. A "saveCsv" goes where the workbook's dialog chose a CSV file.
   */
  saveFromCore?(request: Record<string, unknown>, options: CoreSaveOptions): Promise<CoreSaveResult>;
  saveFile(suggestedName: string, bytesBase64: string, options?: { saveAs?: boolean }): Promise<SaveResult>;
  share(suggestedName: string, bytesBase64: string): Promise<void>;
  exportPdf(suggestedName: string, paper: Paper): Promise<unknown>;
  sharePdf(suggestedName: string, paper: Paper): Promise<void>;
  takeLaunchDocument(): Promise<OpenedFile | null>;
  setTitle(text: string): Promise<void>;
  print(paper?: Paper): Promise<void>;
}

export class UnsupportedError extends Error {
  readonly code = 'unsupported';
  constructor(readonly feature: 'share' | 'pdf' | 'print') {
    super(`${feature} is not supported on this platform`);
    this.name = 'UnsupportedError';
  }
}

export const ACCEPTED_FILE_TYPES = [
  '.xlsx',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  '.csv',
  'text/csv',
  '.txt',
  'text/plain',
].join(',');

export const A4_PORTRAIT: Paper = { widthMm: 210, heightMm: 297, landscape: false };

export const MODULE_BACKEND_MISSING = 'WASM backend is only available in the web build';

export function completeCapabilities(partial: Partial<BackendCapabilities>): BackendCapabilities {
  return { print: true, saveAs: true, share: false, pdf: false, ...partial };
}

/** The PDF file name for printing, taken from the window title. */
export function pdfNameFromTitle(title: string): string {
  let name = title.split(/\s[\u2013-]\s/)[0];
  name = name.trim().replace(/^•+|•+$/g, '').trim();
  name = name.replace(/\.[A-Za-z0-9]{1,5}$/, '');
  return `${name || translate('doc.untitled')}.pdf`;
}

/** macOS title form: "Book.xlsx • – Velmora Norva" shows as "Book.xlsx — Edited". */
export function macTitle(title: string): string {
  const suffix = /\s[\u2013-]\sVelmora \S+$/;
  if (!suffix.test(title)) return title;
  const base = title.replace(suffix, '');
  const marker = /^•\s+|\s•(?= |$)/;
  if (!marker.test(base)) return base.trim();
  const name = base.replace(marker, '').trim();
  return `${name} — ${translate('window.edited')}`;
}

function isMacOs(): boolean {
  const nav = globalThis.navigator as (Navigator & { userAgentData?: { platform?: string } }) | undefined;
  const platform = nav?.userAgentData?.platform ?? nav?.platform ?? '';
  return /mac/i.test(platform);
}

/** How long the page waits for a native call before it counts as failed. */
export const NATIVE_CALL_BOUND_MS = 60_000;
/** A remote call: the shell's own client gives up on a request after 120 s. */
export const REMOTE_CALL_BOUND_MS = 150_000;

// Calls that wait on the user (a dialog, the keyring's prompt, the system's sharing) or on the
// document core, whose late answer must not be dropped, wait as long as they take.
const UNBOUNDED_CALLS = new Set([
  'dispatch',
  'save_workbook',
  'recovery_store',
  'recovery_restore',
  'copy_range',
  'clipboard_read',
  'open_file_dialog',
  'export_file',
  'export_pdf',
  'connector_secret_get',
  'connector_secret_set',
  'connector_secret_delete',
  'share_pdf',
  'print_pdf',
  'open_document',
  'save_document',
  'share_document',
  'export_document',
]);

/** The wait a native call is given, or null when it waits on the user or the document core. */
export function nativeCallBound(name: string, args: Record<string, unknown>): number | null {
  if (UNBOUNDED_CALLS.has(name)) return null;
  if (name === 'save_file' && args.saveAs !== false) return null;
  return name.startsWith('connector_') ? REMOTE_CALL_BOUND_MS : NATIVE_CALL_BOUND_MS;
}

/** The call's answer, or a failure once the bound has passed without one. */
function withinBound<T>(call: Promise<T>, bound: number | null): Promise<T> {
  if (bound === null) return call;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(translate('shell.noAnswer'))), bound);
  });
  return Promise.race([call, expired]).finally(() => clearTimeout(timer));
}

function failureMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

/** A native command failure as an Error carrying the shell's own value. */
export class NativeCommandError extends Error {
  constructor(
    readonly command: string,
    readonly detail: unknown,
  ) {
    super(failureMessage(detail));
    this.name = 'NativeCommandError';
  }
}

const MENU_TEXT_KEYS: [string, string][] = [
  ['about', 'menu.about'],
  ['services', 'menu.services'],
  ['hide', 'menu.hide'],
  ['hideOthers', 'menu.hideOthers'],
  ['showAll', 'menu.showAll'],
  ['quit', 'menu.quit'],
  ['file', 'menu.file'],
  ['newWindow', 'menu.new'],
  ['closeWindow', 'menu.closeWindow'],
  ['edit', 'menu.edit'],
  ['undo', 'menu.undo'],
  ['redo', 'menu.redo'],
  ['cut', 'menu.cut'],
  ['copy', 'menu.copy'],
  ['paste', 'menu.paste'],
  ['selectAll', 'menu.selectAll'],
  ['view', 'menu.view'],
  ['fullscreen', 'menu.fullscreen'],
  ['window', 'menu.window'],
  ['minimize', 'menu.minimize'],
  ['zoom', 'menu.zoom'],
  ['bringAllToFront', 'menu.bringAllToFront'],
];

export function menuTexts(): Record<string, string> {
  return Object.fromEntries(MENU_TEXT_KEYS.map(([entry, key]) => [entry, translate(key)]));
}

/**
 * A clipboard command's answer, or {err} with the record of a refusal that has a code (the core's,
 * or a text too long to paste); the shell's own failures, which are texts, stay failures.
 */
async function refusedAsRecord(call: () => Promise<unknown>): Promise<unknown> {
  try {
    return await call();
  } catch (error) {
    const detail = error instanceof NativeCommandError ? error.detail : undefined;
    if (typeof detail === 'object' && detail !== null && typeof (detail as { code?: unknown }).code === 'string') return { err: detail };
    throw error;
  }
}

export function createDesktopBackend(shell: PageInterface, win: Window | undefined = globalThis.window): Backend {
  const mobileFlag = win?.__VELMORA_MOBILE__;
  const mobile = mobileFlag === 'android' || mobileFlag === 'ios';
  const pdfSwitch = win?.__VELMORA_PDF__ === true;
  const capabilities = mobile
    ? completeCapabilities({ print: pdfSwitch, saveAs: true, share: true, pdf: pdfSwitch })
    : completeCapabilities({ print: true, saveAs: true, share: false, pdf: pdfSwitch });
  const mac = !mobile && isMacOs();

  const invoke = async (name: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    try {
      return await withinBound(shell.invoke(name, args), nativeCallBound(name, args));
    } catch (error) {
      throw new NativeCommandError(name, error);
    }
  };
  const filterName = () => translate('norva.fileType');
  let rawTitle = '';

  const title: TitleController = {
    async set(text) {
      rawTitle = text;
      const shown = mac ? macTitle(rawTitle) : rawTitle;
      await shell.setTitle(shown);
    },
  };

  const windows: WindowCommands | null = mobile
    ? null
    : {
        async newWindow() {
          await invoke('window_new');
        },
        async closeWindow() {
          await shell.close();
        },
        async dropFailedWindow(message) {
          return (await invoke('open_failed', { message })) === true;
        },
        onOpenFailed(callback) {
          return listenHere(shell, 'velmora://open-failed', (payload) => {
            const message = (payload as { message?: unknown } | null)?.message;
            if (typeof message === 'string') callback(message);
          });
        },
      };

  const launchDocuments: LaunchDocuments | null = mobile
    ? null
    : {
        async pending() {
          return (await invoke('launch_pending')) === true;
        },
        async take(open) {
          const reply = ((await invoke('take_launch_documents', { open })) ?? {}) as Partial<LaunchTake>;
          const file = reply.file ? openedFileOf(reply.file) : null;
          return { file, notOpened: reply.notOpened ?? [], unsupported: reply.unsupported ?? [] };
        },
        subscribe(callback) {
          return listenHere(shell, 'velmora://open-document', callback);
        },
      };

  const closeHooks: CloseHooks = {
    async setGuard(on) {
      await invoke('set_close_guard', { on });
    },
    listen(callback) {
      return listenHere(shell, 'velmora://close-requested', callback);
    },
    close: () => shell.close(),
    async cancelled() {
      await invoke('close_cancelled');
    },
  };

  const connectors = mobile ? null : new ConnectionManager(desktopProvider(invoke), desktopConnectionStore(invoke));
  const backend: Backend = {
    kind: 'desktop',
    storage: createDesktopStorage(invoke),
    connectors,
    assistant: mobile
      ? null
      : { keys: desktopKeyStore(invoke), exportFile: async (args) => ((await invoke('export_file', args)) as { path?: string } | null)?.path ?? null },
    capabilities,
    windows,
    launchDocuments,
    closeHooks,
    mobile,
    title,
    async ping() {
      return String(await invoke('ping'));
    },
    async dispatch(request) {
      const reply = await invoke('dispatch', { request: JSON.stringify(request) });
      return typeof reply === 'string' ? JSON.parse(reply) : reply;
    },
    async restoreRecoveryEntry(id) {
      const reply = await invoke('recovery_restore', { id });
      return typeof reply === 'string' ? JSON.parse(reply) : reply;
    },
    ...(mobile
      ? {}
      : {
          copyRangeToClipboard: (request: { sheet: number; r0: number; c0: number; r1: number; c1: number }) => refusedAsRecord(() => invoke('copy_range', request)),
          readClipboard: (copy: number | null) => refusedAsRecord(() => invoke('clipboard_read', { copy })),
        }),
    async openFile() {
      const reply = (await (mobile
        ? invoke('open_document')
        : invoke('open_file_dialog', { dialog: { title: translate('dialog.open.title'), filterName: filterName() } }))) as
        | OpenedFile
        | null;
      if (!reply) return null;
      return openedFileOf(reply);
    },
    ...(mobile
      ? {}
      : {
          async saveFromCore(request: Record<string, unknown>, options: CoreSaveOptions): Promise<CoreSaveResult> {
            const unlisten = options.onWriting ? listenHere(shell, 'velmora://save-writing', options.onWriting) : null;
            try {
              const reply = (await invoke('save_workbook', {
                request: JSON.stringify(request),
                saveAs: options.saveAs,
                ...(options.suggestedName === undefined ? {} : { suggestedName: options.suggestedName }),
                dialog: { title: translate('dialog.saveAs.title'), filterName: filterName() },
              })) as { name: string; path?: string; csv?: boolean } | null;
              return reply ?? false;
            } finally {
              unlisten?.();
            }
          },
        }),
    async saveFile(suggestedName, bytesBase64, options) {
      const saveAs = options?.saveAs === true;
      const remote = await connectors?.trySave(suggestedName, bytesBase64, { saveAs });
      if (remote !== undefined && remote !== null) return remote;
      const reply = (await (mobile
        ? invoke('save_document', { suggestedName, bytesBase64, saveAs })
        : invoke('save_file', {
            suggestedName,
            bytesBase64,
            saveAs,
            dialog: { title: translate('dialog.saveAs.title'), filterName: filterName() },
          }))) as { name: string; path?: string | null } | null;
      if (!reply) return false;
      connectors?.localSaved();
      return typeof reply.path === 'string' ? { name: reply.name, path: reply.path } : { name: reply.name };
    },
    async share(suggestedName, bytesBase64) {
      if (!mobile) throw new UnsupportedError('share');
      await invoke('share_document', { suggestedName, bytesBase64 });
    },
    async exportPdf(suggestedName, paper) {
      if (!capabilities.pdf) throw new UnsupportedError('pdf');
      return invoke('export_pdf', { suggestedName, paper, dialog: { title: translate('dialog.exportPdf.title') } });
    },
    async sharePdf(suggestedName, paper) {
      if (!(mobile && capabilities.pdf)) throw new UnsupportedError('share');
      await invoke('share_pdf', { suggestedName, paper });
    },
    async takeLaunchDocument() {
      if (!mobile) return null;
      return ((await invoke('take_launch_document')) as OpenedFile | null) ?? null;
    },
    setTitle: (text) => title.set(text),
    async print(paper) {
      if (mobile) {
        if (!capabilities.pdf) throw new UnsupportedError('print');
        await invoke('print_pdf', { suggestedName: pdfNameFromTitle(rawTitle), paper: paper ?? A4_PORTRAIT });
        return;
      }
      try {
        await invoke('print_webview');
      } catch {
        win?.print();
      }
    },
  };

  if (mac) {
    // The native menu bar is the shell's: it shows these texts until it is sent new ones.
    const sendMenuTexts = () => void invoke('menu_texts', { texts: menuTexts() }).catch(() => undefined);
    sendMenuTexts();
    localizer.subscribe(sendMenuTexts);
  }
  return backend;
}

/** A compiled core module of a web build: ping and dispatch answer synchronously. */
export interface CoreModule {
  ping(): string;
  dispatch(requestJson: string): string;
}

export type ModuleLoader = () => Promise<CoreModule>;

/** The desktop program carries no core module: a page opened outside the shell renders nothing. */
export const desktopModuleLoader: ModuleLoader = () => Promise.reject(new Error(MODULE_BACKEND_MISSING));

export function createModuleBackend(core: CoreModule, storage: PageStorage | null, win: Window | undefined = globalThis.window): Backend {
  const testInvoke =
    typeof win?.__VELMORA_TEST_INVOKE__ === 'function' && win?.__VELMORA_PLATFORM__ === 'desktop'
      ? (win.__VELMORA_TEST_INVOKE__ as (name: string, args: Record<string, unknown>) => Promise<unknown>)
      : null;
  const capabilities = completeCapabilities({ print: true, saveAs: true, share: false, pdf: testInvoke !== null });
  const doc = win?.document;
  const title: TitleController = {
    async set(text) {
      if (doc) doc.title = text;
    },
  };
  return {
    kind: 'module',
    storage,
    assistant: { keys: browserKeyStore(), exportFile: null },
    capabilities,
    windows: null,
    launchDocuments: null,
    closeHooks: null,
    mobile: false,
    title,
    async ping() {
      return core.ping();
    },
    async dispatch(request) {
      return JSON.parse(core.dispatch(JSON.stringify(request)));
    },
    openFile() {
      return new Promise<OpenedFile | null>((resolve, reject) => {
        if (!doc) return resolve(null);
        const input = doc.createElement('input');
        input.type = 'file';
        input.accept = ACCEPTED_FILE_TYPES;
        input.hidden = true;
        const done = () => input.remove();
        input.addEventListener('cancel', () => {
          done();
          resolve(null);
        });
        input.addEventListener('change', () => {
          const file = input.files?.[0];
          done();
          if (!file) return resolve(null);
          const reader = new FileReader();
          reader.onload = () => {
            const url = String(reader.result);
            resolve({ name: file.name, bytesBase64: url.slice(url.indexOf(',') + 1) });
          };
          reader.onerror = () => reject(reader.error ?? new Error('cannot read file'));
          reader.readAsDataURL(file);
        });
        doc.body.appendChild(input);
        input.click();
      });
    },
    async saveFile(suggestedName, bytesBase64) {
      if (!doc) return false;
      const bytes = base64ToBytes(bytesBase64);
      const type = suggestedName.toLowerCase().endsWith('.xlsx')
        ? 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'
        : 'application/octet-stream';
      const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
      const link = doc.createElement('a');
      link.href = url;
      link.download = suggestedName;
      doc.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 0);
      return true;
    },
    async share() {
      throw new UnsupportedError('share');
    },
    async exportPdf(suggestedName, paper) {
      if (!testInvoke) throw new UnsupportedError('pdf');
      return testInvoke('export_pdf', { suggestedName, paper, dialog: { title: translate('dialog.exportPdf.title') } });
    },
    async sharePdf() {
      throw new UnsupportedError('share');
    },
    async takeLaunchDocument() {
      return null;
    },
    setTitle: (text) => title.set(text),
    async print() {
      win?.print();
    },
  };
}

/**
 * Chooses the backend: the desktop backend when the shell's page interface is present,
 * otherwise the module backend over a loaded core module (which the desktop build lacks).
 */
export async function createBackend(loader: ModuleLoader = desktopModuleLoader, win: Window | undefined = globalThis.window): Promise<Backend> {
  const shell = findPageInterface(win);
  if (shell) return createDesktopBackend(shell, win);
  const core = await loader();
  const factory = globalThis.indexedDB;
  const storage = factory ? createBrowserStorage(factory, `velmora-${appWord(core.ping())}`) : null;
  return createModuleBackend(core, storage, win);
}
