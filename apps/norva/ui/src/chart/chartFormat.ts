// Number texts for charts: General locally, other codes through the core's formatPreview, with a
// local reading of the plain codes until the core's answer arrives.

export const FORMAT_CACHE_LIMIT = 20_000;

/** The General rule of chart texts. */
export function generalText(value: number): string {
  if (!Number.isFinite(value)) return '#NUM!';
  if (value === 0) return '0';
  const magnitude = Math.abs(value);
  if (magnitude >= 1e11 || magnitude < 1e-9) return value.toExponential(2).toUpperCase();
  return String(Number(value.toPrecision(10)));
}

/** "0" or "#,##0" with optional zero decimals and "%", read here; null for any other code. */
export function plainCodeText(value: number, code: string): string | null {
  const bare = code.replace(/"[^"]*"/g, '').replace(/\\./g, '');
  const m = /^(0|#,##0)(?:\.(0+))?(%)?$/.exec(bare);
  if (!m) return null;
  const v = m[3] ? value * 100 : value;
  const decimals = m[2]?.length ?? 0;
  const rounded = Math.abs(v).toFixed(decimals);
  let text = rounded;
  if (m[1] === '#,##0') {
    const [whole, frac] = rounded.split('.');
    text = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',') + (frac !== undefined ? `.${frac}` : '');
  }
  const negative = v < 0 && Number(rounded) !== 0;
  return `${negative ? '-' : ''}${text}${m[3] ? '%' : ''}`;
}

const localText = (value: number, code: string) => plainCodeText(value, code) ?? generalText(value);

export interface FormatSource {
  formatPreview(value: number, code: string): Promise<string>;
}

/** The cache of formatted chart values: misses are asked for together once the current task ends. */
export class ChartFormatCache {
  private cache = new Map<string, string>();
  private queue = new Map<string, [number, string]>();
  private scheduled = false;
  version = 0;

  constructor(
    private readonly source: FormatSource,
    private readonly changed: () => void,
    private readonly later: (run: () => void) => void = (run) => queueMicrotask(run),
  ) {}

  get size(): number {
    return this.cache.size;
  }

  format = (value: number, code: string): string => {
    if (!code || code === 'General') return generalText(value);
    const key = `${code}\u0000${value}`;
    const known = this.cache.get(key);
    if (known !== undefined) return known;
    this.queue.set(key, [value, code]);
    if (!this.scheduled) {
      this.scheduled = true;
      this.later(() => void this.flush());
    }
    return localText(value, code);
  };

  async flush(): Promise<void> {
    this.scheduled = false;
    const pairs = [...this.queue];
    this.queue.clear();
    if (pairs.length === 0) return;
    const answers = await Promise.all(pairs.map(([, [value, code]]) => this.source.formatPreview(value, code).catch(() => localText(value, code))));
    if (this.cache.size + pairs.length > FORMAT_CACHE_LIMIT) this.cache.clear();
    pairs.forEach(([key], k) => this.cache.set(key, answers[k]));
    this.version++;
    this.changed();
  }
}
