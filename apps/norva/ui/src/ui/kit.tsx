// Dialog, sheet, popover and menu primitives: every dialog and menu of the page is built from these
// so that focus, keys and the compact (touch) layout behave the same everywhere.
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import { useCompact } from './compact';
import { initialFocus, rememberFocus, trapTab } from './focus';
import { chordLabel, platformIsMac } from '../keys/chords';

/** A drag of the sheet handle longer than this closes the sheet on release. */
export const SHEET_CLOSE_DRAG = 80;
/** Movement up to this counts as a click, not a drag. */
export const SHEET_DRAG_SLOP = 4;

export const buttonClass = 'rounded-md border border-ui-border px-3 py-1 hover:bg-ui-hover disabled:opacity-50';
export const primaryClass = 'rounded-md bg-accent px-3 py-1 text-white disabled:opacity-50';

/** Focuses the first focusable element (else the root) on mount and hands the focus back on unmount. */
function useFocusScope(ref: React.RefObject<HTMLElement | null>, active = true): void {
  useLayoutEffect(() => {
    if (!active) return;
    const restore = rememberFocus();
    const root = ref.current;
    if (root) (initialFocus(root) ?? root).focus();
    return () => restore(root);
  }, [ref, active]);
}

/** Where a sheet's drag ends: back in place, or closed. */
export function sheetDragCloses(distance: number): boolean {
  return distance >= SHEET_CLOSE_DRAG;
}

export function BottomSheet(props: { onClose: () => void; closeOnBackdrop?: boolean; testId?: string; children: ReactNode }) {
  const { onClose, closeOnBackdrop = true, testId = 'bottom-sheet', children } = props;
  const [offset, setOffset] = useState(0);
  const drag = useRef<{ start: number; moved: boolean } | null>(null);
  return (
    <div className="fixed inset-0 z-50">
      <div
        data-testid={`${testId}-backdrop`}
        className="absolute inset-0 bg-black/40"
        onClick={() => closeOnBackdrop && onClose()}
      />
      <div
        data-testid={testId}
        className="absolute inset-x-0 flex max-h-[88%] flex-col rounded-t-xl bg-ui-panel shadow-xl"
        style={{
          bottom: 'var(--vl-kb-inset, 0px)',
          paddingBottom: 'env(safe-area-inset-bottom)',
          transform: offset ? `translateY(${offset}px)` : undefined,
        }}
      >
        <button
          type="button"
          data-testid="sheet-handle"
          data-sheet-handle=""
          tabIndex={-1}
          aria-label={translate('compact.closeSheet')}
          className="mx-auto my-2 h-1.5 w-12 shrink-0 touch-none rounded-full bg-ui-border"
          onPointerDown={(event) => {
            drag.current = { start: event.clientY, moved: false };
            event.currentTarget.setPointerCapture?.(event.pointerId);
          }}
          onPointerMove={(event) => {
            const state = drag.current;
            if (!state) return;
            const distance = Math.max(0, event.clientY - state.start);
            if (distance > SHEET_DRAG_SLOP) state.moved = true;
            setOffset(distance);
          }}
          onPointerUp={(event) => {
            const state = drag.current;
            drag.current = null;
            setOffset(0);
            if (!state) return;
            if (!state.moved || sheetDragCloses(event.clientY - state.start)) onClose();
          }}
          onPointerCancel={() => {
            drag.current = null;
            setOffset(0);
          }}
        />
        <div className="min-h-0 overflow-auto px-4 pb-4">{children}</div>
      </div>
    </div>
  );
}

