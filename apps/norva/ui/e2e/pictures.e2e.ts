import { deflateSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageServer, type PageHost } from './harness';
import { painted, paintedTexts } from './painted';

const pages = usePageServer();

const ROW_HEADER = 46;
const COL_HEADER = 22;
const EMU = 9_525;

/** A PNG of one grey colour, built here so that the flow needs no picture files. */
function png(width: number, height: number): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes: Buffer) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 0; // greyscale
  const row = Buffer.alloc(width + 1, 0x80);
  row[0] = 0;
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
}

const SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" onload="window.__svgRan = 1"><script>window.__svgRan = 1</script><image href="http://127.0.0.1:9/x.png" width="1" height="1"/><rect width="40" height="20" fill="red"/></svg>`;

interface Listed {
  id: number;
  descr?: string;
  anchor: { type: string; from: { col: number; row: number }; width: number; height: number };
  transparency?: number;
  editAs?: string;
  line?: { width: number; color: unknown } | null;
  crop?: { left?: number; top?: number; right?: number; bottom?: number };
}

async function pictures(host: PageHost): Promise<Listed[]> {
  const reply = (await host.dispatch({ type: 'sheetPictures', sheet: 0 })) as { ok: { pictures: Listed[] } };
  return reply.ok.pictures;
}

async function ready(page: Page): Promise<void> {
  await expect.poll(() => page.getByRole('grid', { name: 'Cells' }).isVisible()).toBe(true);
  await expect.poll(() => page.evaluate(() => window.__norvaPaint !== undefined)).toBe(true);
}

async function choosePicture(page: Page, file: { name: string; mimeType: string; buffer: Buffer }): Promise<void> {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('tab', { name: 'Insert', exact: true }).click();
  await page.getByRole('button', { name: 'Pictures', exact: true }).click();
  await (await chooser).setFiles(file);
}

