import { describe, expect, it } from 'vitest';
import { RowRecords, rowSaysSomething, type RowRecord } from './rowRecords';
import type { RowRuns, RowView } from '../client/protocolRecords';

const ROWS = 120;
const RECORDS: RowRecord[] = [
  { hidden: true, filtered: true },
  { height: 30 },
  { style: 2, hidden: false },
  { outlineLevel: 1, collapsed: true },
  { height: null, hidden: false, style: null },
];

/** The records row by row, as a map from row to record, for comparison. */
const perRow = (records: RowRecords) => Array.from({ length: ROWS }, (_, row) => records.get(row) ?? null);
const said = (record: RowRecord) => (rowSaysSomething(record) ? record : null);

describe('row records', () => {
  it('answer row by row as a record per row would, with their runs sorted, apart and joined', () => {
    let seed = 11;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2 ** 31) % n;
    const records = new RowRecords();
    const model: (RowRecord | null)[] = Array(ROWS).fill(null);
    for (let step = 0; step < 400; step++) {
      if (random(2) === 0) {
        // A block's rows: any order, a row may come twice and the last one wins.
        const rows: RowView[] = Array.from({ length: random(6) + 1 }, () => ({ row: random(ROWS), ...RECORDS[random(RECORDS.length)] }));
        records.store(rows);
        for (const { row, ...record } of rows) model[row] = said(record);
      } else {
        // A patch's runs: groups by entry, each group's spans ascending, the groups interleaved.
        const runs: RowRuns[] = [];
        for (let at = random(10); at < ROWS; at += random(12) + 1) {
          const last = Math.min(ROWS - 1, at + random(8));
          const group = random(3);
          runs[group] ??= { ...RECORDS[(group + step) % RECORDS.length], rows: [] };
          runs[group].rows.push([at, last]);
          at = last;
        }
        const given = runs.filter(Boolean);
        records.storeRuns(given);
        for (const { rows, ...record } of given) for (const [first, last] of rows) for (let row = first; row <= last; row++) model[row] = said(record);
      }
      expect(perRow(records)).toEqual(model);
      const runs = records.runs();
      for (let k = 1; k < runs.length; k++) {
        expect(runs[k].first).toBeGreaterThan(runs[k - 1].last);
        if (runs[k].first === runs[k - 1].last + 1) expect(runs[k].record).not.toEqual(runs[k - 1].record);
      }
    }
  });

  it('take a filter over a million rows as one run per hidden stretch, and its undo leaves none', () => {
    const records = new RowRecords();
    const hidden: [number, number][] = [];
    for (let row = 2; row < 1_000_000; row += 5) hidden.push([row, row + 3]);
    records.storeRuns([{ hidden: true, filtered: true, rows: hidden }]);
    expect(records.runs().length).toBe(hidden.length);
    expect([records.get(1), records.get(2)?.hidden, records.get(5)?.filtered, records.get(6)]).toEqual([undefined, true, true, undefined]);
    // A block loaded afterwards carries the records its rows have: nothing built from the runs is rebuilt.
    let version = records.version;
    records.store([{ row: 64, hidden: true, filtered: true }, { row: 66, height: null, hidden: false, style: null }]);
    expect(records.version).toBe(version);
    records.store([{ row: 64, hidden: true, filtered: true, height: 30 }]);
    expect([records.version > version, records.get(64)?.height]).toEqual([true, 30]);
    version = records.version;
    records.storeRuns([{ hidden: false, rows: hidden }]);
    expect(records.runs()).toEqual([]);
    expect(records.version).toBeGreaterThan(version);
  });
});
