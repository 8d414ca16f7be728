// The annotation layer over the grid's cells: shown notes with their connector lines, the rich-text
// note editor, the pinned or hovered thread's card, the comment composer and the link tip.
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { AnnotationsController, boundsOf, HANDLE_DIRECTIONS, movedBox, resizedBox, type AnnotatedCell, type HandleDirection, type LinkTarget, type Note, type NoteRun } from '../store/annotations';
import { noteBox } from '../grid/overlays';
import { targetText, linkTargetAt } from '../store/links';
import type { Color, ThemeColors } from '../client/protocolRecords';
import { useObservable } from './useStore';
import { MentionBox } from './MentionBox';
import { ThreadView } from './ThreadView';
import { ColorButton } from './ribbonKit';
import { formatRuns, insertPlainText, rangeHas, readRuns, renderRuns, runStyle, selectedRange, selectRange, textLength, type FontPatch } from './noteRuns';

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The grid's screen mapping: a cell's box in the grid root's pixels, or null when no pane shows it. */
export type CellBoxOf = (row: number, col: number) => Box | null;

const NOTE_FONT = 'Tahoma, Verdana, Segoe UI, sans-serif';
const NOTE_SIZES = [8, 9, 10, 11, 12, 14, 16, 18];
const noteLook = { fontFamily: NOTE_FONT, fontSize: '9pt', lineHeight: 1.2, background: '#ffffe1' } as const;
const CARD_WIDTH = '18rem';

/** The point of a box nearest to another point. */
function nearest(box: Box, x: number, y: number): { x: number; y: number } {
  return { x: Math.min(Math.max(x, box.x), box.x + box.w), y: Math.min(Math.max(y, box.y), box.y + box.h) };
}

function Connector({ from, box }: { from: { x: number; y: number }; box: Box }) {
  const to = nearest(box, from.x, from.y);
  const left = Math.min(from.x, to.x);
  const top = Math.min(from.y, to.y);
  return (
    <svg aria-hidden="true" className="pointer-events-none absolute overflow-visible" style={{ left, top, width: Math.max(1, Math.abs(to.x - from.x)), height: Math.max(1, Math.abs(to.y - from.y)) }}>
      <line x1={from.x - left} y1={from.y - top} x2={to.x - left} y2={to.y - top} stroke="#000000" strokeWidth={1} />
    </svg>
  );
}

// A scroll moves every shown note: their texts are kept as they are.
const RunSpans = memo(function RunSpans({ runs, theme }: { runs: readonly NoteRun[]; theme: ThemeColors | undefined }) {
  return (
    <>
      {runs.map((run, at) => (
        <span key={at} style={runStyle(run.font, theme) as React.CSSProperties}>
          {run.text}
        </span>
      ))}
    </>
  );
});

/** The lines from each shown note's cell corner to the nearest point of its box, in one drawing. */
function Connectors({ lines }: { lines: { from: { x: number; y: number }; box: Box }[] }) {
  return (
    <svg aria-hidden="true" className="pointer-events-none absolute left-0 top-0 h-full w-full overflow-visible">
      {lines.map(({ from, box }, at) => {
        const to = nearest(box, from.x, from.y);
        return <line key={at} x1={from.x} y1={from.y} x2={to.x} y2={to.y} stroke="#000000" strokeWidth={1} />;
      })}
    </svg>
  );
}

/** Beyond this many pixels a press on a note box becomes a move. */
const DRAG_SLOP = 3;

interface NoteDrag {
  pointer: number;
  x: number;
  y: number;
  /** Null for a move, else the handle being dragged. */
  handle: HandleDirection | null;
  moving: boolean;
}

/**
 * A shown note's box. One shown for good (or selected) takes the pointer: a press selects it and,
 * past a few pixels, moves it; its handles resize it; the release stores the bounds.
 */
