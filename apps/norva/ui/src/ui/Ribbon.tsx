// The ribbon frame: the tab strip with the File button, the command panel with groups that
// collapse into drop-downs when the window is narrow, keyboard access, and the compact top bar
// and command bar on small touch screens.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import { collapsedGroups, fitGroups, normalizeTabs, type Contextual } from '../ribbon/fit';
import { trackLongPress, trackVisualViewport, useCompact } from './compact';
import { Icon } from './icons';
import { MenuList, Popup, SheetDialog, type MenuEntry } from './kit';
import { sendShortcut } from './fileViewModel';
import { CommandRan, CompactItem, RibbonButton } from './ribbonKit';

const TOOLBAR_PADDING = 8;

export interface RibbonGroup {
  label: string;
  items: ReactNode[] | ReactNode | false | undefined;
  collapsePriority?: number;
}

export interface RibbonTab {
  id: string;
  label: string;
  toolbarLabel?: string;
  groups: RibbonGroup[];
  contextual?: Contextual;
}

export interface RibbonProps {
  tabs: RibbonTab[];
  activeTab: string;
  onTabChange: (id: string) => void;
  appName: string;
  title: string;
  onFile: (page?: string) => void;
  right?: ReactNode;
  accent?: string;
  undo: { canUndo: boolean; canRedo: boolean; onUndo: () => void; onRedo: () => void };
  /** The compact "More" sheet's entries after its own ones. */
  more?: MenuEntry[];
}

function itemsOf(group: RibbonGroup): ReactNode[] {
  const items = group.items;
  if (!items) return [];
  return (Array.isArray(items) ? items : [items]).filter((item) => item !== false && item !== null && item !== undefined);
}

function GroupBody({ group }: { group: RibbonGroup }) {
  return <div className="flex items-center gap-1">{itemsOf(group)}</div>;
}

function CollapsedGroup({ group }: { group: RibbonGroup }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLButtonElement>(null);
  return (
    <div className="relative flex h-full items-center border-r border-ui-border px-1" data-ribbon-group={group.label} data-collapsed="">
      <button
        ref={ref}
        type="button"
        aria-haspopup="true"
        aria-expanded={open}
        className="flex h-12 flex-col items-center justify-center rounded px-2 text-[11px] hover:bg-ui-hover"
        onClick={() => setOpen(!open)}
      >
        <span>{group.label}</span>
        <Icon name="chevronDown" size={10} />
      </button>
      {open && (
        <Popup
          id={`group-${group.label}`}
          label={group.label}
          anchor={ref}
          close={() => setOpen(false)}
          content={() => (
            <CommandRan.Provider value={() => setOpen(false)}>
              <div className="flex h-[66px] flex-col justify-between p-1">
                <GroupBody group={group} />
                <div className="text-center text-[10px] text-ui-muted">{group.label}</div>
              </div>
            </CommandRan.Provider>
          )}
        />
      )}
    </div>
  );
}

/** The groups of one tab, as many expanded as fit the toolbar's width. */
function Toolbar({ tab, label }: { tab: RibbonTab; label: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const labels = tab.groups.map((group) => group.label).join('\u0000');
  const [widths, setWidths] = useState<{ labels: string; widths: number[] } | null>(null);
  const [available, setAvailable] = useState<number | null>(null);
  const [extra, setExtra] = useState(0);
  const measured = widths?.labels === labels ? widths.widths : null;
  const priorities = tab.groups.map((group) => group.collapsePriority ?? 0);

  useLayoutEffect(() => {
    if (measured || !ref.current) return;
    const boxes = [...ref.current.querySelectorAll<HTMLElement>(':scope > [data-ribbon-group]')];
    setWidths({ labels, widths: boxes.map((box) => box.getBoundingClientRect().width) });
  }, [measured, labels]);

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const update = () => {
      setAvailable(element.clientWidth - TOOLBAR_PADDING);
      setExtra(0);
    };
    update();
    const observer = new ResizeObserver(update);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const fit =
    measured && available !== null
      ? Math.max(0, fitGroups(measured, tab.groups.map((group) => group.label), available, priorities) - extra)
      : tab.groups.length;
  const collapsed = measured ? collapsedGroups(tab.groups.length, fit, priorities) : new Set<number>();

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || !measured || fit === 0) return;
    // Only an overflow at the width the groups were fitted to counts: mid-resize the toolbar can
    // be read at a width the resize observer never reports, and counting that overflow collapsed
    // every group with nothing left to undo it.
    if (element.clientWidth - TOOLBAR_PADDING !== available) return;
    if (element.scrollWidth > element.clientWidth + 1) setExtra((value) => value + 1);
  });

  return (
    <div ref={ref} role="toolbar" aria-label={label} className="flex h-[92px] items-stretch overflow-hidden px-1">
      {/* Keyed by place: a label changes with the language, and a remount would drop the focus. */}
      {tab.groups.map((group, index) =>
        collapsed.has(index) ? (
          <CollapsedGroup key={index} group={group} />
        ) : (
          <div key={index} data-ribbon-group={group.label} role="group" aria-label={group.label} className="flex shrink-0 flex-col items-center justify-between border-r border-ui-border px-1.5 pt-1">
            <GroupBody group={group} />
            <div className="pb-0.5 text-[10px] leading-none text-ui-muted">{group.label}</div>
          </div>
        ),
      )}
    </div>
  );
}

