import { beforeEach, describe, expect, it } from 'vitest';
import { RowRecords } from './rowRecords';
import { FakeCore } from '../../dev/fakeCore';
import { DocumentClient } from '../client/documentClient';
import { columnGeometry, rowGeometry } from '../grid/geometry';
import { AppStore } from './appStore';
import { pictureLook } from '../grid/pictureLayer';
import { anchorRect, cropSource, dragCrop, insertSize, placement, rectAnchor, weightEmu, type Picture } from './pictures';

const GEOMETRY = { cols: columnGeometry(undefined, new Map()), rows: rowGeometry(undefined, new RowRecords()) };

describe('picture geometry', () => {
  it.each([
    [2000, 1000, { width: 640, height: 320 }],
    [300, 200, { width: 300, height: 200 }],
    [10, 5000, { width: 1, height: 640 }],
  ])('inserts %i × %i at %o', (w, h, size) => {
    expect(insertSize(w, h)).toEqual(size);
  });

  it.each(['oneCell', 'twoCell', 'absolute'] as const)('keeps a rectangle through a %s anchor', (type) => {
    const rect = { x: 100, y: 50, w: 200, h: 120 };
    expect(anchorRect(rectAnchor(type, rect, GEOMETRY), GEOMETRY)).toEqual(rect);
  });

  it('crops by the distance an edge moved in, relative to the uncropped size', () => {
    const shown = { x: 0, y: 0, w: 100, h: 50 };
    expect(dragCrop({}, 'left', 25, shown)).toEqual({ left: 25_000 });
    // Half the width is already cropped: 10 more pixels are 5 % of the whole.
    expect(dragCrop({ left: 50_000 }, 'right', 10, shown)).toEqual({ left: 50_000, right: 5_000 });
    expect(dragCrop({}, 'top', -500, shown)).toEqual({ top: -100_000 });
    expect(dragCrop({}, 'bottom', 500, shown)).toEqual({ bottom: 99_000 });
    expect(cropSource({ left: 25_000, right: 25_000 }, 200, 100)).toEqual({ x: 50, y: 0, w: 100, h: 100 });
  });

  it('names the placement by anchor and stores border weights in EMU', () => {
    const base = { id: 1, media: { contentType: 'image/png', data: '' } };
    expect(placement({ ...base, anchor: { type: 'oneCell', from: { col: 0, row: 0 }, width: 1, height: 1 } } as Picture)).toBe('move');
    expect(placement({ ...base, anchor: { type: 'absolute', x: 0, y: 0, width: 1, height: 1 } } as Picture)).toBe('fixed');
    expect(placement({ ...base, anchor: { type: 'twoCell', from: { col: 0, row: 0 }, to: { col: 1, row: 1 } } } as Picture)).toBe('moveAndSize');
    expect(weightEmu(1.5)).toBe(19_050);
  });
});

describe('picture looks', () => {
  it.each<[string, Partial<Picture>, ReturnType<typeof pictureLook>]>([
    ['no format', {}, { alpha: 1, border: null }],
    ['half transparent', { transparency: 50 }, { alpha: 0.5, border: null }],
    ['a theme border resolves through the theme', { line: { width: 9_525, color: { kind: 'theme', value: { slot: 'accent1', tint: 0 } } } }, { alpha: 1, border: { color: '#4472C4', width: 1 } }],
    ['an rgb border of 1.5 pt', { line: { width: 19_050, color: { kind: 'rgb', value: 'C00000' } } }, { alpha: 1, border: { color: '#C00000', width: 2 } }],
  ])('%s', (_name, format, look) => {
    expect(pictureLook({ id: 1, name: '', descr: '', anchor: {}, media: { contentType: 'image/png', data: '' }, ...format } as unknown as Picture)).toEqual(look);
  });
});

describe('inserting pictures', () => {
  let store: AppStore;
  let sent: unknown[];
  beforeEach(async () => {
    const core = new FakeCore();
    sent = [];
    store = new AppStore(new DocumentClient({ dispatch: async (request) => (request.type === 'apply' && sent.push(request.command), core.dispatch(request)) }));
    await store.init();
  });

  it('refuses other types with the unsupported message and sends nothing', async () => {
    expect(await store.pictures.insert({ name: 'scan.tiff', type: 'image/tiff', dataBase64: 'AAAA', width: 10, height: 10 })).toBe(false);
    expect(store.getState().toasts.map((t) => t.message)).toEqual(['This picture format is not supported.']);
    expect(sent).toEqual([]);
  });

  it('anchors a scaled picture at the active cell', async () => {
    store.select({ anchor: { row: 3, col: 2 }, focus: { row: 3, col: 2 } });
    await store.pictures.insert({ name: 'big.png', type: 'image/png', dataBase64: 'iVBORw0K', width: 2000, height: 1000 });
    expect(sent[0]).toEqual({
      type: 'addPicture',
      sheet: store.getState().activeSheet,
      picture: { id: 0, name: '', descr: 'big.png', anchor: { type: 'oneCell', from: { col: 2, row: 3, colOffset: 0, rowOffset: 0 }, width: 640 * 9_525, height: 320 * 9_525 }, media: { contentType: 'image/png', data: 'iVBORw0K' } },
    });
  });
});
