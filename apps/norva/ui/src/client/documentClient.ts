import type {
  ApplyReply,
  DocumentInfo,
  DocumentStateReply,
  ImportWarning,
  NorvaCommand,
  OpenedReply,
  RangeSnapshot,
  RecoverySnapshotReply,
  SavedReply,
} from '../store/types';

export class NorvaApiError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = 'NorvaApiError';
  }
}

type JsonKind = 'object' | 'array' | 'string' | 'number' | 'boolean';

/** Required fields of each reply tag, checked in this order. */
const REQUIRED: Record<string, [string, JsonKind][]> = {
  patch: [['envelope', 'object']],
  snapshot: [['snapshot', 'object']],
  info: [['info', 'object']],
  snapshotJson: [['json', 'string']],
  opened: [
    ['info', 'object'],
    ['warnings', 'array'],
    ['envelope', 'object'],
  ],
  saved: [
    ['bytesBase64', 'string'],
    ['suggestedName', 'string'],
  ],
  documentState: [
    ['dirty', 'boolean'],
    ['revision', 'number'],
  ],
  recoverySnapshot: [
    ['json', 'string'],
    ['revision', 'number'],
    ['dirty', 'boolean'],
  ],
  found: [['cells', 'array']],
  formatted: [['text', 'string']],
  filterValues: [['values', 'array']],
  validation: [['result', 'object']],
  listValues: [['values', 'array']],
  invalidCells: [['cells', 'array']],
  lineColors: [['colors', 'object']],
  sheetRules: [
    ['rules', 'array'],
    ['validations', 'array'],
  ],
  charts: [['charts', 'array']],
  chartData: [['data', 'object']],
  sparklines: [['groups', 'array']],
  recommendedChart: [],
  usedRange: [],
  names: [['names', 'array']],
  nameAt: [],
  trace: [['refs', 'array']],
  annotations: [['annotations', 'object']],
  comments: [['sheets', 'array']],
  pivotInfo: [['info', 'object']],
  pivotAt: [],
  pivotItems: [['items', 'array']],
  pivotRecommendations: [['items', 'array']],
  pivotTables: [['tables', 'array']],
  goalSeek: [['result', 'object']],
  decoded: [['decoded', 'object']],
  preview: [['rows', 'array']],
  pictures: [['pictures', 'array']],
  fillPreview: [],
  areas: [['areas', 'array']],
  errorChecks: [['issues', 'array']],
  evaluation: [['evaluation', 'object']],
  watch: [['items', 'array']],
};

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function hasKind(value: unknown, kind: JsonKind): boolean {
  if (kind === 'object') return isObject(value);
  if (kind === 'array') return Array.isArray(value);
  return typeof value === kind;
}

/** Checks a parsed reply against the expected tag and returns its record. */
export function checkReply(reply: unknown, expected: string): Record<string, unknown> {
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
  if (record.type !== expected) {
    throw new NorvaApiError('bad_response', `expected a "${expected}" reply, got "${String(record.type)}"`);
  }
  for (const [field, kind] of REQUIRED[expected] ?? []) {
    if (!hasKind(record[field], kind)) throw new NorvaApiError('bad_response', `"${expected}" reply lacks "${field}"`);
  }
  if (expected === 'patch' || expected === 'opened') {
    const envelope = record.envelope as Record<string, unknown>;
    if (typeof envelope.revision !== 'number' || !isObject(envelope.patch)) {
      throw new NorvaApiError('bad_response', 'patch envelope lacks revision/patch');
    }
  }
  return record;
}

export interface DispatchBridge {
  dispatch(request: Record<string, unknown>): Promise<unknown>;
}

type Request = { type: string } & Record<string, unknown>;
type Sheet = number;
type RectArg = { r0: number; c0: number; r1: number; c1: number };

/** Merges per-series extras (error bars, label texts) into the chart data's series. */
export function mergeChartExtras(record: Record<string, unknown>): Record<string, unknown> {
  const data = record.data as Record<string, unknown>;
  const extras = record.extras;
  if (!Array.isArray(extras) || extras.length === 0) return data;
  const series = Array.isArray(data.series) ? data.series : [];
  return {
    ...data,
    series: series.map((item: Record<string, unknown>, index: number) => {
      const extra = extras[index] as Record<string, unknown> | undefined;
      if (!extra) return { ...item };
      const merged: Record<string, unknown> = { ...item };
      if (Array.isArray(extra.errorBars) && extra.errorBars.length > 0) merged.errorBars = extra.errorBars;
      if ('labelTexts' in extra) merged.labelTexts = extra.labelTexts;
      return merged;
    }),
  };
}

/** The page's typed gateway to the document protocol. */
export class DocumentClient {
  pending = 0;
  onPending: (() => void) | null = null;

  constructor(readonly backend: DispatchBridge) {}

  private changePending(delta: number): void {
    this.pending += delta;
    this.onPending?.();
  }

  async call(request: Request, expected: string): Promise<Record<string, unknown>> {
    this.changePending(1);
    let reply: unknown;
    try {
      reply = await this.backend.dispatch(request);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      throw new NorvaApiError('transport', message);
    } finally {
      this.changePending(-1);
    }
    return checkReply(reply, expected);
  }