/** Whether a key event is Ctrl+F1 (or Cmd+F1) without Alt and Shift. */
function isCollapseChord(event: KeyboardEvent): boolean {
  return event.key === 'F1' && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
}

export function Ribbon(props: RibbonProps) {
  const compact = useCompact();
  const tabs = useMemo(() => normalizeTabs(props.tabs), [props.tabs]);
  const active = tabs.find((tab) => tab.id === props.activeTab) ?? tabs[0];
  const [collapsed, setCollapsed] = useState(false);
  const [overlay, setOverlay] = useState(false);
  const stripRef = useRef<HTMLDivElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const returnFocus = useRef<HTMLElement | null>(null);
  const accent = props.accent ?? 'var(--ui-focus)';
  useEffect(() => {
    document.documentElement.toggleAttribute('data-compact', compact);
    if (!compact) return;
    const stopViewport = trackVisualViewport();
    const stopLongPress = trackLongPress();
    return () => {
      stopViewport();
      stopLongPress();
    };
  }, [compact]);

  const focusTab = (id: string) => stripRef.current?.querySelector<HTMLElement>(`[data-tab-id="${id}"]`)?.focus();

  // Alt pressed and released alone hands the keyboard to the selected tab, and back again.
  useEffect(() => {
    let altAlone = false;
    const onDown = (event: KeyboardEvent) => {
      if (isCollapseChord(event)) {
        event.preventDefault();
        setCollapsed((value) => !value);
        setOverlay(false);
        return;
      }
      altAlone = event.key === 'Alt' && !event.ctrlKey && !event.metaKey && !event.shiftKey;
    };
    const onUp = (event: KeyboardEvent) => {
      if (event.key !== 'Alt' || !altAlone) return;
      altAlone = false;
      if (document.querySelector('[role="dialog"][aria-modal="true"]')) return;
      event.preventDefault();
      const inStrip = stripRef.current?.contains(document.activeElement);
      if (inStrip) {
        returnFocus.current?.focus();
        return;
      }
      returnFocus.current = document.activeElement as HTMLElement | null;
      if (active) focusTab(active.id);
    };
    const cancel = () => {
      altAlone = false;
    };
    window.addEventListener('keydown', onDown);
    window.addEventListener('keyup', onUp);
    window.addEventListener('mousedown', cancel, true);
    window.addEventListener('blur', cancel);
    return () => {
      window.removeEventListener('keydown', onDown);
      window.removeEventListener('keyup', onUp);
      window.removeEventListener('mousedown', cancel, true);
      window.removeEventListener('blur', cancel);
    };
  }, [active]);

  // A press outside the ribbon closes the collapsed ribbon's overlay.
  useEffect(() => {
    if (!overlay) return;
    const onDown = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOverlay(false);
    };
    document.addEventListener('mousedown', onDown, true);
    return () => document.removeEventListener('mousedown', onDown, true);
  }, [overlay]);

  const select = useCallback(
    (id: string) => {
      if (collapsed) setOverlay(!(overlay && id === active?.id));
      props.onTabChange(id);
    },
    [collapsed, overlay, active, props],
  );

  const onStripKey = (event: React.KeyboardEvent) => {
    const buttons = [...(stripRef.current?.querySelectorAll<HTMLElement>('[data-tab-id]') ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLElement);
    if (at < 0) return;
    let next = -1;
    if (event.key === 'ArrowRight') next = (at + 1) % buttons.length;
    else if (event.key === 'ArrowLeft') next = (at - 1 + buttons.length) % buttons.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = buttons.length - 1;
    else if (event.key === 'Escape') {
      event.preventDefault();
      setOverlay(false);
      returnFocus.current?.focus();
      return;
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      const id = buttons[at].dataset.tabId!;
      if (id === 'file') {
        props.onFile();
        return;
      }
      props.onTabChange(id);
      if (collapsed) setOverlay(true);
      requestAnimationFrame(() => {
        const first = rootRef.current?.querySelector<HTMLElement>('[role="toolbar"] button:not([disabled]), [role="toolbar"] select:not([disabled]), [role="toolbar"] input:not([disabled])');
        first?.focus();
      });
      return;
    }
    if (next >= 0) {
      event.preventDefault();
      buttons[next].focus();
    }
  };

  const showPanel = !collapsed || overlay;
  const panel = active && (
    <CommandRan.Provider value={() => overlay && setOverlay(false)}>
      <Toolbar key={active.id} tab={active} label={active.toolbarLabel ?? active.label} />
    </CommandRan.Provider>
  );

  if (compact) {
    return (
      <CompactRibbon {...props} tabs={tabs} active={active} accent={accent} />
    );
  }

  return (
    <div ref={rootRef} className="relative shrink-0 border-b border-ui-border bg-ui-panel" data-testid="ribbon">
      <div ref={stripRef} className="flex h-8 items-center gap-1 px-2 text-sm" onKeyDown={onStripKey}>
        <strong style={{ color: accent }}>{props.appName}</strong>
        <span data-testid="document-title" className="max-w-48 truncate text-ui-muted">
          {props.title}
        </span>
        <button
          type="button"
          data-tab-id="file"
          className="rounded px-3 py-0.5 text-white"
          style={{ background: accent }}
          onClick={() => props.onFile()}
        >
          {translate('ribbon.file')}
        </button>
        <div role="tablist" aria-label={translate('ribbon.tabs')} className="flex items-end gap-0.5">
          {groupRuns(tabs).map((run, index) =>
            run.contextual ? (
              <div
                key={`ctx${index}`}
                className="flex flex-col"
                style={{ background: `color-mix(in srgb, ${run.contextual.color} 14%, transparent)` }}
              >
                <div className="h-2.5 px-1 text-[9px] leading-[10px] text-white" style={{ background: run.contextual.color }}>
                  {run.contextual.group}
                </div>
                <div className="flex">{run.tabs.map((tab) => tabButton(tab))}</div>
              </div>
            ) : (
              run.tabs.map((tab) => tabButton(tab))
            ),
          )}
        </div>
        <div className="ml-auto flex items-center gap-1">
          {props.right}
          <RibbonButton
            label={translate(collapsed ? 'ribbon.expand' : 'ribbon.collapse')}
            icon={collapsed ? 'chevronDown' : 'chevronRight'}
            shortcut="Ctrl+F1"
            onClick={() => {
              setCollapsed(!collapsed);
              setOverlay(false);
            }}
          />
        </div>
      </div>
      {showPanel && <div className={collapsed ? 'absolute inset-x-0 top-full z-30 border-b border-ui-border bg-ui-panel shadow-md' : ''}>{panel}</div>}
    </div>
  );

  function tabButton(tab: RibbonTab) {
    const selected = tab.id === active?.id;
    const color = tab.contextual?.color ?? accent;
    const underline = selected && (!collapsed || overlay);
    return (
      <button
        key={tab.id}
        {...tabProps(tab, selected)}
        title={tab.contextual ? `${tab.contextual.group}: ${tab.label}` : undefined}
        className={`px-2 py-0.5 ${selected ? 'font-semibold' : ''}`}
        style={{
          color: selected && tab.contextual ? tab.contextual.color : undefined,
          boxShadow: underline ? `inset 0 -2px 0 ${color}` : undefined,
        }}
        onClick={() => select(tab.id)}
        onDoubleClick={() => {
          setCollapsed(!collapsed);
          setOverlay(false);
        }}
      >
        {tab.label}
      </button>
    );
  }
}

