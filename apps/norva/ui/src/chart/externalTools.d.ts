// The unit tests check charts against Debian's own tools (numpy, xmllint, rsvg-convert) and keep
// golden files; the page itself never runs a process or touches files, so only these are declared.
declare module 'node:child_process' {
  export function execFileSync(file: string, args: string[], options?: { input?: string }): { toString(): string };
}
declare module 'node:fs' {
  export function existsSync(path: string | URL): boolean;
  export function readFileSync(path: string | URL, encoding: 'utf8'): string;
  export function writeFileSync(path: string | URL, text: string): void;
}
