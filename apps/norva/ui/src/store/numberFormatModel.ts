// The Format Cells dialog's number-format model: what its Number tab shows, built from a format
// code and turned back into one, so that an unchanged tab gives back the code it was opened with.
import { accountingCode, currencyCode } from '../ribbon/numberFormats';

export const NUMBER_CATEGORIES = [
  'general',
  'number',
  'currency',
  'accounting',
  'date',
  'time',
  'percentage',
  'fraction',
  'scientific',
  'text',
  'custom',
] as const;
export const NEGATIVE_STYLES = ['minus', 'red', 'paren', 'redParen'] as const;
/** The symbols offered; "" is None. */
export const CURRENCY_SYMBOLS = ['€', '$', '£', '¥', ''] as const;

export type NumberCategory = (typeof NUMBER_CATEGORIES)[number];
export type NegativeStyle = (typeof NEGATIVE_STYLES)[number];

export const MAX_DECIMALS = 30;
/** Decimal counts a currency or accounting code is recognised with. */
const READ_DECIMALS = 10;

export const DATE_CODES = [
  'm/d/yyyy',
  'dddd, mmmm d, yyyy',
  'm/d/yy',
  'mm/dd/yy',
  'd-mmm',
  'd-mmm-yy',
  'dd-mmm-yy',
  'mmm-yy',
  'mmmm-yy',
  'mmmm d, yyyy',
  'm/d/yy h:mm AM/PM',
  'm/d/yy h:mm',
  'mmmmm',
  'mmmmm-yy',
  'd-mmm-yyyy',
  'yyyy-mm-dd',
  'dd.mm.yyyy',
  '[$-407]dddd, d. mmmm yyyy',
] as const;

export const TIME_CODES = ['h:mm', 'h:mm AM/PM', 'h:mm:ss', 'h:mm:ss AM/PM', 'hh:mm:ss', 'mm:ss', 'mm:ss.0', '[h]:mm:ss', '[mm]:ss', 'm/d/yy h:mm'] as const;

/** Labelled by "norva.fmt.fraction." and the index. */
export const FRACTION_CODES = ['# ?/?', '# ??/??', '# ???/???', '# ?/2', '# ?/4', '# ?/8', '# ??/16', '# ?/10', '# ??/100'] as const;

export const BUILTIN_CUSTOM_CODES: readonly string[] = [
  'General',
  '0',
  '0.00',
  '#,##0',
  '#,##0.00',
  '#,##0_);(#,##0)',
  '#,##0_);[Red](#,##0)',
  '#,##0.00_);(#,##0.00)',
  '#,##0.00_);[Red](#,##0.00)',
  '"$"#,##0_);\\("$"#,##0\\)',
  '"$"#,##0_);[Red]\\("$"#,##0\\)',
  '"$"#,##0.00_);\\("$"#,##0.00\\)',
  '"$"#,##0.00_);[Red]\\("$"#,##0.00\\)',
  '0%',
  '0.00%',
  '0.00E+00',
  '##0.0E+0',
  '# ?/?',
  '# ??/??',
  'm/d/yyyy',
  'd-mmm-yy',
  'd-mmm',
  'mmm-yy',
  'h:mm AM/PM',
  'h:mm:ss AM/PM',
  'h:mm',
  'h:mm:ss',
  'm/d/yyyy h:mm',
  'mm:ss',
  'mm:ss.0',
  '@',
  '[h]:mm:ss',
  '_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)',
  '_("$"* #,##0_);_("$"* \\(#,##0\\);_("$"* "-"_);_(@_)',
  '_(* #,##0.00_);_(* \\(#,##0.00\\);_(* "-"??_);_(@_)',
  '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)',
];

export interface NumberFormatModel {
  category: NumberCategory;
  decimals: number;
  thousands: boolean;
  symbol: string;
  negative: NegativeStyle;
  dateCode: string;
  timeCode: string;
  fractionCode: string;
  customCode: string;
}

export const DEFAULT_NUMBER_MODEL: NumberFormatModel = {
  category: 'general',
  decimals: 2,
  thousands: false,
  symbol: '€',
  negative: 'minus',
  dateCode: 'm/d/yyyy',
  timeCode: 'h:mm',
  fractionCode: '# ?/?',
  customCode: 'General',
};

/** A decimal count as the field keeps it: whole, 0 to 30, anything else 0. */
export function clampDecimals(value: unknown): number {
  const number = Math.round(Number(value));
  return Number.isFinite(number) ? Math.max(0, Math.min(MAX_DECIMALS, number)) : 0;
}

