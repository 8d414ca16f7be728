/*
 * Turns the core's reply records into JSON text. index_long_texts runs first: it collects the long
 * cell texts of a snapshot or patch into one list, cut to kShownCellChars characters, and leaves
 * each cell an index into that list. Constant json::Struct tables then fix the key order and the
 * rule that leaves a key out, and the Write specializations at the end hand each record to its
 * table. An apply reply thus runs from serialize_apply_reply through kApplyReply to the patch, its
 * cells and, last, their texts. Writing a long text that was never indexed throws.
 */
#include "norva/core/reply.hpp"

#include "norva/model_sheet/slicer_json.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <unordered_map>

#include "norva/model_sheet/sortfilter_json.hpp"
#include "norva/model_sheet/table_styles_json.hpp"
#include "norva/model_sheet/tables_json.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::core {

// The width of six is a minimum, so 0x00FF00 gives "#00FF00" with its leading zeros, while a value
// above 0xFFFFFF keeps its extra digits: 0xFF112233 gives "#FF112233".
std::string color_text(std::uint32_t rgb) {
  return fmt::format("#{:06X}", rgb);
}

// Returns the byte offset at which character number chars + 1 begins, or nothing when the text has
// no more than chars characters. Characters are UTF-8 code points, so a cut at the offset never
// splits one. For "aéb" (four bytes) and chars 2 the lead bytes stand at 0, 1 and 3, and the third
// of them gives 3, which keeps "aé".
std::optional<std::size_t> cut_at(std::string_view text, std::size_t chars) {
  // A character takes at least one byte, so a text of no more than chars bytes cannot be too long,
  // and the scan is skipped.
  if (text.size() <= chars) return std::nullopt;
  std::size_t seen = 0;
  for (std::size_t byte_idx = 0; byte_idx < text.size(); ++byte_idx) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The cast keeps
    // the test the same where char is signed.
    if ((static_cast<unsigned char>(text[byte_idx]) & 0xC0) == 0x80) continue;
    // Compares before counting: with chars 2, the first two lead bytes see 0 and 1 and the third
    // sees 2 and ends the scan.
    if (seen++ == chars) return byte_idx;
  }
  // Reached when there are more bytes than chars but not more characters, as with "éé" (four
  // bytes) and chars 2.
  return std::nullopt;
}

namespace {

// Numbers texts by block first, so that cells sharing one text cost a lookup of its address and
// have it cut once, then by content, for equal texts held apart.
class TextIndex {
 public:
  // Keeps a reference to the caller's list, which must outlive this object. Indexes come from the
  // list's size, so an entry's index is its position there.
  explicit TextIndex(std::vector<formula::SharedText>& texts) : texts_(texts) {}

  // True when the listed text is cut.
  bool index(LongText& text) {
    // Replaces the cell's text with the listed one and sets its index. A second pass over the same
    // cell would meet the text already cut, find nothing to cut and so report it as whole; the
    // marks hold only if each cell is indexed once.
    const std::string_view view = text.text.view();
    // An empty text gets no entry in the list, and its index is left as it was.
    if (view.empty()) return false;
    // A hit on the address skips both the character scan and the hashing of the content.
    auto found = by_block_.find(view.data());
    if (found == by_block_.end()) {
      // Starts out as an uncut text. SharedText stands twice here: as the source that pins the
      // address, and as the shown text that the next step may replace.
      Listed listed{text.text, text.text, false, 0};
      if (const auto cut = cut_at(view, kShownCellChars)) {
        // Only a text over the limit gets a new, shorter SharedText; a text within it goes on
        // sharing the source.
        listed.shown = formula::SharedText(view.substr(0, *cut));
        listed.partial = true;
      }
      // The key views the bytes of the text the list keeps.
      const auto [entry, fresh] = by_content_.try_emplace(
          listed.shown.view(), static_cast<std::uint32_t>(texts_.size()));
      // The index was taken from the list's size before this push, so the two must stay paired.
      // The first text gets 0, a different one gets 1, and a later text equal to the first finds 0
      // and pushes nothing.
      if (fresh) texts_.push_back(listed.shown);
      // Content is compared after the cut, so two long texts that differ only past the limit share
      // one entry. The partial mark is kept per block and not per entry, as a whole text can equal
      // the cut start of a longer one.
      listed.index = entry->second;
      found = by_block_.emplace(view.data(), std::move(listed)).first;
    }
    // From here on the cell holds the shown text, so the part past the limit is no longer
    // reachable through it.
    text.text = found->second.shown;
    text.index = found->second.index;
    return found->second.partial;
  }
  // Input and display go through the same maps, so a cell whose two long texts are equal carries
  // the same index twice.
  void index(std::vector<CellDisplay>& cells) {
    for (CellDisplay& cell : cells) {
      cell.input_partial = index(cell.long_input);
      cell.display_partial = index(cell.long_display);
    }
  }

