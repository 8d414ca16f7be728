// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../../dev/fakeCore';
import { storeOverFakeCore } from '../../dev/fakeStore';
import type { AppStore } from '../store/appStore';
import type { RangeSnapshot } from '../client/protocolRecords';
import type { DocumentSession } from '../session/documentSession';
import { StatusBar } from './chrome';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let core: FakeCore;
let store: AppStore;
let container: HTMLDivElement;
let root: Root;

const session = { getState: () => ({ lastAutosave: null }), subscribe: () => () => {} } as unknown as DocumentSession;

beforeEach(async () => {
  ({ core, store } = await storeOverFakeCore());
  core.addNote(0, 0, 1, 'Ann');
  core.addNote(0, 3, 2, '');
  // The page's blocks learn of the notes as a patch would bring them.
  const reply = core.dispatch({ type: 'snapshot', sheet: 0, r0: 0, c0: 0, r1: 10, c1: 10 }) as { ok: { snapshot: RangeSnapshot } };
  store.applySnapshot(reply.ok.snapshot);
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root.render(<StatusBar store={store} session={session} />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const noteStatus = () => container.querySelector('[data-testid="note-status"]')?.textContent ?? null;

describe('the status bar note item', () => {
  it('names the note under the pointer and its author, and goes when the pointer leaves', async () => {
    await act(() => store.pointAt({ row: 0, col: 1 }));
    expect(noteStatus()).toBe('Cell B1 note by Ann');
    await act(() => store.pointAt({ row: 3, col: 2 }));
    expect(noteStatus()).toBe('Cell C4 note by Unknown author');
    await act(() => store.pointAt({ row: 5, col: 5 }));
    expect(noteStatus()).toBeNull();
    await act(() => store.pointAt({ row: 0, col: 1 }));
    await act(() => store.pointAt(null));
    expect(noteStatus()).toBeNull();
  });

  it('asks the core only for cells whose block marks a note, once per cell', async () => {
    const asked = () => core.log.filter((r) => r.type === 'cellAnnotations').length;
    await act(() => store.pointAt({ row: 1, col: 1 }));
    expect(asked()).toBe(0);
    await act(() => store.pointAt({ row: 0, col: 1 }));
    await act(() => store.pointAt({ row: 0, col: 1 }));
    expect(asked()).toBe(1);
  });
});
