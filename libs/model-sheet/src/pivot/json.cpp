/*
 * Converts pivot caches, tables, filters, groups and edit requests between JSON and the model.
 * Plain records are described by constexpr json::Struct tables that serve the reader and, in many
 * cases, the writer; variants are read by finding the "kind" tag, using its position in a name
 * table as the enum value or variant index, and then reading the payload with the table for that
 * case. A ReadPath travels down through the readers and decides whether a tag may also be a
 * number. StreamedRecords converts cache records row by row ahead of time, and read_pivot_cache
 * later collects the finished list by its end position. Name tables, enumerators and variant
 * alternatives are tied by order alone, so they have to change together.
 */
#include "norva/model_sheet/pivot/json.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

namespace norva::model {

namespace {

using json::Kind;
using json::ReadPath;
using json::Value;

// Shape of a reader that can be passed as a template argument to list_of, which fixes the element
// reader at compile time.
template <class T>
using PathReader = json::Result<T> (*)(const Value&, const ReadPath&);

// One path object shared by the readers that take no path from their caller. As a function static
// it is made on first use and lives until the program ends, so the reference stays valid.
const ReadPath& buffered() {
  static const ReadPath path = ReadPath::buffered();
  return path;
}

template <class T, PathReader<T> Read>
json::Result<std::vector<T>> list_of(const Value& value, const ReadPath& path) {
  // Hands the same path to each element, so enum names and tags inside a list follow the rule of
  // the value around it.
  return json::read_list<T>(value, [&](const Value& element) { return Read(element, path); });
}

// Gives read_item_set the two-argument shape that the field tables expect; the path makes no
// difference to a list of plain numbers.
json::Result<std::set<std::uint32_t>> item_set_on(const Value& value, const ReadPath&) {
  return read_item_set(value);
}

// A tag read as a name, or on the buffered path also as its variant's number.
json::TagSet tags_on(std::string_view key, std::span<const std::string_view> names,
                     std::string_view expecting, const ReadPath& path) {
  return {key, names, expecting, !path.is_text()};
}

// A variant without data: its object may carry anything else, its array form only the tag.
std::optional<json::Error> unit_payload(const json::Payload& payload) {
  if (payload.is_array && !payload.items.empty()) {
    // payload.items leaves out the tag, so 1 is added to report the length of the whole array: a
    // tag followed by two extra values is reported as 3.
    return json::invalid_length(payload.items.size() + 1, "fewer elements in array", payload.end);
  }
  return std::nullopt;
}

template <class T, class From>
json::Result<T> as(json::Result<From> read) {
  // Passes a failed read on unchanged; a good one is wrapped in the wider variant type. The
  // readers below use it to return one alternative as SortOrder, PivotFilter and the like.
  if (!read) return std::unexpected(std::move(read.error()));
  return T(std::move(*read));
}

template <class E>
using Names = json::EnumOnPath<E>;
template <class E>
using NameOut = json::NameWriter<E>;

// Belongs inside an object that is already open, and it goes before the variant's own fields.
void write_tag(json::Writer& out, std::string_view name) {
  out.key("kind");
  out.string(name);
}

// ---- cache items, fields and groups

const json::TagSet kItemTags{"t", pivot_item_kind_names, "adjacently tagged enum Item", false};

// Builds an item from its kind and the value under "v". content is null when "v" is absent: the
// unit check for a blank takes that pointer as it is, while the other kinds report a missing field
// before the pointer is followed. end is the position given in that error.
json::Result<PivotItem> item_content(PivotItem::Kind kind, const Value* content,
                                     std::uint32_t end) {
  if (kind == PivotItem::Kind::blank) {
    if (auto fault = json::unit_content(content)) return std::unexpected(std::move(*fault));
    return PivotItem::blank();
  }
  if (content == nullptr) return std::unexpected(json::missing_field("v", end));
  if (kind == PivotItem::Kind::number) {
    auto number = json::Read<double>::read(*content);
    if (!number) return std::unexpected(std::move(number.error()));
    return PivotItem::of_number(*number);
  }
  if (kind == PivotItem::Kind::logical) {
    auto flag = json::Read<bool>::read(*content);
    if (!flag) return std::unexpected(std::move(flag.error()));
    return PivotItem::of_logical(*flag);
  }
  auto text = json::Read<std::string>::read(*content);
  if (!text) return std::unexpected(std::move(text.error()));
  // Text and error items both carry a string, so the kind alone decides which one is built.
  return kind == PivotItem::Kind::text ? PivotItem::of_text(std::move(*text))
                                       : PivotItem::of_error(std::move(*text));
}

// The order of the fields matters, because the array form lists a kind's values by position after
// base and kind. The two flags are left out of the output when false, so a group with fixed bounds
// shows just start, end and interval.
constexpr json::Struct kNumberGroup{"struct variant GroupKind::Number",
                                    json::required("start", &NumberGroup::start),
                                    json::required("end", &NumberGroup::end),
                                    json::required("interval", &NumberGroup::interval),
                                    json::defaulted("autoStart", &NumberGroup::auto_start).unless_false(),
                                    json::defaulted("autoEnd", &NumberGroup::auto_end).unless_false()};
// by goes through the name table and depends on the read path, which is why read_field_group
// passes the path for this kind and not for the other two. interval may be missing, unlike in
// kNumberGroup.
constexpr json::Struct kDateGroup{
    "struct variant GroupKind::Date",
    json::required("by", &DateRangeGroup::by, Names<DateGroupBy>{date_group_by_names}),
    json::required("start", &DateRangeGroup::start),
    json::required("end", &DateRangeGroup::end),
    json::defaulted("interval", &DateRangeGroup::interval),
    json::defaulted("autoStart", &DateRangeGroup::auto_start).unless_false(),
    json::defaulted("autoEnd", &DateRangeGroup::auto_end).unless_false()};
constexpr json::Struct kItemsGroup{"struct variant GroupKind::Items",
                                   json::required("map", &ItemsGroup::map)};
// Order follows the alternatives of GroupKind: the writer indexes this table with
// group.kind.index(), and read_field_group tests the same numbers.
constexpr std::string_view group_kind_names[] = {"number", "date", "items"};

// Shared items and the group are read through functions of this file that need the path. Of the
// fields here, name alone is required.
constexpr json::Struct kCacheField{
    "struct CacheField",
    json::required("name", &CacheField::name),
    json::defaulted("sharedItems", &CacheField::shared_items, &list_of<PivotItem, read_pivot_item>),
    json::defaulted("kind", &CacheField::kind, Names<CacheFieldKind>{cache_field_kind_names}),
    json::defaulted("containsBlank", &CacheField::contains_blank).unless_false(),
    json::defaulted("numberFormat", &CacheField::number_format).unless_none(),
    json::defaulted("group", &CacheField::group, &read_field_group).unless_none(),
    json::defaulted("formula", &CacheField::formula).unless_none()};

// records is optional and left out when none, so its absence is kept apart from an empty text.
constexpr json::Struct kRawPivotXml{"struct RawPivotXml",
                                    json::required("reason", &RawPivotXml::reason),
                                    json::required("xml", &RawPivotXml::xml),
                                    json::defaulted("records", &RawPivotXml::records).unless_none()};
constexpr json::Struct kCalculatedItem{"struct CalculatedItem",
                                       json::required("field", &CalculatedItem::field),
                                       json::required("item", &CalculatedItem::item),
                                       json::required("formula", &CalculatedItem::formula)};

// ---- sources

constexpr std::string_view pivot_source_names[] = {"range", "table", "name"};
// json::within reaches into rect, so the four corners stand as plain keys beside "sheet" and not
// in an object of their own. The same is done in kRangeSpec.
constexpr json::Struct kRangeSource{"struct variant PivotSource::Range",
                                    json::required("sheet", &PivotSource::sheet),
                                    json::within(&PivotSource::rect, json::required("r0", &CellRect::r0)),
                                    json::within(&PivotSource::rect, json::required("c0", &CellRect::c0)),
                                    json::within(&PivotSource::rect, json::required("r1", &CellRect::r1)),
                                    json::within(&PivotSource::rect, json::required("c1", &CellRect::c1)),
                                    json::defaulted("deleted", &PivotSource::deleted).unless_false()};
// Same shape as kNameSource; the two differ in the type name they carry. Write<PivotSource>
// therefore uses this one for both kinds.
constexpr json::Struct kTableSource{"struct variant PivotSource::Table",
                                    json::required("name", &PivotSource::name)};
constexpr json::Struct kNameSource{"struct variant PivotSource::Name",
                                   json::required("name", &PivotSource::name)};

// Has two entries where pivot_source_names has three, so position 1 means a name here but a table
// there. The two lists are not interchangeable.
constexpr std::string_view source_spec_names[] = {"range", "name"};
constexpr json::Struct kRangeSpec{"struct variant PivotSourceSpec::Range",
                                  json::required("sheet", &PivotSourceSpec::sheet),
                                  json::within(&PivotSourceSpec::rect, json::required("r0", &CellRect::r0)),
                                  json::within(&PivotSourceSpec::rect, json::required("c0", &CellRect::c0)),
                                  json::within(&PivotSourceSpec::rect, json::required("r1", &CellRect::r1)),
                                  json::within(&PivotSourceSpec::rect, json::required("c1", &CellRect::c1))};
constexpr json::Struct kNameSpec{"struct variant PivotSourceSpec::Name",
                                 json::required("name", &PivotSourceSpec::name)};

// Position 0 is the cell target and 1 the new sheet; read_pivot_target branches on the number, and
// the writer casts PivotTarget::Kind to it.
constexpr std::string_view pivot_target_names[] = {"cell", "newSheet"};
constexpr json::Struct kCellTarget{"struct variant PivotTarget::Cell",
                                   json::required("sheet", &PivotTarget::sheet),
                                   json::required("row", &PivotTarget::row),
                                   json::required("col", &PivotTarget::col)};

// ---- group specifications

constexpr std::string_view group_spec_names[] = {"date", "number", "items"};
// Reads the units as a list, since one request can group a date field by several units at once,
// such as months and years.
json::Result<std::vector<DateGroupBy>> date_units(const Value& value, const ReadPath& path) {
  return json::read_list<DateGroupBy>(value, [&](const Value& unit) {
    return json::read_enum<DateGroupBy>(unit, date_group_by_names, path);
  });
}
// start, end and days are optional and stay none when the request leaves them out, so an absent
// bound can be told from a bound of 0.
constexpr json::Struct kDateSpec{"struct variant GroupSpec::Date",
                                 json::required("by", &DateGroupSpec::by, &date_units),
                                 json::defaulted("start", &DateGroupSpec::start).unless_none(),
                                 json::defaulted("end", &DateGroupSpec::end).unless_none(),
                                 json::defaulted("days", &DateGroupSpec::days).unless_none()};
// interval is the one value a number request must bring; both bounds may be left open.
constexpr json::Struct kNumberSpec{"struct variant GroupSpec::Number",
                                   json::defaulted("start", &NumberGroupSpec::start).unless_none(),
                                   json::defaulted("end", &NumberGroupSpec::end).unless_none(),
                                   json::required("interval", &NumberGroupSpec::interval)};
constexpr json::Struct kItemsSpec{"struct variant GroupSpec::Items",
                                  json::required("items", &ItemsGroupSpec::items)};

// ---- filters

constexpr std::string_view pivot_filter_names[] = {"label", "date", "value", "top"};
// Names are tied to PivotLabelOp by position. Inserting an operator in the middle of the enum
// without doing the same here would shift the names after it.
constexpr std::string_view label_op_names[] = {
    "equal",   "notEqual",       "beginsWith", "notBeginsWith", "endsWith",
    "notEndsWith", "contains",   "notContains", "greater",     "greaterOrEqual",
    "less",    "lessOrEqual",    "between",    "notBetween"};
constexpr std::string_view value_op_names[] = {"equal", "notEqual",    "greater", "greaterOrEqual",
                                               "less",  "lessOrEqual", "between", "notBetween"};
constexpr std::string_view date_op_names[] = {"equal", "notEqual", "before",
                                              "after", "between",  "notBetween"};
constexpr std::string_view top_by_names[] = {"items", "percent", "sum"};

// written_by names the writer at the field itself, where a type such as DateGroupBy goes through
// its own Write specialization. value2 is left out when empty, so an operator with one bound
// yields just op and value.
constexpr json::Struct kLabelFilter{
    "struct variant PivotFilter::Label",
    json::required("op", &LabelFilter::op, Names<PivotLabelOp>{label_op_names})
        .written_by(NameOut<PivotLabelOp>{label_op_names}),
    json::required("value", &LabelFilter::value),
    json::defaulted("value2", &LabelFilter::value2).unless_empty()};
// value2 has no unless rule, unlike in kLabelFilter, since a number has no empty state that could
// mark it as unused.
constexpr json::Struct kDateFilter{
    "struct variant PivotFilter::Date",
    json::required("op", &DateFilter::op, Names<PivotDateOp>{date_op_names})
        .written_by(NameOut<PivotDateOp>{date_op_names}),
    json::required("value", &DateFilter::value), json::defaulted("value2", &DateFilter::value2)};
constexpr json::Struct kValueFilter{
    "struct variant PivotFilter::Value",
    json::required("op", &ValueFilter::op, Names<PivotValueOp>{value_op_names})
        .written_by(NameOut<PivotValueOp>{value_op_names}),
    json::required("data", &ValueFilter::data), json::required("value", &ValueFilter::value),
    json::defaulted("value2", &ValueFilter::value2)};
// data and count must be given; the direction and the measure fall back to the defaults of
// TopFilter when missing.
constexpr json::Struct kTopFilter{
    "struct variant PivotFilter::Top", json::required("data", &TopFilter::data),
    json::defaulted("bottom", &TopFilter::bottom), json::required("count", &TopFilter::count),
    json::defaulted("by", &TopFilter::by, Names<PivotTopBy>{top_by_names})
        .written_by(NameOut<PivotTopBy>{top_by_names})};

// ---- data fields, axis fields, page fields, options, tables

constexpr std::string_view base_item_names[] = {"item", "previous", "next"};
// Serves the one base item kind that carries a number. The previous and next kinds have no
// payload, and read_base_item handles them without a table.
constexpr json::Struct kBaseItemItem{"struct variant BaseItem::Item",
                                     json::required("item", &BaseItem::item)};

json::Result<BaseItem> read_base_item(const Value& value, const ReadPath&) {
  // A show-as mode is always read whole, so its base item may be a number on both paths.
  const json::TagSet tags{"kind", base_item_names, "internally tagged enum BaseItem", true};
  auto tagged = json::read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const auto kind = static_cast<BaseItem::Kind>(tagged->index);
  if (kind == BaseItem::Kind::item) {
    auto read = kBaseItemItem.read(tagged->payload);
    // The table covers the payload alone, so the kind found from the tag has to be set here.
    if (read) read->kind = kind;
    return read;
  }
  if (auto fault = unit_payload(tagged->payload)) return std::unexpected(std::move(*fault));
  return BaseItem{kind, 0};
}

constexpr json::Struct kShowAsField{"struct variant ShowAs::WithBaseField",
                                    json::required("baseField", &ShowAs::base_field)};
// Includes the base field as well, so a mode with a base item needs this table and not
// kShowAsField.
constexpr json::Struct kShowAsItem{"struct variant ShowAs::WithBaseItem",
                                   json::required("baseField", &ShowAs::base_field),
                                   json::required("baseItem", &ShowAs::base_item, &read_base_item)};

// The mode found from the tag decides the payload: base field and base item, base field alone, or
// nothing. A mode with neither still has its payload checked, so extra values in its array form
// are an error.
json::Result<ShowAs> read_show_as(const Value& value, const ReadPath& path) {
  auto tagged = json::read_tagged(
      value, tags_on("kind", show_as_names, "internally tagged enum ShowAs", path));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const auto mode = static_cast<ShowAsMode>(tagged->index);
  json::Result<ShowAs> read = ShowAs{};
  // Base item modes are tested first because their table also holds the base field; a mode that
  // answers yes to both questions would otherwise lose its base item.
  if (show_as_has_base_item(mode)) {
    read = kShowAsItem.read(tagged->payload, path);
  } else if (show_as_has_base_field(mode)) {
    read = kShowAsField.read(tagged->payload);
  } else if (auto fault = unit_payload(tagged->payload)) {
    return std::unexpected(std::move(*fault));
  }
  // Set after the branches, because reading a payload replaces the whole ShowAs value.
  if (read) read->mode = mode;
  return read;
}

json::Result<AggFunc> read_agg_func(const Value& value, const ReadPath& path) {
  return json::read_enum<AggFunc>(value, agg_func_names, path);
}

// An absent func or showAs keeps the default of DataField. name is left out when empty and
// numberFormat when none, so a plain data field stays short.
constexpr json::Struct kDataField{
    "struct DataField",
    json::required("field", &DataField::field),
    json::defaulted("name", &DataField::name).unless_empty(),
    json::defaulted("func", &DataField::func, &read_agg_func),
    json::defaulted("showAs", &DataField::show_as, &read_show_as),
    json::defaulted("numberFormat", &DataField::number_format).unless_none()};

// Order follows the alternatives of SortOrder, since Write<SortOrder> uses sort.index() as the
// position. The numbers 2 and 3 in read_sort_order refer to this list.
constexpr std::string_view sort_order_names[] = {"ascending", "descending", "manual", "byValue"};
constexpr json::Struct kSortManual{"struct variant SortOrder::Manual",
                                   json::required("order", &SortManual::order)};
constexpr json::Struct kSortByValue{"struct variant SortOrder::ByValue",
                                    json::required("data", &SortByValue::data),
                                    json::defaulted("descending", &SortByValue::descending)};

json::Result<SortOrder> read_sort_order(const Value& value, const ReadPath& path) {
  auto tagged = json::read_tagged(
      value, tags_on("kind", sort_order_names, "internally tagged enum SortOrder", path));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 2:
      return as<SortOrder>(kSortManual.read(tagged->payload));
    case 3:
      return as<SortOrder>(kSortByValue.read(tagged->payload));
    default:
      if (auto fault = unit_payload(tagged->payload)) return std::unexpected(std::move(*fault));
      // Ascending and descending carry no data, so the position alone picks the alternative once
      // the payload is known to hold nothing extra.
      return tagged->index == 0 ? SortOrder(SortAscending{}) : SortOrder(SortDescending{});
  }
}

constexpr std::string_view subtotals_names[] = {"automatic", "none", "custom"};
// functions is read on the caller's path, so the function names inside the list follow the same
// number rule as the tag.
constexpr json::Struct kSubtotalsCustom{
    "struct variant Subtotals::Custom",
    json::required("functions", &SubtotalsCustom::functions, &list_of<AggFunc, read_agg_func>)};

// Positions 0, 1 and 2 stand for automatic, none and custom; custom alone has a payload to read.
json::Result<Subtotals> read_subtotals(const Value& value, const ReadPath& path) {
  auto tagged = json::read_tagged(
      value, tags_on("kind", subtotals_names, "internally tagged enum Subtotals", path));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 2) return as<Subtotals>(kSubtotalsCustom.read(tagged->payload, path));
  if (auto fault = unit_payload(tagged->payload)) return std::unexpected(std::move(*fault));
  return tagged->index == 0 ? Subtotals(SubtotalsAutomatic{}) : Subtotals(SubtotalsNone{});
}

