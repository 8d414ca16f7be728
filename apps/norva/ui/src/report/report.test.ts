// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { decodedSize, diagnosticsOf, EMPTY_DRAFT, NEXT_ALLOWED_KEY, osOf, outcomeOf, ReportController, validate, type Draft, type ReportHost } from './report';

const good: Draft = { ...EMPTY_DRAFT, title: 'Crash', description: 'x'.repeat(20), understood: true };

describe('report limits', () => {
  it.each([
    [{ description: `  ${'x'.repeat(19)}  ` }, ['description']],
    [{ description: `  ${'x'.repeat(20)}  ` }, []],
    [{ description: '😀'.repeat(20) }, []],
    [{ title: 't'.repeat(121) }, ['title']],
    [{ title: '   ' }, ['title']],
    [{ steps: 's'.repeat(4001) }, ['steps']],
    [{ kind: 'question', steps: 's'.repeat(4001) }, []],
    [{ understood: false }, ['understood']],
    [{ screenshots: Array(4).fill({ name: 'a', mime: 'image/png', dataBase64: 'AAAA' }) }, ['screenshots']],
    [{ screenshots: [{ name: 'big', mime: 'image/png', dataBase64: 'A'.repeat(2_796_204) }] }, ['screenshots']],
    [{ screenshots: Array(3).fill({ name: 'a', mime: 'image/png', dataBase64: 'A'.repeat(2_600_000) }) }, ['screenshots']],
  ] as [Partial<Draft>, string[]][])('%j fails %j', (changes, fields) => {
    expect(Object.keys(validate({ ...good, ...changes }))).toEqual(fields);
  });

  it('counts decoded bytes without padding', () => {
    expect([decodedSize('QQ=='), decodedSize('QUI='), decodedSize('QUJD')]).toEqual([1, 2, 3]);
  });

  it('keeps only sound diagnostics', () => {
    expect(diagnosticsOf(' UA\u0001x ', -3.4, 10.6, { cells: 4, blocks: -1, slides: 1.5 }, '  ')).toEqual({
      userAgent: 'UA x',
      viewport: { width: 0, height: 11 },
      docStats: { cells: 4 },
    });
    expect(osOf('Linux x86_64', '')).toBe('Linux');
    expect(osOf('', 'Mozilla (iPad; CPU OS Mac)')).toBe('iOS');
  });
});

const reply = (status: number, body?: unknown, headers: Record<string, string> = {}) =>
  new Response(body === undefined ? null : JSON.stringify(body), { status, headers });

describe('relay replies', () => {
  it.each([
    [reply(201, { number: 7, url: 'https://tracker.example/7', warnings: ['screenshots not attached', 3] }), { kind: 'ok', number: 7, url: 'https://tracker.example/7', warnings: ['screenshots not attached'] }],
    [reply(200, { number: 7, url: 'http://tracker.example/7' }), { kind: 'failed', status: 200 }],
    [reply(400, { error: 'title missing' }), { kind: 'invalid', message: 'title missing' }],
    [reply(413), { kind: 'tooLarge' }],
    [reply(429, undefined, { 'retry-after': '120' }), { kind: 'rateLimited', retryAfterSeconds: 120 }],
    [reply(429, { retryAfterSeconds: 30.2 }, { 'retry-after': '120' }), { kind: 'rateLimited', retryAfterSeconds: 31 }],
    [reply(429), { kind: 'rateLimited', retryAfterSeconds: 3600 }],
    [reply(502), { kind: 'github' }],
    [reply(500), { kind: 'failed', status: 500 }],
  ])('%#', async (response, outcome) => {
    expect(await outcomeOf(response)).toEqual(outcome);
  });
});

describe('sending', () => {
  let now = 1_000_000;
  const host = (fetch: ReportHost['fetch'], online = true): ReportHost => ({
    url: 'https://relay.example/api/report',
    ping: async () => 'Velmora Norva 3.14159.0',
    fetch,
    now: () => now,
    online: () => online,
    userAgent: 'UA',
    platformText: 'Linux',
    viewport: () => ({ width: 800, height: 600 }),
  });
  beforeEach(() => {
    localStorage.clear();
    now = 1_000_000;
  });

  it('sends one report for two quick submits, clears the draft and waits an hour', async () => {
    const fetch = vi.fn(async () => reply(201, { number: 3, url: 'https://tracker.example/3' }));
    const controller = new ReportController(host(fetch));
    controller.open();
    controller.setDraft({ ...good, steps: '1. open', kind: 'feature' });
    const [first, second] = await Promise.all([controller.submit(), controller.submit()]);
    expect(first.kind).toBe('ok');
    expect(second).toEqual({ kind: 'failed', status: 0 });
    expect(fetch).toHaveBeenCalledTimes(1);
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('https://relay.example/api/report');
    expect(init).toMatchObject({ method: 'POST', credentials: 'omit', cache: 'no-store', redirect: 'error', referrerPolicy: 'no-referrer' });
    const body = JSON.parse(init.body as string);
    expect(body).toMatchObject({ app: 'norva', appVersion: '3.14159.0', platform: 'desktop', os: 'Linux', kind: 'feature', title: 'Crash' });
    // Steps go with bugs only.
    expect(body.steps).toBeUndefined();
    expect(body.instanceId).toMatch(/^[0-9a-f-]{36}$/);
    expect(controller.getState().draft).toEqual(EMPTY_DRAFT);
    expect(controller.waitMs()).toBe(3_600_000);
    expect(await controller.submit()).toEqual({ kind: 'rateLimited', retryAfterSeconds: 3600 });
  });

  it('stores the wait a 429 gives, and tells offline from unreachable', async () => {
    const controller = new ReportController(host(async () => reply(429, undefined, { 'retry-after': '120' })));
    controller.setDraft(good);
    await controller.submit();
    expect(Number(localStorage.getItem(NEXT_ALLOWED_KEY))).toBe(now + 120_000);
    now += 120_000;
    const failing = async () => Promise.reject(new TypeError('failed'));
    expect((await new ReportController(host(failing, false)).submit()).kind).toBe('offline');
    expect((await new ReportController(host(failing, true)).submit()).kind).toBe('network');
  });
});
