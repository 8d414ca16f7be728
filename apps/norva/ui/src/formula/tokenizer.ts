import { LAST_COL, LAST_ROW } from '../store/types';
import type { Rect } from '../client/protocolRecords';
import { columnLetters, sheetPrefix } from '../grid/geometry';
import { isValidName } from './nameRules';

export type TokenKind =
  | 'number' | 'string' | 'ident' | 'sheet' | 'struct' | 'error' | 'hash'
  | 'bang' | 'colon' | 'comma' | 'semicolon' | 'lparen' | 'rparen' | 'lbrace' | 'rbrace' | 'dollar'
  | 'plus' | 'minus' | 'star' | 'slash' | 'caret' | 'amp' | 'percent'
  | 'eq' | 'ne' | 'lt' | 'le' | 'gt' | 'ge' | 'at';

export interface Token {
  kind: TokenKind;
  start: number;
  end: number;
  /** The source slice; a string's unescaped content; a quoted sheet's unquoted name. */
  text: string;
}

export interface SyntaxError {
  pos: number;
  message: string;
}

export const ERROR_LITERALS = ['#NULL!', '#DIV/0!', '#VALUE!', '#REF!', '#NAME?', '#NUM!', '#N/A', '#SPILL!', '#CALC!'];

export const REFERENCE_COLORS = ['#2a62d6', '#d8352a', '#8a3fbf', '#2b8a3e', '#c26a00', '#0f8b8d', '#c2185b', '#6d4c41'];

const PUNCTUATION: Record<string, TokenKind> = {
  '!': 'bang', ':': 'colon', ',': 'comma', ';': 'semicolon', '(': 'lparen', ')': 'rparen', '{': 'lbrace',
  '}': 'rbrace', '$': 'dollar', '+': 'plus', '-': 'minus', '*': 'star', '/': 'slash', '^': 'caret',
  '&': 'amp', '%': 'percent', '=': 'eq', '@': 'at',
};

const SYMBOLS: Partial<Record<TokenKind, string>> = {
  hash: '#', ne: '<>', lt: '<', le: '<=', gt: '>', ge: '>=',
  ...Object.fromEntries(Object.entries(PUNCTUATION).map(([symbol, kind]) => [kind, symbol])),
};

const SPACE = /\s/u;
const LETTER = /\p{L}/u;
const IDENT_PART = /[\p{L}\p{Nd}_.\\?]/u;

// ASCII answers without a regular expression: formulas are mostly ASCII and are read on every key.
const isAsciiLetter = (code: number) => (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
const isDigitCode = (code: number) => code >= 48 && code <= 57;
const isDigit = (ch: string | undefined) => ch !== undefined && isDigitCode(ch.charCodeAt(0));

const isSpace = (ch: string | undefined) => {
  if (ch === undefined) return false;
  const code = ch.charCodeAt(0);
  return code === 32 || (code >= 9 && code <= 13) || (code > 127 && SPACE.test(ch));
};

const isIdentStart = (ch: string | undefined) => {
  if (ch === undefined) return false;
  const code = ch.charCodeAt(0);
  if (code < 128) return isAsciiLetter(code) || code === 95 || code === 92;
  return LETTER.test(ch);
};

function isIdentPart(ch: string): boolean {
  const code = ch.charCodeAt(0);
  if (code < 128) return isAsciiLetter(code) || isDigitCode(code) || code === 95 || code === 46 || code === 92 || code === 63;
  return IDENT_PART.test(ch);
}

/** Index after the "]" that closes the "[" at `open`, or -1. */
function matchBracket(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const ch = text[i];
    if (ch === "'") i++;
    else if (ch === '[') depth++;
    else if (ch === ']' && --depth === 0) return i + 1;
  }
  return -1;
}

function readIdent(text: string, start: number): number {
  let i = start;
  while (i < text.length && isIdentPart(text[i])) i++;
  return i;
}

