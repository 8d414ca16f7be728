import { spawn, spawnSync, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PageHost, usePageServer } from './harness';
import { applyInPage, paintedTexts, setInput } from './painted';
import { fillPlaceholders } from '../src/i18n/catalog';
import common from '../src/i18n/common/en';

const pages = usePageServer();

interface Apache {
  https: string;
  http: string;
  ca: string;
  folder: string;
}

// The tests' Apache (mod_dav, basic auth "alice" / "wonder land", a throwaway CA) on loopback.
let apache: Apache;
let apacheProcess: ChildProcessWithoutNullStreams;

beforeAll(async () => {
  const binary = process.env.NORVA_TEST_APACHE;
  if (!binary || !existsSync(binary)) throw new Error('NORVA_TEST_APACHE names no built norva-test-apache');
  apacheProcess = spawn(binary, [], { stdio: ['pipe', 'pipe', 'pipe'] });
  apache = await new Promise<Apache>((resolve, reject) => {
    apacheProcess.once('exit', (code) => reject(new Error(`norva-test-apache ended (${code})`)));
    createInterface({ input: apacheProcess.stdout }).once('line', (line) => resolve(JSON.parse(line) as Apache));
  });
  process.env.NORVA_TEST_CA_FILE = apache.ca;
});

afterAll(async () => {
  apacheProcess.stdin.end();
  await new Promise((done) => apacheProcess.once('exit', done));
});

/** Changes a file on the server as another user would, with curl. */
function putOnServer(path: string, body: string): void {
  const result = spawnSync('curl', ['-sf', '--cacert', apache.ca, '-u', 'alice:wonder land', '-T', '-', `${apache.https}${path}`], { input: body });
  expect(result.status).toBe(0);
}

const fileView = (page: Page) => page.getByTestId('file-view');

async function openFileCommand(page: Page, command: 'open' | 'saveAs'): Promise<void> {
  await page.getByRole('button', { name: 'File', exact: true }).click();
  await fileView(page).locator(`[data-file-command="${command}"]`).click();
}

async function addConnection(page: Page, password: string): Promise<void> {
  await page.getByRole('button', { name: 'Add a connection…' }).click();
  const dialog = page.getByTestId('connection-dialog');
  await dialog.getByLabel('Server URL').fill(apache.http);
  // Plain http needs the box ticked; until then neither button may be used.
  await expect.poll(() => dialog.getByTestId('address-warning').isVisible()).toBe(true);
  await expect.poll(() => dialog.getByRole('button', { name: 'Test connection' }).isDisabled()).toBe(true);
  await dialog.getByLabel('Allow unencrypted http:// (local network only)').check();
  await expect.poll(() => dialog.getByTestId('address-warning').count()).toBe(0);
  await dialog.getByLabel('Server URL').fill(apache.https);
  await dialog.getByLabel('Name', { exact: true }).fill('Team');
  await dialog.getByLabel('User name').fill('alice');
  await dialog.getByLabel('Password', { exact: true }).fill(password);
  await dialog.getByRole('button', { name: 'Test connection' }).click();
  await expect.poll(() => dialog.getByTestId('connection-result').textContent()).toMatch(password === 'wonder land' ? /Connected\. The folder lists \d+ entries\./ : /did not accept/);
  await dialog.getByRole('button', { name: 'Save connection', exact: true }).click();
  await expect.poll(() => dialog.count()).toBe(0);
}

async function ready(page: Page): Promise<void> {
  await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
}

/** Selects the browser's second row with the keyboard (folders come first: the server's "forbidden", then the named one), again while the listing is still reloading. */
async function selectSecondRow(page: Page, name: string): Promise<void> {
  const browser = page.getByTestId('file-browser');
  await expect
    .poll(async () => {
      await browser.getByRole('table').focus();
      await page.keyboard.press('Home');
      await page.keyboard.press('ArrowDown');
      return browser.locator('tr[aria-selected="true"]').textContent();
    })
    .toContain(name);
}

