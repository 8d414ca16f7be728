/*
 * Carries out one decoded request on a document and gives back its reply or an error. The
 * request's position in the variant picks a function from a table built at compile time; that
 * function unwraps the request, calls the matching `handle` overload and turns its typed answer
 * into an `Outcome`. Handlers that load or open something build the new workbook first and put it
 * into the document only once that has succeeded, so a refused file leaves the current document in
 * place. Some replies hold a pointer to the document's workbook instead of a copy, so an outcome
 * has to be written out before the document changes again.
 */
#include "norva/core/document_dispatch.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <string>

#include "norva/core/audit.hpp"
#include "norva/core/cfdv.hpp"
#include "norva/core/charts.hpp"
#include "norva/core/annotations.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/fill.hpp"
#include "norva/core/find.hpp"
#include "norva/core/goto.hpp"
#include "norva/core/names.hpp"
#include "norva/core/pivots.hpp"
#include "norva/core/region.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/core/text_queries.hpp"
#include "norva/core/xlsx_open.hpp"
#include "norva/core/xlsx_save.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/model_sheet/condfmt_json.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/json_paths.hpp"

namespace norva::core {

namespace {

using namespace responses;

// What a handler returns: its own reply type or an error ready to be written. Keeping the reply
// type exact here, instead of the general Outcome, is what lets `handler_at` check it against the
// request's kind.
template <class Reply>
using Answer = std::expected<Reply, ErrorReply>;

// The result does not name a reply type, so the same call converts to the error side of any
// Answer. Errors that are already an ErrorReply, such as those of base64 decoding or snapshot
// loading, skip this and are returned directly.
std::unexpected<ErrorReply> failure(CoreError error) {
  return std::unexpected(error_code_text(std::move(error)));
}

// Answers with an empty patch and the revision as it stands; reading the state does not raise it.
// Used where there is no change to describe cell by cell: an undo or redo with nothing to run, and
// a freshly opened document.
ApplyReply current_state(const Document& doc) {
  return ApplyReply{doc.revision(), Patch{}, doc.can_undo(), doc.can_redo(), doc.dirty()};
}

// A step has three results: an error, a made step with its patch, or nullopt because the stack was
// empty. The last is not an error; it is answered with the current state, so the revision stays
// the same and the patch is empty.
Answer<PatchReply> history_step(const Document& doc, CoreResult<std::optional<ApplyReply>> step) {
  if (!step) return failure(std::move(step.error()));
  return PatchReply{*step ? std::move(**step) : current_state(doc), &doc.workbook()};
}

// document_info sees only the workbook, while the revision belongs to the Document, so it is
// filled in here. Call this after replace_workbook, which raises the revision; a reply built
// earlier would carry the old number.
InfoReply info_reply(const Document& doc) {
  InfoReply reply{document_info(doc.workbook()), {}};
  reply.info.revision = doc.revision();
  return reply;
}

Answer<PatchReply> handle(Document& doc, requests::Apply&& request) {
  // A command that fails returns from `Document::apply` before the step is answered, so neither
  // the revision nor the undo stack has moved.
  auto done = doc.apply(std::move(request.command));
  if (!done) return failure(std::move(done.error()));
  // The workbook goes along for the writing of the reply. If the patch cannot be written,
  // refetch_answer builds a substitute from this pointer; with a null one, the page would get an
  // internal failure for a step that was in fact made.
  return PatchReply{std::move(*done), &doc.workbook()};
}

Answer<PatchReply> handle(Document& doc, requests::Undo&&) {
  return history_step(doc, doc.undo());
}

Answer<PatchReply> handle(Document& doc, requests::Redo&&) {
  return history_step(doc, doc.redo());
}

Answer<SnapshotReply> handle(Document& doc, requests::Snapshot&& request) {
  auto block = range_snapshot(doc.workbook(), request.sheet, request.rect, &doc.cf_stats());
  if (!block) return failure(std::move(block.error()));
  // Noted only once the block has been read, so a refused sheet or rectangle does not replace the
  // view noted before.
  doc.document_workbook().page_view.note(request.sheet, request.rect);
  return SnapshotReply{std::move(*block)};
}

Answer<InfoReply> handle(Document& doc, requests::Info&&) {
  return info_reply(doc);
}

Answer<InfoReply> handle(Document& doc, requests::NewDocument&&) {
  // Replacing the workbook also clears both history stacks, puts the saved mark at depth zero and
  // raises the revision, so the info below already describes the new document.
  doc.replace_workbook(std::make_unique<DocumentWorkbook>());
  return info_reply(doc);
}

// A built workbook that no document owns yet, with the warnings to send along. Keeping the two
// together lets the caller finish its own changes, such as setting the file name, before handing
// the workbook over.
struct LoadedSnapshot {
  std::unique_ptr<DocumentWorkbook> workbook;
  std::vector<ImportWarning> warnings;
};

// One warning per cell whose formula did not parse and was loaded as its text.
std::vector<ImportWarning> repair_warnings(const model::Workbook& workbook,
                                           const std::vector<model::SnapshotRepair>& repairs) {
  // A repair names its sheet by position, not by id, so the lookup goes through the sheets in
  // their order.
  const auto sheets = workbook.sheet_ids_in_order();
  std::vector<ImportWarning> warnings;
  warnings.reserve(repairs.size());
  for (const model::SnapshotRepair& repair : repairs) {
    // A position past the last sheet gives an empty name, and the warning is still sent.
    std::string sheet =
        repair.sheet_index < sheets.size() ? sheets[repair.sheet_index].second : std::string();
    // Rows count from zero in the model and from one in the text: row 4 is shown as 5.
    std::string cell = formula::column_letters(repair.col) + std::to_string(repair.row + 1);
    // Formatted before the push below, which moves `cell` and `sheet` into the warning's arguments
    // and leaves nothing usable in them.
    std::string text = fmt::format("sheet \"{}\": {}: formula \"{}\" kept as text: {}", sheet, cell,
                                   repair.input, repair.message);
    warnings.push_back({"snapshot.cell.formulaAsText",
                        {{"cell", std::move(cell)},
                         {"input", repair.input},
                         {"message", repair.message},
                         {"sheet", std::move(sheet)}},
                        std::move(text),
                        1});
  }
  return warnings;
}

// Reads a snapshot text and builds its workbook; nothing of the document changes on a fault.
std::expected<LoadedSnapshot, ErrorReply> load_snapshot(std::string_view text) {
  // The two stages fail differently: text that cannot be read as a snapshot is answered as
  // invalid_snapshot, while a snapshot that reads well but cannot become a workbook is answered
  // with the model's own error.
  auto snapshot = model::read_workbook_snapshot_text(text);
  if (!snapshot) return std::unexpected(invalid_snapshot(snapshot.error()));
  auto loaded = model::workbook_from_snapshot(std::move(*snapshot));
  if (!loaded) return std::unexpected(model_error_reply(loaded.error()));
  // Has to come before the return, which moves the workbook away; the sheet names for the warnings
  // are read from it.
  std::vector<ImportWarning> warnings = repair_warnings(*loaded->workbook, loaded->repairs);
  return LoadedSnapshot{std::make_unique<DocumentWorkbook>(std::move(loaded->workbook)),
                        std::move(warnings)};
}

Answer<InfoReply> handle(Document& doc, requests::LoadSnapshotJson&& request) {
  auto loaded = load_snapshot(request.json);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // From here on the old workbook and its history are gone, so every check that can refuse the
  // text stands above this line.
  doc.replace_workbook(std::move(loaded->workbook));
  InfoReply reply = info_reply(doc);
  reply.warnings = std::move(loaded->warnings);
  return reply;
}

Answer<OpenedReply> handle(Document& doc, requests::OpenXlsx&& request) {
  // The decoded bytes are a separate buffer, and a decoding error carries its own message, so the
  // result can be checked after the request's text has been released.
  auto bytes = decode_base64_field(request.bytes_base64);
  // The text is a third larger than the file: it goes before the read grows the workbook.
  std::string().swap(request.bytes_base64);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto opened = read_xlsx_document(std::move(*bytes), request.name);
  if (!opened) return failure(std::move(opened.error()));
  doc.replace_workbook(std::move(opened->workbook));
  // Both the info and the state are taken after the replacement, so they carry the same new
  // revision, with undo and redo empty.
  return OpenedReply{info_reply(doc).info, std::move(opened->warnings), current_state(doc)};
}

Answer<InfoReply> handle(Document& doc, requests::RestoreRecovery&& request) {
  auto loaded = load_snapshot(request.json);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // The name is set while the workbook is still held here; the next line gives it to the document.
  loaded->workbook->file_name = std::move(request.name);
  doc.replace_workbook(std::move(loaded->workbook));
  // Must follow replace_workbook, which sets the saved mark to depth zero and would overwrite a
  // mark cleared earlier.
  doc.mark_unsaved();  // a restored copy is not the saved file
  InfoReply reply = info_reply(doc);
  reply.warnings = std::move(loaded->warnings);
  return reply;
}

// The whole workbook goes out as its snapshot text as the reply is written; a fault there is an
// internal failure of the reply.
Answer<SnapshotJsonReply> handle(Document& doc, requests::SaveSnapshotJson&&) {
  return SnapshotJsonReply{&doc.workbook()};
}

Answer<RecoverySnapshotReply> handle(Document& doc, requests::RecoverySnapshot&&) {
  // Only the pointer is stored here; the text is produced when the reply is written. The revision
  // and the unsaved state travel with it, so the receiver can tell which state of the document the
  // copy belongs to.
  return RecoverySnapshotReply{&doc.workbook(), doc.revision(), doc.dirty(),
                               doc.document_workbook().file_name};
}

// The view state is stored before the file is written, so a failed write keeps the new active
// sheet and scroll position; history and the saved mark stay as they were.
Answer<SavedReply> handle(Document& doc, requests::SaveXlsx&& request) {
  DocumentWorkbook& book = doc.document_workbook();
  if (request.active_sheet) book.workbook.stored_active_sheet = *request.active_sheet;
  // A scroll position that cannot be stored ends the request before any file is built; an active
  // sheet given in the same request has been stored by then.
  if (request.scroll) {
    if (auto stored = store_scroll_position(book.workbook, *request.scroll); !stored) {
      return failure(std::move(stored.error()));
    }
  }
  auto bytes = export_xlsx_document(book);
  if (!bytes) return failure(std::move(bytes.error()));
  // Producing the bytes does not count as saving. The saved mark moves when a MarkSaved request
  // arrives, so a file that never reaches its destination leaves the document unsaved.
  return SavedReply{std::move(*bytes), suggested_xlsx_name(book)};
}

Answer<DocumentStateReply> handle(Document& doc, requests::MarkSaved&& request) {
  // Without a name the document keeps the one it has. If a save request was noted, the mark goes
  // to the depth noted then: noted at depth 3 and followed by two more edits, it is set to 3, not
  // 5, so those edits still count as unsaved.
  doc.mark_saved(std::move(request.name));
  return document_state_reply(doc);
}

Answer<DocumentStateReply> handle(Document& doc, requests::DocumentState&&) {
  return document_state_reply(doc);
}

Answer<FoundReply> handle(Document& doc, requests::FindCells&& request) {
  auto found = query_find_cells(doc.workbook(), request.sheet, request.query, request.match_case,
                                request.whole_cell);
  if (!found) return failure(std::move(found.error()));
  return FoundReply{std::move(*found)};
}

// The answer depends on the request alone. The document parameter stays, unnamed, because the
// handler table calls every overload with the same two arguments.
Answer<FormattedReply> handle(Document&, requests::FormatPreview&& request) {
  model::FormattedValue formatted =
      model::format_cell_value(formula::Value(request.value), std::string_view(request.code));
  return FormattedReply{std::move(formatted).text(), formatted.color};
}

Answer<UsedRangeReply> handle(Document& doc, requests::UsedRange&& request) {
  auto last = query_used_range(doc.workbook(), request.sheet);
  if (!last) return failure(std::move(last.error()));
  return UsedRangeReply{*last};
}

// Wraps a query's result in a reply that is built from that one value. The caller names Reply and
// the compiler deduces T; replies made of several parts of a result are put together in their own
// handlers.
template <class Reply, class T>
Answer<Reply> reply_of(CoreResult<T> answer) {
  if (!answer) return failure(std::move(answer.error()));
  return Reply{std::move(*answer)};
}

Answer<NamesReply> handle(Document& doc, requests::Names&& request) {
  return reply_of<NamesReply>(query_names(doc.workbook(), request.sheet));
}
Answer<NameAtReply> handle(Document& doc, requests::NameAt&& request) {
  return reply_of<NameAtReply>(query_name_at(doc.workbook(), request.sheet, request.rect));
}
Answer<TraceReply> handle(Document& doc, requests::Precedents&& request) {
  return reply_of<TraceReply>(
      query_precedents(doc.workbook(), request.sheet, request.row, request.col));
}
Answer<TraceReply> handle(Document& doc, requests::Dependents&& request) {
  return reply_of<TraceReply>(
      query_dependents(doc.workbook(), request.sheet, request.row, request.col));
}
Answer<AreasReply> handle(Document& doc, requests::GoToSpecial&& request) {
  // The whole request is passed on, since the query reads its choices from it directly.
  return reply_of<AreasReply>(go_to_special(doc.workbook(), request));
}

Answer<FillPreviewReply> handle(Document& doc, requests::FillPreview&& request) {
  return reply_of<FillPreviewReply>(query_fill_preview(doc.workbook(), request.sheet, request.src,
                                                       request.dst, request.mode));
}

Answer<RegionReply> handle(Document& doc, requests::CurrentRegion&& request) {
  return reply_of<RegionReply>(
      query_current_region(doc.workbook(), request.sheet, request.row, request.col));
}
Answer<SnapshotReply> handle(Document& doc, requests::ReadRange&& request) {
  // The same query as for a Snapshot request, but the rectangle is not noted in page_view: reading
  // a range does not change what counts as being on view.
  auto block = range_snapshot(doc.workbook(), request.sheet, request.rect, &doc.cf_stats());
  if (!block) return failure(std::move(block.error()));
  return SnapshotReply{std::move(*block)};
}
Answer<RangeTextReply> handle(Document& doc, requests::RangeText&& request) {
  return reply_of<RangeTextReply>(query_range_text(doc.workbook(), request.sheet, request.rect));
}
Answer<MergeLossReply> handle(Document& doc, requests::MergeLoss&& request) {
  auto loss = query_merge_loss(doc.workbook(), request.sheet, request.rect);
  if (!loss) return failure(std::move(loss.error()));
  return MergeLossReply{loss->whole, loss->row};
}
Answer<LineRecordsReply> handle(Document& doc, requests::LineRecords&& request) {
  auto lines = query_line_records(doc.workbook(), request.sheet, request.rect);
  if (!lines) return failure(std::move(lines.error()));
  return LineRecordsReply{std::move(lines->cols), std::move(lines->rows), lines->format,
                          lines->filled};
}
Answer<FormattedValuesReply> handle(Document&, requests::FormatValues&& request) {
  // Checked before the code is compiled and the texts are reserved, so an oversized list costs no
  // further work. A list of exactly kMaxFormatValues still passes.
  if (request.values.size() > requests::kMaxFormatValues)
    return failure(CoreError(model::ModelError::range_too_large(requests::kMaxFormatValues)));
  // One parse of the code for the whole list.
  const model::CellFormat format = model::compile_cell_format(request.code);
  // One text per value in the order of the request, so the caller can match them by position; an
  // empty list gives an empty reply.
  FormattedValuesReply reply;
  reply.texts.reserve(request.values.size());
  for (double value : request.values)
    reply.texts.push_back(model::format_cell_value(formula::Value(value), &format).text());
  return reply;
}
Answer<RunEndReply> handle(Document& doc, requests::RunEnd&& request) {
  return reply_of<RunEndReply>(
      query_run_end(doc.workbook(), request.sheet, request.row, request.col));
}
Answer<CellTextReply> handle(Document& doc, requests::CellText&& request) {
  auto texts = query_cell_text(doc.workbook(), request.sheet, request.row, request.col);
  if (!texts) return failure(std::move(texts.error()));
  return CellTextReply{std::move(texts->input), std::move(texts->display)};
}
Answer<RangeChecksReply> handle(Document& doc, requests::RangeChecks&& request) {
  auto facts = query_range_checks(doc.workbook(), request.sheet, request.rect);
  if (!facts) return failure(std::move(facts.error()));
  return RangeChecksReply{facts->spilled, facts->array_part, facts->merged, facts->merge_split};
}

Answer<SheetRulesReply> handle(Document& doc, requests::SheetRules&& request) {
  auto rules = query_sheet_rules(doc.workbook(), request.sheet);
  if (!rules) return failure(std::move(rules.error()));
  return SheetRulesReply{std::move(rules->rules), std::move(rules->validations)};
}

Answer<PivotInfoReply> handle(Document& doc, requests::PivotInfo&& request) {
  auto info = query_pivot_info(doc.workbook(), request.id);
  if (!info) return failure(std::move(info.error()));
  return PivotInfoReply{std::move(*info)};
}

Answer<PivotAtQueryReply> handle(Document& doc, requests::PivotAt&& request) {
  auto pivot = query_pivot_at(doc.workbook(), request.sheet, request.row, request.col);
  if (!pivot) return failure(std::move(pivot.error()));
  return PivotAtQueryReply{std::move(*pivot)};
}

Answer<PivotItemsReply> handle(Document& doc, requests::PivotItems&& request) {
  auto items = query_pivot_items(doc.workbook(), request.id, request.field);
  if (!items) return failure(std::move(items.error()));
  return PivotItemsReply{std::move(*items)};
}

// The query returns a plain list, so this handler has no failure branch; a workbook without pivot
// tables is an ordinary answer.
Answer<PivotTablesReply> handle(Document& doc, requests::PivotTables&&) {
  return PivotTablesReply{list_pivot_tables(doc.workbook())};
}

Answer<PivotRecommendationsReply> handle(Document& doc, requests::RecommendPivots&& request) {
  auto items = query_recommend_pivots(doc.workbook(), request.source);
  if (!items) return failure(std::move(items.error()));
  return PivotRecommendationsReply{std::move(*items)};
}

Answer<SparklinesReply> handle(Document& doc, requests::SheetSparklines&& request) {
  auto groups = query_sheet_sparklines(doc.workbook(), request.sheet);
  if (!groups) return failure(std::move(groups.error()));
  return SparklinesReply{std::move(*groups)};
}

Answer<ChartsReply> handle(Document& doc, requests::SheetCharts&& request) {
  return reply_of<ChartsReply>(query_sheet_charts(doc.workbook(), request.sheet));
}

// Shared by the two chart requests, which differ only in where the chart comes from: ChartData
// looks it up by its id, and PreviewChartData brings it along in the request.
Answer<ChartDataReply> chart_data_reply(CoreResult<ResolvedChart> resolved) {
  if (!resolved) return failure(std::move(resolved.error()));
  return ChartDataReply{std::move(resolved->data), std::move(resolved->extras)};
}

Answer<ChartDataReply> handle(Document& doc, requests::ChartData&& request) {
  return chart_data_reply(query_chart_data(doc.workbook(), request.sheet, request.id));
}

Answer<ChartDataReply> handle(Document& doc, requests::PreviewChartData&& request) {
  return chart_data_reply(
      query_preview_chart_data(doc.workbook(), request.sheet, request.chart));
}

Answer<RecommendedChartReply> handle(Document& doc, requests::RecommendedChart&& request) {
  return reply_of<RecommendedChartReply>(
      query_recommended_chart(doc.workbook(), request.sheet, request.rect));
}

Answer<PicturesReply> handle(Document& doc, requests::SheetPictures&& request) {
  return reply_of<PicturesReply>(query_sheet_pictures(doc.workbook(), request.sheet));
}

Answer<ListValuesReply> handle(Document& doc, requests::ListValues&& request) {
  auto values = query_list_values(doc.workbook(), request.sheet, request.row, request.col);
  if (!values) return failure(std::move(values.error()));
  return ListValuesReply{std::move(*values)};
}

Answer<InvalidCellsReply> handle(Document& doc, requests::InvalidCells&& request) {
  auto cells = query_invalid_cells(doc.workbook(), request.sheet);
  if (!cells) return failure(std::move(cells.error()));
  return InvalidCellsReply{std::move(*cells)};
}

Answer<ValidationReply> handle(Document& doc, requests::ValidateInput&& request) {
  auto verdict =
      query_validate_input(doc.workbook(), request.sheet, request.row, request.col, request.input);
  if (!verdict) return failure(std::move(verdict.error()));
  // The fields are filled by position. The rule's number is narrowed to 32 bits for the reply, and
  // an absent rule stays absent instead of becoming 0, which would read as the first rule. The
  // third field, the error style, is filled below.
  ValidationResult result{
      verdict->ok,
      verdict->rule ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*verdict->rule))
                    : std::nullopt,
      std::nullopt, std::move(verdict->title), std::move(verdict->message)};
  // The style goes out as a name, looked up with the enum's value as index, so error_style_names
  // must list its names in the order of the enum. Without a style the field stays empty.
  if (verdict->error_style) {
    result.error_style =
        std::string(model::error_style_names[static_cast<std::size_t>(*verdict->error_style)]);
  }
  return ValidationReply{std::move(result)};
}

