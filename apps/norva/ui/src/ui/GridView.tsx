import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { buildCellOps, type CellOp, type PaintSheet, type TextOp } from '../grid/cellPaint';
import { drawFilterButtons, type AutoFilterRecord, type SortStateRecord } from '../grid/filterButtons';
import { translate } from '../i18n/i18n';
import { paintOps, prepareCanvas } from '../grid/painter';
import { canvasMeasure } from '../grid/textMeasure';
import {
  activeSpill,
  COL_HEADER_HEIGHT,
  drawCircles,
  drawClipMark,
  drawHeaders,
  drawSpillOutline,
  drawSelection,
  drawSelectionAreas,
  drawReferenceBoxes,
  type ReferenceBox,
  drawSplitAndFreeze,
  rangeBox,
  ROW_HEADER_WIDTH,
  SELECTION_COLOR,
} from '../grid/overlays';
import { panesOf, scrollToReveal, splitHere, viewToContent, type GridAreaView } from '../grid/panes';
import { isWholeCols, isWholeRows, mergeAt, normalizeSelection, selectionRect } from '../grid/selection';
import type { AppStore } from '../store/appStore';
import { COL_COUNT, LAST_COL, LAST_ROW, ROW_COUNT, type Rect } from '../store/types';
import { useObservable } from './useStore';
import { EditBox, EditPopups } from './CellEditor';
import { cellFont } from '../grid/cellPaint';

const ROW_MARGIN = 8;
const COL_MARGIN = 2;
const CLIP_MARK_REPAINT_MS = 120;

/** What the last frame painted in every pane, in the cell canvas's coordinates, with the looks of texts, fills and lines. */
export interface PaintRecord {
  texts: { row: number; col: number; text: string; x: number; y: number; font: string; color: string; clipX: number; clipW: number; rotation?: number }[];
  fills: { x: number; y: number; w: number; h: number; color: string }[];
  lines: { x1: number; y1: number; x2: number; y2: number; color: string; width: number }[];
  /** The open edit on the shown sheet, the framed references of its formula and the clipboard mark. */
  edit?: { row: number; col: number; text: string } | null;
  refs?: ReferenceBox[];
  clip?: { range: Rect; cut: boolean } | null;
}

declare global {
  interface Window {
    __norvaPaint?: PaintRecord;
    __norvaTexts?: unknown[];
    __norvaCfOps?: unknown[];
  }
}

function recordPane(record: PaintRecord, ops: CellOp[], x: number, y: number): void {
  for (const op of ops) {
    if (op.op === 'text') {
      record.texts.push({
        row: op.row,
        col: op.col,
        text: op.text,
        x: x + op.x,
        y: y + op.y,
        font: op.font,
        color: op.color,
        clipX: x + op.clipX,
        clipW: op.clipW,
        rotation: op.rotation,
      });
    } else if (op.op === 'fill') record.fills.push({ x: x + op.x, y: y + op.y, w: op.w, h: op.h, color: op.color });
    else if (op.op === 'line') {
      record.lines.push({ x1: x + op.x1, y1: y + op.y1, x2: x + op.x2, y2: y + op.y2, color: op.color, width: op.width });
    }
  }
}

/** The formula's text cut into plain runs and reference runs in their colours. */
function overlaySpans(text: string, refs: { start: number; end: number; color: string }[]) {
  const spans = [];
  let at = 0;
  for (const ref of refs) {
    if (ref.start < at) continue;
    if (ref.start > at) spans.push(<span key={`t${at}`}>{text.slice(at, ref.start)}</span>);
    spans.push(
      <span key={`r${ref.start}`} style={{ color: ref.color }}>
        {text.slice(ref.start, ref.end)}
      </span>,
    );
    at = ref.end;
  }
  if (at < text.length) spans.push(<span key={`t${at}`}>{text.slice(at)}</span>);
  return spans;
}

