// The error-checking settings of the page: background checking and its rules, kept in local storage.
export const ERROR_RULES = ['errorValue', 'inconsistentFormula', 'numberAsText', 'emptyCellRefs', 'unlockedFormula'] as const;
export type ErrorRule = (typeof ERROR_RULES)[number];

export interface ErrorSettings {
  background: boolean;
  rules: ErrorRule[];
}

export const ERROR_SETTINGS_KEY = 'velmora.norva.errorChecking';
const DEFAULT_RULES: ErrorRule[] = ERROR_RULES.filter((rule) => rule !== 'emptyCellRefs');

/** Only an explicit false turns background checking off; unknown rules are dropped; rules keep their order. */
export function normaliseErrorSettings(value: unknown): ErrorSettings {
  const record = typeof value === 'object' && value !== null ? (value as { background?: unknown; rules?: unknown }) : {};
  const rules = Array.isArray(record.rules) ? ERROR_RULES.filter((rule) => (record.rules as unknown[]).includes(rule)) : DEFAULT_RULES;
  return { background: record.background !== false, rules };
}

export function readErrorSettings(): ErrorSettings {
  try {
    return normaliseErrorSettings(JSON.parse(globalThis.localStorage?.getItem(ERROR_SETTINGS_KEY) ?? 'null'));
  } catch {
    return normaliseErrorSettings(null);
  }
}

export function writeErrorSettings(settings: ErrorSettings): void {
  try {
    globalThis.localStorage?.setItem(ERROR_SETTINGS_KEY, JSON.stringify(normaliseErrorSettings(settings)));
  } catch {
    // A page without storage keeps checking with the defaults.
  }
}
