// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RowRecords } from '../store/rowRecords';
import { emptySheetCache, type SheetCache } from '../store/blockCache';
import type { CellDisplay, CellStyle, KeptPageSetup, SheetInfo } from '../client/protocolRecords';
import type { Backend } from '../platform/backend';
import { cachedPrintSource } from '../../dev/fakePrintSource';
import { cellCss, cellTable, PRINT_CELL_LIMIT, applyCss } from './cellTable';
import { colLines, rowLines, sheetLines } from './lines';
import { annotationPages, buildDocument, collectParts, readAnnotations, type PrintPart } from './layout';
import {
  DESKTOP_ROOT_LIFETIME_MS,
  expandCodes,
  nativePaper,
  paperSize,
  parsePageRange,
  writePreview,
  buildPrintRoot,
  printDocument,
  PRINT_ROOT_ID,
  exportPdfDocument,
} from './output';
import { DEFAULT_PRINT_SETTINGS, normalizeSettings, paginate, printScale, settingsFromKeptSetup, type PrintSettings } from './pagination';
import { breakLayout, movedBreaks } from './pageBreakPreview';

const settings = (changes: Partial<PrintSettings> = {}): PrintSettings => ({ ...DEFAULT_PRINT_SETTINGS, ...changes });

describe('page ranges', () => {
  it.each([
    ['', [1, 2, 3, 4, 5]],
    ['2-', [2, 3, 4, 5]],
    ['-2', [1, 2]],
    ['1,1,3', [1, 3]],
    [' 2 - 3 ; 5 ', [2, 3, 5]],
    ['4-9', [4, 5]],
  ])('%j on five pages selects %j', (text, pages) => {
    expect(parsePageRange(text, 5)).toEqual({ pages });
  });

  it.each([
    ['4-2', '"4-2" is not a valid range'],
    ['0', '"0" is not a valid range'],
    ['x', '"x" is not a page or a range'],
    ['2 3', '"2 3" is not a page or a range'],
    ['9', 'The document has 5 pages'],
  ])('%j fails', (text, message) => {
    expect(parsePageRange(text, 5)).toEqual({ error: message });
  });

  it('an empty document has nothing to print', () => {
    expect(parsePageRange('', 0)).toEqual({ error: 'Nothing to print' });
  });
});

describe('paper', () => {
  it.each([
    ['A4', 'landscape', { widthMm: 297, heightMm: 210, landscape: true }],
    ['A4', 'portrait', { widthMm: 210, heightMm: 297, landscape: false }],
    ['Letter', 'portrait', { widthMm: 215.9, heightMm: 279.4, landscape: false }],
    ['Legal', 'landscape', { widthMm: 355.6, heightMm: 215.9, landscape: true }],
    ['A3', 'portrait', { widthMm: 297, heightMm: 420, landscape: false }],
  ] as const)('%s %s', (paper, orientation, expected) => {
    expect(nativePaper(paperSize(paper, orientation))).toEqual(expected);
  });
});