/** A bottom sheet holding a labelled dialog or menu that takes the focus and closes on Escape. */
export function SheetDialog(props: {
  label: string;
  onClose: () => void;
  role?: string;
  id?: string;
  testId?: string;
  children: ReactNode;
}) {
  const { label, onClose, role = 'dialog', id, testId, children } = props;
  const ref = useRef<HTMLDivElement>(null);
  useFocusScope(ref);
  return (
    <BottomSheet onClose={onClose} testId={testId}>
      <div
        ref={ref}
        id={id}
        role={role}
        aria-modal={role === 'dialog' ? true : undefined}
        aria-label={label}
        tabIndex={-1}
        className="outline-none"
        onKeyDown={(event) => {
          if (event.key === 'Escape' && !event.defaultPrevented) {
            event.preventDefault();
            event.stopPropagation();
            onClose();
          }
        }}
      >
        {children}
      </div>
    </BottomSheet>
  );
}

function DialogPanel(props: { title?: string; label?: string; onClose: () => void; children: ReactNode; testId?: string; wide?: boolean | 'extra' }) {
  const { title, onClose, children, testId, wide } = props;
  const ref = useRef<HTMLDivElement>(null);
  const headingId = useId();
  const compact = useCompact();
  useFocusScope(ref);
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else if (ref.current && trapTab(ref.current, event)) {
      event.stopPropagation();
    }
  };
  const body = (
    <div
      ref={ref}
      role="dialog"
      aria-modal="true"
      aria-labelledby={title ? headingId : undefined}
      aria-label={title ? undefined : props.label}
      data-testid={testId}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      className={compact ? 'text-sm outline-none' : `${wide === 'extra' ? 'w-[52rem] max-w-[95vw]' : wide ? 'w-[36rem]' : 'w-96'} max-h-[85vh] overflow-auto rounded-lg bg-ui-panel p-4 text-sm shadow-xl outline-none`}
    >
      {title && (
        <h2 id={headingId} className="mb-2 text-base font-semibold">
          {title}
        </h2>
      )}
      {children}
    </div>
  );
  if (compact) {
    return (
      <BottomSheet onClose={onClose} closeOnBackdrop={false} testId="dialog-sheet">
        {body}
      </BottomSheet>
    );
  }
  return <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40">{body}</div>;
}

/**
 * The modal dialog: nothing while closed; Escape closes it; Tab cycles inside; the backdrop does
 * not close it. Without a title it is labelled by `label`.
 */
export function Dialog(props: { open: boolean; title?: string; label?: string; onClose: () => void; children: ReactNode; testId?: string; wide?: boolean | 'extra' }) {
  if (!props.open) return null;
  return <DialogPanel {...props} />;
}

/** A form dialog's closing row: OK submits the form, Cancel leaves it. */
export function OkCancel(props: { onCancel: () => void; okDisabled?: boolean; spaced?: boolean }) {
  return (
    <div className={`${props.spaced ? 'mt-2 ' : ''}flex justify-end gap-2`}>
      <button type="submit" className={primaryClass} disabled={props.okDisabled}>
        {translate('common.ok')}
      </button>
      <button type="button" className={buttonClass} onClick={props.onCancel}>
        {translate('common.cancel')}
      </button>
    </div>
  );
}

