// The store's picture controller: the pictures floating over each sheet, their screen
// rectangles, decoded images, selection and the picture commands. Pictures are only ever shown
// through image elements made from data URLs, so an SVG's scripts and outside references never run.
import type { AxisGeometry } from '../grid/geometry';
import { translate } from '../i18n/i18n';
import type { BlockReads, DialogFace, DocumentFace, SelectionFace, StateFace } from './faces';

/** What the picture controller may touch of the page. */
type PicturesHost = StateFace & DocumentFace & BlockReads & SelectionFace & DialogFace;

export const EMU_PER_PX = 9_525;
export const EMU_PER_PT = 12_700;
export const MAX_INSERT_PX = 640;
export const CROP_WHOLE = 100_000;
export const CROP_MIN = -100_000;
export const CROP_MAX = 99_000;
export const ACCEPTED_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/bmp', 'image/svg+xml', 'image/webp'];

export interface CellOffset {
  col: number;
  row: number;
  colOffset?: number;
  rowOffset?: number;
}

export type Anchor =
  | { type: 'oneCell'; from: CellOffset; width: number; height: number }
  | { type: 'twoCell'; from: CellOffset; to: CellOffset }
  | { type: 'absolute'; x: number; y: number; width: number; height: number };

export interface Crop {
  left?: number;
  top?: number;
  right?: number;
  bottom?: number;
}

export interface Picture {
  id: number;
  name?: string;
  descr?: string;
  anchor: Anchor;
  editAs?: string;
  media: { contentType: string; data: string };
  crop?: Crop;
  transparency?: number;
  line?: { width: number; color: unknown };
}

export interface ScreenRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

interface Geometry {
  cols: AxisGeometry;
  rows: AxisGeometry;
}

const px = (emu: number | undefined) => (emu ?? 0) / EMU_PER_PX;

/** A picture's rectangle in content pixels. */
export function anchorRect(anchor: Anchor, { cols, rows }: Geometry): ScreenRect {
  if (anchor.type === 'absolute') return { x: px(anchor.x), y: px(anchor.y), w: px(anchor.width), h: px(anchor.height) };
  const x = cols.offset(anchor.from.col) + px(anchor.from.colOffset);
  const y = rows.offset(anchor.from.row) + px(anchor.from.rowOffset);
  if (anchor.type === 'oneCell') return { x, y, w: px(anchor.width), h: px(anchor.height) };
  return { x, y, w: cols.offset(anchor.to.col) + px(anchor.to.colOffset) - x, h: rows.offset(anchor.to.row) + px(anchor.to.rowOffset) - y };
}

function cellOffsetAt(x: number, y: number, { cols, rows }: Geometry): CellOffset {
  const col = cols.indexAt(Math.max(0, x));
  const row = rows.indexAt(Math.max(0, y));
  return { col, row, colOffset: Math.round((x - cols.offset(col)) * EMU_PER_PX), rowOffset: Math.round((y - rows.offset(row)) * EMU_PER_PX) };
}

/** A rectangle as an anchor of the given type. */
export function rectAnchor(type: Anchor['type'], rect: ScreenRect, geometry: Geometry): Anchor {
  const w = Math.round(rect.w * EMU_PER_PX);
  const h = Math.round(rect.h * EMU_PER_PX);
  if (type === 'absolute') return { type, x: Math.round(rect.x * EMU_PER_PX), y: Math.round(rect.y * EMU_PER_PX), width: w, height: h };
  const from = cellOffsetAt(rect.x, rect.y, geometry);
  if (type === 'oneCell') return { type, from, width: w, height: h };
  return { type, from, to: cellOffsetAt(rect.x + rect.w, rect.y + rect.h, geometry) };
}

/** An inserted picture's size: its longer side at most 640 pixels, never scaled up, each side at least 1. */
export function insertSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, MAX_INSERT_PX / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/**
 * The crop after an edge moved in by a distance (pixels; negative moves it out): relative to the
 * uncropped size, in thousandths of a percent, clamped.
 */
export function dragCrop(crop: Crop, side: keyof Crop, moved: number, shown: ScreenRect): Crop {
  const horizontal = side === 'left' || side === 'right';
  const across = horizontal ? (crop.left ?? 0) + (crop.right ?? 0) : (crop.top ?? 0) + (crop.bottom ?? 0);
  const whole = (horizontal ? shown.w : shown.h) / Math.max(0.01, 1 - across / CROP_WHOLE);
  const value = (crop[side] ?? 0) + Math.round((moved / whole) * CROP_WHOLE);
  return { ...crop, [side]: Math.min(CROP_MAX, Math.max(CROP_MIN, value)) };
}

