// The note editor's text model: runs laid into an editable box as text nodes (never as markup),
// read back from it, and formatted over a character range.
import type { NoteRun, RunFont } from '../store/annotations';
import { normaliseRuns } from '../store/annotations';
import { resolveColor } from '../grid/colors';
import type { ThemeColors } from '../client/protocolRecords';

/** The CSS of a run's font; the note's own face and size when the run sets none. */
export function runStyle(font: RunFont | undefined, theme?: ThemeColors): Partial<CSSStyleDeclaration> {
  if (!font) return {};
  const style: Partial<CSSStyleDeclaration> = {};
  if (font.bold) style.fontWeight = '700';
  if (font.italic) style.fontStyle = 'italic';
  const lines = [font.underline ? 'underline' : '', font.strike ? 'line-through' : ''].filter(Boolean).join(' ');
  if (lines) style.textDecoration = lines;
  if (font.size) style.fontSize = `${font.size / 100}pt`;
  if (font.color) {
    const color = resolveColor(font.color, null, theme);
    if (color) style.color = color;
  }
  return style;
}

/**
 * Lays the runs into the box: one span per run holding text nodes, a line break as a BR. A text
 * that ends in a line break gets one more BR, marked, so that the caret can stand on the last line.
 */
export function renderRuns(root: HTMLElement, runs: readonly NoteRun[], theme?: ThemeColors): void {
  const doc = root.ownerDocument;
  root.replaceChildren();
  let last: HTMLElement | null = null;
  for (const run of runs) {
    const span = doc.createElement('span');
    if (run.font) span.dataset.font = JSON.stringify(run.font);
    Object.assign(span.style, runStyle(run.font, theme));
    run.text.split('\n').forEach((part, index) => {
      if (index > 0) span.appendChild(doc.createElement('br'));
      if (part) span.appendChild(doc.createTextNode(part));
    });
    root.appendChild(span);
    last = span;
  }
  if (runs.length && runs[runs.length - 1].text.endsWith('\n')) {
    const end = doc.createElement('br');
    end.dataset.end = '';
    (last ?? root).appendChild(end);
  }
}

function fontOf(node: Node, root: HTMLElement): RunFont | undefined {
  for (let at: Node | null = node.parentNode; at && at !== root; at = at.parentNode) {
    const data = (at as HTMLElement).dataset?.font;
    if (data) {
      try {
        return JSON.parse(data) as RunFont;
      } catch {
        return undefined;
      }
    }
  }
  return undefined;
}

const BLOCKS = new Set(['DIV', 'P']);
const isEndMark = (node: Node) => node.nodeName === 'BR' && (node as HTMLElement).dataset.end !== undefined;
/** The characters a node stands for: its text, or one for a line break. */
const charsOf = (node: Node) => (node.nodeType === 3 ? (node.nodeValue ?? '').length : node.nodeName === 'BR' && !isEndMark(node) ? 1 : 0);

/** The runs the box holds; line breaks the browser wrote as elements become "\n". */
export function readRuns(root: HTMLElement): NoteRun[] {
  const runs: NoteRun[] = [];
  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === 3) runs.push({ text: child.nodeValue ?? '', font: fontOf(child, root) });
      else if (child.nodeName === 'BR') {
        if (!isEndMark(child)) runs.push({ text: '\n', font: fontOf(child, root) });
      } else if (child.nodeType === 1) {
        if (BLOCKS.has(child.nodeName) && runs.length) runs.push({ text: '\n' });
        walk(child);
      }
    }
  };
  walk(root);
  return normaliseRuns(runs);
}

/** The leaves of the box in order: its text nodes and line breaks. */
function leavesOf(root: HTMLElement): Node[] {
  const leaves: Node[] = [];
  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === 3 || child.nodeName === 'BR') leaves.push(child);
      else walk(child);
    }
  };
  walk(root);
  return leaves;
}

/** The character offset of a DOM point (node, offset) inside the box. */
function offsetOf(root: HTMLElement, node: Node, offset: number): number {
  let total = 0;
  for (const leaf of leavesOf(root)) {
    if (leaf === node) return total + Math.min(offset, charsOf(leaf));
    // A point between children: everything before the child at the offset counts.
    if (node.nodeType !== 3 && node.contains(leaf)) {
      const child = node.childNodes[offset];
      if (child && (child === leaf || child.contains(leaf))) return total;
    }
    total += charsOf(leaf);
  }
  return total;
}

