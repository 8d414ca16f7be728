// Value axis scaling: the bounds, step and ticks of a value axis from its data range and length.

export interface AxisScale {
  min: number;
  max: number;
  major: number;
  minor: number;
  ticks: number[];
  /** the logarithm base of a logarithmic axis */
  log?: number;
}

export interface ScaleOptions {
  min?: number;
  max?: number;
  majorUnit?: number;
  minorUnit?: number;
  logBase?: number;
  /** one more step when the top of the data meets a step */
  headroom?: boolean;
  /** the bounds a desktop spreadsheet picks: 5 % headroom past the data */
  excel?: boolean;
}

const MAX_LOG_TICKS = 100;
const MAX_TICK_STEPS = 1000;
const TRIES = 8;

const round12 = (v: number) => (v === 0 ? 0 : !Number.isFinite(v) ? v : Number(v.toPrecision(12)));
const given = (v: number | undefined): v is number => v !== undefined && Number.isFinite(v);

/** The smallest of 1, 2 and 5 times a power of ten, from a decade below to one above, not below raw. */
function niceAtLeast(raw: number): number {
  if (!(raw > 0) || !Number.isFinite(raw)) return 1;
  const decade = Math.floor(Math.log10(raw));
  for (let d = decade - 1; d <= decade + 1; d++) {
    for (const m of [1, 2, 5]) {
      const step = round12(m * 10 ** d);
      if (step >= raw) return step;
    }
  }
  return round12(10 ** (decade + 2));
}

const nextNice = (step: number) => niceAtLeast(step * 1.0001);

function logScale(dataMin: number | undefined, dataMax: number | undefined, base: number, opts: ScaleOptions): AxisScale {
  const log = (v: number) => Math.log(v) / Math.log(base);
  const top = dataMax !== undefined && dataMax > 0 ? dataMax : 1;
  const bottom = Math.min(dataMin !== undefined && dataMin > 0 ? dataMin : 1, top);
  const min = given(opts.min) && opts.min > 0 ? opts.min : base ** Math.floor(log(bottom) + 1e-9);
  let max = given(opts.max) && opts.max > 0 ? opts.max : base ** Math.ceil(log(top) - 1e-9);
  if (max <= min) max = min * base;
  const ticks: number[] = [];
  for (let e = Math.floor(log(min) + 1e-9); ticks.length < MAX_LOG_TICKS; e++) {
    const v = round12(base ** e);
    if (v > max * (1 + 1e-9)) break;
    ticks.push(v);
  }
  return { min, max, major: base, minor: base, ticks, log: base };
}

/** Scales a value axis over the data range for an axis of the given length in pixels. */
export function scaleAxis(dataMin: number | undefined, dataMax: number | undefined, length: number, vertical: boolean, opts: ScaleOptions = {}): AxisScale {
  if (opts.logBase !== undefined && opts.logBase > 1) return logScale(dataMin, dataMax, opts.logBase, opts);
  let lo = dataMin ?? 0;
  let hi = dataMax ?? (dataMin !== undefined ? lo : 1);
  if (lo > hi) [lo, hi] = [hi, lo];
  const autoMin = lo >= 0 && lo < (5 / 6) * hi ? 0 : lo;
  const autoMax = lo < hi && hi <= 0 && hi > (5 / 6) * lo ? 0 : hi;
  let min = given(opts.min) ? opts.min : autoMin;
  let max = given(opts.max) ? opts.max : autoMax;
  if (max <= min) {
    if (!given(opts.max)) max = min === 0 ? 1 : min > 0 ? 2 * min : 0;
    else if (!given(opts.min)) min = max === 0 ? -1 : max > 0 ? 0 : 2 * max;
    if (max <= min) max = min + 1;
  }
  const intervals = Math.max(1, vertical ? Math.max(2, Math.floor(length / 40)) : Math.floor(length / 70));
  const fixedStep = given(opts.majorUnit) && opts.majorUnit > 0;
  let step = fixedStep ? opts.majorUnit! : niceAtLeast((max - min) / intervals);
  let lower = min;
  let upper = max;
  if (opts.excel) {
    const span = Math.abs(hi - lo) || Math.abs(hi) || 1;
    const headroom = dataMax === undefined ? 0 : 0.05 * span;
    const targetMax = given(opts.max) ? opts.max : autoMax === 0 && hi <= 0 ? 0 : Math.max(autoMax, hi + headroom);
    const targetMin = given(opts.min) ? opts.min : autoMin === 0 ? 0 : Math.min(autoMin, lo - headroom);
    for (let attempt = 0; attempt < TRIES; attempt++) {
      lower = given(opts.min) ? opts.min : Math.floor(targetMin / step + 1e-9) * step;
      upper = given(opts.max) ? opts.max : Math.ceil(targetMax / step - 1e-9) * step;
      if (!given(opts.min) && lower < 0 && lo >= 0) lower = 0;
      if (!given(opts.max) && upper > 0 && hi <= 0) upper = 0;
      if (upper <= lower) upper = lower + step;
      if (fixedStep || Math.round((upper - lower) / step) <= intervals + 1) break;
      step = nextNice(step);
    }
  } else {
    for (let attempt = 0; attempt < TRIES; attempt++) {
      lower = given(opts.min) ? opts.min : Math.floor(min / step + 1e-9) * step;
      upper = given(opts.max) ? opts.max : Math.ceil(max / step - 1e-9) * step;
      if (opts.headroom && !given(opts.max) && dataMax !== undefined && Math.abs(upper - hi) <= 1e-9 * step) upper += step;
      if (upper <= lower) upper = lower + step;
      if (fixedStep || Math.round((upper - lower) / step) <= intervals) break;
      step = nextNice(step);
    }
  }
  lower = round12(lower);
  upper = round12(upper);
  step = round12(step);
  const minor = given(opts.minorUnit) && opts.minorUnit > 0 ? opts.minorUnit : round12(step / 5);
  const count = (upper - lower) / step;
  const ticks: number[] = [];
  if (!Number.isFinite(count) || count > MAX_TICK_STEPS || count < 0) ticks.push(lower, upper);
  else for (let k = 0; lower + k * step <= upper + step * 1e-9; k++) ticks.push(round12(lower + k * step));
  return { min: lower, max: upper, major: step, minor, ticks };
}

/** Where a value lies along an axis, 0 at its minimum and 1 at its maximum; −1 for v ≤ 0 on a log axis. */
export function axisFraction(scale: AxisScale, v: number): number {
  if (scale.log) {
    if (v <= 0) return -1;
    const span = Math.log(scale.max) - Math.log(scale.min);
    return span === 0 ? 1 : (Math.log(v) - Math.log(scale.min)) / span;
  }
  return scale.max === scale.min ? 1 : (v - scale.min) / (scale.max - scale.min);
}

export const MAX_MINOR_LINES = 2000;

/** The minor steps that are not major ticks; none on log axes or past the limit. */
export function minorTicks(scale: AxisScale): number[] {
  if (scale.log || !(scale.minor > 0)) return [];
  const count = Math.floor((scale.max - scale.min) / scale.minor + 1e-9);
  if (count > MAX_MINOR_LINES) return [];
  const majors = new Set(scale.ticks.map(round12));
  const out: number[] = [];
  for (let k = 1; k < count + 1; k++) {
    const v = round12(scale.min + k * scale.minor);
    if (v > scale.max) break;
    if (!majors.has(v)) out.push(v);
  }
  return out;
}