describe('settings from a kept page setup', () => {
  const base = DEFAULT_PRINT_SETTINGS;
  it.each([
    ['nothing kept', undefined, {}],
    [
      'landscape A4 fitted one page wide, narrow margins, gridlines',
      {
        pageSetUpPr: { attributes: [['fitToPage', '1']] },
        printOptions: { attributes: [['gridLines', '1'], ['horizontalCentered', '1']] },
        pageMargins: { attributes: [['left', '0.25'], ['right', '0.25'], ['top', '0.75'], ['bottom', '0.75'], ['header', '0.3'], ['footer', '0.3']] },
        pageSetup: { attributes: [['paperSize', '9'], ['orientation', 'landscape'], ['fitToHeight', '0']] },
      },
      { orientation: 'landscape', paper: 'A4', scale: 'fitColumns', margins: 'narrow', gridlines: true },
    ],
    ['a page setup without a paper is Letter; a scale is a custom one', { pageSetup: { attributes: [['scale', '80']] } }, { paper: 'Letter', scale: 'custom', percent: 80 }],
    ['fit to one page both ways, headings', { pageSetUpPr: { attributes: [['fitToPage', 'true']] }, printOptions: { attributes: [['headings', '1']] } }, { scale: 'fitSheet', headings: true }],
    ['fit to two pages wide has no panel option; margins of no preset keep theirs', { pageSetUpPr: { attributes: [['fitToPage', '1']] }, pageSetup: { attributes: [['fitToWidth', '2'], ['paperSize', '70']] }, pageMargins: { attributes: [['left', '0.25'], ['right', '0.25'], ['top', '1'], ['bottom', '1'], ['header', '0.3'], ['footer', '0.3']] } }, {}],
  ] as const)('%s', (_name, kept, changes) => {
    expect(settingsFromKeptSetup(kept as KeptPageSetup | undefined)).toEqual({ ...base, ...changes });
  });
});

describe('header and footer codes', () => {
  const context = { page: 2, pages: 7, sheet: 'Q1 <b>', file: 'Book.xlsx', now: new Date(2026, 0, 2, 9, 5) };
  it.each([
    ['Page &P of &N', 'Page 2 of 7'],
    ['A && B', 'A & B'],
    ['&X stays', '&X stays'],
    ['&a / &F', 'Q1 <b> / Book.xlsx'],
    ['&T', '09:05'],
    ['trailing &', 'trailing &'],
  ])('%j gives %j', (text, expected) => {
    expect(expandCodes(text, context)).toBe(expected);
  });
});

describe('scale and pagination', () => {
  const area = { width: 700, height: 1000 };
  it('fits 1,000 px of columns into 700 px as one column block', () => {
    const layout = paginate(Array(10).fill(100), Array(10).fill(20), settings({ scale: 'fitColumns' }), area);
    expect(layout.scale).toBeCloseTo(700 / 1002, 10);
    expect(new Set(layout.pages.map((p) => p.cols.join()))).toEqual(new Set(['0,10']));
  });

  it.each([
    [{ scale: 'custom', percent: 500 }, 4],
    [{ scale: 'custom', percent: 5 }, 0.1],
    [{ scale: 'fitSheet' }, 0.5],
    [{ scale: 'fitRows' }, 0.5],
    [{ scale: 'actual' }, 1],
  ] as const)('%j scales by %d', (changes, expected) => {
    expect(printScale({ ...settings(), ...changes }, 200, 2000, 700, 1000)).toBeCloseTo(expected, 10);
  });

  it('repeats the top rows on every later page, and the first page shows them as its own rows', () => {
    const layout = paginate([50], Array(100).fill(20), settings({ repeatRows: 2 }), { width: 700, height: 402 });
    expect(layout.pages[0]).toEqual({ rows: [0, 20], cols: [0, 1], repeat: 0 });
    // Each later page has room for 20 rows, less the two repeated ones.
    expect(layout.pages.slice(1).map((p) => [p.rows, p.repeat])).toEqual([
      [[20, 38], 2],
      [[38, 56], 2],
      [[56, 74], 2],
      [[74, 92], 2],
      [[92, 100], 2],
    ]);
  });

  it('starts a page at a manual break even when the row would fit, and orders pages down then over', () => {
    const layout = paginate([400, 400], Array(40).fill(20), settings(), area, { rows: [30], cols: [] });
    expect(layout.pages.map((p) => [p.cols, p.rows])).toEqual([
      [[0, 1], [0, 30]],
      [[0, 1], [30, 40]],
      [[1, 2], [0, 30]],
      [[1, 2], [30, 40]],
    ]);
  });

  it('title rows elsewhere in the sheet repeat as a span; a sheet without cells is one empty page', () => {
    const titled = paginate([50], Array(60).fill(20), settings(), { width: 700, height: 402 }, {}, { rows: [5, 7] });
    expect(titled.pages[1].titleRows).toEqual([5, 7]);
    expect(paginate([], [], settings(), area).pages).toEqual([{ rows: [0, 0], cols: [0, 0], repeat: 0 }]);
  });

  it('normalises stored settings', () => {
    expect(normalizeSettings({ percent: 900, repeatRows: 99, paper: 'B5' as never, header: 7 as never })).toMatchObject({
      percent: 400,
      repeatRows: 50,
      paper: 'A4',
      header: { left: '', center: '', right: '' },
    });
  });
});

