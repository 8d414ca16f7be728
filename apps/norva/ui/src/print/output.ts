// Print documents and their way out: paper sizes, page ranges, header and footer codes, the print
// root and the preview document. Pages are elements built with DOM calls, never markup joined from
// workbook texts, so a cell or sheet name can only ever show as text.
import { translate } from '../i18n/i18n';
import type { Backend, Paper } from '../platform/backend';

export type PaperName = 'A4' | 'Letter' | 'Legal' | 'A3';
export type Orientation = 'portrait' | 'landscape';

export const PAPERS: readonly { name: PaperName; widthIn: number; heightIn: number }[] = [
  { name: 'A4', widthIn: 210 / 25.4, heightIn: 297 / 25.4 },
  { name: 'Letter', widthIn: 8.5, heightIn: 11 },
  { name: 'Legal', widthIn: 8.5, heightIn: 14 },
  { name: 'A3', widthIn: 297 / 25.4, heightIn: 420 / 25.4 },
];

export const PRINT_ROOT_ID = 'velmora-print-root';
/** The native print may still read the page this long after its call returned. */
export const DESKTOP_ROOT_LIFETIME_MS = 60_000;
export const AFTERPRINT_WAIT_MS = 1_500;

/**
 * A page's content, made in the document that shows or prints it. `once` when every page is made
 * in turn for printing: the page's cells are then read for it alone, not kept in the page's blocks.
 */
export type PageContent = (doc: Document, once: boolean) => Promise<HTMLElement>;

export interface PrintDocument {
  /** One per page, in order; the page's own box is added around it. */
  pages: PageContent[];
  /** Style text of this program's own: class rules and lengths, never workbook text. */
  css: string;
  widthIn: number;
  heightIn: number;
}

export function paperSize(name: PaperName, orientation: Orientation): { widthIn: number; heightIn: number } {
  const paper = PAPERS.find((p) => p.name === name) ?? PAPERS[0];
  return orientation === 'landscape' ? { widthIn: paper.heightIn, heightIn: paper.widthIn } : { widthIn: paper.widthIn, heightIn: paper.heightIn };
}

export function nativePaper(document: Pick<PrintDocument, 'widthIn' | 'heightIn'>): Paper {
  const mm = (inches: number) => Math.round(inches * 25.4 * 100) / 100;
  return { widthMm: mm(document.widthIn), heightMm: mm(document.heightIn), landscape: document.widthIn > document.heightIn };
}

/** An inch length for style text: at most three decimals, trailing zeros dropped. */
export function inches(value: number): string {
  return `${Number(value.toFixed(3))}in`;
}

export type RangeResult = { pages: number[] } | { error: string };

export function parsePageRange(text: string, count: number): RangeResult {
  const all = Array.from({ length: count }, (_, i) => i + 1);
  if (text.trim() === '') return count === 0 ? { error: translate('print.nothing') } : { pages: all };
  const chosen = new Set<number>();
  for (const raw of text.split(/[,;]/)) {
    const part = raw.trim();
    if (part === '') continue;
    const match = /^(\d*)\s*(-)?\s*(\d*)$/.exec(part);
    if (!match || (match[1] === '' && match[3] === '') || (match[3] !== '' && !match[2])) {
      return { error: translate('print.range.notPage', { part }) };
    }
    const start = match[1] === '' ? 1 : Number(match[1]);
    const end = !match[2] ? start : match[3] === '' ? count : Number(match[3]);
    if (start < 1 || end < start) return { error: translate('print.range.invalid', { part }) };
    for (let page = start; page <= Math.min(end, count); page++) chosen.add(page);
  }
  if (chosen.size === 0) return { error: count === 0 ? translate('print.nothing') : translate('print.range.pages', { count }) };
  return { pages: [...chosen].sort((a, b) => a - b) };
}

export function selectPages(document: PrintDocument, range: string): PrintDocument {
  const result = parsePageRange(range, document.pages.length);
  return { ...document, pages: 'pages' in result ? result.pages.map((page) => document.pages[page - 1]) : [] };
}

export interface HeaderFooterSections {
  left: string;
  center: string;
  right: string;
}

export interface HeaderFooterContext {
  page: number;
  pages: number;
  sheet: string;
  file: string;
  now: Date;
}

/** Expands the codes of one section; an unknown code stays as written. */
export function expandCodes(text: string, context: HeaderFooterContext): string {
  return text.replace(/&(.)/gs, (whole, code: string) => {
    switch (code.toUpperCase()) {
      case '&':
        return '&';
      case 'P':
        return String(context.page);
      case 'N':
        return String(context.pages);
      case 'D':
        return context.now.toLocaleDateString(undefined, { dateStyle: 'short' } as Intl.DateTimeFormatOptions);
      case 'T':
        return `${String(context.now.getHours()).padStart(2, '0')}:${String(context.now.getMinutes()).padStart(2, '0')}`;
      case 'A':
        return context.sheet;
      case 'F':
        return context.file;
      default:
        return whole;
    }
  });
}