Answer<AnnotationsReply> handle(Document& doc, requests::CellAnnotations&& request) {
  // The range is built by position: sheet, first row, first column, last row, last column.
  auto found = query_cell_annotations(
      doc.workbook(),
      {request.sheet, request.rect.r0, request.rect.c0, request.rect.r1, request.rect.c1});
  if (!found) return failure(std::move(found.error()));
  return AnnotationsReply{std::move(*found)};
}

Answer<CommentsReply> handle(Document& doc, requests::AllComments&& request) {
  auto found = query_all_comments(doc.workbook(), request.sheet);
  if (!found) return failure(std::move(found.error()));
  return CommentsReply{std::move(*found)};
}

Answer<WatchReply> handle(Document& doc, requests::WatchCells&& request) {
  return WatchReply{collect_watch_items(doc.workbook(), request.cells)};
}

Answer<ErrorChecksReply> handle(Document& doc, requests::ErrorChecks&& request) {
  // A missing rule list means the four default rules, while a list that is present but empty is
  // used as it is and selects none.
  return reply_of<ErrorChecksReply>(
      doc.error_checks(request.sheet, effective_error_rules(request.rules)));
}
Answer<EvaluationReply> handle(Document& doc, requests::EvaluateFormula&& request) {
  return reply_of<EvaluationReply>(
      evaluate_formula_tree(doc.workbook(), request.sheet, request.row, request.col));
}
// The search changes the changing cell while it runs and puts it back; history, revision and
// the saved mark stay as they were.
Answer<GoalSeekQueryReply> handle(Document& doc, requests::GoalSeek&& request) {
  // The kept error checks learn of changes through the patches that `Document::reply` notes. The
  // search works on the workbook directly and makes no such patch, so they are dropped before it
  // starts.
  doc.forget_error_checks();
  return reply_of<GoalSeekQueryReply>(goal_seek(
      doc.document_workbook(), {request.sheet, request.set_row, request.set_col, request.to_value,
                                request.changing_row, request.changing_col}));
}

