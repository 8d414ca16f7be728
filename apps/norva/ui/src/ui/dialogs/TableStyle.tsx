// The table style editor: New, Modify and Duplicate Table Style.
import { useState } from 'react';
import { translate } from '../../i18n/i18n';
import { ELEMENT_TYPES, findCustomStyle, tableCellLook, type ElementType, type StyleElement, type TableRecord } from '../../store/tableLooks';
import { builtInElements, savedStyles, styleNameProblem } from '../../store/tableStyleEdit';
import type { BorderSide, DxfStyle } from '../../client/protocolRecords';
import { Dialog, OkCancel } from '../kit';
import { ColorButton } from '../ribbonKit';
import type { FeatureDialogProps } from './dialogProps';

const fieldClass = 'border border-ui-border bg-ui-bg px-2 py-1';
const BORDER_STYLES = ['thin', 'medium', 'thick', 'double', 'dashed', 'dotted'] as const;
const STRIPES = new Set<ElementType>(['firstColumnStripe', 'secondColumnStripe', 'firstRowStripe', 'secondRowStripe']);
const CELL_W = 36;
const CELL_H = 14;
// The sample: 6 rows by 4 columns with a header, a totals row, edge columns and both bandings.
const SAMPLE: TableRecord = {
  id: 0,
  name: '',
  r0: 0,
  c0: 0,
  r1: 5,
  c1: 3,
  headerRow: true,
  totalsRow: true,
  columns: [{ name: 'a' }, { name: 'b' }, { name: 'c' }, { name: 'd' }],
  style: '',
  look: { firstColumn: true, lastColumn: true, bandedRows: true, bandedColumns: true },
};

