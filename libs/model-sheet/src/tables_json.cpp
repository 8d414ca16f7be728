/*
 * Writes tables as JSON and reads them back, together with their columns, totals cells and look.
 * Most readers describe a record as a list of required and defaulted fields, whose keys have to
 * match those the writer puts out. A totals cell is a tagged record, in which "kind" decides which
 * other field belongs to it. The readers check the form of the data, not the rules of
 * validate_table.
 */
#include "norva/model_sheet/tables_json.hpp"

#include "norva/model_sheet/sortfilter_json.hpp"

namespace norva::model {

namespace {

// The order must follow the alternatives of TotalsCell's value: the writer picks a name by the
// variant's index, and the reader switches on the position of the name.
constexpr std::string_view totals_kind_names[] = {"function", "label", "custom"};

using L = TableLook;
// Serves both writing and reading, so the keys of the two cannot drift apart.
constexpr json::Struct kTableLook{"struct TableLook",
                                  json::defaulted("firstColumn", &L::first_column),
                                  json::defaulted("lastColumn", &L::last_column),
                                  json::defaulted("bandedRows", &L::banded_rows),
                                  json::defaulted("bandedColumns", &L::banded_columns)};

}  // namespace

void write_table_look_json(json::Writer& out, const TableLook& look) {
  kTableLook.write(out, look);
}

json::Result<TableLook> read_table_look(const json::Value& value, const json::ReadPath& path) {
  return json::read_record(kTableLook, value, path);
}

// Writes the kind and the one field that goes with it, for example kind "label" followed by
// "text".
void write_totals_cell_json(json::Writer& out, const TotalsCell& totals) {
  out.begin_object();
  out.member("kind", totals_kind_names[totals.value.index()]);
  if (const auto* function = std::get_if<TotalsCell::Function>(&totals.value)) {
    // The function's number is the index into the name list, so that list must keep the order of
    // the enumeration. The reader looks names up in the same list.
    out.member("function", totals_function_names[static_cast<std::size_t>(function->function)]);
  } else if (const auto* label = std::get_if<TotalsCell::Label>(&totals.value)) {
    out.member("text", label->text);
  } else {
    out.member("formula", std::get<TotalsCell::Custom>(totals.value).formula);
  }
  out.end_object();
}

// Reads the tag first and then hands what remains to the field list of the chosen kind.
json::Result<TotalsCell> read_totals_cell(const json::Value& value, const json::ReadPath& path) {
  const json::TagSet tags{"kind", totals_kind_names, "internally tagged enum TotalsCell",
                          !path.is_text()};
  auto tagged = json::read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const json::Payload& payload = tagged->payload;
  // The payload can also come as an array. Every kind has exactly one field, so a second item is
  // already one too many, and the error points at that item.
  if (payload.is_array && payload.items.size() > 1) {
    return std::unexpected(path.too_many(value, payload.items[1]));
  }
  // The three kinds are read into different types. This wraps each of them in a TotalsCell and
  // passes an error through unchanged.
  auto as_totals = [](auto read) -> json::Result<TotalsCell> {
    if (!read) return std::unexpected(std::move(read.error()));
    return TotalsCell{std::move(*read)};
  };
  switch (tagged->index) {
    case 0: {
      // Inside a tagged record the name is read from buffered values on either path.
      static const json::ReadPath buffered = json::ReadPath::buffered();
      using F = TotalsCell::Function;
      const json::Struct fields{
          "struct variant TotalsCell::Function",
          json::required("function", &F::function,
                         json::enum_on_path<TotalsFunction>(buffered, totals_function_names))};
      return as_totals(fields.read(payload));
    }
    case 1: {
      constexpr json::Struct fields{"struct variant TotalsCell::Label",
                                    json::required("text", &TotalsCell::Label::text)};
      return as_totals(fields.read(payload));
    }
    // Only index 2, "custom", is left for this branch. Having it as the default gives every path
    // through the switch a return.
    default: {
      constexpr json::Struct fields{"struct variant TotalsCell::Custom",
                                    json::required("formula", &TotalsCell::Custom::formula)};
      return as_totals(fields.read(payload));
    }
  }
}

void write_table_column_json(json::Writer& out, const TableColumn& column) {
  out.begin_object();
  out.member("id", column.id);
  out.member("name", column.name);
  // An absent formula or totals cell is left out entirely, and the reader then leaves the member
  // empty.
  if (column.calculated_formula) out.member("calculatedFormula", *column.calculated_formula);
  if (column.totals) {
    out.key("totals");
    write_totals_cell_json(out, *column.totals);
  }
  out.end_object();
}

json::Result<TableColumn> read_table_column(const json::Value& value, const json::ReadPath& path) {
  using C = TableColumn;
  const json::Struct fields{
      "struct TableColumn", json::required("id", &C::id), json::required("name", &C::name),
      json::defaulted("calculatedFormula", &C::calculated_formula),
      json::defaulted("totals", &C::totals, json::on_path(path, read_totals_cell))};
  return json::read_record(fields, value, path);
}

void write_table_json(json::Writer& out, const Table& table) {
  out.begin_object();
  out.member("id", table.id);
  out.member("name", table.name);
  out.member("r0", table.r0);
  out.member("c0", table.c0);
  out.member("r1", table.r1);
  out.member("c1", table.c1);
  out.member("headerRow", table.header_row);
  // Written only when set, so a missing key has to mean no totals row. The header row is always
  // written because the reader requires it.
  if (table.totals_row) out.member("totalsRow", true);
  out.key("columns");
  out.begin_array();
  for (const TableColumn& column : table.columns)
    write_table_column_json(out, column);
  out.end_array();
  // Written even when empty, since the reader requires the key and an empty style is a valid state
  // that differs from the default style.
  out.member("style", table.style);
  out.key("look");
  write_table_look_json(out, table.look);
  // A missing key means the table has no filter, which is not the same as a filter without
  // criteria.
  if (table.auto_filter) {
    out.key("autoFilter");
    write_auto_filter_json(out, *table.auto_filter);
  }
  out.end_object();
}

void write_tables_json(json::Writer& out, const std::vector<Table>& tables) {
  out.begin_array();
  for (const Table& table : tables)
    write_table_json(out, table);
  out.end_array();
}

json::Result<Table> read_table(const json::Value& value, const json::ReadPath& path) {
  // Holds the path by reference and is used only while the record below is being read.
  auto columns = [&path](const json::Value& v) {
    return json::read_list<TableColumn>(v, json::on_path(path, read_table_column));
  };
  using T = Table;
  const json::Struct fields{
      "struct Table",
      json::required("id", &T::id),
      json::required("name", &T::name),
      json::required("r0", &T::r0),
      json::required("c0", &T::c0),
      json::required("r1", &T::r1),
      json::required("c1", &T::c1),
      json::required("headerRow", &T::header_row),
      json::defaulted("totalsRow", &T::totals_row),
      json::required("columns", &T::columns, columns),
      json::required("style", &T::style),
      json::defaulted("look", &T::look, json::on_path(path, read_table_look)),
      json::defaulted("autoFilter", &T::auto_filter, json::on_path(path, read_auto_filter))};
  return json::read_record(fields, value, path);
}

// Tables are read one by one and not compared with each other. Overlaps and duplicate ids or names
// come to light in set_sheet_tables.
json::Result<std::vector<Table>> read_tables(const json::Value& value,
                                             const json::ReadPath& path) {
  return json::read_list<Table>(value, json::on_path(path, read_table));
}

}  // namespace norva::model
