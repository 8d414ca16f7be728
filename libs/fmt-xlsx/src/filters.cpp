/*
 * Reads autoFilter and sortState markup into the model and writes it back. On reading,
 * read_filter_tree walks the XML and fills a FilterReadState, whose column field goes from Outside
 * to Started to Read and back; apply_filter_state then stores the result on the sheet, or
 * table_filter hands it over for a table. Markup the model can't hold becomes a warning, while
 * errors come only from storing. On writing, add_filter_dxfs must first have put the colour
 * formats in the DxfList, because the writers only look up their indexes.
 */
#include "norva/xlsx/filters.hpp"

#include <algorithm>
#include <cmath>

#include "attributes.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/worksheet.hpp"

namespace norva::xlsx {

using ooxml::XmlNode;

namespace {

using Column = FilterReadState::Column;

// An absent attribute gives none, so each caller states the format's default with value_or.
std::optional<bool> node_bool(const XmlNode& node, std::string_view name) {
  const std::optional<std::string_view> text = ooxml::node_attr(node, name);
  return text ? ooxml::attr_bool(*text) : std::nullopt;
}

// The attribute read by `parse`; none when absent.
template <class Parse>
auto node_number(const XmlNode& node, std::string_view name, Parse parse) -> decltype(parse(std::string_view())) {
  const std::optional<std::string_view> text = ooxml::node_attr(node, name);
  if (!text) return std::nullopt;
  return parse(*text);
}

// A value above 255 counts as absent and is not cut down: 300 gives none, where a plain cast would
// give 44.
std::optional<std::uint8_t> node_u8(const XmlNode& node, std::string_view name) {
  const std::optional<std::uint32_t> value = node_attr_u32(node, name);
  if (!value || *value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<model::CellRect> node_rect(const XmlNode& node) {
  const std::optional<std::string_view> text = ooxml::node_attr(node, "ref");
  return text ? ooxml::parse_a1_range(*text) : std::nullopt;
}

// An absent attribute reads as empty text.
std::string decoded_attr_text(const XmlNode& node, std::string_view name) {
  return ooxml::decode_xstring(ooxml::node_attr(node, name).value_or("")).take();
}

// The text with its "~" escapes resolved, when it is a literal: not empty, no unescaped "*" or
// "?", no lone "~" at the end.
std::optional<std::string> literal_part(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // Any wildcard seen here is unescaped, since the branch below steps over an escaped character:
    // "a~*b" gives "a*b", while "a*b" gives none.
    if (c == '*' || c == '?') return std::nullopt;
    if (c == '~') {
      if (at + 1 == text.size()) return std::nullopt;
      ++at;
    }
    out.push_back(text[at]);
  }
  return out;
}

// The criterion a `customFilter` stands for; none for an unknown operator.
std::optional<model::Criterion> custom_criterion(std::string_view op, std::string text) {
  using model::FilterOperator;
  const bool equal = op == "equal";
  if (equal || op == "notEqual") {
    // One space is how the file says blank: "equal" is the blanks, "notEqual" the non-blanks.
    if (text == " ") return model::Criterion{equal ? FilterOperator::Eq : FilterOperator::Ne, ""};
    // Tried before the one-sided forms, as "*ab*" would pass their tests too. The length check
    // keeps a single "*" from counting as both ends. For "*a~*" the inner text "a~" ends in a lone
    // "~" and is refused, so an "equal" goes on to become EndsWith "a*".
    if (text.size() > 1 && text.front() == '*' && text.back() == '*') {
      if (auto inner = literal_part(std::string_view(text).substr(1, text.size() - 2)))
        return model::Criterion{equal ? FilterOperator::Contains : FilterOperator::NotContains,
                                std::move(*inner)};
    }
    // A negated pattern other than "contains" has no operator of its own here and stays as raw
    // text with its wildcards.
    if (!equal) return model::Criterion{FilterOperator::Ne, std::move(text)};
    if (text.ends_with('*')) {
      if (auto before = literal_part(std::string_view(text).substr(0, text.size() - 1)))
        return model::Criterion{FilterOperator::BeginsWith, std::move(*before)};
    }
    if (text.starts_with('*')) {
      if (auto after = literal_part(std::string_view(text).substr(1)))
        return model::Criterion{FilterOperator::EndsWith, std::move(*after)};
    }
    // Patterns that fit none of the forms above, such as "a?c" or "a*b*", are kept whole, with
    // wildcards and escapes untouched.
    return model::Criterion{FilterOperator::Eq, std::move(text)};
  }
  static constexpr std::pair<std::string_view, FilterOperator> kOrders[] = {
      {"greaterThan", FilterOperator::Gt},
      {"greaterThanOrEqual", FilterOperator::Ge},
      {"lessThan", FilterOperator::Lt},
      {"lessThanOrEqual", FilterOperator::Le},
  };
  for (const auto& [name, value] : kOrders)
    if (op == name) return model::Criterion{value, std::move(text)};
  return std::nullopt;
}

// The position of a name is the number of its model::DynamicFilter value. Reading casts the index
// to the enum and writing indexes by the enum, so the order here and there must stay the same.
constexpr std::string_view kDynamicNames[] = {"aboveAverage", "belowAverage", "today", "yesterday",
                                              "tomorrow"};

// A name outside the list gives none, and the caller then gives up the column.
std::optional<model::DynamicFilter> dynamic_from_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kDynamicNames); ++i)
    if (kDynamicNames[i] == name) return static_cast<model::DynamicFilter>(i);
  return std::nullopt;
}

