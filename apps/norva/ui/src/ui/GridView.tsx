import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { drawPageBreaks, movedBreaks, sheetBreaks } from '../print/pageBreakPreview';
import { buildCellOps, type CellOp, type PaintSheet, type TextOp } from '../grid/cellPaint';
import { drawFilterButtons, drawTotalsButton, filterButtonAt, onButton, type AutoFilterRecord, type SortStateRecord } from '../grid/filterButtons';
import { openCellDropdown } from './cellDropdown';
import { CellOverlays } from './CellOverlays';
import { FlashPreviewLayer } from './FlashPreview';
import { ErrorTag } from './ErrorTag';
import { drawErrorMarks } from '../grid/errorMarks';
import { AnnotationLayer } from './AnnotationLayer';
import { drawOutlineGutter, gutterHitAt, gutterSize, type GutterInput } from '../grid/outlineGutter';
import { translate } from '../i18n/i18n';
import { paintOps, prepareCanvas } from '../grid/painter';
import { ChartPointer } from '../chart/chartPointer';
import { cursorFor } from '../chart/anchors';
import { drawChartFrames, drawSparklines, drawnCharts, type DrawnChart } from '../chart/gridObjects';
import type { SparklineView } from '../store/sparklines';
import { canvasMeasure } from '../grid/textMeasure';
import {
  activeSpill,
  COL_HEADER_HEIGHT,
  annotationMarks,
  drawAnnotationMarks,
  drawCircles,
  drawTraceArrows,
  type AnnotationMark,
  type ArrowLine,
  drawClipMark,
  drawFillExtension,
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
import { AUTO_SCROLL_MS, edgeScrollDirection, isSplitView, mainPane, panesOf, scrollToReveal, splitHere, splitWheel, viewToContent, type GridAreaView } from '../grid/panes';
import { isWholeCols, isWholeRows, mergeAt, normalizeSelection, selectionRect, spanRect, union } from '../grid/selection';
import { hitTest, type GridHit, type ShownBreaks } from '../grid/hitTest';
import { followLink } from '../store/links';
import { fillTarget } from '../store/clipboard';
import type { AppStore } from '../store/appStore';
import { COL_COUNT, LAST_COL, LAST_ROW, ROW_COUNT } from '../store/types';
import type { Rect } from '../client/protocolRecords';
import { subscribeRepaints } from '../grid/repaints';
import { useObservable } from './useStore';
import { useCompact } from './compact';
import { EditBox, EditPopups } from './CellEditor';
import { ChartTextEditor } from './ChartTextEditor';
import { ContextMenu } from './kit';
import { drawDropButtons, drawExpandButtons, drawPivotPlaceholders } from '../grid/pivotButtons';
import { drawPictures, handleAt, pictureLook, resizedRect, type Handle } from '../grid/pictureLayer';
import { dragCrop, type Crop } from '../store/pictures';
import { cellFont } from '../grid/cellPaint';
import { SlicerLayer } from './SlicerLayer';
import { markStartup } from '../platform/startupMarks';
import { systemClipboard } from './cellActions';
import { gridKeyDown } from './gridKeys';
import { lineCell, spanOf, useGridTouch, type PointerDrag, type SelectZone } from './gridTouch';

const ROW_MARGIN = 8;
const TOUCH_MOUSE_MS = 1_000;
const FILL_HANDLE_OFFSET = 44;
const SPLIT_DROP = 8;
const COL_MARGIN = 2;
const CLIP_MARK_REPAINT_MS = 120;
/** The fill tip sits this far right of and below the pointer. */
const FILL_TIP_DX = 14;
const FILL_TIP_DY = 16;

const sameRect = (a: Rect | null, b: Rect | null) => a === b || (!!a && !!b && a.r0 === b.r0 && a.c0 === b.c0 && a.r1 === b.r1 && a.c1 === b.c1);

/** What the last frame painted in every pane, in the cell canvas's coordinates, with the looks of texts, fills and lines. */
export interface PaintRecord {
  texts: { row: number; col: number; text: string; x: number; y: number; font: string; color: string; clipX: number; clipW: number; rotation?: number }[];
  fills: { x: number; y: number; w: number; h: number; color: string }[];
  lines: { x1: number; y1: number; x2: number; y2: number; color: string; width: number }[];
  /** The open edit on the shown sheet, the framed references of its formula and the clipboard mark. */
  edit?: { row: number; col: number; text: string } | null;
  refs?: ReferenceBox[];
  /** The pictures of the sheet in content pixels, bottom first. */
  pictures?: { id: number; x: number; y: number; w: number; h: number; alpha: number; border: { color: string; width: number } | null; crop: Crop | null }[];
  clip?: { range: Rect; cut: boolean } | null;
  /** The trace arrows drawn on the shown sheet. */
  arrows?: ArrowLine[];
  /** The note and thread marks drawn, by row then column. */
  marks?: AnnotationMark[];
  /** The error-checking marks drawn on the shown sheet. */
  errorMarks?: { row: number; col: number; rule: string }[];
  /** The range outlined while the fill handle is dragged: the selection and its extension. */
  fillExtension?: Rect | null;
}

declare global {
  interface Window {
    __norvaPaint?: PaintRecord;
    __norvaTexts?: unknown[];
    __norvaCfOps?: unknown[];
    __norvaSparklines?: SparklineView[];
    __norvaCharts?: DrawnChart[];
    __norvaPictures?: { id: number; x: number; y: number; w: number; h: number; editAs: string | null }[];
    __norvaPivotButtons?: unknown[];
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

/** The references of the edited formula that lie on the shown sheet, the pointed one dashed; else the selected chart's. */
function referenceBoxes(store: AppStore): ReferenceBox[] {
  const state = store.getState();
  const edit = state.edit;
  if (!edit) return store.charts.referenceBoxes(state.activeSheet);
  const point = edit.point;
  return store.editing
    .editRefs()
    .filter((ref) => store.editing.refSheet(ref) === state.activeSheet)
    .map((ref) => ({ range: ref.range, color: ref.color, dashed: !!point && point.start === ref.start && point.end === ref.end }));
}

/** The fill handle's drag as the page shows it: the extension and the tip asked of the core. */
interface FillShown {
  dst: Rect;
  x: number;
  y: number;
  tip: string | null;
}

interface Extents {
  rows: number;
  cols: number;
}

/** Measured in the cells' font before anything is typed, so that the font and these glyphs are ready. */
const FONT_SAMPLE = 'abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789';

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
  /** Told of every scroll: the layers that place themselves over cells follow it. */
  const mappingListeners = useRef(new Set<() => void>());
  const view = store.sheetView(activeSheet);
  const headings = view.showHeadings;
  const outlineDepth = store.sheetInfo(activeSheet)?.maxOutline ?? [0, 0];
  const gutterW = headings ? gutterSize(outlineDepth[0]) : 0;
  const gutterH = headings ? gutterSize(outlineDepth[1]) : 0;
  const headerW = headings ? ROW_HEADER_WIDTH + gutterW : 0;
  const headerH = headings ? COL_HEADER_HEIGHT + gutterH : 0;
  // A pinch shows its zoom live; the sheet's own zoom returns once the core has taken the new one.
  const [liveZoom, setLiveZoom] = useState<number | null>(null);
  const zoom = liveZoom ?? view.zoom / 100;

  useEffect(() => store.watchBusy(setBusy), [store]);

  // Touch mode: from the first touch anywhere in the page, or from the start on a touch device in the compact layout.
  const compact = useCompact();
  const touchMode = useObservable(store, (s) => s.touchMode);
  useEffect(() => {
    if (compact && navigator.maxTouchPoints > 0 && !store.getState().touchMode) store.set({ touchMode: true });
    const onTouch = (event: PointerEvent) => {
      if (event.pointerType === 'touch' && !store.getState().touchMode) store.set({ touchMode: true });
    };
    window.addEventListener('pointerdown', onTouch, true);
    return () => window.removeEventListener('pointerdown', onTouch, true);
  }, [store, compact]);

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


  // Where the first pane of a split sheet shows from, once the wheel has moved it; else the view's top row and left column.
  const firstPane = useRef<{ x: number; y: number } | null>(null);
  // The selection and the fill extension being dragged together, while the fill handle is dragged.
  const fillExtension = useRef<Rect | null>(null);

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
      scrollX0: firstPane.current?.x ?? cols.offset(left),
      scrollY0: firstPane.current?.y ?? rows.offset(top),
    };
  }, [store, headerW, headerH]);

  /** The fill handle's centre in the grid element's pixels: the selection's lower right corner, when shown. */
  const fillHandleCentre = useCallback((): { x: number; y: number } | null => {
    const state = store.getState();
    if (state.edit) return null;
    const sheet = state.activeSheet;
    const rect = selectionRect(normalizeSelection(state.selection, store.merges(sheet)));
    if (isWholeRows(rect) || isWholeCols(rect)) return null;
    const gridView = areaView();
    const pane = panesOf(gridView)[0];
    if (!pane) return null;
    const { cols, rows } = store.geometry(sheet);
    const box = rangeBox(pane, cols, rows, rect);
    const x = pane.x + box.x + box.w;
    const y = pane.y + box.y + box.h;
    if (x < 0 || y < 0 || x > gridView.width || y > gridView.height) return null;
    return { x: headerW + x, y: headerH + y };
  }, [store, areaView, headerW, headerH]);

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
    if (!store.measure) {
      const made = canvasMeasure(ctx);
      store.measure = made;
      // A font is looked up by its first use, 10–15 ms: in a new workbook that use would be the
      // first typed key's editor. The cells' own font is taken once this first paint is done.
      setTimeout(() => made(FONT_SAMPLE, cellFont(store.styles()[0] ?? {})));
    }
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
      tableLook: store.tables.looks(sheet),
      pivotLook: store.pivots.looks(sheet),
      followed: (row, col) => store.annotations.isFollowed(sheet, row, col),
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
    const arrows: ArrowLine[] = store.trace.on(sheet);
    const errorMarks = store.audit.marks(sheet);
    const now = performance.now();
    const info = store.sheetInfo(sheet);
    const autoFilter = (info?.autoFilter as AutoFilterRecord | undefined) ?? null;
    const sortState = (info?.sortState as SortStateRecord | undefined) ?? null;
    const tableFilters = store.tables.filters(sheet);
    const pictureFrames = store.pictures.frames(sheet, { cols, rows });
    const totals = state.edit ? null : store.tables.activeTotalsButton({ cols, rows });
    const breaks = state.pageBreakPreview ? sheetBreaks(store, sheet, lastRow, lastCol) : null;
    const cfOps: CellOp[] = [];
    const record: PaintRecord = { texts: [], fills: [], lines: [] };
    let firstTexts: TextOp[] = [];
    const pivotButtons: unknown[] = [];
    store.sparklines.ensure(sheet);
    const sparklineViews = store.sparklines.views(sheet);
    store.charts.ensureList(sheet);
    const chartSheet = !!store.sheetInfo(sheet)?.chartSheet;
    if (chartSheet) store.charts.chartSheetSize = { w: gridView.width, h: gridView.height };
    const chartFrames = store.charts.frames(sheet);
    const chartSelection = store.charts.selection?.sheet === sheet ? store.charts.selection : null;
    // A chart sheet shows its chart alone, filling the view.
    if (chartSheet) drawChartFrames(ctx, { x: 0, y: 0, vp: { scrollX: 0, scrollY: 0, width: gridView.width, height: gridView.height } }, chartFrames, chartSelection, true);
    const paintPanes = chartSheet ? [] : panes;
    for (let index = paintPanes.length - 1; index >= 0; index--) {
      const pane = paintPanes[index];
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
      const marks = annotationMarks(cache.cells, { r0, c0, r1, c1 });
      if (!sheetView.showGridlines) ops = ops.filter((op) => op.op !== 'gridlines');
      ctx.save();
      ctx.translate(pane.x, pane.y);
      ctx.beginPath();
      ctx.rect(0, 0, pane.vp.width, pane.vp.height);
      ctx.clip();
      paintOps(ctx, ops, null);
      if (sparklineViews.length) drawSparklines(ctx, pane, cols, rows, sparklineViews, state.info?.theme);
      drawSelection(ctx, pane, cols, rows, rect, active);
      drawSelectionAreas(ctx, pane, cols, rows, selection.areas ?? []);
      if (refBoxes.length) drawReferenceBoxes(ctx, pane, cols, rows, refBoxes);
      if (spill) drawSpillOutline(ctx, pane, cols, rows, spill);
      if (autoFilter) drawFilterButtons(ctx, pane, autoFilter, sortState, cols, rows);
      for (const { filter } of tableFilters) drawFilterButtons(ctx, pane, filter, null, cols, rows);
      if (totals) drawTotalsButton(ctx, pane, totals.button);
      const expandButtons = store.pivots.buttonsIn(sheet, cols, rows, { r0, c0, r1, c1 });
      const dropButtons = store.pivots.dropButtonsIn(sheet, cols, rows, { r0, c0, r1, c1 });
      drawExpandButtons(ctx, pane, expandButtons);
      drawDropButtons(ctx, pane, dropButtons);
      pivotButtons.push(...expandButtons, ...dropButtons);
      drawPivotPlaceholders(ctx, pane, cols, rows, store.pivots.placeholders(sheet));
      const picked = store.pictures.active();
      drawPictures(ctx, pane, pictureFrames, (picture) => store.pictures.image(picture), picked ? { id: picked.id, cropping: store.pictures.cropping } : null);
      if (clip) drawClipMark(ctx, pane, cols, rows, clip, now);
      if (fillExtension.current) drawFillExtension(ctx, pane, cols, rows, fillExtension.current);
      if (circles.length) drawCircles(ctx, pane, cols, rows, circles);
      if (marks.length) drawAnnotationMarks(ctx, pane, cols, rows, marks);
      if (errorMarks.length) drawErrorMarks(ctx, pane, cols, rows, errorMarks);
      if (arrows.length) drawTraceArrows(ctx, pane, cols, rows, arrows);
      if (chartFrames.length) drawChartFrames(ctx, pane, chartFrames, chartSelection, false);
      if (breaks) drawPageBreaks(ctx, pane, cols, rows, breaks);
      ctx.restore();
      if (index === panes.length - 1) record.marks = marks;
      cfOps.push(...ops.filter((op) => op.op === 'bar' || op.op === 'icon'));
      recordPane(record, ops, pane.x, pane.y);
      if (index === panes.length - 1) firstTexts = ops.filter((op): op is TextOp => op.op === 'text');
    }
    drawSplitAndFreeze(ctx, gridView);
    const handle = store.charts.selection ? null : fillHandleCentre();
    if (handle) {
      const x = handle.x - headerW;
      const y = handle.y - headerH;
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(x - 4, y - 4, 8, 8);
      ctx.fillStyle = SELECTION_COLOR;
      ctx.fillRect(x - 3, y - 3, 6, 6);
    }
    const edit = state.edit && state.edit.sheet === sheet ? state.edit : null;
    record.edit = edit ? { row: edit.cell.row, col: edit.cell.col, text: edit.text } : null;
    record.refs = refBoxes;
    record.pictures = pictureFrames.map(({ picture, rect }) => ({ id: picture.id, ...rect, ...pictureLook(picture), crop: picture.crop ?? null }));
    record.arrows = arrows.map(({ from, to, external }) => ({ from, to, external }));
    record.errorMarks = errorMarks.map(({ row, col, rule }) => ({ row, col, rule }));
    record.clip = state.clipMark?.sheet === sheet ? { range: state.clipMark.range, cut: state.clipMark.cut } : null;
    record.fillExtension = fillExtension.current;
    window.__norvaPaint = record;
    if (cache.loaded.size > 0) markStartup('painted');
    window.__norvaTexts = firstTexts.map((op) => ({ row: op.row, col: op.col, text: op.text, clipX: op.clipX, clipW: op.clipW, rotation: op.rotation }));
    window.__norvaCfOps = cfOps;
    window.__norvaSparklines = sparklineViews;
    window.__norvaCharts = drawnCharts(chartFrames, (object) => store.charts.dataOf(sheet, object));
    window.__norvaPictures = pictureFrames.map(({ picture, rect }) => ({ id: picture.id, ...rect, editAs: picture.editAs ?? null }));
    window.__norvaPivotButtons = pivotButtons;

    if (sheetView.showHeadings) {
      const element = scrollRef.current!;
      const hctx = prepareCanvas(headerCanvas, element.clientWidth, element.clientHeight);
      const filterRows = autoFilter ? { r0: autoFilter.r0 + 1, r1: autoFilter.r1 } : null;
      if (hctx) {
        hctx.save();
        hctx.translate(gutterW, gutterH);
        drawHeaders(hctx, { view: gridView, cols, rows, selection: rect, width: element.clientWidth - gutterW, height: element.clientHeight - gutterH, filterRows });
        hctx.restore();
        if (gutterW > 0 || gutterH > 0) drawOutlineGutter(hctx, gutterInput(), element.clientWidth, element.clientHeight);
      }
    }
    cellsCanvas.dataset.frozen = `${sheetView.frozenRows},${sheetView.frozenCols}`;
    cellsCanvas.dataset.topLeft = `${sheetView.topRow ?? 0},${sheetView.leftCol ?? 0}`;
    cellsCanvas.dataset.split = `${gridView.splitX},${gridView.splitY}`;
    cellsCanvas.dataset.circles = circles.map((c) => `${c.r0},${c.c0}`).join(';');
    cellsCanvas.dataset.selection = [rect, ...(selection.areas ?? [])].map((r) => `${r.r0},${r.c0},${r.r1},${r.c1}`).join(';');
  }, [store, areaView, fillHandleCentre, headerW, headerH]);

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

  useEffect(() => subscribeRepaints(store, schedule), [store, schedule]);

  // The web view's print layout leaves the canvases showing nothing until they are drawn again.
  useEffect(() => {
    window.addEventListener('afterprint', schedule);
    return () => window.removeEventListener('afterprint', schedule);
  }, [schedule]);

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
    firstPane.current = null;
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
  // A split made anew shows its first pane from the top row and left column again.
  const splitShown = `${(view.splitX ?? 0) > 0},${(view.splitY ?? 0) > 0}`;
  useEffect(() => {
    firstPane.current = null;
  }, [splitShown]);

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
      const split = isSplitView(gridView);
      return {
        sheet: store.getState().activeSheet,
        topRow: sheetView.frozenRows > 0 ? (sheetView.topRow ?? 0) : split && gridView.splitY > 0 ? rows.indexAt(gridView.scrollY0) : paneRow,
        leftCol: sheetView.frozenCols > 0 ? (sheetView.leftCol ?? 0) : split && gridView.splitX > 0 ? cols.indexAt(gridView.scrollX0) : paneCol,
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

  // The browser wheels the main pane; over the first pane of a split sheet the wheel moves that pane.
  useEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      const bounds = element.getBoundingClientRect();
      const next = splitWheel(areaView(), (event.clientX - bounds.left) / zoom - headerW, (event.clientY - bounds.top) / zoom - headerH, event);
      if (!next) return;
      event.preventDefault();
      firstPane.current = next;
      schedule();
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => element.removeEventListener('wheel', onWheel);
  }, [areaView, zoom, headerW, headerH, schedule]);

  // A selection or fill drag held near or past an edge of the main pane scrolls it a line at a
  // time and follows the drag again at the new scroll, so that the range keeps growing.
  const edgeScroll = useRef<{ timer: ReturnType<typeof setInterval>; dx: number; dy: number; follow: () => void } | null>(null);
  const stopEdgeScroll = () => {
    if (edgeScroll.current) clearInterval(edgeScroll.current.timer);
    edgeScroll.current = null;
  };
  useEffect(() => stopEdgeScroll, []);
  const scrollAtEdge = (clientX: number, clientY: number, follow: () => void) => {
    const element = scrollRef.current;
    if (!element) return;
    const bounds = element.getBoundingClientRect();
    const pane = mainPane(areaView());
    const left = bounds.left + (headerW + pane.x) * zoom;
    const top = bounds.top + (headerH + pane.y) * zoom;
    const { dx, dy } = edgeScrollDirection(clientX, clientY, { left, top, right: left + pane.vp.width * zoom, bottom: top + pane.vp.height * zoom });
    if (dx === 0 && dy === 0) {
      stopEdgeScroll();
      return;
    }
    if (edgeScroll.current) {
      Object.assign(edgeScroll.current, { dx, dy, follow });
      return;
    }
    const timer = setInterval(() => {
      const state = edgeScroll.current;
      if (!state) return;
      const { cols, rows } = store.geometry(store.getState().activeSheet);
      element.scrollLeft = Math.max(0, element.scrollLeft + state.dx * cols.defaultSize);
      element.scrollTop = Math.max(0, element.scrollTop + state.dy * rows.defaultSize);
      state.follow();
    }, AUTO_SCROLL_MS);
    edgeScroll.current = { timer, dx, dy, follow };
  };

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
    // The editor and the slicer layer are placed by the screen mapping that scrolling changes.
    if (store.getState().edit || store.slicers.of(activeSheet).length > 0) setScrollTick((tick) => tick + 1);
    for (const listener of mappingListeners.current) listener();
    schedule();
  };

  /** Where the in-cell editor lies: over the edited cell (or its merged area) in the pane that shows it. */
  /** The pane that shows a cell of the active sheet, else the first. */
  const paneHolding = (row: number, col: number) => paneOf(panesOf(areaView()), row, col);
  const paneOf = (panes: ReturnType<typeof panesOf>, row: number, col: number) => {
    const { cols, rows } = store.geometry(activeSheet);
    const x0 = cols.offset(col);
    const y0 = rows.offset(row);
    return panes.find((p) => x0 >= p.vp.scrollX && x0 < p.vp.scrollX + p.vp.width && y0 >= p.vp.scrollY && y0 < p.vp.scrollY + p.vp.height) ?? panes[0];
  };
  const editorPlacement = () => {
    if (!edit || edit.sheet !== activeSheet) return null;
    const { cols, rows } = store.geometry(activeSheet);
    const target = mergeAt(store.merges(activeSheet), edit.cell.row, edit.cell.col) ?? { r0: edit.cell.row, c0: edit.cell.col, r1: edit.cell.row, c1: edit.cell.col };
    const pane = paneHolding(target.r0, target.c0);
    if (!pane) return null;
    const box = rangeBox(pane, cols, rows, target);
    const style = store.styles()[store.cellAt(edit.cell.row, edit.cell.col)?.style ?? 0] ?? {};
    const font = cellFont(style);
    const measure = store.measure ?? ((text: string) => text.length * 7);
    const width = Math.max(box.w, Math.ceil(measure(`${edit.text}WW`, font)) + 6);
    return { left: headerW + pane.x + box.x, top: headerH + pane.y + box.y, width, height: box.h, font };
  };
  const placement = editorPlacement();
  /** The active cell's box in the root's pixels, for its overlays; null when it is not in view. */
  const activeCellBox = () => {
    const { row, col } = store.activeAnchor();
    return cellBox(row, col);
  };
  /** A cell's box (its merged area's) in the root's pixels; null when it is not in view. */
  const cellBox = (row: number, col: number) => {
    const target = mergeAt(store.merges(activeSheet), row, col) ?? { r0: row, c0: col, r1: row, c1: col };
    const pane = paneHolding(target.r0, target.c0);
    if (!pane) return null;
    const { cols, rows } = store.geometry(activeSheet);
    const box = rangeBox(pane, cols, rows, target);
    if (box.x + box.w <= 0 || box.y + box.h <= 0 || box.x >= pane.vp.width || box.y >= pane.vp.height) return null;
    return { x: headerW + pane.x + box.x, y: headerH + pane.y + box.y, w: box.w, h: box.h };
  };

  /** Where a chart title being edited stands, in the pane that holds its corner. */
  const chartTextPlacement = () => {
    const box = store.charts.textEditBox(activeSheet);
    if (!box) return null;
    if (store.sheetInfo(activeSheet)?.chartSheet) return { left: headerW + box.x, top: headerH + box.y, width: box.w, height: box.h };
    const { cols, rows } = store.geometry(activeSheet);
    const pane = paneHolding(rows.indexAt(box.y), cols.indexAt(box.x));
    return { left: headerW + pane.x + box.x - pane.vp.scrollX, top: headerH + pane.y + box.y - pane.vp.scrollY, width: box.w, height: box.h };
  };

  /** The annotation layer's screen mapping: a cell's box in the root's pixels, in the pane that holds it. */
  const annotationMapping = () => {
    const { cols, rows } = store.geometry(activeSheet);
    const panes = panesOf(areaView());
    return (row: number, col: number) => {
      const pane = paneOf(panes, row, col);
      if (!pane) return null;
      const cell = rangeBox(pane, cols, rows, { r0: row, c0: col, r1: row, c1: col });
      return { ...cell, x: headerW + pane.x + cell.x, y: headerH + pane.y + cell.y };
    };
  };

  /** A slicer frame's position in the cell area, by the pane that shows its top-left corner. */
  const placeSlicer = (rect: { x: number; y: number }) => {
    const { cols, rows } = store.geometry(activeSheet);
    const pane = paneHolding(rows.indexAt(rect.y), cols.indexAt(rect.x));
    return pane ? { x: pane.x + rect.x - pane.vp.scrollX, y: pane.y + rect.y - pane.vp.scrollY } : rect;
  };

  /** Where the two selection handles sit (centred on the corners), or null when none show. */
  const handlePlacement = () => {
    if (!touchMode) return null;
    const state = store.getState();
    if (state.edit && !state.touchRefMode) return null;
    const point = state.touchRefMode ? state.edit?.point : null;
    const rect = point ? spanRect(point.anchor, point.focus) : selectionRect(normalizeSelection(state.selection, store.merges(activeSheet)));
    if (isWholeRows(rect) || isWholeCols(rect)) return null;
    const { cols, rows } = store.geometry(activeSheet);
    const pane = mainPane(areaView());
    const box = rangeBox(pane, cols, rows, rect);
    const left = headerW + pane.x + box.x;
    const top = headerH + pane.y + box.y;
    const end = { x: left + box.w, y: top + box.h };
    const fill = state.edit ? null : { x: end.x + FILL_HANDLE_OFFSET / zoom, y: end.y + FILL_HANDLE_OFFSET / zoom };
    return { start: { x: left, y: top }, end, fill, refMode: !!point };
  };
  const handles = handlePlacement();
  const overlayRefs = placement ? store.editing.editRefs() : [];

  /** The page-break preview's lines while it shows and no edit is open. */
  const shownBreaks = (): ShownBreaks | null => {
    const state = store.getState();
    if (!state.pageBreakPreview || state.edit) return null;
    const loaded = store.loadedExtent(activeSheet);
    const layout = sheetBreaks(store, activeSheet, Math.max(usedRef.current.lastRow, loaded.lastRow), Math.max(usedRef.current.lastCol, loaded.lastCol));
    return { rows: layout.rows, cols: layout.cols, lastRow: layout.area.r1, lastCol: layout.area.c1 };
  };

  /** The zone under a client point, in the unzoomed grid's pixels; a finger grabs edges from farther away. */
  const hitAt = (clientX: number, clientY: number, touch = false): GridHit => {
    const element = scrollRef.current!;
    const bounds = element.getBoundingClientRect();
    const geometry = store.geometry(activeSheet);
    const input = {
      x: (clientX - bounds.left) / zoom,
      y: (clientY - bounds.top) / zoom,
      width: element.clientWidth,
      height: element.clientHeight,
      headerW,
      headerH,
      touch,
      view: areaView(),
      cols: geometry.cols,
      rows: geometry.rows,
      fillHandle: fillHandleCentre(),
    };
    const hit = hitTest({ ...input, breaks: shownBreaks() });
    if (hit.zone !== 'pageBreak') return hit;
    // Pictures and charts lie above the break lines.
    const point = sheetPoint(clientX, clientY);
    const covered = point && (store.pictures.frameAt(activeSheet, geometry, point.x, point.y) || store.charts.frameAt(activeSheet, point.x, point.y));
    return covered ? hitTest(input) : hit;
  };

  /** What the outline gutter draws and answers clicks from. */
  const gutterInput = (): GutterInput => {
    const cache = store.cache(activeSheet);
    const props = (store.sheetInfo(activeSheet)?.outline ?? {}) as { summaryBelow?: boolean; summaryRight?: boolean };
    const { cols, rows } = store.geometry(activeSheet);
    return {
      view: areaView(),
      cols,
      rows,
      depth: { rows: outlineDepth[0], cols: outlineDepth[1] },
      line: (axis, index) => {
        const line = axis === 'rows' ? cache.rows.get(index) : cache.cols.get(index);
        return { level: line?.outlineLevel ?? 0, collapsed: !!line?.collapsed };
      },
      summaryBelow: props.summaryBelow !== false,
      summaryRight: props.summaryRight !== false,
      lastRow: LAST_ROW,
      lastCol: LAST_COL,
    };
  };

  /** The filter button under a client point, or null. */
  const filterButtonHit = (clientX: number, clientY: number) => {
    const info = store.sheetInfo(activeSheet);
    const filter = (info?.autoFilter as AutoFilterRecord | undefined) ?? null;
    if (!filter) return null;
    const bounds = scrollRef.current!.getBoundingClientRect();
    const x = (clientX - bounds.left) / zoom - headerW;
    const y = (clientY - bounds.top) / zoom - headerH;
    if (x < 0 || y < 0) return null;
    const content = viewToContent(areaView(), x, y);
    const { cols, rows } = store.geometry(activeSheet);
    return filterButtonAt(filter, (info?.sortState as SortStateRecord | undefined) ?? null, cols, rows, content.x, content.y);
  };

  /** The bottom-left corner of a cell in client pixels, where its drop-down opens. */
  const cellDropPoint = (row: number, col: number) => {
    const pane = paneHolding(row, col);
    const bounds = scrollRef.current!.getBoundingClientRect();
    if (!pane) return { x: bounds.left + headerW * zoom, y: bounds.top + headerH * zoom };
    const { cols, rows } = store.geometry(activeSheet);
    const box = rangeBox(pane, cols, rows, { r0: row, c0: col, r1: row, c1: col });
    return { x: bounds.left + (headerW + pane.x + box.x) * zoom, y: bounds.top + (headerH + pane.y + box.y + box.h) * zoom };
  };

  /**
   * A press on a table's header filter button or totals drop-down opens its menu at the left edge
   * of the column, under the button's row; true when it did.
   */
  const objectButtonDown = (clientX: number, clientY: number): boolean => {
    const element = scrollRef.current!;
    const bounds = element.getBoundingClientRect();
    const geometry = store.geometry(activeSheet);
    const content = viewToContent(areaView(), (clientX - bounds.left) / zoom - headerW, (clientY - bounds.top) / zoom - headerH);
    const at = (col: number, row: number) => {
      const pane = mainPane(areaView());
      const box = rangeBox(pane, geometry.cols, geometry.rows, { r0: row, c0: col, r1: row, c1: col });
      return { x: Math.max(0, bounds.left + (headerW + pane.x + box.x) * zoom), y: Math.max(0, bounds.top + (headerH + pane.y + box.y + box.h) * zoom) };
    };
    const filter = store.tables.filterButtonAt(activeSheet, geometry, content.x, content.y);
    if (filter) {
      store.select({ anchor: { row: filter.row, col: filter.col }, focus: { row: filter.row, col: filter.col } });
      const point = at(filter.col, filter.row);
      store.openDialog({ kind: 'filterMenu', col: filter.col, x: Math.round(point.x), y: Math.round(point.y), table: filter.table });
      return true;
    }
    const expand = store.pivots.buttonAt(activeSheet, geometry.cols, geometry.rows, content.x, content.y);
    if (expand) {
      void store.pivots.pressExpand(expand);
      return true;
    }
    const drop = store.pivots.dropButtonAt(activeSheet, geometry.cols, geometry.rows, content.x, content.y);
    if (drop) {
      store.select({ anchor: { row: drop.row, col: drop.col }, focus: { row: drop.row, col: drop.col } });
      const point = at(drop.col, drop.row);
      store.openDialog({ kind: 'pivotFilter', id: drop.id, target: drop.target, x: Math.round(point.x), y: Math.round(point.y) });
      return true;
    }
    const totals = store.tables.activeTotalsButton(geometry);
    if (totals && onButton(totals.button, content.x, content.y)) {
      store.openDialog({ kind: 'totalsMenu', id: totals.table.id, col: totals.col, at: at(totals.col, totals.table.r1) });
      return true;
    }
    return false;
  };

  /**
   * A press on a picture selects it; dragging its body moves it, a handle resizes it (or, in crop
   * mode, crops it), and the release stores the result. True when a picture took the press.
   */
  const pictureDown = (clientX: number, clientY: number): boolean => {
    const element = scrollRef.current!;
    const bounds = element.getBoundingClientRect();
    const geometry = store.geometry(activeSheet);
    const contentAt = (cx: number, cy: number) => viewToContent(areaView(), (cx - bounds.left) / zoom - headerW, (cy - bounds.top) / zoom - headerH);
    const start = contentAt(clientX, clientY);
    const pictures = store.pictures;
    const current = pictures.active();
    const frame = current ? pictures.frames(activeSheet, geometry).find((f) => f.picture.id === current.id) : undefined;
    const handle: Handle | null = frame ? handleAt(frame.rect, start.x, start.y) : null;
    const hit = handle && frame ? frame : pictures.frameAt(activeSheet, geometry, start.x, start.y);
    if (!hit) {
      pictures.deselect();
      return false;
    }
    if (!handle) pictures.select(activeSheet, hit.picture.id);
    const origin = hit.rect;
    const cropping = pictures.cropping && handle !== null;
    let moved = false;
    let last = origin;
    let crop: Crop = hit.picture.crop ?? {};
    const onMove = (event: MouseEvent) => {
      const at = contentAt(event.clientX, event.clientY);
      const dx = at.x - start.x;
      const dy = at.y - start.y;
      if (!moved && Math.hypot(dx, dy) < 3) return;
      moved = true;
      last = handle ? resizedRect(origin, handle, dx, dy) : { ...origin, x: Math.max(0, origin.x + dx), y: Math.max(0, origin.y + dy) };
      if (cropping && handle) {
        crop = hit.picture.crop ?? {};
        if (handle.includes('w')) crop = dragCrop(crop, 'left', last.x - origin.x, origin);
        if (handle.includes('e')) crop = dragCrop(crop, 'right', origin.w - (last.x - origin.x) - last.w, origin);
        if (handle.includes('n')) crop = dragCrop(crop, 'top', last.y - origin.y, origin);
        if (handle.includes('s')) crop = dragCrop(crop, 'bottom', origin.h - (last.y - origin.y) - last.h, origin);
      }
      pictures.setPreview(last);
    };
    const onUp = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      if (!moved) return;
      void (cropping ? pictures.setCrop(last, crop) : pictures.setRect(last));
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return true;
  };

  const drag = useRef<PointerDrag | null>(null);
  const chartPointer = useMemo(() => new ChartPointer(store.charts), [store]);
  const [guide, setGuide] = useState<{ axis: 'col' | 'row'; at: number } | null>(null);
  const [fillShown, setFillShown] = useState<FillShown | null>(null);
  const showFillExtension = (range: Rect | null) => {
    if (sameRect(range, fillExtension.current)) return;
    fillExtension.current = range;
    schedule();
  };

  /** The fill handle dragged over a cell: the extension follows it, and its tip is asked once per extension. */
  const fillMove = (current: Extract<PointerDrag, { kind: 'fill' }>, event: MouseEvent) => {
    const hit = hitAt(event.clientX, event.clientY);
    const mode = event.ctrlKey || event.metaKey ? 'alternate' : 'auto';
    const root = rootRef.current!.getBoundingClientRect();
    const x = (event.clientX - root.left) / zoom + FILL_TIP_DX;
    const y = (event.clientY - root.top) / zoom + FILL_TIP_DY;
    const dst = hit.zone === 'cell' ? fillTarget(current.src, { row: hit.row, col: hit.col }) : current.dst;
    const same = sameRect(dst, current.dst) && mode === current.mode;
    current.dst = dst;
    current.mode = mode;
    showFillExtension(dst && union(current.src, dst));
    if (!dst) {
      setFillShown(null);
      return;
    }
    setFillShown((old) => ({ dst, x, y, tip: same ? (old?.tip ?? null) : null }));
    if (same) return;
    const asked = ++current.asked;
    void store.cells
      .fillPreview(current.src, dst, mode)
      .then((tip) => {
        // A late answer for an older extension is dropped.
        if (drag.current === current && current.asked === asked) setFillShown((old) => (old ? { ...old, tip } : old));
      })
      .catch(() => undefined);
  };

  /** The guide line at a line's far edge once it is `size` pixels long, in the main pane. */
  const showLineGuide = (axis: 'col' | 'row', index: number, size: number) => {
    const { cols, rows } = store.geometry(activeSheet);
    const pane = mainPane(areaView());
    const at = axis === 'col' ? headerW + pane.x + cols.offset(index) - pane.vp.scrollX : headerH + pane.y + rows.offset(index) - pane.vp.scrollY;
    setGuide({ axis, at: at + size });
  };
  /** Ends a resize: a changed size is sent; false when it stayed as it was. */
  const commitResize = (axis: 'col' | 'row', index: number, size: number, now: number): boolean => {
    setGuide(null);
    if (now === size) return false;
    if (axis === 'col') void store.cells.setColWidth(index, now);
    else void store.cells.setRowHeight(index, now);
    return true;
  };

  /** A client point as sheet pixels of the pane under it. */
  const sheetPoint = (clientX: number, clientY: number): { x: number; y: number } | null => {
    const bounds = scrollRef.current!.getBoundingClientRect();
    const x = (clientX - bounds.left) / zoom - headerW;
    const y = (clientY - bounds.top) / zoom - headerH;
    const pane = panesOf(areaView()).find((p) => x >= p.x && x < p.x + p.vp.width && y >= p.y && y < p.y + p.vp.height);
    return pane ? { x: x - pane.x + pane.vp.scrollX, y: y - pane.y + pane.vp.scrollY } : null;
  };

  const onMouseDown = async (event: React.MouseEvent) => {
    // The mouse events a browser makes up after a touch were handled as the touch itself.
    if (event.button !== 0 || performance.now() - touch.lastTouch.current < TOUCH_MOUSE_MS) return;
    if (gutterW > 0 || gutterH > 0) {
      const bounds = scrollRef.current!.getBoundingClientRect();
      const x = (event.clientX - bounds.left) / zoom;
      const y = (event.clientY - bounds.top) / zoom;
      if (x < gutterW || y < gutterH) {
        event.preventDefault();
        const button = gutterHitAt(gutterInput(), x, y);
        if (button?.kind === 'level') void store.apply({ type: 'showOutlineLevel', sheet: activeSheet, axis: button.axis, level: button.level });
        else if (button) void store.apply({ type: 'setOutlineCollapsed', sheet: activeSheet, axis: button.axis, index: button.index, collapsed: button.collapsed });
        return;
      }
    }
    const hit = hitAt(event.clientX, event.clientY);
    if (hit.zone === 'none') return;
    store.slicers.deselect();
    if (hit.zone === 'pageBreak') {
      event.preventDefault();
      scrollRef.current?.focus();
      drag.current = { kind: 'pageBreak', line: hit.line, now: hit.line.index };
      return;
    }
    const point = hit.zone === 'cell' && !store.getState().edit ? sheetPoint(event.clientX, event.clientY) : null;
    if (point && chartPointer.down(activeSheet, point.x, point.y)) {
      store.pictures.deselect();
      event.preventDefault();
      scrollRef.current?.focus();
      return;
    }
    if (hit.zone === 'fillHandle') {
      event.preventDefault();
      scrollRef.current?.focus();
      drag.current = { kind: 'fill', src: await store.selectionRange(), dst: null, mode: 'auto', asked: 0 };
      return;
    }
    if (hit.zone === 'cell' && !store.getState().edit && (pictureDown(event.clientX, event.clientY) || objectButtonDown(event.clientX, event.clientY))) {
      event.preventDefault();
      scrollRef.current?.focus();
      return;
    }
    const editing = store.editing;
    const edge = hit.zone === 'colEdge' || hit.zone === 'rowEdge';
    if (store.getState().edit && hit.zone !== 'corner' && hit.zone !== 'splitter' && !edge) {
      const at = lineCell(hit);
      if (editing.canPoint()) {
        event.preventDefault();
        const point = store.getState().edit!.point;
        const anchor = event.shiftKey && point ? point.anchor : at;
        const span = spanOf(hit.zone, anchor, at);
        editing.pointRange(span.anchor, span.focus);
        drag.current = { kind: 'select', zone: hit.zone, anchor: span.anchor, pointing: true };
        return;
      }
      await editing.commitEdit();
      if (store.getState().edit || store.getState().activeSheet !== activeSheet) return;
    }
    scrollRef.current?.focus();
    if (hit.zone === 'splitter') {
      event.preventDefault();
      drag.current = { kind: 'split', axis: hit.axis, x: null, y: null };
      return;
    }
    if (hit.zone === 'colEdge' || hit.zone === 'rowEdge') {
      event.preventDefault();
      const { cols, rows } = store.geometry(activeSheet);
      const cols_ = hit.zone === 'colEdge';
      const index = cols_ ? hit.col : hit.row;
      const axis = cols_ ? cols : rows;
      drag.current = { kind: 'resize', axis: cols_ ? 'col' : 'row', index, start: cols_ ? event.clientX : event.clientY, size: axis.size(index), now: axis.size(index) };
      return;
    }
    const current = store.getState().selection;
    if (hit.zone === 'cell' && (event.ctrlKey || event.metaKey) && store.cellAt(hit.row, hit.col)?.link) {
      event.preventDefault();
      void followLink(store, activeSheet, hit.row, hit.col);
      return;
    }
    if (hit.zone === 'corner') {
      store.select({ anchor: { row: 0, col: 0 }, focus: { row: LAST_ROW, col: LAST_COL } });
      return;
    }
    const button = hit.zone === 'cell' ? filterButtonHit(event.clientX, event.clientY) : null;
    if (button) {
      event.preventDefault();
      store.select({ anchor: { row: button.row, col: button.col }, focus: { row: button.row, col: button.col } });
      openCellDropdown(store, button.row, button.col, cellDropPoint(button.row, button.col));
      return;
    }
    const at = lineCell(hit);
    const anchor = event.shiftKey ? current.anchor : at;
    const span = spanOf(hit.zone, anchor, at);
    store.select(span);
    drag.current = { kind: 'select', zone: hit.zone, anchor: span.anchor, pointing: false };
  };

  // A right click outside the selection selects what it hit first (an edge stands for its line),
  // then the menu opens for it; not while editing, nor over a picture.
  const onContextMenu = (event: React.MouseEvent) => {
    const hit = hitAt(event.clientX, event.clientY);
    if (hit.zone === 'none' || hit.zone === 'corner' || hit.zone === 'splitter' || hit.zone === 'fillHandle' || hit.zone === 'pageBreak' || !store.hooks.contextMenu || store.getState().edit) return;
    event.preventDefault();
    const point = hit.zone === 'cell' ? sheetPoint(event.clientX, event.clientY) : null;
    if (point && store.pictures.frameAt(activeSheet, store.geometry(activeSheet), point.x, point.y)) return;
    const frame = point ? store.charts.frameAt(activeSheet, point.x, point.y) : null;
    if (frame) {
      if (store.charts.selection?.id !== frame.object.id) store.charts.select(activeSheet, frame.object.id, null);
      store.hooks.contextMenu({ x: event.clientX, y: event.clientY }, 'chart');
      return;
    }
    const zone: SelectZone = hit.zone === 'colEdge' ? 'colHeader' : hit.zone === 'rowEdge' ? 'rowHeader' : hit.zone;
    const at = hit.zone === 'colEdge' ? { row: 0, col: hit.col } : hit.zone === 'rowEdge' ? { row: hit.row, col: 0 } : lineCell(hit);
    const span = spanOf(zone, at, at);
    const rect = selectionRect(store.getState().selection);
    const target = spanRect(span.anchor, span.focus);
    const inside = target.r0 >= rect.r0 && target.r1 <= rect.r1 && target.c0 >= rect.c0 && target.c1 <= rect.c1;
    if (!inside) store.select(span);
    store.hooks.contextMenu({ x: event.clientX, y: event.clientY }, zone);
  };

  // A drag extends the selection (or the pointed reference) or resizes a line while the button is
  // held; a drag that leaves the grid keeps its last place inside it.
  useEffect(() => {
    const onMove = (event: MouseEvent) => {
      if (chartPointer.active && (event.buttons & 1) !== 0) {
        const point = sheetPoint(event.clientX, event.clientY);
        // Alt snaps the moved edges to cell edges.
        if (point) chartPointer.move(point.x, point.y, event.altKey ? store.geometry(activeSheet) : undefined);
        return;
      }
      const current = drag.current;
      if (!current || (event.buttons & 1) === 0) return;
      if (current.kind === 'resize') {
        current.now = Math.max(0, Math.round(current.size + ((current.axis === 'col' ? event.clientX : event.clientY) - current.start) / zoom));
        showLineGuide(current.axis, current.index, current.now);
        return;
      }
      if (current.kind === 'pageBreak') {
        // Outside the panes the break keeps its last place.
        const point = sheetPoint(event.clientX, event.clientY);
        if (!point) return;
        const { cols, rows } = store.geometry(activeSheet);
        current.now = Math.max(1, current.line.axis === 'rows' ? rows.indexAt(point.y) : cols.indexAt(point.x));
        showLineGuide(current.line.axis === 'rows' ? 'row' : 'col', current.now, 0);
        return;
      }
      if (current.kind === 'fill') {
        fillMove(current, event);
        scrollAtEdge(event.clientX, event.clientY, () => fillMove(current, event));
        return;
      }
      if (current.kind === 'split') {
        const element = scrollRef.current!;
        const bounds = element.getBoundingClientRect();
        const gridView = areaView();
        // The split follows the pointer, kept inside the view.
        if (current.axis !== 'y') current.x = Math.min(gridView.width, Math.max(0, (event.clientX - bounds.left) / zoom - headerW));
        if (current.axis !== 'x') current.y = Math.min(gridView.height, Math.max(0, (event.clientY - bounds.top) / zoom - headerH));
        setGuide(current.x !== null ? { axis: 'col', at: headerW + current.x } : { axis: 'row', at: headerH + (current.y ?? 0) });
        return;
      }
      if (current.kind === 'select') scrollAtEdge(event.clientX, event.clientY, () => onMove(event));
      const hit = hitAt(event.clientX, event.clientY);
      if (hit.zone === 'none' || hit.zone === 'corner' || hit.zone === 'colEdge' || hit.zone === 'rowEdge' || hit.zone === 'splitter' || hit.zone === 'fillHandle' || hit.zone === 'pageBreak') return;
      const span = spanOf(current.zone, current.anchor, lineCell(hit));
      if (current.pointing) {
        if (store.getState().edit) store.editing.pointRange(span.anchor, span.focus);
        return;
      }
      const selection = store.getState().selection;
      if (selection.focus.row !== span.focus.row || selection.focus.col !== span.focus.col) store.select(span);
    };
    const onUp = () => {
      if (chartPointer.active) {
        void chartPointer.up();
        return;
      }
      const current = drag.current;
      drag.current = null;
      stopEdgeScroll();
      if (current?.kind === 'fill') {
        setFillShown(null);
        showFillExtension(null);
        if (current.dst) void store.cells.fill(current.src, current.dst, current.mode);
        return;
      }
      if (current?.kind === 'select') {
        if (!current.pointing) void store.selectionDone();
        return;
      }
      if (current?.kind === 'split') {
        setGuide(null);
        const gridView = areaView();
        // Dropped near either end of the view, a split goes; its position travels in twentieths of a point.
        const place = (at: number | null, extent: number) => (at === null ? undefined : at <= SPLIT_DROP || at >= extent - SPLIT_DROP ? 0 : Math.round(at * 15));
        const patch: Record<string, number> = {};
        const splitX = place(current.x, gridView.width);
        const splitY = place(current.y, gridView.height);
        if (splitX !== undefined) patch.splitX = splitX;
        if (splitY !== undefined) patch.splitY = splitY;
        if (Object.keys(patch).length) void store.applyChecked({ type: 'setSheetView', sheet: activeSheet, patch });
        return;
      }
      if (current?.kind === 'pageBreak') {
        setGuide(null);
        if (current.now === current.line.index) return;
        const { axis, index } = current.line;
        const info = store.sheetInfo(activeSheet);
        const manual = (axis === 'rows' ? info?.rowBreaks : info?.colBreaks) ?? [];
        void store.applyChecked({ type: 'setPageBreaks', sheet: activeSheet, axis, breaks: movedBreaks(manual, index, current.now) });
        return;
      }
      if (current?.kind === 'resize') commitResize(current.axis, current.index, current.size, current.now);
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
    if (hit.zone === 'splitter') {
      const patch = hit.axis === 'x' ? { splitX: 0 } : hit.axis === 'y' ? { splitY: 0 } : { splitX: 0, splitY: 0 };
      void store.applyChecked({ type: 'setSheetView', sheet: activeSheet, patch });
      return;
    }
    if (hit.zone === 'fillHandle') {
      void store.cells.fillToData(event.ctrlKey || event.metaKey ? 'alternate' : 'auto');
      return;
    }
    if (hit.zone === 'colEdge') void store.cells.autofitCols([hit.col]);
    else if (hit.zone === 'rowEdge') void store.cells.autofitRow(hit.row);
    if (hit.zone !== 'cell' || store.getState().edit) return;
    const point = sheetPoint(event.clientX, event.clientY);
    if (point && chartPointer.doubleClick(activeSheet, point.x, point.y)) return;
    // A picture lies over its cells: a double click on it edits none of them.
    if (point && store.pictures.frameAt(activeSheet, store.geometry(activeSheet), point.x, point.y)) return;
    if (store.pivots.toggleLabel(hit.row, hit.col) || store.pivots.showDetailsAt(hit.row, hit.col)) return;
    store.select({ anchor: { row: hit.row, col: hit.col }, focus: { row: hit.row, col: hit.col } });
    store.editing.beginEdit(null);
  };

  const touch = useGridTouch({
    store,
    activeSheet,
    scrollRef,
    zoom,
    headerW,
    headerH,
    gutterW,
    gutterH,
    hitAt,
    setLiveZoom,
    scrollAtEdge,
    stopEdgeScroll,
    drag,
    fillMove,
    endFillShow: () => {
      setFillShown(null);
      showFillExtension(null);
    },
    showLineGuide,
    commitResize,
    setGuide,
  });

  /** Over the selected picture's handle its resize cursor, over any picture the move cursor. */
  const pictureCursor = (point: { x: number; y: number }): string | null => {
    const geometry = store.geometry(activeSheet);
    const current = store.pictures.active();
    const frame = current && store.pictures.frames(activeSheet, geometry).find((f) => f.picture.id === current.id);
    const handle = frame ? handleAt(frame.rect, point.x, point.y) : null;
    if (handle) return cursorFor(handle);
    return store.pictures.frameAt(activeSheet, geometry, point.x, point.y) ? 'move' : null;
  };

  const onMouseMove = (event: React.MouseEvent) => {
    if (event.buttons !== 0) return;
    const hit = hitAt(event.clientX, event.clientY);
    const zone = hit.zone;
    const split =
      hit.zone === 'splitter'
        ? hit.axis === 'x'
          ? 'col-resize'
          : hit.axis === 'y'
            ? 'row-resize'
            : 'move'
        : hit.zone === 'pageBreak'
          ? hit.line.axis === 'rows'
            ? 'row-resize'
            : 'col-resize'
          : null;
    const cell = store.getState().painter ? 'copy' : 'cell';
    const point = zone === 'cell' ? sheetPoint(event.clientX, event.clientY) : null;
    const cursor = (point && (pictureCursor(point) ?? chartPointer.cursor(activeSheet, point.x, point.y))) ?? split ?? (zone === 'colEdge' ? 'col-resize' : zone === 'rowEdge' ? 'row-resize' : zone === 'fillHandle' ? 'crosshair' : zone === 'cell' ? cell : 'default');
    if (scrollRef.current && scrollRef.current.style.cursor !== cursor) scrollRef.current.style.cursor = cursor;
    void store.pointAt(hit.zone === 'cell' ? { row: hit.row, col: hit.col } : null);
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.target !== scrollRef.current || store.getState().edit) return;
    const { rows } = store.geometry(activeSheet);
    // A page is the rows the main pane shows, less one.
    gridKeyDown(store, event, { pageRows: Math.max(1, Math.floor(mainPane(areaView()).vp.height / rows.defaultSize) - 1), dropPoint: cellDropPoint });
  };

  // Copy and cut take the selection as the copied block; paste uses the block when the clipboard
  // holds its text (or nothing), else the clipboard's text.
  const onCopy = (event: React.ClipboardEvent, cut: boolean) => {
    if (store.getState().edit) return;
    event.preventDefault();
    const text = store.copy(cut);
    void systemClipboard(store)?.writeText(text).catch(() => undefined);
  };
  const onPaste = (event: React.ClipboardEvent) => {
    if (store.getState().edit) return;
    event.preventDefault();
    const image = [...event.clipboardData.items].find((item) => item.kind === 'file' && item.type.startsWith('image/'))?.getAsFile();
    if (image) {
      void store.pictures.insertFile(image);
      return;
    }
    // Where the shell reads the clipboard, a big text is never read here, nor the page's own copy.
    if (store.client.shellClipboard) {
      void store.pasteFromShell();
      return;
    }
    const text = event.clipboardData.getData('text/plain');
    void store.paste(text === '' ? undefined : text);
  };

  return (
    <div
      ref={rootRef}
      data-testid="grid-root"
      data-zoom={view.zoom}
      className="relative min-h-0 min-w-0 flex-1 overflow-hidden bg-white"
      style={{ ...(zoom !== 1 ? { zoom } : {}), '--vl-hz': zoom } as CSSProperties}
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
        aria-busy={busy || undefined}
        tabIndex={0}
        className="absolute inset-0 overflow-auto outline-none"
        style={{ touchAction: 'pan-x pan-y' }}
        onScroll={onScroll}
        onMouseDown={(event) => void onMouseDown(event)}
        onDoubleClick={onDoubleClick}
        onMouseMove={onMouseMove}
        onMouseLeave={() => void store.pointAt(null)}
        onPointerDown={touch.onPointerDown}
        onPointerMove={touch.onPointerMove}
        onPointerUp={touch.onPointerUp}
        onPointerCancel={touch.onPointerCancel}
        onContextMenu={onContextMenu}
        onKeyDown={onKeyDown}
        onCopy={(event) => onCopy(event, false)}
        onCut={(event) => onCopy(event, true)}
        onPaste={onPaste}
      >
        <div style={{ width: scrollSize.width, height: scrollSize.height }} />
      </div>
      {handles &&
        (['start', 'end'] as const).map((which) => (
          <div
            key={which}
            data-testid={`selection-handle-${which}`}
            data-ref-mode={handles.refMode ? '' : undefined}
            className="vl-sel-handle"
            style={{ left: handles[which].x, top: handles[which].y }}
            onPointerDown={(event) => touch.onHandleDown(event, which === 'end')}
            onPointerMove={touch.onHandleMove}
            onPointerUp={touch.onHandleUp}
            onPointerCancel={touch.onHandleUp}
            onContextMenu={(event) => event.preventDefault()}
          />
        ))}
      {handles?.fill && (
        <div
          data-testid="fill-handle-touch"
          className="vl-fill-handle"
          style={{ left: handles.fill.x, top: handles.fill.y }}
          onPointerDown={touch.onFillHandleDown}
          onPointerMove={touch.onFillHandleMove}
          onPointerUp={touch.onFillHandleUp}
          onPointerCancel={touch.onFillHandleUp}
          onClick={touch.onFillHandleClick}
          onContextMenu={(event) => event.preventDefault()}
        />
      )}
      <ContextMenu at={touch.fillMenu} label={translate('norva.touch.fill')} items={touch.fillMenuItems} onClose={() => touch.setFillMenu(null)} />
      {fillShown?.tip != null && <FillTip fillShown={fillShown} />}
      {guide && (
        <div
          data-testid="resize-guide"
          className="pointer-events-none absolute z-10 bg-[#217346]"
          style={guide.axis === 'col' ? { left: guide.at, top: 0, bottom: 0, width: 1 } : { top: guide.at, left: 0, right: 0, height: 1 }}
        />
      )}
      <AnnotationLayer store={store} mapping={annotationMapping} origin={{ x: headerW, y: headerH }} mappingListeners={mappingListeners.current} />
      <CellOverlays store={store} box={activeCellBox()} />
      {!edit && <ErrorTag store={store} box={activeCellBox()} />}
      <FlashPreviewLayer store={store} sheet={activeSheet} cellBox={cellBox} area={{ x: headerW, y: headerH, w: areaView().width, h: areaView().height }} />
      {chartTextPlacement() && <ChartTextEditor store={store} {...chartTextPlacement()!} />}
      <SlicerLayer store={store} area={{ x: headerW, y: headerH, w: areaView().width, h: areaView().height }} place={placeSlicer} zoom={zoom} focusGrid={() => scrollRef.current?.focus()} />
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

/** The tip beside the pointer with what the fill extension's farthest cell would show. */
function FillTip({ fillShown }: { fillShown: FillShown }) {
  return (
    <div
      data-testid="fill-tip"
      className="pointer-events-none absolute z-30 whitespace-nowrap border border-[#767676] bg-white px-1 text-[11px] text-black shadow"
      style={{ left: fillShown.x, top: fillShown.y }}
    >
      {fillShown.tip}
    </div>
  );
}