function NoteBox(props: { store: AppStore; sheet: number; note: Note; cell: Box; box: Box; fixed: boolean; selected: boolean; onSelect: (selected: boolean) => void }) {
  const { store, sheet, note, cell, fixed, selected } = props;
  const address = AnnotationsController.address(note);
  const drag = useRef<NoteDrag | null>(null);
  const [preview, setPreview] = useState<Box | null>(null);
  const box = preview ?? props.box;
  const shape = (event: React.PointerEvent, current: NoteDrag) => {
    const dx = event.clientX - current.x;
    const dy = event.clientY - current.y;
    return current.handle ? resizedBox(props.box, current.handle, dx, dy) : movedBox(props.box, dx, dy);
  };
  const down = (handle: HandleDirection | null) => (event: React.PointerEvent) => {
    if (event.button !== 0 || !(fixed || selected)) return;
    event.stopPropagation();
    props.onSelect(true);
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    drag.current = { pointer: event.pointerId, x: event.clientX, y: event.clientY, handle, moving: handle !== null };
  };
  const move = (event: React.PointerEvent) => {
    const current = drag.current;
    if (!current || current.pointer !== event.pointerId) return;
    if (!current.moving && Math.hypot(event.clientX - current.x, event.clientY - current.y) < DRAG_SLOP) return;
    current.moving = true;
    setPreview(shape(event, current));
  };
  const up = (event: React.PointerEvent) => {
    const current = drag.current;
    if (!current || current.pointer !== event.pointerId) return;
    drag.current = null;
    if (!current.moving) return;
    const next = shape(event, current);
    void store.annotations.setNoteBounds({ sheet, row: note.row, col: note.col }, boundsOf(next, cell)).finally(() => setPreview(null));
  };
  const pointer = { onPointerMove: move, onPointerUp: up, onPointerCancel: () => ((drag.current = null), setPreview(null)) };
  return (
    <div
      role="note"
      data-testid="note-box"
      data-cell={address}
      aria-label={translate('norva.notes.boxLabel', { cell: address, author: note.author || translate('norva.comments.unknownAuthor') })}
      className={`${fixed || selected ? 'pointer-events-auto' : 'pointer-events-none'} absolute whitespace-pre-wrap break-words border px-1 text-black shadow-md ${selected ? 'border-[#217346]' : 'border-[#8c8c8c]'}`}
      style={{ ...noteLook, left: box.x, top: box.y, width: box.w, height: box.h }}
      onPointerDown={down(null)}
      {...pointer}
      onDoubleClick={() => void store.annotations.editNote({ sheet, row: note.row, col: note.col })}
    >
      <div className="h-full overflow-hidden">
        <RunSpans runs={note.text} theme={store.getState().info?.theme} />
      </div>
      {selected &&
        HANDLE_DIRECTIONS.map((direction) => (
          <div
            key={direction}
            data-testid={`note-handle-${direction}`}
            className="absolute flex h-6 w-6 -translate-x-1/2 -translate-y-1/2 items-center justify-center"
            style={{ left: direction.includes('w') ? 0 : direction.includes('e') ? '100%' : '50%', top: direction.includes('n') ? 0 : direction.includes('s') ? '100%' : '50%', cursor: `${direction}-resize` }}
            onPointerDown={down(direction)}
            {...pointer}
          >
            <span className="block h-2 w-2 border border-[#217346] bg-white" />
          </div>
        ))}
    </div>
  );
}