// The collapsed and hidden sets hold item numbers and are left out when empty, as are the false
// flags and a missing filter. sort, subtotals and layout carry no such rule. Apart from field, an
// absent key leaves the default of AxisField.
constexpr json::Struct kAxisField{
    "struct AxisField",
    json::required("field", &AxisField::field),
    json::defaulted("sort", &AxisField::sort, &read_sort_order),
    json::defaulted("subtotals", &AxisField::subtotals, &read_subtotals),
    json::defaulted("showAllItems", &AxisField::show_all_items).unless_false(),
    json::defaulted("collapsedItems", &AxisField::collapsed_items, &item_set_on).unless_empty(),
    json::defaulted("hiddenItems", &AxisField::hidden_items, &item_set_on).unless_empty(),
    json::defaulted("layout", &AxisField::layout, Names<PivotLayout>{pivot_layout_names}),
    json::defaulted("subtotalBottom", &AxisField::subtotal_bottom).unless_false(),
    json::defaulted("filter", &AxisField::filter, &read_pivot_filter).unless_none(),
    json::defaulted("insertBlankRow", &AxisField::insert_blank_row).unless_false()};

// A page field's selection as read: none is "all". It is its own record so that null, which
// "selected" refuses, is not taken for an absent selection.
struct PageSelection {
  std::optional<std::set<std::uint32_t>> items;
};
// Stands in for PageField while reading, because its selection is a tagged object in JSON but a
// plain optional set in the model. read_page_field converts it.
struct PageFieldForm {
  std::uint32_t field = 0;
  PageSelection selected{};
};
constexpr std::string_view page_selection_names[] = {"all", "items"};
// Gives the "items" payload a record with a member that the table below can point to; the set is
// moved out again at once.
struct SelectedItems {
  std::set<std::uint32_t> items;
};
constexpr json::Struct kSelectedItems{"struct variant PageSelection::Items",
                                      json::required("items", &SelectedItems::items, &item_set_on)};

