// The data-validation dialog's model: the cell lookups, the dialog's text fields from a record, and
// the record built back from them.
import type { Rect } from '../client/protocolRecords';

export const VALIDATION_KINDS = ['any', 'whole', 'decimal', 'list', 'date', 'time', 'textLength', 'custom'] as const;
export const VALIDATION_OPS = ['between', 'notBetween', 'equal', 'notEqual', 'greaterThan', 'lessThan', 'greaterThanOrEqual', 'lessThanOrEqual'] as const;
export const ERROR_STYLES = ['stop', 'warning', 'information'] as const;

export type ListSource = { type: 'literal'; values: string[] } | { type: 'formula'; formula: string };
export type ValidationKind =
  | { type: 'any' }
  | { type: 'list'; source: ListSource }
  | { type: 'custom'; formula: string }
  | { type: 'whole' | 'decimal' | 'date' | 'time' | 'textLength'; op: string; f1: string; f2?: string };

export interface Validation {
  ranges: Rect[];
  kind: ValidationKind;
  allowBlank: boolean;
  showDropdown: boolean;
  showInput: boolean;
  showError: boolean;
  errorStyle?: string;
  inputTitle?: string;
  inputMessage?: string;
  errorTitle?: string;
  errorMessage?: string;
}

export interface ValidationDialogState {
  allow: string;
  op: string;
  f1: string;
  f2: string;
  source: string;
  formula: string;
  allowBlank: boolean;
  showDropdown: boolean;
  showInput: boolean;
  inputTitle: string;
  inputMessage: string;
  showError: boolean;
  errorStyle: string;
  errorTitle: string;
  errorMessage: string;
}

export const DEFAULT_VALIDATION_STATE: ValidationDialogState = {
  allow: 'any',
  op: 'between',
  f1: '',
  f2: '',
  source: '',
  formula: '',
  allowBlank: true,
  showDropdown: true,
  showInput: true,
  inputTitle: '',
  inputMessage: '',
  showError: true,
  errorStyle: 'stop',
  errorTitle: '',
  errorMessage: '',
};

const inside = (rect: Rect, row: number, col: number) => row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1;

/** The validation of a cell: the last of the sheet's list whose ranges hold it. */
export function validationAt<V extends { ranges?: Rect[] }>(validations: readonly V[] | undefined, row: number, col: number): V | undefined {
  if (!validations) return undefined;
  for (let i = validations.length - 1; i >= 0; i--) if (validations[i].ranges?.some((rect) => inside(rect, row, col))) return validations[i];
  return undefined;
}

export function hasDropdown(validation: Partial<Validation> | undefined): boolean {
  return validation?.kind?.type === 'list' && !!validation.showDropdown;
}

export function inputMessage(validation: Partial<Validation> | undefined): { title: string; message: string } | null {
  if (!validation?.showInput) return null;
  const title = validation.inputTitle ?? '';
  const message = validation.inputMessage ?? '';
  return title === '' && message === '' ? null : { title, message };
}

const DAY_MS = 86_400_000;
/** Serial day 0 is 30 December 1899. */
const EPOCH_MS = Date.UTC(1899, 11, 30);

function serialOf(year: number, month: number, day: number): number | null {
  if (month < 1 || month > 12 || day < 1) return null;
  const ms = Date.UTC(year, month - 1, day);
  if (new Date(ms).getUTCDate() !== day) return null;
  return Math.round((ms - EPOCH_MS) / DAY_MS);
}

const DATE_FORMS: { pattern: RegExp; order: [number, number, number] }[] = [
  { pattern: /^(\d{4})-(\d{1,2})-(\d{1,2})$/, order: [1, 2, 3] },
  { pattern: /^(\d{1,2})\.(\d{1,2})\.(\d{4})$/, order: [3, 2, 1] },
  { pattern: /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/, order: [3, 1, 2] },
];

/** A typed bound as the record holds it; null when it is neither a formula, a number nor a date or time of the kind. */
export function typedToSerial(text: string, kind: string): string | null {
  const trimmed = text.trim();
  if (trimmed.startsWith('=')) return trimmed;
  if (trimmed !== '' && Number.isFinite(Number(trimmed))) return trimmed;
  if (kind === 'time') {
    const time = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(trimmed);
    if (!time) return null;
    const seconds = Number(time[1]) * 3600 + Number(time[2]) * 60 + Number(time[3] ?? 0);
    return String(Number((seconds / 86_400).toFixed(10)));
  }
  if (kind !== 'date') return null;
  for (const form of DATE_FORMS) {
    const match = form.pattern.exec(trimmed);
    if (!match) continue;
    const serial = serialOf(Number(match[form.order[0]]), Number(match[form.order[1]]), Number(match[form.order[2]]));
    return serial === null ? null : String(serial);
  }
  return null;
}

const two = (n: number) => String(n).padStart(2, '0');

