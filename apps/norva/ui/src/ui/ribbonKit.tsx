// Ribbon controls: buttons in two sizes, drop-down and split buttons, the colour picker over the
// workbook's theme, and the font, style and alignment controls of the Home tab.
import { createContext, useContext, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { PALETTE_SLOTS, PALETTE_TINTS, parseHexColor, resolveColor, STANDARD_COLORS } from '../grid/colors';
import { translate } from '../i18n/i18n';
import { chordLabel, platformIsMac } from '../keys/chords';
import type { CellStyle, Color, ThemeColors } from '../client/protocolRecords';
import { Icon, type IconName } from './icons';
import { useCompact } from './compact';
import { Gallery, Popup, useDropdown, type GalleryItem, type PopupContent } from './kit';

/** Set inside a compact sheet: buttons become 44 px tiles and rows stop grouping. */
export const CompactItem = createContext(false);

/** Closes an overlay when a plain command button inside it ran. */
export const CommandRan = createContext<() => void>(() => undefined);

export function tooltipOf(label: string, tooltip?: string, shortcut?: string): string {
  const text = tooltip ?? label;
  return shortcut ? `${text} (${chordLabel(shortcut, platformIsMac())})` : text;
}

const TIP_DELAY_MS = 500;

/**
 * A ribbon button's tooltip, drawn by the page rather than the system: a system tooltip shown
 * before a click stays up over the menu the click opened and takes the clicks meant for its first
 * items. This one never catches the pointer, goes at a press and never shows while the button's
 * own menu is open. The text stays on the button as "data-tip".
 */
function useTip(text: string, menuOpen = false): { props: React.ButtonHTMLAttributes<HTMLButtonElement> & { 'data-tip': string }; tip: ReactNode } {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const id = useId();
  const hide = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setAt(null);
  };
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  useEffect(() => {
    if (menuOpen) hide();
  }, [menuOpen]);
  const props = {
    'data-tip': text,
    'aria-describedby': at ? id : undefined,
    onMouseEnter: (event: React.MouseEvent<HTMLButtonElement>) => {
      const button = event.currentTarget;
      hide();
      if (menuOpen) return;
      timer.current = setTimeout(() => {
        timer.current = null;
        const box = button.getBoundingClientRect();
        setAt({ x: box.left, y: box.bottom + 4 });
      }, TIP_DELAY_MS);
    },
    onMouseLeave: hide,
    onMouseDown: hide,
  };
  const tip =
    at && !menuOpen
      ? createPortal(
          <div id={id} role="tooltip" className="pointer-events-none fixed z-[60] max-w-72 rounded border border-ui-border bg-ui-panel px-2 py-1 text-xs shadow" style={{ left: at.x, top: at.y }}>
            {text}
          </div>,
          document.body,
        )
      : null;
  return { props, tip };
}

interface ButtonBase {
  label: string;
  icon?: IconName | ReactNode;
  size?: 'small' | 'large';
  showLabel?: boolean;
  disabled?: boolean;
  tooltip?: string;
}

function buttonClasses(size: 'small' | 'large', compact: boolean, pressed?: boolean): string {
  const state = pressed ? 'bg-ui-hover ring-1 ring-inset ring-accent' : 'hover:bg-ui-hover';
  if (compact) return `flex min-h-11 min-w-11 flex-col items-center justify-center gap-0.5 rounded px-1 text-[10px] leading-tight disabled:opacity-40 ${state}`;
  if (size === 'large') return `flex min-h-14 min-w-11 flex-col items-center justify-start gap-0.5 rounded px-1 pt-1 text-[11px] leading-tight disabled:opacity-40 ${state}`;
  return `flex h-6 items-center gap-1 rounded px-1 text-xs disabled:opacity-40 ${state}`;
}

function ButtonFace({ label, icon, size, showLabel, compact }: { label: string; icon?: IconName | ReactNode; size: 'small' | 'large'; showLabel?: boolean; compact: boolean }) {
  const large = size === 'large' || compact;
  return (
    <>
      {icon !== undefined && <Icon name={icon} size={large ? 22 : 16} />}
      {(large || showLabel || icon === undefined) && <span className={large ? 'line-clamp-2 max-w-20 text-center' : ''}>{label}</span>}
    </>
  );
}

