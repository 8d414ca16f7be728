import type { Measure } from './numberFit';

export const MEASURE_CACHE_LIMIT = 20_000;

/** Canvas text widths keyed by font and text; the cache starts over when it grows past its limit. */
export function canvasMeasure(ctx: CanvasRenderingContext2D): Measure {
  const byFont = new Map<string, Map<string, number>>();
  let size = 0;
  let font = '';
  return (text, cssFont) => {
    let widths = byFont.get(cssFont);
    const known = widths?.get(text);
    if (known !== undefined) return known;
    if (size >= MEASURE_CACHE_LIMIT) {
      byFont.clear();
      size = 0;
      widths = undefined;
    }
    if (!widths) {
      widths = new Map();
      byFont.set(cssFont, widths);
    }
    if (font !== cssFont) {
      ctx.font = cssFont;
      font = cssFont;
    }
    const width = ctx.measureText(text).width;
    widths.set(text, width);
    size++;
    return width;
  };
}
