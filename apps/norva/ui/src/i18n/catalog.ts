// Languages, catalog lookup and language switching; i18n.ts binds one instance to the page.

export type Catalog = Readonly<Record<string, string>>;
export type Params = Readonly<Record<string, string | number>>;
export type Translate = (key: string, params?: Params) => string;
export type CatalogLoader = () => Promise<Catalog>;

export interface Language {
  id: string;
  label: string;
  english: string;
  tag: string;
}

export const languages: readonly Language[] = [
  { id: 'bg', label: 'Български', english: 'Bulgarian', tag: 'bg-BG' },
  { id: 'cs', label: 'Čeština', english: 'Czech', tag: 'cs-CZ' },
  { id: 'da', label: 'Dansk', english: 'Danish', tag: 'da-DK' },
  { id: 'de', label: 'Deutsch', english: 'German', tag: 'de-DE' },
  { id: 'el', label: 'Ελληνικά', english: 'Greek', tag: 'el-GR' },
  { id: 'en', label: 'English', english: 'English', tag: 'en-US' },
  { id: 'es', label: 'Español', english: 'Spanish', tag: 'es-ES' },
  { id: 'et', label: 'Eesti', english: 'Estonian', tag: 'et-EE' },
  { id: 'fi', label: 'Suomi', english: 'Finnish', tag: 'fi-FI' },
  { id: 'fr', label: 'Français', english: 'French', tag: 'fr-FR' },
  { id: 'ga', label: 'Gaeilge', english: 'Irish', tag: 'ga-IE' },
  { id: 'hr', label: 'Hrvatski', english: 'Croatian', tag: 'hr-HR' },
  { id: 'hu', label: 'Magyar', english: 'Hungarian', tag: 'hu-HU' },
  { id: 'it', label: 'Italiano', english: 'Italian', tag: 'it-IT' },
  { id: 'lt', label: 'Lietuvių', english: 'Lithuanian', tag: 'lt-LT' },
  { id: 'lv', label: 'Latviešu', english: 'Latvian', tag: 'lv-LV' },
  { id: 'mt', label: 'Malti', english: 'Maltese', tag: 'mt-MT' },
  { id: 'nl', label: 'Nederlands', english: 'Dutch', tag: 'nl-NL' },
  { id: 'pl', label: 'Polski', english: 'Polish', tag: 'pl-PL' },
  { id: 'pt', label: 'Português', english: 'Portuguese', tag: 'pt-PT' },
  { id: 'ro', label: 'Română', english: 'Romanian', tag: 'ro-RO' },
  { id: 'sk', label: 'Slovenčina', english: 'Slovak', tag: 'sk-SK' },
  { id: 'sl', label: 'Slovenščina', english: 'Slovenian', tag: 'sl-SI' },
  { id: 'sv', label: 'Svenska', english: 'Swedish', tag: 'sv-SE' },
];

export const FALLBACK_LANGUAGE = 'en';
export const LOCALE_SETTING_KEY = 'velmora.locale';

const languageById = new Map(languages.map((language) => [language.id, language]));

export function isLanguageId(id: unknown): id is string {
  return typeof id === 'string' && languageById.has(id);
}

export function languageOf(id: string): Language {
  return languageById.get(id) ?? languageById.get(FALLBACK_LANGUAGE)!;
}

const PLURAL_CATEGORIES = new Set(['zero', 'one', 'two', 'few', 'many', 'other']);
// Counts repeat (1 file, 3 replacements): each tag remembers the categories of this many counts.
const PLURAL_MEMO_LIMIT = 1024;
const pluralRules = new Map<string, { rules: Intl.PluralRules; memo: Map<number, string> }>();

