// The Format Cells dialog: six tabs over the format state of the active cell, applied to the
// selection by the store's format-cells operation.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { resolveColor } from '../../grid/colors';
import { mergeAt } from '../../grid/selection';
import { translate } from '../../i18n/i18n';
import type { AppStore } from '../../store/appStore';
import type { Dialog as DialogRecord } from '../../store/faces';
import { borderPreset, BORDER_EDGES, formatStateOf, FORMAT_TABS, toggleEdge, UNDERLINES, type BorderEdge, type FormatState } from '../../store/formatCells';
import {
  clampDecimals,
  codeOfModel,
  CURRENCY_SYMBOLS,
  customCodeList,
  DATE_CODES,
  FRACTION_CODES,
  modelOfCode,
  NEGATIVE_STYLES,
  NUMBER_CATEGORIES,
  TIME_CODES,
  withNegative,
  type NumberCategory,
  type NumberFormatModel,
} from '../../store/numberFormatModel';
import { currencyCode } from '../../ribbon/numberFormats';
import type { BorderSide, CellDisplay, Color, FillPattern, ThemeColors } from '../../client/protocolRecords';
import { buttonClass, Dialog, primaryClass } from '../kit';
import { ColorButton, FONT_FAMILIES, FONT_SIZES, SwatchGrid } from '../ribbonKit';

type Tab = (typeof FORMAT_TABS)[number];

const LINE_STYLES = ['hair', 'dotted', 'dashed', 'thin', 'medium', 'thick', 'double'] as const;
const PATTERNS: FillPattern[] = [
  'darkGray', 'mediumGray', 'lightGray', 'gray125', 'gray0625', 'darkHorizontal', 'darkVertical', 'darkDown', 'darkUp',
  'darkGrid', 'darkTrellis', 'lightHorizontal', 'lightVertical', 'lightDown', 'lightUp', 'lightGrid', 'lightTrellis',
];
const HORIZONTAL = ['general', 'left', 'center', 'right', 'fill', 'justify'] as const;
const VERTICAL = ['top', 'center', 'bottom'] as const;
const FONT_STYLES = ['regular', 'italic', 'bold', 'boldItalic'] as const;
/** A cell without a number shows this in the sample. */
const SAMPLE_NUMBER = 1234.5678;
const NEGATIVE_SAMPLE = -1234.1;

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const clamp = (value: unknown, low: number, high: number) => {
  const number = Math.round(Number(value));
  return Number.isFinite(number) ? Math.max(low, Math.min(high, number)) : 0;
};

/** The number a cell formats in the sample, or its text when it holds text; null for an empty cell. */
function sampleValue(cell: CellDisplay | undefined): number | string | null {
  if (!cell || cell.kind === 'empty') return null;
  if (cell.kind !== 'number') return cell.display;
  const typed = Number(cell.input);
  return cell.input.trim() !== '' && Number.isFinite(typed) ? typed : Number(cell.display.replace(/[^0-9.eE+-]/g, ''));
}

type Sample = { text: string; color: string | null };

/** Texts formatted by the core, one request per value and code, dropped when the dialog goes. */
function useFormatted(store: AppStore, pairs: [number, string][]): (Sample | null)[] {
  const key = JSON.stringify(pairs);
  const [samples, setSamples] = useState<(Sample | null)[]>([]);
  useEffect(() => {
    let live = true;
    void Promise.all(pairs.map(([value, code]) => store.client.formatSample(value, code).catch(() => null))).then((found) => live && setSamples(found));
    return () => {
      live = false;
    };
    // The pairs are compared by their text.
  }, [store, key]);
  return samples;
}

function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1">
      <span>{label}</span>
      {children}
    </label>
  );
}

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="flex items-center gap-2">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      {label}
    </label>
  );
}

function ListBox<T extends string>(props: { label: string; value: T; options: readonly T[]; text: (option: T) => string; onChange: (value: T) => void; size?: number }) {
  return (
    <select
      aria-label={props.label}
      size={props.size ?? 8}
      value={props.value}
      onChange={(event) => props.onChange(event.target.value as T)}
      className={`${fieldClass} w-full`}
    >
      {props.options.map((option) => (
        <option key={option} value={option}>
          {props.text(option)}
        </option>
      ))}
    </select>
  );
}

