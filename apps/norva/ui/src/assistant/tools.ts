// The structured answers the spreadsheet asks for, their checks, the free question and the
// Markdown export of a conversation.
import { translate } from '../i18n/i18n';
import { AiError, type Tool } from './providers';
import { PLAIN_TEXT_RULE, type ApplyStep, type AssistantAction, type AssistantTurn } from './engine';

export const RANGE_CELLS_MAX = 10_000;

const object = (properties: Record<string, unknown>): Record<string, unknown> => ({
  type: 'object',
  properties,
  required: Object.keys(properties),
  additionalProperties: false,
});

export const FORMULA_TOOL: Tool = {
  name: 'insert_formula',
  description: 'A spreadsheet formula for the active cell and a short explanation of it.',
  schema: object({
    formula: { type: 'string', description: 'The formula, starting with =, in English function names with comma separators and A1 references (e.g. =SUM(B2:B10)).' },
    explanation: { type: 'string', description: 'One or two sentences explaining what the formula does.' },
  }),
};

export const RANGE_TOOL: Tool = {
  name: 'write_range',
  description: 'The transformed cells as rows of cell inputs.',
  schema: object({
    values: {
      type: 'array',
      items: { type: 'array', items: { type: 'string' } },
      description: 'Rows of cells, top to bottom. Each cell is its input: plain text, a number written as text (e.g. 12.5), or a formula starting with =. Use an empty string for an empty cell.',
    },
    explanation: { type: 'string', description: 'One sentence describing the change.' },
  }),
};

/** The chart answer's tool, its chart type limited to the presets the page can insert. */
export function chartTool(presetIds: readonly string[]): Tool {
  return {
    name: 'suggest_chart',
    description: 'The chart that fits the data best.',
    schema: object({
      preset: { type: 'string', enum: [...presetIds], description: 'Chart type.' },
      range: { type: 'string', description: 'The data range including headers, in A1 notation (e.g. A1:C7), without the sheet name.' },
      title: { type: 'string', description: 'A short chart title.' },
      reason: { type: 'string', description: 'One sentence why this chart fits.' },
    }),
  };
}

const invalid = (what: string) => new AiError('badResponse', `The model's answer is not a valid ${what}`);
const record = (value: unknown) => (typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null);
const optionalText = (value: unknown, what: string) => {
  if (value === undefined) return '';
  if (typeof value !== 'string') throw invalid(what);
  return value;
};

export function parseFormulaAnswer(value: unknown): { formula: string; explanation: string } {
  const answer = record(value);
  if (!answer || typeof answer.formula !== 'string' || answer.formula.trim() === '') throw invalid('formula');
  const formula = answer.formula.trim();
  return { formula: formula.startsWith('=') ? formula : `=${formula}`, explanation: optionalText(answer.explanation, 'formula') };
}

export function parseRangeAnswer(value: unknown): { values: string[][]; explanation: string } {
  const answer = record(value);
  const rows = answer?.values;
  if (!Array.isArray(rows) || rows.length === 0 || !rows.every(Array.isArray)) throw invalid('range');
  const count = rows.reduce((total: number, row: unknown[]) => total + row.length, 0);
  if (count === 0) throw invalid('range');
  if (count > RANGE_CELLS_MAX) throw new AiError('badResponse', `The answer has ${count} cells; at most ${RANGE_CELLS_MAX} are applied`);
  const values = (rows as unknown[][]).map((row) =>
    row.map((cell) => {
      if (cell === null) return '';
      if (typeof cell === 'boolean') return cell ? 'TRUE' : 'FALSE';
      if (typeof cell === 'number') return String(cell);
      if (typeof cell === 'string') return cell;
      throw invalid('range');
    }),
  );
  return { values, explanation: optionalText(answer!.explanation, 'range') };
}

export interface ChartAnswer {
  preset: string;
  range: string;
  title: string;
  reason: string;
}

const A1_RANGE = /^[A-Z]{1,3}[1-9][0-9]{0,6}(:[A-Z]{1,3}[1-9][0-9]{0,6})?$/;

