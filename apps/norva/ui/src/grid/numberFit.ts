export type Measure = (text: string, font: string) => number;

const PLAIN_DECIMAL = /^-?\d+(\.\d+)?$/;

function significantDigits(text: string): number {
  const mantissa = text.replace(/^-/, '').replace(/[eE].*$/, '').replace('.', '');
  return mantissa.replace(/^0+/, '').replace(/0+$/, '').length;
}

function exponentForm(value: number, decimals: number): string {
  const [mantissa, exponent] = value.toExponential(decimals).split('e');
  const trimmed = mantissa.includes('.') ? mantissa.replace(/0+$/, '').replace(/\.$/, '') : mantissa;
  const sign = exponent.startsWith('-') ? '-' : '+';
  const digits = exponent.replace(/^[+-]/, '').padStart(2, '0');
  return `${trimmed}E${sign}${digits}`;
}

function hashes(width: number, font: string, measure: Measure): string {
  const hash = measure('#', font);
  return '#'.repeat(Math.max(1, hash > 0 ? Math.floor(width / hash) : 1));
}

/**
 * The largest count in lo…hi whose candidate fits, or null. Candidates grow with the count (a
 * rounding to more decimals is never narrower), so a binary search finds what a walk down from
 * hi would, with a handful of measurements instead of one per count.
 */
function largestFitting(lo: number, hi: number, make: (count: number) => string, fits: (text: string) => boolean): string | null {
  let found: string | null = null;
  let low = lo;
  let high = hi;
  while (low <= high) {
    const mid = (low + high) >> 1;
    const candidate = make(mid);
    if (fits(candidate)) {
      found = candidate;
      low = mid + 1;
    } else high = mid - 1;
  }
  return found;
}

/**
 * Fits the text of a number into a width: shorter roundings first, then (General only) the
 * exponent form when it keeps more significant digits, else a run of "#".
 */
export function fitNumberText(text: string, width: number, font: string, measure: Measure, general: boolean): string {
  const fits = (candidate: string) => measure(candidate, font) <= width;
  if (fits(text)) return text;
  const value = Number(text);
  let rounding: string | null = null;
  if (PLAIN_DECIMAL.test(text)) {
    const decimals = text.includes('.') ? text.length - text.indexOf('.') - 1 : 0;
    // With General the search ends where a rounding would turn a non-zero number into zero.
    let lowest = 0;
    if (general && value !== 0) {
      while (lowest < decimals && Number(value.toFixed(lowest)) === 0) lowest++;
    }
    rounding = largestFitting(lowest, decimals - 1, (d) => value.toFixed(d), fits);
    if (rounding !== null && !general) return rounding;
  }
  if (general) {
    if (text.trim() !== '' && Number.isFinite(value) && value !== 0) {
      const exponent = largestFitting(0, 14, (d) => exponentForm(value, d), fits);
      if (exponent !== null) {
        if (rounding !== null && significantDigits(rounding) >= significantDigits(exponent)) return rounding;
        return exponent;
      }
    }
    if (rounding !== null) return rounding;
  }
  return hashes(width, font, measure);
}

export function hashRun(width: number, font: string, measure: Measure): string {
  return hashes(width, font, measure);
}