function NumberTab({ store, model, setModel, cell }: { store: AppStore; model: NumberFormatModel; setModel: (model: NumberFormatModel) => void; cell: CellDisplay | undefined }) {
  const code = codeOfModel(model);
  const value = sampleValue(cell);
  const number = typeof value === 'number' ? value : SAMPLE_NUMBER;
  const showsNegatives = model.category === 'number' || model.category === 'currency';
  const negativeBase = model.category === 'currency' ? currencyCode(model.symbol, model.decimals) : codeOfModel({ ...model, negative: 'minus' });
  const pairs: [number, string][] = [[number, code], ...(showsNegatives ? NEGATIVE_STYLES.map((style): [number, string] => [NEGATIVE_SAMPLE, withNegative(negativeBase, style)]) : [])];
  const [sample, ...negatives] = useFormatted(store, pairs);
  const customCodes = useMemo(() => customCodeList(store.styles().map((style) => style.numberFormat)), [store]);
  const update = (changes: Partial<NumberFormatModel>) => setModel({ ...model, ...changes });
  const sampleText = typeof value === 'string' ? value : sample === undefined ? '' : (sample?.text ?? '—');
  const decimalsShown = ['number', 'currency', 'accounting', 'percentage', 'scientific'].includes(model.category);
  const note = { general: 'norva.fmt.generalNote', text: 'norva.fmt.textNote', accounting: 'norva.fmt.accountingNote' }[model.category as string];
  return (
    <div className="flex gap-3">
      <div className="w-36 shrink-0">
        <Labelled label={translate('norva.fmt.category')}>
          <ListBox<NumberCategory>
            label={translate('norva.fmt.category')}
            size={11}
            value={model.category}
            options={NUMBER_CATEGORIES}
            text={(category) => translate(`norva.cat.${category}`)}
            onChange={(category) => update(category === 'custom' ? { category, customCode: code } : { category })}
          />
        </Labelled>
      </div>
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <fieldset className="border border-ui-border px-2 py-1">
          <legend>{translate('norva.fmt.sample')}</legend>
          <div data-testid="format-sample" className="min-h-5 truncate" style={{ color: typeof value === 'string' ? undefined : (sample?.color ?? undefined) }}>
            {sampleText}
          </div>
        </fieldset>
        {decimalsShown && (
          <Labelled label={translate('norva.fmt.decimals')}>
            <input type="number" min={0} max={30} className={`${fieldClass} w-20`} value={model.decimals} onChange={(event) => update({ decimals: clampDecimals(event.target.value) })} />
          </Labelled>
        )}
        {model.category === 'number' && <Check label={translate('norva.fmt.thousands')} checked={model.thousands} onChange={(thousands) => update({ thousands })} />}
        {(model.category === 'currency' || model.category === 'accounting') && (
          <Labelled label={translate('norva.fmt.symbol')}>
            <select className={fieldClass} value={model.symbol} onChange={(event) => update({ symbol: event.target.value })}>
              {CURRENCY_SYMBOLS.map((symbol) => (
                <option key={symbol} value={symbol}>
                  {symbol === '' ? translate('norva.fmt.noSymbol') : symbol}
                </option>
              ))}
            </select>
          </Labelled>
        )}
        {showsNegatives && (
          <div className="flex flex-col gap-1">
            <span id="fmt-negative">{translate('norva.fmt.negative')}</span>
            <div role="listbox" aria-labelledby="fmt-negative" className="border border-ui-border">
              {NEGATIVE_STYLES.map((style, at) => (
                <div
                  key={style}
                  role="option"
                  tabIndex={model.negative === style ? 0 : -1}
                  aria-selected={model.negative === style}
                  data-negative={style}
                  className={`cursor-default px-2 ${model.negative === style ? 'bg-accent/20' : ''}`}
                  style={{ color: negatives[at]?.color ?? undefined }}
                  onClick={() => update({ negative: style })}
                >
                  {negatives[at]?.text ?? '—'}
                </div>
              ))}
            </div>
          </div>
        )}
        {model.category === 'date' && <TypeList value={model.dateCode} codes={DATE_CODES} onChange={(dateCode) => update({ dateCode })} />}
        {model.category === 'time' && <TypeList value={model.timeCode} codes={TIME_CODES} onChange={(timeCode) => update({ timeCode })} />}
        {model.category === 'fraction' && (
          <TypeList value={model.fractionCode} codes={FRACTION_CODES} text={(c) => translate(`norva.fmt.fraction.${FRACTION_CODES.indexOf(c as (typeof FRACTION_CODES)[number])}`)} onChange={(fractionCode) => update({ fractionCode })} />
        )}
        {model.category === 'custom' && (
          <>
            <Labelled label={translate('norva.fmt.code')}>
              <input className={fieldClass} value={model.customCode} onChange={(event) => update({ customCode: event.target.value })} />
            </Labelled>
            <ListBox label={translate('norva.fmt.customList')} value={model.customCode} options={customCodes} text={(c) => c} onChange={(customCode) => update({ customCode })} />
          </>
        )}
        {note && <p className="text-ui-muted">{translate(note)}</p>}
      </div>
    </div>
  );
}