std::optional<std::uint8_t> icon_set_of(const XmlNode& node) {
  const auto set = model::icon_set_from_name(ooxml::node_attr(node, "iconSet").value_or(""));
  if (!set) return std::nullopt;
  return static_cast<std::uint8_t>(*set);
}

// A set number past the known ones is written as the last set.
std::string_view icon_set_text(std::uint8_t set) {
  return model::icon_set_names[std::min<std::size_t>(set, std::size(model::icon_set_names) - 1)];
}

// Each piece trimmed; empty pieces kept.
std::vector<std::string> split_custom_list(std::string_view text) {
  // The loop ends only after storing a piece, so the result is never empty: "a, b,,c" gives "a",
  // "b", "" and "c", and an empty text gives one empty item.
  std::vector<std::string> items;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    items.emplace_back(piece);
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

// Marks the column as Read, which lets the child elements add to the filter. A second filter kind
// in the same column replaces the first.
void set_filter(FilterReadState& state, model::Filter filter) {
  state.filter = std::move(filter);
  state.column = Column::Read;
}

// Adds one key to the current sort state. Problems are collected in a flag, so a condition gives
// at most one warning and is then left out while its siblings stay.
void read_sort_condition(FilterReadState& state, const XmlNode& node) {
  bool failed = false;
  std::uint32_t col = 0;
  if (const std::optional<model::CellRect> rect = node_rect(node)) {
    // A key's position is a row when columns are being sorted and a column otherwise; the rest of
    // the reference is not kept.
    col = state.sort_state && state.sort_state->column_sort ? rect->r0 : rect->c0;
  } else {
    failed = true;
  }
  model::SortOn sort_on = model::SortOnValues{};
  const std::string_view by = ooxml::node_attr(node, "sortBy").value_or("value");
  if (by == "cellColor" || by == "fontColor") {
    std::optional<model::Color> colour;
    // A missing dxfId is allowed and leaves the colour unset. One that can't be read or lies past
    // the list fails: with three formats, 3 is already out of range.
    if (ooxml::node_attr(node, "dxfId")) {
      const std::optional<std::uint64_t> id = node_number(node, "dxfId", ooxml::parse_u64);
      if (!id || *id >= state.dxfs.size()) failed = true;
      else colour = by == "cellColor" ? state.dxfs[*id].fill : state.dxfs[*id].font_color;
    }
    if (by == "cellColor") sort_on = model::SortOnCellColor{colour};
    else sort_on = model::SortOnFontColor{colour};
  } else if (by == "icon") {
    // The icon set must be known, while a missing or too large iconId becomes icon 0.
    if (const auto set = icon_set_of(node)) sort_on = model::SortOnIcon{*set, node_u8(node, "iconId").value_or(0)};
    else failed = true;
  } else if (by != "value") {
    failed = true;
  }
  // A condition also ends here when no sortState with a readable range came before it, as there is
  // nothing to add the key to.
  if (failed || !state.sort_state) {
    state.warnings.push_back(ooxml::warning("xlsx.filter.unsupportedSort"));
    return;
  }
  model::SortKey key;
  key.col = col;
  key.ascending = !node_bool(node, "descending").value_or(false);
  key.sort_on = std::move(sort_on);
  if (const auto list = ooxml::node_attr(node, "customList")) key.custom_list = split_custom_list(*list);
  state.sort_state->keys.push_back(std::move(key));
}

// The filter kinds inside a started filter column; false for names of no filter kind.
bool read_filter_kind(FilterReadState& state, const XmlNode& node) {
  const std::string_view name = node.name;
  if (name == "filters") {
    model::ValuesFilter values;
    // Blanks are held as an empty text among the values; write_values turns that back into the
    // attribute.
    if (node_bool(node, "blank").value_or(false)) values.values.emplace_back();
    set_filter(state, std::move(values));
  } else if (name == "filter") {
    // Returning true means the element was recognised, not that it was used: without a filter to
    // join, or without a value, it is dropped silently.
    if (state.column != Column::Read || !ooxml::node_attr(node, "val")) return true;
    std::string value = decoded_attr_text(node, "val");
    // Plain values can follow a date group, by which time the filter has changed type, so both
    // types take them.
    if (auto* values = std::get_if<model::ValuesFilter>(&state.filter)) values->values.push_back(std::move(value));
    else if (auto* groups = std::get_if<model::DateGroupsFilter>(&state.filter)) groups->values.push_back(std::move(value));
  } else if (name == "dateGroupItem") {
    const std::optional<std::int32_t> year = node_number(node, "year", ooxml::parse_i32);
    const std::string_view grouping = ooxml::node_attr(node, "dateTimeGrouping").value_or("");
    model::DateGroup group;
    if (year) group.year = *year;
    // Month and day are kept only as far as the grouping reaches: "month" ignores a day attribute.
    if (grouping == "day" || grouping == "month") group.month = node_attr_u32(node, "month");
    if (grouping == "day") group.day = node_attr_u32(node, "day");
    const bool known = grouping == "day" || grouping == "month" || grouping == "year";
    auto* values = state.column == Column::Read ? std::get_if<model::ValuesFilter>(&state.filter) : nullptr;
    auto* groups = state.column == Column::Read ? std::get_if<model::DateGroupsFilter>(&state.filter) : nullptr;
    // Without a year, with a finer grouping such as "hour", or outside a values filter, the whole
    // column is given up, since a partial filter would select other rows.
    if (!year || !known || (!values && !groups)) {
      state.unsupported = true;
    } else if (values) {
      // The first date group turns the values filter into a date group filter. The new object
      // takes over the old values before the assignment replaces the filter they live in.
      state.filter = model::DateGroupsFilter{std::move(values->values), {group}};
    } else {
      groups->groups.push_back(group);
    }
  } else if (name == "top10") {
    model::Top10Filter top;
    // Defaults for absent attributes: the top items, counted and not by percent. A value that is
    // missing, unreadable or not finite becomes 10.
    top.top = node_bool(node, "top").value_or(true);
    top.percent = node_bool(node, "percent").value_or(false);
    const std::optional<double> value = node_number(node, "val", ooxml::parse_f64);
    top.value = value && std::isfinite(*value) ? *value : 10.0;
    set_filter(state, top);
  } else if (name == "customFilters") {
    // Starts with no criteria; the customFilter children add theirs. Without "and", meeting one of
    // them is enough.
    set_filter(state, model::CustomFilter{{}, node_bool(node, "and").value_or(false)});
  } else if (name == "customFilter") {
    auto criterion = custom_criterion(ooxml::node_attr(node, "operator").value_or("equal"),
                                      decoded_attr_text(node, "val"));
    auto* custom = state.column == Column::Read ? std::get_if<model::CustomFilter>(&state.filter) : nullptr;
    // One unknown operator gives up the whole column, because dropping a single criterion would
    // change what the others select.
    if (custom && criterion) custom->criteria.push_back(std::move(*criterion));
    else state.unsupported = true;
  } else if (name == "dynamicFilter") {
    if (const auto dynamic = dynamic_from_name(ooxml::node_attr(node, "type").value_or("")))
      set_filter(state, model::DynamicValueFilter{*dynamic});
    else
      state.unsupported = true;
  } else if (name == "colorFilter") {
    const std::optional<std::uint64_t> id = node_number(node, "dxfId", ooxml::parse_u64);
    // Unlike in a sort condition, a missing dxfId is refused here.
    if (!id || *id >= state.dxfs.size()) {
      state.unsupported = true;
      return true;
    }
    // The format's fill is used unless cellColor is off, in which case its font colour is. The
    // model's flag has the opposite sense, true for font.
    const bool cell_colour = node_bool(node, "cellColor").value_or(true);
    const model::DxfStyle& format = state.dxfs[*id];
    set_filter(state, model::ColorFilter{cell_colour ? format.fill : format.font_color, !cell_colour});
  } else if (name == "iconFilter") {
    if (const auto set = icon_set_of(node))
      set_filter(state, model::IconFilter{*set, node_u8(node, "iconId").value_or(0)});
    else
      state.unsupported = true;
  } else {
    return false;
  }
  return true;
}

// True when the element belongs to the filter vocabulary and was taken.
bool read_filter_element(FilterReadState& state, const XmlNode& node, bool empty) {
  const std::string_view name = node.name;
  if (name == "sortState") {
    // Cleared before the range is read, so with an unreadable range the conditions that follow
    // can't join an earlier sort state; each gives a warning instead.
    state.sort_state.reset();
    if (const std::optional<model::CellRect> rect = node_rect(node)) {
      model::SortState sort;
      sort.r0 = rect->r0;
      sort.c0 = rect->c0;
      sort.r1 = rect->r1;
      sort.c1 = rect->c1;
      sort.case_sensitive = node_bool(node, "caseSensitive").value_or(false);
      sort.column_sort = node_bool(node, "columnSort").value_or(false);
      state.sort_state = std::move(sort);
    }
    return true;
  }
  if (name == "autoFilter") {
    // Without a range no filter is started, so the filterColumn elements under it are passed over
    // and this is the only warning they cause.
    if (const std::optional<model::CellRect> rect = node_rect(node))
      state.auto_filter = model::AutoFilter{rect->r0, rect->c0, rect->r1, rect->c1, {}};
    else
      state.warnings.push_back(ooxml::warning("xlsx.filter.noRange"));
    return true;
  }
  if (name == "filterColumn") {
    const std::optional<std::uint32_t> col_id = node_attr_u32(node, "colId");
    // An empty element is not started because walk never calls end_filter_element for it; the
    // column would stay open into the following markup.
    if (state.auto_filter && col_id && !empty) {
      state.column = Column::Started;
      // colId counts from the first column of the range: c0 of 3 and colId 2 give column 5. The
      // sum is made in 64 bits and capped, since wrapping round could land it on a column inside
      // the range.
      state.column_index = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(std::uint64_t{state.auto_filter->c0} + *col_id, 4294967295u));
      // The mark belongs to one column and must not carry over to the next.
      state.unsupported = false;
    }
    return true;
  }
  if (name == "sortCondition") {
    read_sort_condition(state, node);
    return true;
  }
  // Filter kinds count only inside a started column; sort conditions were handled above, wherever
  // they stand.
  if (state.column == Column::Outside) return false;
  return read_filter_kind(state, node);
}