/** The header or footer element of a page, or null when every section is empty. */
export function headerFooter(
  doc: Document,
  sections: HeaderFooterSections,
  context: HeaderFooterContext,
  kind: 'header' | 'footer',
  offsetIn: number,
  leftIn: number,
  rightIn: number,
): HTMLElement | null {
  const texts = (['left', 'center', 'right'] as const).map((slot) => [slot, expandCodes(sections[slot], context)] as const);
  if (texts.every(([, text]) => text === '')) return null;
  const box = doc.createElement('div');
  box.className = `vl-hf vl-${kind}`;
  box.style.setProperty(kind === 'header' ? 'top' : 'bottom', inches(offsetIn));
  box.style.setProperty('left', inches(leftIn));
  box.style.setProperty('right', inches(rightIn));
  for (const [slot, text] of texts) {
    if (text === '') continue;
    const span = doc.createElement('span');
    span.className = `vl-hf-${slot}`;
    span.textContent = text;
    box.append(span);
  }
  return box;
}

const HF_CSS =
  '.vl-hf{position:absolute;height:1.2em;font:9pt Calibri,Carlito,Arial,sans-serif;color:#000;white-space:pre}' +
  '.vl-hf-left{position:absolute;left:0}.vl-hf-center{position:absolute;left:0;right:0;text-align:center}.vl-hf-right{position:absolute;right:0}';

function pageCss(document: PrintDocument): string {
  const w = inches(document.widthIn);
  const h = inches(document.heightIn);
  return (
    `@page{size:${w} ${h};margin:0}` +
    `.vl-print-page{position:relative;box-sizing:border-box;width:${w};height:${h};overflow:hidden;background:#fff;color:#000;break-after:page;page-break-after:always;break-inside:avoid;page-break-inside:avoid}` +
    '.vl-print-page:last-child{break-after:auto;page-break-after:auto}' +
    // A page exactly as tall as the sheet of paper runs over by a rounding in the web view's print
    // layout, which then prints a blank sheet after every page.
    `@media print{.vl-print-page{height:calc(${h} - 1px)}}` +
    HF_CSS
  );
}

async function pageElement(doc: Document, content: PageContent, index: number, once: boolean): Promise<HTMLElement> {
  const inner = await content(doc, once);
  const page = doc.createElement('div');
  page.className = 'vl-print-page';
  page.dataset.page = String(index + 1);
  page.append(inner);
  return page;
}

const PREVIEW_CSS =
  '@media screen{html{background:#d4d4d4}body{padding:16px;display:flex;flex-direction:column;align-items:center;gap:16px}' +
  '.vl-print-page{box-shadow:0 1px 4px rgba(0,0,0,.25)}}';

/**
 * Fills the sandboxed preview frame's document node by node (no markup is parsed): with the one page
 * shown when previewPage is given (the others are never made, nor their cells read), else with
 * every page. The frame is written once the pages are made, and only while `current` holds.
 */
export async function writePreview(target: Document, document: PrintDocument, previewPage?: number, current: () => boolean = () => true): Promise<void> {
  const made =
    previewPage !== undefined
      ? [await pageElement(target, document.pages[previewPage], previewPage, false)]
      : await Promise.all(document.pages.map((content, index) => pageElement(target, content, index, false)));
  if (!current()) return;
  const html = target.documentElement;
  html.replaceChildren(target.createElement('head'), target.createElement('body'));
  const meta = target.createElement('meta');
  meta.setAttribute('charset', 'utf-8');
  const style = target.createElement('style');
  style.textContent =
    'html,body{margin:0;padding:0;background:#fff}@media print{html,body{height:auto;overflow:visible}}' +
    document.css +
    pageCss(document) +
    (previewPage !== undefined ? PREVIEW_CSS : '');
  target.head.append(meta, style);
  target.body.append(...made);
}

let rootTimer: ReturnType<typeof setTimeout> | null = null;

export function removePrintRoot(doc: Document = window.document): void {
  if (rootTimer !== null) clearTimeout(rootTimer);
  rootTimer = null;
  doc.getElementById(PRINT_ROOT_ID)?.remove();
}

/** Pages being made ahead of the one appended: their reads overlap the round trips, and what is held besides the printed elements stays a few pages' cells. */
export const PAGES_AHEAD = 8;

