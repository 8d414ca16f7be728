/*
 * Carries tables between the workbook model and the package's table parts, in both directions.
 * Writing gives each table of a sheet a numbered part and a relationship, and returns the
 * relationship ids in table order. Reading follows each sheet's table relationships, parses the
 * parts, settles ids, fits the column list to the range and then installs the sheet's tables
 * together. Trouble with a single table becomes a warning, while a part that does not parse as XML
 * ends the whole read. Used ids and the tally of added columns run across sheets, so earlier
 * sheets affect later ones.
 */
#include "norva/xlsx/table_parts.hpp"

#include <algorithm>
#include <unordered_set>

#include "attributes.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/structured.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/filters.hpp"
#include "norva/xlsx/formulas.hpp"
#include "norva/xlsx/later_parts.hpp"
#include "norva/xlsx/namespaces.hpp"

namespace norva::xlsx {

using ooxml::XmlNode;

namespace {

constexpr std::string_view kTableRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
constexpr std::string_view kTableType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
// Columns a part may add to a table whose range is wider than its column list.
constexpr std::uint32_t kAddedColumnIdBase = 1000;
// A sheet's tables are offered one by one, each against those kept so far: past the bound a
// hostile package's remaining tables are dropped without a try.
constexpr std::size_t kMaxTablesOneByOne = 1024;
// Columns an import may add to tables whose parts list fewer than their ranges span; a part of a
// few bytes must not make a million columns.
constexpr std::size_t kMaxAddedTableColumns = 65536;

// The enum value is the name's position in model::totals_function_names, the same array
// write_table_part indexes, so both directions agree. An unknown name gives none, and read_table
// then checks for "custom" itself.
std::optional<model::TotalsFunction> parse_totals_function(std::string_view text) {
  for (std::size_t i = 0; i < std::size(model::totals_function_names); ++i)
    if (model::totals_function_names[i] == text) return static_cast<model::TotalsFunction>(i);
  return std::nullopt;
}

// False for a missing attribute as well as for text that is not a boolean.
bool node_flag(const XmlNode& node, std::string_view name) {
  const std::optional<std::string_view> text = ooxml::node_attr(node, name);
  return text && ooxml::attr_bool(*text).value_or(false);
}

void write_table_part(ooxml::XmlWriter& writer, const model::Table& table, const DxfList& dxfs) {
  const std::string ref = ooxml::range_ref_text(table.r0, table.c0, table.r1, table.c1);
  Attributes<8> attrs;
  attrs.add("xmlns", kSpreadsheetMainNamespace);
  attrs.add_number("id", table.id);
  attrs.add("name", table.name);
  attrs.add("displayName", table.name);
  attrs.add("ref", ref);
  // The row counts are written only where they differ from the format's defaults, one header row
  // and no totals row, which read_table assumes as well.
  if (!table.header_row) attrs.add("headerRowCount", "0");
  if (table.totals_row) attrs.add("totalsRowCount", "1");
  else attrs.add("totalsRowShown", "0");
  writer.start_element("table", attrs.list());
  // The schema wants autoFilter ahead of tableColumns, and tableStyleInfo after both.
  if (table.auto_filter) write_auto_filter(writer, *table.auto_filter, dxfs);
  Attributes<1> count;
  count.add_number("count", table.columns.size());
  writer.start_element("tableColumns", count.list());
  for (const model::TableColumn& column : table.columns) {
    const ooxml::CowText name = ooxml::encode_xstring(column.name);
    // Declared outside the branch that fills it, so that the text behind the view given to
    // column_attrs lives until the element is written.
    std::optional<ooxml::CowText> label;
    const model::TotalsCell::Custom* custom = nullptr;
    Attributes<3> column_attrs;
    column_attrs.add_number("id", column.id);
    column_attrs.add("name", name.view());
    if (column.totals) {
      if (const auto* function = std::get_if<model::TotalsCell::Function>(&column.totals->value)) {
        column_attrs.add("totalsRowFunction",
                         model::totals_function_names[static_cast<std::size_t>(function->function)]);
      } else if (const auto* text = std::get_if<model::TotalsCell::Label>(&column.totals->value)) {
        label = ooxml::encode_xstring(text->text);
        column_attrs.add("totalsRowLabel", label->view());
      } else {
        // A non-null pointer also tells the code below that this column needs a totalsRowFormula
        // child, and so cannot be an empty element.
        custom = &std::get<model::TotalsCell::Custom>(column.totals->value);
        column_attrs.add("totalsRowFunction", "custom");
      }
    }
    if (!column.calculated_formula && !custom) {
      writer.empty_element("tableColumn", column_attrs.list());
      continue;
    }
    writer.start_element("tableColumn", column_attrs.list());
    // The schema puts the calculated column formula before the totals row formula.
    if (column.calculated_formula)
      writer.text_element("calculatedColumnFormula", table_formula_to_file(*column.calculated_formula, table.name));
    if (custom) writer.text_element("totalsRowFormula", table_formula_to_file(custom->formula, table.name));
    writer.end_element("tableColumn");
  }
  writer.end_element("tableColumns");
  Attributes<5> style;
  // A table without a style name still gets this element, because it also carries the four look
  // flags.
  if (!table.style.empty()) style.add("name", table.style);
  style.add("showFirstColumn", table.look.first_column ? "1" : "0");
  style.add("showLastColumn", table.look.last_column ? "1" : "0");
  style.add("showRowStripes", table.look.banded_rows ? "1" : "0");
  style.add("showColumnStripes", table.look.banded_columns ? "1" : "0");
  writer.empty_element("tableStyleInfo", style.list());
  writer.end_element("table");
}

struct TableRead {
  model::Table table;
  std::string part;
};

// One table part; none when it holds no table or the table has no usable range.
std::optional<model::Table> read_table(const XmlNode& root, std::string_view part,
                                       std::span<const model::DxfStyle> dxfs,
                                       std::vector<ooxml::PendingWarning>& warnings) {
  const XmlNode* node = root.name == "table" ? &root : ooxml::node_find(root, "table");
  if (!node) return std::nullopt;
  const std::optional<model::CellRect> range = ooxml::parse_a1_range(ooxml::node_attr(*node, "ref").value_or(""));
  if (!range) {
    warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.table.noRange"), "part", std::string(part)));
    return std::nullopt;
  }
  model::Table table;
  table.r0 = range->r0;
  table.c0 = range->c0;
  table.r1 = range->r1;
  table.c1 = range->c1;
  // Set before the children are read, since table_formula_from_file needs the table's name.
  // displayName wins over name; with neither, the name is empty.
  table.name = std::string(ooxml::node_attr(*node, "displayName").value_or(ooxml::node_attr(*node, "name").value_or("")));
  const auto header = ooxml::node_attr(*node, "headerRowCount");
  // Only a count that parses to 0 removes the header: "0" gives none, while "2", unreadable text
  // or no attribute keeps it. The totals row works the other way and needs a readable count other
  // than 0.
  table.header_row = !(header && ooxml::parse_u32(*header) == 0u);
  const auto totals = ooxml::node_attr(*node, "totalsRowCount");
  table.totals_row = totals && ooxml::parse_u32(*totals).value_or(0) != 0;
  // 0 marks a missing or unreadable id, which read_table_parts replaces.
  table.id = node_attr_u32(*node, "id").value_or(0);
  // All flags start off, so a part without tableStyleInfo shows no stripes or special columns,
  // whatever the model's own defaults are.
  table.look = {false, false, false, false};
  auto formula_dropped = [&](const std::string& text) {
    ooxml::PendingWarning warning = ooxml::warning("xlsx.table.formulaDropped");
    ooxml::warn_arg(warning, "part", std::string(part));
    ooxml::warn_arg(warning, "formula", text);
    warnings.push_back(std::move(warning));
  };
  for (const ooxml::XmlChild& child : node->children) {
    const XmlNode* element = child.element();
    if (!element) continue;
    if (element->name == "autoFilter") {
      FilterReadState filter;
      filter.dxfs = dxfs;
      read_filter_tree(filter, *element);
      // The filter is taken from the state before its warnings are moved out.
      table.auto_filter = table_filter(filter);
      for (ooxml::PendingWarning& warning : table_filter_warnings(std::move(filter.warnings), part))
        warnings.push_back(std::move(warning));
    } else if (element->name == "tableStyleInfo") {
      table.style = std::string(ooxml::node_attr(*element, "name").value_or(""));
      table.look = {node_flag(*element, "showFirstColumn"), node_flag(*element, "showLastColumn"),
                    node_flag(*element, "showRowStripes"), node_flag(*element, "showColumnStripes")};
    } else if (element->name == "tableColumns") {
      for (const ooxml::XmlChild& column_child : element->children) {
        const XmlNode* column_node = column_child.element();
        if (!column_node || column_node->name != "tableColumn") continue;
        model::TableColumn column;
        // A column without a usable id takes its place in the list, counted from 1: the third gets
        // 3.
        column.id = node_attr_u32(*column_node, "id").value_or(static_cast<std::uint32_t>(table.columns.size() + 1));
        column.name = ooxml::decode_xstring(ooxml::node_attr(*column_node, "name").value_or("")).take();
        if (auto label = ooxml::node_attr(*column_node, "totalsRowLabel"))
          column.totals = model::TotalsCell{model::TotalsCell::Label{ooxml::decode_xstring(*label).take()}};
        // Read after the label so that a known function or "custom" replaces it; an unknown
        // function name leaves the label in place. Custom starts with an empty formula, to be
        // filled from the child element.
        if (auto function = ooxml::node_attr(*column_node, "totalsRowFunction")) {
          if (auto known = parse_totals_function(*function)) column.totals = model::TotalsCell{model::TotalsCell::Function{*known}};
          else if (*function == "custom") column.totals = model::TotalsCell{model::TotalsCell::Custom{}};
        }
        for (const ooxml::XmlChild& formula_child : column_node->children) {
          const XmlNode* formula = formula_child.element();
          if (!formula || (formula->name != "calculatedColumnFormula" && formula->name != "totalsRowFormula")) continue;
          const std::string text = ooxml::node_text(*formula);
          std::optional<std::string> stored = table_formula_from_file(text, table.name);
          // An unparsable formula costs only itself and a warning; the column and the table are
          // kept.
          if (!stored) {
            formula_dropped(text);
          } else if (formula->name == "calculatedColumnFormula") {
            column.calculated_formula = std::move(*stored);
          } else {
            // A totals formula overrides what the attributes said, so a column with
            // totalsRowFunction "sum" and a totalsRowFormula child ends up as Custom.
            column.totals = model::TotalsCell{model::TotalsCell::Custom{std::move(*stored)}};
          }
        }
        // A Custom total whose formula never arrived, because the child was absent or did not
        // parse, is cleared, so no column leaves here with an empty custom formula.
        if (column.totals) {
          const auto* custom = std::get_if<model::TotalsCell::Custom>(&column.totals->value);
          if (custom && custom->formula.empty()) column.totals.reset();
        }
        table.columns.push_back(std::move(column));
      }
    }
  }
  return table;
}

// Columns brought to the width of the range: surplus ones dropped, missing ones named anew.
// False when the import has added too many columns already: the table is then dropped.
bool fix_columns(model::Table& table, std::string_view sheet, std::size_t& added,
                 std::vector<ooxml::PendingWarning>& warnings) {
  // Both ends of the range are included: columns 2 to 5 make a width of 4.
  const std::size_t width = std::size_t{table.c1} - table.c0 + 1;
  if (table.columns.size() == width) return true;
  if (width > table.columns.size()) {
    // The tally is shared by the whole import and not rolled back on failure. Once it is past the
    // bound, each later table that lacks columns is refused too, while tables with enough columns
    // still pass.
    added += width - table.columns.size();
    if (added > kMaxAddedTableColumns) return false;
  }
  ooxml::PendingWarning warning = ooxml::warning("xlsx.table.columnsFixed");
  ooxml::warn_arg(warning, "sheet", std::string(sheet));
  ooxml::warn_arg(warning, "name", table.name);
  // Taken before the resize below, so the warning reports the count the part really listed.
  ooxml::warn_arg_display(warning, "columns", table.columns.size());
  ooxml::warn_arg_display(warning, "width", width);
  warnings.push_back(std::move(warning));
  if (table.columns.size() > width) table.columns.resize(width);
  // Lower-cased names in a set, so that a wide range costs its width, not its width squared.
  std::unordered_set<std::string> names;
  for (const model::TableColumn& column : table.columns) names.insert(platform::to_lower(column.name));
  for (std::size_t k = table.columns.size() + 1; k <= width; ++k) {
    const std::string base = "Column" + std::to_string(k);
    std::string name = base;
    // Names are compared in lower case. If column 3 is missing and "column3" is taken, the tries
    // are Column32, then Column33, and so on. Each name chosen joins the set, so later columns
    // avoid it as well.
    for (std::uint32_t n = 2; names.contains(platform::to_lower(name)); ++n) name = base + std::to_string(n);
    names.insert(platform::to_lower(name));
    // The offset keeps added ids clear of listed ids up to 1000: an added third column gets 1003.
    table.columns.push_back({static_cast<std::uint32_t>(k + kAddedColumnIdBase), std::move(name), std::nullopt, std::nullopt});
  }
  return true;
}

void table_dropped(std::vector<ooxml::PendingWarning>& warnings, std::string_view sheet, const model::Table& table,
                   const model::ModelError& error) {
  ooxml::PendingWarning warning = ooxml::warning("xlsx.table.dropped");
  ooxml::warn_arg(warning, "sheet", std::string(sheet));
  ooxml::warn_arg(warning, "name", table.name);
  ooxml::warn_arg(warning, "error", error.message());
  warnings.push_back(std::move(warning));
}

// All at once, else one by one, each offered with those accepted before it.
void install_tables(model::Workbook& workbook, const TableSheet& sheet, std::vector<model::Table> tables,
                    std::vector<ooxml::PendingWarning>& warnings) {
  // Passed without a move, because the list is needed again below when it is refused as a whole.
  if (model::set_sheet_tables(workbook, sheet.sheet, tables)) return;
  std::vector<model::Table> accepted;
  bool left_out = false;
  std::size_t tried = 0;
  for (model::Table& table : tables) {
    // Each try offers the whole accepted list plus one more, so the cost grows with the square of
    // the count: 1024 tries offer at most 524,800 tables in total.
    if (++tried > kMaxTablesOneByOne) {
      table_dropped(warnings, sheet.name, table,
                    model::ModelError::with_text(model::ModelErrorKind::InvalidTable, "too many tables to check one by one"));
      left_out = true;
      continue;
    }
    std::vector<model::Table> offer = accepted;
    offer.push_back(table);
    // Earlier tables win. If B clashes with A but C does not, the offers are A, then A and B,
    // which is refused, then A and C, and only B is dropped.
    if (auto done = model::set_sheet_tables(workbook, sheet.sheet, std::move(offer)); done) {
      accepted.push_back(std::move(table));
    } else {
      table_dropped(warnings, sheet.name, table, done.error());
      left_out = true;
    }
  }
  // The last offer made may have been a refused one, so the accepted list is set once more as the
  // final state.
  if (left_out) (void)model::set_sheet_tables(workbook, sheet.sheet, std::move(accepted));
}

}  // namespace

std::string table_formula_to_file(std::string_view text, std::string_view table) {
  // The text may come with or without leading equals signs; all are removed so that the parser
  // gets exactly one.
  std::string_view body = text;
  while (body.starts_with('=')) body.remove_prefix(1);
  auto parsed = formula::parse_formula("=" + std::string(body));
  // Text that does not parse is written unchanged, including any equals sign it came with.
  if (!parsed) return std::string(text);
  // The table's name goes into the references on the parsed tree, and function prefixes are added
  // to the printed text. table_formula_from_file undoes these steps in reverse order.
  return ooxml::add_xlfn_prefixes(formula::formula_to_text(qualify_table_refs(*parsed, table)));
}

std::optional<std::string> table_formula_from_file(std::string_view text, std::string_view table) {
  const std::string body = ooxml::strip_xlfn_prefixes(platform::trim_white_space(text)).take();
  auto parsed = formula::parse_formula("=" + body);
  // Unlike the writing direction there is no fallback to the raw text: the caller gets none and
  // reports the formula as dropped.
  if (!parsed) return std::nullopt;
  return formula::formula_to_text(unqualify_table_refs(*parsed, table));
}

std::vector<std::string> write_table_parts(const SheetPartsContext& context, const DxfList& dxfs) {
  std::vector<std::string> ids;
  for (const model::Table& table : context.workbook.sheet_model(context.sheet).tables) {
    // The counter lives in the shared context and goes on from sheet to sheet, so part names do
    // not collide: after 3 comes table4.xml. The part name and the relationship target below must
    // use the same number.
    const std::string number = std::to_string(++context.counters.tables);
    ooxml::XmlWriter writer = ooxml::new_xml_document();
    write_table_part(writer, table, dxfs);
    if (auto part = ooxml::parse_part_name("/xl/tables/table" + number + ".xml"))
      ooxml::put_part(context.package, std::move(*part), kTableType, ooxml::finish_xml(std::move(writer)));
    // The target is relative to the sheet part, so "../tables/" reaches /xl/tables/ only from a
    // folder directly under /xl.
    ids.push_back(ooxml::add_relationship(context.sheet_relationships, kTableRelType, "../tables/table" + number + ".xml").id);
  }
  return ids;
}

std::expected<std::vector<ooxml::PendingWarning>, ooxml::ReadError> read_table_parts(
    const ooxml::Package& package, model::Workbook& workbook, std::span<const TableSheet> sheets,
    std::span<const model::DxfStyle> dxfs, const MarkRead& mark_read) {
  std::vector<ooxml::PendingWarning> warnings;
  // Both hold the same ids and must be updated together: the vector is what next_free_id takes,
  // the set makes the check for a repeat quick.
  std::vector<std::uint32_t> used_ids;
  std::unordered_set<std::uint32_t> used_set;
  std::size_t added_columns = 0;
  for (const TableSheet& sheet : sheets) {
    const ooxml::Relationships* rels = ooxml::part_relationships(package, sheet.part);
    if (!rels) continue;
    std::vector<model::Table> tables;
    bool any_part = false;
    for (const ooxml::Relationship& rel : *rels) {
      if (rel.type != kTableRelType || rel.external) continue;
      auto name = ooxml::resolve_target(sheet.part, rel.target);
      if (!name) continue;
      // Set even if the part turns out to be missing or unusable. Such a sheet still reaches
      // install_tables, perhaps with an empty list, while a sheet without table relationships is
      // left untouched.
      any_part = true;
      const ooxml::Part* part = ooxml::find_part(package, *name);
      if (!part) {
        ooxml::PendingWarning warning = ooxml::warning("xlsx.table.missing");
        ooxml::warn_arg(warning, "sheet", sheet.name);
        ooxml::warn_arg(warning, "part", rel.target);
        warnings.push_back(std::move(warning));
        continue;
      }
      mark_read(*name);
      auto root = ooxml::parse_xml_tree(part->data, name->view());
      // Sheets handled before this point already have their tables installed in the workbook when
      // the error is returned.
      if (!root) return std::unexpected(ooxml::ReadError::package(std::move(root.error())));
      if (auto table = read_table(*root, name->view(), dxfs, warnings)) tables.push_back(std::move(*table));
    }
    if (!any_part) continue;
    std::vector<model::Table> fixed;
    for (model::Table& table : tables) {
      // A repeated or missing id takes the next free one; past the largest id, the smallest free.
      if (table.id == 0 || used_set.contains(table.id)) table.id = model::next_free_id(used_ids);
      // The id is claimed before the columns are checked, so a table dropped below still uses it
      // up.
      used_ids.push_back(table.id);
      used_set.insert(table.id);
      // The table is moved only on success; on failure it is still whole, and the warning can name
      // it.
      if (fix_columns(table, sheet.name, added_columns, warnings)) {
        fixed.push_back(std::move(table));
      } else {
        table_dropped(warnings, sheet.name, table,
                      model::ModelError::with_text(model::ModelErrorKind::InvalidTable, "too many missing columns"));
      }
    }
    install_tables(workbook, sheet, std::move(fixed), warnings);
  }
  return warnings;
}

}  // namespace norva::xlsx
