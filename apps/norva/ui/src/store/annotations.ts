// The store's annotations controller: per sheet the notes, comment threads and hyperlinks of the
// document, the user who writes comments, and what the user is looking at (hover, the note being
// edited, the comment being written, the pinned thread, the Comments pane). Note and comment texts
// come from the file and are only ever shown as text.
import { cellName } from '../grid/geometry';
import { selectionRect } from '../grid/selection';
import type { BlockReads, DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import type { NorvaCommand } from './types';
import type { Color, Rect } from '../client/protocolRecords';

/** What the notes and comments controller may touch of the page. */
type AnnotationsHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace;

export interface RunFont {
  bold?: boolean;
  italic?: boolean;
  underline?: unknown;
  strike?: boolean;
  /** Hundredths of a point. */
  size?: number;
  color?: Color;
  font?: { kind: string; value: string };
}

export interface NoteRun {
  text: string;
  font?: RunFont;
}

/** A note's box in points, x and y from its cell's top-right corner. */
export interface NoteBounds {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Note {
  row: number;
  col: number;
  text: NoteRun[];
  author?: string;
  visible?: boolean;
  bounds?: NoteBounds;
}

export interface Person {
  id?: string;
  name: string;
  initials?: string;
}

export interface Comment {
  id: string;
  author?: Person;
  date?: string;
  text: string;
}

export interface Thread extends Comment {
  row: number;
  col: number;
  resolved?: boolean;
  replies: Comment[];
}

/** Where a link goes: a web address, an e-mail, or a place in the workbook. */
export type LinkTarget =
  | { kind: 'url'; url: string }
  | { kind: 'email'; address: string; subject?: string | null }
  | { kind: 'location'; location: string };

export interface Hyperlink extends Rect {
  target: LinkTarget;
  display?: string;
  tooltip?: string;
}

export interface SheetAnnotations {
  notes: Note[];
  threads: Thread[];
  hyperlinks: Hyperlink[];
}

export interface AnnotatedCell {
  sheet: number;
  row: number;
  col: number;
}

export interface User {
  name: string;
  initials: string;
}

/** The action that waited for a user name. */
export type UserAction = 'note' | 'comment' | 'reply';

export type PaneFilter = 'all' | 'open' | 'resolved';

export interface AnnotationView {
  hover: AnnotatedCell | null;
  editing: (AnnotatedCell & { runs: NoteRun[] }) | null;
  editingNew: boolean;
  composing: AnnotatedCell | null;
  pinned: AnnotatedCell | null;
  showAllNotes: boolean;
  pane: boolean;
  paneFilter: PaneFilter;
  /** Raised whenever the lists or the view change, so that the layer re-renders. */
  version: number;
}

export const HOVER_CLEAR_MS = 350;
const USER_KEY = 'velmora.user';
const WHOLE_SHEET = { r0: 0, c0: 0, r1: 1_048_575, c1: 16_383 };
const EMPTY: SheetAnnotations = { notes: [], threads: [], hyperlinks: [] };

// Runs.

function cleanFont(font: RunFont | undefined): RunFont | undefined {
  if (!font) return undefined;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(font)) {
    if (value === undefined || value === null || value === false) continue;
    out[key] = value;
  }
  return Object.keys(out).length ? (out as RunFont) : undefined;
}

const fontKey = (font: RunFont | undefined) => (font ? canonical(font) : '');

function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value && typeof value === 'object') {
    return `{${Object.keys(value)
      .sort()
      .map((key) => `${JSON.stringify(key)}:${canonical((value as Record<string, unknown>)[key])}`)
      .join(',')}}`;
  }
  return JSON.stringify(value);
}

/** Runs as kept: empty runs dropped, neighbours with equal fonts merged, false flags and absent values removed. */
export function normaliseRuns(runs: readonly NoteRun[]): NoteRun[] {
  const out: NoteRun[] = [];
  for (const run of runs) {
    if (!run.text) continue;
    const font = cleanFont(run.font);
    const last = out[out.length - 1];
    if (last && fontKey(last.font) === fontKey(font)) last.text += run.text;
    else out.push(font ? { text: run.text, font } : { text: run.text });
  }
  return out;
}

