import { type KeyboardEvent, useId, useRef, useState } from 'react';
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

/** The searchable list of the Options dialog. */
export function FullLanguagePicker() {
  const current = useLanguage();
  const [search, setSearch] = useState('');
  const listId = useId();
  const list = useRef<HTMLUListElement>(null);
  const listing = listLanguages(current, search);
  const entries = [...(listing.current ? [listing.current] : []), ...listing.groups.flatMap((group) => group.languages)];

  const focusEntry = (index: number) => {
    const items = list.current?.querySelectorAll<HTMLElement>('[role="option"]');
    if (items?.length) items[Math.max(0, Math.min(index, items.length - 1))].focus();
  };
  const onListKey = (event: KeyboardEvent<HTMLUListElement>) => {
    const items = [...(list.current?.querySelectorAll<HTMLElement>('[role="option"]') ?? [])];
    const index = items.indexOf(document.activeElement as HTMLElement);
    const moves: Record<string, number> = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: items.length - 1 };
    if (event.key in moves) focusEntry(moves[event.key]);
    else if ((event.key === 'Enter' || event.key === ' ') && index >= 0) void setLanguage(entries[index].id);
    else return;
    event.preventDefault();
  };
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown') focusEntry(0);
    else if (event.key === 'Enter' && entries.length) void setLanguage(entries[0].id);
    else return;
    event.preventDefault();
  };
  const entry = (language: Language) => (
    <li
      key={language.id}
      role="option"
      tabIndex={-1}
      aria-selected={language.id === current}
      className="flex cursor-default justify-between gap-4 rounded px-2 py-1 hover:bg-ui-hover focus:bg-ui-active focus:outline-none"
      onClick={() => void setLanguage(language.id)}
    >
      <span lang={language.id}>{language.label}</span>
      <span className="text-ui-muted">{pendingOr(language, language.english)}</span>
    </li>
  );

  return (
    <section className="flex flex-col gap-2 text-sm">
      <p>{translate('language.optionsText')}</p>
      <input
        type="search"
        aria-label={translate('language.search')}
        aria-controls={listId}
        placeholder={translate('language.search')}
        className="rounded border border-ui-border px-2 py-1"
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        onKeyDown={onSearchKey}
      />
      {entries.length === 0 ? (
        <p role="status">{translate('language.none')}</p>
      ) : (
        <ul id={listId} ref={list} role="listbox" aria-label={translate('settings.language')} className="max-h-72 overflow-auto" onKeyDown={onListKey}>
          {listing.current && (
            <li role="presentation">
              <h3 className="px-2 pt-1 text-xs font-semibold uppercase text-ui-muted">{translate('language.current')}</h3>
              <ul role="group">{entry(listing.current)}</ul>
            </li>
          )}
          {listing.groups.map((group) => (
            <li key={group.letter} role="presentation">
              <h3 className="px-2 pt-1 text-xs font-semibold uppercase text-ui-muted">{group.letter}</h3>
              <ul role="group">{group.languages.map(entry)}</ul>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
