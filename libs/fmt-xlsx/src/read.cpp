/*
 * Reads an .xlsx package into a workbook model, together with warnings about what could not be
 * kept. The entry point turns away compound files, opens the package and hands it to a single-use
 * reader object. That reader parses the workbook part first, then styles, sheets, names, tables
 * and cells, and after a recalculation the things that depend on computed values: filters,
 * drawings, pivot tables and slicers. Each part that is dealt with is marked as consumed, and the
 * parts left unmarked at the end are reported as dropped.
 */
#include "norva/xlsx/read.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/read_ahead.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/xlsx/comments.hpp"
#include "norva/xlsx/drawing.hpp"
#include "norva/xlsx/hyperlinks.hpp"
#include "norva/xlsx/names.hpp"
#include "norva/xlsx/slicers.hpp"
#include "norva/xlsx/pivot.hpp"
#include "norva/xlsx/protection.hpp"
#include "norva/xlsx/rel_types.hpp"
#include "norva/xlsx/shared_strings.hpp"
#include "norva/xlsx/table_parts.hpp"
#include "norva/xlsx/theme.hpp"
#include "norva/xlsx/worksheet.hpp"

namespace norva::xlsx {

using ooxml::PartName;
using ooxml::ReadError;
using ooxml::XmlEventKind;

namespace {

// Smaller parts are inflated on the reader's thread: a thread of their own would cost more than
// it overlaps.
constexpr std::uint64_t kReadAheadFrom = 1 << 20;

// Hands the reader the part's bytes as they are inflated; a large part is inflated ahead of the
// reader on a thread of its own, so the two overlap.
template <class Read>
auto with_part_source(const ooxml::Package& package, const ooxml::Part& part, Read&& read,
                      ooxml::ArchiveMemory memory = ooxml::ArchiveMemory::kept) {
  // The source handed to read refers to locals of this function, so read must be done with it when
  // it returns and must not keep it in its result.
  ooxml::PartReader bytes(package, part, memory);
  if (bytes.size() < kReadAheadFrom)
    return read(ooxml::XmlByteSource([&bytes](std::span<char> out) { return bytes.read(out); }));
  // Declared after the part's reader, which it draws from, and therefore destroyed before it.
  ooxml::ReadAhead ahead([&bytes](std::span<char> out) { return bytes.read(out); });
  return read(ooxml::XmlByteSource([&ahead](std::span<char> out) { return ahead.read(out); }));
}
constexpr std::string_view kStrictMainNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// A cell the file stores without a style (or with one that is the default) shows the default
// style, not its row's or column's, which only cells the file does not store take.
std::expected<void, ReadError> keep_unstyled_cells_plain(model::Workbook& workbook,
                                                        formula::SheetId sheet) {
  // Run once a sheet's cells and its row and column styles are in place. It gives an explicit
  // default style to the stored cells that would otherwise inherit one.
  const model::SheetModel& model = workbook.sheet_model(sheet);
  const auto styled = [](const auto& line) { return line.second.style.has_value(); };
  // Without a styled row or column there is nothing to inherit, and the walk over all stored cells
  // is saved.
  const bool styled_lines = std::ranges::any_of(model.cols(), styled) ||
                            std::ranges::any_of(model.rows().runs(), [](const auto& run) {
                              return run.second.value.style.has_value();
                            });
  if (!styled_lines) return {};
  for (const formula::CellRef& cell : workbook.engine.stored_cells(sheet)) {
    // The first test passes over cells with a style of their own, the second those that already
    // show the default. In a column with style 5, a stored cell without a style has 0 of its own
    // but shows 5, and is the kind that gets pinned.
    if (model.cell_style_id_in(cell.row, cell.col) != 0 || model.cell_style_id(cell.row, cell.col) == 0)
      continue;
    if (auto set = workbook.set_cell_style_id(cell, workbook.styles.own_default_style()); !set)
      return std::unexpected(ReadError::model(std::move(set.error())));
  }
  return {};
}

// The name is as the file spells it, before any repair, and the relationship id is not yet
// resolved to a part. A very hidden sheet has both flags set.
struct SheetEntry {
  std::string name;
  std::string rel_id;
  bool hidden = false;
  bool very_hidden = false;
};

// What the workbook part says, collected before any other part is opened. The position of an entry
// in sheets is the number that activeTab and a name's local sheet id refer to.
struct WorkbookXml {
  bool strict = false;  // strict conformance: other namespaces and relationship types
  std::vector<SheetEntry> sheets;
  std::vector<DefinedNameEntry> names;
  bool date1904 = false;
  bool full_calc_on_load = false;
  bool r1c1 = false;
  std::uint8_t calc_mode = 0;
  std::uint64_t active_tab = 0;
  std::optional<model::WorkbookProtection> protection;
  std::vector<PivotCacheEntry> pivot_caches;
  std::vector<std::string> slicer_caches;  // relationship ids, x14 and x15 lists alike
};

// Goes through the part once as a stream of events. Elements are matched by local name wherever
// they stand, so a namespace prefix makes no difference.
std::expected<WorkbookXml, ReadError> read_workbook_xml(std::string bytes, std::string_view part) {
  auto reader = ooxml::XmlReader::open(std::move(bytes));
  if (!reader) return std::unexpected(ooxml::xml_error_in(part, std::move(reader.error())));
  WorkbookXml out;
  // Set while a definedName element is open. Its formula can arrive as several text and reference
  // events, which are appended in turn; text elsewhere is ignored because this is empty.
  std::optional<DefinedNameEntry> name;
  while (true) {
    auto event = reader->next();
    if (!event) return std::unexpected(ooxml::xml_error_in(part, std::move(event.error())));
    if (event->kind == XmlEventKind::Eof) return out;
    if (event->kind == XmlEventKind::Text) {
      if (name) ooxml::push_text_event(name->formula, *event);
      continue;
    }
    if (event->kind == XmlEventKind::Reference) {
      if (name) ooxml::push_reference_event(name->formula, *event);
      continue;
    }
    if (event->kind == XmlEventKind::End) {
      if (name && ooxml::local_name(event->text) == "definedName") {
        out.names.push_back(std::move(*name));
        name.reset();
      }
      continue;
    }
    if (event->kind != XmlEventKind::Start && event->kind != XmlEventKind::Empty) continue;
    const ooxml::XmlTag& tag = event->tag;
    const std::string_view element = tag.local_name();
    if (element == "workbook") {
      // The namespace, not the conformance attribute, decides what the parts can be read as.
      for (const auto& attr : ooxml::start_tag_attributes(tag))
        if (attr.second == kStrictMainNamespace) out.strict = true;
    } else if (element == "definedName") {
      // An empty element has no formula, so there is no name to keep.
      if (event->kind == XmlEventKind::Empty) continue;
      DefinedNameEntry entry;
      entry.name = std::string(ooxml::start_tag_attr(tag, "name").value_or(""));
      entry.local_sheet_id = ooxml::attr_u64(tag, "localSheetId");
      entry.hidden = ooxml::start_tag_bool_attr(tag, "hidden").value_or(false);
      if (auto comment = ooxml::start_tag_attr(tag, "comment"))
        entry.comment = ooxml::decode_xstring(*comment).take();
      name = std::move(entry);
    } else if (element == "sheet") {
      auto sheet_name = ooxml::start_tag_attr(tag, "name");
      auto id = ooxml::start_tag_attr(tag, "id");
      // A sheet that cannot be named or found makes the whole part malformed, in contrast to one
      // whose relationship leads nowhere, which create_sheets only warns about.
      if (!sheet_name || !id) return std::unexpected(ReadError::malformed(part, "<sheet> without name or r:id"));
      SheetEntry entry{std::string(*sheet_name), std::string(*id)};
      const std::optional<std::string_view> state = ooxml::start_tag_attr(tag, "state");
      if (state && *state == "veryHidden") {
        entry.hidden = entry.very_hidden = true;
      } else if (state && *state != "visible") {
        // An unknown state counts as hidden, and only "visible" or no state at all shows the
        // sheet.
        entry.hidden = true;
      }
      out.sheets.push_back(std::move(entry));
    } else if (element == "calcPr") {
      const std::optional<std::string_view> mode = ooxml::start_tag_attr(tag, "calcMode");
      out.calc_mode = mode ? parse_calc_mode(*mode) : 0;
      out.full_calc_on_load = ooxml::start_tag_bool_attr(tag, "fullCalcOnLoad").value_or(false);
      out.r1c1 = ooxml::start_tag_attr(tag, "refMode") == "R1C1";
    } else if (element == "workbookPr") {
      out.date1904 = ooxml::start_tag_bool_attr(tag, "date1904").value_or(false);
    } else if (element == "workbookView") {
      // With several views, the first one that gives a tab other than 0 decides.
      if (out.active_tab == 0) out.active_tab = ooxml::attr_u64(tag, "activeTab").value_or(0);
    } else if (element == "pivotCache") {
      // An entry without a readable id or relationship names no cache part.
      const auto cache_id = ooxml::attr_u32(tag, "cacheId");
      const auto rel_id = ooxml::start_tag_attr(tag, "id");
      if (cache_id && rel_id) out.pivot_caches.push_back({*cache_id, std::string(*rel_id)});
    } else if (element == "slicerCache") {
      if (const auto rel_id = ooxml::start_tag_attr(tag, "id")) out.slicer_caches.emplace_back(*rel_id);
    } else if (element == "workbookProtection") {
      out.protection = read_workbook_protection(tag_attrs(tag));
    }
  }
}

// Shortens a relationship type to its last segment for a warning; text without a slash is kept
// whole.
std::string relationship_type_tail(std::string_view type) {
  const std::size_t slash = type.rfind('/');
  return std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

// Ties a sheet entry to its id in the model and its part. The name is the file's own, which can
// differ from the model's after a repair; model_name gives the latter.
struct CreatedSheet {
  std::string name;
  formula::SheetId id = 0;
  PartName part;
};

// Holds the package and everything that has to wait for a later step of the reading. An object is
// good for one run only, because run moves the report, and some parts' bytes, out of it.
class WorkbookReader {
 public:
  WorkbookReader(ooxml::Package package, platform::WorkerPool* pool, ooxml::ArchiveMemory memory)
      : package_(std::move(package)), pool_(pool), archive_memory_(memory) {}

  std::expected<WorkbookRead, ReadError> run() {
    // Positions are stored instead of pointers. If a name occurs twice, the first part is the one
    // found.
    for (std::size_t i = 0; i < package_.parts.size(); ++i) part_index_.emplace(package_.parts[i].name, i);
    const std::optional<PartName> workbook_part = ooxml::office_document_target(package_);
    if (!workbook_part)
      return std::unexpected(ReadError::missing_part("officeDocument relationship (xl/workbook.xml)"));
    auto workbook_bytes = part_bytes(*workbook_part);
    if (!workbook_bytes) return std::unexpected(std::move(workbook_bytes.error()));
    auto xml = read_workbook_xml(std::move(*workbook_bytes), workbook_part->view());
    if (!xml) return std::unexpected(std::move(xml.error()));
    // A strict workbook names its parts by other relationship types: read as transitional, it
    // would lose its sheets, styles and strings without a word.
    if (xml->strict) return std::unexpected(ReadError::unsupported("strict Open XML workbooks"));
    if (xml->date1904) return std::unexpected(ReadError::unsupported("date1904"));
    consume(*workbook_part);
    consume_text("/docProps/core.xml");
    consume_text("/docProps/app.xml");

    WorkbookRead result;
    result.source.default_font = builtin_default_font();
    std::optional<model::ThemeColors> theme_colours;
    // A theme is optional: without the relationship or its part the model keeps its own colours.
    // The raw bytes are kept in the result as well as the parsed colours.
    if (auto theme = ooxml::relationship_by_type(package_, *workbook_part, kThemeRelType)) {
      if (const ooxml::Part* part = find(*theme)) {
        auto colours = read_theme(part->data, theme->view());
        if (!colours) return std::unexpected(ReadError::package(std::move(colours.error())));
        theme_colours = std::move(*colours);
        result.source.theme = part->data;
        consume(*theme);
      }
    }

    result.workbook = std::make_unique<model::Workbook>();
    model::Workbook& workbook = *result.workbook;
    if (theme_colours) workbook.theme = std::move(*theme_colours);
    std::vector<model::StyleId> style_map;
    std::vector<model::DxfStyle> dxfs;
    std::map<std::uint32_t, std::string> number_formats;
    if (auto styles_part = ooxml::relationship_by_type(package_, *workbook_part, kStylesRelType)) {
      // The bytes are moved out, since nothing reads the styles part a second time.
      auto bytes = take_part_bytes(*styles_part);
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      auto styles = read_styles(std::move(*bytes), styles_part->view(), report_);
      if (!styles) return std::unexpected(std::move(styles.error()));
      style_map.reserve(styles->cell_styles.size());
      // Maps a position in the file's style list to the model's style id; the cells refer to
      // styles by that position.
      for (const model::CellStyle& style : styles->cell_styles)
        style_map.push_back(workbook.intern_style(style));
      // Table styles the model refuses cost only a warning, and the workbook is still read.
      if (auto refused = model::set_table_styles(workbook, std::move(styles->table_styles)); !refused)
        ooxml::push_warning(report_, ooxml::warn_arg(ooxml::warning("xlsx.styles.tableStylesDropped"),
                                                     "error", refused.error().message()));
      dxfs = std::move(styles->dxfs);
      number_formats = std::move(styles->number_formats);
      result.source.default_font = styles->default_font;
      consume(*styles_part);
    }
    // The part is only marked here, which keeps it out of the warnings about dropped parts.
    if (auto metadata = ooxml::relationship_by_type(package_, *workbook_part, kSheetMetadataRelType))
      consume(*metadata);
    // The shared strings are read once the cells' reading has started; their fault comes first,
    // as when they were read before the sheets were made.
    std::optional<SharedStringsRead> shared_strings;
    if (auto strings_part = ooxml::relationship_by_type(package_, *workbook_part, kSharedStringsRelType)) {
      // Checked at once, because the function given to shared_strings dereferences the result of
      // find without a test.
      if (!find(*strings_part)) return std::unexpected(ReadError::missing_part(strings_part->view()));
      consume(*strings_part);
      strings_part_ = std::move(*strings_part);
      // The function may run later than this line, so it uses the member strings_part_, which must
      // be set before, and not the local name.
      shared_strings.emplace([this] {
        return with_part_source(package_, *find(*strings_part_), [&](ooxml::XmlByteSource source) {
          return read_shared_strings(std::move(source), strings_part_->view());
        });
      });
    } else {
      shared_strings.emplace();
    }
    // One entry for each sheet in the file's order, empty for a sheet that was skipped, so that
    // positions in the file still lead to the right sheet.
    std::vector<std::optional<formula::SheetId>> positions;
    // Called on the spot. As a function of its own it can stop at the first error without leaving
    // run, so that an error in the shared strings can be looked at first.
    const auto cells = [&]() -> std::expected<void, ReadError> {
      if (auto created = create_sheets(workbook, *workbook_part, xml->sheets); !created) return created;
      if (worksheets_.empty() && chart_sheets_.empty())
        return std::unexpected(ReadError::malformed(workbook_part->view(), "no worksheets"));
      // Keyed by the file's names, with views into the lists of created sheets, which no longer
      // change. Worksheets come second and so replace a chart sheet of the same name.
      std::unordered_map<std::string_view, formula::SheetId> created;
      for (const auto* list : {&chart_sheets_, &worksheets_})
        for (const CreatedSheet& sheet : *list) created.insert_or_assign(sheet.name, sheet.id);
      positions.reserve(xml->sheets.size());
      for (const SheetEntry& entry : xml->sheets) {
        auto found = created.find(entry.name);
        positions.push_back(found == created.end() ? std::nullopt : std::optional(found->second));
      }

      // The slicer caches' names have to be known before the defined names are read, as
      // read_defined_names takes them.
      const std::set<std::string> slicer_cache_names = read_slicers(package_, *workbook_part, xml->slicer_caches);
      result.source.name_texts =
          read_defined_names(workbook, xml->names, positions, renames_, slicer_cache_names, report_);

      if (auto tables = read_tables(workbook, dxfs); !tables) return tables;

      // Tracking starts before the first cell is read, which is what puts every cell in the log
      // for the recalculation below.
      workbook.begin_change_tracking();
      return read_worksheets(workbook, style_map, dxfs, *shared_strings);
    }();
    // Both results are tested only now, the strings first; their error wins even when the cells
    // failed too.
    if (auto strings = shared_strings->read(); !strings) return std::unexpected(std::move(strings.error()));
    if (!cells) return std::unexpected(std::move(cells.error()));
    // Every cell is in the log: recalculating every formula is the same and cheaper.
    workbook.engine.flush_changes_recalculating_all();

    for (const CreatedSheet& sheet : chart_sheets_) {
      // A chart sheet's part given a worksheet's content type is still compressed.
      if (ooxml::Part* part = find(sheet.part)) {
        if (auto inflated = ooxml::inflate_part(package_, *part); !inflated)
          return std::unexpected(ReadError::package(std::move(inflated.error())));
      }
      auto drawing = find_chartsheet_drawing(package_, sheet.part);
      if (!drawing) return std::unexpected(std::move(drawing.error()));
      // A chart sheet without a drawing stays in the workbook as an empty sheet with a warning.
      // The others join the drawing list behind the worksheets' drawings, which were queued during
      // the reading of the cells.
      if (*drawing) {
        drawings_.push_back({&sheet, std::move(**drawing)});
      } else {
        ooxml::push_warning(report_, ooxml::warn_arg(ooxml::warning("xlsx.chartSheet.noChart"),
                                                     "sheet", sheet.name));
      }
    }
    // Filters test cell values, so they have to wait for the recalculation above.
    for (const CreatedSheet& sheet : worksheets_) {
      if (auto applied = reapply_imported_filters(workbook, sheet.id); !applied)
        return std::unexpected(std::move(applied.error()));
    }
    if (auto drawings = read_drawings(workbook); !drawings) return std::unexpected(std::move(drawings.error()));

    if (auto annotations = read_annotations(workbook, *workbook_part); !annotations)
      return std::unexpected(std::move(annotations.error()));
    // The pivot tables come after the cells they are built from, and before the charts and slicers
    // bound to them.
    if (!xml->pivot_caches.empty()) {
      std::vector<PivotSheet> pivot_sheets;
      for (const CreatedSheet& sheet : worksheets_) pivot_sheets.push_back({sheet.name, sheet.id, sheet.part});
      const MarkRead mark_read = [this](const PartName& name) { consume(name); };
      auto warnings = read_pivots(package_, *workbook_part, workbook, xml->pivot_caches, number_formats,
                                  pivot_sheets, mark_read);
      if (!warnings) return std::unexpected(std::move(warnings.error()));
      ooxml::push_pending_warnings(report_, std::move(*warnings));
      // GETPIVOTDATA reads the tables just put in place.
      workbook.recalculate_all();
      // The changes made by this recalculation belong to the loading, so they are taken and
      // dropped.
      workbook.take_changed_cells();
    }
    // The sources were gathered with the drawings but can be bound only now that the pivot tables
    // exist.
    for (const auto& [sheet, sources] : pivot_charts_)
      push_warnings(workbook, *sheet, read_pivot_chart_source(workbook, sheet->id, sources));
    // Bound pivot charts take their series from the tables' outputs.
    if (!pivot_charts_.empty())
      for (const CreatedSheet& sheet : worksheets_) model::refresh_sheet_pivots(workbook, sheet.id);

    // Slicers come last of all: they need the frames collected from the drawings, and the tables
    // and pivot tables they filter.
    if (!xml->slicer_caches.empty()) {
      std::vector<SlicerSheet> slicer_sheets;
      for (const CreatedSheet& sheet : worksheets_) slicer_sheets.push_back({sheet.name, sheet.id, sheet.part});
      const MarkRead mark_read = [this](const PartName& name) { consume(name); };
      ooxml::push_pending_warnings(
          report_, read_slicer_caches(package_, workbook,
                                      {*workbook_part, xml->slicer_caches, slicer_sheets, positions,
                                       slicer_frames_, mark_read}));
    }

    // Done after all sheets exist. The model can refuse to hide a sheet, and that sheet then stays
    // visible with a warning.
    for (const auto& [id, entry] : states_) {
      if (!entry.hidden) continue;
      if (!workbook.set_sheet_hidden(id, true, entry.very_hidden))
        ooxml::push_warning(report_, ooxml::warn_arg(ooxml::warning("xlsx.sheet.allHidden"), "sheet",
                                                     workbook.engine.sheet_name(id).value_or("")));
    }
    workbook.set_workbook_protection(xml->protection);
    workbook.set_calc_settings(model::CalcSettings{static_cast<model::CalcMode>(xml->calc_mode),
                                                   xml->full_calc_on_load, xml->r1c1});
    // The tab number comes from the file and may be out of range or mean a skipped sheet; the
    // stored active sheet is then left unset. Going through positions keeps tab 2 on the third
    // entry even when the second was skipped.
    if (xml->active_tab < positions.size() && positions[xml->active_tab])
      workbook.stored_active_sheet = positions[xml->active_tab];

    // Whatever no step has marked is not carried into the model, and each such part is reported
    // with its content type.
    for (const ooxml::Part& part : package_.parts) {
      if (consumed_.contains(part.name)) continue;
      ooxml::PendingWarning warning = ooxml::warning("xlsx.package.partDropped");
      ooxml::warn_arg(warning, "part", part.name.str());
      ooxml::warn_arg(warning, "contentType", part.content_type);
      ooxml::push_warning(report_, std::move(warning));
    }
    result.texts = std::move(report_.texts);
    result.warnings = std::move(report_.warnings);
    return result;
  }

 private:
  // The pointer leads into the package's list of parts; null means that there is no such part.
  ooxml::Part* find(const PartName& name) {
    auto found = part_index_.find(name);
    return found == part_index_.end() ? nullptr : &package_.parts[found->second];
  }
  // A part, inflated when it was deferred; MissingPart when it is not there.
  std::expected<ooxml::Part*, ReadError> inflated_part(const PartName& name) {
    ooxml::Part* part = find(name);
    if (!part) return std::unexpected(ReadError::missing_part(name.view()));
    if (auto inflated = ooxml::inflate_part(package_, *part); !inflated)
      return std::unexpected(ReadError::package(std::move(inflated.error())));
    return part;
  }
  // A part's bytes copied out of the package.
  std::expected<std::string, ReadError> part_bytes(const PartName& name) {
    auto part = inflated_part(name);
    if (!part) return std::unexpected(std::move(part.error()));
    return (*part)->data;
  }
  // A part's bytes moved out of the package, for a part read once and not needed again.
  std::expected<std::string, ReadError> take_part_bytes(const PartName& name) {
    auto part = inflated_part(name);
    if (!part) return std::unexpected(std::move(part.error()));
    // The part stays in the package but its data is gone, so nothing may read it afterwards.
    return std::move((*part)->data);
  }

  void consume(const PartName& name) { consumed_.insert(name); }
  // Text that is not a valid part name is ignored; marking a part that does not exist has no
  // effect.
  void consume_text(std::string_view text) {
    if (auto name = ooxml::part_name_from_str(text)) consume(*name);
  }

  // Makes a sheet in the model for each usable entry, in the file's order, without reading its
  // content. Entries with no part inside the package, or of another type than worksheet or chart
  // sheet, are skipped with a warning. A target that cannot be resolved is an error.
  std::expected<void, ReadError> create_sheets(model::Workbook& workbook, const PartName& workbook_part,
                                               const std::vector<SheetEntry>& entries) {
    const ooxml::Relationships* relationships = ooxml::part_relationships(package_, workbook_part);
    bool first = true;
    for (const SheetEntry& entry : entries) {
      const ooxml::Relationship* link =
          relationships ? ooxml::find_relationship(*relationships, entry.rel_id) : nullptr;
      if (!link || link->external) {
        ooxml::push_warning(report_, ooxml::warn_arg(ooxml::warning("xlsx.sheet.noPart"), "sheet", entry.name));
        continue;
      }
      const bool chart_sheet = link->type == kChartsheetRelType;
      if (!chart_sheet && link->type != kWorksheetRelType) {
        ooxml::PendingWarning warning = ooxml::warning("xlsx.sheet.notWorksheet");
        ooxml::warn_arg(warning, "sheet", entry.name);
        ooxml::warn_arg(warning, "relType", relationship_type_tail(link->type));
        ooxml::push_warning(report_, std::move(warning));
        continue;
      }
      auto part = ooxml::resolve_target(workbook_part, link->target);
      if (!part) return std::unexpected(ReadError::package(std::move(part.error())));
      const std::string name = model_sheet_name(entry.name, entries);
      formula::SheetId id = 0;
      // A new workbook already has a sheet with id 0, which the first usable entry takes over by
      // renaming. Skipped entries before it do not use it up, so no spare sheet is left behind.
      if (first) {
        if (auto renamed = workbook.rename_sheet(0, name); !renamed)
          return std::unexpected(ReadError::model(std::move(renamed.error())));
        first = false;
      } else {
        auto added = workbook.add_sheet(name);
        if (!added) return std::unexpected(ReadError::model(std::move(added.error())));
        id = *added;
      }
      consume(*part);
      CreatedSheet created{entry.name, id, std::move(*part)};
      if (chart_sheet) {
        auto model = workbook.sheet_model_mut(id);
        if (!model) return std::unexpected(ReadError::model(std::move(model.error())));
        (*model)->chart_sheet = true;
        chart_sheets_.push_back(std::move(created));
      } else {
        worksheets_.push_back(std::move(created));
      }
      // Hiding is put off until every sheet exists; run applies it near the end.
      states_.emplace_back(id, entry);
    }
    return {};
  }

  // The entry's name, or a repaired one the model can hold; references follow the repair.
  std::string model_sheet_name(const std::string& name, const std::vector<SheetEntry>& entries) {
    if (!sheet_name_needs_repair(name)) return name;
    // A candidate is taken if it matches, ignoring case, any name in the file, including those of
    // later sheets, or the result of an earlier repair.
    std::string repaired = repaired_sheet_name(name, [&](std::string_view candidate) {
      auto same = [&](std::string_view other) { return platform::eq_ignore_case(other, candidate); };
      return std::ranges::any_of(entries, [&](const SheetEntry& e) { return same(e.name); }) ||
             std::ranges::any_of(renames_, [&](const SheetRename& r) { return same(r.to); });
    });
    ooxml::PendingWarning warning = ooxml::warning("xlsx.sheet.renamed");
    ooxml::warn_arg(warning, "name", name);
    ooxml::warn_arg(warning, "sheet", repaired);
    ooxml::push_warning(report_, std::move(warning));
    renames_.push_back(SheetRename{name, repaired});
    return repaired;
  }

  // Reads the cells sheet by sheet in the file's order. Drawings and hyperlinks are only noted,
  // since they are handled after the recalculation.
  std::expected<void, ReadError> read_worksheets(model::Workbook& workbook,
                                                 const std::vector<model::StyleId>& style_map,
                                                 const std::vector<model::DxfStyle>& dxfs,
                                                 SharedStringsRead& shared_strings) {
    std::uint64_t text_bytes = 0;
    for (auto sheet_at = worksheets_.begin(); sheet_at != worksheets_.end(); ++sheet_at) {
      const CreatedSheet& sheet = *sheet_at;
      // Inflated as it is read and left deferred, so a part named by two sheets reads twice. The
      // last read of a part may give its archive's pages back; the part is then read as empty by
      // any reader that asks for it again.
      const ooxml::Part* part = find(sheet.part);
      if (!part) return std::unexpected(ReadError::missing_part(sheet.part.view()));
      // So is a part the shared strings' reading may still be inflating.
      const bool read_again = sheet.part == strings_part_ ||
                              std::any_of(std::next(sheet_at), worksheets_.end(),
                                          [&](const CreatedSheet& later) { return later.part == sheet.part; });
      // Only the last read of a part may use the caller's memory mode; while another read can
      // follow, the archive's pages are kept.
      const ooxml::ArchiveMemory memory = read_again ? ooxml::ArchiveMemory::kept : archive_memory_;
      SheetReadContext context{workbook, sheet.id, model_name(workbook, sheet.id), style_map, dxfs,
                               shared_strings, report_, renames_, {}, {}, {}, {}, pool_, text_bytes, sheet.part.view(),
                               model::CellBlockLoader(sheet.id)};
      auto read = with_part_source(
          package_, *part,
          [&](ooxml::XmlByteSource source) { return read_worksheet(context, std::move(source), sheet.part.view()); },
          memory);
      // With its pages given back the part can no longer be inflated, so it is taken off the list
      // of deferred parts.
      if (memory == ooxml::ArchiveMemory::given_back) package_.deferred.erase(sheet.part);
      if (!read) return read;
      // Must follow the reading of the sheet, as it compares the cells with the styles of their
      // rows and columns.
      if (auto plain = keep_unstyled_cells_plain(workbook, sheet.id); !plain) return plain;
      if (context.drawing_rel_id) {
        if (auto queued = queue_drawing(sheet, *context.drawing_rel_id); !queued) return queued;
      }
      if (!context.hyperlinks.empty()) pending_links_.emplace_back(&sheet, std::move(context.hyperlinks));
    }
    return {};
  }

  // Before the cells, so that formulas inside tables read without their own table's name.
  std::expected<void, ReadError> read_tables(model::Workbook& workbook, std::span<const model::DxfStyle> dxfs) {
    std::vector<TableSheet> sheets;
    for (const CreatedSheet& sheet : worksheets_) sheets.push_back({model_name(workbook, sheet.id), sheet.id, sheet.part});
    auto warnings = read_table_parts(package_, workbook, sheets, dxfs, [this](const PartName& name) { consume(name); });
    if (!warnings) return std::unexpected(std::move(warnings.error()));
    for (ooxml::PendingWarning& warning : *warnings) ooxml::push_warning(report_, std::move(warning));
    return {};
  }

  // The worksheet's drawing goes to the drawing work list when its relationship leads to one.
  std::expected<void, ReadError> queue_drawing(const CreatedSheet& sheet, const std::string& rel_id) {
    const ooxml::Relationships* list = ooxml::part_relationships(package_, sheet.part);
    const ooxml::Relationship* link = list ? ooxml::find_relationship(*list, rel_id) : nullptr;
    // A broken link to a drawing costs the drawing and gives a warning, while a target that cannot
    // be resolved below ends the reading.
    if (!link || link->external || link->type != kDrawingRelType) {
      ooxml::PendingWarning warning = ooxml::warning("xlsx.drawing.relMissing");
      ooxml::warn_arg(warning, "sheet", sheet.name);
      ooxml::warn_arg(warning, "rid", rel_id);
      ooxml::push_warning(report_, std::move(warning));
      return {};
    }
    auto target = ooxml::resolve_target(sheet.part, link->target);
    if (!target) return std::unexpected(ReadError::package(std::move(target.error())));
    drawings_.push_back({&sheet, std::move(*target)});
    return {};
  }

  // Worksheets' drawings first, in sheet order, then the chart sheets', as queued.
  std::expected<void, ReadError> read_drawings(model::Workbook& workbook) {
    const MarkPartRead mark_read = [this](const PartName& name) { consume(name); };
    for (const auto& [sheet, part] : drawings_) {
      std::vector<PivotChartSource> sources;
      // Slicer frames go straight into the member map, under the sheet's id. The chart cache
      // budget is one for the whole workbook, shared by all its drawings.
      DrawingReadState state{mark_read, slicer_frames_[sheet->id], sources, cache_budget_};
      auto warnings = read_drawing_part(package_, workbook, sheet->id, part, state);
      if (!warnings) return std::unexpected(std::move(warnings.error()));
      push_warnings(workbook, *sheet, std::move(*warnings));
      if (!sources.empty()) pivot_charts_.emplace_back(sheet, std::move(sources));
    }
    return {};
  }

  // Once the cells are calculated: rows the file marked filtered but that pass count as hidden by
  // the user, then the rows the filter excludes are hidden. Tables' filters likewise: of the rows
  // the file hides under one, those it excludes count as hidden by it.
  static std::expected<void, ReadError> reapply_imported_filters(model::Workbook& workbook, formula::SheetId sheet) {
    // Turns the model's errors into read errors and drops any value, so the calls below can be
    // tested in the same way.
    auto step = [](auto done) -> std::expected<void, ReadError> {
      if (!done) return std::unexpected(ReadError::model(std::move(done.error())));
      return {};
    };
    if (model::sheet_auto_filter(workbook, sheet)) {
      // Must come before the filter is applied again, as it settles which rows the user hid before
      // the filter marks its own.
      if (auto done = step(model::reconcile_imported_filter_rows(workbook, sheet)); !done) return done;
      if (auto done = step(model::reapply_auto_filter(workbook, sheet)); !done) return done;
    }
    // A copy, because the calls in the loop change the sheet that the tables belong to.
    const std::vector<model::Table> tables = workbook.sheet_model(sheet).tables;
    for (const model::Table& table : tables) {
      if (!table.auto_filter || table.auto_filter->columns.empty()) continue;
      const model::AutoFilter& filter = *table.auto_filter;
      const std::vector<model::PreparedFilter> prepared = model::prepare_filter_columns(workbook, sheet, filter);
      model::CellFormatCache formats;
      std::vector<model::RowRun> excluded;
      workbook.sheet_model(sheet).rows().for_each_line(
          [&](std::uint32_t row, const model::RowInfo& info) {
            // Only rows that are hidden and not yet put down to a filter are in question. Those
            // that would pass the filter were hidden by the user and are left alone.
            if (!info.hidden || info.filtered) return;
            if (model::row_passes_filters(workbook, sheet, prepared, row, std::nullopt, formats))
              return;
            model::RowInfo marked = info;
            marked.filtered = true;
            // The rows are collected as runs and changed after the walk, so the rows are not
            // altered while they are being gone through.
            model::append_record_run(excluded, row, row, marked);
          },
          filter.r0 + 1, filter.r1);
      if (auto done = step(model::apply_row_changes(workbook, sheet, excluded)); !done) return done;
      if (auto done = step(model::reapply_table_filter(workbook, sheet, table.id)); !done) return done;
    }
    return {};
  }

  // Adds the sheet's name to warnings from readers that do not know it, using the name in the
  // model and not the one in the file.
  void push_warnings(const model::Workbook& workbook, const CreatedSheet& sheet,
                     std::vector<ooxml::PendingWarning> warnings) {
    for (ooxml::PendingWarning& warning : warnings) {
      ooxml::warn_arg(warning, "sheet", model_name(workbook, sheet.id));
      ooxml::push_warning(report_, std::move(warning));
    }
  }

  // Persons are read before the comments, which refer to them as authors. Problems with hyperlinks
  // only give warnings, while persons and comments can end the reading.
  std::expected<void, ReadError> read_annotations(model::Workbook& workbook, const PartName& workbook_part) {
    for (const auto& [sheet, links] : pending_links_)
      push_warnings(workbook, *sheet, read_hyperlinks(package_, workbook, sheet->id, sheet->part, links));
    const MarkRead mark_read = [this](const PartName& name) { consume(name); };
    auto persons = read_persons(package_, workbook_part, mark_read);
    if (!persons) return std::unexpected(std::move(persons.error()));
    workbook.persons = std::move(*persons);
    for (const CreatedSheet& sheet : worksheets_) {
      auto warnings = read_comments(package_, workbook, sheet.id, sheet.part, workbook.persons, mark_read);
      if (!warnings) return std::unexpected(std::move(warnings.error()));
      push_warnings(workbook, sheet, std::move(*warnings));
    }
    return {};
  }

  // The name as the model has it, after a repair if there was one; an unknown id gives an empty
  // string.
  static std::string model_name(const model::Workbook& workbook, formula::SheetId id) {
    return workbook.engine.sheet_name(id).value_or("");
  }

  ooxml::Package package_;
  // Leads from a part's name to its position in the package's list, so that list must not be
  // reordered or shortened after run has filled the map.
  std::unordered_map<PartName, std::size_t, ooxml::PartNameHash> part_index_;
  platform::WorkerPool* pool_ = nullptr;
  ooxml::ArchiveMemory archive_memory_ = ooxml::ArchiveMemory::kept;
  ooxml::ImportReport report_;
  // Names of the parts some step has dealt with; run reports the others as dropped.
  std::set<PartName, ooxml::PartNameLess> consumed_;
  std::optional<PartName> strings_part_;
  // Filled by create_sheets and not changed after it, because the lists of links, drawings and
  // pivot charts below hold pointers to the elements. Adding a sheet later could leave those
  // pointers dangling.
  std::vector<CreatedSheet> worksheets_;
  std::vector<CreatedSheet> chart_sheets_;
  std::vector<std::pair<formula::SheetId, SheetEntry>> states_;
  // Repaired names with their originals, so that formulas and names written with the old spelling
  // still find the sheet.
  std::vector<SheetRename> renames_;
  std::vector<std::pair<const CreatedSheet*, std::vector<PendingHyperlink>>> pending_links_;
  std::vector<std::pair<const CreatedSheet*, PartName>> drawings_;
  ooxml::ChartCacheBudget cache_budget_;
  std::vector<std::pair<const CreatedSheet*, std::vector<PivotChartSource>>> pivot_charts_;
  // By sheet, for the slicers to find their positions by name.
  std::map<formula::SheetId, std::vector<SlicerFrame>> slicer_frames_;
};

// An encrypted workbook is a compound file (as is a legacy binary one), never a ZIP archive.
bool is_compound_file(platform::ByteView bytes) {
  constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // The length is tested first, as the comparison would otherwise run past the end of a short
  // input.
  return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// The stream an encrypted package is kept in, named in UTF-16 in the compound file's directory.
std::string compound_file_kind(platform::ByteView bytes) {
  std::string name;
  // Each ASCII letter is followed by a zero byte, which is its UTF-16 form with the low byte
  // first.
  for (char c : std::string_view("EncryptedPackage")) name.append({c, '\0'});
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The name is searched for in the raw bytes, without parsing the directory. The answer only
  // chooses between two error messages.
  if (text.find(name) != std::string_view::npos)
    return "the workbook is encrypted (protected by a password to open) and cannot be opened";
  return "a compound-file document (such as a legacy .xls workbook) is not an .xlsx package";
}

}  // namespace

// The numbers are later cast to the model's CalcMode and must match its values. Unknown text gives
// 0, the same as a missing attribute.
std::uint8_t parse_calc_mode(std::string_view text) {
  if (text == "autoNoTable") return 1;
  if (text == "manual") return 2;
  return 0;
}

bool sheet_name_needs_repair(std::string_view name) {
  // The test for an empty name has to come first, because front and back need at least one
  // character. The length is counted in characters and not in bytes.
  return name.empty() || platform::scalar_count(name) > model::max_sheet_name_chars ||
         name.find_first_of("[]:*?/\\") != std::string_view::npos || name.front() == '\'' ||
         name.back() == '\'';
}

// Replaces forbidden characters one for one, cuts the name to the limit and adds a number while
// the result is taken. "A/B" becomes "A_B", or "A_B (2)" if that exists. The function taken must
// accept some candidate in the end, or the loop does not stop.
std::string repaired_sheet_name(std::string_view name,
                                const std::function<bool(std::string_view)>& taken) {
  // Whole scalars only, so that a cut never splits a character.
  std::vector<std::string> chars;
  for (std::size_t at = 0; at < name.size();) {
    const platform::Utf8Step step = platform::next_scalar(name, at);
    std::string one;
    const char32_t c = step.scalar;
    // The test for ASCII is needed before the cast, which would cut a larger scalar down: U+012F
    // would become 0x2F, a slash.
    if (c < 0x80 && std::string_view("[]:*?/\\").find(static_cast<char>(c)) != std::string_view::npos)
      one = "_";
    else
      platform::append_utf8(one, c);
    chars.push_back(std::move(one));
    at += step.length;
  }
  // An apostrophe is forbidden only at either end of the name, and stays as it is elsewhere.
  if (!chars.empty() && chars.front() == "'") chars.front() = "_";
  if (!chars.empty() && chars.back() == "'") chars.back() = "_";
  if (chars.empty()) chars.push_back("Sheet");
  auto joined = [&](std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < chars.size() && i < limit; ++i) out.append(chars[i]);
    return out;
  };
  std::string candidate = joined(model::max_sheet_name_chars);
  for (std::uint32_t number = 2; taken(candidate); ++number) {
    const std::string suffix = " (" + std::to_string(number) + ")";
    // The name is cut again to make room for the suffix, so " (2)" takes four characters off the
    // limit and " (10)" takes five. The suffix is plain ASCII, so its size in bytes is its length
    // in characters.
    candidate = joined(model::max_sheet_name_chars - suffix.size()) + suffix;
  }
  return candidate;
}

// The test for a compound file comes first, so that an encrypted or legacy workbook gets a message
// of its own and not an error about a broken archive.
std::expected<WorkbookRead, ReadError> read_workbook(platform::ByteView bytes, platform::WorkerPool* pool,
                                                     ooxml::ArchiveMemory memory) {
  if (is_compound_file(bytes)) return std::unexpected(ReadError::unsupported(compound_file_kind(bytes)));
  // The large parts, each read by one reader in turn, are inflated as they are read.
  auto package = ooxml::open_package(bytes, {}, pool, kStreamedPartTypes);
  if (!package) return std::unexpected(ReadError::package(std::move(package.error())));
  WorkbookReader reader(std::move(*package), pool, memory);
  return reader.run();
}

}  // namespace norva::xlsx