export function RibbonButton(props: ButtonBase & { pressed?: boolean; shortcut?: string; onClick: () => void; onDoubleClick?: () => void }) {
  const { label, icon, size = 'small', showLabel, pressed, disabled, shortcut, tooltip, onClick } = props;
  const compact = useContext(CompactItem);
  const ran = useContext(CommandRan);
  const tip = useTip(tooltipOf(label, tooltip, shortcut));
  return (
    <>
      {tip.tip}
      <button
        type="button"
        aria-label={label}
        aria-pressed={pressed}
        {...tip.props}
        disabled={disabled}
        className={buttonClasses(size, compact, pressed)}
        onClick={() => {
          onClick();
          ran();
        }}
        onDoubleClick={props.onDoubleClick}
      >
        <ButtonFace label={label} icon={icon} size={size} showLabel={showLabel} compact={compact} />
      </button>
    </>
  );
}

function openOnDown(event: React.KeyboardEvent, open: boolean, setOpen: (open: boolean) => void): void {
  if (event.key === 'ArrowDown' && !open) {
    event.preventDefault();
    setOpen(true);
  }
}

export function MenuButton(props: ButtonBase & { menu: PopupContent }) {
  const { label, icon, size = 'small', showLabel, disabled, tooltip, menu } = props;
  const compact = useContext(CompactItem);
  const { open, setOpen, ref, id } = useDropdown(disabled);
  const tip = useTip(tooltipOf(label, tooltip), open);
  return (
    <span className="relative inline-flex">
      {tip.tip}
      <button
        ref={ref}
        type="button"
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        {...tip.props}
        disabled={disabled}
        className={buttonClasses(size, compact)}
        onClick={() => setOpen(!open)}
        onKeyDown={(event) => openOnDown(event, open, setOpen)}
      >
        <ButtonFace label={label} icon={icon} size={size} showLabel={showLabel} compact={compact} />
        <Icon name="chevronDown" size={10} />
      </button>
      {open && <Popup id={id} label={label} content={menu} close={() => setOpen(false)} anchor={ref} />}
    </span>
  );
}

export function SplitButton(props: ButtonBase & { shortcut?: string; onClick: () => void; menu: PopupContent; menuLabel?: string }) {
  const { label, icon, size = 'small', showLabel, disabled, shortcut, tooltip, onClick, menu } = props;
  const compact = useContext(CompactItem);
  const ran = useContext(CommandRan);
  const { open, setOpen, ref, id } = useDropdown(disabled);
  const menuLabel = props.menuLabel ?? translate('ribbon.options', { label });
  const large = size === 'large' && !compact;
  const mainTip = useTip(tooltipOf(label, tooltip, shortcut), open);
  const arrowTip = useTip(menuLabel, open);
  return (
    <span className={`relative inline-flex ${large ? 'flex-col' : ''}`}>
      {mainTip.tip}
      {arrowTip.tip}
      <button
        type="button"
        aria-label={label}
        {...mainTip.props}
        disabled={disabled}
        className={large ? 'flex h-7 items-center justify-center rounded-t px-1 hover:bg-ui-hover disabled:opacity-40' : buttonClasses(size, compact)}
        onClick={() => {
          onClick();
          ran();
        }}
      >
        {large ? <Icon name={icon ?? 'more'} size={22} /> : <ButtonFace label={label} icon={icon} size={size} showLabel={showLabel} compact={compact} />}
      </button>
      <button
        ref={ref}
        type="button"
        aria-label={menuLabel}
        aria-haspopup="menu"
        aria-expanded={open}
        {...arrowTip.props}
        disabled={disabled}
        className={
          large
            ? 'flex min-h-5 items-center justify-center gap-0.5 rounded-b px-1 text-[11px] leading-tight hover:bg-ui-hover disabled:opacity-40'
            : 'flex h-6 items-center rounded px-0.5 hover:bg-ui-hover disabled:opacity-40'
        }
        onClick={() => setOpen(!open)}
        onKeyDown={(event) => openOnDown(event, open, setOpen)}
      >
        {large && <span className="line-clamp-2 max-w-20 text-center">{label}</span>}
        <Icon name="chevronDown" size={10} />
      </button>
      {open && <Popup id={id} label={menuLabel} content={menu} close={() => setOpen(false)} anchor={ref} />}
    </span>
  );
}

/** A gallery as a drop-down: 3 larger columns by default, focused on its selected item; picking closes it first. */
export function GalleryButton(
  props: ButtonBase & { galleryLabel?: string; items: readonly GalleryItem[]; selected?: string; onPick: (id: string) => void; columns?: number; hideLabels?: boolean },
) {
  const { items, selected, onPick, columns = 3, hideLabels, galleryLabel, ...button } = props;
  const compact = useCompact();
  return (
    <MenuButton
      {...button}
      menu={(close) => (
        <Gallery
          label={galleryLabel ?? button.label}
          items={items}
          selected={selected}
          columns={columns}
          fill={compact}
          hideLabels={hideLabels}
          large
          autoFocus
          onPick={(id) => {
            close();
            onPick(id);
          }}
        />
      )}
    />
  );
}

