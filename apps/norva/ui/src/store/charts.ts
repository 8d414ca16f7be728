// The chart controller: each sheet's chart objects, their data and scenes, the selected chart and
// element, and the commands that add, move, copy, paste, change and remove charts.
import { type Anchor, anchorToRect, rectContains, rectToAnchor } from '../chart/anchors';
import { ChartFormatCache } from '../chart/chartFormat';
import { buildScene } from '../chart/layout';
import { chartReferences } from '../chart/edits';
import { applyPreset, presetById } from '../chart/presets';
import type { Chart, ChartData, DataRef, Series } from '../chart/record';
import { parseRangeText } from '../formula/tokenizer';
import { type AxisId, type Box, type ChartElement, type Scene, elementKey, estimateTextWidth } from '../chart/scene';
import { canonicalJson } from '../chart/svg';
import { FONT_LIST } from '../chart/svg';
import { selectionRect } from '../grid/selection';
import { translate } from '../i18n/i18n';
import type { BlockReads, DialogFace, DocumentFace, EditCommit, SelectionFace, StateFace, TextMeasure } from './faces';
import type { Rect } from '../client/protocolRecords';

/** What the chart controller may touch of the page. */
type ChartsHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace & TextMeasure & EditCommit;

export interface ChartObject {
  id: number;
  name?: string;
  anchor: Anchor;
  pivot?: number;
  chart: Chart;
}

/** A chart part whose text is edited in place. */
export type TextPart = { type: 'title' } | { type: 'axisTitle'; axis: AxisId };

export interface ChartFrame {
  object: ChartObject;
  rect: Box;
  scene: Scene | null;
}

export interface ChartSelection {
  sheet: number;
  id: number;
  element: ChartElement | null;
}

interface DataEntry {
  data: ChartData;
  json: string;
  stale: boolean;
}

interface SceneEntry {
  json: string;
  data: ChartData;
  w: number;
  h: number;
  version: number;
  title: string;
  scene: Scene;
}

export const CHART_REFRESH_MS = 40;
export const CHART_SIZE = { w: 480, h: 288 };
export const PASTE_STEP = 20;
const LAST_COL = 16_380;
const LAST_ROW = 1_048_000;
const CHART_SHEET_EMU = { width: 8_670_364, height: 6_292_273 };
/** The sheet id by which a compound's part names the sheet an earlier part of it added. */
const ADDED_SHEET = 4_294_967_295;
/** The title text the core's recommendation gives a chart of several series. */
const CORE_TITLE_PLACEHOLDER = 'Chart Title';
const CHART_LABEL_KEYS = ['chartTitle', 'axisTitle', 'unsupported', 'trend.linearName', 'trend.exponentialName', 'trend.logarithmicName', 'trend.powerName', 'trend.polynomialName', 'trend.movingAverageName'];

/** The presets Insert Chart offers for a selection of one series, and of more. */
export const RECOMMENDED_ONE = ['colClustered', 'barClustered', 'pie', 'lineMarkers', 'area'];
export const RECOMMENDED_MANY = ['colClustered', 'lineMarkers', 'barClustered', 'colStacked', 'comboColLine'];

export interface Recommendation {
  preset: string;
  chart: Chart;
  data: ChartData;
}

/** The default chart an insert starts from when the core recommends none. */
export const DEFAULT_CHART: Chart = { kind: { type: 'bar', direction: 'column', grouping: 'clustered' }, series: [], axes: { cat: {}, val: { majorGridlines: true } }, gapWidth: 219, overlap: -27 };

const isObject = (value: unknown): value is ChartObject => {
  const o = value as ChartObject;
  return !!o && typeof o === 'object' && typeof o.id === 'number' && !!o.anchor && !!o.chart && !!o.chart.kind;
};

