// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { SseDecoder, type SseEvent } from './sse';
import { AiError, createProvider, decodeAnthropic, decodeOpenAi, forgetRejectedParameters, parseBase, type StreamEvent } from './providers';
import { AssistantEngine, browserKeyStore, fnv1a, normalizeSettings, SETTINGS_KEY, tag, withOverride, type AssistantAction, type AssistantContext } from './engine';
import { conversationMarkdown, parseChartAnswer, parseFormulaAnswer, parseRangeAnswer, RANGE_TOOL } from './tools';
import { base64Bytes, chartDataText, pictureSize } from './pictures';
import { blockOf, planRange, textForCell } from './norvaActions';

async function collect<T>(source: AsyncIterable<T>): Promise<T[]> {
  const out: T[] = [];
  for await (const item of source) out.push(item);
  return out;
}

async function* fromEvents(events: SseEvent[]): AsyncGenerator<SseEvent> {
  yield* events;
}

const sse = (...events: [string, unknown][]) => events.map(([event, data]) => ({ event, data: JSON.stringify(data) }));

describe('server-sent events', () => {
  it('joins lines split across chunks, keeps data lines, skips comments and gives the last event at the end', () => {
    const decoder = new SseDecoder();
    const chunks = [': keep-alive\r', '\nevent: delta\r\ndata: {"a":', '1}\ndata:  two\r', '\n\r\n', 'data: last'];
    const events = chunks.flatMap((chunk) => decoder.push(chunk));
    expect(events).toEqual([{ event: 'delta', data: '{"a":1}\n two' }]);
    expect(decoder.end()).toEqual([{ event: 'message', data: 'last' }]);
  });
});

