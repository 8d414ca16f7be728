// Flows in the real window: WebKitWebDriver starts the program with its automation switch and
// drives its web view with real pointer and key input, as a user would.
// Usage: node window_flows.mjs <velmora-norva binary>  (NORVA_WINDOW_FLOW=<part of a name> runs only those)
import { createServer as createHttpServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { address, buttonNamed, GRID, KEY, paintedAt, Session, sleep, until, withDriver, xClipboard } from './window_driver.mjs';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const binary = process.argv[2];
if (!binary) {
  console.error('usage: window_flows.mjs <program>');
  process.exit(2);
}

const keyboardLayout = (layout) => execFileSync('setxkbmap', [layout], { timeout: 5000 });

const CATALOGS = fileURLToPath(new URL('../../ui/src/i18n/', import.meta.url));
const PLURAL_COUNTS = [0, 1, 2, 3, 4, 5, 11, 12, 20, 21, 22, 101, 1.5, 1000000];

/** Per language id, per counted key, the plural forms its catalogs hold. */
function catalogPluralForms() {
  const forms = {};
  for (const set of ['common', 'app']) {
    for (const file of readdirSync(CATALOGS + set).filter((name) => name.endsWith('.ts'))) {
      const id = file.slice(0, -3);
      const keys = (forms[id] ??= {});
      const text = readFileSync(`${CATALOGS}${set}/${file}`, 'utf8');
      for (const [, key, category] of text.matchAll(/^\s*'([^']+)\.(zero|one|two|few|many|other)':/gm)) {
        (keys[key] ??= new Set()).add(category);
      }
    }
  }
  return forms;
}

const flows = {
  async 'typing, a formula, undo and Bold from the ribbon'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.clickCell(1, 1);
    await until('the clicked cell', () => address(session), 'B2');
    await session.keys('12');
    await session.keys(KEY.Enter);
    await until('Enter moves down', () => address(session), 'B3');
    await until('B2 shows the number', () => paintedAt(session, 1, 1), '12');
    await session.keys('=B2*2');
    await session.keys(KEY.Tab);
    await until('Tab moves right', () => address(session), 'C3');
    await until('B3 shows the formula result', () => paintedAt(session, 2, 1), '24');
    await session.keys('z', [KEY.Control]);
    await until('undo takes the formula back', () => paintedAt(session, 2, 1), null);

    await session.clickCell(1, 1);
    await session.click(await buttonNamed(session, 'Bold'));
    await until(
      'Bold paints B2 bold',
      () =>
        session.script(
          'return /bold/.test((window.__norvaPaint?.texts ?? []).find((t) => t.row === 1 && t.col === 1)?.font ?? "");',
        ),
      true,
    );
  },

  // The document works on its own thread: while a long command runs the window keeps answering
  // and paints the busy bar, which goes once the command's cells are painted.
  async 'the busy bar shows while a long command runs'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.script(`
      const commands = [];
      for (let row = 0; row < 300000; row++) commands.push({ type: 'setInput', sheet: 0, row, col: 0, input: '=ROW()*2' });
      window.__longCommand = 'running';
      window.__norvaApply({ type: 'compound', commands }).then((ok) => (window.__longCommand = ok ? 'done' : 'failed'));
      return true;`);
    const shown = () => session.script('return document.querySelector(\'[data-testid="busy-indicator"]\')?.dataset.shown ?? null;');
    await until('the busy bar while the command runs', async () => [await session.script('return window.__longCommand;'), await shown()], ['running', 'true'], 20000);
    // Past a moment the window shows the wait cursor and a badge, and takes no keys.
    const waiting = () => session.script('return [getComputedStyle(document.querySelector(\'[data-testid="grid"]\')).cursor === "wait", !!document.querySelector(\'[data-testid="busy-badge"]\')];');
    await until('the wait cursor and the badge', async () => (await session.script('return window.__longCommand;')) === 'running' ? waiting() : 'ended', [true, true], 20000);
    // Once it is a long command a key typed into the grid goes nowhere.
    await sleep(1600);
    await session.keys('x');
    if ((await session.script('return window.__longCommand;')) !== 'running') throw new Error('the command ended before the key was typed');
    await until('the command ends', () => session.script('return window.__longCommand;'), 'done', 120000);
    await until('A1 shows its formula', () => paintedAt(session, 0, 0), '2');
    await until('the busy bar goes', shown, 'false');
    await until('the cursor and the badge go', waiting, [false, false]);
    const editor = await session.script('const e = document.querySelector(\'[data-testid="cell-editor"]\'); return e ? (e.value ?? e.textContent) : "";');
    if (editor.includes('x')) throw new Error('a key typed while waiting went into the cell editor');
  },

  async 'languages loaded on demand turn the window Finnish, Czech, French, Greek and Maltese'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    const switches = [['fi', 'Lisää taulukko'], ['cs', 'Přidat list'], ['fr', 'Ajouter une feuille'], ['el', 'Προσθήκη φύλλου'], ['mt', 'Żid folja']];
    for (const [id, addSheet] of switches) {
      await session.click(await session.element('return document.querySelector(\'[data-tab-id="view"]\');'));
      // The picker's option: its two modules come from the program's embedded page files.
      await session.click(await session.element('return document.querySelector(`select option[value="${arguments[0]}"]`);', id));
      await until(
        `the page reads in ${id}`,
        () => session.script('return [document.documentElement.lang, !!document.querySelector(`button[aria-label="${arguments[0]}"]`)];', addSheet),
        [id, true],
      );
    }
  },
};

