// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { PICTURE_FILL_MAX_BYTES, pictureFillOf } from './chartPaneOptions';

describe('picture fills from picked files', () => {
  it.each([
    ['image/png', 'image/png'],
    ['', 'image/png'],
    ['image/webp', 'image/webp'],
  ])('reads a file of type %j as %s', async (type, contentType) => {
    expect(await pictureFillOf(new Blob([new Uint8Array([0, 1, 2, 250])], { type }))).toEqual({ type: 'picture', media: { contentType, data: 'AAEC+g==' } });
  });

  it.each([
    ['an SVG picture', new Blob(['<svg/>'], { type: 'image/svg+xml' }), 'This picture format is not supported.'],
    ['a page', new Blob(['<p>'], { type: 'text/html' }), 'This picture format is not supported.'],
    ['a picture over the limit', new Blob([new Uint8Array(PICTURE_FILL_MAX_BYTES + 1)], { type: 'image/png' }), 'The picture is larger than 10 MB.'],
  ])('refuses %s', async (_name, file, message) => {
    const result = await pictureFillOf(file);
    expect(result instanceof Error && result.message).toBe(message);
  });
});