 private:
  struct Listed {
    formula::SharedText source;  // held, so that no other text takes its address meanwhile
    formula::SharedText shown;   // the source, or its first kShownCellChars characters
    bool partial = false;
    std::uint32_t index = 0;
  };
  // Belongs to the snapshot or patch being indexed; this class only appends to it.
  std::vector<formula::SharedText>& texts_;
  // The hash and comparison of a const char* key work on the address and not on the characters it
  // points to, which is what makes this the cheap first lookup.
  std::unordered_map<const char*, Listed> by_block_;
  // The keys do not own their bytes. They stay valid because the listed texts hold them, so no
  // entry may leave the list while the index is in use.
  std::unordered_map<std::string_view, std::uint32_t> by_content_;
};

}  // namespace

// The list is cleared first, since indexes count from its size and entries of an earlier run would
// shift them. The TextIndex is a temporary: its maps are dropped once the cells carry their
// indexes.
void index_long_texts(RangeSnapshot& block) {
  block.texts.clear();
  TextIndex(block.texts).index(block.cells);
}

// One TextIndex serves every sheet of the patch, so a text that appears on two sheets is listed
// once, and all indexes point into the single patch.texts.
void index_long_texts(Patch& patch) {
  patch.texts.clear();
  TextIndex index(patch.texts);
  for (PatchSheetCells& entry : patch.cells)
    index.index(entry.cells);
}

// The reply's patch must have been through index_long_texts if its cells hold long texts, or
// write_text_index throws std::logic_error midway through the output.
void serialize_apply_reply(const ApplyReply& reply, platform::json::Writer& writer) {
  writer.value(reply);
}

namespace {

namespace json = platform::json;

constexpr std::string_view kCalcModes[] = {"automatic", "automaticNoTables", "manual"};

// Written with write_fields, so the keys come without the braces around them. A workbook-wide fact
// such as a missing sheet shows as an absent key and not as null.
constexpr json::Struct kNameInfo{"struct NameInfo",
                                 json::required("name", &NameInfo::name),
                                 json::required("sheet", &NameInfo::sheet).unless_none(),
                                 json::required("refersTo", &NameInfo::refers_to),
                                 json::required("comment", &NameInfo::comment).unless_none(),
                                 json::required("hidden", &NameInfo::hidden).unless_false(),
                                 json::required("builtin", &NameInfo::builtin).unless_none(),
                                 json::required("range", &NameInfo::range).unless_none()};

constexpr json::Struct kCalcSettings{
    "struct CalcOptions",
    json::required("mode", &model::CalcSettings::mode)
        .written_by(json::NameWriter<model::CalcMode>{kCalcModes}),
    json::required("fullCalcOnLoad", &model::CalcSettings::full_calc_on_load),
    json::required("r1c1", &model::CalcSettings::r1c1)};

}  // namespace

// Writes only the members. The caller has to open and close the object, as Write<core::NameInfo>
// does, and may add keys of its own between the two.
void write_name_info_members(platform::json::Writer& writer, const NameInfo& name) {
  kNameInfo.write_fields(writer, name);
}

// Unlike write_name_info_members, this writes a complete object, which lets kCalcOptionsInfo use
// it as the writer of its "options" key.
void write_calc_options_json(platform::json::Writer& writer, const model::CalcSettings& settings) {
  kCalcSettings.write(writer, settings);
}

// Every flag is written, false ones too, so a reader need not know any defaults. Whether a sheet
// is protected at all shows in kSheetInfo, which leaves out the "protection" key when there is
// none.
void write_sheet_protection_reply(platform::json::Writer& writer, const model::SheetProtection& p) {
  writer.begin_object();
  writer.member("sheet", p.sheet);
  writer.member("objects", p.objects);
  writer.member("scenarios", p.scenarios);
  writer.member("formatCells", p.format_cells);
  writer.member("formatColumns", p.format_columns);
  writer.member("formatRows", p.format_rows);
  writer.member("insertColumns", p.insert_columns);
  writer.member("insertRows", p.insert_rows);
  writer.member("insertHyperlinks", p.insert_hyperlinks);
  writer.member("deleteColumns", p.delete_columns);
  writer.member("deleteRows", p.delete_rows);
  writer.member("selectLockedCells", p.select_locked_cells);
  writer.member("selectUnlockedCells", p.select_unlocked_cells);
  writer.member("sort", p.sort);
  writer.member("autoFilter", p.auto_filter);
  writer.member("pivotTables", p.pivot_tables);
  // The reply says only whether a password is set; the stored password data itself is not written.
  writer.member("hasPassword", p.password.is_set());
  writer.end_object();
}

