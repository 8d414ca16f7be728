// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NEXT_ALLOWED_KEY, ReportController, type ReportHost } from './report';
import { ReportDialog, WAIT_REFRESH_MS } from './ReportDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe('the report dialog', () => {
  it('counts the wait note down while it stays open', async () => {
    vi.useFakeTimers();
    let now = 1_000_000;
    const host = { url: 'https://relay.example/api/report', now: () => now, online: () => true, fetch: vi.fn(), ping: async () => '', userAgent: 'UA', platformText: 'Linux', viewport: () => ({ width: 800, height: 600 }) } as unknown as ReportHost;
    localStorage.setItem(NEXT_ALLOWED_KEY, String(now + 150_000));
    const controller = new ReportController(host);
    const container = document.createElement('div');
    document.body.append(container);
    const root = createRoot(container);
    await act(async () => root.render(<ReportDialog controller={controller} />));
    await act(async () => controller.open());
    const note = () => [...container.querySelectorAll('p')].map((p) => p.textContent).find((text) => text?.includes('another report'));
    expect(note()).toContain(' 3 min');
    now += 100_000;
    await act(async () => vi.advanceTimersByTime(WAIT_REFRESH_MS));
    expect(note()).toContain(' 1 min');
    now += 60_000;
    await act(async () => vi.advanceTimersByTime(WAIT_REFRESH_MS));
    expect(note()).toBeUndefined();
    act(() => root.unmount());
    container.remove();
  });
});