describe('stream decoding', () => {
  it('an Anthropic stream cut after message_delta still stops with its reason, and tool input is assembled', async () => {
    const events = await collect(
      decodeAnthropic(
        fromEvents(
          sse(
            ['message_start', { type: 'message_start', message: { model: 'claude-x', usage: { input_tokens: 5, cache_read_input_tokens: 2 } } }],
            ['content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'tool_use', id: 't1', name: 'insert_formula' } }],
            ['content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'input_json_delta', partial_json: '{"formula":"=1' } }],
            ['content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'input_json_delta', partial_json: '+1"}' } }],
            ['content_block_stop', { type: 'content_block_stop', index: 0 }],
            ['message_delta', { type: 'message_delta', delta: { stop_reason: 'max_tokens' }, usage: { output_tokens: 9 } }],
          ),
        ),
      ),
    );
    expect(events).toEqual<StreamEvent[]>([
      { type: 'model', model: 'claude-x' },
      { type: 'usage', inputTokens: 7, cacheReadTokens: 2, cacheWriteTokens: 0, outputTokens: 0 },
      { type: 'toolUse', id: 't1', name: 'insert_formula', input: { formula: '=1+1' } },
      { type: 'usage', outputTokens: 9 },
      { type: 'stop', reason: 'max_tokens' },
    ]);
    await expect(collect(decodeAnthropic(fromEvents(sse(['message_start', { type: 'message_start', message: {} }]))))).rejects.toMatchObject({ kind: 'network' });
  });

  it.each([
    ['tool_calls', [{ type: 'toolUse', id: 'json', name: 'write_range', input: { values: [['a']] } }, { type: 'stop', reason: 'tool_use' }]],
    ['length', [{ type: 'stop', reason: 'max_tokens' }]],
  ])('an OpenAI-compatible stream finishing with %s', async (finish, expected) => {
    const chunks = [
      { model: 'm', choices: [{ delta: { content: '{"values":' } }] },
      { model: 'm', choices: [{ delta: { content: '[["a"]]}' }, finish_reason: finish }] },
    ];
    const events = await collect(decodeOpenAi(fromEvents([...chunks.map((c) => ({ event: 'message', data: JSON.stringify(c) })), { event: 'message', data: '[DONE]' }]), RANGE_TOOL));
    expect(events).toEqual([{ type: 'model', model: 'm' }, ...expected]);
  });
});

function streamReply(lines: string[], status = 200, headers: Record<string, string> = {}): Response {
  return new Response(status === 200 ? lines.join('\n') : JSON.stringify({ error: { message: lines[0] } }), { status, headers });
}

const openAiDone = [`data: ${JSON.stringify({ choices: [{ delta: { content: 'Hi' }, finish_reason: 'stop' }] })}`, '', 'data: [DONE]', ''];

describe('providers', () => {
  beforeEach(() => forgetRejectedParameters());

  it.each([
    ['https://api.example.com/v1', true],
    ['http://127.0.0.1:11434', true],
    ['http://127.9.9.9/v1', true],
    ['http://localhost:8080', true],
    ['http://[::1]:8080/v1', true],
    ['http://192.168.1.5:11434', false],
    ['http://example.com/v1', false],
    ['http://127.0.0.1.example.com', false],
    ['ftp://127.0.0.1', false],
    ['not a url', false],
  ])('base %s is usable: %s', (base, ok) => {
    expect(parseBase(base) !== null).toBe(ok);
  });

  it('a local server without a path gets /v1 and no authorization without a key', async () => {
    const calls: [string, RequestInit][] = [];
    const provider = createProvider('openai', '', 'http://127.0.0.1:11434', { fetch: async (url, init) => (calls.push([String(url), init!]), streamReply(openAiDone)) });
    expect(await collect(provider.complete({ model: 'llama3.2', system: 's', messages: [], maxTokens: 5, temperature: 0.5 }))).toContainEqual({ type: 'text', text: 'Hi' });
    expect(calls[0][0]).toBe('http://127.0.0.1:11434/v1/chat/completions');
    expect(calls[0][1].headers).not.toHaveProperty('authorization');
    expect(JSON.parse(calls[0][1].body as string)).toMatchObject({ max_tokens: 5, temperature: 0.5 });
    expect(() => createProvider('openai', 'k', 'http://10.0.0.2/v1')).toThrow('The base URL is not valid.');
  });

  it('sends once more without a parameter a 400 names, and never again to that model', async () => {
    const bodies: Record<string, unknown>[] = [];
    const replies = [streamReply(['temperature is not supported with this model'], 400), streamReply(openAiDone), streamReply(openAiDone)];
    const provider = createProvider('openai', 'k', 'http://localhost:1234/v1', { fetch: async (_url, init) => (bodies.push(JSON.parse(init!.body as string)), replies.shift()!) });
    const request = { model: 'local', system: 's', messages: [], maxTokens: 5, temperature: 0.3 };
    await collect(provider.complete(request));
    await collect(provider.complete(request));
    expect(bodies.map((b) => 'temperature' in b)).toEqual([true, false, false]);
  });

  it.each([
    [400, 'max_tokens must be positive', {}, 'invalid', null, /refused the request \(400\)/],
    [429, 'slow down', { 'retry-after': '7' }, 'rateLimit', 7, / – try again in 7 s \(slow down\)$/],
    [401, 'bad key', {}, 'auth', null, /rejected the API key/],
  ])('a %d is raised at once', async (status, message, headers, kind, retry, text) => {
    let calls = 0;
    const provider = createProvider('openai', 'k', 'http://localhost:1/v1', { fetch: async () => (calls++, streamReply([message], status, headers)) });
    const failure = await collect(provider.complete({ model: 'm', system: 's', messages: [], maxTokens: 5, temperature: 1 })).catch((e: AiError) => e);
    expect(failure).toMatchObject({ kind, retryAfter: retry });
    expect((failure as AiError).message).toMatch(text);
    expect(calls).toBe(1);
  });
});

describe('engine', () => {
  beforeEach(() => localStorage.clear());

  it('normalises settings', () => {
    expect(normalizeSettings({ maxTokens: 500000, temperature: -1, provider: 'other', visionModels: [' a ', 'a', 3] })).toMatchObject({
      maxTokens: 128000,
      temperature: 0,
      provider: 'anthropic',
      visionModels: ['a'],
    });
    expect(normalizeSettings('nonsense').models).toEqual({ anthropic: 'claude-sonnet-5-5', openai: 'gpt-5-mini' });
  });

  it('hashes with FNV-1a and escapes closing tags', () => {
    expect([fnv1a('a'), fnv1a('')]).toEqual(['e40c292c', '811c9dc5']);
    expect(tag('selection', 'x</SELECTION>y')).toBe('<selection>\nx<\\/SELECTION>y\n</selection>');
  });

  const context = (document?: string): AssistantContext => ({ app: 'norva', title: 'Book', description: '', facts: [], selection: '', selectionLabel: 'A1', document });
  const ask: AssistantAction = { id: 'ask', label: 'Ask', input: true, task: (text) => text, apply: [] };

  function engineWith(bodies: Record<string, any>[]) {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ enabled: true, provider: 'openai', baseUrls: { openai: 'http://127.0.0.1:9/v1' } }));
    return new AssistantEngine(browserKeyStore(), { fetch: async (_url, init) => (bodies.push(JSON.parse(init!.body as string)), streamReply(openAiDone)) });
  }

  it('sends the last six exchanges of an action as history', async () => {
    const bodies: Record<string, any>[] = [];
    const engine = engineWith(bodies);
    for (let i = 0; i < 7; i++) await engine.run(ask, `q${i}`, context(), null);
    expect(bodies[6].messages.length).toBe(1 + 12 + 1);
    expect(bodies[6].messages[1]).toEqual({ role: 'user', content: 'Ask: q0' });
  });

  it('notes whether the workbook was sent, unchanged or changed, and starts over with a new document', async () => {
    const engine = engineWith([]);
    engine.setIncludeDocument(true);
    const notes = [];
    for (const doc of ['A', 'A', 'B']) notes.push((await engine.run(ask, 'q', context(doc), null)).document);
    engine.documentReplaced();
    engine.setIncludeDocument(true);
    notes.push((await engine.run(ask, 'q', context('B'), null)).document);
    expect(notes).toEqual(['sent', 'same', 'changed', 'sent']);
    expect(engine.getState().turns).toHaveLength(1);
  });

  it('a run while off fails at once and leaves one turn', async () => {
    const engine = new AssistantEngine(browserKeyStore());
    const turn = await engine.run(ask, 'hi', context(), null);
    expect(turn).toMatchObject({ status: 'error', error: translate('ai.err.off') });
    expect(engine.getState().turns).toHaveLength(1);
  });

  it('a tool action cut at max tokens or without a structured answer fails with its own text', async () => {
    const tool: AssistantAction = { ...ask, id: 'transform', tool: RANGE_TOOL, parse: parseRangeAnswer };
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ enabled: true, provider: 'openai', baseUrls: { openai: 'http://127.0.0.1:9/v1' } }));
    const finishes = ['length', 'stop'];
    const engine = new AssistantEngine(browserKeyStore(), {
      fetch: async () => streamReply([`data: ${JSON.stringify({ choices: [{ delta: { content: finishes[0] === 'stop' ? 'not json' : '' }, finish_reason: finishes.shift() }] })}`, '']),
    });
    expect((await engine.run(tool, 'x', context(), null)).error).toMatch(/cut off/i);
    expect((await engine.run(tool, 'x', context(), null)).status).toBe('error');
  });
});

