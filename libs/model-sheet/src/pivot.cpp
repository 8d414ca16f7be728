/*
 * Turns source records into distinct pivot items, finds the item of each record in a field, orders
 * and labels items, and carries table settings over when fields or items change. Tables, groups
 * and filters refer to items by their position in a cache field's shared_items, with kNoItem for
 * none. infer_field_kinds fills those lists from the records; cache_field_items then gives one
 * position per record, which the axis and filter tests look up. When positions shift,
 * remap_pivot_table needs maps from old to new fields and items, or stored positions would point
 * at the wrong ones.
 */
#include "norva/model_sheet/pivot.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/group.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

std::uint64_t number_key_bits(double number) {
  // Adding 0.0 turns -0.0 into +0.0, so both zeros have the same bits and count as one item.
  return std::bit_cast<std::uint64_t>(number + 0.0);
}

// The key of every spelling of a column, made once per column rather than once per record.
std::vector<ItemKey> spelling_keys(const CacheRecords::Column& column, PivotItem::Kind kind) {
  std::vector<ItemKey> keys;
  keys.reserve(column.spellings.size());
  // Plain branches, not a conditional: one whose temporary throws part way has GCC destroy
  // the other branch's temporary too.
  for (const std::string& spelling : column.spellings) {
    // Texts match regardless of case and get lower-case keys; errors keep their exact spelling.
    // This has to agree with item_key, or records would not find their items.
    if (kind == PivotItem::Kind::text) {
      keys.push_back(ItemKey{kind, 0, platform::to_lower(spelling)});
    } else {
      keys.push_back(ItemKey{kind, 0, spelling});
    }
  }
  return keys;
}

// Record entries of one column turned into keys cheaply: texts and errors go through the
// column's spellings, whose keys are made on first use.
class ColumnKeys {
 public:
  // Holds a reference, so the column must outlive this object.
  explicit ColumnKeys(const CacheRecords::Column& column) : column_(column) {}
  ItemKey key(const CacheRecords::Entry& entry) {
    switch (entry.kind) {
      case PivotItem::Kind::blank:
        return {};
      case PivotItem::Kind::number:
        return {PivotItem::Kind::number, number_key_bits(entry.number), {}};
      case PivotItem::Kind::logical:
        return {PivotItem::Kind::logical, entry.number != 0 ? 1u : 0u, {}};
      case PivotItem::Kind::text:
        // `entry.text` is a position in the column's spellings, and the key list runs parallel to
        // them. Texts and errors have separate lists because the kind is part of the key.
        if (text_keys_.empty()) text_keys_ = spelling_keys(column_, PivotItem::Kind::text);
        return text_keys_[entry.text];
      case PivotItem::Kind::error:
        if (error_keys_.empty()) error_keys_ = spelling_keys(column_, PivotItem::Kind::error);
        return error_keys_[entry.text];
    }
    return {};
  }
  PivotItem item(const CacheRecords::Entry& entry) const { return column_.item(entry); }

 private:
  const CacheRecords::Column& column_;
  std::vector<ItemKey> text_keys_;
  std::vector<ItemKey> error_keys_;
};

// Which kinds of value a walk over a column has met; kind_from turns this into the kind of the
// field.
struct KindsSeen {
  bool number = false;
  bool text = false;
  bool blank = false;
  bool other = false;  // logicals and errors
  void note(PivotItem::Kind kind) {
    switch (kind) {
      case PivotItem::Kind::number:
        number = true;
        break;
      case PivotItem::Kind::text:
        text = true;
        break;
      case PivotItem::Kind::blank:
        blank = true;
        break;
      default:
        other = true;
    }
  }
};

// Blanks do not affect the kind: numbers with blanks still make a number or date field, and a
// column with nothing but blanks is text. Numbers next to any other non-blank kind make it mixed.
CacheFieldKind kind_from(const KindsSeen& seen, const CacheField& field) {
  if (seen.number) {
    if (seen.text || seen.other) return CacheFieldKind::mixed;
    // A field grouped by dates in place stays a date field when its column has no date
    // format: grouping it made it one, and a later refresh or calculated field must not undo that.
    const bool dates = (field.number_format && is_date_format_code(*field.number_format)) ||
                       (field.group && std::holds_alternative<DateRangeGroup>(field.group->kind));
    return dates ? CacheFieldKind::date : CacheFieldKind::number;
  }
  // Logicals and errors have no field kind of their own, so they give mixed even without numbers
  // or texts.
  return seen.other ? CacheFieldKind::mixed : CacheFieldKind::text;
}

// The distinct numbers of a column by the bits of x + 0, open-addressed: a column of a million
// distinct amounts is the common case and a node-based set costs most of the walk there.
class NumberKeySet {
 public:
  // Returns true when the value is new. The search starts at the value's slot and steps on,
  // wrapping at the end, until it meets the value or a free slot.
  bool insert(std::uint64_t bits) {
    // Keeps the table at most half full, so the search below is sure to reach a free slot. With 64
    // slots, the 33rd value first doubles the table to 128.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    std::size_t at = slot_of(bits);
    // Occupancy is kept apart from the bits because 0 is a real value: it is the key of the number
    // zero.
    while (used_[at]) {
      if (slots_[at] == bits) return false;
      at = (at + 1) & (slots_.size() - 1);
    }
    used_[at] = true;
    slots_[at] = bits;
    ++size_;
    return true;
  }

 private:
  std::size_t slot_of(std::uint64_t bits) const {
    // Small whole numbers stored as doubles have nothing but zeros in their low bits, so masking
    // the raw bits would send them all to one slot. Mixing brings the high bits down first.
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    // The mask stands in for a remainder and works only while the capacity is a power of two,
    // which 64 and its doublings are.
    return static_cast<std::size_t>(bits) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<std::uint64_t> old_slots = std::move(slots_);
    std::vector<bool> old_used = std::move(used_);
    const std::size_t capacity = std::max<std::size_t>(64, old_slots.size() * 2);
    slots_.assign(capacity, 0);
    used_.assign(capacity, false);
    // The values are counted again as they are reinserted. They fill at most a quarter of the new
    // table, so these inserts do not grow it again.
    size_ = 0;
    for (std::size_t index = 0; index < old_slots.size(); ++index) {
      if (old_used[index]) insert(old_slots[index]);
    }
  }
  std::vector<std::uint64_t> slots_;
  std::vector<bool> used_;
  std::size_t size_ = 0;
};

