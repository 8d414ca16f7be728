// A fake shell page interface over the fake core, so the page can be looked at
// in a plain browser. Built only by dev/vite.config.ts, never into the shipped page.
import type { PageInterface } from '../src/platform/pageInterface';
import type { CellStyle } from '../src/client/protocolRecords';
import { FakeCore } from './fakeCore';

const core = new FakeCore();
// Page address options: ?freeze (frozen first row and column), ?recovery (an entry from an earlier session).
const options = new URLSearchParams(globalThis.location?.search ?? '');

/** Sample content: the page starts every window with a new document, so it is laid in after that. */
function seed(): void {
  const rgb = (value: string) => ({ kind: 'rgb' as const, value });
  const styles: CellStyle[] = [
    {},
    { font: { bold: true, color: rgb('FFFFFF') }, fill: { kind: 'solid', color: rgb('217346') }, alignment: { horizontal: 'center' } },
    { numberFormat: '#,##0.00' },
    { fill: { kind: 'solid', color: { kind: 'theme', value: { slot: 'accent1', tint: 0.8 } } } },
    { font: { italic: true, color: rgb('C00000') } },
    { borders: { bottom: { style: 'double', color: { kind: 'auto' } } }, font: { bold: true } },
    { alignment: { wrapText: true, vertical: 'top' } },
  ];
  core.styles = styles;
  const headers = ['Region', 'Q1', 'Q2', 'Q3', 'Q4', 'Total'];
  headers.forEach((text, col) => core.setCell(0, 0, col, text, 1));
  const regions = ['North', 'South', 'East', 'West', 'Central'];
  regions.forEach((region, i) => {
    const row = i + 1;
    core.setCell(0, row, 0, region, i % 2 ? 3 : 0);
    for (let q = 1; q <= 4; q++) core.setCell(0, row, q, String(1000 + ((i * 37 + q * 113) % 900) + 0.25 * q), i % 2 ? 3 : 2);
    core.setCell(0, row, 5, '=SUM(B2:E2)', 5);
  });
  core.setCell(0, 8, 0, 'A long note that overflows into the empty cells beside it', 4);
  core.setCell(0, 10, 0, 'Wrapped text in a cell that wraps', 6);
  core.setCell(0, 12, 2, '3.14159265358979', 0);
  core.setCell(0, 14, 1, '=SEQUENCE(3)');
  Object.assign(core.sheet(0)!.cells.get('14:1')!, { spill: { r0: 14, c0: 1, r1: 16, c1: 1 }, display: '1' });
  core.setCell(0, 15, 1, '2');
  Object.assign(core.sheet(0)!.cells.get('15:1')!, { spilled: [14, 1], input: '' });
  core.setCell(0, 16, 1, '3');
  Object.assign(core.sheet(0)!.cells.get('16:1')!, { spilled: [14, 1], input: '' });
  core.sheet(0)!.info.autoFilter = { r0: 0, c0: 0, r1: 5, c1: 5, columns: [{ col: 1, filter: { values: ['1113.25'] } }] };
  core.sheet(0)!.info.sortState = { r0: 1, c0: 0, r1: 5, c1: 5, keys: [{ col: 0, ascending: true }] };
  if (options.has('freeze')) core.sheet(0)!.info.view = { frozenRows: 1, frozenCols: 1, zoom: 100, showGridlines: true, showHeadings: true };
  core.addSheet('Summary');
  core.dirty = false;
}

const shell: PageInterface = {
  async invoke(name, args) {
    if (name === 'dispatch') {
      const request = JSON.parse(String(args.request));
      const reply = core.dispatch(request);
      if (request.type === 'newDocument') seed();
      return JSON.stringify(reply);
    }
    if (name === 'recent_list') return [];
    if (name === 'recovery_list') {
      return options.has('recovery') ? [{ id: 'earlier', name: 'Budget.xlsx', savedAt: Date.now() - 3_600_000, revision: 4 }] : [];
    }
    if (name === 'launch_pending') return false;
    if (name === 'take_launch_documents') return { file: null, notOpened: [], unsupported: [] };
    if (name === 'ping') return 'Velmora Norva 3.14159.0';
    return null;
  },
  async listen() {
    return () => undefined;
  },
  label: () => 'main',
  async setTitle(title) {
    document.title = title;
  },
  async close() {},
};
window.__VELMORA_SHELL__ = shell;

