// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { RowRecords } from '../store/rowRecords';
import { emptySheetCache, type SheetCache } from '../store/blockCache';
import { columnGeometry, rowGeometry } from '../grid/geometry';
import type { CellDisplay, Rect, SheetInfo } from '../client/protocolRecords';
import type { DefinedName } from '../store/names';
import type { Picture } from '../store/pictures';
import { cachedPrintSource } from '../../dev/fakePrintSource';
import type { CellLooks } from './cellTable';
import { buildDocument, collectParts, type PrintSource } from './layout';
import type { SheetObjects } from './objects';
import { writePreview } from './output';
import { DEFAULT_PRINT_SETTINGS, type PrintSettings } from './pagination';
import { absoluteReference, areaText, printNamesCommand, printTitlesValid, sheetPrintNames } from './printNames';

const settings = (changes: Partial<PrintSettings> = {}): PrintSettings => ({ ...DEFAULT_PRINT_SETTINGS, ...changes });
const cell = (row: number, col: number, display: string, extra: Partial<CellDisplay> = {}): CellDisplay => ({ row, col, input: display, display, kind: 'text', style: 0, ...extra });

function cacheOf(cells: CellDisplay[]): SheetCache {
  const cache = emptySheetCache();
  for (const c of cells) {
    if (!cache.cells.has(c.row)) cache.cells.set(c.row, new Map());
    cache.cells.get(c.row)!.set(c.col, c);
  }
  return cache;
}

const name = (kind: 'printArea' | 'printTitles', refersTo: string, sheet = 0): DefinedName => ({ name: kind === 'printArea' ? 'Print_Area' : 'Print_Titles', sheet, builtin: true, refersTo, ...({ builtin: kind } as object) });

describe('print names', () => {
  it.each<[string, DefinedName[], ReturnType<typeof sheetPrintNames>]>([
    ['none', [], { areas: [] }],
    [
      'two areas with a quoted sheet name holding a comma',
      [name('printArea', "='My, Data'!$A$1:$B$5,'My, Data'!$D$1")],
      { areas: [{ r0: 0, c0: 0, r1: 4, c1: 1 }, { r0: 0, c0: 3, r1: 0, c1: 3 }] },
    ],
    ['whole columns reach the used extent', [name('printArea', 'S!$C:$D')], { areas: [{ r0: 0, c0: 2, r1: 99, c1: 3 }] }],
    ['titles of rows and columns', [name('printTitles', "'S'!$1:$2,'S'!$A:$B")], { areas: [], titleRows: [0, 1], titleCols: [0, 1] }],
    ['another sheet\'s names and bad parts are ignored', [name('printArea', 'S!$A$1', 1), name('printArea', 'S!#REF!,S!B2')], { areas: [{ r0: 1, c0: 1, r1: 1, c1: 1 }] }],
  ])('%s', (_label, names, expected) => {
    expect(sheetPrintNames(names, 0, 99, 9)).toEqual(expected);
  });
});

describe('setting print names', () => {
  it.each([
    ['b2:c3', '$B$2:$C$3'],
    ['$A1', '$A$1'],
    ['1:2', '$1:$2'],
    ['a:$b', '$A:$B'],
  ])('%s is written %s', (text, written) => {
    expect(absoluteReference(text)).toBe(written);
  });

  it.each<[string, DefinedName[], string, string, unknown]>([
    ['a new area with a quoted sheet name', [], 'A1:B5, Other!D1', '', [{ type: 'defineName', def: { name: 'Print_Area', sheet: 0, refersTo: "'My Data'!$A$1:$B$5,'My Data'!$D$1", builtin: 'printArea' } }]],
    ['a changed area and cleared titles', [name('printArea', "'My Data'!$A$1"), name('printTitles', "'My Data'!$1:$1")], 'C3', '', [
      { type: 'updateName', name: 'Print_Area', sheet: 0, def: { name: 'Print_Area', sheet: 0, refersTo: "'My Data'!$C$3", builtin: 'printArea' } },
      { type: 'deleteName', name: 'Print_Titles', sheet: 0 },
    ]],
    ['nothing changed', [name('printArea', "='My Data'!$C$3")], 'C3', '', null],
  ])('%s', (_label, names, area, rows, commands) => {
    const command = printNamesCommand(names, 0, 'My Data', area, rows, '');
    expect(command?.commands ?? null).toEqual(commands);
  });

  it.each([
    ['', '1:2', '', true],
    ['', '$1:$2', '$A:$B', true],
    ['A1:B5, D1', '', 'a:c', true],
    ["'My Data'!A1:B5", '', '', true],
    ['', 'A1:B2', '', false],
    ['', '', '1:2', false],
    ['', 'A:B', '', false],
    ['A1:B5,nonsense', '', '', false],
  ])('print titles with area %j, rows %j and columns %j are usable: %s', (area, rows, cols, usable) => {
    expect(printTitlesValid(area, rows, cols)).toBe(usable);
  });

  it('shows the print area in the dialog without its sheet prefixes', () => {
    expect(areaText([name('printArea', "='My Data'!$A$1:$B$5,'My Data'!$D$1")], 0)).toBe('$A$1:$B$5,$D$1');
    expect(areaText([], 0)).toBe('');
  });
});

