// The grid under a finger: taps that select or edit, pinch zoom, line resizing and fitting from an
// edge, the selection handles and the touch fill handle with its menu.
import { useEffect, useRef, useState, type MutableRefObject, type RefObject } from 'react';
import { translate } from '../i18n/i18n';
import type { BreakLineHit, GridHit } from '../grid/hitTest';
import { mergeAt, normalizeSelection, selectionRect, spanRect, type CellPos, type Selection } from '../grid/selection';
import type { AppStore } from '../store/appStore';
import { LAST_COL, LAST_ROW } from '../store/types';
import type { Rect } from '../client/protocolRecords';
import type { MenuEntry } from './kit';

/** A touch counts as a tap when it lifts within this time, moved at most TAP_SLOP pixels. */
const TAP_MS = 500;
const TAP_SLOP = 10;
const HANDLE_DRAG_START = 6;
/** A finger resizes a line once it has moved this far along it. */
const TOUCH_RESIZE_START = 5;
/** A second unchanged touch release on the same edge within this time and distance fits the line. */
const EDGE_DOUBLE_TAP_MS = 400;
const EDGE_DOUBLE_TAP_SLOP = 24;
const PINCH_MIN = 0.5;
const PINCH_MAX = 2;

export type SelectZone = 'cell' | 'colHeader' | 'rowHeader';

export type PointerDrag =
  | { kind: 'select'; zone: SelectZone; anchor: CellPos; pointing: boolean }
  | { kind: 'resize'; axis: 'col' | 'row'; index: number; start: number; size: number; now: number }
  | { kind: 'split'; axis: 'x' | 'y' | 'both'; x: number | null; y: number | null }
  | { kind: 'pageBreak'; line: BreakLineHit; now: number }
  | { kind: 'fill'; src: Rect; dst: Rect | null; mode: 'auto' | 'alternate'; asked: number };

/** The cell a selecting zone stands for: a header stands for its line's first cell. */
export function lineCell(hit: Extract<GridHit, { zone: SelectZone }>): CellPos {
  if (hit.zone === 'colHeader') return { row: 0, col: hit.col };
  if (hit.zone === 'rowHeader') return { row: hit.row, col: 0 };
  return { row: hit.row, col: hit.col };
}

/** The selection a press and drag over one kind of zone makes: cells, whole columns or whole rows. */
export function spanOf(zone: SelectZone, anchor: CellPos, at: CellPos): { anchor: CellPos; focus: CellPos } {
  if (zone === 'colHeader') return { anchor: { row: 0, col: anchor.col }, focus: { row: LAST_ROW, col: at.col } };
  if (zone === 'rowHeader') return { anchor: { row: anchor.row, col: 0 }, focus: { row: at.row, col: LAST_COL } };
  return { anchor, focus: at };
}

/** What the touch handling needs of the grid view. */
export interface GridTouchHost {
  store: AppStore;
  activeSheet: number;
  scrollRef: RefObject<HTMLDivElement | null>;
  zoom: number;
  headerW: number;
  headerH: number;
  gutterW: number;
  gutterH: number;
  hitAt: (clientX: number, clientY: number, touch?: boolean) => GridHit;
  setLiveZoom: (zoom: number | null) => void;
  scrollAtEdge: (clientX: number, clientY: number, follow: () => void) => void;
  stopEdgeScroll: () => void;
  drag: MutableRefObject<PointerDrag | null>;
  fillMove: (current: Extract<PointerDrag, { kind: 'fill' }>, event: MouseEvent) => void;
  /** Hides the fill extension and its tip. */
  endFillShow: () => void;
  showLineGuide: (axis: 'col' | 'row', index: number, size: number) => void;
  commitResize: (axis: 'col' | 'row', index: number, size: number, now: number) => boolean;
  setGuide: (guide: null) => void;
}