/** What every tab button of the strip and of the compact pills carries. */
function tabProps(tab: RibbonTab, selected: boolean) {
  return { type: 'button' as const, role: 'tab', 'data-tab-id': tab.id, 'aria-selected': selected, tabIndex: selected ? 0 : -1 };
}

/** Consecutive tabs of one context boxed together. */
function groupRuns(tabs: RibbonTab[]): { contextual?: Contextual; tabs: RibbonTab[] }[] {
  const runs: { contextual?: Contextual; tabs: RibbonTab[] }[] = [];
  for (const tab of tabs) {
    const last = runs[runs.length - 1];
    if (last && last.contextual?.group === tab.contextual?.group) last.tabs.push(tab);
    else runs.push({ contextual: tab.contextual, tabs: [tab] });
  }
  return runs;
}

/** The compact layout: a top bar and, at the bottom, tab pills over the active tab's groups. */
function CompactRibbon(props: RibbonProps & { tabs: RibbonTab[]; active: RibbonTab | undefined; accent: string }) {
  const { tabs, active, accent, undo } = props;
  const [more, setMore] = useState(false);
  const barRef = useRef<HTMLDivElement>(null);
  const scrolls = useRef(new Map<string, number>());
  const stripRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const bar = barRef.current;
    if (!bar) return;
    const publish = () => document.documentElement.style.setProperty('--vl-command-bar-h', `${bar.offsetHeight}px`);
    publish();
    const observer = new ResizeObserver(publish);
    observer.observe(bar);
    return () => {
      observer.disconnect();
      document.documentElement.style.removeProperty('--vl-command-bar-h');
    };
  }, []);
  useLayoutEffect(() => {
    if (active && stripRef.current) stripRef.current.scrollLeft = scrolls.current.get(active.id) ?? 0;
  }, [active]);
  const onPillKey = (event: React.KeyboardEvent) => {
    const at = tabs.findIndex((tab) => tab.id === active?.id);
    const next = { ArrowRight: (at + 1) % tabs.length, ArrowLeft: (at - 1 + tabs.length) % tabs.length, Home: 0, End: tabs.length - 1 }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    props.onTabChange(tabs[next].id);
    requestAnimationFrame(() => barRef.current?.querySelector<HTMLElement>(`[data-tab-id="${tabs[next].id}"]`)?.focus());
  };
  return (
    <>
      <div className="flex h-11 shrink-0 items-center gap-1 px-1 text-white" style={{ background: accent }} data-testid="compact-top-bar">
        <button type="button" aria-label={translate('ribbon.file')} className="flex h-11 w-11 items-center justify-center" onClick={() => props.onFile()}>
          <Icon name="menu" size={22} />
        </button>
        <span className="min-w-0 flex-1 truncate">{props.title}</span>
        <button type="button" aria-label={translate('cmd.undo')} disabled={!undo.canUndo} className="h-11 w-11 disabled:opacity-40" onClick={undo.onUndo}>
          <Icon name="undo" size={22} />
        </button>
        <button type="button" aria-label={translate('cmd.redo')} disabled={!undo.canRedo} className="h-11 w-11 disabled:opacity-40" onClick={undo.onRedo}>
          <Icon name="redo" size={22} />
        </button>
        {props.right}
        <button type="button" aria-label={translate('compact.more')} className="h-11 w-11" onClick={() => setMore(true)}>
          <Icon name="more" size={22} />
        </button>
        {more && (
          <SheetDialog label={translate('compact.moreSheet')} onClose={() => setMore(false)} role="menu">
            <MenuList
              label={translate('compact.moreSheet')}
              onDone={() => setMore(false)}
              items={[{ id: 'shortcuts', label: translate('shortcuts.title'), shortcut: 'Mod+/', onSelect: () => void sendShortcut('Mod+/') }, ...(props.more ?? [])]}
            />
          </SheetDialog>
        )}
      </div>
      <div
        ref={barRef}
        data-testid="command-bar"
        className="fixed inset-x-0 z-30 border-t border-ui-border bg-ui-panel"
        style={{ bottom: 'var(--vl-kb-inset, 0px)' }}
      >
        <div role="tablist" aria-label={translate('ribbon.tabs')} className="flex gap-1 overflow-x-auto px-1 py-1" onKeyDown={onPillKey}>
          {tabs.map((tab) => {
            const selected = tab.id === active?.id;
            const color = tab.contextual?.color ?? accent;
            return (
              <button
                key={tab.id}
                {...tabProps(tab, selected)}
                className="h-11 shrink-0 rounded-full px-4 text-sm"
                style={selected ? { background: color, color: 'white' } : tab.contextual ? { border: `1px solid ${color}` } : undefined}
                onClick={() => props.onTabChange(tab.id)}
              >
                {tab.label}
              </button>
            );
          })}
        </div>
        <div
          ref={stripRef}
          className="flex gap-3 overflow-x-auto px-2 pb-2"
          onScroll={(event) => active && scrolls.current.set(active.id, event.currentTarget.scrollLeft)}
        >
          <CompactItem.Provider value>
            {active?.groups.map((group, index) => (
              <div key={index} role="group" aria-label={group.label} className="flex shrink-0 flex-col">
                <div className="text-[10px] text-ui-muted">{group.label}</div>
                <div className="flex gap-1">{itemsOf(group)}</div>
              </div>
            ))}
          </CompactItem.Provider>
        </div>
      </div>
    </>
  );
}
