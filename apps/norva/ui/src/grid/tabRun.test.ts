import { describe, expect, it } from 'vitest';
import type { Selection } from './selection';
import { TabRun } from './tabRun';

const at = (row: number, col: number): Selection => ({ anchor: { row, col }, focus: { row, col } });

describe('tab run', () => {
  it('sends Enter under the first cell of a run of Tabs, once', () => {
    const run = new TabRun();
    const steps = [at(1, 2), at(1, 3), at(1, 4), at(1, 5)];
    for (let k = 1; k < steps.length; k++) run.tabbed(steps[k - 1], steps[k]);
    expect(run.enterFrom(steps[3])).toEqual({ row: 1, col: 2 });
    expect(run.enterFrom(steps[3])).toBeNull();
  });

  it('ends with another move, and starts again from a Tab elsewhere', () => {
    const run = new TabRun();
    const reached = at(0, 1);
    run.tabbed(at(0, 0), reached);
    expect(run.enterFrom(at(4, 4))).toBeNull();
    run.tabbed(at(0, 0), reached);
    const clicked = at(7, 0);
    run.tabbed(clicked, at(7, 1));
    expect(run.enterFrom(at(7, 1))).toBeNull();  // not the selection the Tab gave
    run.tabbed(clicked, reached);
    expect(run.enterFrom(reached)).toBeNull();  // the run's row is not the current one
  });
});