Object.assign(flows, {
  // The keyboard opens a filter header's drop-down; a search typed into it narrows the list, and
  // Enter filters by the values found.
  async 'Alt+ArrowDown on a filter header and a typed search'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    for (const [row, input] of ['Fruit', 'apple', 'pear', 'plum'].entries()) {
      await session.script('return window.__norvaApply({ type: "setInput", sheet: 0, row: arguments[0], col: 0, input: arguments[1] });', row, input);
    }
    await session.clickCell(1, 0);
    await session.keys('l', [KEY.Control, KEY.Shift]);
    await sleep(500);  // the filter is set by the document before its header offers a drop-down
    await session.clickCell(0, 0);
    await session.keys(KEY.ArrowDown, [KEY.Alt]);
    const values = () => session.script('return [...document.querySelectorAll(\'[data-testid="filter-values"] [role="treeitem"] label\')].map((label) => label.textContent);');
    await until('the drop-down lists the values', values, ['apple', 'pear', 'plum']);
    await session.keys('um');
    await until('the search narrows the list', values, ['plum']);
    await session.keys(KEY.Enter);
    await until('only plum is left under the header', async () => [await paintedAt(session, 1, 0), await paintedAt(session, 2, 0), await paintedAt(session, 3, 0)], [null, null, 'plum']);
  },

  // Typing a language's name into the focused picker switches at once; the picker keeps the
  // keyboard, so further letters go on choosing.
  async 'the language picker keeps the keyboard across a switch'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.click(await session.element('return document.querySelector(\'[data-tab-id="view"]\');'));
    const state = () => session.script('return [document.documentElement.lang, document.activeElement?.tagName ?? null];');
    await session.script('document.querySelector(\'select option[value="da"]\').parentElement.closest("select").focus();');
    await session.keys('d');
    await until('Dansk, the first language under D', state, ['da', 'SELECT']);
    await sleep(1500);  // past the type-ahead, so the letters start a new search
    await session.keys('en');
    await until('English, typed on from there', state, ['en', 'SELECT']);
  },

  // The window's own engine picks the plural category; every counted text has that form in each
  // catalog (a category an older engine lacks comes out as "other", which every key has).
  async 'the window engine\'s plural categories have their forms in every catalog'(session) {
    const forms = catalogPluralForms();
    const categories = await session.script(
      'return Object.fromEntries(arguments[0].map((id) => [id, arguments[1].map((n) => new Intl.PluralRules(id).select(n))]));',
      Object.keys(forms),
      PLURAL_COUNTS,
    );
    const missing = [];
    for (const [id, keys] of Object.entries(forms)) {
      // Counted keys have both ends; a key such as "ai.errClass.other" merely ends in a category name.
      for (const [key, held] of Object.entries(keys).filter(([, held]) => held.has('one') && held.has('other'))) {
        categories[id].forEach((category, at) => {
          if (!held.has(category)) missing.push(`${id} ${key} ${PLURAL_COUNTS[at]} → ${category}`);
        });
      }
    }
    if (missing.length > 0) throw new Error(`forms missing: ${missing.slice(0, 10).join('; ')}`);
    if (Object.keys(forms).length < 2) throw new Error('no catalogs found in ' + CATALOGS);
  },
});

Object.assign(flows, {
  // The shell puts a copied block's text on the X clipboard and reads the clipboard for the ribbon's
  // Paste and for Ctrl+V: another program's text, offered under one MIME type only, pastes into the
  // grid either way.
  async 'the X clipboard through the ribbon\'s Paste, Ctrl+C and Ctrl+V'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    const painted = (cells) => () => Promise.all(cells.map(([row, col]) => paintedAt(session, row, col)));
    xClipboard.write('ribbon\t9', 'text/plain;charset=utf-8');
    await session.clickCell(3, 3);
    await until('the clicked cell', () => address(session), 'D4');
    await session.click(await buttonNamed(session, 'Paste'));
    await until('the ribbon pastes the other program\'s text into D4:E4', painted([[3, 3], [3, 4]]), ['ribbon', '9']);

    await session.clickCell(1, 1);
    await session.keys('hello');
    await session.keys(KEY.Enter);
    await until('B2 shows the text', () => paintedAt(session, 1, 1), 'hello');
    // Back by key: a second click on B2 this soon would be a double click, which edits.
    await session.keys(KEY.ArrowUp);
    await until('back on B2', () => address(session), 'B2');
    await session.keys('c', [KEY.Control]);
    await until('the X clipboard holds the copied cell', () => xClipboard.read()?.trimEnd() ?? null, 'hello');

    xClipboard.write('pasted\t7\nrow\t8');
    await session.clickCell(5, 3);
    await until('the clicked cell', () => address(session), 'D6');
    await session.keys('v', [KEY.Control]);
    await until('Ctrl+V pastes the block into D6:E7', painted([[5, 3], [5, 4], [6, 3], [6, 4]]), ['pasted', '7', 'row', '8']);
  },

  // The page's own context menu (the web view's is suppressed) inserts a row above the clicked one.
  async 'the row menu inserts a row'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.clickCell(1, 0);
    await session.keys('moved');
    await session.keys(KEY.Enter);
    await until('A2 shows the text', () => paintedAt(session, 1, 0), 'moved');
    await session.clickRowHeader(1, 2);
    const insert = await session.element('return document.querySelector(\'[role="menu"] [data-menu-id="insert-rows"]\');');
    if (!insert) throw new Error('the row menu did not open');
    await session.click(insert);
    await until('the text moved down a row', () => Promise.all([paintedAt(session, 1, 0), paintedAt(session, 2, 0)]), [null, 'moved']);
  },

  // Chords reduce digit, bracket and slash keys by their physical code: under a German layout the
  // key right of the full stop types "-" and is still Mod+/, which opens the shortcut list.
  async 'chords by physical key under a German layout'(session) {
    keyboardLayout('de');
    try {
      await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
      await session.clickCell(0, 0);
      await session.keys('-', [KEY.Control]);
      const dialog = () => session.script('return [...document.querySelectorAll(\'[role="dialog"] h2\')].map((h) => h.textContent);');
      await until('Mod+/ opens the shortcut list', dialog, ['Keyboard shortcuts']);
      await session.keys(KEY.Escape);
      await until('Escape closes it', dialog, []);
      // Letters go by the character typed: the key labelled Z (Y on a US layout) still undoes.
      await session.keys('9');
      await session.keys(KEY.Enter);
      await until('A1 shows the number', () => paintedAt(session, 0, 0), '9');
      await session.keys('z', [KEY.Control]);
      await until('Mod+Z undoes the entry', () => paintedAt(session, 0, 0), null);
    } finally {
      keyboardLayout('us');
    }
  },

  // Sparklines paint on the window's own canvas, and the chart gallery's thumbnails are images the
  // web view decodes from their SVG.
  async 'sparklines in their cells and chart thumbnails from SVG images'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.clickCell(0, 0);
    await session.keys(`1${KEY.Tab}3${KEY.Tab}2${KEY.Tab}5${KEY.Enter}`);
    await until('D1 shows the last value', () => paintedAt(session, 0, 3), '5');
    await session.click(await session.element('return document.querySelector(\'[data-tab-id="insert"]\');'));
    await session.click(await buttonNamed(session, 'Line'));
    const field = (label) => session.element('return [...document.querySelectorAll(\'[data-testid="create-sparklines"] label\')].find((l) => l.textContent.startsWith(arguments[0]))?.querySelector("input") ?? null;', label);
    await session.click(await field('Data Range'));
    await session.keys('a', [KEY.Control]);
    await session.keys('A1:D1');
    await session.click(await field('Location Range'));
    await session.keys(`F1${KEY.Enter}`);
    await until('the group holds one sparkline', () => session.script('return (window.__norvaSparklines ?? []).map((v) => v.group.sparklines.length);'), [1]);
    const ink = () =>
      session.script(`
        const canvas = document.querySelectorAll('[data-testid=grid-root] canvas')[1];
        const scale = canvas.width / canvas.clientWidth;
        const data = canvas.getContext('2d').getImageData(Math.round((5 * 64 + 2) * scale), Math.round(2 * scale), Math.round(60 * scale), Math.round(16 * scale)).data;
        let ink = 0;
        for (let k = 0; k < data.length; k += 4) if (data[k] + data[k + 1] + data[k + 2] < 600) ink++;
        return ink > 20;`);
    await until('F1 shows the sparkline', ink, true);
    await session.click(await buttonNamed(session, 'Column or Bar'));
    await until(
      'the thumbnails decode',
      () => session.script('return [...document.querySelectorAll(\'img[src^="data:image/svg+xml"]\')].map((img) => img.complete && img.naturalWidth > 0);'),
      [true, true, true, true, true, true],
    );
  },
});

