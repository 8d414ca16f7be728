// Flash fill's learning: the cheapest program of segments that builds every example's target from
// the other columns of its row, found by a bounded best-first search, and its application to rows.

export type FlashCase = 'keep' | 'upper' | 'lower' | 'proper';
export const CASES: readonly FlashCase[] = ['keep', 'upper', 'lower', 'proper'];

export type Segment =
  | { kind: 'literal'; text: string }
  | { kind: 'field'; col: number; case: FlashCase }
  | { kind: 'token'; col: number; index: number; delim: string | null; case: FlashCase }
  | { kind: 'initial'; col: number; index: number; case: FlashCase }
  | { kind: 'substring'; col: number; start: number; end: number; case: FlashCase }
  | { kind: 'format'; col: number; code: string };

export type Program = Segment[];

export interface ExampleRow {
  row: number;
  /** The shown texts of the region's other columns, left to right. */
  sources: string[];
  /** Each of those columns' number, when the cell holds one typed as such. */
  numbers: (number | null)[];
  target: string;
}

export const FORMAT_CODES = [
  'yyyy-mm-dd', 'dd.mm.yyyy', 'd.m.yyyy', 'mm/dd/yyyy', 'm/d/yyyy', 'dd/mm/yyyy', 'd mmm yyyy', 'd mmmm yyyy', 'mmmm d, yyyy', 'mmm d, yyyy',
  'dddd', 'ddd', 'mmmm', 'mmm', 'yyyy', 'mmm yyyy', 'mmmm yyyy', '0.00', '#,##0', '#,##0.00', '0%', '0.0%', 'h:mm', 'hh:mm:ss',
] as const;

/** The search's bound. */
export const MAX_EXPANSIONS = 20_000;

const WORD = /[\p{L}\p{N}]/u;
const LETTER = /\p{L}/u;
const asciiLetter = (code: number) => (code | 32) >= 97 && (code | 32) <= 122;
// ASCII answers without a Unicode property lookup: the common case of every row flash fill writes.
const isLetter = (char: string) => {
  const code = char.charCodeAt(0);
  return code < 128 ? asciiLetter(code) : LETTER.test(char);
};
const isWordChar = (char: string) => {
  const code = char.charCodeAt(0);
  return code < 128 ? asciiLetter(code) || (code >= 48 && code <= 57) : WORD.test(char);
};
const hasWordChar = (text: string) => WORD.test(text);

export function applyCase(text: string, kind: FlashCase): string {
  if (kind === 'upper') return text.toUpperCase();
  if (kind === 'lower') return text.toLowerCase();
  if (kind !== 'proper') return text;
  let out = '';
  let previous = '';
  for (const char of text.toLowerCase()) {
    const starts = isLetter(char) && (previous === '' || !(isWordChar(previous) || previous === "'"));
    out += starts ? char.toUpperCase() : char;
    previous = char;
  }
  return out;
}

/** The runs of letters and digits of a text, scanned by code point; the scan stops once `upTo` runs are found. */
function runsOf(source: string, upTo = Infinity): string[] {
  const runs: string[] = [];
  let start = -1;
  for (let at = 0; at < source.length && runs.length < upTo; ) {
    const code = source.codePointAt(at)!;
    const width = code > 0xffff ? 2 : 1;
    const word = code < 128 ? asciiLetter(code) || (code >= 48 && code <= 57) : WORD.test(source.slice(at, at + width));
    if (word && start < 0) start = at;
    else if (!word && start >= 0) {
      runs.push(source.slice(start, at));
      start = -1;
    }
    at += width;
  }
  if (start >= 0 && runs.length < upTo) runs.push(source.slice(start));
  return runs;
}
const piecesOf = (source: string, delim: string | null) => (delim === null ? runsOf(source) : source.split(delim));
const pick = <T,>(list: T[], index: number): T | undefined => (index >= 0 ? list[index] : list[list.length + index]);

