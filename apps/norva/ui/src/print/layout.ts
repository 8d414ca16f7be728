// The spreadsheet's print job: which regions print, their cell tables, pages and comment lists,
// laid out as page elements for the print root and the preview.
import { translate } from '../i18n/i18n';
import { applySnapshotToCache, emptySheetCache, type SheetCache } from '../store/blockCache';
import { LAST_COL, LAST_ROW } from '../store/types';
import type { CellStyle, RangeSnapshot, Rect, SheetInfo, ThemeColors } from '../client/protocolRecords';
import { cellName, columnLetters } from '../grid/geometry';
import type { Measure } from '../grid/cellPaint';
import type { DefinedName } from '../store/names';
import { applyCss, cellTable, PRINT_CELL_LIMIT, type CellLooks, type CellTable, type TableCell } from './cellTable';
import { breakPositions, colLines, firstLines, positionRun, rowLines, sheetLines, type LineRecordsReply, type Lines, type LineSpan } from './lines';
import { boxCells, boxesIn, iconElement, objectBoxes, objectElement, svgUrl, type Geometry, type ObjectBox, type SheetObjects, type ShownNote } from './objects';
import { headerFooter, inches, paperSize, type PageContent, type PrintDocument } from './output';
import { HEADING_HEIGHT, HEADING_WIDTH, MARGINS, paginate, printableArea, type PageBlock, type PrintSettings, type Span, type Titles } from './pagination';
import { sheetPrintNames } from './printNames';

/** One note or comment listed after a region's pages. */
export interface Annotation {
  row: number;
  col: number;
  kind: 'note' | 'comment';
  author: string;
  text: string;
  replies: { author: string; text: string }[];
}

/**
 * The cell table of some of a part's lines (positions in its rows and columns), their cells read
 * first: through the page's blocks for a page shown, or once, outside them, for a page printed.
 */
export type PartCells = (rows: readonly number[], cols: readonly number[], once: boolean) => Promise<CellTable>;

export interface PrintPart {
  sheetName: string;
  /** The shown rows and columns, title lines in front of the region's. */
  rows: Lines;
  cols: Lines;
  cells: PartCells;
  /** Line positions (rows, columns) before which a manual break falls. */
  breaks: { rows: number[]; cols: number[] };
  annotations: Annotation[];
  /** Pictures, charts, sparklines and note boxes, in the part's pixels. */
  objects: ObjectBox[];
  /** Print titles as line position spans. */
  titles: Titles;
  /** A chart sheet's chart drawn at the printable size, as an image data URL; such a part has no cells. */
  chart?: string;
  /** The region was cut at the cell limit after this cell. */
  cutOffAt?: string;
}