// Follows the same rule as the sheet's reply: the flags in full, and of the password only whether
// it is set. It serves both the patch and the document info.
void write_workbook_protection_reply(platform::json::Writer& writer,
                                     const model::WorkbookProtection& p) {
  writer.begin_object();
  writer.member("lockStructure", p.lock_structure);
  writer.member("lockWindows", p.lock_windows);
  writer.member("hasPassword", p.password.is_set());
  writer.end_object();
}

namespace {

namespace json = platform::json;

// A colour as "#RRGGBB", spelt in place: patches carry one per coloured cell.
void write_color_text(json::Writer& writer, std::uint32_t rgb) {
  // The buffer below has room for six digits, so a wider value goes through color_text, which
  // prints them all.
  if (rgb > 0xFFFFFF) return writer.string(color_text(rgb));
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Seven characters without a terminating zero, hence the explicit length below. Digits are
  // filled from the right: for 0x1A2B3C, step 0 takes the low four bits and puts 'C' at position
  // 6, and step 5 puts '1' at position 1.
  char text[7] = {'#'};
  for (int digit_idx = 0; digit_idx < 6; ++digit_idx)
    text[6 - digit_idx] = kHex[(rgb >> (4 * digit_idx)) & 15];
  writer.string(std::string_view(text, sizeof text));
}

// The theme's colours by slot name, as "#RRGGBB".
void write_theme_colors(json::Writer& writer, const model::ThemeColors& theme) {
  writer.begin_object();
  // Slot names and slot colours are matched by position, so theme_color_names and theme.slots must
  // keep the same order.
  for (std::size_t slot = 0; slot < model::theme_slot_count; ++slot)
    writer.member(model::theme_color_names[slot], model::format_rgb_hex(theme.slots[slot]));
  writer.end_object();
}

// A long text stands in its reply's texts; one that was never numbered there would be lost.
void write_text_index(json::Writer& writer, const LongText& text) {
  // The index is set by index_long_texts, so that pass has to come before any writing. Without the
  // check the cell would point at no entry of "texts".
  if (!text.index) throw std::logic_error("a long cell text outside its reply's texts");
  writer.unsigned_integer(*text.index);
}

// The order of the array is part of the format: "inputRef" and "displayRef" in a cell are
// positions in it, counted from 0.
void write_texts(json::Writer& writer, const std::vector<formula::SharedText>& texts) {
  writer.begin_array();
  for (const formula::SharedText& text : texts)
    writer.string(text.view());
  writer.end_array();
}

// Each reply record's keys in order, with the rule that leaves each out.
constexpr json::Struct kCellDisplay{
    "struct CellDisplay",
    json::required("row", &CellDisplay::row),
    json::required("col", &CellDisplay::col),
    json::required("input", &CellDisplay::input),
    json::required("display", &CellDisplay::display),
    json::required("kind", &CellDisplay::kind),
    json::required("style", &CellDisplay::style),
    json::required("spilled", &CellDisplay::spilled).unless_none(),
    json::required("spill", &CellDisplay::spill).unless_none(),
    json::required("color", &CellDisplay::color).unless_none().written_by(&write_color_text),
    json::required("fillAt", &CellDisplay::fill_at).unless_none(),
    json::required("fillChar", &CellDisplay::fill_char).unless_none(),
    json::required("narrow", &CellDisplay::narrow).unless_false(),
    json::required("note", &CellDisplay::note).unless_false(),
    json::required("comment", &CellDisplay::comment).unless_none(),
    json::required("link", &CellDisplay::link).unless_false(),
    json::required("pivot", &CellDisplay::pivot).unless_none(),
    json::required("inputRef", &CellDisplay::long_input).unless_default().written_by(&write_text_index),
    json::required("displayRef", &CellDisplay::long_display)
        .unless_default()
        .written_by(&write_text_index),
    json::required("inputPartial", &CellDisplay::input_partial).unless_false(),
    json::required("displayPartial", &CellDisplay::display_partial).unless_false()};
// The settings stay in an object of their own under "options", with "needsCalc" beside it as a
// fact about the document.
constexpr json::Struct kCalcOptionsInfo{
    "struct CalcOptionsInfo",
    json::required("options", &CalcOptionsInfo::options).written_by(&write_calc_options_json),
    json::required("needsCalc", &CalcOptionsInfo::needs_calc)};
// Only "id" and "name" are always there; each other key is left out at its resting value, so an
// ordinary sheet costs two keys. A reader must take a missing key as none, false, empty or the
// default.
constexpr json::Struct kSheetInfo{
    "struct SheetInfo",
    json::required("id", &SheetInfo::id),
    json::required("name", &SheetInfo::name),
    json::required("tabColor", &SheetInfo::tab_color).unless_none(),
    json::required("hidden", &SheetInfo::hidden).unless_false(),
    json::required("veryHidden", &SheetInfo::very_hidden).unless_false(),
    json::required("view", &SheetInfo::view).unless_none(),
    json::required("autoFilter", &SheetInfo::auto_filter)
        .unless_none()
        .written_by(&model::write_auto_filter_json),
    json::required("sortState", &SheetInfo::sort_state)
        .unless_none()
        .written_by(&model::write_sort_state_json),
    json::required("tables", &SheetInfo::tables)
        .written_by(&model::write_tables_json)
        .unless_empty(),
    json::required("outline", &SheetInfo::outline).unless_none(),
    json::required("rowBreaks", &SheetInfo::row_breaks).unless_empty(),
    json::required("colBreaks", &SheetInfo::col_breaks).unless_empty(),
    json::required("maxOutline", &SheetInfo::max_outline).unless_default(),
    json::required("protection", &SheetInfo::protection)
        .unless_none()
        .written_by(&write_sheet_protection_reply),
    json::required("slicers", &SheetInfo::slicers).unless_empty(),
    json::required("chartSheet", &SheetInfo::chart_sheet).unless_false(),
    json::required("pageSetup", &SheetInfo::page_setup).unless_default()};
// The first seven keys, up to "structural", are always written, and the rest only when they have
// something to say. "names", "persons" and "stalePivots" are left out when unset and not when
// empty: a set but empty list still goes out, which tells the reader that none are left. Changing
// such a rule to unless_empty would lose that message.
constexpr json::Struct kPatch{
    "struct Patch",
    json::required("sheets", &Patch::sheets),
    json::required("cells", &Patch::cells),
    json::required("cols", &Patch::cols),
    json::required("rows", &Patch::rows),
    json::required("styles", &Patch::styles),
    json::required("cycle", &Patch::cycle),
    json::required("structural", &Patch::structural),
    json::required("changedRanges", &Patch::changed_ranges).unless_empty(),
    json::required("merges", &Patch::merges).unless_empty(),
    json::required("activateSheet", &Patch::activate_sheet).unless_none(),
    json::required("cfSheets", &Patch::cf_sheets).unless_empty(),
    json::required("chartSheets", &Patch::chart_sheets).unless_empty(),
    json::required("sparklineSheets", &Patch::sparkline_sheets).unless_empty(),
    json::required("names", &Patch::names).unless_none(),
    json::required("annotations", &Patch::annotations).unless_empty(),
    json::required("persons", &Patch::persons).unless_none(),
    json::required("pivotSheets", &Patch::pivot_sheets).unless_empty(),
    json::required("stalePivots", &Patch::stale_pivots).unless_none(),
    json::required("duplicates", &Patch::duplicates).unless_none(),
    json::required("flashFilled", &Patch::flash_filled).unless_none(),
    json::required("pictureSheets", &Patch::picture_sheets).unless_empty(),
    json::required("workbookProtection", &Patch::workbook_protection)
        .unless_none()
        .written_by(&write_workbook_protection_reply),
    json::required("tableStyles", &Patch::table_styles)
        .unless_none()
        .written_by(&model::write_table_styles_json),
    json::required("calc", &Patch::calc).unless_none(),
    json::required("texts", &Patch::texts).unless_empty().written_by(&write_texts)};
// Describes the whole document, so there is no earlier state to compare with, and an empty
// "names", "persons" or "stalePivots" can be left out, unlike in kPatch.
constexpr json::Struct kDocumentInfo{
    "struct DocumentInfo",
    json::required("sheets", &DocumentInfo::sheets),
    json::required("styles", &DocumentInfo::styles),
    json::required("revision", &DocumentInfo::revision),
    json::required("names", &DocumentInfo::names).unless_empty(),
    json::required("persons", &DocumentInfo::persons).unless_empty(),
    json::required("stalePivots", &DocumentInfo::stale_pivots).unless_empty(),
    json::required("workbookProtection", &DocumentInfo::workbook_protection)
        .unless_none()
        .written_by(&write_workbook_protection_reply),
    json::required("activeSheet", &DocumentInfo::active_sheet),
    json::required("tableStyles", &DocumentInfo::table_styles)
        .unless_none()
        .written_by(&model::write_table_styles_json),
    json::required("calc", &DocumentInfo::calc),
    json::required("theme", &DocumentInfo::theme).written_by(&write_theme_colors)};
constexpr json::Struct kCellCf{"struct CellCf", json::required("row", &CellCf::row),
                               json::required("col", &CellCf::col),
                               json::required("cf", &CellCf::cf)};
// The four corners of rect stand directly in the snapshot's object and not under a key of their
// own. "texts" comes last and holds what the cells refer to by index, so a reader can resolve the
// references only after the whole object is read.
constexpr json::Struct kRangeSnapshot{
    "struct RangeSnapshot",
    json::required("sheet", &RangeSnapshot::sheet),
    json::within(&RangeSnapshot::rect, kRectR0),
    json::within(&RangeSnapshot::rect, kRectC0),
    json::within(&RangeSnapshot::rect, kRectR1),
    json::within(&RangeSnapshot::rect, kRectC1),
    json::required("cells", &RangeSnapshot::cells),
    json::required("cols", &RangeSnapshot::cols),
    json::required("rows", &RangeSnapshot::rows),
    json::required("format", &RangeSnapshot::format),
    json::required("merges", &RangeSnapshot::merges).unless_empty(),
    json::required("cf", &RangeSnapshot::cf).unless_empty(),
    json::required("validations", &RangeSnapshot::validations).unless_empty(),
    json::required("charts", &RangeSnapshot::charts).unless_empty(),
    json::required("pivots", &RangeSnapshot::pivots).unless_empty(),
    json::required("sparklines", &RangeSnapshot::sparklines).unless_empty(),
    json::required("texts", &RangeSnapshot::texts).unless_empty().written_by(&write_texts)};
// "collapsed" is left out when unset and not when false, so three states can be told apart: not
// collapsible, expanded and collapsed.
constexpr json::Struct kPivotCellInfo{
    "struct PivotCellInfo",
    json::required("id", &PivotCellInfo::id),
    json::required("kind", &PivotCellInfo::kind),
    json::required("level", &PivotCellInfo::level),
    json::required("collapsed", &PivotCellInfo::collapsed).unless_none(),
    json::required("field", &PivotCellInfo::field).unless_none(),
    json::required("item", &PivotCellInfo::item).unless_none()};
// A sheet's patch of this many cells writes their records on the worker pool, in parts of
// kCellRecordsPerPart cells placed in order, so the text is the same on any thread count.
constexpr std::size_t kParallelCellRecords = 4'096;
// Half of kParallelCellRecords, so the pool gets at least two full parts whenever it is used.
constexpr std::size_t kCellRecordsPerPart = 2'048;
// Room for one cell record: a number's or a short formula's takes about 100 bytes.
constexpr std::size_t kCellRecordBytes = 128;
// Room for what the reply writes after a large cell list, so that it does not grow again.
constexpr std::size_t kReplyTailBytes = 4'096;

// Gives the same JSON array on both paths. Below the threshold the cells are written directly into
// the reply; from 4,096 cells on, each part is written to a string of its own and the strings are
// then joined.
void write_patch_cells(json::Writer& writer, const std::vector<CellDisplay>& cells) {
  if (cells.size() < kParallelCellRecords) {
    writer.value(cells);
    return;
  }
  platform::WorkerPool& pool = platform::shared_worker_pool();
  // Division rounded up: 5,000 cells give (5,000 + 2,047) / 2,048 = 3 parts. All strings exist
  // before the tasks start, so the vector is not resized while they run.
  std::vector<std::string> parts((cells.size() + kCellRecordsPerPart - 1) / kCellRecordsPerPart);
  // Each task writes only parts[index] and otherwise just reads the cells, so the tasks need no
  // lock. The lambda captures by reference, which relies on run returning only when the tasks are
  // done.
  pool.run(parts.size(), [&](std::size_t index) {
    const std::size_t first = index * kCellRecordsPerPart;
    // The last part is usually short: with 5,000 cells, part 2 covers 4,096 up to 5,000, which is
    // 904 cells.
    const std::size_t end = std::min(cells.size(), first + kCellRecordsPerPart);
    // An estimate only; a part with longer records grows past it.
    parts[index].reserve((end - first) * kCellRecordBytes);
    json::Writer part = writer.part(parts[index]);
    for (std::size_t i = first; i < end; ++i)
      part.value(cells[i]);
  });
  // Adds up what is still to be written: the parts, a comma for each, and the tail. This has to
  // wait for the tasks, as the sizes are known only then.
  std::size_t bytes = kReplyTailBytes;
  for (const std::string& part : parts)
    bytes += part.size() + 1;
  writer.begin_array();
  // Comes before the parts are joined, so that the reply text is enlarged once and not during the
  // join.
  writer.reserve(bytes);
  writer.elements(parts, pool);
  writer.end_array();
}

// This table is what brings in write_patch_cells. The cells of a RangeSnapshot are not written by
// that function.
constexpr json::Struct kPatchSheetCells{
    "struct PatchSheetCells", json::required("sheet", &PatchSheetCells::sheet),
    json::required("cells", &PatchSheetCells::cells).written_by(&write_patch_cells)};
constexpr json::Struct kPatchSheetRanges{"struct PatchSheetRanges",
                                         json::required("sheet", &PatchSheetRanges::sheet),
                                         json::required("ranges", &PatchSheetRanges::ranges),
                                         json::required("shown", &PatchSheetRanges::shown)};
constexpr json::Struct kPatchSheetCols{"struct PatchSheetCols",
                                       json::required("sheet", &PatchSheetCols::sheet),
                                       json::required("cols", &PatchSheetCols::cols)};
// The look of the rows comes from the run's single entry and is written beside "rows" in the same
// object, so it is stated once for all the rows listed. "filtered", "outlineLevel" and "collapsed"
// are left out at false or zero.
constexpr json::Struct kRowRuns{
    "struct RowRuns",
    json::within(&RowRuns::entry, json::optional("height", &RowView::height)),
    json::within(&RowRuns::entry, json::required("hidden", &RowView::hidden)),
    json::within(&RowRuns::entry, json::optional("style", &RowView::style)),
    json::within(&RowRuns::entry, json::defaulted("filtered", &RowView::filtered).unless_false()),
    json::within(&RowRuns::entry,
                 json::defaulted("outlineLevel", &RowView::outline_level).unless_zero()),
    json::within(&RowRuns::entry, json::defaulted("collapsed", &RowView::collapsed).unless_false()),
    json::required("rows", &RowRuns::rows)};
// "rows" is always written, even when empty, while "runs" appears only if there are any, so a
// reader has to handle both forms.
constexpr json::Struct kPatchSheetRows{"struct PatchSheetRows",
                                       json::required("sheet", &PatchSheetRows::sheet),
                                       json::required("rows", &PatchSheetRows::rows),
                                       json::required("runs", &PatchSheetRows::runs).unless_empty()};
constexpr json::Struct kPatchSheetMerges{"struct PatchSheetMerges",
                                         json::required("sheet", &PatchSheetMerges::sheet),
                                         json::required("merges", &PatchSheetMerges::merges)};
constexpr json::Struct kStructuralChange{
    "struct StructuralChange", json::required("sheet", &StructuralChange::sheet),
    json::required("kind", &StructuralChange::kind), json::required("at", &StructuralChange::at),
    json::required("count", &StructuralChange::count)};
// This and the next two are function objects that pass the value on to the model's own writers, so
// that kSlicerItems can name them in written_by.
struct SlicerWriter {
  void operator()(json::Writer& out, const model::Slicer& slicer) const {
    model::write_slicer_json(out, slicer);
  }
};
struct SlicerSourceWriter {
  void operator()(json::Writer& out, const model::SlicerSource& source) const {
    model::write_slicer_source_json(out, source);
  }
};
struct SlicerSortWriter {
  void operator()(json::Writer& out, model::SlicerSort sort) const {
    model::write_slicer_sort_json(out, sort);
  }
};
constexpr json::Struct kSlicerItem{"struct SlicerItem", json::required("name", &model::SlicerItem::name),
                                   json::required("selected", &model::SlicerItem::selected),
                                   json::required("hasData", &model::SlicerItem::has_data)};
// Writes the list by hand, each item through kSlicerItem. An empty list gives an empty array, as
// the "items" key has no rule that leaves it out.
struct SlicerButtonsWriter {
  void operator()(json::Writer& out, const std::vector<model::SlicerItem>& items) const {
    out.begin_array();
    for (const model::SlicerItem& item : items)
      kSlicerItem.write(out, item);
    out.end_array();
  }
};
constexpr json::Struct kSlicerPivotTable{"struct SlicerPivotTable",
                                         json::required("id", &SlicerPivotTable::id),
                                         json::required("name", &SlicerPivotTable::name),
                                         json::required("sheet", &SlicerPivotTable::sheet)};
// Same pattern as SlicerButtonsWriter, but "pivotTables" is left out when empty, so in
// kSlicerItems this is called only for a list with entries.
struct SlicerPivotTablesWriter {
  void operator()(json::Writer& out, const std::vector<SlicerPivotTable>& tables) const {
    out.begin_array();
    for (const SlicerPivotTable& table : tables)
      kSlicerPivotTable.write(out, table);
    out.end_array();
  }
};
// Each value names its writer here, so the nested types are written without going through a Write
// specialization.
constexpr json::Struct kSlicerItems{
    "struct SlicerItems",
    json::required("slicer", &SlicerItems::slicer).written_by(SlicerWriter{}),
    json::required("source", &SlicerItems::source).written_by(SlicerSourceWriter{}),
    json::required("sort", &SlicerItems::sort).written_by(SlicerSortWriter{}),
    json::required("items", &SlicerItems::items).written_by(SlicerButtonsWriter{}),
    json::required("pivotTables", &SlicerItems::pivot_tables)
        .unless_empty()
        .written_by(SlicerPivotTablesWriter{})};
constexpr json::Struct kRemoveDuplicatesReply{
    "struct RemoveDuplicatesReply", json::required("removed", &RemoveDuplicatesReply::removed),
    json::required("remaining", &RemoveDuplicatesReply::remaining)};
// The "patch" value is written through kPatch, which makes this the outermost table of an apply
// reply.
constexpr json::Struct kApplyReply{"struct ApplyReply",
                                   json::required("revision", &ApplyReply::revision),
                                   json::required("patch", &ApplyReply::patch),
                                   json::required("canUndo", &ApplyReply::can_undo),
                                   json::required("canRedo", &ApplyReply::can_redo),
                                   json::required("dirty", &ApplyReply::dirty)};
// A missing "bandedCols", "stale" or "readOnly" means false, whereas "banded" and the two header
// flags are always written.
constexpr json::Struct kPivotInfo{
    "struct PivotInfo",
    json::required("id", &PivotInfo::id),
    json::required("name", &PivotInfo::name),
    json::required("location", &PivotInfo::location),
    json::required("table", &PivotInfo::table),
    json::required("style", &PivotInfo::style),
    json::required("banded", &PivotInfo::banded),
    json::required("bandedCols", &PivotInfo::banded_cols).unless_false(),
    json::required("rowHeaders", &PivotInfo::row_headers),
    json::required("colHeaders", &PivotInfo::col_headers),
    json::required("stale", &PivotInfo::stale).unless_false(),
    json::required("readOnly", &PivotInfo::read_only).unless_false()};

}  // namespace

}  // namespace norva::core