function NoteEditor({ store, runs, cell, bounds }: { store: AppStore; runs: NoteRun[]; cell: Box; bounds?: Note['bounds'] }) {
  const ref = useRef<HTMLDivElement>(null);
  const toolbar = useRef<HTMLDivElement>(null);
  const closed = useRef(false);
  const [, setTick] = useState(0);
  const theme = store.getState().info?.theme;
  const box = noteBox(cell, bounds);
  useLayoutEffect(() => {
    const root = ref.current!;
    renderRuns(root, runs, theme);
    root.focus();
    selectRange(root, textLength(runs), textLength(runs));
    // The runs are laid in once; afterwards the box holds the text being edited.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const commit = () => {
    if (closed.current || !ref.current) return;
    closed.current = true;
    void store.annotations.commitNote(readRuns(ref.current));
    store.hooks.focusGrid?.();
  };
  const apply = (patch: FontPatch) => {
    const root = ref.current!;
    const range = selectedRange(root) ?? { start: 0, end: 0 };
    renderRuns(root, formatRuns(readRuns(root), range.start, range.end, patch), theme);
    root.focus();
    selectRange(root, range.start, range.end);
    setTick((tick) => tick + 1);
  };
  const pressed = (flag: 'bold' | 'italic') => {
    const root = ref.current;
    if (!root) return false;
    const range = selectedRange(root) ?? { start: 0, end: 0 };
    return rangeHas(readRuns(root), range.start, range.end, flag);
  };
  const toggle = (flag: 'bold' | 'italic') => apply({ [flag]: !pressed(flag) });
  const leaves = (event: React.FocusEvent) => {
    const next = event.relatedTarget as Node | null;
    if (next && (ref.current?.contains(next) || toolbar.current?.contains(next))) return;
    // A colour or size menu opened from the toolbar lies outside it: keep the editor open while one shows.
    if (next && (next as HTMLElement).closest?.('[role="menu"], [role="dialog"]')) return;
    commit();
  };
  const above = box.y - 38;
  const toolbarTop = above >= 0 ? above : box.y + box.h + 4;
  const button = 'h-6 min-w-6 rounded border border-ui-border px-1 text-xs aria-pressed:bg-ui-hover';
  return (
    <>
      <Connector from={{ x: cell.x + cell.w, y: cell.y }} box={box} />
      <div
        ref={toolbar}
        role="toolbar"
        data-testid="note-toolbar"
        aria-label={translate('norva.notes.fontToolbar')}
        className="pointer-events-auto absolute z-30 flex items-center gap-1 rounded border border-ui-border bg-ui-panel p-1 shadow"
        style={{ left: box.x, top: toolbarTop }}
        onMouseDown={(event) => {
          if ((event.target as HTMLElement).closest('button')) event.preventDefault();
        }}
        onBlur={leaves}
      >
        <button type="button" className={`${button} font-bold`} aria-label={translate('fmt.bold')} aria-pressed={pressed('bold')} onClick={() => toggle('bold')}>
          B
        </button>
        <button type="button" className={`${button} italic`} aria-label={translate('fmt.italic')} aria-pressed={pressed('italic')} onClick={() => toggle('italic')}>
          I
        </button>
        <select aria-label={translate('fmt.fontSize')} className="h-6 rounded border border-ui-border bg-ui-bg text-xs" defaultValue="" onChange={(event) => event.target.value && apply({ size: Number(event.target.value) * 100 })}>
          <option value="" disabled>
            {translate('fmt.fontSize')}
          </option>
          {NOTE_SIZES.map((size) => (
            <option key={size} value={size}>
              {size}
            </option>
          ))}
        </select>
        <ColorButton label={translate('fmt.textColor')} kind="text" value={null} theme={theme} onSelect={(color: Color | null) => apply({ color: color ?? undefined })} />
      </div>
      <div
        ref={ref}
        role="textbox"
        aria-multiline="true"
        contentEditable
        suppressContentEditableWarning
        data-testid="note-editor"
        aria-label={translate('norva.notes.editorLabel')}
        className="pointer-events-auto absolute z-20 overflow-auto whitespace-pre-wrap break-words border border-[#217346] px-1 text-black shadow-md outline-none"
        style={{ ...noteLook, left: box.x, top: box.y, width: box.w, minHeight: box.h }}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Escape') {
            event.preventDefault();
            commit();
          } else if (event.key === 'Enter') {
            event.preventDefault();
            insertPlainText(ref.current!, '\n', theme);
          } else if ((event.ctrlKey || event.metaKey) && (event.key === 'b' || event.key === 'i')) {
            event.preventDefault();
            toggle(event.key === 'b' ? 'bold' : 'italic');
          } else if ((event.ctrlKey || event.metaKey) && event.key === 'u') {
            event.preventDefault();
          }
        }}
        onPaste={(event) => {
          event.preventDefault();
          insertPlainText(ref.current!, event.clipboardData.getData('text/plain'), theme);
        }}
        onDrop={(event) => event.preventDefault()}
        onKeyUp={() => setTick((tick) => tick + 1)}
        onMouseUp={() => setTick((tick) => tick + 1)}
        onBlur={leaves}
      />
    </>
  );
}

