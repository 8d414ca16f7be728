// What the assistant offers in the spreadsheet: the context a question carries, the actions and
// how each answer is written back, always as one checked, undoable step.
import { translate } from '../i18n/i18n';
import type { BlockReads, DocumentFace, SelectionFace, StateFace } from '../store/faces';
import type { ChartController } from '../store/charts';
import type { EditController } from '../store/editController';
import { LAST_COL, LAST_ROW } from '../store/types';
import type { Rect } from '../client/protocolRecords';
import { readCells, type CellLookup } from '../store/rangeRead';
import { cellName, columnLetters, sheetPrefix } from '../grid/geometry';
import { selectionRect } from '../grid/selection';
import { checkFormula, cleanFormulaMessage, parseRangeText, plainRangeText } from '../formula/tokenizer';
import { buildScene } from '../chart/layout';
import { PRESETS } from '../chart/presets';
import type { ChartData } from '../chart/record';
import { CHART_SIZE } from '../store/charts';
import { CHART_EXPLANATION, splitLines, stripMarkdown, tag, type ApplyStep, type AssistantAction, type AssistantContext } from './engine';
import { chartDataText, chartPicture, type PreparedPicture } from './pictures';
import { askAction, chartTool, FORMULA_TOOL, parseChartAnswer, parseFormulaAnswer, parseRangeAnswer, RANGE_TOOL, type ChartAnswer } from './tools';

/** What the assistant's actions may touch of the page. */
type AssistantHost = StateFace & DocumentFace & BlockReads & SelectionFace & {
  readonly charts: Pick<ChartController, 'frames' | 'get' | 'insertPreset' | 'sceneOptions' | 'selectedChart' | 'selection'>;
  readonly editing: Pick<EditController, 'cancelEdit'>;
};

export const CONTEXT_CELLS = 5_000;
export const CONTEXT_FORMULAS = 300;
export const APP_NAME = 'Velmora Norva';

/** Where an answer belongs: captured when the question is asked. */
export interface Anchor {
  sheet: number;
  row: number;
  col: number;
  selection: Rect;
  /** The selected chart, when the question was asked with one. */
  chart?: number;
}

export interface Block {
  text: string;
  formulas: string[];
  cut: boolean;
  rect: Rect;
  /** The cells read for the block, within `rect`. */
  cellAt: CellLookup;
}

const flat = (text: string) => text.replace(/[\t\r\n]+/g, ' ');

/** The cells of a region as tab-separated text, cut to the context limit, with its formulas. */
export async function blockOf(store: AssistantHost, sheet: number, region: Rect): Promise<Block> {
  const regionRows = region.r1 - region.r0 + 1;
  const regionCols = region.c1 - region.c0 + 1;
  const cols = Math.min(regionCols, CONTEXT_CELLS);
  const rows = Math.max(1, Math.min(regionRows, Math.floor(CONTEXT_CELLS / cols)));
  const rect = { r0: region.r0, c0: region.c0, r1: region.r0 + rows - 1, c1: region.c0 + cols - 1 };
  const cellAt = await readCells(store.client, sheet, rect);
  const lines: string[] = [];
  const formulas: string[] = [];
  for (let r = rect.r0; r <= rect.r1; r++) {
    const texts: string[] = [];
    for (let c = rect.c0; c <= rect.c1; c++) {
      const cell = cellAt(r, c);
      texts.push(flat(cell?.display ?? ''));
      if (cell?.input.startsWith('=') && formulas.length < CONTEXT_FORMULAS) formulas.push(`${cellName(r, c)}: ${cell.input}`);
    }
    lines.push(texts.join('\t'));
  }
  return { text: lines.join('\n'), formulas, cut: rows < regionRows || cols < regionCols, rect, cellAt };
}

function sheetName(store: AssistantHost, sheet: number): string {
  return store.sheetInfo(sheet)?.name ?? `Sheet${sheet + 1}`;
}

/** The selection clamped to the used extent, never smaller than its first cell. */
async function usedSelection(store: AssistantHost, sheet: number, selection: Rect): Promise<Rect> {
  const used = await store.usedExtent(sheet);
  return {
    r0: selection.r0,
    c0: selection.c0,
    r1: Math.max(selection.r0, Math.min(selection.r1, used.lastRow)),
    c1: Math.max(selection.c0, Math.min(selection.c1, used.lastCol)),
  };
}

