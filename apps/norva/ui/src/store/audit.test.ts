// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { AppStore } from './appStore';
import { AuditController, MAX_WATCHES, nextFrame, stepIssue, steppedOut, withWatches, type ErrorIssue, type EvalFrame } from './audit';

const issue = (row: number, col: number): ErrorIssue => ({ row, col, rule: 'errorValue' });
const issues = [issue(1, 3), issue(2, 0), issue(5, 1)];

describe('stepping through the flagged cells', () => {
  it.each([
    { at: [0, 0], direction: 1, inclusive: false, lands: [1, 3] },
    { at: [1, 3], direction: 1, inclusive: false, lands: [2, 0] },
    { at: [1, 3], direction: 1, inclusive: true, lands: [1, 3] },
    { at: [5, 1], direction: 1, inclusive: false, lands: [1, 3] },
    { at: [2, 0], direction: -1, inclusive: false, lands: [1, 3] },
    { at: [2, 0], direction: -1, inclusive: true, lands: [2, 0] },
    { at: [1, 3], direction: -1, inclusive: false, lands: [5, 1] },
    // Rows order before columns: column 16,000 of row 1 comes before column 0 of row 2.
    { at: [1, 16_000], direction: 1, inclusive: false, lands: [2, 0] },
  ] as const)('from $at going $direction (inclusive: $inclusive) lands on $lands', ({ at, direction, inclusive, lands }) => {
    const found = stepIssue(issues, { row: at[0], col: at[1] }, direction, inclusive);
    expect([found?.row, found?.col]).toEqual(lands);
  });

  it('finds nothing on a sheet without issues', () => {
    expect(stepIssue([], { row: 0, col: 0 }, 1)).toBeNull();
  });
});

describe('watches', () => {
  it('a 20 × 10 selection stops at the limit, row by row, and cells already watched are not added twice', () => {
    const first = withWatches([], 0, { r0: 0, c0: 0, r1: 0, c1: 1 });
    const all = withWatches(first, 0, { r0: 0, c0: 0, r1: 19, c1: 9 });
    expect(all).toHaveLength(MAX_WATCHES);
    expect(all.slice(0, 3)).toEqual([{ sheet: 0, row: 0, col: 0 }, { sheet: 0, row: 0, col: 1 }, { sheet: 0, row: 0, col: 2 }]);
    expect(all[MAX_WATCHES - 1]).toEqual({ sheet: 0, row: 9, col: 9 });
    expect(withWatches(all, 1, { r0: 0, c0: 0, r1: 0, c1: 0 })).toHaveLength(MAX_WATCHES);
  });
});

describe('evaluation steps', () => {
  const frame = (steps: number, index = 0): EvalFrame => ({
    sheet: 0,
    row: 0,
    col: 0,
    index,
    evaluation: { formula: '=1', result: '3', steps: Array.from({ length: steps }, (_, at) => ({ text: `s${at}`, start: 0, end: 1 })) },
  });

  it('Evaluate walks past the last step to the result and then starts again', () => {
    const indices = [frame(2)];
    for (let i = 0; i < 4; i++) indices.push(nextFrame(indices[indices.length - 1]));
    expect(indices.map((f) => f.index)).toEqual([0, 1, 2, 0, 1]);
  });

  it('Step Out drops the top frame and moves the one below on, never past its result', () => {
    expect(steppedOut([frame(3, 1), frame(1)]).map((f) => f.index)).toEqual([2]);
    expect(steppedOut([frame(3, 3), frame(1)]).map((f) => f.index)).toEqual([3]);
    expect(steppedOut([frame(3, 1)]).map((f) => f.index)).toEqual([1]);
  });
});

describe('the audit controller', () => {
  function fakeStore(found: ErrorIssue[]) {
    const state = { activeSheet: 1, selection: { anchor: { row: 0, col: 0 }, focus: { row: 0, col: 0 } }, dialog: null as unknown };
    const store = {
      client: { background: { errorChecks: async () => found } },
      hooks: {},
      getState: () => state,
      activeAnchor: () => state.selection.anchor,
      select: (selection: typeof state.selection) => (state.selection = selection),
      openDialog: (dialog: unknown) => (state.dialog = dialog),
      bump: () => undefined,
    };
    return { store, state, audit: new AuditController(store as unknown as AppStore) };
  }

  it('with background checking off draws no marks and no indicator, but Error Checking still steps', async () => {
    localStorage.clear();
    const { state, audit } = fakeStore([issue(2, 1), issue(4, 0)]);
    audit.setSettings({ background: false, rules: ['errorValue'] });
    await audit.refresh(1);
    expect(audit.marks(1)).toEqual([]);
    state.selection = { anchor: { row: 2, col: 1 }, focus: { row: 2, col: 1 } };
    expect(audit.activeIssue()).toBeNull();
    await audit.openErrorChecking();
    expect(state.selection.anchor).toEqual({ row: 2, col: 1 });
    expect(state.dialog).toEqual({ kind: 'errorChecking' });
    audit.step(1);
    expect(state.selection.anchor).toEqual({ row: 4, col: 0 });
  });

  it('an ignored issue leaves the marks and the stepping', async () => {
    localStorage.clear();
    const { state, audit } = fakeStore([issue(2, 1), issue(4, 0)]);
    await audit.refresh(1);
    audit.ignore(issue(2, 1));
    expect(audit.marks(1)).toEqual([issue(4, 0)]);
    audit.step(1, true);
    expect(state.selection.anchor).toEqual({ row: 4, col: 0 });
  });
});
