import { describe, expect, it } from 'vitest';
import { normaliseErrorSettings } from '../../store/errorSettings';
import { listedFunctions, signatureArguments } from './Formulas';

describe('Insert Function lists', () => {
  it('shows the recent names in order, dropping unknown ones, and searches all functions from there', () => {
    expect(listedFunctions('recent', '', ['SUM', 'NOPE', 'IF']).map((f) => f.name)).toEqual(['SUM', 'IF']);
    expect(listedFunctions('recent', 'sumi', []).map((f) => f.name)).toEqual(['SUMIF', 'SUMIFS']);
  });

  it('keeps a search inside its category, and clearing it shows the category again', () => {
    const math = listedFunctions('math', '', []);
    expect(math.every((f) => f.category === 'math')).toBe(true);
    expect(listedFunctions('math', 'average', []).every((f) => f.category === 'math')).toBe(true);
    expect(listedFunctions('text', 'zzzz', [])).toEqual([]);
  });
});

describe('error-checking settings', () => {
  it.each([
    [null, { background: true, rules: ['errorValue', 'inconsistentFormula', 'numberAsText', 'unlockedFormula'] }],
    [{ background: 0, rules: ['numberAsText', 'bogus', 'errorValue'] }, { background: true, rules: ['errorValue', 'numberAsText'] }],
    [{ background: false, rules: [] }, { background: false, rules: [] }],
  ])('%j reads as %j', (stored, expected) => {
    expect(normaliseErrorSettings(stored)).toEqual(expected);
  });
});

describe('the argument list of a signature', () => {
  it.each([
    ['SUMIF(range, criteria, [sum_range])', ['range', 'criteria', '[sum_range]']],
    ['PI()', []],
    ['AVERAGE(number1, [number2], ...)', ['number1', '[number2]', '...']],
    ['AGGREGATE(function_num, options, ref1, [ref2], ...) / AGGREGATE(function_num, options, array, k)', ['function_num', 'options', 'ref1', '[ref2]', '...']],
    ['IFS(test1, value1, [test2, value2], ...)', ['test1', 'value1', '[test2, value2]', '...']],
  ])('%s', (signature, args) => expect(signatureArguments(signature)).toEqual(args));
});
