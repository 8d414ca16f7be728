// The commands users feel on a big sheet, timed in the real window: a CSV file of 1,000,000 rows by
// 10 columns (beside numbers and texts, dollar prices, ISO dates and percentages, which the import
// gives their formats) opened as a user opens it, then each command given by real clicks and keys
// and timed from its last input event to the paint that shows its result, and its undo the same way. Each
// time is split by the page's own clock into the page's checks (input to the command's request),
// the round trip of the request and the paint; the core's part of the round trip is the same
// request timed in norva-requests on the same data in the same run, the rest is the request's way
// there and the reply's way back. Beside each, the peak resident memory of the program (which holds
// the document core) and of its web view during that command.
// Usage (under a display and a session bus, as tests/window_flows.sh runs it):
//   node big_sheet_window.mjs <velmora-norva> (norva-requests is taken from the same folder;
//   NORVA_BIG_ROWS=100000 gives a smaller sheet for a quick run; NORVA_WINDOW_BENCH_ONLY=sort,filter
//   times only the commands whose names contain one of the words; NORVA_WINDOW_BENCH_AUTOSAVE=1
//   starts each undo as an autosave starts, and takes its peaks once that autosave has ended: the
//   document is dirty only between a command and its undo, so only then is there a copy to store)
// Typing is timed too ("typing" for NORVA_WINDOW_BENCH_ONLY): a key into an empty cell from its
// event to the frame that shows it in the cell editor, on an idle machine and with every core kept
// busy by other processes; and a table typed fast, from its last key to the frame with its last cell.
// Every time ends at the frame that carries the result: the animation frame after the paint, by
// which the painted frame has gone to the screen, not when the paint's canvas commands were issued.
import { spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { dirname, join } from 'node:path';
import { BIG_ROWS, cellCentre, COMMANDS, finishImport, gridPoint, pointer, undo, untilShown, writeBigCsv } from '../tests/big_sheet.mjs';
import { KEY, Session, sleep, until, withDriver, xClipboard } from '../tests/window_driver.mjs';

const binary = process.argv[2];
if (!binary) {
  console.error('usage: big_sheet_window.mjs <velmora-norva>');
  process.exit(2);
}
const requestsProgram = join(dirname(binary), 'norva-requests');
const HOME = process.env.HOME ?? '/tmp';
const CSV_PATH = `${HOME}/big.csv`;
const TIMEOUT = 300_000;
const ROWS = Number(process.env.NORVA_BIG_ROWS ?? BIG_ROWS);
const ONLY = (process.env.NORVA_WINDOW_BENCH_ONLY ?? '').split(',').filter(Boolean);
const WITH_AUTOSAVE = process.env.NORVA_WINDOW_BENCH_AUTOSAVE === '1';
// The page's autosave runs every 30 s while the document is dirty.
const AUTOSAVE_WAIT_MS = 45_000;
const TIMED = COMMANDS.filter((command) => ONLY.length === 0 || ONLY.some((word) => command.name.includes(word)));
const TYPING = ONLY.length === 0 || ONLY.some((word) => 'typing'.includes(word));
// A key's echo on an idle machine: on the screen one frame (at 60 Hz) after the key's first
// animation frame, which is the soonest a frame can carry it.
const ECHO_TARGET_MS = 1000 / 60;
const ECHO_TRIALS = 7;
const TARGETS_MS = { 'sort A to Z': 1000, 'filter to one value': 500, 'fill a series down the sheet': 1000, 'delete a column': 500, 'paste 1,000 × 100': 1000, 'paste 200,000 × 5 from another program': 1000, 'Text to Columns': 1000, 'flash fill (Ctrl+E)': 2000 };
const WEB_VIEW_PEAK_TARGET_MIB = 1536;

// In the page: the time of the last input event and of each paint with the first rows' texts, and
// the text of every document request the page sends that changes the document or the blocks the
// core knows the page to hold (JSON.stringify is where each becomes text).
const PAGE_PROBE = `
  if (!window.__bench) {
    window.__bench = { input: 0, paints: [], requests: [], autosaves: [], echo: null };
    // The window's automation presses give mouse events without pointer events.
    for (const kind of ['pointerdown', 'mousedown', 'keydown']) addEventListener(kind, () => { window.__bench.input = performance.now(); }, true);
    // A typed character's echo: from the key's event to the animation frame after the one whose
    // paint first shows it in the cell editor, and how much of that came after the key's first
    // animation frame (a key comes anywhere within a frame; the one after it is the soonest).
    // Its split: the key's handlers with the renders they cause (ended when the event has reached
    // the window), the editor in the document with the key, the key's first animation frame, and
    // the page's own rendering of that frame (style, layout, paint: ended when the next task runs).
    addEventListener('keydown', (event) => {
      if (event.key.length !== 1) return;
      const key = event.timeStamp;
      const split = { handled: null, inDocument: null, firstFrame: null, rendered: null };
      addEventListener('keydown', () => { split.handled = performance.now() - key; }, { once: true });
      const hasKey = () => document.querySelector('[data-testid="cell-editor"]')?.value.endsWith(event.key);
      const watch = new MutationObserver(() => {
        if (split.inDocument === null && hasKey()) split.inDocument = performance.now() - key;
      });
      watch.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
      let first = null;
      const look = (at) => {
        if (first === null) {
          first = at;
          split.firstFrame = at - key;
          setTimeout(() => { split.rendered = performance.now() - key; });
        }
        if (hasKey()) {
          split.inDocument ??= performance.now() - key;
          watch.disconnect();
          requestAnimationFrame((shown) => { window.__bench.echo = { total: shown - key, late: shown - first, ...split }; });
        } else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }, true);
    let record = window.__norvaPaint;
    Object.defineProperty(window, '__norvaPaint', {
      configurable: true,
      get: () => record,
      set: (value) => {
        record = value;
        // Stamped at the next animation frame: the paint is on the screen by then.
        const paint = { at: null, texts: value.texts.filter((t) => t.row <= 16 && t.col <= 24).map((t) => [t.row, t.col, t.text]) };
        requestAnimationFrame(() => { paint.at = performance.now(); });
        window.__bench.paints.push(paint);
        if (window.__bench.paints.length > 200) window.__bench.paints.shift();
      },
    });
    const stringify = JSON.stringify;
    JSON.stringify = function (value, ...rest) {
      const text = stringify.call(this, value, ...rest);
      if (value && ['apply', 'undo', 'openText', 'snapshot'].includes(value.type)) {
        window.__bench.requests.push(value.type === 'openText' ? stringify({ ...value, text: null }) : text);
      }
      // An autosave: the copy of the whole workbook taken by the core and stored, either by the
      // page (the snapshot request, then the entry handed back to the shell) or by the shell at the
      // page's word (the arguments of that call); a step it overlaps says so.
      if (value && (value.type === 'recoverySnapshot' || (typeof value.savedAt === 'number' && 'unlessRevision' in value))) {
        window.__bench.autosaves.push({ sent: performance.now(), answered: null, put: false });
      }
      if (value && value.entry && typeof value.entry.json === 'string') {
        const open = window.__bench.autosaves.find((a) => a.answered === null);
        if (open) open.put = true;
      }
      return text;
    };
    const parse = JSON.parse;
    JSON.parse = function (text, ...rest) {
      if (typeof text === 'string') {
        const open = window.__bench.autosaves.find((a) => a.answered === null);
        const refused = text.startsWith('{"ok":false,"error":');
        const stored = open && (refused || (open.put ? text === '{"ok":true,"value":null}' : text.startsWith('{"ok":true,"value":{"written":')));
        if (stored) Object.assign(open, { answered: performance.now(), refused: refused ? text.slice(0, 200) : null });
      }
      return parse.call(this, text, ...rest);
    };
  }
  return true;`;

// ---- memory of the program and its web view (peak resident set, reset per command) -------------

function childrenOf(pid) {
  const found = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      found.push(...readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
    }
  } catch {
    // the process ended
  }
  return found;
}

