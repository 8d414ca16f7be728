// The store's conditional-format operations: rules for the selection, clearing a scope, and the
// sheet's rules for the manager.
import type { DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';
import type { PivotController } from './pivots';
import type { TableController } from './tables';
import type { CfKind, CfRule } from './cfModel';
import { newRule } from './cfModel';
import type { DxfStyle, Rect } from '../client/protocolRecords';

/** What a conditional format operation may touch of the page. */
type CfHost = StateFace & DocumentFace & SelectionFace & DialogFace & {
  readonly pivots: Pick<PivotController, 'active'>;
  readonly tables: Pick<TableController, 'active'>;
};

export type CfScope = 'selection' | 'sheet' | 'table' | 'pivot';

/** The range of the table or pivot table around the active cell, or null when it lies in none. */
export function scopeRange(store: CfHost, scope: 'table' | 'pivot'): Rect | null {
  if (scope === 'pivot') return store.pivots.active()?.location ?? null;
  const table = store.tables.active();
  return table ? { r0: table.r0, c0: table.c0, r1: table.r1, c1: table.c1 } : null;
}

/** Adds one rule over the selection's areas (the core numbers it and puts it first). */
export async function addCfRule(store: CfHost, kind: CfKind, dxf?: DxfStyle): Promise<boolean> {
  const ranges = await store.selectionAreas();
  return store.applyChecked({ type: 'addCfRule', sheet: store.getState().activeSheet, rule: newRule(kind, ranges, dxf) });
}

export async function clearCf(store: CfHost, scope: CfScope): Promise<boolean> {
  const sheet = store.getState().activeSheet;
  if (scope === 'sheet') return store.applyChecked({ type: 'clearCf', sheet, range: null });
  if (scope === 'table' || scope === 'pivot') {
    const range = scopeRange(store, scope);
    return range ? store.applyChecked({ type: 'clearCf', sheet, range }) : false;
  }
  return store.applyAll((await store.selectionAreas()).map((range) => ({ type: 'clearCf', sheet, range })));
}

/** The rules of a sheet for the manager; none (and a toast) when they cannot be read. */
export async function sheetRules(store: CfHost, sheet = store.getState().activeSheet): Promise<{ rules: CfRule[]; validations: unknown[] }> {
  try {
    const found = await store.client.sheetRules(sheet);
    return { rules: found.rules as CfRule[], validations: found.validations };
  } catch (error) {
    store.pushError(error);
    return { rules: [], validations: [] };
  }
}

