// The options of the text wizard shared by text import and Text to Columns: how lines split into
// fields, the guessed fixed-width breaks, and the separators the core reads numbers with.

export interface DelimitedSplit {
  kind: 'delimited';
  tab: boolean;
  semicolon: boolean;
  comma: boolean;
  space: boolean;
  other: string | null;
  consecutive: boolean;
}
export interface FixedWidthSplit {
  kind: 'fixedWidth';
  breaks: number[];
}
export type DateOrder = 'mdy' | 'dmy' | 'ymd';
export type ColumnFormat = { kind: 'general' | 'text' | 'skip' } | { kind: 'date'; order: DateOrder };

export interface SplitOptions {
  split: DelimitedSplit | FixedWidthSplit;
  qualifier: string | null;
  decimal: '.' | ',';
  thousands: string;
  formats: ColumnFormat[];
}

/** The lines the wizard's preview splits. */
export const PREVIEW_LINES = 8;
// The head of a file that the preview reads: line breaks enough for its rows when fields run over
// several lines, and at most this many characters when the lines are very long or break on CR alone.
export const HEAD_BREAKS = PREVIEW_LINES * 8;
const HEAD_CHARS = 1 << 20;

/** The start of a text that the split preview and the ruler need, so a big file previews as fast as a small one. */
export function previewHead(text: string): string {
  let at = -1;
  for (let count = 0; count < HEAD_BREAKS; count++) {
    at = text.indexOf('\n', at + 1);
    if (at < 0 || at >= HEAD_CHARS) return text.slice(0, HEAD_CHARS);
  }
  return text.slice(0, at + 1);
}

/**
 * The part of a file's base64 that the preview decodes: the lines within its first HEAD_CHARS
 * bytes (whole UTF-16 code units after a little-endian byte-order mark), or all of a shorter file.
 * The shell hands over only this part of a big text file; a file given whole is cut the same way.
 */
export function base64Head(bytesBase64: string): string {
  const chars = Math.floor(HEAD_CHARS / 3) * 4;
  if (bytesBase64.length <= chars) return bytesBase64;
  const start = atob(bytesBase64.slice(0, chars));
  let length = start.lastIndexOf('\n') + 1 || start.length;
  if (start.startsWith('\xff\xfe') && length % 2 === 1 && length < start.length) length++;
  return btoa(start.slice(0, length));
}

/** The fixed-width ruler's pixels per character and its least width in characters. */
export const RULER_CHAR_PX = 8;
export const RULER_MIN_CHARS = 20;

/** A delimited split from one separator character: the four named ones set their flag, any other becomes the other delimiter. */
export function delimitedFrom(separator: string): DelimitedSplit {
  return {
    kind: 'delimited',
    tab: separator === '\t',
    semicolon: separator === ';',
    comma: separator === ',',
    space: separator === ' ',
    other: ['\t', ';', ',', ' '].includes(separator) || separator === '' ? null : [...separator][0],
    consecutive: false,
  };
}

/** The thousands separator that goes with a decimal separator. */
export const thousandsFor = (decimal: '.' | ','): string => (decimal === ',' ? '.' : ',');

export function startOptions(separator: string, decimal: '.' | ',' = '.'): SplitOptions {
  return { split: delimitedFrom(separator), qualifier: '"', decimal, thousands: thousandsFor(decimal), formats: [] };
}

/** The separator Text to Columns starts with: the first of ";", tab, "," and "|" that the text holds, else ";". */
export function firstSeparator(text: string): string {
  return [';', '\t', ',', '|'].find((separator) => text.includes(separator)) ?? ';';
}

/**
 * The fixed-width guess: every position p from 1 to the longest line's length minus 1 where every
 * line has a space (or nothing) at p-1 and some line has a non-space at p.
 */
export function guessBreaks(lines: string[]): number[] {
  const chars = lines.map((line) => [...line]);
  const longest = chars.reduce((most, line) => Math.max(most, line.length), 0);
  const blank = (line: string[], at: number) => at >= line.length || line[at] === ' ';
  const breaks: number[] = [];
  for (let p = 1; p < longest; p++) {
    if (chars.every((line) => blank(line, p - 1)) && chars.some((line) => !blank(line, p))) breaks.push(p);
  }
  return breaks;
}

/** The break position a pointer x on the ruler names: x over the character width, rounded, at least 1. */
export const breakAt = (x: number): number => Math.max(1, Math.round(x / RULER_CHAR_PX));

/** Breaks kept ascending, without duplicates and without 0. */
export function normaliseBreaks(breaks: number[]): number[] {
  return [...new Set(breaks.filter((b) => Number.isInteger(b) && b > 0))].sort((a, b) => a - b);
}

export const addBreak = (breaks: number[], at: number) => normaliseBreaks([...breaks, at]);
export const moveBreak = (breaks: number[], from: number, to: number) => normaliseBreaks([...breaks.filter((b) => b !== from), to]);
export const removeBreak = (breaks: number[], at: number) => breaks.filter((b) => b !== at);

/** The options with a new decimal separator and the thousands separator that goes with it. */
export function withDecimal(options: SplitOptions, decimal: '.' | ','): SplitOptions {
  return { ...options, decimal, thousands: thousandsFor(decimal) };
}

/** The options with one column's format set; columns before it that had none stay general. */
export function withFormat(options: SplitOptions, column: number, format: ColumnFormat): SplitOptions {
  const formats = [...options.formats];
  while (formats.length < column) formats.push({ kind: 'general' });
  formats[column] = format;
  return { ...options, formats };
}

export const formatOf = (options: SplitOptions, column: number): ColumnFormat => options.formats[column] ?? { kind: 'general' };
