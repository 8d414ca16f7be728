#include "norva/model_sheet/snapshot_json.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "norva/model_sheet/color_json.hpp"
#include "norva/model_sheet/condfmt_json.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/annotations_json.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/pivot/json.hpp"
#include "norva/model_sheet/protection_json.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/slicer_json.hpp"
#include "norva/model_sheet/sortfilter_json.hpp"
#include "norva/model_sheet/sparkline_json.hpp"
#include "norva/model_sheet/style_json.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/model_sheet/table_styles_json.hpp"
#include "norva/model_sheet/tables_json.hpp"

namespace norva::model {

namespace snapshot_records {

// Each record's keys, read and written from the one description.
constexpr json::Struct kCell{"struct CellSnapshot", json::required("row", &CellSnapshot::row),
                             json::required("col", &CellSnapshot::col),
                             json::defaulted("input", &CellSnapshot::input).unless_empty(),
                             json::defaulted("style", &CellSnapshot::style).unless_zero(),
                             json::defaulted("text", &CellSnapshot::text).unless_none()};
// The information keys of a snapshot column or row, beside its index key.
constexpr json::Struct kColInfo{
    "struct ColSnapshot",
    json::optional("width", &ColInfo::width).unless_none(),
    json::defaulted("hidden", &ColInfo::hidden).unless_false(),
    json::optional("style", &ColInfo::style).unless_none(),
    json::defaulted("outlineLevel", &ColInfo::outline_level).unless_zero(),
    json::defaulted("collapsed", &ColInfo::collapsed).unless_false()};
constexpr json::Struct kRowInfo{
    "struct RowSnapshot",
    json::optional("height", &RowInfo::height).unless_none(),
    json::defaulted("hidden", &RowInfo::hidden).unless_false(),
    json::optional("style", &RowInfo::style).unless_none(),
    json::defaulted("filtered", &RowInfo::filtered).unless_false(),
    json::defaulted("outlineLevel", &RowInfo::outline_level).unless_zero(),
    json::defaulted("collapsed", &RowInfo::collapsed).unless_false()};
constexpr json::Struct kColView{
    "struct ColView",
    json::required("col", &ColView::col),
    json::optional("width", &ColView::width),
    json::required("hidden", &ColView::hidden),
    json::optional("style", &ColView::style),
    json::defaulted("outlineLevel", &ColView::outline_level).unless_zero(),
    json::defaulted("collapsed", &ColView::collapsed).unless_false()};
constexpr json::Struct kRowView{
    "struct RowView",
    json::required("row", &RowView::row),
    json::optional("height", &RowView::height),
    json::required("hidden", &RowView::hidden),
    json::optional("style", &RowView::style),
    json::defaulted("filtered", &RowView::filtered).unless_false(),
    json::defaulted("outlineLevel", &RowView::outline_level).unless_zero(),
    json::defaulted("collapsed", &RowView::collapsed).unless_false()};
constexpr json::Struct kSheetFormat{
    "struct SheetFormat", json::required("defaultColWidth", &SheetFormat::default_col_width),
    json::required("defaultRowHeight", &SheetFormat::default_row_height)};
constexpr json::Struct kSheetView{"struct SheetView",
                                  json::defaulted("frozenRows", &SheetView::frozen_rows),
                                  json::defaulted("frozenCols", &SheetView::frozen_cols),
                                  json::defaulted("topRow", &SheetView::top_row).unless_zero(),
                                  json::defaulted("leftCol", &SheetView::left_col).unless_zero(),
                                  json::defaulted("paneRow", &SheetView::pane_row).unless_zero(),
                                  json::defaulted("paneCol", &SheetView::pane_col).unless_zero(),
                                  json::defaulted("splitX", &SheetView::split_x).unless_zero(),
                                  json::defaulted("splitY", &SheetView::split_y).unless_zero(),
                                  json::defaulted("zoom", &SheetView::zoom),
                                  json::defaulted("showGridlines", &SheetView::show_gridlines),
                                  json::defaulted("showHeadings", &SheetView::show_headings)};
constexpr json::Struct kRect{
    "struct Rect", json::required("r0", &CellRect::r0), json::required("c0", &CellRect::c0),
    json::required("r1", &CellRect::r1), json::required("c1", &CellRect::c1)};

}  // namespace snapshot_records

namespace {

using json::Kind;
using json::ReadPath;
using json::Value;

// A snapshot-form column or row: the index key read by itself, the information keys of the same
// object by the information reader, which passes over the index key as unknown.
template <class Snapshot, class Info, class InfoStruct>
json::Result<Snapshot> read_line_snapshot(const Value& value, std::string_view index_key,
                                          std::uint32_t Snapshot::*index, Info Snapshot::*info,
                                          const InfoStruct& info_struct) {
  if (value.kind() != Kind::object) {
    return std::unexpected(json::invalid_type(value, info_struct.expecting()));
  }
  Snapshot record{};
  bool seen = false;
  for (const json::Member& member : value.members()) {
    if (member.key != index_key) continue;
    if (seen) return std::unexpected(json::duplicate_field(index_key, member.key_end));
    seen = true;
    auto number = json::Read<std::uint32_t>::read(member.value);
    if (!number) return std::unexpected(std::move(number.error()));
    record.*index = *number;
  }
  if (!seen) return std::unexpected(json::missing_field(index_key, value.end()));
  auto read_info = info_struct.read_object(value);
  if (!read_info) return std::unexpected(std::move(read_info.error()));
  record.*info = std::move(*read_info);
  return record;
}

// A cell in the form the writer gives it, {"row":R,"col":C} with ,"input":"..." and ,"style":S
// before the brace when they are written: plain integers that fit, an input of ASCII without
// escapes. The offset just past it, or kNoOffset for anything else, faults included, which the
// parser then reads.
std::uint32_t read_written_cell(std::string_view text, std::size_t start, CellSnapshot& cell) {
  std::size_t at = start;
  const auto literal = [&]<std::size_t N>(const char(&expected)[N]) {
    if (text.size() - at < N - 1 || std::memcmp(text.data() + at, expected, N - 1) != 0) {
      return false;
    }
    at += N - 1;
    return true;
  };
  const auto number = [&](std::uint32_t& out) {
    const std::size_t first = at;
    std::uint64_t value = 0;
    while (at < text.size() && at - first <= 10 && text[at] >= '0' && text[at] <= '9')
      value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    const std::size_t digits = at - first;
    if (digits == 0 || digits > 10 || (digits > 1 && text[first] == '0') ||
        value > std::numeric_limits<std::uint32_t>::max()) {
      return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
  };
  if (!literal(R"({"row":)") || !number(cell.row) || !literal(R"(,"col":)") || !number(cell.col)) {
    return json::kNoOffset;
  }
  if (literal(R"(,"input":")")) {
    const std::size_t first = at;
    const auto plain = [](unsigned char byte) {
      return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
    };
    while (at < text.size() && plain(static_cast<unsigned char>(text[at])))
      ++at;
    if (at >= text.size() || text[at] != '"') return json::kNoOffset;
    cell.input.assign(text.substr(first, at - first));
    ++at;
  }
  if (literal(R"(,"style":)") && !number(cell.style)) return json::kNoOffset;
  if (!literal("}")) return json::kNoOffset;
  return static_cast<std::uint32_t>(at);
}

// Cells in the writer's form one after another from `start`, each but the last followed by a
// comma and the next cell: read until the list or the form ends (`open` false), or, with `open`
// true, until the next cell would start at or past `limit`; `next` is where it would start.
struct CellRun {
  std::vector<CellSnapshot> cells;
  std::uint32_t first_end = 0;  // where the first and the last cell end
  std::uint32_t last_end = 0;
  std::size_t next = 0;
  bool open = false;
};

CellRun read_cell_run(std::string_view text, std::size_t start, std::size_t limit) {
  CellRun run;
  std::size_t at = start;
  for (;;) {
    if (at >= limit) {
      run.open = true;
      break;
    }
    CellSnapshot cell;
    const std::uint32_t end = read_written_cell(text, at, cell);
    if (end == json::kNoOffset) break;
    if (run.cells.empty()) run.first_end = end;
    run.cells.push_back(std::move(cell));
    run.last_end = end;
    if (end + 1 >= text.size() || text[end] != ',' || text[end + 1] != '{') break;
    at = end + 1;
  }
  run.next = at;
  return run;
}

// The cells of every sheet, read while the text is parsed so that their lists never stand as a
// tree, filed by where each list ends. A list keeps only its first fault, as reading it from the
// tree would. Cells in the writer's form are read straight from the text, in runs: a run read
// on one thread shows how far the form goes, and the next stretch, four times as long, is split
// among the pool's threads at places that look like the start of a cell. A piece counts only
// when the piece before it ended exactly where it starts, so the cells are those one thread reads,
// whatever the thread count and the splits. The parser is given a whole run in one offer.
class StreamedCells final : public json::ElementSink {
 public:
  StreamedCells(const ReadPath& path, std::size_t text_size, platform::WorkerPool& pool,
                std::size_t piece_bytes)
      : path_(path), text_size_(text_size), pool_(pool), piece_bytes_(piece_bytes) {}

  void element(const Value& value) override {
    if (!current_) return;
    auto cell = read_cell_snapshot(value, path_);
    if (!cell) {
      current_ = std::unexpected(std::move(cell.error()));
      return;
    }
    make_room(1, value.end(), value.end());
    current_->push_back(std::move(*cell));
  }
  std::uint32_t element_in_text(std::string_view text, std::uint32_t start) override {
    return read_runs(text, start);
  }
  void list_end(std::uint32_t end) override {
    lists_.emplace_back(end, std::move(current_));
    current_ = {};
  }

  // The cells read from this list, or none when it was not streamed (the array form of a record).
  std::optional<json::Result<std::vector<CellSnapshot>>> take(const Value& list) {
    auto found = std::ranges::lower_bound(lists_, list.end(), {}, &List::first);
    if (found == lists_.end() || found->first != list.end()) return std::nullopt;
    return std::move(found->second);
  }

 private:
  using List = std::pair<std::uint32_t, json::Result<std::vector<CellSnapshot>>>;

  // The cells that follow each other from `start`, appended to the list unless it has failed; the
  // offset past the last of them, or kNoOffset when none is in the writer's form.
  std::uint32_t read_runs(std::string_view text, std::size_t start) {
    end_ = json::kNoOffset;
    std::size_t stretch = piece_bytes_;
    CellRun first = read_cell_run(text, start, start + stretch);
    bool open = first.open;
    std::size_t at = first.next;
    append(std::span(&first, 1));
    while (open) {
      stretch *= 4;
      const std::size_t limit = std::min(text.size(), at + stretch);
      const std::size_t pieces =
          std::clamp<std::size_t>((limit - at) / piece_bytes_, 1, pool_.thread_count() * 4);
      std::vector<std::size_t> starts{at};
      for (std::size_t piece = 1; piece < pieces; ++piece) {
        const std::size_t found = text.find(R"(},{"row":)", at + piece * ((limit - at) / pieces));
        if (found == std::string_view::npos || found + 2 >= limit) break;
        if (found + 2 > starts.back()) starts.push_back(found + 2);
      }
      std::vector<CellRun> runs(starts.size());
      pool_.run(starts.size(), [&](std::size_t piece) {
        runs[piece] = read_cell_run(text, starts[piece],
                                    piece + 1 < starts.size() ? starts[piece + 1] : limit);
      });
      std::size_t used = 1;
      while (used < runs.size() && runs[used - 1].open && runs[used - 1].next == starts[used])
        ++used;
      append(std::span(runs).first(used));
      open = runs[used - 1].open;
      at = runs[used - 1].next;
      if (at >= text.size()) break;
    }
    return end_;
  }

  void append(std::span<CellRun> runs) {
    std::size_t count = 0;
    std::uint32_t first_end = json::kNoOffset;
    for (const CellRun& run : runs) {
      if (run.cells.empty()) continue;
      if (count == 0) first_end = run.first_end;
      count += run.cells.size();
      end_ = run.last_end;
    }
    if (!current_ || count == 0) return;
    make_room(count, first_end, end_);
    std::vector<CellSnapshot>& cells = *current_;
    std::size_t at = cells.size();
    cells.resize(at + count);
    std::vector<std::size_t> offsets;
    for (const CellRun& run : runs) {
      offsets.push_back(at);
      at += run.cells.size();
    }
    pool_.run(runs.size(), [&](std::size_t piece) {
      std::ranges::move(runs[piece].cells,
                        cells.begin() + static_cast<std::ptrdiff_t>(offsets[piece]));
    });
  }

  // Room for `more` cells after the list's, the first of them ending at `first_end`, the last at
  // `end`. Once two cells are read, the list is given room for as many as the rest of the text
  // holds at their rate (at most one per 16 bytes, less than the smallest cell object takes),
  // rather than grown by copies.
  void make_room(std::size_t more, std::uint32_t first_end, std::uint32_t end) {
    std::vector<CellSnapshot>& cells = *current_;
    if (cells.empty()) first_end_ = first_end;
    const std::size_t count = cells.size() + more;
    if (count <= cells.capacity()) return;
    std::size_t room = std::max(count, 2 * cells.capacity());
    if (count >= 2 && end > first_end_) {
      const std::size_t stride = std::max<std::size_t>(16, (end - first_end_) / (count - 1));
      room = std::max(room, count + (text_size_ - end) / stride);
    }
    cells.reserve(room);
  }

  const ReadPath& path_;
  std::size_t text_size_;
  platform::WorkerPool& pool_;
  std::size_t piece_bytes_;
  std::uint32_t first_end_ = 0;  // where the list's first cell ended
  std::uint32_t end_ = json::kNoOffset;  // where the cells last read from the text end
  json::Result<std::vector<CellSnapshot>> current_;
  std::vector<List> lists_;  // in text order, so by end
};

constexpr std::string_view streamed_cell_keys[] = {"sheets", "cells"};
constexpr std::string_view streamed_record_keys[] = {"pivotCaches", "records"};

// What the sheet and workbook readers read on: the path and, when a whole text is read, the
// lists it hands over while it is parsed. The records inside them read on the path alone.
struct SnapshotRead {
  const ReadPath& path;
  StreamedCells* cells = nullptr;
  StreamedRecords* records = nullptr;
  operator const ReadPath&() const { return path; }
};

// As json::read_record, with the streamed lists beside the path.
template <class R, class... F>
json::Result<R> read_on(const json::Struct<R, F...>& record, const Value& value,
                        const SnapshotRead& at) {
  constexpr std::size_t fields = json::Struct<R, F...>::kFields;
  if (at.path.is_text() && value.kind() == Kind::array && value.items().size() > fields) {
    json::Payload payload = json::Payload::of_array(value);
    payload.items = payload.items.first(fields);
    auto read = record.read(payload, at);
    if (!read) return read;
    return std::unexpected(at.path.too_many(value, value.items()[fields]));
  }
  return record.read(value, at);
}

struct ReadCells {
  json::Result<std::vector<CellSnapshot>> operator()(const Value& list,
                                                     const SnapshotRead& at) const {
    if (at.cells != nullptr && list.kind() == Kind::array) {
      if (auto taken = at.cells->take(list)) return std::move(*taken);
    }
    return json::read_list<CellSnapshot>(list, json::on_path(at.path, read_cell_snapshot));
  }
};

struct ReadPivotCaches {
  json::Result<std::vector<PivotCache>> operator()(const Value& list,
                                                   const SnapshotRead& at) const {
    return json::read_list<PivotCache>(
        list, [&](const Value& cache) { return read_pivot_cache(cache, at.path, at.records); });
  }
};

// The names of kept print settings go back into a saved file as its markup: plain names only.
bool plain_xml_name(std::string_view name) {
  return !name.empty() && std::isalpha(static_cast<unsigned char>(name.front())) &&
         std::ranges::all_of(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

json::Result<std::vector<std::pair<std::string, std::string>>> read_kept_pairs(
    const Value& value, const ReadPath&) {
  auto pairs = json::Read<std::vector<std::pair<std::string, std::string>>>::read(value);
  if (!pairs) return pairs;
  for (std::size_t at = 0; at < pairs->size(); ++at) {
    if (!plain_xml_name((*pairs)[at].first))
      return std::unexpected(json::invalid_value(value.items()[at], "a name of letters and digits"));
  }
  return pairs;
}

constexpr json::Struct kKeptElement{
    "struct KeptElement",
    json::defaulted("attributes", &KeptElement::attributes, &read_kept_pairs),
    json::defaulted("texts", &KeptElement::texts, &read_kept_pairs).unless_empty()};

json::Result<KeptElement> read_kept_element(const Value& value, const ReadPath& path) {
  return json::read_record(kKeptElement, value, path);
}

// Each element under its name in the file.
constexpr json::Struct kPageSetup{
    "struct PageSetup",
    json::defaulted("pageSetUpPr", &PageSetup::page_setup_properties, &read_kept_element).unless_none(),
    json::defaulted("printOptions", &PageSetup::print_options, &read_kept_element).unless_none(),
    json::defaulted("pageMargins", &PageSetup::margins, &read_kept_element).unless_none(),
    json::defaulted("pageSetup", &PageSetup::setup, &read_kept_element).unless_none(),
    json::defaulted("headerFooter", &PageSetup::header_footer, &read_kept_element).unless_none()};

using S = SheetSnapshot;
constexpr json::Struct kSheet{
    "struct SheetSnapshot",
    json::required("name", &S::name),
    json::defaulted("cells", &S::cells, ReadCells{}),
    json::defaulted("cols", &S::cols, ListOn<&read_col_snapshot>{}),
    json::defaulted("rows", &S::rows, ListOn<&read_row_snapshot>{}),
    json::defaulted("format", &S::format, &read_sheet_format),
    json::defaulted("tabColor", &S::tab_color, &read_color_option).unless_none(),
    json::defaulted("view", &S::view, &read_sheet_view).unless_default(),
    json::defaulted("hidden", &S::hidden).unless_false(),
    json::defaulted("veryHidden", &S::very_hidden).unless_false(),
    json::defaulted("merges", &S::merges, ListOn<&read_rect>{}).unless_empty(),
    json::defaulted("autoFilter", &S::auto_filter, &read_auto_filter)
        .written_by(&write_auto_filter_json)
        .unless_none(),
    json::defaulted("sortState", &S::sort_state, &read_sort_state)
        .written_by(&write_sort_state_json)
        .unless_none(),
    json::defaulted("conditionalFormats", &S::conditional_formats, &read_cf_rule_list)
        .unless_empty(),
    json::defaulted("validations", &S::validations, &read_validation_list).unless_empty(),
    json::defaulted("charts", &S::charts, ListOn<&read_chart_object>{}).unless_empty(),
    json::defaulted("notes", &S::notes, ListOn<&read_note>{}).unless_empty(),
    json::defaulted("threads", &S::threads, ListOn<&read_thread>{}).unless_empty(),
    json::defaulted("hyperlinks", &S::hyperlinks, ListOn<&read_hyperlink>{}).unless_empty(),
    json::defaulted("pivots", &S::pivots, &read_pivot_tables).unless_empty(),
    json::defaulted("tables", &S::tables, &read_tables)
        .written_by(&write_tables_json)
        .unless_empty(),
    json::defaulted("outline", &S::outline).unless_default(),
    json::defaulted("rowBreaks", &S::row_breaks).unless_empty(),
    json::defaulted("colBreaks", &S::col_breaks).unless_empty(),
    json::defaulted("pictures", &S::pictures, ListOn<&read_picture>{}).unless_empty(),
    json::defaulted("protection", &S::protection).unless_none(),
    json::defaulted("slicers", &S::slicers, ListOn<&read_slicer>{}).unless_empty(),
    json::defaulted("chartSheet", &S::chart_sheet).unless_false(),
    json::defaulted("sparklines", &S::sparklines, &read_sparkline_groups).unless_empty(),
    json::defaulted("pageSetup", &S::page_setup, &read_page_setup).unless_default()};

struct ReadSheets {
  json::Result<std::vector<SheetSnapshot>> operator()(const Value& list,
                                                      const SnapshotRead& at) const {
    return json::read_list<SheetSnapshot>(
        list, [&](const Value& sheet) { return read_on(kSheet, sheet, at); });
  }
};

using W = WorkbookSnapshot;
constexpr json::Struct kWorkbook{
    "struct WorkbookSnapshot",
    json::required("sheets", &W::sheets, ReadSheets{}),
    json::required("styles", &W::styles, &read_cell_style_list),
    json::defaulted("names", &W::names, ListOn<&read_name_snapshot>{}).unless_empty(),
    json::defaulted("persons", &W::persons, ListOn<&read_person>{}).unless_empty(),
    json::defaulted("pivotCaches", &W::pivot_caches, ReadPivotCaches{}).unless_empty(),
    json::defaulted("protection", &W::protection).unless_none(),
    json::defaulted("tableStyles", &W::table_styles, &read_table_styles)
        .written_by(&write_table_styles_json)
        .unless_default(),
    json::defaulted("slicerCaches", &W::slicer_caches, ListOn<&read_slicer_cache>{}).unless_empty(),
    json::defaulted("calc", &W::calc, &read_calc_settings).unless_default(),
    json::defaulted("longTexts", &W::long_texts).unless_empty()};

// Settings leave out what is absent; the options of setCalcOptions need every key. Both write
// all three keys, as the calculation options of replies do too.
constexpr json::Struct kCalcSettings{
    "struct CalcSettings", json::defaulted("mode", &CalcSettings::mode, &read_calc_mode),
    json::defaulted("fullCalcOnLoad", &CalcSettings::full_calc_on_load),
    json::defaulted("r1c1", &CalcSettings::r1c1)};
constexpr json::Struct kCalcOptions{
    "struct CalcOptions", json::required("mode", &CalcSettings::mode, &read_calc_mode),
    json::required("fullCalcOnLoad", &CalcSettings::full_calc_on_load),
    json::required("r1c1", &CalcSettings::r1c1)};

using N = NameSnapshot;
constexpr json::Struct kName{
    "struct NameSnapshot",
    json::required("name", &N::name),
    json::optional("localSheet", &N::local_sheet).unless_none(),
    json::required("refersTo", &N::refers_to),
    json::defaulted("comment", &N::comment).unless_none(),
    json::defaulted("hidden", &N::hidden).unless_false(),
    json::defaulted("builtin", &N::builtin, &read_builtin_name).unless_none()};

}  // namespace

json::Result<CalcMode> read_calc_mode(const Value& value, const ReadPath& path) {
  return json::read_enum<CalcMode>(value, calc_mode_names, path);
}

json::Result<BuiltinName> read_builtin_name(const Value& value, const ReadPath& path) {
  return json::read_enum<BuiltinName>(value, builtin_name_names, path);
}

json::Result<CalcSettings> read_calc_settings(const Value& value, const ReadPath& path) {
  return json::read_record(kCalcSettings, value, path);
}

json::Result<CalcSettings> read_calc_options(const Value& value, const ReadPath& path) {
  return json::read_record(kCalcOptions, value, path);
}

json::Result<NameSnapshot> read_name_snapshot(const Value& value, const ReadPath& path) {
  return json::read_record(kName, value, path);
}

json::Result<CellSnapshot> read_cell_snapshot(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kCell, value, path);
}

json::Result<ColSnapshot> read_col_snapshot(const Value& value, const ReadPath&) {
  return read_line_snapshot(value, "col", &ColSnapshot::col, &ColSnapshot::info,
                            snapshot_records::kColInfo);
}

json::Result<RowSnapshot> read_row_snapshot(const Value& value, const ReadPath&) {
  return read_line_snapshot(value, "row", &RowSnapshot::row, &RowSnapshot::info,
                            snapshot_records::kRowInfo);
}

json::Result<ColView> read_col_view(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kColView, value, path);
}

json::Result<RowView> read_row_view(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kRowView, value, path);
}

json::Result<SheetFormat> read_sheet_format(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kSheetFormat, value, path);
}

