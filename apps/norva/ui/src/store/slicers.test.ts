import { describe, expect, it } from 'vitest';
import { committedValue, nextSelection, SlicerController, type SlicerItem, type SlicerView } from './slicers';
import type { AppStore } from './appStore';
import type { NorvaCommand } from './types';

const items = (marks: string): SlicerItem[] => [...marks].map((mark, at) => ({ name: 'abcd'[at], selected: mark === 'x', hasData: true }));

describe('slicer selection logic', () => {
  it.each([
    // selected marks, clicked item, additive, selection sent
    ['xxx', 1, false, ['b']],
    ['x..', 0, false, null],
    ['.x.', 0, false, ['a']],
    ['x', 0, false, null],
    ['x..', 1, true, ['a', 'b']],
    ['xx.', 2, true, 'all'],
    ['x..', 0, true, null],
    ['xxx', 0, true, ['b', 'c']],
    ['.x.', 1, true, null],
  ])('%s, clicking %i (additive %s), sends %o', (marks, index, additive, sent) => {
    expect(nextSelection(items(marks), index, additive)).toEqual(sent);
  });

  it('sends the selection of a multi-select slicer without its list once every item is selected', async () => {
    const sent: NorvaCommand[] = [];
    const store = { applyChecked: (command: NorvaCommand) => (sent.push(command), Promise.resolve(true)), notify: () => undefined } as unknown as AppStore;
    const slicers = new SlicerController(store);
    const view = { slicer: { id: 4, name: 'Region', cache: 'Slicer_Region' }, items: items('x.') } as SlicerView;
    slicers.toggleMulti(4);
    await slicers.click(view, 1, false);
    await slicers.click({ ...view, items: items('..') }, 0, false);
    await slicers.clear({ ...view, items: items('xx') });
    expect(sent).toEqual([{ type: 'setSlicerSelection', cache: 'Slicer_Region' }, { type: 'setSlicerSelection', cache: 'Slicer_Region', selected: ['a'] }]);
  });
});

describe('Slicer tab number fields', () => {
  it.each([
    [0, 1, 20_000, 1, true, null],
    [20_001, 1, 20_000, 1, true, null],
    [2.6, 1, 20_000, 1, true, 3],
    [1, 1, 20_000, 1, true, null],
    [undefined, 1, 20_000, 1, true, null],
    [0.05, 0.1, 50, 0.66, false, null],
    [1.5, 0.1, 50, 0.66, false, 1.5],
  ])('commits %s in %s…%s over %s (rounded %s) as %s', (value, min, max, current, round, committed) => {
    expect(committedValue(value, min, max, current, round)).toBe(committed);
  });
});