// Shared by the sheet's filter and table filters. The order of the values is kept, and their texts
// are moved out instead of copied.
FilterValuesReply filter_values_reply(std::vector<model::FilterValue> values) {
  FilterValuesReply reply;
  reply.values.reserve(values.size());
  for (model::FilterValue& value : values) {
    FilterValueInfo info{std::move(value.display), value.count, std::nullopt};
    if (value.date) {
      // A date goes out as year, month and day in that order: 5 March 2024 becomes 2024, 3, 5.
      // Values without a date leave the field empty.
      info.date = std::array<std::uint32_t, 3>{static_cast<std::uint32_t>(value.date->year),
                                               static_cast<std::uint32_t>(value.date->month),
                                               static_cast<std::uint32_t>(value.date->day)};
    }
    reply.values.push_back(std::move(info));
  }
  return reply;
}

Answer<FilterValuesReply> handle(Document& doc, requests::FilterValues&& request) {
  if (auto ok = require_sheet(doc.workbook(), request.sheet); !ok) return failure(ok.error());
  auto values = model::auto_filter_values(doc.workbook(), request.sheet, request.col);
  if (!values) return failure(CoreError(std::move(values.error())));
  return filter_values_reply(std::move(*values));
}

Answer<FilterValuesReply> handle(Document& doc, requests::TableFilterValues&& request) {
  // The request gives only the table's id; the sheet it lies on comes from this lookup and is
  // passed to the query below.
  const auto found = doc.workbook().find_table_by_id(request.id);
  if (!found) {
    return failure(CoreError(
        model::ModelError::with_id(model::ModelErrorKind::UnknownTable, request.id)));
  }
  auto values =
      model::table_filter_values(doc.workbook(), found->first, request.id, request.col);
  if (!values) return failure(CoreError(std::move(values.error())));
  return filter_values_reply(std::move(*values));
}

