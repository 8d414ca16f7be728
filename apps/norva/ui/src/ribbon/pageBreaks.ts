// Manual page breaks at the active cell: each change is one break list of one axis.

export interface Breaks {
  rows: number[];
  cols: number[];
}

export interface BreakChange {
  axis: 'rows' | 'cols';
  breaks: number[];
}

function withBreak(list: number[], at: number): number[] {
  return [...new Set([...list, at])].filter((value) => value > 0).sort((a, b) => a - b);
}

/** Insert Page Break: a row break at the active row unless it is the first, likewise for the column. */
export function insertBreak(current: Breaks, row: number, col: number): BreakChange[] {
  const changes: BreakChange[] = [];
  if (row > 0 && !current.rows.includes(row)) changes.push({ axis: 'rows', breaks: withBreak(current.rows, row) });
  if (col > 0 && !current.cols.includes(col)) changes.push({ axis: 'cols', breaks: withBreak(current.cols, col) });
  return changes;
}

/** Whether Remove Page Break has anything to remove at the active cell. */
export function hasBreakAt(current: Breaks, row: number, col: number): boolean {
  return current.rows.includes(row) || current.cols.includes(col);
}

export function removeBreak(current: Breaks, row: number, col: number): BreakChange[] {
  const changes: BreakChange[] = [];
  if (current.rows.includes(row)) changes.push({ axis: 'rows', breaks: current.rows.filter((value) => value !== row) });
  if (current.cols.includes(col)) changes.push({ axis: 'cols', breaks: current.cols.filter((value) => value !== col) });
  return changes;
}

export function resetBreaks(current: Breaks): BreakChange[] {
  return current.rows.length + current.cols.length === 0
    ? []
    : [
        { axis: 'rows', breaks: [] },
        { axis: 'cols', breaks: [] },
      ];
}
