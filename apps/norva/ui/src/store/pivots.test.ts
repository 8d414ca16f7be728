import { describe, expect, it } from 'vitest';
import { FakeCore } from '../../dev/fakeCore';
import { DocumentClient } from '../client/documentClient';
import { AppStore } from './appStore';

describe('pivot descriptions', () => {
  it('keeps the last description of a changed pivot table shown until the new one arrives', async () => {
    const core = new FakeCore();
    const store = new AppStore(new DocumentClient({ dispatch: async (request) => core.dispatch(request) }));
    await store.init();
    const described = (name: string) => ({ sheet: 0, table: { id: 1, name, location: { r0: 0, c0: 0, r1: 3, c1: 1 }, rows: [], cols: [], filters: [], values: [] }, fields: [] });
    core.pivotInfos.set(1, described('Before'));
    await store.pivots.ensureInfo(1);
    core.pivotInfos.set(1, described('After'));
    store.pivots.invalidate([0]);
    expect(store.pivots.info(1)?.table.name).toBe('Before');
    await store.pivots.ensureInfo(1);
    expect(store.pivots.info(1)?.table.name).toBe('After');
    core.pivotInfos.delete(1);
    store.pivots.invalidate([0]);
    await store.pivots.ensureInfo(1);
    expect([store.pivots.info(1), store.getState().toasts]).toEqual([undefined, []]);
  });
});