/** The tokens of a formula (a leading "=" skipped); on an error, the tokens read before it. */
export function tokenize(text: string): { tokens: Token[]; error: SyntaxError | null } {
  const tokens: Token[] = [];
  const fail = (pos: number, message: string) => ({ tokens, error: { pos, message } });
  const push = (kind: TokenKind, start: number, end: number, value = text.slice(start, end)) => {
    tokens.push({ kind, start, end, text: value });
    return end;
  };
  let i = text.startsWith('=') ? 1 : 0;
  while (i < text.length) {
    const ch = text[i];
    if (isSpace(ch)) {
      i++;
      continue;
    }
    if (ch === '<') {
      const next = text[i + 1];
      i = next === '>' ? push('ne', i, i + 2) : next === '=' ? push('le', i, i + 2) : push('lt', i, i + 1);
      continue;
    }
    if (ch === '>') {
      i = text[i + 1] === '=' ? push('ge', i, i + 2) : push('gt', i, i + 1);
      continue;
    }
    if (ch === '[') {
      const end = matchBracket(text, i);
      if (end < 0) return fail(i, 'unterminated structured reference');
      i = push('struct', i, end);
      continue;
    }
    const punctuation = PUNCTUATION[ch];
    if (punctuation) {
      i = push(punctuation, i, i + 1);
      continue;
    }
    if (ch === '"' || ch === "'") {
      let value = '';
      let j = i + 1;
      for (;;) {
        if (j >= text.length) return fail(i, ch === '"' ? 'unterminated string literal' : 'unterminated quoted sheet name');
        if (text[j] === ch) {
          if (text[j + 1] === ch) {
            value += ch;
            j += 2;
            continue;
          }
          break;
        }
        value += text[j++];
      }
      if (ch === '"') {
        i = push('string', i, j + 1, value);
        continue;
      }
      if (value === '') return fail(i, 'empty sheet name');
      if (text[j + 1] !== '!') return fail(j + 1, 'expected `!` after quoted sheet name');
      i = push('sheet', i, j + 1, value);
      continue;
    }
    if (ch === '#') {
      const rest = text.slice(i, i + 8).toUpperCase();
      const literal = ERROR_LITERALS.find((candidate) => rest.startsWith(candidate));
      i = literal ? push('error', i, i + literal.length) : push('hash', i, i + 1);
      continue;
    }
    if (isDigit(ch) || (ch === '.' && isDigit(text[i + 1]))) {
      let j = i;
      while (isDigit(text[j])) j++;
      if (text[j] === '.') {
        j++;
        while (isDigit(text[j])) j++;
      }
      if (text[j] === 'e' || text[j] === 'E') {
        let k = j + 1;
        if (text[k] === '+' || text[k] === '-') k++;
        if (isDigit(text[k])) {
          while (isDigit(text[k])) k++;
          j = k;
        }
      }
      const source = text.slice(i, j);
      if (!Number.isFinite(numberValue(source))) return fail(i, `number out of range \`${source}\``);
      i = push('number', i, j);
      continue;
    }
    if (isIdentStart(ch)) {
      const end = readIdent(text, i + 1);
      if (text[end] === '[') {
        const close = matchBracket(text, end);
        if (close < 0) return fail(end, 'unterminated structured reference');
        i = push('struct', i, close);
        continue;
      }
      if (text[end] === ':' && isIdentStart(text[end + 1]) && tokens[tokens.length - 1]?.kind !== 'bang') {
        const second = readIdent(text, end + 2);
        if (text[second] === '!') {
          i = push('sheet', i, second);
          continue;
        }
      }
      i = push(text[end] === '!' ? 'sheet' : 'ident', i, end);
      continue;
    }
    return fail(i, `unexpected character \`${ch}\``);
  }
  return { tokens, error: null };
}

/** A number token's value: a "." right before the exponent or at the end carries nothing. */
export function numberValue(source: string): number {
  return Number(source.replace(/\.(?=[eE]|$)/, ''));
}

// Reference atoms and references.

export interface CellAtom {
  type: 'cell';
  col: number;
  row: number;
  colAbs: boolean;
  rowAbs: boolean;
}
export interface ColAtom {
  type: 'col';
  letters: string;
  abs: boolean;
}
export interface RowAtom {
  type: 'row';
  digits: string;
  abs: boolean;
}
export type Atom = CellAtom | ColAtom | RowAtom;

export type RefKind = 'cell' | 'area' | 'cols' | 'rows';

export interface FormulaRef {
  start: number;
  end: number;
  sheet: string | null;
  kind: RefKind;
  range: Rect;
  a?: Atom;
  b?: Atom;
  prefix: string;
  middle: string;
  spill: boolean;
  name?: string;
}

export interface ColouredRef extends FormulaRef {
  color: string;
}

class RefError {
  constructor(
    readonly pos: number,
    readonly message: string,
  ) {}
}

const COLUMN_ONLY = /^[A-Za-z]{1,3}$/;
const CELL_TEXT = /^([A-Za-z]{1,3})([0-9]+)$/;
const DIGITS = /^[0-9]+$/;

