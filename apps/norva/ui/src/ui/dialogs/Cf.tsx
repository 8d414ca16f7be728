// The conditional-format dialogs: the quick rules of the menu, the rule editor and the rules manager.
import { useEffect, useState } from 'react';
import { translate } from '../../i18n/i18n';
import {
  appliesToText,
  cfCommands,
  FORMAT_PRESETS,
  ICON_SET_GROUPS,
  newRule,
  parseAppliesTo,
  quickKind,
  rgb,
  ruleDescription,
  TIME_PERIODS,
  type CfRule,
  type QuickId,
} from '../../store/cfModel';
import { addCfRule, scopeRange, sheetRules, type CfScope } from '../../store/cfOps';
import { formOf, kindOf, withIconSet, type AverageOp, type ContainsWhat, type FormPoint, type PointType, type RuleForm, type RuleType, type TextOp } from '../../store/cfForm';
import type { Color, DxfStyle, Rect } from '../../client/protocolRecords';
import { buttonClass, Dialog, OkCancel, primaryClass } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const hexOf = (color: unknown) => ((color as Color | undefined)?.kind === 'rgb' ? `#${(color as { value: string }).value}` : undefined);

/** The look of a format, for samples in the dialogs. */
function sampleStyle(dxf: DxfStyle | undefined): React.CSSProperties {
  return {
    background: hexOf(dxf?.fill),
    color: hexOf(dxf?.fontColor),
    fontWeight: dxf?.bold ? 'bold' : undefined,
    fontStyle: dxf?.italic ? 'italic' : undefined,
    textDecoration: [dxf?.underline ? 'underline' : '', dxf?.strike ? 'line-through' : ''].join(' ').trim() || undefined,
    border: dxf?.borders?.top ? `1px solid ${hexOf(dxf.borders.top.color) ?? '#000'}` : undefined,
  };
}

