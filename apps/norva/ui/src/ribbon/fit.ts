// Which ribbon groups stay expanded in the width there is, and how tabs are cleaned up before use.

/** The width of a collapsed group's button for its label. */
export function collapsedWidth(label: string): number {
  return Math.max(52, Math.ceil(label.length * 6.2) + 22);
}

/** Group indices in the order they collapse: higher priority first, ties the rightmost first. */
function collapseOrder(priorities: readonly number[]): number[] {
  return priorities.map((_, index) => index).sort((a, b) => priorities[b] - priorities[a] || b - a);
}

/**
 * How many groups stay expanded: groups collapse one at a time in collapse order until the total
 * fits the available width; 0 when even all collapsed do not fit.
 */
export function fitGroups(widths: readonly number[], labels: readonly string[], available: number, priorities: readonly number[]): number {
  let total = widths.reduce((sum, width) => sum + width, 0);
  if (total <= available) return widths.length;
  const order = collapseOrder(priorities);
  for (let collapsed = 0; collapsed < order.length; collapsed++) {
    const index = order[collapsed];
    total += collapsedWidth(labels[index]) - widths[index];
    if (total <= available) return widths.length - collapsed - 1;
  }
  return 0;
}

/** The indices shown collapsed when `fit` of `count` groups stay expanded. */
export function collapsedGroups(count: number, fit: number, priorities: readonly number[]): Set<number> {
  return new Set(collapseOrder(priorities.slice(0, count)).slice(0, Math.max(0, count - fit)));
}

export interface Contextual {
  group: string;
  color: string;
}

export interface GroupLike {
  items: unknown;
}

export interface TabLike<G extends GroupLike = GroupLike> {
  id: string;
  groups: G[];
  contextual?: Contextual;
}

function hasItems(group: GroupLike): boolean {
  const items = group.items;
  if (items === undefined || items === null || items === false) return false;
  return !Array.isArray(items) || items.some((item) => item !== undefined && item !== null && item !== false);
}

/** Drops empty groups and tabs left without groups, and puts contextual tabs after the others. */
export function normalizeTabs<T extends TabLike>(tabs: readonly T[]): T[] {
  const kept = tabs.map((tab) => ({ ...tab, groups: tab.groups.filter(hasItems) })).filter((tab) => tab.groups.length > 0);
  return [...kept.filter((tab) => !tab.contextual), ...kept.filter((tab) => tab.contextual)];
}

/** The tabs marked as belonging to a context. */
export function markContextual<T extends TabLike>(tabs: readonly T[], group: string, color: string): T[] {
  return tabs.map((tab) => ({ ...tab, contextual: { group, color } }));
}