/** A dialog with one text field: reset to the initial text on opening; a blank text is not submitted. */
export function PromptDialog(props: {
  open: boolean;
  title: string;
  label: string;
  initial: string;
  confirmLabel?: string;
  onSubmit: (text: string) => void;
  onClose: () => void;
}) {
  const [text, setText] = useState(props.initial);
  useEffect(() => setText(props.initial), [props.initial, props.open]);
  return (
    <Dialog open={props.open} title={props.title} onClose={props.onClose}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (text.trim() !== '') props.onSubmit(text.trim());
        }}
      >
        <label className="mb-4 flex flex-col gap-1">
          {props.label}
          <input autoComplete="off" value={text} onChange={(e) => setText(e.target.value)} className="border border-ui-border bg-ui-bg px-2 py-1" />
        </label>
        <div className="flex justify-end gap-2">
          <button type="button" className={buttonClass} onClick={props.onClose}>
            {translate('common.cancel')}
          </button>
          <button type="submit" className={primaryClass}>
            {props.confirmLabel ?? translate('common.ok')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

/** The name with the extension appended unless it already ends with it, compared without regard to case. */
export function ensureExtension(name: string, extension: string): string {
  return name.toLowerCase().endsWith(extension.toLowerCase()) ? name : `${name}${extension}`;
}

export interface MenuItem {
  id: string;
  label: string;
  icon?: ReactNode;
  shortcut?: string;
  /** A muted text at the item's right, such as a preview of what it does. */
  detail?: string;
  disabled?: boolean;
  checked?: boolean;
  /** Shown on hover: what the entry does beyond its label. */
  tooltip?: string;
  onSelect: () => void;
  separator?: undefined;
}

export type MenuEntry = MenuItem | { separator: true; label?: string };

/** Keeps a floating box inside the window: at most 4 px from the right and bottom edges, never left of or above 0. */
export function keepInside(x: number, y: number, width: number, height: number, view: { width: number; height: number }): { x: number; y: number } {
  return {
    x: Math.max(0, Math.min(x, view.width - width - 4)),
    y: Math.max(0, Math.min(y, view.height - height - 4)),
  };
}

function shortcutText(shortcut: string | undefined): string | undefined {
  return shortcut === undefined ? undefined : chordLabel(shortcut, platformIsMac());
}

function enabledItems(root: HTMLElement | null): HTMLElement[] {
  return root ? [...root.querySelectorAll<HTMLElement>('[role^="menuitem"]:not([disabled])')] : [];
}

/** Up, Down, Home and End over the enabled items, wrapping; answers whether the key moved. */
function moveInMenu(root: HTMLElement | null, key: string): boolean {
  const items = enabledItems(root);
  if (items.length === 0) return false;
  const at = items.indexOf(document.activeElement as HTMLElement);
  let next: number;
  if (key === 'ArrowDown') next = at < 0 ? 0 : (at + 1) % items.length;
  else if (key === 'ArrowUp') next = at <= 0 ? items.length - 1 : at - 1;
  else if (key === 'Home') next = 0;
  else if (key === 'End') next = items.length - 1;
  else return false;
  items[next].focus();
  return true;
}

function MenuItems(props: { items: readonly MenuEntry[]; onChosen: () => void; tall?: boolean }) {
  return (
    <>
      {props.items.map((item, index) =>
        item.separator ? (
          item.label ? (
            <div key={`s${index}`} role="presentation" className="px-3 pb-0.5 pt-2 text-[11px] font-semibold text-ui-muted">
              {item.label}
            </div>
          ) : (
            <div key={`s${index}`} role="separator" className="my-1 border-t border-ui-border" />
          )
        ) : (
          <button
            key={item.id}
            type="button"
            role={item.checked === undefined ? 'menuitem' : 'menuitemradio'}
            aria-checked={item.checked}
            data-menu-id={item.id}
            aria-label={item.label}
            aria-keyshortcuts={item.shortcut}
            title={item.tooltip}
            disabled={item.disabled}
            className={`flex w-full items-center gap-2 px-3 text-left hover:bg-ui-hover focus:bg-ui-hover focus:outline-none disabled:opacity-40 ${props.tall ? 'min-h-11' : 'py-1'}`}
            onClick={() => {
              props.onChosen();
              item.onSelect();
            }}
          >
            <span className="w-4 shrink-0 text-center">{item.checked ? '✓' : item.icon}</span>
            <span className="flex-1">{item.label}</span>
            {item.detail && (
              <span data-menu-detail="" className="max-w-40 truncate pl-4 text-xs text-ui-muted">
                {item.detail}
              </span>
            )}
            {item.shortcut && <span className="text-xs text-ui-muted">{shortcutText(item.shortcut)}</span>}
          </button>
        ),
      )}
    </>
  );
}

/** Closes on a mouse press outside the element. */
export function useOutsidePress(ref: React.RefObject<HTMLElement | null>, onOutside: () => void, active = true, also?: React.RefObject<HTMLElement | null>): void {
  const latest = useRef(onOutside);
  latest.current = onOutside;
  useEffect(() => {
    if (!active) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (ref.current?.contains(target) || also?.current?.contains(target)) return;
      latest.current();
    };
    document.addEventListener('mousedown', onDown, true);
    return () => document.removeEventListener('mousedown', onDown, true);
  }, [ref, also, active]);
}