/** A check box of a ribbon tab. */
export function RibbonCheck(props: { label: string; checked: boolean; disabled?: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="flex h-6 items-center gap-1 px-1 text-xs">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(event) => props.onChange(event.target.checked)} />
      {props.label}
    </label>
  );
}

export function ButtonRow({ children }: { children: ReactNode }) {
  const compact = useContext(CompactItem);
  return compact ? <>{children}</> : <div className="flex items-center gap-0.5">{children}</div>;
}

export function ButtonStack({ children }: { children: ReactNode }) {
  const compact = useContext(CompactItem);
  return compact ? <>{children}</> : <div className="flex flex-col justify-center gap-0.5">{children}</div>;
}

const themeCellLabel = (slot: string, tint: number) => translate('color.themeCell', { slot, tint });

const SWATCHES: Color[] = [
  ...PALETTE_SLOTS.map((slot): Color => ({ kind: 'theme', value: { slot, tint: 0 } })),
  ...STANDARD_COLORS.map((value): Color => ({ kind: 'rgb', value })),
];

/** A stored colour is a swatch's colour: the same theme slot and tint, or the same RGB whatever its alpha byte. */
function sameSwatch(value: Color | null | undefined, swatch: Color): boolean {
  if (!value) return false;
  if (value.kind === 'theme' && swatch.kind === 'theme') return value.value.slot === swatch.value.slot && value.value.tint === swatch.value.tint;
  if (value.kind === 'rgb' && swatch.kind === 'rgb') return value.value.slice(-6).toUpperCase() === swatch.value.toUpperCase();
  return false;
}

/**
 * The twenty swatches of the fill and tab colour dialogs: the theme colours at tint 0, then the
 * standard colours, labelled by hex; the current colour is pressed.
 */
export function SwatchGrid(props: { value: Color | null | undefined; theme: ThemeColors | undefined; themeLabel?: (slot: string) => string; onSelect: (color: Color) => void }) {
  return (
    <div className="grid grid-cols-10 gap-0.5">
      {SWATCHES.map((color) => {
        const name = color.kind === 'theme' ? (props.themeLabel?.(color.value.slot) ?? color.value.slot) : color.kind === 'rgb' ? color.value : '';
        const current = sameSwatch(props.value, color);
        return (
          <button
            key={name}
            type="button"
            aria-label={name}
            title={name}
            aria-pressed={current}
            className={`h-5 w-5 border border-black/10 ${current ? 'outline outline-2 outline-offset-1 outline-ui-focus' : ''}`}
            style={{ background: resolveColor(color, '#000000', props.theme) }}
            onClick={() => props.onSelect(color)}
          />
        );
      })}
    </div>
  );
}

