// The dialogs of the features, by dialog kind; the window's dialog host shows the open one.
import type { ComponentType } from 'react';
import type { FeatureDialogProps } from './dialogProps';
import { FormatCellsDialog } from './FormatCells';
import { FormulaOptionsDialog, InsertFunctionDialog } from './Formulas';
import { LinkOpenDialog } from './LinkOpen';
import { CellsDialog, FindPanel } from './Cells';
import { DefineNameDialog, GoToDialog, GoToSpecialDialog, NameManagerDialog } from './Names';
import { MoveCopyDialog, PrintTitlesDialog, TabColorDialog, UnhideSheetDialog } from './Sheets';
import { PasteSpecialDialog } from './PasteSpecial';
import { OptionsDialog } from '../../options/OptionsDialog';
import { ProtectSheetDialog, ProtectWorkbookDialog, UnprotectDialog } from './Protection';
import { CustomSortDialog, SortExpandDialog } from './Sort';
import { CustomFilterDialog, FilterMenuDialog, Top10Dialog } from './FilterMenu';
import { CfManageDialog, CfQuickDialog, CfRuleDialog } from './Cf';
import { DataValidationDialog } from './Validation';
import { ConsolidateDialog, OutlineSettingsDialog } from './Outline';
import { LinkDialog } from './Link';
import { CreateSparklinesDialog, SparklineAxisDialog, SparklineHiddenDialog, SparklineSingleDialog } from './Sparklines';
import { UserNameDialog } from './UserName';
import { ApplyNamesDialog, CreateNamesDialog, PasteNamesDialog } from './NameTools';
import { ChangeChartTypeDialog, MoveChartDialog, SelectDataDialog } from './Charts';
import { RecommendedChartsDialog } from './RecommendedCharts';
import { CreateTableDialog, ResizeTableDialog, TotalsMenuDialog } from './Tables';
import { TableStyleDialog } from './TableStyle';
import { PivotCreateDialog, PivotOptionsDialog, PivotValueFieldDialog } from './Pivots';
import { ErrorCheckingDialog, EvaluateFormulaDialog } from './Audit';
import { DuplicatesResultDialog, GoalSeekDialog, GoalSeekStatusDialog, RemoveDuplicatesDialog, SaveCsvDialog, SubtotalDialog, TextImportDialog, TextToColumnsDialog } from './DataTools';
import { PivotCalcDialog, PivotDeleteDialog, PivotFilterPagesDialog, PivotMoveDialog, PivotRecommendedDialog, PivotSourceDialog } from './PivotTables';
import { PivotFieldSettingsDialog, PivotFilterPanel, PivotFilterRuleDialog, PivotGroupDialog, PivotSortDialog } from './PivotFields';
import { InsertSlicersDialog, SlicerConnectionsDialog, SlicerSettingsDialog } from './Slicers';

export const FEATURE_DIALOGS: Record<string, ComponentType<FeatureDialogProps>> = {
  numberFormat: FormatCellsDialog,
  linkOpen: LinkOpenDialog,
  nameManager: NameManagerDialog,
  defineName: DefineNameDialog,
  goTo: GoToDialog,
  goToSpecial: GoToSpecialDialog,
  moveCopy: MoveCopyDialog,
  tabColor: TabColorDialog,
  unhideSheet: UnhideSheetDialog,
  printTitles: PrintTitlesDialog,
  createNames: CreateNamesDialog,
  applyNames: ApplyNamesDialog,
  pasteNames: PasteNamesDialog,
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
  userName: UserNameDialog,
  sparklines: CreateSparklinesDialog,
  sparklineSingle: SparklineSingleDialog,
  sparklineHidden: SparklineHiddenDialog,
  sparklineAxis: SparklineAxisDialog,
  changeChartType: ChangeChartTypeDialog,
  moveChart: MoveChartDialog,
  selectData: SelectDataDialog,
  recommendedCharts: RecommendedChartsDialog,
  createTable: CreateTableDialog,
  resizeTable: ResizeTableDialog,
  totalsMenu: TotalsMenuDialog,
  tableStyle: TableStyleDialog,
  pivotCreate: PivotCreateDialog,
  pivotValueField: PivotValueFieldDialog,
  pivotOptions: PivotOptionsDialog,
  pivotFieldSettings: PivotFieldSettingsDialog,
  pivotFilter: PivotFilterPanel,
  pivotFilterRule: PivotFilterRuleDialog,
  pivotGroup: PivotGroupDialog,
  pivotSort: PivotSortDialog,
  pivotMove: PivotMoveDialog,
  pivotSource: PivotSourceDialog,
  pivotDelete: PivotDeleteDialog,
  pivotFilterPages: PivotFilterPagesDialog,
  pivotCalcField: PivotCalcDialog,
  pivotCalcItem: PivotCalcDialog,
  pivotRecommended: PivotRecommendedDialog,
  insertSlicers: InsertSlicersDialog,
  slicerSettings: SlicerSettingsDialog,
  slicerConnections: SlicerConnectionsDialog,
  options: OptionsDialog,
  textToColumns: TextToColumnsDialog,
  textImport: TextImportDialog,
  removeDuplicates: RemoveDuplicatesDialog,
  duplicatesResult: DuplicatesResultDialog,
  goalSeek: GoalSeekDialog,
  goalSeekStatus: GoalSeekStatusDialog,
  subtotal: SubtotalDialog,
  saveCsv: SaveCsvDialog,
  errorChecking: ErrorCheckingDialog,
  evaluateFormula: EvaluateFormulaDialog,
};
