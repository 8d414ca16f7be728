import { describe, expect, it } from 'vitest';
import { base64ToBytes } from '../platform/base64';
import type { AppStore } from './appStore';
import { ALLOW_OPTIONS, defaultProtectionOptions, hasPassword, newSalt, sheetProtectionEntry, workbookProtectionEntry } from './protection';

describe('protection', () => {
  it('forbids everything but selecting cells by default', () => {
    const options = defaultProtectionOptions();
    expect(Object.entries(options).filter(([, on]) => !on).map(([name]) => name)).toEqual(['selectLockedCells', 'selectUnlockedCells']);
    expect(Object.keys(options)).toHaveLength(ALLOW_OPTIONS.length + 1);
  });

  it('salts a password with 16 random bytes in padded base64, new ones each time', () => {
    const salt = newSalt();
    expect(salt).toMatch(/^[A-Za-z0-9+/]{22}==$/);
    expect(base64ToBytes(salt)).toHaveLength(16);
    expect(newSalt()).not.toBe(salt);
    expect(newSalt((bytes) => bytes.fill(255))).toBe('/////////////////////w==');
  });

  it.each([
    [undefined, false],
    [{ sheet: true, hasPassword: false }, false],
    [{ sheet: true, hasPassword: true }, true],
  ])('%j has a password: %s', (protection, expected) => {
    expect(hasPassword(protection)).toBe(expected);
  });

  it('opens the options, the password dialog, or unprotects at once without a password', async () => {
    const run = async (protection: unknown) => {
      const seen: unknown[] = [];
      const store = { sheetInfo: () => ({ id: 2, protection }), openDialog: (d: unknown) => seen.push(d), apply: async (c: unknown) => void seen.push(c) };
      await sheetProtectionEntry(store as unknown as AppStore, 2);
      return seen;
    };
    expect(await run(undefined)).toEqual([{ kind: 'protectSheet', sheet: 2 }]);
    expect(await run({ sheet: true, hasPassword: true })).toEqual([{ kind: 'unprotect', sheet: 2 }]);
    expect(await run({ sheet: true, hasPassword: false })).toEqual([{ type: 'unprotectSheet', sheet: 2 }]);
  });

  it('toggles the workbook the same way, taking windows alone as protected too', async () => {
    const run = async (workbookProtection: unknown) => {
      const seen: unknown[] = [];
      const store = { getState: () => ({ activeSheet: 3, info: { workbookProtection } }), openDialog: (d: unknown) => seen.push(d), apply: async (c: unknown) => void seen.push(c) };
      await workbookProtectionEntry(store as unknown as AppStore);
      return seen;
    };
    expect(await run(undefined)).toEqual([{ kind: 'protectWorkbook' }]);
    expect(await run({ lockStructure: false, lockWindows: false, hasPassword: true })).toEqual([{ kind: 'protectWorkbook' }]);
    expect(await run({ lockStructure: true, hasPassword: true })).toEqual([{ kind: 'unprotect', target: 'workbook', sheet: 3 }]);
    expect(await run({ lockStructure: false, lockWindows: true, hasPassword: false })).toEqual([{ type: 'unprotectWorkbook' }]);
  });
});
