import { describe, expect, it } from 'vitest';
import {
  absoluteRangeText,
  callAt,
  checkFormula,
  cleanFormulaMessage,
  colouredReferences,
  completionTokenAt,
  cycleAbsolute,
  parseRangeText,
  plainRangeText,
  pointInsertionAt,
  references,
  tokenize,
} from './tokenizer';

const kinds = (text: string) => tokenize(text).tokens.map((t) => `${t.kind}:${t.text}`);

describe('tokenizer', () => {
  it.each<[string, string[]]>([
    ["='My Sheet'!A1", ['sheet:My Sheet', 'bang:!', 'ident:A1']],
    ["='It''s'!B2", ["sheet:It's", 'bang:!', 'ident:B2']],
    ['=Sheet1:Sheet3!A1', ['sheet:Sheet1:Sheet3', 'bang:!', 'ident:A1']],
    ['=A1:B2', ['ident:A1', 'colon::', 'ident:B2']],
    ['=Sales[Amount]+[@Qty]', ['struct:Sales[Amount]', 'plus:+', 'struct:[@Qty]']],
    ['=T[[#This Row],[a\']b]]', ["struct:T[[#This Row],[a']b]]"]],
    ['="a""b"&"c"', ['string:a"b', 'amp:&', 'string:c']],
    ['=#N/A+#n/a', ['error:#N/A', 'plus:+', 'error:#n/a']],
    ['=#FOO', ['hash:#', 'ident:FOO']],
    ['=A1#', ['ident:A1', 'hash:#']],
    ['=1.5e3+.5+2.', ['number:1.5e3', 'plus:+', 'number:.5', 'plus:+', 'number:2.']],
    ['=1e', ['number:1', 'ident:e']],
    ['=a<>b<=c>=d<e>f', ['ident:a', 'ne:<>', 'ident:b', 'le:<=', 'ident:c', 'ge:>=', 'ident:d', 'lt:<', 'ident:e', 'gt:>', 'ident:f']],
    ['=_x.y\\z?', ['ident:_x.y\\z?']],
    ['=Größe+1', ['ident:Größe', 'plus:+', 'number:1']],
    ['=@A1:A3', ['at:@', 'ident:A1', 'colon::', 'ident:A3']],
  ])('%s', (text, expected) => {
    const { tokens, error } = tokenize(text);
    expect(error).toBeNull();
    expect(tokens.map((t) => `${t.kind}:${t.text}`)).toEqual(expected);
  });

  it('places tokens by their position in the whole text', () => {
    expect(tokenize('= A1 +  2').tokens.map((t) => [t.start, t.end])).toEqual([
      [2, 4],
      [5, 6],
      [8, 9],
    ]);
  });

  it.each<[string, number, string, string[]]>([
    ["='My Sheet A1", 1, 'unterminated quoted sheet name', []],
    ["=''!A1", 1, 'empty sheet name', []],
    ["='Data'A1", 7, 'expected `!` after quoted sheet name', []],
    ['="abc', 1, 'unterminated string literal', []],
    ['=SUM([x', 5, 'unterminated structured reference', ['ident:SUM', 'lparen:(']],
    ['=T[x', 2, 'unterminated structured reference', []],
    ['=1+~', 3, 'unexpected character `~`', ['number:1', 'plus:+']],
    ['=1e999', 1, 'number out of range `1e999`', []],
  ])('%s fails at %i with "%s", keeping what it read', (text, pos, message, read) => {
    const { tokens, error } = tokenize(text);
    expect(error).toEqual({ pos, message });
    expect(tokens.map((t) => `${t.kind}:${t.text}`)).toEqual(read);
  });

  it('reads a whole sheet range token only before a "!"', () => {
    expect(kinds('=a:b')).toEqual(['ident:a', 'colon::', 'ident:b']);
    expect(kinds('=S!a:b!C1')).toEqual(['sheet:S', 'bang:!', 'ident:a', 'colon::', 'sheet:b', 'bang:!', 'ident:C1']);
  });
});

