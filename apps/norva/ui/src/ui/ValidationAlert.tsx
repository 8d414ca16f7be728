// The alert shown when a committed entry breaks its cell's validation rule; the answer goes back to
// the edit, which keeps, re-edits or drops the entry.
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { buttonClass, Dialog, primaryClass } from './kit';
import { useObservable } from './useStore';
import { APP_NAME } from './WindowRibbon';

type Answer = 'accept' | 'retry' | 'cancel';

const ICONS: Record<string, { glyph: string; color: string }> = {
  stop: { glyph: '✕', color: '#d13438' },
  warning: { glyph: '!', color: '#c19c00' },
  information: { glyph: 'i', color: '#0078d4' },
};

/** The buttons of each alert style, the first being the default. */
const BUTTONS: Record<string, [string, Answer][]> = {
  stop: [
    ['norva.dv.retry', 'retry'],
    ['common.cancel', 'cancel'],
  ],
  warning: [
    ['norva.dv.yes', 'accept'],
    ['norva.dv.no', 'retry'],
    ['common.cancel', 'cancel'],
  ],
  information: [
    ['common.ok', 'accept'],
    ['common.cancel', 'cancel'],
  ],
};

export function ValidationAlert({ store }: { store: AppStore }) {
  const alert = useObservable(store, (s) => s.validationAlert);
  if (!alert) return null;
  const style = alert.style in BUTTONS ? alert.style : 'stop';
  const answer = (value: Answer) => store.editing.answerValidation(value);
  const icon = ICONS[style];
  return (
    <Dialog open title={alert.title || APP_NAME} onClose={() => answer('cancel')} testId="validation-alert">
      <div className="flex gap-3" data-style={style}>
        <span aria-hidden className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-lg font-bold text-white" style={{ background: icon.color }}>
          {icon.glyph}
        </span>
        <div className="flex flex-col gap-1">
          <p className="whitespace-pre-wrap">{alert.message}</p>
          {style === 'warning' && <p>{translate('norva.dv.continue')}</p>}
        </div>
      </div>
      <div className="mt-3 flex justify-end gap-2">
        {BUTTONS[style].map(([label, value], index) => (
          <button key={value} type="button" className={index === 0 ? primaryClass : buttonClass} onClick={() => answer(value)}>
            {translate(label)}
          </button>
        ))}
      </div>
    </Dialog>
  );
}
