// The rule editor's form: one record for every rule kind, read from a rule and turned back into one
// without losing what the rule held.
import { defaultThresholds, formulaValue, iconSetKind, rgb, valueFormula, type CfKind, type CfValuePoint } from './cfModel';
import type { Color } from '../client/protocolRecords';

export type RuleType = 'values' | 'contains' | 'topBottom' | 'average' | 'uniqueDup' | 'formula';
export type ContainsWhat = 'cellValue' | 'specificText' | 'dates' | 'blanks' | 'noBlanks' | 'errors' | 'noErrors';
export type TextOp = 'containing' | 'notContaining' | 'beginsWith' | 'endsWith';
export type AverageOp = 'above' | 'below' | 'equalAbove' | 'equalBelow' | `std${1 | 2 | 3}${'Above' | 'Below'}`;
export type PointType = CfValuePoint['type'];

export interface FormPoint {
  type: PointType;
  value: string;
}

export interface ScalePoint extends FormPoint {
  color: string;
}

export interface Threshold extends FormPoint {
  /** ">" rather than ">=". */
  greater: boolean;
}

export interface RuleForm {
  type: RuleType;
  style: 'scale2' | 'scale3' | 'dataBar' | 'iconSet';
  points: ScalePoint[];
  barColor: string;
  barMin: FormPoint;
  barMax: FormPoint;
  barOnly: boolean;
  barGradient: boolean;
  /** The border colour, null for none. */
  barBorder: string | null;
  barNegColor: string;
  /** The negative bar's border colour, null for the positive bar's. */
  barNegBorder: string | null;
  barAxis: 'automatic' | 'midpoint' | 'none';
  barAxisColor: string;
  barDirection: 'context' | 'leftToRight' | 'rightToLeft';
  barLengths: [number, number];
  iconSet: string;
  thresholds: Threshold[];
  iconReverse: boolean;
  iconOnly: boolean;
  containsWhat: ContainsWhat;
  period: string;
  op: string;
  value1: string;
  value2: string;
  textOp: TextOp;
  text: string;
  rank: string;
  bottom: boolean;
  percent: boolean;
  average: AverageOp;
  unique: boolean;
  formula: string;
}

const thresholdsOf = (set: string): Threshold[] => defaultThresholds(set).map((p) => ({ type: p.type, value: 'value' in p ? p.value : '', greater: false }));

export const DEFAULT_FORM: RuleForm = {
  type: 'values',
  style: 'scale2',
  points: [
    { type: 'min', value: '', color: 'F8696B' },
    { type: 'percentile', value: '50', color: 'FFEB84' },
    { type: 'max', value: '', color: '63BE7B' },
  ],
  barColor: '638EC6',
  barMin: { type: 'autoMin', value: '' },
  barMax: { type: 'autoMax', value: '' },
  barOnly: false,
  barGradient: true,
  barBorder: null,
  barNegColor: 'FF0000',
  barNegBorder: null,
  barAxis: 'automatic',
  barAxisColor: '000000',
  barDirection: 'context',
  barLengths: [10, 90],
  iconSet: '3TrafficLights1',
  thresholds: thresholdsOf('3TrafficLights1'),
  iconReverse: false,
  iconOnly: false,
  containsWhat: 'cellValue',
  period: 'yesterday',
  op: 'between',
  value1: '',
  value2: '',
  textOp: 'containing',
  text: '',
  rank: '10',
  bottom: false,
  percent: false,
  average: 'above',
  unique: false,
  formula: '',
};

const END_TYPES: readonly PointType[] = ['min', 'max', 'autoMin', 'autoMax'];
const hex = (color: unknown, fallback: string) => ((color as Color | undefined)?.kind === 'rgb' ? (color as { value: string }).value.toUpperCase() : fallback);
const pointOf = (point: unknown): FormPoint => {
  const p = (point ?? { type: 'min' }) as { type: PointType; value?: unknown };
  return { type: p.type, value: p.value === undefined ? '' : String(p.value) };
};

const TEXT_KINDS: Record<string, TextOp> = { containsText: 'containing', notContainsText: 'notContaining', beginsWith: 'beginsWith', endsWith: 'endsWith' };
const FLAG_KINDS: Record<string, ContainsWhat> = { containsBlanks: 'blanks', notContainsBlanks: 'noBlanks', containsErrors: 'errors', notContainsErrors: 'noErrors' };

