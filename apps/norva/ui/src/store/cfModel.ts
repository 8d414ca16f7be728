// Conditional-format rules as the menu, the quick dialogs and the rules manager build them: the
// ready-made rules, value texts as formulas, rule descriptions, "Applies to" texts and the
// commands that turn an edited rule list into the sheet's.
import { translate } from '../i18n/i18n';
import { columnLetters } from '../grid/geometry';
import { LAST_COL, LAST_ROW, type NorvaCommand } from './types';
import type { Color, DxfStyle, Rect } from '../client/protocolRecords';

export type CfValuePoint = { type: 'min' | 'max' | 'autoMin' | 'autoMax' } | { type: 'num' | 'percent' | 'percentile' | 'formula'; value: string };

export type CfKind = { type: string } & Record<string, unknown>;

export interface CfRule {
  id: number;
  ranges: Rect[];
  priority: number;
  stopIfTrue: boolean;
  kind: CfKind;
  dxf?: DxfStyle;
}

export const rgb = (hex: string): Color => ({ kind: 'rgb', value: hex.toUpperCase() });

export const BAR_COLORS = [
  { id: 'blue', color: '638EC6' },
  { id: 'green', color: '63C384' },
  { id: 'red', color: 'FF555A' },
  { id: 'orange', color: 'FFB628' },
  { id: 'lightBlue', color: '008AEF' },
  { id: 'purple', color: 'D6007B' },
] as const;

/** Colour scales by id, their colours from the lowest point up. */
export const COLOR_SCALES: readonly { id: string; colors: readonly string[] }[] = [
  { id: 'gyr', colors: ['F8696B', 'FFEB84', '63BE7B'] },
  { id: 'ryg', colors: ['63BE7B', 'FFEB84', 'F8696B'] },
  { id: 'gwr', colors: ['F8696B', 'FCFCFF', '63BE7B'] },
  { id: 'rwg', colors: ['63BE7B', 'FCFCFF', 'F8696B'] },
  { id: 'bwr', colors: ['F8696B', 'FCFCFF', '5A8AC6'] },
  { id: 'rwb', colors: ['5A8AC6', 'FCFCFF', 'F8696B'] },
  { id: 'wr', colors: ['F8696B', 'FCFCFF'] },
  { id: 'rw', colors: ['FCFCFF', 'F8696B'] },
  { id: 'gw', colors: ['FCFCFF', '63BE7B'] },
  { id: 'wg', colors: ['63BE7B', 'FCFCFF'] },
  { id: 'gy', colors: ['FFEF9C', '63BE7B'] },
  { id: 'yg', colors: ['63BE7B', 'FFEF9C'] },
];

export const ICON_SET_GROUPS: readonly { id: string; sets: readonly string[] }[] = [
  { id: 'directional', sets: ['3Arrows', '3ArrowsGray', '4Arrows', '4ArrowsGray', '5Arrows', '5ArrowsGray'] },
  { id: 'shapes', sets: ['3TrafficLights1', '3TrafficLights2', '3Signs', '4TrafficLights', '4RedToBlack'] },
  { id: 'indicators', sets: ['3Symbols', '3Symbols2', '3Flags'] },
  { id: 'ratings', sets: ['4Rating', '5Rating', '5Quarters'] },
];

export const HIGHLIGHT_QUICKS = ['greaterThan', 'lessThan', 'between', 'equalTo', 'textContains', 'dateOccurring', 'duplicateValues'] as const;
export const TOP_BOTTOM_QUICKS = ['top10', 'top10Percent', 'bottom10', 'bottom10Percent', 'aboveAverage', 'belowAverage'] as const;
export type QuickId = (typeof HIGHLIGHT_QUICKS)[number] | (typeof TOP_BOTTOM_QUICKS)[number];

export const TIME_PERIODS = ['yesterday', 'today', 'tomorrow', 'last7Days', 'lastWeek', 'thisWeek', 'nextWeek', 'lastMonth', 'thisMonth', 'nextMonth'] as const;

