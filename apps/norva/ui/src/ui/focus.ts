// Focus placement shared by dialogs, sheets and menus: the first focusable element on opening, a
// Tab cycle that stays inside, and the focus handed back to where it was on closing.

const FOCUSABLE =
  'a[href], button:not([disabled]):not([data-sheet-handle]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusables(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.hasAttribute('data-sheet-handle'));
}

/** Where the focus goes when a dialog, sheet or popup opens: an element marked `data-autofocus`, else the first focusable one. */
export function initialFocus(root: Element): HTMLElement | undefined {
  return root.querySelector<HTMLElement>('[data-autofocus]') ?? focusables(root)[0];
}

/** Moves the focus on Tab and Shift+Tab so that it cycles within the root; answers whether it handled the key. */
export function trapTab(root: HTMLElement, event: { key: string; shiftKey: boolean; preventDefault(): void }): boolean {
  if (event.key !== 'Tab') return false;
  event.preventDefault();
  const items = focusables(root);
  if (items.length === 0) return true;
  const active = document.activeElement as HTMLElement | null;
  const at = active ? items.indexOf(active) : -1;
  let next: number;
  if (event.shiftKey) next = at <= 0 ? items.length - 1 : at - 1;
  else next = at < 0 || at === items.length - 1 ? 0 : at + 1;
  items[next].focus();
  return true;
}

/**
 * Remembers the focused element and answers the function that gives the focus back, provided that
 * element is still in the document and the focus is on the body or still inside the closing root.
 */
export function rememberFocus(): (closing: Element | null) => void {
  const before = document.activeElement as HTMLElement | null;
  return (closing) => {
    if (!before || !before.isConnected || before === document.body) return;
    const now = document.activeElement;
    if (now === null || now === document.body || (closing !== null && closing.contains(now))) before.focus();
  };
}
