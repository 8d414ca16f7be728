// Formulas › Function Library: one menu per function category, each entry putting its function into
// the formula being edited and the last one opening Insert Function on that category.
import { findFunction, functionsIn, type FunctionCategory, type FunctionEntry } from '../formula/catalog';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { IconName } from './icons';
import type { MenuEntry } from './kit';
import { ButtonStack, MenuButton } from './ribbonKit';

interface CategoryMenu {
  id: string;
  label: string;
  icon: IconName;
  /** The Insert Function category its last entry opens. */
  dialogCategory: FunctionCategory | 'recent';
  sections: (store: AppStore) => { heading?: string; functions: FunctionEntry[] }[];
}

const single = (category: FunctionCategory) => () => [{ functions: functionsIn(category) }];

export const FUNCTION_MENUS: CategoryMenu[] = [
  {
    id: 'recent',
    label: 'norva.fn.recentlyUsed',
    icon: 'fx',
    dialogCategory: 'recent',
    sections: (store) => [{ functions: store.editing.recentFunctions().flatMap((name) => findFunction(name) ?? []) }],
  },
  { id: 'financial', label: 'norva.fn.cat.financial', icon: 'currency', dialogCategory: 'financial', sections: single('financial') },
  { id: 'logical', label: 'norva.fn.cat.logical', icon: 'fx', dialogCategory: 'logical', sections: single('logical') },
  { id: 'text', label: 'norva.fn.cat.text', icon: 'fx', dialogCategory: 'text', sections: single('text') },
  { id: 'datetime', label: 'norva.fn.cat.datetime', icon: 'fx', dialogCategory: 'datetime', sections: single('datetime') },
  { id: 'lookup', label: 'norva.fn.cat.lookup', icon: 'find', dialogCategory: 'lookup', sections: single('lookup') },
  { id: 'math', label: 'norva.fn.cat.math', icon: 'calc', dialogCategory: 'math', sections: single('math') },
  {
    id: 'more',
    label: 'norva.fn.moreMenu',
    icon: 'fx',
    dialogCategory: 'statistical',
    sections: () => [
      { heading: 'norva.fn.cat.statistical', functions: functionsIn('statistical') },
      { heading: 'norva.fn.cat.info', functions: functionsIn('info') },
    ],
  },
];

function menuEntries(store: AppStore, menu: CategoryMenu): MenuEntry[] {
  const entries: MenuEntry[] = menu.sections(store).flatMap(({ heading, functions }): MenuEntry[] => [
    ...(heading ? [{ separator: true as const, label: translate(heading) }] : []),
    ...functions.map((entry) => ({
      id: `fn-${entry.name}`,
      label: entry.name,
      tooltip: `${entry.signature}\n${entry.description}`,
      onSelect: () => store.editing.insertIntoFormula(entry.name, true),
    })),
  ]);
  return [...entries, { separator: true }, { id: `fn-dialog-${menu.id}`, label: translate('norva.fn.insertFunctionDots'), onSelect: () => store.openDialog({ kind: 'insertFunction', category: menu.dialogCategory }) }];
}

/** The category menus as small labelled buttons, three to a column, so the tab's other groups keep their room. */
export function functionMenuButtons(store: AppStore, loaded: boolean) {
  const columns = [FUNCTION_MENUS.slice(0, 3), FUNCTION_MENUS.slice(3, 6), FUNCTION_MENUS.slice(6)];
  return columns.map((column) => (
    <ButtonStack key={column[0].id}>
      {column.map((menu) => (
        <MenuButton key={menu.id} label={translate(menu.label)} icon={menu.icon} showLabel disabled={!loaded} menu={menuEntries(store, menu)} />
      ))}
    </ButtonStack>
  ));
}