describe('pictures', () => {
  it('inserts a PNG through the file chooser, moves and resizes it; an SVG runs nothing; a pasted image is inserted', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const grid = page.getByTestId('grid');
      const box = (await grid.boundingBox())!;
      const at = (x: number, y: number) => ({ x: box.x + ROW_HEADER + x, y: box.y + COL_HEADER + y });
      const drag = async (from: { x: number; y: number }, dx: number, dy: number) => {
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 4 });
        await page.mouse.move(from.x + dx, from.y + dy, { steps: 4 });
        await page.mouse.up();
      };
      await grid.click({ position: { x: ROW_HEADER + 64 + 32, y: COL_HEADER + 20 + 10 } });

      await choosePicture(page, { name: 'wide.png', mimeType: 'image/png', buffer: png(2000, 1000) });
      await expect.poll(async () => (await pictures(host)).map((p) => [p.anchor.from, p.anchor.width / EMU, p.anchor.height / EMU])).toEqual([[{ col: 1, row: 1, colOffset: 0, rowOffset: 0 }, 640, 320]]);
      await expect.poll(() => page.getByRole('tab', { name: 'Picture Format' }).getAttribute('aria-selected')).toBe('true');

      // Dragged by its body one column right and two rows down, then by its lower-right handle to half its size.
      const start = at(64 + 320, 20 + 160);
      await drag(start, 64, 40);
      await expect.poll(async () => (await pictures(host))[0].anchor.from).toEqual({ col: 2, row: 3, colOffset: 0, rowOffset: 0 });
      await expect.poll(async () => (await painted(page)).pictures).toMatchObject([{ id: 1, x: 128, y: 60, w: 640, h: 320 }]);
      await drag(at(128 + 640, 60 + 320), -320, -160);
      await expect.poll(async () => (await pictures(host))[0].anchor.width / EMU).toBe(320);
      await expect.poll(async () => (await painted(page)).pictures).toMatchObject([{ id: 1, x: 128, y: 60, w: 320, h: 160 }]);

      // The pointer shows what a press would do: move the picture, or resize it from a handle.
      const cursorAt = async (point: { x: number; y: number }) => {
        await page.mouse.move(point.x, point.y);
        return grid.evaluate((element) => (element as HTMLElement).style.cursor);
      };
      expect(await cursorAt(at(128 + 160, 60 + 80))).toBe('move');
      expect(await cursorAt(at(128 + 320, 60 + 160))).toBe('nwse-resize');
      expect(await cursorAt(at(128 + 160, 60))).toBe('ns-resize');

      // A double click on the picture edits no cell beneath it.
      await page.mouse.dblclick(at(128 + 160, 60 + 80).x, at(128 + 160, 60 + 80).y);
      expect(await page.getByTestId('cell-editor').count()).toBe(0);

      // A letter typed while the picture is selected starts no edit of B2; an arrow leaves the picture for the cells.
      await page.keyboard.press('x');
      await page.keyboard.press('ArrowDown');
      await expect.poll(() => page.getByRole('tab', { name: 'Picture Format' }).count()).toBe(0);
      expect(await page.getByTestId('cell-address').inputValue()).toBe('B3');
      expect((await paintedTexts(page))['1,1']).toBeUndefined();

      await choosePicture(page, { name: 'script.svg', mimeType: 'image/svg+xml', buffer: Buffer.from(SVG) });
      await expect.poll(async () => (await pictures(host)).length).toBe(2);
      await page.waitForTimeout(300);
      expect(await page.evaluate(() => (window as { __svgRan?: number }).__svgRan)).toBeUndefined();
      expect(await page.locator('svg script, svg[onload]').count()).toBe(0);

      await grid.click({ position: { x: ROW_HEADER + 10 * 64 + 10, y: COL_HEADER + 12 * 20 + 10 } });
      await expect.poll(() => page.getByRole('tab', { name: 'Picture Format' }).count()).toBe(0);
      await grid.evaluate(async (element, bytes) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], 'clip.png', { type: 'image/png' }));
        element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, [...png(30, 10)]);
      await expect.poll(async () => (await pictures(host)).length).toBe(3);
      expect((await pictures(host))[2].anchor.width / EMU).toBe(30);
      // The pasted picture is selected, so Delete removes it.
      await expect.poll(() => page.getByRole('tab', { name: 'Picture Format' }).count()).toBe(1);
      await page.keyboard.press('Delete');
      await expect.poll(async () => (await pictures(host)).length).toBe(2);
    });
  });

  it('formats a picture from the Picture Format tab: transparency, border colour and weight, crop and its reset, alt text', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const grid = page.getByTestId('grid');
      const box = (await grid.boundingBox())!;
      await grid.click({ position: { x: ROW_HEADER + 64 + 32, y: COL_HEADER + 20 + 10 } });
      await choosePicture(page, { name: 'box.png', mimeType: 'image/png', buffer: png(200, 100) });
      await expect.poll(async () => (await pictures(host)).length).toBe(1);
      const tab = page.getByRole('tab', { name: 'Picture Format' });
      await expect.poll(() => tab.getAttribute('aria-selected')).toBe('true');
      const drawn = async () => (await painted(page)).pictures?.[0];
      // Entries that show a check mark are radio items.
      const menu = async (button: string, item: string, role: 'menuitem' | 'menuitemradio' = 'menuitemradio') => {
        await page.getByRole('button', { name: button, exact: true }).click();
        await page.getByRole(role, { name: item, exact: true }).click();
      };

      await menu('Transparency', 'Transparency 50 %');
      await expect.poll(async () => (await pictures(host))[0].transparency).toBe(50);
      await expect.poll(async () => (await drawn())?.alpha).toBe(0.5);

      // A colour keeps the default width; a weight then keeps the colour.
      await menu('Picture Border', 'Blue', 'menuitem');
      await expect.poll(async () => (await pictures(host))[0].line).toEqual({ width: EMU, color: { kind: 'theme', value: { slot: 'accent1', tint: 0 } } });
      await expect.poll(async () => (await drawn())?.border).toEqual({ color: '#4472C4', width: 1 });
      await menu('Picture Border', 'Weight 1.5 pt');
      await expect.poll(async () => (await pictures(host))[0].line?.width).toBe(19_050);
      await expect.poll(async () => (await drawn())?.border).toEqual({ color: '#4472C4', width: 2 });
      await menu('Picture Border', 'No Outline');
      await expect.poll(async () => (await drawn())?.border).toBeNull();

      // Crop mode: the east handle dragged 50 pixels in crops a quarter of the width away.
      await page.getByRole('button', { name: 'Crop', exact: true }).click();
      const east = { x: box.x + ROW_HEADER + 64 + 200, y: box.y + COL_HEADER + 20 + 50 };
      await page.mouse.move(east.x, east.y);
      await page.mouse.down();
      await page.mouse.move(east.x - 25, east.y, { steps: 4 });
      await page.mouse.move(east.x - 50, east.y, { steps: 4 });
      await page.mouse.up();
      await expect.poll(async () => (await pictures(host))[0].crop?.right).toBe(25_000);
      await expect.poll(async () => await drawn()).toMatchObject({ w: 150, crop: { right: 25_000 } });
      await page.getByRole('button', { name: 'Reset Crop', exact: true }).click();
      await expect.poll(async () => (await pictures(host))[0].crop?.right ?? 0).toBe(0);
      await expect.poll(async () => (await drawn())?.crop?.right ?? 0).toBe(0);
      expect(await page.getByRole('button', { name: 'Reset Crop', exact: true }).isDisabled()).toBe(true);

      await page.getByRole('button', { name: 'Alt Text', exact: true }).click();
      const prompt = page.getByRole('dialog', { name: 'Alt Text' });
      await prompt.getByRole('textbox').fill('A grey box');
      await prompt.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await pictures(host))[0].descr).toBe('A grey box');

      await menu('Properties', "Don't move or size with cells");
      await expect.poll(async () => (await pictures(host))[0].editAs).toBe('fixed');
      await page.getByRole('button', { name: 'Properties', exact: true }).click();
      expect(await page.getByRole('menuitemradio', { name: "Don't move or size with cells" }).getAttribute('aria-checked')).toBe('true');
      await page.keyboard.press('Escape');
    });
  });
});