Object.assign(flows, {
  // The host reads a message of any size the page may send, and answers one it cannot read with
  // what failed: the page's request never waits for an answer that does not come.
  async 'the host answers every message: a large request, and ones it cannot read'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    const answers = await session.script(`
      const channel = window.webkit.messageHandlers.velmora;
      const ask = async (message) => {
        const answer = JSON.parse(await channel.postMessage(message));
        return answer.ok ? Object.keys(JSON.parse(answer.value)) : answer.error;
      };
      const request = JSON.stringify({ type: 'findCells', sheet: null, query: 'x'.repeat(48 << 20), matchCase: false, wholeCell: false });
      return [
        await ask({ kind: 'invoke', name: 'dispatch', args: JSON.stringify({ request }) }),
        await ask({ kind: 'invoke', name: 'dispatch', args: { request: 'not a text' } }),
        await ask({ kind: 'nothing' }),
        await ask(7),
      ];`);
    const expected = [['ok'], 'the message of dispatch has no arguments text', 'unknown message', 'unknown message'];
    if (JSON.stringify(answers) !== JSON.stringify(expected)) throw new Error(`the host answered ${JSON.stringify(answers)}`);
  },
});

/** A 2-by-1 grey PNG, written where the window's file input can be given it. */
const PNG_PATH = '/tmp/velmora-window-flow.png';
const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAAAAADRSSBWAAAAC0lEQVR4nGNoaAAAAYMBARg1IhUAAAAASUVORK5CYII=';

Object.assign(flows, {
  // The field list is driven by the mouse as a user drags; a picture comes in through the file input.
  async 'a pivot table built by dragging in the field list, and a picture from the file input'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.script(
      'const c = [["Region", "Sales"], ["North", "10"], ["South", "20"], ["North", "5"]].flatMap((row, r) => row.map((input, col) => ({ type: "setInput", sheet: 0, row: r, col, input }))); return window.__norvaApply({ type: "compound", commands: c });',
    );
    await session.clickCell(0, 0);
    await session.click(await session.element('return document.querySelector(\'[data-tab-id="insert"]\');'));
    await session.click(await buttonNamed(session, 'PivotTable'));
    const source = () => session.script('return document.querySelector(\'[data-testid="pivot-create"] input\')?.value ?? null;');
    await until('Create PivotTable over the current region', source, 'Sheet1!$A$1:$B$4');
    await session.keys(KEY.Enter);
    const centre = (selector) => session.script('const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r ? [r.left + r.width / 2, r.top + r.height / 2] : null;', selector);
    await until('the field list', async () => (await centre('[data-pivot-field="Region"]')) !== null, true);
    const drag = async (from, to) => {
      await until(`${from} in the field list`, async () => (await centre(from)) !== null, true);
      const [x0, y0] = await centre(from);
      const [x1, y1] = await centre(to);
      const steps = [0.1, 0.3, 0.6, 1].map((t) => ({ type: 'pointerMove', x: Math.round(x0 + (x1 - x0) * t), y: Math.round(y0 + (y1 - y0) * t), duration: 50 }));
      await session.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', x: Math.round(x0), y: Math.round(y0), duration: 0 }, { type: 'pointerDown', button: 0 }, ...steps, { type: 'pointerUp', button: 0 }] }]);
    };
    await drag('[data-pivot-field="Region"]', '[data-testid="pivot-area-rows"]');
    await drag('[data-pivot-field="Sales"]', '[data-testid="pivot-area-values"]');
    await until('the pivot table shows the regions and their sums', () => Promise.all([paintedAt(session, 3, 0), paintedAt(session, 3, 1), paintedAt(session, 5, 0)]), ['North', '15', 'Grand Total']);

    writeFileSync(PNG_PATH, Buffer.from(PNG_BASE64, 'base64'));
    // The pivot's columns are widened after its cells are painted, so E2 is reached through the
    // name box rather than at a place on the screen, and E's left edge is read when the picture is.
    await session.click(await session.element('return document.querySelector(\'[data-testid="cell-address"]\');'));
    await session.keys('a', [KEY.Control]);
    await session.keys(`E2${KEY.Enter}`);
    await until('E2 is the active cell', () => address(session), 'E2');
    const input = await session.element('return document.querySelector(\'[data-testid="picture-file"]\');');
    await session.call('POST', `/element/${input}/value`, { text: PNG_PATH });
    // E starts two default columns after the widened B ends; the picture's place is given from there.
    const fromE = () =>
      session.script(`
        const b = (window.__norvaPaint?.texts ?? []).find((t) => t.row === 3 && t.col === 1);
        const leftOfE = b ? b.clipX + b.clipW + 2 * ${GRID.colPx} : NaN;
        return (window.__norvaPaint?.pictures ?? []).map((p) => [p.x - leftOfE, p.y, p.w, p.h]);`);
    await until('the picture is drawn at E2', fromE, [[0, 20, 2, 1]]);
  },
});

