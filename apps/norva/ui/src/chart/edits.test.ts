import { describe, expect, it } from 'vitest';
import { applyChartStyle, applyColourSet, chartReferences, applyQuickLayout, chartSourceRange, currentColourSet, elementState, keepSeriesTypes, parseNumberField, parseSeriesData, parseTitle, seriesDataText, setSecondaryAxis, setSeriesFill, switchRowColumn, toggleElement } from './edits';
import { applyPreset, comboChart, comboRows, presetById, presetOf } from './presets';
import type { Chart, Series } from './record';

const ref = (formula: string) => ({ type: 'ref' as const, formula });
const columns: Chart = { kind: { type: 'bar', direction: 'column', grouping: 'clustered' }, series: [{ values: ref('Sheet1!$B$2:$B$5') }], axes: { cat: {}, val: {} }, gapWidth: 219, overlap: -27 };
const preset = (id: string) => presetById(id)!;
const accent = (k: number) => ({ type: 'solid', color: { kind: 'theme', value: { slot: `accent${k}`, tint: 0 } } });

describe('presets', () => {
  it.each<[string, Chart, (c: Chart) => Chart, Partial<Chart>]>([
    ['doughnut from clustered columns', columns, (c) => applyPreset(c, preset('doughnut')), { kind: { type: 'doughnut' }, varyColors: true, holeSize: 75, legend: { position: 'bottom' }, title: {}, gapWidth: undefined }],
    ['and back to clustered columns', columns, (c) => applyPreset(applyPreset(c, preset('doughnut')), preset('colClustered')), { varyColors: undefined, holeSize: undefined, gapWidth: 219, overlap: -27, axes: { cat: {}, val: { majorGridlines: true } } }],
    ['stacked bars overlap fully', columns, (c) => applyPreset(c, preset('barStacked')), { kind: { type: 'bar', direction: 'bar', grouping: 'stacked' }, gapWidth: 150, overlap: 100 }],
    [
      'scatter takes the first series as x values',
      { ...columns, series: ['B', 'C', 'D'].map((col) => ({ values: ref(`Sheet1!$${col}$2:$${col}$9`) })) },
      (c) => applyPreset(c, preset('scatter')),
      { categories: ref('Sheet1!$B$2:$B$9'), series: [{ values: ref('Sheet1!$C$2:$C$9') }, { values: ref('Sheet1!$D$2:$D$9') }] },
    ],
    [
      'combo on the secondary axis',
      { ...columns, series: [{ values: ref('A1:A2') }, { values: ref('B1:B2') }] },
      (c) => applyPreset(c, preset('comboColLineSecondary')),
      { kind: { type: 'combo' }, series: [{ values: ref('A1:A2'), kind: { type: 'bar', direction: 'column', grouping: 'clustered' } }, { values: ref('B1:B2'), kind: { type: 'line', grouping: 'standard', markers: false }, axis: 'secondary' }], axes: { cat: {}, val: {}, secondVal: { crosses: { type: 'max' } } } },
    ],
    ['quick layout 2 on a pie keeps outside-end labels', applyPreset(columns, preset('pie')), (c) => applyQuickLayout(c, 2), { dataLabels: { position: 'outsideEnd', showValue: true }, legend: { position: 'top' } }],
    ['quick layout 2 on a doughnut centres them', applyPreset(columns, preset('doughnut')), (c) => applyQuickLayout(c, 2), { dataLabels: { position: 'center', showValue: true } }],
    ['colour set colorful2 on a varied pie fills its points', applyPreset(columns, preset('pie')), (c) => applyColourSet(c, 'colorful2', 3), { series: [{ values: ref('Sheet1!$B$2:$B$5'), dataPoints: [accent(2), accent(4), accent(6)].map((fill, idx) => ({ idx, fill })) }] as Series[] }],
    ['colour set mono3 sets its style and clears own fills', setSeriesFill(columns, 0, undefined, { kind: 'rgb', value: 'FF0000' }), (c) => applyColourSet(c, 'mono3', 0), { style: 5, series: [{ values: ref('Sheet1!$B$2:$B$5') }] }],
    ['chart style 2 hides the value axis and labels inside the end', columns, (c) => applyChartStyle(c, 2), { gapWidth: 50, overlap: 0, dataLabels: { position: 'insideEnd', showValue: true }, axes: { cat: {}, val: { delete: true } } }],
  ])('%s', (_name, before, edit, expected) => {
    const after = edit(before);
    for (const [key, value] of Object.entries(expected)) expect(after[key as keyof Chart]).toEqual(value);
    expect(before).toEqual(structuredClone(before));
  });

  it('builds a combo chart from a type and axis per series', () => {
    const three = { ...columns, series: ['B', 'C', 'D'].map((col) => ({ values: ref(`Sheet1!$${col}$2:$${col}$5`) })) };
    const rows = comboRows(three);
    expect(rows).toEqual([{ type: 'colClustered', secondary: false }, { type: 'colClustered', secondary: false }, { type: 'line', secondary: false }]);
    const secondary = comboChart(three, [rows[0], rows[1], { type: 'lineMarkers', secondary: true }]);
    expect(secondary.kind).toEqual({ type: 'combo' });
    expect(secondary.series.map((s) => [s.kind, s.axis])).toEqual([
      [{ type: 'bar', direction: 'column', grouping: 'clustered' }, undefined],
      [{ type: 'bar', direction: 'column', grouping: 'clustered' }, undefined],
      [{ type: 'line', grouping: 'standard', markers: true }, 'secondary'],
    ]);
    expect(secondary.axes?.secondVal).toEqual({ crosses: { type: 'max' } });
    expect([secondary.gapWidth, secondary.overlap]).toEqual([219, -27]);
    // The rows read back from the combo chart; unticking the axis removes it, and without bars the spacing goes.
    expect(comboRows(secondary)[2]).toEqual({ type: 'lineMarkers', secondary: true });
    const lines = comboChart(secondary, (['line', 'area', 'areaStacked'] as const).map((type) => ({ type, secondary: false })));
    expect(lines.axes?.secondVal).toBeUndefined();
    expect([lines.gapWidth, lines.overlap]).toEqual([undefined, undefined]);
    expect(comboRows(lines).map((r) => r.type)).toEqual(['line', 'area', 'areaStacked']);
  });

  it('knows which preset a chart is', () => {
    expect(presetOf(applyPreset(columns, preset('lineMarkers')))?.id).toBe('lineMarkers');
    const combo = applyPreset({ ...columns, series: [{ values: ref('A1') }, { values: ref('B1') }] }, preset('comboColLineSecondary'));
    expect(presetOf(combo)?.id).toBe('comboColLineSecondary');
    expect(presetOf(setSecondaryAxis(combo, 1, false))?.id).toBe('comboColLine');
    expect(presetOf({ kind: { type: 'combo' }, series: [] })).toBeUndefined();
  });

  it('reads the colour set and the element state back', () => {
    expect(currentColourSet(applyColourSet(columns, 'gray', 0))).toBe('gray');
    expect(currentColourSet(applyColourSet(columns, 'colorful2', 0))).toBeNull();
    const state = elementState(toggleElement(toggleElement(columns, { el: 'legend', position: 'top' }), { el: 'chartTitle', mode: 'overlay' }));
    expect([state.legend, state.title, state.labels, state.axes.val]).toEqual(['top', 'overlay', 'none', true]);
  });
});