/** The colour panel: automatic or no fill, the theme palette, the standard colours and a hex field. */
export function ColorPanel(props: { kind: 'text' | 'fill'; theme: ThemeColors | undefined; onSelect: (color: Color | null) => void }) {
  const { kind, theme, onSelect } = props;
  const [hex, setHex] = useState('');
  const [focus, setFocus] = useState(0);
  const cells = useRef<(HTMLButtonElement | null)[]>([]);
  const palette: { color: Color; label: string; css: string }[] = [];
  for (const tint of PALETTE_TINTS) {
    for (const slot of PALETTE_SLOTS) {
      const color: Color = { kind: 'theme', value: { slot, tint } };
      palette.push({ color, label: themeCellLabel(slot, tint), css: resolveColor(color, '#000000', theme) });
    }
  }
  for (const value of STANDARD_COLORS) {
    palette.push({ color: { kind: 'rgb', value }, label: translate('color.standardCell', { hex: value }), css: `#${value}` });
  }
  const move = (event: React.KeyboardEvent, at: number) => {
    const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: 10, ArrowUp: -10 }[event.key];
    if (step === undefined) return;
    event.preventDefault();
    const next = at + step;
    if (next < 0 || next >= palette.length) return;
    setFocus(next);
    cells.current[next]?.focus();
  };
  const cell = (entry: (typeof palette)[number], at: number) => (
    <button
      key={entry.label}
      ref={(el) => void (cells.current[at] = el)}
      type="button"
      aria-label={entry.label}
      title={entry.label}
      tabIndex={at === focus ? 0 : -1}
      className="h-4 w-4 border border-black/10 hover:scale-125"
      style={{ background: entry.css }}
      onFocus={() => setFocus(at)}
      onKeyDown={(event) => move(event, at)}
      onClick={() => onSelect(entry.color)}
    />
  );
  const parsed = parseHexColor(hex);
  return (
    <div className="w-56 p-2 text-xs">
      <button type="button" className="mb-2 w-full rounded border border-ui-border py-1 hover:bg-ui-hover" onClick={() => onSelect(null)}>
        {translate(kind === 'text' ? 'color.automatic' : 'color.noFill')}
      </button>
      <div role="group" aria-label={translate('fmt.colors')}>
        <div className="mb-1 font-semibold">{translate('color.theme')}</div>
        <div className="grid grid-cols-10 gap-0.5">{palette.slice(0, 60).map((entry, at) => cell(entry, at))}</div>
        <div className="mb-1 mt-2 font-semibold">{translate('color.standard')}</div>
        <div className="grid grid-cols-10 gap-0.5">{palette.slice(60).map((entry, at) => cell(entry, at + 60))}</div>
      </div>
      <form
        className="mt-2 flex gap-1"
        onSubmit={(event) => {
          event.preventDefault();
          if (parsed) onSelect({ kind: 'rgb', value: parsed });
        }}
      >
        <input
          aria-label={translate('color.hex')}
          placeholder="RRGGBB"
          maxLength={7}
          value={hex}
          onChange={(event) => setHex(event.target.value)}
          className="min-w-0 flex-1 border border-ui-border bg-ui-bg px-1 font-mono"
        />
        <button type="submit" disabled={!parsed} className="rounded border border-ui-border px-2 disabled:opacity-40">
          {translate('color.apply')}
        </button>
      </form>
    </div>
  );
}

export function ColorButton(props: { label: string; kind: 'text' | 'fill'; value: Color | null; theme: ThemeColors | undefined; disabled?: boolean; onSelect: (color: Color | null) => void }) {
  const { label, kind, value, theme, disabled, onSelect } = props;
  const bar = kind === 'text' ? resolveColor(value, '#000000', theme) : (resolveColor(value, null, theme) ?? 'transparent');
  const icon = (
    <span className="flex flex-col items-center">
      <Icon name={kind === 'text' ? 'textColor' : 'fillColor'} size={14} />
      <span className="h-1 w-4" style={{ background: bar }} data-testid={`${kind}-color-bar`} />
    </span>
  );
  return (
    <MenuButton
      label={label}
      icon={icon}
      disabled={disabled}
      menu={(close) => (
        <ColorPanel
          kind={kind}
          theme={theme}
          onSelect={(color) => {
            close();
            onSelect(color);
          }}
        />
      )}
    />
  );
}

export const FONT_FAMILIES = ['Arial', 'Calibri', 'Cambria', 'Courier New', 'Georgia', 'Helvetica', 'Times New Roman', 'Verdana'];
export const FONT_SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72];
const DEFAULT_FONT = 'Calibri';
const DEFAULT_SIZE = 1100;

/** A typed font size in points as the style's hundredths, or null to restore the shown size. */
export function fontSizeEntry(text: string): number | null {
  const trimmed = text.trim().replace(',', '.');
  if (trimmed === '' || !/^\d*\.?\d+$/.test(trimmed)) return null;
  const points = Number(trimmed);
  if (!(points >= 1 && points <= 409)) return null;
  return Math.round(points * 100);
}

function familyOf(style: CellStyle): string {
  const face = style.font?.font;
  if (face?.kind === 'named') return face.value;
  if (face?.kind === 'theme') return face.value.startsWith('major') ? 'Cambria' : 'Calibri';
  return DEFAULT_FONT;
}

interface ControlProps {
  value: CellStyle;
  onChange: (patch: CellStyle) => void;
  disabled?: boolean;
}