// Closes a column and either adds it to the filter or reports it by its letters. Other elements,
// and columns that were never started, pass through.
void end_filter_element(FilterReadState& state, std::string_view name) {
  if (name != "filterColumn" || state.column == Column::Outside) return;
  // Saved before the next line resets the state, so that both ways out leave the column closed.
  const bool read = state.column == Column::Read;
  state.column = Column::Outside;
  // A column still at Started held no filter kind that could be read. What a refused column leaves
  // in state.filter does no harm, since a later column must reach Read through set_filter, which
  // overwrites it.
  if (!read || state.unsupported || !state.auto_filter) {
    state.warnings.push_back(
        ooxml::warn_arg(ooxml::warning("xlsx.filter.unsupportedColumn"), "column",
                        formula::column_letters(state.column_index)));
    return;
  }
  state.auto_filter->columns.push_back({state.column_index, std::move(state.filter)});
  // Starts the next column from a default filter, not from a moved-from one.
  state.filter = model::Filter{};
}

// Only child elements count, so a filterColumn holding nothing but white space is empty too.
bool element_is_empty(const XmlNode& node) {
  return std::ranges::none_of(node.children, [](const ooxml::XmlChild& child) { return child.element(); });
}

// Depth is bounded by the XML reader's nesting limit.
void walk(FilterReadState& state, const XmlNode& node) {
  // Extension lists are skipped with all they contain, so filter elements inside them can't change
  // the state.
  if (node.name == "extLst") return;
  const bool empty = element_is_empty(node);
  read_filter_element(state, node, empty);
  for (const ooxml::XmlChild& child : node.children)
    if (const XmlNode* element = child.element()) walk(state, *element);
  // Runs after the children, when the column's filter is complete, and only for the non-empty
  // elements that filterColumn may start.
  if (!empty) end_filter_element(state, node.name);
}

