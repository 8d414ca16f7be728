// Name rules as the core applies them: a name the page accepts is one the core defines.

export const NAME_MAX_LENGTH = 255;

const NAME_START = /[\p{Alphabetic}_\\]/u;
const NAME_PART = /[\p{Alphabetic}\p{N}_.\\?]/u;
const A1_CELL = /^\$?([A-Za-z]+)\$?([0-9]+)$/;

/** R, R5, RC, R1C1, R12C3 and the like (any case): these read as references in R1C1 notation. */
export function looksLikeR1C1(text: string): boolean {
  return /^[Rr][0-9]*([Cc][0-9]*)?$/.test(text);
}

function readsAsCell(text: string): boolean {
  const match = A1_CELL.exec(text);
  if (!match) return false;
  let col = 0;
  for (const ch of match[1].toUpperCase()) {
    col = col * 26 + ch.charCodeAt(0) - 64;
    if (col > 16_384) return false;
  }
  const row = Number(match[2]);
  return row >= 1 && row <= 1_048_576;
}

function readsAsReference(text: string): boolean {
  return /^[CcRr]$/.test(text) || looksLikeR1C1(text) || /^[Cc][0-9]*$/.test(text) || readsAsCell(text);
}

/** The catalog key of the first rule a new name breaks, or null for a good name. */
export function nameError(text: string): string | null {
  const chars = [...text];
  if (chars.length === 0) return 'norva.names.err.empty';
  if (chars.length > NAME_MAX_LENGTH) return 'norva.names.err.long';
  if (chars.some((ch) => /\s/u.test(ch))) return 'norva.names.err.space';
  if (!NAME_START.test(chars[0])) return 'norva.names.err.start';
  if (chars.slice(1).some((ch) => !NAME_PART.test(ch))) return 'norva.names.err.chars';
  if (/^(TRUE|FALSE)$/i.test(text)) return 'norva.names.err.reserved';
  if (readsAsReference(text)) return 'norva.names.err.reference';
  return null;
}

export function isValidName(text: string): boolean {
  return nameError(text) === null;
}

/** Whether a sheet name must be quoted in a reference: anything but a plain name that reads as no cell. */
export function sheetNeedsQuotes(name: string): boolean {
  if (!/^[A-Za-z_][A-Za-z0-9._]*$/.test(name)) return true;
  return /^[A-Za-z]{1,3}[0-9]+$/.test(name) || looksLikeR1C1(name);
}
