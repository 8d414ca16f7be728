import type { Measure } from './numberFit';

export const MEASURE_CACHE_LIMIT = 20_000;

/** Canvas text widths keyed by font and text; the cache starts over when it grows past its limit. */
export function canvasMeasure(ctx: CanvasRenderingContext2D): Measure {
  const cache = new Map<string, number>();
  let font = '';
  return (text, cssFont) => {
    const key = `${cssFont}\u0000${text}`;
    const known = cache.get(key);
    if (known !== undefined) return known;
    if (cache.size >= MEASURE_CACHE_LIMIT) cache.clear();
    if (font !== cssFont) {
      ctx.font = cssFont;
      font = cssFont;
    }
    const width = ctx.measureText(text).width;
    cache.set(key, width);
    return width;
  };
}