function textCell(row: number, col: number, display: string, extra: Partial<CellDisplay> = {}): CellDisplay {
  return { row, col, input: display, display, kind: 'text', style: 0, ...extra };
}

function cacheWith(cells: CellDisplay[], changes: Partial<SheetCache> = {}): SheetCache {
  const cache = { ...emptySheetCache(), ...changes };
  for (const cell of cells) {
    if (!cache.cells.has(cell.row)) cache.cells.set(cell.row, new Map());
    cache.cells.get(cell.row)!.set(cell.col, cell);
  }
  return cache;
}

/** A print source over one sheet's cache, with nothing else on the sheet. */
function sourceOf(cache: SheetCache, info: Partial<SheetInfo> = {}) {
  return cachedPrintSource([{ info: { id: 0, name: 'S', ...info }, cache }], {
    styles: () => [{}],
    activeSheet: () => 0,
    selection: () => ({ r0: 0, c0: 0, r1: 0, c1: 0 }),
    annotations: async () => ({}),
  });
}

describe('lines from the line records', () => {
  it('sizes rows run by run and columns one by one, hidden lines left out and title spans first', () => {
    const cache = emptySheetCache();
    cache.rows.storeRuns([{ height: 30, rows: [[2, 999_997]] }]);
    cache.rows.storeRuns([{ hidden: true, rows: [[5, 6]] }]);
    cache.cols.set(1, { col: 1, hidden: true });
    cache.cols.set(2, { col: 2, width: 20 });
    const lines = sheetLines({ cols: [...cache.cols.values()], rows: cache.rows.runs().map((run) => ({ ...run.record, rows: [[run.first, run.last]] })), format: cache.format, filled: null });
    const rows = rowLines(lines, [[0, 0], [3, 999_999]]);
    expect(rows.count).toBe(1 + 999_997 - 2);
    expect([...rows.index.subarray(0, 4)]).toEqual([0, 3, 4, 7]);
    expect([...rows.size.subarray(0, 4)]).toEqual([20, 40, 40, 40]);
    expect([rows.index[rows.count - 1], rows.size[rows.count - 1], rows.offset[rows.count]]).toEqual([999_999, 20, 20 + 40 * (999_997 - 4) + 40]);
    const cols = colLines(lines, [[0, 3]]);
    expect([[...cols.index], [...cols.size]]).toEqual([[0, 2, 3], [64, 145, 64]]);
  });
});

