// The editing paths users feel as they type and paste: checking and colouring a long formula on
// every key, completing a prefix over the catalog and many names, copying a large block and
// reading a large pasted text.
import { bench, describe } from 'vitest';
import { FUNCTIONS, functionsStartingWith } from '../src/formula/catalog';
import { checkFormula, colouredReferences, tokenize } from '../src/formula/tokenizer';
import { parsePastedText } from '../src/store/clipboard';
import { formulaNamesStartingWith, type DefinedName } from '../src/store/names';

// About 4,000 characters holding 300 references.
const parts: string[] = [];
for (let k = 0; k < 300; k++) parts.push(k % 3 === 0 ? `SUM($A${k + 1}:C${k + 2})` : k % 3 === 1 ? `Data!B${k + 1}` : `'My Sheet'!D${k + 1}`);
const FORMULA = `=${parts.join('+')}`;

const NAMES: DefinedName[] = Array.from({ length: 10_000 }, (_, k) => ({
  name: `Name${String(k).padStart(5, '0')}`,
  refersTo: `Sheet1!$A$${k + 1}`,
  range: { sheet: 0, r0: k, c0: 0, r1: k, c1: 0 },
}));

// 1,000,000 fields of about 8 bytes.
const PASTED = Array.from({ length: 100_000 }, (_, row) => Array.from({ length: 10 }, (_, col) => `v${(row * 10 + col) % 1_000_000}`.padEnd(7, 'x')).join('\t')).join('\n');

describe(`formula of ${FORMULA.length} characters, 300 references`, () => {
  bench('tokenize, check and colour', () => {
    tokenize(FORMULA);
    checkFormula(FORMULA);
    colouredReferences(FORMULA);
  });
});

describe(`completion over ${FUNCTIONS.length} functions and 10,000 names`, () => {
  bench('prefix "Na" and "SU"', () => {
    const names = formulaNamesStartingWith(NAMES, 0, 'Na');
    functionsStartingWith('SU');
    if (names.length === 0) throw new Error('no names');
  });
});

describe('clipboard', () => {
  bench(`parsePastedText of 1,000,000 cells (${(PASTED.length / 1e6).toFixed(1)} MB)`, () => {
    parsePastedText(PASTED);
  }, { iterations: 5 });
});
