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

const ROW_MARGIN = 8;
const COL_MARGIN = 2;
const CLIP_MARK_REPAINT_MS = 120;

/** What the last frame painted in every pane, in the cell canvas's coordinates, with the looks of texts, fills and lines. */
export interface PaintRecord {
  texts: { row: number; col: number; text: string; x: number; y: number; font: string; color: string; clipX: number; clipW: number; rotation?: number }[];
  fills: { x: number; y: number; w: number; h: number; color: string }[];
  lines: { x1: number; y1: number; x2: number; y2: number; color: string; width: number }[];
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
    if (!isWholeRows(rect) && !isWholeCols(rect) && panes[0]) {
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
    schedule();
  };

  const cellAt = (clientX: number, clientY: number) => {
    const element = scrollRef.current!;
    const bounds = element.getBoundingClientRect();
    const x = (clientX - bounds.left) / zoom - headerW;
    const y = (clientY - bounds.top) / zoom - headerH;
    if (x < 0 || y < 0) return null;
    const content = viewToContent(areaView(), x, y);
    const { cols, rows } = store.geometry(activeSheet);
    return { row: rows.indexAt(content.y), col: cols.indexAt(content.x) };
  };

  const onMouseDown = (event: React.MouseEvent) => {
    const cell = cellAt(event.clientX, event.clientY);
    scrollRef.current?.focus();
    if (!cell) return;
    const current = store.getState().selection;
    store.select(event.shiftKey ? { anchor: current.anchor, focus: cell } : { anchor: cell, focus: cell });
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    const { rows } = store.geometry(activeSheet);
    const pageRows = Math.max(1, Math.floor(areaView().height / rows.defaultSize) - 1);
    const key = { key: event.key, shift: event.shiftKey, ctrl: event.ctrlKey || event.metaKey };
    if (!/^(Arrow|Page|Home|End|Tab|Enter)/.test(event.key) && !(key.ctrl && event.key.toLowerCase() === 'a')) return;
    // Sheet switching and outline grouping belong to the shortcut table.
    if (event.altKey || (key.ctrl && event.key.startsWith('Page'))) return;
    event.preventDefault();
    void store.navigateKey(key, pageRows);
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
        onMouseDown={onMouseDown}
        onKeyDown={onKeyDown}
      >
        <div style={{ width: scrollSize.width, height: scrollSize.height }} />
      </div>
    </div>
  );
}
