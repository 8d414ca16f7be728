// The Home tab's Conditional Formatting menu: groups that open their lists beside it, ready-made
// rules added at once, and the entries that open the rule dialogs.
import { useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { BAR_COLORS, COLOR_SCALES, colorScaleKind, dataBarKind, HIGHLIGHT_QUICKS, ICON_SET_GROUPS, iconSetKind, TOP_BOTTOM_QUICKS, type CfKind } from '../store/cfModel';
import { addCfRule, clearCf, scopeRange } from '../store/cfOps';
import { MenuList, type MenuEntry } from './kit';

type Group = 'highlight' | 'rules' | 'dataBars' | 'colorScales' | 'iconSets' | 'clearRules';

const swatch = (colors: readonly string[]) => (
  <span aria-hidden className="inline-flex h-3 w-4 overflow-hidden rounded-sm">
    {colors.map((color) => (
      <span key={color} className="flex-1" style={{ background: `#${color}` }} />
    ))}
  </span>
);

function groupItems(store: AppStore, group: Group, ruleDialog: () => void): MenuEntry[] {
  const add = (id: string, label: string, kind: CfKind, icon?: ReactNode): MenuEntry => ({ id, label, icon, onSelect: () => void addCfRule(store, kind) });
  const more: MenuEntry[] = [{ separator: true }, { id: 'cf-more', label: translate('norva.cf.moreRules'), onSelect: ruleDialog }];
  const quick = (id: string): MenuEntry => ({ id: `cf-${id}`, label: translate(`norva.cf.quick.${id}`), onSelect: () => store.openDialog({ kind: 'cfQuick', quick: id }) });
  switch (group) {
    case 'highlight':
      return [...HIGHLIGHT_QUICKS.map(quick), ...more];
    case 'rules':
      return [...TOP_BOTTOM_QUICKS.map(quick), ...more];
    case 'dataBars':
      return [
        { separator: true, label: translate('norva.cf.gradientFill') },
        ...BAR_COLORS.map((bar) => add(`cf-bar-${bar.id}`, translate(`norva.cf.bar.${bar.id}`), dataBarKind(bar.color, false), swatch([bar.color]))),
        { separator: true, label: translate('norva.cf.solidFill') },
        ...BAR_COLORS.map((bar) => add(`cf-bar-solid-${bar.id}`, translate(`norva.cf.barSolid.${bar.id}`), dataBarKind(bar.color, true), swatch([bar.color]))),
        ...more,
      ];
    case 'colorScales':
      return [...COLOR_SCALES.map((scale) => add(`cf-scale-${scale.id}`, translate(`norva.cf.scale.${scale.id}`), colorScaleKind(scale.colors), swatch(scale.colors))), ...more];
    case 'iconSets':
      return [
        ...ICON_SET_GROUPS.flatMap((set): MenuEntry[] => [
          { separator: true, label: translate(`norva.cf.iconGroup.${set.id}`) },
          ...set.sets.map((name) => add(`cf-icons-${name}`, translate(`norva.cf.icons.${name}`), iconSetKind(name))),
        ]),
        ...more,
      ];
    case 'clearRules':
      return [
        { id: 'cf-clear-selection', label: translate('norva.cf.clearSelection'), onSelect: () => void clearCf(store, 'selection') },
        { id: 'cf-clear-sheet', label: translate('norva.cf.clearSheet'), onSelect: () => void clearCf(store, 'sheet') },
        ...(scopeRange(store, 'table') ? [{ id: 'cf-clear-table', label: translate('norva.cf.clearTable'), onSelect: () => void clearCf(store, 'table') }] : []),
        ...(scopeRange(store, 'pivot') ? [{ id: 'cf-clear-pivot', label: translate('norva.cf.clearPivot'), onSelect: () => void clearCf(store, 'pivot') }] : []),
      ];
  }
}

const GROUP_LABELS: Record<Group, string> = {
  highlight: 'norva.cf.highlight',
  rules: 'norva.cf.rules',
  dataBars: 'norva.cf.dataBars',
  colorScales: 'norva.cf.colorScales',
  iconSets: 'norva.cf.iconSets',
  clearRules: 'norva.cf.clearRules',
};
const RULE_GROUPS: readonly Group[] = ['highlight', 'rules', 'dataBars', 'colorScales', 'iconSets'];

/**
 * The menu's body inside the ribbon's drop-down: a group opens its list beside the menu on hover, a
 * click or the right arrow, as the other menus' submenus do; every chosen entry closes it.
 */
export function CfMenu({ store, close }: { store: AppStore; close: () => void }) {
  const [open, setOpen] = useState<Group | null>(null);
  const ruleDialog = () => store.openDialog({ kind: 'cfRule' });
  const groupButton = (id: Group) => (
    <button
      key={id}
      type="button"
      role="menuitem"
      aria-haspopup="menu"
      aria-expanded={open === id}
      className={`flex w-full items-center px-3 py-1 text-left hover:bg-ui-hover focus:bg-ui-hover focus:outline-none ${open === id ? 'bg-ui-hover' : ''}`}
      onMouseEnter={() => setOpen(id)}
      onClick={() => setOpen(id)}
      onKeyDown={(event) => {
        if (event.key === 'ArrowRight' || event.key === ' ') {
          event.preventDefault();
          setOpen(id);
        } else if (event.key === 'ArrowLeft' && open === id) {
          event.preventDefault();
          event.stopPropagation();
          setOpen(null);
        }
      }}
    >
      <span className="flex-1">{translate(GROUP_LABELS[id])}</span>›
    </button>
  );
  // An entry without a list closes the open one when the pointer reaches it.
  const plain = (items: MenuEntry[]) => (
    <div onMouseEnter={() => setOpen(null)}>
      <MenuList label={translate('norva.cf.menu')} items={items} onDone={close} />
    </div>
  );
  return (
    <div className="flex items-start text-sm">
      <div role="menu" aria-label={translate('norva.cf.menu')} className="w-64 py-1">
        {RULE_GROUPS.map(groupButton)}
        <div role="separator" className="my-1 border-t border-ui-border" />
        {plain([{ id: 'cf-new', label: translate('norva.cf.newRule'), onSelect: ruleDialog }])}
        {groupButton('clearRules')}
        {plain([{ id: 'cf-manage', label: translate('norva.cf.manage'), onSelect: () => store.openDialog({ kind: 'cfManage' }) }])}
      </div>
      {open && (
        <div className="max-h-72 w-64 overflow-auto border-l border-ui-border">
          <MenuList label={translate(GROUP_LABELS[open])} items={groupItems(store, open, ruleDialog)} onDone={close} />
        </div>
      )}
    </div>
  );
}