/** A language-model server of the OpenAI-compatible kind on this machine, streaming one answer. */
async function mockModel(answer) {
  const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': 'content-type, authorization, accept', 'access-control-allow-methods': 'POST, OPTIONS' };
  const server = createHttpServer((request, response) => {
    if (request.method === 'OPTIONS') {
      response.writeHead(204, cors);
      response.end();
      return;
    }
    request.resume();
    request.on('end', () => {
      response.writeHead(200, { ...cors, 'content-type': 'text/event-stream' });
      const words = answer.split(/(?<= )/);
      words.forEach((word, at) => {
        const finish = at === words.length - 1 ? 'stop' : null;
        response.write(`data: ${JSON.stringify({ model: 'local', choices: [{ delta: { content: word }, finish_reason: finish }] })}\n\n`);
      });
      response.end('data: [DONE]\n\n');
    });
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((done) => server.close(done)) };
}

Object.assign(flows, {
  // The print page lays the sheet out as pages in its sandboxed preview frame.
  async 'Mod+P shows page 1 in the print preview'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.clickCell(1, 1);
    await session.keys('printed');
    await session.keys(KEY.Enter);
    await until('B2 shows the text', () => paintedAt(session, 1, 1), 'printed');
    await session.keys('p', [KEY.Control]);
    await until('the preview counts one page', () => session.script('return document.querySelector(\'[data-testid="print-counter"]\')?.textContent ?? null;'), 'Page 1 of 1');
    await until(
      'page 1 shows the cell',
      () => session.script('return document.querySelector(\'[data-testid="print-preview"]\')?.contentDocument?.querySelector(".vl-print-page:not(.vl-preview-off) td")?.closest("table")?.textContent ?? null;'),
      'printed',
    );
  },

  // A question in the assistant pane goes to a local server over plain http and its answer streams in.
  async 'the assistant answers from a local model server'(session) {
    const model = await mockModel('Column B holds one text.');
    try {
      await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
      // File › Options › AI, filled in as a user does.
      const find = (selector) => session.element('return document.querySelector(arguments[0]);', selector);
      await session.click(await buttonNamed(session, 'File'));
      await session.click(await find('[data-file-command="options"]'));
      await until('the AI settings', () => session.script('return !!document.querySelector(\'[data-testid="ai-settings"]\');'), true);
      await session.click(await find('[data-testid="ai-settings"] input[type="checkbox"]'));
      await session.click(await find('[data-testid="ai-settings"] select option[value="openai"]'));
      await session.click(await find('[data-testid="ai-base-url"]'));
      await session.keys('a', [KEY.Control]);
      await session.keys(`${model.base}/v1`);
      await session.click(await find('[data-testid="ai-model"] option:last-child'));
      await until('the model id field', () => session.script('return !!document.querySelector(\'[data-testid="ai-model-id"]\');'), true);
      await session.click(await find('[data-testid="ai-model-id"]'));
      await session.keys('a', [KEY.Control]);
      await session.keys('local');
      await session.click(await buttonNamed(session, 'Save'));
      await until('the dialog closes', () => session.script('return !!document.querySelector(\'[data-testid="options-dialog"]\');'), false);
      await session.clickCell(0, 0);
      await session.keys('a', [KEY.Control, KEY.Shift]);
      await until('Mod+Shift+A opens the assistant', () => session.script('return !!document.querySelector(\'[data-testid="ai-prompt"]\');'), true);
      const prompt = await session.element('return document.querySelector(\'[data-testid="ai-prompt"]\');');
      await session.click(prompt);
      await session.keys('What is in column B?');
      await session.keys(KEY.Enter);
      await until(
        'the answer',
        () => session.script('const turn = [...document.querySelectorAll(\'[data-testid="ai-turn"]\')].at(-1); return turn ? [turn.dataset.status, turn.querySelector(\'[data-testid="ai-answer"]\')?.textContent] : null;'),
        ['done', 'Column B holds one text.'],
      );
    } finally {
      await model.close();
    }
  },
});

/**
 * A throwaway handler for web URLs in the flows' own data folder: a launcher whose program
 * records the URL it was given, made the default for http and https by a mimeapps.list there.
 */
