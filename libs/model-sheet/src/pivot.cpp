#include "norva/model_sheet/pivot.hpp"

#include <bit>
#include <unordered_set>

#include "norva/model_sheet/display.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

// Items that count as the same item share a key: all blanks, numbers by value with -0 as 0,
// texts by their full lower-case mapping, errors by their exact text.
std::string item_key(const PivotItem& item) {
  std::string key(1, static_cast<char>(item.kind));
  switch (item.kind) {
    case PivotItem::Kind::blank:
      break;
    case PivotItem::Kind::number: {
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(item.number + 0.0);
      key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
      break;
    }
    case PivotItem::Kind::text:
      key += platform::to_lower(item.text);
      break;
    case PivotItem::Kind::logical:
      key.push_back(item.logical ? '1' : '0');
      break;
    case PivotItem::Kind::error:
      key += item.text;
      break;
  }
  return key;
}

struct KindsSeen {
  bool number = false;
  bool text = false;
  bool blank = false;
  bool other = false;  // logicals and errors
};

CacheFieldKind kind_from(const KindsSeen& seen, const CacheField& field) {
  if (seen.number) {
    if (seen.text || seen.other) return CacheFieldKind::mixed;
    const bool dates = field.number_format && is_date_format_code(*field.number_format);
    return dates ? CacheFieldKind::date : CacheFieldKind::number;
  }
  return seen.other ? CacheFieldKind::mixed : CacheFieldKind::text;
}

}  // namespace

PivotOptions default_pivot_options() {
  return PivotOptions{};
}

formula::Value pivot_item_value(const PivotItem& item) {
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
  return formula::Value(formula::parse_error_literal(item.text).value_or(formula::ErrorKind::NA));
}

std::string pivot_item_label(const PivotItem& item, std::optional<std::string_view> number_format) {
  switch (item.kind) {
    case PivotItem::Kind::blank:
      return "(blank)";
    case PivotItem::Kind::text:
      return item.text;
    default:
      return format_cell_value(pivot_item_value(item), number_format).text;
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

void infer_field_kinds(PivotCache& cache) {
  for (std::size_t field_idx = 0; field_idx < cache.fields.size(); ++field_idx) {
    CacheField& field = cache.fields[field_idx];
    if (field.formula) continue;  // a calculated field has no source values
    std::unordered_set<std::string> keys;
    for (const PivotItem& item : field.shared_items)
      keys.insert(item_key(item));
    KindsSeen seen;
    for (const std::vector<PivotItem>& record : cache.records) {
      if (field_idx >= record.size()) continue;
      const PivotItem& item = record[field_idx];
      if (keys.insert(item_key(item)).second) field.shared_items.push_back(item);
      switch (item.kind) {
        case PivotItem::Kind::number:
          seen.number = true;
          break;
        case PivotItem::Kind::text:
          seen.text = true;
          break;
        case PivotItem::Kind::blank:
          seen.blank = true;
          break;
        default:
          seen.other = true;
      }
    }
    if (cache.records.empty()) continue;
    field.contains_blank = seen.blank;
    field.kind = kind_from(seen, field);
  }
  for (std::vector<PivotItem>& record : cache.records)
    record.resize(cache.fields.size());
}

std::vector<PivotCache> infer_all_cache_field_kinds(std::vector<PivotCache> caches) {
  for (PivotCache& cache : caches)
    infer_field_kinds(cache);
  return caches;
}

std::optional<formula::PivotFieldItem> single_item_page_filter(
    const PageField& page, const std::vector<std::string>& field_names,
    const std::vector<CacheField>& fields) {
  if (!page.selected || page.selected->size() != 1) return std::nullopt;
  const std::uint32_t index = *page.selected->begin();
  formula::PivotFieldItem filter;
  if (page.field < field_names.size()) filter.field = field_names[page.field];
  if (page.field < fields.size()) {
    const CacheField& field = fields[page.field];
    if (index < field.shared_items.size()) {
      filter.value = pivot_item_value(field.shared_items[index]);
      filter.label = field_item_label(field, index);
    }
  }
  return filter;
}

std::vector<std::pair<std::size_t, std::uint32_t>> pivot_chart_positions(
    const std::vector<ChartObject>& charts) {
  std::vector<std::pair<std::size_t, std::uint32_t>> positions;
  for (std::size_t chart_idx = 0; chart_idx < charts.size(); ++chart_idx) {
    if (charts[chart_idx].pivot) positions.emplace_back(chart_idx, *charts[chart_idx].pivot);
  }
  return positions;
}

std::vector<CellRect> bands_to_rects(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans, bool across_columns,
    const CellRect& rect) {
  std::vector<CellRect> rects;
  rects.reserve(spans.size());
  for (const auto& [first, last] : spans) {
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

}  // namespace norva::model