export const sameRuns = (a: readonly NoteRun[], b: readonly NoteRun[]) => canonical(normaliseRuns(a)) === canonical(normaliseRuns(b));

/** The runs a new note starts with: the author's name and a colon in bold, then a line break. */
export function authorRuns(name: string): NoteRun[] {
  return [{ text: `${name}:`, font: { bold: true } }, { text: '\n' }];
}

/**
 * Whether closing the editor stores the note: not when the runs are the note's own, nor when a
 * new note holds nothing but blanks and the author line.
 */
export function noteChanged(runs: readonly NoteRun[], existing: readonly NoteRun[] | null, author: string): boolean {
  if (existing) return !sameRuns(runs, existing);
  const text = normaliseRuns(runs)
    .map((run) => run.text)
    .join('');
  const rest = text.startsWith(`${author}:`) ? text.slice(author.length + 1) : text;
  return rest.trim() !== '';
}

// Note boxes being moved and resized, in screen pixels.

export interface ScreenBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type HandleDirection = 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w' | 'nw';
export const HANDLE_DIRECTIONS: HandleDirection[] = ['n', 'ne', 'e', 'se', 's', 'sw', 'w', 'nw'];
const MIN_RESIZED = { w: 20, h: 16 };
const quarter = (points: number) => Math.round(points * 4) / 4;

/** A box moved by a drag: it stays at or right of and below the layer's corner. */
export function movedBox(box: ScreenBox, dx: number, dy: number): ScreenBox {
  return { ...box, x: Math.max(0, box.x + dx), y: Math.max(0, box.y + dy) };
}

/** A box resized from a handle; clamped to its least size, it grows away from a dragged west or north edge. */
export function resizedBox(box: ScreenBox, direction: HandleDirection, dx: number, dy: number): ScreenBox {
  let { x, y, w, h } = box;
  if (direction.includes('e')) w = Math.max(MIN_RESIZED.w, w + dx);
  if (direction.includes('s')) h = Math.max(MIN_RESIZED.h, h + dy);
  if (direction.includes('w')) {
    w = Math.max(MIN_RESIZED.w, box.w - dx);
    x = box.x + box.w - w;
  }
  if (direction.includes('n')) {
    h = Math.max(MIN_RESIZED.h, box.h - dy);
    y = box.y + box.h - h;
  }
  return { x, y, w, h };
}

/** A box as a note's bounds: points from the cell's top-right corner in quarter points, at least 6 points each way. */
export function boundsOf(box: ScreenBox, cell: ScreenBox): NoteBounds {
  const points = 3 / 4;
  return {
    x: quarter((box.x - (cell.x + cell.w)) * points),
    y: quarter((box.y - cell.y) * points),
    w: Math.max(6, quarter(box.w * points)),
    h: Math.max(6, quarter(box.h * points)),
  };
}

// Users and dates.