function installUrlRecorder() {
  const data = process.env.XDG_DATA_HOME;
  if (!data) throw new Error('XDG_DATA_HOME is not set: run the flows through window_flows.sh');
  const applications = `${data}/applications`;
  mkdirSync(applications, { recursive: true });
  const record = `${data}/opened-urls.txt`;
  const program = `${data}/record-url.sh`;
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(program, 0o755);
  writeFileSync(
    `${applications}/norva-test-url.desktop`,
    `[Desktop Entry]\nType=Application\nName=Recorded URL\nExec=${program} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(`${applications}/mimeapps.list`, '[Default Applications]\nx-scheme-handler/http=norva-test-url.desktop\nx-scheme-handler/https=norva-test-url.desktop\n');
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}

Object.assign(flows, {
  // A followed link leaves the program through the system's URL handler; a target without a
  // scheme or a script URL is refused by the page, and the window stays on the program's page.
  async 'Ctrl+click on links: https reaches the URL handler, others open nothing'(session) {
    const opened = installUrlRecorder();
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    const links = [['https://example.org/report?q=1', 'site'], ['javascript:alert(1)', 'script'], ['index.html', 'inside']];
    for (const [col, [url, text]] of links.entries()) {
      await session.script(
        'return window.__norvaApply({ type: "setHyperlink", sheet: 0, r0: 0, c0: arguments[0], r1: 0, c1: arguments[0], target: { kind: "url", url: arguments[1] }, text: arguments[2] });',
        col,
        url,
        text,
      );
    }
    await until('C1 shows its link text', () => paintedAt(session, 0, 2), 'inside');
    const ctrlClick = async (col) => {
      const [left, top] = await session.gridOrigin();
      const x = Math.round(left + GRID.rowHeader + col * GRID.colPx + GRID.colPx / 2);
      const y = Math.round(top + GRID.colHeader + GRID.rowPx / 2);
      await session.actions([
        { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: KEY.Control }, { type: 'pause' }, { type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: KEY.Control }] },
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pause' }, { type: 'pointerMove', x, y, duration: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause' }],
        },
      ]);
    };
    const alerts = () => session.script('return [...document.querySelectorAll(\'[role="alert"]\')].filter((a) => a.textContent.includes("The link\'s target cannot be opened.")).length;');
    for (const [col, what] of [[1, 'the script link'], [2, 'the link without a scheme']]) {
      await ctrlClick(col);
      await until(`${what} is refused`, alerts, 1);
      await session.script('document.querySelector(\'[role="alert"] button\')?.click();');
      await until('the message is dismissed', alerts, 0);
    }
    await ctrlClick(0);
    await until('the https link reached the URL handler', opened, ['https://example.org/report?q=1']);
    await sleep(500);
    if (JSON.stringify(opened()) !== JSON.stringify(['https://example.org/report?q=1'])) throw new Error(`the handler got ${JSON.stringify(opened())}`);
    const location = await session.script('return location.href;');
    if (!location.startsWith('velmora://app/')) throw new Error(`the window left the program's page for ${location}`);
  },
});

/** The program's data folder in the flows' home, where the shell keeps recovery copies. */
function dataFolder() {
  const data = process.env.XDG_DATA_HOME;
  if (!data) throw new Error('XDG_DATA_HOME is not set: run the flows through window_flows.sh');
  return `${data}/com.velmora.norva`;
}

const recoveryFiles = () => (existsSync(dataFolder()) ? readdirSync(dataFolder()).filter((name) => /^recovery-.*\.json$/.test(name)) : []);

/**
 * The program's own GTK dialogs (file chooser, print) are no part of the web view: they get real X
 * key presses, as from the keyboard, once the window named so is shown and has the focus.
 */
async function pressInNativeDialog(title, keys) {
  await focusNativeDialog(title);
  for (const key of keys) execFileSync('xdotool', ['key', '--clearmodifiers', key], { timeout: 5000 });
}

/** Types a text into the focused field of the native dialog named so, as from the keyboard. */
async function typeInNativeDialog(title, text) {
  await focusNativeDialog(title);
  execFileSync('xdotool', ['type', '--delay', '20', '--clearmodifiers', text], { timeout: 10000 });
}

async function focusNativeDialog(title) {
  let window = '';
  await until(`the native "${title}" dialog`, () => {
    try {
      window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8', timeout: 5000 }).trim().split('\n')[0];
    } catch {
      window = '';
    }
    return window !== '';
  }, true);
  execFileSync('xdotool', ['windowfocus', '--sync', window], { timeout: 5000 });
  await sleep(300);  // the dialog lays out its default button before it takes keys
  return window;
}

/**
 * Picks a choice of the first list in the native dialog named so that offers it (a file chooser's
 * list of types), through the accessibility bus, as a user's pick from the drop-down does.
 */
const PICK_CHOICE = `
import sys, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
title, choice = sys.argv[1], sys.argv[2]
def lists(node, depth=0):
    if node is None or depth > 30: return
    if node.get_role() == Atspi.Role.COMBO_BOX: yield node
    for i in range(node.get_child_count()):
        yield from lists(node.get_child_at_index(i), depth + 1)
desktop = Atspi.get_desktop(0)
for app in (desktop.get_child_at_index(a) for a in range(desktop.get_child_count())):
    for window in (app.get_child_at_index(w) for w in range(app.get_child_count()) if app):
        if window is None or window.get_name() != title: continue
        for box in lists(window):
            menu = box.get_child_at_index(0)
            names = [menu.get_child_at_index(i).get_name() for i in range(menu.get_child_count())] if menu else []
            if choice in names:
                Atspi.Selection.select_child(box, names.index(choice))
                sys.exit(0)
sys.exit(f'no list in "{title}" offers {choice}')
`;
const pickInNativeDialog = (title, choice) => execFileSync('/usr/bin/python3', ['-c', PICK_CHOICE, title, choice], { encoding: 'utf8', timeout: 20000 });

const programDialogOpen = (title) => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8', timeout: 5000 }).trim() !== '';
  } catch {
    return false;
  }
};