json::Result<PageSelection> read_page_selection(const Value& value, const ReadPath& path) {
  auto tagged = json::read_tagged(
      value, tags_on("kind", page_selection_names, "internally tagged enum PageSelection", path));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 0) {
    if (auto fault = unit_payload(tagged->payload)) return std::unexpected(std::move(*fault));
    // No set means that the selection is "all". An "items" selection with an empty list gives a
    // set that is present but empty, which is a different state and is written back as such.
    return PageSelection{};
  }
  auto read = kSelectedItems.read(tagged->payload, path);
  if (!read) return std::unexpected(std::move(read.error()));
  return PageSelection{std::move(read->items)};
}

// selected may be missing, which leaves the form's initial state, the same as "all". A value that
// is present goes through read_page_selection and has to be a tagged selection.
constexpr json::Struct kPageField{
    "struct PageField", json::required("field", &PageFieldForm::field),
    json::defaulted("selected", &PageFieldForm::selected, &read_page_selection)};

// Used for reading; Write<PivotOptions> spells out the same keys by hand, so a new option needs an
// entry in both places. A new entry in the middle also moves the later ones in the array form.
constexpr json::Struct kPivotOptions{
    "struct PivotOptions",
    json::defaulted("grandTotalRows", &PivotOptions::grand_total_rows),
    json::defaulted("grandTotalCols", &PivotOptions::grand_total_cols),
    json::defaulted("rowHeadersBold", &PivotOptions::row_headers_bold),
    json::defaulted("colHeadersBold", &PivotOptions::col_headers_bold),
    json::defaulted("banded", &PivotOptions::banded),
    json::defaulted("bandedCols", &PivotOptions::banded_cols),
    json::defaulted("style", &PivotOptions::style),
    json::defaulted("valuesIn", &PivotOptions::values_in, Names<ValuesIn>{values_in_names}),
    json::defaulted("valuesPosition", &PivotOptions::values_position),
    json::defaulted("emptyAs", &PivotOptions::empty_as),
    json::defaulted("errorAs", &PivotOptions::error_as),
    json::defaulted("repeatLabels", &PivotOptions::repeat_labels),
    json::defaulted("showFieldHeaders", &PivotOptions::show_field_headers),
    json::defaulted("compactRowsIndent", &PivotOptions::compact_rows_indent)};
