// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { storeOverFakeCore } from '../../../dev/fakeStore';
import type { AppStore } from '../../store/appStore';
import { DialogHost } from '../chrome';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let store: AppStore;
let commands: () => Record<string, unknown>[];
let container: HTMLDivElement;
let root: Root;

beforeEach(async () => {
  ({ store, commands } = await storeOverFakeCore());
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root.render(<DialogHost store={store} />));
  await act(async () => store.openDialog({ kind: 'cfQuick', quick: 'greaterThan' }));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const settle = () => act(() => new Promise<void>((done) => setTimeout(done, 0)));

async function fill(label: string, text: string): Promise<void> {
  const input = container.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function choose(value: string): Promise<void> {
  const select = [...container.querySelectorAll('select')].at(-1)!;
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

async function press(label: string, within: ParentNode = container): Promise<void> {
  const button = [...within.querySelectorAll('button')].find((b) => b.textContent === label)!;
  await act(async () => button.click());
  await settle();
}

const formatGroup = () => container.querySelector('[role="group"]');

describe('a quick rule with a custom format', () => {
  it('adds the rule with the format set in the format dialog', async () => {
    await fill('Value', '50');
    await choose('-1');
    await act(async () => container.querySelector<HTMLInputElement>('[role="group"] input[type="checkbox"]')!.click());
    await press('OK', formatGroup()!);
    expect(formatGroup()).toBeNull();
    await press('OK');
    expect(commands()).toEqual([
      { type: 'addCfRule', sheet: 0, rule: { id: 0, ranges: [{ r0: 0, c0: 0, r1: 0, c1: 0 }], priority: 1, stopIfTrue: false, kind: { type: 'cellIs', op: 'greaterThan', formulas: ['50'] }, dxf: { bold: true } } },
    ]);
  });

  it('goes back to the first preset when the format dialog is cancelled before any custom format', async () => {
    await fill('Value', '50');
    await choose('-1');
    await press('Cancel', formatGroup()!);
    expect([...container.querySelectorAll('select')].at(-1)!.value).toBe('0');
    await press('OK');
    expect((commands()[0].rule as { dxf: unknown }).dxf).toEqual({ fill: { kind: 'rgb', value: 'FFC7CE' }, fontColor: { kind: 'rgb', value: '9C0006' } });
  });

  it('refuses a blank value and keeps the dialog', async () => {
    await press('OK');
    expect(container.querySelector('[role="alert"]')?.textContent).toBe('Enter a value for each criterion.');
    expect(commands()).toEqual([]);
  });
});
