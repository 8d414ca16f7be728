// The Formulas tab's Defined Names group.
import type { ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import type { ActionName } from '../keys/shortcuts';
import type { AppStore } from '../store/appStore';
import type { IconName } from './icons';
import type { MenuEntry, MenuItem } from './kit';
import { MenuButton, SplitButton } from './ribbonKit';
import { pasteableNames } from './dialogs/NameTools';

type Command = (label: string, icon: IconName, action: ActionName | undefined, options?: { size?: 'small' | 'large'; showLabel?: boolean }) => ReactNode;
type Entry = (id: string, label: string, action: ActionName | undefined, extra?: Partial<MenuItem>) => MenuItem;

export function definedNamesGroup(store: AppStore, command: Command, entry: Entry): ReactNode[] {
  const loaded = store.getState().info !== null;
  const names = loaded ? pasteableNames(store) : [];
  const define = () => store.openDialog({ kind: 'defineName' });
  const useMenu: MenuEntry[] = [
    ...names.map((name) => ({ id: `use-${name}`, label: name, onSelect: () => store.editing.insertIntoFormula(name) })),
    { separator: true },
    entry('paste-names', 'norva.pasteNames.menu', 'pasteNames'),
  ];
  return [
    command('norva.names.manager', 'options', 'nameManager', { size: 'large' }),
    <SplitButton
      key="define"
      label={translate('norva.names.define')}
      icon="plus"
      showLabel
      disabled={!loaded}
      onClick={define}
      menuLabel={translate('norva.names.defineMenu')}
      menu={[{ id: 'define-name', label: translate('norva.names.defineDots'), onSelect: define }, entry('apply-names', 'norva.applyNames.menu', 'applyNames', names.length ? {} : { disabled: true })]}
    />,
    <MenuButton key="use" label={translate('norva.names.useInFormula')} icon="fx" showLabel disabled={names.length === 0} menu={useMenu} />,
    command('norva.names.createFromSelection', 'table', 'createNames', { showLabel: true }),
  ];
}
