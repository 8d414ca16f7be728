// A print source over sheet caches, for the print tests: the core's line records and range reads
// answered from what a cache holds, with every cell read recorded.
import { cachedExtent, type SheetCache } from '../src/store/blockCache';
import { intersects } from '../src/grid/selection';
import type { PrintSource } from '../src/print/layout';
import type { RangeSnapshot, Rect, SheetInfo } from '../src/client/protocolRecords';

export interface CachedSource extends PrintSource {
  /** Rectangles asked for through the page's blocks (a page shown). */
  loads: Rect[];
  /** Rectangles read once, outside them (a page printed). */
  reads: Rect[];
}

export function cachedPrintSource(sheets: { info: SheetInfo; cache: SheetCache }[], rest: Omit<PrintSource, 'lineRecords' | 'loadRegion' | 'cache' | 'readRange' | 'sheets'>): CachedSource {
  const cacheOf = (sheet: number) => sheets.find((s) => s.info.id === sheet)?.cache ?? sheets[0].cache;
  const loads: Rect[] = [];
  const reads: Rect[] = [];
  return {
    ...rest,
    loads,
    reads,
    sheets: () => sheets.map((s) => s.info),
    cache: cacheOf,
    lineRecords: async (sheet) => {
      const cache = cacheOf(sheet);
      const used = cachedExtent(cache);
      return {
        cols: [...cache.cols.values()],
        rows: cache.rows.runs().map((run) => ({ ...run.record, rows: [[run.first, run.last]] as [number, number][] })),
        format: cache.format,
        filled: used.lastRow < 0 ? null : [used.lastRow, used.lastCol],
      };
    },
    loadRegion: async (_sheet, rect) => {
      loads.push(rect);
      return true;
    },
    readRange: async (sheet, rect): Promise<RangeSnapshot> => {
      reads.push(rect);
      const cache = cacheOf(sheet);
      const inside = (row: number, col: number) => row >= rect.r0 && row <= rect.r1 && col >= rect.c0 && col <= rect.c1;
      const cells = [];
      for (let row = rect.r0; row <= rect.r1; row++) for (const cell of cache.cells.get(row)?.values() ?? []) if (inside(cell.row, cell.col)) cells.push(cell);
      const cf = [...cache.cf.entries()].map(([key, entry]) => ({ row: Math.floor(key / 16384), col: key % 16384, cf: entry })).filter((entry) => inside(entry.row, entry.col));
      const rows = cache.rows.runs().flatMap((run) => {
        const out = [];
        for (let row = Math.max(run.first, rect.r0); row <= Math.min(run.last, rect.r1); row++) out.push({ ...run.record, row });
        return out;
      });
      return {
        sheet,
        ...rect,
        cells,
        cols: [...cache.cols.values()].filter((col) => col.col >= rect.c0 && col.col <= rect.c1),
        rows,
        format: cache.format,
        merges: cache.merges.filter((merge) => intersects(merge, rect)),
        cf,
      };
    },
  };
}