// Walks the field's own values: collects new distinct ones (when `collect`) and notes kinds.
void infer_one_field(PivotCache& cache, std::size_t field_idx, bool collect) {
  CacheField& field = cache.fields[field_idx];
  ItemKeySet keys;
  NumberKeySet numbers;
  // The items already listed are entered first, so they keep their positions and only unknown
  // values are appended. Stored positions in tables and groups depend on that.
  if (collect) {
    for (const PivotItem& item : field.shared_items) {
      if (item.kind == PivotItem::Kind::number) {
        numbers.insert(number_key_bits(item.number));
      } else {
        keys.insert(item_key(item));
      }
    }
  }
  KindsSeen seen;
  if (const CacheRecords::Column* column = cache.records.column(field_idx)) {
    ColumnKeys column_keys(*column);
    // Texts and errors repeat: their spellings are looked at once each.
    std::vector<bool> text_done(column->spellings.size(), false);
    bool blank_done = false;
    for (const CacheRecords::Entry& entry : column->entries) {
      if (!entry.present) continue;
      // Noted before the `collect` test, because a field grouped in place gathers no values but
      // still needs its kind.
      seen.note(entry.kind);
      if (!collect) continue;
      if (entry.kind == PivotItem::Kind::blank) {
        if (blank_done) continue;
        blank_done = true;
      } else if (entry.kind == PivotItem::Kind::text || entry.kind == PivotItem::Kind::error) {
        // A spelling seen before can add nothing new, so its key is not built again.
        if (text_done[entry.text]) continue;
        text_done[entry.text] = true;
      }
      // Numbers have a set of their own; the other kinds share one, where the kind inside the key
      // keeps text "TRUE" apart from the logical.
      const bool added = entry.kind == PivotItem::Kind::number
                             ? numbers.insert(number_key_bits(entry.number))
                             : keys.insert(column_keys.key(entry)).second;
      if (added) field.shared_items.push_back(column_keys.item(entry));
    }
  }
  // Without records there is nothing to infer from, so the stored kind and blank flag stay.
  if (cache.records.empty()) return;
  field.contains_blank = seen.blank;
  field.kind = kind_from(seen, field);
}

// `group.map` gives, for each base item, its position in the grouped field. Base items past the
// end of the map are new and get a place here; earlier ones keep theirs. With base items A, B, C,
// D, one grouped item and the map 0, 0, C and D are appended and the map becomes 0, 0, 1, 2.
void extend_items_group(PivotCache& cache, CacheField& grouped, ItemsGroup& group,
                        std::uint32_t base) {
  if (base >= cache.fields.size()) return;
  const std::vector<PivotItem>& base_items = cache.fields[base].shared_items;
  for (std::size_t index = group.map.size(); index < base_items.size(); ++index) {
    const PivotItem& item = base_items[index];
    // An equal item already in the grouped field is reused, so a base item does not appear there
    // twice.
    auto found = std::ranges::find_if(grouped.shared_items,
                                      [&](const PivotItem& own) { return same_item(own, item); });
    if (found == grouped.shared_items.end()) {
      grouped.shared_items.push_back(item);
      group.map.push_back(static_cast<std::uint32_t>(grouped.shared_items.size() - 1));
    } else {
      group.map.push_back(static_cast<std::uint32_t>(found - grouped.shared_items.begin()));
    }
  }
}

// Gives one position per record in the field's shared_items. Absent entries, and values the list
// does not hold, stay at kNoItem.
RecordItems plain_field_items(const PivotCache& cache, std::uint32_t field) {
  RecordItems out(cache.records.size(), kNoItem);
  const CacheRecords::Column* column = cache.records.column(field);
  if (!column) return out;
  const auto index = item_position_index(cache.fields[field].shared_items);
  ColumnKeys column_keys(*column);
  // A text's position is found once per spelling.
  std::vector<std::uint32_t> by_spelling(column->spellings.size(), kNoItem - 1);
  for (std::size_t record = 0; record < column->entries.size(); ++record) {
    const CacheRecords::Entry& entry = column->entries[record];
    if (!entry.present) continue;
    const bool spelled =
        entry.kind == PivotItem::Kind::text || entry.kind == PivotItem::Kind::error;
    // kNoItem - 1 marks a spelling not looked up yet. It has to differ from kNoItem, which is
    // itself an answer: looked up and not found.
    if (spelled && by_spelling[entry.text] != kNoItem - 1) {
      out[record] = by_spelling[entry.text];
      continue;
    }
    auto found = index.find(column_keys.key(entry));
    const std::uint32_t position = found == index.end() ? kNoItem : found->second;
    if (spelled) by_spelling[entry.text] = position;
    out[record] = position;
  }
  return out;
}

// The entries of the innermost field taken through the items-group maps, outermost last.
RecordItems through_maps(RecordItems entries, const std::vector<const ItemsGroup*>& maps) {
  // The maps were gathered from the outer field inwards, while the entries start at the innermost
  // one, so they are applied in reverse.
  for (auto map = maps.rbegin(); map != maps.rend(); ++map) {
    // An entry past the end of a map has no group and becomes kNoItem instead of being read out of
    // range.
    for (std::uint32_t& entry : entries)
      entry = entry < (*map)->map.size() ? (*map)->map[entry] : kNoItem;
  }
  return entries;
}

std::int64_t total_order_bits(double number) {
  auto bits = std::bit_cast<std::int64_t>(number);
  // Read as integers, the bits of negative doubles run backwards: -1.0 would sort below -2.0.
  // Flipping all but the sign bit puts them right. NaN gets a fixed place too, which a plain
  // comparison would not give and sorting needs.
  if (bits < 0) bits ^= 0x7FFF'FFFF'FFFF'FFFF;
  return bits;
}

// Numbers come first, then texts, logicals, errors and blanks. compare_with_lower uses the rank
// only between different kinds.
int kind_rank(PivotItem::Kind kind) {
  switch (kind) {
    case PivotItem::Kind::number:
      return 0;
    case PivotItem::Kind::text:
      return 1;
    case PivotItem::Kind::logical:
      return 2;
    case PivotItem::Kind::error:
      return 3;
    case PivotItem::Kind::blank:
      break;
  }
  return 4;
}

