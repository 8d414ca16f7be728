/*
 * Stores pivot cache records by column, with texts kept once per column and referred to by
 * position. push_back turns items into compact entries, and item turns them back. Every column
 * must hold exactly size_ entries, which column_for and push_back maintain together. A present
 * flag separates a field that holds a blank from one the record never had. The free functions at
 * the end convert a cache's source description and classify show-as modes.
 */
#include "norva/model_sheet/pivot/records.hpp"

#include <algorithm>

namespace norva::model {

// Repeated texts share a position: a, b, a gives 0, 1, 0. New spellings are appended, so positions
// already stored in entries stay valid.
std::uint32_t CacheRecords::Column::intern(std::string_view text) {
  if (auto found = spelling_index.find(text); found != spelling_index.end()) return found->second;
  const auto position = static_cast<std::uint32_t>(spellings.size());
  spellings.emplace_back(text);
  spelling_index.emplace(spellings.back(), position);
  return position;
}

CacheRecords::Entry CacheRecords::Column::entry_of(const PivotItem& item) {
  Entry entry;
  entry.present = true;
  entry.kind = item.kind;
  if (item.kind == PivotItem::Kind::number) entry.number = item.number;
  // A logical shares the number slot as 1 or 0, and Column::item reads it back by testing for
  // non-zero.
  if (item.kind == PivotItem::Kind::logical) entry.number = item.logical ? 1 : 0;
  if (item.kind == PivotItem::Kind::text || item.kind == PivotItem::Kind::error)
    entry.text = intern(item.text);
  return entry;
}

// Sizes are not checked. Each column needs at least size entries, because has_entry compares the
// record with size_ alone before indexing.
CacheRecords CacheRecords::from_columns(std::vector<Column> columns, std::size_t size) {
  CacheRecords records;
  records.columns_ = std::move(columns);
  records.size_ = size;
  return records;
}

CacheRecords::CacheRecords(std::initializer_list<std::vector<PivotItem>> records) {
  reserve(records.size());
  for (const std::vector<PivotItem>& record : records)
    push_back(record);
}

CacheRecords::CacheRecords(const std::vector<std::vector<PivotItem>>& records) {
  reserve(records.size());
  for (const std::vector<PivotItem>& record : records)
    push_back(record);
}

bool CacheRecords::has_entry(std::size_t record, std::size_t field) const {
  return record < size_ && field < columns_.size() && columns_[field].entries[record].present;
}

PivotItem::Kind CacheRecords::kind(std::size_t record, std::size_t field) const {
  return has_entry(record, field) ? columns_[field].entries[record].kind : PivotItem::Kind::blank;
}

double CacheRecords::number(std::size_t record, std::size_t field) const {
  if (!has_entry(record, field)) return 0;
  const Entry& entry = columns_[field].entries[record];
  return entry.kind == PivotItem::Kind::number ? entry.number : 0;
}

PivotItem CacheRecords::Column::item(const Entry& entry) const {
  switch (entry.kind) {
    case PivotItem::Kind::blank:
      return PivotItem::blank();
    case PivotItem::Kind::number:
      return PivotItem::of_number(entry.number);
    case PivotItem::Kind::logical:
      return PivotItem::of_logical(entry.number != 0);
    case PivotItem::Kind::text:
      return PivotItem::of_text(spellings[entry.text]);
    case PivotItem::Kind::error:
      return PivotItem::of_error(spellings[entry.text]);
  }
  return PivotItem::blank();
}

PivotItem CacheRecords::item(std::size_t record, std::size_t field) const {
  if (!has_entry(record, field)) return PivotItem::blank();
  return columns_[field].item(columns_[field].entries[record]);
}

std::vector<PivotItem> CacheRecords::record(std::size_t record) const {
  std::vector<PivotItem> items;
  // Stops at the first absent field, so a record can come back shorter than the column count.
  for (std::size_t field = 0; field < columns_.size() && has_entry(record, field); ++field)
    items.push_back(item(record, field));
  return items;
}

std::vector<std::vector<PivotItem>> CacheRecords::rows() const {
  std::vector<std::vector<PivotItem>> out;
  out.reserve(size_);
  for (std::size_t index = 0; index < size_; ++index)
    out.push_back(record(index));
  return out;
}

void CacheRecords::reserve(std::size_t records) {
  // Remembered for columns created later, which column_for reserves to at least this capacity.
  reserved_ = records;
  for (Column& column : columns_)
    column.entries.reserve(records);
}

CacheRecords::Column& CacheRecords::column_for(std::size_t field) {
  while (columns_.size() <= field) {
    Column column;
    column.entries.reserve(std::max(reserved_, size_));
    // Fills in one default entry per existing record: a new field arriving after three records
    // starts with three, so it lines up with the other columns.
    column.entries.assign(size_, Entry{});
    columns_.push_back(std::move(column));
  }
  return columns_[field];
}

// New columns come first and the count goes up last, because column_for back-fills by size_;
// counting early would give new columns one entry too many. An empty record still takes up a row.
void CacheRecords::push_back(std::span<const PivotItem> record) {
  if (!record.empty()) column_for(record.size() - 1);
  for (std::size_t field = 0; field < columns_.size(); ++field) {
    Column& column = columns_[field];
    column.entries.push_back(field < record.size() ? column.entry_of(record[field]) : Entry{});
  }
  ++size_;
}

void CacheRecords::set_width(std::size_t fields) {
  if (fields < columns_.size()) columns_.resize(fields);
  if (fields > 0) column_for(fields - 1);
  // Every entry becomes present, so record returns the full width afterwards, even for records
  // that were short.
  for (Column& column : columns_) {
    for (Entry& entry : column.entries)
      entry.present = true;
  }
}

void CacheRecords::erase_field(std::size_t field) {
  if (field < columns_.size()) columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(field));
}