/** The part of an image a crop shows, in the image's pixels (at least one pixel each way). */
export function cropSource(crop: Crop | undefined, width: number, height: number): ScreenRect {
  const c = crop ?? {};
  const x = ((c.left ?? 0) / CROP_WHOLE) * width;
  const y = ((c.top ?? 0) / CROP_WHOLE) * height;
  return { x, y, w: Math.max(1, width - x - ((c.right ?? 0) / CROP_WHOLE) * width), h: Math.max(1, height - y - ((c.bottom ?? 0) / CROP_WHOLE) * height) };
}

/** A border weight in points as the line width a picture stores. */
export function weightEmu(points: number): number {
  return Math.round(points * EMU_PER_PT);
}

export function placement(picture: Picture): 'move' | 'fixed' | string {
  if (picture.anchor.type === 'oneCell') return 'move';
  if (picture.anchor.type === 'absolute') return 'fixed';
  return picture.editAs ?? 'moveAndSize';
}

export interface ImageFile {
  name: string;
  type: string;
  dataBase64: string;
  width: number;
  height: number;
}

export class PictureController {
  private lists = new Map<number, Picture[]>();
  private staleLists = new Map<number, Picture[]>();
  private fetches = new Map<number, Promise<void>>();
  private images = new Map<string, HTMLImageElement>();
  selected: { sheet: number; id: number } | null = null;
  preview: { id: number; rect: ScreenRect } | null = null;
  cropping = false;

  constructor(private readonly store: PicturesHost) {}

  reset(): void {
    this.lists = new Map();
    this.staleLists = new Map();
    this.fetches = new Map();
    this.selected = null;
    this.preview = null;
  }

  /** The sheets' lists are asked for again; the old ones are drawn until the new ones arrive. */
  invalidate(sheets: number[]): void {
    for (const sheet of sheets) {
      const list = this.lists.get(sheet);
      if (list) this.staleLists.set(sheet, list);
      this.lists.delete(sheet);
      this.fetches.delete(sheet);
    }
    const active = this.store.getState().activeSheet;
    if (sheets.includes(active)) void this.ensure(active);
  }

  dropSheet(sheet: number): void {
    this.lists.delete(sheet);
    this.staleLists.delete(sheet);
    if (this.selected?.sheet === sheet) this.selected = null;
  }

  ensure(sheet: number): Promise<void> {
    if (this.lists.has(sheet)) return Promise.resolve();
    const running = this.fetches.get(sheet);
    if (running) return running;
    const fetch = this.store.client.background
      .sheetPictures(sheet)
      .then((list) => {
        if (this.fetches.get(sheet) !== fetch) return;
        this.lists.set(sheet, list as Picture[]);
        this.staleLists.delete(sheet);
        if (this.selected?.sheet === sheet && !(list as Picture[]).some((p) => p.id === this.selected!.id)) this.selected = null;
        this.store.notify();
      })
      .catch((error: unknown) => this.store.pushError(error))
      .finally(() => {
        if (this.fetches.get(sheet) === fetch) this.fetches.delete(sheet);
      });
    this.fetches.set(sheet, fetch);
    return fetch;
  }

  of(sheet: number): Picture[] {
    const list = this.lists.get(sheet);
    if (!list) void this.ensure(sheet);
    return list ?? this.staleLists.get(sheet) ?? [];
  }

  get(sheet: number, id: number): Picture | undefined {
    return this.of(sheet).find((p) => p.id === id);
  }

  /** The decoded image of a picture, made once per picture data; undefined until it has loaded. */
  image(picture: Picture): HTMLImageElement | undefined {
    const { contentType, data } = picture.media;
    const key = `${contentType}:${data.length}:${data.slice(0, 64)}:${data.slice(-64)}`;
    let image = this.images.get(key);
    if (!image) {
      image = new Image();
      image.onload = () => this.store.notify();
      image.src = `data:${contentType};base64,${data}`;
      this.images.set(key, image);
    }
    return image.complete && image.naturalWidth > 0 ? image : undefined;
  }

  frames(sheet: number, geometry: Geometry): { picture: Picture; rect: ScreenRect }[] {
    return this.of(sheet).map((picture) => ({
      picture,
      rect: this.preview?.id === picture.id && this.selected?.sheet === sheet ? this.preview.rect : anchorRect(picture.anchor, geometry),
    }));
  }

  /** The topmost picture under a content point. */
  frameAt(sheet: number, geometry: Geometry, x: number, y: number): { picture: Picture; rect: ScreenRect } | null {
    const frames = this.frames(sheet, geometry);
    for (let i = frames.length - 1; i >= 0; i--) {
      const { rect } = frames[i];
      if (x >= rect.x && x <= rect.x + rect.w && y >= rect.y && y <= rect.y + rect.h) return frames[i];
    }
    return null;
  }

  select(sheet: number, id: number): void {
    this.selected = { sheet, id };
    this.store.notify();
  }