/** 1 or more letters (any case) as a 0-based column; undefined for other text. */
export function columnIndex(letters: string): number | undefined {
  if (!/^[A-Za-z]+$/.test(letters)) return undefined;
  let n = 0;
  for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

/** Digits as a 0-based row; undefined for 0 and rows past the grid. */
export function rowIndex(digits: string): number | undefined {
  if (!DIGITS.test(digits)) return undefined;
  const n = Number(digits);
  return n >= 1 && n <= LAST_ROW + 1 ? n - 1 : undefined;
}

function checkedColumn(letters: string, pos: number): number {
  const col = columnIndex(letters)!;
  if (col > LAST_COL) throw new RefError(pos, `column \`${letters}\` out of range`);
  return col;
}

function checkedRow(digits: string, pos: number): number {
  const row = rowIndex(digits);
  if (row === undefined) throw new RefError(pos, `row \`${digits}\` out of range`);
  return row;
}

const touching = (a: Token | undefined, b: Token | undefined) => !!a && !!b && a.end === b.start;

/** One atom at token `i`: the atom and the index after it, or null. Throws a RefError on a range fault. */
function readAtom(tokens: Token[], i: number): { atom: Atom; next: number; start: number } | null {
  let j = i;
  let abs = false;
  if (tokens[j]?.kind === 'dollar') {
    if (!touching(tokens[j], tokens[j + 1])) return null;
    abs = true;
    j++;
  }
  const token = tokens[j];
  if (!token) return null;
  if (token.kind === 'ident') {
    if (tokens[j + 1]?.kind === 'lparen') return null;
    if (COLUMN_ONLY.test(token.text)) {
      const dollar = tokens[j + 1];
      const digits = tokens[j + 2];
      if (dollar?.kind === 'dollar' && touching(token, dollar) && digits?.kind === 'number' && DIGITS.test(digits.text) && touching(dollar, digits)) {
        const col = checkedColumn(token.text, token.start);
        const row = checkedRow(digits.text, digits.start);
        return { atom: { type: 'cell', col, row, colAbs: abs, rowAbs: true }, next: j + 3, start: tokens[i].start };
      }
      return { atom: { type: 'col', letters: token.text, abs }, next: j + 1, start: tokens[i].start };
    }
    const cell = CELL_TEXT.exec(token.text);
    if (cell) {
      const col = checkedColumn(cell[1], token.start);
      const row = checkedRow(cell[2], token.start);
      return { atom: { type: 'cell', col, row, colAbs: abs, rowAbs: false }, next: j + 1, start: tokens[i].start };
    }
    return null;
  }
  if (token.kind === 'number' && DIGITS.test(token.text)) {
    return { atom: { type: 'row', digits: token.text, abs }, next: j + 1, start: tokens[i].start };
  }
  return null;
}

/** A reference starting at token `i` (after any sheet prefix, which `prefix` describes). */
function readReference(
  text: string,
  tokens: Token[],
  i: number,
  prefix: { sheet: string; start: number } | null,
): { ref: FormulaRef; next: number } | null {
  const first = readAtom(tokens, i);
  const start = prefix ? prefix.start : tokens[i].start;
  const refuse = (): null => {
    if (prefix) throw new RefError(tokens[i]?.start ?? text.length, 'expected a cell, column or row reference');
    return null;
  };
  if (!first) return null;
  let next = first.next;
  let second: { atom: Atom; next: number; start: number } | null = null;
  const middleStart = tokens[next - 1].end;
  if (tokens[next]?.kind === 'colon') {
    let j = next + 1;
    if (tokens[j]?.kind === 'sheet') {
      if (!prefix || prefix.sheet.toLowerCase() !== tokens[j].text.toLowerCase()) {
        throw new RefError(tokens[j].start, 'ranges spanning different sheets are not supported');
      }
      if (tokens[j + 1]?.kind !== 'bang') throw new RefError(tokens[j].end, 'expected a cell, column or row reference');
      j += 2;
    }
    second = readAtom(tokens, j);
    if (!second && j > next + 1) throw new RefError(tokens[j]?.start ?? text.length, 'expected a cell, column or row reference');
  }
  const a = first.atom;
  const b = second?.atom;
  let kind: RefKind;
  let range: Rect;
  if (a.type === 'cell' && !b) {
    kind = 'cell';
    range = { r0: a.row, c0: a.col, r1: a.row, c1: a.col };
  } else if (a.type === 'cell' && b?.type === 'cell') {
    kind = 'area';
    range = { r0: Math.min(a.row, b.row), c0: Math.min(a.col, b.col), r1: Math.max(a.row, b.row), c1: Math.max(a.col, b.col) };
  } else if (a.type === 'col' && b?.type === 'col') {
    kind = 'cols';
    const c0 = checkedColumn(a.letters, first.start);
    const c1 = checkedColumn(b.letters, second!.start);
    range = { r0: 0, c0: Math.min(c0, c1), r1: LAST_ROW, c1: Math.max(c0, c1) };
  } else if (a.type === 'row' && b?.type === 'row') {
    kind = 'rows';
    const r0 = checkedRow(a.digits, first.start);
    const r1 = checkedRow(b.digits, second!.start);
    range = { r0: Math.min(r0, r1), c0: 0, r1: Math.max(r0, r1), c1: LAST_COL };
  } else {
    return refuse();
  }
  if (b) next = second!.next;
  const end = tokens[next - 1].end;
  const firstAtomStart = tokens[i].start;
  const ref: FormulaRef = {
    start,
    end,
    sheet: prefix ? prefix.sheet : null,
    kind,
    range,
    a,
    prefix: text.slice(start, firstAtomStart),
    middle: '',
    spill: false,
  };
  if (b) {
    ref.b = b;
    ref.middle = text.slice(middleStart, second!.start);
  }
  return { ref, next };
}

/** A sheet prefix ("sheet" then "bang") at token `i`. */
function readPrefix(tokens: Token[], i: number): { sheet: string; start: number; next: number } | null {
  if (tokens[i]?.kind === 'sheet' && tokens[i + 1]?.kind === 'bang') return { sheet: tokens[i].text, start: tokens[i].start, next: i + 2 };
  return null;
}

function scanReferences(text: string, tokens: Token[]): FormulaRef[] {
  const found: FormulaRef[] = [];
  for (let i = 0; i < tokens.length; ) {
    try {
      const prefix = readPrefix(tokens, i);
      const at = prefix ? prefix.next : i;
      if (at < tokens.length) {
        const read = readReference(text, tokens, at, prefix);
        if (read) {
          let next = read.next;
          const hash = tokens[next];
          if (read.ref.kind === 'cell' && hash?.kind === 'hash' && touching(tokens[next - 1], hash)) {
            read.ref.spill = true;
            read.ref.end = hash.end;
            next++;
          }
          found.push(read.ref);
          i = next;
          continue;
        }
      }
    } catch (error) {
      if (!(error instanceof RefError)) throw error;
    }
    i++;
  }
  return found;
}

export function references(text: string): FormulaRef[] {
  return scanReferences(text, tokenize(text).tokens);
}

// Syntax check.

const BINARY_POWER: Partial<Record<TokenKind, number>> = {
  eq: 1, ne: 1, lt: 1, le: 1, gt: 1, ge: 1, amp: 3, plus: 5, minus: 5, star: 7, slash: 7, caret: 9, colon: 15,
};
const PREFIX_POWER = 11;
const PERCENT_POWER = 13;
const AT_POWER = 14;
const INTERSECTION_POWER = 14;
const HASH_POWER = 17;
// An error literal among them: #REF! stands where a deleted reference was.
const OPERAND_STARTS = new Set<TokenKind>(['ident', 'sheet', 'dollar', 'lparen', 'number', 'struct', 'error']);

export function describeToken(token: Token): string {
  switch (token.kind) {
    case 'number':
      return `number \`${numberValue(token.text)}\``;
    case 'string':
      return 'string';
    case 'ident':
      return `identifier \`${token.text}\``;
    case 'error':
      return `error literal \`${token.text.toUpperCase()}\``;
    case 'sheet':
      return `sheet name \`${token.text}\``;
    case 'struct':
      return 'structured reference';
    default:
      return `\`${SYMBOLS[token.kind]}\``;
  }
}

interface Operand {
  ref: boolean;
  spill: boolean;
}

const VALUE: Operand = { ref: false, spill: false };
const REFERENCE: Operand = { ref: true, spill: false };

class Checker {
  private i = 0;

  constructor(
    private readonly text: string,
    private readonly tokens: Token[],
  ) {}

  private peek(offset = 0): Token | undefined {
    return this.tokens[this.i + offset];
  }

  private fail(message: string, token = this.peek()): never {
    throw new RefError(token ? token.start : this.text.length, message);
  }

  private unexpected(): never {
    const token = this.peek();
    this.fail(token ? `unexpected ${describeToken(token)}` : 'unexpected end of formula');
  }

  private expected(what: string): never {
    const token = this.peek();
    this.fail(`expected ${what}, found ${token ? describeToken(token) : 'end of formula'}`);
  }

  check(): void {
    if (this.tokens.length === 0) this.fail('empty formula');
    this.expression(0);
    const rest = this.peek();
    if (rest) this.fail(`unexpected ${describeToken(rest)} after expression`);
  }

  private expression(min: number): Operand {
    let left = this.prefixed();
    for (;;) {
      const token = this.peek();
      if (!token) return left;
      if (token.kind === 'percent') {
        if (PERCENT_POWER < min) return left;
        this.i++;
        left = VALUE;
        continue;
      }
      if (token.kind === 'hash') {
        if (HASH_POWER < min) return left;
        if (left.spill) this.unexpected();
        this.i++;
        left = { ref: true, spill: true };
        continue;
      }
      const previous = this.tokens[this.i - 1];
      if (left.ref && OPERAND_STARTS.has(token.kind) && previous && token.start > previous.end) {
        if (INTERSECTION_POWER < min) return left;
        const at = token;
        const right = this.expression(INTERSECTION_POWER + 1);
        if (!right.ref) this.fail('the intersection operator needs references on both sides', at);
        left = REFERENCE;
        continue;
      }
      const power = BINARY_POWER[token.kind];
      if (power === undefined || power < min) return left;
      this.i++;
      this.expression(power + 1);
      left = token.kind === 'colon' ? REFERENCE : VALUE;
    }
  }

  private prefixed(): Operand {
    const token = this.peek();
    if (token?.kind === 'minus' || token?.kind === 'plus') {
      this.i++;
      this.expression(PREFIX_POWER);
      return VALUE;
    }
    if (token?.kind === 'at') {
      this.i++;
      this.expression(AT_POWER);
      return VALUE;
    }
    return this.operand();
  }

  private operand(): Operand {
    const token = this.peek();
    if (!token) this.unexpected();
    switch (token.kind) {
      case 'string':
        this.i++;
        return VALUE;
      case 'error':
        this.i++;
        return token.text.toUpperCase() === '#REF!' ? REFERENCE : VALUE;
      case 'struct':
        this.i++;
        return REFERENCE;
      case 'lparen':
        return this.parenthesised();
      case 'lbrace':
        this.array();
        return VALUE;
      case 'sheet':
        return this.sheetOperand();
      case 'number':
        if (!DIGITS.test(token.text) || this.peek(1)?.kind !== 'colon') {
          this.i++;
          return VALUE;
        }
        return this.reference() ?? (this.i++, VALUE);
      case 'dollar':
        return this.reference() ?? this.fail('expected a reference after `$`');
      case 'ident': {
        if (this.peek(1)?.kind === 'lparen') return this.call();
        const ref = this.reference();
        if (ref) return ref;
        this.i++;
        return /^(TRUE|FALSE)$/i.test(token.text) ? VALUE : REFERENCE;
      }
      default:
        this.unexpected();
    }
  }

  private reference(prefix: { sheet: string; start: number } | null = null): Operand | null {
    const read = readReference(this.text, this.tokens, this.i, prefix);
    if (!read) return null;
    this.i = read.next;
    return REFERENCE;
  }

  private sheetOperand(): Operand {
    const sheet = this.peek()!;
    if (this.peek(1)?.kind !== 'bang') {
      this.i++;
      this.expected('`!`');
    }
    this.i += 2;
    const prefix = { sheet: sheet.text, start: sheet.start };
    let failure: RefError | null = null;
    try {
      const ref = this.reference(prefix);
      if (ref) return ref;
    } catch (error) {
      if (!(error instanceof RefError)) throw error;
      failure = error;
    }
    const name = this.peek();
    const single = !this.text.slice(sheet.start, sheet.end).includes(':') || this.text[sheet.start] === "'";
    if (single && name?.kind === 'ident' && isValidName(name.text) && this.peek(1)?.kind !== 'lparen') {
      this.i++;
      return REFERENCE;
    }
    if (failure) throw failure;
    this.fail('expected a cell, column or row reference after sheet name');
  }

  private parenthesised(): Operand {
    this.i++;
    const first = this.expression(0);
    let result = first;
    if (this.peek()?.kind === 'comma') {
      if (!first.ref) this.fail('the union operator needs references on both sides');
      while (this.peek()?.kind === 'comma') {
        const comma = this.peek();
        this.i++;
        const part = this.expression(0);
        if (!part.ref) this.fail('the union operator needs references on both sides', comma);
      }
      result = REFERENCE;
    }
    if (this.peek()?.kind !== 'rparen') this.expected('`)`');
    this.i++;
    return { ref: result.ref, spill: false };
  }

  private call(): Operand {
    const name = this.peek()!.text.toUpperCase();
    this.i++;
    do this.callArguments(name);
    while (this.peek()?.kind === 'lparen' && touching(this.tokens[this.i - 1], this.peek()));
    return REFERENCE;
  }

  private callArguments(name: string): void {
    this.i++;
    if (this.peek()?.kind === 'rparen') {
      this.i++;
      return;
    }
    for (;;) {
      const token = this.peek();
      if (token?.kind !== 'comma' && token?.kind !== 'rparen') this.expression(0);
      const after = this.peek();
      if (after?.kind === 'comma') {
        this.i++;
        continue;
      }
      if (after?.kind === 'rparen') {
        this.i++;
        return;
      }
      this.expected(`\`,\` or \`)\` in call to ${name}`);
    }
  }

  private array(): void {
    const open = this.peek()!;
    this.i++;
    let width = -1;
    let count = 0;
    for (;;) {
      this.arrayElement();
      count++;
      const token = this.peek();
      if (token?.kind === 'comma') {
        this.i++;
        continue;
      }
      if (token?.kind === 'semicolon' || token?.kind === 'rbrace') {
        if (width >= 0 && width !== count) this.fail('array rows have different lengths', open);
        width = count;
        count = 0;
        this.i++;
        if (token.kind === 'rbrace') return;
        continue;
      }
      this.expected('`,`, `;` or `}` in array');
    }
  }

  private arrayElement(): void {
    const token = this.peek();
    const bad = () => this.fail('array elements must be numbers, strings, booleans or error literals');
    if (token?.kind === 'minus' || token?.kind === 'plus') {
      this.i++;
      if (this.peek()?.kind !== 'number') bad();
      this.i++;
      return;
    }
    if (token?.kind === 'number' || token?.kind === 'string' || token?.kind === 'error') {
      this.i++;
      return;
    }
    if (token?.kind === 'ident' && /^(TRUE|FALSE)$/i.test(token.text)) {
      this.i++;
      return;
    }
    bad();
  }
}

/** The first syntax fault of a formula text (texts not starting with "=" are not formulas), or null. */
export function checkFormula(text: string): SyntaxError | null {
  if (!text.startsWith('=')) return null;
  const { tokens, error } = tokenize(text);
  if (error) return error;
  try {
    new Checker(text, tokens).check();
    return null;
  } catch (failure) {
    if (failure instanceof RefError) return { pos: failure.pos, message: failure.message };
    throw failure;
  }
}

/** A parse message as the user reads it: no position note, no "parse error:" lead, a capital first letter. */
export function cleanFormulaMessage(message: string): string {
  let text = message.replace(/ at position \d+$/, '');
  const lead = /parse error:/i.exec(text);
  if (lead) text = text.slice(lead.index + lead[0].length);
  text = text.trim();
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// Colouring.

export interface ResolvedRect {
  sheet: string | null;
  range: Rect;
}

/** The names inside a formula that may be defined names: spans include a sheet prefix before them. */
export function namesIn(text: string): { start: number; end: number; name: string; sheet: string | null }[] {
  return namesInTokens(tokenize(text).tokens);
}

function namesInTokens(tokens: Token[]): { start: number; end: number; name: string; sheet: string | null }[] {
  const found: { start: number; end: number; name: string; sheet: string | null }[] = [];
  tokens.forEach((token, i) => {
    if (token.kind !== 'ident' || /^(TRUE|FALSE)$/i.test(token.text) || !isValidName(token.text)) return;
    const next = tokens[i + 1];
    const previous = tokens[i - 1];
    if (next?.kind === 'lparen' || next?.kind === 'colon' || previous?.kind === 'colon' || previous?.kind === 'dollar') return;
    const scoped = previous?.kind === 'bang' && tokens[i - 2]?.kind === 'sheet' ? tokens[i - 2] : null;
    found.push({ start: scoped ? scoped.start : token.start, end: token.end, name: token.text, sheet: scoped ? scoped.text : null });
  });
  return found;
}

export function colouredReferences(
  text: string,
  spillRange?: (sheet: string | null, row: number, col: number) => Rect | null,
  resolveName?: (name: string, sheet: string | null) => ResolvedRect | null,
  resolveStructured?: (text: string) => ResolvedRect | null,
): ColouredRef[] {
  const { tokens } = tokenize(text);
  const list: FormulaRef[] = scanReferences(text, tokens);
  const extra: FormulaRef[] = [];
  const asRef = (start: number, end: number, target: ResolvedRect, name: string): FormulaRef => {
    const single = target.range.r0 === target.range.r1 && target.range.c0 === target.range.c1;
    return { start, end, sheet: target.sheet, kind: single ? 'cell' : 'area', range: target.range, prefix: '', middle: '', spill: false, name };
  };
  if (resolveStructured) {
    for (const token of tokens) {
      if (token.kind !== 'struct') continue;
      const target = resolveStructured(token.text);
      if (target) extra.push(asRef(token.start, token.end, target, token.text));
    }
  }
  if (resolveName) {
    for (const found of namesInTokens(tokens)) {
      if (list.some((ref) => ref.start <= found.start && found.start < ref.end)) continue;
      const target = resolveName(found.name, found.sheet);
      if (target) extra.push(asRef(found.start, found.end, target, found.name));
    }
  }
  const all = [...list, ...extra].sort((a, b) => a.start - b.start);
  const colours = new Map<string, string>();
  return all.map((ref) => {
    let range = ref.range;
    if (ref.spill && spillRange) range = spillRange(ref.sheet, ref.range.r0, ref.range.c0) ?? range;
    const key = `${(ref.sheet ?? '').toLowerCase()}|${range.r0},${range.c0},${range.r1},${range.c1}`;
    let color = colours.get(key);
    if (!color) {
      color = REFERENCE_COLORS[colours.size % REFERENCE_COLORS.length];
      colours.set(key, color);
    }
    return { ...ref, range, color };
  });
}

// Editing helpers.

export function atomText(atom: Atom): string {
  if (atom.type === 'col') return `${atom.abs ? '$' : ''}${atom.letters.toUpperCase()}`;
  if (atom.type === 'row') return `${atom.abs ? '$' : ''}${atom.digits}`;
  return `${atom.colAbs ? '$' : ''}${columnLetters(atom.col)}${atom.rowAbs ? '$' : ''}${atom.row + 1}`;
}

function nextCellForm(atom: CellAtom): CellAtom {
  // A1 → $A$1 → A$1 → $A1 → A1
  if (!atom.colAbs && !atom.rowAbs) return { ...atom, colAbs: true, rowAbs: true };
  if (atom.colAbs && atom.rowAbs) return { ...atom, colAbs: false, rowAbs: true };
  if (!atom.colAbs && atom.rowAbs) return { ...atom, colAbs: true, rowAbs: false };
  return { ...atom, colAbs: false, rowAbs: false };
}

function cycledAtom(atom: Atom, form: CellAtom | null): Atom {
  if (atom.type === 'cell') return form ? { ...atom, colAbs: form.colAbs, rowAbs: form.rowAbs } : nextCellForm(atom);
  return { ...atom, abs: !atom.abs };
}

/** F4: the reference around the caret in its next absolute/relative form; caret after it. */
export function cycleAbsolute(text: string, caret: number): { text: string; caret: number } | undefined {
  const ref = references(text).find((candidate) => candidate.start <= caret && caret <= candidate.end && candidate.a);
  if (!ref || !ref.a) return undefined;
  const a = cycledAtom(ref.a, null);
  const b = ref.b ? cycledAtom(ref.b, a.type === 'cell' ? a : null) : undefined;
  const body = `${ref.prefix}${atomText(a)}${b ? `${ref.middle}${atomText(b)}` : ''}${ref.spill ? '#' : ''}`;
  return replaceSpan(text, { start: ref.start, end: ref.end }, body);
}

export interface Span {
  start: number;
  end: number;
}

export function replaceSpan(text: string, span: Span, insertion: string): { text: string; caret: number } {
  return { text: text.slice(0, span.start) + insertion + text.slice(span.end), caret: span.start + insertion.length };
}

const OPERATOR_BEFORE = new Set<TokenKind>([
  'plus', 'minus', 'star', 'slash', 'caret', 'amp', 'eq', 'ne', 'lt', 'le', 'gt', 'ge', 'lparen', 'comma', 'semicolon', 'at',
]);
const SLOT_FOLLOWERS = ')+-*/^&=<>,;%:}';

/** Where a pointed reference goes at the caret: the reference under it, an empty slot, or nothing. */
export function pointInsertionAt(text: string, caret: number): Span | undefined {
  if (!text.startsWith('=') || caret < 1) return undefined;
  const { tokens, error } = tokenize(text);
  if (error && error.pos < caret) return undefined;
  const ref = scanReferences(text, tokens).find((candidate) => candidate.start <= caret && caret <= candidate.end);
  if (ref) return { start: ref.start, end: ref.end };
  if (tokens.some((token) => token.start < caret && caret < token.end)) return undefined;
  const at = text[caret];
  if (at !== undefined && !isSpace(at) && !SLOT_FOLLOWERS.includes(at)) return undefined;
  const before = tokens.filter((token) => token.end <= caret).pop();
  if (before && !OPERATOR_BEFORE.has(before.kind)) return undefined;
  return { start: caret, end: caret };
}

/** The identifier being typed at the caret, when a name or function may stand there. */
export function completionTokenAt(text: string, caret: number): { start: number; end: number; prefix: string } | undefined {
  if (!text.startsWith('=')) return undefined;
  const { tokens } = tokenize(text.slice(0, caret));
  const index = tokens.findIndex((token) => token.kind === 'ident' && token.end === caret);
  if (index < 0) return undefined;
  const token = tokens[index];
  if (!/^[A-Za-z_]/.test(token.text)) return undefined;
  const previous = tokens[index - 1];
  if (previous && !OPERATOR_BEFORE.has(previous.kind)) return undefined;
  if (text[caret] === '(') return undefined;
  return { start: token.start, end: token.end, prefix: token.text };
}

/** The innermost named call around the caret: its name, the argument the caret is in, its "(" position. */
export function callAt(text: string, caret: number): { name: string; arg: number; start: number } | undefined {
  const { tokens } = tokenize(text);
  const frames: { name: string | null; arg: number; start: number }[] = [];
  tokens.forEach((token, i) => {
    if (token.end > caret) return;
    if (token.kind === 'lparen') {
      const before = tokens[i - 1];
      frames.push({ name: before?.kind === 'ident' ? before.text.toUpperCase() : null, arg: 0, start: token.start });
    } else if (token.kind === 'lbrace') frames.push({ name: null, arg: 0, start: token.start });
    else if (token.kind === 'rparen' || token.kind === 'rbrace') frames.pop();
    else if (token.kind === 'comma' && frames.length) frames[frames.length - 1].arg++;
  });
  for (let k = frames.length - 1; k >= 0; k--) {
    const frame = frames[k];
    if (frame.name) return { name: frame.name, arg: frame.arg, start: frame.start };
  }
  return undefined;
}

// Reference texts.

export interface RangeText extends Rect {
  sheet: string | null;
}

const RANGE_TEXT = /^\$?([A-Za-z]{1,3})\$?([0-9]+)(?::\$?([A-Za-z]{1,3})\$?([0-9]+))?$/;

export function parseRangeText(input: string): RangeText | undefined {
  let text = input.trim();
  if (text.startsWith('=')) text = text.slice(1);
  let sheet: string | null = null;
  const quoted = /^'((?:[^']|'')+)'!/.exec(text);
  const bare = /^([^'!:]+)!/.exec(text);
  if (quoted) {
    sheet = quoted[1].replace(/''/g, "'");
    text = text.slice(quoted[0].length);
  } else if (bare) {
    sheet = bare[1];
    text = text.slice(bare[0].length);
  }
  const match = RANGE_TEXT.exec(text);
  if (!match) return undefined;
  const c0 = columnIndex(match[1])!;
  const r0 = rowIndex(match[2]);
  const c1 = match[3] ? columnIndex(match[3])! : c0;
  const r1 = match[4] ? rowIndex(match[4]) : r0;
  if (r0 === undefined || r1 === undefined || c0 > LAST_COL || c1 > LAST_COL) return undefined;
  return { sheet, r0: Math.min(r0, r1), c0: Math.min(c0, c1), r1: Math.max(r0, r1), c1: Math.max(c0, c1) };
}

export function absoluteRangeText(rect: Rect & { sheet?: string | null }): string {
  const cell = (row: number, col: number) => `$${columnLetters(col)}$${row + 1}`;
  const body = rect.r0 === rect.r1 && rect.c0 === rect.c1 ? cell(rect.r0, rect.c0) : `${cell(rect.r0, rect.c0)}:${cell(rect.r1, rect.c1)}`;
  return rect.sheet ? `${sheetPrefix(rect.sheet)}${body}` : body;
}

/** A rectangle as the user writes it: C:E for whole columns, 3:7 for whole rows, B2 or B2:D9. */
export function plainRangeText(rect: Rect): string {
  if (rect.r0 === 0 && rect.r1 === LAST_ROW) return `${columnLetters(rect.c0)}:${columnLetters(rect.c1)}`;
  if (rect.c0 === 0 && rect.c1 === LAST_COL) return `${rect.r0 + 1}:${rect.r1 + 1}`;
  const first = `${columnLetters(rect.c0)}${rect.r0 + 1}`;
  if (rect.r0 === rect.r1 && rect.c0 === rect.c1) return first;
  return `${first}:${columnLetters(rect.c1)}${rect.r1 + 1}`;
}
