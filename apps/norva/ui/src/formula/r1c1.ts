import { columnLetters } from '../grid/geometry';
import { LAST_COL, LAST_ROW } from '../store/types';
import { references, type Atom } from './tokenizer';

const IDENT_CHAR = /[\p{L}\p{Nd}_.\\?]/u;
const PART_FOLLOWER = /[\p{L}\p{Nd}_.\\?([]/u;

function part(letter: 'R' | 'C', abs: boolean, value: number, base: number): string {
  if (abs) return `${letter}${value + 1}`;
  const offset = value - base;
  return offset === 0 ? letter : `${letter}[${offset}]`;
}

function atomR1C1(atom: Atom, row: number, col: number): string {
  if (atom.type === 'cell') return `${part('R', atom.rowAbs, atom.row, row)}${part('C', atom.colAbs, atom.col, col)}`;
  if (atom.type === 'row') return part('R', atom.abs, Number(atom.digits) - 1, row);
  let index = 0;
  for (const ch of atom.letters.toUpperCase()) index = index * 26 + ch.charCodeAt(0) - 64;
  return part('C', atom.abs, index - 1, col);
}

/** A stored A1 formula as the R1C1 text shown for the cell at (row, col); other texts unchanged. */
export function toR1C1(input: string, row: number, col: number): string {
  if (!input.startsWith('=')) return input;
  let out = '';
  let at = 0;
  for (const ref of references(input)) {
    if (!ref.a) continue;
    const a = atomR1C1(ref.a, row, col);
    const b = ref.b ? atomR1C1(ref.b, row, col) : null;
    out += input.slice(at, ref.start) + ref.prefix + (b !== null && b !== a ? `${a}:${b}` : a) + (ref.spill ? '#' : '');
    at = ref.end;
  }
  return out + input.slice(at);
}

export class R1C1Error extends Error {
  constructor() {
    super('reference leaves the sheet');
  }
}

interface Part {
  abs: boolean;
  value: number;
  end: number;
}

function readPart(text: string, i: number, letter: 'R' | 'C'): Part | null {
  if (text[i]?.toUpperCase() !== letter) return null;
  const bracket = /^\[([+-]?[0-9]+)\]/.exec(text.slice(i + 1));
  if (bracket) return { abs: false, value: Number(bracket[1]), end: i + 1 + bracket[0].length };
  const digits = /^[0-9]+/.exec(text.slice(i + 1));
  if (digits) return { abs: true, value: Number(digits[0]), end: i + 1 + digits[0].length };
  return { abs: false, value: 0, end: i + 1 };
}

function resolved(p: Part, base: number, last: number): number {
  const index = p.abs ? p.value - 1 : base + p.value;
  if (index < 0 || index > last) throw new R1C1Error();
  return index;
}

/** One R/C reference part group at i: a cell, a row or a column, with where it ends. */
function readR1C1(text: string, i: number): { row?: Part; col?: Part; end: number } | null {
  const row = readPart(text, i, 'R');
  const col = readPart(text, row ? row.end : i, 'C');
  if (!row && !col) return null;
  const end = (col ?? row)!.end;
  if (end < text.length && PART_FOLLOWER.test(text[end])) return null;
  return { row: row ?? undefined, col: col ?? undefined, end };
}

/** R1C1 text typed into the cell at (row, col) as the A1 text the core stores; throws R1C1Error for a reference off the sheet. */
export function fromR1C1(text: string, row: number, col: number): string {
  if (!text.startsWith('=')) return text;
  let out = '';
  let i = 0;
  const lineText = (found: { row?: Part; col?: Part }) =>
    found.row
      ? `${found.row.abs ? '$' : ''}${resolved(found.row, row, LAST_ROW) + 1}`
      : `${found.col!.abs ? '$' : ''}${columnLetters(resolved(found.col!, col, LAST_COL))}`;
  while (i < text.length) {
    const ch = text[i];
    if (ch === '"' || ch === "'") {
      let j = i + 1;
      while (j < text.length && !(text[j] === ch && text[j + 1] !== ch)) j += text[j] === ch ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    if (ch === '[') {
      let depth = 0;
      let j = i;
      for (; j < text.length; j++) {
        if (text[j] === '[') depth++;
        else if (text[j] === ']' && --depth === 0) break;
      }
      out += text.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    const boundary = i === 0 || !IDENT_CHAR.test(text[i - 1]);
    const found = boundary ? readR1C1(text, i) : null;
    if (found && found.row && found.col) {
      const r = resolved(found.row, row, LAST_ROW);
      const c = resolved(found.col, col, LAST_COL);
      out += `${found.col.abs ? '$' : ''}${columnLetters(c)}${found.row.abs ? '$' : ''}${r + 1}`;
      i = found.end;
      continue;
    }
    if (found) {
      const first = lineText(found);
      const second = text[found.end] === ':' ? readR1C1(text, found.end + 1) : null;
      if (second && !second.row === !found.row && !second.col === !found.col) {
        out += `${first}:${lineText(second)}`;
        i = second.end;
      } else {
        out += `${first}:${first}`;
        i = found.end;
      }
      continue;
    }
    if (IDENT_CHAR.test(ch)) {
      let j = i;
      while (j < text.length && IDENT_CHAR.test(text[j])) j++;
      out += text.slice(i, j);
      i = j;
      continue;
    }
    out += ch;
    i++;
  }
  return out;
}
