import type { ChartData, SeriesData } from '../chart/record';
import type { NorvaCommand } from '../store/types';
import type { CellDisplay, ColView, Patch, RangeSnapshot, RowRuns, SheetFormat } from './protocolRecords';
import { REPLY_KEYS, REPLY_TO } from './protocol.generated';
import type { JsonKind, ReplyOf, ReplyTo, ReplyType, RequestOf, RequestType } from './protocol.generated';

export class NorvaApiError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = 'NorvaApiError';
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function hasKind(value: unknown, kind: JsonKind): boolean {
  if (kind === 'object') return isObject(value);
  if (kind === 'array') return Array.isArray(value);
  return typeof value === kind;
}

/** The record is the expected kind's when it carries every key that kind always carries. */
function assertReply<K extends ReplyType>(record: Record<string, unknown>, expected: K): asserts record is ReplyOf<K> {
  if (record.type !== expected) {
    throw new NorvaApiError('bad_response', `expected a "${expected}" reply, got "${String(record.type)}"`);
  }
  const lacking = REPLY_KEYS[expected].find(([field, kind]) => !hasKind(record[field], kind));
  if (lacking) throw new NorvaApiError('bad_response', `"${expected}" reply lacks "${lacking[0]}"`);
  if (carriesEnvelope(expected)) {
    const envelope = record.envelope;
    if (!isObject(envelope) || typeof envelope.revision !== 'number' || !isObject(envelope.patch)) {
      throw new NorvaApiError('bad_response', 'patch envelope lacks revision/patch');
    }
  }
}

/** Whether a reply kind carries the edit envelope (revision, patch, history state) that the store applies. */
function carriesEnvelope(kind: ReplyType): boolean {
  switch (kind) {
    case 'patch':
    case 'opened':
      return true;
    case 'snapshot':
    case 'info':
    case 'snapshotJson':
    case 'saved':
    case 'recoverySnapshot':
    case 'documentState':
    case 'found':
    case 'formatted':
    case 'areas':
    case 'fillPreview':
    case 'names':
    case 'nameAt':
    case 'errorChecks':
    case 'evaluation':
    case 'watch':
    case 'trace':
    case 'usedRange':
    case 'filterValues':
    case 'validation':
    case 'listValues':
    case 'invalidCells':
    case 'lineColors':
    case 'charts':
    case 'sparklines':
    case 'chartData':
    case 'recommendedChart':
    case 'annotations':
    case 'comments':
    case 'pivotInfo':
    case 'pivotAt':
    case 'pivotItems':
    case 'pivotTables':
    case 'pivotRecommendations':
    case 'goalSeek':
    case 'decoded':
    case 'preview':
    case 'pictures':
    case 'sheetRules':
    case 'region':
    case 'rangeChecks':
    case 'runEnd':
    case 'cellText':
    case 'rangeText':
    case 'mergeLoss':
    case 'lineRecords':
    case 'formattedValues':
      return false;
    default:
      return unknownReplyKind(kind);
  }
}

/** A reply kind added to the core must be sorted above before the page compiles. */
function unknownReplyKind(kind: never): never {
  throw new NorvaApiError('bad_response', `unknown reply kind "${String(kind)}"`);
}

/** Checks a parsed reply against the expected tag and the keys its kind always carries. */
export function checkReply<K extends ReplyType>(reply: unknown, expected: K): ReplyOf<K> {
  if (!isObject(reply)) throw new NorvaApiError('bad_response', `reply is not an object: ${JSON.stringify(reply)}`);
  const keys = Object.keys(reply);
  if (keys.length === 1 && keys[0] === 'err') {
    const err = reply.err;
    if (isObject(err) && typeof err.code === 'string' && typeof err.message === 'string') {
      throw new NorvaApiError(err.code, err.message);
    }
    throw new NorvaApiError('bad_response', `malformed error reply: ${JSON.stringify(reply)}`);
  }
  if (keys.length !== 1 || keys[0] !== 'ok' || !isObject(reply.ok)) {
    throw new NorvaApiError('bad_response', `reply is neither ok nor err: ${JSON.stringify(reply).slice(0, 200)}`);
  }
  const record = reply.ok;
  assertReply(record, expected);
  return record;
}

/** An openText whose text is the whole file the shell handed over, decoded in `encoding` (null: detected). */
export interface OpenedText {
  encoding: RequestOf<'decodeText'>['encoding'];
}

