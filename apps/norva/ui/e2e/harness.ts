/**
 * The browser tests' stand-in for the desktop program: the built page served on 127.0.0.1, a
 * headless Chromium, and the shell core itself (norva-page-host over its scripted host) answering
 * every native call and sending its window events, with a data folder of its own.
 */
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize, resolve, sep } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, type Browser, type BrowserContextOptions, type Page } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';

export function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: the e2e tests run from CTest (label e2e), which sets it`);
  return value;
}

/** What the page host prints: an answer to one message, or an event sent to a window. */
export type HostLine =
  | { id: number; ok: unknown }
  | { id: number; err: unknown }
  | { event: string; label: string; payload: unknown };

type Message = Record<string, unknown>;

/** The scripted windows as the shell left them. */
export interface HostState {
  windows: { label: string; title: string; guarded: boolean }[];
  exitCode: number | null;
}

export class PageHost {
  readonly dataDir: string;
  private readonly child: ChildProcessWithoutNullStreams;
  private nextId = 1;
  private readonly pending = new Map<number, (line: HostLine) => void>();
  private readonly eventListeners = new Set<(line: Extract<HostLine, { event: string }>) => void>();
  readonly events: Extract<HostLine, { event: string }>[] = [];
  private stderr = '';

  constructor(binary = required('NORVA_PAGE_HOST')) {
    if (!existsSync(binary)) throw new Error(`page host ${binary} is not built (target norva-page-host)`);
    this.dataDir = mkdtempSync(join(tmpdir(), 'norva-e2e-'));
    this.child = spawn(binary, [this.dataDir], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.on('data', (chunk: Buffer) => (this.stderr += chunk.toString()));
    createInterface({ input: this.child.stdout }).on('line', (text) => {
      const line = JSON.parse(text) as HostLine;
      if ('event' in line) {
        this.events.push(line);
        for (const listener of [...this.eventListeners]) listener(line);
        return;
      }
      const settle = this.pending.get(line.id);
      this.pending.delete(line.id);
      settle?.(line);
    });
    this.child.on('exit', (code) => {
      for (const settle of this.pending.values()) settle({ id: -1, err: `page host ended (${code}): ${this.stderr}` });
      this.pending.clear();
    });
  }

  /** Sends one message and waits for its answer line. */
  send(message: Message): Promise<HostLine> {
    const id = this.nextId++;
    return new Promise((resolvePromise) => {
      this.pending.set(id, resolvePromise);
      this.child.stdin.write(`${JSON.stringify({ ...message, id })}\n`);
    });
  }

  async invoke(name: string, args: Record<string, unknown> = {}, label = 'main'): Promise<unknown> {
    const line = await this.send({ label, name, args });
    if ('err' in line) throw new Error(`${name} failed: ${JSON.stringify(line.err)}`);
    return 'ok' in line ? line.ok : undefined;
  }

  /** What the user or the platform does to a window; answers whether the shell kept it open. */
  async windowEvent(what: 'close_requested' | 'destroyed' | 'focused', label = 'main'): Promise<boolean> {
    const line = await this.send({ label, window: what });
    if (!('ok' in line)) throw new Error(`window event ${what} failed: ${JSON.stringify(line)}`);
    return (line.ok as { prevented: boolean }).prevented;
  }

  /** A document request through the shell's `dispatch`, as the page sends it; the parsed reply. */
  async dispatch(request: Record<string, unknown>, label = 'main'): Promise<Record<string, unknown>> {
    const reply = await this.invoke('dispatch', { request: JSON.stringify(request) }, label);
    return JSON.parse(reply as string) as Record<string, unknown>;
  }

  /** What the next file dialog answers, as if the user picked that file (null: cancelled). */
  async answerDialog(path: string | null): Promise<void> {
    await this.send({ dialog: path });
  }

  /** Another program puts a text on the system clipboard, which the shell reads for a paste. */
  async otherProgramCopies(text: string): Promise<void> {
    await this.send({ clipboard: text });
  }

  async state(): Promise<HostState> {
    const line = await this.send({ state: true });
    return (line as { ok: HostState }).ok;
  }

  onEvent(listener: (line: Extract<HostLine, { event: string }>) => void): () => void {
    this.eventListeners.add(listener);
    return () => this.eventListeners.delete(listener);
  }

  async stop(): Promise<void> {
    this.child.stdin.end();
    if (this.child.exitCode === null) await new Promise((done) => this.child.once('exit', done));
    rmSync(this.dataDir, { recursive: true, force: true });
  }
}

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

/** Serves a folder on 127.0.0.1 at a free port; "/" is its index.html. */
export async function serveFolder(folder: string): Promise<{ url: string; close: () => Promise<void> }> {
  const root = resolve(folder);
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}

/** Debian's Chromium from PATH (or CHROMIUM); Playwright never downloads a browser here. */
export function findChromium(): string {
  const given = process.env.CHROMIUM;
  if (given) return given;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(folder, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium is not on PATH (Debian package "chromium")');
}

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: findChromium(), headless: true });
}

/**
 * The page interface the shell injects, rebuilt over a Playwright binding: invoke, setTitle and
 * close go to the page host as its messages; the host's events reach the listeners of their
 * window.
 */
const SHELL_SCRIPT = `(() => {
  const label = 'main';
  const listeners = new Set();
  const call = async (message) => {
    const line = await window.__velmoraHost(message);
    if ('err' in line) throw line.err;
    return line.ok;
  };
  window.__velmoraDeliver = (event, target, payload) => {
    for (const entry of [...listeners]) {
      if (entry.event === event && (!entry.target || entry.target === target)) entry.handler(payload);
    }
  };
  window.__VELMORA_SHELL__ = {
    invoke: (name, args) => call({ label, name, args: args ?? {} }),
    listen: async (event, handler, options) => {
      const entry = { event, handler, target: options && options.target };
      listeners.add(entry);
      return () => listeners.delete(entry);
    },
    label: () => label,
    setTitle: async (title) => { await call({ label, page: 'setTitle', title }); },
    close: async () => { await call({ label, page: 'close' }); },
  };
})();`;

function callName(message: Message): string {
  const request = (message.args as { request?: unknown } | undefined)?.request;
  if (message.name !== 'dispatch' || typeof request !== 'string') return String(message.name);
  try {
    return `dispatch:${String((JSON.parse(request) as { type?: unknown }).type)}`;
  } catch {
    return 'dispatch:?';
  }
}

export interface PageRun {
  host: PageHost;
  page: Page;
  errors: string[];
  /** The native commands the page called, in order; a document request as "dispatch:" and its type. */
  calls: string[];
  /** The same, as their answers reached the page. */
  answered: string[];
  close(): Promise<void>;
}

/** Work on a page before its document loads, such as installing a controllable clock. */
export type BeforeLoad = (page: Page) => Promise<void>;

/** A fresh page over a page host (a given one, or a new one). */
export async function openPage(browser: Browser, url: string, host = new PageHost(), beforeLoad?: BeforeLoad, options: BrowserContextOptions = {}): Promise<PageRun> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 760 }, ...options });
  const page = await context.newPage();
  await beforeLoad?.(page);
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  const calls: string[] = [];
  const answered: string[] = [];
  await page.exposeBinding('__velmoraHost', async (_source, message: Message) => {
    if (typeof message.name !== 'string') return host.send(message);
    const name = callName(message);
    calls.push(name);
    const line = await host.send(message);
    answered.push(name);
    return line;
  });
  const stopEvents = host.onEvent((line) => {
    void page
      .evaluate(([event, label, payload]) => window.__velmoraDeliver?.(event, label, payload), [line.event, line.label, line.payload] as const)
      .catch(() => undefined);
  });
  await page.addInitScript(SHELL_SCRIPT);
  await page.goto(url);
  return {
    host,
    page,
    errors,
    calls,
    answered,
    close: async () => {
      stopEvents();
      await context.close();
    },
  };
}

declare global {
  interface Window {
    __velmoraDeliver?: (event: string, label: string, payload: unknown) => void;
  }
}

export interface PageServer {
  /** A page over a page host (a new one unless given). */
  open(host?: PageHost, beforeLoad?: BeforeLoad, options?: BrowserContextOptions): Promise<PageRun>;
  /** Runs a test on a page, checks that the page raised no error, then ends the page and its host. */
  run(test: (run: PageRun) => Promise<void>, host?: PageHost, beforeLoad?: BeforeLoad, options?: BrowserContextOptions): Promise<void>;
}

/** One browser and one server of the built page (the product's, unless another build is named) for a test file. */
export function usePageServer(dist = required('NORVA_UI_DIST')): PageServer {
  if (!existsSync(join(dist, 'index.html'))) throw new Error(`NORVA_UI_DIST names no built page: ${dist}`);
  let browser: Browser | undefined;
  let server: { url: string; close: () => Promise<void> } | undefined;
  beforeAll(async () => {
    server = await serveFolder(dist);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  const open = (host?: PageHost, beforeLoad?: BeforeLoad, options?: BrowserContextOptions) => openPage(browser!, server!.url, host, beforeLoad, options);
  return {
    open,
    run: async (test, host, beforeLoad, options) => {
      const run = await open(host, beforeLoad, options);
      try {
        await test(run);
        expect(run.errors).toEqual([]);
      } finally {
        await run.close();
        await run.host.stop();
      }
    },
  };
}