Answer<LineColorsReply> handle(Document& doc, requests::LineColors&& request) {
  const model::Workbook& workbook = doc.workbook();
  if (auto ok = require_sheet(workbook, request.sheet); !ok) return failure(std::move(ok.error()));
  auto checked = check_sheet_range(workbook, request.sheet, request.rect);
  if (!checked) return failure(CoreError(std::move(checked.error())));
  // From here on the rectangle returned by the check is used, not the one in the request.
  const CellRect& rect = *checked;
  model::LineColors colors = model::line_colors(
      workbook, {request.sheet, rect.r0, rect.c0, rect.r1, rect.c1}, request.line, request.columns);
  std::vector<std::pair<IconSetName, std::uint8_t>> icons;
  icons.reserve(colors.icons.size());
  // The icon set is converted by its number, so the model's numbering and IconSetName have to
  // agree.
  for (const auto& [set, icon] : colors.icons)
    icons.emplace_back(static_cast<IconSetName>(set), icon);
  return LineColorsReply{{std::move(colors.fills), std::move(colors.fonts), std::move(icons)}};
}

// Bytes that are not base64 are the request's fault, before any text is decoded.
Answer<DecodedReply> handle(Document&, requests::DecodeText&& request) {
  auto bytes = decode_base64_field(request.bytes_base64);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return DecodedReply{decode_text_bytes(*bytes, request.encoding)};
}

