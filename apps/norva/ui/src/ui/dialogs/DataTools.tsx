// The Data tab's tool dialogs: the text wizard of text import and Text to Columns, Remove Duplicates
// and its result, Goal Seek and its status, Subtotal and Save As CSV.
import { useEffect, useMemo, useRef, useState } from 'react';
import { parseNumberField } from '../../chart/edits';
import { absoluteRangeText } from '../../formula/tokenizer';
import { translate } from '../../i18n/i18n';
import type { OpenedText } from '../../client/documentClient';
import type { AppStore } from '../../store/appStore';
import {
  cellOf,
  columnLabels,
  columnSource,
  goalSeek,
  removeDuplicatesCommand,
  seekNumber,
  SUBTOTAL_FUNCTIONS,
  subtotalCommand,
  textToColumnsCommand,
  toolRange,
  type ColumnSource,
  type SubtotalChoice,
} from '../../store/dataTools';
import {
  addBreak,
  base64Head,
  breakAt,
  delimitedFrom,
  firstSeparator,
  formatOf,
  guessBreaks,
  moveBreak,
  PREVIEW_LINES,
  previewHead,
  removeBreak,
  RULER_CHAR_PX,
  RULER_MIN_CHARS,
  startOptions,
  withDecimal,
  withFormat,
  type ColumnFormat,
  type DateOrder,
  type DelimitedSplit,
  type SplitOptions,
} from '../../store/textSplit';
import { hasHeaderRow } from '../../store/sortModel';
import { headRows, readCells } from '../../store/rangeRead';
import type { Rect } from '../../client/protocolRecords';
import { buttonClass, Dialog, OkCancel, primaryClass } from '../kit';
import { RangeField, useRangePick } from './RangePick';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const ENCODINGS = ['utf8', 'windows1252', 'utf16Le', 'utf16Be'] as const;
const THOUSANDS: [string, string][] = [
  [',', ','],
  ['.', '.'],
  [' ', 'norva.wizard.space'],
  ["'", "'"],
];

function Check(props: { label: string; checked: boolean; onChange: (checked: boolean) => void; disabled?: boolean }) {
  return (
    <label className="flex items-center gap-2">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(event) => props.onChange(event.target.checked)} />
      {props.label}
    </label>
  );
}