// Brings the model's results to the reader's error type; a success value is dropped, because
// callers only need to know whether the step worked.
template <class T>
std::expected<void, ooxml::ReadError> model_step(std::expected<T, model::ModelError> done) {
  if (!done) return std::unexpected(ooxml::ReadError::model(std::move(done.error())));
  return {};
}

// None when the format was not added to the list beforehand; each caller decides what that means.
std::optional<std::string> dxf_index_text(const DxfList& dxfs, const model::DxfStyle& format) {
  const std::optional<std::uint32_t> index = dxfs.find(format);
  if (!index) return std::nullopt;
  return std::to_string(*index);
}

// (operator, value) of a criterion as the file spells it; an empty operator is "equal".
std::pair<std::string_view, std::string> criterion_file_form(const model::Criterion& criterion) {
  using model::FilterOperator;
  // Mirrors custom_criterion, where a single space stands for blank. Only Eq and Ne use it; the
  // ordering operators write their value unchanged.
  const std::string value = criterion.value.empty() ? std::string(" ") : criterion.value;
  switch (criterion.op) {
    case FilterOperator::Eq: return {"", value};
    case FilterOperator::Ne: return {"notEqual", value};
    case FilterOperator::Gt: return {"greaterThan", criterion.value};
    case FilterOperator::Ge: return {"greaterThanOrEqual", criterion.value};
    case FilterOperator::Lt: return {"lessThan", criterion.value};
    case FilterOperator::Le: return {"lessThanOrEqual", criterion.value};
    // The pattern operators hold literal text, so its wildcards are escaped before the "*" that
    // marks the pattern is added. Eq and Ne above are not escaped, because reading leaves their
    // raw pattern in the value.
    case FilterOperator::Contains: return {"", "*" + model::escape_wildcards(criterion.value) + "*"};
    case FilterOperator::NotContains: return {"notEqual", "*" + model::escape_wildcards(criterion.value) + "*"};
    case FilterOperator::BeginsWith: return {"", model::escape_wildcards(criterion.value) + "*"};
    case FilterOperator::EndsWith: return {"", "*" + model::escape_wildcards(criterion.value)};
  }
  // Reached only by a number outside the listed operators; it is written as "equal".
  return {"", criterion.value};
}

