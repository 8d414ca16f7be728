import { describe, expect, it } from 'vitest';
import { type Catalog, initialLanguage, Localizer, type Params } from './catalog';

const english: Catalog = {
  'norva.status.revision': 'Revision {revision}',
  'norva.find.replaced.one': 'All done. We made {count} replacement.',
  'norva.find.replaced.other': 'All done. We made {count} replacements.',
  'norva.sort': 'Sort',
};
const czech: Catalog = {
  'norva.find.replaced.one': 'cs one {count}',
  'norva.find.replaced.few': 'cs few {count}',
  'norva.find.replaced.many': 'cs many {count}',
  'norva.find.replaced.other': 'cs other {count}',
};
const latvian: Catalog = {
  'norva.find.replaced.zero': 'lv zero',
  'norva.find.replaced.one': 'lv one {count}',
  'norva.find.replaced.other': 'lv other {count}',
};
// Spanish without its "many" form, as an older catalog might be.
const spanish: Catalog = { 'norva.find.replaced.one': 'es one {count}', 'norva.find.replaced.other': 'es other {count}' };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => ((resolve = yes), (reject = no)));
  return { promise, resolve, reject };
}

describe('lookup', () => {
  const localizer = new Localizer();
  localizer.registerSet({ en: english, cs: czech, lv: latvian, es: spanish });

  it.each<[string, string, Params | undefined, string]>([
    ['cs', 'norva.find.replaced', { count: 1 }, 'cs one 1'],
    ['cs', 'norva.find.replaced', { count: 3 }, 'cs few 3'],
    ['cs', 'norva.find.replaced', { count: 1.5 }, 'cs many 1.5'],
    ['cs', 'norva.find.replaced', { count: 7 }, 'cs other 7'],
    ['lv', 'norva.find.replaced', { count: 0 }, 'lv zero'],
    ['lv', 'norva.find.replaced', { count: 21 }, 'lv one 21'],
    ['es', 'norva.find.replaced', { count: 1000000 }, 'es other 1000000'],
    ['en', 'norva.find.replaced', { count: 1 }, 'All done. We made 1 replacement.'],
    ['en', 'norva.find.replaced', { count: '2' }, 'norva.find.replaced'],
    ['cs', 'norva.status.revision', { revision: 7 }, 'Revision 7'],
    ['cs', 'norva.status.revision', undefined, 'Revision {revision}'],
    ['en', 'norva.status.revision', { other: 1 }, 'Revision {revision}'],
    ['cs', 'norva.sort', undefined, 'Sort'],
    ['cs', 'norva.nothing.here', { count: 2 }, 'norva.nothing.here'],
    ['xx', 'norva.sort', undefined, 'Sort'],
  ])('%s %s %j gives %j', (language, key, params, text) => {
    expect(localizer.translate(language, key, params)).toBe(text);
  });

  it('knows a key by its text or its plural forms', () => {
    expect(localizer.has('cs', 'norva.find.replaced')).toBe(true);
    expect(localizer.has('cs', 'norva.sort')).toBe(false);
    expect(localizer.has('en', 'norva.sort')).toBe(true);
  });
});

describe('the initial language', () => {
  it.each<[string | null, string[], string]>([
    ['fi', ['de-AT'], 'fi'],
    ['xx', ['de-AT'], 'de'],
    [null, ['pt-BR'], 'pt'],
    [null, ['zh-CN', 'de-AT'], 'de'],
    [null, [' SV_se'], 'sv'],
    [null, ['zh-CN'], 'en'],
    [null, [], 'en'],
  ])('stored %j, browser %j: %s', (stored, preferred, id) => {
    expect(initialLanguage(stored, preferred)).toBe(id);
  });
});