describe('syntax check', () => {
  it.each([
    '=SUM(A1:B2) C1',
    '=SUM(A1,)',
    '=F(,1)',
    '={1,-2;"a",TRUE}',
    '=A1#',
    '=SUM(A1#)',
    '=(A1,B2:C3)',
    '=SUM((A1,B2))',
    '=Sheet1:Sheet3!A1',
    "='My Sheet'!A:C+'My Sheet'!2:4",
    '=Sheet1!Rate*2',
    '=LAMBDA(x, x+1)(2)',
    '=-A1%^2',
    '=@A1:A3',
    '=Sales[Amount]',
    '=$A$1:B$2',
    '=TRUE',
    '=A1:INDEX(B:B,3)',
    '=LOG10(100)',
    '=XFE+1',
    '=SUM(C1:C5 #REF!)',
    '=(#REF!,A1)',
    '=1 + 2',
    'plain text (',
  ])('accepts %s', (text) => {
    expect(checkFormula(text)).toBeNull();
  });

  it.each<[string, number, string]>([
    ['=1 2', 3, 'unexpected number `2` after expression'],
    ['=SUM(A1', 7, 'expected `,` or `)` in call to SUM, found end of formula'],
    ['=sum(A1 2', 8, 'the intersection operator needs references on both sides'],
    ['=A1 #N/A', 4, 'the intersection operator needs references on both sides'],
    ['=if(1;2)', 5, 'expected `,` or `)` in call to IF, found `;`'],
    ['={1,2;3}', 1, 'array rows have different lengths'],
    ['={-"a"}', 3, 'array elements must be numbers, strings, booleans or error literals'],
    ['={A1}', 2, 'array elements must be numbers, strings, booleans or error literals'],
    ['={1 2}', 4, 'expected `,`, `;` or `}` in array, found number `2`'],
    ['=Sheet1!A1:Sheet2!B2', 11, 'ranges spanning different sheets are not supported'],
    ['=XFE1', 1, 'column `XFE` out of range'],
    ['=A1048577', 1, 'row `1048577` out of range'],
    ['=A1##', 4, 'unexpected `#`'],
    ['=(1,2)', 3, 'the union operator needs references on both sides'],
    ['=(A1,2)', 4, 'the union operator needs references on both sides'],
    ['=(A1', 4, 'expected `)`, found end of formula'],
    ['=1+', 3, 'unexpected end of formula'],
    ['=', 1, 'empty formula'],
    ['=)', 1, 'unexpected `)`'],
    ['=1+<=2', 3, 'unexpected `<=`'],
    ['=$', 1, 'expected a reference after `$`'],
    ["='S'!1", 5, 'expected a cell, column or row reference'],
    ["='S'!SUM(1)", 5, 'expected a cell, column or row reference after sheet name'],
    ['=A1 "x"', 4, 'unexpected string after expression'],
    ['=#REF! #n/a', 7, 'the intersection operator needs references on both sides'],
  ])('%s fails at %i: %s', (text, pos, message) => {
    expect(checkFormula(text)).toEqual({ pos, message });
  });

  it.each([
    ['parse error: unexpected `)` at position 7', 'Unexpected `)`'],
    ['Parse Error: expected a value', 'Expected a value'],
    ['reference leaves the sheet', 'Reference leaves the sheet'],
  ])('cleans the core message %s', (raw, clean) => {
    expect(cleanFormulaMessage(raw)).toBe(clean);
  });
});

