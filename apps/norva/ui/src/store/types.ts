// The page's names for the protocol's commands and replies, and the sheet's size.
import type { NorvaCommand, ReplyOf } from '../client/protocol.generated';

export type OpenedReply = ReplyOf<'opened'>;
export type SavedReply = ReplyOf<'saved'>;
export type DocumentStateReply = ReplyOf<'documentState'>;
export type RecoverySnapshotReply = ReplyOf<'recoverySnapshot'>;
/** A command of the document: tagged by "type", the rest is the kind's payload. */
export type { NorvaCommand };

export const LAST_ROW = 1_048_575;
export const LAST_COL = 16_383;
/** The most cells one command of the core takes or reads. */
export const SELECTION_LIMIT = 4_194_304;
export const ROW_COUNT = LAST_ROW + 1;
export const COL_COUNT = LAST_COL + 1;

export function cellKey(row: number, col: number): number {
  return row * COL_COUNT + col;
}
