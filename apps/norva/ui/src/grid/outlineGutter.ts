// The outline gutter left of the row headers and above the column headers: level buttons, group
// brackets and the expand and collapse buttons at the summary lines.
import type { AxisGeometry } from './geometry';
import { COL_HEADER_HEIGHT, ROW_HEADER_WIDTH } from './overlays';
import { panesOf, type GridAreaView, type Pane } from './panes';

export const OUTLINE_STEP = 14;
export const OUTLINE_BUTTON = 11;
const HIT_SLOP = 2;

export type OutlineAxis = 'rows' | 'cols';

/** Gutter width (rows) or height (columns) for an outline depth. */
export function gutterSize(depth: number): number {
  return depth <= 0 ? 0 : (depth + 1) * OUTLINE_STEP + 3;
}

/** Where the button of a level (1-based) starts across the gutter. */
export const levelOffset = (level: number) => (level - 1) * OUTLINE_STEP + 1.5;

export interface OutlineGroup {
  level: number;
  start: number;
  end: number;
  /** The line after the run (summaries below or right), else before it; null outside the grid. */
  summary: number | null;
  collapsed: boolean;
}

/** Every maximal run of lines at level L or deeper, for each level, within first … last. */
export function outlineGroups(levelOf: (line: number) => number, collapsedOf: (line: number) => boolean, first: number, last: number, depth: number, summaryAfter: boolean, lastLine: number): OutlineGroup[] {
  const groups: OutlineGroup[] = [];
  for (let level = 1; level <= depth; level++) {
    let start = -1;
    for (let line = first; line <= last + 1; line++) {
      const inside = line <= last && levelOf(line) >= level;
      if (inside && start < 0) start = line;
      if (!inside && start >= 0) {
        const end = line - 1;
        const at = summaryAfter ? end + 1 : start - 1;
        const summary = at < 0 || at > lastLine ? null : at;
        groups.push({ level, start, end, summary, collapsed: summary !== null && collapsedOf(summary) });
        start = -1;
      }
    }
  }
  return groups;
}

export type GutterHit = { kind: 'level'; axis: OutlineAxis; level: number } | { kind: 'toggle'; axis: OutlineAxis; index: number; collapsed: boolean };

export interface GutterInput {
  view: GridAreaView;
  cols: AxisGeometry;
  rows: AxisGeometry;
  depth: { rows: number; cols: number };
  /** Each axis's lines: outline level and collapsed flag. */
  line: (axis: OutlineAxis, index: number) => { level: number; collapsed: boolean };
  summaryBelow: boolean;
  summaryRight: boolean;
  lastRow: number;
  lastCol: number;
}

interface Bracket {
  axis: OutlineAxis;
  level: number;
  /** Pixels along the axis, in the root's space. */
  from: number;
  to: number;
}

interface Button {
  hit: GutterHit;
  x: number;
  y: number;
}

