// Per-frame work of table and pivot looks over one full-HD viewport, the field list's layout
// edits on a 200-field pivot table, the column fit after a pivot command, and the slicer layer
// of a long slicer.
import { bench, describe } from 'vitest';
import { pivotFitWidths } from '../src/store/pivotFit';
import { addField, layoutPatch, moveEntry, type PivotLayout } from '../src/store/pivotLayout';
import { pivotCellLook, PivotShape, type PivotRecord } from '../src/store/pivotLooks';
import { tableCellLook, type TableRecord } from '../src/store/tableLooks';
import type { CellDisplay } from '../src/client/protocolRecords';
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { slicerColors, slicerGeometry, visibleItems } from '../src/grid/slicerLayout';
import type { AppStore } from '../src/store/appStore';
import type { SlicerView } from '../src/store/slicers';
import { SlicerLayer } from '../src/ui/SlicerLayer';

const ROWS = Math.ceil(1080 / 20) + 1;
const COLS = Math.ceil(1920 / 64) + 1;
const TOP = 50_000;

const TABLE: TableRecord = {
  id: 1,
  name: 'Big',
  r0: 0,
  c0: 0,
  r1: 100_000,
  c1: 9,
  headerRow: true,
  totalsRow: true,
  columns: Array.from({ length: 10 }, (_, i) => ({ name: `C${i}` })),
  style: 'TableStyleMedium9',
  look: { firstColumn: true, lastColumn: false, bandedRows: true, bandedColumns: false },
};

// A pivot output of 100,000 cells: 10,000 rows of a label and nine values.
const PIVOT: PivotRecord = { id: 1, name: 'P', location: { r0: 0, c0: 0, r1: 10_000, c1: 9 }, table: { r0: 0, c0: 0, r1: 10_000, c1: 9 }, style: 'PivotStyleMedium9', banded: true, rowHeaders: true, colHeaders: true };
const cells = new Map<number, Map<number, CellDisplay>>();
for (let row = 0; row <= 10_000; row++) {
  const line = new Map<number, CellDisplay>();
  for (let col = 0; col < 10; col++) {
    const kind = row === 0 ? 'header' : row === 10_000 ? 'grandTotal' : col === 0 ? 'rowLabel' : 'value';
    line.set(col, { row, col, input: '1', display: '1', kind: col === 0 ? 'text' : 'number', style: 0, pivot: { id: 1, kind, level: 0, ...(kind === 'rowLabel' ? { field: 0, item: row, collapsed: false } : {}) } });
  }
  cells.set(row, line);
}

const LAYOUT: PivotLayout = {
  filters: Array.from({ length: 20 }, (_, i) => ({ field: i })),
  rows: Array.from({ length: 60 }, (_, i) => ({ field: 20 + i })),
  cols: Array.from({ length: 60 }, (_, i) => ({ field: 80 + i })),
  values: Array.from({ length: 60 }, (_, i) => ({ field: 140 + i })),
  valuesIn: 'columns',
  valuesPosition: 30,
};
const TABLE_DEF = { ...LAYOUT, options: { valuesIn: 'columns' as const, valuesPosition: 30 } };

describe('object looks per frame', () => {
  bench('visible cells of a 100,000-row banded table', () => {
    for (let row = TOP; row < TOP + ROWS; row++) for (let col = 0; col < COLS; col++) tableCellLook(TABLE, row, col);
  });
  bench('visible cells of a 100,000-cell pivot output', () => {
    const shape = new PivotShape(PIVOT, (row) => cells.get(row));
    for (let row = 5_000; row < 5_000 + ROWS; row++) for (let col = 0; col < COLS; col++) pivotCellLook(shape, cells.get(row)?.get(col), row, col, true);
  });
});

describe('field list with 200 fields', () => {
  bench('a drag move between areas', () => {
    moveEntry(LAYOUT, 'rows', 10, 'cols', 5, () => 'number');
    addField(LAYOUT, 3, 'rows', 0, 'text');
  });
  bench('the layout patch', () => {
    layoutPatch(TABLE_DEF, moveEntry(LAYOUT, 'rows', 10, 'cols', 5, () => 'number'));
  });
});

describe('column fit after a pivot command', () => {
  const changed = [...cells.values()].flatMap((line) => [...line.values()]);
  // Canvas text widths are cached per text and font in the page; a cached lookup stands in here.
  const widths = new Map<string, number>();
  const measure = (text: string, font: string) => {
    const key = `${font}|${text}`;
    let width = widths.get(key);
    if (width === undefined) widths.set(key, (width = text.length * 7));
    return width;
  };
  bench('the 100,000 changed cells of a pivot output', () => {
    pivotFitWidths(changed, { styleOf: () => ({}), measure, buttons: true, widthOf: () => 64, axisCaptions: ['Row Labels', 'Column Labels'] });
  });
});

// A slicer of 1,000 items (and one of 10,000) in its default 192 × 265 frame, scrolled to the middle.
function slicerOf(count: number): SlicerView {
  return {
    slicer: { id: 1, name: 'Region', cache: 'Slicer_Region', caption: 'Region', style: 'SlicerStyleDark2', anchor: { type: 'absolute', x: 0, y: 0, width: 192 * 9525, height: 265 * 9525 } },
    source: { kind: 'table', table: 1, column: 1 },
    items: Array.from({ length: count }, (_, i) => ({ name: `Item ${i}`, selected: i % 3 === 0, hasData: i % 7 !== 0 })),
  };
}
const layerStore = (view: SlicerView) =>
  ({
    getState: () => ({ activeSheet: 0 }),
    slicers: { of: () => [view], rect: () => ({ x: 0, y: 0, w: 192, h: 265 }), active: () => view, multi: new Set<number>() },
  }) as unknown as AppStore;

describe('slicer layer per frame', () => {
  for (const count of [1_000, 10_000]) {
    const view = slicerOf(count);
    bench(`layout of the buttons in view, ${count} items`, () => {
      const colors = slicerColors(view.slicer.style);
      const geometry = slicerGeometry(190, view.items.length, view.slicer);
      for (const box of visibleItems(geometry, view.items.length, geometry.contentH / 2, 233)) {
        const item = view.items[box.index];
        if ((item.selected ? colors.on : colors.off) === '') throw new Error('no colour');
      }
    });
    const store = layerStore(view);
    bench(`the slicer layer rendered, ${count} items`, () => {
      renderToStaticMarkup(createElement(SlicerLayer, { store, area: { x: 0, y: 0, w: 1200, h: 700 }, place: (r) => r, zoom: 1, focusGrid: () => undefined }));
    });
  }
});
