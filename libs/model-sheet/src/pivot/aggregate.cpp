// The aggregation half of the pivot computation: the surviving records, the combination of a
// data field's values, and the value of a cell addressed by its item path.
#include <algorithm>
#include <cmath>
#include <limits>

#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/filter.hpp"

namespace norva::model {

namespace {

// An overflow or an undefined result becomes the Num error instead of reaching a cell: adding
// 1e308 and 1e308 gives infinity, so a sum of the two comes back as Num.
formula::Value finite_or_num(double value) {
  if (!std::isfinite(value)) return formula::Value(formula::ErrorKind::Num);
  return formula::Value(value);
}

bool mode_has_base_field(ShowAsMode mode) {
  return show_as_has_base_field(mode);
}

// Stores the display order of a field's items together with its inverse. With three shared items
// and the order {2, 0}, position becomes {1, kNoItem, 0}, so an item left out of the order is
// recognised by kNoItem. A field that is out of range or already mapped is left alone, so callers
// may pass the same field repeatedly.
void add_order_map(AggregationContext& context, std::uint32_t field) {
  const PivotCache& cache = *context.cache;
  if (field >= cache.fields.size() || context.order_maps.contains(field)) return;
  OrderMap map;
  map.order = field_items(*context.table, cache.fields, field);
  map.position.assign(cache.fields[field].shared_items.size(), kNoItem);
  for (std::uint32_t pos = 0; pos < map.order.size(); ++pos) {
    if (map.order[pos] < map.position.size()) map.position[map.order[pos]] = pos;
  }
  context.order_maps.emplace(field, std::move(map));
}

// Groups the surviving records by item in one flat array, built on first use and then kept in the
// context. The lists reflect context.surviving as it stood at that first call. The field's record
// items must already be loaded, because items is indexed by record number.
const ItemPostings& postings_of(AggregationContext& context, std::uint32_t field) {
  auto found = context.postings.find(field);
  if (found != context.postings.end()) return found->second;
  const std::size_t item_count =
      field < context.cache->fields.size() ? context.cache->fields[field].shared_items.size() : 0;
  ItemPostings postings;
  postings.offsets.assign(item_count + 1, 0);
  const RecordItems& items = context.record_items[field];
  for (std::uint32_t record : context.surviving) {
    const std::uint32_t item = items[record];
    // Counts go one slot to the right so that the running sum below turns them into start offsets.
    // If records 4, 6 and 9 hold items 1, 0 and 1, the counts {0, 1, 2} become the offsets {0, 1,
    // 3}.
    if (item < item_count) ++postings.offsets[item + 1];
  }
  for (std::size_t item = 0; item < item_count; ++item)
    postings.offsets[item + 1] += postings.offsets[item];
  postings.records.resize(postings.offsets[item_count]);
  // Each item has its own write cursor starting at its offset. In the example above the records
  // end up as {6, 4, 9}: item 0 owns the first slot, item 1 the other two, and each list keeps the
  // order of the surviving records.
  std::vector<std::uint32_t> next(postings.offsets.begin(), postings.offsets.end() - 1);
  for (std::uint32_t record : context.surviving) {
    const std::uint32_t item = items[record];
    if (item < item_count) postings.records[next[item]++] = record;
  }
  return context.postings.emplace(field, std::move(postings)).first->second;
}

}  // namespace

// Folds in the words one after another, so their order affects the hash. The closing shift mixes
// high bits into the low ones.
std::size_t PathKeyHash::operator()(const PathKey& key) const {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::uint32_t word : key.words) {
    hash ^= word;
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

// Builds the memo key of a cell. Sorting the pairs makes the key independent of the order in which
// the path was assembled: {(2,5), (0,1)} and {(0,1), (2,5)} both start with 0, 1, 2, 5. The three
// trailing words keep apart the data field, the function and the calculation depth.
PathKey cell_path_key(const ItemPath& path, std::uint32_t data, AggFunc func,
                      std::uint32_t depth) {
  ItemPath sorted = path;
  std::ranges::sort(sorted);
  PathKey key;
  key.words.reserve(sorted.size() * 2 + 3);
  for (const auto& [field, item] : sorted) {
    key.words.push_back(field);
    key.words.push_back(item);
  }
  key.words.push_back(data);
  key.words.push_back(static_cast<std::uint32_t>(func));
  key.words.push_back(depth);
  return key;
}

// Prepares what later cell lookups share: item orders, record items, compiled formulas and the
// list of surviving records. The context keeps pointers to table and cache, so both must outlive
// it.
AggregationContext aggregate_pivot(const PivotTable& table, const PivotCache& cache) {
  AggregationContext context;
  context.table = &table;
  context.cache = &cache;
  const std::uint32_t field_count = static_cast<std::uint32_t>(cache.fields.size());
  for (const auto* axis : {&table.rows, &table.cols}) {
    for (const AxisField& entry : *axis)
      add_order_map(context, entry.field);
  }
  // A base field need not lie on an axis, yet its items still need an order, so it gets a map of
  // its own here.
  for (const DataField& data : table.values) {
    if (mode_has_base_field(data.show_as.mode) && data.show_as.base_field < field_count)
      add_order_map(context, data.show_as.base_field);
  }

  // Record items only for the fields that select, group or address records.
  context.record_items.resize(field_count);
  // The emptiness check keeps a field that appears in several roles, such as axis and page filter,
  // from being read again. Fields outside the cache are skipped, which leaves them without record
  // items.
  auto load = [&](std::uint32_t field) {
    if (field < field_count && context.record_items[field].empty())
      context.record_items[field] = cache_field_items(cache, field);
  };
  for (const auto* axis : {&table.rows, &table.cols}) {
    for (const AxisField& entry : *axis)
      load(entry.field);
  }
  for (const auto* pages : {&table.filters, &table.field_filters}) {
    for (const PageField& page : *pages)
      load(page.field);
  }
  for (const DataField& data : table.values) {
    if (mode_has_base_field(data.show_as.mode)) load(data.show_as.base_field);
  }

  const std::vector<std::string> names = cache_field_names(cache.fields);
  context.calc_fields = compile_calculated_fields(cache.fields, 0, names);
  context.calc_items = compile_calculated_items(cache.calculated_items, cache.fields);

  const std::size_t records = cache.records.size();
  context.surviving.reserve(records);
  for (std::size_t record = 0; record < records; ++record) {
    // This test looks at one record at a time and needs no aggregates, so it runs before the axis
    // filters, which receive the context with this list already filled.
    if (record_excluded_by_filters(table, context.record_items, record) ||
        record_hidden_by_axis_fields(table, context.record_items, record))
      continue;
    context.surviving.push_back(static_cast<std::uint32_t>(record));
  }
  // Filters run by position, rows before columns, and each one works on the context as the
  // previous one left it. Changing this order can change which records remain.
  for (std::size_t position = 0; position < table.rows.size(); ++position)
    apply_axis_filter(context, true, position);
  for (std::size_t position = 0; position < table.cols.size(); ++position)
    apply_axis_filter(context, false, position);
  return context;
}

// Binds the accumulator to one source field and one function. It holds pointers into the context,
// so the context must stay alive and its calculated fields unchanged while the accumulator is in
// use. The distinct set is allocated just for the function that reads it.
ValueAccumulator::ValueAccumulator(const AggregationContext& context, std::uint32_t field,
                                   AggFunc func)
    : context_(&context), column_(context.cache->records.column(field)), field_(field),
      func_(func) {
  if (auto calculated = context.calc_fields.find(field); calculated != context.calc_fields.end())
    calculated_ = &calculated->second;
  if (!calculated_ && func_ == AggFunc::distinct_count) distinct_ = std::make_unique<ItemKeySet>();
}

// Returns the running state to that of an empty group while keeping the field, the function and
// the distinct set's allocation. The product restarts at 1, the neutral factor.
void ValueAccumulator::reset() {
  count_ = numbers_ = 0;
  sum_ = 0;
  product_ = 1;
  max_ = min_ = 0;
  first_error_.reset();
  values_.clear();
  records_.clear();
  if (distinct_) distinct_->clear();
}

// Takes in one record. A calculated field just collects the record numbers, because its formula is
// evaluated over the whole group in result().
void ValueAccumulator::add(std::uint32_t record) {
  if (calculated_) {
    records_.push_back(record);
    return;
  }
  if (!column_ || record >= column_->entries.size()) return;
  const CacheRecords::Entry& entry = column_->entries[record];
  // Blanks are dropped before the counter, so count_ covers numbers, texts, logicals and errors,
  // while numbers_ covers numbers alone.
  if (!entry.present || entry.kind == PivotItem::Kind::blank) return;
  ++count_;
  if (distinct_) distinct_->insert(item_key(column_->item(entry)));
  switch (entry.kind) {
    case PivotItem::Kind::number: {
      const double x = entry.number;
      // The first number seeds both extremes. Starting from 0 instead would report 0 as the
      // maximum of -5 and -3.
      if (numbers_ == 0) {
        max_ = min_ = x;
      } else {
        max_ = std::max(max_, x);
        min_ = std::min(min_, x);
      }
      ++numbers_;
      sum_ += x;
      product_ *= x;
      // The individual numbers are kept for the deviation functions alone, as they need a second
      // pass over the data. The range test relies on the four of them being contiguous in AggFunc.
      if (func_ >= AggFunc::std_dev && func_ <= AggFunc::var_p) values_.push_back(x);
      break;
    }
    case PivotItem::Kind::error:
      if (!first_error_) first_error_ = record;
      break;
    default:
      break;
  }
}

// Turns the collected state into a value and leaves that state untouched. A group without any
// non-blank entry gives an empty value rather than 0.
formula::Value ValueAccumulator::result(std::uint32_t depth) const {
  if (calculated_) {
    if (records_.empty()) return formula::Value();
    // The field is known as calculated but has no compiled formula, which shows as a Name error.
    if (!*calculated_) return formula::Value(formula::ErrorKind::Name);
    return evaluate_calculated_field(**calculated_, *context_->cache, context_->calc_fields,
                                     records_, depth);
  }
  if (count_ == 0) return formula::Value();
  // The counting functions are answered before the error check, so an error in the group is
  // counted instead of replacing the result.
  switch (func_) {
    case AggFunc::count:
      return formula::Value(static_cast<double>(count_));
    case AggFunc::count_nums:
      return formula::Value(static_cast<double>(numbers_));
    case AggFunc::distinct_count:
      return formula::Value(static_cast<double>(distinct_->size()));
    default:
      break;
  }
  // For the remaining functions the first error added wins, so the order in which records are
  // added decides which error is shown.
  if (first_error_)
    return cache_item_value(column_->item(column_->entries[*first_error_]));
  const double n = static_cast<double>(numbers_);
  // From here on the group may still hold no numbers, for example texts only. Sum, max, min and
  // product then give 0, while average and the deviation functions give Div0.
  switch (func_) {
    case AggFunc::sum:
      return finite_or_num(sum_);
    case AggFunc::average:
      if (numbers_ == 0) return formula::Value(formula::ErrorKind::Div0);
      return finite_or_num(sum_ / n);
    case AggFunc::max:
      return finite_or_num(numbers_ == 0 ? 0 : max_);
    case AggFunc::min:
      return finite_or_num(numbers_ == 0 ? 0 : min_);
    case AggFunc::product:
      return finite_or_num(numbers_ == 0 ? 0 : product_);
    case AggFunc::std_dev:
    case AggFunc::var: {
      // The sample forms divide by n - 1 and so need two numbers. For 2, 4 and 6 the squared
      // deviations sum to 8, giving a variance of 8 / 2 = 4 and a deviation of 2.
      if (numbers_ < 2) return formula::Value(formula::ErrorKind::Div0);
      const double ss = sum_of_squared_deviations(values_).first;
      const double variance = ss / (n - 1);
      return finite_or_num(func_ == AggFunc::var ? variance : std::sqrt(variance));
    }
    case AggFunc::std_dev_p:
    case AggFunc::var_p: {
      if (numbers_ == 0) return formula::Value(formula::ErrorKind::Div0);
      const double ss = sum_of_squared_deviations(values_).first;
      const double variance = ss / n;
      return finite_or_num(func_ == AggFunc::var_p ? variance : std::sqrt(variance));
    }
    default:
      break;
  }
  return formula::Value();
}

// Works in two passes, first the mean and then the squares around it. Returns the sum of squares
// first and the mean second; 2, 4 and 6 give {8, 4}.
std::pair<double, double> sum_of_squared_deviations(std::span<const double> numbers) {
  if (numbers.empty()) return {0, 0};
  double sum = 0;
  for (double x : numbers)
    sum += x;
  const double mean = sum / static_cast<double>(numbers.size());
  double squares = 0;
  for (double x : numbers)
    squares += (x - mean) * (x - mean);
  return {squares, mean};
}

formula::Value aggregate_values(const AggregationContext& context,
                                std::span<const std::uint32_t> records, std::uint32_t field,
                                AggFunc func, std::uint32_t depth) {
  ValueAccumulator accumulator(context, field, func);
  for (std::uint32_t record : records) {
    if (record < context.cache->records.size()) accumulator.add(record);
  }
  return accumulator.result(depth);
}

// Finds the surviving records that hold every item of the path, in surviving order. An empty path
// addresses the grand total and so matches all of them.
std::vector<std::uint32_t> records_matching_path(AggregationContext& context,
                                                 const ItemPath& path) {
  if (path.empty()) return context.surviving;
  // The smallest item list, checked against the other pairs by their record items.
  const ItemPostings* smallest = nullptr;
  std::size_t smallest_pair = 0;
  std::span<const std::uint32_t> candidates;
  for (std::size_t index = 0; index < path.size(); ++index) {
    const auto [field, item] = path[index];
    // A field without loaded record items cannot select anything, so the whole path matches no
    // record.
    if (field >= context.record_items.size() || context.record_items[field].empty()) return {};
    const ItemPostings& postings = postings_of(context, field);
    if (item + 1 >= postings.offsets.size()) return {};
    const std::span<const std::uint32_t> list(postings.records.data() + postings.offsets[item],
                                              postings.offsets[item + 1] - postings.offsets[item]);
    // Starting from the shortest list bounds the work: with lists of 500 and 3 records, three
    // candidates are tested. The pointer serves to recognise the first round, when candidates is
    // still empty.
    if (!smallest || list.size() < candidates.size()) {
      smallest = &postings;
      smallest_pair = index;
      candidates = list;
    }
  }
  std::vector<std::uint32_t> out;
  for (std::uint32_t record : candidates) {
    bool all = true;
    for (std::size_t index = 0; index < path.size() && all; ++index) {
      if (index == smallest_pair) continue;
      all = context.record_items[path[index].first][record] == path[index].second;
    }
    if (all) out.push_back(record);
  }
  return out;
}

// Computes a cell through the memo. Calculated items come back here through the callback with a
// changed path and depth, so depth belongs to the key: the same cell can give Ref at the limit and
// a number above it.
formula::Value pivot_cell_value(AggregationContext& context, const ItemPath& path,
                                std::uint32_t data, AggFunc func, std::uint32_t depth) {
  PathKey key = cell_path_key(path, data, func, depth);
  if (auto found = context.memo.find(key); found != context.memo.end()) return found->second;

  formula::Value value;
  bool decided = false;
  if (!context.calc_items.empty()) {
    // The first calculated item in path order decides the cell. Others in the path are met when
    // its formula asks for cells through the callback.
    for (const auto& [field, item] : path) {
      auto calculated = context.calc_items.find(calc_item_key(field, item));
      if (calculated == context.calc_items.end()) continue;
      decided = true;
      // Formulas that refer to each other in a circle end here with Ref instead of recursing
      // without bound.
      if (depth >= kMaxCalcDepth) {
        value = formula::Value(formula::ErrorKind::Ref);
      } else if (!calculated->second) {
        value = formula::Value(formula::ErrorKind::Name);
      } else {
        value = evaluate_calculated_item(
            *calculated->second, field, path, depth,
            [&](const ItemPath& moved, std::uint32_t deeper) {
              return pivot_cell_value(context, moved, data, func, deeper);
            });
      }
      break;
    }
  }
  if (!decided) {
    const std::uint32_t source =
        data < context.table->values.size() ? context.table->values[data].field : 0;
    value = aggregate_values(context, records_matching_path(context, path), source, func, depth);
  }
  context.memo.insert_or_assign(std::move(key), value);
  return value;
}

// Marks the items that occur in surviving records, then lists them in display order. With the
// order {2, 0, 1} and survivors holding items 1 and 2, the result is {2, 1}.
std::vector<std::uint32_t> present_items_in_order(const AggregationContext& context,
                                                  std::uint32_t field) {
  auto map = context.order_maps.find(field);
  if (map == context.order_maps.end() || field >= context.record_items.size() ||
      context.record_items[field].empty())
    return {};
  const RecordItems& items = context.record_items[field];
  std::vector<bool> marked(map->second.position.size(), false);
  for (std::uint32_t record : context.surviving) {
    if (items[record] < marked.size()) marked[items[record]] = true;
  }
  std::vector<std::uint32_t> present;
  for (std::uint32_t item : map->second.order) {
    if (item < marked.size() && marked[item]) present.push_back(item);
  }
  return present;
}

std::vector<std::uint32_t> surviving_records(const PivotTable& table, const PivotCache& cache) {
  // The fields are checked before any aggregation, so an empty result means either a failed check
  // or that no record survived.
  if (!check_pivot_fields(table, cache)) return {};
  return aggregate_pivot(table, cache).surviving;
}

}  // namespace norva::model
