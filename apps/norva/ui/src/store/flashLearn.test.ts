import { describe, expect, it } from 'vitest';
import { applyCase, evaluateSegment, learnString, suggest, textInput, type ExampleRow, type FormatValues } from './flashLearn';

const rows = (table: [string[], string][], numbers: (number | null)[][] = []): ExampleRow[] =>
  table.map(([sources, target], row) => ({ row, sources, numbers: numbers[row] ?? sources.map(() => null), target }));

// The core's number formatting, for the few codes the cases use.
const isoDate: FormatValues = async (values, code) =>
  values.map((value) => (code === 'yyyy-mm-dd' ? new Date(Date.UTC(1899, 11, 30) + value * 86_400_000).toISOString().slice(0, 10) : String(value)));

describe('learning and applying a program', () => {
  it.each([
    {
      name: 'proper-case first names from lower-case full names',
      table: [[['john smith'], 'John'], [['mary jones'], 'Mary'], [['ada lovelace'], ''], [['bo'], '']] as [string[], string][],
      program: [{ kind: 'token', col: 0, index: 0, delim: null, case: 'proper' }],
      cells: [{ row: 2, input: 'Ada' }, { row: 3, input: 'Bo' }],
    },
    {
      name: 'a repeated source in upper case',
      table: [[['oslo', 'no'], 'NO'], [['rome', 'it'], 'IT'], [['bern', 'ch'], '']] as [string[], string][],
      program: [{ kind: 'field', col: 1, case: 'upper' }],
      cells: [{ row: 2, input: 'CH' }],
    },
    {
      name: 'last name, comma and initial',
      table: [[['Ann Lee'], 'Lee, A'], [['Bob Ray'], 'Ray, B'], [['Cy Tan'], '']] as [string[], string][],
      program: [{ kind: 'token', col: 0, index: 1, delim: null, case: 'keep' }, { kind: 'literal', text: ', ' }, { kind: 'initial', col: 0, index: 0, case: 'keep' }],
      cells: [{ row: 2, input: 'Tan, C' }],
    },
    {
      name: 'a header row that fits no program is left out',
      table: [[['Name'], 'First'], [['ann lee'], 'ann'], [['bob ray'], 'bob'], [['cy tan'], '']] as [string[], string][],
      program: [{ kind: 'token', col: 0, index: 0, delim: null, case: 'keep' }],
      cells: [{ row: 3, input: 'cy' }],
    },
  ])('$name', async ({ table, program, cells }) => {
    const found = await suggest(rows(table), 0, isoDate);
    expect(found?.program).toEqual(program);
    expect(found?.cells).toEqual(cells);
  });

  it('learns the yyyy-mm-dd format of dates stored as serial numbers', async () => {
    const found = await suggest(
      rows([[['45322'], '2024-01-31'], [['45323'], '2024-02-01'], [['45351'], '']], [[45322], [45323], [45351]]),
      0,
      isoDate,
    );
    expect(found?.program).toEqual([{ kind: 'format', col: 0, code: 'yyyy-mm-dd' }]);
    expect(found?.cells).toEqual([{ row: 2, input: '2024-02-29' }]);
  });

  it('finds nothing when the examples disagree, and stops at the expansion bound', () => {
    expect(learnString(rows([[['abc'], 'Zebra quartz'], [['def'], 'Yellow wombat']]))).toBeNull();
    const names = rows([[['john smith'], 'John'], [['mary jones'], 'Mary']]);
    const stats = { expansions: 0 };
    expect(learnString(names, 1, stats)).toBeNull();
    expect(stats.expansions).toBe(1);
    expect(learnString(names)).not.toBeNull();
  });
});

describe('segments and cases', () => {
  it.each([
    [{ kind: 'substring', col: 0, start: -4, end: 0, case: 'keep' }, 'INV-2024', '2024'],
    [{ kind: 'substring', col: 0, start: 0, end: 3, case: 'lower' }, 'INV-2024', 'inv'],
    [{ kind: 'substring', col: 0, start: 6, end: 12, case: 'keep' }, 'INV-2024', null],
    [{ kind: 'token', col: 0, index: 1, delim: '-', case: 'keep' }, 'a-b-c', 'b'],
    [{ kind: 'token', col: 0, index: 5, delim: '-', case: 'keep' }, 'a-b-c', null],
    [{ kind: 'initial', col: 0, index: -1, case: 'upper' }, 'ann marie lee', 'L'],
    [{ kind: 'field', col: 0, case: 'keep' }, '', null],
  ] as const)('%j on %j gives %j', (segment, source, text) => {
    expect(evaluateSegment(segment, [source])).toBe(text);
  });

  it.each([
    ["o'neil mcdonald-smith", "O'neil Mcdonald-Smith"],
    ['ÉCOLE du 3e âge', 'École Du 3e Âge'],
  ])('proper case of %j is %j', (text, proper) => {
    expect(applyCase(text, 'proper')).toBe(proper);
  });
});

describe('written values', () => {
  it.each([
    ['00123', "'00123"],
    ['1,5', "'1,5"],
    ['12/31', "'12/31"],
    ['-x', "'-x"],
    ['=A1', "'=A1"],
    ['TRUE', "'TRUE"],
    ['Ann', 'Ann'],
    ['3 apples', '3 apples'],
  ])('%j is written as %j', (value, input) => {
    expect(textInput(value)).toBe(input);
  });
});
