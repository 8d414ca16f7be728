// The axis half of the pivot computation: the plan of one axis and its lines, the depth-first
// walk of the axis tree with subtotals, grand totals, collapsed items and blank lines.
#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/filter.hpp"

namespace norva::model {

namespace {

// Clamps before narrowing, since a plain cast would wrap: level 100 at scale 3 is 300 and gives
// 255, not 44.
std::uint8_t saturated_indent(std::uint32_t level, std::uint8_t scale) {
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(level * scale, 255));
}

// The IEEE 754 total order as signed integers: -0 before +0.
std::int64_t total_order_key(double x) {
  // Negative doubles grow in magnitude as their bits grow, so all bits but the sign are flipped to
  // reverse them. -0 becomes -1 and +0 stays 0.
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Gives the label the item's own type, so a number stays a number and can carry the field's number
// format.
formula::Value item_label_value(const PivotItem& item) {
  switch (item.kind) {
    case PivotItem::Kind::blank:
      return formula::Value::text("(blank)");
    case PivotItem::Kind::number:
      return formula::Value(item.number);
    case PivotItem::Kind::text:
      return formula::Value(item.text);
    case PivotItem::Kind::logical:
      return formula::Value::boolean(item.logical);
    case PivotItem::Kind::error:
      return cache_item_value(item);
  }
  return formula::Value();
}

// One child of a tree node with the records that fall under it. The records may be empty, for an
// item shown without data or a calculated item.
struct Group {
  std::uint32_t item = 0;  // or the data field index on the Values slot
  std::vector<std::uint32_t> records;
};

// Walks the axis tree depth first: build() splits the records of a node into groups, and place()
// emits the lines of one group and calls build() for the next slot. path_ and key_path_ act as
// stacks describing the current node. Lines are appended to the caller's vector, so their order
// there is the order on the sheet.
class TreeBuilder {
 public:
  TreeBuilder(AggregationContext& context, const AxisPlan& plan, std::vector<AxisLine>& lines)
      : context_(context), plan_(plan), table_(*context.table), lines_(lines) {
    for (const CalculatedItem& item : context.cache->calculated_items)
      calc_fields_.insert(item.field);
  }

  // The slot must exist; place() stops at the last one before recursing. inherited is the data
  // field chosen by a Values slot further out, or empty if there was none.
  void build(std::size_t slot, std::optional<std::uint32_t> inherited,
             const std::vector<std::uint32_t>& records) {
    const AxisSlot& at = plan_.slots[slot];
    std::vector<Group> groups = at.values ? values_groups(records) : field_groups(slot, records);
    for (Group& group : groups)
      place(slot, inherited, group);
  }

 private:
  PivotCellRole label_role() const {
    return plan_.rows ? PivotCellRole::row_label : PivotCellRole::col_label;
  }

  // The Values slot does not divide the records, so each data field gets a copy of the full list.
  std::vector<Group> values_groups(const std::vector<std::uint32_t>& records) const {
    std::vector<Group> groups;
    for (std::uint32_t k = 0; k < table_.values.size(); ++k)
      groups.push_back({k, records});
    return groups;
  }

  // Splits the records by item and returns the groups in display order, or by value if the axis
  // asks for it. Hidden items and items missing from the field's order produce no group.
  std::vector<Group> field_groups(std::size_t slot, const std::vector<std::uint32_t>& records) {
    const AxisField& axis = (*plan_.fields)[plan_.slots[slot].field];
    const std::uint32_t field = axis.field;
    auto map = context_.order_maps.find(field);
    if (map == context_.order_maps.end()) return {};
    const OrderMap& order = map->second;
    const RecordItems& items = context_.record_items[field];
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> parts;
    for (std::uint32_t record : records)
      parts[items[record]].push_back(record);

    std::vector<Group> groups;
    // Grouping by records cannot find items that have none. The full item order is therefore
    // walked when empty items are to be shown, and also when the field has calculated items.
    const bool walk_all = (axis.show_all_items && !axis.filter) || calc_fields_.contains(field);
    const CacheField& cache_field = context_.cache->fields[field];
    if (walk_all) {
      for (std::uint32_t item : order.order) {
        if (axis.hidden_items.contains(item)) continue;
        if (auto part = parts.find(item); part != parts.end()) {
          groups.push_back({item, std::move(part->second)});
        } else if (axis.show_all_items && !axis.filter) {
          // An item without records is listed here just because all items were asked for. With a
          // filter on the axis that wish is ignored.
          groups.push_back({item, {}});
        } else if (context_.calc_items.contains(calc_item_key(field, item)) &&
                   (!axis.filter ||
                    pivot_filter_matches(*axis.filter, cache_field.shared_items[item],
                                         field_item_label(cache_field, item)))) {
          groups.push_back({item, {}});
        }
      }
    } else {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> present;  // (position, item)
      for (const auto& [item, part] : parts) {
        if (item < order.position.size() && order.position[item] != kNoItem &&
            !axis.hidden_items.contains(item))
          present.emplace_back(order.position[item], item);
      }
      // The hash map yields items in no defined order, so they are sorted by their position in the
      // display order.
      std::ranges::sort(present);
      for (const auto& [position, item] : present)
        groups.push_back({item, std::move(parts[item])});
    }

    // A data index outside the table's values leaves the groups in display order.
    if (const auto* by_value = std::get_if<SortByValue>(&axis.sort);
        by_value && by_value->data < table_.values.size()) {
      const DataField& data = table_.values[by_value->data];
      std::vector<std::pair<std::optional<std::int64_t>, std::size_t>> keys;
      for (std::size_t index = 0; index < groups.size(); ++index) {
        // The key stays empty for a group without records or with a non-numeric total, such as an
        // error.
        std::optional<std::int64_t> key;
        if (!groups[index].records.empty()) {
          const formula::Value value =
              aggregate_values(context_, groups[index].records, data.field, data.func, 0);
          if (value.is_number()) key = total_order_key(value.number());
        }
        keys.emplace_back(key, index);
      }
      // Groups without a key go last in both directions: totals 5, none and 9 sort descending to
      // 9, 5, none. The sort is stable, so equal totals keep their display order.
      std::ranges::stable_sort(keys, [&](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
        if (!a.first) return false;
        return by_value->descending ? *a.first > *b.first : *a.first < *b.first;
      });
      std::vector<Group> sorted;
      sorted.reserve(groups.size());
      for (const auto& [key, index] : keys)
        sorted.push_back(std::move(groups[index]));
      groups = std::move(sorted);
    }
    return groups;
  }

  // Copies the current path_ and key_path_, so it has to be called after place() has pushed the
  // node and before pop() removes it.
  AxisLine line_for(std::vector<std::uint32_t> records, std::vector<LabelCell> labels,
                    std::optional<std::uint32_t> data, LineKind kind) const {
    AxisLine line;
    line.path = path_;
    line.records = std::move(records);
    line.labels = std::move(labels);
    line.key_path = key_path_;
    line.data_field = data;
    line.kind = kind;
    return line;
  }

  // Emits one group in a fixed order: header or label, the children, repeated labels, subtotals,
  // then the blank line. It may move the group's records away, so the group is spent afterwards.
  // Both exits must go through pop() to keep the path stacks balanced.
  void place(std::size_t slot, std::optional<std::uint32_t> inherited, Group& group) {
    const AxisSlot& at = plan_.slots[slot];
    const bool field_follows = plan_.field_follows[slot];
    const bool values_follow = plan_.values_follows[slot];
    const PivotLayout layout = plan_.layouts[slot];
    LabelCell label;
    label.offset = plan_.offsets[slot];
    label.indent = plan_.indents[slot];
    label.level = static_cast<std::uint8_t>(std::min<std::size_t>(slot, 255));
    label.role = label_role();
    std::optional<std::uint32_t> passed = inherited;
    bool collapsed = false;
    const AxisField* axis = nullptr;
    if (at.values) {
      // A Values entry goes into the key path but not into path_, because it names a data field
      // and selects no records.
      key_path_.push_back(group.item);
      label.value = formula::Value(pivot_field_display_name(table_.values[group.item],
                                                            context_.cache->fields));
      label.item = group.item;
      passed = group.item;
    } else {
      axis = &(*plan_.fields)[at.field];
      const std::uint32_t field = axis->field;
      const CacheField& cache_field = context_.cache->fields[field];
      path_.emplace_back(field, group.item);
      key_path_.push_back(context_.order_maps.at(field).position[group.item]);
      // Collapsing needs a further field below. Without one the label's collapsed flag stays
      // unset, which differs from being set to false.
      collapsed = field_follows && axis->collapsed_items.contains(group.item);
      if (group.item < cache_field.shared_items.size()) {
        const PivotItem& item = cache_field.shared_items[group.item];
        label.value = item_label_value(item);
        if (item.kind == PivotItem::Kind::number) label.number_format = cache_field.number_format;
      } else {
        label.value = formula::Value(std::string());
      }
      label.field = field;
      label.item = group.item;
      if (field_follows) label.collapsed = collapsed;
    }

    // A collapsed item ends the walk like an innermost one: a single item line takes all of its
    // records and deeper slots are not visited.
    if (slot + 1 == plan_.slots.size() || collapsed) {
      lines_.push_back(line_for(std::move(group.records), {label}, passed, LineKind::item));
      pop(at);
      return;
    }

    // If nothing but Values lies below, there is no subtotal, as the lines below already cover the
    // same records.
    const bool has_subtotal = axis && field_follows &&
                              !std::holds_alternative<SubtotalsNone>(axis->subtotals);
    const bool automatic = axis && std::holds_alternative<SubtotalsAutomatic>(axis->subtotals);
    // Totals fit in the header line when there is one set of them. With Values further in, each
    // data field needs its own subtotal line, so they go to the bottom.
    const bool totals_on_top = axis && layout != PivotLayout::tabular && automatic &&
                               has_subtotal && !axis->subtotal_bottom && !values_follow;
    // A header line carries no values and so needs no records; one with totals gets them last.
    std::size_t first_child = lines_.size();
    // An index is kept rather than a reference, because the recursive build grows lines_ and may
    // reallocate it.
    const std::size_t own_line = lines_.size();
    if (layout != PivotLayout::tabular) {
      lines_.push_back(line_for({}, {label}, passed,
                                totals_on_top ? LineKind::header_with_totals : LineKind::header));
      first_child = lines_.size();
      build(slot + 1, passed, group.records);
    } else {
      // The tabular layout has no header line: the label joins the first line its children
      // produce. East over Pen and Ink gives the lines {East, Pen} and {Ink}. Inserting at the
      // front, after the inner levels have done the same, puts the outermost label first.
      build(slot + 1, passed, group.records);
      // The children gave no line to join, so the item gets a line of its own and does not vanish.
      if (lines_.size() == first_child) {
        lines_.push_back(line_for({}, {label}, passed, LineKind::header));
      } else {
        auto& labels = lines_[first_child].labels;
        labels.insert(labels.begin(), label);
      }
    }

    // This runs before the item's own subtotals and blank line are appended, so they do not
    // receive a repeated label. Compact layouts are left out.
    if (plan_.rows && layout != PivotLayout::compact && table_.options.repeat_labels) {
      // In the tabular layout the first child line already carries the label, so repeating starts
      // one line later.
      const std::size_t from = layout == PivotLayout::tabular ? first_child + 1 : first_child;
      for (std::size_t index = from; index < lines_.size(); ++index) {
        AxisLine& line = lines_[index];
        if (line.kind == LineKind::subtotal) continue;
        // A line that already has a cell in this column keeps it, which avoids two labels in one
        // place.
        const bool shown = std::ranges::any_of(
            line.labels, [&](const LabelCell& cell) { return cell.offset == label.offset; });
        if (!shown) line.labels.insert(line.labels.begin(), label);
      }
    }

    if (has_subtotal && !totals_on_top) {
      std::vector<std::uint8_t> functions;
      if (automatic) {
        functions.push_back(kOwnFunction);
      } else if (const auto* custom = std::get_if<SubtotalsCustom>(&axis->subtotals)) {
        for (AggFunc func : custom->functions)
          functions.push_back(static_cast<std::uint8_t>(func));
      }
      std::vector<std::optional<std::uint32_t>> entries;
      // With Values further in, each function gives one line per data field; two custom functions
      // and two data fields make four lines, grouped by function. Otherwise there is one line per
      // function, for the data field passed down.
      if (values_follow) {
        for (std::uint32_t k = 0; k < table_.values.size(); ++k)
          entries.emplace_back(k);
      } else {
        entries.push_back(passed);
      }
      // The item is formatted as it would be displayed, because the caption is text and the number
      // format is dropped from the subtotal cell below.
      const std::string item_text =
          format_cell_value(label.value, label.number_format
                                             ? std::optional<std::string_view>(*label.number_format)
                                             : std::nullopt)
              .text();
      const std::vector<CacheField>& fields = context_.cache->fields;
      for (std::uint8_t func : functions) {
        for (const std::optional<std::uint32_t>& entry : entries) {
          std::string text = item_text;
          const DataField* data = entry && *entry < table_.values.size()
                                      ? &table_.values[*entry]
                                      : nullptr;
          // An automatic subtotal of item East reads "East Total", or East followed by the data
          // field's display name if Values lies further in. A custom one names its function
          // instead.
          if (func == kOwnFunction) {
            text += values_follow && data ? " " + pivot_field_display_name(*data, fields)
                                          : std::string(" Total");
          } else {
            text += " ";
            text += agg_func_caption(static_cast<AggFunc>(func));
            if (values_follow && data) {
              text += " of ";
              if (data->field < fields.size()) text += fields[data->field].name;
            }
          }
          LabelCell subtotal = label;
          subtotal.number_format.reset();
          subtotal.value = formula::Value(std::move(text));
          subtotal.collapsed.reset();
          subtotal.role = PivotCellRole::subtotal;
          // The records are copied here, since several subtotal lines may need the same list.
          AxisLine line = line_for(group.records, {std::move(subtotal)}, entry, LineKind::subtotal);
          line.subtotal_function = func;
          line.function_code = func == kOwnFunction ? 13 : func;
          lines_.push_back(std::move(line));
        }
      }
    }

    // The records could not be moved into the header earlier, as the children were built from
    // them.
    if (totals_on_top) lines_[own_line].records = std::move(group.records);
    // Items of the last slot and collapsed items have returned above, so the blank line follows a
    // whole block and not each single line.
    if (axis && plan_.rows && axis->insert_blank_row) {
      AxisLine line = line_for({}, {}, passed, LineKind::blank);
      line.function_code = 16;
      lines_.push_back(std::move(line));
    }
    pop(at);
  }

  // Undoes the pushes of place(); a Values slot pushed to key_path_ alone.
  void pop(const AxisSlot& at) {
    key_path_.pop_back();
    if (!at.values) path_.pop_back();
  }

  AggregationContext& context_;
  const AxisPlan& plan_;
  const PivotTable& table_;
  std::vector<AxisLine>& lines_;
  std::unordered_set<std::uint32_t> calc_fields_;
  ItemPath path_;
  std::vector<std::uint32_t> key_path_;
};

}  // namespace

// Tells for each slot whether a field slot lies further in. The flag is stored before the slot
// itself is counted, so field, Values, field gives true, true, false.
std::vector<bool> field_entry_follows(const std::vector<AxisSlot>& slots) {
  std::vector<bool> flags(slots.size(), false);
  bool seen = false;
  for (std::size_t index = slots.size(); index-- > 0;) {
    flags[index] = seen;
    seen = seen || !slots[index].values;
  }
  return flags;
}

// The same backward pass for the Values slot: field, Values, field gives true, false, false.
std::vector<bool> values_entry_follows(const std::vector<AxisSlot>& slots) {
  std::vector<bool> flags(slots.size(), false);
  bool seen = false;
  for (std::size_t index = slots.size(); index-- > 0;) {
    flags[index] = seen;
    seen = seen || slots[index].values;
  }
  return flags;
}

// Works out the slots of one axis, outermost first, and the column or row, indent and layout of
// each. The plan points at the table's field list, so the table must outlive it.
AxisPlan layout_axis(const PivotTable& table, bool rows, bool has_column_fields) {
  AxisPlan plan;
  plan.rows = rows;
  plan.fields = rows ? &table.rows : &table.cols;
  const std::size_t field_count = plan.fields->size();
  for (std::uint32_t index = 0; index < field_count; ++index)
    plan.slots.push_back({false, index});
  // A single data field needs no slot of its own. With several, the slot goes on the one axis that
  // values_in selects.
  const bool values_here = table.values.size() > 1 &&
                           (table.options.values_in == ValuesIn::rows) == rows;
  if (values_here) {
    // Without a position, or with one past the end, Values becomes the innermost slot. Two fields
    // and position 1 give field, Values, field.
    std::size_t at = field_count;
    if (table.options.values_position && *table.options.values_position <= field_count)
      at = *table.options.values_position;
    plan.slots.insert(plan.slots.begin() + static_cast<std::ptrdiff_t>(at), AxisSlot{true, 0});
  }
  const std::size_t count = plan.slots.size();
  plan.offsets.resize(count);
  plan.indents.resize(count);
  plan.layouts.resize(count);
  std::vector<std::uint32_t> levels(count, 0);
  for (std::size_t index = 0; index < count; ++index) {
    if (!rows) {
      plan.layouts[index] = PivotLayout::tabular;
    } else if (!plan.slots[index].values) {
      plan.layouts[index] = (*plan.fields)[plan.slots[index].field].layout;
    } else {
      // The Values slot has no layout of its own and takes that of the slot before it, or compact
      // if it comes first.
      plan.layouts[index] = index == 0 ? PivotLayout::compact : plan.layouts[index - 1];
    }
  }
  for (std::size_t index = 0; index < count; ++index) {
    if (!rows) {
      // On columns each slot has its own header row, moved down by one if there are column fields.
      plan.offsets[index] = static_cast<std::uint32_t>(has_column_fields ? index + 1 : index);
      continue;
    }
    if (index == 0) continue;
    // After a compact slot the next one shares its column and is indented one level deeper; after
    // any other layout it starts a new column at level 0. Compact, compact, tabular, tabular gives
    // the offsets 0, 0, 0, 1 and the levels 0, 1, 2, 0.
    if (plan.layouts[index - 1] == PivotLayout::compact) {
      plan.offsets[index] = plan.offsets[index - 1];
      levels[index] = levels[index - 1] + 1;
    } else {
      plan.offsets[index] = plan.offsets[index - 1] + 1;
    }
  }
  for (std::size_t index = 0; index < count; ++index)
    plan.indents[index] = saturated_indent(levels[index], table.options.compact_rows_indent);
  plan.field_follows = field_entry_follows(plan.slots);
  plan.values_follows = values_entry_follows(plan.slots);
  return plan;
}

// Returns the finished lines of one axis, with the grand totals last.
std::vector<AxisLine> build_axis_lines(AggregationContext& context, const AxisPlan& plan,
                                       bool grand_totals) {
  std::vector<AxisLine> lines;
  // An axis without slots still needs one line to carry values, so it gets an unlabelled one over
  // all surviving records.
  if (plan.slots.empty()) {
    AxisLine line;
    line.records = context.surviving;
    lines.push_back(std::move(line));
    return lines;
  }
  TreeBuilder(context, plan, lines).build(0, std::nullopt, context.surviving);
  const bool any_field = std::ranges::any_of(plan.slots, [](const AxisSlot& s) { return !s.values; });
  // An axis holding nothing but Values gets no grand total, because its lines already span all
  // surviving records.
  if (!grand_totals || !any_field) return lines;
  const bool has_values_slot =
      std::ranges::any_of(plan.slots, [](const AxisSlot& s) { return s.values; });
  auto total_line = [&](std::string text, std::optional<std::uint32_t> data, std::uint32_t key) {
    AxisLine line;
    line.records = context.surviving;
    LabelCell label;
    label.value = formula::Value(std::move(text));
    // The label goes in the first column on rows and in the first header row on columns. Reading
    // offsets[0] relies on the early return for an empty plan.
    label.offset = plan.rows ? 0 : plan.offsets[0];
    label.role = PivotCellRole::grand_total;
    line.labels.push_back(std::move(label));
    line.key_path = {key};
    line.data_field = data;
    line.kind = LineKind::grand_total;
    line.function_code = 15;
    lines.push_back(std::move(line));
  };
  const PivotTable& table = *context.table;
  // With Values on this axis there is one total line per data field, keyed by its index. Otherwise
  // a single line without a data field is enough.
  if (has_values_slot) {
    for (std::uint32_t k = 0; k < table.values.size(); ++k)
      total_line("Total " + pivot_field_display_name(table.values[k], context.cache->fields), k, k);
  } else {
    total_line(std::string(pivot_caption(table.options, PivotCaption::grand_total)), std::nullopt, 0);
  }
  return lines;
}

}  // namespace norva::model
