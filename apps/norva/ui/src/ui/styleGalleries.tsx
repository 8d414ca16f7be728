// The Quick Styles galleries of tables and pivot tables: built-in styles by family (and custom
// table styles), each previewed as a small table, with the table gallery's item menu.
import { useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { pivotStyleOf } from '../store/pivotLooks';
import { DEFAULT_TABLE_STYLE, FAMILY_SIZES, stylePreview, type Family, type StylePreview, type TableRecord } from '../store/tableLooks';
import { withDefault, withoutStyle } from '../store/tableStyleEdit';
import { ContextMenu, Gallery, type GalleryItem, type MenuEntry } from './kit';
import { MenuButton } from './ribbonKit';
import { hostedDialogs } from './chrome';

const FAMILIES: Family[] = ['Light', 'Medium', 'Dark'];
const PREVIEW_ROWS = 5;
const PIVOT_FAMILY_SIZE = 28;
const GALLERY_COLUMNS = 7;
/** A preview and its button's padding and border. */
const ITEM_PX = 67 + 12;

/** A 67 × 52 pixel picture of a style: the header row, striped rows and lines. */
export function StylePreviewBox({ preview }: { preview: StylePreview }) {
  return (
    <div aria-hidden="true" style={{ width: 67, height: 52, border: `1px solid ${preview.line}`, background: '#FFFFFF' }} className="flex flex-col">
      {Array.from({ length: PREVIEW_ROWS }, (_, row) => (
        <div
          key={row}
          style={{ flex: 1, background: row === 0 ? preview.header : preview.rows[(row - 1) % 2], borderBottom: `1px solid ${preview.line}` }}
          className="flex items-center px-0.5"
        >
          {row === 0 && <span style={{ height: 2, width: '60%', background: preview.headerText }} />}
        </div>
      ))}
    </div>
  );
}

function familyItems(prefix: string, family: Family, count: number, preview: (name: string) => StylePreview): GalleryItem[] {
  const key = `norva.table.styleName.${family.toLowerCase()}`;
  return Array.from({ length: count }, (_, i) => {
    const name = `${prefix}${family}${i + 1}`;
    return { id: name, label: translate(key, { n: i + 1 }), preview: <StylePreviewBox preview={preview(name)} /> };
  });
}

function GroupedGallery(props: { label: string; groups: { label: string; items: GalleryItem[] }[]; selected?: string; onPick: (id: string) => void; onItemContextMenu?: (id: string, at: { x: number; y: number }) => void; footer?: ReactNode }) {
  return (
    <div className="flex max-h-[70vh] max-w-[95vw] flex-col overflow-auto p-1" style={{ width: GALLERY_COLUMNS * ITEM_PX }} aria-label={props.label}>
      {props.groups.map((group, index) => (
        <section key={group.label}>
          <h3 className="px-1 pt-1 text-[11px] font-semibold text-ui-muted">{group.label}</h3>
          <Gallery label={group.label} items={group.items} selected={props.selected} columns={GALLERY_COLUMNS} hideLabels onPick={props.onPick} autoFocus={index === 0} onItemContextMenu={props.onItemContextMenu} />
        </section>
      ))}
      {props.footer}
    </div>
  );
}

export function TableStyleGallery({ store, table, focusGrid }: { store: AppStore; table: TableRecord; focusGrid: () => void }) {
  const [menu, setMenu] = useState<{ id: string; at: { x: number; y: number } } | null>(null);
  const styles = store.tables.styles() ?? {};
  const custom = styles.custom ?? [];
  const isCustom = (name: string) => custom.some((s) => s.name.toLowerCase() === name.toLowerCase());
  const currentDefault = styles.defaultStyle ?? DEFAULT_TABLE_STYLE;
  const preview = (name: string) => stylePreview(name, styles);
  const groups = [
    ...(custom.length ? [{ label: translate('norva.table.styleGroup.custom'), items: custom.map((s) => ({ id: s.name, label: s.name, preview: <StylePreviewBox preview={preview(s.name)} /> })) }] : []),
    ...FAMILIES.map((family) => ({ label: translate(`norva.table.styleGroup.${family.toLowerCase()}`), items: familyItems('TableStyle', family, FAMILY_SIZES[family], preview) })),
  ];
  const apply = (name: string) => void store.tables.setStyle(table.id, name).finally(focusGrid);
  const editor = (mode: 'new' | 'modify' | 'duplicate', name?: string) => () => store.openDialog({ kind: 'tableStyle', mode, name, table: table.id });
  const menuItems = (name: string): MenuEntry[] => [
    { id: 'apply', label: translate('norva.tableStyle.apply'), onSelect: () => apply(name) },
    { separator: true },
    ...(isCustom(name) ? [{ id: 'modify', label: translate('norva.tableStyle.modifyDots'), disabled: !hostedDialogs.has('tableStyle'), onSelect: editor('modify', name) }] : []),
    { id: 'duplicate', label: translate('norva.tableStyle.duplicateDots'), disabled: !hostedDialogs.has('tableStyle'), onSelect: editor('duplicate', name) },
    ...(isCustom(name) ? [{ id: 'delete', label: translate('norva.tableStyle.delete'), onSelect: () => void store.tables.setStyles(withoutStyle(styles, name)) }] : []),
    { separator: true },
    { id: 'default', label: translate('norva.tableStyle.setDefault'), disabled: name.toLowerCase() === currentDefault.toLowerCase(), onSelect: () => void store.tables.setStyles(withDefault(styles, name)) },
  ];
  return (
    <>
      <MenuButton
        label={translate('norva.quickStyles')}
        icon="table"
        size="large"
        menu={(close) => (
          <GroupedGallery
            label={translate('norva.table.stylesGallery')}
            groups={groups}
            selected={table.style}
            onPick={(id) => {
              close();
              apply(id);
            }}
            onItemContextMenu={(id, at) => setMenu({ id, at })}
            footer={
              <div className="flex flex-col border-t border-ui-border pt-1">
                <button type="button" className="px-2 py-1 text-left text-xs hover:bg-ui-hover disabled:opacity-40" disabled={!hostedDialogs.has('tableStyle')} onClick={() => (close(), editor('new')())}>
                  {translate('norva.tableStyle.newDots')}
                </button>
                <button type="button" className="px-2 py-1 text-left text-xs hover:bg-ui-hover" onClick={() => (close(), apply(''))}>
                  {translate('norva.table.clearStyle')}
                </button>
              </div>
            }
          />
        )}
      />
      {menu && <ContextMenu at={menu.at} label={translate('norva.table.stylesGallery')} items={menuItems(menu.id)} onClose={() => setMenu(null)} />}
    </>
  );
}

function pivotPreview(name: string, banded: boolean): StylePreview {
  const s = pivotStyleOf(name);
  const body = s.bodyFill ?? '#FFFFFF';
  return { header: s.headerFill ?? '#FFFFFF', headerText: s.headerColor, rows: [body, banded ? s.band : body], line: s.line };
}

export function PivotStyleGallery({ current, banded, disabled, onPick }: { current: string; banded: boolean; disabled?: boolean; onPick: (name: string) => void }) {
  const groups = FAMILIES.map((family) => ({
    label: translate(`norva.table.styleGroup.${family.toLowerCase()}`),
    items: familyItems('PivotStyle', family, PIVOT_FAMILY_SIZE, (name) => pivotPreview(name, banded)),
  }));
  return (
    <MenuButton
      label={translate('norva.pivot.styles')}
      icon="table"
      size="large"
      disabled={disabled}
      menu={(close) => (
        <GroupedGallery
          label={translate('norva.pivot.stylesGallery')}
          groups={groups}
          selected={current}
          onPick={(id) => {
            close();
            onPick(id);
          }}
        />
      )}
    />
  );
}