/** A segment's text on a row's sources; null when it gives nothing. Format segments go through the number path. */
export function evaluateSegment(segment: Segment, sources: readonly string[]): string | null {
  if (segment.kind === 'literal') return segment.text;
  if (segment.kind === 'format') return null;
  const source = sources[segment.col];
  if (!source) return null;
  switch (segment.kind) {
    case 'field':
      return applyCase(source, segment.case);
    case 'token': {
      const pieces = segment.delim === null ? runsOf(source, segment.index >= 0 ? segment.index + 1 : Infinity) : source.split(segment.delim);
      const piece = pick(pieces, segment.index);
      return piece ? applyCase(piece, segment.case) : null;
    }
    case 'initial': {
      const run = pick(runsOf(source, segment.index >= 0 ? segment.index + 1 : Infinity), segment.index);
      return run ? applyCase([...run][0], segment.case) : null;
    }
    case 'substring': {
      const chars = [...source];
      const start = segment.start < 0 ? chars.length + segment.start : segment.start;
      const end = segment.end <= 0 ? chars.length + segment.end : segment.end;
      if (start < 0 || end > chars.length || start >= end) return null;
      return applyCase(chars.slice(start, end).join(''), segment.case);
    }
  }
}

/** A string program's output on a row; null when a segment gives nothing. */
export function evaluateProgram(program: Program, sources: readonly string[]): string | null {
  if (program.length === 1) return evaluateSegment(program[0], sources);
  let out = '';
  for (const segment of program) {
    const text = evaluateSegment(segment, sources);
    if (text === null) return null;
    out += text;
  }
  return out;
}

function segmentCost(segment: Segment): number {
  const changed = 'case' in segment && segment.case !== 'keep' ? 0.2 : 0;
  switch (segment.kind) {
    case 'literal':
      return hasWordChar(segment.text) ? 4 * [...segment.text].length : 1;
    case 'field':
    case 'format':
      return 1;
    case 'token':
      return 1.2 + (segment.delim !== null ? 0.1 : 0) + (segment.index < 0 ? 0.05 : 0) + changed;
    case 'initial':
      return 1.3 + changed;
    case 'substring':
      return 2 + changed;
  }
}

const casesMatching = (text: string, wanted: string) => CASES.filter((kind) => applyCase(text, kind) === wanted);

/** The candidate segments for one piece of the first example's target. */
function candidates(piece: string, example: ExampleRow, delims: (string | null)[]): Segment[] {
  const out: Segment[] = [];
  const length = [...piece].length;
  if (length <= 3 || !hasWordChar(piece)) out.push({ kind: 'literal', text: piece });
  example.sources.forEach((source, col) => {
    if (!source) return;
    for (const kind of casesMatching(source, piece)) out.push({ kind: 'field', col, case: kind });
    for (const delim of delims) {
      const pieces = piecesOf(source, delim);
      if (pieces.length < 2) continue;
      pieces.forEach((part, index) => {
        for (const kind of casesMatching(part, piece)) {
          out.push({ kind: 'token', col, index, delim, case: kind });
          out.push({ kind: 'token', col, index: index - pieces.length, delim, case: kind });
        }
      });
    }
    if (length === 1) {
      const runs = runsOf(source);
      runs.forEach((run, index) => {
        for (const kind of casesMatching([...run][0], piece)) {
          out.push({ kind: 'initial', col, index, case: kind });
          out.push({ kind: 'initial', col, index: index - runs.length, case: kind });
        }
      });
    }
    const chars = [...source];
    const lower = chars.map((char) => char.toLowerCase());
    const wanted = [...piece.toLowerCase()];
    if (wanted.length !== length) return;
    for (let at = 0; at + length <= chars.length; at++) {
      if (!wanted.every((char, k) => lower[at + k] === char)) continue;
      const slice = chars.slice(at, at + length).join('');
      for (const kind of casesMatching(slice, piece)) {
        out.push({ kind: 'substring', col, start: at, end: at + length, case: kind });
        const end = at + length === chars.length ? 0 : at + length - chars.length;
        out.push({ kind: 'substring', col, start: at - chars.length, end, case: kind });
      }
    }
  });
  return out;
}

interface State {
  pos: number;
  cost: number;
  matched: number[];
  /** The state this one extends by its segment; the program is read back along these links. */
  parent: State | null;
  segment: Segment | null;
}

/** A candidate of a piece with what it gives on every other example; equal outputs keep the cheapest. */
interface Option {
  segment: Segment;
  cost: number;
  outputs: string[];
}

