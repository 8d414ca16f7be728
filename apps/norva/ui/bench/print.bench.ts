// @vitest-environment jsdom
// Printing and the assistant, at the sizes users meet: the printed table and pages of a
// 100,000-cell sheet, the pagination of a million rows from their records, the context of a
// 5,000-cell question, decoding a streamed answer and exporting a long conversation.
import { bench, describe } from 'vitest';
import { emptySheetCache } from '../src/store/blockCache';
import type { AppStore } from '../src/store/appStore';
import { cachedPrintSource } from '../dev/fakePrintSource';
import { cellTable } from '../src/print/cellTable';
import { buildDocument, collectParts } from '../src/print/layout';
import { DEFAULT_PRINT_SETTINGS, paginate, printableArea } from '../src/print/pagination';
import { SseDecoder } from '../src/assistant/sse';
import { conversationMarkdown } from '../src/assistant/tools';
import { blockOf } from '../src/assistant/norvaActions';
import type { AssistantTurn } from '../src/assistant/engine';

function sheet(rows: number, cols: number) {
  const cache = emptySheetCache();
  for (let row = 0; row < rows; row++) {
    const line = new Map();
    for (let col = 0; col < cols; col++) {
      const text = col % 2 ? `item ${row}` : String(row * cols + col);
      line.set(col, { row, col, input: text, display: text, kind: col % 2 ? 'text' : 'number', style: 0 });
    }
    cache.cells.set(row, line);
  }
  return cache;
}

const PRINTED = sheet(10_000, 10);
const SHOWN_ROWS = Array.from({ length: 10_000 }, (_, row) => ({ row, height: 20 }));
const SHOWN_COLS = Array.from({ length: 10 }, (_, col) => ({ col, width: 64 }));
const sourceOf = (cache: ReturnType<typeof sheet>) =>
  cachedPrintSource([{ info: { id: 0, name: 'Sheet1' }, cache }], { styles: () => [{}], activeSheet: () => 0, selection: () => ({ r0: 0, c0: 0, r1: 0, c1: 0 }), annotations: async () => ({}) });
const PARTS = await collectParts(sourceOf(PRINTED), DEFAULT_PRINT_SETTINGS);
// A million rows of ten columns whose only cell is the last: what the preview asks before page 1.
const TALL = emptySheetCache();
TALL.cells.set(999_999, new Map([[9, { row: 999_999, col: 9, input: 'x', display: 'x', kind: 'text', style: 0 }]]));
const ROWS = new Array(1_000_000).fill(20);
const COLS = new Array(20).fill(64);
const AREA = printableArea(DEFAULT_PRINT_SETTINGS);

describe('print: 100,000 cells (10,000 rows × 10 columns)', () => {
  bench('cell table', () => {
    cellTable(PRINTED, [{}], SHOWN_ROWS, SHOWN_COLS);
  }, { iterations: 5, time: 0 });
  bench('pages as elements, each read once (jsdom)', async () => {
    const built = buildDocument(PARTS, DEFAULT_PRINT_SETTINGS, { fileName: 'Book', now: new Date() });
    for (const page of built.document.pages) await page(document, true);
  }, { iterations: 2, time: 0 });
});

describe('print preview: 1,000,000 rows × 10 columns', () => {
  bench('parts and pages from the line records (no cell read)', async () => {
    buildDocument(await collectParts(sourceOf(TALL), DEFAULT_PRINT_SETTINGS), DEFAULT_PRINT_SETTINGS, { fileName: 'Book', now: new Date() });
  }, { iterations: 5, time: 0 });
});

describe('pagination: 1,000,000 rows × 20 columns', () => {
  bench('paginate', () => {
    paginate(COLS, ROWS, DEFAULT_PRINT_SETTINGS, AREA);
  });
});

const QUESTION = sheet(500, 10);
const store = { loadRegion: async () => true, cache: () => QUESTION } as unknown as AppStore;

// About 8 MB of answer events, cut into 16 KiB chunks as a network would deliver them.
const EVENT = `data: ${JSON.stringify({ choices: [{ delta: { content: 'The total of column B is 1,234.5 and the average is 12.3. ' } }] })}\n\n`;
const STREAM = EVENT.repeat(Math.ceil(8_000_000 / EVENT.length));
const CHUNKS = Array.from({ length: Math.ceil(STREAM.length / 16_384) }, (_, k) => STREAM.slice(k * 16_384, (k + 1) * 16_384));

const TURN = {
  id: 1,
  action: { id: 'ask', label: 'Ask', input: true, task: () => '', apply: [] },
  prompt: 'What does the formula in B10 do?',
  contextLabel: 'Sheet1!B10',
  text: 'It adds the values of B2 to B9.\n\nThe range grows when rows are inserted inside it.',
  thinking: '',
  status: 'done',
  usage: { input: 1200, output: 80, cacheRead: 1000, cacheWrite: 0 },
  anchor: null,
  images: [],
  model: 'claude-sonnet-5-5',
  modelPinned: false,
} as AssistantTurn;
const TURNS = Array.from({ length: 200 }, (_, id) => ({ ...TURN, id }));

describe('assistant', () => {
  bench('context of a 5,000-cell selection', async () => {
    await blockOf(store, 0, { r0: 0, c0: 0, r1: 499, c1: 9 });
  });
  bench(`decode ${(STREAM.length / 1e6).toFixed(1)} MB of server-sent events`, () => {
    const decoder = new SseDecoder();
    for (const chunk of CHUNKS) decoder.push(chunk);
    decoder.end();
  });
  bench('Markdown export of 200 turns', () => {
    conversationMarkdown(TURNS, { app: 'Velmora Norva', provider: 'Anthropic', now: new Date() });
  });
});