/** The program's windows on the screen, by title. */
const programWindows = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Velmora Norva$'], { encoding: 'utf8', timeout: 5000 }).trim().split('\n').filter(Boolean).length;
  } catch {
    return 0;
  }
};

const recentPaths = () => {
  const file = `${dataFolder()}/recent.json`;
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')).map((entry) => entry.path) : [];
};

const toastTexts = (session) => session.script('return [...document.querySelectorAll(\'.vl-toasts [role="alert"] span\')].map((s) => s.textContent);');

const HOME = process.env.HOME ?? '/tmp';
const CSV_PATH = `${HOME}/prices.csv`;
const UNREADABLE_PATH = `${HOME}/unreadable.xlsx`;
const CSV_TEXT = 'item,price\npen,2\n';

const clickButton = async (session, selector, text) =>
  session.click(await session.element('return [...document.querySelectorAll(arguments[0] + " button")].find((b) => b.textContent.trim() === arguments[1]) ?? null;', selector, text));

Object.assign(flows, {
  // Save As shows its dialog at once, the keys typed meanwhile stay out of the sheet, and a name
  // ending ".csv" leads to the CSV options, whose Save writes the sheet's values there.
  async 'Save As asks at once, keeps typed keys out of the sheet and exports a .csv name as CSV'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.clickCell(0, 0);
    await session.keys(`id${KEY.Enter}7${KEY.Enter}`);
    await until('A2 shows the number', () => paintedAt(session, 1, 0), '7');
    await session.clickCell(0, 0);
    const csv = `${HOME}/small.csv`;
    rmSync(csv, { force: true });
    await session.keys('s', [KEY.Control, KEY.Shift]);
    await session.keys('typed');
    await pressInNativeDialog('Save As', ['ctrl+a']);
    await typeInNativeDialog('Save As', 'small.csv');
    execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'], { timeout: 5000 });
    await until('the CSV options', () => session.script('return !!document.querySelector(\'[data-testid="save-csv"]\');'), true);
    await clickButton(session, '[data-testid="save-csv"]', 'Save');
    await until('the CSV file is written', () => existsSync(csv) && readFileSync(csv, 'utf8').replace(/^\uFEFF/, ''), 'id\r\n7\r\n');
    if (existsSync(`${csv}.xlsx`)) throw new Error('a workbook was written under the CSV name');
    if (await paintedAt(session, 0, 0) !== 'id') throw new Error(`A1 took the keys typed during the save: ${await paintedAt(session, 0, 0)}`);
    const editorText = () => session.script('const e = document.querySelector(\'[data-testid="cell-editor"]\'); return e ? (e.value ?? e.textContent) : "";');
    if ((await editorText()).includes('typed')) throw new Error('the cell editor took the keys typed during the save');
    // The window stays unbound: Ctrl+S asks again, for a workbook.
    if (recentPaths().includes(csv)) throw new Error('the CSV export went into the recent files');
    // The CSV type picked from the dialog's list of types exports a name typed without one.
    const picked = `${HOME}/picked.csv`;
    rmSync(picked, { force: true });
    await session.keys('s', [KEY.Control, KEY.Shift]);
    await focusNativeDialog('Save As');
    pickInNativeDialog('Save As', 'CSV');
    await pressInNativeDialog('Save As', ['ctrl+a']);
    await typeInNativeDialog('Save As', 'picked');
    execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'], { timeout: 5000 });
    await until('the CSV options for the picked type', () => session.script('return !!document.querySelector(\'[data-testid="save-csv"]\');'), true);
    await clickButton(session, '[data-testid="save-csv"]', 'Save');
    await until('the picked type writes a CSV file', () => existsSync(picked) && readFileSync(picked, 'utf8').replace(/^\uFEFF/, ''), 'id\r\n7\r\n');
    if (existsSync(`${HOME}/picked.xlsx`)) throw new Error('the picked CSV type wrote a workbook');
  },

  // A file that does not read as a workbook, opened from a window in use, leaves no window of its
  // own, no recent entry, and the window it was asked from says why in words.
  async 'a bad file opened from a window in use leaves no window or recent entry and says why'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.clickCell(0, 0);
    await session.keys(`work${KEY.Enter}`);
    await until('A1 shows the work', () => paintedAt(session, 0, 0), 'work');
    for (const [name, bytes] of [['cut.xlsx', Buffer.from('PK\x03\x04\x14\0\0\0\x08\0', 'latin1')], ['program.xlsx', readFileSync(binary).subarray(0, 20000)]]) {
      const path = `${HOME}/${name}`;
      writeFileSync(path, bytes);
      await session.keys('o', [KEY.Control]);
      // The location field takes a typed path; its completion popup takes the first Return.
      await pressInNativeDialog('Open', ['ctrl+l']);
      await typeInNativeDialog('Open', path);
      await sleep(500);
      for (let tries = 0; tries < 3 && programDialogOpen('Open'); tries++) {
        execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'], { timeout: 5000 });
        await sleep(700);
      }
      await until(`the notice for ${name}`, async () => (await toastTexts(session)).some((text) => text.startsWith(`"${name}" could not be opened: The file is damaged or is not an Excel workbook.`)), true, 20000);
      await until(`no window is left for ${name}`, programWindows, 1);
      if (recentPaths().includes(path)) throw new Error(`${name} went into the recent files`);
    }
    if (await paintedAt(session, 0, 0) !== 'work') throw new Error('the window in use lost its work');
  },

  // A document handed over at launch that cannot be read from the disk is named in words, the
  // system's text after them. The workbook name links to the reading process's own memory, whose
  // first page is never mapped: the read fails with an input/output error.
  'a launch document that cannot be read says so in words': Object.assign(
    async (session) => {
      await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
      await until('the read failure notice', async () => (await toastTexts(session)).some((text) => text.startsWith('The file could not be read from the disk. (i/o error: ')), true, 20000);
    },
    {
      launch: [UNREADABLE_PATH],
      prepare: () => {
        rmSync(UNREADABLE_PATH, { force: true });
        symlinkSync('/proc/self/mem', UNREADABLE_PATH);
      },
    },
  ),

  // A document read from a CSV file is bound to no workbook file: Ctrl+S asks where, proposing
  // the workbook name beside it, and the CSV file is never overwritten by the package.
  'a document opened from CSV saves as a workbook beside the CSV file, which stays': Object.assign(
    async (session) => {
      await until('the import wizard for the launched CSV file', () => session.script('return !!document.querySelector(\'[data-testid="text-wizard"]\');'), true);
      await clickButton(session, '[data-testid="text-wizard"]', 'Finish');
      await until('A1 shows the imported header', () => paintedAt(session, 0, 0), 'item');
      await session.clickCell(0, 2);
      await session.keys(`note${KEY.Enter}`);
      await until('C1 shows the edit', () => paintedAt(session, 0, 2), 'note');
      const workbook = `${HOME}/prices.xlsx`;
      await session.keys('s', [KEY.Control]);
      // The dialog opens in the program's working folder; Enter takes the name it proposes.
      await pressInNativeDialog('Save As', ['Return']);
      await until('the workbook is written under the .xlsx name', () => existsSync(workbook) && readFileSync(workbook).subarray(0, 2).toString() === 'PK', true);
      await session.clickCell(1, 2);
      await session.keys(`more${KEY.Enter}`);
      const written = readFileSync(workbook).length;
      await session.keys('s', [KEY.Control]);
      await until('a second Ctrl+S writes the workbook again without asking', () => readFileSync(workbook).length !== written, true);
      if (readFileSync(CSV_PATH, 'utf8') !== CSV_TEXT) throw new Error('the CSV file was overwritten');
    },
    { launch: [CSV_PATH], prepare: () => writeFileSync(CSV_PATH, CSV_TEXT) },
  ),

  // "Don't save" in the close prompt throws the work away for good: its recovery copy goes, and
  // the next start offers nothing. A copy left by a crash is offered: the banner's Discard removes
  // it, and its Restore loads it (the shell reads it into the document) as unsaved work, stored
  // again under the new session only.
  async 'Don\'t save removes the recovery copy; the banner discards or restores a crashed one'(session) {
    for (const name of recoveryFiles()) rmSync(`${dataFolder()}/${name}`);
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.clickCell(1, 1);
    await session.keys(`lost${KEY.Tab}=LEN(B2)*10${KEY.Enter}`);
    await until('C2 shows the formula\'s value', () => paintedAt(session, 1, 2), '40');
    await until('the autosave writes a recovery copy', () => recoveryFiles().length, 1, 45000);
    const [copy] = recoveryFiles();
    const entry = readFileSync(`${dataFolder()}/${copy}`);
    await session.keys('w', [KEY.Control]);
    await until('the close prompt', () => session.script('return !!document.querySelector(\'[data-testid="confirm-discard"]\');'), true);
    await clickButton(session, '[data-testid="confirm-discard"]', 'Don\'t save');
    await until('the recovery copy of the discarded work is gone', () => recoveryFiles(), []);
    await session.end();

    writeFileSync(`${dataFolder()}/${copy}`, entry);
    const next = await Session.start(session.base, session.binary);
    try {
      await until('the next start offers the crashed copy', () => next.script('return document.querySelector(\'[data-testid="recovery-banner"]\')?.textContent.includes("Recovered document") ?? false;'), true);
      await clickButton(next, '[data-testid="recovery-banner"]', 'Discard');
      await until('Discard removes the copy', () => recoveryFiles(), []);
      await until('the banner goes', () => next.script('return !!document.querySelector(\'[data-testid="recovery-banner"]\');'), false);
    } finally {
      await next.end();
    }

    writeFileSync(`${dataFolder()}/${copy}`, entry);
    const restoring = await Session.start(session.base, session.binary);
    try {
      await until('the crashed copy is offered again', () => restoring.script('return !!document.querySelector(\'[data-testid="recovery-banner"]\');'), true);
      await clickButton(restoring, '[data-testid="recovery-banner"]', 'Restore');
      await until('B2 shows the restored text', () => paintedAt(restoring, 1, 1), 'lost');
      await until('C2 shows the restored formula\'s value', () => paintedAt(restoring, 1, 2), '40');
      await until('the copy is stored again under the new session only', () => recoveryFiles().length === 1 && !recoveryFiles().includes(copy), true);
    } finally {
      await restoring.end();
      // The restored work is left unsaved: its copy would be offered to the flows after this one.
      for (const name of recoveryFiles()) rmSync(`${dataFolder()}/${name}`);
    }
  },

  // After "+" the keyboard is the grid's, as after every other sheet-tab action; Enter after a run
  // of Tabs goes to the next row under the run's first cell.
  async 'Enter after Tabs under the first cell, and typing after a new sheet'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    await session.clickCell(3, 1);
    await until('the clicked cell', () => address(session), 'B4');
    await session.keys(`1${KEY.Tab}2${KEY.Tab}3${KEY.Tab}${KEY.Enter}`);
    await until('Enter after typed Tabs goes back to column B', () => address(session), 'B5');
    await until('D4 shows the last entry', () => paintedAt(session, 3, 3), '3');
    await session.keys(`${KEY.Tab}${KEY.Tab}${KEY.Tab}`);
    await until('three Tabs move right', () => address(session), 'E5');
    await session.keys(KEY.Enter);
    await until('Enter goes back under the first cell', () => address(session), 'B6');
    await session.keys(`${KEY.Tab}${KEY.ArrowDown}${KEY.Enter}`);
    await until('an arrow ends the run', () => address(session), 'C8');

    await session.click(await buttonNamed(session, 'Add sheet'));
    await until('the new sheet is shown', () => session.script('return document.querySelector(\'[role="tablist"][aria-label="Sheets"] [aria-selected="true"]\')?.textContent ?? null;'), 'Sheet2');
    await session.keys(`typed${KEY.Enter}`);
    await until('A1 of the new sheet shows the text', () => paintedAt(session, 0, 0), 'typed');
  },
});

