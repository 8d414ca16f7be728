import { type Language } from './catalog';
import { localizer, setLanguage, translate } from './i18n';
import { useLanguage } from './LocaleProvider';
import { listLanguages } from './pickers';

function pendingOr(language: Language, text: string): string {
  return localizer.isAvailable(language.id) ? text : translate('language.pending', { name: text });
}

/** The drop-down of the ribbon's Language group. */
export function CompactLanguagePicker() {
  const current = useLanguage();
  const listing = listLanguages(current);
  const option = (language: Language) => (
    <option key={language.id} value={language.id} lang={language.id}>
      {pendingOr(language, language.label)}
    </option>
  );
  return (
    <select
      aria-label={translate('language.label')}
      className="rounded border border-ui-border bg-ui-bg px-1 text-xs text-ui-fg"
      value={current}
      onChange={(event) => void setLanguage(event.target.value)}
    >
      {listing.current && <optgroup label={translate('language.current')}>{option(listing.current)}</optgroup>}
      {listing.groups.map((group) => (
        <optgroup key={group.letter} label={group.letter}>
          {group.languages.map(option)}
        </optgroup>
      ))}
    </select>
  );
}