export function parseChartAnswer(value: unknown, presetIds: readonly string[]): ChartAnswer {
  const answer = record(value);
  if (!answer) throw invalid('chart suggestion');
  if (typeof answer.preset !== 'string' || !presetIds.includes(answer.preset)) throw invalid('chart type');
  const range = typeof answer.range === 'string' ? answer.range.trim().replace(/^=/, '').replace(/\$/g, '').toUpperCase() : '';
  if (!A1_RANGE.test(range)) throw invalid('chart range');
  return { preset: answer.preset, range, title: optionalText(answer.title, 'chart suggestion'), reason: optionalText(answer.reason, 'chart suggestion') };
}

export function askAction(label: string, textApply: ApplyStep<unknown>[]): AssistantAction {
  return {
    id: 'ask',
    label,
    input: true,
    task: (text) => text,
    system: `Answer the user's request about their document. If the answer is text meant for the document, write it as plain text without Markdown. ${PLAIN_TEXT_RULE.replace('it is inserted', 'it may be inserted')}`,
    apply: textApply,
  };
}

function fence(text: string): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((run) => run.length));
  const ticks = '`'.repeat(Math.max(3, longest + 1));
  return `${ticks}json\n${text}\n${ticks}`;
}

const quoted = (text: string) =>
  text
    .split('\n')
    .map((line) => `> ${line}`)
    .join('\n');

export function conversationMarkdown(turns: readonly AssistantTurn[], info: { app: string; provider?: string; now: Date }): string {
  const label = (key: string, value: string | number) => `${translate(key)}: ${value}`;
  const lines: string[] = [`# ${translate('ai.export.title')} – ${info.app}`];
  const head = [label('ai.export.date', info.now.toLocaleString())];
  if (info.provider) head.push(label('ai.export.provider', info.provider));
  head.push(label('ai.export.turns', turns.length));
  lines.push(head.join(' · '), '');
  turns.forEach((turn, index) => {
    lines.push(`## ${index + 1}. ${turn.prompt.replace(/\r?\n/g, ' ')}`, '');
    if (turn.contextLabel) lines.push(`*${turn.contextLabel}*`, '');
    const facts: string[] = [];
    if (turn.model) facts.push(label('ai.export.model', turn.model));
    if (turn.effort) facts.push(label('ai.export.reasoning', translate(`ai.effort.${turn.effort}`)));
    if (turn.usage.input || turn.usage.output) {
      let tokens = label('ai.export.tokens', `${turn.usage.input} / ${turn.usage.output}`);
      if (turn.usage.cacheRead || turn.usage.cacheWrite) tokens += ` (${label('ai.export.cache', `${turn.usage.cacheRead} / ${turn.usage.cacheWrite}`)})`;
      facts.push(tokens);
    }
    if (facts.length) lines.push(facts.join(' · '), '');
    for (const name of turn.images) lines.push(`> [${label('ai.export.picture', name)}]`);
    if (turn.images.length) lines.push('');
    lines.push(`**${translate('ai.export.you')}**`, '', quoted(turn.prompt), '', `**${translate('ai.export.assistant')}**`, '');
    if (turn.action.tool && turn.value !== undefined && turn.status === 'done') lines.push(fence(JSON.stringify(turn.value, null, 2)));
    else if (turn.text) lines.push(turn.text);
    lines.push('');
    if (turn.status === 'stopped') lines.push(`*${translate('ai.pane.stopped')}*`, '');
    if (turn.error) lines.push(`**${translate('ai.export.error')}:** ${turn.error}${turn.errorDetail ? ` (${turn.errorDetail})` : ''}`, '');
    if (turn.applied) lines.push(`*${turn.applied}*`, '');
  });
  return `${lines.join('\n').replace(/\n{3,}/g, '\n\n').replace(/\n*$/, '')}\n`;
}

export function conversationFileName(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `ai-conversation-${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}.md`;
}