// The captions an imported table brings stand in the object form alone, after the settings, so
// that they take no position of the array form.
constexpr json::Struct kPivotCaptions{
    "struct PivotOptions",
    json::defaulted("rowHeaderCaption", &PivotOptions::row_header_caption),
    json::defaulted("colHeaderCaption", &PivotOptions::col_header_caption),
    json::defaulted("grandTotalCaption", &PivotOptions::grand_total_caption),
    json::defaulted("dataCaption", &PivotOptions::data_caption)};

// Field and page readers are reached through list_of with the table's path. fieldFilters has the
// same form as filters but is left out when empty; raw is left out when none.
constexpr json::Struct kPivotTable{
    "struct PivotTable",
    json::required("id", &PivotTable::id),
    json::required("name", &PivotTable::name),
    json::required("cacheId", &PivotTable::cache_id),
    json::required("location", &PivotTable::location, &read_rect),
    json::defaulted("rows", &PivotTable::rows, &list_of<AxisField, read_axis_field>),
    json::defaulted("cols", &PivotTable::cols, &list_of<AxisField, read_axis_field>),
    json::defaulted("filters", &PivotTable::filters, &list_of<PageField, read_page_field>),
    json::defaulted("values", &PivotTable::values, &list_of<DataField, read_data_field>),
    json::defaulted("fieldFilters", &PivotTable::field_filters,
                    &list_of<PageField, read_page_field>)
        .unless_empty(),
    json::defaulted("options", &PivotTable::options, &read_pivot_options),
    json::defaulted("raw", &PivotTable::raw, &read_raw_pivot_xml).unless_none()};

// Holds the four field lists without identity, location or options. Each list may be missing.
constexpr json::Struct kPivotFields{
    "struct PivotFields",
    json::defaulted("rows", &PivotFields::rows, &list_of<AxisField, read_axis_field>),
    json::defaulted("cols", &PivotFields::cols, &list_of<AxisField, read_axis_field>),
    json::defaulted("values", &PivotFields::values, &list_of<DataField, read_data_field>),
    json::defaulted("filters", &PivotFields::filters, &list_of<PageField, read_page_field>)};

// Needed for the patch, whose layout is an optional member; kAxisField reads its plain layout
// member with Names instead.
json::Result<PivotLayout> read_layout(const Value& value, const ReadPath& path) {
  return json::read_enum<PivotLayout>(value, pivot_layout_names, path);
}

// Each member is optional and is left out when none, which keeps two requests apart: a patch
// without "rows" has none there, while "rows" with an empty list carries a list of no fields.
constexpr json::Struct kPivotPatch{
    "struct PivotPatch",
    json::defaulted("name", &PivotPatch::name).unless_none(),
    json::defaulted("rows", &PivotPatch::rows, &list_of<AxisField, read_axis_field>).unless_none(),
    json::defaulted("cols", &PivotPatch::cols, &list_of<AxisField, read_axis_field>).unless_none(),
    json::defaulted("values", &PivotPatch::values, &list_of<DataField, read_data_field>)
        .unless_none(),
    json::defaulted("filters", &PivotPatch::filters, &list_of<PageField, read_page_field>)
        .unless_none(),
    json::defaulted("options", &PivotPatch::options, &read_pivot_options).unless_none(),
    json::defaulted("layout", &PivotPatch::layout, &read_layout).unless_none()};

// ---- cache records

std::optional<json::Error> read_record_row(const Value& value, const ReadPath& path,
                                           std::vector<PivotItem>& row) {
  // Callers reuse one row buffer for many records, so the items of the previous record have to go
  // first. When an item fails, the row is left with the items read before it, and the callers drop
  // it.
  row.clear();
  if (value.kind() != Kind::array) return json::invalid_type(value, "a sequence");
  for (const Value& element : value.items()) {
    auto item = read_pivot_item(element, path);
    if (!item) return std::move(item.error());
    row.push_back(std::move(*item));
  }
  return std::nullopt;
}

