import catalogText from './functions.json?raw';

export const FUNCTION_CATEGORIES = ['math', 'statistical', 'lookup', 'text', 'datetime', 'logical', 'info', 'financial'] as const;
export type FunctionCategory = (typeof FUNCTION_CATEGORIES)[number];

export interface FunctionEntry {
  name: string;
  signature: string;
  description: string;
  category: FunctionCategory;
}

function readCatalog(text: string): FunctionEntry[] {
  const byCategory = JSON.parse(text) as Record<FunctionCategory, [string, string][]>;
  const entries: FunctionEntry[] = [];
  for (const category of FUNCTION_CATEGORIES) {
    for (const [signature, description] of byCategory[category]) {
      entries.push({ name: signature.slice(0, signature.indexOf('(')), signature, description, category });
    }
  }
  return entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

/** Every built-in function, sorted by name. */
export const FUNCTIONS: readonly FunctionEntry[] = readCatalog(catalogText);
const BY_NAME = new Map(FUNCTIONS.map((entry) => [entry.name, entry]));

export function functionsIn(category: FunctionCategory): FunctionEntry[] {
  return FUNCTIONS.filter((entry) => entry.category === category);
}

export function findFunction(name: string): FunctionEntry | undefined {
  return BY_NAME.get(name.toUpperCase());
}

export function functionsStartingWith(prefix: string): FunctionEntry[] {
  const upper = prefix.toUpperCase();
  return FUNCTIONS.filter((entry) => entry.name.startsWith(upper));
}

/** Name-prefix matches first, then entries whose name or description holds every word; catalog order in each. */
export function searchFunctions(query: string, category?: FunctionCategory | 'all'): FunctionEntry[] {
  const scope = !category || category === 'all' ? [...FUNCTIONS] : functionsIn(category);
  const text = query.trim().toLowerCase();
  if (!text) return scope;
  const words = text.split(/\s+/);
  const first = scope.filter((entry) => entry.name.toLowerCase().startsWith(text));
  const rest = scope.filter((entry) => {
    if (first.includes(entry)) return false;
    const name = entry.name.toLowerCase();
    const description = entry.description.toLowerCase();
    return words.every((word) => name.includes(word) || description.includes(word));
  });
  return [...first, ...rest];
}

/** The argument texts of a signature's first call form ("..." is an argument of its own). */
export function signatureArguments(signature: string): string[] {
  const form = signature.split(' / ')[0];
  const inner = form.slice(form.indexOf('(') + 1, form.lastIndexOf(')')).trim();
  return inner ? inner.split(/\s*,\s*/) : [];
}

/** The argument to highlight for the n-th argument of a call, or -1. */
export function activeArgument(args: string[], index: number): number {
  if (index < args.length && args[index] !== '...') return index;
  if (args.length > 0 && args[args.length - 1] === '...') return args.length - 1;
  return -1;
}

/** A completed function name over the partly typed one, with its "(" (kept when one follows). */
export function insertFunctionName(text: string, span: { start: number; end: number }, name: string): { text: string; caret: number } {
  const follows = text[span.end] === '(';
  const insertion = follows ? name : `${name}(`;
  const next = text.slice(0, span.start) + insertion + text.slice(span.end);
  return { text: next, caret: span.start + insertion.length + (follows ? 1 : 0) };
}