// `filters` with `blank` for an empty text and one `filter` per other text; the date groups
// follow when given.
void write_values(ooxml::XmlWriter& writer, std::span<const std::string> values,
                  std::span<const model::DateGroup> groups) {
  const bool blank = std::ranges::any_of(values, [](const std::string& v) { return v.empty(); });
  const bool any_value = std::ranges::any_of(values, [](const std::string& v) { return !v.empty(); });
  Attributes<1> attrs;
  if (blank) attrs.add("blank", "1");
  // With blanks alone, or nothing at all, the attribute says everything and the element has no
  // children.
  if (!any_value && groups.empty()) {
    writer.empty_element("filters", attrs.list());
    return;
  }
  writer.start_element("filters", attrs.list());
  for (const std::string& value : values) {
    // Empty texts are already covered by the blank attribute.
    if (value.empty()) continue;
    const ooxml::CowText text = ooxml::encode_xstring(value);
    writer.empty_element("filter", {{"val", text.view()}});
  }
  for (const model::DateGroup& group : groups) {
    const std::string year = std::to_string(group.year);
    Attributes<4> item;
    item.add("year", year);
    if (group.month) item.add_number("month", *group.month);
    // A day counts only together with a month, as does the grouping below: year and month give
    // "month", while a day without a month is left out and gives "year".
    if (group.month && group.day) item.add_number("day", *group.day);
    item.add("dateTimeGrouping", !group.month ? "year" : (group.day ? "day" : "month"));
    writer.empty_element("dateGroupItem", item.list());
  }
  writer.end_element("filters");
}

