// File > Options: a vertical list of option pages (the assistant, the language, and General, which
// leads to the workbook's formula options).
import { useState } from 'react';
import { translate } from '../i18n/i18n';
import { FullLanguagePicker } from '../i18n/LanguagePicker';
import { AssistantSettingsForm } from '../assistant/AssistantSettingsForm';
import type { FeatureDialogProps } from '../ui/dialogs/dialogProps';
import { buttonClass, Dialog } from '../ui/kit';

type OptionsPage = 'ai' | 'language' | 'general';

export function OptionsDialog({ store, dialog, close }: FeatureDialogProps) {
  const engine = store.assistant;
  const PAGES: readonly OptionsPage[] = engine ? ['ai', 'language', 'general'] : ['language', 'general'];
  const [page, setPage] = useState<OptionsPage>(PAGES.includes(dialog.page as OptionsPage) ? (dialog.page as OptionsPage) : PAGES[0]);
  // Extra wide: the AI page's table of actions names whole model ids in its choices.
  return (
    <Dialog open wide="extra" title={translate('settings.title')} onClose={close} testId="options-dialog">
      <div className="flex min-h-[14rem] gap-4">
        <div
          role="tablist"
          aria-orientation="vertical"
          aria-label={translate('settings.pages')}
          className="flex w-36 shrink-0 flex-col border-r border-ui-border pr-2"
          onKeyDown={(event) => {
            if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
            event.preventDefault();
            const from = ((event.target as HTMLElement).dataset.optionsPage as OptionsPage | undefined) ?? page;
            const next = PAGES[(PAGES.indexOf(from) + (event.key === 'ArrowDown' ? 1 : PAGES.length - 1)) % PAGES.length];
            setPage(next);
            event.currentTarget.querySelector<HTMLElement>(`[data-options-page="${next}"]`)?.focus();
          }}
        >
          {PAGES.map((id) => (
            <button
              key={id}
              type="button"
              role="tab"
              data-options-page={id}
              aria-selected={page === id}
              tabIndex={page === id ? 0 : -1}
              className={`rounded px-2 py-1 text-left ${page === id ? 'bg-ui-hover font-semibold' : 'hover:bg-ui-hover'}`}
              onClick={() => setPage(id)}
            >
              {translate(`settings.${id}`)}
            </button>
          ))}
        </div>
        <div role="tabpanel" aria-label={translate(`settings.${page}`)} className="flex min-w-0 flex-1 flex-col gap-3">
          {page === 'ai' && engine && <AssistantSettingsForm engine={engine} onDone={close} />}
          {page === 'language' && <FullLanguagePicker />}
          {page === 'general' && (
            <>
              <p>{translate('settings.generalText')}</p>
              <div>
                <button
                  type="button"
                  className={buttonClass}
                  onClick={() => {
                    close();
                    store.openDialog({ kind: 'formulaOptions' });
                  }}
                >
                  {translate('settings.appOptions')}
                </button>
              </div>
            </>
          )}
        </div>
      </div>
    </Dialog>
  );
}