/** The panes of each axis once, with where their lines start in the root's pixels. */
function axisPanes(view: GridAreaView, axis: OutlineAxis): Pane[] {
  const seen = new Set<number>();
  return panesOf(view).filter((pane) => {
    const key = axis === 'rows' ? pane.y : pane.x;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** The gutter's brackets and buttons, in the root's pixels (the gutter takes the top-left). */
export function gutterLayout(input: GutterInput): { brackets: Bracket[]; buttons: Button[] } {
  const gw = gutterSize(input.depth.rows);
  const gh = gutterSize(input.depth.cols);
  const brackets: Bracket[] = [];
  const buttons: Button[] = [];
  for (const axis of ['rows', 'cols'] as const) {
    const depth = input.depth[axis];
    if (depth <= 0) continue;
    const geometry = axis === 'rows' ? input.rows : input.cols;
    const band = axis === 'rows' ? gh + (COL_HEADER_HEIGHT - OUTLINE_BUTTON) / 2 : gw + (ROW_HEADER_WIDTH - OUTLINE_BUTTON) / 2;
    for (let level = 1; level <= depth + 1; level++) {
      const across = levelOffset(level);
      buttons.push({ hit: { kind: 'level', axis, level }, x: axis === 'rows' ? across : band, y: axis === 'rows' ? band : across });
    }
    const start = axis === 'rows' ? gh + COL_HEADER_HEIGHT : gw + ROW_HEADER_WIDTH;
    for (const pane of axisPanes(input.view, axis)) {
      const scroll = axis === 'rows' ? pane.vp.scrollY : pane.vp.scrollX;
      const size = axis === 'rows' ? pane.vp.height : pane.vp.width;
      const origin = start + (axis === 'rows' ? pane.y : pane.x) - scroll;
      const [v0, v1] = geometry.visibleRange(scroll, size);
      const first = Math.max(0, v0 - 1);
      const last = Math.min(geometry.count - 1, v1 + 1);
      const groups = outlineGroups(
        (index) => input.line(axis, index).level,
        (index) => input.line(axis, index).collapsed,
        first,
        last,
        depth,
        axis === 'rows' ? input.summaryBelow : input.summaryRight,
        axis === 'rows' ? input.lastRow : input.lastCol,
      );
      for (const group of groups) {
        const from = origin + geometry.offset(group.start);
        const to = origin + geometry.offset(group.end) + geometry.size(group.end);
        if (to - from > 1) brackets.push({ axis, level: group.level, from: from + 2, to: to - 2 });
        if (group.summary === null || geometry.size(group.summary) === 0) continue;
        const mid = origin + geometry.offset(group.summary) + geometry.size(group.summary) / 2 - OUTLINE_BUTTON / 2;
        const across = levelOffset(group.level);
        buttons.push({ hit: { kind: 'toggle', axis, index: group.summary, collapsed: !group.collapsed }, x: axis === 'rows' ? across : mid, y: axis === 'rows' ? mid : across });
      }
    }
  }
  return { brackets, buttons };
}

/** The level or toggle button within 2 pixels of a root point, if any. */
export function gutterHitAt(input: GutterInput, x: number, y: number): GutterHit | null {
  for (const button of gutterLayout(input).buttons) {
    if (x >= button.x - HIT_SLOP && x <= button.x + OUTLINE_BUTTON + HIT_SLOP && y >= button.y - HIT_SLOP && y <= button.y + OUTLINE_BUTTON + HIT_SLOP) return button.hit;
  }
  return null;
}

export function drawOutlineGutter(ctx: CanvasRenderingContext2D, input: GutterInput, width: number, height: number): void {
  const gw = gutterSize(input.depth.rows);
  const gh = gutterSize(input.depth.cols);
  ctx.fillStyle = '#f8f8f8';
  if (gw > 0) ctx.fillRect(0, 0, gw, height);
  if (gh > 0) ctx.fillRect(0, 0, width, gh);
  const { brackets, buttons } = gutterLayout(input);
  ctx.fillStyle = '#808080';
  for (const bracket of brackets) {
    const across = (bracket.level - 1) * OUTLINE_STEP + 7;
    if (bracket.axis === 'rows') ctx.fillRect(across, bracket.from, 1, bracket.to - bracket.from);
    else ctx.fillRect(bracket.from, across, bracket.to - bracket.from, 1);
  }
  ctx.font = '9px system-ui, sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (const { hit, x, y } of buttons) {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(x, y, OUTLINE_BUTTON, OUTLINE_BUTTON);
    ctx.strokeStyle = '#808080';
    ctx.lineWidth = 1;
    ctx.strokeRect(x + 0.5, y + 0.5, OUTLINE_BUTTON - 1, OUTLINE_BUTTON - 1);
    ctx.fillStyle = '#333333';
    if (hit.kind === 'level') {
      ctx.fillText(String(hit.level), x + OUTLINE_BUTTON / 2, y + OUTLINE_BUTTON / 2 + 0.5);
      continue;
    }
    const cx = Math.round(x + OUTLINE_BUTTON / 2);
    const cy = Math.round(y + OUTLINE_BUTTON / 2);
    ctx.fillRect(cx - 3, cy, 6, 1);
    // The toggle would expand a collapsed group, whose button shows "+".
    if (hit.collapsed) continue;
    ctx.fillRect(cx, cy - 3, 1, 6);
  }
}