describe('a tall sheet', () => {
  // Ten columns of a million rows: the cells are only the last one, the rows' records say the rest.
  const tall = () => {
    const cache = cacheWith([textCell(999_999, 9, 'end')]);
    cache.rows.storeRuns([{ hidden: true, rows: [[100, 199]] }]);
    return cache;
  };

  it('paginates from its records without reading a cell, cut at the cell limit', async () => {
    const source = sourceOf(tall(), { rowBreaks: [30] });
    const parts = await collectParts(source, settings());
    expect([source.loads, source.reads]).toEqual([[], []]);
    const built = buildDocument(parts, settings(), { fileName: 'B', now: new Date() });
    // 48 rows of 20 px fill an A4 page; a break before row 31 and 100 hidden rows.
    const shown = PRINT_CELL_LIMIT / 10;
    expect(parts[0].rows.count).toBe(shown);
    expect(built.document.pages.length).toBe(1 + Math.ceil((shown - 30) / 48));
    expect(built.cutOff).toContain(`S!J${shown + 100}`);
  });

  it('reads the cells of the page shown through the blocks, and of a printed page once', async () => {
    const source = sourceOf(tall());
    const built = buildDocument(await collectParts(source, settings({ repeatRows: 1 })), settings({ repeatRows: 1 }), { fileName: 'B', now: new Date() });
    await built.document.pages[1_000](document, false);
    // The repeated title row and the page's 47 rows (rows 100 to 199 are hidden).
    const first = 1 + 47 * 1_000 + 100;
    expect(source.loads).toEqual([
      { r0: 0, c0: 0, r1: 0, c1: 9 },
      { r0: first, c0: 0, r1: first + 46, c1: 9 },
    ]);
    const page = await built.document.pages[2](document, true);
    // Its rows 95 to 99 and, past the hidden ones, 200 to 241: two reads rather than one over the gap.
    expect(source.reads).toEqual([
      { r0: 0, c0: 0, r1: 0, c1: 9 },
      { r0: 95, c0: 0, r1: 99, c1: 9 },
      { r0: 200, c0: 0, r1: 241, c1: 9 },
    ]);
    expect(page.querySelectorAll('tr').length).toBe(48);
  });
});

describe('the printed cell table', () => {
  const styles: CellStyle[] = [{}, { alignment: { horizontal: 'right' } }];

  it('spans a merge over the shown columns only and covers the rest', () => {
    const cache = cacheWith([textCell(0, 0, 'Title')], { merges: [{ r0: 0, c0: 0, r1: 0, c1: 2 }], cols: new Map([[1, { col: 1, hidden: true }]]) });
    const table = cellTable(cache, styles, [{ row: 0, height: 20 }], [{ col: 0, width: 64 }, { col: 2, width: 64 }]);
    expect(table.cols.map((c) => c.col)).toEqual([0, 2]);
    expect(table.rows[0].cells[0].span).toEqual({ rows: 1, cols: 2 });
    expect(table.rows[0].cells[1].covered).toBe(true);
  });

  it('lets long text overflow and shortens long numbers instead', () => {
    const cache = cacheWith([textCell(0, 0, 'a rather long heading text'), { ...textCell(1, 0, '3.14159265358979'), kind: 'number' }]);
    const table = cellTable(cache, styles, [{ row: 0, height: 20 }, { row: 1, height: 20 }], [{ col: 0, width: 64 }]);
    expect(table.rows[0].cells[0].overflow?.width).toBeGreaterThan(64);
    expect(table.rows[1].cells[0].overflow).toBeUndefined();
    expect(table.rows[1].cells[0].text.length).toBeLessThan('3.14159265358979'.length);
  });

  it('quotes a font name as a CSS string, so it cannot end the declaration', () => {
    const css = cellCss({ font: { font: { kind: 'named', value: 'X"; background: url(http://evil)' } } }, 'text');
    expect(css['font-family']).toBe('"X\\"; background: url(http://evil)", Carlito, Arial, sans-serif');
    const element = document.createElement('td');
    applyCss(element, css);
    expect(element.style.getPropertyValue('background')).toBe('');
  });

  it.each([
    [{ borders: { top: { style: 'medium', color: { kind: 'rgb', value: 'FF0000' } } } }, 'border-top', '2px solid #FF0000'],
    [{ borders: { left: { style: 'hair', color: { kind: 'auto' } } } }, 'border-left', '1px dotted #000'],
    [{ fill: { kind: 'solid', color: { kind: 'rgb', value: '00FF00' } } }, 'background-color', '#00FF00'],
    [{ alignment: { indent: 2, horizontal: 'left' } }, 'padding-left', '21px'],
    [{ font: { size: 1200 } }, 'font-size', '16px'],
  ] as [CellStyle, string, string][])('%j gives %s: %s', (style, property, value) => {
    expect(cellCss(style, 'text')[property]).toBe(value);
  });
});

