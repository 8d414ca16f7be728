import { chordLabel, platformIsMac, shortcutGroups, type ShortcutEntry } from '../keys/chords';
import { translate } from '../i18n/i18n';
import { buttonClass, Dialog } from './kit';

/** The shortcut help: the table's entries and the extra ones, by group in the order groups first occur. */
export function ShortcutHelp(props: {
  open: boolean;
  onClose: () => void;
  table: readonly ShortcutEntry[];
  extra?: readonly Omit<ShortcutEntry, 'run'>[];
}) {
  const mac = platformIsMac();
  return (
    <Dialog open={props.open} title={translate('shortcuts.title')} onClose={props.onClose} wide>
      <div data-testid="shortcut-help" className="mb-4 max-h-[60vh] overflow-auto">
        {shortcutGroups(props.table, props.extra).map(({ group, entries }) => (
          <section key={group ?? ''} className="mb-3">
            <h3 className="mb-1 font-semibold">{translate(group ?? 'shortcuts.general')}</h3>
            <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-0.5">
              {entries.map((entry) => (
                <div key={entry.chord} className="contents">
                  <dt className="font-mono text-xs">{chordLabel(entry.chord, mac)}</dt>
                  <dd>{translate(entry.label)}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
      <div className="flex justify-end">
        <button type="button" className={buttonClass} onClick={props.onClose}>
          {translate('common.close')}
        </button>
      </div>
    </Dialog>
  );
}
