// The item list of a field in manual order: items are dragged (or moved with Alt+Up and Alt+Down)
// into the order the field shows them in.
import { useEffect, useRef, useState } from 'react';
import { reorder } from '../../store/pivotFieldOps';

const DRAG_START = 4;

export interface OrderedItem {
  index: number;
  label: string;
}

/** Where a drop at a client y lands in the list: the first item whose middle lies below it, else the end. */
function dropIndex(list: HTMLElement | null, y: number): number | null {
  const rows = [...(list?.querySelectorAll<HTMLElement>('[data-pivot-item]') ?? [])];
  const index = rows.findIndex((row) => {
    const box = row.getBoundingClientRect();
    return box.top + box.height / 2 > y;
  });
  return index < 0 ? null : index;
}

export function ItemOrderList(props: { label: string; items: readonly OrderedItem[]; disabled?: boolean; onChange: (items: OrderedItem[]) => void }) {
  const list = useRef<HTMLUListElement>(null);
  const drag = useRef<{ from: number; y: number; moving: boolean } | null>(null);
  const [line, setLine] = useState<number | null | undefined>(undefined);
  const { items, onChange } = props;

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const current = drag.current;
      if (!current) return;
      if (!current.moving && Math.abs(event.clientY - current.y) < DRAG_START) return;
      current.moving = true;
      setLine(dropIndex(list.current, event.clientY));
    };
    const onUp = (event: PointerEvent) => {
      const current = drag.current;
      drag.current = null;
      setLine(undefined);
      if (current?.moving) onChange(reorder(items, current.from, dropIndex(list.current, event.clientY)));
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  }, [items, onChange]);

  const marked = (at: number | null) => (line === at ? 'border-t-2 border-[#217346]' : 'border-t-2 border-transparent');
  return (
    <ul ref={list} aria-label={props.label} aria-disabled={props.disabled} data-testid="pivot-item-order" className={`ml-6 flex max-h-48 flex-col overflow-auto border border-ui-border bg-ui-bg ${props.disabled ? 'opacity-50' : ''}`}>
      {items.map((item, position) => (
        <li
          key={item.index}
          data-pivot-item=""
          tabIndex={props.disabled ? -1 : 0}
          className={`cursor-grab select-none px-2 ${marked(position)}`}
          onPointerDown={(event) => {
            if (props.disabled || event.button !== 0) return;
            event.preventDefault();
            drag.current = { from: position, y: event.clientY, moving: false };
          }}
          onKeyDown={(event) => {
            if (props.disabled || !event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
            event.preventDefault();
            const to = event.key === 'ArrowUp' ? position - 1 : position + 2;
            if (to >= 0 && to <= items.length) onChange(reorder(items, position, to));
          }}
        >
          {item.label}
        </li>
      ))}
      <li aria-hidden className={`h-1 ${marked(null)}`} />
    </ul>
  );
}
