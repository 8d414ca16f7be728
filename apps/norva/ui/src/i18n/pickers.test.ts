import { describe, expect, it } from 'vitest';
import { listLanguages } from './pickers';

const shape = (currentId: string, search?: string) => {
  const listing = listLanguages(currentId, search);
  return {
    current: listing.current?.id,
    groups: listing.groups.map((group) => `${group.letter}: ${group.languages.map((language) => language.id).join(' ')}`),
  };
};

describe('the language listing', () => {
  it('puts the current language first and groups the others by their bare initial in English order', () => {
    expect(shape('de')).toEqual({
      current: 'de',
      groups: [
        'C: cs', 'D: da', 'E: et en es', 'F: fr', 'G: ga', 'H: hr', 'I: it', 'L: lv lt', 'M: hu mt', 'N: nl', 'P: pl pt',
        'R: ro', 'S: sk sl fi sv', 'Ε: el', 'Б: bg',
      ],
    });
  });

  it.each<[string, string, string | undefined, string[]]>([
    ['by native label, without marks or case', 'CESTI', undefined, ['C: cs']],
    ['by English name', 'dut', undefined, ['N: nl']],
    ['by exact id only', 'da', undefined, ['D: da']],
    ['a Greek label without its accent', 'ελληνικα', undefined, ['Ε: el']],
    ['the current language among the matches', 'sl', 'sl', ['S: sk']],
    ['nothing', 'klingon', undefined, []],
  ])('searches %s', (_what, search, current, groups) => {
    expect(shape(current ?? 'en', search)).toEqual({ current, groups });
  });
});
