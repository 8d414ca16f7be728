// The pivot table definition part as written from a table, its cache and its rendered output.

#include <algorithm>

#include "attributes.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/namespaces.hpp"
#include "norva/xlsx/pivot.hpp"
#include "pivot_names.hpp"

namespace norva::xlsx {

namespace {

using model::AggFunc;
using model::ShowAsMode;

// Codes below this one are AggFunc values, and such a line is a subtotal by that function. This
// code itself, and those above kBlankLine, mark ordinary item lines.
constexpr std::uint8_t kItemLine = 12;
constexpr std::uint8_t kDefaultSubtotalLine = 13;
constexpr std::uint8_t kGrandTotalLine = 15;
constexpr std::uint8_t kBlankLine = 16;

// An axis without fields gets no element at all, unlike the item lists of write_pivot_items, which
// hold at least one entry. The order of the fields is the nesting order on the axis.
void write_row_col_fields(ooxml::XmlWriter& writer, std::string_view element,
                          const std::vector<std::int32_t>& fields) {
  if (fields.empty()) return;
  Attributes<1> count;
  count.add_number("count", fields.size());
  writer.start_element(element, count.list());
  for (const std::int32_t field : fields) {
    const std::string x = std::to_string(field);
    writer.empty_element("field", {{"x", x}});
  }
  writer.end_element(element);
}

// Writes the lines of one axis, each as the path of item positions from the outermost field
// inwards. An item line leaves out the leading positions it shares with the item line before it
// and gives their number in r. After the path 1,2,3 the path 1,2,5 becomes r="2" with a single x
// of 5.
void write_pivot_items(ooxml::XmlWriter& writer, std::string_view element,
                       const std::vector<model::LineRef>& lines) {
  Attributes<1> count;
  // An axis without lines still has one line in the file, an empty i, so the count is 1 and not 0.
  count.add_number("count", lines.empty() ? 1 : lines.size());
  writer.start_element(element, count.list());
  if (lines.empty()) writer.empty_element("i");
  std::vector<std::uint32_t> previous;
  for (const model::LineRef& line : lines) {
    const std::vector<std::uint32_t>& xs = line.key_path;
    Attributes<3> attrs;
    std::size_t repeat = 0;
    // Only item lines take part in the shortening by r. Subtotal, grand total and blank lines
    // write their whole path.
    const bool data_row = line.function_code == kItemLine || line.function_code > kBlankLine;
    if (line.function_code == kDefaultSubtotalLine) {
      attrs.add("t", "default");
    } else if (line.function_code == kGrandTotalLine) {
      attrs.add("t", "grand");
    } else if (line.function_code == kBlankLine) {
      attrs.add("t", "blank");
    } else if (line.function_code < kItemLine) {
      // The remaining low codes are aggregate functions, so the cast is in range only because the
      // special codes were tested before it.
      attrs.add("t", subtotal_item_name(static_cast<AggFunc>(line.function_code)));
    }
    if (data_row) {
      // The limit is one short of the path, so the innermost position is written even when the
      // whole path equals the previous one. For 1,2 after 1,2 this gives r="1" and an x of 2. The
      // test against previous.size() covers a shorter path before this one, and the first line,
      // where previous is empty.
      const std::size_t limit = xs.empty() ? 0 : xs.size() - 1;
      while (repeat < limit && repeat < previous.size() && previous[repeat] == xs[repeat]) ++repeat;
      if (repeat > 0) attrs.add_number("r", repeat);
    }
    // The data field index matters when several values share the axis. Zero is the format's
    // default and is left out.
    if (line.data_field != 0) attrs.add_number("i", line.data_field);
    // As repeat stays below the length of any path that has entries, this holds only for a line
    // with an empty path, such as the single line of an axis that has no fields.
    if (repeat >= xs.size()) {
      writer.empty_element("i", attrs.list());
    } else {
      writer.start_element("i", attrs.list());
      for (std::size_t k = repeat; k < xs.size(); ++k) {
        // The default of v is 0, so the first item is written as a bare x.
        if (xs[k] == 0) {
          writer.empty_element("x");
        } else {
          Attributes<1> v;
          v.add_number("v", xs[k]);
          writer.empty_element("x", v.list());
        }
      }
      writer.end_element("i");
    }
    // Lines of other kinds leave previous alone, so an item line that follows a subtotal is
    // compared with the last item line and not with the subtotal.
    if (data_row) previous = xs;
  }
  writer.end_element(element);
}

// The result points into the list and is valid only while the list is unchanged; null means that
// the field is not there. When a field occurs more than once, the first entry decides.
template <class List>
const auto* first_with_field(const List& list, std::uint32_t field) {
  const auto found = std::ranges::find_if(list, [field](const auto& entry) { return entry.field == field; });
  return found == list.end() ? nullptr : &*found;
}

// Writes one pivotField for each cache field, in cache order and also for fields the table does
// not use, because the field numbers elsewhere in the part are positions in this list. A field's
// place in the table decides its attributes and whether it gets an item list.
void write_pivot_fields(ooxml::XmlWriter& writer, const model::PivotTable& table,
                        const model::PivotCache& cache) {
  Attributes<1> count;
  count.add_number("count", cache.fields.size());
  writer.start_element("pivotFields", count.list());
  for (std::uint32_t f = 0; f < cache.fields.size(); ++f) {
    const model::AxisField* row = first_with_field(table.rows, f);
    const model::AxisField* col = first_with_field(table.cols, f);
    const model::PageField* page = first_with_field(table.filters, f);
    // A row entry takes precedence over a column entry, and both over a page entry, here as in the
    // choice of the axis attribute below. The attributes for layout and blank rows look at the row
    // entry alone.
    const model::AxisField* axis = row ? row : col;
    const bool data = first_with_field(table.values, f) != nullptr;
    // Two or more selected items are expressed by hiding the others in the item list. A single
    // selected item hides nothing here, as write_page_fields names it on the page field.
    const bool multiple = page && page->selected && page->selected->size() >= 2;
    Attributes<30> attrs;
    if (row) {
      attrs.add("axis", "axisRow");
    } else if (col) {
      attrs.add("axis", "axisCol");
    } else if (page) {
      attrs.add("axis", "axisPage");
    }
    if (data) attrs.add("dataField", "1");
    // A field computed by a formula has no items to group by, so it is kept off the row, column
    // and page areas. Dragging it to the values stays allowed.
    if (cache.fields[f].formula) {
      attrs.add("dragToRow", "0");
      attrs.add("dragToCol", "0");
      attrs.add("dragToPage", "0");
    }
    // The format takes a missing showAll as true, so the usual case has to be written out and the
    // rarer one is left out.
    if (!(axis && axis->show_all_items)) attrs.add("showAll", "0");
    if (row && row->insert_blank_row) attrs.add("insertBlankRow", "1");
    if (row && row->subtotal_bottom) attrs.add("subtotalTop", "0");
    // Both compact and outline are on by default in the format. A tabular row field therefore
    // turns off both, a compact one neither, and any other layout only compact.
    if (row && row->layout != model::PivotLayout::compact) attrs.add("compact", "0");
    if (row && row->layout == model::PivotLayout::tabular) attrs.add("outline", "0");
    if (multiple) attrs.add("multipleItemSelectionAllowed", "1");
    // This points into the axis entry and is used twice: for the direction of the sort here, and
    // for the autoSortScope after the items.
    const auto* by_value = axis ? std::get_if<model::SortByValue>(&axis->sort) : nullptr;
    // A manual sort is the format's default and gets no attribute. The direction comes from the
    // kind of sort, or from the flag inside a sort by value.
    if (axis && !std::holds_alternative<model::SortManual>(axis->sort)) {
      const bool descending = std::holds_alternative<model::SortDescending>(axis->sort) ||
                              (by_value && by_value->descending);
      attrs.add("sortType", descending ? "descending" : "ascending");
    }
    const auto* custom = axis ? std::get_if<model::SubtotalsCustom>(&axis->subtotals) : nullptr;
    // The automatic subtotal is on unless the file says otherwise, so it is turned off both for a
    // field without subtotals and for one with functions of its own.
    if (axis && !std::holds_alternative<model::SubtotalsAutomatic>(axis->subtotals))
      attrs.add("defaultSubtotal", "0");
    if (custom) {
      // Count and distinct count share one spelling; it is written once.
      std::vector<std::string_view> written;
      for (const AggFunc func : custom->functions) {
        const std::string_view name = subtotal_attr_name(func);
        // An XML element cannot carry the same attribute twice, so a repeated spelling would make
        // the part unreadable. A linear search is enough for the few functions there are.
        if (std::ranges::find(written, name) != written.end()) continue;
        written.push_back(name);
        attrs.add(name, "1");
      }
    }

    // The order of this list matters beyond this element: page fields and base items refer to an
    // item by its position in it, through position_in.
    const std::vector<std::uint32_t> items = model::field_items(table, cache.fields, f);
    const model::PageField* filter = first_with_field(table.field_filters, f);
    // The field is on no axis and is no page field, though it may still be a data field. Without a
    // selection it is an empty element. With one, its items are listed and those outside the
    // selection hidden, and no subtotal entries follow.
    if (!axis && !page) {
      if (!filter || !filter->selected) {
        writer.empty_element("pivotField", attrs.list());
        continue;
      }
      writer.start_element("pivotField", attrs.list());
      Attributes<1> n;
      n.add_number("count", items.size());
      writer.start_element("items", n.list());
      for (const std::uint32_t item : items) {
        Attributes<2> entry;
        if (!filter->selected->contains(item)) entry.add("h", "1");
        entry.add_number("x", item);
        writer.empty_element("item", entry.list());
      }
      writer.end_element("items");
      writer.end_element("pivotField");
      continue;
    }
    writer.start_element("pivotField", attrs.list());
    std::vector<std::string_view> subtotal_items;
    // A page field has no axis entry and takes the default subtotal entry like an axis field with
    // automatic subtotals. An axis field with its subtotals turned off gets no entry here.
    if (!axis || std::holds_alternative<model::SubtotalsAutomatic>(axis->subtotals)) {
      subtotal_items.push_back("default");
    } else if (custom) {
      for (const AggFunc func : custom->functions) subtotal_items.push_back(subtotal_item_name(func));
    }
    Attributes<1> n;
    // The count covers the subtotal entries as well as the items: three items and two custom
    // functions give 5.
    n.add_number("count", items.size() + subtotal_items.size());
    writer.start_element("items", n.list());
    for (const std::uint32_t item : items) {
      Attributes<4> entry;
      // On an axis the hidden items are listed directly, on a page field the selected ones are.
      // Without an axis entry this point is reached only with a page entry, and multiple implies a
      // selection, so both dereferences hold.
      const bool hidden = axis ? axis->hidden_items.contains(item)
                               : multiple && !page->selected->contains(item);
      if (hidden) entry.add("h", "1");
      // The format shows an item's details by default, so only collapsed items are marked.
      if (axis && axis->collapsed_items.contains(item)) entry.add("sd", "0");
      if (model::find_pivot_item_entry(cache, f, item)) entry.add("f", "1");
      entry.add_number("x", item);
      writer.empty_element("item", entry.list());
    }
    for (const std::string_view t : subtotal_items) writer.empty_element("item", {{"t", t}});
    writer.end_element("items");
    // A sort by value needs the data field it follows. Without this scope the sortType above would
    // mean a sort by the item labels. The element has to stand after items and before extLst, the
    // order the schema sets.
    if (by_value) {
      writer.start_element("autoSortScope");
      writer.start_element("pivotArea", {{"dataOnly", "0"}, {"outline", "0"}, {"fieldPosition", "0"}});
      writer.start_element("references", {{"count", "1"}});
      writer.start_element("reference", {{"field", "4294967294"}, {"count", "1"}, {"selected", "0"}});
      Attributes<1> v;
      v.add_number("v", by_value->data);
      writer.empty_element("x", v.list());
      writer.end_element("reference");
      writer.end_element("references");
      writer.end_element("pivotArea");
      writer.end_element("autoSortScope");
    }
    // Repeated labels are one option of the whole table here but a property of each field in the
    // file, so every row field carries it. The base schema has no attribute for it, hence the
    // extension.
    if (row && table.options.repeat_labels) {
      writer.start_element("extLst");
      writer.start_element("ext", {{"uri", kFillDownExtUri}, {"xmlns:x14", kX14Namespace}});
      writer.empty_element("x14:pivotField", {{"fillDownLabels", "1"}});
      writer.end_element("ext");
      writer.end_element("extLst");
    }
    writer.end_element("pivotField");
  }
  writer.end_element("pivotFields");
}

// Turns an item's own index into its place in the written item list, or kNoItem when the list does
// not hold it.
std::uint32_t position_in(const std::vector<std::uint32_t>& items, std::uint32_t item) {
  const auto found = std::ranges::find(items, item);
  return found == items.end() ? model::kNoItem : static_cast<std::uint32_t>(found - items.begin());
}

// Must be called with at least one filter, as the caller checks, because an empty pageFields would
// otherwise be written.
void write_page_fields(ooxml::XmlWriter& writer, const model::PivotTable& table,
                       const model::PivotCache& cache) {
  Attributes<1> count;
  count.add_number("count", table.filters.size());
  writer.start_element("pageFields", count.list());
  for (const model::PageField& page : table.filters) {
    Attributes<3> attrs;
    attrs.add_number("fld", page.field);
    // Only a single selected item can be named here. No selection, or one of several items, leaves
    // the attribute out, and several items are told by the hidden marks in write_pivot_fields.
    if (page.selected && page.selected->size() == 1) {
      // The file wants the position and not the item's index. With field items 4, 0, 2 and item 4
      // selected, the result is item="0".
      const std::uint32_t at = position_in(model::field_items(table, cache.fields, page.field), *page.selected->begin());
      if (at != model::kNoItem) attrs.add_number("item", at);
    }
    attrs.add("hier", "-1");
    writer.empty_element("pageField", attrs.list());
  }
  writer.end_element("pageFields");
}

// Gives the item a value is compared with: one of two reserved codes for the previous and next
// item, or the position of a named item in its field's list. A named item that is not in the list
// gives 0.
std::uint32_t base_item_code(const model::PivotTable& table, const model::PivotCache& cache,
                             const model::ShowAs& show) {
  switch (show.base_item.kind) {
    case model::BaseItem::Kind::previous: return kBaseItemPrevious;
    case model::BaseItem::Kind::next: return kBaseItemNext;
    case model::BaseItem::Kind::item: {
      const std::uint32_t at = position_in(model::field_items(table, cache.fields, show.base_field), show.base_item.item);
      return at == model::kNoItem ? 0 : at;
    }
  }
  // Reached only for a kind outside the enumeration, as each listed case returns.
  return 0;
}

// Writes the value fields in table order, which is also the numbering that iMeasureFld and the i
// of the item lines use.
void write_data_fields(ooxml::XmlWriter& writer, const model::StyleTable& styles,
                       const model::PivotTable& table, const model::PivotCache& cache) {
  Attributes<1> count;
  count.add_number("count", table.values.size());
  writer.start_element("dataFields", count.list());
  for (const model::DataField& data : table.values) {
    // A mode has its spelling either in the base schema, as showDataAs, or in the x14 extension,
    // as pivotShowAs. An empty string means that the mode is not spelled there.
    const ShowAsSpelling spelling = show_as_spelling(data.show_as.mode);
    const std::string name = model::pivot_field_display_name(data, cache.fields);
    Attributes<7> attrs;
    attrs.add("name", name);
    attrs.add_number("fld", data.field);
    // Sum is the format's default aggregation and is left out.
    if (data.func != AggFunc::sum) attrs.add("subtotal", data_subtotal_name(data.func));
    if (!spelling.show_data_as.empty()) attrs.add("showDataAs", spelling.show_data_as);
    // Both base attributes are always written, with 0 for a mode that does not use them, so that a
    // leftover base in the model does not reach the file.
    attrs.add_number("baseField", model::show_as_has_base_field(data.show_as.mode) ? data.show_as.base_field : 0);
    attrs.add_number("baseItem", model::show_as_has_base_item(data.show_as.mode) ? base_item_code(table, cache, data.show_as) : 0);
    // Stays empty both when the field has no number format and when number_format_id finds no id
    // for it; numFmtId is then left out.
    const std::optional<std::uint32_t> format =
        data.number_format ? number_format_id(styles, *data.number_format) : std::nullopt;
    if (format) attrs.add_number("numFmtId", *format);
    const bool distinct = data.func == AggFunc::distinct_count;
    if (spelling.pivot_show_as.empty() && !distinct) {
      writer.empty_element("dataField", attrs.list());
      continue;
    }
    writer.start_element("dataField", attrs.list());
    writer.start_element("extLst");
    if (!spelling.pivot_show_as.empty()) {
      writer.start_element("ext", {{"uri", kDataFieldExtUri}, {"xmlns:x14", kX14Namespace}});
      writer.empty_element("x14:dataField", {{"pivotShowAs", spelling.pivot_show_as}});
      writer.end_element("ext");
    }
    // The base schema has no aggregation for a distinct count, so it is marked in an extension of
    // its own. Readers that do not know the extension ignore it and go by the subtotal attribute.
    if (distinct) {
      writer.start_element("ext", {{"uri", kOwnPivotExtUri}, {"xmlns:vl", kOwnPivotNamespace}});
      writer.empty_element("vl:dataField", {{"distinctCount", "1"}});
      writer.end_element("ext");
    }
    writer.end_element("extLst");
    writer.end_element("dataField");
  }
  writer.end_element("dataFields");
}

struct Condition {
  std::string_view op;  // empty: equal
  std::string value;
};

// With all set, both conditions must hold; otherwise either is enough, which is the format's
// default and so needs no attribute.
void write_custom_filters(ooxml::XmlWriter& writer, bool all, const std::vector<Condition>& conditions) {
  if (all) {
    writer.start_element("customFilters", {{"and", "1"}});
  } else {
    writer.start_element("customFilters");
  }
  for (const Condition& condition : conditions) {
    // A missing operator means equal in the format. For text the equal test also understands
    // wildcards, which label_conditions relies on.
    if (condition.op.empty()) {
      writer.empty_element("customFilter", {{"val", condition.value}});
    } else {
      writer.empty_element("customFilter", {{"operator", condition.op}, {"val", condition.value}});
    }
  }
  writer.end_element("customFilters");
}

// The conditions of an ordered comparison: one operator and value, or a between pair.
std::pair<bool, std::vector<Condition>> comparison(model::PivotValueOp op, std::string v1, std::string v2) {
  using Op = model::PivotValueOp;
  // Indexed by the numeric value of the operator, so the entries must stay in the order of
  // PivotValueOp. The two range operators have no entry and must be handled before the lookup.
  static constexpr std::string_view kOperators[] = {"", "notEqual", "greaterThan", "greaterThanOrEqual",
                                                    "lessThan", "lessThanOrEqual"};
  // A range from 10 to 20 becomes at least 10 and at most 20, ends included. Its opposite is below
  // 10 or above 20, so the flag that joins the two is true for the first and false for the second.
  if (op == Op::between) return {true, {{"greaterThanOrEqual", std::move(v1)}, {"lessThanOrEqual", std::move(v2)}}};
  if (op == Op::not_between) return {false, {{"lessThan", std::move(v1)}, {"greaterThan", std::move(v2)}}};
  return {false, {{kOperators[static_cast<std::size_t>(op)], std::move(v1)}}};
}

// Text tests become wildcard patterns with equal or notEqual: begins with "ab" is "ab*", contains
// "ab" is "*ab*". The ordered tests share comparison with the value filters.
std::pair<bool, std::vector<Condition>> label_conditions(const model::LabelFilter& f) {
  using Op = model::PivotLabelOp;
  using V = model::PivotValueOp;
  switch (f.op) {
    case Op::begins_with: return {false, {{"", f.value + "*"}}};
    case Op::not_begins_with: return {false, {{"notEqual", f.value + "*"}}};
    case Op::ends_with: return {false, {{"", "*" + f.value}}};
    case Op::not_ends_with: return {false, {{"notEqual", "*" + f.value}}};
    case Op::contains: return {false, {{"", "*" + f.value + "*"}}};
    case Op::not_contains: return {false, {{"notEqual", "*" + f.value + "*"}}};
    case Op::equal: return comparison(V::equal, f.value, f.value2);
    case Op::not_equal: return comparison(V::not_equal, f.value, f.value2);
    case Op::greater: return comparison(V::greater, f.value, f.value2);
    case Op::greater_or_equal: return comparison(V::greater_or_equal, f.value, f.value2);
    case Op::less: return comparison(V::less, f.value, f.value2);
    case Op::less_or_equal: return comparison(V::less_or_equal, f.value, f.value2);
    case Op::between: return comparison(V::between, f.value, f.value2);
    case Op::not_between: return comparison(V::not_between, f.value, f.value2);
  }
  // Reached only for an operator outside the enumeration; the result has no conditions.
  return {};
}

// The axis must have a filter, as it is dereferenced without a test; write_pivot_table passes only
// such fields. The id has to be unique within the table.
void write_filter(ooxml::XmlWriter& writer, const model::AxisField& axis, std::size_t id) {
  const model::PivotFilter& filter = *axis.filter;
  Attributes<7> attrs;
  attrs.add_number("fld", axis.field);
  // Value and top filters are measured on a data field and name it. Label filters and the
  // remaining kind test the field's own items and have none.
  if (const auto* value = std::get_if<model::ValueFilter>(&filter)) attrs.add_number("iMeasureFld", value->data);
  if (const auto* top = std::get_if<model::TopFilter>(&filter)) attrs.add_number("iMeasureFld", top->data);
  attrs.add("type", filter_type_name(filter));
  attrs.add("evalOrder", "-1");
  attrs.add_number("id", id);
  // A label filter keeps its plain text here, while the pattern made from it goes into the
  // customFilters below. The second text is there only when it is not empty.
  if (const auto* label = std::get_if<model::LabelFilter>(&filter)) {
    attrs.add("stringValue1", label->value);
    if (!label->value2.empty()) attrs.add("stringValue2", label->value2);
  }
  writer.start_element("filter", attrs.list());
  // The autoFilter only serves as a container for the condition, so its range and column are
  // fixed. The field that is filtered is given by fld.
  writer.start_element("autoFilter", {{"ref", "A1"}});
  writer.start_element("filterColumn", {{"colId", "0"}});
  std::visit(
      [&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, model::TopFilter>) {
          Attributes<4> top;
          // Top is the format's default, so only a filter for the bottom items is marked. The
          // count goes into both val and filterVal.
          if (f.bottom) top.add("top", "0");
          if (f.by == model::PivotTopBy::percent) top.add("percent", "1");
          top.add_double("val", f.count);
          top.add_double("filterVal", f.count);
          writer.empty_element("top10", top.list());
        } else if constexpr (std::is_same_v<F, model::LabelFilter>) {
          auto [all, conditions] = label_conditions(f);
          write_custom_filters(writer, all, conditions);
        } else if constexpr (std::is_same_v<F, model::ValueFilter>) {
          auto [all, conditions] =
              comparison(f.op, ooxml::format_xml_number(f.value), ooxml::format_xml_number(f.value2));
          write_custom_filters(writer, all, conditions);
        } else {
          using V = model::PivotValueOp;
          // Translates this filter's operators by position into PivotValueOp, so the entries must
          // follow the order of its own enumeration. That order has less before greater, the
          // reverse of kOperators, which is why the number cannot be passed on directly.
          static constexpr V kAsValue[] = {V::equal, V::not_equal, V::less, V::greater, V::between, V::not_between};
          auto [all, conditions] = comparison(kAsValue[static_cast<std::size_t>(f.op)],
                                              ooxml::format_xml_number(f.value), ooxml::format_xml_number(f.value2));
          write_custom_filters(writer, all, conditions);
        }
      },
      filter);
  writer.end_element("filterColumn");
  writer.end_element("autoFilter");
  writer.end_element("filter");
}

}  // namespace