/** A stored bound as the dialog shows it: dates as 2024-03-05, times as 13:30 (with seconds when any). */
export function serialToTyped(value: string, kind: string): string {
  const number = Number(value);
  if (value.trim() === '' || !Number.isFinite(number)) return `=${value}`;
  if (kind === 'time') {
    const total = Math.round((number - Math.floor(number)) * 86_400);
    const seconds = total % 60;
    const text = `${two(Math.floor(total / 3600) % 24)}:${two(Math.floor(total / 60) % 60)}`;
    return seconds === 0 ? text : `${text}:${two(seconds)}`;
  }
  if (kind === 'date') {
    const date = new Date(EPOCH_MS + Math.floor(number) * DAY_MS);
    return `${String(date.getUTCFullYear()).padStart(4, '0')}-${two(date.getUTCMonth() + 1)}-${two(date.getUTCDate())}`;
  }
  return value;
}

/** A stored bound as typed: dates and times as such, other numbers as they are, formulas with "=". */
function boundText(value: string | undefined, kind: string): string {
  if (value === undefined) return '';
  if (kind === 'date' || kind === 'time') return serialToTyped(value, kind);
  return value.trim() !== '' && Number.isFinite(Number(value)) ? value : `=${value}`;
}

export function validationDialogState(validation: Partial<Validation> | undefined): ValidationDialogState {
  if (!validation?.kind) return { ...DEFAULT_VALIDATION_STATE };
  const kind = validation.kind;
  const state: ValidationDialogState = {
    ...DEFAULT_VALIDATION_STATE,
    allow: kind.type,
    allowBlank: validation.allowBlank ?? true,
    showDropdown: validation.showDropdown ?? true,
    showInput: validation.showInput ?? true,
    inputTitle: validation.inputTitle ?? '',
    inputMessage: validation.inputMessage ?? '',
    showError: validation.showError ?? true,
    errorStyle: validation.errorStyle ?? 'stop',
    errorTitle: validation.errorTitle ?? '',
    errorMessage: validation.errorMessage ?? '',
  };
  if (kind.type === 'list') state.source = kind.source.type === 'literal' ? kind.source.values.join(',') : `=${kind.source.formula}`;
  else if (kind.type === 'custom') state.formula = `=${kind.formula}`;
  else if (kind.type !== 'any') {
    state.op = kind.op;
    state.f1 = boundText(kind.f1, kind.type);
    state.f2 = boundText(kind.f2, kind.type);
  }
  return state;
}

const withoutEquals = (text: string) => (text.startsWith('=') ? text.slice(1).trim() : text);

/** A bound as the record stores it, or null when it is blank or not of the kind. */
function boundValue(text: string, kind: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  if (kind === 'date' || kind === 'time') {
    const serial = typedToSerial(trimmed, kind);
    if (serial === null) return null;
    const value = withoutEquals(serial);
    return value === '' ? null : value;
  }
  if (trimmed.startsWith('=')) return withoutEquals(trimmed) || null;
  return Number.isFinite(Number(trimmed)) ? trimmed : null;
}

/**
 * The record of the dialog's fields for the given ranges; {validation: null} removes the ranges'
 * validation, {error} names the catalog text of what is missing.
 */
export function validationFromDialog(state: ValidationDialogState, ranges: Rect[]): { validation: Validation | null } | { error: string } {
  let kind: ValidationKind;
  if (state.allow === 'any') {
    if (state.inputTitle.trim() === '' && state.inputMessage.trim() === '') return { validation: null };
    kind = { type: 'any' };
  } else if (state.allow === 'list') {
    const source = state.source.trim();
    if (source === '') return { error: 'norva.dv.err.source' };
    if (source.startsWith('=')) {
      const formula = withoutEquals(source);
      if (formula === '') return { error: 'norva.dv.err.source' };
      kind = { type: 'list', source: { type: 'formula', formula } };
    } else {
      const values = source
        .split(',')
        .map((value) => value.trim())
        .filter((value) => value !== '');
      if (values.length === 0) return { error: 'norva.dv.err.source' };
      kind = { type: 'list', source: { type: 'literal', values } };
    }
  } else if (state.allow === 'custom') {
    const formula = withoutEquals(state.formula.trim());
    if (formula === '') return { error: 'norva.dv.err.formula' };
    kind = { type: 'custom', formula };
  } else {
    const type = state.allow as 'whole' | 'decimal' | 'date' | 'time' | 'textLength';
    const f1 = boundValue(state.f1, type);
    const needsTwo = state.op === 'between' || state.op === 'notBetween';
    const f2 = needsTwo ? boundValue(state.f2, type) : undefined;
    if (f1 === null || f2 === null) return { error: 'norva.dv.err.value' };
    kind = f2 === undefined ? { type, op: state.op, f1 } : { type, op: state.op, f1, f2 };
  }
  const validation: Validation = {
    ranges,
    kind,
    allowBlank: state.allowBlank,
    showDropdown: kind.type === 'list' ? state.showDropdown : false,
    showInput: state.showInput,
    showError: state.showError,
    errorStyle: state.errorStyle,
  };
  for (const key of ['inputTitle', 'inputMessage', 'errorTitle', 'errorMessage'] as const) if (state[key].trim() !== '') validation[key] = state[key];
  return { validation };
}