// Reads the record list in one go, for a list that was not streamed. The first faulty row ends the
// read, and the records gathered so far are dropped with it.
json::Result<CacheRecords> read_records(const Value& value, const ReadPath& path) {
  if (value.kind() != Kind::array) return std::unexpected(json::invalid_type(value, "a sequence"));
  CacheRecords records;
  records.reserve(value.items().size());
  // One buffer serves the whole list, so its memory is reused from row to row.
  std::vector<PivotItem> row;
  for (const Value& element : value.items()) {
    if (auto fault = read_record_row(element, path, row)) return std::unexpected(std::move(*fault));
    records.push_back(row);
  }
  return records;
}

// The cache as read, with its source as one record.
struct CacheForm {
  std::uint32_t id = 0;
  PivotSource source{};
  std::vector<CacheField> fields{};
  CacheRecords records{};
  bool refresh_on_load = false;
  bool stale = false;
  std::optional<RawPivotXml> raw{};
  std::vector<CalculatedItem> calculated_items{};
};

// Turns the column storage back into one array per record without building a PivotItem for each
// cell. The output must have the same form as Write<PivotItem>, because read_pivot_item reads
// both.
void write_records(json::Writer& out, const CacheRecords& records) {
  out.begin_array();
  for (std::size_t record = 0; record < records.size(); ++record) {
    out.begin_array();
    // A record can have fewer entries than the widest one. Stopping at the first missing entry
    // keeps the record at its own length instead of filling it with blanks.
    for (std::size_t field = 0; field < records.width() && records.has_entry(record, field);
         ++field) {
      // has_entry in the loop condition has just confirmed this record and field, so the column is
      // there to be followed.
      const CacheRecords::Column& column = *records.column(field);
      const CacheRecords::Entry& entry = column.entries[record];
      out.begin_object();
      out.key("t");
      out.string(pivot_item_kind_names[static_cast<std::size_t>(entry.kind)]);
      switch (entry.kind) {
        case PivotItem::Kind::blank:
          break;
        case PivotItem::Kind::number:
          out.key("v");
          out.number(entry.number);
          break;
        case PivotItem::Kind::logical:
          out.key("v");
          // The column storage keeps a logical in the number slot, with nonzero for true.
          out.boolean(entry.number != 0);
          break;
        case PivotItem::Kind::text:
        case PivotItem::Kind::error:
          out.key("v");
          // Text and error entries hold an index into the spellings of their column, not the
          // string itself, so the index means nothing for another column.
          out.string(column.spellings[entry.text]);
          break;
      }
      out.end_object();
    }
    out.end_array();
  }
  out.end_array();
}

}  // namespace

// Accepts a location whose corners are in order and whose far corner lies on the sheet. With the
// corners in order, the near corner needs no limit check of its own.
std::expected<void, ModelError> check_pivot_location(const PivotTable& table) {
  const CellRect& at = table.location;
  if (at.r0 <= at.r1 && at.c0 <= at.c1 && at.r1 <= formula::kLastRow &&
      at.c1 <= formula::kLastCol) {
    return {};
  }
  return std::unexpected(ModelError::with_text(
      ModelErrorKind::InvalidPivot,
      fmt::format("the location R{}C{}:R{}C{} is not a range of the sheet",
                  std::uint64_t{at.r0} + 1, std::uint64_t{at.c0} + 1, std::uint64_t{at.r1} + 1,
                  std::uint64_t{at.c1} + 1)));
}

// Repeated numbers merge and the order of the list is lost, as the result is a set; written back,
// the items come out ascending. A single element that is not a valid index fails the whole list.
json::Result<std::set<std::uint32_t>> read_item_set(const Value& value) {
  if (value.kind() != Kind::array) return std::unexpected(json::invalid_type(value, "a sequence"));
  std::set<std::uint32_t> items;
  for (const Value& element : value.items()) {
    auto index = json::Read<std::uint32_t>::read(element);
    if (!index) return std::unexpected(std::move(index.error()));
    items.insert(*index);
  }
  return items;
}

// Reads the tag "t" and the content "v", then lets item_content pair them. The position in
// pivot_item_kind_names is the enumerator, and value.end() is the place reported when "v" is
// missing.
json::Result<PivotItem> read_pivot_item(const Value& value, const ReadPath& path) {
  return json::read_adjacent_on<PivotItem>(
      value, kItemTags, "v", path, [&](std::size_t index, const Value* content) {
        return item_content(static_cast<PivotItem::Kind>(index), content, value.end());
      });
}

json::Result<CacheField> read_cache_field(const Value& value, const ReadPath& path) {
  return json::read_record(kCacheField, value, path);
}

// Reads the base field number and the kind from one flat value, as an object or as an array. The
// two forms are brought to the same index and payload first, so the kinds are read in one place at
// the end.
json::Result<FieldGroup> read_field_group(const Value& value, const ReadPath& path) {
  static constexpr std::string_view expecting = "struct FieldGroup";
  const json::TagSet tags =
      tags_on("kind", group_kind_names, "internally tagged enum GroupKind", path);
  FieldGroup group;
  std::size_t index = 0;
  json::Payload payload;
  if (value.kind() == Kind::object) {
    bool seen = false;
    for (const json::Member& member : value.members()) {
      if (member.key != "base") continue;
      // base stands beside the kind's own keys and is in none of their tables, so this loop has to
      // refuse a second one itself.
      if (seen) return std::unexpected(json::duplicate_field(member.key, member.key_end));
      seen = true;
      auto base = json::Read<std::uint32_t>::read(member.value);
      if (!base) return std::unexpected(std::move(base.error()));
      group.base = *base;
    }
    // Checked before the tag is read, so an object lacking both base and kind is reported for
    // base.
    if (!seen) return std::unexpected(json::missing_field("base", value.end()));
    auto tagged = json::read_tagged(value, tags);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    index = tagged->index;
    payload = tagged->payload;
  } else if (value.kind() == Kind::array) {
    // [base, kind, the kind's values...]
    auto items = value.items();
    // Base and kind are both needed before there is any payload; this also makes items[0] and
    // items[1] valid below.
    if (items.size() < 2) {
      return std::unexpected(
          json::invalid_length(items.size(), "struct FieldGroup with 2 elements", value.end()));
    }
    auto base = json::Read<std::uint32_t>::read(items[0]);
    if (!base) return std::unexpected(std::move(base.error()));
    group.base = *base;
    auto tag = json::read_tag(items[1], tags);
    if (!tag) return std::unexpected(std::move(tag.error()));
    index = *tag;
    // Skips base and kind, so the kind's table matches its first field with the third element: [4,
    // "number", 0, 100, 10] gives start 0, end 100 and interval 10.
    payload = json::Payload::of_array(value, 2);
  } else {
    return std::unexpected(json::invalid_type(value, expecting));
  }
  // The positions are those of group_kind_names, and the last branch takes index 2.
  json::Result<GroupKind> kind =
      index == 0   ? as<GroupKind>(kNumberGroup.read(payload))
      : index == 1 ? as<GroupKind>(kDateGroup.read(payload, path))
                   : as<GroupKind>(kItemsGroup.read(payload));
  if (!kind) return std::unexpected(std::move(kind.error()));
  group.kind = std::move(*kind);
  return group;
}