Answer<PreviewReply> handle(Document&, requests::SplitPreview&& request) {
  model::ParsedText rows = model::parse_delimited_text(request.text, request.options);
  // The whole text is parsed first and the rows are cut afterwards: 500 rows with a limit of 100
  // give the first 100, and a shorter text is returned whole.
  if (rows.size() > request.max) rows.resize(request.max);
  return PreviewReply{std::move(rows)};
}

// A new document: undo and redo start empty and no file is bound to it.
Answer<OpenedReply> handle(Document& doc, requests::OpenText&& request) {
  // The text comes either with the request or from the file opened earlier. In the second case it
  // is read through the document's opened_file_bytes function, which may not be set, and replaces
  // request.text; request.encoding is used only on this path.
  if (request.opened_file) {
    if (!doc.opened_file_bytes) return failure(CoreError::ReadOpenedFile{"no file was opened"});
    auto bytes = doc.opened_file_bytes();
    if (!bytes) return failure(CoreError::ReadOpenedFile{std::move(bytes.error())});
    request.text = decode_text_bytes(platform::as_bytes(*bytes), request.encoding).text;
  }
  auto opened = open_text_workbook(request.text, request.name, request.options);
  if (!opened) return failure(std::move(opened.error()));
  doc.replace_workbook(std::move(opened->workbook));
  std::vector<ImportWarning> warnings;
  // Opening a text gives at most one warning, for what was left out.
  if (opened->left_out) warnings.push_back(std::move(*opened->left_out));
  return OpenedReply{info_reply(doc).info, std::move(warnings), current_state(doc)};
}