function TypeList({ value, codes, text, onChange }: { value: string; codes: readonly string[]; text?: (code: string) => string; onChange: (code: string) => void }) {
  return (
    <Labelled label={translate('norva.fmt.type')}>
      <ListBox label={translate('norva.fmt.type')} value={value} options={codes} text={text ?? ((c) => c)} onChange={onChange} />
    </Labelled>
  );
}

type Edit = (changes: Partial<FormatState>) => void;

function AlignmentTab({ state, edit }: { state: FormatState; edit: Edit }) {
  const rotation = clamp(state.rotation, -90, 90);
  return (
    <div className="flex gap-4">
      <div className="flex flex-1 flex-col gap-2">
        <Labelled label={translate('norva.fmt.horizontal')}>
          <select className={fieldClass} value={state.horizontal} onChange={(event) => edit({ horizontal: event.target.value })}>
            {HORIZONTAL.map((h) => (
              <option key={h} value={h}>
                {translate(`norva.fmt.h.${h}`)}
              </option>
            ))}
          </select>
        </Labelled>
        <Labelled label={translate('norva.fmt.indent')}>
          <input type="number" min={0} max={15} className={`${fieldClass} w-20`} value={state.indent} onChange={(event) => edit({ indent: clamp(event.target.value, 0, 15) })} />
        </Labelled>
        <Labelled label={translate('norva.fmt.vertical')}>
          <select className={fieldClass} value={state.vertical} onChange={(event) => edit({ vertical: event.target.value })}>
            {VERTICAL.map((v) => (
              <option key={v} value={v}>
                {translate(`norva.fmt.v.${v}`)}
              </option>
            ))}
          </select>
        </Labelled>
        <fieldset className="flex flex-col gap-1 border border-ui-border px-2 py-1">
          <legend>{translate('norva.fmt.textControl')}</legend>
          <Check label={translate('norva.fmt.wrap')} checked={state.wrapText} onChange={(wrapText) => edit({ wrapText })} />
          <Check label={translate('norva.fmt.shrink')} checked={state.shrinkToFit} onChange={(shrinkToFit) => edit({ shrinkToFit })} />
          <Check label={translate('norva.fmt.merge')} checked={state.merge} onChange={(merge) => edit({ merge })} />
        </fieldset>
      </div>
      <fieldset className="flex w-40 flex-col items-center gap-2 border border-ui-border px-2 py-1">
        <legend>{translate('norva.fmt.orientation')}</legend>
        <div className="flex h-20 items-center justify-center">
          <span style={{ transform: `rotate(${-rotation}deg)` }}>{`${translate('norva.fmt.textSample')} —`}</span>
        </div>
        <input type="range" min={-90} max={90} aria-label={translate('norva.fmt.orientation')} value={rotation} onChange={(event) => edit({ rotation: clamp(event.target.value, -90, 90) })} />
        <Labelled label={translate('norva.fmt.degrees')}>
          <input type="number" min={-90} max={90} className={`${fieldClass} w-20`} value={rotation} onChange={(event) => edit({ rotation: clamp(event.target.value, -90, 90) })} />
        </Labelled>
      </fieldset>
    </div>
  );
}