// Reads the tag, then the table for that kind. The tables do not cover the kind itself, so it is
// set on the result; without that step a table or a name source would keep the initial kind.
json::Result<PivotSource> read_pivot_source(const Value& value, const ReadPath& path) {
  auto tagged = json::read_tagged(
      value, tags_on("kind", pivot_source_names, "internally tagged enum PivotSource", path));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const auto kind = static_cast<PivotSource::Kind>(tagged->index);
  auto read = kind == PivotSource::Kind::range   ? kRangeSource.read(tagged->payload)
              : kind == PivotSource::Kind::table ? kTableSource.read(tagged->payload)
                                                 : kNameSource.read(tagged->payload);
  if (read) read->kind = kind;
  return read;
}

json::Result<RawPivotXml> read_raw_pivot_xml(const Value& value, const ReadPath& path) {
  return json::read_record(kRawPivotXml, value, path);
}

json::Result<CalculatedItem> read_calculated_item(const Value& value, const ReadPath& path) {
  return json::read_record(kCalculatedItem, value, path);
}

// Reads a cache through a CacheForm and then moves the parts over. streamed may be null; otherwise
// it supplies a record list that was already converted, and the plain reader steps in when it has
// no match.
json::Result<PivotCache> read_pivot_cache(const Value& value, const ReadPath& path,
                                          StreamedRecords* streamed) {
  auto records = [&path, streamed](const Value& list) -> json::Result<CacheRecords> {
    // A value that is not an array goes straight to read_records, which reports the wrong type.
    if (streamed != nullptr && list.kind() == Kind::array) {
      // A streamed list that failed comes back as its error, so a fault in a row ends the cache
      // read just as in the plain reader.
      if (auto taken = streamed->take(list)) return std::move(*taken);
    }
    return read_records(list, path);
  };
  using C = CacheForm;
  // Built on each call and not as a constant, because the records reader captures the path and the
  // streamed lists of this call.
  const json::Struct fields{
      "struct PivotCache",
      json::required("id", &C::id),
      json::required("source", &C::source, &read_pivot_source),
      json::required("fields", &C::fields, &list_of<CacheField, read_cache_field>),
      json::defaulted("records", &C::records, records),
      json::defaulted("refreshOnLoad", &C::refresh_on_load),
      json::defaulted("stale", &C::stale),
      json::defaulted("raw", &C::raw, &read_raw_pivot_xml),
      json::defaulted("calculatedItems", &C::calculated_items,
                      &list_of<CalculatedItem, read_calculated_item>)};
  auto form = json::read_record(fields, value, path);
  if (!form) return std::unexpected(std::move(form.error()));
  PivotCache cache;
  cache.id = form->id;
  // The source goes in through set_pivot_cache_source and comes out through pivot_cache_source
  // when written, so the two functions have to agree on how a cache holds it.
  set_pivot_cache_source(cache, std::move(form->source));
  cache.stale = form->stale;
  cache.fields = std::move(form->fields);
  cache.records = std::move(form->records);
  cache.refresh_on_load = form->refresh_on_load;
  cache.raw = std::move(form->raw);
  cache.calculated_items = std::move(form->calculated_items);
  return cache;
}

// The four positions match pivot_filter_names. The path goes along because each of these filter
// kinds has an enum among its fields.
json::Result<PivotFilter> read_pivot_filter(const Value& value, const ReadPath& path) {
  auto tagged = json::read_tagged(
      value, tags_on("kind", pivot_filter_names, "internally tagged enum PivotFilter", path));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return as<PivotFilter>(kLabelFilter.read(tagged->payload, path));
    case 1:
      return as<PivotFilter>(kDateFilter.read(tagged->payload, path));
    case 2:
      return as<PivotFilter>(kValueFilter.read(tagged->payload, path));
    default:
      return as<PivotFilter>(kTopFilter.read(tagged->payload, path));
  }
}

json::Result<AxisField> read_axis_field(const Value& value, const ReadPath& path) {
  return json::read_record(kAxisField, value, path);
}

json::Result<DataField> read_data_field(const Value& value, const ReadPath& path) {
  return json::read_record(kDataField, value, path);
}

json::Result<PageField> read_page_field(const Value& value, const ReadPath& path) {
  auto form = json::read_record(kPageField, value, path);
  if (!form) return std::unexpected(std::move(form.error()));
  // Flattens the selection into the optional set of the model, where none stands for "all".
  return PageField{form->field, std::move(form->selected.items)};
}

// Reads the settings and then, for an object, the captions from the same value with a second
// table. Both passes must succeed; the captions land in a separate PivotOptions and are moved over
// one by one, so a new caption needs a line here as well.
json::Result<PivotOptions> read_pivot_options(const Value& value, const ReadPath& path) {
  auto options = json::read_record(kPivotOptions, value, path);
  // A failed read leaves here with its error, and the array form leaves without captions.
  if (!options || value.kind() != Kind::object) return options;
  auto captions = kPivotCaptions.read(json::Payload::of_object(value), path);
  if (!captions) return std::unexpected(std::move(captions.error()));
  options->row_header_caption = std::move(captions->row_header_caption);
  options->col_header_caption = std::move(captions->col_header_caption);
  options->grand_total_caption = std::move(captions->grand_total_caption);
  options->data_caption = std::move(captions->data_caption);
  return options;
}

json::Result<PivotTable> read_pivot_table(const Value& value, const ReadPath& path) {
  return json::read_record(kPivotTable, value, path);
}

json::Result<std::vector<PivotTable>> read_pivot_tables(const Value& value, const ReadPath& path) {
  return list_of<PivotTable, read_pivot_table>(value, path);
}

// Takes no path and uses the buffered one, so tags inside the field lists may also be given as
// numbers. The same holds for the other readers below that have just a value.
json::Result<PivotFields> read_pivot_fields(const Value& value) {
  return json::read_record(kPivotFields, value, buffered());
}

json::Result<PivotPatch> read_pivot_patch(const Value& value) {
  return json::read_record(kPivotPatch, value, buffered());
}

json::Result<PivotSourceSpec> read_pivot_source_spec(const Value& value) {
  auto tagged = json::read_tagged(value, tags_on("kind", source_spec_names,
                                                 "internally tagged enum PivotSourceSpec",
                                                 buffered()));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const auto kind = static_cast<PivotSourceSpec::Kind>(tagged->index);
  auto read = kind == PivotSourceSpec::Kind::range ? kRangeSpec.read(tagged->payload)
                                                   : kNameSpec.read(tagged->payload);
  // Neither table reads the kind, so it is taken from the tag after the payload has been read.
  if (read) read->kind = kind;
  return read;
}