export function CfQuickDialog({ store, dialog, close }: FeatureDialogProps) {
  const quick = String(dialog.quick ?? 'greaterThan') as QuickId;
  const [inputs, setInputs] = useState({ value1: '', value2: '', rank: '10', period: 'yesterday', unique: false });
  const [preset, setPreset] = useState(0);
  const [custom, setCustom] = useState<DxfStyle | null>(null);
  const [formatting, setFormatting] = useState<DxfStyle | null>(null);
  const [error, setError] = useState<string | null>(null);
  const ranked = quick.startsWith('top') || quick.startsWith('bottom');
  const withKey = quick === 'duplicateValues' ? 'norva.cf.valuesWith' : quick.endsWith('Average') ? 'norva.cf.averageWith' : 'norva.cf.with';
  const change = (changes: Partial<typeof inputs>) => {
    setInputs({ ...inputs, ...changes });
    setError(null);
  };
  return (
    <Dialog open title={translate(`norva.cf.title.${quick}`)} onClose={close} testId="cf-quick">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          const built = quickKind(quick, inputs);
          if ('error' in built) return setError(built.error);
          close();
          void addCfRule(store, built.kind, preset < 0 && custom ? custom : FORMAT_PRESETS[Math.max(0, preset)].dxf);
        }}
      >
        <p>{translate(`norva.cf.prompt.${quick}`)}</p>
        <div className="flex items-center gap-2">
          {quick === 'duplicateValues' && (
            <select aria-label={translate('norva.cf.valuesKind')} className={fieldClass} value={inputs.unique ? 'unique' : 'duplicate'} onChange={(event) => change({ unique: event.target.value === 'unique' })}>
              <option value="duplicate">{translate('norva.cf.duplicate')}</option>
              <option value="unique">{translate('norva.cf.unique')}</option>
            </select>
          )}
          {quick === 'dateOccurring' && (
            <select aria-label={translate('norva.cf.period')} className={fieldClass} value={inputs.period} onChange={(event) => change({ period: event.target.value })}>
              {TIME_PERIODS.map((period) => (
                <option key={period} value={period}>
                  {translate(`norva.cf.periodName.${period}`)}
                </option>
              ))}
            </select>
          )}
          {ranked && (
            <>
              <input aria-label={translate('norva.cf.rank')} type="number" className={`${fieldClass} w-24`} value={inputs.rank} onChange={(event) => change({ rank: event.target.value })} />
              {quick.endsWith('Percent') && <span>%</span>}
            </>
          )}
          {!ranked && !['duplicateValues', 'dateOccurring', 'aboveAverage', 'belowAverage'].includes(quick) && (
            <input aria-label={translate(quick === 'between' ? 'norva.cf.value1' : 'norva.cf.value')} className={`${fieldClass} flex-1`} value={inputs.value1} onChange={(event) => change({ value1: event.target.value })} />
          )}
          {quick === 'between' && (
            <>
              <span>{translate('norva.cf.and')}</span>
              <input aria-label={translate('norva.cf.value2')} className={`${fieldClass} flex-1`} value={inputs.value2} onChange={(event) => change({ value2: event.target.value })} />
            </>
          )}
        </div>
        <label className="flex items-center gap-2">
          <span>{translate(withKey)}</span>
          <select
            className={`${fieldClass} flex-1`}
            value={preset}
            onChange={(event) => {
              const next = Number(event.target.value);
              setPreset(next);
              if (next < 0) setFormatting(custom ?? {});
            }}
          >
            {FORMAT_PRESETS.map((format, index) => (
              <option key={format.id} value={index}>
                {translate(`norva.cf.preset.${format.id}`)}
              </option>
            ))}
            <option value={-1}>{translate('norva.cf.customFormat')}</option>
          </select>
        </label>
        {formatting && (
          <div role="group" aria-label={translate('norva.cf.formatTitle')} className="flex flex-col gap-2 border border-ui-border p-2">
            <p className="font-semibold">{translate('norva.cf.formatTitle')}</p>
            <DxfEditor dxf={formatting} onChange={setFormatting} />
            <div className="flex justify-end gap-2">
              <button
                type="button"
                className={primaryClass}
                onClick={() => {
                  setCustom(formatting);
                  setFormatting(null);
                }}
              >
                {translate('common.ok')}
              </button>
              <button
                type="button"
                className={buttonClass}
                onClick={() => {
                  // Cancelled before any custom format was set, the choice goes back to the first preset.
                  if (!custom) setPreset(0);
                  setFormatting(null);
                }}
              >
                {translate('common.cancel')}
              </button>
            </div>
          </div>
        )}
        {error && (
          <p role="alert" className="text-red-600">
            {translate(error)}
          </p>
        )}
        <OkCancel onCancel={close} />
      </form>
    </Dialog>
  );
}

const RULE_TYPES: RuleType[] = ['values', 'contains', 'topBottom', 'average', 'uniqueDup', 'formula'];
const CELL_OPS = ['between', 'notBetween', 'equal', 'notEqual', 'greaterThan', 'lessThan', 'greaterThanOrEqual', 'lessThanOrEqual'];
const ALL_ICON_SETS = ICON_SET_GROUPS.flatMap((group) => group.sets);
const CONTAINS: ContainsWhat[] = ['cellValue', 'specificText', 'dates', 'blanks', 'noBlanks', 'errors', 'noErrors'];
const TEXT_OPS: TextOp[] = ['containing', 'notContaining', 'beginsWith', 'endsWith'];
const AVERAGES: AverageOp[] = ['above', 'below', 'equalAbove', 'equalBelow', 'std1Above', 'std1Below', 'std2Above', 'std2Below', 'std3Above', 'std3Below'];
const POINT_TYPES: PointType[] = ['num', 'percent', 'formula', 'percentile'];
const END_POINTS: readonly PointType[] = ['min', 'max', 'autoMin', 'autoMax'];