interface FakeSheet {
  info: SheetInfo;
  cache: SheetCache;
  names?: DefinedName[];
  objects?: Omit<SheetObjects, 'notes'>;
  annotations?: unknown;
}

function source(sheet: FakeSheet, looks?: CellLooks): PrintSource {
  const geometry = { cols: columnGeometry(undefined, new Map()), rows: rowGeometry(undefined, new RowRecords()) };
  return cachedPrintSource([sheet], {
    styles: () => [{}],
    activeSheet: () => sheet.info.id,
    selection: () => ({ r0: 0, c0: 0, r1: 0, c1: 0 }),
    annotations: async (_s: number, _r: Rect) => sheet.annotations ?? {},
    names: () => sheet.names ?? [],
    geometry: () => geometry,
    looks: () => looks ?? {},
    objects: async () => sheet.objects ?? { pictures: [], charts: [], sparklines: [] },
  });
}

async function preview(built: ReturnType<typeof buildDocument>): Promise<Document> {
  const frame = document.implementation.createHTMLDocument('');
  await writePreview(frame, built.document);
  return frame;
}

const context = { fileName: 'Book', now: new Date(2026, 0, 1) };
const rowsOf = (page: Element) => [...page.querySelectorAll('.vl-norva-cells tr')].map((tr) => tr.querySelector('td')?.textContent);