describe('remote files over WebDAV', () => {
  it('saves to a connection, reopens the file and, after a change on the server, saves a copy', async () => {
    const host = new PageHost();
    await pages.run(async ({ page, calls }) => {
      await ready(page);
      expect(await applyInPage(page, setInput(0, 0, 0, 'mine'))).toBe(true);

      await openFileCommand(page, 'saveAs');
      await expect.poll(() => page.getByTestId('save-page').isVisible()).toBe(true);
      await addConnection(page, 'wonder land');
      const browser = page.getByTestId('file-browser');
      await expect.poll(() => browser.isVisible()).toBe(true);
      // The unnamed, changed document is offered under its title without the dirty mark.
      expect(await browser.getByLabel('File name').inputValue()).toBe('Untitled');
      await browser.getByLabel('File name').fill('Book');
      await browser.getByRole('button', { name: 'Save', exact: true }).click();
      await expect.poll(() => fileView(page).count()).toBe(0);
      await expect.poll(() => existsSync(join(apache.folder, 'Book.xlsx'))).toBe(true);

      // Apache tags a file changed within the last second weakly, and a weak tag never matches
      // If-Match: the file is made older than that before it is read.
      const past = new Date(Date.now() - 3_600_000);
      utimesSync(join(apache.folder, 'Book.xlsx'), past, past);
      await openFileCommand(page, 'open');
      await page.getByRole('button', { name: /^Team 127\.0\.0\.1/ }).click();
      await page.getByTestId('file-browser').getByRole('cell', { name: 'Book.xlsx' }).dblclick();
      await expect.poll(() => fileView(page).count()).toBe(0);
      await expect.poll(() => calls.includes('dispatch:openXlsx')).toBe(true);
      expect(calls).toContain('connector_read');
      await expect.poll(async () => (await paintedTexts(page))['0,0']).toBe('mine');

      // Someone else changes it after it was read; the save checks the version it read, asks,
      // and "Save a copy" keeps theirs.
      putOnServer('/Book.xlsx', 'theirs');
      expect(await applyInPage(page, setInput(0, 0, 1, 'second'))).toBe(true);
      await page.getByTestId('grid').focus();
      await page.keyboard.press('Control+S');
      const conflict = page.getByTestId('conflict-dialog');
      await expect.poll(() => conflict.isVisible()).toBe(true);
      await conflict.getByRole('button', { name: 'Save a copy' }).click();
      await expect.poll(() => existsSync(join(apache.folder, 'Book (copy).xlsx'))).toBe(true);
      await expect.poll(() => page.getByTestId('connector-notice').isVisible()).toBe(true);
      expect(readFileSync(join(apache.folder, 'Book.xlsx'), 'utf8')).toBe('theirs');
      // The window now stands for the copy: the status bar and the title name the connection.
      await expect.poll(() => page.getByTestId('remote-status').getAttribute('title')).toBe('Saved on Team: /Book (copy).xlsx');
      await expect.poll(async () => (await host.state()).windows[0]?.title).toContain('\u2013 Team \u2013 Velmora');
      // The remote files are among the recent ones of the File view.
      await page.getByRole('button', { name: 'File', exact: true }).click();
      await expect.poll(() => page.getByTestId('recent-files').textContent()).toContain('Book (copy).xlsx');
      // Each names its connection and its path there.
      const remoteEntry = page.getByTestId('recent-files').getByRole('button', { name: /^Book \(copy\)\.xlsx/ });
      expect(await remoteEntry.getAttribute('title')).toBe('Team \u203a /Book (copy).xlsx');
      expect(await remoteEntry.textContent()).toContain('Team \u203a /Book (copy).xlsx');
      await page.keyboard.press('Escape');
    }, host);
  });

  it('asks for the password again after the server refused it, then makes, renames and deletes a folder', async () => {
    const host = new PageHost();
    await pages.run(async ({ page }) => {
      await ready(page);
      await openFileCommand(page, 'open');
      await addConnection(page, 'not it');
      const browser = page.getByTestId('file-browser');
      await expect.poll(() => browser.getByTestId('browser-error').textContent()).toBe('The server did not accept the user name or password.');
      await browser.getByRole('button', { name: 'Refresh' }).click();
      const prompt = page.getByTestId('password-prompt');
      await expect.poll(() => prompt.isVisible()).toBe(true);
      await prompt.getByLabel('Password', { exact: true }).fill('wonder land');
      await prompt.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => browser.getByTestId('browser-error').count()).toBe(0);
      await expect.poll(() => browser.getByRole('table').isVisible()).toBe(true);

      // A folder made, renamed with F2 and deleted, each from the browser as a user would.
      await browser.getByRole('button', { name: 'New folder' }).click();
      await browser.getByLabel('Folder name').fill('Reports 50%');
      await browser.getByLabel('Folder name').press('Enter');
      await expect.poll(() => browser.getByRole('cell', { name: 'Reports 50%' }).count()).toBe(1);
      expect(existsSync(join(apache.folder, 'Reports 50%'))).toBe(true);
      await expect.poll(() => browser.getByRole('navigation', { name: 'Folders' }).textContent()).toContain('Reports 50%');
      await selectSecondRow(page, 'Reports 50%');
      await page.keyboard.press('F2');
      await browser.getByLabel('New name').fill('Old reports');
      await browser.getByLabel('New name').press('Enter');
      await expect.poll(() => existsSync(join(apache.folder, 'Old reports'))).toBe(true);
      await selectSecondRow(page, 'Old reports');
      // Refresh shows what changed on the server and keeps the chosen row.
      mkdirSync(join(apache.folder, 'Zebra'));
      await browser.getByRole('button', { name: 'Refresh' }).click();
      await expect.poll(() => browser.getByRole('cell', { name: 'Zebra' }).count()).toBe(1);
      expect(await browser.locator('tr[aria-selected="true"]').textContent()).toContain('Old reports');
      await browser.getByRole('table').focus();
      await page.keyboard.press('Delete');
      const confirm = page.getByTestId('browser-confirm');
      await expect.poll(() => confirm.textContent()).toContain('Old reports');
      await confirm.getByRole('button', { name: 'Delete' }).click();
      await expect.poll(() => existsSync(join(apache.folder, 'Old reports'))).toBe(false);
    }, host);
  });

  it('names the file and the reason when a listed file is gone from the server by the time it is opened', async () => {
    const host = new PageHost();
    putOnServer('/Gone.xlsx', 'soon gone');
    await pages.run(async ({ page, calls }) => {
      await ready(page);
      await openFileCommand(page, 'open');
      await addConnection(page, 'wonder land');
      const listed = page.getByTestId('file-browser').getByRole('cell', { name: 'Gone.xlsx' });
      await expect.poll(() => listed.count()).toBe(1);
      rmSync(join(apache.folder, 'Gone.xlsx'));
      await listed.dblclick();
      const notice = page.getByTestId('connector-notice');
      await expect.poll(() => notice.isVisible()).toBe(true);
      expect(await notice.locator('span').first().textContent()).toBe(fillPlaceholders(common['conn.err.open'], { name: 'Gone.xlsx', detail: common['conn.err.notFound'] }));
      expect(calls).not.toContain('dispatch:openXlsx');
    }, host);
  });
});
