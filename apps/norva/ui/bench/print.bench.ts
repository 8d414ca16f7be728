// @vitest-environment jsdom
// Printing and the assistant, at the sizes users meet: the printed table and pages of a
// 100,000-cell sheet, the pagination of a million rows, the context of a 5,000-cell question,
// decoding a streamed answer and exporting a long conversation.
import { bench, describe } from 'vitest';
import { emptySheetCache } from '../src/store/blockCache';
import type { AppStore } from '../src/store/appStore';
import { cellTable } from '../src/print/cellTable';
import { buildDocument } from '../src/print/layout';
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
const TABLE = cellTable(PRINTED, [{}], 9_999, 9);
const ROWS = new Array(1_000_000).fill(20);
const COLS = new Array(20).fill(64);
const AREA = printableArea(DEFAULT_PRINT_SETTINGS);

describe('print: 100,000 cells (10,000 rows × 10 columns)', () => {
  bench('cell table', () => {
    cellTable(PRINTED, [{}], 9_999, 9);
  }, { iterations: 5, time: 0 });
  bench('pages as elements (jsdom)', () => {
    const built = buildDocument([{ sheetName: 'Sheet1', table: TABLE, breaks: { rows: [], cols: [] }, annotations: [], objects: [], titles: {} }], DEFAULT_PRINT_SETTINGS, { fileName: 'Book', now: new Date() });
    for (const page of built.document.pages) page(document);
  }, { iterations: 2, time: 0 });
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
