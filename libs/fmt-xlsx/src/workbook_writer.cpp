/*
 * Turns a workbook model into the bytes of an xlsx package. write_workbook drives it: each tab is
 * written with the parts it needs, then theme, styles, shared strings, persons and caches, and at
 * last the package is zipped. The sheet writers share state over the whole save, such as the
 * string table, the counters and the pivot cache ids, so the parts that print this state have to
 * come after the loop over the tabs. Worksheets and shared strings are printed in pieces on the
 * worker pool, while the workbook part may be printed twice.
 */
#include "norva/xlsx/workbook_writer.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "attributes.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/xlsx/namespaces.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/xlsx/drawing.hpp"
#include "norva/xlsx/formula_file_form.hpp"
#include "norva/xlsx/later_parts.hpp"
#include "norva/xlsx/protection.hpp"
#include "norva/xlsx/rel_types.hpp"
#include "norva/xlsx/styles_writer.hpp"
#include "norva/xlsx/theme_writer.hpp"
#include "norva/xlsx/worksheet_writer.hpp"

namespace norva::xlsx {

namespace {

// The shared strings part is printed in pieces of this many texts, in parallel.
constexpr std::size_t kTextsPerPiece = 16384;

constexpr std::string_view kCorePropertiesNamespace =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr std::string_view kExtendedPropertiesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";

constexpr std::string_view kWorkbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr std::string_view kChartsheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";
constexpr std::string_view kThemeType = "application/vnd.openxmlformats-officedocument.theme+xml";
constexpr std::string_view kStylesType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr std::string_view kMetadataType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml";
constexpr std::string_view kCorePropertiesType =
    "application/vnd.openxmlformats-package.core-properties+xml";
constexpr std::string_view kAppPropertiesType =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";

// The package being filled. Part names written here are constants or built from counters, so
// they always validate; should one not, the first failure is kept and ends the save.
class PackageBuilder {
 public:
  ooxml::Package package;

  // A name that does not parse drops the part without telling the caller; the failure shows only
  // in error(), which write_workbook checks before it zips.
  void put(std::string name, std::string_view content_type, std::string data) {
    if (auto parsed = parse(std::move(name))) {
      ooxml::put_part(package, std::move(*parsed), content_type, std::move(data));
    }
  }
  // Takes content that is already deflated. write_workbook calls it twice for the same name, first
  // with empty content to hold the part's place and later with the real content.
  void put_deflated(std::string name, std::string_view content_type, ooxml::DeflatedContent content) {
    if (auto parsed = parse(std::move(name))) {
      ooxml::put_deflated_part(package, std::move(*parsed), content_type, std::move(content));
    }
  }
  // The source is the part that the relationships belong to, not the part they are stored in. An
  // empty list adds nothing, so a sheet without relationships gets no relationships part.
  void put_relationships(std::string source, ooxml::Relationships list) {
    if (list.empty()) return;
    if (auto parsed = parse(std::move(source))) {
      ooxml::put_part_relationships(package, std::move(*parsed), std::move(list));
    }
  }
  const std::optional<ooxml::ReadError>& error() const { return error_; }