export function TableStyleDialog({ store, dialog, close }: FeatureDialogProps) {
  const styles = store.tables.styles();
  const mode = dialog.mode === 'modify' || dialog.mode === 'duplicate' ? dialog.mode : 'new';
  const source = typeof dialog.name === 'string' ? dialog.name : undefined;
  const existing = source ? findCustomStyle(styles, source) : undefined;
  const [name, setName] = useState(() => {
    if (mode === 'modify' && existing) return existing.name;
    if (mode === 'duplicate' && source) return translate('norva.tableStyle.copyName', { name: existing?.name ?? source });
    for (let n = 1; ; n++) {
      const candidate = translate('norva.tableStyle.baseName', { n });
      if (!findCustomStyle(styles, candidate)) return candidate;
    }
  });
  const [elements, setElements] = useState<StyleElement[]>(() => (existing ? existing.elements : mode === 'duplicate' && source ? builtInElements(source) : []));
  const [chosen, setChosen] = useState<ElementType>('wholeTable');
  const [asDefault, setAsDefault] = useState(mode === 'modify' && !!existing && styles?.defaultStyle?.toLowerCase() === existing.name.toLowerCase());
  const problem = styleNameProblem(name, styles, mode === 'modify' ? existing?.name : undefined);
  const element = elements.find((e) => e.type === chosen);
  const dxf: DxfStyle = element?.dxf ?? {};
  const change = (next: Partial<StyleElement>) => setElements([...elements.filter((e) => e.type !== chosen), { type: chosen, dxf, ...element, ...next }]);
  const setDxf = (changes: Partial<DxfStyle>) => {
    const merged: Record<string, unknown> = { ...dxf, ...changes };
    for (const key of Object.keys(merged)) if (merged[key] === undefined) delete merged[key];
    change({ dxf: merged as DxfStyle });
  };
  const border = dxf.borders?.top ?? dxf.borders?.bottom ?? null;
  const setBorder = (side: BorderSide | null) => setDxf({ borders: side ? { top: side, bottom: side, left: side, right: side } : undefined });
  const style = { name, elements };
  const theme = store.getState().info?.theme;
  const title = translate(mode === 'modify' ? 'norva.tableStyle.modifyTitle' : 'norva.tableStyle.newTitle');
  return (
    <Dialog open title={title} onClose={close} testId="table-style" wide>
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          if (problem) return;
          close();
          const saved = savedStyles(styles, style, mode === 'modify' ? existing?.name : undefined, asDefault);
          const table = Number(dialog.table);
          void store.tables.setStyles(saved.styles, saved.renamed).then((ok) => {
            if (ok && mode !== 'modify' && Number.isFinite(table) && store.tables.get(table)) void store.tables.setStyle(table, name.trim());
          });
        }}
      >
        <label className="flex flex-col gap-1">
          {translate('norva.tableStyle.name')}
          <input className={fieldClass} autoFocus value={name} onChange={(event) => setName(event.target.value)} />
        </label>
        {problem === 'taken' && (
          <p role="alert" className="text-[var(--vl-error)]">
            {translate('norva.tableStyle.taken')}
          </p>
        )}
        <div className="flex gap-4">
          <label className="flex flex-col gap-1">
            {translate('norva.tableStyle.element')}
            <select size={9} className={fieldClass} value={chosen} onChange={(event) => setChosen(event.target.value as ElementType)}>
              {ELEMENT_TYPES.map((type) => (
                <option key={type} value={type} style={{ fontWeight: elements.some((e) => e.type === type && e.dxf && Object.keys(e.dxf).length) ? 'bold' : undefined }}>
                  {translate(`norva.tableStyle.el.${type}`)}
                </option>
              ))}
            </select>
          </label>
          <fieldset className="flex flex-col gap-2">
            <legend className="font-semibold">{translate('norva.tableStyle.format', { element: translate(`norva.tableStyle.el.${chosen}`) })}</legend>
            <div className="flex items-center gap-2">
              {translate('norva.tableStyle.fill')}
              <ColorButton label={translate('norva.tableStyle.fill')} kind="fill" value={dxf.fill ?? null} theme={theme} onSelect={(color) => setDxf({ fill: color ?? undefined })} />
            </div>
            <div className="flex items-center gap-2">
              {translate('norva.tableStyle.fontColor')}
              <ColorButton label={translate('norva.tableStyle.fontColor')} kind="text" value={dxf.fontColor ?? null} theme={theme} onSelect={(color) => setDxf({ fontColor: color ?? undefined })} />
            </div>
            {(['bold', 'italic'] as const).map((key) => (
              <label key={key} className="flex items-center gap-2">
                <input type="checkbox" checked={dxf[key] === true} onChange={(event) => setDxf({ [key]: event.target.checked || undefined })} />
                {translate(`norva.tableStyle.${key}`)}
              </label>
            ))}
            <label className="flex items-center gap-2">
              {translate('norva.tableStyle.border')}
              <select className={fieldClass} value={border?.style ?? 'none'} onChange={(event) => setBorder(event.target.value === 'none' ? null : { style: event.target.value, color: border?.color ?? { kind: 'rgb', value: '000000' } })}>
                <option value="none">{translate('norva.tableStyle.noBorder')}</option>
                {BORDER_STYLES.map((s) => (
                  <option key={s} value={s}>
                    {translate(`norva.tableStyle.borderStyle.${s}`)}
                  </option>
                ))}
              </select>
              <ColorButton label={translate('norva.tableStyle.borderColor')} kind="text" value={border?.color ?? null} theme={theme} disabled={!border} onSelect={(color) => border && setBorder({ ...border, color: color ?? { kind: 'rgb', value: '000000' } })} />
            </label>
            {STRIPES.has(chosen) && (
              <label className="flex items-center gap-2">
                {translate('norva.tableStyle.stripeSize')}
                <input type="number" min={1} max={9} className={`${fieldClass} w-16`} value={element?.size ?? 1} onChange={(event) => change({ size: Math.min(9, Math.max(1, Math.round(Number(event.target.value) || 1))) })} />
              </label>
            )}
            <button type="button" className="self-start rounded-md border border-ui-border px-3 py-1" onClick={() => setElements(elements.filter((e) => e.type !== chosen))}>
              {translate('norva.tableStyle.clear')}
            </button>
          </fieldset>
          <figure className="flex flex-col gap-1">
            <figcaption>{translate('norva.tableStyle.preview')}</figcaption>
            <div data-testid="table-style-preview" className="grid" style={{ gridTemplateColumns: `repeat(4, ${CELL_W}px)` }}>
              {Array.from({ length: 24 }, (_, i) => {
                const row = Math.floor(i / 4);
                const col = i % 4;
                const look = tableCellLook({ ...SAMPLE, style: name }, row, col, { custom: [{ name, elements }] }, theme as Record<string, string> | undefined);
                const edge = (color?: string) => (color ? `1px solid ${color}` : '1px solid transparent');
                return <div key={i} style={{ height: CELL_H, background: look?.fill, borderTop: edge(look?.top), borderBottom: edge(look?.bottom), borderLeft: edge(look?.left), borderRight: edge(look?.right) }} />;
              })}
            </div>
          </figure>
        </div>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={asDefault} onChange={(event) => setAsDefault(event.target.checked)} />
          {translate('norva.tableStyle.setAsDefault')}
        </label>
        <OkCancel onCancel={close} okDisabled={problem !== null} />
      </form>
    </Dialog>
  );
}
