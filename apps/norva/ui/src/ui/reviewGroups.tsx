// The Review tab's Comments and Notes groups.
import type { ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import type { ActionName } from '../keys/shortcuts';
import type { AppStore } from '../store/appStore';
import type { IconName } from './icons';
import type { MenuEntry, MenuItem } from './kit';
import { MenuButton } from './ribbonKit';

type Command = (label: string, icon: IconName, action: ActionName | undefined, options?: { size?: 'small' | 'large'; tooltip?: string; disabled?: boolean; pressed?: boolean }) => ReactNode;
type Entry = (id: string, label: string, action: ActionName | undefined, extra?: Partial<MenuItem>) => MenuItem;

export function reviewComments(store: AppStore, command: Command): ReactNode[] {
  const sheet = store.getState().activeSheet;
  const lists = store.annotations.of(sheet);
  const view = store.annotations.getState();
  const none = lists.threads.length === 0;
  return [
    command('norva.comments.new', 'comment', 'newComment', { size: 'large' }),
    command('cmd.delete', 'trash', 'deleteAnnotations', { size: 'large', tooltip: 'norva.comments.deleteTip', disabled: none && lists.notes.length === 0 }),
    command('norva.comments.previous', 'chevronRight', 'prevComment', { disabled: none }),
    command('norva.comments.next', 'chevronRight', 'nextComment', { disabled: none }),
    command('norva.comments.show', 'comment', 'commentsPane', { size: 'large', pressed: view.pane }),
  ];
}

export function reviewNotes(store: AppStore, entry: Entry): ReactNode {
  const sheet = store.getState().activeSheet;
  const { row, col } = store.activeAnchor();
  const notes = store.annotations.of(sheet).notes;
  const here = notes.some((note) => note.row === row && note.col === col);
  const menu: MenuEntry[] = [
    entry('note-edit', here ? 'norva.notes.edit' : 'norva.notes.new', 'editNote'),
    entry('note-previous', 'norva.notes.previous', 'prevNote', notes.length ? {} : { disabled: true }),
    entry('note-next', 'norva.notes.next', 'nextNote', notes.length ? {} : { disabled: true }),
    entry('note-toggle', 'norva.notes.showHide', 'toggleNote', here ? {} : { disabled: true }),
    entry('note-all', 'norva.notes.showAll', 'showAllNotes', { checked: store.annotations.getState().showAllNotes }),
    { separator: true },
    entry('note-convert', 'norva.notes.convert', 'convertNotes', notes.length ? {} : { disabled: true }),
  ];
  return <MenuButton key="notes" label={translate('norva.notes.menu')} icon="note" size="large" disabled={store.getState().info === null} menu={menu} />;
}