/** A rule's format: font style, colours and fill, with its sample; a flag switched off is left out. */
function DxfEditor({ dxf, onChange }: { dxf: DxfStyle; onChange: (dxf: DxfStyle) => void }) {
  const flag = (name: 'bold' | 'italic' | 'underline' | 'strike', on: boolean) => {
    const next = { ...dxf };
    if (on) next[name] = true;
    else delete next[name];
    onChange(next);
  };
  const color = (field: 'fontColor' | 'fill', hex: string) => onChange({ ...dxf, [field]: rgb(hex.replace('#', '')) });
  return (
    <fieldset className="flex flex-wrap items-center gap-3 border border-ui-border p-2">
      <legend>{translate('norva.cf.preview')}</legend>
      <span className="px-2" style={sampleStyle(dxf)}>
        {Object.keys(dxf).length > 0 ? 'AaBbCcYyZz' : translate('norva.cf.noFormat')}
      </span>
      {(['bold', 'italic', 'underline', 'strike'] as const).map((name) => (
        <label key={name} className="flex items-center gap-1">
          <input type="checkbox" checked={!!dxf[name]} onChange={(event) => flag(name, event.target.checked)} />
          {translate(name === 'strike' ? 'norva.cf.strike' : name === 'underline' ? 'fmt.underline' : `norva.cf.fontStyle.${name}`)}
        </label>
      ))}
      <label className="flex items-center gap-1">
        {translate('norva.cf.fontColor')}
        <input type="color" aria-label={translate('norva.cf.fontColor')} value={hexOf(dxf.fontColor) ?? '#000000'} onChange={(event) => color('fontColor', event.target.value)} />
      </label>
      <label className="flex items-center gap-1">
        {translate('norva.cf.fill')}
        <input type="color" aria-label={translate('norva.cf.fill')} value={hexOf(dxf.fill) ?? '#ffffff'} onChange={(event) => color('fill', event.target.value)} />
      </label>
      <button type="button" className={buttonClass} onClick={() => onChange({})}>
        {translate('norva.cf.clearFormat')}
      </button>
    </fieldset>
  );
}

/** A value point's type and value; the value is disabled for the end types. */
function PointFields({ label, point, types, onChange }: { label: string; point: FormPoint; types: readonly PointType[]; onChange: (point: FormPoint) => void }) {
  return (
    <>
      <select aria-label={`${label} ${translate('norva.cf.typeOf')}`} className={fieldClass} value={point.type} onChange={(event) => onChange({ ...point, type: event.target.value as PointType })}>
        {types.map((type) => (
          <option key={type} value={type}>
            {translate(`norva.cf.valueType.${type}`)}
          </option>
        ))}
      </select>
      <input aria-label={`${label} ${translate('norva.cf.valueOf')}`} className={`${fieldClass} w-24`} disabled={END_POINTS.includes(point.type)} value={END_POINTS.includes(point.type) ? '' : point.value} onChange={(event) => onChange({ ...point, value: event.target.value })} />
    </>
  );
}

function ColorInput({ label, value, onChange }: { label: string; value: string; onChange: (hex: string) => void }) {
  return <input type="color" aria-label={label} value={`#${value}`} onChange={(event) => onChange(event.target.value.replace('#', '').toUpperCase())} />;
}

function Select<T extends string>({ label, value, options, keyOf, onChange }: { label: string; value: T; options: readonly T[]; keyOf: (option: T) => string; onChange: (value: T) => void }) {
  return (
    <select aria-label={label} className={fieldClass} value={value} onChange={(event) => onChange(event.target.value as T)}>
      {options.map((option) => (
        <option key={option} value={option}>
          {translate(keyOf(option))}
        </option>
      ))}
    </select>
  );
}

