// The error indicator beside the active cell when background checking flags it, with its menu.
import { useEffect, useId, useRef, useState } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { describeIssue, type ErrorIssue, type IssueAction } from '../store/audit';
import { blockedSpill, type CellBox } from './CellOverlays';
import { Popup, type MenuEntry } from './kit';

const ACTION_LABELS: Record<IssueAction, string> = {
  showSteps: 'norva.err.showSteps',
  copyFormula: 'norva.err.copyFormula',
  convert: 'norva.err.convert',
  lock: 'norva.err.lock',
};

/** The entries an issue's menus and dialog offer besides its title: its action, Ignore and Edit in Formula Bar. */
export function issueEntries(store: AppStore, issue: ErrorIssue, done: () => void): MenuEntry[] {
  const { action } = describeIssue(issue);
  const run = (work: () => unknown) => () => {
    done();
    void work();
  };
  return [
    ...(action ? [{ id: 'err-action', label: translate(ACTION_LABELS[action]), onSelect: run(() => store.audit.act(issue)) }] : []),
    { id: 'err-ignore', label: translate('norva.err.ignore'), onSelect: run(() => store.audit.ignore(issue)) },
    { id: 'err-edit', label: translate('norva.err.editInBar'), onSelect: run(() => store.beginEdit(null, 'bar')) },
  ];
}

export function ErrorTag({ store, box }: { store: AppStore; box: CellBox | null }) {
  const issue = store.audit.activeIssue();
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const id = useId();
  const { row, col } = store.activeAnchor();
  // The menu belongs to one cell: moving on closes it.
  useEffect(() => setOpen(false), [row, col]);
  if (!issue || !box || blockedSpill(store.activeCell())) return null;
  const { title } = describeIssue(issue);
  const done = () => {
    setOpen(false);
    store.hooks.focusGrid?.();
  };
  const items: MenuEntry[] = [
    { separator: true, label: title },
    ...issueEntries(store, issue, done),
    { separator: true },
    { id: 'err-options', label: translate('norva.err.optionsMenu'), onSelect: () => (done(), store.openDialog({ kind: 'formulaOptions' })) },
  ];
  const label = translate('norva.err.tag', { title });
  return (
    <div className="absolute z-20" style={{ left: box.x - 22, top: box.y }}>
      <button
        ref={anchor}
        type="button"
        data-testid="error-tag"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        className="h-5 w-5 border border-[#c9a400] bg-[#fff4c2] text-xs font-bold leading-none text-[#7a5d00] hover:bg-[#ffe98a]"
        onClick={() => setOpen(!open)}
      >
        !
      </button>
      {open && <Popup id={id} label={title} content={items} close={done} anchor={anchor} />}
    </div>
  );
}
