// The audit controller: background error checks with their marks, ignored issues and the stepping
// of the Error Checking dialog; the Evaluate Formula stack; the Watch Window's cells and values.
import { translate } from '../i18n/i18n';
import type { DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import { normaliseErrorSettings, readErrorSettings, writeErrorSettings, type ErrorRule, type ErrorSettings } from './errorSettings';
import { patchChangesCells } from './blockCache';
import type { Patch, Rect } from '../client/protocolRecords';

/** What formula auditing may touch of the page. */
type AuditHost = StateFace & DocumentFace & SelectionFace & DialogFace;

export interface ErrorIssue {
  row: number;
  col: number;
  rule: ErrorRule;
  /** The neighbours' formula, for an inconsistent one. */
  suggestion?: string;
}

export interface WatchCell {
  sheet: number;
  row: number;
  col: number;
}

export interface WatchItem extends WatchCell {
  sheetName?: string;
  name?: string;
  value: string;
  formula?: string;
}

export interface EvalStep {
  text: string;
  start: number;
  end: number;
  value?: string;
  stepIn?: { sheet: number } & Rect;
}

export interface Evaluation {
  formula: string;
  result: string;
  steps: EvalStep[];
}

/** One cell on the Evaluate Formula stack; index = steps.length stands past the last step, at the result. */
export interface EvalFrame extends WatchCell {
  evaluation: Evaluation;
  index: number;
}

export const MAX_WATCHES = 100;
export const CHECK_DELAY_MS = 120;
/** The columns a row holds in a position key, so that keys order cells row by row. */
const KEY_ROW = 20_000;

export const positionKey = (row: number, col: number) => row * KEY_ROW + col;
export const ignoreKey = (sheet: number, issue: ErrorIssue) => `${sheet}:${issue.row}:${issue.col}:${issue.rule}`;

/** The issue a step lands on: the next one after the position (or at it, inclusive), wrapping round; the previous one backwards. */
export function stepIssue(issues: readonly ErrorIssue[], at: { row: number; col: number }, direction: 1 | -1, inclusive = false): ErrorIssue | null {
  if (issues.length === 0) return null;
  const here = positionKey(at.row, at.col);
  if (direction === 1) return issues.find((issue) => (inclusive ? positionKey(issue.row, issue.col) >= here : positionKey(issue.row, issue.col) > here)) ?? issues[0];
  const before = issues.filter((issue) => (inclusive ? positionKey(issue.row, issue.col) <= here : positionKey(issue.row, issue.col) < here));
  return before[before.length - 1] ?? issues[issues.length - 1];
}

/** The watches with every cell of a rectangle not watched yet, row by row, up to the limit. */
export function withWatches(watches: readonly WatchCell[], sheet: number, rect: Rect): WatchCell[] {
  const out = [...watches];
  const seen = new Set(watches.map((w) => `${w.sheet}:${w.row}:${w.col}`));
  for (let row = rect.r0; row <= rect.r1 && out.length < MAX_WATCHES; row++) {
    for (let col = rect.c0; col <= rect.c1 && out.length < MAX_WATCHES; col++) {
      const key = `${sheet}:${row}:${col}`;
      if (!seen.has(key)) {
        seen.add(key);
        out.push({ sheet, row, col });
      }
    }
  }
  return out;
}

/** Evaluate: one step on, and from past the last step back to the first. */
export function nextFrame(frame: EvalFrame): EvalFrame {
  return { ...frame, index: frame.index >= frame.evaluation.steps.length ? 0 : frame.index + 1 };
}

/** Step Out: the top frame goes and the one below moves one step on, at most to its end. */
export function steppedOut(frames: readonly EvalFrame[]): EvalFrame[] {
  if (frames.length < 2) return [...frames];
  const rest = frames.slice(0, -1);
  const below = rest[rest.length - 1];
  rest[rest.length - 1] = { ...below, index: Math.min(below.index + 1, below.evaluation.steps.length) };
  return rest;
}

export type IssueAction = 'showSteps' | 'copyFormula' | 'convert' | 'lock';

export function issueAction(issue: ErrorIssue): IssueAction | null {
  switch (issue.rule) {
    case 'errorValue':
    case 'emptyCellRefs':
      return 'showSteps';
    case 'inconsistentFormula':
      return issue.suggestion ? 'copyFormula' : null;
    case 'numberAsText':
      return 'convert';
    case 'unlockedFormula':
      return 'lock';
  }
}

export function describeIssue(issue: ErrorIssue): { title: string; text: string; action: IssueAction | null } {
  return { title: translate(`norva.err.${issue.rule}.title`), text: translate(`norva.err.${issue.rule}.text`), action: issueAction(issue) };
}

const patchTouches = (patch: Patch) => patchChangesCells(patch) || patch.structural.length > 0 || !!patch.sheets || !!patch.cfSheets?.length;

export class AuditController {
  settings: ErrorSettings = readErrorSettings();
  private issues = new Map<number, ErrorIssue[]>();
  private asked = new Set<number>();
  private ignored = new Set<string>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  watches: WatchCell[] = [];
  watchItems: WatchItem[] = [];
  watchOpen = false;
  frames: EvalFrame[] = [];

  constructor(private readonly store: AuditHost) {}

  /** A new document: its sheets' issues are asked afresh. */
  reset(): void {
    this.issues.clear();
    this.asked.clear();
    this.frames = [];
  }

  ensure(sheet: number): void {
    if (this.asked.has(sheet)) return;
    this.asked.add(sheet);
    void this.refresh(sheet);
  }

  onPatch(patch: Patch): void {
    if (patchTouches(patch)) this.schedule();
  }

  schedule(): void {
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      const sheet = this.store.getState().activeSheet;
      // The other sheets' issues may have changed with it: they are asked again once shown.
      this.asked = new Set([sheet]);
      void this.refresh(sheet);
      if (this.watches.length) void this.refreshWatches();
    }, CHECK_DELAY_MS);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Asks the core for a sheet's issues; a failed check keeps the old ones. */
  async refresh(sheet: number): Promise<void> {
    try {
      const issues = (await this.store.client.background.errorChecks(sheet, this.settings.rules)) as ErrorIssue[];
      this.issues.set(sheet, issues);
      this.store.bump();
    } catch {
      // Background checking is silent; the marks stay as they were.
    }
  }

  /** The sheet's issues that are not ignored, in the core's order. */
  issuesOn(sheet: number): ErrorIssue[] {
    return (this.issues.get(sheet) ?? []).filter((issue) => !this.ignored.has(ignoreKey(sheet, issue)));
  }

  /** The issues drawn as marks: none while background checking is off. */
  marks(sheet: number): ErrorIssue[] {
    this.ensure(sheet);
    return this.settings.background ? this.issuesOn(sheet) : [];
  }

  issueAt(sheet: number, row: number, col: number): ErrorIssue | null {
    return this.issuesOn(sheet).find((issue) => issue.row === row && issue.col === col) ?? null;
  }

  activeIssue(): ErrorIssue | null {
    if (!this.settings.background) return null;
    const { row, col } = this.store.activeAnchor();
    return this.issueAt(this.store.getState().activeSheet, row, col);
  }

  setSettings(settings: ErrorSettings): void {
    writeErrorSettings(settings);
    this.settings = normaliseErrorSettings(settings);
    this.store.bump();
    void this.refresh(this.store.getState().activeSheet);
  }

  ignore(issue: ErrorIssue): void {
    this.ignored.add(ignoreKey(this.store.getState().activeSheet, issue));
    this.store.bump();
  }

  /** Selects the next or previous flagged cell of the active sheet. */
  step(direction: 1 | -1, inclusive = false): void {
    const issue = stepIssue(this.issuesOn(this.store.getState().activeSheet), this.store.activeAnchor(), direction, inclusive);
    if (!issue) return;
    const at = { row: issue.row, col: issue.col };
    this.store.select({ anchor: at, focus: at });
    this.store.hooks.revealCell?.(at.row, at.col);
  }

  async openErrorChecking(): Promise<void> {
    this.cancelTimer();
    await this.refresh(this.store.getState().activeSheet);
    this.step(1, true);
    this.store.openDialog({ kind: 'errorChecking' });
  }

  /** Runs an issue's action at its cell. */
  async act(issue: ErrorIssue): Promise<void> {
    const sheet = this.store.getState().activeSheet;
    const cell = { r0: issue.row, c0: issue.col, r1: issue.row, c1: issue.col };
    switch (issueAction(issue)) {
      case 'showSteps':
        return this.evaluate();
      case 'copyFormula':
        if (issue.suggestion !== undefined) {
          await this.store.apply({ type: 'setInput', sheet, row: issue.row, col: issue.col, input: issue.suggestion });
        }
        return;
      case 'convert':
        await this.store.apply({ type: 'convertToNumber', sheet, cells: [await this.store.selectionRange()] });
        return;
      case 'lock':
        await this.store.apply({ type: 'applyStyle', sheet, ...cell, patch: { protection: { locked: true } } });
        return;
    }
  }

  /** Evaluate Formula for the active cell: a fresh stack with its one frame. */
  async evaluate(): Promise<void> {
    const sheet = this.store.getState().activeSheet;
    const { row, col } = this.store.activeAnchor();
    try {
      const evaluation = (await this.store.client.evaluateFormula(sheet, row, col)) as Evaluation;
      this.frames = [{ sheet, row, col, evaluation, index: 0 }];
      this.store.openDialog({ kind: 'evaluateFormula' });
    } catch (error) {
      this.store.pushError(error);
    }
  }

  evalNext(): void {
    const top = this.frames[this.frames.length - 1];
    if (!top) return;
    this.frames = [...this.frames.slice(0, -1), nextFrame(top)];
    this.store.bump();
  }

  /** Step In: the cell the current step refers to, as a new frame; a failure does nothing. */
  async stepIn(): Promise<void> {
    const top = this.frames[this.frames.length - 1];
    const target = top?.evaluation.steps[top.index]?.stepIn;
    if (!target) return;
    try {
      const evaluation = (await this.store.client.evaluateFormula(target.sheet, target.r0, target.c0)) as Evaluation;
      this.frames = [...this.frames, { sheet: target.sheet, row: target.r0, col: target.c0, evaluation, index: 0 }];
      this.store.bump();
    } catch {
      // The step stays where it was.
    }
  }

  stepOut(): void {
    this.frames = steppedOut(this.frames);
    this.store.bump();
  }

  toggleWatchWindow(open = !this.watchOpen): void {
    this.watchOpen = open;
    this.store.bump();
    if (open) void this.refreshWatches();
  }

  async addWatches(): Promise<void> {
    const rect = await this.store.selectionRange();
    this.watches = withWatches(this.watches, this.store.getState().activeSheet, rect);
    await this.refreshWatches();
  }

  removeWatch(index: number): void {
    this.watches = this.watches.filter((_, at) => at !== index);
    this.watchItems = this.watchItems.filter((_, at) => at !== index);
    this.store.bump();
  }

  /** Asks the watched cells' values; a failure keeps the old items. */
  async refreshWatches(): Promise<void> {
    if (this.watches.length === 0) return;
    const cells = this.watches;
    try {
      const items = (await this.store.client.watchCells(cells)) as WatchItem[];
      if (cells === this.watches) this.watchItems = items;
      this.store.bump();
    } catch {
      // The pane keeps the values it shows.
    }
  }
}
