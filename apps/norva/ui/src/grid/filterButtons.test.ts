import { describe, expect, it } from 'vitest';
import { filterButton, filterButtonAt, recordsFound } from './filterButtons';
import { RowRecords } from '../store/rowRecords';
import { AxisGeometry } from './geometry';

const cols = new AxisGeometry(64, 16_384, [[3, 3, 7]]);
const filter = { r0: 2, c0: 0, r1: 20, c1: 3, columns: [{ col: 1, filter: { values: ['a'] } }] };
const sort = { r0: 3, c0: 0, r1: 20, c1: 3, keys: [{ col: 2, ascending: false }] };

describe('filter buttons', () => {
  it('sits 1 px in from the bottom-right of the header cell and knows filter and sort', () => {
    const rows = new AxisGeometry(20, 1_048_576);
    expect(filterButton(filter, sort, cols, rows, 1)).toEqual({ col: 1, row: 2, x: 111, y: 43, size: 16, filtered: true, sort: null });
    expect(filterButton(filter, sort, cols, rows, 2)).toMatchObject({ filtered: false, sort: 'descending' });
    expect(filterButton(filter, { ...sort, r1: 19 }, cols, rows, 2)?.sort).toBeNull();
  });

  it.each([
    [5, null],
    [8, 6],
    [30, 16],
  ])('a header row %d px high gets a button of size %s', (height, size) => {
    const rows = new AxisGeometry(20, 1_048_576, [[2, 2, height]]);
    expect(filterButton(filter, null, cols, rows, 0)?.size ?? null).toBe(size);
  });

  it('has no button in a column too narrow, or outside the filter', () => {
    const rows = new AxisGeometry(20, 1_048_576);
    expect(filterButton(filter, null, cols, rows, 3)).toBeNull();
    expect(filterButton(filter, null, cols, rows, 4)).toBeNull();
  });

  it('hits a button with 2 px of tolerance, also from the neighbouring column', () => {
    const rows = new AxisGeometry(20, 1_048_576);
    expect(filterButtonAt(filter, null, cols, rows, 120, 50)?.col).toBe(1);
    expect(filterButtonAt(filter, null, cols, rows, 128, 50)?.col).toBe(1);
    expect(filterButtonAt(filter, null, cols, rows, 100, 50)).toBeNull();
  });
});

describe('records found', () => {
  const filter = { r0: 2, c0: 0, r1: 12, c1: 3, columns: [{ col: 1, filter: { kind: 'values', values: ['a'] } }] };
  it('counts the rows under the header less those the filter hid, runs cut at its edges', () => {
    const rows = new RowRecords();
    rows.store([
      { row: 4, hidden: true }, // hidden by the user: still a record found
      { row: 5, filtered: false },
    ]);
    rows.storeRuns([{ hidden: true, filtered: true, rows: [[1, 3], [7, 8], [12, 14]] }]); // the header and the rows below never count
    expect(recordsFound(filter, rows.runs())).toEqual({ shown: 6, total: 10 });
  });
  it('shows nothing for a filter without column filters', () => {
    expect(recordsFound({ ...filter, columns: [] }, new RowRecords().runs())).toBeNull();
    expect(recordsFound({ r0: 0, c0: 0, r1: 4, c1: 0 }, new RowRecords().runs())).toBeNull();
  });
});