async function part(rows: number, changes: Partial<PrintPart> = {}): Promise<PrintPart> {
  const cache = cacheWith(Array.from({ length: rows }, (_, r) => textCell(r, 0, `row ${r + 1}`)));
  const [made] = await collectParts(sourceOf(cache), settings());
  return { ...made, ...changes };
}

describe('the printed document', () => {
  const context = { fileName: 'Book.xlsx', now: new Date(2026, 0, 2) };

  it('shows workbook texts literally and numbers pages across the comment pages', async () => {
    const notes = readAnnotations({
      notes: [{ row: 3, col: 0, author: '<i>Ann</i>', text: [{ text: '<img src=x onerror=alert(1)>' }] }],
      threads: [{ row: 1, col: 0, author: { name: 'Bo' }, text: 'first', replies: [{ author: { name: 'Cy' }, text: 'ok' }] }],
    });
    const built = buildDocument(
      [await part(120, { sheetName: '<b>&"x"', annotations: notes })],
      settings({ header: { left: '&A', center: '', right: '' }, footer: { left: '', center: '&P/&N', right: '' } }),
      context,
    );
    const frame = document.implementation.createHTMLDocument('');
    await writePreview(frame, built.document);
    expect(frame.querySelectorAll('img, i').length).toBe(0);
    expect([...frame.querySelectorAll('b')].map((b) => b.textContent)).toEqual(['Bo', '<i>Ann</i>']);
    expect(frame.querySelector('.vl-header .vl-hf-left')?.textContent).toBe('<b>&"x"');
    const pages = [...frame.querySelectorAll('.vl-print-page')];
    expect(pages.at(-1)?.querySelector('.vl-footer')?.textContent).toBe(`${pages.length}/${pages.length}`);
    expect([...frame.querySelectorAll('[data-annotation]')].map((row) => row.getAttribute('data-annotation'))).toEqual(['A2', 'A4']);
    expect(frame.querySelector('[data-annotation="A4"]')?.textContent).toContain('<img src=x onerror=alert(1)>');
  });

  it('puts the cut-off notice on the last page of the cut part', async () => {
    const built = buildDocument([await part(3, { cutOffAt: 'XFD9' })], settings(), context);
    expect(built.cutOff).toContain('XFD9');
    expect((await built.document.pages[0](document, false)).querySelector('.vl-norva-cutoff')?.textContent).toBe(built.cutOff);
  });

  it('cuts a comment list into pages by lines', () => {
    const entry = { row: 0, col: 0, kind: 'note' as const, author: 'A', text: 'one\ntwo', replies: [] };
    // 160 px hold 9 lines; each entry takes 3.
    expect(annotationPages(Array(7).fill(entry), 160).map((page) => page.length)).toEqual([3, 3, 1]);
  });
});