describe('switching', () => {
  function setup(loaders: Record<string, () => Promise<Catalog>>, noCatalog: string[] = []) {
    const events: string[] = [];
    const localizer = new Localizer({
      noCatalog,
      warn: (message) => events.push(`warn ${message}`),
      info: (message) => events.push(`info ${message}`),
      applyDocumentLanguage: (id) => events.push(`lang ${id}`),
    });
    localizer.registerSet({ en: english }, loaders);
    localizer.registerSet({ en: { 'frame.ok': 'OK' } }, Object.fromEntries(Object.keys(loaders).map((id) => [id, async () => ({ 'frame.ok': `OK ${id}` })])));
    localizer.subscribe(() => events.push(`switched ${localizer.current}`));
    return { localizer, events };
  }

  it('loads both sets, then switches and sets the document language', async () => {
    const { localizer, events } = setup({ nl: async () => ({ 'norva.sort': 'Sorteren' }) });
    expect(localizer.ready).toBe(false);
    await localizer.setLanguage('nl');
    expect([localizer.ready, localizer.current, localizer.t('norva.sort'), localizer.t('frame.ok')]).toEqual([true, 'nl', 'Sorteren', 'OK nl']);
    expect(events).toEqual(['lang nl', 'switched nl']);
  });

  it('ends in the latest request when an earlier load finishes last', async () => {
    const dutch = deferred<Catalog>();
    const { localizer, events } = setup({ nl: () => dutch.promise, da: async () => ({ 'norva.sort': 'Sortér' }) });
    const first = localizer.setLanguage('nl');
    await localizer.setLanguage('da');
    dutch.resolve({ 'norva.sort': 'Sorteren' });
    await first;
    expect([localizer.current, localizer.t('norva.sort')]).toEqual(['da', 'Sortér']);
    expect(events).toEqual(['lang da', 'switched da']);
  });

  it('shares one load between concurrent requests', async () => {
    const loads: ReturnType<typeof deferred<Catalog>>[] = [];
    const { localizer } = setup({
      sv: () => {
        loads.push(deferred<Catalog>());
        return loads[loads.length - 1].promise;
      },
    });
    const both = Promise.all([localizer.setLanguage('sv'), localizer.setLanguage('sv')]);
    await Promise.resolve();
    // Only the first load is ever answered: both requests finish only when they share it.
    loads[0].resolve({ 'norva.sort': 'Sortera' });
    await both;
    expect(localizer.t('norva.sort')).toBe('Sortera');
  });

  it('shows English after a failed load and tries again on the next request', async () => {
    let fail = true;
    const { localizer, events } = setup({
      fi: async () => {
        if (fail) throw new Error('offline');
        return { 'norva.sort': 'Lajittele' };
      },
    });
    await localizer.setLanguage('fi');
    expect([localizer.current, localizer.t('norva.sort')]).toEqual(['en', 'Sort']);
    fail = false;
    await localizer.setLanguage('fi');
    expect([localizer.current, localizer.t('norva.sort')]).toEqual(['fi', 'Lajittele']);
    expect(events).toEqual([
      'warn velmora: could not load the Finnish catalogs – showing English',
      'lang en',
      'switched en',
      'lang fi',
      'switched fi',
    ]);
  });

  it('replaces a language without catalogs by English and says so once', async () => {
    const { localizer, events } = setup({ hu: async () => ({}) }, ['hu']);
    await localizer.setLanguage('hu');
    await localizer.setLanguage('et');
    await localizer.setLanguage('hu');
    expect(localizer.current).toBe('en');
    expect(events.filter((event) => event.startsWith('info'))).toEqual([
      'info velmora: no Hungarian (hu) translation yet – showing English',
      'info velmora: no Estonian (et) translation yet – showing English',
    ]);
  });

  it('loads a set registered late for the current language', async () => {
    const { localizer, events } = setup({ nl: async () => ({}) });
    await localizer.setLanguage('nl');
    const late = deferred<Catalog>();
    localizer.registerSet({ en: { 'late.key': 'Late' } }, { nl: () => late.promise });
    expect(localizer.t('late.key')).toBe('Late');
    late.resolve({ 'late.key': 'Laat' });
    await late.promise;
    await Promise.resolve();
    expect(localizer.t('late.key')).toBe('Laat');
    expect(events.slice(-1)).toEqual(['switched nl']);
  });
});
