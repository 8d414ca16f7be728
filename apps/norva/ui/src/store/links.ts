// Hyperlinks in the page: typed addresses, the URL a target opens, and which URLs may be opened at
// all. Targets come from the file, so a URL is opened only under a scheme the allow-list names.
import { translate } from '../i18n/i18n';
import type { DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import type { AnnotationsController, LinkTarget } from './annotations';
import { readNames, resolveGoTo } from './names';

/** What following a link may touch of the page. */
type LinksHost = StateFace & DocumentFace & SelectionFace & DialogFace & {
  readonly annotations: Pick<AnnotationsController, 'link' | 'markFollowed'>;
};

/** What following a URL does: open it, open it after the user confirmed the file path, or refuse it. */
export type FollowDecision = { kind: 'open'; url: string } | { kind: 'confirm'; url: string; path: string } | { kind: 'refuse' };

const OPENED_SCHEMES = new Set(['http', 'https', 'mailto', 'ftp', 'tel']);

/** The scheme of a URL in lower case, or null when it has none. */
export function schemeOf(url: string): string | null {
  const match = /^([A-Za-z][A-Za-z0-9+.-]*):/.exec(url.trim());
  return match ? match[1].toLowerCase() : null;
}

/** An address typed in the link dialog: "www." gets "http://", an e-mail address "mailto:"; anything else stays. */
export function normaliseAddress(text: string): string {
  const address = text.trim();
  if (address === '' || schemeOf(address) !== null) return address;
  if (/^www\./i.test(address)) return `http://${address}`;
  if (/^[^\s@/]+@[^\s@/]+\.[^\s@/]+$/.test(address)) return `mailto:${address}`;
  return address;
}

/** The URL of a web or e-mail target; null for a place in the workbook. */
export function targetUrl(target: LinkTarget): string | null {
  if (target.kind === 'url') return target.url;
  if (target.kind === 'email') return `mailto:${target.address}${target.subject ? `?subject=${encodeURIComponent(target.subject)}` : ''}`;
  return null;
}

/** The display form of a target: its URL, "mailto:" and the address, or its location. */
export function targetText(target: LinkTarget): string {
  return targetUrl(target) ?? (target as { location: string }).location;
}

/**
 * Whether a URL from a link may be opened. A URL without a scheme would resolve against the
 * program's own pages, and a file URL can name a program, so the first is refused and the second
 * is opened only once the user has seen its path.
 */
export function followDecision(url: string): FollowDecision {
  const trimmed = url.trim();
  const scheme = schemeOf(trimmed);
  if (scheme === null || /[\u0000-\u001f]/.test(trimmed)) return { kind: 'refuse' };
  if (OPENED_SCHEMES.has(scheme)) return { kind: 'open', url: trimmed };
  if (scheme !== 'file') return { kind: 'refuse' };
  let path: string;
  try {
    path = decodeURIComponent(new URL(trimmed).pathname);
  } catch {
    return { kind: 'refuse' };
  }
  return path === '' || path === '/' ? { kind: 'refuse' } : { kind: 'confirm', url: trimmed, path };
}

/** Opens a URL in a new browsing context that cannot reach back into the page. */
export function openInNewContext(url: string, doc: Document = document): void {
  const anchor = doc.createElement('a');
  anchor.href = url;
  anchor.target = '_blank';
  anchor.rel = 'noopener noreferrer';
  anchor.style.display = 'none';
  doc.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
}

interface CellLinks {
  hyperlinks?: ({ r0: number; c0: number; r1: number; c1: number; target: LinkTarget })[];
  formulaLinks?: { row: number; col: number; target: LinkTarget }[];
}

/** The target of the link at a cell: the stored hyperlink covering it, else its formula link. */
export async function linkTargetAt(store: LinksHost, sheet: number, row: number, col: number): Promise<LinkTarget | null> {
  const found = (await store.client.cellAnnotations(sheet, row, col, row, col)) as CellLinks;
  const stored = found.hyperlinks?.find((link) => row >= link.r0 && row <= link.r1 && col >= link.c0 && col <= link.c1);
  return stored?.target ?? found.formulaLinks?.find((link) => link.row === row && link.col === col)?.target ?? null;
}

/** Follows the link of a cell (its stored hyperlink, else its formula link): a place goes there, a URL opens when the allow-list lets it (a file after a confirmation). */
export async function followLink(store: LinksHost, sheet: number, row: number, col: number, open = openInNewContext): Promise<void> {
  // A stored hyperlink is known at once, so the URL opens inside the click that followed it: a
  // web view lets only a user's own gesture open a new browsing context.
  let target: LinkTarget | null = store.annotations.link({ sheet, row, col })?.target ?? null;
  if (!target) {
    try {
      target = await linkTargetAt(store, sheet, row, col);
    } catch (error) {
      store.pushError(error);
      return;
    }
  }
  if (!target) return;
  const invalid = () => store.pushError(new Error(translate('norva.link.invalid')));
  const url = targetUrl(target);
  if (url === null) {
    const info = store.getState().info;
    const place = resolveGoTo((target as { location: string }).location, readNames(info?.names), info?.sheets ?? [], sheet);
    if (!place || !(await store.goTo(place))) return invalid();
    store.annotations.markFollowed(sheet, row, col);
    return;
  }
  const decision = followDecision(url);
  if (decision.kind === 'refuse') return invalid();
  store.annotations.markFollowed(sheet, row, col);
  if (decision.kind === 'open') open(decision.url);
  else store.openDialog({ kind: 'linkOpen', url: decision.url, path: decision.path });
}
