// The ribbon's own work per frame: re-fitting the Home tab's groups to a new width, and building
// the seven tabs for a new active cell (what a selection move costs before React diffs it).
import { bench, describe } from 'vitest';
import { storeOverFakeCore } from '../dev/fakeStore';
import { collapsedGroups, fitGroups } from '../src/ribbon/fit';
import { ribbonTabs } from '../src/ui/ribbonTabs';
import { windowActions } from '../src/ui/windowActions';
import type { CloseGuard } from '../src/session/closeGuard';

const widths = [52, 150, 320, 260, 300, 80, 190, 210, 120];
const labels = ['Undo', 'Clipboard', 'Font', 'Alignment', 'Number', 'Styles', 'Cells', 'Editing', 'Assistant'];
const priorities = [0, 0, 0, 0, 0, 1, 0, 0, -1];

const { store } = await storeOverFakeCore();
const actions = windowActions({ store, guard: {} as CloseGuard, windows: false, saveAs: async () => undefined, openHelp: () => undefined });

describe('ribbon', () => {
  bench('fit 9 groups to widths 400..1900 px (16 widths)', () => {
    for (let width = 400; width < 1900; width += 100) collapsedGroups(9, fitGroups(widths, labels, width, priorities), priorities);
  });

  bench('build the 7 tabs for one active cell', () => {
    ribbonTabs({ store, actions, style: store.activeStyle(), display: '3.14159', hasMerge: false, language: 'en', formulaBar: true, setFormulaBar: () => undefined, focusGrid: () => undefined });
  });
});