/** A drop-down panel opened at a point (a grid or field button's), kept inside the window and placed
 * again when `relayout` changes; Escape or a press outside closes it. */
export function FloatingPanel(props: { at: { x: number; y: number }; label: string; testId: string; close: () => void; relayout?: unknown; children: ReactNode }) {
  const { at, label, testId, close, relayout, children } = props;
  const [place, setPlace] = useState(at);
  const panel = useRef<HTMLDivElement>(null);
  useOutsidePress(panel, close);
  // Escape closes the panel wherever the keyboard is: one opened by a key leaves it on the grid.
  const latestClose = useRef(close);
  latestClose.current = close;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      latestClose.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
  useLayoutEffect(() => {
    const box = panel.current?.getBoundingClientRect();
    if (box) setPlace(keepInside(at.x, at.y, box.width, box.height, { width: window.innerWidth, height: window.innerHeight }));
  }, [at.x, at.y, relayout]);
  return (
    <div
      ref={panel}
      role="dialog"
      aria-label={label}
      data-testid={testId}
      className="fixed z-50 flex w-72 flex-col gap-1 rounded-md border border-ui-border bg-ui-panel p-2 text-sm shadow-lg"
      style={{ left: place.x, top: place.y }}
    >
      {children}
    </div>
  );
}

/** The context menu: floating at a position, kept inside the window; a bottom sheet in the compact layout. */
export function ContextMenu(props: { at: { x: number; y: number } | null; label: string; items: readonly MenuEntry[]; onClose: () => void }) {
  if (!props.at) return null;
  return <ContextMenuPanel {...props} at={props.at} />;
}

function ContextMenuPanel(props: { at: { x: number; y: number }; label: string; items: readonly MenuEntry[]; onClose: () => void }) {
  const { at, label, items, onClose } = props;
  const ref = useRef<HTMLDivElement>(null);
  const compact = useCompact();
  // Measured at the window's corner first, where nothing squeezes it, then placed.
  const [place, setPlace] = useState<{ x: number; y: number } | null>(null);
  useLayoutEffect(() => {
    const restore = rememberFocus();
    const root = ref.current;
    return () => restore(root);
  }, []);
  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (!box || compact) return;
    setPlace(keepInside(at.x, at.y, box.width, box.height, { width: window.innerWidth, height: window.innerHeight }));
  }, [at, compact]);
  // The first enabled item takes the focus once the menu is visible.
  const focused = useRef(false);
  useLayoutEffect(() => {
    if (focused.current || (!compact && !place)) return;
    focused.current = true;
    enabledItems(ref.current)[0]?.focus();
  }, [place, compact]);
  useOutsidePress(ref, onClose, !compact);
  useEffect(() => {
    if (!compact) return;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [compact, onClose]);
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else if (moveInMenu(ref.current, event.key)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  const menu = (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
      className={compact ? 'text-base' : 'fixed z-50 min-w-52 rounded-md border border-ui-border bg-ui-panel py-1 text-sm shadow-lg'}
      style={compact ? undefined : { left: place?.x ?? 0, top: place?.y ?? 0, visibility: place ? undefined : 'hidden' }}
    >
      <MenuItems items={items} onChosen={onClose} tall={compact} />
    </div>
  );
  return compact ? (
    <BottomSheet onClose={onClose} testId="context-sheet">
      {menu}
    </BottomSheet>
  ) : (
    menu
  );
}

/** A menu inside a popup: arrow keys move, choosing closes the popup first and then runs the item. */
export function MenuList(props: { label: string; items: readonly MenuEntry[]; onDone: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  return (
    <div
      ref={ref}
      role="menu"
      aria-label={props.label}
      className="py-1 text-sm"
      onKeyDown={(event) => {
        if (moveInMenu(ref.current, event.key)) {
          event.preventDefault();
          event.stopPropagation();
        }
      }}
    >
      <MenuItems items={props.items} onChosen={props.onDone} />
    </div>
  );
}

export type PopupContent = readonly MenuEntry[] | ((close: () => void) => ReactNode);

/**
 * The panel of a drop-down button: below the button, moved left to stay 4 px inside the window
 * (never past its own left edge less 4 px); a sheet dialog in the compact layout.
 */
export function Popup(props: { id: string; label: string; content: PopupContent; close: () => void; anchor: React.RefObject<HTMLElement | null> }) {
  const { id, label, content, close, anchor } = props;
  const compact = useCompact();
  const ref = useRef<HTMLDivElement>(null);
  const [shift, setShift] = useState(0);
  useLayoutEffect(() => {
    const root = ref.current;
    if (!root || compact) return;
    (enabledItems(root)[0] ?? initialFocus(root))?.focus();
    const box = root.getBoundingClientRect();
    const overflow = box.right - (window.innerWidth - 4);
    if (overflow > 0) setShift(Math.min(overflow, Math.max(0, box.left - 4)));
  }, [compact]);
  useOutsidePress(ref, close, !compact, anchor);
  const body = typeof content === 'function' ? content(close) : <MenuList label={label} items={content} onDone={close} />;
  if (compact) {
    return (
      <SheetDialog label={label} onClose={close} id={id} testId="popover-sheet">
        {body}
      </SheetDialog>
    );
  }
  // Fixed to the button's place, so that a toolbar clipping its own overflow does not cut it off;
  // a list longer than the room below scrolls inside the window.
  const below = anchor.current?.getBoundingClientRect();
  const top = (below?.bottom ?? 0) + 2;
  return (
    <div
      ref={ref}
      id={id}
      className="fixed z-40 min-w-44 overflow-y-auto rounded-md border border-ui-border bg-ui-panel shadow-lg"
      style={{ left: (below?.left ?? 0) - shift, top, maxHeight: `calc(100vh - ${top + 4}px)` }}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          close();
          anchor.current?.focus();
        }
      }}
    >
      {body}
    </div>
  );
}