function Composer({ store, at }: { store: AppStore; at: Box }) {
  const controller = store.annotations;
  const user = controller.currentUser();
  const [text, setText] = useState('');
  const close = () => {
    controller.cancelCompose();
    store.hooks.focusGrid?.();
  };
  return (
    <div
      data-testid="comment-composer"
      role="dialog"
      aria-label={translate('norva.comments.new')}
      className="pointer-events-auto absolute z-30 rounded-md border border-ui-border bg-ui-panel p-2 text-ui-text shadow-lg"
      style={{ left: at.x + at.w + 6, top: at.y, width: CARD_WIDTH }}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Escape') close();
      }}
    >
      <div className="mb-1 flex items-center gap-2 text-sm font-semibold">
        <span className="flex h-7 w-7 items-center justify-center rounded-full bg-[#7719aa] text-xs text-white">{user?.initials}</span>
        {user?.name}
      </div>
      <MentionBox
        testId="comment-text"
        value={text}
        onChange={setText}
        persons={controller.persons()}
        user={user}
        label={translate('norva.comments.textLabel')}
        placeholder={translate('norva.comments.placeholder')}
        autoFocus
        rows={3}
        onKey={(event) => {
          if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
            void controller.postComment(text);
            return true;
          }
          return false;
        }}
      />
      <div className="mt-1 flex justify-end gap-1">
        <button type="button" className="rounded-md border border-ui-border px-3 py-1 hover:bg-ui-hover" onClick={close}>
          {translate('common.cancel')}
        </button>
        <button type="button" className="rounded-md bg-accent px-3 py-1 text-white disabled:opacity-50" disabled={!text.trim()} onClick={() => void controller.postComment(text)}>
          {translate('norva.comments.post')}
        </button>
      </div>
    </div>
  );
}