export async function questionContext(store: AssistantHost, includeDocument: boolean, anchor: Anchor): Promise<AssistantContext> {
  const state = store.getState();
  const sheets = state.info?.sheets ?? [];
  const prefix = sheetPrefix(sheetName(store, anchor.sheet));
  const region = await usedSelection(store, anchor.sheet, anchor.selection);
  const block = await blockOf(store, anchor.sheet, region);
  const inBlock = anchor.row >= block.rect.r0 && anchor.row <= block.rect.r1 && anchor.col >= block.rect.c0 && anchor.col <= block.rect.c1;
  const active = (inBlock ? block.cellAt : await readCells(store.client, anchor.sheet, { r0: anchor.row, c0: anchor.col, r1: anchor.row, c1: anchor.col }))(anchor.row, anchor.col);
  const facts = [`Active cell: ${prefix}${cellName(anchor.row, anchor.col)}${active?.input.startsWith('=') ? `, formula ${active.input}` : ''}`];
  const range = plainRangeText(region);
  facts.push(
    `Selection: ${range} (the selection text below starts at ${cellName(region.r0, region.c0)}; columns ${columnLetters(block.rect.c0)}–${columnLetters(block.rect.c1)}, tab-separated${block.cut ? ', cut off' : ''})`,
  );
  if (block.formulas.length) facts.push(`Formulas in the selection:\n${block.formulas.join('\n')}`);
  const active_ = sheets.find((s) => s.id === anchor.sheet);
  const context: AssistantContext = {
    app: 'norva',
    title: state.name ?? translate('doc.untitled'),
    description: `Spreadsheet workbook with ${sheets.length} sheet(s): ${sheets.map((s) => s.name).join(', ')}. Active sheet: ${active_?.name ?? sheetName(store, anchor.sheet)}.`,
    facts,
    selection: block.text,
    selectionLabel: `${prefix}${range}`,
  };
  if (includeDocument) {
    const parts: string[] = [];
    for (const sheet of sheets) {
      if (sheet.hidden || sheet.veryHidden) continue;
      const used = await store.usedExtent(sheet.id);
      if (used.lastRow < 0 || used.lastCol < 0) continue;
      const whole = await blockOf(store, sheet.id, { r0: 0, c0: 0, r1: used.lastRow, c1: used.lastCol });
      let part = `Sheet ${sheet.name} (A1:${cellName(used.lastRow, used.lastCol)}${whole.cut ? ', cut off' : ''}):\n${whole.text}`;
      if (whole.formulas.length) part += `\nFormulas:\n${whole.formulas.join('\n')}`;
      parts.push(part);
    }
    context.document = parts.join('\n\n');
  }
  return context;
}

export function anchorOf(store: AssistantHost): Anchor {
  const state = store.getState();
  const active = store.activeAnchor();
  const chart = store.charts.selection?.sheet === state.activeSheet ? store.charts.selection.id : undefined;
  return { sheet: state.activeSheet, row: active.row, col: active.col, selection: selectionRect(state.selection), ...(chart !== undefined ? { chart } : {}) };
}

/** The selected chart drawn at its frame size (480 × 288 when unknown), with its data as text. */
export async function selectedChartPicture(store: AssistantHost): Promise<{ picture: PreparedPicture; data: ChartData }> {
  const selection = store.charts.selection;
  const object = store.charts.selectedChart();
  if (!selection || !object) throw new Error(translate('ai.norva.noChart'));
  const data = await store.client.chartData(selection.sheet, object.id);
  const frame = store.charts.frames(selection.sheet).find((f) => f.object.id === object.id);
  const w = Math.round(frame?.rect.w || CHART_SIZE.w);
  const h = Math.round(frame?.rect.h || CHART_SIZE.h);
  const scene = buildScene(object.chart, data && Array.isArray(data.series) ? data : { series: [] }, w, h, store.charts.sceneOptions());
  return { picture: chartPicture(scene, w, h, object.name || translate('ai.norva.chart')), data };
}

async function write(store: AssistantHost, command: Parameters<AssistantHost['applyChecked']>[0]): Promise<void> {
  store.editing.cancelEdit();
  if (!(await store.applyChecked(command))) throw new Error(translate('ai.norva.notApplied'));
}