namespace norva::platform::json {

// The tables sit in an unnamed namespace of core, so they can be named only in this source file.
// The Write specializations that use them therefore have to be defined here too.
void Write<core::SlicerItems>::write(Writer& writer, const core::SlicerItems& slicer) {
  core::kSlicerItems.write(writer, slicer);
}

// The enumerator's number picks the tag, so kTags must follow the order of CellValueKind: number 1
// writes "number". A new enumerator needs its tag at the same position.
void Write<core::CellValueKind>::write(Writer& writer, const core::CellValueKind& kind) {
  static constexpr std::string_view kTags[] = {"empty", "number", "text", "bool", "error"};
  writer.string(kTags[static_cast<std::size_t>(kind)]);
}

void Write<core::CommentMark>::write(Writer& writer, const core::CommentMark& mark) {
  static constexpr std::string_view kTags[] = {"open", "resolved"};
  writer.string(kTags[static_cast<std::size_t>(mark)]);
}

// The tags follow the enumerators by position, so number 4 writes "shiftCells", the one kind here
// that does not insert or delete whole rows or columns.
void Write<core::StructuralKind>::write(Writer& writer, const core::StructuralKind& kind) {
  static constexpr std::string_view kTags[] = {"insertRows", "deleteRows", "insertCols",
                                               "deleteCols", "shiftCells"};
  writer.string(kTags[static_cast<std::size_t>(kind)]);
}

// Also looked up by position: number 5 writes "grandTotal". Putting a role in the middle of the
// enum shifts each tag after it.
void Write<core::PivotCellRole>::write(Writer& writer, const core::PivotCellRole& role) {
  static constexpr std::string_view kTags[] = {"header",   "rowLabel",   "colLabel", "value",
                                               "subtotal", "grandTotal", "page",     "blank"};
  writer.string(kTags[static_cast<std::size_t>(role)]);
}

// Readers see these names and not the numbers, so the enum may be reordered if the tags move with
// it.
void Write<core::BuiltinName>::write(Writer& writer, const core::BuiltinName& name) {
  static constexpr std::string_view kTags[] = {"printArea", "printTitles",     "criteria",
                                               "extract",   "consolidateArea", "sheetTitle"};
  writer.string(kTags[static_cast<std::size_t>(name)]);
}

void Write<core::PivotCellInfo>::write(Writer& writer, const core::PivotCellInfo& info) {
  core::kPivotCellInfo.write(writer, info);
}

void Write<core::CellDisplay>::write(Writer& writer, const core::CellDisplay& cell) {
  core::kCellDisplay.write(writer, cell);
}

void Write<core::CellCf>::write(Writer& writer, const core::CellCf& cell) {
  core::kCellCf.write(writer, cell);
}

void Write<core::PatchSheetCells>::write(Writer& writer, const core::PatchSheetCells& part) {
  core::kPatchSheetCells.write(writer, part);
}

void Write<core::PatchSheetRanges>::write(Writer& writer, const core::PatchSheetRanges& part) {
  core::kPatchSheetRanges.write(writer, part);
}

void Write<core::PatchSheetCols>::write(Writer& writer, const core::PatchSheetCols& part) {
  core::kPatchSheetCols.write(writer, part);
}

void Write<core::RowRuns>::write(Writer& writer, const core::RowRuns& runs) {
  core::kRowRuns.write(writer, runs);
}

void Write<core::PatchSheetRows>::write(Writer& writer, const core::PatchSheetRows& part) {
  core::kPatchSheetRows.write(writer, part);
}

void Write<core::PatchSheetMerges>::write(Writer& writer, const core::PatchSheetMerges& part) {
  core::kPatchSheetMerges.write(writer, part);
}

void Write<core::StructuralChange>::write(Writer& writer, const core::StructuralChange& change) {
  core::kStructuralChange.write(writer, change);
}

// Adds the braces that write_name_info_members leaves to its caller.
void Write<core::NameInfo>::write(Writer& writer, const core::NameInfo& name) {
  writer.begin_object();
  core::write_name_info_members(writer, name);
  writer.end_object();
}

void Write<core::CalcOptionsInfo>::write(Writer& writer, const core::CalcOptionsInfo& info) {
  core::kCalcOptionsInfo.write(writer, info);
}

void Write<core::RemoveDuplicatesReply>::write(Writer& writer,
                                               const core::RemoveDuplicatesReply& reply) {
  core::kRemoveDuplicatesReply.write(writer, reply);
}

void Write<core::SheetInfo>::write(Writer& writer, const core::SheetInfo& sheet) {
  core::kSheetInfo.write(writer, sheet);
}

void Write<core::Patch>::write(Writer& writer, const core::Patch& patch) {
  core::kPatch.write(writer, patch);
}

void Write<core::ApplyReply>::write(Writer& writer, const core::ApplyReply& reply) {
  core::kApplyReply.write(writer, reply);
}

void Write<core::DocumentInfo>::write(Writer& writer, const core::DocumentInfo& info) {
  core::kDocumentInfo.write(writer, info);
}

// Written by hand because the keys inside "params" are data, taken from the warning itself, and so
// cannot stand in a fixed table.
void Write<core::ImportWarning>::write(Writer& writer, const core::ImportWarning& warning) {
  writer.begin_object();
  writer.member("code", warning.code);
  // The key has to be followed at once by its value, here the nested object. Without parameters it
  // is still written, as an empty object.
  writer.key("params");
  writer.begin_object();
  for (const auto& [name, value] : warning.params)
    writer.member(name, value);
  writer.end_object();
  writer.member("text", warning.text);
  writer.member("count", warning.count);
  writer.end_object();
}

void Write<core::PivotInfo>::write(Writer& writer, const core::PivotInfo& pivot) {
  core::kPivotInfo.write(writer, pivot);
}

void Write<core::RangeSnapshot>::write(Writer& writer, const core::RangeSnapshot& block) {
  // A cell record of a styled number runs to about this many bytes; one early allocation spares
  // the reply text its doublings.
  constexpr std::size_t kCellBytes = 96;
  // Each text counts its bytes plus three, for two quotes and a comma. Characters that need
  // escaping take more, so the sum is an estimate and not a limit.
  std::size_t text_bytes = 0;
  for (const formula::SharedText& text : block.texts)
    text_bytes += text.view().size() + 3;
  // For 1,000 cells and texts of 40 and 60 bytes this asks for 96,000 + 43 + 63 = 96,106 bytes. It
  // has to come before the table writes anything to be of use.
  writer.reserve(block.cells.size() * kCellBytes + text_bytes);
  core::kRangeSnapshot.write(writer, block);
}

}  // namespace norva::platform::json