std::weak_ordering compare_bytes(std::string_view a, std::string_view b) {
  const int order = a.compare(b);
  return order < 0 ? std::weak_ordering::less
                   : (order > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

// The item order with each text's lower-case form made once.
std::weak_ordering compare_with_lower(const PivotItem& a, const std::string& a_lower,
                                      const PivotItem& b, const std::string& b_lower) {
  // The lower-case arguments are read only when both items are texts, so callers may pass empty
  // strings for the rest.
  if (a.kind != b.kind) return kind_rank(a.kind) <=> kind_rank(b.kind);
  switch (a.kind) {
    case PivotItem::Kind::number:
      return total_order_bits(a.number) <=> total_order_bits(b.number);
    case PivotItem::Kind::text:
      // Case decides only between texts that are otherwise equal, so "apple" sorts before
      // "Banana", while "Apple" and "apple" still have a definite order.
      if (auto order = compare_bytes(a_lower, b_lower); order != 0) return order;
      return compare_bytes(a.text, b.text);
    case PivotItem::Kind::logical:
      return a.logical <=> b.logical;
    case PivotItem::Kind::error:
      return compare_bytes(a.text, b.text);
    case PivotItem::Kind::blank:
      break;
  }
  return std::weak_ordering::equivalent;
}

std::optional<std::uint32_t> mapped(const FieldMap& map, std::uint32_t field) {
  // A field past the end of the map is treated like one mapped to nothing: it is gone.
  return field < map.size() ? map[field] : std::nullopt;
}

std::optional<std::uint32_t> mapped_item(const std::vector<ItemMap>& maps, std::uint32_t field,
                                         std::uint32_t item) {
  // No map for the field, an item beyond the map and an item mapped to kNoItem all mean that the
  // item is gone.
  if (field >= maps.size() || item >= maps[field].size() || maps[field][item] == kNoItem)
    return std::nullopt;
  return maps[field][item];
}

std::set<std::uint32_t> carry_item_set(const std::set<std::uint32_t>& items,
                                       const std::vector<ItemMap>& maps, std::uint32_t field) {
  std::set<std::uint32_t> out;
  for (std::uint32_t item : items) {
    // Vanished items are dropped, and old items that map to the same new one merge into one entry.
    if (auto to = mapped_item(maps, field, item)) out.insert(*to);
  }
  return out;
}

ModelError invalid_pivot(std::string detail) {
  return ModelError::with_text(ModelErrorKind::InvalidPivot, std::move(detail));
}

std::string indexed(std::string_view text, std::uint32_t index, std::string_view tail = {}) {
  return std::string(text) + std::to_string(index) + std::string(tail);
}

// Says whether the filter depends on a data field and, if so, stores its position. Otherwise
// `data` is left as it was.
bool filter_names_data(const std::optional<PivotFilter>& filter, std::uint32_t& data) {
  if (!filter) return false;
  if (const auto* value = std::get_if<ValueFilter>(&*filter)) {
    data = value->data;
    return true;
  }
  if (const auto* top = std::get_if<TopFilter>(&*filter)) {
    data = top->data;
    return true;
  }
  return false;
}

}  // namespace

std::size_t ItemKeyHash::operator()(const ItemKey& key) const {
  std::size_t hash =
      std::hash<std::uint64_t>{}(key.bits ^ (static_cast<std::uint64_t>(key.kind) << 56));
  if (!key.text.empty()) hash ^= std::hash<std::string>{}(key.text) + 0x9e3779b97f4a7c15ULL;
  return hash;
}

// The rule for when two items are the same: texts regardless of case, errors by exact spelling,
// numbers by bits with both zeros equal. ColumnKeys::key builds the same keys from record entries,
// so the two must change together.
ItemKey item_key(const PivotItem& item) {
  switch (item.kind) {
    case PivotItem::Kind::blank:
      return {};
    case PivotItem::Kind::number:
      return {PivotItem::Kind::number, number_key_bits(item.number), {}};
    case PivotItem::Kind::text:
      return {PivotItem::Kind::text, 0, platform::to_lower(item.text)};
    case PivotItem::Kind::logical:
      return {PivotItem::Kind::logical, item.logical ? 1u : 0u, {}};
    case PivotItem::Kind::error:
      return {PivotItem::Kind::error, 0, item.text};
  }
  return {};
}

bool ascii_case_equal(std::string_view a, std::string_view b) {
  // Folds A to Z only. Other bytes must match exactly, so "É" and "é" differ here, unlike under
  // platform::to_lower.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

bool same_item(const PivotItem& a, const PivotItem& b) {
  // The kind test comes first to spare building two keys for items that cannot be equal.
  return a.kind == b.kind && item_key(a) == item_key(b);
}

// An empty text becomes a blank, so a formula that returns "" and an empty cell fall into the same
// item.
PivotItem value_to_cache_item(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Empty:
      return PivotItem::blank();
    case formula::ValueKind::Number:
      return PivotItem::of_number(value.number());
    case formula::ValueKind::Text:
      return value.as_text().empty() ? PivotItem::blank() : PivotItem::of_text(value.as_text());
    case formula::ValueKind::Bool:
      return PivotItem::of_logical(value.as_bool());
    case formula::ValueKind::Error:
      return PivotItem::of_error(std::string(formula::error_text(value.error())));
    case formula::ValueKind::Array: {
      const formula::Array& array = value.array();
      // An array counts by its first element; with none to take, it becomes an error item.
      if (array.data.empty()) return PivotItem::of_error("#VALUE!");
      // Arrays hold scalars only, so this goes no deeper.
      return value_to_cache_item(array.data.front());
    }
  }
  return PivotItem::blank();
}

formula::Value cache_item_value(const PivotItem& item) {
  switch (item.kind) {
    case PivotItem::Kind::blank:
      return formula::Value();
    case PivotItem::Kind::number:
      return formula::Value(item.number);
    case PivotItem::Kind::text:
      return formula::Value::text(item.text);
    case PivotItem::Kind::logical:
      return formula::Value::boolean(item.logical);
    case PivotItem::Kind::error:
      break;
  }
  // An error text that cannot be parsed comes back as #N/A.
  return formula::Value(formula::parse_error_literal(item.text).value_or(formula::ErrorKind::NA));
}

std::weak_ordering compare_item_values(const PivotItem& a, const PivotItem& b) {
  // Lower-case copies are made only for a pair of texts. Code that compares many items, such as
  // field_items, prepares them once and calls compare_with_lower itself.
  if (a.kind == PivotItem::Kind::text && b.kind == PivotItem::Kind::text)
    return compare_with_lower(a, platform::to_lower(a.text), b, platform::to_lower(b.text));
  return compare_with_lower(a, {}, b, {});
}

// Texts and blanks ignore the number format; the other kinds are shown as a cell with that format
// would show them.
std::string pivot_item_label(const PivotItem& item, std::optional<std::string_view> number_format) {
  switch (item.kind) {
    case PivotItem::Kind::blank:
      return "(blank)";
    case PivotItem::Kind::text:
      return item.text;
    default:
      return format_cell_value(cache_item_value(item), number_format).text();
  }
}

std::string field_item_label(const CacheField& field, std::uint32_t index) {
  if (index >= field.shared_items.size()) return "";
  return pivot_item_label(field.shared_items[index], field.number_format);
}

std::vector<std::string> field_item_labels(const CacheField& field) {
  std::vector<std::string> labels;
  labels.reserve(field.shared_items.size());
  for (const PivotItem& item : field.shared_items)
    labels.push_back(pivot_item_label(item, field.number_format));
  return labels;
}

std::vector<std::string> cache_field_names(const std::vector<CacheField>& fields) {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const CacheField& field : fields)
    names.push_back(field.name);
  return names;
}

