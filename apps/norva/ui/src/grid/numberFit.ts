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
 * Fits the text of a number into a width: shorter roundings first, then (General only) the
 * exponent form when it keeps more significant digits, else a run of "#".
 */
export function fitNumberText(text: string, width: number, font: string, measure: Measure, general: boolean): string {
  const fits = (candidate: string) => measure(candidate, font) <= width;
  if (fits(text)) return text;
  let rounding: string | null = null;
  if (PLAIN_DECIMAL.test(text)) {
    const value = Number(text);
    const decimals = text.includes('.') ? text.length - text.indexOf('.') - 1 : 0;
    for (let d = decimals - 1; d >= 0; d--) {
      const candidate = value.toFixed(d);
      if (general && value !== 0 && Number(candidate) === 0) break;
      if (fits(candidate)) {
        rounding = candidate;
        break;
      }
    }
    if (rounding !== null && !general) return rounding;
  }
  if (general) {
    const value = Number(text);
    if (text.trim() !== '' && Number.isFinite(value) && value !== 0) {
      for (let d = 14; d >= 0; d--) {
        const candidate = exponentForm(value, d);
        if (fits(candidate)) {
          if (rounding !== null && significantDigits(rounding) >= significantDigits(candidate)) return rounding;
          return candidate;
        }
      }
    }
    if (rounding !== null) return rounding;
  }
  return hashes(width, font, measure);
}

export function hashRun(width: number, font: string, measure: Measure): string {
  return hashes(width, font, measure);
}