const thin = (hex: string) => ({ style: 'thin', color: rgb(hex) });
export const FORMAT_PRESETS: readonly { id: string; dxf: DxfStyle }[] = [
  { id: 'lightRedDarkRed', dxf: { fill: rgb('FFC7CE'), fontColor: rgb('9C0006') } },
  { id: 'yellowDarkYellow', dxf: { fill: rgb('FFEB9C'), fontColor: rgb('9C5700') } },
  { id: 'greenDarkGreen', dxf: { fill: rgb('C6EFCE'), fontColor: rgb('006100') } },
  { id: 'lightRed', dxf: { fill: rgb('FFC7CE') } },
  { id: 'redText', dxf: { fontColor: rgb('9C0006') } },
  { id: 'redBorder', dxf: { borders: { left: thin('9C0006'), right: thin('9C0006'), top: thin('9C0006'), bottom: thin('9C0006') } } },
];

/** A new rule for the ranges: the core gives it its id and puts it first. */
export function newRule(kind: CfKind, ranges: Rect[], dxf?: DxfStyle): CfRule {
  return dxf ? { id: 0, ranges, priority: 1, stopIfTrue: false, kind, dxf } : { id: 0, ranges, priority: 1, stopIfTrue: false, kind };
}

export function dataBarKind(hex: string, solid: boolean): CfKind {
  const kind: CfKind = { type: 'dataBar', color: rgb(hex), min: { type: 'autoMin' }, max: { type: 'autoMax' }, showValue: true, minLength: 0, maxLength: 100 };
  if (solid) kind.gradient = false;
  else Object.assign(kind, { border: rgb(hex), negativeBorder: rgb('FF0000') });
  return kind;
}

export function colorScaleKind(colors: readonly string[]): CfKind {
  const types: CfValuePoint[] = colors.length === 3 ? [{ type: 'min' }, { type: 'percentile', value: '50' }, { type: 'max' }] : [{ type: 'min' }, { type: 'max' }];
  return { type: 'colorScale', points: types.map((value, index) => ({ value, color: rgb(colors[index]) })) };
}

/** n thresholds at 0, 100/n, … percent, n being the set name's leading digit. */
export function defaultThresholds(set: string): CfValuePoint[] {
  const n = Number(set[0]) || 3;
  return Array.from({ length: n }, (_, i) => ({ type: 'percent', value: String(Math.round((100 * i) / n)) }));
}

export function iconSetKind(set: string): CfKind {
  return { type: 'iconSet', set, thresholds: defaultThresholds(set), reverse: false, showValue: true };
}

/** A typed value as a rule formula: "=" formulas without it, numbers and logicals as such, other text quoted. */
export function valueFormula(text: string): string {
  const trimmed = text.trim();
  if (trimmed.startsWith('=')) return trimmed.slice(1).trim();
  if (trimmed !== '' && Number.isFinite(Number(trimmed))) return trimmed;
  if (/^(true|false)$/i.test(trimmed)) return trimmed.toUpperCase();
  return `"${text.replace(/"/g, '""')}"`;
}

/** A rule formula as it is shown: a quoted string without its quotes, numbers and logicals as such, else with "=". */
export function formulaValue(formula: string): string {
  if (/^".*"$/s.test(formula)) return formula.slice(1, -1).replace(/""/g, '"');
  if (formula === '' || Number.isFinite(Number(formula)) || /^(TRUE|FALSE)$/i.test(formula)) return formula;
  return `=${formula}`;
}

export interface QuickInputs {
  value1?: string;
  value2?: string;
  rank?: string;
  period?: string;
  unique?: boolean;
}

const CELL_IS_OPS: Partial<Record<QuickId, string>> = { greaterThan: 'greaterThan', lessThan: 'lessThan', between: 'between', equalTo: 'equal' };