// The labels are stored in lower case, so text must be lower-cased before it is looked up here.
std::unordered_set<std::string> item_label_set(const std::vector<PivotItem>& items,
                                               std::optional<std::string_view> number_format) {
  std::unordered_set<std::string> labels;
  for (const PivotItem& item : items)
    labels.insert(platform::to_lower(pivot_item_label(item, number_format)));
  return labels;
}

ItemKeySet distinct_item_keys(const std::vector<PivotItem>& items) {
  ItemKeySet keys;
  for (const PivotItem& item : items)
    keys.insert(item_key(item));
  return keys;
}

// Positions count from `first`: with first 10, the third item gets 12. A key that occurs twice
// keeps its last position.
std::unordered_map<ItemKey, std::uint32_t, ItemKeyHash> item_position_index(
    const std::vector<PivotItem>& items, std::uint32_t first) {
  std::unordered_map<ItemKey, std::uint32_t, ItemKeyHash> index;
  index.reserve(items.size());
  for (std::size_t position = 0; position < items.size(); ++position)
    index[item_key(items[position])] = first + static_cast<std::uint32_t>(position);
  return index;
}

// Gives the new position of each old item, or kNoItem. Old A, B, C against new C, a gives 1,
// kNoItem, 0, since texts match regardless of case.
ItemMap item_positions_by_key(const std::vector<PivotItem>& old_items,
                              const std::vector<PivotItem>& new_items) {
  std::unordered_map<ItemKey, std::uint32_t, ItemKeyHash> first_of;
  // try_emplace keeps the first position of a repeated key, whereas item_position_index keeps the
  // last.
  for (std::size_t position = 0; position < new_items.size(); ++position)
    first_of.try_emplace(item_key(new_items[position]), static_cast<std::uint32_t>(position));
  ItemMap map;
  map.reserve(old_items.size());
  for (const PivotItem& item : old_items) {
    auto found = first_of.find(item_key(item));
    map.push_back(found == first_of.end() ? kNoItem : found->second);
  }
  return map;
}

std::vector<ItemMap> remap_items_to_cache(const std::vector<CacheField>& old_fields,
                                          std::size_t first, const FieldMap& matches,
                                          const std::vector<CacheField>& new_fields) {
  std::vector<ItemMap> maps;
  for (std::size_t field = first; field < old_fields.size(); ++field) {
    // `matches` and the returned list both count from `first`: entry 0 belongs to
    // old_fields[first].
    const auto match = mapped(matches, static_cast<std::uint32_t>(field - first));
    if (!match || *match >= new_fields.size()) {
      // A field without a match still gets a map, filled with kNoItem, so that the maps after it
      // keep their places.
      maps.emplace_back(old_fields[field].shared_items.size(), kNoItem);
      continue;
    }
    maps.push_back(
        item_positions_by_key(old_fields[field].shared_items, new_fields[*match].shared_items));
  }
  return maps;
}

// Expects fields whose item has already been taken out; the result translates positions from
// before the removal.
std::vector<ItemMap> remap_after_item_removal(const std::vector<CacheField>& fields,
                                              std::size_t first, std::size_t changed,
                                              std::uint32_t removed) {
  std::vector<ItemMap> maps;
  for (std::size_t field = first; field < fields.size(); ++field) {
    // Adding 1 restores the old count of the changed field. If item 1 of 4 was removed, 3 remain
    // and the map reads 0, kNoItem, 1, 2.
    const std::size_t count = fields[field].shared_items.size() + (field == changed ? 1 : 0);
    ItemMap map(count);
    for (std::uint32_t position = 0; position < count; ++position) {
      if (field != changed || position < removed) {
        map[position] = position;
      } else {
        map[position] = position == removed ? kNoItem : position - 1;
      }
    }
    maps.push_back(std::move(map));
  }
  return maps;
}

// For fields whose items kept their positions while fields moved. A field that is gone, or whose
// new number is in `changed`, has all its items mapped to kNoItem.
std::vector<ItemMap> identity_item_maps(const FieldMap& field_map,
                                        const std::vector<std::uint32_t>& changed,
                                        const PivotCache& old_cache, std::size_t first,
                                        std::size_t end) {
  std::vector<ItemMap> maps;
  for (std::size_t field = first; field < end && field < old_cache.fields.size(); ++field) {
    const std::size_t count = old_cache.fields[field].shared_items.size();
    const auto to = mapped(field_map, static_cast<std::uint32_t>(field));
    const bool keeps = to && std::ranges::find(changed, *to) == changed.end();
    ItemMap map(count, kNoItem);
    if (keeps) std::iota(map.begin(), map.end(), 0u);
    maps.push_back(std::move(map));
  }
  return maps;
}

// Keeps the order of `items`, which field_items needs when it appends the items that a manual
// order leaves out.
std::vector<std::uint32_t> items_not_in(const std::vector<std::uint32_t>& items,
                                        const std::vector<std::uint32_t>& excluded) {
  const std::unordered_set<std::uint32_t> skip(excluded.begin(), excluded.end());
  std::vector<std::uint32_t> out;
  for (std::uint32_t item : items) {
    if (!skip.contains(item)) out.push_back(item);
  }
  return out;
}