export function useGridTouch(host: GridTouchHost) {
  const { store, activeSheet, scrollRef, zoom, headerW, headerH, gutterW, gutterH, hitAt, setLiveZoom, scrollAtEdge, stopEdgeScroll, drag, fillMove, endFillShow, showLineGuide, commitResize, setGuide } = host;
  // Touch: a quick tap selects (a second tap on the selected cell edits it); in reference mode a
  // press points at the cell. The view scrolls natively, so a finger never drags a selection.
  const tap = useRef<{ x: number; y: number; at: number; hit: GridHit } | null>(null);
  const lastTouch = useRef(Number.NEGATIVE_INFINITY);

  const selectLine = async (span: { anchor: CellPos; focus: CellPos }) => {
    if (store.getState().edit) {
      await store.editing.commitEdit();
      if (store.getState().edit || store.getState().activeSheet !== activeSheet) return;
    }
    scrollRef.current?.focus();
    store.select(span);
    void store.selectionDone();
  };

  const tapSelect = async (cell: CellPos) => {
    if (store.getState().edit) {
      await store.editing.commitEdit();
      if (store.getState().edit || store.getState().activeSheet !== activeSheet) return;
    }
    scrollRef.current?.focus();
    const state = store.getState();
    const merges = store.merges(activeSheet);
    const target = mergeAt(merges, cell.row, cell.col) ?? { r0: cell.row, c0: cell.col, r1: cell.row, c1: cell.col };
    const rect = selectionRect(normalizeSelection(state.selection, merges));
    const again = !state.selection.areas?.length && rect.r0 === target.r0 && rect.c0 === target.c0 && rect.r1 === target.r1 && rect.c1 === target.c1;
    if (again) store.editing.beginEdit(null);
    else store.select({ anchor: cell, focus: cell });
  };

  // Two fingers pinch: the zoom follows their distance, clamped and rounded, and the sheet point
  // under their midpoint stays there; lifting a finger sends the zoom.
  const fingers = useRef(new Map<number, { x: number; y: number }>());
  const pinch = useRef<{ distance: number; zoom: number; content: { x: number; y: number }; live: number | null } | null>(null);
  const pinchSelection = useRef<Selection | null>(null);
  const fingerDistance = () => {
    const [a, b] = [...fingers.current.values()];
    return { distance: Math.hypot(a.x - b.x, a.y - b.y), mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } };
  };
  const onPinchMove = (event: React.PointerEvent) => {
    if (event.pointerType !== 'touch' || !fingers.current.has(event.pointerId)) return;
    fingers.current.set(event.pointerId, { x: event.clientX, y: event.clientY });
    const started = pinch.current;
    const element = scrollRef.current;
    if (!started || fingers.current.size !== 2 || !element) return;
    const { distance, mid } = fingerDistance();
    const next = Math.round(Math.min(PINCH_MAX, Math.max(PINCH_MIN, (started.zoom * distance) / Math.max(1, started.distance))) * 100) / 100;
    started.live = next;
    setLiveZoom(next);
    const bounds = element.getBoundingClientRect();
    element.scrollLeft = Math.max(0, started.content.x - (mid.x - bounds.left) / next + headerW);
    element.scrollTop = Math.max(0, started.content.y - (mid.y - bounds.top) / next + headerH);
  };
  const onPinchEnd = (event: React.PointerEvent) => {
    if (event.pointerType !== 'touch') return;
    fingers.current.delete(event.pointerId);
    const started = pinch.current;
    if (!started || fingers.current.size >= 2) return;
    pinch.current = null;
    // The zoom of the last move, which a render may not have shown yet.
    const final = started.live;
    if (final === null) return;
    void store.applyChecked({ type: 'setSheetView', sheet: activeSheet, patch: { zoom: Math.round(final * 100) } }).then(() => setLiveZoom(null));
  };

  const onPointerDown = (event: React.PointerEvent) => {
    if (event.pointerType !== 'touch') return;
    lastTouch.current = performance.now();
    fingers.current.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (fingers.current.size === 1) pinchSelection.current = store.getState().selection;
    if (fingers.current.size === 2) {
      // The pinch cancels the tap or resize in progress and puts back the selection from before the press.
      tap.current = null;
      if (touchResize.current) setGuide(null);
      touchResize.current = null;
      if (pinchSelection.current) store.select(pinchSelection.current);
      const element = scrollRef.current!;
      const bounds = element.getBoundingClientRect();
      const { distance, mid } = fingerDistance();
      pinch.current = {
        distance,
        zoom,
        live: null,
        content: { x: element.scrollLeft + (mid.x - bounds.left) / zoom - headerW, y: element.scrollTop + (mid.y - bounds.top) / zoom - headerH },
      };
      return;
    }
    if (fingers.current.size > 2) return;
    const hit = hitAt(event.clientX, event.clientY, true);
    const state = store.getState();
    if (state.edit && state.touchRefMode && (hit.zone === 'cell' || hit.zone === 'colHeader' || hit.zone === 'rowHeader')) {
      const at = lineCell(hit);
      const span = spanOf(hit.zone, at, at);
      store.editing.pointRange(span.anchor, span.focus);
      tap.current = null;
      return;
    }
    if (hit.zone === 'colHeader' || hit.zone === 'rowHeader' || hit.zone === 'corner') {
      // A finger on a header selects its line at once, the corner the whole sheet; it never drags.
      tap.current = null;
      const at = hit.zone === 'corner' ? { row: 0, col: 0 } : lineCell(hit);
      void selectLine(hit.zone === 'corner' ? { anchor: at, focus: { row: LAST_ROW, col: LAST_COL } } : spanOf(hit.zone, at, at));
      return;
    }
    if (hit.zone === 'colEdge' || hit.zone === 'rowEdge') {
      tap.current = null;
      const axis = hit.zone === 'colEdge' ? 'col' : 'row';
      const index = hit.zone === 'colEdge' ? hit.col : hit.row;
      const size = store.geometry(activeSheet)[axis === 'col' ? 'cols' : 'rows'].size(index);
      touchResize.current = { axis, index, x: event.clientX, y: event.clientY, size, now: size, moved: false };
      scrollRef.current?.setPointerCapture?.(event.pointerId);
      return;
    }
    tap.current = { x: event.clientX, y: event.clientY, at: performance.now(), hit };
  };

  // A finger on an edge resizes its line once it has moved; a second unchanged release on the same edge fits it.
  const touchResize = useRef<{ axis: 'col' | 'row'; index: number; x: number; y: number; size: number; now: number; moved: boolean } | null>(null);
  const edgeTap = useRef<{ axis: 'col' | 'row'; index: number; x: number; y: number; at: number } | null>(null);
  const onTouchResizeMove = (event: React.PointerEvent): boolean => {
    const resize = touchResize.current;
    if (!resize || event.pointerType !== 'touch') return false;
    if (fingers.current.size !== 1) return true;
    const moved = resize.axis === 'col' ? event.clientX - resize.x : event.clientY - resize.y;
    if (!resize.moved && Math.abs(moved) < TOUCH_RESIZE_START) return true;
    resize.moved = true;
    resize.now = Math.max(0, Math.round(resize.size + moved / zoom));
    showLineGuide(resize.axis, resize.index, resize.now);
    return true;
  };
  const endTouchResize = (event: React.PointerEvent): boolean => {
    const resize = touchResize.current;
    if (!resize) return false;
    touchResize.current = null;
    if (commitResize(resize.axis, resize.index, resize.size, resize.now)) {
      edgeTap.current = null;
      return true;
    }
    const at = performance.now();
    const last = edgeTap.current;
    const again =
      last !== null && last.axis === resize.axis && last.index === resize.index && at - last.at <= EDGE_DOUBLE_TAP_MS && Math.hypot(event.clientX - last.x, event.clientY - last.y) <= EDGE_DOUBLE_TAP_SLOP;
    edgeTap.current = again ? null : { axis: resize.axis, index: resize.index, x: event.clientX, y: event.clientY, at };
    if (again && resize.axis === 'col') void store.cells.autofitCols([resize.index]);
    else if (again) void store.cells.autofitRow(resize.index);
    return true;
  };

  // A finger that starts on a header, an edge, the corner, the outline gutter or a split bar, on a
  // cell in reference mode, or a second finger, is the grid's: the view does not scroll under it.
  const ownTouch = useRef<(event: TouchEvent) => void>(() => undefined);
  ownTouch.current = (event: TouchEvent) => {
    const touch = event.touches[0];
    if (!touch) return;
    const bounds = scrollRef.current!.getBoundingClientRect();
    const inGutter = (touch.clientX - bounds.left) / zoom < gutterW || (touch.clientY - bounds.top) / zoom < gutterH;
    const zone = hitAt(touch.clientX, touch.clientY, true).zone;
    const state = store.getState();
    const pointing = zone === 'cell' && !!state.edit && state.touchRefMode;
    if (event.touches.length > 1 || inGutter || pointing || ['colEdge', 'rowEdge', 'colHeader', 'rowHeader', 'corner', 'splitter'].includes(zone)) event.preventDefault();
  };
  useEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const onTouchStart = (event: TouchEvent) => ownTouch.current(event);
    element.addEventListener('touchstart', onTouchStart, { passive: false });
    return () => element.removeEventListener('touchstart', onTouchStart);
  }, []);

  const onPointerMove = (event: React.PointerEvent) => {
    if (!onTouchResizeMove(event)) onPinchMove(event);
  };
  const onPointerCancel = (event: React.PointerEvent) => {
    onPinchEnd(event);
    endTouchResize(event);
    tap.current = null;
  };

  const onPointerUp = (event: React.PointerEvent) => {
    if (event.pointerType !== 'touch') return;
    onPinchEnd(event);
    lastTouch.current = performance.now();
    if (endTouchResize(event)) return;
    const started = tap.current;
    tap.current = null;
    if (!started || started.hit.zone !== 'cell') return;
    if (performance.now() - started.at > TAP_MS || Math.hypot(event.clientX - started.x, event.clientY - started.y) > TAP_SLOP) return;
    void tapSelect({ row: started.hit.row, col: started.hit.col });
  };

  // The selection handles: dragging one moves its corner, the other staying fixed; a tap acts as a tap on the grid.
  const handleDrag = useRef<{ fixed: CellPos; x: number; y: number; moved: boolean; end: boolean } | null>(null);
  const onHandleDown = (event: React.PointerEvent, end: boolean) => {
    event.preventDefault();
    event.stopPropagation();
    lastTouch.current = performance.now();
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    const state = store.getState();
    const point = state.touchRefMode ? state.edit?.point : null;
    const rect = point ? spanRect(point.anchor, point.focus) : selectionRect(normalizeSelection(state.selection, store.merges(activeSheet)));
    const fixed = end ? { row: rect.r0, col: rect.c0 } : { row: rect.r1, col: rect.c1 };
    handleDrag.current = { fixed, x: event.clientX, y: event.clientY, moved: false, end };
  };
  const onHandleMove = (event: React.PointerEvent) => {
    const current = handleDrag.current;
    if (!current) return;
    if (!current.moved && Math.hypot(event.clientX - current.x, event.clientY - current.y) <= HANDLE_DRAG_START) return;
    current.moved = true;
    scrollAtEdge(event.clientX, event.clientY, () => onHandleMove(event));
    const { cols, rows } = store.geometry(activeSheet);
    // Looked up half a cell inwards, so that the handle sits on the corner rather than past it.
    const inward = current.end ? -1 : 1;
    const hit = hitAt(event.clientX + (inward * cols.defaultSize * zoom) / 2, event.clientY + (inward * rows.defaultSize * zoom) / 2);
    if (hit.zone !== 'cell') return;
    const cell = { row: hit.row, col: hit.col };
    if (store.getState().touchRefMode && store.getState().edit) store.editing.pointRange(current.fixed, cell);
    else store.select({ anchor: current.fixed, focus: cell });
  };
  const onHandleUp = (event: React.PointerEvent) => {
    const current = handleDrag.current;
    handleDrag.current = null;
    stopEdgeScroll();
    lastTouch.current = performance.now();
    if (!current || current.moved) return;
    const hit = hitAt(event.clientX, event.clientY);
    if (hit.zone === 'cell') void tapSelect({ row: hit.row, col: hit.col });
  };

  // The touch fill handle: a drag shows the extension and fills on release; a tap opens the fill menu.
  const touchFill = useRef<{ x: number; y: number; moved: boolean } | null>(null);
  const [fillMenu, setFillMenu] = useState<{ x: number; y: number } | null>(null);
  const onFillHandleDown = (event: React.PointerEvent) => {
    event.preventDefault();
    event.stopPropagation();
    lastTouch.current = performance.now();
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    touchFill.current = { x: event.clientX, y: event.clientY, moved: false };
    void store.selectionRange().then((src) => {
      if (touchFill.current) drag.current = { kind: 'fill', src, dst: null, mode: 'auto', asked: 0 };
    });
  };
  const onFillHandleMove = (event: React.PointerEvent) => {
    const current = touchFill.current;
    const fill = drag.current;
    if (!current || fill?.kind !== 'fill') return;
    if (!current.moved && Math.hypot(event.clientX - current.x, event.clientY - current.y) <= HANDLE_DRAG_START) return;
    current.moved = true;
    fillMove(fill, event.nativeEvent);
    scrollAtEdge(event.clientX, event.clientY, () => fillMove(fill, event.nativeEvent));
  };
  const onFillHandleUp = (event: React.PointerEvent) => {
    const current = touchFill.current;
    const fill = drag.current;
    touchFill.current = null;
    drag.current = null;
    stopEdgeScroll();
    lastTouch.current = performance.now();
    endFillShow();
    if (!current) return;
    if (!current.moved) tappedFill.current = { x: event.clientX, y: event.clientY };
    else if (fill?.kind === 'fill' && fill.dst) void store.cells.fill(fill.src, fill.dst, 'auto');
  };
  // The menu opens on the tap's click: opened on the lift, its backdrop would take that click and close it.
  const tappedFill = useRef<{ x: number; y: number } | null>(null);
  const onFillHandleClick = () => {
    const at = tappedFill.current;
    tappedFill.current = null;
    if (at) setFillMenu(at);
  };
  const fillMenuItems: MenuEntry[] = [
    { id: 'fill-down', label: translate('norva.touch.fillDown'), onSelect: () => void store.fillCopy('down') },
    { id: 'fill-right', label: translate('norva.touch.fillRight'), onSelect: () => void store.fillCopy('right') },
    { id: 'fill-series', label: translate('norva.touch.fillSeries'), onSelect: () => void store.cells.fillWithin('series') },
    { id: 'copy-cells', label: translate('norva.touch.copyCells'), onSelect: () => void store.cells.fillWithin('copy') },
  ];

  return {
    lastTouch,
    onPointerDown,
    onPointerMove,
    onPointerUp,
    onPointerCancel,
    onHandleDown,
    onHandleMove,
    onHandleUp,
    onFillHandleDown,
    onFillHandleMove,
    onFillHandleUp,
    onFillHandleClick,
    fillMenu,
    setFillMenu,
    fillMenuItems,
  };
}