describe('references', () => {
  it('reads cells, areas, whole lines, sheet prefixes and spills with their spans and parts', () => {
    const text = "=SUM($B$2:c3)+'Q 1'!D:E*Data!3:$7-F1#+G$4";
    const found = references(text).map((r) => ({ text: text.slice(r.start, r.end), kind: r.kind, sheet: r.sheet, range: r.range, prefix: r.prefix, middle: r.middle, spill: r.spill }));
    expect(found).toEqual([
      { text: '$B$2:c3', kind: 'area', sheet: null, range: { r0: 1, c0: 1, r1: 2, c1: 2 }, prefix: '', middle: ':', spill: false },
      { text: "'Q 1'!D:E", kind: 'cols', sheet: 'Q 1', range: { r0: 0, c0: 3, r1: 1_048_575, c1: 4 }, prefix: "'Q 1'!", middle: ':', spill: false },
      { text: 'Data!3:$7', kind: 'rows', sheet: 'Data', range: { r0: 2, c0: 0, r1: 6, c1: 16_383 }, prefix: 'Data!', middle: ':', spill: false },
      { text: 'F1#', kind: 'cell', sheet: null, range: { r0: 0, c0: 5, r1: 0, c1: 5 }, prefix: '', middle: '', spill: true },
      { text: 'G$4', kind: 'cell', sheet: null, range: { r0: 3, c0: 6, r1: 3, c1: 6 }, prefix: '', middle: '', spill: false },
    ]);
  });

  it('skips function names, strings and unreadable parts', () => {
    expect(references('=LOG10(A1)&"B2"&XFE9&Sheet1!Rate').map((r) => r.range)).toEqual([{ r0: 0, c0: 0, r1: 0, c1: 0 }]);
  });

  it('colours distinct targets in order of first appearance, the same range alike', () => {
    const refs = colouredReferences('=A1+B1+a1+Sheet2!A1+C1:D2+D2:C1');
    expect(refs.map((r) => r.color)).toEqual(['#2a62d6', '#d8352a', '#2a62d6', '#8a3fbf', '#2b8a3e', '#2b8a3e']);
  });

  it('colours defined names, structured references and spills through their resolvers', () => {
    const refs = colouredReferences(
      '=Rate*Sales[Amount]+B2#+SUM(Rate)+Other',
      (_sheet, row, col) => (row === 1 && col === 1 ? { r0: 1, c0: 1, r1: 4, c1: 2 } : null),
      (name) => (name === 'Rate' ? { sheet: null, range: { r0: 9, c0: 9, r1: 9, c1: 9 } } : null),
      (text) => (text === 'Sales[Amount]' ? { sheet: 'Data', range: { r0: 1, c0: 0, r1: 20, c1: 0 } } : null),
    );
    expect(refs.map((r) => [r.name ?? r.kind, r.range, r.color])).toEqual([
      ['Rate', { r0: 9, c0: 9, r1: 9, c1: 9 }, '#2a62d6'],
      ['Sales[Amount]', { r0: 1, c0: 0, r1: 20, c1: 0 }, '#d8352a'],
      ['cell', { r0: 1, c0: 1, r1: 4, c1: 2 }, '#8a3fbf'],
      ['Rate', { r0: 9, c0: 9, r1: 9, c1: 9 }, '#2a62d6'],
    ]);
  });
});