json::Result<PivotTarget> read_pivot_target(const Value& value) {
  auto tagged = json::read_tagged(
      value,
      tags_on("kind", pivot_target_names, "internally tagged enum PivotTarget", buffered()));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  // The kind is not set here, so a cell target relies on the initial kind of PivotTarget. The new
  // sheet case below sets its kind and zeros for sheet, row and column.
  if (tagged->index == 0) return kCellTarget.read(tagged->payload);
  if (auto fault = unit_payload(tagged->payload)) return std::unexpected(std::move(*fault));
  return PivotTarget{PivotTarget::Kind::new_sheet, 0, 0, 0};
}

// Positions follow group_spec_names. The date case alone gets the path, as its list of units holds
// enum names.
json::Result<GroupSpec> read_group_spec(const Value& value) {
  auto tagged = json::read_tagged(
      value, tags_on("kind", group_spec_names, "internally tagged enum GroupSpec", buffered()));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return as<GroupSpec>(kDateSpec.read(tagged->payload, buffered()));
    case 1:
      return as<GroupSpec>(kNumberSpec.read(tagged->payload));
    default:
      return as<GroupSpec>(kItemsSpec.read(tagged->payload));
  }
}

// Takes one record of a list that is still being parsed. After the first fault the rest of the
// list is ignored, so the error kept is that of the first bad row.
void StreamedRecords::element(const Value& value) {
  if (!current_) return;
  if (auto fault = read_record_row(value, path_, row_)) {
    current_ = std::unexpected(std::move(*fault));
    return;
  }
  current_->push_back(row_);
}

// Files the finished list, or its error, under its end position. The fresh value matters: current_
// has been moved from, and a fault in one list must not carry over to the next.
void StreamedRecords::list_end(std::uint32_t end) {
  lists_.emplace_back(end, std::move(current_));
  current_ = CacheRecords{};
}

// Finds a list by its end position, which has to refer to the same text as the streaming pass. The
// binary search needs lists_ in ascending order of end, which holds while lists are closed in the
// order they appear in the text. No match gives none, so the caller reads the list itself.
std::optional<json::Result<CacheRecords>> StreamedRecords::take(const Value& list) {
  auto found = std::ranges::lower_bound(lists_, list.end(), {}, &List::first);
  if (found == lists_.end() || found->first != list.end()) return std::nullopt;
  // The list is moved out, so it can be collected once.
  return std::move(found->second);
}

}  // namespace norva::model