function FontTab({ store, state, edit }: { store: AppStore; state: FormatState; edit: Edit }) {
  const fonts = FONT_FAMILIES.includes(state.fontFamily) ? FONT_FAMILIES : [state.fontFamily, ...FONT_FAMILIES];
  const sizes = FONT_SIZES.includes(state.fontSize) ? FONT_SIZES : [...FONT_SIZES, state.fontSize].sort((a, b) => a - b);
  const fontStyle = state.bold ? (state.italic ? 'boldItalic' : 'bold') : state.italic ? 'italic' : 'regular';
  const theme = store.getState().info?.theme;
  const double = state.underline.startsWith('double');
  return (
    <div className="flex flex-col gap-2">
      <div className="grid grid-cols-3 gap-2">
        <Labelled label={translate('norva.fmt.fontName')}>
          <ListBox label={translate('norva.fmt.fontName')} value={state.fontFamily} options={fonts} text={(f) => f} onChange={(fontFamily) => edit({ fontFamily })} />
        </Labelled>
        <Labelled label={translate('norva.fmt.fontStyle')}>
          <ListBox
            label={translate('norva.fmt.fontStyle')}
            value={fontStyle}
            options={FONT_STYLES}
            text={(s) => translate(`norva.fmt.style.${s}`)}
            onChange={(s) => edit({ bold: s === 'bold' || s === 'boldItalic', italic: s === 'italic' || s === 'boldItalic' })}
          />
        </Labelled>
        <Labelled label={translate('norva.fmt.size')}>
          <ListBox label={translate('norva.fmt.size')} value={String(state.fontSize)} options={sizes.map(String)} text={(s) => s} onChange={(s) => edit({ fontSize: Number(s) })} />
        </Labelled>
      </div>
      <div className="flex items-end gap-4">
        <Labelled label={translate('norva.fmt.underline')}>
          <select className={fieldClass} value={state.underline} onChange={(event) => edit({ underline: event.target.value as FormatState['underline'] })}>
            {UNDERLINES.map((u) => (
              <option key={u} value={u}>
                {translate(`norva.fmt.u.${u}`)}
              </option>
            ))}
          </select>
        </Labelled>
        <div className="flex items-center gap-1">
          <span>{translate('norva.fmt.color')}</span>
          <ColorButton label={translate('norva.fmt.color')} kind="text" value={state.color} theme={theme} onSelect={(color) => edit({ color })} />
        </div>
      </div>
      <div className="flex gap-4">
        <fieldset className="flex flex-col gap-1 border border-ui-border px-2 py-1">
          <legend>{translate('norva.fmt.effects')}</legend>
          <Check label={translate('norva.fmt.strike')} checked={state.strike} onChange={(strike) => edit({ strike })} />
          <Check label={translate('norva.fmt.superscript')} checked={state.script === 'superscript'} onChange={(on) => edit({ script: on ? 'superscript' : 'baseline' })} />
          <Check label={translate('norva.fmt.subscript')} checked={state.script === 'subscript'} onChange={(on) => edit({ script: on ? 'subscript' : 'baseline' })} />
        </fieldset>
        <fieldset className="flex flex-1 items-center justify-center border border-ui-border px-2 py-1">
          <legend>{translate('norva.fmt.preview')}</legend>
          <span
            data-testid="font-preview"
            className="bg-white px-2 text-black"
            style={{
              fontFamily: state.fontFamily,
              fontWeight: state.bold ? 700 : 400,
              fontStyle: state.italic ? 'italic' : 'normal',
              fontSize: `${Math.min(state.fontSize, 28)}pt`,
              textDecorationLine: [state.underline !== 'none' ? 'underline' : '', state.strike ? 'line-through' : ''].join(' ').trim() || 'none',
              textDecorationStyle: double ? 'double' : 'solid',
              textUnderlineOffset: state.underline.endsWith('Accounting') ? '0.3em' : undefined,
              color: resolveColor(state.color, '#000000', theme),
              verticalAlign: state.script === 'superscript' ? 'super' : state.script === 'subscript' ? 'sub' : undefined,
            }}
          >
            AaBbCcYyZz
          </span>
        </fieldset>
      </div>
    </div>
  );
}

