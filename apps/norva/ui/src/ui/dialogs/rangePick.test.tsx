// @vitest-environment jsdom
import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { storeOverFakeCore } from '../../../dev/fakeStore';
import type { AppStore } from '../../store/appStore';
import { RangeField, useRangePick } from './RangePick';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let store: AppStore;
let container: HTMLDivElement;
let root: Root;

/** A dialog with one reference field, as the feature dialogs use the bar. */
function Probe({ store }: { store: AppStore }) {
  const pick = useRangePick(store);
  const [source, setSource] = useState('=$A$1');
  if (pick.bar) return pick.bar;
  return (
    <div role="dialog">
      <RangeField pick={pick} label="Source:" value={source} onChange={setSource} />
    </div>
  );
}

beforeEach(async () => {
  ({ store } = await storeOverFakeCore());
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root.render(<Probe store={store} />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const field = () => container.querySelector('input')!;
const bar = () => container.querySelector('[data-testid="range-pick-bar"]');

async function pick(): Promise<void> {
  await act(async () => container.querySelector<HTMLButtonElement>('button[aria-label="Select the range on the sheet: Source:"]')!.click());
}

async function key(name: string): Promise<void> {
  await act(async () => field().dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
}

describe('the range-picking bar', () => {
  it('replaces the dialog and writes each new selection as an absolute reference', async () => {
    await pick();
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(field().value).toBe('=$A$1');
    await act(async () => store.select({ anchor: { row: 1, col: 1 }, focus: { row: 4, col: 2 } }));
    expect(field().value).toBe('=Sheet1!$B$2:$C$5');
    await act(async () => store.select({ anchor: { row: 6, col: 3 }, focus: { row: 6, col: 3 } }));
    expect(field().value).toBe('=Sheet1!$D$7');
  });

  it.each(['Enter', 'Escape'])('returns to the dialog on %s with the picked text in the field', async (name) => {
    await pick();
    await act(async () => store.select({ anchor: { row: 0, col: 0 }, focus: { row: 2, col: 0 } }));
    await key(name);
    expect(bar()).toBeNull();
    expect(field().value).toBe('=Sheet1!$A$1:$A$3');
  });

  it('keeps a typed text and returns by its expand button', async () => {
    await pick();
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    await act(async () => {
      setValue.call(field(), '=Other!$B$1');
      field().dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => container.querySelector<HTMLButtonElement>('button[aria-label="Expand dialog"]')!.click());
    expect(bar()).toBeNull();
    expect(field().value).toBe('=Other!$B$1');
  });
});