json::Result<SheetView> read_sheet_view(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kSheetView, value, path);
}

json::Result<CellRect> read_rect(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kRect, value, path);
}

json::Result<PageSetup> read_page_setup(const Value& value, const ReadPath& path) {
  return json::read_record(kPageSetup, value, path);
}

json::Result<SheetSnapshot> read_sheet_snapshot(const Value& value, const ReadPath& path) {
  return read_on(kSheet, value, {path});
}

json::Result<WorkbookSnapshot> read_workbook_snapshot(const Value& value, const ReadPath& path) {
  return read_on(kWorkbook, value, {path});
}

json::Result<WorkbookSnapshot> read_workbook_snapshot_text(std::string_view text,
                                                           platform::WorkerPool& pool,
                                                           std::size_t piece_bytes) {
  const ReadPath path = ReadPath::text(text);
  StreamedCells cells(path, text.size(), pool, piece_bytes);
  StreamedRecords records(path);
  const json::StreamedLists lists[] = {{streamed_cell_keys, &cells},
                                       {streamed_record_keys, &records}};
  const json::ParseOptions options{.streamed = lists};
  return json::read_text(
      text,
      [&](const Value& value) {
        return read_on(kWorkbook, value, {path, &cells, &records});
      },
      options);
}

std::expected<WorkbookSnapshot, ModelError> workbook_snapshot_from_json(std::string_view text) {
  auto read = read_workbook_snapshot_text(text);
  if (!read) {
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidSnapshot, read.error().text()));
  }
  return std::move(*read);
}