/** The fields of the values type: scales, data bars and icon sets. */
function ValueFields({ form, change }: { form: RuleForm; change: (changes: Partial<RuleForm>) => void }) {
  const [negative, setNegative] = useState(false);
  const setPoint = (index: number, point: Partial<RuleForm['points'][number]>) => change({ points: form.points.map((p, at) => (at === index ? { ...p, ...point } : p)) });
  const scaleRows: [string, number, readonly PointType[]][] =
    form.style === 'scale3'
      ? [
          [translate('norva.cf.minimum'), 0, ['min', ...POINT_TYPES]],
          [translate('norva.cf.midpoint'), 1, POINT_TYPES],
          [translate('norva.cf.maximum'), 2, ['max', ...POINT_TYPES]],
        ]
      : [
          [translate('norva.cf.minimum'), 0, ['min', ...POINT_TYPES]],
          [translate('norva.cf.maximum'), 2, ['max', ...POINT_TYPES]],
        ];
  return (
    <div className="flex flex-col gap-2">
      <Select label={translate('norva.cf.formatStyle')} value={form.style} options={['scale2', 'scale3', 'dataBar', 'iconSet'] as const} keyOf={(style) => `norva.cf.style.${style}`} onChange={(style) => change({ style })} />
      {(form.style === 'scale2' || form.style === 'scale3') &&
        scaleRows.map(([label, index, types]) => (
          <div key={label} className="flex items-center gap-2">
            <span className="w-20">{label}</span>
            <PointFields label={label} point={form.points[index]} types={types} onChange={(point) => setPoint(index, point)} />
            <ColorInput label={`${label} ${translate('norva.cf.colorOf')}`} value={form.points[index].color} onChange={(color) => setPoint(index, { color })} />
          </div>
        ))}
      {form.style === 'dataBar' && (
        <>
          {(
            [
              [translate('norva.cf.minimum'), 'barMin', 'autoMin', 'min'],
              [translate('norva.cf.maximum'), 'barMax', 'autoMax', 'max'],
            ] as const
          ).map(([label, field, auto, end]) => (
            <div key={field} className="flex items-center gap-2">
              <span className="w-20">{label}</span>
              <PointFields label={label} point={form[field]} types={[auto, end, ...POINT_TYPES]} onChange={(point) => change({ [field]: point })} />
            </div>
          ))}
          <div className="flex flex-wrap items-center gap-2">
            <Select label={translate('norva.cf.barFill')} value={form.barGradient ? 'gradient' : 'solid'} options={['solid', 'gradient'] as const} keyOf={(fill) => (fill === 'solid' ? 'norva.cf.solidFill' : 'norva.cf.gradientFill')} onChange={(fill) => change({ barGradient: fill === 'gradient' })} />
            <ColorInput label={translate('norva.cf.barColor')} value={form.barColor} onChange={(barColor) => change({ barColor })} />
            <label className="flex items-center gap-1">
              <input type="checkbox" checked={form.barOnly} onChange={(event) => change({ barOnly: event.target.checked })} />
              {translate('norva.cf.barOnly')}
            </label>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <Select label={translate('norva.cf.barBorder')} value={form.barBorder ? 'solid' : 'none'} options={['none', 'solid'] as const} keyOf={(b) => (b === 'none' ? 'norva.cf.noBorder' : 'norva.cf.solidBorder')} onChange={(b) => change({ barBorder: b === 'solid' ? form.barColor : null })} />
            {form.barBorder && <ColorInput label={translate('norva.cf.borderColor')} value={form.barBorder} onChange={(barBorder) => change({ barBorder })} />}
            <Select label={translate('norva.cf.barDirection')} value={form.barDirection} options={['context', 'leftToRight', 'rightToLeft'] as const} keyOf={(d) => `norva.cf.direction.${d}`} onChange={(barDirection) => change({ barDirection })} />
          </div>
          <button type="button" className={buttonClass} aria-expanded={negative} onClick={() => setNegative(!negative)}>
            {translate('norva.cf.negativeAxis')}
          </button>
          {negative && (
            <div className="flex flex-wrap items-center gap-2">
              <label className="flex items-center gap-1">
                {translate('norva.cf.negativeFill')}
                <ColorInput label={translate('norva.cf.negativeFill')} value={form.barNegColor} onChange={(barNegColor) => change({ barNegColor })} />
              </label>
              {form.barBorder && (
                <label className="flex items-center gap-1">
                  {translate('norva.cf.negativeBorder')}
                  <input type="checkbox" aria-label={translate('norva.cf.sameAsPositive')} checked={form.barNegBorder === null} onChange={(event) => change({ barNegBorder: event.target.checked ? null : 'FF0000' })} />
                  {translate('norva.cf.sameAsPositive')}
                  {form.barNegBorder && <ColorInput label={translate('norva.cf.negativeBorder')} value={form.barNegBorder} onChange={(barNegBorder) => change({ barNegBorder })} />}
                </label>
              )}
              <Select label={translate('norva.cf.axisPosition')} value={form.barAxis} options={['automatic', 'midpoint', 'none'] as const} keyOf={(axis) => `norva.cf.axis.${axis}`} onChange={(barAxis) => change({ barAxis })} />
              <ColorInput label={translate('norva.cf.axisColor')} value={form.barAxisColor} onChange={(barAxisColor) => change({ barAxisColor })} />
            </div>
          )}
        </>
      )}
      {form.style === 'iconSet' && (
        <>
          <div className="flex flex-wrap items-center gap-2">
            <Select label={translate('norva.cf.iconStyle')} value={form.iconSet} options={ALL_ICON_SETS} keyOf={(set) => `norva.cf.icons.${set}`} onChange={(set) => change(withIconSet(form, set))} />
            <label className="flex items-center gap-1">
              <input type="checkbox" checked={form.iconReverse} onChange={(event) => change({ iconReverse: event.target.checked })} />
              {translate('norva.cf.reverseIcons')}
            </label>
            <label className="flex items-center gap-1">
              <input type="checkbox" checked={form.iconOnly} onChange={(event) => change({ iconOnly: event.target.checked })} />
              {translate('norva.cf.iconOnly')}
            </label>
          </div>
          {form.thresholds
            .map((threshold, index) => ({ threshold, index }))
            .reverse()
            .map(({ threshold, index }) => {
              const label = translate('norva.cf.iconN', { n: index + 1 });
              const set = (changes: Partial<typeof threshold>) => change({ thresholds: form.thresholds.map((t, at) => (at === index ? { ...t, ...changes } : t)) });
              return (
                <div key={index} data-threshold={index} className="flex items-center gap-2">
                  <span className="w-16">{label}</span>
                  {index === 0 ? (
                    <span>{translate('norva.cf.otherwise')}</span>
                  ) : (
                    <>
                      <span>{translate('norva.cf.whenValueIs')}</span>
                      <select aria-label={translate('norva.cf.iconOp')} className={fieldClass} value={threshold.greater ? '>' : '>='} onChange={(event) => set({ greater: event.target.value === '>' })}>
                        <option value=">=">{'>='}</option>
                        <option value=">">{'>'}</option>
                      </select>
                      <PointFields label={label} point={threshold} types={POINT_TYPES} onChange={(point) => set(point)} />
                    </>
                  )}
                </div>
              );
            })}
        </>
      )}
    </div>
  );
}

