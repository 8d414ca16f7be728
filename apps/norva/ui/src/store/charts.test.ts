import { beforeEach, describe, expect, it } from 'vitest';
import { FakeCore } from '../../dev/fakeCore';
import type { Anchor } from '../chart/anchors';
import { DocumentClient } from '../client/documentClient';
import { AppStore } from './appStore';
import type { ChartObject } from './charts';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const at = (col: number, row: number): Anchor => ({ type: 'twoCell', from: { col, colOffset: 0, row, rowOffset: 0 }, to: { col: col + 3, colOffset: 0, row: row + 5, rowOffset: 0 } });
const chart = { kind: { type: 'bar' as const, direction: 'column' as const, grouping: 'clustered' as const }, series: [{ values: { type: 'literal' as const, values: [1, 2] } }] };

// The chart family on top of the fake core: lists, data and the add and update commands.
let charts: ChartObject[];
let requests: string[];
let refuseAdds: boolean;
let store: AppStore;

beforeEach(async () => {
  const core = new FakeCore();
  charts = [];
  requests = [];
  refuseAdds = false;
  let nextId = 1;
  const patch = (revision: number) => ({ ok: { type: 'patch', envelope: { revision, patch: { sheets: null, cells: [], cols: [], rows: [], styles: null, cycle: null, structural: [], chartSheets: [0] }, canUndo: true, canRedo: false, dirty: true } } });
  const client = new DocumentClient({
    dispatch: async (request) => {
      const r = request as { type: string; sheet?: number; command?: { type: string; anchor?: Anchor; chart?: ChartObject['chart']; id?: number } };
      requests.push(r.type === 'apply' ? `apply:${r.command!.type}` : r.type);
      if (r.type === 'sheetCharts') return { ok: { type: 'charts', charts: structuredClone(charts) } };
      if (r.type === 'chartData') return { ok: { type: 'chartData', data: { series: [{ name: 'S', categories: ['a', 'b'], values: [1, 2] }] } } };
      if (r.type === 'apply' && r.command!.type === 'addChart') {
        if (refuseAdds) return { err: { code: 'protected', message: 'The sheet is protected.' } };
        charts.push({ id: nextId++, anchor: r.command!.anchor!, chart: r.command!.chart! });
        return patch(store.getState().revision + 1);
      }
      if (r.type === 'apply' && r.command!.type === 'updateChart') {
        charts = charts.map((c) => (c.id === r.command!.id ? { ...c, chart: r.command!.chart! } : c));
        return patch(store.getState().revision + 1);
      }
      return core.dispatch(request);
    },
  });
  store = new AppStore(client);
  await store.init();
  await settle();
});

describe('the chart controller', () => {
  it('adds a chart and selects it, and answers false when the core refuses', async () => {
    expect(await store.charts.add(0, at(2, 1), chart)).toBe(true);
    expect(store.charts.selection).toEqual({ sheet: 0, id: 1, element: null });
    store.charts.deselect();
    refuseAdds = true;
    expect(await store.charts.add(0, at(5, 1), chart)).toBe(false);
    expect(store.charts.selection).toBeNull();
    expect(store.charts.list(0)).toHaveLength(1);
  });

  it('fetches the data again once the record changed, before building the new scene', async () => {
    await store.charts.add(0, at(2, 1), chart);
    const object = () => store.charts.list(0)[0];
    expect(store.charts.scene(0, object(), 300, 200)).toBeNull();
    await settle();
    const first = store.charts.scene(0, object(), 300, 200);
    expect(first).not.toBeNull();
    expect(store.charts.scene(0, object(), 300, 200)).toBe(first);
    const fetches = requests.filter((r) => r === 'chartData').length;
    await store.charts.edit((c) => ({ ...c, gapWidth: 50 }));
    await store.charts.refreshList(0);
    store.charts.dataOf(0, object());
    expect(requests.filter((r) => r === 'chartData').length).toBe(fetches + 1);
  });

  it('runs quick successive edits each on the record the one before left, and shows it at once', async () => {
    await store.charts.add(0, at(2, 1), chart);
    const first = store.charts.edit((c) => ({ ...c, gapWidth: 50 }));
    const second = store.charts.edit((c) => ({ ...c, overlap: 20 }));
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(charts[0].chart).toMatchObject({ gapWidth: 50, overlap: 20 });
    expect(store.charts.list(0)[0].chart).toMatchObject({ gapWidth: 50, overlap: 20 });
  });

  it('narrows clicks from the chart to the series to one point', async () => {
    await store.charts.add(0, at(2, 1), chart);
    store.charts.deselect();
    const point = { type: 'series' as const, series: 0, point: 1 };
    store.charts.click(0, 1, point);
    expect(store.charts.selection?.element).toEqual({ type: 'series', series: 0 });
    store.charts.click(0, 1, point);
    expect(store.charts.selection?.element).toEqual(point);
    store.charts.click(0, 1, { type: 'chartArea' });
    expect(store.charts.selection?.element).toBeNull();
    expect([store.charts.escape(), store.charts.selection]).toEqual([true, null]);
  });

  it('pastes a copy 20 px on at its own place, and again at that same spot', async () => {
    await store.charts.add(0, at(2, 1), chart);
    store.select({ anchor: { row: 1, col: 2 }, focus: { row: 1, col: 2 } });
    expect(store.charts.copy()).toBe('Chart 1');
    await store.charts.paste();
    await store.charts.paste();
    const { cols, rows } = store.geometry(0);
    const origins = charts.map((c) => (c.anchor.type === 'twoCell' ? [cols.offset(c.anchor.from.col) + c.anchor.from.colOffset / 9525, rows.offset(c.anchor.from.row) + c.anchor.from.rowOffset / 9525] : []));
    expect(origins).toEqual([[128, 20], [148, 40], [148, 40]]);
  });
});
