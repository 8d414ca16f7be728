// The Home tab's Conditional Formatting menu: groups that open their lists in place, ready-made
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

const GROUPS: { id: Group; label: string }[] = [
  { id: 'highlight', label: 'norva.cf.highlight' },
  { id: 'rules', label: 'norva.cf.rules' },
  { id: 'dataBars', label: 'norva.cf.dataBars' },
  { id: 'colorScales', label: 'norva.cf.colorScales' },
  { id: 'iconSets', label: 'norva.cf.iconSets' },
];

/** The menu's body inside the ribbon's drop-down; every chosen entry closes it. */
export function CfMenu({ store, close }: { store: AppStore; close: () => void }) {
  const [open, setOpen] = useState<Group | null>(null);
  const ruleDialog = () => store.openDialog({ kind: 'cfRule' });
  const groupButton = (id: Group, label: string) => (
    <div key={id}>
      <button
        type="button"
        role="menuitem"
        aria-haspopup="menu"
        aria-expanded={open === id}
        className="flex w-full items-center px-3 py-1 text-left hover:bg-ui-hover focus:bg-ui-hover focus:outline-none"
        onClick={() => setOpen(open === id ? null : id)}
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
        <span className="flex-1">{translate(label)}</span>›
      </button>
      {open === id && (
        <div className="ml-3 max-h-72 overflow-auto border-l border-ui-border">
          <MenuList label={translate(label)} items={groupItems(store, id, ruleDialog)} onDone={close} />
        </div>
      )}
    </div>
  );
  return (
    <div role="menu" aria-label={translate('norva.cf.menu')} className="w-64 py-1 text-sm">
      {GROUPS.map((group) => groupButton(group.id, group.label))}
      <div role="separator" className="my-1 border-t border-ui-border" />
      <MenuList
        label={translate('norva.cf.menu')}
        items={[{ id: 'cf-new', label: translate('norva.cf.newRule'), onSelect: ruleDialog }]}
        onDone={close}
      />
      {groupButton('clearRules', 'norva.cf.clearRules')}
      <MenuList label={translate('norva.cf.menu')} items={[{ id: 'cf-manage', label: translate('norva.cf.manage'), onSelect: () => store.openDialog({ kind: 'cfManage' }) }]} onDone={close} />
    </div>
  );
}
