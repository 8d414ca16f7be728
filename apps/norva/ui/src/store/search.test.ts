import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../../dev/fakeCore';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { AppStore } from './appStore';
import { upsertCell } from './blockCache';
import { goToSpecial } from './search';

const TYPES = { numbers: true, text: true, logicals: true, errors: true };

describe('Go To Special', () => {
  let core: FakeCore;
  let store: AppStore;

  beforeEach(async () => {
    ({ core, store } = await storeOverFakeCore());
  });

  it('selects the first area with an explicit range and keeps the others as further areas', async () => {
    core.goToAreas = [{ r0: 2, c0: 0, r1: 2, c1: 1 }, { r0: 4, c0: 2, r1: 4, c1: 2 }];
    store.select({ anchor: { row: 7, col: 5 }, focus: { row: 9, col: 6 } });
    expect(await goToSpecial(store, 'formulas', TYPES, false)).toBeNull();
    expect(core.log.at(-1)).toMatchObject({ type: 'goToSpecial', range: { r0: 7, c0: 5, r1: 9, c1: 6 }, row: 7, col: 5, kind: 'formulas', types: TYPES, allLevels: false });
    expect(store.getState().selection).toEqual({ anchor: { row: 2, col: 0 }, focus: { row: 2, col: 1 }, range: { r0: 2, c0: 0, r1: 2, c1: 1 }, areas: [{ r0: 4, c0: 2, r1: 4, c1: 2 }] });
  });

  it.each([
    ['no areas', null, 'No cells were found.'],
    ['a refusal of the core', { code: 'invalid_range', message: 'invalid range' }, 'The selection is too large.'],
    ['an internal fault', { code: 'internal', message: 'boom' }, 'internal: boom'],
  ])('answers %s with its message and keeps the selection', async (_what, failure, message) => {
    core.fail = (request) => (request.type === 'goToSpecial' ? failure : null);
    store.select({ anchor: { row: 3, col: 3 }, focus: { row: 3, col: 3 } });
    expect(await goToSpecial(store, 'blanks', null, false)).toBe(message);
    expect(store.getState().selection).toEqual({ anchor: { row: 3, col: 3 }, focus: { row: 3, col: 3 } });
  });

  it('finds the current array in the page from any cell of the spill, without asking the core', async () => {
    const cache = store.cache(0);
    const spill = { r0: 1, c0: 1, r1: 3, c1: 2 };
    upsertCell(cache, { row: 1, col: 1, input: '=SEQUENCE(3,2)', display: '1', kind: 'number', style: 0, spill });
    upsertCell(cache, { row: 3, col: 2, input: '', display: '6', kind: 'number', style: 0, spilled: [1, 1] });
    store.select({ anchor: { row: 3, col: 2 }, focus: { row: 3, col: 2 } });
    const asked = core.log.length;
    expect(await goToSpecial(store, 'currentArray', null, false)).toBeNull();
    expect(core.log.length).toBe(asked);
    expect(store.getState().selection.range).toEqual(spill);
    store.select({ anchor: { row: 8, col: 8 }, focus: { row: 8, col: 8 } });
    expect(await goToSpecial(store, 'currentArray', null, false)).toBe('No cells were found.');
  });
});