const decimalPart = (decimals: number) => (decimals > 0 ? `.${'0'.repeat(Math.min(MAX_DECIMALS, decimals))}` : '');

export function withNegative(code: string, style: NegativeStyle): string {
  switch (style) {
    case 'red':
      return `${code};[Red]${code}`;
    case 'paren':
      return `${code}_);(${code})`;
    case 'redParen':
      return `${code}_);[Red](${code})`;
    default:
      return code;
  }
}

export function codeOfModel(model: NumberFormatModel): string {
  const d = decimalPart(model.decimals);
  switch (model.category) {
    case 'general':
      return 'General';
    case 'text':
      return '@';
    case 'date':
      return model.dateCode;
    case 'time':
      return model.timeCode;
    case 'fraction':
      return model.fractionCode;
    case 'custom':
      return model.customCode.trim() === '' ? 'General' : model.customCode;
    case 'number':
      return withNegative(`${model.thousands ? '#,##0' : '0'}${d}`, model.negative);
    case 'currency':
      return withNegative(currencyCode(model.symbol, model.decimals), model.negative);
    case 'accounting':
      return accountingCode(model.symbol, model.decimals);
    case 'percentage':
      return `0${d}%`;
    case 'scientific':
      return `0${d}E+00`;
  }
}

/** The base and negative style of a two-section code of one of the four negative forms; null otherwise. */
function negativeForm(code: string): { base: string; negative: NegativeStyle } | null {
  const parts = code.split(';');
  if (parts.length === 1) return { base: code, negative: 'minus' };
  if (parts.length !== 2) return null;
  const [a, b] = parts;
  if (b === `[Red]${a}`) return { base: a, negative: 'red' };
  if (a.endsWith('_)')) {
    const bare = a.slice(0, -2);
    if (b === `(${bare})`) return { base: bare, negative: 'paren' };
    if (b === `[Red](${bare})`) return { base: bare, negative: 'redParen' };
  }
  return null;
}

function decimalsOf(fraction: string | undefined): number {
  return fraction ? fraction.length - 1 : 0;
}

export function modelOfCode(code: string | null | undefined): NumberFormatModel {
  const text = code ?? '';
  const model: NumberFormatModel = { ...DEFAULT_NUMBER_MODEL, customCode: text === '' ? 'General' : text };
  const set = (changes: Partial<NumberFormatModel>) => ({ ...model, ...changes });
  if (text === '' || text.toLowerCase() === 'general') return set({ category: 'general' });
  if (text === '@') return set({ category: 'text' });
  if ((DATE_CODES as readonly string[]).includes(text)) return set({ category: 'date', dateCode: text });
  if ((TIME_CODES as readonly string[]).includes(text)) return set({ category: 'time', timeCode: text });
  if ((FRACTION_CODES as readonly string[]).includes(text)) return set({ category: 'fraction', fractionCode: text });
  let match = /^0(\.0+)?%$/.exec(text);
  if (match) return set({ category: 'percentage', decimals: decimalsOf(match[1]) });
  match = /^0(\.0+)?E\+00$/.exec(text);
  if (match) return set({ category: 'scientific', decimals: decimalsOf(match[1]) });
  for (const symbol of CURRENCY_SYMBOLS) {
    for (let decimals = 0; decimals <= READ_DECIMALS; decimals++) {
      if (accountingCode(symbol, decimals) === text) return set({ category: 'accounting', symbol, decimals });
    }
  }
  const form = negativeForm(text);
  if (!form) return set({ category: 'custom' });
  match = /^(#,##0|0)(\.0+)?$/.exec(form.base);
  if (match) return set({ category: 'number', thousands: match[1] === '#,##0', decimals: decimalsOf(match[2]), negative: form.negative });
  for (const symbol of CURRENCY_SYMBOLS.filter((s) => s !== '')) {
    for (let decimals = 0; decimals <= READ_DECIMALS; decimals++) {
      if (currencyCode(symbol, decimals) === form.base) return set({ category: 'currency', symbol, decimals, negative: form.negative });
    }
  }
  return set({ category: 'custom' });
}

/** The Custom list: the built-in codes, then every other code of the workbook's styles, each once ("General" in any case left out). */
export function customCodeList(workbookCodes: Iterable<string | null | undefined>): string[] {
  const list = [...BUILTIN_CUSTOM_CODES];
  const seen = new Set(list);
  for (const code of workbookCodes) {
    if (!code || code.toLowerCase() === 'general' || seen.has(code)) continue;
    seen.add(code);
    list.push(code);
  }
  return list;
}
