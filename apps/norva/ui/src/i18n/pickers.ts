// What the language pickers list: the current language first, then the others by native label.
import { type Language, languages } from './catalog';

export interface LanguageGroup {
  letter: string;
  languages: Language[];
}

export interface LanguageListing {
  current?: Language;
  groups: LanguageGroup[];
}

const collator = new Intl.Collator('en');

/** Lower case without diacritic marks, for grouping and searching. */
export function foldText(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

function grouped(others: Language[]): LanguageGroup[] {
  const groups: LanguageGroup[] = [];
  for (const language of [...others].sort((a, b) => collator.compare(a.label, b.label))) {
    const letter = foldText(language.label).charAt(0).toUpperCase();
    const last = groups[groups.length - 1];
    if (last?.letter === letter) last.languages.push(language);
    else groups.push({ letter, languages: [language] });
  }
  return groups;
}

/** The languages whose native label or English name holds the search text, or whose id it is. */
export function listLanguages(currentId: string, search = ''): LanguageListing {
  const wanted = foldText(search.trim());
  const matches = (language: Language) =>
    !wanted || foldText(language.label).includes(wanted) || foldText(language.english).includes(wanted) || language.id === wanted;
  const shown = languages.filter(matches);
  return {
    current: shown.find((language) => language.id === currentId),
    groups: grouped(shown.filter((language) => language.id !== currentId)),
  };
}
