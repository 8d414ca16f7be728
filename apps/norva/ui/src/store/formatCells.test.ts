import { describe, expect, it } from 'vitest';
import { borderEditsBetween, borderPreset, defaultInsertDeleteChoice, formatCommands, formatStateOf, insertDeleteCommand, stylePatchBetween, toggleEdge, type FormatState } from './formatCells';
import type { CellStyle } from '../client/protocolRecords';

const rgb = (value: string) => ({ kind: 'rgb' as const, value });
const thin = { style: 'thin', color: rgb('000000') };
const state = (style: CellStyle = {}, merged = false) => formatStateOf(style, merged);
const changed = (style: CellStyle, change: Partial<FormatState>) => stylePatchBetween(state(style), { ...state(style), ...change });

describe('Format Cells state', () => {
  it('reads a style with its defaults, theme fonts and accounting underline', () => {
    const read = state({
      font: { font: { kind: 'theme', value: 'major' }, size: 1400, underline: 'double', color: rgb('FF0000') },
      underlineAccounting: true,
      fill: { kind: 'pattern', color: { pattern: 'lightGray', fg: rgb('00FF00'), bg: rgb('0000FF') } },
      protection: { locked: false },
    });
    expect(read).toMatchObject({
      numberFormat: 'General',
      horizontal: 'general',
      vertical: 'bottom',
      fontFamily: 'Cambria',
      fontSize: 14,
      underline: 'doubleAccounting',
      fill: rgb('0000FF'),
      pattern: 'lightGray',
      patternColor: rgb('00FF00'),
      locked: false,
      hidden: false,
    });
    expect(read.edges.insideHorizontal).toBeNull();
  });

  it.each<[string, CellStyle, Partial<FormatState>, CellStyle | null]>([
    ['only the font size', {}, { fontSize: 12 }, { font: { size: 1200 } }],
    ['single to single accounting', { font: { underline: 'single' } }, { underline: 'singleAccounting' }, { font: { underline: 'single' }, underlineAccounting: true }],
    ['double accounting to none', { font: { underline: 'double' }, underlineAccounting: true }, { underline: 'none' }, { font: { underline: 'none' }, underlineAccounting: false }],
    ['a rotation past the limit', {}, { rotation: 120.4 }, { alignment: { textRotation: 90 } }],
    ['the colour taken away', { font: { color: rgb('FF0000') } }, { color: null }, { font: { color: { kind: 'auto' } } }],
    ['a pattern fill cleared of its pattern only', { fill: { kind: 'pattern', color: { pattern: 'darkGrid', bg: rgb('FFFF00') } } }, { pattern: null }, { fill: { kind: 'solid', color: rgb('FFFF00') } }],
    ['a pattern fill cleared of both', { fill: { kind: 'pattern', color: { pattern: 'darkGrid', bg: rgb('FFFF00') } } }, { pattern: null, fill: null }, { fill: { kind: 'none' } }],
    ['superscript and unlocked', {}, { script: 'superscript', locked: false }, { font: { verticalAlign: 'superscript' } as CellStyle['font'], protection: { locked: false } }],
    ['nothing', { font: { bold: true } }, {}, null],
  ])('the patch for %s', (_name, style, change, patch) => {
    expect(changed(style, change)).toEqual(patch);
  });

  it('writes border edits for changed edges and the commands in order', () => {
    const before = state({ borders: { top: thin } });
    const after = { ...before, merge: true, bold: true, edges: { ...before.edges, top: null, insideVertical: thin } };
    expect(borderEditsBetween(before, after)).toEqual({ top: { kind: 'none' }, insideVertical: { kind: 'line', side: thin } });
    expect(formatCommands(before, after, 2, { r0: 0, c0: 0, r1: 1, c1: 1 }).map((c) => c.type)).toEqual(['mergeCells', 'applyStyle', 'setBorders']);
    expect(formatCommands(before, { ...before, merge: true }, 2, { r0: 0, c0: 0, r1: 0, c1: 0 })).toEqual([]);
    expect(formatCommands(state({}, true), state({}, false), 2, { r0: 0, c0: 0, r1: 0, c1: 1 })).toEqual([{ type: 'unmergeCells', sheet: 2, r0: 0, c0: 0, r1: 0, c1: 1 }]);
  });

  it('applies border presets and toggles an edge by its line', () => {
    const edges = state().edges;
    const outlined = borderPreset(edges, 'outline', thin);
    expect([outlined.top, outlined.left, outlined.insideHorizontal]).toEqual([thin, thin, null]);
    expect(borderPreset(outlined, 'none', thin).top).toBeNull();
    expect(toggleEdge(outlined, 'top', thin).top).toBeNull();
    expect(toggleEdge(outlined, 'top', { ...thin, style: 'thick' }).top).toEqual({ ...thin, style: 'thick' });
  });
});

describe('Insert and Delete choices', () => {
  it('shifts sideways for a tall rectangle and builds each command', () => {
    expect(defaultInsertDeleteChoice('insert', { r0: 0, c0: 0, r1: 4, c1: 1 })).toBe('right');
    expect(defaultInsertDeleteChoice('delete', { r0: 0, c0: 0, r1: 1, c1: 1 })).toBe('up');
    const rect = { r0: 2, c0: 1, r1: 4, c1: 3 };
    expect(insertDeleteCommand('insert', 'rows', 0, rect)).toEqual({ type: 'insertRows', sheet: 0, at: 2, count: 3 });
    expect(insertDeleteCommand('delete', 'cols', 0, rect)).toEqual({ type: 'deleteCols', sheet: 0, at: 1, count: 3 });
    expect(insertDeleteCommand('delete', 'left', 0, rect)).toEqual({ type: 'deleteCells', sheet: 0, ...rect, shift: 'left' });
  });
});
