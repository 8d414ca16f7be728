import type { CellPos, Selection } from './selection';

/**
 * A run of Tab moves along a row: Enter after it goes to the next row under the cell the run
 * started from, as desktop spreadsheets do. Any other move ends the run, seen by the selection
 * no longer being the one the last Tab gave.
 */
export class TabRun {
  private start: CellPos | null = null;
  private reached: Selection | null = null;

  /** A Tab or Shift+Tab moved the selection `from` to `to`. */
  tabbed(from: Selection, to: Selection): void {
    if (this.start === null || this.reached !== from) this.start = from.anchor;
    this.reached = to;
  }

  /** A move the selection does not show yet (an arrow out of the cell editor) ends the run. */
  end(): void {
    this.start = null;
    this.reached = null;
  }

  /** The cell Enter steps down from while a run lasts (on the current row, in the run's first column), else null; Enter ends the run. */
  enterFrom(current: Selection): CellPos | null {
    const start = this.start;
    const lasts = start !== null && this.reached === current && start.row === current.anchor.row;
    this.end();
    return lasts ? { row: current.anchor.row, col: start.col } : null;
  }
}
