import { translate } from '../i18n/i18n';
import type { Backend } from '../platform/backend';

export interface DocumentAdapter {
  dirty(): boolean;
  name(): string | null;
  defaultName: string;
  save(name?: string): Promise<boolean>;
  /** The user chose to lose the unsaved work: its recovery copy goes with it. */
  discard(): Promise<void>;
}

export type CheckResult = 'proceed' | 'cancel';
export type SaveAnswer = 'save' | 'discard' | 'cancel';

export type Prompt = null | { kind: 'save'; name: string } | { kind: 'name'; initial: string };

/** Asks save, don't save or cancel before unsaved work goes away. */
export class CloseGuard {
  private prompt: Prompt = null;
  private settlePrompt: ((answer: SaveAnswer | string | null) => void) | null = null;
  private checking = false;
  private sentGuard: boolean | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly backend: Backend,
    private readonly doc: DocumentAdapter,
  ) {}

  getState = (): Prompt => this.prompt;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private show(prompt: Prompt): Promise<SaveAnswer | string | null> {
    this.settle(this.prompt?.kind === 'save' ? 'cancel' : null);
    return new Promise((resolve) => {
      this.prompt = prompt;
      this.settlePrompt = resolve;
      this.emit();
    });
  }

  private settle(answer: SaveAnswer | string | null): void {
    const settle = this.settlePrompt;
    this.settlePrompt = null;
    this.prompt = null;
    if (settle) {
      settle(answer);
      this.emit();
    }
  }

  private emit(): void {
    for (const listener of [...this.listeners]) listener();
  }

  choose(answer: SaveAnswer): void {
    if (this.prompt?.kind === 'save') this.settle(answer);
  }

  submitName(name: string | null): void {
    if (this.prompt?.kind !== 'name') return;
    if (name !== null && name.trim() === '') return;
    this.settle(name);
  }

  async ensureSaved(): Promise<CheckResult> {
    if (this.checking) return 'cancel';
    this.checking = true;
    try {
      if (!this.doc.dirty()) return 'proceed';
      const answer = await this.show({ kind: 'save', name: this.doc.name() ?? translate('doc.untitled') });
      if (answer === 'cancel' || answer === null) return 'cancel';
      if (answer === 'discard') {
        await this.doc.discard();
        return 'proceed';
      }
      let name: string | undefined;
      if (!this.doc.name() && this.backend.kind === 'module') {
        const given = await this.show({ kind: 'name', initial: this.doc.defaultName });
        if (typeof given !== 'string') return 'cancel';
        name = given;
      }
      let saved = false;
      try {
        saved = await this.doc.save(name);
      } catch {
        saved = false;
      }
      return saved && !this.doc.dirty() ? 'proceed' : 'cancel';
    } finally {
      this.checking = false;
    }
  }

  async run(action: () => unknown): Promise<boolean> {
    if ((await this.ensureSaved()) !== 'proceed') return false;
    await action();
    return true;
  }

  async runNew(action: () => unknown): Promise<boolean> {
    if (this.backend.windows) {
      await this.backend.windows.newWindow();
      return true;
    }
    return this.run(action);
  }

  async runOpen(action: () => unknown): Promise<boolean> {
    if (this.backend.windows) {
      await action();
      return true;
    }
    return this.run(action);
  }

  async closeWindow(): Promise<boolean> {
    if (!this.backend.windows) return false;
    await this.backend.windows.closeWindow().catch(() => undefined);
    return true;
  }

  syncDirty(): void {
    const hooks = this.backend.closeHooks;
    const dirty = this.doc.dirty();
    if (!hooks || this.sentGuard === dirty) return;
    this.sentGuard = dirty;
    hooks.setGuard(dirty).catch(() => {
      // Sent again at the next change of the dirty state.
      this.sentGuard = null;
    });
  }

  async closeRequested(): Promise<void> {
    const hooks = this.backend.closeHooks;
    // A close request while a check runs is answered by that check; telling the shell "cancelled"
    // here would end a pending quit that the open prompt may still let through.
    if (!hooks || this.checking) return;
    if ((await this.ensureSaved()) === 'cancel') {
      await hooks.cancelled().catch(() => undefined);
      return;
    }
    this.sentGuard = false;
    await hooks.setGuard(false).catch(() => undefined);
    await hooks.close();
  }

  watchWindow(win: Window | undefined = globalThis.window): () => void {
    const hooks = this.backend.closeHooks;
    if (hooks) {
      this.sentGuard = null;
      this.syncDirty();
      return hooks.listen(() => void this.closeRequested());
    }
    if (!win) return () => undefined;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      if (!this.doc.dirty()) return;
      event.preventDefault();
      event.returnValue = '';
    };
    win.addEventListener('beforeunload', onBeforeUnload);
    return () => win.removeEventListener('beforeunload', onBeforeUnload);
  }
}
