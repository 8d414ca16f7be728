// The sort, filter and rule paths users feel: the current region of a large table, a search and
// the date tree over a filter column's 10,000 values, and the rules manager's diff of 1,000 rules.
import { bench, describe } from 'vitest';
import { cfCommands, newRule, type CfRule } from '../src/store/cfModel';
import { dateGroupsFilter, dateTree, searchValues, type FilterValue } from '../src/store/filterModel';
import { currentRegion } from '../src/store/sortModel';

const ROWS = 100_000;
const COLS = 10;
const filled = new Set<number>();
for (let row = 0; row < ROWS; row++) for (let col = 0; col < COLS; col++) filled.add(row * 16_384 + col);
const used = { lastRow: ROWS - 1, lastCol: COLS - 1 };

const VALUES: FilterValue[] = Array.from({ length: 10_000 }, (_, k) => ({ display: `item ${k}`, count: 10 }));
const DATES: FilterValue[] = Array.from({ length: 10_000 }, (_, k) => {
  const date = new Date(Date.UTC(2000, 0, 1 + k));
  return { display: date.toISOString().slice(0, 10), date: [date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate()] as [number, number, number] };
});
const ticked = new Set(DATES.map((value) => value.display));
ticked.delete(DATES[5_000].display);

const A1 = [{ r0: 0, c0: 0, r1: 0, c1: 0 }];
const LOADED: CfRule[] = Array.from({ length: 1_000 }, (_, k) => ({ ...newRule({ type: 'containsText', text: `t${k}` }, A1), id: k + 1, priority: k + 1 }));
// The list after a move, an edit and a new rule, as the manager hands it back.
const EDITED = [newRule({ type: 'containsBlanks' }, A1), LOADED[999], ...LOADED.slice(0, 500), { ...LOADED[500], stopIfTrue: true }, ...LOADED.slice(501, 999)];

describe('sort and filter models', () => {
  bench('currentRegion of 100,000 x 10 loaded cells', () => {
    currentRegion((row, col) => filled.has(row * 16_384 + col), 500, 5, used);
  });
  bench('filter list search keystroke over 10,000 values', () => {
    searchValues(VALUES, 'item 12');
  });
  bench('date tree of 10,000 dates with one day unticked', () => {
    dateTree(DATES);
    dateGroupsFilter(DATES, ticked);
  });
  bench('rules manager diff of 1,000 rules', () => {
    cfCommands(0, LOADED, EDITED);
  });
});