/** The form showing a rule's kind; without one, the defaults. */
export function formOf(kind: CfKind | undefined): RuleForm {
  const form: RuleForm = { ...DEFAULT_FORM };
  if (!kind) return form;
  switch (kind.type) {
    case 'colorScale': {
      const points = (kind.points as { value: unknown; color: unknown }[]).map((p, i) => ({ ...pointOf(p.value), color: hex(p.color, DEFAULT_FORM.points[i]?.color ?? 'FFFFFF') }));
      return points.length === 3 ? { ...form, style: 'scale3', points } : { ...form, style: 'scale2', points: [points[0], DEFAULT_FORM.points[1], points[1]] };
    }
    case 'dataBar':
      return {
        ...form,
        style: 'dataBar',
        barColor: hex(kind.color, DEFAULT_FORM.barColor),
        barMin: pointOf(kind.min),
        barMax: pointOf(kind.max),
        barOnly: kind.showValue === false,
        barGradient: kind.gradient !== false,
        barBorder: kind.border ? hex(kind.border, DEFAULT_FORM.barColor) : null,
        barNegColor: hex(kind.negativeColor, 'FF0000'),
        barNegBorder: kind.negativeBorder ? hex(kind.negativeBorder, 'FF0000') : null,
        barAxis: (kind.axis as RuleForm['barAxis']) ?? 'automatic',
        barAxisColor: hex(kind.axisColor, '000000'),
        barDirection: (kind.direction as RuleForm['barDirection']) ?? 'context',
        barLengths: [typeof kind.minLength === 'number' ? kind.minLength : 10, typeof kind.maxLength === 'number' ? kind.maxLength : 90],
      };
    case 'iconSet': {
      const greater = Array.isArray(kind.greater) ? (kind.greater as boolean[]) : [];
      const thresholds = (kind.thresholds as unknown[]).map((t, i) => ({ ...pointOf(t), greater: !!greater[i] }));
      return { ...form, style: 'iconSet', iconSet: String(kind.set), thresholds, iconReverse: !!kind.reverse, iconOnly: kind.showValue === false };
    }
    case 'cellIs': {
      const [a, b] = ((kind.formulas as string[]) ?? []).map(formulaValue);
      return { ...form, type: 'contains', containsWhat: 'cellValue', op: String(kind.op), value1: a ?? '', value2: b ?? '' };
    }
    case 'timePeriod':
      return { ...form, type: 'contains', containsWhat: 'dates', period: String(kind.period) };
    case 'top10':
      return { ...form, type: 'topBottom', rank: String(kind.rank), bottom: !!kind.bottom, percent: !!kind.percent };
    case 'aboveAverage': {
      const side = kind.above === false ? 'Below' : 'Above';
      const average = kind.stdDev ? (`std${kind.stdDev}${side}` as AverageOp) : kind.equal ? (`equal${side}` as AverageOp) : kind.above === false ? 'below' : 'above';
      return { ...form, type: 'average', average };
    }
    case 'duplicateValues':
    case 'uniqueValues':
      return { ...form, type: 'uniqueDup', unique: kind.type === 'uniqueValues' };
    case 'expression':
      return { ...form, type: 'formula', formula: `=${String(kind.formula)}` };
  }
  if (TEXT_KINDS[kind.type]) return { ...form, type: 'contains', containsWhat: 'specificText', textOp: TEXT_KINDS[kind.type], text: String(kind.text ?? '') };
  if (FLAG_KINDS[kind.type]) return { ...form, type: 'contains', containsWhat: FLAG_KINDS[kind.type] };
  return form;
}

/** A point of the form as a rule's value point; null when its value is missing or not a number. */
function pointFrom(point: FormPoint, emptyAsZero = false): CfValuePoint | null {
  if (END_TYPES.includes(point.type)) return { type: point.type } as CfValuePoint;
  let value = point.value.trim().replace(/^=/, '').trim();
  if (value === '' && emptyAsZero) value = '0';
  if (value === '' || (point.type !== 'formula' && !Number.isFinite(Number(value)))) return null;
  return { type: point.type, value } as CfValuePoint;
}

const VALUE_ERROR = { error: 'norva.cf.err.value' };
const withoutDefaults = (kind: CfKind, defaults: Record<string, unknown>) => {
  for (const [field, value] of Object.entries(defaults)) if (JSON.stringify(kind[field]) === JSON.stringify(value)) delete kind[field];
  return kind;
};