/** The fields of "Format only cells that contain". */
function ContainsFields({ form, change }: { form: RuleForm; change: (changes: Partial<RuleForm>) => void }) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Select label={translate('norva.cf.containsWhat')} value={form.containsWhat} options={CONTAINS} keyOf={(what) => `norva.cf.contains.${what}`} onChange={(containsWhat) => change({ containsWhat })} />
      {form.containsWhat === 'cellValue' && (
        <>
          <Select label={translate('norva.cf.operator')} value={form.op} options={CELL_OPS} keyOf={(op) => `norva.op.${op}`} onChange={(op) => change({ op })} />
          <input aria-label={translate('norva.cf.value1')} className={`${fieldClass} w-24`} value={form.value1} onChange={(event) => change({ value1: event.target.value })} />
          {(form.op === 'between' || form.op === 'notBetween') && (
            <>
              <span>{translate('norva.cf.and')}</span>
              <input aria-label={translate('norva.cf.value2')} className={`${fieldClass} w-24`} value={form.value2} onChange={(event) => change({ value2: event.target.value })} />
            </>
          )}
        </>
      )}
      {form.containsWhat === 'specificText' && (
        <>
          <Select label={translate('norva.cf.operator')} value={form.textOp} options={TEXT_OPS} keyOf={(op) => `norva.cf.text.${op}`} onChange={(textOp) => change({ textOp })} />
          <input aria-label={translate('norva.cf.value')} className={`${fieldClass} w-32`} value={form.text} onChange={(event) => change({ text: event.target.value })} />
        </>
      )}
      {form.containsWhat === 'dates' && <Select label={translate('norva.cf.period')} value={form.period} options={TIME_PERIODS} keyOf={(period) => `norva.cf.periodName.${period}`} onChange={(period) => change({ period })} />}
    </div>
  );
}