std::vector<formula::Value> record_values_at(const CacheRecords& records, std::size_t record,
                                             const std::vector<std::uint32_t>& columns) {
  std::vector<formula::Value> values;
  values.reserve(columns.size());
  for (std::uint32_t column : columns) {
    // A record without an entry in the column gives an empty value, so the result still lines up
    // with `columns`.
    values.push_back(records.has_entry(record, column)
                         ? cache_item_value(records.item(record, column))
                         : formula::Value());
  }
  return values;
}

// Gives the record's item in each axis field, in axis order. Nothing is range-checked: `items`
// must have a list for each of these fields, long enough to hold `record`.
std::vector<std::uint32_t> record_axis_path(const std::vector<RecordItems>& items,
                                            std::size_t record,
                                            const std::vector<std::uint32_t>& axis_fields) {
  std::vector<std::uint32_t> path;
  path.reserve(axis_fields.size());
  for (std::uint32_t field : axis_fields)
    path.push_back(items[field][record]);
  return path;
}

CacheField new_cache_field(std::string name) {
  CacheField field;
  field.name = std::move(name);
  return field;
}

bool cache_field_is_plain(const CacheField& field, std::uint32_t index) {
  // A group based on its own field was made in place, so the field still has source values. A
  // group based on another field has none.
  return !field.formula && (!field.group || field.group->base == index);
}

// Returns the first match or null. The pointer leads into the cache and lasts only until
// calculated_items changes.
const CalculatedItem* find_pivot_item_entry(const PivotCache& cache, std::uint32_t field,
                                            std::uint32_t item) {
  for (const CalculatedItem& entry : cache.calculated_items) {
    if (entry.field == field && entry.item == item) return &entry;
  }
  return nullptr;
}

void infer_field_kinds(PivotCache& cache) {
  for (std::size_t field_idx = 0; field_idx < cache.fields.size(); ++field_idx) {
    const CacheField& field = cache.fields[field_idx];
    if (field.formula) continue;  // a calculated field has no source values
    // A group over another field has no values of its own; the second loop below completes it if
    // it is an items group.
    if (field.group && field.group->base != field_idx) continue;
    // When a field is grouped in place, its shared_items are the buckets, so raw values must not
    // be added; only kind and blank flag are refreshed.
    infer_one_field(cache, field_idx, !field.group);
  }
  cache.records.set_width(cache.fields.size());
  // A second pass, because the base fields must have their new items before the groups built on
  // them can be extended.
  for (CacheField& field : cache.fields) {
    if (!field.group) continue;
    if (auto* items = std::get_if<ItemsGroup>(&field.group->kind))
      extend_items_group(cache, field, *items, field.group->base);
  }
}

std::vector<PivotCache> infer_all_cache_field_kinds(std::vector<PivotCache> caches) {
  for (PivotCache& cache : caches)
    infer_field_kinds(cache);
  return caches;
}

// Gives the item position of each record in any field. For an items group it follows the base
// fields inwards, gathering maps, until it reaches a plain field or a number or date group;
// positions found there are then taken back out through the maps.
RecordItems cache_field_items(const PivotCache& cache, std::uint32_t field) {
  // Items groups may be based on items groups; a chain longer than the field list is a cycle.
  std::vector<const ItemsGroup*> maps;
  std::uint32_t current = field;
  for (;;) {
    // An unknown field, a calculated one or a cycle gives kNoItem for each record, so callers
    // still get a list of full length.
    if (current >= cache.fields.size() || cache.fields[current].formula ||
        maps.size() > cache.fields.size())
      return RecordItems(cache.records.size(), kNoItem);
    const CacheField& at = cache.fields[current];
    if (!at.group) break;
    if (const auto* items = std::get_if<ItemsGroup>(&at.group->kind)) {
      // An items group based on itself would bring the walk back to the same field, so it ends
      // here.
      if (at.group->base == current) return RecordItems(cache.records.size(), kNoItem);
      maps.push_back(items);
      current = at.group->base;
      continue;
    }
    // A number or date group: each record's base value finds its bucket.
    RecordItems out(cache.records.size(), kNoItem);
    for (std::size_t record = 0; record < cache.records.size(); ++record) {
      // Bucketed straight from the record's value, without going through shared_items of a base
      // field. A value that fits no bucket becomes kNoItem.
      const PivotItem base = cache.records.item(record, at.group->base);
      out[record] = group_item_index(*at.group, base, at.shared_items).value_or(kNoItem);
    }
    return through_maps(std::move(out), maps);
  }
  return through_maps(plain_field_items(cache, current), maps);
}

// Gives positions in shared_items in display order; the stored list itself stays as it is. An
// unknown field gives an empty list.
std::vector<std::uint32_t> field_items(const PivotTable& table,
                                       const std::vector<CacheField>& fields, std::uint32_t field) {
  if (field >= fields.size()) return {};
  const CacheField& cache_field = fields[field];
  const std::size_t count = cache_field.shared_items.size();
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  const std::vector<PivotItem>& items = cache_field.shared_items;
  // Grouped fields keep their stored order, with blanks moved to the end; sorting labels as text
  // could put a month such as "Apr" before "Jan".
  if (cache_field.group) {
    std::ranges::stable_partition(
        order, [&](std::uint32_t index) { return items[index].kind != PivotItem::Kind::blank; });
  } else {
    // Made once per item, since the sort compares each one many times.
    std::vector<std::string> lower(count);
    for (std::size_t index = 0; index < count; ++index) {
      if (items[index].kind == PivotItem::Kind::text)
        lower[index] = platform::to_lower(items[index].text);
    }
    std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) {
      return compare_with_lower(items[a], lower[a], items[b], lower[b]) < 0;
    });
  }
  const AxisField* axis = find_axis_field(table, field);
  if (!axis) return order;
  if (std::holds_alternative<SortDescending>(axis->sort)) {
    // Blanks stay last in both directions, so the blank is set aside while the rest is reversed:
    // 1, 2, (blank) becomes 2, 1, (blank).
    auto blank = std::ranges::find_if(
        order, [&](std::uint32_t index) { return items[index].kind == PivotItem::Kind::blank; });
    std::optional<std::uint32_t> kept;
    if (blank != order.end()) {
      kept = *blank;
      order.erase(blank);
    }
    std::ranges::reverse(order);
    if (kept) order.push_back(*kept);
  } else if (const auto* manual = std::get_if<SortManual>(&axis->sort)) {
    std::vector<std::uint32_t> placed;
    std::vector<bool> seen(count, false);
    for (std::uint32_t index : manual->order) {
      // Positions out of range or listed twice are ignored, so the result holds each item once.
      if (index >= count || seen[index]) continue;
      seen[index] = true;
      placed.push_back(index);
    }
    // Items that the manual order does not name follow in default order: with four items and the
    // order 2, 0, a default of 0, 1, 2, 3 gives 2, 0, 1, 3.
    for (std::uint32_t index : items_not_in(order, placed))
      placed.push_back(index);
    return placed;
  }
  // Ascending order ends here, and so does sorting by value, whose totals are not known in this
  // function.
  return order;
}

