import { describe, expect, it } from 'vitest';
import { collapsedGroups, collapsedWidth, fitGroups, markContextual, normalizeTabs, type TabLike } from './fit';

describe('group fitting', () => {
  const widths = [120, 120, 120, 120];
  const labels = ['Alpha', 'Bravo', 'Charl', 'Delta'];

  it('collapses the rightmost groups one at a time until the row fits', () => {
    expect(collapsedWidth('Alpha')).toBe(53);
    // 480 → 413 → 346: two groups collapse.
    expect(fitGroups(widths, labels, 392, [0, 0, 0, 0])).toBe(2);
    expect([...collapsedGroups(4, 2, [0, 0, 0, 0])].sort()).toEqual([2, 3]);
    expect(fitGroups(widths, labels, 480, [0, 0, 0, 0])).toBe(4);
    expect(fitGroups(widths, labels, 413, [0, 0, 0, 0])).toBe(3);
    expect(fitGroups(widths, labels, 200, [0, 0, 0, 0])).toBe(0);
  });

  it('collapses a higher priority first and a negative one last', () => {
    expect([...collapsedGroups(4, 3, [0, 1, 0, 0])]).toEqual([1]);
    expect([...collapsedGroups(4, 1, [0, 0, 0, -1])].sort()).toEqual([0, 1, 2]);
    expect([...collapsedGroups(4, 0, [0, 0, 0, -1])].sort()).toEqual([0, 1, 2, 3]);
    // Collapsing the cheap group first decides how many fit.
    expect(fitGroups([120, 300, 120], ['a', 'Wide', 'c'], 300, [0, 1, 0])).toBe(2);
  });
});

describe('tab normalisation', () => {
  it('drops empty groups and empty tabs and puts contextual tabs last, each in order', () => {
    const tabs = normalizeTabs<TabLike>([
      ...markContextual([{ id: 'design', groups: [{ items: ['x'] }] }], 'Chart Tools', '#15803d'),
      { id: 'home', groups: [{ items: ['a'] }, { items: [] }, { items: false }] },
      { id: 'empty', groups: [{ items: [false, undefined] }, { items: undefined }] },
      { id: 'view', groups: [{ items: ['b'] }] },
      ...markContextual([{ id: 'format', groups: [{ items: ['y'] }] }], 'Chart Tools', '#15803d'),
    ]);
    expect(tabs.map((tab) => tab.id)).toEqual(['home', 'view', 'design', 'format']);
    expect(tabs[0].groups).toHaveLength(1);
    expect(tabs[2].contextual).toEqual({ group: 'Chart Tools', color: '#15803d' });
  });
});
