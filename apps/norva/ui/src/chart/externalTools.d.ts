// The unit tests check charts against Debian's own tools (numpy, xmllint, rsvg-convert); the page
// itself never runs a process, so only this one call is declared.
declare module 'node:child_process' {
  export function execFileSync(file: string, args: string[], options?: { input?: string }): { toString(): string };
}
