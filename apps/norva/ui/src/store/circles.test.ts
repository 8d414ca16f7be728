import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../../dev/fakeCore';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { AppStore } from './appStore';
import { circleInvalidData, clearValidationCircles, refreshCircles } from './circles';

const cell = (row: number, col: number) => ({ r0: row, c0: col, r1: row, c1: col });
const edit = (store: AppStore) => store.applyChecked({ type: 'setInput', sheet: 0, row: 9, col: 9, input: 'x' });
const circled = (store: AppStore) => store.getState().circles?.cells.map((c) => `${c.r0},${c.c0}`) ?? null;

describe('invalid-data circles', () => {
  let core: FakeCore;
  let store: AppStore;

  beforeEach(async () => {
    ({ core, store } = await storeOverFakeCore());
  });

  it('circles what the core reports and follows each accepted change without adding circles', async () => {
    core.invalidCells = [cell(1, 0), cell(3, 2)];
    await circleInvalidData(store);
    expect(store.getState().circles).toEqual({ sheet: 0, cells: [cell(1, 0), cell(3, 2)] });

    // A fixed cell loses its circle; a newly invalid one gets none.
    core.invalidCells = [cell(3, 2), cell(5, 5)];
    await edit(store);
    await refreshCircles(store);
    expect(circled(store)).toEqual(['3,2']);

    core.invalidCells = [];
    await edit(store);
    await refreshCircles(store);
    expect(store.getState().circles).toBeNull();
  });

  it('clears on request, circles nothing when nothing is invalid, and lets a newer circle set win over a late refresh', async () => {
    await circleInvalidData(store);
    expect(store.getState().circles).toBeNull();
    core.invalidCells = [cell(0, 0)];
    await circleInvalidData(store);
    const late = refreshCircles(store);
    core.invalidCells = [cell(2, 2)];
    await circleInvalidData(store);
    await late;
    expect(circled(store)).toEqual(['2,2']);
    clearValidationCircles(store);
    expect(store.getState().circles).toBeNull();
  });

  it('drops the circles of a sheet the core no longer knows', async () => {
    core.invalidCells = [cell(0, 0)];
    await circleInvalidData(store);
    core.fail = (request) => (request.type === 'invalidCells' ? { code: 'unknown_sheet', message: 'no sheet with id 0' } : null);
    await refreshCircles(store);
    expect(store.getState().circles).toBeNull();
  });
});
