// @vitest-environment jsdom
import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BottomSheet, Dialog, ensureExtension } from './kit';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

function key(target: Element, name: string, shiftKey = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: name, shiftKey, bubbles: true, cancelable: true });
  act(() => void target.dispatchEvent(event));
  return event;
}

function Opener() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" id="opener" onClick={() => setOpen(true)}>
        open
      </button>
      <Dialog open={open} title="Title" onClose={() => setOpen(false)}>
        <input id="first" />
        <button type="button" id="middle">
          m
        </button>
        <button type="button" id="last">
          l
        </button>
        <button type="button" disabled>
          never
        </button>
      </Dialog>
    </>
  );
}

describe('the modal dialog', () => {
  it('takes the focus, cycles Tab inside, and hands the focus back on Escape', () => {
    act(() => root.render(<Opener />));
    const opener = container.querySelector<HTMLButtonElement>('#opener')!;
    opener.focus();
    act(() => opener.click());
    const active = () => document.activeElement?.id;
    expect(active()).toBe('first');
    key(document.activeElement!, 'Tab', true);
    expect(active()).toBe('last');
    key(document.activeElement!, 'Tab');
    expect(active()).toBe('first');
    key(document.activeElement!, 'Tab');
    expect(active()).toBe('middle');
    key(document.activeElement!, 'Escape');
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(active()).toBe('opener');
  });
});

describe('the bottom sheet', () => {
  function pointer(target: Element, type: string, clientY: number) {
    act(() => void target.dispatchEvent(new MouseEvent(type, { clientY, bubbles: true })));
  }

  it.each([
    [79, false],
    [80, true],
    [2, true],
  ])('released after a drag of %i px closes: %s', (distance, closes) => {
    const onClose = vi.fn();
    act(() => root.render(<BottomSheet onClose={onClose}>body</BottomSheet>));
    const handle = container.querySelector('[data-testid="sheet-handle"]')!;
    pointer(handle, 'pointerdown', 300);
    pointer(handle, 'pointermove', 300 + distance);
    pointer(handle, 'pointerup', 300 + distance);
    expect(onClose.mock.calls.length > 0).toBe(closes);
    expect((container.querySelector('[data-testid="bottom-sheet"]') as HTMLElement).style.transform).toBe('');
  });

  it('closes from its backdrop only when allowed', () => {
    const onClose = vi.fn();
    act(() => root.render(<BottomSheet onClose={onClose} closeOnBackdrop={false}>body</BottomSheet>));
    act(() => (container.querySelector('[data-testid="bottom-sheet-backdrop"]') as HTMLElement).click());
    expect(onClose).not.toHaveBeenCalled();
  });
});

it.each([
  ['Plan', '.xlsx', 'Plan.xlsx'],
  ['Plan.XLSX', '.xlsx', 'Plan.XLSX'],
  ['Plan.xlsx.bak', '.xlsx', 'Plan.xlsx.bak.xlsx'],
])('ensureExtension(%s, %s) is %s', (name, extension, result) => {
  expect(ensureExtension(name, extension)).toBe(result);
});
