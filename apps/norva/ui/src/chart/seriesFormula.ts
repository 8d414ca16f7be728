// The series formula shown in the formula bar's place while a series is selected:
// =SERIES(name, categories, values, order).
import { clean, parseLiteralList, seriesDataText } from './edits';
import type { Chart, DataRef, Series, TextSource } from './record';

const nameText = (name: TextSource | undefined) => (!name ? '' : name.type === 'ref' ? name.formula : `"${name.text.replace(/"/g, '""')}"`);
const dataText = (data: DataRef | undefined) => seriesDataText(data).replace(/^=/, '');

export function seriesFormula(chart: Chart, index: number): string {
  const s = chart.series[index];
  if (!s) return '';
  return `=SERIES(${nameText(s.name)},${dataText(s.categories ?? chart.categories)},${dataText(s.values)},${index + 1})`;
}

/** The arguments split at commas outside quotes, parentheses and braces. */
function splitArguments(body: string): string[] | null {
  const out: string[] = [];
  let depth = 0;
  let quoted = false;
  let current = '';
  for (const ch of body) {
    if (ch === '"') quoted = !quoted;
    else if (!quoted && (ch === '(' || ch === '{')) depth++;
    else if (!quoted && (ch === ')' || ch === '}')) depth--;
    if (depth < 0) return null;
    if (ch === ',' && !quoted && depth === 0) {
      out.push(current);
      current = '';
    } else current += ch;
  }
  if (quoted || depth !== 0) return null;
  out.push(current);
  return out.map((a) => a.trim());
}

const argumentData = (text: string): DataRef | undefined => {
  if (text === '') return undefined;
  if (text.startsWith('{') && text.endsWith('}')) return { type: 'literal', values: parseLiteralList(text.slice(1, -1)) };
  return { type: 'ref', formula: text };
};

export interface ParsedSeries {
  name?: TextSource;
  categories?: DataRef;
  values: DataRef;
  order?: number;
}

export function parseSeriesFormula(text: string): ParsedSeries | null {
  const m = /^\s*=?\s*series\s*\((.*)\)\s*$/is.exec(text);
  if (!m) return null;
  const args = splitArguments(m[1]);
  if (!args || args.length < 3 || args.length > 5) return null;
  const values = argumentData(args[2]);
  if (!values) return null;
  const rawName = args[0];
  const name: TextSource | undefined = rawName === '' ? undefined : rawName.startsWith('"') && rawName.endsWith('"') && rawName.length >= 2 ? { type: 'literal', text: rawName.slice(1, -1).replace(/""/g, '"') } : { type: 'ref', formula: rawName };
  const order = args[3] !== undefined && args[3] !== '' ? Math.round(Number(args[3])) : undefined;
  return { name, categories: argumentData(args[1]), values, order: order !== undefined && order >= 1 ? order : undefined };
}

/** The chart with a series given by its formula text; null when the text is not a series formula. */
export function applySeriesFormula(chart: Chart, index: number, text: string): Chart | null {
  const parsed = parseSeriesFormula(text);
  const old = chart.series[index];
  if (!parsed || !old) return null;
  const shared = chart.categories;
  const sameAsShared = shared && parsed.categories && JSON.stringify(parsed.categories) === JSON.stringify(shared);
  const categories = !shared && !old.categories ? undefined : sameAsShared ? undefined : parsed.categories;
  const series: Series = clean({ ...old, name: parsed.name, values: parsed.values, categories });
  const rest = chart.series.filter((_, k) => k !== index);
  const at = parsed.order !== undefined ? Math.min(parsed.order - 1, rest.length) : index;
  rest.splice(at, 0, series);
  return { ...chart, series: rest };
}