PivotOptions default_pivot_options() {
  return PivotOptions{};
}

PivotTable new_pivot_table(std::uint32_t id, std::string name, std::uint32_t cache_id,
                           std::uint32_t row, std::uint32_t col) {
  PivotTable table;
  table.id = id;
  table.name = std::move(name);
  table.cache_id = cache_id;
  // The location starts as a single cell, with both corners at the given position.
  table.location = {row, col, row, col};
  return table;
}

void set_pivot_fields(PivotTable& table, PivotFields fields) {
  table.rows = std::move(fields.rows);
  table.cols = std::move(fields.cols);
  table.values = std::move(fields.values);
  table.filters = std::move(fields.filters);
}

// Reports the first problem found, going through placement, sorts and filters, page filters,
// values and at last the name. The table is not changed.
std::expected<void, ModelError> check_pivot_fields(const PivotTable& table,
                                                   const PivotCache& cache) {
  const std::size_t field_count = cache.fields.size();
  // Shared by rows, columns and filters, so a field has at most one of these places. Values are
  // not entered, so a field may be on an axis and summed as well, or used for several values.
  std::unordered_set<std::uint32_t> used;
  auto check_placed = [&](std::uint32_t field) -> std::expected<void, ModelError> {
    if (field >= field_count) return std::unexpected(invalid_pivot(indexed("no field ", field)));
    if (!used.insert(field).second)
      return std::unexpected(invalid_pivot(indexed("field ", field, " is used twice")));
    if (cache.fields[field].formula) {
      return std::unexpected(
          invalid_pivot(indexed("the calculated field ", field, " can only be a value")));
    }
    return {};
  };
  for (const auto* axis : {&table.rows, &table.cols}) {
    for (const AxisField& entry : *axis) {
      if (auto ok = check_placed(entry.field); !ok) return ok;
    }
  }
  for (const PageField& page : table.filters) {
    if (auto ok = check_placed(page.field); !ok) return ok;
  }
  const std::size_t data_count = table.values.size();
  for (const auto* axis : {&table.rows, &table.cols}) {
    for (const AxisField& entry : *axis) {
      // Sorts and filters name a data field by its position in table.values, not by its cache
      // field number.
      if (const auto* by_value = std::get_if<SortByValue>(&entry.sort);
          by_value && by_value->data >= data_count)
        return std::unexpected(invalid_pivot(indexed("no data field ", by_value->data)));
      std::uint32_t data = 0;
      if (filter_names_data(entry.filter, data) && data >= data_count)
        return std::unexpected(invalid_pivot(indexed("no data field ", data)));
    }
  }
  // These filters need only an existing field: one that is also on an axis may have a filter here
  // without counting as used twice.
  for (const PageField& page : table.field_filters) {
    if (page.field >= field_count)
      return std::unexpected(invalid_pivot(indexed("no field ", page.field)));
  }
  for (const DataField& data : table.values) {
    if (data.field >= field_count)
      return std::unexpected(invalid_pivot(indexed("no field ", data.field)));
    // The base field is checked only for modes that use it, since other modes may carry any number
    // there.
    if (show_as_has_base_field(data.show_as.mode) && data.show_as.base_field >= field_count)
      return std::unexpected(invalid_pivot(indexed("no base field ", data.show_as.base_field)));
  }
  // A name made of white space alone counts as empty.
  if (platform::trim_white_space(table.name).empty())
    return std::unexpected(invalid_pivot("empty name"));
  return {};
}

// Searches rows before columns and returns null for a field on neither. The pointer leads into the
// table, so changing its axis lists can invalidate it.
const AxisField* find_axis_field(const PivotTable& table, std::uint32_t field) {
  for (const auto* axis : {&table.rows, &table.cols}) {
    for (const AxisField& entry : *axis) {
      if (entry.field == field) return &entry;
    }
  }
  return nullptr;
}

std::string_view agg_func_caption(AggFunc func) {
  // Indexed by the numeric value of the function, so the order must follow AggFunc. "Count" stands
  // twice because two functions share that caption.
  static constexpr std::string_view kCaptions[] = {
      "Sum",   "Count",  "Average", "Max", "Min",  "Product",
      "Count", "StdDev", "StdDevp", "Var", "Varp", "Distinct Count"};
  return kCaptions[static_cast<std::size_t>(func)];
}

std::string_view pivot_caption(const PivotOptions& options, PivotCaption caption) {
  // An empty caption in the options means that the built-in one is used. The result may refer to
  // the options' own string, so they must outlive it.
  const auto own_or = [](const std::string& own, std::string_view fallback) {
    return own.empty() ? fallback : std::string_view(own);
  };
  switch (caption) {
    case PivotCaption::row_header:
      return own_or(options.row_header_caption, "Row Labels");
    case PivotCaption::col_header:
      return own_or(options.col_header_caption, "Column Labels");
    case PivotCaption::grand_total:
      return own_or(options.grand_total_caption, "Grand Total");
    case PivotCaption::data:
      break;
  }
  return own_or(options.data_caption, "Values");
}

std::string pivot_field_display_name(const DataField& data, const std::vector<CacheField>& fields) {
  if (!data.name.empty()) return data.name;
  std::string caption(agg_func_caption(data.func));
  caption += " of ";
  // With a field number out of range, the name ends after "of " rather than failing.
  if (data.field < fields.size()) caption += fields[data.field].name;
  return caption;
}