std::string workbook_snapshot_to_json(const WorkbookSnapshot& snapshot) {
  std::string text;
  json::Writer out(text);
  out.value(snapshot);
  return text;
}

namespace {

// Whether a text is written between quotation marks as it stands: printable ASCII without a
// quotation mark or backslash.
bool plain_string(std::string_view text) {
  return std::ranges::all_of(text,
                             [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

char* put_text(char* put, std::string_view text) {
  std::memcpy(put, text.data(), text.size());
  return put + text.size();
}

// The cell records of a block laid out straight into its text, comma-separated: the bytes the
// record description writes, without a writer step per key and value.
class CellRecordText {
 public:
  // `embedded`: the records stand inside a JSON string, so their own quotes are escaped.
  CellRecordText(std::string& out, bool embedded)
      : out_(out), embedded_(embedded), quote_(embedded ? "\\\"" : "\"") {}

  void write(const CellSnapshotView& cell) {
    // An input with bytes to escape goes through the escaping writer, the record's end after it.
    const bool plain = plain_string(cell.input);
    append(kFrameRoom + (plain ? cell.input.size() : 0), [&](char* put) {
      if (!first_) *put++ = ',';
      *put++ = '{';
      put = put_text(put, kRow.piece(false, embedded_));
      put = std::to_chars(put, put + kNumberRoom, cell.row).ptr;
      put = put_text(put, kCol.piece(true, embedded_));
      put = std::to_chars(put, put + kNumberRoom, cell.col).ptr;
      if (!cell.input.empty()) put = put_text(put, kInput.piece(true, embedded_));
      if (!plain) return put;
      if (!cell.input.empty()) {
        put = put_text(put, quote_);
        put = put_text(put, cell.input);
        put = put_text(put, quote_);
      }
      return put_end(put, cell.style, cell.text);
    });
    first_ = false;
    if (plain) return;
    if (embedded_) {
      json::append_embedded_string(out_, cell.input);
    } else {
      json::append_string(out_, cell.input);
    }
    append(kFrameRoom, [&](char* put) { return put_end(put, cell.style, cell.text); });
  }

 private:
  static constexpr json::PlainKey kRow{"row"};
  static constexpr json::PlainKey kCol{"col"};
  static constexpr json::PlainKey kInput{"input"};
  static constexpr json::PlainKey kText{"text"};
  static constexpr json::PlainKey kStyle{"style"};
  static constexpr std::size_t kNumberRoom = 10;  // digits of a 32-bit number
  // Room for a record's bytes but its input's.
  static constexpr std::size_t kFrameRoom = 128;

  char* put_end(char* put, StyleId style, std::optional<std::uint32_t> text) const {
    if (style != 0) {
      put = put_text(put, kStyle.piece(true, embedded_));
      put = std::to_chars(put, put + kNumberRoom, style).ptr;
    }
    if (text) {
      put = put_text(put, kText.piece(true, embedded_));
      put = std::to_chars(put, put + kNumberRoom, *text).ptr;
    }
    *put++ = '}';
    return put;
  }

  // Writes through `put(char*) -> char*` into room for `room` more bytes.
  template <class Put>
  void append(std::size_t room, Put&& put) {
    const std::size_t start = out_.size();
    out_.resize_and_overwrite(start + room, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(put(data + start) - data);
    });
  }

  std::string& out_;
  bool embedded_;
  std::string_view quote_;
  bool first_ = true;
};

}  // namespace

void write_workbook_snapshot(json::Writer& out, const Workbook& workbook,
                             platform::WorkerPool& pool, std::uint32_t block_rows,
                             SnapshotTexts form) {
  WorkbookSnapshot records = workbook_records(workbook);
  std::optional<ListedTexts> listed;
  if (form == SnapshotTexts::long_texts_listed) {
    listed.emplace(workbook);
    records.long_texts = listed->texts();
  }
  const std::vector<std::pair<SheetId, std::string>> order = workbook.sheet_ids_in_order();
  // Blocks are written in waves, each into its own text, then placed in order; the texts are
  // reused from wave to wave, so what is held beside the reply stays a few blocks a thread.
  const std::size_t wave = pool.thread_count() * 4;
  std::vector<std::string> texts;
  const auto write_cells = [&](json::Writer& cells_out, SheetId sheet) {
    cells_out.begin_array();
    const SnapshotCellBlocks blocks(workbook, sheet, block_rows, pool, listed ? &*listed : nullptr);
    texts.resize(std::max(texts.size(), std::min(wave, blocks.count())));
    for (std::size_t first = 0; first < blocks.count(); first += wave) {
      const std::size_t count = std::min(wave, blocks.count() - first);
      pool.run(count, [&](std::size_t index) {
        std::string& text = texts[index];
        text.clear();
        CellRecordText records(text, cells_out.in_string());
        blocks.visit(first + index, [&](const CellSnapshotView& cell) { records.write(cell); });
      });
      cells_out.elements(std::span(texts).first(count), pool);
    }
    cells_out.end_array();
  };
  kWorkbook.write_with(out, records, &W::sheets,
                       [&](json::Writer& sheets_out, const std::vector<SheetSnapshot>& sheets) {
    sheets_out.begin_array();
    for (std::size_t sheet_idx = 0; sheet_idx < sheets.size(); ++sheet_idx) {
      kSheet.write_with(sheets_out, sheets[sheet_idx], &S::cells,
                        [&](json::Writer& cells_out, const std::vector<CellSnapshot>&) {
        write_cells(cells_out, order[sheet_idx].first);
      });
    }
    sheets_out.end_array();
  });
}

}  // namespace norva::model

namespace norva::platform::json {

using namespace norva::model;

void Write<CalcMode>::write(Writer& out, const CalcMode& mode) {
  out.string(calc_mode_names[static_cast<std::size_t>(mode)]);
}

void Write<CalcSettings>::write(Writer& out, const CalcSettings& calc) {
  kCalcSettings.write(out, calc);
}

void Write<BuiltinName>::write(Writer& out, const BuiltinName& kind) {
  out.string(builtin_name_names[static_cast<std::size_t>(kind)]);
}

void Write<NameSnapshot>::write(Writer& out, const NameSnapshot& name) {
  kName.write(out, name);
}

void Write<CellSnapshot>::write(Writer& out, const CellSnapshot& cell) {
  snapshot_records::kCell.write(out, cell);
}

void Write<ColSnapshot>::write(Writer& out, const ColSnapshot& col) {
  out.begin_object();
  out.member("col", col.col);
  snapshot_records::kColInfo.write_fields(out, col.info);
  out.end_object();
}

void Write<RowSnapshot>::write(Writer& out, const RowSnapshot& row) {
  out.begin_object();
  out.member("row", row.row);
  snapshot_records::kRowInfo.write_fields(out, row.info);
  out.end_object();
}

void Write<ColView>::write(Writer& out, const ColView& col) {
  snapshot_records::kColView.write(out, col);
}

void Write<RowView>::write(Writer& out, const RowView& row) {
  snapshot_records::kRowView.write(out, row);
}

void Write<SheetFormat>::write(Writer& out, const SheetFormat& format) {
  snapshot_records::kSheetFormat.write(out, format);
}

void Write<SheetView>::write(Writer& out, const SheetView& view) {
  snapshot_records::kSheetView.write(out, view);
}

void Write<CellRect>::write(Writer& out, const CellRect& rect) {
  snapshot_records::kRect.write(out, rect);
}

void Write<KeptElement>::write(Writer& out, const KeptElement& kept) {
  kKeptElement.write(out, kept);
}

void Write<PageSetup>::write(Writer& out, const PageSetup& setup) {
  kPageSetup.write(out, setup);
}

void Write<SheetSnapshot>::write(Writer& out, const SheetSnapshot& sheet) {
  kSheet.write(out, sheet);
}

void Write<WorkbookSnapshot>::write(Writer& out, const WorkbookSnapshot& snapshot) {
  kWorkbook.write(out, snapshot);
}

}  // namespace norva::platform::json
