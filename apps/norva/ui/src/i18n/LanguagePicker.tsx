import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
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

/**
 * The settings dialog's picker: a search over native labels, English names and ids, and the list
 * it leaves, the current language first; the arrow keys, Home and End move, Enter or Space picks.
 */
export function FullLanguagePicker() {
  const current = useLanguage();
  const [search, setSearch] = useState('');
  const list = useRef<HTMLDivElement>(null);
  const listing = listLanguages(current, search);
  const sections = [
    ...(listing.current ? [{ heading: translate('language.current'), languages: [listing.current] }] : []),
    ...listing.groups.map((group) => ({ heading: group.letter, languages: group.languages })),
  ];
  const ordered = sections.flatMap((section) => section.languages);
  const entries = () => [...(list.current?.querySelectorAll<HTMLElement>('[role="option"]') ?? [])];
  const focusEntry = (at: number) => entries()[Math.max(0, Math.min(ordered.length - 1, at))]?.focus();
  // The picked entry moves under the current language's heading and is drawn anew: the focus
  // follows it, so the dialog's keys (Escape, Tab) keep working.
  const [picked, setPicked] = useState<string | null>(null);
  useEffect(() => {
    if (picked === null || picked !== current) return;
    const lost = !document.activeElement || document.activeElement === document.body;
    if (lost) list.current?.querySelector<HTMLElement>(`[data-language="${picked}"]`)?.focus();
    setPicked(null);
  }, [picked, current]);
  const pick = (language: Language) => {
    setPicked(language.id);
    void setLanguage(language.id);
  };
  const onEntryKey = (event: KeyboardEvent, at: number) => {
    const moves: Record<string, number> = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: ordered.length - 1 };
    if (event.key in moves) {
      event.preventDefault();
      focusEntry(moves[event.key]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      pick(ordered[at]);
    }
  };
  let index = 0;
  return (
    <div className="flex min-w-0 flex-col gap-2">
      <p>{translate('language.optionsText')}</p>
      <input
        type="search"
        aria-label={translate('language.search')}
        placeholder={translate('language.search')}
        className="rounded border border-ui-border bg-ui-bg px-2 py-1"
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' && ordered.length) {
            event.preventDefault();
            focusEntry(0);
          } else if (event.key === 'Enter' && ordered.length) {
            event.preventDefault();
            pick(ordered[0]);
          }
        }}
      />
      {ordered.length === 0 ? (
        <p role="status" className="text-ui-muted">
          {translate('language.none')}
        </p>
      ) : (
        <div ref={list} role="listbox" aria-label={translate('language.label')} className="max-h-64 overflow-auto rounded border border-ui-border">
          {sections.map((section) => (
            <div key={section.heading} role="group" aria-label={section.heading}>
              <div className="bg-ui-panel px-2 text-xs font-semibold text-ui-muted">{section.heading}</div>
              {section.languages.map((language) => {
                const at = index++;
                const chosen = language.id === current;
                return (
                  <div
                    key={language.id}
                    role="option"
                    aria-selected={chosen}
                    data-language={language.id}
                    tabIndex={at === 0 ? 0 : -1}
                    className={`flex cursor-default justify-between gap-4 px-2 py-0.5 outline-none focus:bg-ui-hover ${chosen ? 'bg-ui-active' : 'hover:bg-ui-hover'}`}
                    onClick={() => pick(language)}
                    onKeyDown={(event) => onEntryKey(event, at)}
                  >
                    <span lang={language.id}>{language.label}</span>
                    <span className="text-ui-muted">{pendingOr(language, language.english)}</span>
                  </div>
                );
              })}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