/** A binary heap of states: cheapest first, on equal cost the one further along. */
class StateHeap {
  private items: State[] = [];
  get size() {
    return this.items.length;
  }
  private before(a: State, b: State) {
    return a.cost < b.cost - 1e-9 || (Math.abs(a.cost - b.cost) <= 1e-9 && a.pos > b.pos);
  }
  push(state: State) {
    const items = this.items;
    items.push(state);
    let at = items.length - 1;
    while (at > 0) {
      const up = (at - 1) >> 1;
      if (!this.before(items[at], items[up])) break;
      [items[at], items[up]] = [items[up], items[at]];
      at = up;
    }
  }
  pop(): State | undefined {
    const items = this.items;
    const top = items[0];
    const last = items.pop();
    if (items.length && last) {
      items[0] = last;
      let at = 0;
      for (;;) {
        const l = 2 * at + 1;
        const r = l + 1;
        let best = at;
        if (l < items.length && this.before(items[l], items[best])) best = l;
        if (r < items.length && this.before(items[r], items[best])) best = r;
        if (best === at) break;
        [items[at], items[best]] = [items[best], items[at]];
        at = best;
      }
    }
    return top;
  }
}

function programOf(state: State): Program {
  const segments: Segment[] = [];
  for (let at: State | null = state; at?.segment; at = at.parent) segments.push(at.segment);
  const out: Segment[] = [];
  // Neighbouring literals merge into one.
  for (const segment of segments.reverse()) {
    const last = out[out.length - 1];
    if (segment.kind === 'literal' && last?.kind === 'literal') out[out.length - 1] = { kind: 'literal', text: last.text + segment.text };
    else out.push(segment);
  }
  return out;
}

/** The states a search expanded, for measuring its worst case. */
export interface SearchStats {
  expansions: number;
}

export function learnString(examples: readonly ExampleRow[], maxExpansions = MAX_EXPANSIONS, stats?: SearchStats): Program | null {
  if (examples.length === 0) return null;
  const [first, ...others] = examples;
  const target = [...first.target];
  const delims: (string | null)[] = [null];
  for (const source of first.sources) for (const char of source) if (!isWordChar(char) && !delims.includes(char)) delims.push(char);
  // The options of a piece do not depend on the state reaching it: computed once per piece.
  const pieceOptions = new Map<number, Option[]>();
  const optionsAt = (start: number, end: number) => {
    const key = start * (target.length + 1) + end;
    let found = pieceOptions.get(key);
    if (found) return found;
    const cheapest = new Map<string, Option>();
    for (const segment of candidates(target.slice(start, end).join(''), first, delims)) {
      const outputs: string[] = [];
      for (const other of others) {
        const text = evaluateSegment(segment, other.sources);
        if (text === null) break;
        outputs.push(text);
      }
      if (outputs.length < others.length) continue;
      const cost = segmentCost(segment);
      const signature = outputs.join('\u0000');
      const known = cheapest.get(signature);
      if (!known || cost < known.cost) cheapest.set(signature, { segment, cost, outputs });
    }
    pieceOptions.set(key, (found = [...cheapest.values()]));
    return found;
  };
  const heap = new StateHeap();
  // A state's key: its position and matched lengths as one number while that stays exact, else as text.
  const radices = others.map((other) => other.target.length + 1);
  const numeric = radices.reduce((product, radix) => product * radix, target.length + 1) <= Number.MAX_SAFE_INTEGER;
  const goals = others.map((other) => other.target);
  const count = others.length;
  const keyAfter = (pos: number, matched: number[], outputs: string[] | null): number | string => {
    if (!numeric) return `${pos}:${matched.map((at, index) => at + (outputs ? outputs[index].length : 0)).join(',')}`;
    let key = pos;
    for (let index = 0; index < count; index++) key = key * radices[index] + matched[index] + (outputs ? outputs[index].length : 0);
    return key;
  };
  // The cheapest cost that reached each state; an expanded state is marked with -Infinity.
  const best = new Map<number | string, number>();
  heap.push({ pos: 0, cost: 0, matched: others.map(() => 0), parent: null, segment: null });
  let expansions = 0;
  const done = (program: Program | null) => {
    if (stats) stats.expansions = expansions;
    return program;
  };
  while (heap.size && expansions < maxExpansions) {
    const state = heap.pop()!;
    const key = keyAfter(state.pos, state.matched, null);
    if (best.get(key) === -Infinity) continue;
    best.set(key, -Infinity);
    const matched = state.matched;
    if (state.pos === target.length && goals.every((goal, index) => matched[index] === goal.length)) return done(programOf(state));
    expansions++;
    for (let end = target.length; end > state.pos; end--) {
      const options = optionsAt(state.pos, end);
      for (let at = 0; at < options.length; at++) {
        const option = options[at];
        const outputs = option.outputs;
        let fits = true;
        for (let index = 0; index < count && fits; index++) fits = goals[index].startsWith(outputs[index], matched[index]);
        if (!fits) continue;
        const cost = state.cost + option.cost;
        const next = keyAfter(end, matched, outputs);
        if ((best.get(next) ?? Infinity) <= cost) continue;
        best.set(next, cost);
        heap.push({ pos: end, cost, matched: matched.map((length, index) => length + outputs[index].length), parent: state, segment: option.segment });
      }
    }
  }
  return done(null);
}

