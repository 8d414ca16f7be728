// Trendline fitting, sampling and the equation and R² texts.
import type { TrendlineKind } from './record';

export interface Fit {
  /** y at x */
  at: (x: number) => number;
  rSquared: number;
  equation: string;
}

const PIVOT_MIN = 1e-12;
export const TREND_SAMPLES = 49;

/** Least squares polynomial coefficients, constant first; null when the system is singular. */
export function polyfit(xs: number[], ys: number[], order: number): number[] | null {
  const size = order + 1;
  const m: number[][] = Array.from({ length: size }, () => new Array(size + 1).fill(0));
  for (let k = 0; k < xs.length; k++) {
    const powers = [1];
    for (let p = 1; p <= 2 * order; p++) powers.push(powers[p - 1] * xs[k]);
    for (let r = 0; r < size; r++) {
      for (let c = 0; c < size; c++) m[r][c] += powers[r + c];
      m[r][size] += powers[r] * ys[k];
    }
  }
  for (let col = 0; col < size; col++) {
    let pivot = col;
    for (let r = col + 1; r < size; r++) if (Math.abs(m[r][col]) > Math.abs(m[pivot][col])) pivot = r;
    if (Math.abs(m[pivot][col]) < PIVOT_MIN) return null;
    [m[col], m[pivot]] = [m[pivot], m[col]];
    const lead = m[col][col];
    for (let c = col; c <= size; c++) m[col][c] /= lead;
    for (let r = 0; r < size; r++) {
      if (r === col || m[r][col] === 0) continue;
      const factor = m[r][col];
      for (let c = col; c <= size; c++) m[r][c] -= factor * m[col][c];
    }
  }
  return m.map((row) => row[size]);
}

function rSquared(ys: number[], fitted: number[]): number {
  const mean = ys.reduce((a, b) => a + b, 0) / ys.length;
  let residual = 0;
  let total = 0;
  ys.forEach((y, k) => {
    residual += (y - fitted[k]) ** 2;
    total += (y - mean) ** 2;
  });
  return total === 0 ? 1 : 1 - residual / total;
}

/** A coefficient in 4 significant digits, in exponent form with 3 decimals when very large or small. */
export function trendNumber(v: number): string {
  const a = Math.abs(v);
  if (a !== 0 && (a >= 1e6 || a < 1e-4)) return v.toExponential(3);
  return String(Number(v.toPrecision(4)));
}

/** Terms from the first down as [coefficient, suffix]; tiny ones count as 0. */
function equationOf(terms: [number, string][], keepLoneConstant = true): string {
  const largest = Math.max(...terms.map(([c]) => Math.abs(c)));
  const shown = terms.map(([c, s]) => [Math.abs(c) < 1e-10 * largest ? 0 : c, s] as [number, string]);
  let kept = shown.filter(([c]) => c !== 0);
  if (kept.length === 0 && keepLoneConstant) kept = [shown[shown.length - 1]];
  let text = 'y = ';
  kept.forEach(([c, s], k) => {
    if (k === 0) text += (c < 0 ? '-' : '') + trendNumber(Math.abs(c)) + s;
    else text += (c < 0 ? ' - ' : ' + ') + trendNumber(Math.abs(c)) + s;
  });
  return text;
}

const POWERS = ['', 'x', 'x²', 'x³', 'x⁴', 'x⁵', 'x⁶'];

/** Fits a trendline of the kind to the pairs; null when there is no fit. Not for moving averages. */
export function fitTrend(kind: TrendlineKind, xs: number[], ys: number[]): Fit | null {
  const pairs = xs.map((x, k) => [x, ys[k]] as const).filter(([x, y]) => Number.isFinite(x) && Number.isFinite(y));
  const px = pairs.map(([x]) => x);
  const py = pairs.map(([, y]) => y);
  switch (kind.type) {
    case 'linear':
    case 'polynomial': {
      const order = kind.type === 'linear' ? 1 : Math.min(6, Math.max(1, Math.floor(kind.order)));
      if (pairs.length <= order) return null;
      const c = polyfit(px, py, order);
      if (!c) return null;
      const at = (x: number) => c.reduce((sum, coef, p) => sum + coef * x ** p, 0);
      const terms = c.map((coef, p) => [coef, POWERS[p]] as [number, string]).reverse();
      return { at, rSquared: rSquared(py, px.map(at)), equation: equationOf(terms) };
    }
    case 'logarithmic': {
      const kept = pairs.filter(([x]) => x > 0);
      if (kept.length < 2) return null;
      const c = polyfit(kept.map(([x]) => Math.log(x)), kept.map(([, y]) => y), 1);
      if (!c) return null;
      const at = (x: number) => c[1] * Math.log(x) + c[0];
      return { at, rSquared: rSquared(kept.map(([, y]) => y), kept.map(([x]) => at(x))), equation: equationOf([[c[1], 'ln(x)'], [c[0], '']]) };
    }
    case 'exponential':
    case 'power': {
      const logX = kind.type === 'power';
      const kept = pairs.filter(([x, y]) => y > 0 && (!logX || x > 0));
      if (kept.length < 2) return null;
      const tx = kept.map(([x]) => (logX ? Math.log(x) : x));
      const ly = kept.map(([, y]) => Math.log(y));
      const c = polyfit(tx, ly, 1);
      if (!c) return null;
      const a = Math.exp(c[0]);
      const b = c[1];
      const at = logX ? (x: number) => a * x ** b : (x: number) => a * Math.exp(b * x);
      const fitted = tx.map((t) => c[0] + b * t);
      const equation = logX ? `${equationOf([[a, '']])}x^${trendNumber(b)}` : `${equationOf([[a, '']])}e^(${trendNumber(b)}x)`;
      return { at, rSquared: rSquared(ly, fitted), equation };
    }
    default:
      return null;
  }
}

/** The moving average of period p at every index from p − 1, over the non-blank values; null when all are blank. */
export function movingAverage(values: (number | null)[], period: number): (number | null)[] {
  const p = Math.max(2, Math.floor(period));
  const out: (number | null)[] = [];
  for (let i = p - 1; i < values.length; i++) {
    const window = values.slice(i - p + 1, i + 1).filter((v): v is number => v !== null && Number.isFinite(v));
    out.push(window.length ? window.reduce((a, b) => a + b, 0) / window.length : null);
  }
  return out;
}

/** The fitted curve at 49 evenly spaced x from the first to the last; points that are not finite dropped. */
export function sampleFit(fit: Fit, x0: number, x1: number): [number, number][] {
  const out: [number, number][] = [];
  for (let k = 0; k < TREND_SAMPLES; k++) {
    const x = x0 + ((x1 - x0) * k) / (TREND_SAMPLES - 1);
    const y = fit.at(x);
    if (Number.isFinite(y)) out.push([x, y]);
  }
  return out;
}

export const rSquaredText = (r: number) => `R² = ${Number(r.toFixed(4))}`;
