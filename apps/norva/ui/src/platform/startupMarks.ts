/**
 * Marks of the page's start, one per stage and set once, in the page's performance timeline: the
 * desktop program's start-up trace reads them for the start-up benchmark.
 */
export type StartupStage = 'script' | 'info' | 'blocks' | 'painted';

const marked = new Set<StartupStage>();

export function markStartup(stage: StartupStage): void {
  if (marked.has(stage)) return;
  marked.add(stage);
  globalThis.performance?.mark?.(`norva:${stage}`);
}