namespace norva::platform::json {

using namespace norva::model;

namespace {

// Looks the name up by the enumerator's number without a range check, so the table must have an
// entry for each value that can be written.
template <class E>
void write_name(Writer& out, std::span<const std::string_view> names, E value) {
  out.string(names[static_cast<std::size_t>(value)]);
}

}  // namespace

void Write<PivotItem>::write(Writer& out, const PivotItem& item) {
  out.begin_object();
  out.key("t");
  write_name(out, pivot_item_kind_names, item.kind);
  switch (item.kind) {
    // A blank is written as a tag without "v", matching item_content, which demands "v" for the
    // other kinds.
    case PivotItem::Kind::blank:
      break;
    case PivotItem::Kind::number:
      out.member("v", item.number);
      break;
    case PivotItem::Kind::logical:
      out.member("v", item.logical);
      break;
    case PivotItem::Kind::text:
    case PivotItem::Kind::error:
      out.member("v", item.text);
      break;
  }
  out.end_object();
}

void Write<CacheFieldKind>::write(Writer& out, const CacheFieldKind& kind) {
  write_name(out, cache_field_kind_names, kind);
}

void Write<DateGroupBy>::write(Writer& out, const DateGroupBy& unit) {
  write_name(out, date_group_by_names, unit);
}

// Writes base, the tag and the kind's fields into one object, the flat form that read_field_group
// expects. write_fields adds to the object opened here, which is why it is used in place of write.
void Write<FieldGroup>::write(Writer& out, const FieldGroup& group) {
  out.begin_object();
  out.member("base", group.base);
  write_tag(out, group_kind_names[group.kind.index()]);
  if (const auto* number = std::get_if<NumberGroup>(&group.kind)) {
    kNumberGroup.write_fields(out, *number);
  } else if (const auto* date = std::get_if<DateRangeGroup>(&group.kind)) {
    kDateGroup.write_fields(out, *date);
  } else {
    kItemsGroup.write_fields(out, std::get<ItemsGroup>(group.kind));
  }
  out.end_object();
}

void Write<CacheField>::write(Writer& out, const CacheField& field) {
  kCacheField.write(out, field);
}

void Write<RawPivotXml>::write(Writer& out, const RawPivotXml& raw) {
  kRawPivotXml.write(out, raw);
}

void Write<CalculatedItem>::write(Writer& out, const CalculatedItem& item) {
  kCalculatedItem.write(out, item);
}

void Write<PivotSource>::write(Writer& out, const PivotSource& source) {
  out.begin_object();
  write_tag(out, pivot_source_names[static_cast<std::size_t>(source.kind)]);
  if (source.kind == PivotSource::Kind::range) {
    kRangeSource.write_fields(out, source);
  } else {
    // Table and name sources both have just a name, so one table writes either; the tag above
    // keeps them apart.
    kTableSource.write_fields(out, source);
  }
  out.end_object();
}

// Spells out the keys that read_pivot_cache lists in its local table, so a new member needs both.
// The two flags, raw and calculatedItems appear only when set or filled; the reader falls back to
// the defaults of CacheForm for them.
void Write<PivotCache>::write(Writer& out, const PivotCache& cache) {
  out.begin_object();
  out.member("id", cache.id);
  out.member("source", pivot_cache_source(cache));
  out.member("fields", cache.fields);
  out.key("records");
  // Goes around the generic list writer, because the records are stored by column.
  write_records(out, cache.records);
  if (cache.refresh_on_load) out.member("refreshOnLoad", true);
  if (cache.stale) out.member("stale", true);
  if (cache.raw) out.member("raw", *cache.raw);
  if (!cache.calculated_items.empty()) out.member("calculatedItems", cache.calculated_items);
  out.end_object();
}

void Write<PivotFilter>::write(Writer& out, const PivotFilter& filter) {
  out.begin_object();
  // filter.index() gives both the name and, through the branches below, the table; the two agree
  // as long as pivot_filter_names keeps the order of the variant.
  write_tag(out, pivot_filter_names[filter.index()]);
  if (const auto* label = std::get_if<LabelFilter>(&filter)) {
    kLabelFilter.write_fields(out, *label);
  } else if (const auto* date = std::get_if<DateFilter>(&filter)) {
    kDateFilter.write_fields(out, *date);
  } else if (const auto* value = std::get_if<ValueFilter>(&filter)) {
    kValueFilter.write_fields(out, *value);
  } else {
    kTopFilter.write_fields(out, std::get<TopFilter>(filter));
  }
  out.end_object();
}

void Write<AggFunc>::write(Writer& out, const AggFunc& func) {
  write_name(out, agg_func_names, func);
}

void Write<BaseItem>::write(Writer& out, const BaseItem& item) {
  out.begin_object();
  write_tag(out, base_item_names[static_cast<std::size_t>(item.kind)]);
  // Previous and next ignore the stored item number, so it is not written and reads back as 0.
  if (item.kind == BaseItem::Kind::item) out.member("item", item.item);
  out.end_object();
}

void Write<ShowAs>::write(Writer& out, const ShowAs& show_as) {
  out.begin_object();
  write_tag(out, show_as_names[static_cast<std::size_t>(show_as.mode)]);
  // Asks the same two questions about the mode as read_show_as, so what is written fits what the
  // reader demands. Base fields or items stored under a mode that does not use them are not
  // written.
  if (show_as_has_base_field(show_as.mode)) out.member("baseField", show_as.base_field);
  if (show_as_has_base_item(show_as.mode)) out.member("baseItem", show_as.base_item);
  out.end_object();
}

void Write<DataField>::write(Writer& out, const DataField& field) {
  kDataField.write(out, field);
}

void Write<SortOrder>::write(Writer& out, const SortOrder& sort) {
  out.begin_object();
  // Ascending and descending end up as an object with the tag alone, since neither branch below
  // applies to them.
  write_tag(out, sort_order_names[sort.index()]);
  if (const auto* manual = std::get_if<SortManual>(&sort)) {
    kSortManual.write_fields(out, *manual);
  } else if (const auto* by_value = std::get_if<SortByValue>(&sort)) {
    kSortByValue.write_fields(out, *by_value);
  }
  out.end_object();
}

void Write<Subtotals>::write(Writer& out, const Subtotals& subtotals) {
  out.begin_object();
  write_tag(out, subtotals_names[subtotals.index()]);
  if (const auto* custom = std::get_if<SubtotalsCustom>(&subtotals)) {
    // Automatic and none are written as a bare tag; the functions are written for custom even when
    // the list is empty, because the reader requires them there.
    out.member("functions", custom->functions);
  }
  out.end_object();
}

void Write<PivotLayout>::write(Writer& out, const PivotLayout& layout) {
  write_name(out, pivot_layout_names, layout);
}

void Write<AxisField>::write(Writer& out, const AxisField& field) {
  kAxisField.write(out, field);
}

// Written by hand because the model has no record for the selection: the optional set becomes a
// nested tagged object here. selected is written even for "all".
void Write<PageField>::write(Writer& out, const PageField& field) {
  out.begin_object();
  out.member("field", field.field);
  out.key("selected");
  out.begin_object();
  // Tests whether a set is present, not whether it has items, so an empty set is written as
  // "items" and does not turn into "all".
  if (field.selected) {
    write_tag(out, "items");
    out.member("items", *field.selected);
  } else {
    write_tag(out, "all");
  }
  out.end_object();
  out.end_object();
}

void Write<ValuesIn>::write(Writer& out, const ValuesIn& values_in) {
  write_name(out, values_in_names, values_in);
}

// Leaves out many settings that hold their usual value, so the reader has to fill in the same
// value for an absent key. The first four and showFieldHeaders are written just when false, and
// therefore must default to true in PivotOptions. A changed default there needs a change here.
void Write<PivotOptions>::write(Writer& out, const PivotOptions& options) {
  out.begin_object();
  if (!options.grand_total_rows) out.member("grandTotalRows", false);
  if (!options.grand_total_cols) out.member("grandTotalCols", false);
  if (!options.row_headers_bold) out.member("rowHeadersBold", false);
  if (!options.col_headers_bold) out.member("colHeadersBold", false);
  if (options.banded) out.member("banded", true);
  if (options.banded_cols) out.member("bandedCols", true);
  out.member("style", options.style);
  out.member("valuesIn", options.values_in);
  if (options.values_position) out.member("valuesPosition", *options.values_position);
  if (!options.empty_as.empty()) out.member("emptyAs", options.empty_as);
  // errorAs is written whenever it is present, even as an empty string, while emptyAs above is
  // dropped when empty.
  if (options.error_as) out.member("errorAs", *options.error_as);
  if (options.repeat_labels) out.member("repeatLabels", true);
  if (!options.show_field_headers) out.member("showFieldHeaders", false);
  out.member("compactRowsIndent", options.compact_rows_indent);
  // The captions follow the settings and are skipped when empty. read_pivot_options collects them
  // in its second pass.
  if (!options.row_header_caption.empty()) out.member("rowHeaderCaption", options.row_header_caption);
  if (!options.col_header_caption.empty()) out.member("colHeaderCaption", options.col_header_caption);
  if (!options.grand_total_caption.empty()) out.member("grandTotalCaption", options.grand_total_caption);
  if (!options.data_caption.empty()) out.member("dataCaption", options.data_caption);
  out.end_object();
}

void Write<PivotFields>::write(Writer& out, const PivotFields& fields) {
  kPivotFields.write(out, fields);
}

void Write<PivotTable>::write(Writer& out, const PivotTable& table) {
  kPivotTable.write(out, table);
}

void Write<PivotSourceSpec>::write(Writer& out, const PivotSourceSpec& wanted) {
  out.begin_object();
  write_tag(out, source_spec_names[static_cast<std::size_t>(wanted.kind)]);
  if (wanted.kind == PivotSourceSpec::Kind::range) {
    kRangeSpec.write_fields(out, wanted);
  } else {
    kNameSpec.write_fields(out, wanted);
  }
  out.end_object();
}

void Write<PivotTarget>::write(Writer& out, const PivotTarget& target) {
  out.begin_object();
  write_tag(out, pivot_target_names[static_cast<std::size_t>(target.kind)]);
  // A new sheet target is the tag alone; its sheet, row and column are not written, and the reader
  // sets them to 0.
  if (target.kind == PivotTarget::Kind::cell) kCellTarget.write_fields(out, target);
  out.end_object();
}

void Write<PivotPatch>::write(Writer& out, const PivotPatch& patch) {
  kPivotPatch.write(out, patch);
}

void Write<GroupSpec>::write(Writer& out, const GroupSpec& wanted) {
  out.begin_object();
  // The position in the variant picks the name, and the branches below pick the table in the same
  // order: date, number, items. That is a different order from group_kind_names, where number
  // comes first.
  write_tag(out, group_spec_names[wanted.index()]);
  if (const auto* date = std::get_if<DateGroupSpec>(&wanted)) {
    kDateSpec.write_fields(out, *date);
  } else if (const auto* number = std::get_if<NumberGroupSpec>(&wanted)) {
    kNumberSpec.write_fields(out, *number);
  } else {
    kItemsSpec.write_fields(out, std::get<ItemsGroupSpec>(wanted));
  }
  out.end_object();
}

}  // namespace norva::platform::json