/** A cell as a reply carries it: a long input or display text stands in the reply's `texts`, named by index. */
type WireCell = CellDisplay & { inputRef?: number; displayRef?: number };

function longText(texts: unknown[], index: number): string {
  const text = texts[index];
  if (typeof text !== 'string') throw new NorvaApiError('bad_response', `cell names text ${index} of ${texts.length}`);
  return text;
}

/** Puts each long text back into the cells that name it, and drops the list, so a block or a patch reads as if every cell carried its texts. */
function placeLongTexts(holder: Record<string, unknown>, cellLists: () => WireCell[][]): void {
  const texts = holder.texts;
  if (texts === undefined) return;
  if (!Array.isArray(texts)) throw new NorvaApiError('bad_response', 'reply texts are not a list');
  for (const cells of cellLists()) {
    for (const cell of cells) {
      if (cell.inputRef !== undefined) {
        cell.input = longText(texts, cell.inputRef);
        delete cell.inputRef;
      }
      if (cell.displayRef !== undefined) {
        cell.display = longText(texts, cell.displayRef);
        delete cell.displayRef;
      }
    }
  }
  delete holder.texts;
}

/** The cells of a snapshot or of an envelope's patch with their long texts in place. */
export function resolveLongTexts(record: Record<string, unknown>): void {
  const snapshot = record.snapshot;
  if (isObject(snapshot)) placeLongTexts(snapshot, () => [(snapshot as unknown as RangeSnapshot).cells]);
  const envelope = record.envelope;
  const patch = isObject(envelope) ? envelope.patch : undefined;
  if (isObject(patch)) placeLongTexts(patch, () => (patch as unknown as Patch).cells.map((entry) => entry.cells));
}

export interface DispatchBridge {
  dispatch(request: Record<string, unknown>): Promise<unknown>;
  /** Where the shell keeps recovery entries: it loads one into the document itself (Backend). */
  restoreRecoveryEntry?(id: string): Promise<unknown>;
  /**
   * Where the shell owns the system clipboard (Backend): it takes a range's clipboard text from the
   * core and puts it there itself; {copy} with the copy's number, or {err} with the core's refusal.
   */
  copyRangeToClipboard?(request: { sheet: number } & RectArg): Promise<unknown>;
  /** ... and reads it for a paste: {own: true} while it still holds copy `copy`, else {own: false, text}, or {err} for a text too long to paste. */
  readClipboard?(copy: number | null): Promise<unknown>;
}

type Sheet = number;
type RectArg = { r0: number; c0: number; r1: number; c1: number };
type CellArg = { row: number; col: number };

/** Merges per-series extras (error bars, label texts) into the chart data's series. */
export function mergeChartExtras(record: ReplyOf<'chartData'>): ChartData {
  // The series data is the chart module's own record; the reply check made sure it is an object.
  const data = record.data as ChartData;
  const extras = record.extras;
  if (!extras || extras.length === 0) return data;
  const series = Array.isArray(data.series) ? data.series : [];
  return {
    ...data,
    series: series.map((item, index) => {
      const extra = extras[index] as Partial<Pick<SeriesData, 'errorBars' | 'labelTexts'>> | undefined;
      if (!extra) return { ...item };
      const merged: SeriesData = { ...item };
      if (Array.isArray(extra.errorBars) && extra.errorBars.length > 0) merged.errorBars = extra.errorBars;
      if ('labelTexts' in extra) merged.labelTexts = extra.labelTexts;
      return merged;
    }),
  };
}

/** How many of the last exchanges the client keeps the times of. */
export const EXCHANGES_KEPT = 64;

/** One request's times on the page's clock: sent, and answered (or failed). */
export interface Exchange {
  type: string;
  sent: number;
  answered: number;
}

/**
 * The page's typed gateway to the document protocol.
 *
 * The core answers a window's requests one at a time, in the order they were sent. What the user
 * waits for (a command, its checks, the blocks in view) goes through the client itself and is sent
 * at once; what only keeps the page's side lists fresh (annotations, error checks, object lists, the
 * assistant's look at the selection) goes through `background`, which sends one such query at a
 * time and only while no request of the first kind is unanswered, so a command never waits behind a
 * burst of them. A held query is sent later, never earlier, than it was asked: it sees every command
 * sent before it.
 */
