// Catalog lookup as views do it: 1,000,000 lookups in a lazily loaded language over its real
// catalogs, a mix of plain keys, keys with parameters and counted keys (target: ≤ 300 ms, 0.3 µs each).
import { bench, describe } from 'vitest';
import { Localizer, type Params } from '../src/i18n/catalog';
import enApp from '../src/i18n/app/en';
import fiApp from '../src/i18n/app/fi';
import enCommon from '../src/i18n/common/en';
import fiCommon from '../src/i18n/common/fi';

const localizer = new Localizer();
localizer.registerSet({ en: enCommon, fi: fiCommon });
localizer.registerSet({ en: enApp, fi: fiApp });
await localizer.setLanguage('fi');
const t = localizer.t;

const lookups: [string, Params | undefined][] = [
  ['norva.addSheet', undefined],
  ['norva.cf.desc.between', { value1: 1, value2: 9 }],
  ['norva.find.replaced', { count: 3 }],
  ['status.saved', undefined],
  ['norva.status.revision', { revision: 42 }],
  ['norva.pivot.staleStatus', { count: 1 }],
  ['norva.sortAsc', undefined],
  ['norva.nothing.here', undefined],
];

describe('catalog lookup', () => {
  bench('1,000,000 lookups in Finnish', () => {
    for (let i = 0; i < 1_000_000; i++) {
      const [key, params] = lookups[i & 7];
      t(key, params);
    }
  }, { iterations: 5, warmupIterations: 1 });
});