/** What printing reads of the page's store and the core. */
export interface PrintSource {
  /** The sheet's line records and last filled cell, in one request. */
  lineRecords(sheet: number, rect: Rect): Promise<LineRecordsReply>;
  /** Loads the blocks of a region into the page's cache (a page shown). */
  loadRegion(sheet: number, rect: Rect): Promise<boolean>;
  cache(sheet: number): SheetCache;
  /** A region's cells for one pass, not kept in the page's cache (a page printed). */
  readRange(sheet: number, rect: Rect): Promise<RangeSnapshot>;
  styles(): readonly CellStyle[];
  sheets(): SheetInfo[];
  activeSheet(): number;
  selection(): Rect;
  annotations(sheet: number, rect: Rect): Promise<unknown>;
  /** Every note is shown on the sheet, not only those set visible. */
  allNotesShown?(): boolean;
  theme?: ThemeColors;
  measure?: Measure;
  names?(): readonly DefinedName[];
  geometry?(sheet: number): Geometry;
  looks?(sheet: number): CellLooks;
  /** A sheet's pictures, charts and sparklines; notes come from the annotations. */
  objects?(sheet: number): Promise<Omit<SheetObjects, 'notes'>>;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function personName(value: unknown): string {
  return typeof value === 'object' && value !== null ? text((value as { name?: unknown }).name) : text(value);
}

/** The notes and threads of a region as the core lists them, sorted by row then column. */
export function readAnnotations(raw: unknown): Annotation[] {
  const record = (typeof raw === 'object' && raw !== null ? raw : {}) as { notes?: unknown; threads?: unknown };
  const list: Annotation[] = [];
  for (const note of Array.isArray(record.notes) ? record.notes : []) {
    const runs = Array.isArray(note?.text) ? (note.text as { text?: unknown }[]) : [];
    list.push({ row: Number(note.row), col: Number(note.col), kind: 'note', author: text(note.author), text: runs.map((run) => text(run?.text)).join(''), replies: [] });
  }
  for (const thread of Array.isArray(record.threads) ? record.threads : []) {
    const replies = Array.isArray(thread?.replies) ? (thread.replies as { author?: unknown; text?: unknown }[]) : [];
    list.push({
      row: Number(thread.row),
      col: Number(thread.col),
      kind: 'comment',
      author: personName(thread.author),
      text: text(thread.text),
      replies: replies.map((reply) => ({ author: personName(reply.author), text: text(reply.text) })),
    });
  }
  return list.filter((a) => Number.isInteger(a.row) && Number.isInteger(a.col)).sort((a, b) => a.row - b.row || a.col - b.col);
}

/** The notes shown on the sheet, from the same listing. */
export function readShownNotes(raw: unknown, all = false): ShownNote[] {
  const record = (typeof raw === 'object' && raw !== null ? raw : {}) as { notes?: unknown };
  const notes: ShownNote[] = [];
  for (const note of Array.isArray(record.notes) ? record.notes : []) {
    if (!(all || note?.visible) || !Number.isInteger(note?.row) || !Number.isInteger(note.col)) continue;
    const runs = Array.isArray(note.text) ? (note.text as { text?: unknown }[]) : [];
    const b = note.bounds;
    const bounds = b && [b.x, b.y, b.w, b.h].every((v: unknown) => typeof v === 'number' && Number.isFinite(v)) ? { x: b.x, y: b.y, w: b.w, h: b.h } : undefined;
    notes.push({ row: note.row, col: note.col, text: runs.map((run) => text(run?.text)).join(''), bounds });
  }
  return notes;
}

const union = (a: Rect, b: Rect): Rect => ({ r0: Math.min(a.r0, b.r0), c0: Math.min(a.c0, b.c0), r1: Math.max(a.r1, b.r1), c1: Math.max(a.c1, b.c1) });

/** Hidden lines a span of read lines may step over; a wider gap (a filter's, titles far above) starts another. */
const SPAN_GAP = 64;

/** The sheet spans that hold lines at some positions: neighbouring positions share one unless far apart on the sheet. */
function spansOf(lines: Lines, positions: readonly number[]): LineSpan[] {
  const spans: LineSpan[] = [];
  let previous = -2;
  for (const position of positions) {
    const at = lines.index[position];
    const last = spans[spans.length - 1];
    if (last && position === previous + 1 && at > last[1] && at - last[1] <= SPAN_GAP) last[1] = at;
    else spans.push([at, at]);
    previous = position;
  }
  return spans;
}

/** How many of the part's lines lie in a sheet span: its title lines, then its region's ascending ones. */
function shownCount(lines: Lines, front: number): (first: number, last: number) => number {
  const below = (value: number) => {
    let lo = front;
    let hi = lines.count;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (lines.index[mid] < value) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  return (first, last) => {
    let count = below(last + 1) - below(first);
    for (let i = 0; i < front; i++) if (lines.index[i] >= first && lines.index[i] <= last) count++;
    return count;
  };
}

/**
 * The cells of some rectangles in one cache: the page's blocks for a page shown, or a fresh cache
 * of one pass for a page printed. The first cell of a merge's last column and row is read too,
 * since the merge takes its right and bottom borders from them.
 */
async function cellsOf(source: PrintSource, sheet: number, rects: Rect[], once: boolean): Promise<SheetCache> {
  const own = once ? emptySheetCache() : null;
  const read = async (list: Rect[]) => {
    if (!own) {
      await Promise.all(list.map((rect) => source.loadRegion(sheet, rect)));
      return;
    }
    for (const snapshot of await Promise.all(list.map((rect) => source.readRange(sheet, rect)))) applySnapshotToCache(own, snapshot);
  };
  await read(rects);
  const cache = own ?? source.cache(sheet);
  const inside = (row: number, col: number) => rects.some((r) => row >= r.r0 && row <= r.r1 && col >= r.c0 && col <= r.c1);
  const corners: Rect[] = [];
  for (const merge of cache.merges) {
    if (!rects.some((r) => merge.r0 <= r.r1 && r.r0 <= merge.r1 && merge.c0 <= r.c1 && r.c0 <= merge.c1)) continue;
    if (!inside(merge.r0, merge.c1)) corners.push({ r0: merge.r0, c0: merge.c1, r1: merge.r0, c1: merge.c1 });
    if (!inside(merge.r1, merge.c0)) corners.push({ r0: merge.r1, c0: merge.c0, r1: merge.r1, c1: merge.c0 });
  }
  if (corners.length) await read(corners);
  return cache;
}

/** The parts a sheet prints: its print areas one by one, the selection, or the used range with its objects. */
async function sheetParts(source: PrintSource, sheet: SheetInfo, selection: Rect | null, settings: PrintSettings): Promise<PrintPart[]> {
  const lines = sheetLines(await source.lineRecords(sheet.id, { r0: 0, c0: 0, r1: LAST_ROW, c1: LAST_COL }));
  const geometry = source.geometry?.(sheet.id);
  const objects = source.objects && geometry ? await source.objects(sheet.id) : null;
  const usedRect = lines.lastRow >= 0 && lines.lastCol >= 0 ? { r0: 0, c0: 0, r1: lines.lastRow, c1: lines.lastCol } : null;
  const notes = settings.comments === 'asDisplayed' && usedRect ? readShownNotes(await source.annotations(sheet.id, usedRect), source.allNotesShown?.() === true) : [];
  const boxes = objects && geometry ? await objectBoxes({ ...objects, notes }, geometry, source.theme) : [];
  const names = sheetPrintNames(source.names?.() ?? [], sheet.id, lines.lastRow, lines.lastCol);
  let regions: Rect[];
  if (selection) {
    const cut = { r0: selection.r0, c0: selection.c0, r1: Math.min(selection.r1, lines.lastRow), c1: Math.min(selection.c1, lines.lastCol) };
    regions = cut.r1 < cut.r0 || cut.c1 < cut.c0 ? [] : [cut];
  } else if (names.areas.length) regions = names.areas;
  else {
    let region = usedRect;
    for (const box of boxes) {
      const cells = boxCells(box, geometry!);
      region = region ? union(region, cells) : { r0: 0, c0: 0, r1: cells.r1, c1: cells.c1 };
    }
    regions = region ? [region] : [];
  }
  const annotationsFor = async (region: Rect) => (settings.comments === 'atEnd' ? readAnnotations(await source.annotations(sheet.id, region)) : []);
  const parts: PrintPart[] = [];
  for (const region of regions) {
    const titleRows = names.titleRows && names.titleRows[0] < region.r0 ? names.titleRows : undefined;
    const titleCols = names.titleCols && names.titleCols[0] < region.c0 ? names.titleCols : undefined;
    // Title lines that lie before the region print in front of it.
    const front = (title: [number, number] | undefined, first: number): LineSpan[] => (title ? [[title[0], Math.min(title[1], first - 1)]] : []);
    const cols = colLines(lines, [...front(titleCols, region.c0), [region.c0, region.c1]]);
    let rows = rowLines(lines, [...front(titleRows, region.r0), [region.r0, region.r1]]);
    if (rows.count === 0 || cols.count === 0) continue;
    let cutOffAt: string | undefined;
    if (rows.count * cols.count > PRINT_CELL_LIMIT) {
      rows = firstLines(rows, Math.max(1, Math.floor(PRINT_CELL_LIMIT / cols.count)));
      cutOffAt = cellName(rows.index[rows.count - 1], cols.index[cols.count - 1]);
    }
    const frontRows = titleRows ? rowLines(lines, front(titleRows, region.r0)).count : 0;
    const frontCols = titleCols ? colLines(lines, front(titleCols, region.c0)).count : 0;
    const shown = { rows: shownCount(rows, frontRows), cols: shownCount(cols, frontCols) };
    const options = { measure: source.measure, theme: source.theme, looks: source.looks?.(sheet.id), shown };
    const cells: PartCells = async (rowPositions, colPositions, once) => {
      const rowSpans = spansOf(rows, rowPositions);
      const colSpans = spansOf(cols, colPositions);
      const rects = rowSpans.flatMap(([r0, r1]) => colSpans.map(([c0, c1]) => ({ r0, c0, r1, c1 })));
      const cache = await cellsOf(source, sheet.id, rects, once);
      const shownRows = rowPositions.map((p) => ({ row: rows.index[p], height: rows.size[p] }));
      const shownCols = colPositions.map((p) => ({ col: cols.index[p], width: cols.size[p] }));
      return cellTable(cache, source.styles(), shownRows, shownCols, options);
    };
    parts.push({
      sheetName: sheet.name,
      rows,
      cols,
      cells,
      breaks: { rows: breakPositions(rows, sheet.rowBreaks), cols: breakPositions(cols, sheet.colBreaks) },
      annotations: await annotationsFor(region),
      objects: geometry ? boxesIn(boxes, geometry, region, cols.offset[frontCols], rows.offset[frontRows]) : [],
      titles: { rows: positionRun(rows, names.titleRows), cols: positionRun(cols, names.titleCols) },
      cutOffAt,
    });
  }
  return parts;
}

/** A chart sheet's one page: its first chart drawn at the printable size. */
async function chartSheetPart(source: PrintSource, sheet: SheetInfo, settings: PrintSettings): Promise<PrintPart | null> {
  const first = (await source.objects?.(sheet.id))?.charts[0];
  const area = printableArea(settings);
  const svg = first ? await first.svg(Math.floor(area.width), Math.floor(area.height)) : null;
  if (!svg) return null;
  const none: Lines = { count: 0, index: new Int32Array(0), size: new Float64Array(0), offset: new Float64Array(1) };
  const cells: PartCells = async () => ({ cols: [], rows: [], width: 0, height: 0 });
  return { sheetName: sheet.name, rows: none, cols: none, cells, breaks: { rows: [], cols: [] }, annotations: [], objects: [], titles: {}, chart: svgUrl(svg) };
}

/** The regions the settings print: every shown sheet, the selection, or the active sheet. */
export async function collectParts(source: PrintSource, settings: PrintSettings): Promise<PrintPart[]> {
  const sheets = source.sheets();
  const active = sheets.find((s) => s.id === source.activeSheet());
  const chosen = settings.what === 'workbook' ? sheets.filter((s) => !s.hidden && !s.veryHidden) : active && !(settings.what === 'selection' && active.chartSheet) ? [active] : [];
  const parts: PrintPart[] = [];
  for (const sheet of chosen) {
    if (sheet.chartSheet) {
      const part = await chartSheetPart(source, sheet, settings);
      if (part) parts.push(part);
      continue;
    }
    parts.push(...(await sheetParts(source, sheet, settings.what === 'selection' ? source.selection() : null, settings)));
  }
  return parts;
}

const COMMENT_LINE_PX = 16;

function annotationLines(entry: Annotation): number {
  return 1 + entry.text.split('\n').length + entry.replies.reduce((total, reply) => total + reply.text.split('\n').length, 0);
}

/** Cuts a comment list into pages of at most floor(height / 16) - 1 lines. */
export function annotationPages(entries: Annotation[], printableHeight: number): Annotation[][] {
  const room = Math.max(1, Math.floor(printableHeight / COMMENT_LINE_PX) - 1);
  const pages: Annotation[][] = [];
  let page: Annotation[] = [];
  let used = 0;
  for (const entry of entries) {
    const lines = annotationLines(entry);
    if (page.length > 0 && used + lines > room) {
      pages.push(page);
      page = [];
      used = 0;
    }
    page.push(entry);
    used += lines;
  }
  if (page.length) pages.push(page);
  return pages;
}

export const PRINT_CSS =
  '.vl-norva-body{position:absolute}' +
  '.vl-norva-cells{table-layout:fixed;border-collapse:collapse;font:11pt Calibri,Carlito,Arial,sans-serif;color:#000}' +
  '.vl-norva-cells td{white-space:nowrap;padding:0 3px;line-height:1.1;overflow:hidden;position:relative;box-sizing:border-box}' +
  '.vl-norva-cells td.vl-norva-spill{overflow:visible}' +
  '.vl-norva-over{position:absolute;bottom:0;z-index:1;padding:0 3px;box-sizing:border-box;white-space:pre}' +
  '.vl-norva-grid td{border:1px solid #c8c8c8}' +
  '.vl-norva-cells th{font:8pt Arial,sans-serif;background:#efefef;border:1px solid #a6a6a6;text-align:center;font-weight:normal;padding:0}' +
  '.vl-norva-annots{border-collapse:collapse;width:100%;font:10pt Calibri,Carlito,Arial,sans-serif;color:#000}' +
  '.vl-norva-annots td{border-bottom:1px solid #ddd;vertical-align:top;padding:2px 4px;white-space:pre-wrap}' +
  '.vl-norva-annots td:first-child{width:5em;font-weight:bold}' +
  '.vl-norva-icon{width:12px;height:12px;vertical-align:middle;margin-right:2px}' +
  '.vl-norva-layer{position:absolute;overflow:hidden}' +
  '.vl-norva-object{position:absolute;overflow:hidden;box-sizing:border-box}' +
  '.vl-norva-object>img{display:block;width:100%;height:100%}' +
  '.vl-norva-outline{position:absolute;inset:0}' +
  '.vl-norva-note{background:#ffffe1;border:1px solid #767676;font:9pt Tahoma,Verdana,sans-serif;padding:2px 4px;white-space:pre-wrap;color:#000}' +
  '.vl-norva-cutoff{position:absolute;left:0;right:0;font:9pt Arial,sans-serif;color:#a00;text-align:center}';

function indexSpan(span: Span | undefined): number[] {
  if (!span) return [];
  return Array.from({ length: span[1] - span[0] }, (_, i) => span[0] + i);
}

/** The empty neighbours a cell's text may run into, as a width, on the given side within the page. */
function roomBeside(cells: TableCell[], at: number, widths: number[], step: 1 | -1): number {
  let room = 0;
  for (let p = at + step; p >= 0 && p < cells.length; p += step) {
    const neighbour = cells[p];
    if (neighbour.filled || neighbour.covered || neighbour.span) break;
    room += widths[p];
  }
  return room;
}

/** A page's line positions in print order: its repeated titles, then its own rows and columns. */
function pagePositions(block: PageBlock): { rows: number[]; cols: number[] } {
  const titleRows = block.repeat > 0 ? indexSpan([0, block.repeat]) : indexSpan(block.titleRows);
  return { rows: [...titleRows, ...indexSpan(block.rows)], cols: [...indexSpan(block.titleCols), ...indexSpan(block.cols)] };
}

/** The page's cell table element; `table` holds the page's lines in the order of their positions. */
function pageTable(doc: Document, table: CellTable, positions: { rows: number[]; cols: number[] }, settings: PrintSettings): HTMLTableElement {
  const rowIndices = positions.rows;
  const colIndices = positions.cols;
  const widths = table.cols.map((col) => col.width);
  const element = doc.createElement('table');
  element.className = settings.gridlines ? 'vl-norva-cells vl-norva-grid' : 'vl-norva-cells';
  const totalW = widths.reduce((a, b) => a + b, 0) + (settings.headings ? HEADING_WIDTH : 0);
  element.style.setProperty('width', `${totalW}px`);
  const group = doc.createElement('colgroup');
  const addCol = (width: number) => {
    const col = doc.createElement('col');
    col.style.setProperty('width', `${width}px`);
    group.append(col);
  };
  if (settings.headings) addCol(HEADING_WIDTH);
  widths.forEach(addCol);
  element.append(group);
  const body = doc.createElement('tbody');
  if (settings.headings) {
    const tr = doc.createElement('tr');
    tr.style.setProperty('height', `${HEADING_HEIGHT}px`);
    tr.append(doc.createElement('th'));
    for (const col of table.cols) {
      const th = doc.createElement('th');
      th.textContent = columnLetters(col.col);
      tr.append(th);
    }
    body.append(tr);
  }
  // Cells under a merge's span on this page; a covered cell outside them starts a blank one.
  const spanned = new Set<number>();
  for (const pos of rowIndices.keys()) {
    for (const cpos of colIndices.keys()) {
      const span = table.rows[pos].cells[cpos].span;
      if (!span) continue;
      const rows = spanOnPage(rowIndices, pos, span.rows);
      const cols = spanOnPage(colIndices, cpos, span.cols);
      for (let dr = 0; dr < rows; dr++) for (let dc = 0; dc < cols; dc++) if (dr || dc) spanned.add((pos + dr) * colIndices.length + cpos + dc);
    }
  }
  for (const pos of rowIndices.keys()) {
    const row = table.rows[pos];
    const tr = doc.createElement('tr');
    tr.style.setProperty('height', `${row.height}px`);
    if (settings.headings) {
      const th = doc.createElement('th');
      th.textContent = String(row.row + 1);
      tr.append(th);
    }
    for (const cpos of colIndices.keys()) {
      const cell = row.cells[cpos];
      if (cell.covered) {
        if (!spanned.has(pos * colIndices.length + cpos)) tr.append(doc.createElement('td'));
        continue;
      }
      const td = doc.createElement('td');
      applyCss(td, cell.style);
      if (cell.span) {
        td.rowSpan = spanOnPage(rowIndices, pos, cell.span.rows);
        td.colSpan = spanOnPage(colIndices, cpos, cell.span.cols);
      }
      if (cell.overflow) {
        const right = roomBeside(row.cells, cpos, widths, 1);
        const left = roomBeside(row.cells, cpos, widths, -1);
        const own = widths[cpos];
        const span = doc.createElement('span');
        span.className = 'vl-norva-over';
        span.textContent = cell.text;
        let width = own;
        let offset = 0;
        if (cell.overflow.align === 'left') width = Math.min(cell.overflow.width, own + right);
        else if (cell.overflow.align === 'right') {
          width = Math.min(cell.overflow.width, own + left);
          offset = own - width;
        } else {
          const side = Math.min((cell.overflow.width - own) / 2, left, right);
          width = own + 2 * side;
          offset = -side;
        }
        span.style.setProperty('left', `${offset}px`);
        span.style.setProperty('width', `${width}px`);
        span.style.setProperty('text-align', cell.overflow.align);
        td.classList.add('vl-norva-spill');
        td.append(span);
      } else if (cell.rotation) {
        const span = doc.createElement('span');
        span.style.setProperty('display', 'inline-block');
        span.style.setProperty('transform', `rotate(${cell.rotation === 255 ? 0 : cell.rotation > 90 ? cell.rotation - 90 : -cell.rotation}deg)`);
        span.textContent = cell.text;
        td.append(span);
      } else td.textContent = cell.text;
      const icon = cell.icon && iconElement(doc, cell.icon.set, cell.icon.index);
      if (icon) td.prepend(icon);
      tr.append(td);
    }
    body.append(tr);
  }
  element.append(body);
  return element;
}

function spanOnPage(indices: number[], pos: number, span: number): number {
  let count = 1;
  while (count < span && pos + count < indices.length && indices[pos + count] === indices[pos] + count) count++;
  return count;
}

/** The size of the lines at positions [start, end) of an axis. */
const sizeOf = (lines: Lines, span: Span | undefined) => (span ? lines.offset[span[1]] - lines.offset[span[0]] : 0);

/** The page's part of the object layer: a clipped box over the page's own rows and columns. */
function pageObjects(doc: Document, part: PrintPart, block: PageBlock, settings: PrintSettings): HTMLElement | null {
  const left = part.cols.offset[block.cols[0]];
  const top = part.rows.offset[block.rows[0]];
  const width = sizeOf(part.cols, block.cols);
  const height = sizeOf(part.rows, block.rows);
  const shown = part.objects.filter((b) => b.x < left + width && b.x + b.w > left && b.y < top + height && b.y + b.h > top);
  if (shown.length === 0) return null;
  const layer = doc.createElement('div');
  layer.className = 'vl-norva-layer';
  const titleH = sizeOf(part.rows, block.repeat > 0 ? [0, block.repeat] : block.titleRows);
  layer.style.setProperty('left', `${(settings.headings ? HEADING_WIDTH : 0) + sizeOf(part.cols, block.titleCols)}px`);
  layer.style.setProperty('top', `${(settings.headings ? HEADING_HEIGHT : 0) + titleH}px`);
  layer.style.setProperty('width', `${width}px`);
  layer.style.setProperty('height', `${height}px`);
  for (const box of shown) layer.append(objectElement(doc, { ...box, x: box.x - left, y: box.y - top }));
  return layer;
}

function annotationTable(doc: Document, entries: Annotation[]): HTMLTableElement {
  const table = doc.createElement('table');
  table.className = 'vl-norva-annots';
  for (const entry of entries) {
    const tr = doc.createElement('tr');
    const ref = cellName(entry.row, entry.col);
    tr.dataset.annotation = ref;
    const refCell = doc.createElement('td');
    refCell.textContent = ref;
    const body = doc.createElement('td');
    const head = doc.createElement('div');
    const author = doc.createElement('b');
    author.textContent = entry.author;
    head.append(translate(entry.kind === 'note' ? 'norva.print.noteLabel' : 'norva.print.commentLabel'), ' \u00b7 ', author);
    const line = doc.createElement('div');
    line.textContent = entry.text;
    body.append(head, line);
    for (const reply of entry.replies) {
      const div = doc.createElement('div');
      div.textContent = `${reply.author}: ${reply.text}`;
      body.append(div);
    }
    tr.append(refCell, body);
    table.append(tr);
  }
  return table;
}

export interface BuiltDocument {
  document: PrintDocument;
  /** Where loading stopped at the cell limit, as a notice for the preview; null when nothing was cut. */
  cutOff: string | null;
}

export interface PageContext {
  fileName: string;
  now: Date;
}

/**
 * Lays the parts out as pages: header, the zoomed body and footer, then each part's comment pages.
 * A page's cells are read and its elements made only when it is shown or printed, in the document
 * that shows it.
 */
export function buildDocument(parts: PrintPart[], settings: PrintSettings, context: PageContext): BuiltDocument {
  const size = paperSize(settings.paper, settings.orientation);
  const margins = MARGINS[settings.margins];
  const area = printableArea(settings);
  type Pending = { part: PrintPart; render: (doc: Document, once: boolean) => HTMLElement | Promise<HTMLElement>; cutOff?: string };
  const pending: Pending[] = [];
  const pageBody = (doc: Document) => {
    const body = doc.createElement('div');
    body.className = 'vl-norva-body';
    body.style.setProperty('top', inches(margins.top));
    body.style.setProperty('left', inches(margins.left));
    return body;
  };
  for (const part of parts) {
    const chart = part.chart;
    if (chart) {
      pending.push({
        part,
        render: (doc) => {
          const body = pageBody(doc);
          const img = doc.createElement('img');
          img.className = 'vl-norva-chartsheet';
          img.alt = part.sheetName;
          img.src = chart;
          img.style.setProperty('width', `${Math.floor(area.width)}px`);
          img.style.setProperty('height', `${Math.floor(area.height)}px`);
          body.append(img);
          return body;
        },
      });
      continue;
    }
    const layout = paginate(part.cols.size, part.rows.size, settings, area, part.breaks, part.titles);
    layout.pages.forEach((block, index) => {
      const last = index === layout.pages.length - 1;
      pending.push({
        part,
        cutOff: last ? part.cutOffAt : undefined,
        render: async (doc, once) => {
          const positions = pagePositions(block);
          const table = await part.cells(positions.rows, positions.cols, once);
          const body = pageBody(doc);
          if (layout.scale !== 1) body.style.setProperty('zoom', String(layout.scale));
          body.append(pageTable(doc, table, positions, settings));
          const layer = pageObjects(doc, part, block, settings);
          if (layer) body.append(layer);
          return body;
        },
      });
    });
    for (const entries of annotationPages(part.annotations, area.height)) {
      pending.push({
        part,
        render: (doc) => {
          const body = pageBody(doc);
          body.style.setProperty('right', inches(margins.right));
          body.append(annotationTable(doc, entries));
          return body;
        },
      });
    }
  }
  const notices = pending.map((item, index) => (item.cutOff ? `${translate('norva.print.cutOff', { pages: index + 1 })} (${item.part.sheetName}!${item.cutOff})` : null));
  const cutOff = notices.find((notice) => notice !== null) ?? null;
  const pages = pending.map((item, index): PageContent => async (doc, once) => {
    const content = await item.render(doc, once);
    const page = doc.createElement('div');
    page.className = 'vl-norva-page';
    const hfContext = { page: index + 1, pages: pending.length, sheet: item.part.sheetName, file: context.fileName, now: context.now };
    const header = headerFooter(doc, settings.header, hfContext, 'header', margins.header, margins.left, margins.right);
    const footer = headerFooter(doc, settings.footer, hfContext, 'footer', margins.footer, margins.left, margins.right);
    if (header) page.append(header);
    page.append(content);
    const text = notices[index];
    if (text) {
      const notice = doc.createElement('div');
      notice.className = 'vl-norva-cutoff';
      notice.style.setProperty('bottom', inches(Math.max(0, margins.bottom - 0.25)));
      notice.textContent = text;
      page.append(notice);
    }
    if (footer) page.append(footer);
    return page;
  });
  return { document: { pages, css: PRINT_CSS, widthIn: size.widthIn, heightIn: size.heightIn }, cutOff };
}
