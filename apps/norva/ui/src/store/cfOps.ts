// The store's conditional-format operations: rules for the selection, clearing a scope, and the
// sheet's rules for the manager.
import type { AppStore } from './appStore';
import type { CfKind, CfRule } from './cfModel';
import { newRule } from './cfModel';
import type { DxfStyle } from './types';

/** Adds one rule over the selection's areas (the core numbers it and puts it first). */
export async function addCfRule(store: AppStore, kind: CfKind, dxf?: DxfStyle): Promise<boolean> {
  const ranges = await store.selectionAreas();
  return store.applyChecked({ type: 'addCfRule', sheet: store.getState().activeSheet, rule: newRule(kind, ranges, dxf) });
}

export async function clearCf(store: AppStore, scope: 'sheet' | 'selection'): Promise<boolean> {
  const sheet = store.getState().activeSheet;
  if (scope === 'sheet') return store.applyChecked({ type: 'clearCf', sheet, range: null });
  return store.applyAll((await store.selectionAreas()).map((range) => ({ type: 'clearCf', sheet, range })));
}

/** The rules of a sheet for the manager; none (and a toast) when they cannot be read. */
export async function sheetRules(store: AppStore, sheet = store.getState().activeSheet): Promise<{ rules: CfRule[]; validations: unknown[] }> {
  try {
    const found = await store.client.sheetRules(sheet);
    return { rules: found.rules as CfRule[], validations: found.validations };
  } catch (error) {
    store.pushError(error);
    return { rules: [], validations: [] };
  }
}

