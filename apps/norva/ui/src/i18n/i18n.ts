import { en } from './en';

export type Params = Record<string, string | number>;
export type Translate = (key: string, params?: Params) => string;

const pluralRules = new Map<string, Intl.PluralRules>();

function pluralCategory(tag: string, count: number): string {
  let rules = pluralRules.get(tag);
  if (!rules) {
    rules = new Intl.PluralRules(tag);
    pluralRules.set(tag, rules);
  }
  return rules.select(count);
}

function lookup(catalog: Record<string, string>, tag: string, key: string, params?: Params): string | undefined {
  const count = params?.count;
  if (typeof count === 'number') {
    const plural = catalog[`${key}.${pluralCategory(tag, count)}`] ?? catalog[`${key}.other`];
    if (plural !== undefined) return plural;
  }
  return catalog[key];
}

/** Fills "{name}" placeholders whose name is a parameter; other braces stay. */
export function fillPlaceholders(text: string, params?: Params): string {
  if (!params) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  );
}

/** Looks a key up in English; a missing key shows the key itself. */
export const translate: Translate = (key, params) => fillPlaceholders(lookup(en, 'en-US', key, params) ?? key, params);

export function hasKey(key: string): boolean {
  return key in en || `${key}.other` in en;
}
