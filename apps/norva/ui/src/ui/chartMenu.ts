// The context menu of a selected chart.
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { MenuEntry } from './kit';

export function chartMenu(store: AppStore, writeText: (text: string) => unknown): { label: string; items: MenuEntry[] } {
  const charts = store.charts;
  const unsupported = charts.selectedChart()?.chart.kind.type === 'unsupported';
  const chart = { sheet: charts.selection?.sheet, id: charts.selection?.id };
  const copy = (cut: boolean) => {
    const text = charts.copy();
    if (text) writeText(text);
    if (cut) void charts.remove();
  };
  return {
    label: translate('norva.chart.chart'),
    items: [
      { id: 'cut', label: translate('cmd.cut'), shortcut: 'Mod+X', onSelect: () => copy(true) },
      { id: 'copy', label: translate('cmd.copy'), shortcut: 'Mod+C', onSelect: () => copy(false) },
      { id: 'paste', label: translate('cmd.paste'), shortcut: 'Mod+V', disabled: !charts.hasClip(), onSelect: () => void charts.paste() },
      { separator: true },
      { id: 'edit-data', label: translate('norva.chart.selectDataDots'), disabled: unsupported, onSelect: () => store.openDialog({ kind: 'selectData', ...chart }) },
      { id: 'change-type', label: translate('norva.chart.changeTypeDots'), disabled: unsupported, onSelect: () => store.openDialog({ kind: 'changeChartType', ...chart }) },
      { id: 'move', label: translate('norva.chart.moveDots'), onSelect: () => store.openDialog({ kind: 'moveChart', ...chart }) },
      { separator: true },
      { id: 'format', label: translate('norva.chart.formatDots'), disabled: unsupported, onSelect: () => charts.openPane() },
      { separator: true },
      { id: 'delete', label: translate('norva.delete'), shortcut: 'Delete', onSelect: () => void charts.remove() },
    ],
  };
}
