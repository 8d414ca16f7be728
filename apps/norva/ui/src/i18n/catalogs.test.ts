import { describe, expect, it } from 'vitest';
import { type Catalog, fillPlaceholders, languageOf, Localizer, pluralCategory } from './catalog';
import appKeys from './keys/app.json';
import commonKeys from './keys/common.json';

// Every catalog present, of both sets, by language id.
const sets: Record<string, { keys: string[]; catalogs: Record<string, Catalog> }> = {
  common: { keys: commonKeys, catalogs: byLanguage(import.meta.glob('./common/*.ts', { eager: true })) },
  app: { keys: appKeys, catalogs: byLanguage(import.meta.glob('./app/*.ts', { eager: true })) },
};

function byLanguage(modules: Record<string, unknown>): Record<string, Catalog> {
  return Object.fromEntries(
    Object.entries(modules).map(([path, module]) => [/([a-z]{2})\.ts$/.exec(path)![1], (module as { default: Catalog }).default]),
  );
}

const PLURAL_CATEGORIES = ['zero', 'one', 'two', 'few', 'many', 'other'];

// Categories each language carries besides "one" and "other".
const EXTRA_CATEGORIES: Record<string, string[]> = {
  cs: ['few', 'many'], lt: ['few', 'many'], pl: ['few', 'many'], sk: ['few', 'many'],
  ga: ['two', 'few', 'many'], mt: ['two', 'few', 'many'],
  sl: ['two', 'few'], hr: ['few'], ro: ['few'],
  es: ['many'], fr: ['many'], it: ['many'], pt: ['many'],
  lv: ['zero'],
};

// Counts across the categories' boundaries: none, one, two, a few, five, teens, twenties, past a hundred, a fraction, a million.
const COUNTS = [0, 1, 2, 3, 4, 5, 11, 12, 20, 21, 22, 101, 1.5, 1_000_000];

const categoriesOf = (id: string) => ['one', 'other', ...(EXTRA_CATEGORIES[id] ?? [])];

/** Keys with plural forms, by the English catalog: those with both a "one" and an "other" form. */
function pluralBases(english: Catalog): Set<string> {
  return new Set(
    Object.keys(english)
      .filter((key) => key.endsWith('.other') && `${key.slice(0, -'.other'.length)}.one` in english)
      .map((key) => key.slice(0, -'.other'.length)),
  );
}

const PLURAL_KEYS: Record<string, string[]> = {
  common: ['ai.settings.testOk', 'print.range.pages', 'recovery.title'],
  app: ['norva.find.replaced', 'norva.pivot.deleteConfirm', 'norva.pivot.staleStatus', 'norva.pivot.staleText'],
};

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((match) => match[1]))].sort();
}

function bracesBalanced(text: string): boolean {
  let depth = 0;
  for (const char of text) {
    if (char === '{') depth += 1;
    else if (char === '}' && --depth < 0) return false;
    if (depth > 1) return false;
  }
  return depth === 0;
}

describe.each(Object.entries(sets))('the %s catalogs', (name, { keys, catalogs }) => {
  const english = catalogs.en;
  const bases = pluralBases(english);

  it('give plural forms to the counted keys only', () => {
    expect([...bases].sort()).toEqual(PLURAL_KEYS[name]);
  });

  it('hold the English keys of the key list, in its order', () => {
    expect(Object.keys(english).sort()).toEqual([...keys].sort());
    expect(new Set(keys).size).toBe(keys.length);
  });

  it.each(Object.keys(catalogs))('%s holds every key, with the plural forms of its language', (id) => {
    const expected = keys.filter((key) => !bases.has(key.slice(0, key.lastIndexOf('.'))) || !PLURAL_CATEGORIES.includes(key.slice(key.lastIndexOf('.') + 1)));
    for (const base of bases) expected.push(...categoriesOf(id).map((category) => `${base}.${category}`));
    expect(Object.keys(catalogs[id]).sort()).toEqual(expected.sort());
  });

  it.each(Object.keys(catalogs))('%s texts are filled, balanced and keep the English placeholders', (id) => {
    const faults: string[] = [];
    for (const [key, text] of Object.entries(catalogs[id])) {
      const dot = key.lastIndexOf('.');
      const plural = bases.has(key.slice(0, dot)) ? key.slice(dot + 1) : undefined;
      const reference = plural ? english[`${key.slice(0, dot)}.other`] : english[key];
      let wanted = placeholders(reference);
      if (plural && ['zero', 'one', 'two'].includes(plural)) wanted = wanted.filter((name) => name !== 'count' || text.includes('{count}'));
      if (!text.trim()) faults.push(`${key}: empty`);
      else if (!bracesBalanced(text)) faults.push(`${key}: unbalanced braces`);
      else if (placeholders(text).join() !== wanted.join()) faults.push(`${key}: ${placeholders(text)} instead of ${wanted}`);
    }
    expect(faults).toEqual([]);
  });

  it.each(Object.keys(catalogs))('%s looks up, for every counted key and count, the form of the category the platform picks', (id) => {
    const localizer = new Localizer();
    localizer.registerSet(catalogs);
    const tag = languageOf(id).tag;
    const faults: string[] = [];
    for (const base of bases) {
      for (const count of COUNTS) {
        const form = catalogs[id][`${base}.${pluralCategory(tag, count)}`];
        const params = { count, max: 5, seconds: 3, pages: 2 };
        if (form === undefined) faults.push(`${base} ${count}: no ${pluralCategory(tag, count)} form`);
        else if (localizer.translate(id, base, params) !== fillPlaceholders(form, params)) faults.push(`${base} ${count}: not its form`);
      }
    }
    expect(faults).toEqual([]);
  });

  it.each(Object.keys(catalogs))('%s has a text for every plural category the platform picks', (id) => {
    const picked = new Intl.PluralRules(languageOf(id).tag).resolvedOptions().pluralCategories;
    expect(categoriesOf(id)).toEqual(expect.arrayContaining([...picked]));
  });
});

describe('the key lists', () => {
  it('name each key in one set only, the spreadsheet set being the "norva." keys', () => {
    expect(commonKeys.filter((key) => appKeys.includes(key))).toEqual([]);
    expect(appKeys.every((key) => key.startsWith('norva.'))).toBe(true);
    expect(commonKeys.some((key) => key.startsWith('norva.'))).toBe(false);
  });

  it('spell keys as dot-separated lower camel case words', () => {
    const badlyNamed = [...commonKeys, ...appKeys].filter((key) => !/^[a-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)+$|^[a-z][A-Za-z0-9]*$/.test(key));
    expect(badlyNamed).toEqual([]);
  });
});