/** The selected character range in the box, or null when the selection lies elsewhere. */
export function selectedRange(root: HTMLElement): { start: number; end: number } | null {
  const selection = root.ownerDocument.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (!root.contains(range.startContainer) || !root.contains(range.endContainer)) return null;
  const a = offsetOf(root, range.startContainer, range.startOffset);
  const b = offsetOf(root, range.endContainer, range.endOffset);
  return { start: Math.min(a, b), end: Math.max(a, b) };
}

/** The DOM point of a character offset: inside a text node, or just after a line break. */
function pointAt(root: HTMLElement, target: number): [Node, number] {
  let total = 0;
  for (const leaf of leavesOf(root)) {
    const chars = charsOf(leaf);
    if (leaf.nodeType === 3 && target <= total + chars) return [leaf, target - total];
    total += chars;
    if (leaf.nodeName === 'BR' && chars && target === total) {
      const parent = leaf.parentNode!;
      return [parent, Array.prototype.indexOf.call(parent.childNodes, leaf) + 1];
    }
  }
  return [root, root.childNodes.length];
}

/** Puts the selection on a character range of the box. */
export function selectRange(root: HTMLElement, start: number, end: number): void {
  const range = root.ownerDocument.createRange();
  range.setStart(...pointAt(root, start));
  range.setEnd(...pointAt(root, end));
  const selection = root.ownerDocument.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
}

/** Inserts plain text at the selection, replacing what is selected, and puts the caret after it. */
export function insertPlainText(root: HTMLElement, pasted: string, theme?: ThemeColors): void {
  const text = pasted.replace(/\r\n?/g, '\n');
  const runs = readRuns(root);
  const range = selectedRange(root) ?? { start: textLength(runs), end: textLength(runs) };
  const before = sliceRuns(runs, 0, range.start);
  const after = sliceRuns(runs, range.end, Infinity);
  const font = fontAt(runs, range.start);
  renderRuns(root, normaliseRuns([...before, { text, font }, ...after]), theme);
  selectRange(root, range.start + text.length, range.start + text.length);
}

export const textLength = (runs: readonly NoteRun[]) => runs.reduce((sum, run) => sum + run.text.length, 0);

/** The font of the character before an offset (the first one's at the start). */
function fontAt(runs: readonly NoteRun[], offset: number): RunFont | undefined {
  let total = 0;
  for (const run of runs) {
    total += run.text.length;
    if (offset <= total && offset > 0) return run.font;
  }
  return runs[0]?.font;
}

function sliceRuns(runs: readonly NoteRun[], start: number, end: number): NoteRun[] {
  const out: NoteRun[] = [];
  let at = 0;
  for (const run of runs) {
    const from = Math.max(start, at);
    const to = Math.min(end, at + run.text.length);
    if (to > from) out.push({ text: run.text.slice(from - at, to - at), font: run.font });
    at += run.text.length;
  }
  return out;
}

export type FontPatch = Partial<Record<keyof RunFont, unknown>>;

/** The runs with a font change over a range (the whole text when the range is empty). */
export function formatRuns(runs: readonly NoteRun[], start: number, end: number, patch: FontPatch): NoteRun[] {
  if (start === end) [start, end] = [0, textLength(runs)];
  const middle = sliceRuns(runs, start, end).map((run) => ({ text: run.text, font: { ...run.font, ...patch } as RunFont }));
  return normaliseRuns([...sliceRuns(runs, 0, start), ...middle, ...sliceRuns(runs, end, Infinity)]);
}

/** Whether every run of a range (the whole text when empty) has a flag set. */
export function rangeHas(runs: readonly NoteRun[], start: number, end: number, flag: 'bold' | 'italic'): boolean {
  if (start === end) [start, end] = [0, textLength(runs)];
  const part = sliceRuns(runs, start, end);
  return part.length > 0 && part.every((run) => !!run.font?.[flag]);
}
