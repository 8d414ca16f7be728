// The look and layout of a slicer frame: its style's colours, the caption bar, and the item
// buttons in columns, of which only those in the scrolled window are laid out.
import { EMU_PER_PX } from '../chart/anchors';
import { applyTint, DEFAULT_THEME } from './colors';

export const CAPTION_PX = 30;
export const PADDING_PX = 8;
export const GAP_PX = 4;
export const MIN_BUTTON_W = 10;
export const MIN_BUTTON_H = 12;
export const DEFAULT_ROW_HEIGHT_EMU = 241_300;
export const DEFAULT_SLICER_STYLE = 'SlicerStyleLight1';
export const SELECTED_OUTLINE = '#217346';
/** A pressed frame moves once the pointer went this far; corner drags keep it this big. */
export const DRAG_START_PX = 3;
export const MIN_SLICER_PX = 40;

export interface SlicerColors {
  frame: string;
  background: string;
  caption: string;
  on: string;
  onText: string;
  off: string;
  offText: string;
  noData: string;
  border: string;
}

export type SlicerFamily = 'Light' | 'Other' | 'Dark';
export const SLICER_FAMILY_SIZES: Record<SlicerFamily, number> = { Light: 6, Other: 2, Dark: 6 };

/** A slicer style name's family and number; any other name reads as Light 1. */
export function slicerStyleName(name: string | undefined): { family: SlicerFamily; number: number } {
  const match = /^SlicerStyle(Light|Other|Dark)([1-9])$/.exec(name ?? '');
  if (!match || Number(match[2]) > SLICER_FAMILY_SIZES[match[1] as SlicerFamily]) return { family: 'Light', number: 1 };
  return { family: match[1] as SlicerFamily, number: Number(match[2]) };
}

const OTHER: SlicerColors[] = [
  { frame: '#BFBFBF', background: '#FFFFFF', caption: '#000000', on: '#D9D9D9', onText: '#000000', off: '#FFFFFF', offText: '#000000', noData: '#A6A6A6', border: '#BFBFBF' },
  { frame: '#7F7F7F', background: '#F2F2F2', caption: '#000000', on: '#7F7F7F', onText: '#FFFFFF', off: '#FFFFFF', offText: '#000000', noData: '#A6A6A6', border: '#7F7F7F' },
];

export function slicerColors(style: string | undefined): SlicerColors {
  const { family, number } = slicerStyleName(style);
  if (family === 'Other') return OTHER[number - 1];
  const accent = DEFAULT_THEME[`accent${number}` as keyof typeof DEFAULT_THEME];
  const tint = (t: number) => `#${applyTint(accent, t)}`;
  if (family === 'Light') {
    const edge = tint(0.4);
    return { frame: edge, background: '#FFFFFF', caption: '#000000', on: tint(0.6), onText: '#000000', off: '#FFFFFF', offText: '#000000', noData: '#A6A6A6', border: edge };
  }
  const full = `#${accent}`;
  return { frame: full, background: tint(0.8), caption: '#000000', on: full, onText: '#FFFFFF', off: tint(0.6), offText: '#000000', noData: '#7F7F7F', border: full };
}

export interface SlicerGeometry {
  /** Height of the caption bar, 0 without one. */
  captionH: number;
  columns: number;
  buttonW: number;
  buttonH: number;
  /** Height of the scrolled item area's content, padding included. */
  contentH: number;
}

/** The item grid of a frame of a width holding a count of items. */
export function slicerGeometry(width: number, count: number, options: { columns?: number; rowHeight?: number; showCaption?: boolean }): SlicerGeometry {
  const columns = Math.max(1, Math.floor(options.columns ?? 1));
  const captionH = options.showCaption === false ? 0 : CAPTION_PX;
  const buttonW = Math.max(MIN_BUTTON_W, (width - 2 * PADDING_PX - (columns - 1) * GAP_PX) / columns);
  const buttonH = Math.max(MIN_BUTTON_H, Math.round((options.rowHeight ?? DEFAULT_ROW_HEIGHT_EMU) / EMU_PER_PX));
  const rows = Math.ceil(count / columns);
  const top = captionH ? 0 : PADDING_PX;
  const contentH = top + (rows > 0 ? rows * (buttonH + GAP_PX) - GAP_PX : 0) + PADDING_PX;
  return { captionH, columns, buttonW, buttonH, contentH };
}

export interface ItemBox {
  index: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The item buttons that meet the item area scrolled by scrollTop and shown viewH high, in the area's content pixels. */
export function visibleItems(geometry: SlicerGeometry, count: number, scrollTop: number, viewH: number): ItemBox[] {
  const { captionH, columns, buttonW, buttonH } = geometry;
  const top = captionH ? 0 : PADDING_PX;
  const pitch = buttonH + GAP_PX;
  const firstRow = Math.max(0, Math.floor((scrollTop - top) / pitch));
  const lastRow = Math.min(Math.ceil(count / columns) - 1, Math.floor((scrollTop + viewH - top) / pitch));
  const boxes: ItemBox[] = [];
  for (let row = firstRow; row <= lastRow; row++) {
    for (let col = 0; col < columns; col++) {
      const index = row * columns + col;
      if (index >= count) break;
      boxes.push({ index, x: PADDING_PX + col * (buttonW + GAP_PX), y: top + row * pitch, w: buttonW, h: buttonH });
    }
  }
  return boxes;
}