describe('series and title texts', () => {
  it.each([
    ['=Sheet1!$B$2:$B$5', ref('Sheet1!$B$2:$B$5'), '=Sheet1!$B$2:$B$5'],
    ['={1,,"a ""b""",2.5}', { type: 'literal', values: [1, null, 'a "b"', 2.5] }, '={1,,"a ""b""",2.5}'],
    ['1, 2, -3', { type: 'literal', values: [1, 2, -3] }, '={1,2,-3}'],
    ['Sales', ref('Sales'), '=Sales'],
    ['=', undefined, ''],
  ])('%s', (text, data, shown) => {
    expect(parseSeriesData(text)).toEqual(data);
    expect(seriesDataText(data as never)).toBe(shown);
  });

  it('reads titles and number fields', () => {
    expect([parseTitle('=A1'), parseTitle(' Q1 '), parseTitle('   '), parseTitle('=')]).toEqual([ref('A1'), { type: 'literal', text: ' Q1 ' }, undefined, { type: 'literal', text: '=' }]);
    expect(['1,5', ' 2 ', '', 'x', '1,5,2'].map(parseNumberField)).toEqual([1.5, 2, undefined, null, null]);
  });
});

describe('switching rows and columns', () => {
  const chart = (cols: string[], extra: Partial<Series> = {}): Chart => ({ ...columns, series: cols.map((c) => ({ values: ref(`Sheet1!$${c}$2:$${c}$5`), name: ref(`Sheet1!$${c}$1`), ...extra })), categories: undefined });
  it('refuses series that are not adjacent', () => {
    expect(switchRowColumn(chart(['B', 'D']), 'Sheet1')).toBeNull();
  });

  it('runs the series along the rows of the block, named by the categories', () => {
    const switched = switchRowColumn({ ...chart(['B', 'C'], { categories: ref('Sheet1!$A$2:$A$5') }) }, 'Sheet1')!;
    expect(switched.series.map((s) => [s.name && 'formula' in s.name ? s.name.formula : '', s.values.type === 'ref' ? s.values.formula : ''])).toEqual([
      ['Sheet1!$A$2', 'Sheet1!$B$2:$C$2'],
      ['Sheet1!$A$3', 'Sheet1!$B$3:$C$3'],
      ['Sheet1!$A$4', 'Sheet1!$B$4:$C$4'],
      ['Sheet1!$A$5', 'Sheet1!$B$5:$C$5'],
    ]);
    expect(switched.categories).toEqual(ref('Sheet1!$B$1:$C$1'));
    expect(chartSourceRange(chart(['B', 'C']), 'Sheet1')).toEqual({ sheet: 'Sheet1', r0: 0, c0: 1, r1: 4, c1: 2 });
  });

  it('keeps the series type and axis of each place when a new data range re-plans the series', () => {
    const line = { type: 'line', grouping: 'standard', markers: false } as const;
    const before: Series[] = [{ values: ref('B2:B5') }, { values: ref('C2:C5'), kind: line, axis: 'secondary' }];
    const planned = chart(['B', 'C', 'D']).series;
    expect(keepSeriesTypes(before, planned).map((s) => [s.kind?.type, s.axis, s.values])).toEqual([
      [undefined, undefined, planned[0].values],
      ['line', 'secondary', planned[1].values],
      [undefined, undefined, planned[2].values],
    ]);
  });
});

