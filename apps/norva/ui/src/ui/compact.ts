import { useSyncExternalStore } from 'react';

export const COMPACT_MAX_WIDTH = 899;
export const FORCE_COMPACT_EVENT = 'velmora:force-compact';

declare global {
  interface Window {
    __VELMORA_FORCE_COMPACT__?: unknown;
  }
}

const query = () => `(max-width: ${COMPACT_MAX_WIDTH}px)`;

/** The compact (touch, narrow window) layout: the page global decides when it is a flag, else the window's width. */
export function isCompact(win: Window = window): boolean {
  const forced = win.__VELMORA_FORCE_COMPACT__;
  if (typeof forced === 'boolean') return forced;
  return win.matchMedia?.(query()).matches ?? false;
}

function subscribe(listener: () => void): () => void {
  const media = window.matchMedia?.(query());
  media?.addEventListener('change', listener);
  window.addEventListener(FORCE_COMPACT_EVENT, listener);
  return () => {
    media?.removeEventListener('change', listener);
    window.removeEventListener(FORCE_COMPACT_EVENT, listener);
  };
}

export function useCompact(): boolean {
  return useSyncExternalStore(subscribe, () => isCompact());
}

export const VISUAL_VIEWPORT_EVENT = 'velmora:visualviewport';
/** An on-screen keyboard inset above this marks the root with data-keyboard. */
export const KEYBOARD_INSET = 80;

/** The visible part of the layout viewport: a host-given one, else the browser's unless zoomed by more than 1 %. */
function visibleViewport(hosted: { height: number; offsetTop: number } | null): { top: number; height: number } {
  if (hosted) return { top: hosted.offsetTop, height: hosted.height };
  const vv = window.visualViewport;
  if (vv && Math.abs(vv.scale - 1) <= 0.01) return { top: vv.offsetTop, height: vv.height };
  return { top: 0, height: window.innerHeight };
}

/** The keyboard inset: layout height less the visible part's top and height, never negative. */
export function keyboardInset(layoutHeight: number, top: number, height: number): number {
  return Math.max(0, Math.round(layoutHeight - top - height));
}

/** Publishes the visible viewport as --vl-vv-top, --vl-vv-height and --vl-kb-inset while active. */
export function trackVisualViewport(root: HTMLElement = document.documentElement): () => void {
  let hosted: { height: number; offsetTop: number } | null = null;
  const update = () => {
    const { top, height } = visibleViewport(hosted);
    const inset = keyboardInset(window.innerHeight, top, height);
    root.style.setProperty('--vl-vv-top', `${Math.round(top)}px`);
    root.style.setProperty('--vl-vv-height', `${Math.round(height)}px`);
    root.style.setProperty('--vl-kb-inset', `${inset}px`);
    root.toggleAttribute('data-keyboard', inset > KEYBOARD_INSET);
  };
  const onHosted = (event: Event) => {
    hosted = ((event as CustomEvent).detail as typeof hosted) ?? null;
    update();
  };
  update();
  window.visualViewport?.addEventListener('resize', update);
  window.visualViewport?.addEventListener('scroll', update);
  window.addEventListener(VISUAL_VIEWPORT_EVENT, onHosted);
  return () => {
    window.visualViewport?.removeEventListener('resize', update);
    window.visualViewport?.removeEventListener('scroll', update);
    window.removeEventListener(VISUAL_VIEWPORT_EVENT, onHosted);
    for (const name of ['--vl-vv-top', '--vl-vv-height', '--vl-kb-inset']) root.style.removeProperty(name);
    root.removeAttribute('data-keyboard');
  };
}

export const LONG_PRESS_MS = 500;
export const LONG_PRESS_SLOP = 10;

/**
 * A primary touch held still for half a second becomes a right-button context-menu event at
 * the touch point; the mouse events the lift would produce near it are swallowed afterwards.
 */
export function trackLongPress(target: Document = document): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let start: { x: number; y: number } | null = null;
  let suppress: { x: number; y: number; until: number } | null = null;
  let nativeMenuUntil = 0;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const onDown = (event: PointerEvent) => {
    if (event.pointerType !== 'touch' || !event.isPrimary) return;
    start = { x: event.clientX, y: event.clientY };
    const element = event.target as Element;
    cancel();
    timer = setTimeout(() => {
      timer = null;
      nativeMenuUntil = Date.now() + 1_500;
      suppress = { x: start!.x, y: start!.y, until: Number.POSITIVE_INFINITY };
      element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: start!.x, clientY: start!.y }));
    }, LONG_PRESS_MS);
  };
  const onMove = (event: PointerEvent) => {
    if (start && Math.hypot(event.clientX - start.x, event.clientY - start.y) > LONG_PRESS_SLOP) cancel();
  };
  const onUp = () => {
    cancel();
    if (suppress) suppress.until = Date.now() + 250;
  };
  const swallow = (event: MouseEvent) => {
    if (!suppress) return;
    if (Date.now() > suppress.until) {
      suppress = null;
      return;
    }
    if (Math.hypot(event.clientX - suppress.x, event.clientY - suppress.y) <= LONG_PRESS_SLOP) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  const nativeMenu = (event: MouseEvent) => {
    if (event.isTrusted && Date.now() < nativeMenuUntil) event.preventDefault();
  };
  target.addEventListener('pointerdown', onDown, true);
  target.addEventListener('pointermove', onMove, true);
  target.addEventListener('pointerup', onUp, true);
  target.addEventListener('pointercancel', cancel, true);
  for (const type of ['mousedown', 'mouseup', 'click'] as const) target.addEventListener(type, swallow, true);
  target.addEventListener('contextmenu', nativeMenu, true);
  return () => {
    cancel();
    target.removeEventListener('pointerdown', onDown, true);
    target.removeEventListener('pointermove', onMove, true);
    target.removeEventListener('pointerup', onUp, true);
    target.removeEventListener('pointercancel', cancel, true);
    for (const type of ['mousedown', 'mouseup', 'click'] as const) target.removeEventListener(type, swallow, true);
    target.removeEventListener('contextmenu', nativeMenu, true);
  };
}
