import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { describe, expect, it } from 'vitest';
import { required, usePageServer } from './harness';

// The page as built with a stand-in relay address, which the test routes to a loopback relay.
const pages = usePageServer(required('NORVA_UI_DIST_RELAY'));
const RELAY = required('NORVA_TEST_RELAY');
const product = usePageServer();

/** A loopback relay answering the queued replies in turn and keeping what it was sent. */
async function mockRelay(replies: { status: number; body?: unknown }[]) {
  const received: Record<string, unknown>[] = [];
  const server = createServer((request, response) => {
    let text = '';
    request.on('data', (chunk: Buffer) => (text += chunk.toString()));
    request.on('end', () => {
      received.push({ contentType: request.headers['content-type'], cookie: request.headers.cookie, ...JSON.parse(text) });
      const next = replies.shift() ?? { status: 500 };
      response.writeHead(next.status, { 'content-type': 'application/json' });
      response.end(next.body === undefined ? '' : JSON.stringify(next.body));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/api/report`;
  return { url, received, close: () => new Promise((resolve) => server.close(resolve)) };
}

describe('problem report', () => {
  it('sends the report from the help menu and shows each answer of the relay', async () => {
    const relay = await mockRelay([
      { status: 502 },
      { status: 400, body: { error: 'title looks like spam' } },
      { status: 201, body: { number: 12, url: 'https://tracker.example/issues/12' } },
    ]);
    try {
      await pages.run(async ({ page }) => {
        await page.route(RELAY, async (route) => route.fulfill({ response: await route.fetch({ url: relay.url }) }));
        await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
        await page.getByRole('button', { name: 'Help' }).click();
        await page.getByRole('menuitem', { name: 'Report a problem…' }).click();
        const dialog = page.getByTestId('report-dialog');
        await dialog.getByLabel(/^Title/).fill('Totals are wrong');
        await dialog.getByLabel(/^Description/).fill('Too short');
        await dialog.getByLabel(/I understand/).check();
        await dialog.getByRole('button', { name: 'Submit' }).click();
        await expect.poll(() => dialog.locator('[data-report-error="description"]').textContent()).toBe('Enter a description of 20 to 4,000 characters.');
        expect(relay.received).toEqual([]);

        await dialog.getByLabel(/^Description/).fill('The SUM in B10 leaves out the last row.');
        await dialog.getByRole('button', { name: 'Submit' }).click();
        await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('GitHub did not accept the report – try again later.');
        await dialog.getByRole('button', { name: 'Submit' }).click();
        await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('The report was refused: title looks like spam');
        await dialog.getByRole('button', { name: 'Submit' }).click();
        await expect.poll(() => dialog.getByRole('status').textContent()).toBe('Thank you! Your report is issue #12.');
        expect(await dialog.getByRole('link').getAttribute('href')).toBe('https://tracker.example/issues/12');
      });
      expect(relay.received).toHaveLength(3);
      expect(relay.received[2]).toMatchObject({
        contentType: 'application/json',
        app: 'norva',
        platform: 'desktop',
        kind: 'bug',
        title: 'Totals are wrong',
        description: 'The SUM in B10 leaves out the last row.',
        screenshots: [],
      });
      expect(relay.received[2].cookie).toBeUndefined();
      expect((relay.received[2].diagnostics as { viewport: unknown }).viewport).toEqual({ width: 1200, height: 760 });
    } finally {
      await relay.close();
    }
  });

  it.skipIf(!!process.env.NORVA_REPORT_RELAY)('says that reporting is not set up when the program was built without a relay, and posts nothing', async () => {
    await product.run(async ({ page }) => {
      const posted: string[] = [];
      page.on('request', (request) => request.method() === 'POST' && posted.push(request.url()));
      await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
      await page.getByRole('button', { name: 'Help' }).click();
      await page.getByRole('menuitem', { name: 'Report a problem…' }).click();
      const dialog = page.getByTestId('report-dialog');
      await expect.poll(() => dialog.getByRole('status').textContent()).toBe('Reporting problems is not set up in this build of the program.');
      expect(await dialog.getByRole('button', { name: 'Submit' }).count()).toBe(0);
      await dialog.getByRole('button', { name: 'Close' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      expect(posted).toEqual([]);
    });
  });
});