/**
 * Puts the pages into the one print root of the page, replacing an older one. The pages are made in
 * order, each reading its own cells once, at most PAGES_AHEAD of them at a time.
 */
export async function buildPrintRoot(document: PrintDocument, doc: Document = window.document): Promise<HTMLElement> {
  removePrintRoot(doc);
  const root = doc.createElement('div');
  root.id = PRINT_ROOT_ID;
  root.setAttribute('aria-hidden', 'true');
  // The desktop program prints on this paper, edge to edge, so that each page is one sheet.
  root.dataset.paper = `${document.widthIn} ${document.heightIn}`;
  const style = doc.createElement('style');
  style.textContent =
    `@media screen{#${PRINT_ROOT_ID}{display:none}}` +
    `@media print{html,body{height:auto!important;margin:0!important;padding:0!important;overflow:visible!important;background:#fff!important}` +
    `body>*:not(#${PRINT_ROOT_ID}){display:none!important}#${PRINT_ROOT_ID}{display:block}}` +
    document.css +
    pageCss(document);
  root.append(style);
  doc.body.append(root);
  const making: Promise<HTMLElement>[] = [];
  let next = 0;
  const more = () => {
    while (making.length < PAGES_AHEAD && next < document.pages.length) {
      making.push(pageElement(doc, document.pages[next], next, true));
      next++;
    }
  };
  more();
  try {
    while (making.length > 0) {
      const page = await making.shift()!;
      // A newer print root replaced this one while its pages were made.
      if (!root.isConnected) break;
      root.append(page);
      more();
    }
  } finally {
    // Pages still being made when one failed or the root was replaced are dropped.
    for (const left of making) left.catch(() => undefined);
  }
  return root;
}

export class PrintError extends Error {
  constructor(
    readonly key: string,
    message: string,
  ) {
    super(message);
  }
}

function afterPrint(win: Window): { done: Promise<void>; stop: () => void } {
  let finish = () => undefined as void;
  const done = new Promise<void>((resolve) => (finish = resolve));
  win.addEventListener('afterprint', finish, { once: true });
  return { done, stop: () => win.removeEventListener('afterprint', finish) };
}

export async function printDocument(document: PrintDocument, backend: Backend, win: Window = window): Promise<void> {
  if (document.pages.length === 0) throw new PrintError('print.nothing', translate('print.nothing'));
  const listener = afterPrint(win);
  try {
    await buildPrintRoot(document, win.document);
    await backend.print(nativePaper(document));
    await Promise.race([listener.done, new Promise((resolve) => setTimeout(resolve, AFTERPRINT_WAIT_MS))]);
  } finally {
    listener.stop();
    if (backend.kind === 'desktop') {
      if (rootTimer !== null) clearTimeout(rootTimer);
      rootTimer = setTimeout(() => removePrintRoot(win.document), DESKTOP_ROOT_LIFETIME_MS);
    } else removePrintRoot(win.document);
  }
}

let pdfExporting = false;
const pdfListeners = new Set<(on: boolean) => void>();

export function pdfExportRunning(): boolean {
  return pdfExporting;
}

export function watchPdfExport(listener: (on: boolean) => void): () => void {
  pdfListeners.add(listener);
  return () => pdfListeners.delete(listener);
}

function setPdfExporting(on: boolean): void {
  pdfExporting = on;
  for (const listener of [...pdfListeners]) listener(on);
}

export async function exportPdfDocument(
  document: PrintDocument,
  fileName: string,
  backend: Backend,
  mode: 'save' | 'share' = 'save',
  win: Window = window,
): Promise<unknown> {
  if (document.pages.length === 0) throw new PrintError('print.nothing', translate('print.nothing'));
  const fail = (message: string) => new PrintError('pdf.failed', translate('pdf.failed', { message }));
  if (mode === 'save' ? !backend.capabilities.pdf : !backend.capabilities.share) throw fail('unsupported');
  setPdfExporting(true);
  try {
    await buildPrintRoot(document, win.document);
    const paper = nativePaper(document);
    if (mode === 'share') {
      await backend.sharePdf(fileName, paper);
      return fileName;
    }
    return (await backend.exportPdf(fileName, paper)) ?? undefined;
  } catch (error) {
    throw fail(error instanceof Error ? error.message : String(error));
  } finally {
    setPdfExporting(false);
    removePrintRoot(win.document);
  }
}

/** A PDF where the platform makes one without the print dialog, else the print dialog. */
export function printOrExport(document: PrintDocument, fileName: string, backend: Backend): Promise<unknown> {
  return backend.capabilities.pdf ? exportPdfDocument(document, fileName, backend) : printDocument(document, backend);
}