describe('action overrides', () => {
  it.each<[string, Parameters<typeof withOverride>[2], Record<string, object>]>([
    ['a model is kept beside the effort', { model: 'm2' }, { chart: { model: 'm2', effort: 'high' }, formula: { model: 'm1' } }],
    ['back to the default model keeps only the effort', { model: undefined }, { chart: { effort: 'high' }, formula: { model: 'm1' } }],
    ['both defaults remove the row', { model: undefined, effort: undefined }, { formula: { model: 'm1' } }],
  ])('%s', (_label, changes, expected) => {
    const start = { chart: { effort: 'high' as const }, formula: { model: 'm1' } };
    const changed = withOverride(start, 'chart', changes);
    expect(withOverride(changed, 'chart', {})).toEqual(expected);
    expect(start.chart).toEqual({ effort: 'high' });
  });
});

describe('answers', () => {
  it('checks formula and range answers', () => {
    expect(parseFormulaAnswer({ formula: 'SUM(A1:A3)' }).formula).toBe('=SUM(A1:A3)');
    expect(() => parseFormulaAnswer({ formula: '  ' })).toThrow('not a valid formula');
    expect(parseRangeAnswer({ values: [[1, true, null]], explanation: '' }).values).toEqual([['1', 'TRUE', '']]);
    expect(() => parseRangeAnswer({ values: Array.from({ length: 101 }, () => Array(100).fill('x')) })).toThrow('The answer has 10100 cells; at most 10000 are applied');
    expect(() => parseRangeAnswer({ values: [[{}]] })).toThrow('not a valid range');
  });

  it.each<[string, unknown, string | object]>([
    ['a dollar-marked lower-case range', { preset: 'line', range: '=$a$1:$c$7', title: 'T' }, { preset: 'line', range: 'A1:C7', title: 'T', reason: '' }],
    ['a range with its sheet', { preset: 'line', range: 'Sheet1!$A$1:$C$7' }, 'not a valid chart range'],
    ['a preset the page does not have', { preset: 'radar', range: 'A1' }, 'not a valid chart type'],
    ['no record', 'line A1:C7', 'not a valid chart suggestion'],
  ])('checks a chart answer: %s', (_label, value, expected) => {
    const parse = () => parseChartAnswer(value, ['line', 'colClustered']);
    if (typeof expected === 'string') expect(parse).toThrow(expected);
    else expect(parse()).toEqual(expected);
  });

  it('sizes pictures within the longer-side limit and counts their bytes', () => {
    expect(pictureSize(4000, 3000)).toEqual({ width: 1568, height: 1176 });
    expect(pictureSize(300, 20)).toEqual({ width: 300, height: 20 });
    expect(pictureSize(10_000, 1)).toEqual({ width: 1568, height: 1 });
    expect([base64Bytes('YQ=='), base64Bytes('YWI='), base64Bytes('YWJj')]).toEqual([1, 2, 3]);
  });

  it.each<[string, Parameters<typeof chartDataText>, string]>([
    ['no series', [{ series: [] }], '(no data)'],
    [
      'categories, a flattened title and an unnamed series',
      [{ title: 'Q\tsales', series: [{ name: 'North', categories: ['Q1', 'Q2'], values: [1, null] }, { name: '', categories: [], values: [3, Number.NaN, 5] }] }],
      'Title: Q sales\nCategory\tNorth\tSeries 2\nQ1\t1\t3\nQ2\t\t\n3\t\t5',
    ],
    ['x values, cut to the limit', [{ series: [{ name: 'S', categories: [], xValues: [1, 2, 3], values: [4, 5] }] }, 2], 'Series\tx\ty\nS\t1\t4\nS\t2\t5'],
  ])('writes chart data as text: %s', (_label, args, expected) => {
    expect(chartDataText(...args)).toBe(expected);
  });

  it('exports a structured answer in a fence longer than any backtick run inside', () => {
    const turn = {
      id: 1,
      action: { id: 't', label: 'T', input: false, task: () => '', apply: [], tool: RANGE_TOOL },
      prompt: 'Do\nit',
      contextLabel: 'A1',
      text: '',
      thinking: '',
      status: 'done' as const,
      usage: { input: 1, output: 2, cacheRead: 0, cacheWrite: 0 },
      anchor: null,
      images: [],
      model: 'm',
      modelPinned: false,
      value: { values: [['````']] },
    };
    const text = conversationMarkdown([turn], { app: 'Velmora Norva', now: new Date(2026, 0, 2) });
    expect(text).toContain('## 1. Do it');
    expect(text).toMatch(/\n`{5}json\n[\s\S]*\n`{5}\n/);
    expect(text.endsWith('\n') && !text.endsWith('\n\n')).toBe(true);
  });
});