export class ChartController {
  private lists = new Map<number, ChartObject[]>();
  private data = new Map<string, DataEntry>();
  private fetching = new Set<string>();
  private listFetch = new Map<number, Promise<void>>();
  private pending = new Set<number>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private scenes = new Map<string, SceneEntry>();
  readonly formats: ChartFormatCache;
  selection: ChartSelection | null = null;
  /** The rectangle shown for a chart being dragged, kept until the list shows its new anchor. */
  dragPreview: { id: number; rect: Box; anchor?: string } | null = null;
  clip: { chart: Chart; anchor: Anchor; rect: Box; text: string } | null = null;
  chartSheetSize = { w: 960, h: 600 };
  /** The title or axis title being edited in place, with its starting text. */
  textEdit: { sheet: number; id: number; element: TextPart; text: string } | null = null;
  paneOpen = false;

  private edits: Promise<boolean> = Promise.resolve(false);

  constructor(private readonly store: ChartsHost) {
    this.formats = new ChartFormatCache({ formatPreview: (value, code) => store.client.formatPreview(value, code) }, () => store.bump());
  }

  reset(): void {
    this.lists.clear();
    this.data.clear();
    this.fetching.clear();
    this.listFetch.clear();
    this.scenes.clear();
    this.selection = null;
    this.dragPreview = null;
  }

  list(sheet: number): ChartObject[] {
    return this.lists.get(sheet) ?? [];
  }

  get(sheet: number, id: number): ChartObject | undefined {
    return this.list(sheet).find((o) => o.id === id);
  }

  selectedChart(): ChartObject | undefined {
    return this.selection ? this.get(this.selection.sheet, this.selection.id) : undefined;
  }

  setList(sheet: number, list: ChartObject[]): void {
    const old = new Map(this.list(sheet).map((o) => [o.id, canonicalJson(o.chart)]));
    for (const o of list) {
      const entry = this.data.get(`${sheet}:${o.id}`);
      if (entry && old.get(o.id) !== canonicalJson(o.chart)) entry.stale = true;
    }
    this.lists.set(sheet, list);
    if (this.dragPreview && !list.some((o) => o.id === this.dragPreview!.id && canonicalJson(o.anchor) === this.dragPreview!.anchor)) this.dragPreview = null;
    if (this.selection?.sheet === sheet && !list.some((o) => o.id === this.selection!.id)) this.selection = null;
    if (this.textEdit?.sheet === sheet && !list.some((o) => o.id === this.textEdit!.id)) this.textEdit = null;
    this.store.bump();
  }

  /** A list as a snapshot carries it, taken only when it differs from the one held. */
  fromSnapshot(sheet: number, list: unknown[]): void {
    const objects = list.filter(isObject);
    if (canonicalJson(objects) !== canonicalJson(this.list(sheet))) this.setList(sheet, objects);
  }

  refreshList(sheet: number): Promise<void> {
    const running = this.listFetch.get(sheet);
    if (running) return running;
    const task = this.store.client.background
      .sheetCharts(sheet)
      .then((list) => this.setList(sheet, list.filter(isObject)))
      .catch(() => {
        if (!this.lists.has(sheet)) this.lists.set(sheet, []);
      })
      .finally(() => this.listFetch.delete(sheet));
    this.listFetch.set(sheet, task);
    return task;
  }

  ensureList(sheet: number): void {
    if (!this.lists.has(sheet)) void this.refreshList(sheet);
  }

