// The spreadsheet's print job: which regions print, their cell tables, pages and comment lists,
// laid out as page elements for the print root and the preview.
import { translate } from '../i18n/i18n';
import type { SheetCache } from '../store/blockCache';
import type { CellStyle, Rect, SheetInfo, ThemeColors } from '../store/types';
import { cellName, columnLetters } from '../grid/geometry';
import type { Measure } from '../grid/cellPaint';
import { applyCss, cellTable, loadUsedRange, type CellTable, type RegionSource, type TableCell } from './cellTable';
import { headerFooter, inches, paperSize, type PrintDocument } from './output';
import { HEADING_HEIGHT, HEADING_WIDTH, MARGINS, paginate, printableArea, type PageBlock, type PrintSettings, type Span } from './pagination';

/** One note or comment listed after a region's pages. */
export interface Annotation {
  row: number;
  col: number;
  kind: 'note' | 'comment';
  author: string;
  text: string;
  replies: { author: string; text: string }[];
}

export interface PrintPart {
  sheetName: string;
  table: CellTable;
  /** Table indices (rows, columns) before which a manual break falls. */
  breaks: { rows: number[]; cols: number[] };
  annotations: Annotation[];
  /** Loading stopped at the cell limit after this cell. */
  cutOffAt?: string;
}

