import type { Color, ThemeColors, ThemeSlot } from '../client/protocolRecords';

/** The default theme: the colours of slots the workbook's theme does not give. */
export const DEFAULT_THEME: Record<ThemeSlot, string> = {
  light1: 'FFFFFF',
  dark1: '000000',
  light2: 'E7E6E6',
  dark2: '44546A',
  accent1: '4472C4',
  accent2: 'ED7D31',
  accent3: 'A5A5A5',
  accent4: 'FFC000',
  accent5: '5B9BD5',
  accent6: '70AD47',
  hyperlink: '0563C1',
  followedHyperlink: '954F72',
};

function toHsl(r: number, g: number, b: number): [number, number, number] {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return [h / 6, s, l];
}

function hueToRgb(p: number, q: number, t: number): number {
  let x = t;
  if (x < 0) x += 1;
  if (x > 1) x -= 1;
  if (x < 1 / 6) return p + (q - p) * 6 * x;
  if (x < 1 / 2) return q;
  if (x < 2 / 3) return p + (q - p) * (2 / 3 - x) * 6;
  return p;
}

function fromHsl(h: number, s: number, l: number): [number, number, number] {
  if (s === 0) return [l, l, l];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return [hueToRgb(p, q, h + 1 / 3), hueToRgb(p, q, h), hueToRgb(p, q, h - 1 / 3)];
}

/** Tints a hex colour by the lightness rule of theme colours; answers upper-case hex. */
export function applyTint(hex: string, tint: number): string {
  if (!tint) return hex.toUpperCase();
  const channels = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const [h, s, l] = toHsl(channels[0], channels[1], channels[2]);
  const lightness = Math.min(1, Math.max(0, tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint));
  return fromHsl(h, s, lightness)
    .map((c) => Math.round(c * 255).toString(16).padStart(2, '0'))
    .join('')
    .toUpperCase();
}

/**
 * A colour as CSS text, or the fallback for "auto", absent and unknown colours. Theme colours
 * resolve through the workbook's theme, else the default one.
 */
export function resolveColor(color: Color | string | null | undefined, fallback: string, theme?: ThemeColors): string;
export function resolveColor(color: Color | string | null | undefined, fallback: null, theme?: ThemeColors): string | null;
export function resolveColor(color: Color | string | null | undefined, fallback: string | null, theme?: ThemeColors): string | null {
  if (!color) return fallback;
  if (typeof color === 'string') return color.startsWith('#') ? color : `#${color}`;
  if (color.kind === 'rgb') return `#${color.value.length === 8 ? color.value.slice(2) : color.value}`;
  if (color.kind === 'theme') {
    const base = theme?.[color.value.slot] ?? DEFAULT_THEME[color.value.slot];
    return base ? `#${applyTint(base, color.value.tint)}` : fallback;
  }
  return fallback;
}

/** Relative luminance of a CSS hex colour (sRGB, linearised with the 0.03928 threshold). */
export function luminance(css: string): number {
  const hex = css.replace('#', '');
  const [r, g, b] = [0, 2, 4].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** Palette columns, in slot order, and rows, by tint. */
export const PALETTE_SLOTS: readonly ThemeSlot[] = ['light1', 'dark1', 'light2', 'dark2', 'accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6'];
export const PALETTE_TINTS: readonly number[] = [0, 0.8, 0.6, 0.4, -0.25, -0.5];
export const STANDARD_COLORS: readonly string[] = ['C00000', 'FF0000', 'FFC000', 'FFFF00', '92D050', '00B050', '00B0F0', '0070C0', '002060', '7030A0'];

/** A typed hex colour: six hex digits after an optional "#", in upper case; else null. */
export function parseHexColor(text: string): string | null {
  const digits = text.trim().replace(/^#/, '');
  return /^[0-9a-fA-F]{6}$/.test(digits) ? digits.toUpperCase() : null;
}