Answer<SavedReply> handle(Document& doc, requests::SaveCsv&& request) {
  auto bytes = save_csv(doc.workbook(), request.sheet, request.options);
  if (!bytes) return failure(std::move(bytes.error()));
  // The saved text is viewed as bytes and copied into the reply's own buffer. The name keeps all
  // but the last extension: "report.v2.xlsx" becomes "report.v2.csv", and a document without a
  // name gives "Untitled.csv".
  const platform::ByteView text = platform::as_bytes(*bytes);
  return SavedReply{platform::Bytes(text.begin(), text.end()),
                    suggested_csv_name(doc.document_workbook().file_name)};
}

using RequestHandler = Outcome (*)(Document&, Request&&);

// A kind without a handler, or whose handler answers another reply than its kind's, does not
// compile.
template <std::size_t I>
constexpr RequestHandler handler_at() {
  using Kind = std::variant_alternative_t<I, Request>;
  using Reply = ReplyOf<static_cast<RequestKind>(I)>;
  static_assert(std::is_same_v<decltype(handle(std::declval<Document&>(), std::declval<Kind&&>())),
                               Answer<Reply>>,
                "the handler answers its kind's reply (ReplyTo in dispatch.hpp)");
  // Captures nothing, so it converts to the plain function pointer that the table stores.
  return [](Document& doc, Request&& request) -> Outcome {
    // get_if returns null for any other alternative and the result is not checked: this function
    // may only be called for a request whose index is I, which holds when it is reached through
    // kHandlers.
    auto answer = handle(doc, std::move(*std::get_if<I>(&request)));
    if (!answer) return std::unexpected(std::move(answer.error()));
    // The alternative is named explicitly, so the answer is built in place as this Reply and no
    // conversion has to choose among the variant's types.
    return Outcome(std::in_place, std::in_place_type<Reply>, std::move(*answer));
  };
}

constexpr auto kHandlers = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<RequestHandler, kRequestKindCount>{handler_at<I>()...};
}
(std::make_index_sequence<kRequestKindCount>{});

}  // namespace

ErrorReply error_code_text(CoreError error) {
  return {core_error_code(error), core_error_message(error)};
}

DocumentStateReply document_state_reply(Document& doc) {
  return {doc.dirty(), doc.revision(), doc.document_workbook().file_name};
}

// The request must hold a value, because its index goes straight into the table. It is consumed by
// the call: handlers move texts and names out of it.
Outcome dispatch_request(Document& doc, Request&& request) {
  return kHandlers[request.index()](doc, std::move(request));
}

// A text that cannot be read as a request is answered as bad_request without touching the
// document, and an exception from a handler becomes an internal error text. The reply is written
// before this returns, while workbook pointers in it are still valid.
std::string write_reply_json(Document& doc, std::string_view request_text) noexcept {
  return write_reply_json(
      request_text, [&](Request&& request) { return dispatch_request(doc, std::move(request)); });
}

}  // namespace norva::core
