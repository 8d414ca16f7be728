// The Slicer contextual tab: caption, settings and connections, the style gallery, the button
// columns and height, and the frame's size, each changing the selected slicer.
import { useEffect, useState } from 'react';
import { anchorToRect, EMU_PER_PX, rectToAnchor } from '../chart/anchors';
import { parseNumberField } from '../chart/edits';
import { DEFAULT_ROW_HEIGHT_EMU, DEFAULT_SLICER_STYLE, SLICER_FAMILY_SIZES, slicerColors, type SlicerFamily } from '../grid/slicerLayout';
import { translate } from '../i18n/i18n';
import { cmOfPx, committedValue, pxOfCm, type SlicerView } from '../store/slicers';
import { hostedDialogs } from './chrome';
import { Gallery } from './kit';
import type { RibbonTab } from './Ribbon';
import { MenuButton, RibbonButton } from './ribbonKit';
import type { RibbonContext } from './ribbonContext';

export const SLICER_TOOLS_COLOR = '#7c3aed';
const FAMILIES: SlicerFamily[] = ['Light', 'Other', 'Dark'];
const STYLE_COLUMNS = 6;
const MAX_COLUMNS = 20_000;

const cmText = (px: number) => String(Math.round(cmOfPx(px) * 100) / 100);

/** A field of the tab that commits on Enter or when left; a refused text shows the old value again. */
function TabField(props: { label: string; value: string; width?: string; onCommit: (text: string) => boolean; focusGrid: () => void }) {
  const [text, setText] = useState(props.value);
  useEffect(() => setText(props.value), [props.value]);
  const commit = () => {
    if (text !== props.value && !props.onCommit(text)) setText(props.value);
  };
  return (
    <label className="flex items-center justify-between gap-1 px-1 text-[11px]">
      {props.label}
      <input
        className={`${props.width ?? 'w-16'} border border-ui-border bg-ui-bg px-1 text-xs`}
        aria-label={props.label}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          commit();
          props.focusGrid();
        }}
      />
    </label>
  );
}

function StylePreview({ style }: { style: string }) {
  const c = slicerColors(style);
  return (
    <div aria-hidden="true" className="flex flex-col gap-0.5 p-0.5" style={{ width: 44, height: 40, background: c.background, border: `1px solid ${c.frame}` }}>
      {[c.on, c.on, c.off].map((fill, at) => (
        <div key={at} style={{ flex: 1, background: fill, border: `1px solid ${c.border}` }} />
      ))}
    </div>
  );
}

function styleGroups() {
  return FAMILIES.map((family) => ({
    label: translate(`norva.slicer.styleGroup.${family.toLowerCase()}`),
    items: Array.from({ length: SLICER_FAMILY_SIZES[family] }, (_, i) => {
      const id = `SlicerStyle${family}${i + 1}`;
      return { id, label: translate(`norva.slicer.style.${family.toLowerCase()}`, { n: i + 1 }), preview: <StylePreview style={id} /> };
    }),
  }));
}

export function slicerTab(ctx: RibbonContext, view: SlicerView): RibbonTab {
  const { store, focusGrid } = ctx;
  const slicers = store.slicers;
  const { slicer } = view;
  const sheet = store.getState().activeSheet;
  const rect = slicers.rect(sheet, view);
  const buttonPx = (slicer.rowHeight ?? DEFAULT_ROW_HEIGHT_EMU) / EMU_PER_PX;
  const then = (run: () => unknown) => () => void Promise.resolve(run()).finally(focusGrid);
  const dialog = (kind: string, label: string, disabled = false) => (
    <RibbonButton key={kind} label={translate(label)} icon="options" showLabel disabled={disabled || !hostedDialogs.has(kind)} onClick={() => store.openDialog({ kind, id: slicer.id })} />
  );
  // A number field in centimetres (or a count) committed through `send` when it lies in range and changed.
  const numberField = (key: string, label: string, shown: number, min: number, max: number, send: (value: number) => unknown, count = false) => (
    <TabField
      key={key}
      label={translate(label)}
      value={count ? String(shown) : cmText(shown)}
      focusGrid={focusGrid}
      onCommit={(text) => {
        const value = committedValue(parseNumberField(text), min, max, count ? shown : Number(cmText(shown)), count);
        if (value === null) return false;
        void send(count ? value : pxOfCm(value));
        return true;
      }}
    />
  );
  const resize = (w: number, h: number) => {
    const { cols, rows } = store.geometry(sheet);
    const anchor = rectToAnchor({ ...anchorToRect(slicer.anchor, cols, rows), w, h }, slicer.anchor.type, cols, rows);
    return slicers.update(slicer.id, { anchor });
  };
  return {
    id: 'slicer',
    label: translate('norva.slicer.tab'),
    groups: [
      {
        label: translate('norva.slicer.slicer'),
        items: [
          <TabField
            key="caption"
            label={translate('norva.slicer.caption')}
            width="w-28"
            value={slicer.caption ?? ''}
            focusGrid={focusGrid}
            onCommit={(caption) => (void slicers.update(slicer.id, { caption }), true)}
          />,
          dialog('slicerConnections', 'norva.slicer.connections', view.source.kind !== 'pivot'),
          dialog('slicerSettings', 'norva.slicer.settings'),
        ],
      },
      {
        label: translate('norva.slicer.styles'),
        items: [
          <MenuButton
            key="styles"
            label={translate('norva.quickStyles')}
            icon="table"
            size="large"
            menu={(close) => (
              <div className="flex max-h-[70vh] flex-col overflow-auto p-1" aria-label={translate('norva.slicer.stylesGallery')}>
                {styleGroups().map((group, index) => (
                  <section key={group.label}>
                    <h3 className="px-1 pt-1 text-[11px] font-semibold text-ui-muted">{group.label}</h3>
                    <Gallery
                      label={group.label}
                      items={group.items}
                      selected={slicer.style || DEFAULT_SLICER_STYLE}
                      columns={STYLE_COLUMNS}
                      hideLabels
                      autoFocus={index === 0}
                      onPick={(style) => {
                        close();
                        then(() => slicers.update(slicer.id, { style }))();
                      }}
                    />
                  </section>
                ))}
              </div>
            )}
          />,
        ],
      },
      {
        label: translate('norva.slicer.buttons'),
        items: [
          <div key="buttons" className="flex flex-col gap-0.5">
            {numberField('columns', 'norva.slicer.columns', slicer.columns ?? 1, 1, MAX_COLUMNS, (columns) => slicers.update(slicer.id, { columns }), true)}
            {numberField('buttonHeight', 'norva.slicer.buttonHeight', buttonPx, 0.1, 50, (px) => slicers.update(slicer.id, { rowHeight: Math.round(px * EMU_PER_PX) }))}
          </div>,
        ],
      },
      {
        label: translate('norva.slicer.size'),
        items: [
          <div key="size" className="flex flex-col gap-0.5">
            {numberField('height', 'norva.slicer.height', rect.h, 0.5, 500, (h) => resize(rect.w, h))}
            {numberField('width', 'norva.slicer.width', rect.w, 0.5, 500, (w) => resize(w, rect.h))}
          </div>,
        ],
      },
    ],
  };
}