// Writes the one child element of a filterColumn through std::visit, one overload per filter kind.
// It only borrows the writer and the index, so it should not outlive the visit.
struct FilterWriter {
  ooxml::XmlWriter& writer;
  // Must hold a value when a ColorFilter is visited, since that overload reads it unchecked;
  // write_auto_filter skips the column otherwise.
  const std::optional<std::string>& dxf_id;

  void operator()(const model::ValuesFilter& f) const { write_values(writer, f.values, {}); }
  void operator()(const model::DateGroupsFilter& f) const { write_values(writer, f.values, f.groups); }
  void operator()(const model::Top10Filter& f) const {
    Attributes<3> attrs;
    // Attributes at their default are left out, matching the defaults used on reading; the value
    // is always given.
    if (!f.top) attrs.add("top", "0");
    if (f.percent) attrs.add("percent", "1");
    attrs.add_double("val", f.value);
    writer.empty_element("top10", attrs.list());
  }
  void operator()(const model::DynamicValueFilter& f) const {
    writer.empty_element("dynamicFilter", {{"type", kDynamicNames[static_cast<std::size_t>(f.filter)]}});
  }
  void operator()(const model::CustomFilter& f) const {
    Attributes<1> attrs;
    if (f.all) attrs.add("and", "1");
    writer.start_element("customFilters", attrs.list());
    for (const model::Criterion& criterion : f.criteria) {
      const auto [op, value] = criterion_file_form(criterion);
      const ooxml::CowText text = ooxml::encode_xstring(value);
      Attributes<2> item;
      // "equal" is the format's default operator, so its empty form needs no attribute.
      if (!op.empty()) item.add("operator", op);
      item.add("val", text.view());
      writer.empty_element("customFilter", item.list());
    }
    writer.end_element("customFilters");
  }
  void operator()(const model::ColorFilter& f) const {
    Attributes<2> attrs;
    attrs.add("dxfId", *dxf_id);
    // The format takes an absent cellColor as true, so only a font filter has to say so.
    if (f.font) attrs.add("cellColor", "0");
    writer.empty_element("colorFilter", attrs.list());
  }
  void operator()(const model::IconFilter& f) const {
    Attributes<2> attrs;
    attrs.add("iconSet", icon_set_text(f.set));
    attrs.add_number("iconId", f.icon);
    writer.empty_element("iconFilter", attrs.list());
  }
};

// None for keys that sort by value or icon. A colour key always gives a format, even when its
// colour is unset.
std::optional<model::DxfStyle> sort_key_format(const model::SortKey& key) {
  if (const auto* cell = std::get_if<model::SortOnCellColor>(&key.sort_on)) return colour_format(cell->color, false);
  if (const auto* font = std::get_if<model::SortOnFontColor>(&key.sort_on)) return colour_format(font->color, true);
  return std::nullopt;
}

}  // namespace

// The state is added to, not reset, so the caller decides what it holds at the start.
void read_filter_tree(FilterReadState& state, const XmlNode& root) { walk(state, root); }

