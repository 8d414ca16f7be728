// The window flow on a sheet of 1,000,000 rows: opened from a CSV file as a user opens it, then
// sorted, filtered, split with Text to Columns, flash filled, a whole column copied to the system
// clipboard and pasted, each undone by real clicks and keys, checked on the first rows painted and
// the clipboard's text.
// Usage: node big_sheet_flow.mjs <velmora-norva binary>
import { rmSync } from 'node:fs';
import { COMMANDS, finishImport, undo, untilShown, writeBigCsv } from './big_sheet.mjs';
import { Session, withDriver } from './window_driver.mjs';

const binary = process.argv[2];
if (!binary) {
  console.error('usage: big_sheet_flow.mjs <program>');
  process.exit(2);
}

const HOME = process.env.HOME ?? '/tmp';
const CSV_PATH = `${HOME}/big.csv`;
// Generous: the flow checks results; the window benchmark times them.
const TIMEOUT = 120_000;

async function main() {
  writeBigCsv(CSV_PATH);
  try {
    await withDriver(HOME, async (base) => {
      const session = await Session.start(base, binary, [CSV_PATH]);
      try {
        await finishImport(session, TIMEOUT);
        const flowed = ['sort A to Z', 'filter to one value', 'Text to Columns', 'flash fill (Ctrl+E)', 'copy a column, paste it'];
        for (const command of COMMANDS.filter((c) => flowed.includes(c.name))) {
          await command.prepare(session);
          await command.run(session);
          await untilShown(session, `${command.name} on 1,000,000 rows`, command.done, TIMEOUT);
          await undo(session);
          await untilShown(session, `the undo of ${command.name}`, command.undone, TIMEOUT);
          console.log(`ok ${command.name} and its undo on 1,000,000 rows`);
        }
      } finally {
        await session.end();
      }
    });
  } finally {
    rmSync(CSV_PATH, { force: true });
  }
}

main().then(
  () => process.exit(0),
  (failure) => {
    console.log(`FAIL ${failure.message}`);
    process.exit(1);
  },
);