// Builds the whole part in one pass. The schema fixes the order of the child elements, so the
// calls below cannot be rearranged. What the table is set up to show comes from the table and its
// cache, while the extent and the lines come from the rendered output, which must belong to the
// same state of the table.
std::string write_pivot_table(const model::StyleTable& styles, const model::PivotTable& table,
                              const model::PivotCache& cache, const model::PivotOutput& output) {
  const model::PivotOptions& options = table.options;
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  Attributes<34> root;
  root.add("xmlns", kSpreadsheetMainNamespace);
  root.add("name", table.name);
  root.add_number("cacheId", table.cache_id);
  root.add("applyNumberFormats", "0");
  root.add("applyBorderFormats", "0");
  root.add("applyFontFormats", "0");
  root.add("applyPatternFormats", "0");
  root.add("applyAlignmentFormats", "0");
  root.add("applyWidthHeightFormats", "1");
  root.add("dataCaption", model::pivot_caption(options, model::PivotCaption::data));
  if (options.values_in == model::ValuesIn::rows) root.add("dataOnRows", "1");
  if (options.values_position) root.add_number("dataPosition", *options.values_position);
  // An error text counts as given even when it is empty, since it is optional in the model. The
  // texts tested with empty() below have no such difference and are left out when blank.
  if (options.error_as) {
    root.add("showError", "1");
    root.add("errorCaption", *options.error_as);
  }
  if (!options.empty_as.empty()) root.add("missingCaption", options.empty_as);
  if (!options.show_field_headers) root.add("showHeaders", "0");
  if (!options.grand_total_caption.empty()) root.add("grandTotalCaption", options.grand_total_caption);
  root.add("updatedVersion", "6");
  root.add("minRefreshableVersion", "3");
  root.add("useAutoFormatting", "1");
  root.add("itemPrintTitles", "1");
  root.add("createdVersion", "6");
  if (options.compact_rows_indent != 1) root.add_number("indent", options.compact_rows_indent);
  if (!options.grand_total_rows) root.add("rowGrandTotals", "0");
  if (!options.grand_total_cols) root.add("colGrandTotals", "0");
  // The table as a whole takes the layout of its outermost row field. Without row fields there is
  // no layout, and the table is written like a compact one.
  const std::optional<model::PivotLayout> layout =
      table.rows.empty() ? std::nullopt : std::optional(table.rows.front().layout);
  if (layout && *layout != model::PivotLayout::compact) {
    root.add("compact", "0");
    root.add("compactData", "0");
  }
  // Together the two tests give three forms: compact writes only the outline pair, tabular only
  // the compact pair set to 0, and any other layout writes both pairs.
  if (!layout || *layout != model::PivotLayout::tabular) {
    root.add("outline", "1");
    root.add("outlineData", "1");
  }
  if (!options.row_header_caption.empty()) root.add("rowHeaderCaption", options.row_header_caption);
  if (!options.col_header_caption.empty()) root.add("colHeaderCaption", options.col_header_caption);
  root.add("multipleFieldFilters", "0");
  writer.start_element("pivotTableDefinition", root.list());

  // The location is the table without its page fields, which stand above it.
  const model::CellRect& body = output.body;
  const std::string ref = ooxml::range_ref_text(body.r0, body.c0, body.r1, body.c1);
  Attributes<6> location;
  location.add("ref", ref);
  // These rows are offsets from the top of the location. Three header rows give firstHeaderRow 1
  // and firstDataRow 3; a single one gives 0 and 1.
  location.add_number("firstHeaderRow", output.header_rows > 1 ? 1 : 0);
  location.add_number("firstDataRow", output.header_rows);
  location.add_number("firstDataCol", output.row_header_cols);
  // The page fields stand one below the other in a single column, so their number is the number of
  // rows.
  if (!table.filters.empty()) {
    location.add_number("rowPageCount", table.filters.size());
    location.add("colPageCount", "1");
  }
  writer.empty_element("location", location.list());

  write_pivot_fields(writer, table, cache);
  write_row_col_fields(writer, "rowFields", output.row_fields);
  // Row items are left out only when there are neither row fields nor lines. Column items are
  // always written, with one empty line if need be.
  if (!output.row_fields.empty() || !output.row_lines.empty())
    write_pivot_items(writer, "rowItems", output.row_lines);
  write_row_col_fields(writer, "colFields", output.col_fields);
  write_pivot_items(writer, "colItems", output.col_lines);
  if (!table.filters.empty()) write_page_fields(writer, table, cache);
  if (!table.values.empty()) write_data_fields(writer, styles, table, cache);

  Attributes<6> style;
  style.add("name", options.style);
  style.add("showRowHeaders", options.row_headers_bold ? "1" : "0");
  style.add("showColHeaders", options.col_headers_bold ? "1" : "0");
  style.add("showRowStripes", options.banded ? "1" : "0");
  style.add("showColStripes", options.banded_cols ? "1" : "0");
  style.add("showLastColumn", "1");
  writer.empty_element("pivotTableStyleInfo", style.list());

  // The pointers lead into the table, which is not changed here. Row fields come before column
  // fields, and the ids count from 1 across both.
  std::vector<const model::AxisField*> filtered;
  for (const auto* list : {&table.rows, &table.cols})
    for (const model::AxisField& axis : *list)
      if (axis.filter) filtered.push_back(&axis);
  if (!filtered.empty()) {
    Attributes<1> count;
    count.add_number("count", filtered.size());
    writer.start_element("filters", count.list());
    for (std::size_t k = 0; k < filtered.size(); ++k) write_filter(writer, *filtered[k], k + 1);
    writer.end_element("filters");
  }
  writer.end_element("pivotTableDefinition");
  return ooxml::finish_xml(std::move(writer));
}

}  // namespace norva::xlsx
