// The window flows' driver: WebKitWebDriver starts the program with its automation switch and
// drives its web view with real pointer and key input, as a user would. Shared by the window flows
// and the window benchmark.
import { createServer } from 'node:net';
import { execFileSync, spawn } from 'node:child_process';

export const KEY = { Enter: '\uE007', Tab: '\uE004', Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Escape: '\uE00C', ArrowUp: '\uE013', ArrowDown: '\uE015' };
export const GRID = { rowHeader: 46, colHeader: 22, colPx: 64, rowPx: 20 };
export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

export class Session {
  constructor(base, binary, id) {
    this.base = base;
    this.binary = binary;
    this.id = id;
  }

  static async start(base, binary, args = []) {
    const capabilities = {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
    };
    const reply = await call(base, 'POST', '/session', { capabilities });
    return new Session(base, binary, reply.sessionId);
  }

  call(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  script(source, ...args) {
    return this.call('POST', '/execute/sync', { script: source, args });
  }

  /** The first element the script returns (a DOM node or null), as a WebDriver reference. */
  async element(source, ...args) {
    const found = await this.script(source, ...args);
    return found ? Object.values(found)[0] : null;
  }

  async click(element) {
    await this.call('POST', `/element/${element}/click`, {});
  }

  /** A press and release of a button (0 left, 2 right) at a point of the viewport. */
  async clickAt(x, y, button = 0) {
    await this.actions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 },
          { type: 'pointerDown', button },
          { type: 'pointerUp', button },
        ],
      },
    ]);
  }

  /** The grid's top-left corner in the viewport. */
  gridOrigin() {
    return this.script('const r = document.querySelector(\'[data-testid="grid"]\').getBoundingClientRect(); return [r.left, r.top];');
  }

  async clickCell(row, col, button = 0) {
    const [left, top] = await this.gridOrigin();
    await this.clickAt(
      left + GRID.rowHeader + col * GRID.colPx + GRID.colPx / 2,
      top + GRID.colHeader + row * GRID.rowPx + GRID.rowPx / 2,
      button,
    );
  }

  async clickRowHeader(row, button = 0) {
    const [left, top] = await this.gridOrigin();
    await this.clickAt(left + GRID.rowHeader / 2, top + GRID.colHeader + row * GRID.rowPx + GRID.rowPx / 2, button);
  }

  /** Types the text key by key; `held` keys stay down around it (a chord). */
  async keys(text, held = []) {
    const actions = [];
    for (const key of held) actions.push({ type: 'keyDown', value: key });
    for (const key of text) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
    for (const key of [...held].reverse()) actions.push({ type: 'keyUp', value: key });
    await this.actions([{ type: 'key', id: 'keyboard', actions }]);
  }

  async actions(list) {
    await this.call('POST', '/actions', { actions: list });
    await this.call('DELETE', '/actions');
  }

  async end() {
    await this.call('DELETE', '').catch(() => {});
  }
}

async function call(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${reply.value?.error} ${reply.value?.message ?? ''}`);
  return reply.value;
}

/** Polls `read` until it gives `expected` (compared as JSON), or fails with what it last gave. */
export async function until(what, read, expected, timeout = 10000) {
  const started = Date.now();
  let last;
  for (;;) {
    last = await read();
    if (JSON.stringify(last) === JSON.stringify(expected)) return;
    if (Date.now() - started > timeout) {
      throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(last)}`);
    }
    await sleep(100);
  }
}

export const address = (session) =>
  session.script('return document.querySelector(\'[data-testid="cell-address"]\')?.value ?? null;');
export const paintedAt = (session, row, col) =>
  session.script(
    'const op = (window.__norvaPaint?.texts ?? []).find((t) => t.row === arguments[0] && t.col === arguments[1]); return op ? op.text : null;',
    row,
    col,
  );
export const buttonNamed = (session, name) =>
  session.element(
    'return [...document.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") ?? b.textContent.trim()) === arguments[0]) ?? null;',
    name,
  );

/** The X clipboard of the virtual display, read and written as a user's other programs do. */
export const xClipboard = {
  read: () => {
    try {
      // A copied column of a million rows runs to megabytes, past the default bound of 1 MiB.
      return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'UTF8_STRING'], { encoding: 'utf8', timeout: 5000, maxBuffer: 2 ** 28, stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      return null;  // nothing owns the clipboard yet
    }
  },
  // xclip stays behind as the clipboard's owner until another program takes it over. It offers one
  // target: the web view's Clipboard API reads only the MIME type GTK programs offer, its paste
  // event also the plain X text target.
  write: (text, target = 'UTF8_STRING') => execFileSync('xclip', ['-i', '-selection', 'clipboard', '-t', target], { input: text, stdio: ['pipe', 'ignore', 'ignore'], timeout: 5000 }),
};

/**
 * Starts WebKitWebDriver in `home` (the program's working folder, where its save dialog opens)
 * and runs `work` with its address and process id; the driver ends with it.
 */
export async function withDriver(home, work) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { cwd: home, stdio: ['ignore', 'inherit', 'inherit'] });
  const base = `http://127.0.0.1:${port}`;
  try {
    await until('the driver', () => fetch(`${base}/status`).then((r) => r.ok, () => false), true);
    return await work(base, driver.pid);
  } finally {
    driver.kill();
  }
}