const anchorOfTurn = (store: AssistantHost, anchor: unknown): Anchor => (anchor as Anchor | undefined) ?? anchorOf(store);

/** "Insert text": the answer as the cell's text, kept as text even when it starts with "=". */
export function textForCell(text: string): string {
  const single = text.trim().replace(/\s*\n\s*/g, ' ');
  return single.startsWith('=') ? `'${single}` : single;
}

export interface RangePlan {
  rect: Rect;
  commands: { type: 'setInput'; sheet: number; row: number; col: number; input: string }[];
}

/** The commands that write rows of inputs from a destination's top-left, or the reason they cannot. */
export function planRange(values: string[][], destination: Rect, sheet: number): RangePlan {
  const invalid: string[] = [];
  const commands: RangePlan['commands'] = [];
  const width = Math.max(...values.map((row) => row.length));
  const rect = { r0: destination.r0, c0: destination.c0, r1: destination.r0 + values.length - 1, c1: destination.c0 + width - 1 };
  if (rect.r1 > LAST_ROW || rect.c1 > LAST_COL) throw new Error(translate('norva.pasteTooBig'));
  values.forEach((row, dr) =>
    row.forEach((input, dc) => {
      const at = { row: destination.r0 + dr, col: destination.c0 + dc };
      const error = input.startsWith('=') ? checkFormula(input) : null;
      if (error) invalid.push(`${cellName(at.row, at.col)}: ${cleanFormulaMessage(error.message)}`);
      commands.push({ type: 'setInput', sheet, ...at, input });
    }),
  );
  if (invalid.length) throw new Error(translate('ai.norva.badFormulas', { list: invalid.slice(0, 3).join('; ') }));
  return { rect, commands };
}

export interface RangeValue {
  values: string[][];
  explanation: string;
  /** The "Write to" field of the preview; empty means the question's selection. */
  destination?: string;
}

export interface FormulaValue {
  formula: string;
  explanation: string;
  error: string | null;
}