/** The references of the edited formula that lie on the shown sheet, the pointed one dashed. */
function referenceBoxes(store: AppStore): ReferenceBox[] {
  const state = store.getState();
  const edit = state.edit;
  if (!edit) return [];
  const point = edit.point;
  return store.editing
    .editRefs()
    .filter((ref) => store.editing.refSheet(ref) === state.activeSheet)
    .map((ref) => ({ range: ref.range, color: ref.color, dashed: !!point && point.start === ref.start && point.end === ref.end }));
}

interface GridPoint {
  zone: 'cell' | 'colHeader' | 'rowHeader' | 'corner';
  row: number;
  col: number;
}

/** A key that types a character into a new edit: no Ctrl, Cmd or Alt, and not Shift+Space. */
function isPrintable(event: React.KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey || [...event.key].length !== 1) return false;
  return !(event.shiftKey && event.key === ' ');
}

interface Extents {
  rows: number;
  cols: number;
}

export function GridView({ store }: { store: AppStore }) {
  const rootRef = useRef<HTMLDivElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const cellsRef = useRef<HTMLCanvasElement>(null);
  const headersRef = useRef<HTMLCanvasElement>(null);
  const frame = useRef<number | null>(null);
  const extents = useRef<Extents>({ rows: 0, cols: 0 });
  const usedRef = useRef({ lastRow: -1, lastCol: -1 });
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [scrollSize, setScrollSize] = useState({ width: 0, height: 0 });
  const [busy, setBusy] = useState(false);
  const version = useObservable(store, (s) => s.version);
  const activeSheet = useObservable(store, (s) => s.activeSheet);
  const selection = useObservable(store, (s) => s.selection);
  const revision = useObservable(store, (s) => s.revision);
  const edit = useObservable(store, (s) => s.edit);
  const [, setScrollTick] = useState(0);
  const view = store.sheetView(activeSheet);
  const headings = view.showHeadings;
  const headerW = headings ? ROW_HEADER_WIDTH : 0;
  const headerH = headings ? COL_HEADER_HEIGHT : 0;
  const zoom = view.zoom / 100;

  useEffect(() => store.watchBusy(setBusy), [store]);

  // The whole sheet's used extent sizes the scroll area, asked again whenever the document changes.
  useEffect(() => {
    let live = true;
    store
      .usedExtent(activeSheet)
      .then((extent) => {
        if (!live) return;
        usedRef.current = extent;
        schedule();
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, activeSheet, revision]);


  const areaView = useCallback((): GridAreaView => {
    const { cols, rows } = store.geometry(store.getState().activeSheet);
    const sheetView = store.sheetView(store.getState().activeSheet);
    const element = scrollRef.current;
    const top = sheetView.topRow ?? 0;
    const left = sheetView.leftCol ?? 0;
    const frozen = sheetView.frozenRows > 0 || sheetView.frozenCols > 0;
    const splitX = frozen ? 0 : Math.round((sheetView.splitX ?? 0) / 15);
    const splitY = frozen ? 0 : Math.round((sheetView.splitY ?? 0) / 15);
    return {
      frozenW: sheetView.frozenCols > 0 ? cols.offset(left + sheetView.frozenCols) - cols.offset(left) : 0,
      frozenH: sheetView.frozenRows > 0 ? rows.offset(top + sheetView.frozenRows) - rows.offset(top) : 0,
      scrollX: element?.scrollLeft ?? 0,
      scrollY: element?.scrollTop ?? 0,
      width: Math.max(0, (element?.clientWidth ?? 0) - headerW),
      height: Math.max(0, (element?.clientHeight ?? 0) - headerH),
      originX: frozen ? cols.offset(left) : 0,
      originY: frozen ? rows.offset(top) : 0,
      splitX,
      splitY,
      scrollX0: cols.offset(left),
      scrollY0: rows.offset(top),
    };
  }, [store, headerW, headerH]);

  const paint = useCallback(() => {
    frame.current = null;
    const cellsCanvas = cellsRef.current;
    const headerCanvas = headersRef.current;
    if (!cellsCanvas || !headerCanvas) return;
    const state = store.getState();
    const sheet = state.activeSheet;
    const gridView = areaView();
    const { cols, rows } = store.geometry(sheet);
    const cache = store.cache(sheet);
    const sheetView = store.sheetView(sheet);

    const used = usedRef.current;
    const loaded = store.loadedExtent(sheet);
    const lastRow = Math.max(used.lastRow, loaded.lastRow);
    const lastCol = Math.max(used.lastCol, loaded.lastCol);
    const rowCount = Math.min(ROW_COUNT, Math.max(200, lastRow + 51, extents.current.rows));
    const colCount = Math.min(COL_COUNT, Math.max(30, lastCol + 11, extents.current.cols));
    const width = headerW + cols.offset(colCount);
    const height = headerH + rows.offset(rowCount);
    setScrollSize((old) => (old.width === width && old.height === height ? old : { width, height }));

    const ctx = prepareCanvas(cellsCanvas, gridView.width, gridView.height);
    if (!ctx) return;
    if (!store.measure) store.measure = canvasMeasure(ctx);
    const measure = store.measure;
    const paintSheet: PaintSheet = {
      colGeom: cols,
      rowGeom: rows,
      cells: cache.cells,
      rows: cache.rows,
      cols: cache.cols,
      merges: cache.merges,
      cf: cache.cf,
      showFormulas: state.showFormulas,
      theme: state.info?.theme,
    };
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, gridView.width, gridView.height);
    const merges = cache.merges;
    const selection = normalizeSelection(state.selection, merges);
    const rect = selectionRect(selection);
    const anchor = selection.anchor;
    const anchorMerge = mergeAt(merges, anchor.row, anchor.col);
    const active: Rect = anchorMerge ?? { r0: anchor.row, c0: anchor.col, r1: anchor.row, c1: anchor.col };
    const panes = panesOf(gridView);
    const spill = state.edit
      ? null
      : activeSpill(anchor, (row, col) => cache.cells.get(row)?.get(col), cache.spills.values());
    const clip = state.clipMark?.sheet === sheet ? state.clipMark.range : null;
    const circles = state.circles?.sheet === sheet ? state.circles.cells : [];
    const refBoxes = referenceBoxes(store);
    const now = performance.now();
    const info = store.sheetInfo(sheet);
    const autoFilter = (info?.autoFilter as AutoFilterRecord | undefined) ?? null;
    const sortState = (info?.sortState as SortStateRecord | undefined) ?? null;
    const cfOps: CellOp[] = [];
    const record: PaintRecord = { texts: [], fills: [], lines: [] };
    let firstTexts: TextOp[] = [];
    for (let index = panes.length - 1; index >= 0; index--) {
      const pane = panes[index];
      const [r0, r1] = rows.visibleRange(pane.vp.scrollY, pane.vp.height);
      const [c0, c1] = cols.visibleRange(pane.vp.scrollX, pane.vp.width);
      void store.ensureRegion(
        sheet,
        Math.max(0, r0 - ROW_MARGIN),
        Math.max(0, c0 - COL_MARGIN),
        Math.min(LAST_ROW, r1 + ROW_MARGIN),
        Math.min(LAST_COL, c1 + COL_MARGIN),
      );
      let ops = buildCellOps(pane.vp, paintSheet, store.styles(), measure);
      if (!sheetView.showGridlines) ops = ops.filter((op) => op.op !== 'gridlines');
      ctx.save();
      ctx.translate(pane.x, pane.y);
      ctx.beginPath();
      ctx.rect(0, 0, pane.vp.width, pane.vp.height);
      ctx.clip();
      paintOps(ctx, ops, null);
      drawSelection(ctx, pane, cols, rows, rect, active);
      drawSelectionAreas(ctx, pane, cols, rows, selection.areas ?? []);
      if (refBoxes.length) drawReferenceBoxes(ctx, pane, cols, rows, refBoxes);
      if (spill) drawSpillOutline(ctx, pane, cols, rows, spill);
      if (autoFilter) drawFilterButtons(ctx, pane, autoFilter, sortState, cols, rows);
      if (clip) drawClipMark(ctx, pane, cols, rows, clip, now);
      if (circles.length) drawCircles(ctx, pane, cols, rows, circles);
      ctx.restore();
      cfOps.push(...ops.filter((op) => op.op === 'bar' || op.op === 'icon'));
      recordPane(record, ops, pane.x, pane.y);
      if (index === panes.length - 1) firstTexts = ops.filter((op): op is TextOp => op.op === 'text');
    }
    drawSplitAndFreeze(ctx, gridView);
    if (!state.edit && !isWholeRows(rect) && !isWholeCols(rect) && panes[0]) {
      const box = rangeBox(panes[0], cols, rows, rect);
      const x = panes[0].x + box.x + box.w;
      const y = panes[0].y + box.y + box.h;
      if (x >= 0 && y >= 0 && x <= gridView.width && y <= gridView.height) {
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(x - 4, y - 4, 8, 8);
        ctx.fillStyle = SELECTION_COLOR;
        ctx.fillRect(x - 3, y - 3, 6, 6);
      }
    }
    const edit = state.edit && state.edit.sheet === sheet ? state.edit : null;
    record.edit = edit ? { row: edit.cell.row, col: edit.cell.col, text: edit.text } : null;
    record.refs = refBoxes;
    record.clip = state.clipMark?.sheet === sheet ? { range: state.clipMark.range, cut: state.clipMark.cut } : null;
    window.__norvaPaint = record;
    window.__norvaTexts = firstTexts.map((op) => ({ row: op.row, col: op.col, text: op.text, clipX: op.clipX, clipW: op.clipW, rotation: op.rotation }));
    window.__norvaCfOps = cfOps;

    if (sheetView.showHeadings) {
      const element = scrollRef.current!;
      const hctx = prepareCanvas(headerCanvas, element.clientWidth, element.clientHeight);
      const filterRows = autoFilter ? { r0: autoFilter.r0 + 1, r1: autoFilter.r1 } : null;
      if (hctx) {
        drawHeaders(hctx, { view: gridView, cols, rows, selection: rect, width: element.clientWidth, height: element.clientHeight, filterRows });
      }
    }
    cellsCanvas.dataset.frozen = `${sheetView.frozenRows},${sheetView.frozenCols}`;
    cellsCanvas.dataset.topLeft = `${sheetView.topRow ?? 0},${sheetView.leftCol ?? 0}`;
    cellsCanvas.dataset.split = `${gridView.splitX},${gridView.splitY}`;
    cellsCanvas.dataset.circles = circles.map((c) => `${c.r0},${c.c0}`).join(';');
  }, [store, areaView, headerW, headerH]);

  const schedule = useCallback(() => {
    if (frame.current === null) frame.current = requestAnimationFrame(paint);
  }, [paint]);

  // A resize paints at once, so that a grown window never shows an unpainted strip for a frame.
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const observer = new ResizeObserver(() => {
      setSize({ width: element.clientWidth, height: element.clientHeight });
      paint();
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [paint]);

  useEffect(() => store.subscribe(schedule), [store, schedule]);

  // The marching border of a copied block moves only while one is shown.
  const clipShown = useObservable(store, (s) => s.clipMark !== null);
  useEffect(() => {
    if (!clipShown) return;
    const timer = setInterval(schedule, CLIP_MARK_REPAINT_MS);
    return () => clearInterval(timer);
  }, [clipShown, schedule]);
  useEffect(schedule, [schedule, size, version, selection, activeSheet]);

  useEffect(() => {
    extents.current = { rows: 0, cols: 0 };
    const element = scrollRef.current;
    if (!element) return;
    const { cols, rows } = store.geometry(activeSheet);
    const sheetView = store.sheetView(activeSheet);
    const frozen = sheetView.frozenRows > 0 || sheetView.frozenCols > 0;
    const paneRow = frozen ? Math.max(sheetView.paneRow ?? 0, (sheetView.topRow ?? 0) + sheetView.frozenRows) : (sheetView.topRow ?? 0);
    const paneCol = frozen ? Math.max(sheetView.paneCol ?? 0, (sheetView.leftCol ?? 0) + sheetView.frozenCols) : (sheetView.leftCol ?? 0);
    extents.current = { rows: paneRow + 60, cols: paneCol + 20 };
    const originRow = frozen ? (sheetView.topRow ?? 0) + sheetView.frozenRows : 0;
    const originCol = frozen ? (sheetView.leftCol ?? 0) + sheetView.frozenCols : 0;
    element.scrollTop = rows.offset(paneRow) - rows.offset(originRow);
    element.scrollLeft = cols.offset(paneCol) - cols.offset(originCol);
    schedule();
    // The scroll position follows the shown sheet and its pane settings only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, activeSheet, view.frozenRows, view.frozenCols, view.topRow, view.leftCol]);

  useEffect(() => {
    store.hooks.focusGrid = () => scrollRef.current?.focus();
    store.hooks.focusEditor = () => {
      const origin = store.getState().edit?.origin;
      const selector = origin === 'bar' ? '[data-formula-bar]' : '[data-testid="cell-editor"]';
      document.querySelector<HTMLTextAreaElement>(selector)?.focus({ preventScroll: true });
    };
    store.hooks.revealCell = (row, col) =>
      requestAnimationFrame(() => {
        const element = scrollRef.current;
        if (!element) return;
        const gridView = areaView();
        const { cols, rows } = store.geometry(store.getState().activeSheet);
        const merge = mergeAt(store.merges(store.getState().activeSheet), row, col);
        const target = merge ?? { r0: row, c0: col, r1: row, c1: col };
        const options = (origin: number, split: number, scroll0: number) => ({ origin, split, scroll0 });
        const y = scrollToReveal(gridView.frozenH, gridView.scrollY, gridView.height, rows.offset(target.r0), rows.offset(target.r1 + 1), options(gridView.originY, gridView.splitY, gridView.scrollY0));
        const x = scrollToReveal(gridView.frozenW, gridView.scrollX, gridView.width, cols.offset(target.c0), cols.offset(target.c1 + 1), options(gridView.originX, gridView.splitX, gridView.scrollX0));
        if (row + 20 >= extents.current.rows) extents.current.rows = row + 50;
        if (col + 5 >= extents.current.cols) extents.current.cols = col + 10;
        paint();
        if (y !== null) element.scrollTop = y;
        if (x !== null) element.scrollLeft = x;
        schedule();
      });
    store.hooks.viewport = () => {
      const gridView = areaView();
      const { cols, rows } = store.geometry(store.getState().activeSheet);
      const sheetView = store.sheetView(store.getState().activeSheet);
      const main = panesOf(gridView)[0];
      const paneRow = rows.indexAt(main?.vp.scrollY ?? 0);
      const paneCol = cols.indexAt(main?.vp.scrollX ?? 0);
      return {
        sheet: store.getState().activeSheet,
        topRow: sheetView.frozenRows > 0 ? (sheetView.topRow ?? 0) : paneRow,
        leftCol: sheetView.frozenCols > 0 ? (sheetView.leftCol ?? 0) : paneCol,
        paneRow,
        paneCol,
      };
    };
    store.hooks.splitHere = () => {
      const { cols, rows } = store.geometry(store.getState().activeSheet);
      return splitHere(areaView(), cols, rows, store.activeAnchor());
    };
    return () => {
      store.hooks.splitHere = undefined;
      store.hooks.focusGrid = undefined;
      store.hooks.focusEditor = undefined;
      store.hooks.revealCell = undefined;
      store.hooks.viewport = undefined;
    };
  }, [store, areaView, paint, schedule]);

  const onScroll = () => {
    const element = scrollRef.current;
    if (!element) return;
    const { cols, rows } = store.geometry(activeSheet);
    const gridView = areaView();
    const lastRow = rows.indexAt(gridView.originY + gridView.frozenH + element.scrollTop + gridView.height);
    const lastCol = cols.indexAt(gridView.originX + gridView.frozenW + element.scrollLeft + gridView.width);
    if (element.scrollTop + element.clientHeight >= element.scrollHeight - 4 * rows.defaultSize) {
      extents.current.rows = Math.max(extents.current.rows, lastRow + 100);
    }
    if (element.scrollLeft + element.clientWidth >= element.scrollWidth - 2 * cols.defaultSize) {
      extents.current.cols = Math.max(extents.current.cols, lastCol + 20);
    }
    if (store.getState().edit) setScrollTick((tick) => tick + 1);
    schedule();
  };

  /** Where the in-cell editor lies: over the edited cell (or its merged area) in the pane that shows it. */
  const editorPlacement = () => {
    if (!edit || edit.sheet !== activeSheet) return null;
    const { cols, rows } = store.geometry(activeSheet);
    const target = mergeAt(store.merges(activeSheet), edit.cell.row, edit.cell.col) ?? { r0: edit.cell.row, c0: edit.cell.col, r1: edit.cell.row, c1: edit.cell.col };
    const panes = panesOf(areaView());
    const x0 = cols.offset(target.c0);
    const y0 = rows.offset(target.r0);
    const pane =
      panes.find((p) => x0 >= p.vp.scrollX && x0 < p.vp.scrollX + p.vp.width && y0 >= p.vp.scrollY && y0 < p.vp.scrollY + p.vp.height) ?? panes[0];
    if (!pane) return null;
    const box = rangeBox(pane, cols, rows, target);
    const style = store.styles()[store.cellAt(edit.cell.row, edit.cell.col)?.style ?? 0] ?? {};
    const font = cellFont(style);
    const measure = store.measure ?? ((text: string) => text.length * 7);
    const width = Math.max(box.w, Math.ceil(measure(`${edit.text}WW`, font)) + 6);
    return { left: headerW + pane.x + box.x, top: headerH + pane.y + box.y, width, height: box.h, font };
  };
  const placement = editorPlacement();
  const overlayRefs = placement ? store.editing.editRefs() : [];

  /** The zone under a client point: a cell, a column or row header, the corner, or nothing. */
  const hitAt = (clientX: number, clientY: number): GridPoint | null => {
    const element = scrollRef.current!;
    const bounds = element.getBoundingClientRect();
    const px = (clientX - bounds.left) / zoom;
    const py = (clientY - bounds.top) / zoom;
    if (px < 0 || py < 0 || px > element.clientWidth || py > element.clientHeight) return null;
    const x = px - headerW;
    const y = py - headerH;
    if (x < 0 && y < 0) return { zone: 'corner', row: 0, col: 0 };
    const content = viewToContent(areaView(), Math.max(0, x), Math.max(0, y));
    const { cols, rows } = store.geometry(activeSheet);
    const cell = { row: rows.indexAt(content.y), col: cols.indexAt(content.x) };
    if (y < 0) return { zone: 'colHeader', ...cell };
    if (x < 0) return { zone: 'rowHeader', ...cell };
    return { zone: 'cell', ...cell };
  };

  const drag = useRef<{ zone: GridPoint['zone']; anchor: { row: number; col: number }; pointing: boolean } | null>(null);

  const pointedRect = (zone: GridPoint['zone'], anchor: { row: number; col: number }, at: { row: number; col: number }) => {
    if (zone === 'colHeader') return { anchor: { row: 0, col: anchor.col }, focus: { row: LAST_ROW, col: at.col } };
    if (zone === 'rowHeader') return { anchor: { row: anchor.row, col: 0 }, focus: { row: at.row, col: LAST_COL } };
    return { anchor, focus: at };
  };

  const onMouseDown = async (event: React.MouseEvent) => {
    if (event.button !== 0) return;
    const hit = hitAt(event.clientX, event.clientY);
    if (!hit) return;
    const editing = store.editing;
    if (store.getState().edit && hit.zone !== 'corner') {
      if (editing.canPoint()) {
        event.preventDefault();
        const point = store.getState().edit!.point;
        const anchor = event.shiftKey && point ? point.anchor : hit;
        const span = pointedRect(hit.zone, anchor, hit);
        editing.pointRange(span.anchor, span.focus);
        drag.current = { zone: hit.zone, anchor: span.anchor, pointing: true };
        return;
      }
      await editing.commitEdit();
      if (store.getState().edit || store.getState().activeSheet !== activeSheet) return;
    }
    scrollRef.current?.focus();
    const current = store.getState().selection;
    if (hit.zone === 'corner') {
      store.select({ anchor: { row: 0, col: 0 }, focus: { row: LAST_ROW, col: LAST_COL } });
      return;
    }
    const anchor = event.shiftKey ? current.anchor : { row: hit.row, col: hit.col };
    const span = pointedRect(hit.zone, anchor, hit);
    store.select(span);
    drag.current = { zone: hit.zone, anchor: span.anchor, pointing: false };
  };

  // A right click outside the selection selects what it hit first, then the menu opens for it.
  const onContextMenu = (event: React.MouseEvent) => {
    const hit = hitAt(event.clientX, event.clientY);
    if (!hit || hit.zone === 'corner' || !store.hooks.contextMenu) return;
    event.preventDefault();
    const rect = selectionRect(store.getState().selection);
    const inside = hit.row >= rect.r0 && hit.row <= rect.r1 && hit.col >= rect.c0 && hit.col <= rect.c1;
    if (!inside) store.select(pointedRect(hit.zone, { row: hit.row, col: hit.col }, hit));
    store.hooks.contextMenu({ x: event.clientX, y: event.clientY }, hit.zone);
  };

  // A drag extends the selection (or the pointed reference) while the button is held; releasing ends it.
  useEffect(() => {
    const onMove = (event: MouseEvent) => {
      const current = drag.current;
      if (!current || (event.buttons & 1) === 0) return;
      const hit = hitAt(event.clientX, event.clientY);
      if (!hit || hit.zone === 'corner') return;
      const span = pointedRect(current.zone, current.anchor, hit);
      if (current.pointing) {
        if (store.getState().edit) store.editing.pointRange(span.anchor, span.focus);
        return;
      }
      const selection = store.getState().selection;
      if (selection.focus.row !== span.focus.row || selection.focus.col !== span.focus.col) store.select(span);
    };
    const onUp = () => {
      drag.current = null;
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  });

  const onDoubleClick = (event: React.MouseEvent) => {
    const hit = hitAt(event.clientX, event.clientY);
    if (!hit || hit.zone !== 'cell' || store.getState().edit) return;
    store.select({ anchor: { row: hit.row, col: hit.col }, focus: { row: hit.row, col: hit.col } });
    store.editing.beginEdit(null);
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.target !== scrollRef.current || store.getState().edit) return;
    const { rows } = store.geometry(activeSheet);
    const pageRows = Math.max(1, Math.floor(areaView().height / rows.defaultSize) - 1);
    const key = { key: event.key, shift: event.shiftKey, ctrl: event.ctrlKey || event.metaKey };
    if (event.key === 'Escape') {
      if (store.getState().painter) store.set({ painter: null });
      else store.cells.clearClip();
      return;
    }
    if (isPrintable(event)) {
      event.preventDefault();
      store.editing.beginEdit(event.key);
      return;
    }
    if (!/^(Arrow|Page|Home|End|Tab|Enter)/.test(event.key) && !(key.ctrl && event.key.toLowerCase() === 'a')) return;
    // Sheet switching and outline grouping belong to the shortcut table.
    if (event.altKey || (key.ctrl && event.key.startsWith('Page'))) return;
    event.preventDefault();
    void store.navigateKey(key, pageRows);
  };

  // Copy and cut take the selection as the copied block; paste uses the block when the clipboard
  // holds its text (or nothing), else the clipboard's text.
  const onCopy = (event: React.ClipboardEvent, cut: boolean) => {
    if (store.getState().edit) return;
    event.preventDefault();
    void store.copy(cut).then((text) => {
      if (text) return navigator.clipboard?.writeText(text).catch(() => undefined);
      return undefined;
    });
  };
  const onPaste = (event: React.ClipboardEvent) => {
    if (store.getState().edit) return;
    event.preventDefault();
    const text = event.clipboardData.getData('text/plain');
    void store.paste(text === '' ? undefined : text);
  };

  return (
    <div
      ref={rootRef}
      data-testid="grid-root"
      data-zoom={view.zoom}
      className="relative min-h-0 min-w-0 flex-1 overflow-hidden bg-white"
      style={zoom !== 1 ? { zoom } : undefined}
    >
      <canvas ref={headersRef} className="pointer-events-none absolute left-0 top-0" hidden={!headings} />
      <canvas
        ref={cellsRef}
        data-testid="grid-cells"
        className="pointer-events-none absolute"
        style={{ left: headerW, top: headerH }}
      />
      <div
        ref={scrollRef}
        data-testid="grid"
        role="grid"
        aria-label={translate('norva.cells')}
        aria-rowcount={ROW_COUNT}
        aria-colcount={COL_COUNT}
        data-norva-grid=""
        data-busy={busy ? '' : undefined}
        tabIndex={0}
        className="absolute inset-0 overflow-auto outline-none"
        onScroll={onScroll}
        onMouseDown={(event) => void onMouseDown(event)}
        onDoubleClick={onDoubleClick}
        onContextMenu={onContextMenu}
        onKeyDown={onKeyDown}
        onCopy={(event) => onCopy(event, false)}
        onCut={(event) => onCopy(event, true)}
        onPaste={onPaste}
      >
        <div style={{ width: scrollSize.width, height: scrollSize.height }} />
      </div>
      {placement && edit && (
        <div className="absolute z-20" style={{ left: placement.left, top: placement.top }}>
          <EditBox
            store={store}
            origin="cell"
            testId="cell-editor"
            label={translate('norva.cellEditor')}
            className="block resize-none overflow-hidden whitespace-pre border-2 border-[#217346] bg-white px-[1px] leading-none outline-none"
            style={{
              width: placement.width,
              height: Math.max(placement.height, 20),
              font: placement.font,
              color: overlayRefs.length ? 'transparent' : undefined,
              caretColor: '#000000',
            }}
          />
          {overlayRefs.length > 0 && (
            <div
              data-testid="formula-overlay"
              aria-hidden="true"
              className="pointer-events-none absolute left-0 top-0 overflow-hidden whitespace-pre border-2 border-transparent px-[1px] leading-none"
              style={{ width: placement.width, height: Math.max(placement.height, 20), font: placement.font, paddingTop: 2 }}
            >
              {overlaySpans(edit.text, overlayRefs)}
            </div>
          )}
          <EditPopups store={store} origin="cell" style={{ left: 0, top: Math.max(placement.height, 20) + 2 }} />
        </div>
      )}
    </div>
  );
}
