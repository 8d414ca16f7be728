// The big sheet of the window flow and the window benchmark: a CSV file of 1,000,000 rows by 10
// columns, opened in the window as a user opens it, and the user's commands on it, each given by
// real pointer and key input and each with what its first rows show once it is painted. Its rows
// are those of the core benches' window sheet: beside numbers and texts, currency prices, ISO dates
// and percentages, which the import gives their formats as real files' cells have them, each cell
// with its own style.
import { closeSync, openSync, writeSync } from 'node:fs';
import { address, GRID, KEY, paintedAt, until, xClipboard } from './window_driver.mjs';

export const BIG_ROWS = 1_000_000;
export const COLUMNS = ['ID', 'Name', 'Region', 'Qty', 'Price', 'Shipped', 'Score', 'Code', 'Flag', 'Note'];
const REGIONS = ['North', 'South', 'East', 'West', 'Central'];
// Serial day 0, from which the days of 1999 to 2027 are counted.
const DAY_ZERO = Date.UTC(1899, 11, 30);

/** Data row `i` (1-based); the Qty column is smallest (0) first at row 1000. */
export function bigRow(i) {
  const cents = (i * 13) % 10000;
  const shipped = new Date(DAY_ZERO + (36220 + ((i * 7919) % 10220)) * 86_400_000).toISOString().slice(0, 10);
  return [i, `Name${(i * 7919) % 1000003}`, REGIONS[i % 5], (i * 37) % 1000, `$${Math.floor(cents / 100)}.${String(cents % 100).padStart(2, '0')}`, shipped, `${(i * 101) % 100}%`, `C${(i * 31) % 100000}`, i % 2 === 0 ? 'TRUE' : 'FALSE', `note ${i % 997}`];
}

export function writeBigCsv(path, rows = BIG_ROWS) {
  const file = openSync(path, 'w');
  try {
    writeSync(file, COLUMNS.join(',') + '\n');
    for (let first = 1; first <= rows; first += 10_000) {
      const lines = [];
      for (let i = first; i < Math.min(first + 10_000, rows + 1); i++) lines.push(bigRow(i).join(','));
      writeSync(file, lines.join('\n') + '\n');
    }
  } finally {
    closeSync(file);
  }
}

/** The clipboard text of the whole Qty column: its header and each value, a line each. */
export function qtyColumnText(rows) {
  const lines = ['Qty'];
  for (let i = 1; i <= rows; i++) lines.push(String(bigRow(i)[3]));
  return lines.join('\n');
}

/**
 * Row `r` (0-based) of a block copied in another program: a count, an ISO date, a dollar amount
 * with thousands separators, a percentage and a name, as a text editor or a CSV viewer copies them.
 */
export function typedRow(r) {
  const cents = (r * 791_903) % 10_000_000;
  const day = new Date(DAY_ZERO + (36220 + ((r * 31) % 10220)) * 86_400_000).toISOString().slice(0, 10);
  return [String((r * 37) % 100000), day, `$${Math.floor(cents / 100).toLocaleString('en-US')}.${String(cents % 100).padStart(2, '0')}`, `${r % 100}%`, `Name${(r * 7919) % 1000003}`];
}

export const TYPED_ROWS = 200_000;

/** A copied million-row column on the system clipboard after Ctrl+C, as the window benchmark reports it. */
const COPY_TARGET_MS = 500;

/** A clipboard text's first ten characters and its length. */
const clipboardStart = (text) => [text.slice(0, 10), text.length];

/** What the first rows show: [row, col] → text (null for an empty cell). */
const shows = (cells) => ({ cells, check: (session) => Promise.all(cells.map(([row, col]) => paintedAt(session, row, col))), expected: cells.map(([, , text]) => text) });

/** The name box's text and whether a cell editor is open. */
const selectionShown = (session) => Promise.all([address(session), session.script('return !!document.querySelector(\'[data-testid="cell-editor"]\');')]);

/** Waits until the grid paints the cells as given. */
export const untilShown = (session, what, view, timeout) => until(what, () => view.check(session), view.expected, timeout);

export async function gridPoint(session, x, y) {
  const [left, top] = await session.gridOrigin();
  return [left + x, top + y];
}

export const cellCentre = (row, col) => [GRID.rowHeader + col * GRID.colPx + GRID.colPx / 2, GRID.colHeader + row * GRID.rowPx + GRID.rowPx / 2];

export async function pointer(session, x, y, clicks, button = 0) {
  const actions = [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 }];
  for (let k = 0; k < clicks; k++) actions.push({ type: 'pointerDown', button }, { type: 'pointerUp', button });
  await session.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
}

/**
 * A press of the pointer at the middle of the element a script body returns, as a user aims: a
 * timed command's last input is a real press, where the window's clock starts (a WebDriver element
 * click gives the page no pointer event).
 */