/** The dash of a line style as a canvas-free SVG stroke. */
function lineStroke(style: string): { width: number; dash?: string; double?: boolean } {
  switch (style) {
    case 'dashed':
      return { width: 1, dash: '4 2' };
    case 'dotted':
      return { width: 1, dash: '1 2' };
    case 'hair':
      return { width: 1, dash: '1 1' };
    case 'medium':
      return { width: 2 };
    case 'thick':
      return { width: 3 };
    case 'double':
      return { width: 1, double: true };
    default:
      return { width: 1 };
  }
}

function Line({ x1, y1, x2, y2, side, theme }: { x1: number; y1: number; x2: number; y2: number; side: BorderSide; theme: ThemeColors | undefined }) {
  const stroke = lineStroke(side.style);
  const color = resolveColor(side.color, '#000000', theme);
  if (!stroke.double) return <line x1={x1} y1={y1} x2={x2} y2={y2} stroke={color} strokeWidth={stroke.width} strokeDasharray={stroke.dash} />;
  const dx = y1 === y2 ? 0 : 1.5;
  const dy = y1 === y2 ? 1.5 : 0;
  return (
    <>
      <line x1={x1 - dx} y1={y1 - dy} x2={x2 - dx} y2={y2 - dy} stroke={color} strokeWidth={1} />
      <line x1={x1 + dx} y1={y1 + dy} x2={x2 + dx} y2={y2 + dy} stroke={color} strokeWidth={1} />
    </>
  );
}

const PREVIEW_W = 120;
const PREVIEW_H = 90;
const EDGE_LINES: Record<BorderEdge, [number, number, number, number]> = {
  top: [5, 5, PREVIEW_W - 5, 5],
  bottom: [5, PREVIEW_H - 5, PREVIEW_W - 5, PREVIEW_H - 5],
  left: [5, 5, 5, PREVIEW_H - 5],
  right: [PREVIEW_W - 5, 5, PREVIEW_W - 5, PREVIEW_H - 5],
  insideHorizontal: [5, PREVIEW_H / 2, PREVIEW_W - 5, PREVIEW_H / 2],
  insideVertical: [PREVIEW_W / 2, 5, PREVIEW_W / 2, PREVIEW_H - 5],
  diagonalUp: [5, PREVIEW_H - 5, PREVIEW_W - 5, 5],
  diagonalDown: [5, 5, PREVIEW_W - 5, PREVIEW_H - 5],
};