/** A drop-down's open state: closes when its trigger becomes disabled. */
export function useDropdown(disabled?: boolean) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLButtonElement>(null);
  const id = useId();
  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);
  return { open, setOpen, ref, id };
}

/**
 * A button with a floating panel below it (a sheet dialog in the compact layout): a click toggles
 * it, a press outside or Escape closes it, and Escape hands the focus back to the trigger.
 */
export function Popover(props: {
  label: string;
  disabled?: boolean;
  trigger: ReactNode;
  role?: 'dialog' | 'menu' | 'listbox' | 'grid' | 'tree';
  className?: string;
  children: (close: () => void) => ReactNode;
}) {
  const { open, setOpen, ref, id } = useDropdown(props.disabled);
  return (
    <span className="relative inline-flex">
      <button
        ref={ref}
        type="button"
        aria-label={props.label}
        aria-haspopup={props.role ?? 'dialog'}
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        title={props.label}
        disabled={props.disabled}
        className={props.className ?? 'flex h-6 items-center gap-1 rounded px-1 text-xs hover:bg-ui-hover disabled:opacity-40'}
        onClick={() => setOpen(!open)}
      >
        {props.trigger}
      </button>
      {open && <Popup id={id} label={props.label} content={props.children} close={() => setOpen(false)} anchor={ref} />}
    </span>
  );
}

export interface GalleryItem {
  id: string;
  label: string;
  preview: ReactNode;
  disabled?: boolean;
}

/** Smallest column width of a gallery that fills its row (the compact layout). */
export const GALLERY_FILL_MIN_REM = 5.5;