/** The rule editor's body; OK hands the finished rule back. */
function RuleEditor(props: { rule?: CfRule; ranges: Rect[]; onDone: (rule: CfRule) => void; onCancel: () => void }) {
  const [form, setForm] = useState<RuleForm>(() => formOf(props.rule?.kind));
  const [dxf, setDxf] = useState<DxfStyle>(() => props.rule?.dxf ?? {});
  const [error, setError] = useState<string | null>(null);
  const change = (changes: Partial<RuleForm>) => {
    setForm({ ...form, ...changes });
    setError(null);
  };
  return (
    <form
      className="flex flex-col gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        const built = kindOf(form);
        if ('error' in built) return setError(built.error);
        const base = props.rule ?? newRule(built.kind, props.ranges);
        const rule: CfRule = { ...base, kind: built.kind };
        if (form.type !== 'values' && Object.keys(dxf).length > 0) rule.dxf = dxf;
        else delete rule.dxf;
        props.onDone(rule);
      }}
    >
      <p>{translate('norva.cf.selectType')}</p>
      <div role="listbox" aria-label={translate('norva.cf.selectType')} className="flex flex-col border border-ui-border">
        {RULE_TYPES.map((type) => (
          <button key={type} type="button" role="option" aria-selected={form.type === type} className={`px-2 py-0.5 text-left ${form.type === type ? 'bg-accent/20' : 'hover:bg-ui-hover'}`} onClick={() => change({ type })}>
            {translate(`norva.cf.type.${type}`)}
          </button>
        ))}
      </div>
      <p>{translate('norva.cf.editDescription')}</p>
      {form.type === 'values' && <ValueFields form={form} change={change} />}
      {form.type === 'contains' && <ContainsFields form={form} change={change} />}
      {form.type === 'topBottom' && (
        <div className="flex items-center gap-2">
          <select aria-label={translate('norva.cf.topOrBottom')} className={fieldClass} value={form.bottom ? 'bottom' : 'top'} onChange={(event) => change({ bottom: event.target.value === 'bottom' })}>
            <option value="top">{translate('norva.filter.top')}</option>
            <option value="bottom">{translate('norva.filter.bottom')}</option>
          </select>
          <input aria-label={translate('norva.cf.rank')} className={`${fieldClass} w-20`} value={form.rank} onChange={(event) => change({ rank: event.target.value })} />
          <label className="flex items-center gap-1">
            <input type="checkbox" checked={form.percent} onChange={(event) => change({ percent: event.target.checked })} />
            {translate('norva.cf.percentOfRange')}
          </label>
        </div>
      )}
      {form.type === 'average' && <Select label={translate('norva.cf.averageOp')} value={form.average} options={AVERAGES} keyOf={(op) => `norva.cf.average.${op}`} onChange={(average) => change({ average })} />}
      {form.type === 'uniqueDup' && (
        <select aria-label={translate('norva.cf.valuesKind')} className={fieldClass} value={form.unique ? 'unique' : 'duplicate'} onChange={(event) => change({ unique: event.target.value === 'unique' })}>
          <option value="duplicate">{translate('norva.cf.duplicate')}</option>
          <option value="unique">{translate('norva.cf.unique')}</option>
        </select>
      )}
      {form.type === 'formula' && (
        <label className="flex flex-col gap-1">
          {translate('norva.cf.formulaPrompt')}
          <input className={fieldClass} value={form.formula} onChange={(event) => change({ formula: event.target.value })} />
        </label>
      )}
      {form.type !== 'values' && <DxfEditor dxf={dxf} onChange={setDxf} />}
      {error && (
        <p role="alert" className="text-red-600">
          {translate(error)}
        </p>
      )}
      <OkCancel onCancel={props.onCancel} />
    </form>
  );
}

/** The editor opened from the menu: OK adds the rule for the selection. */
export function CfRuleDialog({ store, close }: FeatureDialogProps) {
  const [ranges, setRanges] = useState<Rect[] | null>(null);
  useEffect(() => {
    void store.selectionAreas().then(setRanges);
  }, [store]);
  return (
    <Dialog open title={translate('norva.cf.newRuleTitle')} onClose={close} testId="cf-rule" wide>
      {ranges && (
        <RuleEditor
          ranges={ranges}
          onCancel={close}
          onDone={(rule) => {
            close();
            void store.applyChecked({ type: 'addCfRule', sheet: store.getState().activeSheet, rule });
          }}
        />
      )}
    </Dialog>
  );
}