export class DocumentClient {
  pending = 0;
  onPending: (() => void) | null = null;
  /** The last exchanges, oldest first: the window benchmark splits a command's time by them. */
  readonly exchanges: Exchange[] = [];
  /** The same requests for queries that nobody on screen waits for. */
  readonly background: DocumentClient;
  private screenUnanswered = 0;
  private backgroundRunning = false;
  private readonly held: (() => void)[] = [];
  private releaseTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    readonly backend: DispatchBridge,
    private readonly screen?: DocumentClient,
  ) {
    this.background = screen ? this : new DocumentClient(backend, this);
  }

  private changePending(delta: number): void {
    this.pending += delta;
    this.onPending?.();
  }

  /** The single path: sends one request and answers with the reply its kind expects, checked. */
  async call<K extends RequestType>(request: { type: K } & RequestOf<K>): Promise<ReplyTo<K>> {
    return this.checked(request.type, await this.exchange(request.type, () => this.backend.dispatch(request)));
  }

  /** One exchange with the core, counted as pending and timed; a failure of the way there is "transport". */
  private async exchange(type: RequestType, send: () => Promise<unknown>, background = false): Promise<unknown> {
    if (this.screen) return this.screen.exchange(type, send, true);
    this.changePending(1);
    if (background) await new Promise<void>((start) => this.hold(start));
    else this.screenUnanswered += 1;
    const sent = performance.now();
    try {
      return await send();
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      throw new NorvaApiError('transport', message);
    } finally {
      if (background) this.backgroundRunning = false;
      else this.screenUnanswered -= 1;
      this.changePending(-1);
      if (this.exchanges.push({ type, sent, answered: performance.now() }) > EXCHANGES_KEPT) this.exchanges.shift();
      this.releaseLater();
    }
  }

  private hold(start: () => void): void {
    this.held.push(start);
    this.releaseLater();
  }

  /**
   * Lets the next held query go once the screen's requests are answered. Not before the current
   * task ends: the answer of a command's check goes on to the command itself, which must not find
   * a query sent in between ahead of it.
   */
  private releaseLater(): void {
    if (this.releaseTimer !== null || this.held.length === 0) return;
    this.releaseTimer = setTimeout(() => {
      this.releaseTimer = null;
      if (this.screenUnanswered > 0 || this.backgroundRunning) return;
      const start = this.held.shift();
      if (!start) return;
      this.backgroundRunning = true;
      start();
    }, 0);
  }

  private checked<K extends RequestType>(type: K, reply: unknown): ReplyTo<K> {
    const record = checkReply(reply, REPLY_TO[type]);
    resolveLongTexts(record as unknown as Record<string, unknown>);
    return record;
  }

  async apply(command: NorvaCommand) {
    return (await this.call({ type: 'apply', command })).envelope;
  }
  async undo() {
    return (await this.call({ type: 'undo' })).envelope;
  }
  async redo() {
    return (await this.call({ type: 'redo' })).envelope;
  }
  async snapshot(sheet: Sheet, r0: number, c0: number, r1: number, c1: number) {
    return (await this.call({ type: 'snapshot', sheet, r0, c0, r1, c1 })).snapshot;
  }
  /** A range's cells for one pass over them: the core does not take the range as one the page holds. */
  async readRange(sheet: Sheet, r0: number, c0: number, r1: number, c1: number) {
    return (await this.call({ type: 'readRange', sheet, r0, c0, r1, c1 })).snapshot;
  }
  /** The column and row records of a rectangle's lines (rows as runs), the sheet's default sizes and its last filled cell; no cells. */
  async lineRecords(sheet: Sheet, rect: RectArg) {
    const { cols, rows, format, filled } = await this.call({ type: 'lineRecords', sheet, r0: rect.r0, c0: rect.c0, r1: rect.r1, c1: rect.c1 });
    return { cols: cols as ColView[], rows: rows as RowRuns[], format: format as SheetFormat, filled };
  }
  /** A range's shown texts as the clipboard carries them: fields by tab, rows by line feed. */
  async rangeText(sheet: Sheet, rect: RectArg): Promise<string> {
    return (await this.call({ type: 'rangeText', sheet, r0: rect.r0, c0: rect.c0, r1: rect.r1, c1: rect.c1 })).text;
  }
  /** Whether the shell puts a copy's text on the system clipboard itself, so that it never enters the page. */
  get shellClipboard(): boolean {
    return typeof this.backend.copyRangeToClipboard === 'function' && typeof this.backend.readClipboard === 'function';
  }
  /** The shell takes the range's clipboard text from the core and puts it on the system clipboard; the copy's number. */
  async copyRangeToClipboard(sheet: Sheet, rect: RectArg): Promise<number> {
    const copy = this.backend.copyRangeToClipboard;
    if (!copy) throw new NorvaApiError('transport', 'the shell does not own the system clipboard here');
    const reply = await this.exchange('rangeText', () => copy.call(this.backend, { sheet, r0: rect.r0, c0: rect.c0, r1: rect.r1, c1: rect.c1 }));
    if (isObject(reply) && isObject(reply.err)) throw new NorvaApiError(String(reply.err.code), String(reply.err.message ?? ''));
    if (!isObject(reply) || typeof reply.copy !== 'number') throw new NorvaApiError('bad_response', 'a copy answers its number');
    return reply.copy;
  }
  /** The system clipboard for a paste, read by the shell: whether it still holds copy `copy`, else its text. */
  async readClipboard(copy: number | null): Promise<{ own: true } | { own: false; text: string }> {
    const read = this.backend.readClipboard;
    if (!read) throw new NorvaApiError('transport', 'the shell does not own the system clipboard here');
    const reply = await read.call(this.backend, copy);
    if (isObject(reply) && isObject(reply.err)) throw new NorvaApiError(String(reply.err.code), String(reply.err.message ?? ''));
    if (isObject(reply) && reply.own === true) return { own: true };
    if (isObject(reply) && typeof reply.text === 'string') return { own: false, text: reply.text };
    throw new NorvaApiError('bad_response', 'a clipboard read answers its own copy or a text');
  }
  /** Whether a merge of the range discards values: more than one cell with input in it, and in some one row of it. */
  async mergeLoss(sheet: Sheet, rect: RectArg) {
    const { whole, row } = await this.call({ type: 'mergeLoss', sheet, r0: rect.r0, c0: rect.c0, r1: rect.r1, c1: rect.c1 });
    return { whole, row };
  }
  async info() {
    return (await this.call({ type: 'info' })).info;
  }
  async newDocument() {
    return (await this.call({ type: 'newDocument' })).info;
  }
  async loadSnapshotJson(json: string) {
    return (await this.call({ type: 'loadSnapshotJson', json })).info;
  }
  async saveSnapshotJson() {
    return (await this.call({ type: 'saveSnapshotJson' })).json;
  }
  openXlsx(bytesBase64: string, name: string) {
    return this.call({ type: 'openXlsx', bytesBase64, name });
  }
  saveXlsx(activeSheet: Sheet, scroll?: RequestOf<'saveXlsx'>['scroll']) {
    return this.call(scroll === undefined ? { type: 'saveXlsx', activeSheet } : { type: 'saveXlsx', activeSheet, scroll });
  }
  markSaved(name?: string) {
    return this.call(name === undefined ? { type: 'markSaved' } : { type: 'markSaved', name });
  }
  recoverySnapshot() {
    return this.call({ type: 'recoverySnapshot' });
  }
  /** The restored document's description and the repairs its load made (cells kept as text). */
  async restoreRecovery(json: string, name?: string | null) {
    const reply = await this.call(
      name === undefined || name === null ? { type: 'restoreRecovery', json } : { type: 'restoreRecovery', json, name },
    );
    return { info: reply.info, warnings: reply.warnings ?? [] };
  }
  /** The same for an entry the shell keeps and loads itself; null when the entry is gone. */
  async restoreRecoveryEntry(id: string) {
    const restore = this.backend.restoreRecoveryEntry;
    if (!restore) throw new NorvaApiError('transport', 'recovery entries are restored by id only where the shell keeps them');
    const reply = await this.exchange('restoreRecovery', () => restore.call(this.backend, id));
    if (reply === null) return null;
    const record = this.checked('restoreRecovery', reply);
    return { info: record.info, warnings: record.warnings ?? [] };
  }
  documentState() {
    return this.call({ type: 'documentState' });
  }
  async findCells(sheet: Sheet | null, query: string, matchCase: boolean, wholeCell: boolean) {
    return (await this.call({ type: 'findCells', sheet, query, matchCase, wholeCell })).cells;
  }
  /** The last used cell [row, col] of the sheet as the core knows it, or null for an empty sheet. */
  async usedRange(sheet: Sheet): Promise<[number, number] | null> {
    const last = (await this.call({ type: 'usedRange', sheet })).last;
    return Array.isArray(last) ? last : null;
  }
  async filterValues(sheet: Sheet, col: number) {
    return (await this.call({ type: 'filterValues', sheet, col })).values;
  }
  async formatPreview(value: number, code: string) {
    return (await this.call({ type: 'formatPreview', value, code })).text;
  }
  /** The texts of values shown with one code, in their order: one request for a whole list. */
  async formatValues(values: number[], code: string): Promise<string[]> {
    return (await this.call({ type: 'formatValues', values, code })).texts;
  }
  async formatSample(value: number, code: string) {
    const record = await this.call({ type: 'formatPreview', value, code });
    return { text: record.text, color: record.color ?? null };
  }
  async names(sheet: Sheet) {
    return (await this.call({ type: 'names', sheet })).names;
  }
  async nameAt(sheet: Sheet, rect: RectArg) {
    const name = (await this.call({ type: 'nameAt', sheet, rect })).name;
    return typeof name === 'string' ? name : null;
  }
  async precedents(sheet: Sheet, row: number, col: number) {
    return (await this.call({ type: 'precedents', sheet, row, col })).refs;
  }
  async dependents(sheet: Sheet, row: number, col: number) {
    return (await this.call({ type: 'dependents', sheet, row, col })).refs;
  }
  async errorChecks(sheet: Sheet, rules: RequestOf<'errorChecks'>['rules']) {
    return (await this.call({ type: 'errorChecks', sheet, rules })).issues;
  }
  async evaluateFormula(sheet: Sheet, row: number, col: number) {
    return (await this.call({ type: 'evaluateFormula', sheet, row, col })).evaluation;
  }
  async watchCells(cells: RequestOf<'watchCells'>['cells']) {
    return (await this.call({ type: 'watchCells', cells })).items;
  }
  async validateInput(sheet: Sheet, row: number, col: number, input: string) {
    return (await this.call({ type: 'validateInput', sheet, row, col, input })).result;
  }
  async listValues(sheet: Sheet, row: number, col: number) {
    return (await this.call({ type: 'listValues', sheet, row, col })).values;
  }
  /** The colours on one line of `rect` (a row when `columns`); only that line is sent, so a tall
   *  filter or sort range stays within what the core reads in one query. */
  async lineColors(sheet: Sheet, rect: RectArg, line: number, columns = false) {
    const span = columns ? { r0: line, c0: rect.c0, r1: line, c1: rect.c1 } : { r0: rect.r0, c0: line, r1: rect.r1, c1: line };
    return (await this.call({ type: 'lineColors', sheet, ...span, line, columns })).colors;
  }
  async invalidCells(sheet: Sheet) {
    return (await this.call({ type: 'invalidCells', sheet })).cells;
  }
  async sheetRules(sheet: Sheet) {
    const record = await this.call({ type: 'sheetRules', sheet });
    return { rules: record.rules, validations: record.validations };
  }
  async sheetCharts(sheet: Sheet) {
    return (await this.call({ type: 'sheetCharts', sheet })).charts;
  }
  async chartData(sheet: Sheet, id: number) {
    return mergeChartExtras(await this.call({ type: 'chartData', sheet, id }));
  }
  async previewChartData(sheet: Sheet, chart: RequestOf<'previewChartData'>['chart']) {
    return mergeChartExtras(await this.call({ type: 'previewChartData', sheet, chart }));
  }
  async sheetSparklines(sheet: Sheet) {
    return (await this.call({ type: 'sheetSparklines', sheet })).groups;
  }
  async recommendedChart(sheet: Sheet, r0: number, c0: number, r1: number, c1: number) {
    const chart = (await this.call({ type: 'recommendedChart', sheet, r0, c0, r1, c1 })).chart;
    return isObject(chart) ? chart : null;
  }
  async cellAnnotations(sheet: Sheet, r0: number, c0: number, r1: number, c1: number) {
    return (await this.call({ type: 'cellAnnotations', sheet, r0, c0, r1, c1 })).annotations;
  }
  async goToSpecial(
    sheet: Sheet,
    range: RectArg,
    row: number,
    col: number,
    kind: RequestOf<'goToSpecial'>['kind'],
    types: RequestOf<'goToSpecial'>['types'],
    allLevels: boolean | null,
  ) {
    return (await this.call({ type: 'goToSpecial', sheet, range, row, col, kind, types, allLevels })).areas;
  }
  async fillPreview(sheet: Sheet, src: RectArg, dst: RectArg, mode: RequestOf<'fillPreview'>['mode']) {
    return (await this.call({ type: 'fillPreview', sheet, src, dst, mode })).text;
  }
  async currentRegion(sheet: Sheet, row: number, col: number): Promise<RectArg> {
    const { r0, c0, r1, c1 } = (await this.call({ type: 'currentRegion', sheet, row, col })).region;
    return { r0, c0, r1, c1 };
  }
  /** The last row of the filled run from the cell down its column; null when the cell is empty. */
  async runEnd(sheet: Sheet, row: number, col: number): Promise<number | null> {
    const end = (await this.call({ type: 'runEnd', sheet, row, col })).row;
    return typeof end === 'number' ? end : null;
  }
  /** A cell's whole input and display, which block and patch replies may carry cut. */
  async cellText(sheet: Sheet, row: number, col: number): Promise<{ input: string; display: string }> {
    const { input, display } = await this.call({ type: 'cellText', sheet, row, col });
    return { input, display };
  }
  async rangeChecks(sheet: Sheet, rect: RectArg) {
    const { spilled, arrayPart, merged, mergeSplit } = await this.call({ type: 'rangeChecks', sheet, r0: rect.r0, c0: rect.c0, r1: rect.r1, c1: rect.c1 });
    return { spilled, arrayPart, merged, mergeSplit };
  }
  async allComments(sheet: Sheet | null) {
    return (await this.call({ type: 'allComments', sheet })).sheets;
  }
  async pivotInfo(id: number) {
    return (await this.call({ type: 'pivotInfo', id })).info;
  }
  async pivotAt(sheet: Sheet, row: number, col: number) {
    const pivot = (await this.call({ type: 'pivotAt', sheet, row, col })).pivot;
    return isObject(pivot) ? pivot : null;
  }
  async tableFilterValues(id: number, col: number) {
    return (await this.call({ type: 'tableFilterValues', id, col })).values;
  }
  async goalSeek(sheet: Sheet, setCell: CellArg, toValue: number, changingCell: CellArg) {
    const request = {
      type: 'goalSeek',
      sheet,
      setRow: setCell.row,
      setCol: setCell.col,
      toValue,
      changingRow: changingCell.row,
      changingCol: changingCell.col,
    } as const;
    return (await this.call(request)).result;
  }
  async decodeText(bytesBase64: string, encoding: RequestOf<'decodeText'>['encoding']) {
    return (await this.call({ type: 'decodeText', bytesBase64, encoding })).decoded;
  }
  async splitPreview(text: string, options: RequestOf<'splitPreview'>['options'], max: number) {
    return (await this.call({ type: 'splitPreview', text, options, max })).rows;
  }
  /** With `opened`, the core takes the text from the file the shell handed over, not from `text`. */
  openText(text: string, name: string, options: RequestOf<'openText'>['options'], opened?: OpenedText) {
    return this.call({ type: 'openText', text, name, options, ...(opened ? { openedFile: true, encoding: opened.encoding } : {}) });
  }
  saveCsv(sheet: Sheet, options: RequestOf<'saveCsv'>['options']) {
    return this.call({ type: 'saveCsv', sheet, options });
  }
  async sheetPictures(sheet: Sheet) {
    return (await this.call({ type: 'sheetPictures', sheet })).pictures;
  }
  async pivotItems(id: number, field: number) {
    return (await this.call({ type: 'pivotItems', id, field })).items;
  }
  /** Every pivot table of the workbook, loaded sheets or not. */
  async pivotTables() {
    return (await this.call({ type: 'pivotTables' })).tables as { id: number; name: string; sheet: number; cache: number }[];
  }
  async recommendPivots(source: RequestOf<'recommendPivots'>['source']) {
    return (await this.call({ type: 'recommendPivots', source })).items;
  }
}
