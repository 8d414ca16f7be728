import { describe, expect, it } from 'vitest';
import { isCompact } from './compact';

function windowWith(forced: unknown, narrow: boolean): Window {
  return { __VELMORA_FORCE_COMPACT__: forced, matchMedia: (query: string) => ({ matches: narrow && query === '(max-width: 899px)' }) } as unknown as Window;
}

describe('compact layout', () => {
  it.each([
    [undefined, true, true],
    [undefined, false, false],
    [false, true, false],
    [true, false, true],
    ['yes', false, false],
  ])('forced %j, narrow window %s: %s', (forced, narrow, expected) => {
    expect(isCompact(windowWith(forced, narrow))).toBe(expected);
  });
});
