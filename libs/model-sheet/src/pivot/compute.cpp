// `render_pivot`: the page area, headers, labels and body of a pivot table. Body values are built
// one row line at a time in a single pass over its records, each record added to the column
// lines it belongs to in ascending record order, so that every cell equals the aggregate over
// the records both of its lines cover.
#include <algorithm>
#include <cmath>

#include "norva/model_sheet/pivot/compute.hpp"

namespace norva::model {

namespace {

// Marks a grid position that holds no cell yet; other slot values are indexes into the cell list.
constexpr std::uint32_t kNoSlot = 0xFFFF'FFFF;

ModelError invalid_pivot(std::string detail) {
  return ModelError::with_text(ModelErrorKind::InvalidPivot, std::move(detail));
}

// Picks the modes whose results get a percent format when the data field brings none of its own.
// Differences, running totals, ranks and the index mode keep plain numbers.
bool is_percentage(ShowAsMode mode) {
  switch (mode) {
    case ShowAsMode::percent_of_total:
    case ShowAsMode::percent_of_row:
    case ShowAsMode::percent_of_column:
    case ShowAsMode::percent_of_parent:
    case ShowAsMode::percent_of_parent_column:
    case ShowAsMode::percent_of_parent_total:
    case ShowAsMode::percent_of:
    case ShowAsMode::percent_difference_from:
    case ShowAsMode::percent_running_total:
      return true;
    default:
      return false;
  }
}

formula::Value error_value(formula::ErrorKind kind) {
  return formula::Value(kind);
}

// A quotient or sum that overflows becomes a Num error instead of an infinity or NaN in a cell:
// 1e308 / 1e-10 is infinite, so it gives Num.
formula::Value finite_or_num(double value) {
  return std::isfinite(value) ? formula::Value(value) : error_value(formula::ErrorKind::Num);
}

// The order of the tests decides which state wins: an empty value stays empty and an error in the
// value comes before an error in the total. An empty, text or zero total gives Div0. With v = 5
// and t = 20 the result is 0.25.
formula::Value divide(const formula::Value& v, const formula::Value& t) {
  if (v.is_empty()) return v;
  if (v.is_error()) return v;
  if (!t.is_number()) return t.is_error() ? t : error_value(formula::ErrorKind::Div0);
  if (!v.is_number() || t.number() == 0) return error_value(formula::ErrorKind::Div0);
  return finite_or_num(v.number() / t.number());
}

// The ratio of a value that has no parent to compare with: 1 for a finite non-zero number, Div0
// for zero or text, and empty or error values unchanged.
formula::Value own_ratio(const formula::Value& v) {
  if (v.is_empty() || v.is_error()) return v;
  if (v.is_number() && v.number() != 0) return finite_or_num(v.number() / v.number());
  return error_value(formula::ErrorKind::Div0);
}

ItemPath joined(const ItemPath& a, const ItemPath& b) {
  ItemPath out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Position of the first pair for the field, or nullopt when the path does not fix that field, as
// on a total line above it.
std::optional<std::size_t> pair_of(const ItemPath& path, std::uint32_t field) {
  for (std::size_t index = 0; index < path.size(); ++index) {
    if (path[index].first == field) return index;
  }
  return std::nullopt;
}

// Takes the path by value, so the caller's copy stays as it was. A path without the field comes
// back unchanged, so callers check with pair_of first.
ItemPath with_item(ItemPath path, std::uint32_t field, std::uint32_t item) {
  for (auto& pair : path) {
    if (pair.first == field) pair.second = item;
  }
  return path;
}

// Collects cells with the first write to a position winning, in a dense slot grid over the area,
// and hands them back in row-then-column order without a sort.
class CellGrid {
 public:
  // The row count is widened to size_t before it is multiplied, so the product is not cut to 32
  // bits. The initializers follow the declaration order of the fields: area_ and width_ must be
  // set before slots_ is sized from them.
  CellGrid(const CellRect& area)
      : area_(area), width_(area.c1 - area.c0 + 1),
        slots_(std::size_t{area.r1 - area.r0 + 1} * width_, kNoSlot) {
    cells_.reserve(slots_.size());
  }

  // The cell must lie inside the area, since the offsets are unsigned and index the grid directly.
  // In a grid 3 columns wide, the second row and second column give 1 * 3 + 1 = 4. A later cell
  // for a taken position is dropped, so the order of the pushes in render_pivot sets their
  // priority.
  void push(OutputCell cell) {
    const std::size_t at = std::size_t{cell.row - area_.r0} * width_ + (cell.col - area_.c0);
    if (slots_[at] != kNoSlot) return;
    slots_[at] = static_cast<std::uint32_t>(cells_.size());
    cells_.push_back(std::move(cell));
  }
  bool taken(std::uint32_t row, std::uint32_t col) const {
    return slots_[std::size_t{row - area_.r0} * width_ + (col - area_.c0)] != kNoSlot;
  }
  // Walking the slots in index order gives the cells by row, then column, which output_cell_at
  // needs for its binary search. The cells are moved out, so this is called once, after the last
  // push.
  std::vector<OutputCell> sorted() {
    std::vector<OutputCell> out;
    out.reserve(cells_.size());
    for (std::uint32_t slot : slots_) {
      if (slot != kNoSlot) out.push_back(std::move(cells_[slot]));
    }
    return out;
  }

 private:
  CellRect area_;
  std::uint32_t width_;
  std::vector<std::uint32_t> slots_;
  std::vector<OutputCell> cells_;
};

OutputCell plain_cell(std::uint32_t row, std::uint32_t col, formula::Value value,
                      PivotCellRole role) {
  OutputCell cell;
  cell.row = row;
  cell.col = col;
  cell.value = std::move(value);
  cell.role = role;
  return cell;
}

OutputCell label_cell(const LabelCell& label, std::uint32_t row, std::uint32_t col) {
  OutputCell cell;
  cell.number_format = label.number_format;
  cell.value = label.value;
  cell.field = label.field;
  cell.item = label.item;
  cell.row = row;
  cell.col = col;
  cell.collapsed = label.collapsed;
  cell.role = label.role;
  cell.level = label.level;
  cell.indent = label.indent;
  return cell;
}

// A slot's field is an index into the plan's field list, and the entry found there holds the cache
// field number. The values slot has no cache field and is written as kValuesSlotField.
std::vector<std::int32_t> slot_field_indexes(const AxisPlan& plan) {
  std::vector<std::int32_t> out;
  for (const AxisSlot& slot : plan.slots) {
    out.push_back(slot.values ? kValuesSlotField
                              : static_cast<std::int32_t>((*plan.fields)[slot.field].field));
  }
  return out;
}

// A line without a data field of its own is written with 0, the same default that Body::data_of
// falls back to.
std::vector<LineRef> line_refs(const std::vector<AxisLine>& lines) {
  std::vector<LineRef> refs;
  refs.reserve(lines.size());
  for (const AxisLine& line : lines)
    refs.push_back({line.key_path, line.data_field.value_or(0), line.function_code});
  return refs;
}

// Header and blank lines keep their place in the output but get no accumulated values; own_values
// and index_col_records must both apply this test so that they agree on the columns.
bool carries_values(const AxisLine& line) {
  return line.kind != LineKind::header && line.kind != LineKind::blank;
}

// The values of the body: own values first, then the show-as modes over them.
class Body {
 public:
  Body(AggregationContext& context, const std::vector<AxisLine>& rows,
       const std::vector<AxisLine>& cols)
      : context_(context), table_(*context.table), rows_(rows), cols_(cols) {
    for (const AxisLine& line : rows_)
      row_calc_.push_back(has_calc_item(line.path));
    for (const AxisLine& line : cols_)
      col_calc_.push_back(has_calc_item(line.path));
    // Modes that compare or accumulate along a base field need that field's present items in
    // order. They are gathered once here, and the inverse map from item to position spares a
    // search for each cell.
    for (const DataField& data : table_.values) {
      if (!show_as_has_base_field(data.show_as.mode)) continue;
      present_.emplace(data.show_as.base_field,
                       present_items_in_order(context_, data.show_as.base_field));
    }
    for (auto& [field, items] : present_) {
      auto& positions = present_position_[field];
      for (std::uint32_t index = 0; index < items.size(); ++index)
        positions.emplace(items[index], index);
    }
    index_col_records();
    // Two data fields may read the same cache column, such as a sum and a count of it. Each column
    // is kept once, so that the prefetch loop does not ask for the same entry twice.
    for (const DataField& data : table_.values) {
      const CacheRecords::Column* column = context_.cache->records.column(data.field);
      if (column && std::ranges::find(data_columns_, column) == data_columns_.end())
        data_columns_.push_back(column);
    }
  }

  // The data field stands on one axis at most in effect: the row line's choice wins, then the
  // column line's, then field 0 when neither names one.
  std::uint32_t data_of(const AxisLine& r, const AxisLine& c) const {
    return r.data_field ? *r.data_field : c.data_field.value_or(0);
  }
  // Where a subtotal row crosses a subtotal column with another function, the row's function is
  // used.
  std::uint8_t subtotal_of(const AxisLine& r, const AxisLine& c) const {
    return r.subtotal_function != kOwnFunction ? r.subtotal_function : c.subtotal_function;
  }
  // A subtotal's function code replaces the data field's own function. Sum is the fallback when
  // the data index has no entry in the table.
  AggFunc func_of(const AxisLine& r, const AxisLine& c) const {
    const std::uint8_t sub = subtotal_of(r, c);
    if (sub != kOwnFunction) return static_cast<AggFunc>(sub);
    const std::uint32_t d = data_of(r, c);
    return d < table_.values.size() ? table_.values[d].func : AggFunc::sum;
  }

  // The own values of row line `i`, one per column line; none for blank cells.
  std::vector<std::optional<formula::Value>> own_values(std::size_t i) {
    const AxisLine& r = rows_[i];
    std::vector<std::optional<formula::Value>> out(cols_.size());
    if (table_.values.empty() || !carries_values(r)) return out;
    accumulators_.clear();
    accumulators_.reserve(cols_.size());
    // An accumulator is made for all column lines, even those that will not be fed, so that index
    // j means the same line in accumulators_, cols_ and out. The clamp keeps the data index inside
    // the value list.
    for (std::size_t j = 0; j < cols_.size(); ++j) {
      const DataField& data = table_.values[std::min<std::size_t>(data_of(r, cols_[j]),
                                                                  table_.values.size() - 1)];
      accumulators_.emplace_back(context_, data.field, func_of(r, cols_[j]));
    }
    // Rows with a calculated item skip the record pass, since their cells are worked out from the
    // path through pivot_cell_value below.
    if (!row_calc_[i]) {
      // A line's records are spread over the cache: fetch what a record needs well ahead of it.
      const std::vector<std::uint32_t>& records = r.records;
      constexpr std::size_t kAhead = 16;
      for (std::size_t k = 0; k < records.size(); ++k) {
        if (k + kAhead < records.size()) {
          const std::uint32_t far = records[k + kAhead];
          __builtin_prefetch(&col_offsets_[far]);
          for (const CacheRecords::Column* column : data_columns_) {
            if (far < column->entries.size()) __builtin_prefetch(&column->entries[far]);
          }
        }
        // The member list is fetched at half the distance, because its address is read from
        // col_offsets_, which was itself requested eight records earlier. The prefetches affect
        // speed only, not results.
        if (k + kAhead / 2 < records.size())
          __builtin_prefetch(&col_members_[col_offsets_[records[k + kAhead / 2]]]);
        const std::uint32_t record = records[k];
        // Visits just the column lines that cover this record, so the cost follows the number of
        // matches and not rows times columns.
        for (std::uint32_t at = col_offsets_[record]; at < col_offsets_[record + 1]; ++at) {
          const std::uint32_t j = col_members_[at];
          if (!col_calc_[j]) accumulators_[j].add(record);
        }
      }
    }
    for (std::size_t j = 0; j < cols_.size(); ++j) {
      const AxisLine& c = cols_[j];
      if (!carries_values(c)) continue;
      // One calculated item on either axis is enough to send the cell through the general
      // evaluation, with the row pairs before the column pairs in the path.
      if (row_calc_[i] || col_calc_[j]) {
        out[j] = pivot_cell_value(context_, joined(r.path, c.path), data_of(r, c), func_of(r, c), 0);
      } else {
        out[j] = accumulators_[j].result(0);
        // The show-as modes read other cells through the memo: give it this one.
        const std::uint32_t d = data_of(r, c);
        if (d < table_.values.size() && table_.values[d].show_as.mode != ShowAsMode::normal) {
          // The key holds path, data field and function, as the same path can have different
          // values for each. An entry already in the memo is kept, since emplace does not
          // overwrite.
          context_.memo.emplace(cell_path_key(joined(r.path, c.path), d, func_of(r, c), 0),
                                *out[j]);
        }
      }
    }
    return out;
  }

  // Turns an own value into the displayed one. The totals it compares with are read with the same
  // data field and function as the cell, so an average subtotal is set against an average. The
  // cell must have an own value, which implies that the table has data fields.
  formula::Value show_as(const AxisLine& r, const AxisLine& c, const formula::Value& v) {
    const std::uint32_t d = data_of(r, c);
    const AggFunc func = func_of(r, c);
    const ShowAs& mode = table_.values[d].show_as;
    auto value = [&](const ItemPath& path) { return pivot_cell_value(context_, path, d, func, 0); };
    const std::uint32_t f = mode.base_field;
    switch (mode.mode) {
      case ShowAsMode::normal:
        return v;
      // A shorter path covers more records: the empty path is the grand total, the row path alone
      // the row's total, and the column path alone the column's total.
      case ShowAsMode::percent_of_total:
        return divide(v, value({}));
      case ShowAsMode::percent_of_row:
        return divide(v, value(r.path));
      case ShowAsMode::percent_of_column:
        return divide(v, value(c.path));
      case ShowAsMode::percent_of_parent:
        // The parent is the row path without its last pair, within the same column. For a row path
        // of region then city, the city is divided by its region, and a region by the whole
        // column. The grand total row has no parent and is set against itself.
        if (r.path.empty()) return own_ratio(v);
        return divide(v, value(joined(ItemPath(r.path.begin(), r.path.end() - 1), c.path)));
      case ShowAsMode::percent_of_parent_column:
        if (c.path.empty()) return own_ratio(v);
        return divide(v, value(joined(ItemPath(c.path.begin(), c.path.end() - 1), r.path)));
      case ShowAsMode::percent_of_parent_total: {
        const auto in_row = pair_of(r.path, f);
        const auto in_col = pair_of(c.path, f);
        // The base field must be fixed by exactly one of the two lines. On a total line above that
        // field there is no parent to measure against, and the cell is empty.
        if (in_row.has_value() == in_col.has_value()) return formula::Value();
        const ItemPath& own = in_row ? r.path : c.path;
        const ItemPath& other = in_row ? c.path : r.path;
        // Keeps the pairs up to and including the base field. With the base field at index 0 of a
        // path of three pairs, through is 1, so one pair remains and is joined with the other
        // axis.
        const std::size_t through = *(in_row ? in_row : in_col) + 1;
        return divide(v, value(joined(ItemPath(own.begin(), own.begin() + through), other)));
      }
      case ShowAsMode::difference_from:
      case ShowAsMode::percent_of:
      case ShowAsMode::percent_difference_from:
        return from_base(mode, joined(r.path, c.path), v, value);
      case ShowAsMode::running_total:
        return running_total(joined(r.path, c.path), d, func, f, v);
      case ShowAsMode::percent_running_total: {
        const ItemPath path = joined(r.path, c.path);
        const formula::Value total = running_total(path, d, func, f, v);
        if (total.is_empty()) return total;
        // Dropping the base field gives the total of the whole sibling group. With siblings 10, 20
        // and 30, the second cell has a running total of 30 and shows 30 / 60 = 0.5.
        ItemPath without;
        for (const auto& pair : path) {
          if (pair.first != f) without.push_back(pair);
        }
        return divide(total, value(without));
      }
      case ShowAsMode::rank:
      case ShowAsMode::rank_ascending:
        return rank(joined(r.path, c.path), d, func, f, v, mode.mode == ShowAsMode::rank_ascending);
      // Value times grand total, divided by column total times row total. With 10, 100, 40 and 20
      // this is 1000 / 800 = 1.25. An empty or error value is passed on, while totals that are not
      // numbers, or a zero product, give Div0.
      case ShowAsMode::index: {
        const formula::Value columns = value(c.path);
        if (!columns.is_number()) {
          if (v.is_empty() || v.is_error()) return v;
          return error_value(formula::ErrorKind::Div0);
        }
        if (v.is_empty()) return v;
        const formula::Value grand = value({});
        const formula::Value rows = value(r.path);
        if (v.is_number() && grand.is_number() && rows.is_number()) {
          const double p = columns.number() * rows.number();
          if (p == 0) return error_value(formula::ErrorKind::Div0);
          return finite_or_num(v.number() * grand.number() / p);
        }
        return v.is_error() ? v : error_value(formula::ErrorKind::Div0);
      }
    }
    return v;
  }

 private:
  // The early return spares the key lookups for tables without calculated items. One such pair
  // anywhere in the path marks the whole line.
  bool has_calc_item(const ItemPath& path) const {
    if (context_.calc_items.empty()) return false;
    return std::ranges::any_of(path, [&](const auto& pair) {
      return context_.calc_items.contains(calc_item_key(pair.first, pair.second));
    });
  }

  // For each surviving record, the column lines carrying values that cover it, ascending.
  void index_col_records() {
    const std::size_t records = context_.cache->records.size();
    col_offsets_.assign(records + 1, 0);
    for (const AxisLine& line : cols_) {
      if (!carries_values(line)) continue;
      // Counts are stored one place further on, so that the prefix sum below turns them into start
      // offsets with no shift.
      for (std::uint32_t record : line.records)
        ++col_offsets_[record + 1];
    }
    for (std::size_t record = 0; record < records; ++record)
      col_offsets_[record + 1] += col_offsets_[record];
    col_members_.resize(col_offsets_[records]);
    // A separate write cursor per record, since col_offsets_ must keep the list starts for
    // own_values. Filling by rising j is what makes each list ascending.
    std::vector<std::uint32_t> next(col_offsets_.begin(), col_offsets_.end() - 1);
    for (std::uint32_t j = 0; j < cols_.size(); ++j) {
      if (!carries_values(cols_[j])) continue;
      for (std::uint32_t record : cols_[j].records)
        col_members_[next[record]++] = j;
    }
  }

  template <class ValueAt>
  formula::Value from_base(const ShowAs& mode, const ItemPath& path, const formula::Value& v,
                           ValueAt& value) {
    const auto at = pair_of(path, mode.base_field);
    if (!at) return formula::Value();
    const std::uint32_t own = path[*at].second;
    std::optional<std::uint32_t> base;
    if (mode.base_item.kind == BaseItem::Kind::item) {
      base = mode.base_item.item;
    } else {
      // Previous and next mean neighbours among the present items. With present items 4, 7, 9 and
      // own item 7 they are 4 and 9. The first item has no previous and the last no next, so base
      // stays unset and the cell ends up empty.
      const auto& present = present_[mode.base_field];
      const auto& positions = present_position_[mode.base_field];
      auto found = positions.find(own);
      if (found != positions.end()) {
        const std::uint32_t k = found->second;
        if (mode.base_item.kind == BaseItem::Kind::previous && k > 0) base = present[k - 1];
        if (mode.base_item.kind == BaseItem::Kind::next && k + 1 < present.size())
          base = present[k + 1];
      }
    }
    const bool is_base = base && *base == own;
    switch (mode.mode) {
      case ShowAsMode::difference_from: {
        // The base item's own cell is left empty instead of showing a difference of 0.
        if (!base || is_base || v.is_empty()) return formula::Value();
        if (v.is_error()) return v;
        const formula::Value b = value(with_item(path, mode.base_field, *base));
        if (b.is_error()) return b;
        if (!v.is_number()) return formula::Value();
        // A base that is empty or text counts as 0 here, unlike in the ratio modes: 30 against 20
        // gives 10, and 30 against an empty base gives 30.
        return finite_or_num(v.number() - (b.is_number() ? b.number() : 0));
      }
      case ShowAsMode::percent_of: {
        if (!base) return formula::Value();
        // The base item shows 1 for a value that is not empty, without reading the cell again.
        if (is_base) return v.is_empty() ? formula::Value() : formula::Value(1.0);
        if (v.is_empty()) return v;
        const formula::Value b = value(with_item(path, mode.base_field, *base));
        // An empty base gives NA, and this is tested before the value's own error, so NA wins over
        // it. With a value of 30 and a base of 20 the result is 1.5.
        if (b.is_empty()) return error_value(formula::ErrorKind::NA);
        if (v.is_error()) return v;
        if (b.is_error()) return b;
        if (v.is_number() && b.is_number() && b.number() != 0)
          return finite_or_num(v.number() / b.number());
        return error_value(formula::ErrorKind::Div0);
      }
      // Reached for percent_difference_from. An empty base gives Null here, not NA as in
      // percent_of; with a value of 30 and a base of 20 the result is (30 - 20) / 20 = 0.5.
      default: {
        if (!base || is_base || v.is_empty()) return formula::Value();
        if (v.is_error()) return v;
        const formula::Value b = value(with_item(path, mode.base_field, *base));
        if (b.is_empty()) return error_value(formula::ErrorKind::Null);
        if (b.is_error()) return b;
        if (v.is_number() && b.is_number() && b.number() != 0)
          return finite_or_num((v.number() - b.number()) / b.number());
        return error_value(formula::ErrorKind::Div0);
      }
    }
  }

  // Each sibling group (the path without its base item) is walked once: running totals as
  // prefix results stopping at an error, ranks as the sorted numbers of the group.
  formula::Value running_total(const ItemPath& path, std::uint32_t d, AggFunc func,
                               std::uint32_t f, const formula::Value& v) {
    const auto at = pair_of(path, f);
    // An empty cell stays empty and does not show the total carried so far, although the items
    // after it still include the earlier sums.
    if (!at || v.is_empty()) return formula::Value();
    const std::vector<std::uint32_t>& present = present_[f];
    // Replacing the base item with kNoItem gives all siblings the same key, so the first cell of a
    // group pays for the walk and the others look up their place.
    PathKey key = cell_path_key(with_item(path, f, kNoItem), d, func, 0);
    auto found = running_.find(key);
    if (found == running_.end()) {
      std::vector<formula::Value> prefix;
      prefix.reserve(present.size());
      double sum = 0;
      std::optional<formula::Value> stopped;
      for (std::uint32_t item : present) {
        // Once a sibling is an error, it is repeated for the items after it and no further
        // siblings are read. Empty or text siblings add nothing: 5, empty, 7 gives the prefixes 5,
        // 5, 12.
        if (!stopped) {
          const formula::Value sibling =
              pivot_cell_value(context_, with_item(path, f, item), d, func, 0);
          if (sibling.is_number()) sum += sibling.number();
          if (sibling.is_error()) stopped = sibling;
        }
        prefix.push_back(stopped ? *stopped : finite_or_num(sum));
      }
      found = running_.emplace(std::move(key), std::move(prefix)).first;
    }
    const std::vector<formula::Value>& prefix = found->second;
    auto position = present_position_[f].find(path[*at].second);
    if (position != present_position_[f].end()) return prefix[position->second];
    // An item that is not among the present ones gets the total of the whole group, or 0 when the
    // group has no items.
    return prefix.empty() ? formula::Value(0.0) : prefix.back();
  }

  // Ranks a cell among the numbers of its sibling group, sorted once per group. Text, errors and
  // empty siblings are not counted, and a value that is no number is returned as it is.
  formula::Value rank(const ItemPath& path, std::uint32_t d, AggFunc func, std::uint32_t f,
                      const formula::Value& v, bool ascending) {
    if (!pair_of(path, f)) return formula::Value();
    if (!v.is_number()) return v;
    PathKey key = cell_path_key(with_item(path, f, kNoItem), d, func, 0);
    auto found = ranks_.find(key);
    if (found == ranks_.end()) {
      std::vector<double> numbers;
      for (std::uint32_t item : present_[f]) {
        const formula::Value sibling =
            pivot_cell_value(context_, with_item(path, f, item), d, func, 0);
        if (sibling.is_number()) numbers.push_back(sibling.number());
      }
      std::ranges::sort(numbers);
      found = ranks_.emplace(std::move(key), std::move(numbers)).first;
    }
    const std::vector<double>& numbers = found->second;
    const double x = v.number();
    // Counts the numbers strictly ahead of x, so equal values share a rank and the next one skips.
    // In 10, 20, 20, 30, descending, 30 is first, both 20s are second and 10 is fourth.
    const std::size_t ahead =
        ascending ? static_cast<std::size_t>(std::ranges::lower_bound(numbers, x) - numbers.begin())
                  : static_cast<std::size_t>(numbers.end() - std::ranges::upper_bound(numbers, x));
    return formula::Value(static_cast<double>(ahead + 1));
  }

  AggregationContext& context_;
  const PivotTable& table_;
  const std::vector<AxisLine>& rows_;
  const std::vector<AxisLine>& cols_;
  std::vector<bool> row_calc_;
  std::vector<bool> col_calc_;
  // The column lines of a record r are col_members_ from col_offsets_[r] up to, but not including,
  // col_offsets_[r + 1]. That is why there is one more offset than there are records.
  std::vector<std::uint32_t> col_offsets_;
  std::vector<std::uint32_t> col_members_;
  std::vector<const CacheRecords::Column*> data_columns_;
  // Kept as a member so that its storage is reused from row to row; own_values clears it first, so
  // nothing carries over between rows.
  std::vector<ValueAccumulator> accumulators_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> present_;
  std::unordered_map<std::uint32_t, std::unordered_map<std::uint32_t, std::uint32_t>>
      present_position_;
  // Prefix results per sibling group, indexed by the position in present_. They are filled on
  // first use and not refreshed, so the underlying values must stay the same while the Body lives.
  std::unordered_map<PathKey, std::vector<formula::Value>, PathKeyHash> running_;
  std::unordered_map<PathKey, std::vector<double>, PathKeyHash> ranks_;
};

// No selection at all means that the page field does not filter. An item label is shown just when
// exactly one item is selected.
std::string page_selection_text(const PageField& page, const CacheField& field) {
  if (!page.selected) return "(All)";
  if (page.selected->size() != 1) return "(Multiple Items)";
  return field_item_label(field, *page.selected->begin());
}

// Takes 64-bit sizes so that callers can test sums before cutting them to 32 bits. Zero sizes are
// ruled out before 1 is subtracted, which would wrap. The limits are inclusive: top 10 with height
// 5 ends on row 14.
std::expected<void, ModelError> check_size(std::uint64_t width, std::uint64_t height,
                                           std::uint64_t top, std::uint64_t c0) {
  if (width * height > kMaxPivotOutputCells)
    return std::unexpected(invalid_pivot("the pivot table is too large"));
  if (height == 0 || width == 0 || top + height - 1 > formula::kLastRow || c0 + width - 1 > formula::kLastCol)
    return std::unexpected(invalid_pivot("the pivot table does not fit on the sheet"));
  return {};
}

// Only the body is filled with blank cells; positions of the area outside it get no cell.
PivotOutput blank_output(const CellRect& area, const CellRect& body) {
  PivotOutput output;
  output.area = area;
  output.body = body;
  CellGrid grid(area);
  for (std::uint32_t row = body.r0; row <= body.r1; ++row) {
    for (std::uint32_t col = body.c0; col <= body.c1; ++col)
      grid.push(plain_cell(row, col, formula::Value(), PivotCellRole::blank));
  }
  output.cells = grid.sorted();
  return output;
}

}  // namespace

bool rect_contains(const CellRect& rect, std::uint32_t row, std::uint32_t col) {
  return rect.r0 <= row && row <= rect.r1 && rect.c0 <= col && col <= rect.c1;
}

// Relies on the cells being in row-then-column order. Returns null where the area has no cell,
// such as the empty row between page fields and body. The pointer goes into output.cells and lasts
// only as long as that vector is left unchanged.
const OutputCell* output_cell_at(const PivotOutput& output, std::uint32_t row, std::uint32_t col) {
  auto found = std::ranges::lower_bound(output.cells, std::pair{row, col}, {},
                                        [](const OutputCell& cell) {
                                          return std::pair{cell.row, cell.col};
                                        });
  if (found == output.cells.end() || found->row != row || found->col != col) return nullptr;
  return &*found;
}

std::expected<PivotOutput, ModelError> render_pivot(const PivotTable& table,
                                                    const PivotCache& cache) {
  const std::uint32_t r0 = table.location.r0;
  const std::uint32_t c0 = table.location.c0;
  // This branch comes before the field checks and the aggregation, so a raw table is drawn from
  // its location alone, without reading the cache.
  if (table.raw) {
    // A kept table is blank over its stored location, under the same limits as any output.
    const CellRect& at = table.location;
    // Reversed corners are refused first, because the unsigned subtractions for the size below
    // would wrap.
    if (at.r1 < at.r0 || at.c1 < at.c0 || at.r1 > formula::kLastRow || at.c1 > formula::kLastCol)
      return std::unexpected(invalid_pivot("the pivot table does not fit on the sheet"));
    if (auto fits = check_size(at.c1 - at.c0 + 1, at.r1 - at.r0 + 1, at.r0, at.c0); !fits)
      return std::unexpected(fits.error());
    return blank_output(at, at);
  }
  // Must pass before the table's field numbers are used to index cache.fields further down.
  if (auto checked = check_pivot_fields(table, cache); !checked)
    return std::unexpected(checked.error());
  const bool has_cols = !table.cols.empty();
  const AxisPlan row_plan = layout_axis(table, true, has_cols);
  const AxisPlan col_plan = layout_axis(table, false, has_cols);
  if (row_plan.slots.size() > kMaxAxisSlots || col_plan.slots.size() > kMaxAxisSlots)
    return std::unexpected(invalid_pivot("the pivot table is too large"));

  const std::uint32_t pages = static_cast<std::uint32_t>(table.filters.size());
  // One row per page field, plus an empty row before the body if there are any: r0 = 0 with two
  // page fields gives top = 3. The sum is 64-bit so that a location near the 32-bit limit cannot
  // wrap ahead of check_size.
  const std::uint64_t top = std::uint64_t{r0} + pages + (pages > 0 ? 1 : 0);
  // A table without any fields is an empty frame of 3 columns by 18 rows, hence the + 2 and + 17
  // for its inclusive last column and row.
  if (table.rows.empty() && table.cols.empty() && table.filters.empty() && table.values.empty()) {
    if (auto fits = check_size(3, 18, top, c0); !fits) return std::unexpected(fits.error());
    const auto t = static_cast<std::uint32_t>(top);
    PivotOutput output = blank_output({r0, c0, t + 17, c0 + 2}, {t, c0, t + 17, c0 + 2});
    output.header_rows = 1;
    output.row_header_cols = 1;
    output.col_labels_row = true;
    return output;
  }

  AggregationContext context = aggregate_pivot(table, cache);
  // The options cross over: the row axis takes grand_total_cols, as a closing grand total row is
  // what totals the columns, and the column axis takes grand_total_rows.
  std::vector<AxisLine> row_lines = build_axis_lines(context, row_plan, table.options.grand_total_cols);
  std::vector<AxisLine> col_lines = build_axis_lines(context, col_plan, table.options.grand_total_rows);
  // With nothing across and no data fields there is no value column to draw, so the width comes
  // from the row labels alone.
  if (col_plan.slots.empty() && table.values.empty()) col_lines.clear();

  const bool compact_headers = table.rows.empty() || table.rows.front().layout == PivotLayout::compact;
  // An outline or tabular table whose only field across is the values field names it in a row of
  // its own above the value names, as a table with fields across does.
  const bool values_caption_row = !has_cols && !compact_headers && col_plan.slots.size() == 1;
  // Number of row label columns. Offsets start at 0, so a last offset of 2 gives 3 columns. With
  // fields only across, one column is still kept for the corner and the line labels.
  const std::uint32_t d = !row_plan.slots.empty() ? row_plan.offsets.back() + 1 : (has_cols ? 1 : 0);
  const std::uint64_t width = std::max<std::uint64_t>(std::uint64_t{d} + col_lines.size(), 1);
  // Number of header rows: with two slots across it is 3, one caption row plus a row for each
  // slot.
  const std::uint32_t h =
      has_cols ? static_cast<std::uint32_t>(col_plan.slots.size()) + 1 : (values_caption_row ? 2 : 1);
  const std::uint64_t height = std::uint64_t{h} + row_lines.size();
  // The page selections stand one column right of the location, whatever the body's width.
  if (auto fits = check_size(std::max<std::uint64_t>(width, pages > 0 ? 2 : 1), height, top, c0);
      !fits)
    return std::unexpected(fits.error());

  // The casts down to 32 bits come after check_size, which has held these sums within the last row
  // and column of the sheet.
  const auto t = static_cast<std::uint32_t>(top);
  const auto last_row = static_cast<std::uint32_t>(top + height - 1);
  const auto last_col = static_cast<std::uint32_t>(c0 + width - 1);
  PivotOutput output;
  output.body = {t, c0, last_row, last_col};
  // The area also takes in the page rows above the body and the selection column, so a body one
  // column wide with page fields still gets an area two columns wide. The grid is built over this
  // larger rectangle.
  output.area = {r0, c0, last_row, std::max(last_col, pages > 0 ? c0 + 1 : c0)};
  CellGrid grid(output.area);

  for (std::uint32_t k = 0; k < pages; ++k) {
    const PageField& page = table.filters[k];
    const CacheField& field = cache.fields[page.field];
    OutputCell name = plain_cell(r0 + k, c0, formula::Value(field.name), PivotCellRole::header);
    name.field = page.field;
    grid.push(std::move(name));
    OutputCell selection = plain_cell(r0 + k, c0 + 1, formula::Value(page_selection_text(page, field)),
                                      PivotCellRole::page);
    selection.field = page.field;
    grid.push(std::move(selection));
  }

  const bool show_headers = table.options.show_field_headers;
  // Captions that stand for no single cache field are written without a field number. Headers go
  // into the grid before labels and values, so they win where positions coincide.
  auto header = [&](std::uint32_t row, std::uint32_t col, std::string text,
                    std::optional<std::uint32_t> field = std::nullopt) {
    OutputCell cell = plain_cell(row, col, formula::Value(std::move(text)), PivotCellRole::header);
    cell.field = field;
    grid.push(std::move(cell));
  };
  auto slot_name = [&](const AxisPlan& plan, std::size_t slot) {
    if (plan.slots[slot].values)
      return std::pair<std::string, std::optional<std::uint32_t>>{
          std::string(pivot_caption(table.options, PivotCaption::data)), {}};
    const std::uint32_t field = (*plan.fields)[plan.slots[slot].field].field;
    return std::pair<std::string, std::optional<std::uint32_t>>{cache.fields[field].name, field};
  };
  bool row_headers_written = false;
  if (has_cols) {
    // The corner names the data field if there is just one. With fields across, h is at least 2,
    // so the row caption at t + h - 1 falls on a lower row and does not collide with it.
    if (table.values.size() == 1) header(t, c0, pivot_field_display_name(table.values[0], cache.fields));
    if (show_headers) {
      if (compact_headers) {
        header(t, c0 + d, std::string(pivot_caption(table.options, PivotCaption::col_header)));
        if (!row_plan.slots.empty()) {
          header(t + h - 1, c0, std::string(pivot_caption(table.options, PivotCaption::row_header)));
          // Keeps the shared block below from building the same row caption again.
          row_headers_written = true;
        }
      } else {
        for (std::size_t slot = 0; slot < col_plan.slots.size(); ++slot) {
          auto [text, field] = slot_name(col_plan, slot);
          header(t, c0 + d + static_cast<std::uint32_t>(slot), std::move(text), field);
        }
      }
    }
  } else if (values_caption_row) {
    if (show_headers) header(t, c0 + d, std::string(pivot_caption(table.options, PivotCaption::data)));
  } else if (!col_lines.empty() && col_plan.slots.empty()) {
    const bool values_on_rows = std::ranges::any_of(row_plan.slots, [](const AxisSlot& s) { return s.values; });
    if (values_on_rows) {
      // The data field names already stand on the row lines, so an empty cell claims this position
      // first and a column label for the same place is dropped.
      grid.push(plain_cell(t, c0 + d, formula::Value(), PivotCellRole::blank));
    } else {
      header(t, c0 + d,
             table.values.size() == 1 ? pivot_field_display_name(table.values[0], cache.fields)
                                      : std::string());
    }
  }
  // Row captions stand on the last header row, directly above the first body line. The compact
  // form has one shared caption, the other layouts one per slot at that slot's column offset.
  if (!row_plan.slots.empty() && show_headers && !row_headers_written) {
    if (compact_headers) {
      header(t + h - 1, c0, std::string(pivot_caption(table.options, PivotCaption::row_header)));
    } else {
      for (std::size_t slot = 0; slot < row_plan.slots.size(); ++slot) {
        auto [text, field] = slot_name(row_plan, slot);
        header(t + h - 1, c0 + row_plan.offsets[slot], std::move(text), field);
      }
    }
  }

  // The extra caption row pushes the column labels down by one. For column lines a label's offset
  // counts rows downward, while for row lines below it counts columns to the right.
  const std::uint32_t label_top = values_caption_row ? t + 1 : t;
  for (std::uint32_t j = 0; j < col_lines.size(); ++j) {
    for (const LabelCell& label : col_lines[j].labels)
      grid.push(label_cell(label, label_top + label.offset, c0 + d + j));
  }

  // Created only once both line lists are final, since it refers to them and indexes their records
  // in its constructor.
  Body body(context, row_lines, col_lines);
  const std::string& empty_as = table.options.empty_as;
  for (std::uint32_t i = 0; i < row_lines.size(); ++i) {
    const AxisLine& r = row_lines[i];
    const std::uint32_t row = t + h + i;
    for (const LabelCell& label : r.labels)
      grid.push(label_cell(label, row, c0 + label.offset));
  }
  // Own values of every row first, so that the show-as modes find other cells in the memo.
  std::vector<std::vector<std::optional<formula::Value>>> own(row_lines.size());
  for (std::size_t i = 0; i < row_lines.size(); ++i)
    own[i] = body.own_values(i);
  for (std::uint32_t i = 0; i < row_lines.size(); ++i) {
    const AxisLine& r = row_lines[i];
    const std::uint32_t row = t + h + i;
    // The level of the row's last label is given to its body cells too, blank ones included; a row
    // without labels has level 0.
    const std::uint8_t level = r.labels.empty() ? 0 : r.labels.back().level;
    for (std::uint32_t j = 0; j < col_lines.size(); ++j) {
      if (!own[i][j]) {
        OutputCell blank = plain_cell(row, c0 + d + j, formula::Value(), PivotCellRole::blank);
        blank.level = level;
        grid.push(std::move(blank));
        continue;
      }
      const AxisLine& c = col_lines[j];
      const std::uint32_t data = body.data_of(r, c);
      const DataField& field = table.values[data];
      formula::Value value = body.show_as(r, c, *own[i][j]);
      // The own value is no longer needed once its displayed value exists, so its content is
      // released while the remaining rows are still being drawn.
      own[i][j].reset();
      PivotCellRole role = PivotCellRole::value;
      // Grand total is tested first, so a cell where a subtotal line crosses a grand total line
      // counts as grand total.
      if (r.kind == LineKind::grand_total || c.kind == LineKind::grand_total) {
        role = PivotCellRole::grand_total;
      } else if (r.kind == LineKind::header_with_totals || r.kind == LineKind::subtotal ||
                 c.kind == LineKind::header_with_totals || c.kind == LineKind::subtotal) {
        role = PivotCellRole::subtotal;
      }
      const std::uint32_t col = c0 + d + j;
      // Recorded before the texts for empty and error cells are put in, so the test sees the real
      // value. Cells under a subtotal function are left out, while errors are kept. This must also
      // stay ahead of the move of value below.
      if (body.subtotal_of(r, c) == kOwnFunction && !value.is_empty())
        output.value_cells.push_back({joined(r.path, c.path), data, row, col});
      OutputCell cell = plain_cell(row, col, formula::Value(), role);
      if (value.is_empty() && !empty_as.empty()) {
        cell.value = formula::Value(empty_as);
      } else if (value.is_error() && table.options.error_as) {
        cell.value = formula::Value(*table.options.error_as);
      } else {
        cell.value = std::move(value);
      }
      // A format set on the data field wins over the percent default, under which 0.25 is shown as
      // 25.00%.
      if (field.number_format) {
        cell.number_format = field.number_format;
      } else if (is_percentage(field.show_as.mode)) {
        cell.number_format = "0.00%";
      }
      cell.level = level;
      grid.push(std::move(cell));
    }
  }
  // Gives the body's remaining positions, such as unused header corners, a blank cell, so the body
  // has no gaps. It must run last, as a blank pushed earlier would keep out the real cell.
  for (std::uint32_t row = t; row <= last_row; ++row) {
    for (std::uint32_t col = c0; col <= last_col; ++col) {
      if (!grid.taken(row, col)) grid.push(plain_cell(row, col, formula::Value(), PivotCellRole::blank));
    }
  }

  // Empties the grid, so no cell can be added after this point.
  output.cells = grid.sorted();
  output.row_fields = slot_field_indexes(row_plan);
  output.col_fields = slot_field_indexes(col_plan);
  output.row_lines = line_refs(row_lines);
  output.col_lines = line_refs(col_lines);
  output.header_rows = h;
  output.row_header_cols = d;
  output.col_labels_row = has_cols || col_plan.slots.empty();
  return output;
}

}  // namespace norva::model