describe('editing helpers', () => {
  it('cycles the reference at the caret through its absolute forms, ranges following their first cell', () => {
    let state = { text: '=SUM(A1:B2)', caret: 7 };
    const seen: string[] = [];
    for (let step = 0; step < 4; step++) {
      state = cycleAbsolute(state.text, state.caret)!;
      seen.push(state.text);
    }
    expect(seen).toEqual(['=SUM($A$1:$B$2)', '=SUM(A$1:B$2)', '=SUM($A1:$B2)', '=SUM(A1:B2)']);
    expect(cycleAbsolute('=Data!C:D+E5#', 12)).toEqual({ text: '=Data!C:D+$E$5#', caret: 15 });
    expect(cycleAbsolute('=Data!C:D+E5#', 3)).toEqual({ text: '=Data!$C:$D+E5#', caret: 11 });
    expect(cycleAbsolute('=1+2', 2)).toBeUndefined();
  });

  it.each<[string, number, [number, number] | null]>([
    ['=', 1, [1, 1]],
    ['=A1+', 4, [4, 4]],
    ['=SUM(', 5, [5, 5]],
    ['=SUM(A1,', 8, [8, 8]],
    ['=SUM(A1', 7, [5, 7]],
    ['=SUM(A1:B2)', 6, [5, 10]],
    ['=SUM()', 5, [5, 5]],
    ['=SUM(A1)', 8, null],
    ['=SUM', 4, null],
    ['=1', 2, null],
    ['="a', 3, null],
    ['=A1+', 0, null],
    ['A1+', 3, null],
    ['=SUM(', 3, null],
    ['=(1+ )', 4, [4, 4]],
  ])('a reference may be pointed into %s at %i: %j', (text, caret, span) => {
    const found = pointInsertionAt(text, caret);
    expect(found ? [found.start, found.end] : null).toEqual(span);
  });

  it.each<[string, number, string | null]>([
    ['=SU', 3, 'SU'],
    ['=1+vl', 5, 'vl'],
    ['=SUM(A1,_x', 10, '_x'],
    ['=SU(', 3, null],
    ['=A1 SU', 6, null],
    ['SU', 2, null],
    ['="SU', 4, null],
  ])('completes the identifier in %s at %i: %s', (text, caret, prefix) => {
    expect(completionTokenAt(text, caret)?.prefix ?? null).toBe(prefix);
  });

  it.each<[string, number, { name: string; arg: number; start: number } | null]>([
    ['=IF(A1,', 7, { name: 'IF', arg: 1, start: 3 }],
    ['=IF(A1,SUM(1,2', 14, { name: 'SUM', arg: 1, start: 10 }],
    ['=IF(A1,SUM(1,2),', 16, { name: 'IF', arg: 2, start: 3 }],
    ['=IF(A1,{1,2', 11, { name: 'IF', arg: 1, start: 3 }],
    ['=(1,', 4, null],
    ['=SUM(1)', 7, null],
  ])('the call around %s at %i', (text, caret, call) => {
    expect(callAt(text, caret) ?? null).toEqual(call);
  });

  it.each<[string, object | undefined]>([
    ['B3', { sheet: null, r0: 2, c0: 1, r1: 2, c1: 1 }],
    ['=$D$9:b2', { sheet: null, r0: 1, c0: 1, r1: 8, c1: 3 }],
    ["'It''s'!A1", { sheet: "It's", r0: 0, c0: 0, r1: 0, c1: 0 }],
    ['Data!A1:A2', { sheet: 'Data', r0: 0, c0: 0, r1: 1, c1: 0 }],
    ['A0', undefined],
    ['XFE1', undefined],
    ['A:B', undefined],
    ['Sales', undefined],
  ])('reads the range text %s', (text, rect) => {
    expect(parseRangeText(text)).toEqual(rect);
  });

  it('writes absolute and plain range texts', () => {
    expect(absoluteRangeText({ r0: 1, c0: 1, r1: 1, c1: 1 })).toBe('$B$2');
    expect(absoluteRangeText({ r0: 0, c0: 0, r1: 2, c1: 3, sheet: 'My Sheet' })).toBe("'My Sheet'!$A$1:$D$3");
    expect(absoluteRangeText({ r0: 0, c0: 0, r1: 0, c1: 0, sheet: 'RC' })).toBe("'RC'!$A$1");
    expect(plainRangeText({ r0: 0, c0: 2, r1: 1_048_575, c1: 4 })).toBe('C:E');
    expect(plainRangeText({ r0: 2, c0: 0, r1: 6, c1: 16_383 })).toBe('3:7');
    expect(plainRangeText({ r0: 1, c0: 1, r1: 8, c1: 3 })).toBe('B2:D9');
  });
});