describe('chart references', () => {
  it('lists each series reference on the shown sheet once, in the colour of its part', () => {
    const chart: Chart = {
      ...columns,
      categories: ref('Sheet1!$A$2:$A$4'),
      series: [
        { name: ref('Sheet1!$B$1'), values: ref('Sheet1!$B$2:$B$4') },
        { name: { type: 'literal', text: 'Typed' }, values: ref("'Other data'!$C$2:$C$4") },
        { name: ref('$D$1'), values: ref('D2:D4'), categories: ref('Sheet1!$A$2:$A$4') },
      ],
    };
    expect(chartReferences(chart, 'Sheet1', 'sheet1')).toEqual([
      { range: { r0: 0, c0: 1, r1: 0, c1: 1 }, color: '#d8352a' },
      { range: { r0: 1, c0: 0, r1: 3, c1: 0 }, color: '#8a3fbf' },
      { range: { r0: 1, c0: 1, r1: 3, c1: 1 }, color: '#2a62d6' },
      { range: { r0: 0, c0: 3, r1: 0, c1: 3 }, color: '#d8352a' },
      { range: { r0: 1, c0: 3, r1: 3, c1: 3 }, color: '#2a62d6' },
    ]);
    expect(chartReferences(chart, 'Sheet1', 'Other data')).toEqual([{ range: { r0: 1, c0: 2, r1: 3, c1: 2 }, color: '#2a62d6' }]);
  });
});
