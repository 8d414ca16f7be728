import { describe, expect, it } from 'vitest';
import { AxisGeometry } from './geometry';
import { gutterHitAt, gutterLayout, gutterSize, outlineGroups, type GutterInput } from './outlineGutter';
import type { GridAreaView } from './panes';
import { COL_HEADER_HEIGHT } from './overlays';
import { LAST_COL, LAST_ROW } from '../store/types';

const view: GridAreaView = { frozenW: 0, frozenH: 0, scrollX: 0, scrollY: 0, width: 600, height: 400, originX: 0, originY: 0, splitX: 0, splitY: 0, scrollX0: 0, scrollY0: 0 };

function input(levels: Map<number, number>, collapsed = new Set<number>(), scrollY = 0): GutterInput {
  return {
    view: { ...view, scrollY },
    cols: new AxisGeometry(64, LAST_COL + 1),
    rows: new AxisGeometry(20, LAST_ROW + 1),
    depth: { rows: Math.max(0, ...levels.values()), cols: 0 },
    line: (axis, index) => ({ level: axis === 'rows' ? (levels.get(index) ?? 0) : 0, collapsed: axis === 'rows' && collapsed.has(index) }),
    summaryBelow: true,
    summaryRight: true,
    lastRow: LAST_ROW,
    lastCol: LAST_COL,
  };
}

describe('the outline gutter', () => {
  it.each([
    [0, 0],
    [1, 31],
    [2, 45],
  ])('is %i deep and %i pixels wide', (depth, size) => {
    expect(gutterSize(depth)).toBe(size);
  });

  it('finds the groups of each level with their summary lines', () => {
    const levels = new Map([[1, 1], [2, 2], [3, 2], [4, 1], [7, 1]]);
    expect(outlineGroups((i) => levels.get(i) ?? 0, (i) => i === 5, 0, 9, 2, true, LAST_ROW)).toEqual([
      { level: 1, start: 1, end: 4, summary: 5, collapsed: true },
      { level: 1, start: 7, end: 7, summary: 8, collapsed: false },
      { level: 2, start: 2, end: 3, summary: 4, collapsed: false },
    ]);
    expect(outlineGroups((i) => levels.get(i) ?? 0, () => false, 0, 9, 1, false, LAST_ROW)[0].summary).toBe(0);
  });

  it('offers three level buttons for depth 2 and no toggle past the last row', () => {
    const deep = input(new Map([[1, 1], [2, 2], [3, 2]]));
    expect(gutterLayout(deep).buttons.filter((button) => button.hit.kind === 'level')).toHaveLength(3);
    const last = new Map([[LAST_ROW - 1, 1], [LAST_ROW, 1]]);
    const atEnd = input(last, new Set(), (LAST_ROW - 10) * 20);
    expect(gutterLayout(atEnd).buttons.filter((button) => button.hit.kind === 'toggle')).toEqual([]);
  });

  it('answers the level button and the toggle under a point', () => {
    const grouped = input(new Map([[1, 1], [2, 1], [3, 1], [4, 1]]));
    expect(gutterHitAt(grouped, 1.5 + 5, COL_HEADER_HEIGHT / 2)).toEqual({ kind: 'level', axis: 'rows', level: 1 });
    // Row 5 (index 5) sums rows 2 to 5 below them; its toggle collapses the group.
    expect(gutterHitAt(grouped, 1.5 + 5, COL_HEADER_HEIGHT + 5 * 20 + 10)).toEqual({ kind: 'toggle', axis: 'rows', index: 5, collapsed: true });
    expect(gutterHitAt(grouped, 28, COL_HEADER_HEIGHT + 5 * 20 + 10)).toBeNull();
  });
});
