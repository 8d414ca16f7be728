// Sheet and workbook protection as the page asks for it: the options of the allow list, the salt
// of a new password, and whether unprotecting needs the password dialog at all.
import { bytesToBase64 } from '../platform/base64';
import type { BlockReads, DialogFace, DocumentFace, StateFace } from './faces';

/** What protection may touch of the page. */
type ProtectionHost = StateFace & DocumentFace & BlockReads & DialogFace;

/** The options the allow list shows, in its order; true in a protection means the action is forbidden. */
export const ALLOW_OPTIONS = [
  'selectLockedCells',
  'selectUnlockedCells',
  'formatCells',
  'formatColumns',
  'formatRows',
  'insertColumns',
  'insertRows',
  'insertHyperlinks',
  'deleteColumns',
  'deleteRows',
  'sort',
  'autoFilter',
  'pivotTables',
  'objects',
  'scenarios',
] as const;

export type AllowOption = (typeof ALLOW_OPTIONS)[number];
export type ProtectionOptions = Record<AllowOption | 'sheet', boolean>;

/** The catalog key of an allow-list entry. */
export function allowLabel(option: AllowOption): string {
  const short = option === 'selectLockedCells' ? 'selectLocked' : option === 'selectUnlockedCells' ? 'selectUnlocked' : option;
  return `norva.protect.allow.${short}`;
}

/** Everything forbidden except selecting cells. */
export function defaultProtectionOptions(): ProtectionOptions {
  const options = Object.fromEntries(ALLOW_OPTIONS.map((option) => [option, true])) as ProtectionOptions;
  return { ...options, sheet: true, selectLockedCells: false, selectUnlockedCells: false };
}

export const SALT_BYTES = 16;

/** A new password's salt: 16 bytes of the platform's cryptographic random source, in base64. */
export function newSalt(random: (bytes: Uint8Array<ArrayBuffer>) => Uint8Array = (bytes) => crypto.getRandomValues(bytes)): string {
  return bytesToBase64(random(new Uint8Array(SALT_BYTES)));
}

/** Whether a protection, as the document information gives it, carries a password (legacy or hashed). */
export function hasPassword(protection: unknown): boolean {
  return (protection as { hasPassword?: unknown } | null | undefined)?.hasPassword === true;
}

/** Protect or unprotect a sheet: the options dialog, the password dialog, or at once when no password guards it. */
export async function sheetProtectionEntry(store: ProtectionHost, sheet: number): Promise<void> {
  const protection = store.sheetInfo(sheet)?.protection;
  if (protection === undefined || protection === null) store.openDialog({ kind: 'protectSheet', sheet });
  else if (hasPassword(protection)) store.openDialog({ kind: 'unprotect', sheet });
  else await store.apply({ type: 'unprotectSheet', sheet });
}

/** Whether the workbook's structure or windows are locked. */
export function workbookProtected(store: ProtectionHost): boolean {
  const protection = store.getState().info?.workbookProtection;
  return protection?.lockStructure === true || protection?.lockWindows === true;
}

/** Protect or unprotect the workbook, as for a sheet: its dialog, the password dialog, or at once. */
export async function workbookProtectionEntry(store: ProtectionHost): Promise<void> {
  const protection = store.getState().info?.workbookProtection;
  if (!workbookProtected(store)) store.openDialog({ kind: 'protectWorkbook' });
  else if (hasPassword(protection)) store.openDialog({ kind: 'unprotect', target: 'workbook', sheet: store.getState().activeSheet });
  else await store.apply({ type: 'unprotectWorkbook' });
}
