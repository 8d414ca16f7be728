import { describe, expect, it } from 'vitest';
import { activeArgument, FUNCTION_CATEGORIES, FUNCTIONS, findFunction, functionsIn, functionsStartingWith, insertFunctionName, searchFunctions, signatureArguments } from './catalog';

describe('function catalog', () => {
  it('lists every function once, sorted by name, each with a call form and a description', () => {
    const names = FUNCTIONS.map((entry) => entry.name);
    expect(new Set(names).size).toBe(names.length);
    expect([...names].sort()).toEqual(names);
    for (const entry of FUNCTIONS) {
      expect(entry.signature.startsWith(`${entry.name}(`), entry.name).toBe(true);
      expect(entry.description.length, entry.name).toBeGreaterThan(0);
      expect(FUNCTION_CATEGORIES).toContain(entry.category);
    }
    expect(functionsIn('financial').map((entry) => entry.name).slice(0, 3)).toEqual(['DB', 'DDB', 'EFFECT']);
  });

  it('searches names first, then every word in the name or the description', () => {
    const sum = searchFunctions('sum').map((entry) => entry.name);
    expect(sum.slice(0, 8)).toEqual(['SUM', 'SUMIF', 'SUMIFS', 'SUMPRODUCT', 'SUMSQ', 'SUMX2MY2', 'SUMX2PY2', 'SUMXMY2']);
    expect(sum).toContain('SUBTOTAL');
    expect(searchFunctions('  average   if ', 'all').map((entry) => entry.name)).toEqual(['AVERAGEIF', 'AVERAGEIFS']);
    expect(searchFunctions('', 'info')).toEqual(functionsIn('info'));
    expect(searchFunctions('date', 'text')).toEqual([]);
  });

  it('finds functions without regard to case and completes prefixes', () => {
    expect(findFunction('xlookup')?.name).toBe('XLOOKUP');
    expect(findFunction('nope')).toBeUndefined();
    expect(functionsStartingWith('ceiling').map((entry) => entry.name)).toEqual(['CEILING', 'CEILING.MATH']);
  });

  it.each<[string, string[]]>([
    ['PI()', []],
    ['IF(condition, then, [else])', ['condition', 'then', '[else]']],
    ['AND(logical1, ...)', ['logical1', '...']],
    ['AGGREGATE(function_num, options, ref1, [ref2], ...) / AGGREGATE(function_num, options, array, k)', ['function_num', 'options', 'ref1', '[ref2]', '...']],
  ])('reads the arguments of %s', (signature, args) => {
    expect(signatureArguments(signature)).toEqual(args);
  });

  it.each<[string, number, number]>([
    ['AND(logical1, ...)', 0, 0],
    ['AND(logical1, ...)', 3, 1],
    ['IF(condition, then, [else])', 2, 2],
    ['IF(condition, then, [else])', 3, -1],
    ['PI()', 0, -1],
  ])('in %s argument %i highlights %i', (signature, index, highlighted) => {
    expect(activeArgument(signatureArguments(signature), index)).toBe(highlighted);
  });

  it('inserts a chosen name over the typed part, keeping a parenthesis that follows', () => {
    expect(insertFunctionName('=vl', { start: 1, end: 3 }, 'VLOOKUP')).toEqual({ text: '=VLOOKUP(', caret: 9 });
    expect(insertFunctionName('=vl(A1', { start: 1, end: 3 }, 'VLOOKUP')).toEqual({ text: '=VLOOKUP(A1', caret: 9 });
  });
});
