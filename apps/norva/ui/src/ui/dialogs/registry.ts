// The dialogs of the features, by dialog kind; the window's dialog host shows the open one.
import type { ComponentType } from 'react';
import type { AppStore, Dialog } from '../../store/appStore';
import { FormatCellsDialog } from './FormatCells';
import { FormulaOptionsDialog, InsertFunctionDialog } from './Formulas';
import { LinkOpenDialog } from './LinkOpen';
import { CellsDialog, FindPanel } from './Cells';
import { DefineNameDialog, GoToDialog, NameManagerDialog } from './Names';
import { PasteSpecialDialog } from './PasteSpecial';
import { OptionsDialog } from '../../options/OptionsDialog';
import { ProtectSheetDialog, ProtectWorkbookDialog, UnprotectDialog } from './Protection';
import { CustomSortDialog, SortExpandDialog } from './Sort';
import { CustomFilterDialog, FilterMenuDialog, Top10Dialog } from './FilterMenu';
import { CfManageDialog, CfQuickDialog, CfRuleDialog } from './Cf';
import { DataValidationDialog } from './Validation';
import { ConsolidateDialog, OutlineSettingsDialog } from './Outline';
import { LinkDialog } from './Link';
import { CreateSparklinesDialog } from './Sparklines';
import { ChangeChartTypeDialog, MoveChartDialog, SelectDataDialog } from './Charts';
import { CreateTableDialog, ResizeTableDialog, TotalsMenuDialog } from './Tables';
import { TableStyleDialog } from './TableStyle';
import { PivotCreateDialog, PivotOptionsDialog, PivotValueFieldDialog } from './Pivots';
import { InsertSlicersDialog, SlicerConnectionsDialog, SlicerSettingsDialog } from './Slicers';

export interface FeatureDialogProps {
  store: AppStore;
  dialog: Dialog;
  /** Closes the dialog and gives the grid the keyboard. */
  close: () => void;
  /** Whether the host shows a dialog kind, so that a button opening it can stay disabled otherwise. */
  hosted: (kind: string) => boolean;
}

export const FEATURE_DIALOGS: Record<string, ComponentType<FeatureDialogProps>> = {
  numberFormat: FormatCellsDialog,
  linkOpen: LinkOpenDialog,
  nameManager: NameManagerDialog,
  defineName: DefineNameDialog,
  goTo: GoToDialog,
  protectSheet: ProtectSheetDialog,
  protectWorkbook: ProtectWorkbookDialog,
  unprotect: UnprotectDialog,
  find: FindPanel,
  cells: CellsDialog,
  insertFunction: InsertFunctionDialog,
  formulaOptions: FormulaOptionsDialog,
  pasteSpecial: PasteSpecialDialog,
  sortExpand: SortExpandDialog,
  customSort: CustomSortDialog,
  filterMenu: FilterMenuDialog,
  customFilter: CustomFilterDialog,
  top10: Top10Dialog,
  cfQuick: CfQuickDialog,
  cfRule: CfRuleDialog,
  cfManage: CfManageDialog,
  dataValidation: DataValidationDialog,
  consolidate: ConsolidateDialog,
  outlineSettings: OutlineSettingsDialog,
  link: LinkDialog,
  sparklines: CreateSparklinesDialog,
  changeChartType: ChangeChartTypeDialog,
  moveChart: MoveChartDialog,
  selectData: SelectDataDialog,
  createTable: CreateTableDialog,
  resizeTable: ResizeTableDialog,
  totalsMenu: TotalsMenuDialog,
  tableStyle: TableStyleDialog,
  pivotCreate: PivotCreateDialog,
  pivotValueField: PivotValueFieldDialog,
  pivotOptions: PivotOptionsDialog,
  insertSlicers: InsertSlicersDialog,
  slicerSettings: SlicerSettingsDialog,
  slicerConnections: SlicerConnectionsDialog,
  options: OptionsDialog,
};