PivotSource make_pivot_source_range(std::string sheet, std::uint32_t r0, std::uint32_t c0,
                                    std::uint32_t r1, std::uint32_t c1) {
  // The corners may come in any order: row 5, column 3 with row 2, column 8 gives rows 2 to 5 and
  // columns 3 to 8.
  return {PivotSource::Kind::range,
          std::move(sheet),
          {std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1)},
          {}};
}

std::optional<AggFunc> agg_func_from_xlsx_name(std::string_view name) {
  static constexpr std::pair<std::string_view, AggFunc> kNames[] = {
      {"sum", AggFunc::sum},
      {"count", AggFunc::count},
      {"average", AggFunc::average},
      {"max", AggFunc::max},
      {"min", AggFunc::min},
      {"product", AggFunc::product},
      {"countNums", AggFunc::count_nums},
      {"stdDev", AggFunc::std_dev},
      {"stdDevp", AggFunc::std_dev_p},
      {"var", AggFunc::var},
      {"varp", AggFunc::var_p}};
  // The match is exact and case-sensitive: `countNums` is known and `countnums` is not.
  for (const auto& [text, func] : kNames) {
    if (text == name) return func;
  }
  return std::nullopt;
}

// `items` is indexed by field and then by record, as cache_field_items fills one list per field.
bool record_hidden_by_axis_fields(const PivotTable& table, const std::vector<RecordItems>& items,
                                  std::size_t record) {
  for (const auto* axis : {&table.rows, &table.cols}) {
    for (const AxisField& entry : *axis) {
      // Skipped before the lists are looked at, so a field that hides nothing needs no item list.
      if (entry.hidden_items.empty()) continue;
      // If the record's item cannot be found out, the record counts as hidden.
      if (entry.field >= items.size() || record >= items[entry.field].size()) return true;
      if (entry.hidden_items.contains(items[entry.field][record])) return true;
    }
  }
  return false;
}

bool record_excluded_by_filters(const PivotTable& table, const std::vector<RecordItems>& items,
                                std::size_t record) {
  for (const auto* pages : {&table.filters, &table.field_filters}) {
    for (const PageField& page : *pages) {
      // No selection lets each record pass, while an empty selection lets none pass;
      // carry_page_fields keeps the two apart.
      if (!page.selected) continue;
      if (page.field >= items.size() || record >= items[page.field].size()) return true;
      // A record at kNoItem fails too, unless the set contains that value.
      if (!page.selected->contains(items[page.field][record])) return true;
    }
  }
  return false;
}

// Keeps the data fields whose cache field survives and fills `data_map` with their new positions:
// if the second of three goes, it reads 0, none, 1. Sorts and filters on the axes need that map
// afterwards.
std::vector<DataField> carry_data_fields(std::vector<DataField> values, const FieldMap& field_map,
                                         const std::vector<ItemMap>& item_maps, DataMap& data_map) {
  data_map.assign(values.size(), std::nullopt);
  std::vector<DataField> kept;
  for (std::size_t index = 0; index < values.size(); ++index) {
    DataField& data = values[index];
    const auto to = mapped(field_map, data.field);
    if (!to) continue;
    data_map[index] = static_cast<std::uint32_t>(kept.size());
    data.field = *to;
    ShowAs& show_as = data.show_as;
    if (show_as_has_base_field(show_as.mode)) {
      const std::uint32_t old_base = show_as.base_field;
      const auto base = mapped(field_map, old_base);
      if (!base) {
        // Without its base field the calculation has no meaning, so the value goes back to the
        // default display.
        show_as = ShowAs{};
      } else {
        show_as.base_field = *base;
        if (show_as_has_base_item(show_as.mode) && show_as.base_item.kind == BaseItem::Kind::item) {
          // Looked up under the old base field because the item maps are numbered by old fields;
          // base_field already holds the new number.
          if (auto item = mapped_item(item_maps, old_base, show_as.base_item.item)) {
            show_as.base_item.item = *item;
          } else {
            // A vanished base item falls back to comparing with the previous one, so the display
            // mode itself survives.
            show_as.base_item = BaseItem{BaseItem::Kind::previous, 0};
          }
        }
      }
    }
    kept.push_back(std::move(data));
  }
  return kept;
}

// Drops axis fields that are gone and translates what the others refer to. Item positions go
// through the maps of the old field, data positions through the map that carry_data_fields filled.
std::vector<AxisField> carry_axis_fields(std::vector<AxisField> fields, const FieldMap& field_map,
                                         const std::vector<ItemMap>& item_maps,
                                         const DataMap& data_map) {
  auto data_to = [&](std::uint32_t data) {
    return data < data_map.size() ? data_map[data] : std::nullopt;
  };
  std::vector<AxisField> kept;
  for (AxisField& axis : fields) {
    const auto to = mapped(field_map, axis.field);
    if (!to) continue;
    // Saved because axis.field is overwritten next, while the item maps below are still numbered
    // by old fields.
    const std::uint32_t old_field = axis.field;
    axis.field = *to;
    if (auto* manual = std::get_if<SortManual>(&axis.sort)) {
      std::vector<std::uint32_t> order;
      for (std::uint32_t item : manual->order) {
        if (auto item_to = mapped_item(item_maps, old_field, item)) order.push_back(*item_to);
      }
      manual->order = std::move(order);
    } else if (auto* by_value = std::get_if<SortByValue>(&axis.sort)) {
      if (auto data = data_to(by_value->data)) {
        by_value->data = *data;
      } else {
        // Sorting by a value that is gone falls back to ascending, and a filter on such a value is
        // removed below; a stale position would name another value or fail check_pivot_fields.
        axis.sort = SortAscending{};
      }
    }
    if (axis.filter) {
      if (auto* value = std::get_if<ValueFilter>(&*axis.filter)) {
        if (auto data = data_to(value->data))
          value->data = *data;
        else
          axis.filter.reset();
      } else if (auto* top = std::get_if<TopFilter>(&*axis.filter)) {
        if (auto data = data_to(top->data))
          top->data = *data;
        else
          axis.filter.reset();
      }
    }
    axis.collapsed_items = carry_item_set(axis.collapsed_items, item_maps, old_field);
    axis.hidden_items = carry_item_set(axis.hidden_items, item_maps, old_field);
    kept.push_back(std::move(axis));
  }
  return kept;
}

