import { describe, expect, it } from 'vitest';
import { clearSparklines, groupRanges, groupsIn, groupTogether, locateSparklines, placeGroup, ungroup, updateGroups, type SparklineGroup } from './sparklineGroups';

describe('placing sparklines', () => {
  it.each<[string, string, string, string[] | string]>([
    ['a row of data per location cell', 'A2:D5', 'E2:E5', ['Sheet1!A2:D2', 'Sheet1!A3:D3', 'Sheet1!A4:D4', 'Sheet1!A5:D5']],
    ['one data cell each from a column', 'A2:A5', 'E2:E5', ['Sheet1!A2', 'Sheet1!A3', 'Sheet1!A4', 'Sheet1!A5']],
    ['a row of locations prefers columns', 'A1:C2', 'A4:C4', ['Sheet1!A1:A2', 'Sheet1!B1:B2', 'Sheet1!C1:C2']],
    ['one location, the whole line', "'My Data'!B1:B9", 'E1', ["'My Data'!B1:B9"]],
    ['a location over rows and columns', 'A2:D5', 'E2:F3', 'norva.spark.err.locationLine'],
    ['one location for a block', 'A2:D5', 'E2', 'norva.spark.err.mismatch'],
    ['locations that match no line count', 'A2:D5', 'E2:E4', 'norva.spark.err.mismatch'],
    ['bad data', 'nonsense', 'E2', 'norva.spark.err.dataInvalid'],
    ['a location on another sheet', 'A2:D2', 'Other!E2', 'norva.spark.err.locationInvalid'],
  ])('%s', (_name, data, location, expected) => {
    const placed = locateSparklines(data, location, 'Sheet1');
    expect(typeof placed === 'string' ? placed : placed.map((s) => s.data)).toEqual(expected);
  });
});

describe('a group\'s ranges', () => {
  it.each<[string, SparklineGroup, { data: string; location: string }]>([
    ['rows of data beside a column of cells', { sparklines: [{ row: 0, col: 5, data: 'Sheet1!A1:E1' }, { row: 1, col: 5, data: 'Sheet1!A2:E2' }] }, { data: 'Sheet1!A1:E2', location: 'F1:F2' }],
    ['data on a quoted sheet', { sparklines: [{ row: 3, col: 0, data: "'My Data'!B1:B9" }] }, { data: "'My Data'!B1:B9", location: 'A4' }],
    ['data on two sheets has no common range', { sparklines: [{ row: 0, col: 0, data: 'A!B1:B2' }, { row: 0, col: 1, data: 'B!C1:C2' }] }, { data: '', location: 'A1:B1' }],
  ])('%s', (_name, group, expected) => {
    expect(groupRanges(group)).toEqual(expected);
    // What the dialog starts with places the same sparklines again.
    if (expected.data) expect(locateSparklines(expected.data, expected.location, 'Sheet1')).toEqual(group.sparklines);
  });
});

describe('group edits', () => {
  const groups: SparklineGroup[] = [
    { kind: 'column', sparklines: [{ row: 0, col: 5, data: 'A1:D1' }, { row: 1, col: 5, data: 'A2:D2' }] },
    { sparklines: [{ row: 4, col: 5, data: 'A5:D5' }], color: 'red' },
    { sparklines: [{ row: 9, col: 9, data: 'A9:B9' }] },
  ];
  const around = { r0: 1, c0: 5, r1: 4, c1: 5 };

  it('finds the groups touched by a selection', () => {
    expect(groupsIn(groups, around)).toEqual([0, 1]);
    expect(groupsIn(groups, { r0: 2, c0: 5, r1: 3, c1: 5 })).toEqual([]);
  });

  it('groups, ungroups and clears the touched groups', () => {
    expect(groupTogether(groups, around, 1)).toEqual([{ sparklines: [...groups[0].sparklines, ...groups[1].sparklines], color: 'red' }, groups[2]]);
    expect(groupTogether(groups, { r0: 9, c0: 9, r1: 9, c1: 9 })).toBe(groups);
    expect(ungroup(groups, around).map((g) => [g.kind, g.sparklines.length])).toEqual([['column', 1], ['column', 1], [undefined, 1], [undefined, 1]]);
    expect(clearSparklines(groups, around, false).map((g) => g.sparklines.map((s) => s.row))).toEqual([[0], [9]]);
    expect(clearSparklines(groups, around, true)).toEqual([groups[2]]);
    expect(updateGroups(groups, around, (g) => ({ ...g, markers: true })).map((g) => g.markers)).toEqual([true, true, undefined]);
  });

  it('places a group, taking its cells from the others', () => {
    const added: SparklineGroup = { sparklines: [{ row: 4, col: 5, data: 'B5:C5' }] };
    expect(placeGroup(groups, added)).toEqual([groups[0], groups[2], added]);
    expect(placeGroup(groups, added, 0)).toEqual([added, groups[2]]);
  });
});