const commandName = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};

/** The program started by the driver and its web view process, found down the driver's process tree. */
function programProcesses(driverPid) {
  const program = childrenOf(driverPid).find((pid) => commandName(pid).startsWith('velmora'));
  if (!program) return null;
  const web = childrenOf(program).find((pid) => commandName(pid).startsWith('WebKitWebProces'));
  return web ? { program, web } : null;
}

const peakMiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? NaN) / 1024;
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');

// ---- the core alone: the same requests through norva-requests on the same data --------------

// Replies are read as bytes up to each line's end, never as one string: a reply that lists every
// cell of a big sort runs to hundreds of megabytes.
class Requests {
  constructor() {
    this.child = spawn(requestsProgram, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.head = '';
    this.bytes = 0;
    this.waiting = null;
    this.child.on('exit', () => this.waiting?.('', 0));
    this.child.stdout.on('data', (chunk) => {
      let from = 0;
      for (let at = chunk.indexOf(10); at !== -1; at = chunk.indexOf(10, from)) {
        if (this.head.length < 8) this.head += chunk.subarray(from, at).toString('latin1').slice(0, 8);
        const [head, bytes] = [this.head, this.bytes + at - from];
        this.head = '';
        this.bytes = 0;
        from = at + 1;
        this.waiting?.(head, bytes);
      }
      if (this.head.length < 8) this.head += chunk.subarray(from).toString('latin1').slice(0, 8);
      this.bytes += chunk.length - from;
    });
  }

  /** The reply's time in milliseconds and its size in bytes; fails on an error reply. */
  async timed(text) {
    const started = performance.now();
    const [head, bytes] = await new Promise((done) => {
      this.waiting = (...reply) => done(reply);
      this.child.stdin.write(text + '\n');
    });
    const elapsed = performance.now() - started;
    if (!head.startsWith('{"ok"')) throw new Error(`norva-requests refused or ended at ${text.slice(0, 120)}`);
    return { elapsed, bytes };
  }

  end() {
    this.child.stdin.end();
  }
}

// ---- one timed step in the window -------------------------------------------------------------

async function timedStep(session, processes, run, view, requestType, overlap = false) {
  const autosaves = overlap ? await session.script('return window.__bench.autosaves.length;') : 0;
  if (overlap) await until('an autosave', () => session.script('return window.__bench.autosaves.length > arguments[0];', autosaves), true, AUTOSAVE_WAIT_MS);
  resetPeak(processes.program);
  resetPeak(processes.web);
  const first = await session.script('window.__bench.paints = []; return window.__bench.requests.length;');
  await run();
  await untilShown(session, 'the result', view, TIMEOUT);
  await until('the frame that carries the result', () => session.script('return window.__bench.paints.every((p) => p.at !== null);'), true, TIMEOUT);
  if (overlap) await until('the autosave stored', () => session.script('return window.__bench.autosaves.every((a) => a.answered !== null);'), true, TIMEOUT);
  const page = await session.script(`
    const b = window.__bench;
    const at = b.input;
    const all = window.__norvaExchanges ?? [];
    const exchanges = all.filter((e) => e.sent >= at);
    // Requests sent before the input and answered after it: the core was still busy with them.
    const busy = all.filter((e) => e.sent < at && e.answered > at).map((e) => \`\${e.type} \${(e.answered - at).toFixed(0)} ms\`);
    const command = exchanges.find((e) => e.type === arguments[0]);
    const expected = arguments[1];
    const shown = b.paints.find((p) => expected.every(([row, col, text]) => (p.texts.find((t) => t[0] === row && t[1] === col)?.[2] ?? null) === text));
    const end = shown?.at ?? performance.now();
    const overlapping = b.autosaves.filter((a) => a.sent < end && (a.answered ?? end) > at);
    const autosave = overlapping.reduce((sum, a) => sum + Math.min(a.answered ?? end, end) - Math.max(a.sent, at), 0);
    const refused = overlapping.map((a) => a.refused).filter(Boolean);
    // Each check the command asked, with when it was sent and answered, counted from the input.
    const span = (e) => \`\${e.type} \${(e.sent - at).toFixed(0)}–\${(e.answered - at).toFixed(0)} ms\`;
    // And the requests of the paint: those sent after the command's reply, before its frame.
    const after = exchanges.filter((e) => command && e.sent >= command.answered && e.sent < end).map(span);
    return { at, command, before: exchanges.filter((e) => command && e.sent < command.sent).map(span), after, painted: shown?.at ?? null, last: b.requests.length, autosave, refused, busy };`,
    requestType,
    view.cells,
  );
  if (!page.command) throw new Error(`no ${requestType} request was seen`);
  return {
    total: (page.painted ?? performance.now()) - page.at,
    checks: page.command.sent - page.at,
    checkRequests: page.before,
    paintRequests: page.after,
    roundTrip: page.command.answered - page.command.sent,
    paint: page.painted === null ? NaN : page.painted - page.command.answered,
    requests: [first, page.last],
    autosave: page.autosave,
    autosaveRefused: page.refused,
    busy: page.busy,
    programPeak: peakMiB(processes.program),
    webPeak: peakMiB(processes.web),
  };
}

// ---- typing ------------------------------------------------------------------------------------

/** Processes that keep every core busy until they are ended: a loaded machine. */
function loadCores() {
  const spinners = Array.from({ length: availableParallelism() }, () => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
  return () => spinners.forEach((spinner) => spinner.kill());
}

/**
 * Each trial's time from a key typed into an empty cell (M2, M3, …) to the frame with its echo,
 * and its part after the key's first animation frame, sorted by that part; Escape leaves the editor.
 */
async function keyEchoes(session) {
  const times = [];
  for (let trial = 0; trial < ECHO_TRIALS; trial++) {
    await pointer(session, ...(await gridPoint(session, ...cellCentre(1 + trial, 12))), 1);
    await sleep(300);
    await session.script('window.__bench.echo = null;');
    await session.keys('x');
    const started = performance.now();
    let echo = null;
    while ((echo = await session.script('return window.__bench.echo;')) === null && performance.now() - started < TIMEOUT) await sleep(20);
    times.push(echo ?? { total: NaN, late: NaN });
    await session.keys(KEY.Escape);
  }
  return times.sort((a, b) => a.late - b.late);
}

/** A table of 4 rows by 11 cells typed at 15 ms a key from M11, Tab between cells and Enter after each row: from its last key to the frame with its last cell. */
async function typedTable(session) {
  const [rows, cols, first] = [4, 11, 10];
  const text = (row, col) => `r${row}c${col}`;
  await pointer(session, ...(await gridPoint(session, ...cellCentre(first, 12))), 1);
  await sleep(300);
  const keys = [];
  for (let row = 0; row < rows; row++) {
    for (let col = 0; col < cols; col++) for (const key of text(row, col) + (col < cols - 1 ? KEY.Tab : KEY.Enter)) keys.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'pause', duration: 15 });
  }
  await session.script('window.__bench.paints = [];');
  await session.actions([{ type: 'key', id: 'keyboard', actions: keys }]);
  const last = [first + rows - 1, 12 + cols - 1, text(rows - 1, cols - 1)];
  const shown = `const found = window.__bench.paints.find((p) => p.at !== null && p.texts.some((t) => t[0] === ${last[0]} && t[1] === ${last[1]} && t[2] === '${last[2]}')); return found ? found.at - window.__bench.input : null;`;
  const started = performance.now();
  let after = null;
  while ((after = await session.script(shown)) === null && performance.now() - started < TIMEOUT) await sleep(50);
  return after ?? NaN;
}

