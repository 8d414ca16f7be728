// The grid's context menus for cells, columns and rows, built from the cell action table.
import { translate } from '../i18n/i18n';
import type { ActionName, Actions } from '../keys/shortcuts';
import type { MenuEntry } from './kit';

export type MenuZone = 'cell' | 'colHeader' | 'rowHeader';

/** What the menus need to know of the active cell and the selection. */
export interface MenuState {
  note: boolean;
  noteVisible: boolean;
  thread: boolean;
  link: boolean;
  hasMerge: boolean;
  /** The active cell lies in a table. */
  table?: boolean;
  /** Which parts of the active cell's look (after conditional formatting) it has. */
  look?: { color: boolean; font: boolean; icon: boolean };
}

const SEPARATOR: MenuEntry = { separator: true };

export function cellMenu(zone: MenuZone, actions: Actions, state: MenuState): { label: string; items: MenuEntry[] } {
  const item = (id: string, label: string, action: ActionName | undefined, shortcut?: string, disabled = false, arg?: string): MenuEntry => {
    const run = action ? actions[action] : undefined;
    return { id, label: translate(label), shortcut, disabled: !run || disabled, onSelect: () => void run?.(arg) };
  };
  const looks = (['color', 'font', 'icon'] as const).filter((part) => state.look?.[part]);
  const SORT_LOOK = { color: 'norva.sort.selectedColorTop', font: 'norva.sort.selectedFontTop', icon: 'norva.sort.selectedIconTop' };
  const FILTER_LOOK = { color: 'norva.filter.bySelectedColor', font: 'norva.filter.bySelectedFont', icon: 'norva.filter.bySelectedIcon' };
  const clipboard = [
    item('cut', 'cmd.cut', 'cut', 'Mod+X'),
    item('copy', 'cmd.copy', 'copy', 'Mod+C'),
    item('paste', 'cmd.paste', 'paste', 'Mod+V'),
    item('paste-values', 'norva.pasteValues', 'pasteValues', 'Mod+Shift+V'),
    SEPARATOR,
  ];
  if (zone === 'colHeader') {
    return {
      label: translate('norva.column'),
      items: [
        ...clipboard,
        item('insert-cols', 'norva.insertCols', 'insertCols'),
        item('delete-cols', 'norva.deleteCols', 'deleteCols'),
        item('clear', 'norva.clearContents', 'clearContents', 'Delete'),
        SEPARATOR,
        item('format', 'norva.formatCellsDots', 'formatCells', 'Mod+1'),
        item('col-width', 'norva.colWidthDots', 'colWidth'),
        item('autofit', 'norva.autofitColWidth2', 'autofitCols'),
        item('hide', 'norva.hide', 'hideCols'),
        item('unhide', 'norva.unhide', 'unhideCols'),
      ],
    };
  }
  if (zone === 'rowHeader') {
    return {
      label: translate('norva.row'),
      items: [
        ...clipboard,
        item('insert-rows', 'norva.insertRows', 'insertRows'),
        item('delete-rows', 'norva.deleteRows', 'deleteRows'),
        item('clear', 'norva.clearContents', 'clearContents', 'Delete'),
        SEPARATOR,
        item('format', 'norva.formatCellsDots', 'formatCells', 'Mod+1'),
        item('row-height', 'norva.rowHeightDots', 'rowHeight'),
        item('hide', 'norva.hide', 'hideRows'),
        item('unhide', 'norva.unhide', 'unhideRows'),
      ],
    };
  }
  const annotations: MenuEntry[] = [
    state.thread ? item('reply-comment', 'norva.comments.reply', 'replyComment') : item('new-comment', 'norva.comments.new', 'newComment', 'Mod+Shift+F2'),
    ...(state.thread ? [item('delete-comment', 'norva.comments.delete', 'deleteComment')] : []),
    item('note', state.note ? 'norva.notes.edit' : 'norva.notes.new', 'editNote', 'Shift+F2'),
    ...(state.note ? [item('toggle-note', state.noteVisible ? 'norva.notes.hide' : 'norva.notes.show', 'toggleNote'), item('delete-note', 'norva.notes.delete', 'deleteNote')] : []),
    SEPARATOR,
    ...(state.link
      ? [item('edit-link', 'norva.link.edit', 'link', 'Mod+K'), item('open-link', 'norva.link.open', 'openLink'), item('remove-link', 'norva.link.remove', 'removeLink')]
      : [item('link', 'norva.link.button', 'link', 'Mod+K')]),
    SEPARATOR,
  ];
  return {
    label: translate('norva.cell'),
    items: [
      ...clipboard,
      ...annotations,
      item('insert-cells', 'norva.insertDots', 'insertCells'),
      item('delete-cells', 'norva.deleteDots', 'deleteCells'),
      item('insert-rows', 'norva.insertRows', 'insertRows'),
      item('insert-cols', 'norva.insertCols', 'insertCols'),
      item('delete-rows', 'norva.deleteRows', 'deleteRows'),
      item('delete-cols', 'norva.deleteCols', 'deleteCols'),
      SEPARATOR,
      ...(state.table
        ? [
            item('table-insert-rows', 'norva.table.insertRowsAbove', 'tableRowsCols', undefined, false, 'insertRows'),
            item('table-insert-cols', 'norva.table.insertColsLeft', 'tableRowsCols', undefined, false, 'insertCols'),
            item('table-delete-rows', 'norva.table.deleteRows', 'tableRowsCols', undefined, false, 'deleteRows'),
            item('table-delete-cols', 'norva.table.deleteCols', 'tableRowsCols', undefined, false, 'deleteCols'),
            SEPARATOR,
          ]
        : []),
      item('clear', 'norva.clearContents', 'clearContents', 'Delete'),
      SEPARATOR,
      item('sort-asc', 'norva.sortAsc', 'sortAsc'),
      item('sort-desc', 'norva.sortDesc', 'sortDesc'),
      ...looks.map((part) => item(`sort-${part}`, SORT_LOOK[part], 'sortBySelected', undefined, false, part)),
      item('custom-sort', 'norva.customSort', 'customSort'),
      SEPARATOR,
      item('filter-value', 'norva.filter.bySelectedValue', 'filterBySelected', undefined, false, 'value'),
      ...looks.map((part) => item(`filter-${part}`, FILTER_LOOK[part], 'filterBySelected', undefined, false, part)),
      SEPARATOR,
      item('merge-center', 'norva.mergeCenter', 'mergeCenter'),
      item('merge-cells', 'norva.mergeCells', 'mergeCells'),
      item('unmerge', 'norva.unmergeCells', 'unmergeCells', undefined, !state.hasMerge),
      SEPARATOR,
      item('format', 'norva.formatCellsDots', 'formatCells', 'Mod+1'),
      item('row-height', 'norva.rowHeightDots', 'rowHeight'),
      item('col-width', 'norva.colWidthDots', 'colWidth'),
    ],
  };
}
