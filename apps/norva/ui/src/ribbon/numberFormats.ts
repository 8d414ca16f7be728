// Number format codes the ribbon writes: the quick formats, currency and accounting codes, and
// the decimal step of Increase and Decrease decimal.

export type QuickFormatId =
  | 'general'
  | 'number'
  | 'currency'
  | 'accounting'
  | 'shortDate'
  | 'longDate'
  | 'time'
  | 'percentage'
  | 'fraction'
  | 'scientific'
  | 'text';

export interface QuickFormat {
  id: QuickFormatId;
  /** Catalog key of its name. */
  label: string;
  code: string;
}

/** The currency symbol a UI language writes by default. */
export function defaultCurrency(language: string): string {
  return language.toLowerCase().startsWith('de') ? '€' : '$';
}

function decimalPart(decimals: number): string {
  return decimals > 0 ? `.${'0'.repeat(decimals)}` : '';
}

/** A currency code for the symbol ("" for none) with that many decimals. */
export function currencyCode(symbol: string, decimals: number): string {
  const d = decimalPart(decimals);
  switch (symbol) {
    case '$':
      return `$#,##0${d}`;
    case '€':
      return `#,##0${d} "€"`;
    case '':
      return `#,##0${d}`;
    default:
      return `"${symbol}"#,##0${d}`;
  }
}

/** The four-section accounting code for the symbol ("" for none) with that many decimals. */
export function accountingCode(symbol: string, decimals: number): string {
  const d = decimalPart(decimals);
  const zero = `"-"${'?'.repeat(decimals)}`;
  if (symbol === '€') return [`_-* #,##0${d} "€"_-`, `-* #,##0${d} "€"_-`, `_-* ${zero} "€"_-`, '_-@_-'].join(';');
  const s = symbol === '' ? '' : `"${symbol}"`;
  return [`_(${s}* #,##0${d}_)`, `_(${s}* \\(#,##0${d}\\)`, `_(${s}* ${zero}_)`, '_(@_)'].join(';');
}

/** The Comma style: the accounting form without a symbol, two decimals. */
export const COMMA_STYLE = accountingCode('', 2);

/** The quick format menu, in order, for a UI language. */
export function quickFormats(language: string): QuickFormat[] {
  const german = language.toLowerCase().startsWith('de');
  const currency = defaultCurrency(language);
  const entries: [QuickFormatId, string][] = [
    ['general', 'General'],
    ['number', '0.00'],
    ['currency', currencyCode(currency, 2)],
    ['accounting', accountingCode(currency, 2)],
    ['shortDate', german ? 'dd.mm.yyyy' : 'm/d/yyyy'],
    ['longDate', german ? '[$-407]dddd, d. mmmm yyyy' : 'dddd, mmmm d, yyyy'],
    ['time', german ? 'hh:mm:ss' : 'h:mm:ss AM/PM'],
    ['percentage', '0.00%'],
    ['fraction', '# ?/?'],
    ['scientific', '0.00E+00'],
    ['text', '@'],
  ];
  return entries.map(([id, code]) => ({ id, label: `norva.quick.${id}`, code }));
}

/** The number the quick format menu previews: the cell's input, else its shown text, read as a plain number; else 1234.5678. */
export function previewNumber(cell: { input?: string; display?: string } | undefined): number {
  for (const text of [cell?.input, cell?.display]) {
    const trimmed = text?.trim() ?? '';
    if (trimmed !== '' && /^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(trimmed)) return Number(trimmed);
  }
  return 1234.5678;
}

/** The quick format whose code the cell's format is ("0%" counts as percentage, "general" in any case), or null. */
export function quickFormatOf(code: string | null | undefined, language: string): QuickFormat | null {
  const formats = quickFormats(language);
  const text = code ?? 'General';
  if (text === '' || text.toLowerCase() === 'general') return formats[0];
  if (text === '0%') return formats.find((f) => f.id === 'percentage')!;
  return formats.find((f) => f.code === text) ?? null;
}

/** Splits at ";" outside quotes and brackets and not escaped. */
function sections(code: string): string[] {
  const parts: string[] = [];
  let start = 0;
  let quoted = false;
  let bracket = false;
  for (let i = 0; i < code.length; i++) {
    const c = code[i];
    if (quoted) {
      if (c === '"') quoted = false;
    } else if (bracket) {
      if (c === ']') bracket = false;
    } else if (c === '\\') i++;
    else if (c === '"') quoted = true;
    else if (c === '[') bracket = true;
    else if (c === ';') {
      parts.push(code.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(code.slice(start));
  return parts;
}

/** The section with quoted, bracketed and escaped characters replaced by a mask character. */
function masked(section: string): string {
  let out = '';
  for (let i = 0; i < section.length; i++) {
    const c = section[i];
    if (c === '"') {
      const end = section.indexOf('"', i + 1);
      const stop = end < 0 ? section.length : end + 1;
      out += '\u0000'.repeat(stop - i);
      i = stop - 1;
    } else if (c === '[') {
      const end = section.indexOf(']', i + 1);
      const stop = end < 0 ? section.length : end + 1;
      out += '\u0000'.repeat(stop - i);
      i = stop - 1;
    } else if ((c === '\\' || c === '_' || c === '*') && i + 1 < section.length) {
      out += '\u0000\u0000';
      i++;
    } else out += c;
  }
  return out;
}

const MAX_DECIMALS = 30;

function stepSection(section: string, step: number): string {
  const mask = masked(section);
  const lower = mask.toLowerCase();
  // Exponent markers (E+ / E-) are not seconds or any date part.
  const withoutExponent = lower.replace(/e[+-]/g, '');
  if (/[ymdhs/@]/.test(withoutExponent) || withoutExponent.includes('general')) return section;
  const exponent = lower.search(/e[+-]/);
  const limit = exponent < 0 ? mask.length : exponent;
  // The last run of digit placeholders before the exponent: integer part, "," and one "." part.
  const runs = [...mask.slice(0, limit).matchAll(/[0#?,]*\.[0#?]*|[0#?][0#?,]*/g)];
  const run = runs[runs.length - 1];
  if (!run || run.index === undefined) return section;
  const text = run[0];
  const start = run.index;
  const end = start + text.length;
  let replaced: string;
  if (/^\?+$/.test(text)) {
    replaced = '?'.repeat(Math.max(1, text.length + step));
  } else {
    const dot = text.indexOf('.');
    const integer = dot < 0 ? text : text.slice(0, dot);
    const fraction = dot < 0 ? '' : text.slice(dot + 1);
    const count = Math.max(0, Math.min(MAX_DECIMALS, fraction.length + step));
    replaced = count > 0 ? `${integer}.${'0'.repeat(count)}` : integer;
  }
  return section.slice(0, start) + replaced + section.slice(end);
}

/** The number of decimals a plain number text shows. */
function shownDecimals(display: string): number {
  const match = /^[-+]?\d*\.(\d+)$/.exec(display.trim());
  return match ? match[1].length : 0;
}

/**
 * The format code after one Increase (+1) or Decrease (-1) decimal step. General and an empty
 * code start from the decimals the cell shows; date, time, text and fraction sections stay.
 */
export function decimalStep(code: string | null | undefined, display: string, step: 1 | -1): string {
  let base = code ?? '';
  if (base === '' || base.toLowerCase() === 'general') {
    const k = shownDecimals(display);
    base = k > 0 ? `0.${'0'.repeat(k)}` : '0';
  }
  return sections(base)
    .map((section) => stepSection(section, step))
    .join(';');
}
