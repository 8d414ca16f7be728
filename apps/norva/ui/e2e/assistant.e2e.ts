import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';

const pages = usePageServer();

type Reply = { status: number; headers?: Record<string, string>; body?: unknown; events?: unknown[]; named?: boolean };

/**
 * A loopback language-model server of either kind: answers the queued replies in turn, as server-sent
 * events or JSON, and keeps each request's headers and body.
 */
async function mockModel(replies: Reply[]) {
  const received: { path: string; headers: IncomingMessage['headers']; body: Record<string, any> }[] = [];
  const cors = {
    'access-control-allow-origin': '*',
    'access-control-allow-headers': 'content-type, authorization, x-api-key, anthropic-version, anthropic-dangerous-direct-browser-access, anthropic-beta, accept',
    'access-control-allow-methods': 'GET, POST, OPTIONS',
    'access-control-expose-headers': 'retry-after',
  };
  const server = createServer((request, response: ServerResponse) => {
    if (request.method === 'OPTIONS') {
      response.writeHead(204, cors);
      response.end();
      return;
    }
    let text = '';
    request.on('data', (chunk: Buffer) => (text += chunk.toString()));
    request.on('end', () => {
      received.push({ path: request.url ?? '', headers: request.headers, body: text ? JSON.parse(text) : {} });
      const next = replies.shift() ?? { status: 500, body: { error: 'no reply queued' } };
      if (!next.events) {
        response.writeHead(next.status, { ...cors, 'content-type': 'application/json', ...next.headers });
        response.end(JSON.stringify(next.body ?? {}));
        return;
      }
      response.writeHead(200, { ...cors, 'content-type': 'text/event-stream' });
      // One event per write, with a comment between, as a real stream arrives.
      for (const event of next.events) {
        const data = JSON.stringify(event);
        const name = next.named ? `event: ${(event as { type: string }).type}\n` : '';
        response.write(`: tick\n${name}data: ${data}\n\n`);
      }
      if (!next.named) response.write('data: [DONE]\n\n');
      response.end();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return { base, received, close: () => new Promise((resolve) => server.close(resolve)) };
}

const chunk = (content: string, finish: string | null = null) => ({ model: 'local', choices: [{ delta: { content }, finish_reason: finish }] });

async function openAiSettings(page: Page) {
  await page.getByRole('button', { name: 'File', exact: true }).click();
  await page.getByTestId('file-view').locator('[data-file-command="options"]').click();
  const form = page.getByTestId('ai-settings');
  await expect.poll(() => form.isVisible()).toBe(true);
  return form;
}

/** Saves the settings form, then opens the pane by its chord with A1 active. */
async function saveAndOpenPane(page: Page) {
  await page.getByTestId('ai-settings').getByRole('button', { name: 'Save' }).click();
  await expect.poll(() => page.getByTestId('options-dialog').count()).toBe(0);
  await page.getByRole('grid', { name: 'Cells' }).click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Control+Shift+A');
  const pane = page.getByTestId('ai-pane');
  await expect.poll(() => pane.isVisible()).toBe(true);
  return pane;
}

async function cell(host: PageHost, row: number, col: number): Promise<string | undefined> {
  const reply = (await host.dispatch({ type: 'snapshot', sheet: 0, r0: row, c0: col, r1: row, c1: col })) as { ok: { snapshot: { cells: { input: string }[] } } };
  return reply.ok.snapshot.cells[0]?.input;
}

describe('assistant', () => {
  it('answers from a local OpenAI-compatible server, retries without a refused parameter and writes a transformed range in one step', async () => {
    const model = await mockModel([
      { status: 400, body: { error: { message: "Unsupported parameter: 'temperature' is not supported with this model." } } },
      { status: 200, events: [chunk('The total '), chunk('is 6.', 'stop'), { choices: [], usage: { prompt_tokens: 40, completion_tokens: 5 } }] },
      { status: 200, events: [chunk('{"values":[["2"],["4"],'), chunk('["=A1*3"]],"explanation":"Doubled."}', 'stop')] },
    ]);
    try {
      await pages.run(async ({ page, host }) => {
        await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
        const seed = [1, 2, 3].map((n, row) => ({ type: 'setInput', sheet: 0, row, col: 0, input: String(n) }));
        expect(await page.evaluate((commands) => window.__norvaApply!({ type: 'compound', commands } as never), seed)).toBe(true);

        const form = await openAiSettings(page);
        await form.getByLabel('Enable the AI assistant').check();
        expect(await form.getByLabel('Provider').locator('option').allTextContents()).toEqual(['Anthropic (Claude)', 'OpenAI-compatible (OpenAI, Ollama, LM Studio, vLLM)']);
        await form.getByLabel('Provider').selectOption('openai');
        const replyIn = form.getByRole('combobox', { name: /^Reply in/ });
        expect((await replyIn.locator('option').allTextContents()).slice(0, 2)).toEqual(['Interface language (English)', 'Language of the document']);
        for (const label of ['This model accepts pictures (vision)', 'Max tokens', 'Include the whole document by default']) expect(await form.getByLabel(label, { exact: true }).count()).toBe(1);
        expect(await form.locator('label[title="Used only where the model accepts it."]').count()).toBe(1);
        // Flagging the model for reasoning_effort enables the Reasoning choice; unflagging disables it again.
        const reasoning = form.getByTestId('ai-reasoning');
        expect(await reasoning.isDisabled()).toBe(true);
        await form.getByLabel('This model accepts reasoning_effort').check();
        expect(await reasoning.isDisabled()).toBe(false);
        await form.getByLabel('This model accepts reasoning_effort').uncheck();
        expect(await reasoning.isDisabled()).toBe(true);
        // A plain-http address to another machine is refused; this machine's is taken.
        await form.getByTestId('ai-base-url').fill('http://192.168.7.7:11434/v1');
        await expect.poll(() => form.getByTestId('ai-contacts').textContent()).toBe('The base URL is not valid.');
        expect(await form.getByRole('button', { name: 'Save' }).isDisabled()).toBe(true);
        await form.getByTestId('ai-base-url').fill(`${model.base}/v1`);
        await expect
          .poll(() => form.getByTestId('ai-contacts').textContent())
          .toBe(`This app will contact ${new URL(model.base).origin} directly when you use an AI action or press Test.`);
        await form.getByTestId('ai-model').selectOption({ label: 'Other…' });
        await form.getByLabel('Model id').fill('local');
        const pane = await saveAndOpenPane(page);
        await pane.getByTestId('ai-prompt').fill('What is the total of column A?');
        await page.keyboard.press('Enter');
        const turn = pane.getByTestId('ai-turn').last();
        await expect.poll(() => turn.getAttribute('data-status')).toBe('done');
        expect(await turn.getByTestId('ai-answer').textContent()).toBe('The total is 6.');
        expect(model.received.map((r) => 'temperature' in r.body)).toEqual([true, false]);
        expect(model.received[1].path).toBe('/v1/chat/completions');
        expect(model.received[1].headers.authorization).toBeUndefined();
        expect(model.received[1].body.messages.at(-1).content).toContain('<selection>\n1\n</selection>');
        await expect.poll(() => page.getByTestId('ai-status').textContent()).toBe(`AI: ${model.base.replace('http://', '')}`);

        // Transform A1:A3: the structured answer is previewed, then written in one undoable step.
        await page.getByRole('grid', { name: 'Cells' }).click();
        await page.keyboard.press('Control+Home');
        await page.keyboard.press('Shift+ArrowDown');
        await page.keyboard.press('Shift+ArrowDown');
        await pane.getByRole('button', { name: 'Transform range' }).click();
        await pane.getByTestId('ai-prompt').fill('double each value');
        await page.keyboard.press('Enter');
        await expect.poll(() => pane.getByTestId('ai-turn').last().getAttribute('data-status')).toBe('done');
        expect(model.received[2].body.response_format.json_schema.name).toBe('write_range');
        await pane.getByTestId('ai-turn').last().getByRole('button', { name: 'Apply', exact: true }).click();
        await expect.poll(() => cell(host, 2, 0)).toBe('=A1*3');
        expect(await cell(host, 0, 0)).toBe('2');
        await page.evaluate(() => window.__norvaUndo!());
        await expect.poll(() => cell(host, 0, 0)).toBe('1');
        expect(await cell(host, 2, 0)).toBe('3');
      });
    } finally {
      await model.close();
    }
  });

  it('sends the Anthropic kind the saved key and inserts a structured formula answer; a rate limit shows its wait', async () => {
    const formula = [
      { type: 'message_start', message: { model: 'claude-sonnet-5-5', usage: { input_tokens: 12 } } },
      { type: 'content_block_start', index: 0, content_block: { type: 'tool_use', id: 'tu1', name: 'insert_formula' } },
      { type: 'content_block_delta', index: 0, delta: { type: 'input_json_delta', partial_json: '{"formula":"SUM(A1:A3)",' } },
      { type: 'content_block_delta', index: 0, delta: { type: 'input_json_delta', partial_json: '"explanation":"Adds the three values."}' } },
      { type: 'content_block_stop', index: 0 },
      { type: 'message_delta', delta: { stop_reason: 'tool_use' }, usage: { output_tokens: 20 } },
      { type: 'message_stop' },
    ];
    const model = await mockModel([
      { status: 429, headers: { 'retry-after': '7' }, body: { error: { message: 'slow down' } } },
      { status: 200, named: true, events: formula },
    ]);
    try {
      await pages.run(async ({ page, host }) => {
        await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
        const form = await openAiSettings(page);
        await form.getByLabel('Enable the AI assistant').check();
        await form.getByTestId('ai-base-url').fill(model.base);
        await form.getByLabel('API key').fill('sk-test-123');
        const pane = await saveAndOpenPane(page);
        await pane.getByRole('button', { name: 'Formula from description' }).click();
        await pane.getByTestId('ai-prompt').fill('the total of A1 to A3');
        await page.keyboard.press('Enter');
        await expect.poll(() => pane.getByTestId('ai-turn').last().getByRole('alert').textContent()).toContain('Try again in 7 s.');

        await pane.getByRole('button', { name: 'Formula from description' }).click();
        await pane.getByTestId('ai-prompt').fill('the total of A1 to A3');
        await page.keyboard.press('Enter');
        const turn = pane.getByTestId('ai-turn').last();
        await expect.poll(() => turn.getAttribute('data-status')).toBe('done');
        expect(await turn.getByTestId('ai-formula').textContent()).toBe('=SUM(A1:A3)');
        await turn.getByRole('button', { name: 'Insert formula' }).click();
        await expect.poll(() => cell(host, 0, 0)).toBe('=SUM(A1:A3)');

        // The key went through the shell's secret store, and only to the provider's address.
        expect(model.received.map((r) => r.headers['x-api-key'])).toEqual(['sk-test-123', 'sk-test-123']);
        expect(await host.invoke('connector_secret_get', { id: 'velmora-ai-anthropic' })).toBe('sk-test-123');
        expect(model.received[1].body.tools[0].name).toBe('insert_formula');
        expect(model.received[1].path).toBe('/v1/messages');

        // Back in the settings the saved key only shows as a placeholder; the OpenAI-compatible kind
        // has no saved key, may need none, and names example addresses under its base URL.
        const again = await openAiSettings(page);
        const keyField = again.getByLabel('API key');
        expect(await keyField.getAttribute('placeholder')).toBe('Saved on this device – type to replace');
        expect(await keyField.inputValue()).toBe('');
        await again.getByLabel('Provider').selectOption('openai');
        expect(await keyField.getAttribute('placeholder')).toBe('Optional for local servers');
        expect(await again.getByTestId('ai-base-url-note').textContent()).toBe(
          'For example https://api.openai.com/v1 for OpenAI, or http://localhost:11434/v1 for a local server such as Ollama. Local servers work in the desktop app.',
        );
        expect(await again.getByRole('button', { name: 'Forget key' }).isDisabled()).toBe(true);
        await again.getByLabel('Provider').selectOption('anthropic');
        expect(await again.getByTestId('ai-base-url-note').count()).toBe(0);
        await again.getByRole('button', { name: 'Forget key' }).click();
        await expect.poll(() => again.getByTestId('ai-test-status').textContent()).toBe('The key was removed from this device.');
        expect(await keyField.getAttribute('placeholder')).toBe('');
        expect(await again.getByRole('button', { name: 'Forget key' }).isDisabled()).toBe(true);
      });
    } finally {
      await model.close();
    }
  });

  it('suggests and inserts a chart, explains it from its picture and data, puts the answer in a note, and sends an attached picture', async () => {
    const anthropic = (blocks: unknown[], stop: string) => [
      { type: 'message_start', message: { model: 'claude-sonnet-5-5', usage: { input_tokens: 30 } } },
      ...blocks,
      { type: 'message_delta', delta: { stop_reason: stop }, usage: { output_tokens: 9 } },
      { type: 'message_stop' },
    ];
    const text = (words: string) => [
      { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } },
      { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: words } },
      { type: 'content_block_stop', index: 0 },
    ];
    const suggestion = [
      { type: 'content_block_start', index: 0, content_block: { type: 'tool_use', id: 'tu1', name: 'suggest_chart' } },
      { type: 'content_block_delta', index: 0, delta: { type: 'input_json_delta', partial_json: '{"preset":"colClustered","range":"=$a$1:$b$4","title":"Sales","reason":"Compares quarters."}' } },
      { type: 'content_block_stop', index: 0 },
    ];
    const model = await mockModel([
      { status: 200, named: true, events: anthropic(suggestion, 'tool_use') },
      { status: 200, named: true, events: anthropic(text('**Sales** rise each quarter.\n\nQ4 is highest.'), 'end_turn') },
      { status: 200, named: true, events: anthropic(text('A red dot.'), 'end_turn') },
    ]);
    const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
    try {
      await pages.run(async ({ page, host }) => {
        await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
        const rows = [['Quarter', 'Sales'], ['Q1', '10'], ['Q2', '20'], ['Q3', '30']];
        const seed = rows.flatMap((values, row) => values.map((input, col) => ({ type: 'setInput', sheet: 0, row, col, input })));
        expect(await page.evaluate((commands) => window.__norvaApply!({ type: 'compound', commands } as never), seed)).toBe(true);
        const form = await openAiSettings(page);
        await form.getByLabel('Enable the AI assistant').check();
        await form.getByTestId('ai-base-url').fill(model.base);
        await form.getByLabel('API key').fill('sk-test-123');
        const pane = await saveAndOpenPane(page);
        // With the pane open, the AI page lists its actions: the chart suggestion gets a model of its own.
        const again = await openAiSettings(page);
        const pick = again.getByLabel('Model for Chart suggestion');
        expect(await pick.locator('option').first().textContent()).toBe(`Default (${await again.getByTestId('ai-model').inputValue()})`);
        expect(await again.getByLabel('Reasoning for Chart suggestion').locator('option').first().textContent()).toBe('Default');
        const pinned = (await pick.locator('option').nth(1).getAttribute('value'))!;
        await pick.selectOption(pinned);
        await again.getByRole('button', { name: 'Save' }).click();
        await expect.poll(() => page.getByTestId('options-dialog').count()).toBe(0);
        await page.getByRole('grid', { name: 'Cells' }).click();
        await page.keyboard.press('Control+Home');
        await page.keyboard.press('Shift+ArrowDown');
        await page.keyboard.press('Shift+ArrowDown');
        await page.keyboard.press('Shift+ArrowRight');
        expect(await pane.getByRole('button', { name: 'Explain this chart' }).isDisabled()).toBe(true);

        await pane.getByRole('button', { name: 'Chart suggestion', exact: true }).first().click();
        const suggested = pane.getByTestId('ai-turn').last();
        await expect.poll(() => suggested.getAttribute('data-status')).toBe('done');
        expect(model.received[0].body.tools[0].name).toBe('suggest_chart');
        expect(model.received[0].body.model).toBe(pinned);
        expect(await suggested.textContent()).toContain(`Model: ${pinned} (fixed for actions)`);
        expect(await suggested.getByTestId('ai-chart').textContent()).toContain('A1:B4');
        await suggested.getByRole('button', { name: 'Insert chart' }).click();
        await expect.poll(() => suggested.textContent()).toContain('Chart inserted.');
        const charts = (await host.dispatch({ type: 'sheetCharts', sheet: 0 })) as { ok: { charts: { anchor: { from: { row: number; col: number } } }[] } };
        expect(charts.ok.charts).toHaveLength(1);
        const at = charts.ok.charts[0].anchor.from;

        // The inserted chart is selected: explaining it sends its picture and its data as text.
        await pane.getByRole('button', { name: 'Explain this chart' }).click();
        const explained = pane.getByTestId('ai-turn').last();
        await expect.poll(() => explained.getAttribute('data-status')).toBe('done');
        const sent = model.received[1].body.messages.at(-1).content as { type: string; source?: { media_type: string; data: string }; text?: string }[];
        expect(sent[0].type).toBe('image');
        expect(sent[0].source!.media_type).toBe('image/png');
        expect(sent.at(-1)!.text).toMatch(/<chart_data>\nTitle: Sales\nCategory\tSales\nQ1\t10\nQ2\t20\nQ3\t30\n<\/chart_data>/);
        await explained.getByRole('button', { name: 'Insert as note' }).click();
        await expect.poll(() => explained.textContent()).toContain('Note added to ');
        const notes = (await host.dispatch({ type: 'cellAnnotations', sheet: 0, r0: at.row, c0: at.col, r1: at.row, c1: at.col })) as { ok: { annotations: { notes: { text: { text: string }[] }[] } } };
        expect(notes.ok.annotations.notes[0].text[0].text).toBe('Sales rise each quarter.\nQ4 is highest.');

        // A picture from a file goes with the next question, then the list is empty again.
        await pane.getByTestId('ai-attach-file').setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: PNG });
        await expect.poll(() => pane.getByTestId('ai-attachments').textContent()).toContain('dot.png');
        await pane.getByTestId('ai-prompt').fill('What is in the picture?');
        await page.keyboard.press('Enter');
        await expect.poll(() => pane.getByTestId('ai-turn').last().getAttribute('data-status')).toBe('done');
        const asked = model.received[2].body.messages.at(-1).content as { type: string }[];
        expect(asked.map((part) => part.type)).toEqual(['image', 'text']);
        expect(await pane.getByTestId('ai-attachments').count()).toBe(0);
      });
    } finally {
      await model.close();
    }
  });
});