// Stores what was read for a sheet, the filter before the sort state, and stops at the first error
// from the model. Parts lying outside their range are removed with a warning, so they don't fail
// the load.
std::expected<void, ooxml::ReadError> apply_filter_state(SheetReadContext& context,
                                                         FilterReadState state) {
  // Passed on first, so the warnings are reported even if storing fails.
  for (ooxml::PendingWarning& warning : state.warnings) push_sheet_warning(context, std::move(warning));
  model::Workbook& workbook = context.workbook;
  if (state.auto_filter) {
    model::AutoFilter& filter = *state.auto_filter;
    const std::size_t before = filter.columns.size();
    std::erase_if(filter.columns, [&](const model::FilterColumn& c) { return c.col < filter.c0 || c.col > filter.c1; });
    // One warning covers all removed columns.
    if (filter.columns.size() != before) push_sheet_warning(context, ooxml::warning("xlsx.filter.outsideRange"));
    // Rows hidden in the file are noted before the filter is stored, and marked afterwards as
    // hidden by it. Collecting them in a list also keeps set_row_info from changing the rows while
    // they are being walked.
    std::vector<std::pair<std::uint32_t, model::RowInfo>> hidden;
    // A filter without columns hides nothing, and a range of one row has only its heading. The
    // walk begins at r0 + 1, so a hidden heading row is not put down to the filter.
    if (!filter.columns.empty() && filter.r0 < filter.r1) {
      workbook.sheet_model(context.sheet)
          .rows()
          .for_each_line(
              [&](std::uint32_t row, const model::RowInfo& info) {
                if (info.hidden) hidden.emplace_back(row, info);
              },
              filter.r0 + 1, filter.r1);
    }
    // Moves the filter away, so its range must not be read after this point.
    if (auto stored = model_step(model::set_filter_state(workbook, context.sheet, std::move(filter))); !stored)
      return stored;
    for (auto& [row, info] : hidden) {
      info.filtered = true;
      if (auto stored = model_step(workbook.set_row_info(context.sheet, row, info)); !stored) return stored;
    }
  }
  if (state.sort_state) {
    model::SortState& sort = *state.sort_state;
    const std::size_t before = sort.keys.size();
    std::erase_if(sort.keys, [&](const model::SortKey& key) {
      // For a column sort the key holds a row, so it is checked against the rows of the range.
      return sort.column_sort ? key.col < sort.r0 || key.col > sort.r1 : key.col < sort.c0 || key.col > sort.c1;
    });
    if (sort.keys.size() != before) push_sheet_warning(context, ooxml::warning("xlsx.filter.unsupportedSort"));
    // When no key is left, no sort state is stored and the call still succeeds.
    if (!sort.keys.empty())
      return model_step(model::set_sort_state(workbook, context.sheet, std::move(sort)));
  }
  return {};
}

// Moves the filter out of the state, so it is meant to be called once per state. The result is
// ordered by column, with one entry for each.
std::optional<model::AutoFilter> table_filter(FilterReadState& state) {
  if (!state.auto_filter) return std::nullopt;
  model::AutoFilter filter = std::move(*state.auto_filter);
  // The stable order keeps repeats as they stood in the file, and unique keeps the first: columns
  // 4, 2, 4 become 2 and the first 4.
  std::ranges::stable_sort(filter.columns, {}, &model::FilterColumn::col);
  const auto repeats = std::ranges::unique(filter.columns, {}, &model::FilterColumn::col);
  filter.columns.erase(repeats.begin(), repeats.end());
  return filter;
}

// Renames the sheet warnings to their table forms and adds the part they came from. The last
// branch takes every other key, so a new kind of filter warning needs its own case here.
std::vector<ooxml::PendingWarning> table_filter_warnings(std::vector<ooxml::PendingWarning> warnings,
                                                         std::string_view part) {
  for (ooxml::PendingWarning& warning : warnings) {
    if (warning.key == "xlsx.filter.noRange") warning.key = "xlsx.tableFilter.noRange";
    else if (warning.key == "xlsx.filter.unsupportedSort") warning.key = "xlsx.tableFilter.unsupportedSort";
    else warning.key = "xlsx.tableFilter.unsupportedColumn";
    ooxml::warn_arg(warning, "part", std::string(part));
  }
  return warnings;
}

// Sets only one field of an otherwise default format. Registering and looking up both build their
// format here, which is why the lookup finds the same entry.
model::DxfStyle colour_format(const std::optional<model::Color>& colour, bool font) {
  model::DxfStyle format;
  (font ? format.font_color : format.fill) = colour;
  return format;
}

// Collects the formats that colour filters and colour sort keys refer to by index, for the sheet
// and its tables. It has to run before the writers: a colour filter with no entry in the list is
// left out of the file.
void add_filter_dxfs(DxfList& dxfs, const model::SheetModel& model) {
  auto add_colour_filters = [&](const model::AutoFilter& filter) {
    for (const model::FilterColumn& column : filter.columns)
      if (const auto* colour = std::get_if<model::ColorFilter>(&column.filter))
        dxfs.add(colour_format(colour->color, colour->font));
  };
  if (model.auto_filter) add_colour_filters(*model.auto_filter);
  if (model.sort_state) {
    for (const model::SortKey& key : model.sort_state->keys)
      if (auto format = sort_key_format(key)) dxfs.add(*format);
  }
  for (const model::Table& table : model.tables)
    if (table.auto_filter) add_colour_filters(*table.auto_filter);
}