  invalidate(sheets: number[]): void {
    for (const sheet of sheets) {
      for (const [key, entry] of this.data) if (key.startsWith(`${sheet}:`)) entry.stale = true;
      this.pending.add(sheet);
    }
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      const active = this.store.getState().activeSheet;
      for (const sheet of this.pending) if (sheet === active || this.lists.has(sheet)) void this.refreshList(sheet);
      this.pending.clear();
      this.store.bump();
    }, CHART_REFRESH_MS);
  }

  dropSheet(sheet: number): void {
    this.lists.delete(sheet);
    for (const key of [...this.data.keys()]) if (key.startsWith(`${sheet}:`)) this.data.delete(key);
    if (this.selection?.sheet === sheet) this.selection = null;
  }

  /** The chart's data, fetched again when missing, stale or fetched for another record. */
  dataOf(sheet: number, object: ChartObject): ChartData | undefined {
    const key = `${sheet}:${object.id}`;
    const entry = this.data.get(key);
    const json = canonicalJson(object.chart);
    if ((!entry || entry.stale || entry.json !== json) && !this.fetching.has(key)) {
      this.fetching.add(key);
      this.store.client
        .chartData(sheet, object.id)
        .then((data) => data as unknown as ChartData)
        .catch((): ChartData => ({ series: [] }))
        .then((data) => {
          this.data.set(key, { data: data && Array.isArray(data.series) ? data : { series: [] }, json, stale: false });
          this.fetching.delete(key);
          this.store.bump();
        });
    }
    return entry?.data;
  }

  private measure = (text: string, size: number, bold: boolean): number => {
    const width = this.store.measure?.(text, `${bold ? 'bold ' : ''}${size}px ${FONT_LIST}`);
    return width !== undefined && Number.isFinite(width) && width > 0 ? width : estimateTextWidth(text, size, bold);
  };

  sceneOptions() {
    const labels = Object.fromEntries(CHART_LABEL_KEYS.map((k) => [`norva.chart.${k}`, translate(`norva.chart.${k}`)]));
    return { format: this.formats.format, measure: this.measure, labels, theme: this.store.getState().info?.theme, excelScale: true, autoRotateLabels: true };
  }

  /** The scene of a chart at a size, reused while nothing it is built from changed. */
  scene(sheet: number, object: ChartObject, width: number, height: number): Scene | null {
    const data = this.dataOf(sheet, object);
    if (!data) return null;
    const key = `${sheet}:${object.id}`;
    const json = canonicalJson(object);
    const title = translate('norva.chart.chartTitle');
    const w = Math.max(1, Math.round(width));
    const h = Math.max(1, Math.round(height));
    const old = this.scenes.get(key);
    if (old && old.json === json && old.data === data && old.w === w && old.h === h && old.version === this.formats.version && old.title === title) return old.scene;
    const scene = buildScene(object.chart, data, w, h, this.sceneOptions());
    this.scenes.set(key, { json, data, w, h, version: this.formats.version, title, scene });
    return scene;
  }

  private rectOf(sheet: number, object: ChartObject): Box {
    const { cols, rows } = this.store.geometry(sheet);
    return anchorToRect(object.anchor, cols, rows);
  }

  /** One frame per chart in list order; a chart sheet shows its first chart filling the view. */
  frames(sheet: number): ChartFrame[] {
    const list = this.list(sheet);
    if (this.store.sheetInfo(sheet)?.chartSheet) {
      const first = list[0];
      if (!first) return [];
      const rect = { x: 0, y: 0, w: this.chartSheetSize.w, h: this.chartSheetSize.h };
      return [{ object: first, rect, scene: this.scene(sheet, first, rect.w, rect.h) }];
    }
    return list.map((object) => {
      const rect = this.dragPreview && this.selection?.sheet === sheet && this.selection.id === object.id ? this.dragPreview.rect : this.rectOf(sheet, object);
      const scene = rect.w < 1 || rect.h < 1 ? null : this.scene(sheet, object, rect.w, rect.h);
      return { object, rect, scene };
    });
  }

  frameAt(sheet: number, x: number, y: number): ChartFrame | null {
    const frames = this.frames(sheet);
    for (let k = frames.length - 1; k >= 0; k--) if (rectContains(frames[k].rect, x, y)) return frames[k];
    return null;
  }

  /** The frames the grid draws around the selected chart's references on a sheet, while no cell is edited. */
  referenceBoxes(sheet: number): { range: Rect; color: string; dashed: boolean }[] {
    const selection = this.selection;
    const object = this.selectedChart();
    if (!selection || !object || this.store.getState().edit) return [];
    const chartSheet = this.store.sheetInfo(selection.sheet)?.name ?? '';
    const shown = this.store.sheetInfo(sheet)?.name ?? '';
    return chartReferences(object.chart, chartSheet, shown).map((ref) => ({ ...ref, dashed: false }));
  }

  openPane(): void {
    this.paneOpen = true;
    this.store.bump();
  }

  closePane(): void {
    this.paneOpen = false;
    this.store.bump();
  }

  /** The rectangle a drag shows for a chart, or none. */
  preview(id: number | null, rect?: Box): void {
    this.dragPreview = id === null || !rect ? null : { id, rect };
    this.store.bump();
  }

  select(sheet: number, id: number, element: ChartElement | null = null): void {
    this.selection = { sheet, id, element };
    this.store.bump();
  }

  deselect(): void {
    if (!this.selection) return;
    this.selection = null;
    this.textEdit = null;
    this.dragPreview = null;
    this.store.bump();
  }

  escape(): boolean {
    if (this.textEdit) {
      this.endTextEdit();
      return true;
    }
    if (!this.selection) return false;
    if (this.selection.element && this.selection.element.type !== 'chartArea') this.select(this.selection.sheet, this.selection.id, null);
    else this.deselect();
    return true;
  }

  /** A click on a chart's element: the chart first, then the series, then one point. */
  click(sheet: number, id: number, element: ChartElement | null): void {
    const hit = element?.type === 'chartArea' ? null : element;
    const reduced: ChartElement | null = hit && (hit.type === 'series' || hit.type === 'dataLabels') ? { type: hit.type, series: hit.series } : hit;
    const current = this.selection;
    if (!current || current.sheet !== sheet || current.id !== id) return this.select(sheet, id, reduced);
    if (hit && reduced && current.element && elementKey(current.element) === elementKey(reduced) && 'point' in hit && hit.point !== undefined) return this.select(sheet, id, hit);
    if (hit && (hit.type === 'title' || hit.type === 'axisTitle') && current.element && elementKey(current.element) === elementKey(hit)) return this.startTextEdit('axis' in hit ? { type: 'axisTitle', axis: hit.axis } : { type: 'title' });
    this.select(sheet, id, reduced);
  }

  /** Starts editing the selected chart's title or an axis title in place. */
  startTextEdit(element: TextPart): void {
    const object = this.selectedChart();
    const selection = this.selection;
    if (!object || !selection) return;
    let text: string;
    if (element.type === 'title') text = this.scenes.get(`${selection.sheet}:${object.id}`)?.scene.titleText ?? translate('norva.chart.chartTitle');
    else {
      const title = object.chart.axes?.[element.axis]?.title?.text;
      text = title?.type === 'literal' ? title.text : translate('norva.chart.axisTitle');
    }
    this.textEdit = { sheet: selection.sheet, id: object.id, element, text };
    this.store.bump();
  }

  endTextEdit(): void {
    if (!this.textEdit) return;
    this.textEdit = null;
    this.store.bump();
  }

  /** Writes the edited text as the literal text of the title or of that axis's title. */
  commitTextEdit(text: string): Promise<boolean> {
    const editing = this.textEdit;
    this.endTextEdit();
    if (!editing || this.selection?.id !== editing.id || this.selection.sheet !== editing.sheet) return Promise.resolve(false);
    const literal = { type: 'literal' as const, text };
    const { element } = editing;
    return this.edit((chart) => {
      if (element.type === 'title') return { ...chart, title: { ...(chart.title ?? {}), text: literal } };
      const axes = chart.axes ?? DEFAULT_CHART.axes!;
      const axis = axes[element.axis];
      if (!axis) return chart;
      return { ...chart, axes: { ...axes, [element.axis]: { ...axis, title: { ...(axis.title ?? {}), text: literal } } } };
    });
  }

  /** Where the text editor stands: the edited part's box in sheet pixels, at least 80 × 20. */
  textEditBox(sheet: number): Box | null {
    const editing = this.textEdit;
    if (!editing || editing.sheet !== sheet) return null;
    const frame = this.frames(sheet).find((f) => f.object.id === editing.id);
    const key = elementKey(editing.element);
    const shape = frame?.scene?.hits.find((h) => elementKey(h.el) === key)?.shape;
    if (!frame || !shape || shape.kind !== 'rect') return null;
    return { x: frame.rect.x + shape.x, y: frame.rect.y + shape.y, w: Math.max(80, shape.w), h: Math.max(20, shape.h) };
  }

  private send(command: Record<string, unknown> & { type: string }): Promise<boolean> {
    return this.store.applyChecked(command as never);
  }

  /**
   * Sends the selected chart's record after an edit, when the edit changed it. Edits run one after
   * another, each on the record the one before left: two quick changes (a marker, then its size)
   * both land instead of the second undoing the first from the record shown before the first's reply.
   */
  edit(change: (chart: Chart) => Chart): Promise<boolean> {
    const run = this.edits.then(() => this.editNow(change));
    this.edits = run.catch(() => false);
    return run;
  }

  private async editNow(change: (chart: Chart) => Chart): Promise<boolean> {
    const object = this.selectedChart();
    const selection = this.selection;
    if (!object || !selection) return false;
    const next = change(object.chart);
    if (canonicalJson(next) === canonicalJson(object.chart)) return false;
    const sent = await this.send({ type: 'updateChart', sheet: selection.sheet, id: object.id, chart: next });
    // The core took the record: it is shown at once, and the list refresh that follows confirms it.
    if (sent) this.setList(selection.sheet, this.list(selection.sheet).map((o) => (o.id === object.id ? { ...o, chart: next } : o)));
    return sent;
  }

  update(chart: Chart): Promise<boolean> {
    return this.edit(() => chart);
  }

  async setRect(rect: Box): Promise<boolean> {
    const object = this.selectedChart();
    if (!object || !this.selection || this.store.sheetInfo(this.selection.sheet)?.chartSheet) return false;
    const { cols, rows } = this.store.geometry(this.selection.sheet);
    const anchor = rectToAnchor(rect, object.anchor.type, cols, rows);
    if (this.dragPreview?.id === object.id) this.dragPreview.anchor = canonicalJson(anchor);
    const sent = await this.send({ type: 'setChartAnchor', sheet: this.selection.sheet, id: object.id, anchor });
    if (!sent) this.preview(null);
    return sent;
  }

  async remove(): Promise<boolean> {
    const selection = this.selection;
    if (!selection) return false;
    this.deselect();
    this.paneOpen = false;
    return this.send({ type: 'removeChart', sheet: selection.sheet, id: selection.id });
  }

  /** Adds a chart (bound to a pivot table when one is given); selects the new one on the active sheet. False when the core refused it. */
  async add(sheet: number, anchor: Anchor, chart: Chart, pivot?: number): Promise<boolean> {
    await this.refreshList(sheet);
    const before = new Set(this.list(sheet).map((o) => o.id));
    const revision = this.store.getState().revision;
    await this.send(pivot === undefined ? { type: 'addChart', sheet, anchor, chart } : { type: 'insertPivotChart', sheet, pivot, anchor, chart });
    if (this.store.getState().revision === revision) return false;
    await this.refreshList(sheet);
    const added = this.list(sheet).filter((o) => !before.has(o.id)).pop();
    if (added && this.store.getState().activeSheet === sheet) {
      this.select(sheet, added.id, null);
      this.store.requestRibbonTab('chartDesign');
    }
    return !!added;
  }

  /**
   * Places a chart beside the sheet's used range, one column clear of it (so never over data right
   * of the selection), at the selection's first row, 480 × 288 px.
   */
  async insertChart(chart: Chart): Promise<boolean> {
    const sheet = this.store.getState().activeSheet;
    const rect = await this.target();
    const used = await this.store.usedExtent(sheet);
    const { cols, rows } = this.store.geometry(sheet);
    const col = Math.min(LAST_COL, Math.max(rect.c1, used.lastCol) + 2);
    const row = Math.min(LAST_ROW, rect.r0);
    const box = { x: cols.offset(col), y: rows.offset(row), ...CHART_SIZE };
    return this.add(sheet, rectToAnchor(box, 'twoCell', cols, rows), chart);
  }

  /** A pivot chart of a pivot table, two columns right of its location at its first row; the core fills in its series. */
  insertPivotChart(sheet: number, pivot: { id: number; location: { r0: number; c1: number } }): Promise<boolean> {
    const { cols, rows } = this.store.geometry(sheet);
    const box = { x: cols.offset(Math.min(LAST_COL, pivot.location.c1 + 2)), y: rows.offset(Math.min(LAST_ROW, pivot.location.r0)), ...CHART_SIZE };
    return this.add(sheet, rectToAnchor(box, 'twoCell', cols, rows), { ...DEFAULT_CHART, legend: { position: 'right' } }, pivot.id);
  }

  /** The selection clipped to the used area, never before its own first row and column. */
  async target() {
    const rect = selectionRect(this.store.getState().selection);
    const used = await this.store.usedExtent(this.store.getState().activeSheet);
    return { ...rect, r1: Math.max(rect.r0, Math.min(rect.r1, used.lastRow)), c1: Math.max(rect.c0, Math.min(rect.c1, used.lastCol)) };
  }

  /**
   * The core's recommended chart for a range. The core names the title of a chart of several series
   * with the English placeholder; the chart gets the placeholder of the page's language instead.
   */
  private async recommended(sheet: number, rect: Rect): Promise<Chart | null> {
    const chart = (await this.store.client.recommendedChart(sheet, rect.r0, rect.c0, rect.r1, rect.c1)) as Chart | null;
    const text = chart?.title?.text;
    if (!chart || text?.type !== 'literal' || text.text !== CORE_TITLE_PLACEHOLDER) return chart;
    return { ...chart, title: { ...chart.title, text: { type: 'literal', text: translate('norva.chart.chartTitle') } } };
  }

  /** Inserts a chart of a preset over the selection: the core's recommendation, else the default chart. */
  async insertPreset(id: string): Promise<boolean> {
    const preset = presetById(id);
    if (!preset) return false;
    if (this.store.getState().edit) await this.store.editing.commitEdit();
    const sheet = this.store.getState().activeSheet;
    const rect = await this.target();
    let base: Chart | null = null;
    try {
      base = await this.recommended(sheet, rect);
    } catch (error) {
      this.store.pushError(error);
    }
    return this.insertChart(applyPreset(base ?? DEFAULT_CHART, preset));
  }

  /**
   * The core's recommendation for the selection (null when it holds no numbers) and the charts
   * offered from it: the recommended presets applied to it, each with its preview data.
   */
  async recommendations(): Promise<{ base: Chart | null; offers: Recommendation[] }> {
    if (this.store.getState().edit) await this.store.editing.commitEdit();
    const sheet = this.store.getState().activeSheet;
    const rect = await this.target();
    const base = await this.recommended(sheet, rect).catch(() => null);
    if (!base) return { base, offers: [] };
    const ids = base.series.length > 1 ? RECOMMENDED_MANY : RECOMMENDED_ONE;
    const presets = ids.map(presetById).filter((p) => p !== undefined);
    const offers = await Promise.all(
      presets.map(async (preset) => {
        const chart = applyPreset(base, preset);
        const data = await this.store.client.previewChartData(sheet, chart).catch(() => null);
        return { preset: preset.id, chart, data: data && Array.isArray(data.series) ? data : { series: [] } };
      }),
    );
    return { base, offers };
  }

  /**
   * The series and categories the core plans for a data range text, read on the sheet it names
   * (without case) or else the active sheet; null when the text does not read or nothing is planned.
   */
  async planRange(text: string): Promise<{ series: Series[]; categories?: DataRef } | null> {
    const range = parseRangeText(text);
    if (!range) return null;
    const named = range.sheet?.toLowerCase();
    const sheet = named === undefined ? this.store.getState().activeSheet : (this.store.getState().info?.sheets ?? []).find((s) => s.name.toLowerCase() === named)?.id;
    if (sheet === undefined) return null;
    const chart = (await this.store.client.recommendedChart(sheet, range.r0, range.c0, range.r1, range.c1).catch(() => null)) as Chart | null;
    return chart && chart.series.length > 0 ? { series: chart.series, categories: chart.categories } : null;
  }

  /** Keeps a copy of the selected chart; answers the clipboard text. */
  copy(): string | null {
    const object = this.selectedChart();
    if (!object || !this.selection) return null;
    const text = object.name || `${translate('norva.chart.chart')} ${object.id}`;
    this.clip = { chart: structuredClone(object.chart), anchor: structuredClone(object.anchor), rect: this.rectOf(this.selection.sheet, object), text };
    return text;
  }

  hasClip(): boolean {
    return this.clip !== null;
  }

  /** Whether a paste of this clipboard text is the copied chart's. */
  pastes(text: string | undefined): boolean {
    return this.clip !== null && (text === undefined || text === this.clip.text);
  }

  /** Escape and Delete on a selected chart; true when the key was taken. */
  key(key: string): boolean {
    if (!this.selection) return false;
    if (key === 'Escape') return this.escape();
    if (key === 'Delete' || key === 'Backspace') {
      void this.remove();
      return true;
    }
    return false;
  }

  forgetClip(): void {
    this.clip = null;
  }

  /** Pastes the copy at the active cell, 20 px on when that is where the copy came from. */
  paste(): Promise<boolean> {
    const clip = this.clip;
    if (!clip) return Promise.resolve(false);
    const state = this.store.getState();
    const sheet = state.activeSheet;
    const { cols, rows } = this.store.geometry(sheet);
    const anchor = state.selection.anchor;
    const at = pasteOrigin({ x: cols.offset(anchor.col), y: rows.offset(anchor.row) }, clip.rect);
    return this.add(sheet, rectToAnchor({ ...at, w: clip.rect.w, h: clip.rect.h }, clip.anchor.type, cols, rows), structuredClone(clip.chart));
  }

  /** Moves the selected chart to another sheet or to a new chart sheet, in one command. */
  async moveTo(target: { sheet: number } | { newSheet: string }): Promise<boolean> {
    const object = this.selectedChart();
    const selection = this.selection;
    if (!object || !selection) return false;
    const from = selection.sheet;
    const commands: Record<string, unknown>[] = [];
    const sheets = this.store.getState().info?.sheets ?? [];
    let to: number;
    let anchor: Anchor;
    if ('newSheet' in target) {
      // The new sheet, its chart-sheet flag and the chart go in with the removal, one undo step.
      to = ADDED_SHEET;
      commands.push({ type: 'addSheet', name: target.newSheet, index: Math.max(0, sheets.findIndex((s) => s.id === from)) }, { type: 'setChartSheet', sheet: to, chartSheet: true });
      anchor = { type: 'absolute', x: 0, y: 0, ...CHART_SHEET_EMU };
    } else {
      to = target.sheet;
      if (to === from) return false;
      const geometry = this.store.geometry(to);
      anchor = this.store.sheetInfo(from)?.chartSheet
        ? rectToAnchor({ x: 0, y: 0, ...CHART_SIZE }, 'twoCell', geometry.cols, geometry.rows)
        : rectToAnchor(this.rectOf(from, object), object.anchor.type, geometry.cols, geometry.rows);
    }
    commands.push({ type: 'addChart', sheet: to, anchor, chart: object.chart }, { type: 'removeChart', sheet: from, id: object.id });
    this.deselect();
    if (!(await this.send({ type: 'compound', commands }))) return false;
    if (to === ADDED_SHEET) {
      const before = new Set(sheets.map((s) => s.id));
      const added = (this.store.getState().info?.sheets ?? []).find((s) => !before.has(s.id));
      if (!added) return false;
      to = added.id;
    }
    await this.store.setActiveSheet(to);
    await this.refreshList(to);
    const last = this.list(to).at(-1);
    if (last) this.select(to, last.id, null);
    return true;
  }
}

/** Where a pasted chart goes: at the cell, or 20 px on when the cell is within 1 px of the copy's place. */
export function pasteOrigin(cell: { x: number; y: number }, copied: Box): { x: number; y: number } {
  const same = Math.abs(cell.x - copied.x) <= 1 && Math.abs(cell.y - copied.y) <= 1;
  return same ? { x: copied.x + PASTE_STEP, y: copied.y + PASTE_STEP } : cell;
}