/** The item a gallery key moves to from `at`, or null when the key is not one of the gallery's. */
export function galleryMove(key: string, at: number, count: number, columns: number): number | null {
  if (count === 0) return null;
  const last = count - 1;
  switch (key) {
    case 'ArrowLeft':
      return Math.max(0, at - 1);
    case 'ArrowRight':
      return Math.min(last, at + 1);
    case 'ArrowUp':
      return at - columns >= 0 ? at - columns : at;
    case 'ArrowDown':
      return at + columns <= last ? at + columns : at;
    case 'Home':
      return 0;
    case 'End':
      return last;
    default:
      return null;
  }
}

/** Columns as laid out: the count of tracks in the grid's computed template (fill mode), else the fixed count. */
function laidOutColumns(grid: HTMLElement | null, fixed: number): number {
  if (!grid) return fixed;
  const tracks = getComputedStyle(grid).gridTemplateColumns.split(' ').filter((track) => track !== '' && track !== 'none');
  return tracks.length > 0 ? tracks.length : fixed;
}

/**
 * A grid of preview buttons; the selected item shows pressed. Arrow keys move by an item or a row,
 * Home and End to the ends; a right click or the context-menu key reports the item and a position.
 */
export function Gallery(props: {
  label: string;
  items: readonly GalleryItem[];
  selected?: string;
  onPick: (id: string) => void;
  columns?: number;
  fill?: boolean;
  hideLabels?: boolean;
  disabled?: boolean;
  autoFocus?: boolean;
  large?: boolean;
  onItemContextMenu?: (id: string, at: { x: number; y: number }) => void;
}) {
  const { label, items, selected, onPick, columns = 4, fill, hideLabels, disabled, autoFocus, large, onItemContextMenu } = props;
  const ref = useRef<HTMLDivElement>(null);
  const focusIndex = Math.max(0, items.findIndex((item) => item.id === selected));
  useLayoutEffect(() => {
    if (autoFocus) ref.current?.querySelector<HTMLElement>('[data-autofocus]')?.focus();
  }, [autoFocus]);
  const onKeyDown = (event: React.KeyboardEvent) => {
    const buttons = [...(ref.current?.querySelectorAll<HTMLButtonElement>('button[data-gallery-id]') ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (at < 0) return;
    const next = galleryMove(event.key, at, buttons.length, fill ? laidOutColumns(ref.current, columns) : columns);
    if (next === null) return;
    event.preventDefault();
    event.stopPropagation();
    buttons[next].focus();
  };
  const report = (id: string, x: number, y: number) => onItemContextMenu?.(id, { x, y });
  return (
    <div
      ref={ref}
      role="group"
      aria-label={label}
      className="grid gap-1 p-1"
      style={{ gridTemplateColumns: fill ? `repeat(auto-fill, minmax(${GALLERY_FILL_MIN_REM}rem, 1fr))` : `repeat(${columns}, minmax(0, 1fr))` }}
      onKeyDown={onKeyDown}
    >
      {items.map((item, index) => (
        <button
          key={item.id}
          type="button"
          data-gallery-id={item.id}
          data-autofocus={index === focusIndex ? '' : undefined}
          aria-label={item.label}
          aria-pressed={item.id === selected}
          title={item.label}
          disabled={disabled || item.disabled}
          className={`flex flex-col items-center justify-center gap-0.5 rounded border p-1 text-[11px] leading-tight hover:bg-ui-hover disabled:opacity-40 ${
            item.id === selected ? 'border-accent bg-ui-hover' : 'border-transparent'
          } ${fill ? 'min-h-11' : ''} ${large ? 'min-w-16' : ''}`}
          onClick={() => onPick(item.id)}
          onContextMenu={(event) => {
            if (!onItemContextMenu) return;
            event.preventDefault();
            report(item.id, event.clientX, event.clientY);
          }}
          onKeyDown={(event) => {
            if (!onItemContextMenu || !(event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey))) return;
            event.preventDefault();
            const box = event.currentTarget.getBoundingClientRect();
            report(item.id, box.left, box.bottom);
          }}
        >
          {item.preview}
          {!hideLabels && <span className="line-clamp-2">{item.label}</span>}
        </button>
      ))}
    </div>
  );
}