export function pluralCategory(tag: string, count: number): string {
  let entry = pluralRules.get(tag);
  if (!entry) {
    entry = { rules: new Intl.PluralRules(tag), memo: new Map() };
    pluralRules.set(tag, entry);
  }
  let category = entry.memo.get(count);
  if (category === undefined) {
    category = entry.rules.select(count);
    if (entry.memo.size < PLURAL_MEMO_LIMIT) entry.memo.set(count, category);
  }
  return category;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/;
// Texts split once at their placeholders: literal parts at even places, names at odd ones.
const TEMPLATE_MEMO_LIMIT = 8192;
const templates = new Map<string, string[]>();

/** Fills "{name}" placeholders whose name is a parameter; other braces stay. */
export function fillPlaceholders(text: string, params?: Params): string {
  if (!params || !text.includes('{')) return text;
  let parts = templates.get(text);
  if (!parts) {
    parts = text.split(new RegExp(PLACEHOLDER, 'g'));
    if (templates.size < TEMPLATE_MEMO_LIMIT) templates.set(text, parts);
  }
  let filled = parts[0];
  for (let i = 1; i < parts.length; i += 2) {
    const name = parts[i];
    filled += (Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : `{${name}}`) + parts[i + 1];
  }
  return filled;
}

/** A language's catalogs merged for lookup: plain texts, and the forms of counted keys by category. */
interface Lookup {
  texts: Map<string, string>;
  plurals: Map<string, Map<string, string>>;
}

function lookupOf(catalog: Catalog): Lookup {
  const lookup: Lookup = { texts: new Map(Object.entries(catalog)), plurals: new Map() };
  for (const [key, text] of lookup.texts) {
    const dot = key.lastIndexOf('.');
    if (dot < 0 || !PLURAL_CATEGORIES.has(key.slice(dot + 1))) continue;
    const base = key.slice(0, dot);
    let forms = lookup.plurals.get(base);
    if (!forms) lookup.plurals.set(base, (forms = new Map()));
    forms.set(key.slice(dot + 1), text);
  }
  return lookup;
}

function lookupIn(lookup: Lookup, tag: string, key: string, params?: Params): string | undefined {
  const count = params?.count;
  if (typeof count === 'number') {
    const forms = lookup.plurals.get(key);
    const plural = forms && (forms.get(pluralCategory(tag, count)) ?? forms.get('other'));
    if (plural !== undefined) return plural;
  }
  return lookup.texts.get(key);
}

function primarySubtag(tag: string): string {
  return tag.split(/[-_]/)[0].trim().toLowerCase();
}

/** The stored id when valid, else the first preferred browser language we have, else English. */
export function initialLanguage(stored: string | null, preferred: readonly string[]): string {
  if (isLanguageId(stored)) return stored;
  for (const tag of preferred) {
    const id = primarySubtag(tag);
    if (isLanguageId(id)) return id;
  }
  return FALLBACK_LANGUAGE;
}

interface CatalogSet {
  catalogs: Map<string, Catalog>;
  loaders: Map<string, CatalogLoader>;
  loading: Map<string, Promise<void>>;
}

export interface LocalizerHooks {
  /** Language ids to treat as untranslated. */
  noCatalog?: readonly string[];
  warn?: (message: string) => void;
  info?: (message: string) => void;
  /** Called on every switch with the new language id. */
  applyDocumentLanguage?: (id: string) => void;
}

export class Localizer {
  private readonly sets: CatalogSet[] = [];
  private readonly merged = new Map<string, Lookup>();
  private readonly listeners = new Set<() => void>();
  private readonly reportedUnavailable = new Set<string>();
  private latest = FALLBACK_LANGUAGE;
  private language = FALLBACK_LANGUAGE;
  private isReady = false;
  private bound: Translate;

  constructor(private readonly hooks: LocalizerHooks = {}) {
    this.bound = this.bind(FALLBACK_LANGUAGE);
  }

  get current(): string {
    return this.language;
  }

  get ready(): boolean {
    return this.isReady;
  }

  /** The translator of the current language; a new function after every switch. */
  get t(): Translate {
    return this.bound;
  }

  registerSet(eager: Readonly<Record<string, Catalog>>, lazy: Readonly<Record<string, CatalogLoader>> = {}): void {
    const set: CatalogSet = {
      catalogs: new Map(Object.entries(eager)),
      loaders: new Map(Object.entries(lazy)),
      loading: new Map(),
    };
    this.sets.push(set);
    this.merged.clear();
    if (!this.isReady || set.catalogs.has(this.language) || !set.loaders.has(this.language)) return;
    const language = this.language;
    this.loadInto(set, language).then(
      () => {
        if (this.language === language) this.switchTo(language);
      },
      () => this.hooks.warn?.(`velmora: could not load the ${languageOf(language).english} catalogs – showing English`),
    );
  }

  translate(language: string, key: string, params?: Params): string {
    const text =
      lookupIn(this.catalogOf(language), languageOf(language).tag, key, params) ??
      lookupIn(this.catalogOf(FALLBACK_LANGUAGE), languageOf(FALLBACK_LANGUAGE).tag, key, params) ??
      key;
    return fillPlaceholders(text, params);
  }

  has(language: string, key: string): boolean {
    const { texts, plurals } = this.catalogOf(language);
    return texts.has(key) || plurals.get(key)?.has('other') === true;
  }

  isAvailable(id: string): boolean {
    if (id === FALLBACK_LANGUAGE) return true;
    if (!isLanguageId(id) || this.hooks.noCatalog?.includes(id)) return false;
    return this.sets.every((set) => set.catalogs.has(id) || set.loaders.has(id));
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Switches to the language, loading its catalogs first; a later request overtakes this one. */
  async setLanguage(requested: string): Promise<void> {
    let id = isLanguageId(requested) ? requested : FALLBACK_LANGUAGE;
    if (!this.isAvailable(id)) {
      if (!this.reportedUnavailable.has(id)) {
        this.reportedUnavailable.add(id);
        this.hooks.info?.(`velmora: no ${languageOf(id).english} (${id}) translation yet – showing English`);
      }
      id = FALLBACK_LANGUAGE;
    }
    this.latest = id;
    try {
      // A load that fails is forgotten, so each pass retries what is still missing.
      while (this.sets.some((set) => !set.catalogs.has(id) && set.loaders.has(id))) {
        await Promise.all(this.sets.map((set) => this.loadInto(set, id)));
      }
    } catch {
      this.hooks.warn?.(`velmora: could not load the ${languageOf(id).english} catalogs – showing English`);
      if (this.latest === id) this.switchTo(FALLBACK_LANGUAGE);
      return;
    }
    if (this.latest === id) this.switchTo(id);
  }

  private loadInto(set: CatalogSet, id: string): Promise<void> {
    const loader = set.loaders.get(id);
    if (set.catalogs.has(id) || !loader) return Promise.resolve();
    let loading = set.loading.get(id);
    if (!loading) {
      loading = loader().then(
        (catalog) => {
          set.loading.delete(id);
          set.catalogs.set(id, catalog);
          this.merged.delete(id);
        },
        (error: unknown) => {
          set.loading.delete(id);
          throw error;
        },
      );
      set.loading.set(id, loading);
    }
    return loading;
  }

  private catalogOf(language: string): Lookup {
    let lookup = this.merged.get(language);
    if (!lookup) {
      lookup = lookupOf(Object.assign({}, ...this.sets.map((set) => set.catalogs.get(language) ?? {})) as Catalog);
      this.merged.set(language, lookup);
    }
    return lookup;
  }

  private bind(language: string): Translate {
    return (key, params) => this.translate(language, key, params);
  }

  private switchTo(id: string): void {
    this.language = id;
    this.bound = this.bind(id);
    this.isReady = true;
    this.hooks.applyDocumentLanguage?.(id);
    for (const listener of [...this.listeners]) listener();
  }
}
