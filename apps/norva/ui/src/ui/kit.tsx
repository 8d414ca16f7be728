// Dialog, sheet, popover and menu primitives: every dialog and menu of the page is built from these
// so that focus, keys and the compact (touch) layout behave the same everywhere.
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import { useCompact } from './compact';
import { focusables, rememberFocus, trapTab } from './focus';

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
    if (root) (focusables(root)[0] ?? root).focus();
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

function DialogPanel(props: { title?: string; label?: string; onClose: () => void; children: ReactNode; testId?: string; wide?: boolean }) {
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
      className={compact ? 'text-sm outline-none' : `${wide ? 'w-[36rem]' : 'w-96'} max-h-[85vh] overflow-auto rounded-lg bg-ui-panel p-4 text-sm shadow-xl outline-none`}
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
export function Dialog(props: { open: boolean; title?: string; label?: string; onClose: () => void; children: ReactNode; testId?: string; wide?: boolean }) {
  if (!props.open) return null;
  return <DialogPanel {...props} />;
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
