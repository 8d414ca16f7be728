// @vitest-environment jsdom
import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BottomSheet, Dialog, ensureExtension, Gallery, galleryMove, Popover } from './kit';
import { GalleryButton } from './ribbonKit';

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

describe('gallery keys', () => {
  // 10 items in 4 columns: rows 0–3, 4–7, 8–9.
  it.each([
    ['ArrowRight', 3, 4],
    ['ArrowRight', 9, 9],
    ['ArrowLeft', 0, 0],
    ['ArrowDown', 1, 5],
    ['ArrowDown', 6, 6],
    ['ArrowDown', 5, 9],
    ['ArrowUp', 9, 5],
    ['ArrowUp', 2, 2],
    ['Home', 7, 0],
    ['End', 1, 9],
  ])('%s from %i goes to %i', (name, from, to) => {
    expect(galleryMove(name, from, 10, 4)).toBe(to);
  });

  it('leaves other keys alone', () => {
    expect(galleryMove('Enter', 3, 10, 4)).toBeNull();
  });
});

describe('the gallery', () => {
  const items = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id, label: `Style ${id}`, preview: <i>{id}</i> }));

  it('shows the selected item pressed, moves by rows and reports a context menu at the bottom-left corner', () => {
    const onPick = vi.fn();
    const onMenu = vi.fn();
    act(() => root.render(<Gallery label="Styles" items={items} selected="b" columns={2} autoFocus onPick={onPick} onItemContextMenu={onMenu} />));
    const pressed = [...container.querySelectorAll('button[aria-pressed="true"]')].map((b) => b.getAttribute('data-gallery-id'));
    expect(pressed).toEqual(['b']);
    expect(document.activeElement?.getAttribute('data-gallery-id')).toBe('b');
    key(document.activeElement!, 'ArrowDown');
    expect(document.activeElement?.getAttribute('data-gallery-id')).toBe('d');
    act(() => (document.activeElement as HTMLElement).click());
    expect(onPick).toHaveBeenCalledWith('d');
    key(document.activeElement!, 'ContextMenu');
    expect(onMenu).toHaveBeenCalledWith('d', { x: 0, y: 0 });
  });

  it('as a drop-down focuses its selected item and closes on a pick', () => {
    const picks: string[] = [];
    const Probe = () => (
      <GalleryButton
        label="Quick Styles"
        items={items}
        selected="c"
        onPick={(id) => picks.push(id)}
      />
    );
    act(() => root.render(<Probe />));
    act(() => container.querySelector<HTMLButtonElement>('button[aria-label="Quick Styles"]')!.click());
    expect(document.activeElement?.getAttribute('data-gallery-id')).toBe('c');
    act(() => container.querySelector<HTMLButtonElement>('[data-gallery-id="e"]')!.click());
    expect(picks).toEqual(['e']);
    expect(container.querySelector('[data-gallery-id]')).toBeNull();
  });
});

describe('the popover', () => {
  function Host(props: { disabled?: boolean }) {
    return (
      <>
        <button type="button" id="outside">
          x
        </button>
        <Popover label="Filter" trigger="▾" disabled={props.disabled}>
          {(close) => (
            <button type="button" id="inside" onClick={close}>
              apply
            </button>
          )}
        </Popover>
      </>
    );
  }
  const trigger = () => container.querySelector<HTMLButtonElement>('button[aria-label="Filter"]')!;
  const panel = () => container.querySelector('#inside');

  it('toggles from its trigger, closes on Escape with the focus back on the trigger, and on a press outside', () => {
    act(() => root.render(<Host />));
    act(() => trigger().click());
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    expect(document.activeElement?.id).toBe('inside');
    key(document.activeElement!, 'Escape');
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(trigger());
    act(() => trigger().click());
    act(() => void container.querySelector('#outside')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(panel()).toBeNull();
    act(() => trigger().click());
    act(() => trigger().click());
    expect(panel()).toBeNull();
  });

  it('closes when it becomes disabled', () => {
    act(() => root.render(<Host />));
    act(() => trigger().click());
    expect(panel()).not.toBeNull();
    act(() => root.render(<Host disabled />));
    expect(panel()).toBeNull();
  });
});
