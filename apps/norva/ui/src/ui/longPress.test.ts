// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keyboardInset, trackLongPress } from './compact';

function pointer(target: Element, type: string, x: number, y: number, pointerType = 'touch'): void {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y });
  Object.defineProperties(event, { pointerType: { value: pointerType }, isPrimary: { value: true } });
  target.dispatchEvent(event);
}

describe('long press', () => {
  let stop: () => void;
  let cell: HTMLDivElement;
  const menus: MouseEvent[] = [];
  const clicks: MouseEvent[] = [];

  beforeEach(() => {
    vi.useFakeTimers();
    cell = document.createElement('div');
    document.body.append(cell);
    cell.addEventListener('contextmenu', (event) => menus.push(event));
    cell.addEventListener('click', (event) => clicks.push(event));
    menus.length = 0;
    clicks.length = 0;
    stop = trackLongPress();
  });

  afterEach(() => {
    stop();
    cell.remove();
    vi.useRealTimers();
  });

  it('opens the context menu at the touch point and swallows the click the lift makes', () => {
    pointer(cell, 'pointerdown', 40, 50);
    vi.advanceTimersByTime(499);
    expect(menus).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(menus.map((e) => [e.button, e.clientX, e.clientY])).toEqual([[2, 40, 50]]);
    pointer(cell, 'pointerup', 42, 51);
    cell.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 42, clientY: 51 }));
    expect(clicks).toHaveLength(0);
    vi.advanceTimersByTime(300);
    cell.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 42, clientY: 51 }));
    expect(clicks).toHaveLength(1);
  });

  it.each([
    ['a finger that moves', () => pointer(cell, 'pointermove', 60, 50)],
    ['a finger lifted early', () => pointer(cell, 'pointerup', 40, 50)],
  ])('does nothing for %s', (_, act) => {
    pointer(cell, 'pointerdown', 40, 50);
    vi.advanceTimersByTime(200);
    act();
    vi.advanceTimersByTime(1_000);
    expect(menus).toHaveLength(0);
  });

  it('ignores the mouse', () => {
    pointer(cell, 'pointerdown', 40, 50, 'mouse');
    vi.advanceTimersByTime(1_000);
    expect(menus).toHaveLength(0);
  });
});

it.each([
  [800, 0, 800, 0],
  [800, 0, 500, 300],
  [800, 20, 500, 280],
  [800, 0, 900, 0],
])('layout %i, visible top %i height %i: keyboard inset %i', (layout, top, height, inset) => {
  expect(keyboardInset(layout, top, height)).toBe(inset);
});
