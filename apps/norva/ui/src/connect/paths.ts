// Remote paths, copy names and the browser's row order: pure text work of the connection screens.

export type ConnectorErrorKind =
  | 'conflict'
  | 'notFound'
  | 'auth'
  | 'forbidden'
  | 'insecure'
  | 'network'
  | 'http'
  | 'invalid'
  | 'storage'
  | 'cors'
  | 'csp'
  | 'cancelled';

export const CONNECTOR_ERROR_KINDS: readonly ConnectorErrorKind[] = [
  'conflict',
  'notFound',
  'auth',
  'forbidden',
  'insecure',
  'network',
  'http',
  'invalid',
  'storage',
  'cors',
  'csp',
  'cancelled',
];

export class ConnectorError extends Error {
  constructor(
    readonly kind: ConnectorErrorKind,
    message: string,
    readonly status: number | null = null,
  ) {
    super(message);
    this.name = 'ConnectorError';
  }
}

export class ConflictError extends ConnectorError {
  constructor(message = 'the file was changed on the server', status: number | null = null) {
    super('conflict', message, status);
    this.name = 'ConflictError';
  }
}

/** Any failure as a ConnectorError: a known kind keeps it, anything else is a network failure. */
export function normalizeError(error: unknown): ConnectorError {
  if (error instanceof ConnectorError) return error;
  const value = (error as { detail?: unknown } | null)?.detail ?? error;
  if (typeof value === 'object' && value !== null) {
    const record = value as { kind?: unknown; message?: unknown; status?: unknown };
    if (typeof record.kind === 'string' && (CONNECTOR_ERROR_KINDS as readonly string[]).includes(record.kind)) {
      const kind = record.kind as ConnectorErrorKind;
      const message = typeof record.message === 'string' ? record.message : kind;
      const status = typeof record.status === 'number' ? record.status : null;
      return kind === 'conflict' ? new ConflictError(message, status) : new ConnectorError(kind, message, status);
    }
  }
  const message = error instanceof Error ? error.message : typeof value === 'string' ? value : String(value);
  return new ConnectorError('network', message);
}

/** "/" then the path's segments without empty and "." ones; ".." and NUL or backslash refused. */
export function normalizePath(path: string): string {
  const kept: string[] = [];
  for (const segment of path.split('/')) {
    if (segment === '..' || segment.includes('\0') || segment.includes('\\')) {
      throw new ConnectorError('invalid', `invalid path "${path}"`);
    }
    if (segment !== '' && segment !== '.') kept.push(segment);
  }
  return `/${kept.join('/')}`;
}

export function childPath(folder: string, name: string): string {
  if (name === '' || name.includes('/')) throw new ConnectorError('invalid', `invalid file name "${name}"`);
  const base = normalizePath(folder);
  return normalizePath(base === '/' ? `/${name}` : `${base}/${name}`);
}

export function parentPath(path: string): string {
  const normalized = normalizePath(path);
  const cut = normalized.lastIndexOf('/');
  return cut <= 0 ? '/' : normalized.slice(0, cut);
}

export function lastSegment(path: string): string {
  const normalized = normalizePath(path);
  return normalized.slice(normalized.lastIndexOf('/') + 1);
}

/** "/" then each longer prefix of the path, segment by segment. */
export function pathChain(path: string): string[] {
  const normalized = normalizePath(path);
  const chain = ['/'];
  if (normalized === '/') return chain;
  let prefix = '';
  for (const segment of normalized.slice(1).split('/')) {
    prefix += `/${segment}`;
    chain.push(prefix);
  }
  return chain;
}

function splitName(name: string): [string, string] {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
}

/** The n-th copy name: "Book (copy).xlsx", "Book (copy 2).xlsx", … */
export function copyName(name: string, n = 1): string {
  const [stem, extension] = splitName(name);
  return `${stem} (copy${n >= 2 ? ` ${n}` : ''})${extension}`;
}

/** The starting name when free, else its copy names 1 to 999, else one numbered by the time. */
export function freeName(taken: readonly string[], name: string, now: () => number = Date.now): string {
  const used = new Set(taken.map((entry) => entry.toLocaleLowerCase()));
  if (!used.has(name.toLocaleLowerCase())) return name;
  for (let n = 1; n <= 999; n++) {
    const candidate = copyName(name, n);
    if (!used.has(candidate.toLocaleLowerCase())) return candidate;
  }
  return copyName(name, now());
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value).toString()} ${units[unit]}`;
}

export interface RemoteEntry {
  name: string;
  path: string;
  kind: 'file' | 'folder';
  size: number | null;
  modified: number | null;
  etag: string | null;
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** Folders first, then the files whose extension is accepted (all of them with `all`), each by name. */
export function shownRows(entries: readonly RemoteEntry[], accepted: readonly string[], all: boolean): RemoteEntry[] {
  const acceptedFile = (name: string) => all || accepted.length === 0 || accepted.some((ext) => name.toLowerCase().endsWith(ext));
  const byName = (a: RemoteEntry, b: RemoteEntry) => collator.compare(a.name, b.name);
  return [
    ...entries.filter((entry) => entry.kind === 'folder').sort(byName),
    ...entries.filter((entry) => entry.kind === 'file' && acceptedFile(entry.name)).sort(byName),
  ];
}
