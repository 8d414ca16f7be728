import { describe, expect, it } from 'vitest';
import { resizeRect } from '../chart/anchors';
import { MIN_SLICER_PX, slicerColors, slicerGeometry, slicerStyleName, visibleItems } from './slicerLayout';

describe('slicer styles', () => {
  it.each([
    ['SlicerStyleDark6', { family: 'Dark', number: 6 }],
    ['SlicerStyleOther2', { family: 'Other', number: 2 }],
    ['SlicerStyleOther3', { family: 'Light', number: 1 }],
    ['SlicerStyleLight7', { family: 'Light', number: 1 }],
    ['slicerstylelight2', { family: 'Light', number: 1 }],
    [undefined, { family: 'Light', number: 1 }],
  ])('reads %s', (name, read) => {
    expect(slicerStyleName(name)).toEqual(read);
  });

  it('colours Other, Light and Dark styles from the fixed palette and the accents', () => {
    expect(slicerColors('SlicerStyleOther2')).toEqual({ frame: '#7F7F7F', background: '#F2F2F2', caption: '#000000', on: '#7F7F7F', onText: '#FFFFFF', off: '#FFFFFF', offText: '#000000', noData: '#A6A6A6', border: '#7F7F7F' });
    const dark = slicerColors('SlicerStyleDark1');
    expect([dark.frame, dark.on, dark.border, dark.onText, dark.noData]).toEqual(['#4472C4', '#4472C4', '#4472C4', '#FFFFFF', '#7F7F7F']);
    const light = slicerColors('SlicerStyleLight2');
    // Tints lighten the accent: the frame less than the selected buttons.
    expect(light.frame).not.toBe(light.on);
    expect([light.background, light.off, light.onText]).toEqual(['#FFFFFF', '#FFFFFF', '#000000']);
    expect(slicerColors('unknown')).toEqual(slicerColors('SlicerStyleLight1'));
  });
});

describe('slicer item grid', () => {
  it.each([
    // width, items, options, first two boxes
    [190, 3, {}, [{ index: 0, x: 8, y: 0, w: 174, h: 25 }, { index: 1, x: 8, y: 29, w: 174, h: 25 }]],
    [190, 3, { showCaption: false }, [{ index: 0, x: 8, y: 8, w: 174, h: 25 }, { index: 1, x: 8, y: 37, w: 174, h: 25 }]],
    [100, 3, { columns: 2 }, [{ index: 0, x: 8, y: 0, w: 40, h: 25 }, { index: 1, x: 52, y: 0, w: 40, h: 25 }]],
    // Too narrow and too low buttons keep their least sizes.
    [20, 3, { columns: 3, rowHeight: 9525 }, [{ index: 0, x: 8, y: 0, w: 10, h: 12 }, { index: 1, x: 22, y: 0, w: 10, h: 12 }]],
  ])('lays out a %i-pixel frame of %i items with %o', (width, count, options, boxes) => {
    const geometry = slicerGeometry(width, count, options);
    expect(visibleItems(geometry, count, 0, 1000).slice(0, 2)).toEqual(boxes);
  });

  it('sizes the scrolled content and lays out only the rows in view', () => {
    const geometry = slicerGeometry(190, 1000, {});
    expect(geometry.contentH).toBe(1000 * 29 - 4 + 8);
    const shown = visibleItems(geometry, 1000, 29 * 500 + 10, 100);
    expect(shown.map((box) => box.index)).toEqual([500, 501, 502, 503]);
    expect(shown[0].y).toBe(29 * 500);
    expect(visibleItems(geometry, 1000, geometry.contentH, 100)).toEqual([]);
    expect(visibleItems(slicerGeometry(190, 0, {}), 0, 0, 100)).toEqual([]);
  });
});

describe('slicer frames', () => {
  it.each([
    ['nw', 500, 500, { x: 260, y: 260, w: 40, h: 40 }],
    ['nw', -50, -20, { x: 50, y: 180, w: 250, h: 120 }],
    ['se', -500, -500, { x: 100, y: 200, w: 40, h: 40 }],
    ['sw', 30, 10, { x: 130, y: 200, w: 170, h: 110 }],
  ] as const)('a %s corner dragged by (%i, %i) leaves %o', (corner, dx, dy, rect) => {
    expect(resizeRect({ x: 100, y: 200, w: 200, h: 100 }, corner, dx, dy, undefined, MIN_SLICER_PX)).toEqual(rect);
  });
});