/**
 * Dark pixels in a rectangle of the X screen, as the user sees it: what the display shows, not
 * what a canvas holds. The window sits at the screen's origin (there is no window manager).
 */
const SCREEN_INK = `
import sys, gi
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk
x, y, w, h = (int(v) for v in sys.argv[1:5])
shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)
data, stride, step = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
print(sum(1 for row in range(h) for col in range(w) if sum(data[row * stride + col * step:row * stride + col * step + 3]) < 600))
`;
const screenInk = (x, y, w, h) =>
  Number(execFileSync('/usr/bin/python3', ['-c', SCREEN_INK, ...[x, y, w, h].map((v) => String(Math.round(v)))], { encoding: 'utf8', timeout: 10000 }));

/** Pages of a PDF file, as poppler counts them. */
const pdfPages = (path) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8', timeout: 10000 }))?.[1] ?? NaN);

Object.assign(flows, {
  // The print dialog prints the preview's pages, one sheet each, and the grid is painted again
  // when the user comes back from printing.
  async 'printing writes the preview\'s pages and the grid shows again after it'(session) {
    await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
    for (const [row, input] of [[1, 'printed'], [90, 'second']]) {
      await session.script('return window.__norvaApply({ type: "setInput", sheet: 0, row: arguments[0], col: 1, input: arguments[1] });', row, input);
    }
    await session.clickCell(1, 1);
    await until('B2 shows the text', () => paintedAt(session, 1, 1), 'printed');
    const output = `${HOME}/output.pdf`;
    rmSync(output, { force: true });
    await session.keys('p', [KEY.Control]);
    await until('the preview counts two pages', () => session.script('return document.querySelector(\'[data-testid="print-counter"]\')?.textContent ?? null;'), 'Page 1 of 2');
    await session.click(await session.element('return document.querySelector(\'[data-testid="print-button"]\');'));
    // With no printer set up the system's dialog offers printing to a PDF file in the home folder.
    await pressInNativeDialog('Print', ['Down', 'Return']);
    await until('the PDF file is written', () => existsSync(output) && readFileSync(output).subarray(-6).toString().includes('EOF'), true, 20000);
    if (process.env.KEEP_PDF) execFileSync('cp', [output, process.env.KEEP_PDF]);
    await until('the PDF has the preview\'s pages', () => pdfPages(output), 2);
    await session.keys(KEY.Escape);
    await until('back on the sheet', () => session.script('return !!document.querySelector(\'[data-testid="print-panel"]\');'), false);
    const [left, top] = await session.gridOrigin();
    const shown = () => screenInk(left + GRID.rowHeader + GRID.colPx + 4, top + GRID.colHeader + GRID.rowPx + 2, GRID.colPx - 8, GRID.rowPx - 4) > 20;
    await until('the screen shows B2 again', shown, true);
  },

  // The window comes back at the size the last one closed with, and maximised when it was.
  async 'the next start opens the window at the size the last one closed with'(session) {
    const kept = `${dataFolder()}/window.json`;
    const innerSize = (at) => at.script('return [window.innerWidth, window.innerHeight];');
    try {
      await until('the grid', () => session.script('return !!window.__norvaPaint;'), true);
      const [width, height] = await innerSize(session);
      await session.call('POST', '/window/rect', { width: width - 200, height: height - 100 });
      await until('the window takes the new size', () => innerSize(session), [width - 200, height - 100]);
      // The window goes before the driver has its answer.
      await session.keys('w', [KEY.Control]).catch(() => {});
      await until('closing it keeps its size', () => existsSync(kept) && JSON.parse(readFileSync(kept, 'utf8')), { width: width - 200, height: height - 100, maximized: false });
      await session.end();
      const next = await Session.start(session.base, session.binary);
      try {
        await until('the next window has that size', () => innerSize(next), [width - 200, height - 100]);
      } finally {
        await next.end();
      }
      // Closed maximised, the next window asks to be maximised when it is shown. The virtual
      // display has no window manager to grant it, so the request is read from the window's own
      // state as the system keeps it for a window manager.
      writeFileSync(kept, JSON.stringify({ width: width - 200, height: height - 100, maximized: true }));
      const maximised = await Session.start(session.base, session.binary);
      try {
        await until('the grid of the window closed maximised', () => maximised.script('return !!window.__norvaPaint;'), true);
        const wmState = () => {
          const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Velmora Norva$'], { encoding: 'utf8', timeout: 5000 }).trim().split('\n')[0];
          const state = execFileSync('xprop', ['-id', window, '_NET_WM_STATE'], { encoding: 'utf8', timeout: 5000 });
          return ['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ'].every((atom) => state.includes(atom));
        };
        await until('the window asks to be maximised', wmState, true);
      } finally {
        await maximised.end();
      }
    } finally {
      // The flows after this one open at the configured size.
      rmSync(kept, { force: true });
    }
  },
});

async function main() {
  let failures = 0;
  await withDriver(HOME, async (base) => {
    // NORVA_WINDOW_FLOW picks the flows whose names contain it, when working on one.
    const only = process.env.NORVA_WINDOW_FLOW ?? '';
    for (const [name, flow] of Object.entries(flows).filter(([name]) => name.includes(only))) {
      flow.prepare?.();
      const session = await Session.start(base, binary, flow.launch ?? []);
      try {
        await flow(session);
        console.log(`ok ${name}`);
      } catch (failure) {
        failures += 1;
        console.log(`FAIL ${name}: ${failure.message}`);
      } finally {
        await session.end();
      }
    }
  });
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((failure) => {
  console.error(failure);
  process.exit(1);
});
