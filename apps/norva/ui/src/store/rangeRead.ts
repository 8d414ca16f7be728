// A range's cells read from the core in one request for one look at them (a dialog's guess, the
// assistant's context), not taken into the block cache: its cost is the range read, never the
// blocks around it nor the size of the region it belongs to.
import type { DocumentClient } from '../client/documentClient';
import { cellKey } from './types';
import type { CellDisplay, Rect } from '../client/protocolRecords';

export type CellLookup = (row: number, col: number) => CellDisplay | undefined;

export async function readCells(client: Pick<DocumentClient, 'readRange'>, sheet: number, rect: Rect): Promise<CellLookup> {
  const snapshot = await client.readRange(sheet, rect.r0, rect.c0, rect.r1, rect.c1);
  const at = new Map<number, CellDisplay>();
  for (const cell of snapshot.cells) at.set(cellKey(cell.row, cell.col), cell);
  return (row, col) => at.get(cellKey(row, col));
}

/** A range's first two rows (the one row of a one-row range): what a header guess looks at. */
export const headRows = (range: Rect): Rect => ({ ...range, r1: Math.min(range.r1, range.r0 + 1) });