export function FontControls({ value, onChange, disabled }: ControlProps) {
  const family = familyOf(value);
  const size = (value.font?.size ?? DEFAULT_SIZE) / 100;
  const shown = String(size);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  const listId = useId();
  const families = FONT_FAMILIES.includes(family) ? FONT_FAMILIES : [family, ...FONT_FAMILIES];
  const commit = () => {
    const next = fontSizeEntry(text);
    if (next === null || next === Math.round(size * 100)) {
      setText(shown);
      return;
    }
    onChange({ font: { size: next } });
  };
  return (
    <ButtonRow>
      <select
        aria-label={translate('fmt.fontFamily')}
        value={family}
        disabled={disabled}
        onChange={(event) => onChange({ font: { font: { kind: 'named', value: event.target.value } } })}
        className="h-6 w-32 border border-ui-border bg-ui-bg text-xs"
      >
        {families.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
      <input
        aria-label={translate('fmt.fontSize')}
        list={listId}
        inputMode="decimal"
        value={text}
        disabled={disabled}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            commit();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            setText(shown);
          }
        }}
        className="h-6 w-12 border border-ui-border bg-ui-bg px-1 text-xs"
      />
      <datalist id={listId}>
        {FONT_SIZES.map((s) => (
          <option key={s} value={s} />
        ))}
      </datalist>
    </ButtonRow>
  );
}

const hasUnderline = (style: CellStyle) => !!style.font?.underline && style.font.underline !== 'none';

export function StyleToggles({ value, onChange, disabled, shortcuts }: ControlProps & { shortcuts?: Partial<Record<'bold' | 'italic' | 'underline' | 'strike', string>> }) {
  const font = value.font ?? {};
  const toggles = [
    { id: 'bold', label: 'fmt.bold', on: !!font.bold, patch: { font: { bold: !font.bold } } },
    { id: 'italic', label: 'fmt.italic', on: !!font.italic, patch: { font: { italic: !font.italic } } },
    { id: 'underline', label: 'fmt.underline', on: hasUnderline(value), patch: { font: { underline: hasUnderline(value) ? 'none' : 'single' } } },
    { id: 'strike', label: 'fmt.strike', on: !!font.strike, patch: { font: { strike: !font.strike } } },
  ] as const;
  return (
    <ButtonRow>
      {toggles.map((toggle) => (
        <RibbonButton
          key={toggle.id}
          label={translate(toggle.label)}
          icon={toggle.id}
          pressed={toggle.on}
          disabled={disabled}
          shortcut={shortcuts?.[toggle.id]}
          onClick={() => onChange(toggle.patch)}
        />
      ))}
    </ButtonRow>
  );
}

export function ColorControls({ value, onChange, disabled, fillLabel, theme }: ControlProps & { fillLabel?: string; theme: ThemeColors | undefined }) {
  const fill = value.fill?.kind === 'solid' ? value.fill.color : null;
  return (
    <ButtonRow>
      <ColorButton
        label={translate('fmt.textColor')}
        kind="text"
        value={value.font?.color ?? null}
        theme={theme}
        disabled={disabled}
        onSelect={(color) => onChange({ font: { color: color ?? { kind: 'auto' } } })}
      />
      <ColorButton
        label={fillLabel ?? translate('fmt.fillColor')}
        kind="fill"
        value={fill}
        theme={theme}
        disabled={disabled}
        onSelect={(color) => onChange({ fill: color ? { kind: 'solid', color } : { kind: 'none' } })}
      />
    </ButtonRow>
  );
}

export type AlignmentPart = 'horizontal' | 'vertical' | 'wrap';

export function AlignmentToggles({ value, onChange, disabled, parts = ['horizontal', 'vertical', 'wrap'] }: ControlProps & { parts?: AlignmentPart[] }) {
  const alignment = value.alignment ?? {};
  const groups: Record<AlignmentPart, { id: IconName; label: string; on: boolean; patch: CellStyle }[]> = {
    horizontal: (['left', 'center', 'right'] as const).map((h) => ({
      id: `align${h[0].toUpperCase()}${h.slice(1)}`,
      label: `fmt.align${h[0].toUpperCase()}${h.slice(1)}`,
      on: alignment.horizontal === h,
      patch: { alignment: { horizontal: h } },
    })),
    vertical: (
      [
        ['Top', 'top'],
        ['Middle', 'center'],
        ['Bottom', 'bottom'],
      ] as const
    ).map(([name, v]) => ({ id: `align${name}`, label: `fmt.align${name}`, on: alignment.vertical === v, patch: { alignment: { vertical: v } } })),
    wrap: [{ id: 'wrap', label: 'fmt.wrapText', on: !!alignment.wrapText, patch: { alignment: { wrapText: !alignment.wrapText } } }],
  };
  return (
    <ButtonRow>
      {parts.flatMap((part) =>
        groups[part].map((toggle) => (
          <RibbonButton key={toggle.id} label={translate(toggle.label)} icon={toggle.id} pressed={toggle.on} disabled={disabled} onClick={() => onChange(toggle.patch)} />
        )),
      )}
    </ButtonRow>
  );
}