void write_auto_filter(ooxml::XmlWriter& writer, const model::AutoFilter& filter, const DxfList& dxfs) {
  const std::string ref = ooxml::range_ref_text(filter.r0, filter.c0, filter.r1, filter.c1);
  if (filter.columns.empty()) {
    writer.empty_element("autoFilter", {{"ref", ref}});
    return;
  }
  writer.start_element("autoFilter", {{"ref", ref}});
  for (const model::FilterColumn& column : filter.columns) {
    // Settled before filterColumn is opened, so a colour filter without an index drops its whole
    // column and leaves no empty element behind.
    std::optional<std::string> dxf_id;
    if (const auto* colour = std::get_if<model::ColorFilter>(&column.filter)) {
      dxf_id = dxf_index_text(dxfs, colour_format(colour->color, colour->font));
      if (!dxf_id) continue;
    }
    Attributes<1> attrs;
    // The reverse of reading: column 5 in a range starting at 3 is written as 2. The column must
    // not lie before c0, which apply_filter_state ensures for sheet filters it reads.
    attrs.add_number("colId", column.col - filter.c0);
    writer.start_element("filterColumn", attrs.list());
    std::visit(FilterWriter{writer, dxf_id}, column.filter);
    writer.end_element("filterColumn");
  }
  writer.end_element("autoFilter");
}

void write_sort_state(ooxml::XmlWriter& writer, const model::SortState& state, const DxfList& dxfs) {
  const std::string ref = ooxml::range_ref_text(state.r0, state.c0, state.r1, state.c1);
  Attributes<3> attrs;
  attrs.add("ref", ref);
  if (state.column_sort) attrs.add("columnSort", "1");
  if (state.case_sensitive) attrs.add("caseSensitive", "1");
  writer.start_element("sortState", attrs.list());
  for (const model::SortKey& key : state.keys) {
    // A key is written as the full line it sorts by: column 3 in rows 1 to 9 gives a range from
    // row 1 to row 9 of that column. For a column sort the key is a row, spanning all columns of
    // the range.
    const std::string line = state.column_sort ? ooxml::range_ref_text(key.col, state.c0, key.col, state.c1)
                                               : ooxml::range_ref_text(state.r0, key.col, state.r1, key.col);
    std::string list;
    if (key.custom_list) {
      for (const std::string& item : *key.custom_list) {
        // Comparing addresses, not texts, finds the first item even when a later one is equal to
        // it.
        if (&item != &key.custom_list->front()) list.push_back(',');
        list.append(item);
      }
    }
    std::optional<std::string> dxf_id;
    // Unlike a colour filter, a colour key without an index is still written, only without dxfId;
    // reading takes that as an unset colour.
    if (const auto format = sort_key_format(key)) dxf_id = dxf_index_text(dxfs, *format);
    Attributes<7> item;
    // Ascending order and sorting by value are the defaults and are not written.
    if (!key.ascending) item.add("descending", "1");
    if (std::holds_alternative<model::SortOnCellColor>(key.sort_on)) item.add("sortBy", "cellColor");
    else if (std::holds_alternative<model::SortOnFontColor>(key.sort_on)) item.add("sortBy", "fontColor");
    else if (std::holds_alternative<model::SortOnIcon>(key.sort_on)) item.add("sortBy", "icon");
    item.add("ref", line);
    if (key.custom_list) item.add("customList", list);
    if (dxf_id) item.add("dxfId", *dxf_id);
    if (const auto* icon = std::get_if<model::SortOnIcon>(&key.sort_on)) {
      item.add("iconSet", icon_set_text(icon->set));
      item.add_number("iconId", icon->icon);
    }
    writer.empty_element("sortCondition", item.list());
  }
  writer.end_element("sortState");
}

// The worksheet format wants autoFilter before sortState, so the two calls must keep this order.
void write_sheet_filters(ooxml::XmlWriter& writer, const model::SheetModel& model, const DxfList& dxfs) {
  if (model.auto_filter) write_auto_filter(writer, *model.auto_filter, dxfs);
  if (model.sort_state) write_sort_state(writer, *model.sort_state, dxfs);
}

}  // namespace norva::xlsx
