/*
 * Reads sort keys, sort states, filters and auto filters from JSON and writes them back. Each
 * reader describes its record as a table of required and defaulted fields; the ReadPath is handed
 * down to nested readers whose form depends on how the document arrived, and a failure travels up
 * as the unexpected side of the result. Writers emit the same keys and leave out several members
 * that hold their default, relying on the readers to accept their absence. The name tables are
 * shared by both directions and tied by position to enum values and variant alternatives.
 */
#include "norva/model_sheet/sortfilter_json.hpp"

#include "norva/model_sheet/color_json.hpp"

namespace norva::model {
namespace {

// The writer indexes this table by the numeric value of SortDataKind, so its order has to follow
// the enum; inserting a name in the middle would change what existing values are written as.
constexpr std::string_view sort_data_kind_names[] = {"auto", "numbers", "text"};
// Position equals the alternative's index in the sort_on variant: the writer takes the name by
// index(), and the switch in read_sort_on uses the same numbers.
constexpr std::string_view sort_on_names[] = {"values", "cellColor", "fontColor", "icon"};
// Tied to the order of alternatives in Filter, to the case numbers in read_filter and to the
// index() lookup in write_filter_json; all of them have to change together.
constexpr std::string_view filter_kind_names[] = {"values",     "custom", "top10", "dynamic",
                                                  "dateGroups", "color",  "icon"};
// Indexed by the numeric value of FilterOperator when a criterion is written, so names follow the
// enum's order.
constexpr std::string_view filter_operator_names[] = {
    "eq", "ne", "gt", "ge", "lt", "le", "contains", "notContains", "beginsWith", "endsWith"};
// Indexed by the numeric value of DynamicFilter in the same way.
constexpr std::string_view dynamic_filter_names[] = {"aboveAverage", "belowAverage", "today",
                                                     "yesterday", "tomorrow"};

// Tags may be given by index on the payload road only.
json::TagSet tags_on(const json::ReadPath& path, std::string_view key,
                     std::span<const std::string_view> names, std::string_view expecting) {
  return {key, names, expecting, !path.is_text()};
}

template <class T>
json::Result<T> as_variant(json::Result<T> read) {
  return read;
}

// A variant without payload: an object's other keys are passed over, an array holds the tag alone.
std::optional<json::Error> no_payload(const json::Payload& payload) {
  // The tag has already been taken out of `items`, so one is added to report the array's full
  // length: a tag followed by two elements is reported as 3.
  if (payload.is_array && !payload.items.empty()) {
    return json::invalid_length(payload.items.size() + 1, "fewer elements in array", payload.end);
  }
  return std::nullopt;
}

// Reads the tag under "type" first, then lets its index choose the table for the rest. Each branch
// yields its own struct, which converts to the SortOn variant on return. The numbers follow
// sort_on_names, so the default branch is index 3, the icon.
json::Result<SortOn> read_sort_on(const json::Value& value, const json::ReadPath& path) {
  auto tagged = json::read_tagged(value, tags_on(path, "type", sort_on_names,
                                                 "internally tagged enum SortOn"));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const json::Payload& payload = tagged->payload;
  switch (tagged->index) {
    case 0:
      if (auto fault = no_payload(payload)) return std::unexpected(std::move(*fault));
      return SortOnValues{};
    case 1: {
      const json::Struct fields{"struct variant SortOn::CellColor",
                                json::defaulted("color", &SortOnCellColor::color,
                                                json::on_path(path, read_color))};
      auto read = fields.read(payload);
      if (!read) return std::unexpected(std::move(read.error()));
      return *read;
    }
    case 2: {
      const json::Struct fields{"struct variant SortOn::FontColor",
                                json::defaulted("color", &SortOnFontColor::color,
                                                json::on_path(path, read_color))};
      auto read = fields.read(payload);
      if (!read) return std::unexpected(std::move(read.error()));
      return *read;
    }
    default: {
      const json::Struct fields{
          "struct variant SortOn::Icon",
          json::required("set", &SortOnIcon::set,
                         json::enum_on_path<std::uint8_t>(path, icon_set_names)),
          json::required("icon", &SortOnIcon::icon)};
      auto read = fields.read(payload);
      if (!read) return std::unexpected(std::move(read.error()));
      return *read;
    }
  }
}

// Takes no path from its caller: "op" is read by the rules of a buffered path however the document
// arrived. The dynamic filter's name in read_filter is treated the same way, while icon sets there
// follow the caller's path.
json::Result<Criterion> read_criterion(const json::Value& value) {
  // Static, so the path is built on the first call and shared by later ones.
  static const json::ReadPath buffered = json::ReadPath::buffered();
  const json::Struct fields{
      "struct Criterion",
      json::required("op", &Criterion::op,
                     json::enum_on_path<FilterOperator>(buffered, filter_operator_names)),
      json::required("value", &Criterion::value)};
  return fields.read(value);
}

// Only the year has to be there. Month and day are optional and independent in this table: a day
// without a month is not turned down here.
json::Result<DateGroup> read_date_group(const json::Value& value) {
  constexpr json::Struct fields{"struct DateGroup", json::required("year", &DateGroup::year),
                                json::defaulted("month", &DateGroup::month),
                                json::defaulted("day", &DateGroup::day)};
  return fields.read(value);
}

// Lifts the result of one variant's table into Filter, so the branches of read_filter can differ
// in struct type and still share a return type. A failure is passed on unchanged.
template <class R, class... F>
json::Result<Filter> read_kind(const json::Struct<R, F...>& fields, const json::Payload& payload) {
  auto read = fields.read(payload);
  if (!read) return std::unexpected(std::move(read.error()));
  return Filter(std::move(*read));
}

json::Result<FilterColumn> read_filter_column(const json::Value& value,
                                              const json::ReadPath& path) {
  const json::Struct fields{
      "struct FilterColumn", json::required("col", &FilterColumn::col),
      json::required("filter", &FilterColumn::filter, json::on_path(path, read_filter))};
  return json::read_record(fields, value, path);
}

// Needs an open object in `out`. Without a colour neither key nor null is written, which matches
// the defaulted "color" in the readers.
void write_color_member(json::Writer& out, const std::optional<Color>& color) {
  if (!color) return;
  out.key("color");
  write_color_json(out, *color);
}

}  // namespace

// Only the column and the direction are required. write_sort_key_json leaves out "kind" for Auto
// and "sortOn" for plain values, so a round trip depends on those being the defaults of the
// SortKey members.
json::Result<SortKey> read_sort_key(const json::Value& value, const json::ReadPath& path) {
  const json::Struct fields{
      "struct SortKey",
      json::required("col", &SortKey::col),
      json::required("ascending", &SortKey::ascending),
      json::defaulted("kind", &SortKey::kind,
                      json::enum_on_path<SortDataKind>(path, sort_data_kind_names)),
      json::defaulted("sortOn", &SortKey::sort_on, json::on_path(path, read_sort_on)),
      json::defaulted("customList", &SortKey::custom_list)};
  return json::read_record(fields, value, path);
}

json::Result<std::vector<SortKey>> read_sort_keys(const json::Value& value,
                                                  const json::ReadPath& path) {
  // The lambda supplies the path that read_list does not pass on; capturing it by reference is
  // enough, since the list is read before this function returns.
  return json::read_list<SortKey>(value,
                                  [&](const json::Value& item) { return read_sort_key(item, path); });
}

// The four bounds and the key list are required, so a state without keys still has to carry an
// empty "keys" array. The two flags may be missing, which is how the writer expresses false.
json::Result<SortState> read_sort_state(const json::Value& value, const json::ReadPath& path) {
  const json::Struct fields{
      "struct SortState",
      json::required("r0", &SortState::r0),
      json::required("c0", &SortState::c0),
      json::required("r1", &SortState::r1),
      json::required("c1", &SortState::c1),
      json::required("keys", &SortState::keys, json::on_path(path, read_sort_keys)),
      json::defaulted("caseSensitive", &SortState::case_sensitive),
      json::defaulted("columnSort", &SortState::column_sort)};
  return json::read_record(fields, value, path);
}

json::Result<std::optional<SortState>> read_sort_state_option(const json::Value& value,
                                                              const json::ReadPath& path) {
  // Null is a valid answer, "no sort state", and returns an empty optional as a success; a
  // malformed state takes the error side. Callers have to check the result before they look into
  // the optional.
  if (value.is_null()) return std::optional<SortState>{};
  auto read = read_sort_state(value, path);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::optional<SortState>(std::move(*read));
}

// The tag under "kind" selects a table, and read_kind turns the struct it yields into a Filter.
// The case numbers follow filter_kind_names: "values" is 0, and the default branch takes the last,
// "icon" at 6. A new kind therefore needs a name, a case, a variant alternative in the same
// position and a branch in write_filter_json.
json::Result<Filter> read_filter(const json::Value& value, const json::ReadPath& path) {
  auto tagged = json::read_tagged(value, tags_on(path, "kind", filter_kind_names,
                                                 "internally tagged enum Filter"));
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const json::Payload& payload = tagged->payload;
  // Shared by later calls; used for the dynamic filter's name, whereas colours and icon sets below
  // go by the caller's `path`.
  static const json::ReadPath buffered = json::ReadPath::buffered();
  switch (tagged->index) {
    case 0:
      return read_kind(json::Struct{"struct variant Filter::Values",
                                    json::required("values", &ValuesFilter::values)},
                       payload);
    case 1:
      // The JSON key "and" fills the member `all`. It may be missing on reading, although the
      // writer puts it out for true and false alike.
      return read_kind(
          json::Struct{"struct variant Filter::Custom",
                       json::required("criteria", &CustomFilter::criteria,
                                      [](const json::Value& v) {
                                        return json::read_list<Criterion>(v, read_criterion);
                                      }),
                       json::defaulted("and", &CustomFilter::all)},
          payload);
    case 2:
      // All three members are required here, so a record that lacks "percent" or "value" fails
      // instead of being filled in.
      return read_kind(json::Struct{"struct variant Filter::Top10",
                                    json::required("top", &Top10Filter::top),
                                    json::required("percent", &Top10Filter::percent),
                                    json::required("value", &Top10Filter::value)},
                       payload);
    case 3:
      return read_kind(
          json::Struct{"struct variant Filter::Dynamic",
                       json::required("filter", &DynamicValueFilter::filter,
                                      json::enum_on_path<DynamicFilter>(buffered,
                                                                        dynamic_filter_names))},
          payload);
    case 4:
      // "groups" is required even if empty, while "values" may be missing; the writer mirrors this
      // by leaving out "values" when the list is empty.
      return read_kind(
          json::Struct{"struct variant Filter::DateGroups",
                       json::required("groups", &DateGroupsFilter::groups,
                                      [](const json::Value& v) {
                                        return json::read_list<DateGroup>(v, read_date_group);
                                      }),
                       json::defaulted("values", &DateGroupsFilter::values)},
          payload);
    case 5:
      // Both members may be missing, so a record with the tag alone still gives a ColorFilter with
      // its defaults.
      return read_kind(json::Struct{"struct variant Filter::Color",
                                    json::defaulted("color", &ColorFilter::color,
                                                    json::on_path(path, read_color)),
                                    json::defaulted("font", &ColorFilter::font)},
                       payload);
    default:
      return read_kind(
          json::Struct{"struct variant Filter::Icon",
                       json::required("set", &IconFilter::set,
                                      json::enum_on_path<std::uint8_t>(path, icon_set_names)),
                       json::required("icon", &IconFilter::icon)},
          payload);
  }
}

json::Result<std::optional<Filter>> read_filter_option(const json::Value& value,
                                                       const json::ReadPath& path) {
  // Null gives an empty optional as a success, as in read_sort_state_option.
  if (value.is_null()) return std::optional<Filter>{};
  auto read = read_filter(value, path);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::optional<Filter>(std::move(*read));
}

json::Result<AutoFilter> read_auto_filter(const json::Value& value, const json::ReadPath& path) {
  const json::Struct fields{
      "struct AutoFilter",
      json::required("r0", &AutoFilter::r0),
      json::required("c0", &AutoFilter::c0),
      json::required("r1", &AutoFilter::r1),
      json::required("c1", &AutoFilter::c1),
      json::defaulted("columns", &AutoFilter::columns, [&path](const json::Value& v) {
        return json::read_list<FilterColumn>(
            v, [&path](const json::Value& item) { return read_filter_column(item, path); });
      })};
  return json::read_record(fields, value, path);
}

json::Result<std::optional<AutoFilter>> read_auto_filter_option(const json::Value& value,
                                                                const json::ReadPath& path) {
  // Null means no auto filter and is not an error; other values must be a complete record.
  if (value.is_null()) return std::optional<AutoFilter>{};
  auto read = read_auto_filter(value, path);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::optional<AutoFilter>(std::move(*read));
}

void write_sort_key_json(json::Writer& out, const SortKey& key) {
  out.begin_object();
  out.member("col", key.col);
  out.member("ascending", key.ascending);
  // Auto is left out, and a reader that finds no "kind" falls back to the member's default.
  if (key.kind != SortDataKind::Auto) {
    out.member("kind", sort_data_kind_names[static_cast<std::size_t>(key.kind)]);
  }
  // Plain values are the common default and are left out as a whole, so of the names in
  // sort_on_names "values" is not written here.
  if (!std::holds_alternative<SortOnValues>(key.sort_on)) {
    out.key("sortOn");
    out.begin_object();
    // The tag is written as the first member of the object, ahead of the members that depend on
    // it.
    out.member("type", sort_on_names[key.sort_on.index()]);
    if (const auto* fill = std::get_if<SortOnCellColor>(&key.sort_on)) {
      write_color_member(out, fill->color);
    } else if (const auto* font = std::get_if<SortOnFontColor>(&key.sort_on)) {
      write_color_member(out, font->color);
    } else if (const auto* icon = std::get_if<SortOnIcon>(&key.sort_on)) {
      // The remainder keeps the lookup inside the table: a set number equal to the table's size
      // wraps to the first name instead of reading past the end.
      out.member("set", icon_set_names[icon->set % std::size(icon_set_names)]);
      out.member("icon", icon->icon);
    }
    out.end_object();
  }
  if (key.custom_list) out.member("customList", *key.custom_list);
  out.end_object();
}

void write_sort_state_json(json::Writer& out, const SortState& state) {
  out.begin_object();
  out.member("r0", state.r0);
  out.member("c0", state.c0);
  out.member("r1", state.r1);
  out.member("c1", state.c1);
  // Written even when empty, because read_sort_state requires the key.
  out.key("keys");
  out.begin_array();
  for (const SortKey& key : state.keys)
    write_sort_key_json(out, key);
  out.end_array();
  // False is expressed by leaving the flag out; the reader then keeps the default of the member.
  if (state.case_sensitive) out.member("caseSensitive", true);
  if (state.column_sort) out.member("columnSort", true);
  out.end_object();
}

// Writes the tag first, then the members of the alternative held, under the same keys that
// read_filter expects for that tag. An alternative without a branch here would come out as a bare
// "kind".
void write_filter_json(json::Writer& out, const Filter& filter) {
  out.begin_object();
  out.member("kind", filter_kind_names[filter.index()]);
  if (const auto* values = std::get_if<ValuesFilter>(&filter)) {
    out.member("values", values->values);
  } else if (const auto* custom = std::get_if<CustomFilter>(&filter)) {
    out.key("criteria");
    out.begin_array();
    for (const Criterion& criterion : custom->criteria) {
      out.begin_object();
      // The operator's numeric value is used as an index without a range check, so it must be one
      // of the enum's ten named values.
      out.member("op", filter_operator_names[static_cast<std::size_t>(criterion.op)]);
      out.member("value", criterion.value);
      out.end_object();
    }
    out.end_array();
    out.member("and", custom->all);
  } else if (const auto* top = std::get_if<Top10Filter>(&filter)) {
    out.member("top", top->top);
    out.member("percent", top->percent);
    out.key("value");
    out.number(top->value);
  } else if (const auto* dynamic = std::get_if<DynamicValueFilter>(&filter)) {
    out.member("filter", dynamic_filter_names[static_cast<std::size_t>(dynamic->filter)]);
  } else if (const auto* dates = std::get_if<DateGroupsFilter>(&filter)) {
    out.key("groups");
    out.begin_array();
    for (const DateGroup& group : dates->groups) {
      out.begin_object();
      out.member("year", group.year);
      // Month and day are written independently and only if present; an absent one leaves no null
      // behind.
      if (group.month) out.member("month", *group.month);
      if (group.day) out.member("day", *group.day);
      out.end_object();
    }
    out.end_array();
    // An empty list is left out, which the defaulted "values" in read_filter allows; "groups"
    // above is required and so is written in any case.
    if (!dates->values.empty()) out.member("values", dates->values);
  } else if (const auto* color = std::get_if<ColorFilter>(&filter)) {
    write_color_member(out, color->color);
    if (color->font) out.member("font", true);
  } else if (const auto* icon = std::get_if<IconFilter>(&filter)) {
    // Wraps a set number beyond the table, as in write_sort_key_json.
    out.member("set", icon_set_names[icon->set % std::size(icon_set_names)]);
    out.member("icon", icon->icon);
  }
  out.end_object();
}

void write_auto_filter_json(json::Writer& out, const AutoFilter& filter) {
  out.begin_object();
  out.member("r0", filter.r0);
  out.member("c0", filter.c0);
  out.member("r1", filter.r1);
  out.member("c1", filter.c1);
  // No empty "columns" array is written; read_auto_filter accepts the missing key.
  if (!filter.columns.empty()) {
    out.key("columns");
    out.begin_array();
    for (const FilterColumn& column : filter.columns) {
      out.begin_object();
      out.member("col", column.col);
      // The key comes first and write_filter_json then supplies its value as a complete object;
      // the writer needs this pairing, as the nested call writes no key of its own.
      out.key("filter");
      write_filter_json(out, column.filter);
      out.end_object();
    }
    out.end_array();
  }
  out.end_object();
}

}  // namespace norva::model