/** The fixed-width ruler: a click adds a break, a drag moves one, a double click deletes it. */
function BreakRuler({ lines, breaks, onChange }: { lines: string[]; breaks: number[]; onChange: (breaks: number[]) => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const dragged = useRef<{ from: number; moved: boolean } | null>(null);
  const width = Math.max(RULER_MIN_CHARS, ...lines.map((line) => [...line].length)) * RULER_CHAR_PX;
  const xOf = (event: { clientX: number }) => event.clientX - (ref.current?.getBoundingClientRect().left ?? 0);
  return (
    <div className="overflow-auto border border-ui-border">
      <div
        ref={ref}
        data-testid="break-ruler"
        className="relative cursor-crosshair font-mono text-[13px] leading-4"
        style={{ width, minHeight: '4rem' }}
        onClick={(event) => {
          if (event.target === event.currentTarget || (event.target as HTMLElement).dataset.line) onChange(addBreak(breaks, breakAt(xOf(event))));
        }}
        onPointerMove={(event) => {
          if (dragged.current) dragged.current.moved = true;
          event.preventDefault();
        }}
        onPointerUp={(event) => {
          const drag = dragged.current;
          dragged.current = null;
          if (drag?.moved) onChange(moveBreak(breaks, drag.from, breakAt(xOf(event))));
        }}
      >
        {lines.map((line, index) => (
          <div key={index} data-line="1" className="whitespace-pre" style={{ letterSpacing: 0, width: 'max-content' }}>
            {[...line].map((char, at) => (
              <span key={at} data-line="1" className="inline-block text-center" style={{ width: RULER_CHAR_PX }}>
                {char}
              </span>
            ))}
          </div>
        ))}
        {breaks.map((at) => (
          <div
            key={at}
            role="separator"
            aria-orientation="vertical"
            aria-valuenow={at}
            aria-label={translate('norva.wizard.breakAt', { n: at })}
            data-break={at}
            className="absolute bottom-0 top-0 w-[3px] -translate-x-px cursor-ew-resize bg-ui-text"
            style={{ left: at * RULER_CHAR_PX }}
            onClick={(event) => event.stopPropagation()}
            onPointerDown={(event) => {
              event.stopPropagation();
              dragged.current = { from: at, moved: false };
            }}
            onDoubleClick={(event) => {
              event.stopPropagation();
              onChange(removeBreak(breaks, at));
            }}
          />
        ))}
      </div>
    </div>
  );
}

// A text file to import: its bytes in base64, or with `head` only its first lines, the shell
// holding the whole file for the core to read on Finish.
type WizardSetup = { kind: 'textToColumns'; source: ColumnSource } | { kind: 'textImport'; name: string; bytesBase64: string; head: boolean };

/** The three-step text wizard shared by text import and Text to Columns. */
function TextWizard({ store, close, setup }: { store: AppStore; close: () => void; setup: WizardSetup }) {
  const pick = useRangePick(store);
  const [step, setStep] = useState(1);
  const [text, setText] = useState(setup.kind === 'textToColumns' ? setup.source.text : null);
  const [encoding, setEncoding] = useState<string | null>(null);
  const [options, setOptions] = useState<SplitOptions>(() => startOptions(setup.kind === 'textToColumns' ? firstSeparator(setup.source.text) : ';'));
  const [dest, setDest] = useState(() => (setup.kind === 'textToColumns' ? `=${absoluteRangeText({ r0: setup.source.r0, c0: setup.source.c0, r1: setup.source.r0, c1: setup.source.c0 })}` : ''));
  const [chosen, setChosen] = useState(0);
  const [preview, setPreview] = useState<string[][]>([]);

  // The running decode of the file's first lines, which Finish waits for when pressed before the
  // text has come. It gives the text and, on the first decode, the options guessed from it. The
  // preview needs no more, so the wizard shows a big file's preview at once.
  const decoding = useRef<Promise<{ text: string; guessed: SplitOptions | null } | null>>(
    Promise.resolve(text === null ? null : { text, guessed: null }),
  );
  const headBytes = useMemo(() => (setup.kind === 'textImport' && !setup.head ? base64Head(setup.bytesBase64) : null), [setup]);
  // The file origin the user chose; none leaves the whole file's encoding to detection on Finish.
  const chosenEncoding = useRef<string | null>(null);
  const decode = (wanted: string | null) => {
    if (setup.kind !== 'textImport') return;
    chosenEncoding.current = wanted;
    decoding.current = store.client.decodeText(headBytes ?? setup.bytesBase64, wanted).then(
      (reply) => {
        const decoded = reply as { text: string; encoding: string; separator: string; decimal: '.' | ',' };
        setText(decoded.text);
        setEncoding(decoded.encoding);
        const guessed = wanted === null ? startOptions(decoded.separator, decoded.decimal === ',' ? ',' : '.') : null;
        if (guessed) setOptions(guessed);
        return { text: decoded.text, guessed };
      },
      (error) => {
        store.pushError(error);
        close();
        return null;
      },
    );
  };
  // Decoded once on opening; choosing a file origin decodes again.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => decode(null), []);

  // The preview and the ruler read the first lines only: a file of a million rows previews at once.
  const head = useMemo(() => (text === null ? null : previewHead(text)), [text]);
  const lines = useMemo(() => (head ?? '').split(/\r\n|\n|\r/).slice(0, PREVIEW_LINES), [head]);
  useEffect(() => {
    if (head === null) return;
    let live = true;
    store.client.splitPreview(head, options, PREVIEW_LINES).then(
      (rows) => live && setPreview(rows),
      () => live && setPreview([]),
    );
    return () => {
      live = false;
    };
  }, [store, head, options]);

  if (pick.bar) return pick.bar;
  const title = setup.kind === 'textToColumns' ? translate('norva.wizard.ttcTitle') : translate('norva.wizard.importTitle', { name: setup.name });
  const delimited = options.split.kind === 'delimited' ? options.split : null;
  const setSplit = (split: SplitOptions['split']) => setOptions({ ...options, split });
  const setDelimited = (change: Partial<DelimitedSplit>) => delimited && setSplit({ ...delimited, ...change });
  const format = formatOf(options, chosen);
  const setFormat = (next: ColumnFormat) => setOptions(withFormat(options, chosen, next));
  const columns = Math.max(1, ...preview.map((row) => row.length));

  const finish = () => {
    close();
    if (setup.kind === 'textToColumns') {
      void store.apply(textToColumnsCommand(setup.source, options, dest));
      return;
    }
    void decoding.current.then(async (decoded) => {
      if (decoded === null) return;
      // Pressed before the text came, Finish takes what the file's own guess gives.
      const chosen = text === null && decoded.guessed ? decoded.guessed : options;
      const encoding = chosenEncoding.current as OpenedText['encoding'];
      if (setup.head) return store.openText('', setup.name, chosen, { encoding });
      if (headBytes === setup.bytesBase64) return store.openText(decoded.text, setup.name, chosen);
      const whole = await store.client.decodeText(setup.bytesBase64, encoding).catch((error: unknown) => {
        store.pushError(error);
        return null;
      });
      if (whole) await store.openText((whole as { text: string }).text, setup.name, chosen);
    });
  };

  return (
    <Dialog open wide title={translate('norva.wizard.step', { title, step, of: 3 })} onClose={close} testId="text-wizard">
      {/* Block flow, not a column flexbox: WebKit gives a fieldset that is a flex item its legend's
          height twice until it is laid out again, which moves the buttons below once the preview comes. */}
      <div className="space-y-2">
        {step === 1 && (
          <fieldset className="flex flex-col gap-1">
            <legend>{translate('norva.wizard.dataType')}</legend>
            <label className="flex items-center gap-2">
              <input type="radio" name="split-kind" checked={!!delimited} onChange={() => setSplit(delimitedFrom(';'))} />
              {translate('norva.wizard.delimited')}
            </label>
            <label className="flex items-center gap-2">
              <input type="radio" name="split-kind" checked={!delimited} onChange={() => setSplit({ kind: 'fixedWidth', breaks: guessBreaks(lines) })} />
              {translate('norva.wizard.fixedWidth')}
            </label>
            {setup.kind === 'textImport' && (
              <label className="flex items-center gap-2">
                {translate('norva.wizard.origin')}
                <select
                  className={fieldClass}
                  value={encoding ?? 'utf8'}
                  onChange={(event) => {
                    setEncoding(event.target.value);
                    decode(event.target.value);
                  }}
                >
                  {ENCODINGS.map((name) => (
                    <option key={name} value={name}>
                      {translate(`norva.wizard.encoding.${name}`)}
                    </option>
                  ))}
                </select>
              </label>
            )}
          </fieldset>
        )}
        {step === 2 && delimited && (
          <div className="space-y-1">
            <fieldset className="flex flex-wrap items-center gap-3">
              <legend>{translate('norva.wizard.delimiters')}</legend>
              <Check label={translate('norva.wizard.tab')} checked={delimited.tab} onChange={(tab) => setDelimited({ tab })} />
              <Check label={translate('norva.wizard.semicolon')} checked={delimited.semicolon} onChange={(semicolon) => setDelimited({ semicolon })} />
              <Check label={translate('norva.wizard.comma')} checked={delimited.comma} onChange={(comma) => setDelimited({ comma })} />
              <Check label={translate('norva.wizard.space')} checked={delimited.space} onChange={(space) => setDelimited({ space })} />
              <Check label={translate('norva.wizard.other')} checked={delimited.other !== null} onChange={(on) => setDelimited({ other: on ? '|' : null })} />
              <input
                aria-label={translate('norva.wizard.otherChar')}
                className={`${fieldClass} w-10`}
                maxLength={1}
                value={delimited.other ?? ''}
                onChange={(event) => setDelimited({ other: event.target.value ? [...event.target.value][0] : null })}
              />
            </fieldset>
            <Check label={translate('norva.wizard.consecutive')} checked={delimited.consecutive} onChange={(consecutive) => setDelimited({ consecutive })} />
            <label className="flex items-center gap-2">
              {translate('norva.wizard.qualifier')}
              <select className={fieldClass} value={options.qualifier ?? ''} onChange={(event) => setOptions({ ...options, qualifier: event.target.value || null })}>
                <option value={'"'}>"</option>
                <option value="'">'</option>
                <option value="">{translate('norva.wizard.none')}</option>
              </select>
            </label>
          </div>
        )}
        {step === 2 && options.split.kind === 'fixedWidth' && (
          <div className="flex flex-col gap-1">
            <p>{translate('norva.wizard.breakHelp')}</p>
            <BreakRuler lines={lines} breaks={options.split.breaks} onChange={(breaks) => setSplit({ kind: 'fixedWidth', breaks })} />
          </div>
        )}
        {step === 3 && (
          <div className="space-y-1">
            <fieldset className="flex flex-wrap items-center gap-3">
              <legend>{translate('norva.wizard.columnFormat')}</legend>
              {(['general', 'text', 'date', 'skip'] as const).map((kind) => (
                <label key={kind} className="flex items-center gap-1">
                  <input type="radio" name="column-format" checked={format.kind === kind} onChange={() => setFormat(kind === 'date' ? { kind, order: 'mdy' } : { kind })} />
                  {translate(`norva.wizard.format.${kind}`)}
                </label>
              ))}
              {format.kind === 'date' && (
                <label className="flex items-center gap-1">
                  {translate('norva.wizard.dateOrder')}
                  <select className={fieldClass} value={format.order} onChange={(event) => setFormat({ kind: 'date', order: event.target.value as DateOrder })}>
                    {(['mdy', 'dmy', 'ymd'] as const).map((order) => (
                      <option key={order} value={order}>
                        {order.toUpperCase()}
                      </option>
                    ))}
                  </select>
                </label>
              )}
            </fieldset>
            {setup.kind === 'textToColumns' && <RangeField pick={pick} label={translate('norva.wizard.destination')} value={dest} onChange={setDest} />}
            <div className="flex gap-3">
              <label className="flex items-center gap-1">
                {translate('norva.wizard.decimal')}
                <select className={fieldClass} value={options.decimal} onChange={(event) => setOptions(withDecimal(options, event.target.value === ',' ? ',' : '.'))}>
                  <option value=".">.</option>
                  <option value=",">,</option>
                </select>
              </label>
              <label className="flex items-center gap-1">
                {translate('norva.wizard.thousands')}
                <select className={fieldClass} value={options.thousands} onChange={(event) => setOptions({ ...options, thousands: event.target.value })}>
                  {THOUSANDS.map(([value, label]) => (
                    <option key={value} value={value}>
                      {label.startsWith('norva.') ? translate(label) : label}
                    </option>
                  ))}
                </select>
              </label>
            </div>
          </div>
        )}
        <div>{translate('norva.wizard.preview')}</div>
        {/* Its height is kept from the first frame: the rows coming in later would move the buttons
            below from under a pointer aimed at them. */}
        <div className="h-48 overflow-auto border border-ui-border">
          <table data-testid="wizard-preview" className="border-collapse font-mono text-xs">
            {step === 3 && (
              <thead>
                <tr>
                  {Array.from({ length: columns }, (_, col) => (
                    <th key={col} className={`cursor-pointer border border-ui-border px-1 ${col === chosen ? 'bg-accent/20' : ''}`} onClick={() => setChosen(col)}>
                      {translate(`norva.wizard.format.${formatOf(options, col).kind}`)}
                    </th>
                  ))}
                </tr>
              </thead>
            )}
            <tbody>
              {preview.map((row, index) => (
                <tr key={index}>
                  {Array.from({ length: columns }, (_, col) => (
                    <td
                      key={col}
                      className={`whitespace-pre border border-ui-border px-1 ${formatOf(options, col).kind === 'skip' ? 'line-through opacity-60' : ''} ${step === 3 && col === chosen ? 'bg-accent/10' : ''}`}
                      onClick={() => step === 3 && setChosen(col)}
                    >
                      {row[col] ?? ''}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <div className="flex justify-end gap-2">
          <button type="button" className={buttonClass} onClick={close}>
            {translate('common.cancel')}
          </button>
          <button type="button" className={buttonClass} disabled={step === 1} onClick={() => setStep(step - 1)}>
            {translate('norva.wizard.back')}
          </button>
          <button type="button" className={buttonClass} disabled={step === 3} onClick={() => setStep(step + 1)}>
            {translate('norva.wizard.next')}
          </button>
          <button type="button" className={primaryClass} onClick={finish}>
            {translate('norva.wizard.finish')}
          </button>
        </div>
      </div>
    </Dialog>
  );
}

export function TextToColumnsDialog({ store, dialog, close }: FeatureDialogProps) {
  const { row, col } = store.activeAnchor();
  const source = (dialog.source as ColumnSource | undefined) ?? { sheet: store.getState().activeSheet, r0: row, c0: col, r1: row, text: store.activeCell()?.display ?? '' };
  return <TextWizard store={store} close={close} setup={{ kind: 'textToColumns', source }} />;
}

export function TextImportDialog({ store, dialog, close }: FeatureDialogProps) {
  const setup = useMemo(() => ({ kind: 'textImport' as const, name: String(dialog.name), bytesBase64: String(dialog.bytesBase64), head: dialog.head === true }), [dialog]);
  return <TextWizard store={store} close={close} setup={setup} />;
}

/** The range a range tool was opened over; the active cell when the record names none. */
function rangeOf(store: AppStore, dialog: FeatureDialogProps['dialog']): Rect {
  const { row, col } = store.activeAnchor();
  return (dialog.range as Rect | undefined) ?? { r0: row, c0: col, r1: row, c1: col };
}

export function RemoveDuplicatesDialog({ store, dialog, close }: FeatureDialogProps) {
  const range = rangeOf(store, dialog);
  const sheet = store.getState().activeSheet;
  const [headers, setHeaders] = useState(dialog.hasHeaders === true);
  const all = Array.from({ length: range.c1 - range.c0 + 1 }, (_, index) => range.c0 + index);
  const [columns, setColumns] = useState<number[]>(all);
  const labels = columnLabels(store, sheet, range, headers);
  return (
    <Dialog open title={translate('norva.dup.title')} onClose={close} testId="remove-duplicates">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.apply(removeDuplicatesCommand(sheet, range, columns, headers));
        }}
      >
        <p>{translate('norva.dup.prompt')}</p>
        <div className="flex gap-2">
          <button type="button" className={buttonClass} onClick={() => setColumns(all)}>
            {translate('norva.dup.selectAll')}
          </button>
          <button type="button" className={buttonClass} onClick={() => setColumns([])}>
            {translate('norva.dup.unselectAll')}
          </button>
          <Check label={translate('norva.dup.headers')} checked={headers} onChange={setHeaders} />
        </div>
        <fieldset className="flex max-h-48 flex-col gap-1 overflow-auto border border-ui-border p-2">
          <legend>{translate('norva.dup.columns')}</legend>
          {all.map((col, index) => (
            <Check
              key={col}
              label={labels[index]}
              checked={columns.includes(col)}
              onChange={(on) => setColumns(on ? [...columns, col].sort((a, b) => a - b) : columns.filter((c) => c !== col))}
            />
          ))}
        </fieldset>
        <OkCancel onCancel={close} okDisabled={columns.length === 0} />
      </form>
    </Dialog>
  );
}

export function DuplicatesResultDialog({ dialog, close }: FeatureDialogProps) {
  const removed = Number(dialog.removed ?? 0);
  return (
    <Dialog open title={translate('norva.dup.title')} onClose={close} testId="duplicates-result">
      <div className="flex flex-col gap-3">
        <p>{removed === 0 ? translate('norva.dup.none') : translate('norva.dup.result', { removed, remaining: Number(dialog.remaining ?? 0) })}</p>
        <button type="button" className={`${primaryClass} self-end`} onClick={close}>
          {translate('common.ok')}
        </button>
      </div>
    </Dialog>
  );
}

export function GoalSeekDialog({ store, close }: FeatureDialogProps) {
  const pick = useRangePick(store);
  const { row, col } = store.activeAnchor();
  const [setText, setSetText] = useState(() => absoluteRangeText({ r0: row, c0: col, r1: row, c1: col }));
  const [value, setValue] = useState('');
  const [changingText, setChangingText] = useState('');
  const state = store.getState();
  const sheets = state.info?.sheets ?? [];
  const set = cellOf(setText, sheets, state.activeSheet);
  const changing = cellOf(changingText, sheets, state.activeSheet);
  const target = parseNumberField(value);
  const ready = !!set && !!changing && typeof target === 'number';
  if (pick.bar) return pick.bar;
  return (
    <Dialog open title={translate('norva.goal.title')} onClose={close} testId="goal-seek">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (!set || !changing || typeof target !== 'number') return;
          close();
          void goalSeek(store, set, target, changing, setText);
        }}
      >
        <RangeField pick={pick} label={translate('norva.goal.setCell')} value={setText} onChange={setSetText} />
        <label className="flex items-center gap-2">
          <span>{translate('norva.goal.toValue')}</span>
          <input autoComplete="off" className={`${fieldClass} flex-1`} value={value} onChange={(event) => setValue(event.target.value)} />
        </label>
        <RangeField pick={pick} label={translate('norva.goal.changing')} value={changingText} onChange={setChangingText} />
        <OkCancel onCancel={close} okDisabled={!ready} />
      </form>
    </Dialog>
  );
}

export function GoalSeekStatusDialog({ store, dialog, close }: FeatureDialogProps) {
  const cell = String(dialog.cell ?? '');
  // Closing without OK takes the sought value back.
  const cancel = () => {
    close();
    void store.undo();
  };
  return (
    <Dialog open title={translate('norva.goal.status')} onClose={cancel} testId="goal-seek-status">
      <div className="flex flex-col gap-2">
        <p>{translate(dialog.found ? 'norva.goal.found' : 'norva.goal.notFound', { cell })}</p>
        <p>{translate('norva.goal.target', { value: seekNumber(dialog.target as number) })}</p>
        <p>{translate('norva.goal.current', { value: seekNumber(dialog.current as number | null) })}</p>
        <div className="flex justify-end gap-2">
          <button type="button" className={primaryClass} onClick={close}>
            {translate('common.ok')}
          </button>
          <button type="button" className={buttonClass} onClick={cancel}>
            {translate('common.cancel')}
          </button>
        </div>
      </div>
    </Dialog>
  );
}

export function SubtotalDialog({ store, dialog, close }: FeatureDialogProps) {
  const range = rangeOf(store, dialog);
  const sheet = store.getState().activeSheet;
  const labels = columnLabels(store, sheet, range, true);
  const [choice, setChoice] = useState<SubtotalChoice>({ groupBy: range.c0, function: 'sum', columns: [range.c1], replace: true, summaryBelow: true });
  const all = Array.from({ length: range.c1 - range.c0 + 1 }, (_, index) => range.c0 + index);
  const rect = { r0: range.r0, c0: range.c0, r1: range.r1, c1: range.c1 };
  return (
    <Dialog open title={translate('norva.subtotal.title')} onClose={close} testId="subtotal">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.apply(subtotalCommand(sheet, rect, choice));
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.subtotal.changeIn')}
          <select className={fieldClass} value={choice.groupBy} onChange={(event) => setChoice({ ...choice, groupBy: Number(event.target.value) })}>
            {all.map((col, index) => (
              <option key={col} value={col}>
                {labels[index]}
              </option>
            ))}
          </select>
        </label>
        <label className="flex flex-col gap-1">
          {translate('norva.subtotal.use')}
          <select className={fieldClass} value={choice.function} onChange={(event) => setChoice({ ...choice, function: event.target.value as SubtotalChoice['function'] })}>
            {SUBTOTAL_FUNCTIONS.map((fn) => (
              <option key={fn} value={fn}>
                {translate(`norva.subtotal.fn.${fn}`)}
              </option>
            ))}
          </select>
        </label>
        <fieldset className="flex max-h-40 flex-col gap-1 overflow-auto border border-ui-border p-2">
          <legend>{translate('norva.subtotal.addTo')}</legend>
          {all.map((col, index) => (
            <Check
              key={col}
              label={labels[index]}
              checked={choice.columns.includes(col)}
              onChange={(on) => setChoice({ ...choice, columns: on ? [...choice.columns, col] : choice.columns.filter((c) => c !== col) })}
            />
          ))}
        </fieldset>
        <Check label={translate('norva.subtotal.replace')} checked={choice.replace} onChange={(replace) => setChoice({ ...choice, replace })} />
        <Check label={translate('norva.subtotal.below')} checked={choice.summaryBelow} onChange={(summaryBelow) => setChoice({ ...choice, summaryBelow })} />
        <div className="flex justify-between">
          <button
            type="button"
            className={buttonClass}
            onClick={() => {
              close();
              void store.apply({ type: 'removeSubtotals', sheet, ...rect });
            }}
          >
            {translate('norva.subtotal.removeAll')}
          </button>
          <OkCancel onCancel={close} okDisabled={choice.columns.length === 0} />
        </div>
      </form>
    </Dialog>
  );
}

const CSV_SEPARATORS: [string, string][] = [
  [',', 'norva.csv.comma'],
  [';', 'norva.csv.semicolon'],
  ['\t', 'norva.csv.tab'],
  ['|', '|'],
];

export function SaveCsvDialog({ store, dialog, close }: FeatureDialogProps) {
  const [separator, setSeparator] = useState(',');
  const [bom, setBom] = useState(true);
  const [quoteAll, setQuoteAll] = useState(false);
  return (
    <Dialog open title={translate('norva.csv.title')} onClose={close} testId="save-csv">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          close();
          void store.saveCsv({ separator, bom, quoteAll }, String(dialog.name ?? ''));
        }}
      >
        <p>{translate('norva.csv.warning')}</p>
        <label className="flex items-center gap-2">
          {translate('norva.csv.separator')}
          <select className={fieldClass} value={separator} onChange={(event) => setSeparator(event.target.value)}>
            {CSV_SEPARATORS.map(([value, label]) => (
              <option key={value} value={value}>
                {label.startsWith('norva.') ? translate(label) : label}
              </option>
            ))}
          </select>
        </label>
        <Check label={translate('norva.csv.bom')} checked={bom} onChange={setBom} />
        <Check label={translate('norva.csv.quoteAll')} checked={quoteAll} onChange={setQuoteAll} />
        <div className="flex justify-end gap-2">
          <button type="submit" className={primaryClass}>
            {translate('norva.csv.save')}
          </button>
          <button type="button" className={buttonClass} onClick={close}>
            {translate('common.cancel')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

/** Opens Text to Columns over the selection's column. */
export async function startTextToColumns(store: AppStore): Promise<void> {
  const source = await columnSource(store);
  if (source) store.openDialog({ kind: 'textToColumns', source });
}

/** Opens a range dialog (Remove Duplicates, Subtotal) over the selection or the region around the active cell. */
export async function startRangeTool(store: AppStore, kind: 'removeDuplicates' | 'subtotal'): Promise<void> {
  const table = kind === 'removeDuplicates' ? store.tables.active() : undefined;
  if (table) {
    const range = { r0: table.r0, c0: table.c0, r1: table.totalsRow ? table.r1 - 1 : table.r1, c1: table.c1 };
    store.openDialog({ kind, range, hasHeaders: table.headerRow });
    return;
  }
  const range = await toolRange(store);
  if (!range) return;
  let hasHeaders: boolean;
  try {
    hasHeaders = hasHeaderRow(range, await readCells(store.client, store.getState().activeSheet, headRows(range)), range.c0);
  } catch (error) {
    store.pushError(error);
    return;
  }
  store.openDialog({ kind, range, ...(kind === 'removeDuplicates' ? { hasHeaders } : {}) });
}

/** Data › From Text/CSV: the chosen file goes to the text import wizard, whatever its name. */
export async function importTextFile(store: AppStore): Promise<void> {
  try {
    const file = await store.backend.openFile();
    if (file) store.openDialog({ kind: 'textImport', name: file.name, bytesBase64: file.bytesBase64, ...(file.head ? { head: true } : {}) });
  } catch (error) {
    store.pushError(error);
  }
}