std::vector<PageField> carry_page_fields(std::vector<PageField> fields, const FieldMap& field_map,
                                         const std::vector<ItemMap>& item_maps) {
  std::vector<PageField> kept;
  for (PageField& page : fields) {
    const auto to = mapped(field_map, page.field);
    if (!to) continue;
    if (page.selected) {
      // Must come before page.field is renumbered, since the item maps go by old field numbers.
      std::set<std::uint32_t> items = carry_item_set(*page.selected, item_maps, page.field);
      // A selection whose every item vanished shows all items rather than none.
      if (items.empty() && !page.selected->empty()) {
        page.selected.reset();
      } else {
        page.selected = std::move(items);
      }
    }
    page.field = *to;
    kept.push_back(std::move(page));
  }
  return kept;
}

void remap_pivot_table(PivotTable& table, const FieldMap& field_map,
                       const std::vector<ItemMap>& item_maps) {
  DataMap data_map;
  // The values go first because this call fills data_map, which both axes need.
  table.values = carry_data_fields(std::move(table.values), field_map, item_maps, data_map);
  table.rows = carry_axis_fields(std::move(table.rows), field_map, item_maps, data_map);
  table.cols = carry_axis_fields(std::move(table.cols), field_map, item_maps, data_map);
  table.filters = carry_page_fields(std::move(table.filters), field_map, item_maps);
  table.field_filters = carry_page_fields(std::move(table.field_filters), field_map, item_maps);
}

// Renumbers the field only; the item position inside the entry stays as it was. Entries of dropped
// fields are left out.
std::vector<CalculatedItem> remap_calculated_items(std::vector<CalculatedItem> items,
                                                   const FieldMap& field_map) {
  std::vector<CalculatedItem> kept;
  for (CalculatedItem& item : items) {
    if (auto to = mapped(field_map, item.field)) {
      item.field = *to;
      kept.push_back(std::move(item));
    }
  }
  return kept;
}

// Does for a single field's map what carry_item_set does for a list of maps.
std::set<std::uint32_t> map_item_indices(const std::set<std::uint32_t>& items, const ItemMap& map) {
  std::set<std::uint32_t> out;
  for (std::uint32_t item : items) {
    if (item < map.size() && map[item] != kNoItem) out.insert(map[item]);
  }
  return out;
}

std::optional<formula::PivotFieldItem> single_item_page_filter(
    const PageField& page, const std::vector<std::string>& field_names,
    const std::vector<CacheField>& fields) {
  // A filter with several items, or none, has no single value to give, so the result is empty.
  if (!page.selected || page.selected->size() != 1) return std::nullopt;
  const std::uint32_t index = *page.selected->begin();
  formula::PivotFieldItem filter;
  // A field or item number out of range leaves the matching parts at their defaults; the filter is
  // still returned.
  if (page.field < field_names.size()) filter.field = field_names[page.field];
  if (page.field < fields.size()) {
    const CacheField& field = fields[page.field];
    if (index < field.shared_items.size()) {
      filter.value = cache_item_value(field.shared_items[index]);
      filter.label = field_item_label(field, index);
    }
  }
  return filter;
}

std::vector<std::pair<std::size_t, std::uint32_t>> pivot_chart_positions(
    const std::vector<ChartObject>& charts) {
  std::vector<std::pair<std::size_t, std::uint32_t>> positions;
  for (std::size_t chart_idx = 0; chart_idx < charts.size(); ++chart_idx) {
    // Pairs the chart's place in the list with the pivot it is bound to; unbound charts are left
    // out, so the places can have gaps.
    if (charts[chart_idx].pivot) positions.emplace_back(chart_idx, *charts[chart_idx].pivot);
  }
  return positions;
}

std::vector<CellRect> band_rectangles(
    const CellRect& rect, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& bands,
    bool across_columns) {
  std::vector<CellRect> rects;
  rects.reserve(bands.size());
  for (const auto& [first, last] : bands) {
    // Each band replaces one side of the rectangle outright. It is not clipped to it, so a band
    // may reach beyond `rect`.
    CellRect band = rect;
    if (across_columns) {
      band.c0 = first;
      band.c1 = last;
    } else {
      band.r0 = first;
      band.r1 = last;
    }
    rects.push_back(band);
  }
  return rects;
}

// Cuts a range into the parts inside and outside the band of an edit, so that the edit can act on
// the inner part alone. For a row edit banded to columns 3 to 5, a range over columns 1 to 8 gives
// 1 to 2, 3 to 5 and 6 to 8.
std::vector<CellRect> split_range_at_band(const BandedEdit& edit, const CellRect& range) {
  if (!edit.band) return {range};
  const bool row_edit = is_row_kind(edit.kind);
  // Row edits band columns, column edits band rows.
  const std::uint32_t lo = row_edit ? range.c0 : range.r0;
  const std::uint32_t hi = row_edit ? range.c1 : range.r1;
  const std::uint32_t b0 = edit.band->first;
  const std::uint32_t b1 = edit.band->last;
  // A range that ends before the edited line is not moved by the edit, so it need not be cut.
  const bool before_edit = row_edit ? range.r1 < edit.at : range.c1 < edit.at;
  const bool past_grid = row_edit ? range.r0 > formula::kLastRow : range.c0 > formula::kLastCol;
  if (b1 < lo || hi < b0 || before_edit || past_grid) return {range};
  // The band covers the range's whole width, so one piece is enough.
  if (b0 <= lo && hi <= b1) return {range};
  auto piece = [&](std::uint32_t first, std::uint32_t last) {
    CellRect out = range;
    (row_edit ? out.c0 : out.r0) = first;
    (row_edit ? out.c1 : out.r1) = last;
    return out;
  };
  std::vector<CellRect> pieces;
  // b0 is above lo here, so b0 - 1 cannot wrap; likewise b1 + 1 below, where b1 is under hi.
  if (lo < b0) pieces.push_back(piece(lo, std::min(b0 - 1, hi)));
  const std::uint32_t in0 = std::max(b0, lo);
  const std::uint32_t in1 = std::min(b1, hi);
  if (in0 <= in1) pieces.push_back(piece(in0, in1));
  if (b1 < hi) pieces.push_back(piece(std::max(lo, b1 + 1), hi));
  return pieces;
}

}  // namespace norva::model