export function norvaActions(store: AssistantHost): { actions: AssistantAction[]; textApply: ApplyStep<unknown>[]; ask: AssistantAction } {
  const textApply: ApplyStep<unknown>[] = [
    {
      label: translate('ai.norva.insertText'),
      run: async (value, turn) => {
        const anchor = anchorOfTurn(store, turn.anchor);
        await write(store, { type: 'setInput', sheet: anchor.sheet, row: anchor.row, col: anchor.col, input: textForCell(String(value ?? turn.text)) });
        return translate('ai.norva.insertedAt', { cell: cellName(anchor.row, anchor.col) });
      },
    },
  ];
  const formula: AssistantAction<FormulaValue> = {
    id: 'formula',
    label: translate('ai.norva.formula'),
    input: true,
    placeholder: translate('ai.norva.formulaPlaceholder'),
    task: (text, context) => `Write a formula for the active cell (${context.facts[0]}) that does this: ${text}. Use the cells of the context where they fit.`,
    tool: FORMULA_TOOL,
    effort: 'medium',
    parse: (input) => {
      const answer = parseFormulaAnswer(input);
      const error = checkFormula(answer.formula);
      return { ...answer, error: error ? cleanFormulaMessage(error.message) : null };
    },
    apply: [
      {
        label: translate('ai.norva.insertFormula'),
        disabled: (value) => value.error,
        run: async (value, turn) => {
          if (value.error) throw new Error(value.error);
          const anchor = anchorOfTurn(store, turn.anchor);
          await write(store, { type: 'setInput', sheet: anchor.sheet, row: anchor.row, col: anchor.col, input: value.formula });
          return translate('ai.norva.insertedAt', { cell: cellName(anchor.row, anchor.col) });
        },
      },
    ],
  };
  const explain: AssistantAction = {
    id: 'explain',
    label: translate('ai.norva.explain'),
    input: false,
    task: () => 'Explain the formula of the active cell in plain words: what it calculates and how. Be brief (a few sentences); no Markdown.',
    unavailable: () => (store.activeCell()?.input.startsWith('=') ? null : translate('ai.norva.noFormula')),
    apply: textApply,
  };
  const transform: AssistantAction<RangeValue> = {
    id: 'transform',
    label: translate('ai.norva.transform'),
    input: true,
    placeholder: translate('ai.norva.transformPlaceholder'),
    needsSelection: true,
    task: (text) => `Transform the selected cells as follows: ${text}. Return the resulting cells (all rows and columns of the result, top-left first). Keep cells you do not change.`,
    tool: RANGE_TOOL,
    effort: 'medium',
    parse: (input) => parseRangeAnswer(input),
    apply: [
      {
        label: translate('ai.norva.applyRange'),
        run: async (value, turn) => {
          const anchor = anchorOfTurn(store, turn.anchor);
          const typed = value.destination?.trim();
          const parsed = typed ? parseRangeText(typed) : undefined;
          if (typed && (!parsed || parsed.sheet !== null)) throw new Error(translate('ai.norva.badDestination'));
          const plan = planRange(value.values, parsed ?? anchor.selection, anchor.sheet);
          await write(store, plan.commands.length === 1 ? plan.commands[0] : { type: 'compound', commands: plan.commands });
          store.select({ anchor: { row: plan.rect.r0, col: plan.rect.c0 }, focus: { row: plan.rect.r1, col: plan.rect.c1 } });
          return translate('ai.norva.applied', { range: plainRangeText(plan.rect) });
        },
      },
    ],
  };
  const presetIds = PRESETS.map((p) => p.id);
  const chart: AssistantAction<ChartAnswer> = {
    id: 'chart',
    label: translate('ai.norva.chartLabel'),
    input: false,
    needsSelection: true,
    task: () => 'Suggest the chart that shows the selected data best: a chart type and the data range (with headers).',
    tool: chartTool(presetIds),
    parse: (input) => parseChartAnswer(input, presetIds),
    apply: [
      {
        label: translate('ai.norva.insertChart'),
        run: async (value) => {
          const rect = parseRangeText(value.range);
          if (!rect) throw new Error(translate('ai.norva.badDestination'));
          store.editing.cancelEdit();
          store.select({ anchor: { row: rect.r0, col: rect.c0 }, focus: { row: rect.r1, col: rect.c1 } });
          if (!(await store.charts.insertPreset(value.preset))) throw new Error(translate('ai.norva.notApplied'));
          return translate('ai.norva.chartInserted');
        },
      },
    ],
  };
  const insertNote: ApplyStep<unknown> = {
    label: translate('ai.norva.insertNote'),
    run: async (_value, turn) => {
      const anchor = anchorOfTurn(store, turn.anchor);
      const object = anchor.chart !== undefined ? store.charts.get(anchor.sheet, anchor.chart) : undefined;
      const cell = object && object.anchor.type !== 'absolute' ? { row: object.anchor.from.row, col: object.anchor.from.col } : { row: anchor.row, col: anchor.col };
      const text = splitLines(stripMarkdown(turn.text)).join('\n');
      await write(store, { type: 'setNote', sheet: anchor.sheet, ...cell, text: [{ text }] });
      return translate('ai.norva.noteInserted', { cell: cellName(cell.row, cell.col) });
    },
  };
  const explainChart: AssistantAction = {
    id: 'explainChart',
    label: translate('ai.norva.explainChart'),
    input: false,
    task: () => CHART_EXPLANATION,
    unavailable: () => (store.charts.selectedChart() ? null : translate('ai.norva.noChart')),
    attachments: async () => {
      const { picture, data } = await selectedChartPicture(store);
      return { images: [picture], text: tag('chart_data', chartDataText(data)) };
    },
    apply: [...textApply, insertNote],
  };
  const actions = [formula, explain, transform, chart, explainChart] as AssistantAction[];
  const ask = askAction(translate('ai.pane.ask'), textApply);
  return { actions, textApply, ask };
}

/** Whether the question's selection holds any input within its first 201 rows. */
export async function hasSelection(store: AssistantHost): Promise<boolean> {
  const anchor = anchorOf(store);
  const region = await usedSelection(store, anchor.sheet, anchor.selection);
  const rect = { ...region, r1: Math.min(region.r1, region.r0 + 200) };
  const cellAt = await readCells(store.client.background, anchor.sheet, rect);
  for (let r = rect.r0; r <= rect.r1; r++) for (let c = rect.c0; c <= rect.c1; c++) if ((cellAt(r, c)?.input ?? '') !== '') return true;
  return false;
}