const intersects = (a: Rect, b: Rect) => a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;

/** One row of the manager: the rule, and its "Applies to" text as typed. */
interface ManagedRule {
  rule: CfRule;
  applies: string;
}

export function CfManageDialog({ store, close }: FeatureDialogProps) {
  const sheet = store.getState().activeSheet;
  const [loaded, setLoaded] = useState<CfRule[] | null>(null);
  const [list, setList] = useState<ManagedRule[]>([]);
  const [scope, setScope] = useState<CfScope>('selection');
  // The table and pivot table around the active cell, as they were when the dialog opened.
  const [around] = useState(() => ({ table: scopeRange(store, 'table'), pivot: scopeRange(store, 'pivot') }));
  const [selection, setSelection] = useState<Rect[]>([]);
  const [selected, setSelected] = useState<number | null>(null);
  const [editing, setEditing] = useState<{ index: number | null; rule?: CfRule } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    const [{ rules }, areas] = await Promise.all([sheetRules(store, sheet), store.selectionAreas()]);
    const ordered = [...rules].sort((a, b) => a.priority - b.priority);
    setLoaded(ordered);
    setList(ordered.map((rule) => ({ rule, applies: appliesToText(rule.ranges) })));
    setSelection(areas);
    setSelected(null);
  };
  useEffect(() => {
    // Read fresh once per opening; Apply reloads.
    void load();
  }, []);
  const areas = scope === 'table' || scope === 'pivot' ? [around[scope]].filter((area): area is Rect => area !== null) : selection;
  const shown = list.map((entry, index) => ({ entry, index })).filter(({ entry }) => scope === 'sheet' || entry.rule.ranges.some((range) => areas.some((area) => intersects(range, area))));
  const position = selected === null ? -1 : shown.findIndex(({ index }) => index === selected);
  const swap = (delta: number) => {
    const other = shown[position + delta];
    if (!other || selected === null) return;
    const next = [...list];
    [next[selected], next[other.index]] = [next[other.index], next[selected]];
    setList(next);
    setSelected(other.index);
  };
  const commit = async (): Promise<boolean> => {
    if (!loaded) return false;
    const rules: CfRule[] = [];
    for (const entry of list) {
      const ranges = parseAppliesTo(entry.applies);
      if (!ranges) {
        setError(translate('norva.cf.err.range'));
        return false;
      }
      rules.push(entry.applies === appliesToText(entry.rule.ranges) ? entry.rule : { ...entry.rule, ranges });
    }
    return store.applyAll(cfCommands(sheet, loaded, rules));
  };
  if (editing) {
    return (
      <Dialog open title={translate(editing.rule ? 'norva.cf.editRuleTitle' : 'norva.cf.newRuleTitle')} onClose={() => setEditing(null)} testId="cf-rule" wide>
        <RuleEditor
          rule={editing.rule}
          ranges={selection}
          onCancel={() => setEditing(null)}
          onDone={(rule) => {
            const entry = { rule, applies: editing.index === null ? appliesToText(rule.ranges) : list[editing.index].applies };
            setList(editing.index === null ? [entry, ...list] : list.map((old, at) => (at === editing.index ? entry : old)));
            setSelected(editing.index ?? 0);
            setEditing(null);
          }}
        />
      </Dialog>
    );
  }
  const current = selected === null ? undefined : list[selected];
  return (
    <Dialog open title={translate('norva.cf.manageTitle')} onClose={close} testId="cf-manage" wide>
      <label className="mb-2 flex items-center gap-2">
        {translate('norva.cf.showFor')}
        <select className={fieldClass} value={scope} onChange={(event) => setScope(event.target.value as CfScope)}>
          <option value="selection">{translate('norva.cf.scope.selection')}</option>
          <option value="sheet">{translate('norva.cf.scope.sheet')}</option>
          {around.table && <option value="table">{translate('norva.cf.scope.table')}</option>}
          {around.pivot && <option value="pivot">{translate('norva.cf.scope.pivot')}</option>}
        </select>
      </label>
      <div className="mb-2 flex flex-wrap gap-1">
        <button type="button" className={buttonClass} onClick={() => setEditing({ index: null })}>
          {translate('norva.cf.newRule')}
        </button>
        <button type="button" className={buttonClass} disabled={!current} onClick={() => current && setEditing({ index: selected, rule: current.rule })}>
          {translate('norva.cf.editRule')}
        </button>
        <button
          type="button"
          className={buttonClass}
          disabled={!current}
          onClick={() => selected !== null && current && setList([...list.slice(0, selected), { ...current, rule: { ...current.rule, id: 0 } }, ...list.slice(selected)])}
        >
          {translate('norva.cf.duplicateRule')}
        </button>
        <button
          type="button"
          className={buttonClass}
          disabled={!current}
          onClick={() => {
            if (selected === null) return;
            const after = shown[position + 1] ?? shown[position - 1];
            setList(list.filter((_, at) => at !== selected));
            setSelected(after ? (after.index > selected ? after.index - 1 : after.index) : null);
          }}
        >
          {translate('norva.cf.deleteRule')}
        </button>
        <button type="button" className={buttonClass} aria-label={translate('norva.cf.moveUp')} disabled={position <= 0} onClick={() => swap(-1)}>
          ▲
        </button>
        <button type="button" className={buttonClass} aria-label={translate('norva.cf.moveDown')} disabled={position < 0 || position >= shown.length - 1} onClick={() => swap(1)}>
          ▼
        </button>
      </div>
      <div className="max-h-72 overflow-auto border border-ui-border">
        {loaded === null ? (
          <p className="p-2 text-ui-muted">{translate('norva.filter.loading')}</p>
        ) : (
          <table role="grid" aria-label={translate('norva.cf.rules')} className="w-full text-left">
            <thead>
              <tr>
                {['norva.cf.col.rule', 'norva.cf.col.format', 'norva.cf.col.appliesTo', 'norva.cf.col.stop'].map((key) => (
                  <th key={key} className="px-2 font-semibold">
                    {translate(key)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.map(({ entry, index }) => (
                <tr
                  key={index}
                  aria-selected={index === selected}
                  className={index === selected ? 'bg-accent/20' : 'hover:bg-ui-hover'}
                  onClick={() => setSelected(index)}
                  onDoubleClick={() => setEditing({ index, rule: entry.rule })}
                >
                  <td className="px-2">{ruleDescription(entry.rule)}</td>
                  <td className="px-2">
                    <span className="px-1" style={sampleStyle(entry.rule.dxf)}>
                      {entry.rule.dxf ? 'AaBbCcYyZz' : ''}
                    </span>
                  </td>
                  <td className="px-2">
                    <input
                      aria-label={translate('norva.cf.col.appliesTo')}
                      className={`${fieldClass} w-full`}
                      value={entry.applies}
                      onChange={(event) => {
                        setError(null);
                        setList(list.map((old, at) => (at === index ? { ...old, applies: event.target.value } : old)));
                      }}
                    />
                  </td>
                  <td className="px-2">
                    <input
                      type="checkbox"
                      aria-label={translate('norva.cf.col.stop')}
                      checked={entry.rule.stopIfTrue}
                      onChange={(event) => setList(list.map((old, at) => (at === index ? { ...old, rule: { ...old.rule, stopIfTrue: event.target.checked } } : old)))}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      {error && (
        <p role="alert" className="mt-2 text-red-600">
          {error}
        </p>
      )}
      <div className="mt-3 flex justify-end gap-2">
        <button type="button" className={primaryClass} disabled={!loaded} onClick={() => void commit().then((ok) => ok && close())}>
          {translate('common.ok')}
        </button>
        <button type="button" className={buttonClass} disabled={!loaded} onClick={() => void commit().then((ok) => (ok ? load() : undefined))}>
          {translate('norva.cf.apply')}
        </button>
        <button type="button" className={buttonClass} onClick={close}>
          {translate('common.cancel')}
        </button>
      </div>
    </Dialog>
  );
}