/** The core's texts of numbers shown with one format code, in their order: one request for a whole list. */
export type FormatValues = (values: number[], code: string) => Promise<string[]>;

/** The texts of values with a code; all missing when the request fails. */
async function formatted(format: FormatValues, values: number[], code: string): Promise<(string | null)[]> {
  if (values.length === 0) return [];
  return format(values, code).catch(() => values.map(() => null));
}

/** The number path: the first format code that shows some column's number as every example's target. */
export async function learnFormat(examples: readonly ExampleRow[], format: FormatValues): Promise<Program | null> {
  if (examples.length === 0) return null;
  const columns = examples[0].numbers.map((_, col) => col).filter((col) => examples.every((example) => typeof example.numbers[col] === 'number'));
  for (const col of columns) {
    for (const code of FORMAT_CODES) {
      const shown = await formatted(format, examples.map((example) => example.numbers[col]!), code);
      if (shown.every((text, index) => text === examples[index].target)) return [{ kind: 'format', col, code }];
    }
  }
  return null;
}

export async function learn(examples: readonly ExampleRow[], format: FormatValues): Promise<Program | null> {
  return learnString(examples) ?? (await learnFormat(examples, format));
}

export interface FlashCell {
  row: number;
  input: string;
}

export interface Suggestion {
  program: Program;
  cells: FlashCell[];
}

/** Learns from the rows with a target and applies the program to the rows without one. */
export async function suggest(rows: readonly ExampleRow[], firstRow: number, format: FormatValues): Promise<Suggestion | null> {
  const lesson = await learnRows(rows, firstRow, format);
  if (!lesson) return null;
  return { program: lesson.program, cells: await applyProgram(lesson.program, openRows(rows, lesson.header), format) };
}

/** What rows teach: the program, and the row taken for a header (null for none). */
export interface Lesson {
  program: Program;
  header: number | null;
}

/** Learns from the rows with a target; when they teach nothing, the region's first row is taken for a header and left out. */
export async function learnRows(rows: readonly ExampleRow[], firstRow: number, format: FormatValues): Promise<Lesson | null> {
  const examples = rows.filter((row) => row.target !== '');
  if (examples.length === 0) return null;
  let header: number | null = null;
  let program = await learn(examples, format);
  if (!program && examples.length > 1 && examples[0].row === firstRow) {
    header = firstRow;
    program = await learn(examples.slice(1), format);
  }
  return program ? { program, header } : null;
}

/** The rows a program fills: no target yet, not the header, and some source to build from. */
export const openRows = (rows: readonly ExampleRow[], header: number | null): ExampleRow[] =>
  rows.filter((row) => row.target === '' && row.row !== header && row.sources.some((source) => source !== ''));

/** The program's non-empty outputs on rows. */
export async function applyProgram(program: Program, rows: readonly ExampleRow[], format: FormatValues): Promise<FlashCell[]> {
  const cells: FlashCell[] = [];
  const [only] = program;
  if (only?.kind === 'format') {
    const numbered = rows.filter((row) => typeof row.numbers[only.col] === 'number');
    const shown = await formatted(format, numbered.map((row) => row.numbers[only.col]!), only.code);
    numbered.forEach((row, index) => {
      if (shown[index]) cells.push({ row: row.row, input: shown[index]! });
    });
    return cells;
  }
  for (const row of rows) {
    const output = evaluateProgram(program, row.sources);
    if (output) cells.push({ row: row.row, input: output });
  }
  return cells;
}

/** A flash-filled value written so that it stays the text it shows. */
export function textInput(value: string): string {
  const keep = /^[=+\-@']/.test(value) || /^[\d\s.,/:%$€£-]+$/u.test(value) || /^(true|false)$/i.test(value);
  return keep ? `'${value}` : value;
}
