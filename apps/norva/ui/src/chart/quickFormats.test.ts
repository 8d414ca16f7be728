import { describe, expect, it } from 'vitest';
import type { Chart } from './record';
import { clampedField, errorBarKind, offersDataTable, pointsOfEmu, setAreaFormat, setDataTable, setDataTableOptions, setErrorBars, setLinesAndBars, setTextFormat, setUpDownGap, textFormatOf, widthField } from './quickFormats';

const literal = { type: 'literal' as const, values: [1, 2] };
const line: Chart = { kind: { type: 'line', grouping: 'standard', markers: false }, series: [{ values: literal }, { values: literal }] };

describe('format pane fields', () => {
  it.each([
    ['1,5', 19_050],
    [' 2.25 ', 28_575],
    ['', undefined],
    ['wide', null],
  ])('reads the width %j as %s EMU', (text, emu) => {
    expect(widthField(text)).toBe(emu);
  });

  it('clamps whole numbers and shows EMU as points', () => {
    expect([clampedField('800', 0, 500), clampedField('-5', 0, 500), clampedField('12,6', 0, 500)]).toEqual([500, 0, 13]);
    expect([pointsOfEmu(19_050), pointsOfEmu(undefined)]).toEqual(['1.5', '']);
  });
});

describe('quick formats', () => {
  it('sets and reads error bars, both ways on scatter charts', () => {
    const bars = setErrorBars(line, 'percentage');
    expect(bars.series.map((s) => s.errorBars)).toEqual([[{ direction: 'y', amount: { type: 'percentage', value: 5 } }], [{ direction: 'y', amount: { type: 'percentage', value: 5 } }]]);
    expect(errorBarKind(bars)).toBe('percentage');
    expect(setErrorBars({ ...line, kind: { type: 'scatter', style: 'marker' } }, 'stdErr', 1).series.map((s) => s.errorBars?.length)).toEqual([undefined, 2]);
    expect(errorBarKind(setErrorBars(bars, 'none'))).toBe('none');
  });

  it('switches the data table, high-low lines and up-down bars', () => {
    expect(setDataTable({ ...line, dataTable: { outline: false } }, 'keys').dataTable).toEqual({ outline: false, keys: true });
    expect('dataTable' in setDataTable(line, 'none')).toBe(false);
    const on = setLinesAndBars(line, { highLow: true, upDown: true });
    expect([on.highLowLines, on.upDownBars]).toEqual([{}, { gapWidth: 150 }]);
    expect(Object.keys(setLinesAndBars(on, { highLow: false, upDown: false }))).toEqual(['kind', 'series']);
  });

  it('keeps the data table borders on unless switched off, and its keys off unless on', () => {
    const table = { ...line, dataTable: {} };
    const off = setDataTableOptions(table, { horizontal: false, outline: false, keys: true });
    expect(off.dataTable).toEqual({ horizontal: false, outline: false, keys: true });
    expect(setDataTableOptions(off, { horizontal: true, outline: true, keys: false }).dataTable).toEqual({});
    expect(setDataTableOptions(line, { keys: true })).toBe(line);
  });

  it.each([
    ['800', 500],
    ['-3', 0],
    ['', undefined],
  ])('stores the up/down gap width %j as %s', (text, gap) => {
    expect(setUpDownGap({ ...line, upDownBars: { gapWidth: 150 } }, text).upDownBars).toEqual(gap === undefined ? {} : { gapWidth: gap });
  });

  it('leaves up/down bars alone for text that is no number, and adds none', () => {
    const bars = { ...line, upDownBars: { gapWidth: 90 } };
    expect(setUpDownGap(bars, 'wide')).toBe(bars);
    expect(setUpDownGap(line, '80')).toBe(line);
  });

  it.each<[string, Chart['kind'], boolean]>([
    ['columns', { type: 'bar', direction: 'column', grouping: 'clustered' }, true],
    ['horizontal bars', { type: 'bar', direction: 'bar', grouping: 'clustered' }, false],
    ['lines', line.kind, true],
    ['pie', { type: 'pie' }, false],
    ['scatter', { type: 'scatter', style: 'marker' }, false],
  ])('offers a data table for %s: %s', (_name, kind, offered) => {
    expect(offersDataTable({ ...line, kind })).toBe(offered);
  });

  it('merges area formats and drops empty ones', () => {
    const none = setAreaFormat(line, 'plotArea', { fill: { type: 'none' } });
    expect(none.plotArea).toEqual({ fill: { type: 'none' } });
    expect('plotArea' in setAreaFormat(none, 'plotArea', { fill: null })).toBe(false);
    expect(setAreaFormat(line, 'chartArea', { line: { width: 12_700 }, shadow: true }).chartArea).toEqual({ line: { width: 12_700 }, shadow: true });
  });
});

describe('text formats', () => {
  const withAxes: Chart = { ...line, axes: { cat: {}, val: { title: {} } }, dataLabels: { showValue: true, textFormat: { size: 9 } } };
  it.each<[string, Parameters<typeof setTextFormat>[1]]>([
    ['the chart', null],
    ['the title', { type: 'title' }],
    ['the legend', { type: 'legend' }],
    ['an axis', { type: 'axis', axis: 'cat' }],
    ['an axis title', { type: 'axisTitle', axis: 'val' }],
    ['a data table', { type: 'dataTable' }],
  ])('merges into %s and removes what is cleared', (_name, el) => {
    const bold = setTextFormat(withAxes, el, { bold: true, size: 12 });
    expect(textFormatOf(bold, el)).toEqual({ bold: true, size: 12 });
    expect(textFormatOf(setTextFormat(bold, el, { bold: false, size: undefined }), el)).toBeUndefined();
  });

  it('gives a series its own labels copied from the chart before changing them', () => {
    const next = setTextFormat(withAxes, { type: 'dataLabels', series: 1 }, { italic: true });
    expect(next.series[1].dataLabels).toEqual({ showValue: true, textFormat: { size: 9, italic: true } });
    expect(next.series[0].dataLabels).toBeUndefined();
    expect(next.dataLabels?.textFormat).toEqual({ size: 9 });
  });
});