export interface PrintSource extends RegionSource {
  styles(): readonly CellStyle[];
  sheets(): SheetInfo[];
  activeSheet(): number;
  selection(): Rect;
  annotations(sheet: number, rect: Rect): Promise<unknown>;
  theme?: ThemeColors;
  measure?: Measure;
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

function tableBreaks(table: CellTable, info: SheetInfo | undefined): PrintPart['breaks'] {
  const rowBreaks = new Set(info?.rowBreaks ?? []);
  const colBreaks = new Set(info?.colBreaks ?? []);
  return {
    rows: table.rows.flatMap((row, index) => (index > 0 && rowBreaks.has(row.row) ? [index] : [])),
    cols: table.cols.flatMap((col, index) => (index > 0 && colBreaks.has(col.col) ? [index] : [])),
  };
}

async function regionPart(source: PrintSource, sheet: SheetInfo, rect: Rect | null, settings: PrintSettings): Promise<PrintPart | null> {
  let region = rect;
  let cutOffAt: string | undefined;
  const used = await loadUsedRange(source, sheet.id);
  if (used.cutOff) cutOffAt = cellName(used.lastRow, used.lastCol);
  if (region) {
    region = { r0: region.r0, c0: region.c0, r1: Math.min(region.r1, used.lastRow), c1: Math.min(region.c1, used.lastCol) };
    if (region.r1 < region.r0 || region.c1 < region.c0) return null;
  } else {
    if (used.lastRow < 0 || used.lastCol < 0) return null;
    region = { r0: 0, c0: 0, r1: used.lastRow, c1: used.lastCol };
  }
  const cache: SheetCache = source.cache(sheet.id);
  const table = cellTable(cache, source.styles(), region.r1, region.c1, region.r0, region.c0, { measure: source.measure, theme: source.theme });
  if (table.rows.length === 0 || table.cols.length === 0) return null;
  const annotations = settings.comments === 'atEnd' ? readAnnotations(await source.annotations(sheet.id, region)) : [];
  return { sheetName: sheet.name, table, breaks: tableBreaks(table, sheet), annotations, cutOffAt };
}

/** The regions the settings print: every shown sheet, the selection, or the active sheet. */
export async function collectParts(source: PrintSource, settings: PrintSettings): Promise<PrintPart[]> {
  const sheets = source.sheets();
  const active = sheets.find((s) => s.id === source.activeSheet());
  const chosen = settings.what === 'workbook' ? sheets.filter((s) => !s.hidden && !s.veryHidden && !s.chartSheet) : active && !active.chartSheet ? [active] : [];
  const parts: PrintPart[] = [];
  for (const sheet of chosen) {
    const part = await regionPart(source, sheet, settings.what === 'selection' ? source.selection() : null, settings);
    if (part) parts.push(part);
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
  '.vl-norva-cutoff{position:absolute;left:0;right:0;font:9pt Arial,sans-serif;color:#a00;text-align:center}';

function indexSpan(span: Span | undefined): number[] {
  if (!span) return [];
  return Array.from({ length: span[1] - span[0] }, (_, i) => span[0] + i);
}

/** The empty neighbours a cell's text may run into, as a width, on the given side within the page. */
function roomBeside(cells: TableCell[], positions: number[], at: number, widths: number[], step: 1 | -1): number {
  let room = 0;
  for (let p = at + step; p >= 0 && p < positions.length; p += step) {
    const neighbour = cells[positions[p]];
    if (neighbour.filled || neighbour.covered || neighbour.span) break;
    room += widths[p];
  }
  return room;
}

function pageTable(doc: Document, part: PrintPart, block: PageBlock, settings: PrintSettings): HTMLTableElement {
  const { table } = part;
  const titleRows = block.repeat > 0 ? indexSpan([0, block.repeat]) : indexSpan(block.titleRows);
  const rowIndices = [...titleRows, ...indexSpan(block.rows)];
  const colIndices = [...indexSpan(block.titleCols), ...indexSpan(block.cols)];
  const widths = colIndices.map((index) => table.cols[index].width);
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
    for (const index of colIndices) {
      const th = doc.createElement('th');
      th.textContent = columnLetters(table.cols[index].col);
      tr.append(th);
    }
    body.append(tr);
  }
  // Cells under a merge's span on this page; a covered cell outside them starts a blank one.
  const spanned = new Set<number>();
  for (const [pos, index] of rowIndices.entries()) {
    for (const [cpos, cindex] of colIndices.entries()) {
      const span = table.rows[index].cells[cindex].span;
      if (!span) continue;
      const rows = spanOnPage(rowIndices, pos, span.rows);
      const cols = spanOnPage(colIndices, cpos, span.cols);
      for (let dr = 0; dr < rows; dr++) for (let dc = 0; dc < cols; dc++) if (dr || dc) spanned.add((pos + dr) * colIndices.length + cpos + dc);
    }
  }
  for (const [pos, index] of rowIndices.entries()) {
    const row = table.rows[index];
    const tr = doc.createElement('tr');
    tr.style.setProperty('height', `${row.height}px`);
    if (settings.headings) {
      const th = doc.createElement('th');
      th.textContent = String(row.row + 1);
      tr.append(th);
    }
    for (const [cpos, cindex] of colIndices.entries()) {
      const cell = row.cells[cindex];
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
        const right = roomBeside(row.cells, colIndices, cpos, widths, 1);
        const left = roomBeside(row.cells, colIndices, cpos, widths, -1);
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
 * A page's elements are made when it is shown or printed, in the document that shows it.
 */
export function buildDocument(parts: PrintPart[], settings: PrintSettings, context: PageContext): BuiltDocument {
  const size = paperSize(settings.paper, settings.orientation);
  const margins = MARGINS[settings.margins];
  const area = printableArea(settings);
  type Pending = { part: PrintPart; render: (doc: Document) => HTMLElement; cutOff?: string };
  const pending: Pending[] = [];
  for (const part of parts) {
    const layout = paginate(
      part.table.cols.map((c) => c.width),
      part.table.rows.map((r) => r.height),
      settings,
      area,
      part.breaks,
    );
    layout.pages.forEach((block, index) => {
      const last = index === layout.pages.length - 1;
      pending.push({
        part,
        cutOff: last ? part.cutOffAt : undefined,
        render: (doc) => {
          const body = doc.createElement('div');
          body.className = 'vl-norva-body';
          body.style.setProperty('top', inches(margins.top));
          body.style.setProperty('left', inches(margins.left));
          if (layout.scale !== 1) body.style.setProperty('zoom', String(layout.scale));
          body.append(pageTable(doc, part, block, settings));
          return body;
        },
      });
    });
    for (const entries of annotationPages(part.annotations, area.height)) {
      pending.push({
        part,
        render: (doc) => {
          const body = doc.createElement('div');
          body.className = 'vl-norva-body';
          body.style.setProperty('top', inches(margins.top));
          body.style.setProperty('left', inches(margins.left));
          body.style.setProperty('right', inches(margins.right));
          body.append(annotationTable(doc, entries));
          return body;
        },
      });
    }
  }
  const notices = pending.map((item, index) => (item.cutOff ? `${translate('norva.print.cutOff', { pages: index + 1 })} (${item.part.sheetName}!${item.cutOff})` : null));
  const cutOff = notices.find((notice) => notice !== null) ?? null;
  const pages = pending.map((item, index) => (doc: Document) => {
    const page = doc.createElement('div');
    page.className = 'vl-norva-page';
    const hfContext = { page: index + 1, pages: pending.length, sheet: item.part.sheetName, file: context.fileName, now: context.now };
    const header = headerFooter(doc, settings.header, hfContext, 'header', margins.header, margins.left, margins.right);
    const footer = headerFooter(doc, settings.footer, hfContext, 'footer', margins.footer, margins.left, margins.right);
    if (header) page.append(header);
    page.append(item.render(doc));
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