  private async field<T>(request: Request, expected: string, key: string): Promise<T> {
    return (await this.call(request, expected))[key] as T;
  }

  apply(command: NorvaCommand) {
    return this.field<ApplyReply>({ type: 'apply', command }, 'patch', 'envelope');
  }
  undo() {
    return this.field<ApplyReply>({ type: 'undo' }, 'patch', 'envelope');
  }
  redo() {
    return this.field<ApplyReply>({ type: 'redo' }, 'patch', 'envelope');
  }
  snapshot(sheet: Sheet, r0: number, c0: number, r1: number, c1: number) {
    return this.field<RangeSnapshot>({ type: 'snapshot', sheet, r0, c0, r1, c1 }, 'snapshot', 'snapshot');
  }
  info() {
    return this.field<DocumentInfo>({ type: 'info' }, 'info', 'info');
  }
  newDocument() {
    return this.field<DocumentInfo>({ type: 'newDocument' }, 'info', 'info');
  }
  loadSnapshotJson(json: string) {
    return this.field<DocumentInfo>({ type: 'loadSnapshotJson', json }, 'info', 'info');
  }
  saveSnapshotJson() {
    return this.field<string>({ type: 'saveSnapshotJson' }, 'snapshotJson', 'json');
  }
  async openXlsx(bytesBase64: string, name: string) {
    return (await this.call({ type: 'openXlsx', bytesBase64, name }, 'opened')) as unknown as OpenedReply;
  }
  async saveXlsx(activeSheet: Sheet, scroll?: unknown) {
    const request: Request = { type: 'saveXlsx', activeSheet };
    if (scroll !== undefined) request.scroll = scroll;
    return (await this.call(request, 'saved')) as unknown as SavedReply;
  }
  async markSaved(name?: string) {
    const request: Request = { type: 'markSaved' };
    if (name !== undefined) request.name = name;
    return (await this.call(request, 'documentState')) as unknown as DocumentStateReply;
  }
  async recoverySnapshot() {
    return (await this.call({ type: 'recoverySnapshot' }, 'recoverySnapshot')) as unknown as RecoverySnapshotReply;
  }
  /** The restored document's description and the repairs its load made (cells kept as text). */
  async restoreRecovery(json: string, name?: string | null) {
    const request: Request = { type: 'restoreRecovery', json };
    if (name !== undefined && name !== null) request.name = name;
    const reply = await this.call(request, 'info');
    return { info: reply.info as DocumentInfo, warnings: (reply.warnings ?? []) as ImportWarning[] };
  }
  async documentState() {
    return (await this.call({ type: 'documentState' }, 'documentState')) as unknown as DocumentStateReply;
  }
  findCells(sheet: Sheet | null, query: string, matchCase: boolean, wholeCell: boolean) {
    return this.field<unknown[]>({ type: 'findCells', sheet, query, matchCase, wholeCell }, 'found', 'cells');
  }
  /** The last used cell [row, col] of the sheet as the core knows it, or null for an empty sheet. */
  async usedRange(sheet: Sheet): Promise<[number, number] | null> {
    const last = (await this.call({ type: 'usedRange', sheet }, 'usedRange')).last;
    return Array.isArray(last) ? (last as [number, number]) : null;
  }
  filterValues(sheet: Sheet, col: number) {
    return this.field<unknown[]>({ type: 'filterValues', sheet, col }, 'filterValues', 'values');
  }
  formatPreview(value: unknown, code: string) {
    return this.field<string>({ type: 'formatPreview', value, code }, 'formatted', 'text');
  }
  async formatSample(value: unknown, code: string) {
    const record = await this.call({ type: 'formatPreview', value, code }, 'formatted');
    return { text: record.text as string, color: (record.color as string | undefined) ?? null };
  }
  names(sheet: Sheet) {
    return this.field<unknown[]>({ type: 'names', sheet }, 'names', 'names');
  }
  async nameAt(sheet: Sheet, rect: RectArg) {
    const name = (await this.call({ type: 'nameAt', sheet, rect }, 'nameAt')).name;
    return typeof name === 'string' ? name : null;
  }
  precedents(sheet: Sheet, row: number, col: number) {
    return this.field<unknown[]>({ type: 'precedents', sheet, row, col }, 'trace', 'refs');
  }
  dependents(sheet: Sheet, row: number, col: number) {
    return this.field<unknown[]>({ type: 'dependents', sheet, row, col }, 'trace', 'refs');
  }
  errorChecks(sheet: Sheet, rules: unknown) {
    return this.field<unknown[]>({ type: 'errorChecks', sheet, rules }, 'errorChecks', 'issues');
  }
  evaluateFormula(sheet: Sheet, row: number, col: number) {
    return this.field<unknown>({ type: 'evaluateFormula', sheet, row, col }, 'evaluation', 'evaluation');
  }
  watchCells(cells: unknown[]) {
    return this.field<unknown[]>({ type: 'watchCells', cells }, 'watch', 'items');
  }
  validateInput(sheet: Sheet, row: number, col: number, input: string) {
    return this.field<unknown>({ type: 'validateInput', sheet, row, col, input }, 'validation', 'result');
  }
  listValues(sheet: Sheet, row: number, col: number) {
    return this.field<string[]>({ type: 'listValues', sheet, row, col }, 'listValues', 'values');
  }
  lineColors(sheet: Sheet, rect: RectArg, line: unknown, columns = false) {
    return this.field<unknown>({ type: 'lineColors', sheet, ...rect, line, columns }, 'lineColors', 'colors');
  }
  invalidCells(sheet: Sheet) {
    return this.field<unknown[]>({ type: 'invalidCells', sheet }, 'invalidCells', 'cells');
  }
  async sheetRules(sheet: Sheet) {
    const record = await this.call({ type: 'sheetRules', sheet }, 'sheetRules');
    return { rules: record.rules as unknown[], validations: record.validations as unknown[] };
  }
  sheetCharts(sheet: Sheet) {
    return this.field<unknown[]>({ type: 'sheetCharts', sheet }, 'charts', 'charts');
  }
  async chartData(sheet: Sheet, id: number) {
    return mergeChartExtras(await this.call({ type: 'chartData', sheet, id }, 'chartData'));
  }
  async previewChartData(sheet: Sheet, chart: unknown) {
    return mergeChartExtras(await this.call({ type: 'previewChartData', sheet, chart }, 'chartData'));
  }
  sheetSparklines(sheet: Sheet) {
    return this.field<unknown[]>({ type: 'sheetSparklines', sheet }, 'sparklines', 'groups');
  }
  async recommendedChart(sheet: Sheet, r0: number, c0: number, r1: number, c1: number) {
    const chart = (await this.call({ type: 'recommendedChart', sheet, r0, c0, r1, c1 }, 'recommendedChart')).chart;
    return isObject(chart) ? chart : null;
  }
  cellAnnotations(sheet: Sheet, r0: number, c0: number, r1: number, c1: number) {
    return this.field<unknown>({ type: 'cellAnnotations', sheet, r0, c0, r1, c1 }, 'annotations', 'annotations');
  }
  goToSpecial(sheet: Sheet, range: unknown, row: number, col: number, kind: string, types: unknown, allLevels: unknown) {
    return this.field<RectArg[]>({ type: 'goToSpecial', sheet, range, row, col, kind, types, allLevels }, 'areas', 'areas');
  }
  fillPreview(sheet: Sheet, src: unknown, dst: unknown, mode: unknown) {
    return this.field<string | null>({ type: 'fillPreview', sheet, src, dst, mode }, 'fillPreview', 'text');
  }
  allComments(sheet: Sheet | null) {
    return this.field<unknown[]>({ type: 'allComments', sheet }, 'comments', 'sheets');
  }
  pivotInfo(id: number) {
    return this.field<unknown>({ type: 'pivotInfo', id }, 'pivotInfo', 'info');
  }
  async pivotAt(sheet: Sheet, row: number, col: number) {
    const pivot = (await this.call({ type: 'pivotAt', sheet, row, col }, 'pivotAt')).pivot;
    return isObject(pivot) ? pivot : null;
  }
  tableFilterValues(id: number, col: number) {
    return this.field<unknown[]>({ type: 'tableFilterValues', id, col }, 'filterValues', 'values');
  }
  goalSeek(sheet: Sheet, setCell: { row: number; col: number }, toValue: unknown, changingCell: { row: number; col: number }) {
    return this.field<unknown>(
      {
        type: 'goalSeek',
        sheet,
        setRow: setCell.row,
        setCol: setCell.col,
        toValue,
        changingRow: changingCell.row,
        changingCol: changingCell.col,
      },
      'goalSeek',
      'result',
    );
  }
  decodeText(bytesBase64: string, encoding: unknown) {
    return this.field<unknown>({ type: 'decodeText', bytesBase64, encoding }, 'decoded', 'decoded');
  }
  splitPreview(text: string, options: unknown, max: number) {
    return this.field<string[][]>({ type: 'splitPreview', text, options, max }, 'preview', 'rows');
  }
  async openText(text: string, name: string, options: unknown) {
    return (await this.call({ type: 'openText', text, name, options }, 'opened')) as unknown as OpenedReply;
  }
  async saveCsv(sheet: Sheet, options: unknown) {
    return (await this.call({ type: 'saveCsv', sheet, options }, 'saved')) as unknown as SavedReply;
  }
  sheetPictures(sheet: Sheet) {
    return this.field<unknown[]>({ type: 'sheetPictures', sheet }, 'pictures', 'pictures');
  }
  pivotItems(id: number, field: unknown) {
    return this.field<unknown[]>({ type: 'pivotItems', id, field }, 'pivotItems', 'items');
  }
  /** Every pivot table of the workbook, loaded sheets or not. */
  pivotTables() {
    return this.field<{ id: number; name: string; sheet: number; cache: number }[]>({ type: 'pivotTables' }, 'pivotTables', 'tables');
  }
  recommendPivots(source: unknown) {
    return this.field<unknown[]>({ type: 'recommendPivots', source }, 'pivotRecommendations', 'items');
  }
}