void CacheRecords::clear() {
  columns_.clear();
  size_ = 0;
}

// Compares items, not stored positions, since the same texts may have been interned in a different
// order. Presence is checked apart because an absent entry and a blank both read as blank.
bool operator==(const CacheRecords& a, const CacheRecords& b) {
  if (a.size_ != b.size_ || a.columns_.size() != b.columns_.size()) return false;
  for (std::size_t field = 0; field < a.columns_.size(); ++field) {
    for (std::size_t record = 0; record < a.size_; ++record) {
      if (a.has_entry(record, field) != b.has_entry(record, field)) return false;
      if (a.item(record, field) != b.item(record, field)) return false;
    }
  }
  return true;
}

PivotSource pivot_cache_source(const PivotCache& cache) {
  if (cache.source_kind == PivotSource::Kind::range)
    return {PivotSource::Kind::range, cache.source_sheet, cache.source, {}, cache.source_deleted};
  return {cache.source_kind, {}, {}, cache.source_name};
}

void set_pivot_cache_source(PivotCache& cache, PivotSource source) {
  cache.source_kind = source.kind;
  cache.source_sheet = std::move(source.sheet);
  cache.source = source.rect;
  // A deleted flag on any other kind of source is discarded.
  cache.source_deleted = source.kind == PivotSource::Kind::range && source.deleted;
  cache.source_name = std::move(source.name);
}

bool show_as_has_base_field(ShowAsMode mode) {
  switch (mode) {
    case ShowAsMode::difference_from:
    case ShowAsMode::running_total:
    case ShowAsMode::rank:
    case ShowAsMode::percent_of_parent_total:
    case ShowAsMode::percent_of:
    case ShowAsMode::percent_difference_from:
    case ShowAsMode::percent_running_total:
    case ShowAsMode::rank_ascending:
      return true;
    default:
      return false;
  }
}

// Each of these modes also has a base field, so the set stays within the one above.
bool show_as_has_base_item(ShowAsMode mode) {
  return mode == ShowAsMode::difference_from || mode == ShowAsMode::percent_of ||
         mode == ShowAsMode::percent_difference_from;
}

}  // namespace norva::model