function BorderTab({ store, state, edit }: { store: AppStore; state: FormatState; edit: Edit }) {
  const [lineStyle, setLineStyle] = useState<string>('thin');
  const [color, setColor] = useState<Color | null>(null);
  const theme = store.getState().info?.theme;
  const line: BorderSide = { style: lineStyle, color: color ?? { kind: 'auto' } };
  const edgeButton = (edge: BorderEdge) => (
    <button
      key={edge}
      type="button"
      aria-label={translate(`norva.fmt.edge.${edge}`)}
      aria-pressed={state.edges[edge] !== null}
      data-edge={edge}
      className={`${buttonClass} h-7 w-7 p-0 text-xs ${state.edges[edge] ? 'bg-accent/20' : ''}`}
      onClick={() => edit({ edges: toggleEdge(state.edges, edge, line) })}
    >
      {edge.startsWith('diagonal') ? (edge === 'diagonalUp' ? '⟋' : '⟍') : edge.startsWith('inside') ? '+' : '□'}
    </button>
  );
  return (
    <div className="flex gap-4">
      <div className="flex w-32 flex-col gap-2">
        <span id="fmt-line-style">{translate('norva.fmt.line')}</span>
        <div role="listbox" aria-labelledby="fmt-line-style" className="flex flex-col border border-ui-border">
          {LINE_STYLES.map((style) => (
            <div
              key={style}
              role="option"
              aria-selected={style === lineStyle}
              aria-label={translate(`norva.fmt.line.${style}`)}
              tabIndex={style === lineStyle ? 0 : -1}
              className={`px-2 py-1 ${style === lineStyle ? 'bg-accent/20' : ''}`}
              onClick={() => setLineStyle(style)}
            >
              <svg width="80" height="8" aria-hidden="true">
                <Line x1={0} y1={4} x2={80} y2={4} side={{ style, color: { kind: 'auto' } }} theme={theme} />
              </svg>
            </div>
          ))}
        </div>
        <div className="flex items-center gap-1">
          <span>{translate('norva.fmt.color')}</span>
          <ColorButton label={translate('norva.fmt.color')} kind="text" value={color} theme={theme} onSelect={setColor} />
        </div>
      </div>
      <div className="flex flex-1 flex-col gap-2">
        <span>{translate('norva.fmt.presets')}</span>
        <div className="flex gap-2">
          {(['none', 'outline', 'inside'] as const).map((preset) => (
            <button key={preset} type="button" className={buttonClass} onClick={() => edit({ edges: borderPreset(state.edges, preset, line) })}>
              {translate(`norva.fmt.preset.${preset}`)}
            </button>
          ))}
        </div>
        <span>{translate('norva.fmt.borderLabel')}</span>
        <div className="flex gap-2">
          <div className="flex flex-col gap-1">{(['top', 'insideHorizontal', 'bottom', 'diagonalUp'] as const).map(edgeButton)}</div>
          <div className="flex flex-col gap-1">
            <svg width={PREVIEW_W} height={PREVIEW_H} data-testid="border-preview" className="border border-ui-border bg-white">
              {[
                [PREVIEW_W / 4, PREVIEW_H / 4],
                [(3 * PREVIEW_W) / 4, PREVIEW_H / 4],
                [PREVIEW_W / 4, (3 * PREVIEW_H) / 4],
                [(3 * PREVIEW_W) / 4, (3 * PREVIEW_H) / 4],
              ].map(([x, y]) => (
                <text key={`${x},${y}`} x={x} y={y + 4} textAnchor="middle" fontSize="10" fill="#666">
                  {translate('norva.fmt.textSample')}
                </text>
              ))}
              {BORDER_EDGES.map((edge) => {
                const [x1, y1, x2, y2] = EDGE_LINES[edge];
                const side = state.edges[edge];
                return (
                  <g key={edge} onClick={() => edit({ edges: toggleEdge(state.edges, edge, line) })}>
                    <line x1={x1} y1={y1} x2={x2} y2={y2} stroke="transparent" strokeWidth={8} />
                    {side && <Line x1={x1} y1={y1} x2={x2} y2={y2} side={side} theme={theme} />}
                  </g>
                );
              })}
            </svg>
            <div className="flex gap-1">{(['left', 'insideVertical', 'right', 'diagonalDown'] as const).map(edgeButton)}</div>
          </div>
        </div>
        <p className="text-ui-muted">{translate('norva.fmt.borderHint')}</p>
      </div>
    </div>
  );
}

