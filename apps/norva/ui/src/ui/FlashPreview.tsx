// The flash-fill preview over the grid: each suggestion in grey at the bottom of its cell, and the
// hint next to the first one.
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { MAX_PREVIEW_CELLS } from '../store/flashFill';
import type { CellBox } from './CellOverlays';

const LINE_PX = 17;

export function FlashPreviewLayer(props: { store: AppStore; sheet: number; cellBox: (row: number, col: number) => CellBox | null; area: CellBox }) {
  const preview = props.store.flash.preview;
  if (!preview || preview.sheet !== props.sheet) return null;
  const { area } = props;
  const shown = preview.cells.slice(0, MAX_PREVIEW_CELLS).flatMap((cell) => {
    const box = props.cellBox(cell.row, preview.col);
    return box ? [{ cell, box }] : [];
  });
  const first = shown[0];
  return (
    <div data-testid="flash-preview" className="pointer-events-none absolute overflow-hidden" style={{ left: area.x, top: area.y, width: area.w, height: area.h }}>
      {shown.map(({ cell, box }) => (
        <div
          key={cell.row}
          data-testid="flash-suggestion"
          className="absolute overflow-hidden whitespace-pre px-[2px]"
          style={{ left: box.x - area.x, top: box.y - area.y + box.h - LINE_PX, width: box.w, height: LINE_PX, lineHeight: `${LINE_PX}px`, color: '#a6a6a6', fontSize: '11pt' }}
        >
          {cell.input}
        </div>
      ))}
      {first && (
        <div
          data-testid="flash-hint"
          className="absolute whitespace-nowrap rounded border border-ui-border bg-ui-panel px-1 text-xs shadow"
          style={{ left: first.box.x - area.x + first.box.w + 4, top: first.box.y - area.y }}
        >
          {translate('norva.flash.hint')}
        </div>
      )}
    </div>
  );
}
