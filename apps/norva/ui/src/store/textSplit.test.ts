import { describe, expect, it } from 'vitest';
import { addBreak, breakAt, delimitedFrom, firstSeparator, guessBreaks, moveBreak, previewHead, base64Head, startOptions, withDecimal, withFormat } from './textSplit';

describe('the fixed-width guess', () => {
  it.each([
    { lines: ['ab  cd', 'e   f'], breaks: [4] },
    { lines: ['abc def', 'ghi jkl'], breaks: [4] },
    { lines: ['a b', 'ab '], breaks: [] },
    { lines: ['    x'], breaks: [4] },
    { lines: [], breaks: [] },
    { lines: ['', 'one'], breaks: [] },
  ])('$lines gives $breaks', ({ lines, breaks }) => {
    expect(guessBreaks(lines)).toEqual(breaks);
  });
});

describe('break positions on the ruler', () => {
  it('reads a pointer x as a character position, at least 1, and keeps the list sorted without duplicates', () => {
    expect([0, 3, 4, 12, 13].map(breakAt)).toEqual([1, 1, 1, 2, 2]);
    expect(addBreak([8, 3], 3)).toEqual([3, 8]);
    expect(addBreak([3], 0)).toEqual([3]);
    expect(moveBreak([3, 8], 3, 10)).toEqual([8, 10]);
    expect(moveBreak([3, 8], 3, 8)).toEqual([8]);
  });
});

describe('separators', () => {
  it.each([
    ['\t', { tab: true, semicolon: false, comma: false, space: false, other: null }],
    [';', { tab: false, semicolon: true, comma: false, space: false, other: null }],
    [',', { tab: false, semicolon: false, comma: true, space: false, other: null }],
    [' ', { tab: false, semicolon: false, comma: false, space: true, other: null }],
    ['|', { tab: false, semicolon: false, comma: false, space: false, other: '|' }],
  ])('a split from %j sets its flag or the other delimiter', (separator, flags) => {
    expect(delimitedFrom(separator)).toEqual({ kind: 'delimited', ...flags, consecutive: false });
  });

  it.each([
    ['a,b;c', ';'],
    ['a\tb,c', '\t'],
    ['a|b,c', ','],
    ['a|b', '|'],
    ['plain', ';'],
  ])('Text to Columns over %j starts with %j', (text, separator) => {
    expect(firstSeparator(text)).toBe(separator);
  });

  it('a decimal comma switches the thousands separator to a dot and back', () => {
    const options = startOptions(',');
    expect(options.thousands).toBe(',');
    expect(withDecimal(options, ',')).toMatchObject({ decimal: ',', thousands: '.' });
    expect(withDecimal(withDecimal(options, ','), '.')).toMatchObject({ decimal: '.', thousands: ',' });
  });

  it('a format for a later column leaves the columns before it general', () => {
    expect(withFormat(startOptions(';'), 2, { kind: 'skip' }).formats).toEqual([{ kind: 'general' }, { kind: 'general' }, { kind: 'skip' }]);
  });
});

describe('the head of a text the preview reads', () => {
  const lines = (count: number, end = '\n') => Array.from({ length: count }, (_, i) => `${i},"a${end}b"`).join(end) + end;
  it.each<[string, string, string]>([
    ['a short text whole', 'a;b\n1;2', 'a;b\n1;2'],
    ['a long text up to its 64th line break', lines(1000), lines(1000).split('\n').slice(0, 64).join('\n') + '\n'],
    ['CRLF lines by their line feeds', lines(200, '\r\n'), lines(200, '\r\n').split('\r\n').slice(0, 64).join('\r\n') + '\r\n'],
    ['one endless line cut at 1 MiB', 'x'.repeat(3 << 20), 'x'.repeat(1 << 20)],
  ])('keeps %s', (_name, text, head) => {
    expect(previewHead(text)).toBe(head);
  });

  // Bytes as a binary string; the head is read in whole base64 groups of 3 bytes.
  const headBytes = Math.floor((1 << 20) / 3) * 3;
  const row = 'ID,Name,Region,Qty\n';
  const many = row.repeat(Math.ceil((1 << 20) / row.length) + 10);
  it.each<[string, string, string]>([
    ['a short file whole', 'a,b\n1,2', 'a,b\n1,2'],
    ['a long file up to its last line break within 1 MiB', many, row.repeat(Math.floor(headBytes / row.length))],
    ['one endless line at the last whole base64 group', 'x'.repeat(2 << 20), 'x'.repeat(headBytes)],
    ['UTF-16 little-endian lines with whole code units', '\xff\xfe' + 'a\x00\n\x00'.repeat(1 << 19), '\xff\xfe' + 'a\x00\n\x00'.repeat(Math.floor((headBytes - 2) / 4))],
  ])('of the bytes, keeps %s', (_name, bytes, head) => {
    expect(atob(base64Head(btoa(bytes)))).toBe(head);
  });
});