/** The upper-case first letters of a name's first and last words; "?" for a blank name. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const first = [...words[0]][0].toUpperCase();
  return words.length === 1 ? first : first + [...words[words.length - 1]][0].toUpperCase();
}

export function readUser(storage: Pick<Storage, 'getItem'> | undefined): User | null {
  try {
    const record = JSON.parse(storage?.getItem(USER_KEY) ?? 'null') as Partial<User> | null;
    const name = typeof record?.name === 'string' ? record.name.trim() : '';
    if (!name) return null;
    const initials = typeof record?.initials === 'string' && record.initials.trim() ? record.initials.trim() : initialsOf(name);
    return { name, initials };
  } catch {
    return null;
  }
}

const pad = (value: number) => String(value).padStart(2, '0');

/** A date as the page writes it: local time, "yyyy-mm-ddThh:mm:ss.00". */
export function pageDate(at: Date): string {
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}T${pad(at.getHours())}:${pad(at.getMinutes())}:${pad(at.getSeconds())}.00`;
}

/** A stored date as shown: medium date and short time in the page's locale; nothing when it does not parse. */
export function shownDate(date: string | undefined, locale?: string): string {
  if (!date) return '';
  const parsed = new Date(/\.\d\d$/.test(date) ? `${date}0` : date);
  if (Number.isNaN(parsed.getTime())) return '';
  const key = locale ?? '';
  let format = dateFormats.get(key);
  if (!format) dateFormats.set(key, (format = new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' })));
  return format.format(parsed);
}

// Making a format is far dearer than using one, and a pane shows thousands of dates.
const dateFormats = new Map<string, Intl.DateTimeFormat>();

// Mentions.

export interface MentionQuery {
  /** Where the "@" stands. */
  start: number;
  query: string;
}

const WORD_CHAR = /[\p{L}\p{N}]/u;

/** The mention being typed before the caret, or null. */
export function mentionAt(text: string, caret: number): MentionQuery | null {
  const before = text.slice(0, caret);
  const start = before.lastIndexOf('@');
  if (start < 0) return null;
  if (start > 0 && WORD_CHAR.test(before[start - 1])) return null;
  const query = before.slice(start + 1);
  if (/[\n@]/.test(query) || (query.match(/ /g)?.length ?? 0) > 2) return null;
  return { start, query };
}

export const MAX_MENTIONS = 8;

/** The first distinct names whose lower-case form, or one of whose words, starts with the typed text. */
export function mentionCandidates(persons: readonly Person[], user: User | null, query: string): string[] {
  const names = persons.map((person) => person.name);
  if (user && !names.includes(user.name)) names.push(user.name);
  const typed = query.toLowerCase();
  const out: string[] = [];
  for (const name of names) {
    if (!name || out.includes(name)) continue;
    const lower = name.toLowerCase();
    if (lower.startsWith(typed) || lower.split(/\s+/).some((word) => word.startsWith(typed))) out.push(name);
    if (out.length === MAX_MENTIONS) break;
  }
  return out;
}

/** The text with the typed mention replaced by "@", the name and a blank, and the caret after it. */
export function insertMention(text: string, mention: MentionQuery, caret: number, name: string): { text: string; caret: number } {
  const inserted = `@${name} `;
  return { text: text.slice(0, mention.start) + inserted + text.slice(caret), caret: mention.start + inserted.length };
}

// Stepping.

/** The next (or previous) item after the active cell in row, then column order, wrapping around. */
export function stepFrom<T extends { row: number; col: number }>(items: readonly T[], at: { row: number; col: number }, direction: 1 | -1): T | null {
  if (items.length === 0) return null;
  const sorted = [...items].sort((a, b) => a.row - b.row || a.col - b.col);
  const after = (item: T) => item.row > at.row || (item.row === at.row && item.col > at.col);
  const before = (item: T) => item.row < at.row || (item.row === at.row && item.col < at.col);
  if (direction === 1) return sorted.find(after) ?? sorted[0];
  return [...sorted].reverse().find(before) ?? sorted[sorted.length - 1];
}

export interface SheetThreads {
  sheet: number;
  threads: Thread[];
}

export interface PaneGroup {
  sheet: number;
  name: string;
  /** The sheet's name heads the group when there are several groups or it is not the active sheet. */
  heading: boolean;
  threads: Thread[];
}

/** The pane's groups: sheets in tab order, threads filtered by state and sorted by row, then column. */
export function paneGroups(found: readonly SheetThreads[], sheets: readonly { id: number; name: string }[], filter: PaneFilter, active: number): PaneGroup[] {
  const bySheet = new Map(found.map((entry) => [entry.sheet, entry.threads]));
  const groups: PaneGroup[] = [];
  for (const sheet of sheets) {
    const threads = (bySheet.get(sheet.id) ?? [])
      .filter((thread) => filter === 'all' || (filter === 'resolved') === !!thread.resolved)
      .map((thread) => (Array.isArray(thread.replies) ? thread : { ...thread, replies: [] }))
      .sort((a, b) => a.row - b.row || a.col - b.col);
    if (threads.length) groups.push({ sheet: sheet.id, name: sheet.name, heading: false, threads });
  }
  for (const group of groups) group.heading = groups.length > 1 || group.sheet !== active;
  return groups;
}

const sameCell = (a: AnnotatedCell | null, sheet: number, row: number, col: number) => !!a && a.sheet === sheet && a.row === row && a.col === col;

export class AnnotationsController {
  private lists = new Map<number, SheetAnnotations>();
  /** The running fetch of each sheet; a patch replaces it. */
  private fetches = new Map<number, { promise: Promise<SheetAnnotations> }>();
  private listeners = new Set<() => void>();
  private hoverTimer: ReturnType<typeof setTimeout> | null = null;
  private held = false;
  private pending: { action: UserAction; run: () => Promise<unknown> } | null = null;
  /** The followed links' cells, as "sheet:row:col", painted in the followed-link colour. */
  private followed = new Set<string>();
  private view: AnnotationView = {
    hover: null,
    editing: null,
    editingNew: false,
    composing: null,
    pinned: null,
    showAllNotes: false,
    pane: false,
    paneFilter: 'all',
    version: 0,
  };

  constructor(
    private readonly store: AnnotationsHost,
    private readonly storage: Pick<Storage, 'getItem' | 'setItem'> | undefined = typeof localStorage !== 'undefined' ? localStorage : undefined,
    private readonly now: () => Date = () => new Date(),
  ) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): AnnotationView => this.view;

  private update(changes: Partial<AnnotationView> = {}): void {
    this.view = { ...this.view, ...changes, version: this.view.version + 1 };
    for (const listener of this.listeners) listener();
  }

  // Lists.

  /** A sheet's lists; the first look starts their fetch. */
  of(sheet: number): SheetAnnotations {
    const lists = this.lists.get(sheet);
    if (!lists) void this.ensure(sheet);
    return lists ?? EMPTY;
  }

  /** The sheet's lists, fetched once; a fetch already running is shared. */
  ensure(sheet: number): Promise<SheetAnnotations> {
    const held = this.lists.get(sheet);
    if (held) return Promise.resolve(held);
    const running = this.fetches.get(sheet);
    if (running) return running.promise;
    if (!this.store.getState().info) return Promise.resolve(EMPTY);
    const entry = { promise: Promise.resolve(EMPTY) };
    entry.promise = (async () => {
      try {
        const found = (await this.store.client.background.cellAnnotations(sheet, WHOLE_SHEET.r0, WHOLE_SHEET.c0, WHOLE_SHEET.r1, WHOLE_SHEET.c1)) as Partial<SheetAnnotations>;
        // A newer fetch or a patch replaced this one: its answer is dropped.
        if (this.fetches.get(sheet) !== entry) return this.lists.get(sheet) ?? EMPTY;
        this.fetches.delete(sheet);
        this.setLists(sheet, found);
        this.update();
        // The ribbon's comment and note commands depend on whether the sheet has any.
        this.store.bump();
      } catch {
        if (this.fetches.get(sheet) === entry) this.fetches.delete(sheet);
      }
      return this.lists.get(sheet) ?? EMPTY;
    })();
    this.fetches.set(sheet, entry);
    return entry.promise;
  }

  private setLists(sheet: number, found: Partial<SheetAnnotations>): void {
    this.lists.set(sheet, {
      notes: Array.isArray(found.notes) ? found.notes.map((note) => ({ ...note, text: Array.isArray(note.text) ? note.text : [] })) : [],
      threads: Array.isArray(found.threads) ? found.threads.map((thread) => ({ ...thread, replies: Array.isArray(thread.replies) ? thread.replies : [] })) : [],
      hyperlinks: Array.isArray(found.hyperlinks) ? found.hyperlinks : [],
    });
    this.dropVanished();
  }

  /** A patch's lists replace a sheet's lists whole. */
  fromPatch(lists: readonly unknown[]): void {
    for (const entry of lists) {
      const part = entry as Partial<SheetAnnotations> & { sheet?: number };
      if (typeof part.sheet !== 'number') continue;
      this.fetches.delete(part.sheet);
      this.setLists(part.sheet, part);
    }
    this.update();
  }

  private dropVanished(): void {
    const { editing, editingNew, pinned } = this.view;
    const changes: Partial<AnnotationView> = {};
    if (editing && !editingNew && !this.note(editing)) changes.editing = null;
    if (pinned && !this.thread(pinned)) changes.pinned = null;
    if (Object.keys(changes).length) this.view = { ...this.view, ...changes };
  }

  dropSheet(sheet: number): void {
    this.lists.delete(sheet);
    this.fetches.delete(sheet);
  }

  reset(): void {
    this.lists.clear();
    this.fetches.clear();
    this.followed.clear();
    this.pending = null;
    this.update({ hover: null, editing: null, editingNew: false, composing: null, pinned: null });
  }

  note(cell: AnnotatedCell): Note | undefined {
    return this.lists.get(cell.sheet)?.notes.find((note) => note.row === cell.row && note.col === cell.col);
  }

  thread(cell: AnnotatedCell): Thread | undefined {
    return this.lists.get(cell.sheet)?.threads.find((thread) => thread.row === cell.row && thread.col === cell.col);
  }

  link(cell: AnnotatedCell): Hyperlink | undefined {
    return this.lists.get(cell.sheet)?.hyperlinks.find((link) => cell.row >= link.r0 && cell.row <= link.r1 && cell.col >= link.c0 && cell.col <= link.c1);
  }

  /** The notes on show: those marked visible, all while showing all, and the hovered, edited or selected one. */
  shownNotes(sheet: number): Note[] {
    const { hover, editing, showAllNotes } = this.view;
    return this.of(sheet).notes.filter(
      (note) => showAllNotes || note.visible || sameCell(hover, sheet, note.row, note.col) || sameCell(editing, sheet, note.row, note.col),
    );
  }

  persons(): Person[] {
    const persons = this.store.getState().info?.persons;
    return Array.isArray(persons) ? (persons as Person[]).filter((person) => typeof person?.name === 'string') : [];
  }

  // Hover.

  /** The pointer rests on a cell; only cells with a note, a thread or a link count. */
  hoverAt(cell: AnnotatedCell | null): void {
    const display = cell ? this.store.cellAt(cell.row, cell.col) : undefined;
    const counts = !!cell && !!display && (!!display.note || !!display.comment || !!display.link);
    if (counts) {
      this.clearHoverTimer();
      void this.ensure(cell!.sheet);
      if (!sameCell(this.view.hover, cell!.sheet, cell!.row, cell!.col)) this.update({ hover: { ...cell! } });
      return;
    }
    if (!this.view.hover || this.hoverTimer) return;
    this.hoverTimer = setTimeout(() => {
      this.hoverTimer = null;
      if (!this.held) this.update({ hover: null });
    }, HOVER_CLEAR_MS);
  }

  private clearHoverTimer(): void {
    if (this.hoverTimer) clearTimeout(this.hoverTimer);
    this.hoverTimer = null;
  }

  /** The pointer is over a card, which keeps the hover. */
  holdHover(held: boolean): void {
    this.held = held;
    if (held) this.clearHoverTimer();
    else this.hoverAt(null);
  }

  // The user.

  currentUser(): User | null {
    return readUser(this.storage);
  }

  async setUser(name: string, initials?: string): Promise<void> {
    const trimmed = name.trim();
    if (!trimmed) return;
    const user = { name: trimmed, initials: initials?.trim() || initialsOf(trimmed) };
    try {
      this.storage?.setItem(USER_KEY, JSON.stringify(user));
    } catch {
      // Without storage the name lasts for this command only.
    }
    await this.store.applyChecked({ type: 'setUser', name: user.name, initials: user.initials });
  }

  /** Runs an action that writes as the user; without one, asks for the name first. */
  private withUser(action: UserAction, run: (user: User) => Promise<unknown>): Promise<unknown> {
    const user = this.currentUser();
    if (user) return run(user);
    this.pending = {
      action,
      run: () => {
        const named = this.currentUser();
        return named ? run(named) : Promise.resolve();
      },
    };
    this.store.openDialog({ kind: 'userName', next: action });
    return Promise.resolve();
  }

  /** The user-name dialog closed: with a name the kept action runs, else it is dropped. */
  async userNamed(name: string | null, initials?: string): Promise<void> {
    const pending = this.pending;
    this.pending = null;
    if (name === null || !name.trim()) return;
    await this.setUser(name, initials);
    await pending?.run();
  }

  // Notes.

  private active(): AnnotatedCell {
    const { row, col } = this.store.activeAnchor();
    return { sheet: this.store.getState().activeSheet, row, col };
  }

  async editNote(cell: AnnotatedCell = this.active()): Promise<unknown> {
    const lists = await this.ensure(cell.sheet);
    const existing = lists.notes.find((note) => note.row === cell.row && note.col === cell.col);
    if (existing) {
      this.update({ editing: { ...cell, runs: existing.text.map((run) => ({ ...run })) }, editingNew: false, composing: null });
      return;
    }
    return this.withUser('note', async (user) => {
      this.update({ editing: { ...cell, runs: authorRuns(user.name) }, editingNew: true, composing: null });
    });
  }

  /** Closes the editor, storing the runs when they make a change. */
  async commitNote(runs: NoteRun[]): Promise<void> {
    const editing = this.view.editing;
    if (!editing) return;
    const isNew = this.view.editingNew;
    this.update({ editing: null, editingNew: false });
    const existing = isNew ? null : (this.note(editing)?.text ?? null);
    const author = this.currentUser()?.name ?? '';
    if (!noteChanged(runs, existing, author)) return;
    const command: NorvaCommand = { type: 'setNote', sheet: editing.sheet, row: editing.row, col: editing.col, text: normaliseRuns(runs) };
    if (isNew && author) command.author = author;
    const kept = this.note(editing);
    if (kept?.visible) command.visible = true;
    if (kept?.bounds) command.bounds = kept.bounds;
    await this.store.applyChecked(command);
  }

  cancelNote(): void {
    if (this.view.editing) this.update({ editing: null, editingNew: false });
  }

  setNoteBounds(cell: AnnotatedCell, bounds: NoteBounds): Promise<boolean> {
    const note = this.note(cell);
    if (!note) return Promise.resolve(false);
    return this.store.applyChecked({ type: 'setNote', sheet: cell.sheet, row: cell.row, col: cell.col, text: note.text, bounds });
  }

  async deleteNotes(): Promise<void> {
    const rect = await this.store.selectionRange();
    await this.store.applyChecked({ type: 'deleteNote', sheet: this.store.getState().activeSheet, ...rect });
  }

  async toggleNote(cell: AnnotatedCell = this.active()): Promise<void> {
    const lists = await this.ensure(cell.sheet);
    if (!lists.notes.some((note) => note.row === cell.row && note.col === cell.col)) return;
    await this.store.applyChecked({ type: 'showHideNote', sheet: cell.sheet, row: cell.row, col: cell.col });
  }

  toggleAllNotes(): void {
    this.update({ showAllNotes: !this.view.showAllNotes });
    this.store.bump();
  }

  convertNotes(): Promise<unknown> {
    const sheet = this.store.getState().activeSheet;
    return this.withUser('note', (user) => this.store.applyChecked({ type: 'convertNotesToComments', sheet, author: { name: user.name, initials: user.initials }, date: pageDate(this.now()) }));
  }

  async stepNote(direction: 1 | -1): Promise<void> {
    const sheet = this.store.getState().activeSheet;
    const next = stepFrom((await this.ensure(sheet)).notes, this.store.activeAnchor(), direction);
    if (next) this.goToCell(next.row, next.col);
  }

  private goToCell(row: number, col: number): void {
    const at = { row, col };
    this.store.select({ anchor: at, focus: at });
    this.store.hooks.revealCell?.(row, col);
  }

  // Comments.

  async newComment(cell: AnnotatedCell = this.active()): Promise<unknown> {
    const lists = await this.ensure(cell.sheet);
    if (lists.threads.some((thread) => thread.row === cell.row && thread.col === cell.col)) {
      this.pin(cell);
      return;
    }
    return this.withUser('comment', async () => {
      this.update({ composing: { ...cell }, pinned: null, editing: null });
    });
  }

  cancelCompose(): void {
    if (this.view.composing) this.update({ composing: null });
  }

  async postComment(text: string): Promise<boolean> {
    const at = this.view.composing;
    const user = this.currentUser();
    if (!at || !text.trim() || !user) return false;
    const ok = await this.store.applyChecked({ type: 'addComment', ...at, text: text.trim(), author: { name: user.name, initials: user.initials }, date: pageDate(this.now()) });
    if (ok) this.update({ composing: null, pinned: { ...at } });
    return ok;
  }

  reply(cell: AnnotatedCell, text: string): Promise<unknown> {
    if (!text.trim()) return Promise.resolve(false);
    return this.withUser('reply', (user) =>
      this.store.applyChecked({ type: 'replyComment', ...cell, text: text.trim(), author: { name: user.name, initials: user.initials }, date: pageDate(this.now()) }),
    );
  }

  editComment(cell: AnnotatedCell, id: string, text: string): Promise<boolean> {
    if (!text.trim()) return Promise.resolve(false);
    return this.store.applyChecked({ type: 'editComment', ...cell, id, text: text.trim() });
  }

  deleteReply(cell: AnnotatedCell, id: string): Promise<boolean> {
    return this.store.applyChecked({ type: 'deleteReply', ...cell, id });
  }

  async deleteThreads(cell?: AnnotatedCell): Promise<boolean> {
    if (cell) {
      if (sameCell(this.view.pinned, cell.sheet, cell.row, cell.col)) this.update({ pinned: null });
      return this.store.applyChecked({ type: 'deleteThread', sheet: cell.sheet, r0: cell.row, c0: cell.col, r1: cell.row, c1: cell.col });
    }
    const rect = await this.store.selectionRange();
    return this.store.applyChecked({ type: 'deleteThread', sheet: this.store.getState().activeSheet, ...rect });
  }

  /** Deletes the selection's threads when it holds any, else its notes. */
  async deleteAny(): Promise<void> {
    const sheet = this.store.getState().activeSheet;
    const lists = await this.ensure(sheet);
    const rect = selectionRect(this.store.getState().selection);
    const inside = (item: { row: number; col: number }) => item.row >= rect.r0 && item.row <= rect.r1 && item.col >= rect.c0 && item.col <= rect.c1;
    if (lists.threads.some(inside)) await this.deleteThreads();
    else await this.deleteNotes();
  }

  resolve(cell: AnnotatedCell, resolved: boolean): Promise<boolean> {
    return this.store.applyChecked({ type: 'resolveThread', ...cell, resolved });
  }

  async stepComment(direction: 1 | -1): Promise<void> {
    const sheet = this.store.getState().activeSheet;
    const next = stepFrom((await this.ensure(sheet)).threads, this.store.activeAnchor(), direction);
    if (!next) return;
    this.goToCell(next.row, next.col);
    this.pin({ sheet, row: next.row, col: next.col });
  }

  /** Goes to a thread's cell, on its sheet, and pins the thread there. */
  async goToThread(cell: AnnotatedCell): Promise<void> {
    if (cell.sheet !== this.store.getState().activeSheet) await this.store.setActiveSheet(cell.sheet);
    if (cell.sheet !== this.store.getState().activeSheet) return;
    this.goToCell(cell.row, cell.col);
    this.pin(cell);
  }

  pin(cell: AnnotatedCell | null): void {
    this.update({ pinned: cell ? { ...cell } : null, ...(cell ? { composing: null } : {}) });
  }

  togglePane(): void {
    this.update({ pane: !this.view.pane });
    this.store.bump();
  }

  setPaneFilter(filter: PaneFilter): void {
    this.update({ paneFilter: filter });
  }

  // Hyperlinks.

  async removeLink(): Promise<boolean> {
    const rect = await this.store.selectionRange();
    return this.store.applyChecked({ type: 'removeHyperlink', sheet: this.store.getState().activeSheet, ...rect });
  }

  markFollowed(sheet: number, row: number, col: number): void {
    const key = `${sheet}:${row}:${col}`;
    if (this.followed.has(key)) return;
    this.followed.add(key);
    this.store.bump();
  }

  isFollowed(sheet: number, row: number, col: number): boolean {
    return this.followed.has(`${sheet}:${row}:${col}`);
  }

  /** The address a card or tip names a cell by. */
  static address(cell: { row: number; col: number }): string {
    return cellName(cell.row, cell.col);
  }
}