function LinkTip({ store, cell, at }: { store: AppStore; cell: AnnotatedCell; at: Box }) {
  const stored = store.annotations.link(cell);
  const [target, setTarget] = useState<LinkTarget | null>(stored?.target ?? null);
  useEffect(() => {
    if (stored) return;
    let live = true;
    linkTargetAt(store, cell.sheet, cell.row, cell.col).then(
      (found) => live && setTarget(found),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [store, stored, cell.sheet, cell.row, cell.col]);
  const shown = stored?.tooltip || (stored ? targetText(stored.target) : target ? targetText(target) : '');
  if (!shown) return null;
  return (
    <div
      role="tooltip"
      data-testid="link-tip"
      className="pointer-events-none absolute z-30 max-w-[20rem] whitespace-pre-wrap break-words border border-[#767676] bg-white px-1.5 py-0.5 text-xs text-black shadow"
      style={{ left: at.x + 8, top: at.y + at.h + 2 }}
    >
      <p data-testid="link-tip-target">{shown}</p>
      <p className="text-[#555555]">{translate('norva.link.followTip')}</p>
    </div>
  );
}

/** The layer itself, told the screen mapping by the grid; it re-renders whenever the grid does. */
export function AnnotationLayer(props: { store: AppStore; mapping: () => CellBoxOf; origin: { x: number; y: number }; mappingListeners: Set<() => void> }) {
  const { store, mapping, origin, mappingListeners } = props;
  const controller = store.annotations;
  const [, setMapped] = useState(0);
  useEffect(() => {
    // Laid out at once, so that the boxes move in the frame the grid paints for the scroll.
    const listener = () => flushSync(() => setMapped((tick) => tick + 1));
    mappingListeners.add(listener);
    return () => void mappingListeners.delete(listener);
  }, [mappingListeners]);
  const view = useObservable(controller, (s) => s);
  const sheet = useObservable(store, (s) => s.activeSheet);
  const editingCell = useObservable(store, (s) => s.edit !== null);
  useObservable(store, (s) => s.version);
  const cellBox = mapping();
  const local = (row: number, col: number): Box | null => {
    const box = cellBox(row, col);
    return box && { ...box, x: box.x - origin.x, y: box.y - origin.y };
  };
  const layer = useRef<HTMLDivElement>(null);
  // The selected note box, by sheet, row and column; a press anywhere else lets it go.
  const [selectedNote, setSelectedNote] = useState<string | null>(null);
  useEffect(() => {
    if (!selectedNote) return;
    const release = (event: PointerEvent) => {
      if (!(event.target as HTMLElement).closest?.('[data-testid="note-box"]')) setSelectedNote(null);
    };
    window.addEventListener('pointerdown', release, true);
    return () => window.removeEventListener('pointerdown', release, true);
  }, [selectedNote]);
  const { hover, editing, composing, pinned } = view;
  // Notes whose box lies wholly outside the layer are not laid out at all.
  const width = layer.current?.clientWidth ?? Infinity;
  const height = layer.current?.clientHeight ?? Infinity;
  const inView = (box: Box) => box.x < width && box.y < height && box.x + box.w > 0 && box.y + box.h > 0;
  const onSheet = (cell: AnnotatedCell | null) => (cell && cell.sheet === sheet ? cell : null);
  const notes = controller.shownNotes(sheet).filter((note) => !(editing && editing.sheet === sheet && editing.row === note.row && editing.col === note.col));
  const placed: { note: Note; cell: Box; box: Box }[] = [];
  for (const note of notes) {
    const cell = local(note.row, note.col);
    const box = cell && noteBox(cell, note.bounds);
    if (cell && box && inView(box)) placed.push({ note, cell, box });
  }
  const editBox = onSheet(editing) && local(editing!.row, editing!.col);
  const cardCell = onSheet(pinned) ?? (!composing && !editing ? onSheet(hover) : null);
  const cardThread = cardCell ? controller.thread(cardCell) : undefined;
  const cardBox = cardThread && local(cardCell!.row, cardCell!.col);
  const composeBox = onSheet(composing) && local(composing!.row, composing!.col);
  const hovered = onSheet(hover);
  const tipBox = hovered && !editingCell && !controller.thread(hovered) && !controller.note(hovered) && store.cellAt(hovered.row, hovered.col)?.link ? local(hovered.row, hovered.col) : null;
  return (
    <div ref={layer} data-testid="annotation-layer" className="pointer-events-none absolute bottom-0 right-0 z-10 overflow-hidden" style={{ left: origin.x, top: origin.y }}>
      <Connectors lines={placed.map(({ cell, box }) => ({ from: { x: cell.x + cell.w, y: cell.y }, box }))} />
      {placed.map(({ note, cell, box }) => {
        const key = `${note.row}:${note.col}`;
        return (
          <NoteBox
            key={key}
            store={store}
            sheet={sheet}
            note={note}
            cell={cell}
            box={box}
            fixed={view.showAllNotes || !!note.visible}
            selected={selectedNote === `${sheet}:${key}`}
            onSelect={(on) => setSelectedNote(on ? `${sheet}:${key}` : null)}
          />
        );
      })}
      {editBox && <NoteEditor key={`${editing!.sheet}:${editing!.row}:${editing!.col}`} store={store} runs={editing!.runs} cell={editBox} bounds={controller.note(editing!)?.bounds} />}
      {cardThread && cardBox && (
        <div
          role="dialog"
          data-testid="thread-card"
          aria-label={translate('norva.comments.threadLabel', { cell: AnnotationsController.address(cardThread) })}
          className="pointer-events-auto absolute z-30 rounded-md border border-ui-border bg-ui-panel p-2 shadow-lg"
          style={{ left: cardBox.x + cardBox.w + 6, top: cardBox.y, width: CARD_WIDTH }}
          onPointerEnter={() => controller.holdHover(true)}
          onPointerLeave={() => controller.holdHover(false)}
          onKeyDown={(event) => {
            event.stopPropagation();
            if (event.key === 'Escape') {
              controller.pin(null);
              controller.cancelCompose();
              store.hooks.focusGrid?.();
            }
          }}
        >
          <ThreadView store={store} sheet={sheet} thread={cardThread} autoFocusReply={!!onSheet(pinned)} />
        </div>
      )}
      {composeBox && <Composer key={`${composing!.row}:${composing!.col}`} store={store} at={composeBox} />}
      {tipBox && <LinkTip key={`${hovered!.row}:${hovered!.col}`} store={store} cell={hovered!} at={tipBox} />}
    </div>
  );
}
