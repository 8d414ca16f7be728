// Loading one sheet in Velmora Norva and in HyperFormula on the same cells, timed in one run.
//
// The sheet: A = the row's number, B = 1..7, C = 2.5, D = a text, E = B*C and F = the running total
// of E (F1 = E1, then F of the row above + E): two formulas a row, one chain as long as the sheet.
// Ours: a fresh `norva-requests` per run loads it as a loadSnapshotJson request, timed from writing
// the request to reading its whole reply (parse, cells, formulas, graph, recalculation). HyperFormula:
// buildFromArray of the same values and formula texts, which parses, links and calculates them
// (after one untimed build of a small sheet, so that its code is compiled when the clock runs).
// After every run both sides compute the same checks (the last row's formulas, sums of E and F) and
// must agree, or the program exits with status 1. Prints each side's median seconds and HyperFormula
// ÷ ours, the median ratio with its lowest and highest over the runs.
//
//   node bench/peer/hyperformula/load_bench.mjs --requests build-bench/bin/norva-requests [--scale 0.1] [--runs 3]

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';
import { HyperFormula } from 'hyperformula';

const { values: args } = parseArgs({
  options: {
    requests: { type: 'string' },
    scale: { type: 'string', default: '1' },
    runs: { type: 'string', default: '3' },
  },
});
if (!args.requests) {
  console.error('usage: load_bench.mjs --requests PATH [--scale F] [--runs N]');
  process.exit(2);
}
const scale = Number(args.scale);
const runs = Number(args.runs);
if (!(scale > 0 && Number.isInteger(runs) && runs >= 1)) {
  console.error('--scale must be a number above 0, --runs a whole number of at least 1');
  process.exit(2);
}

function sheetRows(count) {
  const out = [];
  for (let row = 0; row < count; ++row) {
    const r = row + 1;
    out.push([r, (row % 7) + 1, 2.5, `item ${r}`, `=B${r}*C${r}`, row === 0 ? '=E1' : `=E${r}+F${row}`]);
  }
  return out;
}

function snapshotRequest(data) {
  const cells = [];
  data.forEach((line, row) => line.forEach((value, col) => cells.push({ row, col, input: String(value) })));
  const snapshot = { sheets: [{ name: 'Sheet1', cells }], styles: [{}] };
  return JSON.stringify({ type: 'loadSnapshotJson', json: JSON.stringify(snapshot) });
}

// The checks, written into column H of both sides after the timed load: each is a number.
const checks = (count) => [
  `=E${count}`,
  `=F${count}`,
  `=SUM(E1:E${count})`,
  `=SUM(F1:F${count})`,
  `=COUNT(A1:F${count})`,
  `=SUMPRODUCT(B1:B${count},A1:A${count})`,
];

class Norva {
  constructor(program) {
    this.process = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = createInterface({ input: this.process.stdout, crlfDelay: Infinity })[Symbol.asyncIterator]();
  }

  // The request's bytes are made before the clock runs, as the page has its request text ready.
  async answer(line) {
    const bytes = Buffer.from(line + '\n');
    const start = performance.now();
    this.process.stdin.write(bytes);
    const { value: reply, done } = await this.lines.next();
    const seconds = (performance.now() - start) / 1000;
    if (done || !reply.startsWith('{"ok"')) throw new Error(`${line.slice(0, 120)}: ${String(reply).slice(0, 300)}`);
    return { reply, seconds };
  }

  async request(record) {
    return JSON.parse((await this.answer(JSON.stringify(record))).reply).ok;
  }

  // The check formulas in H1.., the column wide enough to show every digit; their values as shown.
  async checkValues(formulas) {
    await this.request({ type: 'apply', command: { type: 'setColWidth', sheet: 0, col: 7, width: 60 } });
    for (const [row, input] of formulas.entries()) {
      await this.request({ type: 'apply', command: { type: 'setInput', sheet: 0, row, col: 7, input } });
    }
    const block = await this.request({ type: 'snapshot', sheet: 0, r0: 0, c0: 7, r1: formulas.length - 1, c1: 7 });
    const values = formulas.map(() => null);
    for (const cell of block.snapshot.cells) values[cell.row] = cell.kind === 'number' ? Number(cell.display) : cell.display;
    return values;
  }

  close() {
    this.process.stdin.end();
    return new Promise((resolve) => this.process.on('close', resolve));
  }
}

function hyperFormulaChecks(engine, formulas) {
  const sheet = engine.getSheetId('Sheet1');
  engine.setCellContents({ sheet, col: 7, row: 0 }, formulas.map((formula) => [formula]));
  return formulas.map((_, row) => engine.getCellValue({ sheet, col: 7, row }));
}

function agree(ours, theirs) {
  return ours.length === theirs.length &&
    ours.every((value, n) => typeof value === 'number' && typeof theirs[n] === 'number' &&
      Math.abs(value - theirs[n]) <= 1e-9 * Math.max(1, Math.abs(theirs[n])));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// 100,000 rows at scale 1, as the peer benchmark's sizes scale.
const rows = Math.max(Math.floor(100000 * scale), 10);
const data = sheetRows(rows);
const line = snapshotRequest(data);
const formulas = checks(rows);
const config = { licenseKey: 'gpl-v3', maxRows: Math.max(rows, 40000) };
// Its code compiled and warm before the first timed run, as it is in a page that has run a while.
HyperFormula.buildFromArray(sheetRows(1000), config).destroy();
const ours = [];
const theirs = [];
const failures = [];
for (let run = 0; run < runs; ++run) {
  const norva = new Norva(args.requests);
  await norva.request({ type: 'info' });  // started and ready before the clock runs
  ours.push((await norva.answer(line)).seconds);
  const ourChecks = await norva.checkValues(formulas);
  await norva.close();

  const start = performance.now();
  const engine = HyperFormula.buildFromArray(data, config);
  theirs.push((performance.now() - start) / 1000);
  const theirChecks = hyperFormulaChecks(engine, formulas);
  engine.destroy();

  if (!agree(ourChecks, theirChecks)) {
    failures.push(`run ${run + 1}: ${formulas.map((f, n) => `${f} ours ${ourChecks[n]}, HyperFormula ${theirChecks[n]}`).join('; ')}`);
  }
}

const ratios = theirs.map((t, n) => t / ours[n]);
const name = `load a snapshot of ${rows.toLocaleString('en')} rows, ${(2 * rows).toLocaleString('en')} formulas`;
console.log(`${runs} runs; HF/ours is the median ratio, then its lowest and highest`);
console.log(`${'operation'.padEnd(58)} ${'HyperFormula s'.padStart(14)} ${'ours s'.padStart(9)} ${'HF/ours'.padStart(8)} ${'spread'.padStart(15)}`);
console.log(`${name.padEnd(58)} ${median(theirs).toFixed(3).padStart(14)} ${median(ours).toFixed(3).padStart(9)} ` +
  `${median(ratios).toFixed(2).padStart(8)} ${`${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}`.padStart(15)}`);
if (failures.length) {
  console.error(`results differ: ${name}`);
  for (const failure of failures) console.error(`  ${failure}`);
  process.exit(1);
}