/** The kind of a quick rule, or the catalog key of what is missing. */
export function quickKind(quick: QuickId, inputs: QuickInputs): { kind: CfKind } | { error: string } {
  const op = CELL_IS_OPS[quick];
  const blank = (text: string | undefined) => (text ?? '').trim() === '';
  if (op) {
    if (blank(inputs.value1) || (quick === 'between' && blank(inputs.value2))) return { error: 'norva.cf.err.value' };
    const formulas = [valueFormula(inputs.value1!)];
    if (quick === 'between') formulas.push(valueFormula(inputs.value2!));
    return { kind: { type: 'cellIs', op, formulas } };
  }
  switch (quick) {
    case 'textContains':
      if (blank(inputs.value1)) return { error: 'norva.cf.err.value' };
      return { kind: { type: 'containsText', text: inputs.value1!.trim() } };
    case 'dateOccurring':
      return { kind: { type: 'timePeriod', period: inputs.period ?? 'yesterday' } };
    case 'duplicateValues':
      return { kind: { type: inputs.unique ? 'uniqueValues' : 'duplicateValues' } };
    case 'aboveAverage':
    case 'belowAverage':
      return { kind: { type: 'aboveAverage', above: quick === 'aboveAverage', equal: false } };
    default: {
      const percent = quick.endsWith('Percent');
      const read = Math.round(Number(inputs.rank ?? '10'));
      const rank = Number.isFinite(read) ? read : 10;
      if (rank < 1) return { error: 'norva.cf.err.rank' };
      return { kind: { type: 'top10', rank: percent ? Math.min(100, rank) : Math.min(1_000, rank), percent, bottom: quick.startsWith('bottom') } };
    }
  }
}

const CELL_IS_DESC: Record<string, string> = {
  between: 'between',
  notBetween: 'notBetween',
  equal: 'equal',
  notEqual: 'notEqual',
  greaterThan: 'greaterThan',
  lessThan: 'lessThan',
  greaterThanOrEqual: 'greaterThanOrEqual',
  lessThanOrEqual: 'lessThanOrEqual',
};

/** The rule as the manager lists it. */
export function ruleDescription(rule: { kind: CfKind }): string {
  const kind = rule.kind;
  switch (kind.type) {
    case 'cellIs': {
      const [a, b] = ((kind.formulas as string[]) ?? []).map(formulaValue);
      return translate(`norva.cf.desc.${CELL_IS_DESC[String(kind.op)] ?? 'equal'}`, { value: a ?? '', value1: a ?? '', value2: b ?? '' });
    }
    case 'expression':
      return translate('norva.cf.desc.formula', { formula: `=${String(kind.formula)}` });
    case 'containsText':
    case 'notContainsText':
    case 'beginsWith':
    case 'endsWith':
      return translate(`norva.cf.desc.${kind.type}`, { value: `“${String(kind.text)}”` });
    case 'top10':
      return translate(`norva.cf.desc.${kind.bottom ? 'bottom' : 'top'}${kind.percent ? 'Percent' : ''}`, { rank: String(kind.rank) });
    case 'aboveAverage':
      if (kind.stdDev) return translate(kind.above ? 'norva.cf.desc.stdAbove' : 'norva.cf.desc.stdBelow', { n: String(kind.stdDev) });
      return translate(`norva.cf.desc.${kind.equal ? (kind.above ? 'equalAbove' : 'equalBelow') : kind.above ? 'above' : 'below'}`);
    case 'timePeriod':
      return translate(`norva.cf.desc.period.${String(kind.period)}`);
    default:
      return translate(`norva.cf.desc.${kind.type}`);
  }
}

/** One range with "$": whole columns as $A:$C, whole rows as $1:$4, cells as $B$2, areas as $B$2:$D$9. */
function rangeText(rect: Rect): string {
  if (rect.r0 === 0 && rect.r1 === LAST_ROW) return `$${columnLetters(rect.c0)}:$${columnLetters(rect.c1)}`;
  if (rect.c0 === 0 && rect.c1 === LAST_COL) return `$${rect.r0 + 1}:$${rect.r1 + 1}`;
  const cell = (row: number, col: number) => `$${columnLetters(col)}$${row + 1}`;
  return rect.r0 === rect.r1 && rect.c0 === rect.c1 ? cell(rect.r0, rect.c0) : `${cell(rect.r0, rect.c0)}:${cell(rect.r1, rect.c1)}`;
}

