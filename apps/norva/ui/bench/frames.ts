// Input-to-frame timing for the browser figures: a timer armed in the page for the next event of
// a type, stopped at the end of the first frame that shows the change.
import type { Page } from 'playwright-core';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Prints the median, least and greatest of a figure's samples. */
export function summary(name: string, values: number[]): void {
  const sorted = [...values].sort((a, b) => a - b);
  console.log(`${name}: median ${median(values).toFixed(2)} ms, min ${sorted[0].toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms (${values.length} samples)`);
}

/** One run: input to the end of the frame showing it. */
export interface Run {
  latency: number;
}

/**
 * Arms a timer in the page for the next event of that type: the latency runs to the end of the
 * first frame that shows the change (a task queued from its animation frame has run).
 */
export async function arm(page: Page, type: string, shown: 'paint' | 'frame' | string): Promise<void> {
  await page.evaluate(
    ([eventType, what]) => {
      const w = window as unknown as { __benchDone?: Promise<Run>; __norvaPaint?: unknown };
      const before = w.__norvaPaint;
      const visible = () => (what === 'paint' ? w.__norvaPaint !== before : what === 'frame' ? true : document.querySelector(what) !== null);
      w.__benchDone = new Promise<Run>((done) => {
        const start = () => {
          window.removeEventListener(eventType, start, true);
          const t0 = performance.now();
          const frame = () => {
            if (!visible()) {
              requestAnimationFrame(frame);
              return;
            }
            setTimeout(() => done({ latency: performance.now() - t0 }), 0);
          };
          requestAnimationFrame(frame);
        };
        window.addEventListener(eventType, start, true);
      });
    },
    [type, shown] as const,
  );
}

export const done = (page: Page) => page.evaluate(() => (window as unknown as { __benchDone: Promise<Run> }).__benchDone);

export function figure(runs: Run[]): { 'median latency (ms)': number; 'fastest (ms)': number } {
  const latencies = runs.map((run) => run.latency);
  return { 'median latency (ms)': median(latencies), 'fastest (ms)': Math.min(...latencies) };
}
