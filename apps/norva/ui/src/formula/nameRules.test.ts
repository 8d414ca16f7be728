import { describe, expect, it } from 'vitest';
import { nameError, sheetNeedsQuotes } from './nameRules';

describe('name rules', () => {
  it.each<[string, string | null]>([
    ['Sales', null],
    ['_tax.rate?', null],
    ['\\path', null],
    ['Größe', null],
    ['XFE1', null],
    ['A1B', null],
    ['', 'norva.names.err.empty'],
    ['x'.repeat(256), 'norva.names.err.long'],
    ['my name', 'norva.names.err.space'],
    ['1st', 'norva.names.err.start'],
    ['.x', 'norva.names.err.start'],
    ['a-b', 'norva.names.err.chars'],
    ['true', 'norva.names.err.reserved'],
    ['A1', 'norva.names.err.reference'],
    ['xfd1048576', 'norva.names.err.reference'],
    ['R', 'norva.names.err.reference'],
    ['c', 'norva.names.err.reference'],
    ['RC', 'norva.names.err.reference'],
    ['R2C3', 'norva.names.err.reference'],
    ['C12', 'norva.names.err.reference'],
  ])('%s: %s', (text, error) => {
    expect(nameError(text)).toBe(error);
  });

  it.each<[string, boolean]>([
    ['Sheet1', false],
    ['Data_2024.v2', false],
    ['ABCD1', false],
    ['Q1', true],
    ['RC', true],
    ['R1C1', true],
    ['r5', true],
    ['My Sheet', true],
    ['Über', true],
    ['1st', true],
  ])('sheet %s needs quotes: %s', (name, quoted) => {
    expect(sheetNeedsQuotes(name)).toBe(quoted);
  });
});
