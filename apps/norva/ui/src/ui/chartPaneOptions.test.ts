// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { pictureFillOf } from './chartPaneOptions';

describe('picture fills from picked files', () => {
  it.each([
    ['image/png', 'image/png'],
    ['', 'image/png'],
    ['image/svg+xml', null],
    ['text/html', null],
  ])('reads a file of type %j as %s', async (type, contentType) => {
    const fill = await pictureFillOf(new Blob([new Uint8Array([0, 1, 2, 250])], { type }));
    expect(fill).toEqual(contentType ? { type: 'picture', media: { contentType, data: 'AAEC+g==' } } : null);
  });
});