async function timeTyping(session) {
  const echo = (label, times, target) => {
    const [median, slowest] = [times[Math.floor(times.length / 2)], times[times.length - 1]];
    const verdict = target === undefined ? 'no time target' : median.late <= target ? 'met' : 'MISSED';
    console.log(`${label.padEnd(30)} median ${ms(median.total).trim()} ms (${ms(median.late).trim()} ms after the key's first frame), slowest ${ms(slowest.total).trim()} ms (${ms(slowest.late).trim()}) of ${times.length}   ${verdict}${target === undefined ? '' : ` (≤ ${target.toFixed(1)} ms after the key's first frame: one frame)`}`);
    const range = (part) => {
      const values = times.map((time) => time[part]).filter(Number.isFinite).sort((a, b) => a - b);
      return values.length ? `${values[0].toFixed(0)}–${values[values.length - 1].toFixed(0)}` : '?';
    };
    console.log(`${''.padEnd(30)} from the key (ms, fastest–slowest): handlers ${range('handled')}, editor in the page ${range('inDocument')}, first frame ${range('firstFrame')}, its rendering done ${range('rendered')}, shown ${range('total')}`);
  };
  console.log('\ntyping in the window:');
  echo('a key into an empty cell', await keyEchoes(session), ECHO_TARGET_MS);
  const stop = loadCores();
  try {
    echo('  with every core busy', await keyEchoes(session));
  } finally {
    stop();
  }
  console.log(`${'44 cells at 15 ms a key'.padEnd(30)} last cell shown ${ms(await typedTable(session)).trim()} ms after the last key`);
}

const ms = (value) => (Number.isFinite(value) ? value.toFixed(0).padStart(6) : '     ?');
const mib = (value) => value.toFixed(0).padStart(6);
const HEADER = 'command                          total  checks  request+reply  core  paint   program MiB  web view MiB  target';

/** One line of the table; the core's part is known once the requests were replayed (else "?"). A command without a time target shows its times and peaks alone. */
function line(label, step, target) {
  const met = target === undefined || step.total <= target;
  const checks = `${step.checkRequests.length ? `  checks asked: ${step.checkRequests.join(', ')}` : ''}${step.paintRequests.length ? `  the paint asked: ${step.paintRequests.join(', ')}` : ''}${step.autosave > 0 ? `  autosave overlapping: ${ms(step.autosave).trim()} ms` : ''}${step.autosaveRefused.length ? `  autosave refused: ${step.autosaveRefused.join('; ')}` : ''}${step.busy.length ? `  still answering at the input: ${step.busy.join(', ')}` : ''}`;
  const reply = step.replyBytes === undefined ? '' : `; reply ${(step.replyBytes / 1024).toFixed(0)} KiB`;
  return `${label.padEnd(30)} ${ms(step.total)}  ${ms(step.checks)}  ${ms(step.roundTrip - (step.core ?? NaN))}        ${ms(step.core ?? NaN)} ${ms(step.paint)}   ${mib(step.programPeak)}        ${mib(step.webPeak)}      ${target === undefined ? 'no time target' : met ? 'met' : 'MISSED'} (${target === undefined ? '' : `≤ ${target.toFixed(0)} ms; `}round trip ${ms(step.roundTrip).trim()} ms${reply})${checks}`;
}

async function main() {
  const started = performance.now();
  writeBigCsv(CSV_PATH, ROWS);
  console.log(`big sheet: ${ROWS} rows x 10 columns, ${(readFileSync(CSV_PATH).length / 2 ** 20).toFixed(1)} MiB of CSV, written in ${((performance.now() - started) / 1000).toFixed(1)} s`);
  const rows = [];
  let sent = [];
  let failed = false;
  await withDriver(HOME, async (base, driverPid) => {
      const launched = performance.now();
      const session = await Session.start(base, binary, [CSV_PATH]);
      try {
        await session.script(PAGE_PROBE);
        // The launched file's wizard with the first rows of its preview.
        await until('the import preview', () => session.script('return document.querySelectorAll(\'[data-testid="wizard-preview"] tr\').length > 1;'), true, TIMEOUT);
        console.log(`import wizard with its preview ${((performance.now() - launched) / 1000).toFixed(1)} s after the program was started`);
        let processes = null;
        await until('the program and its web view', () => !!(processes = programProcesses(driverPid)), true, TIMEOUT);
        const opening = performance.now();
        await finishImport(session, TIMEOUT);
        console.log(`opened in ${((performance.now() - opening) / 1000).toFixed(1)} s after Finish; peaks so far: program ${mib(peakMiB(processes.program))} MiB, web view ${mib(peakMiB(processes.web))} MiB`);
        console.log('\nin the window (the core\'s part follows once the requests are replayed):\n' + HEADER);
        for (const command of TIMED) {
          try {
            if (command.clipboard) xClipboard.write(command.clipboard);
            await command.prepare(session);
            const apply = await timedStep(session, processes, () => command.run(session, ROWS), command.done, 'apply');
            console.log(line(command.name, apply, TARGETS_MS[command.name]));
            const back = await timedStep(session, processes, () => undo(session), command.undone, 'undo', WITH_AUTOSAVE);
            console.log(line('  undo', back, apply.total));
            rows.push({ command, apply, back });
            // Kept after each command: a web view that ends later takes its records with it.
            sent = await session.script('return window.__bench.requests;');
          } catch (failure) {
            console.log(`${command.name.padEnd(30)} FAILED: ${failure.message.split('\n')[0]}; peaks: program ${mib(peakMiB(processes.program))} MiB, web view ${existsSync(`/proc/${processes.web}`) ? `${mib(peakMiB(processes.web))} MiB` : 'ended'}`);
            failed = true;
            break;
          }
        }
        if (TYPING && !failed) await timeTyping(session);
      } finally {
        await session.end();
      }
    });

  // The core's part: the same requests in the same order on the same data, without the window.
  const core = new Requests();
  try {
    const times = [];
    for (const text of sent) {
      // The window's openText names the file its shell holds; here the file's text comes along.
      const openText = () => {
        const { openedFile, encoding, ...request } = JSON.parse(text);
        return JSON.stringify({ ...request, text: readFileSync(CSV_PATH, 'utf8') });
      };
      const request = text.startsWith('{"type":"openText"') ? openText() : text;
      times.push(await core.timed(request));
    }
    // The command's own requests: the block loads after it are the page's paint.
    const coreOf = ([from, to], part) => times.slice(from, to).reduce((sum, time, at) => (/^\{"type":"(apply|undo)"/.test(sent[from + at]) ? sum + time[part] : sum), 0);
    for (const row of rows) {
      for (const step of [row.apply, row.back]) {
        step.core = coreOf(step.requests, 'elapsed');
        step.replyBytes = coreOf(step.requests, 'bytes');
      }
    }
  } catch (failure) {
    console.log(`the core's part was not measured: ${failure.message}`);
  } finally {
    core.end();
    rmSync(CSV_PATH, { force: true });
  }

  console.log('\nwith the core\'s part:\n' + HEADER);
  let webPeak = 0;
  let misses = 0;
  for (const { command, apply, back } of rows) {
    for (const [label, step, target] of [[command.name, apply, TARGETS_MS[command.name]], ['  undo', back, apply.total]]) {
      if (target !== undefined && step.total > target) misses += 1;
      webPeak = Math.max(webPeak, step.webPeak);
      console.log(line(label, step, target));
    }
  }
  const webMet = webPeak <= WEB_VIEW_PEAK_TARGET_MIB;
  console.log(`\nweb view peak through the commands: ${mib(webPeak)} MiB (target ≤ ${WEB_VIEW_PEAK_TARGET_MIB} MiB: ${webMet ? 'met' : 'MISSED'}); ${misses} time targets missed${failed ? '; a command failed, those after it were not run' : ''}`);
  if (failed) process.exitCode = 1;
}

main().then(
  () => process.exit(0),
  (failure) => {
    console.error(failure);
    process.exit(1);
  },
);