async function pressOn(session, find, ...args) {
  const at = await session.script(`const e = (() => { ${find} })(); if (!e) return null; const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`, ...args);
  if (!at) throw new Error(`nothing to press: ${find}`);
  await session.clickAt(...at);
}

async function menuItem(session, id) {
  await until(`the menu item ${id}`, () => session.script('return !!document.querySelector(`[role="menu"] [data-menu-id="${arguments[0]}"]`);', id), true);
  await pressOn(session, 'return document.querySelector(`[role="menu"] [data-menu-id="${arguments[0]}"]`);', id);
}

/**
 * The import wizard of the launched CSV file finished with its defaults: Finish is clicked as soon
 * as it shows, the preview's rows come or not, at the place where it first showed, as a user aims
 * (a WebDriver element click would find the button again wherever it moved); the first rows painted.
 */
export async function finishImport(session, timeout) {
  const finishAt = 'const b = [...document.querySelectorAll(\'[data-testid="text-wizard"] button\')].find((b) => b.textContent.trim() === "Finish" && !b.disabled); if (!b) return null; const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];';
  let at = null;
  await until('the import wizard', async () => (at = await session.script(finishAt)) !== null, true, timeout);
  await session.clickAt(...at);
  await untilShown(session, 'the imported rows', OPENED, timeout);
}

// The price and the score in their formats (the currency format leaves room for a closing parenthesis).
export const OPENED = shows([[0, 0, 'ID'], [1, 0, '1'], [2, 0, '2'], [1, 3, '37'], [1, 4, '$0.13 '], [1, 6, '1%']]);

/**
 * Each command: `prepare` (input before the timed part), `run` (the timed input: its last key or
 * click starts the command), what the first rows show after it and after its undo.
 */