/** The rule's kind from the form, or the catalog key of what is wrong. */
export function kindOf(form: RuleForm): { kind: CfKind } | { error: string } {
  switch (form.type) {
    case 'values': {
      if (form.style === 'dataBar') {
        const min = pointFrom(form.barMin);
        const max = pointFrom(form.barMax);
        if (!min || !max) return VALUE_ERROR;
        const kind: CfKind = { type: 'dataBar', color: rgb(form.barColor), min, max, showValue: !form.barOnly, gradient: form.barGradient };
        if (form.barBorder) kind.border = rgb(form.barBorder);
        kind.negativeColor = rgb(form.barNegColor);
        if (form.barBorder && form.barNegBorder) kind.negativeBorder = rgb(form.barNegBorder);
        Object.assign(kind, { axis: form.barAxis, axisColor: rgb(form.barAxisColor), direction: form.barDirection, minLength: form.barLengths[0], maxLength: form.barLengths[1] });
        return { kind: withoutDefaults(kind, { gradient: true, negativeColor: rgb('FF0000'), axisColor: rgb('000000'), axis: 'automatic', direction: 'context', minLength: 10, maxLength: 90 }) };
      }
      if (form.style === 'iconSet') {
        const thresholds = form.thresholds.map((t, i) => pointFrom(t, i === 0));
        if (thresholds.some((t) => t === null)) return VALUE_ERROR;
        const kind: CfKind = { ...iconSetKind(form.iconSet), thresholds, reverse: form.iconReverse, showValue: !form.iconOnly };
        if (form.thresholds.some((t, i) => i > 0 && t.greater)) kind.greater = form.thresholds.map((t) => t.greater);
        return { kind };
      }
      const shown = form.style === 'scale3' ? form.points : [form.points[0], form.points[2]];
      const points = shown.map((p) => pointFrom(p));
      if (points.some((p) => p === null)) return VALUE_ERROR;
      return { kind: { type: 'colorScale', points: points.map((value, i) => ({ value, color: rgb(shown[i].color) })) } };
    }
    case 'contains':
      switch (form.containsWhat) {
        case 'cellValue': {
          const two = form.op === 'between' || form.op === 'notBetween';
          if (form.value1.trim() === '' || (two && form.value2.trim() === '')) return VALUE_ERROR;
          return { kind: { type: 'cellIs', op: form.op, formulas: two ? [valueFormula(form.value1), valueFormula(form.value2)] : [valueFormula(form.value1)] } };
        }
        case 'specificText': {
          if (form.text === '') return VALUE_ERROR;
          const type = Object.keys(TEXT_KINDS).find((k) => TEXT_KINDS[k] === form.textOp)!;
          return { kind: { type, text: form.text } };
        }
        case 'dates':
          return { kind: { type: 'timePeriod', period: form.period } };
        default:
          return { kind: { type: Object.keys(FLAG_KINDS).find((k) => FLAG_KINDS[k] === form.containsWhat)! } };
      }
    case 'topBottom': {
      const rank = Number(form.rank);
      if (!Number.isInteger(rank) || rank < 1 || rank > (form.percent ? 100 : 1_000)) return { error: 'norva.cf.err.rank' };
      return { kind: { type: 'top10', rank, percent: form.percent, bottom: form.bottom } };
    }
    case 'average': {
      const std = /^std(\d)(Above|Below)$/.exec(form.average);
      if (std) return { kind: { type: 'aboveAverage', above: std[2] === 'Above', equal: false, stdDev: Number(std[1]) } };
      return { kind: { type: 'aboveAverage', above: form.average === 'above' || form.average === 'equalAbove', equal: form.average.startsWith('equal') } };
    }
    case 'uniqueDup':
      return { kind: { type: form.unique ? 'uniqueValues' : 'duplicateValues' } };
    case 'formula': {
      const formula = form.formula.trim().replace(/^=/, '').trim();
      if (formula === '') return { error: 'norva.cf.err.formula' };
      return { kind: { type: 'expression', formula } };
    }
  }
}

/** Changing the icon set keeps the thresholds when the icon count stays, else starts from the set's own. */
export function withIconSet(form: RuleForm, set: string): RuleForm {
  return { ...form, iconSet: set, thresholds: set[0] === form.iconSet[0] ? form.thresholds : thresholdsOf(set) };
}
