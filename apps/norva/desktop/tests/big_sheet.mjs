// The big sheet of the window flow and the window benchmark: a CSV file of 1,000,000 rows by 10
// columns, opened in the window as a user opens it, and the user's commands on it, each given by
// real pointer and key input and each with what its first rows show once it is painted.
import { closeSync, openSync, writeSync } from 'node:fs';
import { GRID, KEY, paintedAt, until } from './window_driver.mjs';

export const BIG_ROWS = 1_000_000;
export const COLUMNS = ['ID', 'Name', 'Region', 'Qty', 'Price', 'Cost', 'Score', 'Code', 'Flag', 'Note'];
const REGIONS = ['North', 'South', 'East', 'West', 'Central'];

/** Data row `i` (1-based); the Qty column is smallest (0) first at row 1000. */
export function bigRow(i) {
  const price = ((i * 13) % 10000) / 100;
  return [i, `Name${(i * 7919) % 1000003}`, REGIONS[i % 5], (i * 37) % 1000, price, Math.round(price * 60) / 100, (i * 101) % 100, `C${(i * 31) % 100000}`, i % 2 === 0 ? 'TRUE' : 'FALSE', `note ${i % 997}`];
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

/** What the first rows show: [row, col] → text (null for an empty cell). */
const shows = (cells) => ({ cells, check: (session) => Promise.all(cells.map(([row, col]) => paintedAt(session, row, col))), expected: cells.map(([, , text]) => text) });

/** Waits until the grid paints the cells as given. */
export const untilShown = (session, what, view, timeout) => until(what, () => view.check(session), view.expected, timeout);

async function gridPoint(session, x, y) {
  const [left, top] = await session.gridOrigin();
  return [left + x, top + y];
}

const cellCentre = (row, col) => [GRID.rowHeader + col * GRID.colPx + GRID.colPx / 2, GRID.colHeader + row * GRID.rowPx + GRID.rowPx / 2];

async function pointer(session, x, y, clicks, button = 0) {
  const actions = [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 }];
  for (let k = 0; k < clicks; k++) actions.push({ type: 'pointerDown', button }, { type: 'pointerUp', button });
  await session.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
}

async function menuItem(session, id) {
  await until(`the menu item ${id}`, () => session.script('return !!document.querySelector(`[role="menu"] [data-menu-id="${arguments[0]}"]`);', id), true);
  await session.click(await session.element('return document.querySelector(`[role="menu"] [data-menu-id="${arguments[0]}"]`);', id));
}

/** The import wizard of the launched CSV file finished with its defaults; the first rows painted. */
export async function finishImport(session, timeout) {
  await until('the import wizard', () => session.script('return !!document.querySelector(\'[data-testid="text-wizard"]\') && [...document.querySelectorAll(\'[data-testid="text-wizard"] button\')].some((b) => b.textContent.trim() === "Finish" && !b.disabled);'), true, timeout);
  await session.click(await session.element('return [...document.querySelectorAll(\'[data-testid="text-wizard"] button\')].find((b) => b.textContent.trim() === "Finish");'));
  await untilShown(session, 'the imported rows', OPENED, timeout);
}

export const OPENED = shows([[0, 0, 'ID'], [1, 0, '1'], [2, 0, '2'], [1, 3, '37']]);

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
    run: async (session) => session.click(await session.element('return [...document.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") ?? b.textContent.trim()) === "Sort A to Z") ?? null;')),
    done: shows([[1, 0, '1000'], [1, 3, '0'], [2, 0, '2000']]),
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
      await pointer(session, ...(await gridPoint(session, ...cellCentre(1, 10))), 1);
      await session.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: KEY.Shift }, { type: 'keyDown', value: KEY.ArrowDown }, { type: 'keyUp', value: KEY.ArrowDown }, { type: 'keyUp', value: KEY.Shift }] }]);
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
];

/** The undo of the last command: a click gives the grid the keyboard (a ribbon button may hold it), then the key. */
export async function undo(session) {
  await pointer(session, ...(await gridPoint(session, ...cellCentre(0, 5))), 1);
  await session.keys('z', [KEY.Control]);
}