export const COMMANDS = [
  {
    name: 'sort A to Z',
    prepare: async (session) => {
      await pointer(session, ...(await gridPoint(session, ...cellCentre(1, 3))), 1);
      await session.click(await session.element('return document.querySelector(\'[data-tab-id="data"]\');'));
    },
    run: (session) => pressOn(session, 'return [...document.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") ?? b.textContent.trim()) === "Sort A to Z") ?? null;'),
    done: shows([[1, 0, '1000'], [1, 3, '0'], [1, 4, '$30.00 '], [1, 6, '0%'], [2, 0, '2000']]),
    undone: OPENED,
  },
  {
    name: 'filter to one value',
    prepare: async (session) => pointer(session, ...(await gridPoint(session, ...cellCentre(1, 2))), 1, 2),
    run: (session) => menuItem(session, 'filter-value'),
    // Row 1 is in the South, and the next South row is row 6: the rows between are hidden.
    done: shows([[1, 0, '1'], [2, 0, null], [6, 0, '6'], [6, 2, 'South']]),
    undone: OPENED,
  },
  {
    name: 'fill a series down the sheet',
    prepare: async (session) => {
      await pointer(session, ...(await gridPoint(session, ...cellCentre(1, 10))), 1);
      await session.keys(`1${KEY.Enter}2${KEY.Enter}`);
      await untilShown(session, 'the series start', shows([[1, 10, '1'], [2, 10, '2']]));
      // K2 again, pressed away from the first press: at the same point and soon after it, the
      // platform counts a double click, which opens K2's editor and takes the Shift+Down.
      const [x, y] = cellCentre(1, 10);
      await pointer(session, ...(await gridPoint(session, x - GRID.colPx / 4, y)), 1);
      await session.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: KEY.Shift }, { type: 'keyDown', value: KEY.ArrowDown }, { type: 'keyUp', value: KEY.ArrowDown }, { type: 'keyUp', value: KEY.Shift }] }]);
      // The fill handle sits at the selection's corner only once K2:K3 is selected with no editor open.
      await until('K2:K3 selected', () => selectionShown(session), ['K2:K3', false]);
    },
    // A double click on the fill handle at the selection's bottom right fills down beside the data.
    run: async (session) => pointer(session, ...(await gridPoint(session, GRID.rowHeader + 11 * GRID.colPx - 1, GRID.colHeader + 3 * GRID.rowPx - 1)), 2),
    done: shows([[3, 10, '3'], [4, 10, '4']]),
    undone: shows([[2, 10, '2'], [3, 10, null]]),
  },
  {
    name: 'delete a column',
    prepare: async (session) => pointer(session, ...(await gridPoint(session, GRID.rowHeader + GRID.colPx * 1.5, GRID.colHeader / 2)), 1, 2),
    run: (session) => menuItem(session, 'delete-cols'),
    done: shows([[0, 1, 'Region'], [1, 1, 'South']]),
    undone: shows([[0, 1, 'Name'], [0, 2, 'Region']]),
  },
  {
    name: 'paste 1,000 × 100',
    clipboard: Array.from({ length: 1000 }, (_, r) => Array.from({ length: 100 }, (_, c) => `p${r}_${c}`).join('\t')).join('\n'),
    prepare: async (session) => pointer(session, ...(await gridPoint(session, ...cellCentre(1, 11))), 1),
    run: (session) => session.keys('v', [KEY.Control]),
    done: shows([[1, 11, 'p0_0'], [2, 12, 'p1_1']]),
    undone: shows([[1, 11, null], [2, 12, null]]),
  },
  {
    // 200,000 lines of tab-separated typed data from another program: each cell read as typed,
    // the dates, amounts and percentages shown in the formats they are typed in.
    name: 'paste 200,000 × 5 from another program',
    clipboard: Array.from({ length: TYPED_ROWS }, (_, r) => typedRow(r).join('\t')).join('\n'),
    prepare: async (session) => pointer(session, ...(await gridPoint(session, ...cellCentre(1, 11))), 1),
    run: (session) => session.keys('v', [KEY.Control]),
    done: shows([[1, 11, '0'], [2, 11, '37'], [2, 12, '4/1/1999'], [1, 13, '$0.00 '], [2, 14, '1%'], [2, 15, 'Name7919']]),
    undone: shows([[1, 11, null], [2, 15, null]]),
  },
  {
    // The Note column ("note 1", "note 2", …) split at its spaces: the wizard reads only its first rows.
    name: 'Text to Columns',
    prepare: async (session) => {
      await pointer(session, ...(await gridPoint(session, GRID.rowHeader + GRID.colPx * 9.5, GRID.colHeader / 2)), 1);
      await session.click(await session.element('return document.querySelector(\'[data-tab-id="data"]\');'));
    },
    run: async (session) => {
      await session.click(await session.element('return [...document.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") ?? b.textContent.trim()) === "Text to Columns") ?? null;'));
      const button = (label) => `return [...document.querySelectorAll('[data-testid="text-wizard"] button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)} && !b.disabled) ?? null;`;
      await until('the wizard', () => session.script(`return !!(${button('Next >').slice(7, -1)});`), true, 120_000);
      await session.click(await session.element(button('Next >')));
      const space = 'return [...document.querySelectorAll(\'[data-testid="text-wizard"] label\')].find((l) => l.textContent.trim() === "Space")?.querySelector("input") ?? null;';
      await until('the delimiters', () => session.script(`return !!(${space.slice(7, -1)});`), true);
      if (!(await session.script(space.replace('?? null;', '?.checked ?? false;')))) await session.click(await session.element(space));
      await pressOn(session, button('Finish'));
    },
    done: shows([[1, 9, 'note'], [3, 9, 'note'], [3, 10, '3']]),
    undone: shows([[1, 9, 'note 1'], [3, 10, null]]),
  },
  {
    // Two names typed in lower case beside the data, then Ctrl+E on the row below: the pattern is
    // learnt around the row, and the core applies it down the million rows, reading them itself.
    name: 'flash fill (Ctrl+E)',
    prepare: async (session) => {
      await pointer(session, ...(await gridPoint(session, ...cellCentre(1, 10))), 1);
      await session.keys(`name7919${KEY.Enter}name15838${KEY.Enter}`);
      await untilShown(session, 'the examples', shows([[1, 10, 'name7919'], [2, 10, 'name15838']]));
      await pointer(session, ...(await gridPoint(session, ...cellCentre(3, 10))), 1);
    },
    run: (session) => session.keys('e', [KEY.Control]),
    done: shows([[3, 10, 'name23757'], [4, 10, 'name31676']]),
    undone: shows([[2, 10, 'name15838'], [3, 10, null]]),
  },
  {
    // The copy asks the core for the column's text and the paste has the core read the cells at
    // their place: neither brings the column into the page.
    name: 'copy a column, paste it',
    // The column is chosen by a click on its header (the window's key input types neither capitals
    // nor a colon into the name box).
    prepare: async (session) => pointer(session, ...(await gridPoint(session, GRID.rowHeader + GRID.colPx * 3.5, GRID.colHeader / 2)), 1),
    run: async (session, rows = BIG_ROWS) => {
      const length = qtyColumnText(rows).length;
      const pressed = Date.now();
      await session.keys('c', [KEY.Control]);
      await until('the copied column on the clipboard', () => clipboardStart(xClipboard.read() ?? ''), ['Qty\n37\n74\n', length], 120_000);
      console.log(`  the copied column's ${length} characters were on the system clipboard ${Date.now() - pressed} ms after Ctrl+C (target ≤ ${COPY_TARGET_MS} ms)`);
      await pointer(session, ...(await gridPoint(session, ...cellCentre(0, 11))), 1);
      await session.keys('v', [KEY.Control]);
    },
    done: shows([[0, 11, 'Qty'], [1, 11, '37'], [3, 11, '111']]),
    undone: shows([[0, 11, null], [1, 11, null]]),
  },
];

/** The undo of the last command: a click gives the grid the keyboard (a ribbon button may hold it), then the key. */
export async function undo(session) {
  await pointer(session, ...(await gridPoint(session, ...cellCentre(0, 5))), 1);
  await session.keys('z', [KEY.Control]);
}
