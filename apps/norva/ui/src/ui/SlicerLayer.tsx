// The slicer layer over the cell area: each slicer of the active sheet as a group of buttons that
// moves with the grid, selects and drags its frame, resizes it by its corners and filters its
// source through the slicer controller.
import { useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from 'react';
import { moveRect, resizeRect, type Handle } from '../chart/anchors';
import type { Box } from '../chart/scene';
import { DRAG_START_PX, MIN_SLICER_PX, SELECTED_OUTLINE, slicerColors, slicerGeometry, visibleItems } from '../grid/slicerLayout';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { SlicerView } from '../store/slicers';

const CORNERS: Handle[] = ['nw', 'ne', 'se', 'sw'];
const GRAB_PX = 24;

interface Drag {
  x: number;
  y: number;
  rect: Box;
  handle: Handle | null;
  moved: boolean;
}

function SlicerFrame(props: { store: AppStore; sheet: number; view: SlicerView; rect: Box; at: { x: number; y: number }; zoom: number; selected: boolean; focusGrid: () => void }) {
  const { store, sheet, view, rect, at, zoom, selected, focusGrid } = props;
  const { slicer, items } = view;
  const slicers = store.slicers;
  const root = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const colors = slicerColors(slicer.style);
  const geometry = slicerGeometry(rect.w - 2, items.length, slicer);
  const listH = Math.max(0, rect.h - 2 - geometry.captionH);
  const boxes = visibleItems(geometry, items.length, scrollTop, listH);
  const multi = slicers.multi.has(slicer.id);
  const filtered = items.some((item) => !item.selected);

  const press = (event: ReactPointerEvent, handle: Handle | null) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    slicers.select(sheet, slicer.id);
    root.current?.focus();
    drag.current = { x: event.clientX, y: event.clientY, rect, handle, moved: false };
    root.current?.setPointerCapture?.(event.pointerId);
  };
  const move = (event: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    // Pointer moves are screen pixels; the frame lives in the sheet's unzoomed pixels.
    const dx = (event.clientX - d.x) / zoom;
    const dy = (event.clientY - d.y) / zoom;
    if (!d.moved && !d.handle && Math.max(Math.abs(dx), Math.abs(dy)) < DRAG_START_PX) return;
    d.moved = true;
    slicers.setPreview(slicer.id, d.handle ? resizeRect(d.rect, d.handle, dx, dy, undefined, MIN_SLICER_PX) : moveRect(d.rect, dx, dy));
  };
  const release = () => {
    const d = drag.current;
    drag.current = null;
    const shown = slicers.preview?.id === slicer.id ? slicers.preview.rect : null;
    if (d?.moved && shown) void slicers.setRect(slicer.id, shown);
    else if (shown) slicers.setPreview(slicer.id, null);
  };
  // Buttons take the press for themselves: it selects the slicer but starts no drag.
  const buttonPress = (event: ReactPointerEvent) => {
    event.stopPropagation();
    slicers.select(sheet, slicer.id);
  };
  const onKeyDown = (event: React.KeyboardEvent) => {
    const key = event.key.toLowerCase();
    let run: (() => unknown) | null = null;
    if (event.altKey && (key === 's' || event.code === 'KeyS')) run = () => slicers.toggleMulti(slicer.id);
    else if (event.altKey && (key === 'c' || event.code === 'KeyC')) run = () => void slicers.clear(view);
    else if (event.key === 'Delete' || event.key === 'Backspace') run = () => void slicers.remove(slicer.id).finally(focusGrid);
    else if (event.key === 'Escape') run = () => (slicers.deselect(), focusGrid());
    if (!run) return;
    event.preventDefault();
    event.stopPropagation();
    run();
  };

  const frameStyle: CSSProperties = {
    left: at.x,
    top: at.y,
    width: rect.w,
    height: rect.h,
    background: colors.background,
    border: `1px solid ${colors.frame}`,
    outline: selected ? `2px solid ${SELECTED_OUTLINE}` : undefined,
  };
  const smallButton = 'rounded border px-1 text-[10px] leading-4 disabled:opacity-40';
  return (
    <div
      ref={root}
      role="group"
      aria-label={translate('norva.slicer.label', { name: slicer.name })}
      data-slicer={slicer.name}
      data-selected={selected ? '' : undefined}
      // The sheet's own chords (undo, redo) still reach the window while a slicer has the keyboard.
      data-norva-grid=""
      tabIndex={0}
      className="pointer-events-auto absolute select-none outline-offset-0"
      style={frameStyle}
      onPointerDown={(event) => press(event, null)}
      onPointerMove={move}
      onPointerUp={release}
      onPointerCancel={release}
      onKeyDown={onKeyDown}
    >
      {geometry.captionH > 0 && (
        <div className="flex items-center gap-1 px-2" style={{ height: geometry.captionH, color: colors.caption }}>
          <span data-testid="slicer-caption" className="min-w-0 flex-1 truncate text-xs font-semibold">
            {slicer.caption || slicer.name}
          </span>
          <button
            type="button"
            className={smallButton}
            style={{ borderColor: colors.border, background: multi ? colors.on : colors.off, color: multi ? colors.onText : colors.offText }}
            aria-label={translate('norva.slicer.multiSelect')}
            title={translate('norva.slicer.multiSelectTip')}
            aria-pressed={multi}
            onPointerDown={buttonPress}
            onClick={() => slicers.toggleMulti(slicer.id)}
          >
            ☰
          </button>
          <button
            type="button"
            className={smallButton}
            style={{ borderColor: colors.border, background: colors.off, color: colors.offText }}
            aria-label={translate('norva.slicer.clearFilter')}
            title={translate('norva.slicer.clearFilterTip')}
            disabled={!filtered}
            onPointerDown={buttonPress}
            onClick={() => void slicers.clear(view)}
          >
            ✕
          </button>
        </div>
      )}
      <div className="absolute inset-x-0 bottom-0 overflow-y-auto overflow-x-hidden" style={{ top: geometry.captionH }} onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
        <div className="relative" style={{ height: geometry.contentH }}>
          {boxes.map((box) => {
            const item = items[box.index];
            return (
              <button
                key={box.index}
                type="button"
                aria-pressed={item.selected}
                data-has-data={item.hasData ? '' : undefined}
                data-slicer-item=""
                className="absolute truncate rounded-sm border px-1 text-left text-[11px]"
                style={{
                  left: box.x,
                  top: box.y,
                  width: box.w,
                  height: box.h,
                  borderColor: colors.border,
                  background: item.selected ? colors.on : colors.off,
                  color: item.hasData ? (item.selected ? colors.onText : colors.offText) : colors.noData,
                }}
                onPointerDown={buttonPress}
                onClick={(event) => void slicers.click(view, box.index, event.ctrlKey || event.metaKey)}
              >
                {item.name === '' ? translate('norva.slicer.blank') : item.name}
              </button>
            );
          })}
        </div>
      </div>
      {selected &&
        CORNERS.map((corner) => (
          <div
            key={corner}
            data-testid={`slicer-handle-${corner}`}
            className="absolute flex items-center justify-center"
            style={{
              width: GRAB_PX,
              height: GRAB_PX,
              left: (corner.includes('w') ? 0 : rect.w) - GRAB_PX / 2 - 1,
              top: (corner.includes('n') ? 0 : rect.h) - GRAB_PX / 2 - 1,
              cursor: corner === 'nw' || corner === 'se' ? 'nwse-resize' : 'nesw-resize',
            }}
            onPointerDown={(event) => press(event, corner)}
          >
            <span className="block h-2 w-2 border bg-white" style={{ borderColor: SELECTED_OUTLINE }} />
          </div>
        ))}
    </div>
  );
}

/**
 * The active sheet's slicers, clipped to the cell area; `place` turns a frame's content position
 * into the layer's pixels by the pane that shows it.
 */
export function SlicerLayer(props: { store: AppStore; area: Box; place: (rect: Box) => { x: number; y: number }; zoom: number; focusGrid: () => void }) {
  const { store, area, place, zoom, focusGrid } = props;
  const sheet = store.getState().activeSheet;
  const views = store.slicers.of(sheet);
  if (views.length === 0) return null;
  const selected = store.slicers.active()?.slicer.id;
  return (
    <div data-testid="slicer-layer" className="pointer-events-none absolute z-10 overflow-hidden" style={{ left: area.x, top: area.y, width: area.w, height: area.h }}>
      {views.map((view) => {
        const rect = store.slicers.rect(sheet, view);
        return <SlicerFrame key={view.slicer.id} store={store} sheet={sheet} view={view} rect={rect} at={place(rect)} zoom={zoom} selected={view.slicer.id === selected} focusGrid={focusGrid} />;
      })}
    </div>
  );
}