export function appliesToText(ranges: readonly Rect[]): string {
  return ranges.map(rangeText).join(',');
}

function columnIndex(letters: string): number {
  let col = 0;
  for (const letter of letters) col = col * 26 + letter.charCodeAt(0) - 64;
  return col - 1;
}

/** An "Applies to" text read back, or null when some part is not a reference. */
export function parseAppliesTo(text: string): Rect[] | null {
  const body = text.trim().replace(/^=/, '');
  const ranges: Rect[] = [];
  for (const raw of body.split(/[,;]/)) {
    const part = raw.trim().replace(/\$/g, '').toUpperCase();
    let match: RegExpExecArray | null;
    let rect: Rect | null = null;
    if ((match = /^([A-Z]{1,3})(\d{1,7})(?::([A-Z]{1,3})(\d{1,7}))?$/.exec(part))) {
      const [c0, r0] = [columnIndex(match[1]), Number(match[2]) - 1];
      const [c1, r1] = match[3] ? [columnIndex(match[3]), Number(match[4]) - 1] : [c0, r0];
      rect = { r0: Math.min(r0, r1), c0: Math.min(c0, c1), r1: Math.max(r0, r1), c1: Math.max(c0, c1) };
    } else if ((match = /^([A-Z]{1,3}):([A-Z]{1,3})$/.exec(part))) {
      const [a, b] = [columnIndex(match[1]), columnIndex(match[2])];
      rect = { r0: 0, c0: Math.min(a, b), r1: LAST_ROW, c1: Math.max(a, b) };
    } else if ((match = /^(\d{1,7}):(\d{1,7})$/.exec(part))) {
      const [a, b] = [Number(match[1]) - 1, Number(match[2]) - 1];
      rect = { r0: Math.min(a, b), c0: 0, r1: Math.max(a, b), c1: LAST_COL };
    }
    if (!rect || rect.r0 < 0 || rect.c0 < 0 || rect.r1 > LAST_ROW || rect.c1 > LAST_COL) return null;
    ranges.push(rect);
  }
  return ranges.length > 0 ? ranges : null;
}

/** A record's canonical text: keys sorted, so that two equal records compare equal. */
function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value && typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>).filter(([, v]) => v !== undefined);
    return `{${entries
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
      .map(([k, v]) => `${JSON.stringify(k)}:${canonical(v)}`)
      .join(',')}}`;
  }
  return JSON.stringify(value);
}

/**
 * The commands that make the sheet's rules (as loaded) into the edited list, whose order is the
 * priority: removals, then each rule in order as an add, an update or a reorder.
 */
export function cfCommands(sheet: number, loaded: readonly CfRule[], list: readonly CfRule[]): NorvaCommand[] {
  const commands: NorvaCommand[] = [];
  const kept = new Set(list.filter((rule) => rule.id !== 0).map((rule) => rule.id));
  for (const rule of loaded) if (!kept.has(rule.id)) commands.push({ type: 'removeCfRule', sheet, id: rule.id });
  const before = new Map(loaded.map((rule) => [rule.id, rule]));
  list.forEach((rule, index) => {
    const priority = index + 1;
    const old = rule.id === 0 ? undefined : before.get(rule.id);
    if (!old) {
      commands.push({ type: 'addCfRule', sheet, rule: { ...rule, id: 0, priority } });
      return;
    }
    // The list keeps the loaded record of a rule it did not touch, which needs no comparing.
    if (rule !== old && canonical({ ...rule, priority: 0 }) !== canonical({ ...old, priority: 0 })) commands.push({ type: 'updateCfRule', sheet, rule: { ...rule, priority } });
    else if (old.priority !== priority) commands.push({ type: 'reorderCfRule', sheet, id: rule.id, priority });
  });
  return commands;
}