describe('what a sheet prints', () => {
  const column = (rows: number) => Array.from({ length: rows }, (_, r) => cell(r, 1, `r${r + 1}`));

  it('prints the print area with its title rows above it on every page', async () => {
    const sheet: FakeSheet = { info: { id: 0, name: 'S' }, cache: cacheOf(column(300)), names: [name('printArea', 'S!$B$5:$B$200'), name('printTitles', 'S!$1:$2')] };
    const parts = await collectParts(source(sheet), settings());
    expect(parts).toHaveLength(1);
    expect([...parts[0].rows.index.subarray(0, 3)]).toEqual([0, 1, 4]);
    expect(parts[0].rows.index.at(-1)).toBe(199);
    const pages = [...(await preview(buildDocument(parts, settings(), context))).querySelectorAll('.vl-print-page')];
    expect(pages.length).toBeGreaterThan(1);
    for (const page of pages) expect(rowsOf(page).slice(0, 2)).toEqual(['r1', 'r2']);
    expect(rowsOf(pages[0])[2]).toBe('r5');
  });

  it('prints each area of the print area as its own part', async () => {
    const sheet: FakeSheet = { info: { id: 0, name: 'S' }, cache: cacheOf(column(20)), names: [name('printArea', 'S!$B$1:$B$2,S!$B$10:$B$11')] };
    const parts = await collectParts(source(sheet), settings());
    expect(parts.map((p) => [...p.rows.index])).toEqual([
      [0, 1],
      [9, 10],
    ]);
  });

  const picture: Picture = {
    id: 1,
    descr: '<script>x</script>',
    anchor: { type: 'absolute', x: 64 * 9_525, y: 20 * 9_525, width: 128 * 9_525, height: 40 * 9_525 },
    media: { contentType: 'image/png', data: 'iVBORw0KGgo=' },
    crop: { left: 50_000 },
    transparency: 50,
  };

  it('grows the used range over objects and draws them as images over the cells', async () => {
    const sparklines = [{ group: { sparklines: [{ row: 0, col: 0, range: 'S!B1:C1' }] }, data: [{ values: [1, 3, 2] }] }] as unknown as SheetObjects['sparklines'];
    const charts = [{ object: { id: 7, name: 'Sales', anchor: { type: 'absolute', x: 0, y: 60 * 9_525, width: 100 * 9_525, height: 20 * 9_525 } }, svg: async (w: number, h: number) => `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}"/>` }] as unknown as SheetObjects['charts'];
    const sheet: FakeSheet = { info: { id: 0, name: 'S' }, cache: cacheOf([cell(0, 0, 'a')]), objects: { pictures: [picture], charts, sparklines } };
    const parts = await collectParts(source(sheet), settings());
    // The picture reaches into column C and the chart into row 4.
    expect([parts[0].cols.count, parts[0].rows.count]).toEqual([3, 4]);
    const page = (await preview(buildDocument(parts, settings(), context))).querySelector('.vl-print-page')!;
    const images = [...page.querySelectorAll<HTMLImageElement>('.vl-norva-layer img')];
    expect(images.map((img) => img.closest('[data-object]')!.getAttribute('data-object')).sort()).toEqual(['chart', 'picture', 'sparkline']);
    expect(images.every((img) => img.src.startsWith('data:image/'))).toBe(true);
    const shown = page.querySelector<HTMLImageElement>('.vl-norva-picture img')!;
    expect(shown.alt).toBe('<script>x</script>');
    expect([shown.style.left, shown.style.width, shown.style.opacity]).toEqual(['-128px', '256px', '0.5']);
    expect(page.querySelector('script')).toBeNull();
  });

  it('leaves out a picture whose data is not an image, and clips one partly outside the area', async () => {
    const bad = { ...picture, id: 2, media: { contentType: 'text/html', data: 'PGI+' } };
    const sheet: FakeSheet = { info: { id: 0, name: 'S' }, cache: cacheOf(column(10)), names: [name('printArea', 'S!$B$1:$B$3')], objects: { pictures: [picture, bad], charts: [], sparklines: [] } };
    const parts = await collectParts(source(sheet), settings());
    expect(parts[0].objects.map((b) => [b.kind, b.x, b.y])).toEqual([['picture', 0, 20]]);
    const layer = (await preview(buildDocument(parts, settings(), context))).querySelector<HTMLElement>('.vl-norva-layer')!;
    // The layer clips to the area's one column and three rows (its class hides the overflow).
    expect([layer.style.width, layer.style.height]).toEqual(['64px', '60px']);
  });

  it('shows visible notes as boxes only when comments print as displayed', async () => {
    const annotations = { notes: [{ row: 0, col: 0, visible: true, text: [{ text: '<b>shown</b>' }] }, { row: 1, col: 0, text: [{ text: 'hidden' }] }] };
    const sheet: FakeSheet = { info: { id: 0, name: 'S' }, cache: cacheOf([cell(0, 0, 'a', { note: true }), cell(1, 0, 'b', { note: true })]), annotations };
    const boxes = async (comments: PrintSettings['comments']) => (await collectParts(source(sheet), settings({ comments })))[0].objects.map((b) => [b.kind, b.text]);
    expect(await boxes('asDisplayed')).toEqual([['note', '<b>shown</b>']]);
    expect(await boxes('none')).toEqual([]);
    // While all notes are shown, the hidden one prints too.
    const all = await collectParts({ ...source(sheet), allNotesShown: () => true }, settings({ comments: 'asDisplayed' }));
    expect(all[0].objects.map((b) => [b.kind, b.text])).toEqual([['note', '<b>shown</b>'], ['note', 'hidden']]);
  });

  it('prints a chart sheet as one page holding its chart at the printable size', async () => {
    const charts = [{ object: { id: 1 }, svg: async (w: number, h: number) => `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}"/>` }] as unknown as SheetObjects['charts'];
    const sheet: FakeSheet = { info: { id: 0, name: 'Chart1', chartSheet: true } as SheetInfo, cache: emptySheetCache(), objects: { pictures: [], charts, sparklines: [] } };
    const built = buildDocument(await collectParts(source(sheet), settings()), settings(), context);
    expect(built.document.pages).toHaveLength(1);
    const img = (await preview(built)).querySelector<HTMLImageElement>('.vl-norva-chartsheet')!;
    // A4 portrait less the normal margins: (8.27 - 1.4) × 96 by (11.69 - 1.5) × 96.
    expect([img.style.width, img.style.height]).toEqual(['659px', '978px']);
    expect(atob(img.src.split(',')[1])).toContain('width="659"');
  });
});

describe('looks and icons in printed cells', () => {
  it('applies the table look where the cell has no fill or border, and keeps the icon', async () => {
    const cache = cacheOf([cell(0, 0, 'Head'), cell(1, 0, '5', { kind: 'number' })]);
    cache.cf.set(1 * 16384, { icon: 2, iconSet: '3Arrows' });
    const looks: CellLooks = { table: (row) => (row === 0 ? { fill: '#4472C4', bold: true, color: '#FFFFFF', bottom: '#8EA9DB' } : null) };
    const [part] = await collectParts(source({ info: { id: 0, name: 'S' }, cache }, looks), settings());
    const table = await part.cells([0, 1], [0], false);
    const head = table.rows[0].cells[0].style;
    expect([head['background-color'], head['font-weight'], head.color, head['border-bottom']]).toEqual(['#4472C4', 'bold', '#FFFFFF', '1px solid #8EA9DB']);
    expect(table.rows[1].cells[0].icon).toEqual({ set: '3Arrows', index: 2 });
    // A page printed reads its cells once and draws the same.
    const page = await buildDocument([part], settings(), context).document.pages[0](document, true);
    const icon = page.querySelector<HTMLImageElement>('td img.vl-norva-icon')!;
    expect(icon.nextSibling?.textContent).toBe('5');
    expect(atob(icon.src.split(',')[1])).toContain('#2E9E48');
  });
});