 private:
  std::optional<ooxml::PartName> parse(std::string text) {
    auto name = ooxml::parse_part_name(std::move(text));
    if (name) return std::move(*name);
    if (!error_) error_ = ooxml::ReadError::package(std::move(name.error()));
    return std::nullopt;
  }
  std::optional<ooxml::ReadError> error_;
};

// The filter range of a sheet as "'name'!$A$1:$C$9", both corners also for a single cell.
std::string filter_database_text(std::string_view sheet_name, const model::AutoFilter& filter) {
  std::string text = "'";
  // A quote in the name is doubled, as formulas ask: the sheet It's gives 'It''s'! as the prefix.
  for (const char c : sheet_name) {
    if (c == '\'') text.push_back('\'');
    text.push_back(c);
  }
  text.append("'!");
  const auto corner = [&](std::uint32_t row, std::uint32_t col) {
    text.push_back('$');
    formula::append_column_letters(text, col);
    text.push_back('$');
    // Rows count from 0 in the model and from 1 in the file, so row 8 prints as $9.
    append_decimal(text, std::uint64_t{row} + 1);
  };
  corner(filter.r0, filter.c0);
  text.push_back(':');
  corner(filter.r1, filter.c1);
  return text;
}

// The file's text of a name read over deleted references, while its definition is the one read
// and every sheet its text names is still there.
std::optional<std::string_view> kept_file_text(const WorkbookPartInput& input, const model::NameDef& def) {
  if (!input.name_texts) return std::nullopt;
  const auto sheet_exists = [&](const std::string& sheet) {
    return input.workbook.find_sheet(sheet).has_value();
  };
  // A definition changed since then no longer equals refers_to, and the caller converts it
  // instead. all_of is true for an empty list, so a text that names no sheet needs only the three
  // equal fields. The returned view points into the input, which has to outlive it.
  for (const NameFileText& kept : *input.name_texts) {
    if (kept.scope == def.sheet && kept.name == def.name && kept.refers_to == def.refers_to &&
        std::ranges::all_of(kept.sheets, sheet_exists)) {
      return kept.file_text;
    }
  }
  return std::nullopt;
}

// Gathers entries from three sources in a fixed order, the model's names, one name per auto filter
// and one per slicer cache, and prints them only afterwards, so that the definedNames element can
// be left out when there are none.
void write_defined_names(ooxml::XmlWriter& writer, const WorkbookPartInput& input) {
  const model::Workbook& workbook = input.workbook;
  // Owns its strings, as several of them are built in the loops below and would be gone before the
  // printing loop runs.
  struct Entry {
    std::string name;
    std::optional<std::string> comment;
    // Position in the tab order, which is what localSheetId holds, and not a SheetId; empty for a
    // name that belongs to the whole workbook.
    std::optional<std::size_t> local_position;
    bool hidden = false;
    std::string text;
  };
  std::vector<Entry> entries;
  const auto position_of = [&](formula::SheetId sheet) -> std::optional<std::size_t> {
    for (std::size_t index = 0; index < input.tab_order.size(); ++index) {
      if (input.tab_order[index].first == sheet) return index;
    }
    return std::nullopt;
  };
  for (const model::NameDef& def : workbook.defined_names()) {
    std::optional<std::size_t> local;
    if (def.sheet) {
      local = position_of(*def.sheet);
      if (!local) continue;  // its sheet is gone from the tab order
    }
    Entry entry;
    entry.name = def.builtin ? model::builtin_name_text(*def.builtin) : def.name;
    // Readers decode the comment's _xHHHH_ escapes, so a text that looks like one, or a control
    // character, is escaped to come back as typed.
    if (def.comment) entry.comment = std::string(ooxml::encode_xstring(*def.comment).view());
    entry.local_position = local;
    entry.hidden = def.hidden;
    const std::optional<std::string_view> kept = kept_file_text(input, def);
    // Without a kept text the definition is first turned into the file's form, and the function
    // prefixes are added to that result.
    entry.text = kept ? std::string(*kept)
                      : ooxml::add_xlfn_prefixes(defined_name_formula_to_file(def.refers_to));
    entries.push_back(std::move(entry));
  }
  for (std::size_t index = 0; index < input.tab_order.size(); ++index) {
    const auto& [sheet, name] = input.tab_order[index];
    const model::SheetModel& model = workbook.sheet_model(sheet);
    if (!model.auto_filter) continue;
    // _xlnm._FilterDatabase is the built-in name under which Excel keeps a sheet's filter range,
    // so it is hidden and local to the tab at this index.
    entries.push_back(Entry{"_xlnm._FilterDatabase", std::nullopt, index, true,
                            filter_database_text(name, *model.auto_filter)});
  }
  for (const std::string& name : input.slicer_caches.names) {
    // A slicer cache's name refers to no cell range, so its text is the #N/A error and it has no
    // local position.
    entries.push_back(Entry{name, std::nullopt, std::nullopt, false, "#N/A"});
  }
  if (entries.empty()) return;
  writer.start_element("definedNames");
  for (const Entry& entry : entries) {
    Attributes<4> attrs;
    attrs.add("name", entry.name);
    if (entry.comment) attrs.add("comment", *entry.comment);
    if (entry.local_position) attrs.add_number("localSheetId", *entry.local_position);
    if (entry.hidden) attrs.add("hidden", "1");
    writer.text_element("definedName", attrs.list(), entry.text);
  }
  writer.end_element("definedNames");
}

// The calcPr element is printed even without attributes. A mode other than the two tested adds no
// calcMode, which the format reads as automatic. The two mode tests exclude each other, so at most
// three attributes are added.
void write_calc_properties(ooxml::XmlWriter& writer, const model::CalcSettings& calc) {
  Attributes<3> attrs;
  if (calc.mode == model::CalcMode::AutomaticNoTables) attrs.add("calcMode", "autoNoTable");
  if (calc.mode == model::CalcMode::Manual) attrs.add("calcMode", "manual");
  if (calc.full_calc_on_load) attrs.add("fullCalcOnLoad", "1");
  if (calc.r1c1) attrs.add("refMode", "R1C1");
  writer.empty_element("calcPr", attrs.list());
}

// Position in the tab order of the sheet `active_sheet` names; 0 when it is not there.
std::uint32_t active_position(const model::Workbook& workbook,
                              const std::vector<std::pair<formula::SheetId, std::string>>& tabs) {
  const formula::SheetId active = workbook.active_sheet();
  for (std::size_t index = 0; index < tabs.size(); ++index) {
    if (tabs[index].first == active) return static_cast<std::uint32_t>(index);
  }
  return 0;
}

}  // namespace

// Child elements follow the order the SpreadsheetML schema fixes: protection before the views,
// then sheets, defined names, calcPr, pivot caches and the extension list. write_workbook calls
// this once with empty cache records and again when there are caches, so the text has to follow
// from the input alone.
std::string write_workbook_part(const WorkbookPartInput& input) {
  const model::Workbook& workbook = input.workbook;
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.start_element("workbook", {{"xmlns", kSpreadsheetMainNamespace},
                                    {"xmlns:r", kOfficeRelationshipsNamespace}});
  writer.empty_element("workbookPr");
  if (workbook.protection) {
    write_empty_element(writer, "workbookProtection", workbook_protection_attrs(*workbook.protection));
  }
  writer.start_element("bookViews");
  Attributes<1> view;
  // Counts from 0 over the same tab order as the sheet elements below.
  view.add_number("activeTab", input.active_position);
  writer.empty_element("workbookView", view.list());
  writer.end_element("bookViews");
  writer.start_element("sheets");
  for (std::size_t index = 0; index < input.tab_order.size(); ++index) {
    const auto& [sheet, name] = input.tab_order[index];
    const model::SheetModel& model = workbook.sheet_model(sheet);
    // The id is computed from the position and not looked up. This holds only while write_workbook
    // gives workbook_rels one relationship per tab, in tab order, before it adds others: tab 0
    // must own rId1, tab 1 rId2 and so on.
    std::string id = "rId";
    append_decimal(id, index + 1);
    Attributes<4> attrs;
    attrs.add("name", name);
    attrs.add_number("sheetId", index + 1);
    // A sheet with both flags set is written as veryHidden, the stronger state, which Excel's
    // Unhide command does not list.
    if (model.very_hidden) {
      attrs.add("state", "veryHidden");
    } else if (model.hidden) {
      attrs.add("state", "hidden");
    }
    attrs.add("r:id", id);
    writer.empty_element("sheet", attrs.list());
  }
  writer.end_element("sheets");
  write_defined_names(writer, input);
  write_calc_properties(writer, workbook.calc);
  write_pivot_caches_element(writer, input.pivot_caches);
  write_workbook_slicer_caches_ext(writer, input.slicer_caches);
  writer.end_element("workbook");
  return ooxml::finish_xml(std::move(writer));
}

// One piece for the opening, one for the closing tag, and between them the number of texts divided
// by kTextsPerPiece, rounded up. For 16385 texts this is (16385 + 16383) / 16384 = 2, so 4 pieces
// in all; an empty table gives 2.
std::size_t shared_strings_piece_count(const SharedStringTable& strings) {
  return 2 + (strings.texts().size() + kTextsPerPiece - 1) / kTextsPerPiece;
}

// A piece follows from its index alone and the table is only read, which lets several threads
// print pieces at once. Joined in index order the pieces form one XML document, though no single
// piece is well formed as a whole part.
std::string shared_strings_piece(const SharedStringTable& strings, std::size_t index) {
  if (index == 0) {
    ooxml::XmlWriter writer = ooxml::new_xml_document();
    Attributes<3> root;
    root.add("xmlns", kSpreadsheetMainNamespace);
    // In the format, count is the number of uses of strings in the workbook and uniqueCount the
    // number of texts, so the table must be complete before this piece is printed.
    root.add_number("count", strings.count());
    root.add_number("uniqueCount", strings.texts().size());
    // The sst element stays open here; the last piece closes it.
    writer.start_element("sst", root.list());
    return ooxml::finish_xml(std::move(writer));
  }
  if (index + 1 == shared_strings_piece_count(strings)) return "</sst>";
  ooxml::XmlWriter writer = ooxml::new_xml_fragment();
  // Piece 1 starts at text 0 and piece 2 at text 16384. The last text piece is cut to what is
  // left: with 16385 texts, piece 2 holds just one.
  const std::size_t first = (index - 1) * kTextsPerPiece;
  const std::size_t end = std::min(strings.texts().size(), first + kTextsPerPiece);
  // Cells refer to a shared string by its position, so the texts are printed in table order and
  // none is left out.
  for (std::size_t position = first; position < end; ++position) {
    const std::string& text = strings.texts()[position];
    writer.start_element("si");
    // White space at the ends of a text can be lost on reading unless the element asks for it to
    // be preserved.
    if (ooxml::needs_space_preserve(text)) {
      writer.text_element("t", {{"xml:space", "preserve"}}, ooxml::encode_xstring(text).view());
    } else {
      writer.text_element("t", ooxml::encode_xstring(text).view());
    }
    writer.end_element("si");
  }
  return ooxml::finish_xml(std::move(writer));
}

// An empty root is enough, as each of the core properties is optional; the namespaces are declared
// though no child uses them.
std::string write_core_properties() {
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.empty_element("cp:coreProperties",
                       {{"xmlns:cp", kCorePropertiesNamespace},
                        {"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
                        {"xmlns:dcterms", "http://purl.org/dc/terms/"},
                        {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"}});
  return ooxml::finish_xml(std::move(writer));
}

std::string write_app_properties() {
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.start_element("Properties", {{"xmlns", kExtendedPropertiesNamespace}});
  writer.text_element("Application", "Velmora");
  writer.end_element("Properties");
  return ooxml::finish_xml(std::move(writer));
}

// The caller has written the drawing beforehand and passes its relationship id; with no id the
// drawing element is left out. It has to come after pageMargins and pageSetup, as the schema fixes
// the order.
std::string write_chartsheet_part(bool selected, const std::optional<std::string>& drawing_id) {
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  writer.start_element("chartsheet", {{"xmlns", kSpreadsheetMainNamespace},
                                      {"xmlns:r", kOfficeRelationshipsNamespace}});
  writer.empty_element("sheetPr");
  writer.start_element("sheetViews");
  Attributes<3> view;
  if (selected) view.add("tabSelected", "1");
  view.add("zoomToFit", "1");
  // Refers to the single workbookView that write_workbook_part prints, counted from 0.
  view.add("workbookViewId", "0");
  writer.empty_element("sheetView", view.list());
  writer.end_element("sheetViews");
  writer.empty_element("pageMargins", {{"left", "0.7"},
                                       {"right", "0.7"},
                                       {"top", "0.75"},
                                       {"bottom", "0.75"},
                                       {"header", "0.3"},
                                       {"footer", "0.3"}});
  writer.empty_element("pageSetup", {{"orientation", "landscape"}});
  if (drawing_id) writer.empty_element("drawing", {{"r:id", *drawing_id}});
  writer.end_element("chartsheet");
  return ooxml::finish_xml(std::move(writer));
}

// Adds up part sizes and stops at the first part that breaks a limit. The part named in the error
// may be small itself, when it is the one that pushes the total over.
std::expected<void, ooxml::ReadError> check_whole_parts(const ooxml::Package& package) {
  std::uint64_t total = 0;
  for (const ooxml::Part& part : package.parts) {
    // Streamed types are exempt from both limits: the continue also keeps their size out of the
    // total.
    if (std::ranges::find(kStreamedPartTypes, part.content_type) != std::end(kStreamedPartTypes)) continue;
    const std::uint64_t size = part.deflated ? part.deflated->size : part.data.size();
    total += size;
    if (size > ooxml::kMaxZipEntryBytes || total > ooxml::kMaxZipTotalBytes) {
      return std::unexpected(ooxml::ReadError::package(ooxml::PackageError::zip(fmt::format(
          "part {} too large to be opened again ({} bytes; a part may hold at most {}, and all parts "
          "but the sheets and the shared strings {} together)",
          part.name.view(), size, ooxml::kMaxZipEntryBytes, ooxml::kMaxZipTotalBytes))));
    }
  }
  return {};
}

// Without a source the built-in font and theme are used and there are no kept name texts; without
// a pool the shared one serves. A failure in a drawing, a part name, the size check or the zip
// step returns an error in place of the bytes.
std::expected<platform::Bytes, ooxml::ReadError> write_workbook(const model::Workbook& workbook,
                                                                const WorkbookSource* source,
                                                                platform::WorkerPool* pool) {
  // Collected once, before the loop, because the tables, the worksheets and the styles part all
  // take this list and have to agree on it.
  const DxfList dxfs = collect_dxfs(workbook);
  const std::vector<model::Person> persons = collect_persons(workbook);
  const auto tab_order = workbook.sheet_ids_in_order();
  const std::uint32_t active = active_position(workbook, tab_order);
  // Starts empty, is handed to each worksheet in turn, and is printed as a part of its own after
  // the loop.
  SharedStringTable strings;
  PartCounters counters;
  // Gathered over all the worksheets, so that write_pivot_caches can work from the full list after
  // the loop.
  std::vector<std::uint32_t> pivot_cache_ids;
  bool metadata = false;
  platform::WorkerPool& workers = pool ? *pool : platform::shared_worker_pool();
  PackageBuilder builder;
  ooxml::Package& package = builder.package;
  ooxml::Relationships workbook_rels;
  const DefaultFont default_font = source ? source->default_font : builtin_default_font();
  const std::vector<NameFileText>* name_texts = source ? &source->name_texts : nullptr;

  const std::vector<PivotCacheRef> no_pivots;
  const SlicerCacheRecord no_slicers;
  // Put before the sheets to take its place in the package. Pivot and slicer caches are not known
  // until the sheets are written, so the part is put again below if there are any.
  builder.put("/xl/workbook.xml", kWorkbookType,
                      write_workbook_part({workbook, tab_order, active, no_pivots, no_slicers, name_texts}));

  // The two kinds are numbered apart: a worksheet, a chart sheet and another worksheet give
  // worksheets/sheet1.xml, chartsheets/sheet1.xml and worksheets/sheet2.xml.
  std::uint32_t worksheets = 0;
  std::uint32_t chartsheets = 0;
  std::vector<std::pair<std::string, WorksheetPart>> worksheet_parts;
  for (std::size_t index = 0; index < tab_order.size(); ++index) {
    const formula::SheetId sheet = tab_order[index].first;
    const model::SheetModel& model = workbook.sheet_model(sheet);
    const bool selected = index == active;
    ooxml::Relationships sheet_rels;
    const SheetPartsContext context{package, sheet_rels, workbook, sheet, counters};
    std::string target;
    if (model.chart_sheet) {
      target = "chartsheets/sheet";
      append_decimal(target, ++chartsheets);
      target.append(".xml");
      std::optional<std::string> drawing_id;
      if (!model.charts.empty()) {
        auto drawing = write_drawing_part(context);
        if (!drawing) return std::unexpected(std::move(drawing.error()));
        // Writing can succeed and still yield no drawing. The test above is for failure, this one
        // for a target; without a target no relationship is added and drawing_id stays empty.
        if (*drawing) {
          drawing_id = ooxml::add_relationship(sheet_rels, kDrawingRelType, std::move(**drawing)).id;
        }
      }
      builder.put("/xl/" + target, kChartsheetType,
                          write_chartsheet_part(selected, drawing_id));
      // Targets are relative to the folder of the workbook part, so they lack the /xl/ that part
      // names carry.
      ooxml::add_relationship(workbook_rels, kChartsheetRelType, target);
    } else {
      target = "worksheets/sheet";
      append_decimal(target, ++worksheets);
      target.append(".xml");
      // Filled step by step below and complete before write_worksheet, which takes the ids to
      // print its references to the sheet's other parts.
      SheetRelIds rel_ids;
      if (!model.charts.empty() || !model.pictures.empty() || !model.slicers.empty()) {
        auto drawing = write_drawing_part(context);
        if (!drawing) return std::unexpected(std::move(drawing.error()));
        if (*drawing) {
          rel_ids.drawing =
              ooxml::add_relationship(sheet_rels, kDrawingRelType, std::move(**drawing)).id;
        }
      }
      for (const model::Hyperlink& link : model.hyperlinks) {
        std::optional<std::string> url = model::link_target_url_text(link.target);
        if (url) {
          rel_ids.hyperlinks.push_back(
              ooxml::add_relationship(sheet_rels, kHyperlinkRelType, std::move(*url), true).id);
        } else {
          // An empty entry keeps the ids in step with model.hyperlinks: if the second of three
          // links has no URL, the id of the third still sits at index 2.
          rel_ids.hyperlinks.emplace_back();
        }
      }
      if (!model.notes.empty() || !model.threads.empty()) {
        rel_ids.legacy_drawing = write_comments(context, persons);
      }
      write_sheet_pivot_tables(context, pivot_cache_ids);
      rel_ids.table_parts = write_table_parts(context, dxfs);
      rel_ids.slicer_lists = write_slicer_parts(context);
      // In its place for now, deflated with the other printed parts.
      builder.put_deflated("/xl/" + target, kWorksheetType, {});
      // Kept until the whole batch is printed after the loop. The order in this vector decides
      // which deflated result goes to which part.
      worksheet_parts.emplace_back("/xl/" + target,
                                   write_worksheet({workbook, sheet, selected, strings, dxfs, rel_ids, workers}));
      ooxml::add_relationship(workbook_rels, kWorksheetRelType, target);
    }
    // Moved out only now, when the writers above have added their relationships to it.
    builder.put_relationships("/xl/" + target, std::move(sheet_rels));
  }

  // A theme that the source holds is passed on unchanged; otherwise the default one is printed.
  std::string theme = source && source->theme ? *source->theme : write_theme();
  builder.put("/xl/theme/theme1.xml", kThemeType, std::move(theme));
  builder.put("/xl/styles.xml", kStylesType,
                      write_styles(workbook.styles, default_font, dxfs, workbook.table_styles));
  // Added after the tabs, so that the sheets keep the first ids, which write_workbook_part
  // computes from their positions.
  ooxml::add_relationship(workbook_rels, kStylesRelType, "styles.xml");
  ooxml::add_relationship(workbook_rels, kThemeRelType, "theme/theme1.xml");
  // The worksheets' rows and the shared strings are printed and deflated in one batch.
  std::vector<ooxml::PieceSource> printed;
  // The lambdas hold references to the elements of worksheet_parts and to strings, so neither may
  // be changed or cleared before deflate_pieces has returned.
  for (const auto& [name, part] : worksheet_parts) {
    printed.push_back({part.piece_count(), [&part](std::size_t index) { return part.piece(index); }});
  }
  // Without any strings, both the part and its relationship are left out.
  if (!strings.empty()) {
    builder.put_deflated("/xl/sharedStrings.xml", kSharedStringsType, {});
    ooxml::add_relationship(workbook_rels, kSharedStringsRelType, "sharedStrings.xml");
    printed.push_back({shared_strings_piece_count(strings),
                       [&strings](std::size_t index) { return shared_strings_piece(strings, index); }});
  }
  std::vector<ooxml::DeflatedContent> deflated = ooxml::deflate_pieces(printed, &workers);
  // Results come in the order of printed, so deflated[index] belongs to the worksheet at the same
  // index. With three worksheets and some strings, results 0 to 2 are the worksheets and 3 is the
  // strings.
  for (std::size_t index = 0; index < worksheet_parts.size(); ++index) {
    auto& [name, part] = worksheet_parts[index];
    metadata = metadata || part.metadata();
    builder.put_deflated(std::move(name), kWorksheetType, std::move(deflated[index]));
  }
  // The strings were pushed last, so their result is at the back. The condition has to match the
  // one above: without strings, back() would be a worksheet's moved-out result, or a call on an
  // empty vector.
  if (!strings.empty()) builder.put_deflated("/xl/sharedStrings.xml", kSharedStringsType, std::move(deflated.back()));
  worksheet_parts.clear();
  // One flag stands for all the worksheets, as they share a single metadata part.
  if (metadata) {
    builder.put("/xl/metadata.xml", kMetadataType, write_metadata_part());
    ooxml::add_relationship(workbook_rels, kSheetMetadataRelType, "metadata.xml");
  }
  const WorkbookPartsContext book_context{package, workbook_rels, workbook, tab_order, counters};
  // These three writers get workbook_rels through the context, so they have to run before it is
  // moved into the package.
  write_persons(book_context, persons);
  const std::vector<PivotCacheRef> pivots = write_pivot_caches(book_context, pivot_cache_ids);
  const SlicerCacheRecord slicers = write_slicer_caches(book_context);
  if (!pivots.empty() || !slicers.names.empty()) {
    // Same tab order and active tab as the first time, so only the caches and the names of the
    // slicer caches are new.
    builder.put("/xl/workbook.xml", kWorkbookType,
                        write_workbook_part({workbook, tab_order, active, pivots, slicers, name_texts}));
  }
  builder.put_relationships("/xl/workbook.xml", std::move(workbook_rels));
  builder.put("/docProps/core.xml", kCorePropertiesType, write_core_properties());
  builder.put("/docProps/app.xml", kAppPropertiesType, write_app_properties());
  ooxml::Relationships& root = ooxml::root_relationships(package);
  // Root targets start from the top of the package, hence the xl/ that the workbook's own targets
  // do not have.
  ooxml::add_relationship(root, ooxml::kOfficeDocumentRelType, "xl/workbook.xml");
  ooxml::add_relationship(root, kCorePropertiesRelType, "docProps/core.xml");
  ooxml::add_relationship(root, kExtendedPropertiesRelType, "docProps/app.xml");

  // Part names that failed to parse have only been noted so far; here the first of them ends the
  // save.
  if (builder.error()) return std::unexpected(*builder.error());
  // Runs after the last part is in, since the total has to cover them all, and before any work is
  // spent on the zip.
  if (auto fits = check_whole_parts(package); !fits) return std::unexpected(std::move(fits.error()));
  auto bytes = ooxml::write_package(package, &workers);
  if (!bytes) return std::unexpected(ooxml::ReadError::package(std::move(bytes.error())));
  return std::move(*bytes);
}

}  // namespace norva::xlsx