  deselect(): void {
    if (!this.selected) return;
    this.selected = null;
    this.preview = null;
    this.cropping = false;
    this.store.notify();
  }

  active(): Picture | undefined {
    const selected = this.selected;
    return selected && selected.sheet === this.store.getState().activeSheet ? this.get(selected.sheet, selected.id) : undefined;
  }

  setPreview(rect: ScreenRect | null): void {
    const picture = this.active();
    this.preview = picture && rect ? { id: picture.id, rect } : null;
    this.store.notify();
  }

  /** Crop mode, only while a picture is selected. */
  toggleCrop(): void {
    this.cropping = !this.cropping && this.active() !== undefined;
    this.store.notify();
  }

  setCrop(rect: ScreenRect, crop: Crop): Promise<boolean> {
    const picture = this.active();
    this.preview = null;
    if (!picture) return Promise.resolve(false);
    const sheet = this.store.getState().activeSheet;
    const anchor = rectAnchor(picture.anchor.type, rect, this.store.geometry(sheet));
    return this.store.applyAll([
      { type: 'setPictureAnchor', sheet, id: picture.id, anchor },
      { type: 'setPictureFormat', sheet, id: picture.id, format: { crop } },
    ]);
  }

  setRect(rect: ScreenRect): Promise<boolean> {
    const picture = this.active();
    this.preview = null;
    if (!picture) return Promise.resolve(false);
    const sheet = this.store.getState().activeSheet;
    const anchor = rectAnchor(picture.anchor.type, rect, this.store.geometry(sheet));
    return this.store.applyChecked({ type: 'setPictureAnchor', sheet, id: picture.id, anchor });
  }

  format(format: Record<string, unknown>): Promise<boolean> {
    const picture = this.active();
    if (!picture) return Promise.resolve(false);
    return this.store.applyChecked({ type: 'setPictureFormat', sheet: this.store.getState().activeSheet, id: picture.id, format });
  }

  reorder(to: 'front' | 'back' | 'forward' | 'backward'): Promise<boolean> {
    const picture = this.active();
    if (!picture) return Promise.resolve(false);
    return this.store.applyChecked({ type: 'reorderPicture', sheet: this.store.getState().activeSheet, id: picture.id, to });
  }

  async remove(): Promise<boolean> {
    const picture = this.active();
    if (!picture) return false;
    const done = await this.store.applyChecked({ type: 'removePicture', sheet: this.store.getState().activeSheet, id: picture.id });
    if (done) this.deselect();
    return done;
  }

  /** Inserts an image at the active cell, scaled down to fit, selects it and shows its tab. */
  async insert(image: ImageFile): Promise<boolean> {
    if (!ACCEPTED_TYPES.includes(image.type)) {
      this.store.pushError(new Error(translate('norva.picture.unsupported')));
      return false;
    }
    const sheet = this.store.getState().activeSheet;
    const cell = this.store.activeAnchor();
    const size = insertSize(image.width, image.height);
    const before = new Set(this.of(sheet).map((p) => p.id));
    const picture = {
      id: 0,
      name: '',
      descr: image.name,
      anchor: { type: 'oneCell', from: { col: cell.col, row: cell.row, colOffset: 0, rowOffset: 0 }, width: size.width * EMU_PER_PX, height: size.height * EMU_PER_PX },
      media: { contentType: image.type, data: image.dataBase64 },
    };
    if (!(await this.store.applyChecked({ type: 'addPicture', sheet, picture }))) return false;
    this.lists.delete(sheet);
    this.fetches.delete(sheet);
    await this.ensure(sheet);
    const added = this.of(sheet).find((p) => !before.has(p.id));
    if (added) this.select(sheet, added.id);
    this.store.requestRibbonTab('pictureFormat');
    return true;
  }

  /** An image file (from a file input or the clipboard): its data and natural size, then inserted. */
  async insertFile(file: File): Promise<boolean> {
    if (!ACCEPTED_TYPES.includes(file.type)) {
      this.store.pushError(new Error(translate('norva.picture.unsupported')));
      return false;
    }
    let url: string;
    try {
      url = await new Promise<string>((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(String(reader.result));
        reader.onerror = () => reject(new Error('cannot read file'));
        reader.readAsDataURL(file);
      });
    } catch (error) {
      this.store.pushError(error);
      return false;
    }
    const size = await new Promise<{ width: number; height: number } | null>((resolve) => {
      const probe = new Image();
      probe.onload = () => resolve({ width: probe.naturalWidth, height: probe.naturalHeight });
      probe.onerror = () => resolve(null);
      probe.src = url;
    });
    if (!size) {
      this.store.pushError(new Error(translate('norva.picture.unsupported')));
      return false;
    }
    const dataBase64 = url.slice(url.indexOf(',') + 1);
    return this.insert({ name: file.name, type: file.type, dataBase64, ...size });
  }
}