describe('the print root', () => {
  afterEach(() => {
    vi.useRealTimers();
    document.getElementById(PRINT_ROOT_ID)?.remove();
  });

  const backend = (kind: string, changes: Partial<Backend> = {}) =>
    ({ kind, capabilities: { print: true, pdf: false, share: false, saveAs: true }, print: vi.fn(async () => undefined), ...changes }) as unknown as Backend;
  const doc = async () => buildDocument([await part(2)], settings(), { fileName: 'B', now: new Date() }).document;

  it('on the desktop keeps one root until 60 s after the last print', async () => {
    vi.useFakeTimers();
    const desktop = backend('desktop');
    const first = printDocument(await doc(), desktop);
    await vi.advanceTimersByTimeAsync(1_500);
    await first;
    await vi.advanceTimersByTimeAsync(30_000);
    const second = printDocument(await doc(), desktop);
    await vi.advanceTimersByTimeAsync(1_500);
    await second;
    expect(document.querySelectorAll(`#${PRINT_ROOT_ID}`).length).toBe(1);
    await vi.advanceTimersByTimeAsync(DESKTOP_ROOT_LIFETIME_MS - 100);
    expect(document.getElementById(PRINT_ROOT_ID)).not.toBeNull();
    await vi.advanceTimersByTimeAsync(200);
    expect(document.getElementById(PRINT_ROOT_ID)).toBeNull();
    expect(desktop.print).toHaveBeenCalledWith({ widthMm: 210, heightMm: 297, landscape: false });
  });

  it('makes every page in order, each reading its cells once, and a failed read fails the print', async () => {
    const source = sourceOf(cacheWith(Array.from({ length: 500 }, (_, r) => textCell(r, 0, `row ${r + 1}`))));
    const built = buildDocument(await collectParts(source, settings()), settings(), { fileName: 'B', now: new Date() });
    const root = await buildPrintRoot(built.document);
    const pages = [...root.querySelectorAll('.vl-print-page')];
    expect(pages.map((page) => page.getAttribute('data-page'))).toEqual(Array.from({ length: 11 }, (_, k) => String(k + 1)));
    expect(pages.map((page) => page.querySelector('td')?.textContent)).toEqual(Array.from({ length: 11 }, (_, k) => `row ${48 * k + 1}`));
    expect([source.loads.length, source.reads.length]).toEqual([0, 11]);
    source.readRange = async () => Promise.reject(new Error('core gone'));
    await expect(printDocument(built.document, backend('module'))).rejects.toThrow('core gone');
    expect(document.getElementById(PRINT_ROOT_ID)).toBeNull();
  });

  it('a failed PDF export reports its message and cleans up', async () => {
    const failing = backend('module', { capabilities: { print: true, pdf: true, share: false, saveAs: true }, exportPdf: async () => Promise.reject(new Error('disk full')) } as Partial<Backend>);
    await expect(exportPdfDocument(await doc(), 'B.pdf', failing)).rejects.toThrow('Could not create the PDF: disk full');
    expect(document.getElementById(PRINT_ROOT_ID)).toBeNull();
    await expect(exportPdfDocument(await doc(), 'B.pdf', backend('module'))).rejects.toThrow('unsupported');
    await expect(printDocument({ ...(await doc()), pages: [] }, backend('module'))).rejects.toThrow('Nothing to print');
  });
});

describe('page-break preview', () => {
  it('numbers pages down then across and marks the manual breaks', async () => {
    const { columnGeometry, rowGeometry } = await import('../grid/geometry');
    const cols = columnGeometry(undefined, new Map());
    const rows = rowGeometry(undefined, new RowRecords());
    // 20 columns of 64 px need two bands across; a manual break before row 30 cuts the first band.
    const layout = breakLayout(cols, rows, 99, 19, settings(), { rows: [30] });
    expect(layout.area).toEqual({ r0: 0, c0: 0, r1: 99, c1: 19 });
    expect(layout.pages.slice(0, 3).map((p) => [p.r0, p.c0])).toEqual([
      [0, 0],
      [30, 0],
      [78, 0],
    ]);
    expect(layout.pages.at(-1)!.c0).toBeGreaterThan(0);
    expect(layout.rows).toEqual([
      { at: 30, manual: true },
      { at: 78, manual: false },
    ]);
    expect(layout.cols.every((line) => !line.manual)).toBe(true);
  });
});

describe('a dragged page break', () => {
  it.each<[string, number[], number, number, number[]]>([
    ['a manual break moved from row 20 to row 30', [5, 20, 40], 20, 30, [5, 30, 40]],
    ['an automatic break becomes manual where it is dropped', [5], 48, 44, [5, 44]],
    ['dropped onto another break', [5, 20], 20, 5, [5]],
    ['dropped at the top', [20], 20, 0, []],
  ])('%s', (_name, manual, from, to, breaks) => {
    expect(movedBreaks(manual, from, to)).toEqual(breaks);
  });
});