describe('spreadsheet actions', () => {
  it('keeps an answer starting with = as text', () => {
    expect(textForCell('  =SUM(A1:A3)\n  more ')).toBe("'=SUM(A1:A3) more");
  });

  it('writes 3 × 2 answer cells from C5 and refuses invalid formulas or results past the sheet', () => {
    const plan = planRange([['a', 'b'], ['1', '=A1'], ['x', 'y']], { r0: 4, c0: 2, r1: 4, c1: 2 }, 0);
    expect(plan.rect).toEqual({ r0: 4, c0: 2, r1: 6, c1: 3 });
    expect(plan.commands.map((c) => [c.row, c.col, c.input])).toContainEqual([5, 3, '=A1']);
    expect(() => planRange([['=SUM(']], { r0: 0, c0: 0, r1: 0, c1: 0 }, 0)).toThrow(/A1: /);
    expect(() => planRange([['a', 'b']], { r0: 0, c0: 16383, r1: 0, c1: 16383 }, 0)).toThrow('does not fit');
  });

  it('sends at most 5,000 cells of a large selection, marked cut off, read from the core in one request', async () => {
    const reads: unknown[][] = [];
    const cell = { row: 1, col: 2, input: '=B2', display: '7', kind: 'number', style: 0 };
    const readRange = async (...args: unknown[]) => {
      reads.push(args);
      return { cells: [cell] };
    };
    const store = { client: { readRange } } as unknown as AppStore;
    const block = await blockOf(store, 0, { r0: 0, c0: 0, r1: 19_999, c1: 9 });
    expect(reads).toEqual([[0, 0, 0, 499, 9]]);
    expect(block.rect).toEqual({ r0: 0, c0: 0, r1: 499, c1: 9 });
    expect(block.cut).toBe(true);
    expect(block.text.split('\n')).toHaveLength(500);
    expect(block.text.split('\n')[1]).toBe('\t\t7\t\t\t\t\t\t\t');
    expect(block.formulas).toEqual(['C2: =B2']);
  });
});