function FillTab({ store, state, edit }: { store: AppStore; state: FormatState; edit: Edit }) {
  const theme = store.getState().info?.theme;
  const background = resolveColor(state.fill, null, theme);
  const patternColor = resolveColor(state.patternColor, '#000000', theme);
  return (
    <div className="flex gap-4">
      <div className="flex flex-col gap-2">
        <span>{translate('norva.fmt.background')}</span>
        <button type="button" className={buttonClass} onClick={() => edit({ fill: null })}>
          {translate('norva.fmt.noColor')}
        </button>
        <SwatchGrid value={state.fill} theme={theme} onSelect={(color) => edit({ fill: color })} />
      </div>
      <div className="flex flex-1 flex-col gap-2">
        <div className="flex items-center gap-1">
          <span>{translate('norva.fmt.patternColor')}</span>
          <ColorButton label={translate('norva.fmt.patternColor')} kind="text" value={state.patternColor} theme={theme} onSelect={(c) => edit({ patternColor: c })} />
        </div>
        <Labelled label={translate('norva.fmt.patternStyle')}>
          <select className={fieldClass} value={state.pattern ?? 'none'} onChange={(event) => edit({ pattern: event.target.value === 'none' ? null : (event.target.value as FillPattern) })}>
            {(['none', ...PATTERNS] as const).map((p) => (
              <option key={p} value={p}>
                {translate(`norva.fmt.pattern.${p}`)}
              </option>
            ))}
          </select>
        </Labelled>
        <fieldset className="border border-ui-border px-2 py-1">
          <legend>{translate('norva.fmt.sample')}</legend>
          <div
            data-testid="fill-sample"
            className="h-10"
            style={{
              backgroundColor: background ?? '#ffffff',
              backgroundImage: state.pattern ? `repeating-linear-gradient(45deg, ${patternColor} 0 1px, transparent 1px 4px)` : undefined,
            }}
          />
        </fieldset>
      </div>
    </div>
  );
}

function ProtectionTab({ state, edit }: { state: FormatState; edit: Edit }) {
  return (
    <div className="flex flex-col gap-2">
      <Check label={translate('norva.fmt.locked')} checked={state.locked} onChange={(locked) => edit({ locked })} />
      <Check label={translate('norva.fmt.hidden')} checked={state.hidden} onChange={(hidden) => edit({ hidden })} />
      <p className="text-ui-muted">{translate('norva.fmt.protectionNote')}</p>
    </div>
  );
}

export function FormatCellsDialog({ store, dialog, close }: { store: AppStore; dialog: DialogRecord; close: () => void }) {
  const [initial] = useState(() => {
    const style = store.activeStyle();
    const anchor = store.getState().selection.anchor;
    const state = formatStateOf(style, mergeAt(store.merges(store.getState().activeSheet), anchor.row, anchor.col) !== null);
    // The model's own code, so that an untouched Number tab changes no number format.
    return { ...state, numberFormat: codeOfModel(modelOfCode(state.numberFormat)) };
  });
  const [state, setState] = useState<FormatState>(initial);
  const [model, setModel] = useState(() => modelOfCode(initial.numberFormat));
  const [tab, setTab] = useState<Tab>(FORMAT_TABS.includes(dialog.tab as Tab) ? (dialog.tab as Tab) : 'number');
  const cell = store.activeCell();
  const edit: Edit = (changes) => setState((current) => ({ ...current, ...changes }));
  const submit = () => {
    close();
    void store.cells.formatCells(initial, { ...state, numberFormat: codeOfModel(model) });
  };
  return (
    <Dialog open title={translate('norva.fmt.title')} onClose={close} testId="format-cells" wide>
      <div role="tablist" aria-label={translate('norva.fmt.title')} className="mb-3 flex gap-1 border-b border-ui-border">
        {FORMAT_TABS.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`px-2 py-1 ${tab === id ? 'border-b-2 border-accent font-semibold' : ''}`}
            onClick={() => setTab(id)}
          >
            {translate(`norva.fmt.tab.${id}`)}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={translate(`norva.fmt.tab.${tab}`)} className="min-h-72">
        {tab === 'number' && <NumberTab store={store} model={model} setModel={setModel} cell={cell} />}
        {tab === 'alignment' && <AlignmentTab state={state} edit={edit} />}
        {tab === 'font' && <FontTab store={store} state={state} edit={edit} />}
        {tab === 'border' && <BorderTab store={store} state={state} edit={edit} />}
        {tab === 'fill' && <FillTab store={store} state={state} edit={edit} />}
        {tab === 'protection' && <ProtectionTab state={state} edit={edit} />}
      </div>
      <div className="mt-3 flex justify-end gap-2">
        <button type="button" className={primaryClass} onClick={submit}>
          {translate('common.ok')}
        </button>
        <button type="button" className={buttonClass} onClick={close}>
          {translate('common.cancel')}
        </button>
      </div>
    </Dialog>
  );
}
