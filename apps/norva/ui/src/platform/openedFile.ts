/** A file the shell read for the page. */
export interface OpenedFile {
  name: string;
  bytesBase64: string;
  /** The bytes are only the first lines of a text file, which the shell holds whole for its opening. */
  head?: boolean;
}

/** The page's record of a file from the shell's answer, without its path. */
export function openedFileOf(reply: OpenedFile): OpenedFile {
  return { name: reply.name, bytesBase64: reply.bytesBase64, ...(reply.head === true ? { head: true } : {}) };
}
