import { describe, expect, it } from 'vitest';
import { addConsolidationRef, consolidateCommand, consolidationSource, DEFAULT_CONSOLIDATE } from './consolidate';
import type { SheetInfo } from '../client/protocolRecords';

const sheets = [{ id: 0, name: 'Sheet1' }, { id: 4, name: "Bob's Data" }] as SheetInfo[];

describe('consolidation references', () => {
  it.each([
    ['A1:B3', { sheet: 0, r0: 0, c0: 0, r1: 2, c1: 1 }],
    ['=$C$2', { sheet: 0, r0: 1, c0: 2, r1: 1, c1: 2 }],
    ["'bob''s data'!B2:C4", { sheet: 4, r0: 1, c0: 1, r1: 3, c1: 2 }],
    ['Missing!A1', null],
    ['A:A', null],
    ['A1+B1', null],
    ['', null],
  ])('reads %j', (text, source) => {
    expect(consolidationSource(text, sheets, 0)).toEqual(source);
  });

  it('adds a valid reference once, without its "="', () => {
    const once = addConsolidationRef([], '=A1:B3', sheets, 0);
    expect(once).toEqual(['A1:B3']);
    expect(addConsolidationRef(once, 'a1:b3', sheets, 0)).toEqual(['A1:B3']);
    expect(addConsolidationRef(once, 'Nowhere!A1', sheets, 0)).toEqual(['A1:B3']);
  });

  it('sends the command only when every reference resolves', () => {
    const state = { ...DEFAULT_CONSOLIDATE, refs: ['A1:A3', "'Bob''s Data'!A1:A3"], topRow: true };
    expect(consolidateCommand(state, sheets, 0, { row: 5, col: 2 })).toEqual({
      type: 'consolidate',
      sheet: 0,
      row: 5,
      col: 2,
      function: 'sum',
      sources: [
        { sheet: 0, r0: 0, c0: 0, r1: 2, c1: 0 },
        { sheet: 4, r0: 0, c0: 0, r1: 2, c1: 0 },
      ],
      topRow: true,
      leftCol: false,
      links: false,
    });
    expect(consolidateCommand({ ...state, refs: ['A1', 'Gone!A1'] }, sheets, 0, { row: 0, col: 0 })).toBeNull();
  });
});
