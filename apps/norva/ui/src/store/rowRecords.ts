import type { RowRuns, RowView } from '../client/protocolRecords';

const SPLICE_LIMIT = 10_000;

/** What a row's record says, without the row: one record is shared by every row of a run. */
export type RowRecord = Omit<RowView, 'row'>;

export interface RowRun {
  first: number;
  last: number;
  record: RowRecord;
}

/** A change of the records: rows first..last take the record, or lose theirs with null. */
interface RowChange {
  first: number;
  last: number;
  record: RowRecord | null;
}

export function rowSaysSomething(row: RowRecord): boolean {
  return (
    (row.height ?? null) !== null ||
    !!row.hidden ||
    (row.style ?? null) !== null ||
    !!row.outlineLevel ||
    !!row.collapsed ||
    !!row.filtered
  );
}

function sameRecord(a: RowRecord, b: RowRecord): boolean {
  return (
    (a.height ?? null) === (b.height ?? null) &&
    !!a.hidden === !!b.hidden &&
    (a.style ?? null) === (b.style ?? null) &&
    !!a.filtered === !!b.filtered &&
    (a.outlineLevel ?? 0) === (b.outlineLevel ?? 0) &&
    !!a.collapsed === !!b.collapsed
  );
}

/**
 * A sheet's row records as sorted, disjoint runs of consecutive rows sharing one record: a filter
 * that hides most of a million rows costs as many runs as its hidden stretches, never a record
 * per row, and so does everything built from the records (the row geometry, the filter count).
 */
export class RowRecords {
  private list: RowRun[] = [];
  /** Raised by every change: what is built from the records is rebuilt only when it moves. */
  version = 0;

  /** The record of one row, or undefined when it has none. */
  get(row: number): RowRecord | undefined {
    const at = this.runAt(row);
    return at >= 0 && this.list[at].last >= row ? this.list[at].record : undefined;
  }

  /** The runs in row order. */
  runs(): readonly RowRun[] {
    return this.list;
  }

  /** Stores rows as the core sent them, the last of a row winning: a record that says nothing removes the row's own. */
  store(rows: readonly RowView[]): void {
    const changes: RowChange[] = [];
    for (const { row, ...record } of [...rows].sort((a, b) => a.row - b.row)) {
      const change = { first: row, last: row, record: rowSaysSomething(record) ? record : null };
      if (changes.length > 0 && changes[changes.length - 1].first === row) changes[changes.length - 1] = change;
      else changes.push(change);
    }
    this.change(changes);
  }

  /** Stores runs of rows that take one entry each. */
  storeRuns(runs: readonly RowRuns[]): void {
    const changes: RowChange[] = [];
    for (const { rows, ...entry } of runs) {
      const record = rowSaysSomething(entry) ? entry : null;
      for (const [first, last] of rows) changes.push({ first, last, record });
    }
    // One entry's spans come in order already, the common case after a filter.
    const sorted = changes.every((change, at) => at === 0 || changes[at - 1].first < change.first);
    this.change(sorted ? changes : changes.sort((a, b) => a.first - b.first));
  }

  /**
   * Applies changes sorted by their first row and apart from each other. Only the runs they meet
   * (and one on each side, which may join them) are rebuilt, so a block's rows cost their own
   * few runs however many the sheet holds.
   */
  private change(changes: RowChange[]): void {
    if (changes.length === 0) return;
    const list = this.list;
    const from = Math.max(0, this.runAt(changes[0].first) - 1);
    let to = this.runAt(changes[changes.length - 1].last) + 1;
    to = Math.min(list.length - 1, to);
    const old = list.slice(from, to + 1);
    const out: RowRun[] = [];
    const push = (first: number, last: number, record: RowRecord) => {
      if (first > last) return;
      const previous = out[out.length - 1];
      if (previous && previous.last + 1 === first && sameRecord(previous.record, record)) previous.last = last;
      else out.push({ first, last, record });
    };
    let k = 0;
    const keepOld = (start: number, end: number) => {
      while (k < old.length && old[k].first <= end) {
        const run = old[k];
        push(Math.max(run.first, start), Math.min(run.last, end), run.record);
        if (run.last > end) return;
        k += 1;
      }
    };
    let cursor = 0;
    for (const change of changes) {
      keepOld(cursor, change.first - 1);
      if (change.record) push(change.first, change.last, change.record);
      cursor = change.last + 1;
    }
    keepOld(cursor, Number.MAX_SAFE_INTEGER);
    // A block's rows usually say what the runs say already (a block loaded after a filter): the
    // version stays, and so does everything built from the runs.
    const same = out.length === old.length && out.every((run, at) => run.first === old[at].first && run.last === old[at].last && sameRecord(run.record, old[at].record));
    if (same) return;
    // A splice takes its items as arguments, which an engine caps: long results are joined instead.
    if (out.length < SPLICE_LIMIT) list.splice(from, old.length, ...out);
    else this.list = list.slice(0, from).concat(out, list.slice(from + old.length));
    this.version += 1;
  }

  /** The index of the last run that starts at or before the row; -1 when none does. */
  private runAt(row: number): number {
    let lo = 0;
    let hi = this.list.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.list[mid].first <= row) lo = mid + 1;
      else hi = mid;
    }
    return lo - 1;
  }
}
