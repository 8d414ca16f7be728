// The pivot cache definition and records parts as written from the model, with the item, date and
// number-format spellings the other pivot parts share.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_map>

#include "attributes.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/xlsx/namespaces.hpp"
#include "norva/xlsx/pivot.hpp"

namespace norva::xlsx {

namespace {

using model::PivotItem;

// Converting a double outside the range of int64 is undefined in C++, so the limits are tested
// first. 9.2e18 lies just under 2^63, about 9.223e18; infinities fall into the same two tests, and
// NaN gives 0.
std::int64_t saturating_floor(double value) {
  if (std::isnan(value)) return 0;
  const double floored = std::floor(value);
  if (floored >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (floored <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(floored);
}

// C++ division rounds toward zero, so a quotient with a remainder and operands of unlike sign goes
// one lower: floor_div(-1, 146097) is -1, not 0. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The sign stands before the padding and does not count toward width: -5 at width 4 gives "-0005".
// Longer numbers are written whole.
void append_padded(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  for (int pad = width - static_cast<int>(digits.size()); pad > 0; --pad) out.push_back('0');
  out += digits;
}

// A field that fails this test gets databaseField="0" in the definition and no value in the
// records, so both writers must ask the same question.
bool is_database_field(const model::CacheField& field, std::uint32_t index) {
  return model::cache_field_is_plain(field, index);
}

// The field indexes the workbook's tables on the cache place on an axis or filter by.
bool table_places_field(const model::PivotTable& table, std::uint32_t field) {
  auto on = [field](const auto& list) {
    return std::ranges::any_of(list, [field](const auto& entry) { return entry.field == field; });
  };
  return on(table.rows) || on(table.cols) || on(table.filters) || on(table.field_filters);
}

// Works in two modes. With items it writes the list and describes it; without, it scans the column
// and writes an empty element that carries just the description, since the values then stand in
// the records themselves. With neither, the flags keep their starting values.
void write_shared_items(ooxml::XmlWriter& writer, model::CacheFieldKind kind,
                        const std::vector<PivotItem>* items, const model::CacheRecords::Column* column,
                        std::size_t record_count) {
  bool blank = false, number = false, text = false, other = false, whole = true;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  auto note = [&](PivotItem::Kind item_kind, double value) {
    switch (item_kind) {
      case PivotItem::Kind::blank: blank = true; break;
      case PivotItem::Kind::number:
        number = true;
        // NaN is kept out of the range. It still clears whole on the line after, because NaN -
        // trunc(NaN) compares unequal to 0; an infinity does the same through inf - inf.
        if (!std::isnan(value)) {
          min = std::min(min, value);
          max = std::max(max, value);
        }
        if (value - std::trunc(value) != 0) whole = false;
        break;
      case PivotItem::Kind::text: text = true; break;
      case PivotItem::Kind::logical:
      case PivotItem::Kind::error: other = true; break;
    }
  };
  if (items) {
    for (const PivotItem& item : *items) note(item.kind, item.number);
  } else if (column) {
    // Every record long enough to hold the field counts; a missing entry is not a value.
    const std::size_t n = std::min(record_count, column->entries.size());
    for (std::size_t r = 0; r < n; ++r) {
      const auto& entry = column->entries[r];
      if (entry.present) note(entry.kind, entry.number);
    }
  }
  const bool date = kind == model::CacheFieldKind::date;
  Attributes<12> attrs;
  // Example for a number column holding 1, 2.5 and a blank: containsString="0", containsBlank="1",
  // containsNumber="1", minValue 1 and maxValue 2.5. containsSemiMixedTypes is left out because of
  // the blank, and containsInteger because of 2.5.
  if (!text && !blank && !other) attrs.add("containsSemiMixedTypes", "0");
  if (date) {
    attrs.add("containsNonDate", "0");
    attrs.add("containsDate", "1");
  }
  if (!text) attrs.add("containsString", "0");
  if (blank) attrs.add("containsBlank", "1");
  // A blank does not count as a type here, so numbers with blanks are not mixed, while numbers
  // with errors are.
  if (int{number} + int{text} + int{other} >= 2) attrs.add("containsMixedTypes", "1");
  // Declared outside the branches so that the strings handed to attrs still exist when
  // attrs.list() is written.
  std::string min_text, max_text;
  if (number && !date) {
    attrs.add("containsNumber", "1");
    if (whole) attrs.add("containsInteger", "1");
    attrs.add_double("minValue", min);
    attrs.add_double("maxValue", max);
  } else if (number) {
    min_text = format_xml_date(min);
    max_text = format_xml_date(max);
    attrs.add("minDate", min_text);
    attrs.add("maxDate", max_text);
  }
  if (items) attrs.add_number("count", items->size());
  // An empty list also ends here, as an empty element with count="0".
  if (!items || items->empty()) {
    writer.empty_element("sharedItems", attrs.list());
    return;
  }
  writer.start_element("sharedItems", attrs.list());
  for (const PivotItem& item : *items) write_cache_item(writer, item, date);
  writer.end_element("sharedItems");
}

// The enumerator is used directly as the index, so the table must follow the order of DateGroupBy,
// and a unit added there needs a name here.
std::string_view date_unit_name(model::DateGroupBy by) {
  static constexpr std::string_view kNames[] = {"seconds", "minutes", "hours", "days",
                                                "months",  "quarters", "years"};
  return kNames[static_cast<std::size_t>(by)];
}

// The date group of the same base with the next coarser unit; lowest index among equals.
std::optional<std::uint32_t> date_group_parent(const model::PivotCache& cache, std::uint32_t index) {
  // The field must hold a date group: the optional is dereferenced unchecked, and std::get throws
  // for another kind. write_field_group tests the kind before calling.
  const auto& group = *cache.fields[index].group;
  const auto& own = std::get<model::DateRangeGroup>(group.kind);
  std::optional<std::uint32_t> best;
  model::DateGroupBy best_unit{};
  for (std::uint32_t i = 0; i < cache.fields.size(); ++i) {
    if (i == index || !cache.fields[i].group || cache.fields[i].group->base != group.base) continue;
    const auto* other = std::get_if<model::DateRangeGroup>(&cache.fields[i].group->kind);
    // Relies on the enumerators running from fine to coarse. With days, months and years grouped
    // on one base, days gets months as its parent, months gets years, and years gets none.
    if (!other || other->by <= own.by) continue;
    if (!best || other->by < best_unit) {
      best = i;
      best_unit = other->by;
    }
  }
  return best;
}

// Writes the link to the base field, then the rule that forms the groups, then the resulting
// items. The rule is a number range, a date range or an explicit item map. The field must have a
// group, as it is dereferenced without a test.
void write_field_group(ooxml::XmlWriter& writer, const model::PivotCache& cache, std::uint32_t index) {
  const model::CacheField& field = cache.fields[index];
  const model::FieldGroup& group = *field.group;
  Attributes<2> attrs;
  if (std::holds_alternative<model::DateRangeGroup>(group.kind)) {
    if (auto parent = date_group_parent(cache, index)) attrs.add_number("par", *parent);
  }
  attrs.add_number("base", group.base);
  writer.start_element("fieldGroup", attrs.list());
  if (const auto* number = std::get_if<model::NumberGroup>(&group.kind)) {
    Attributes<5> range;
    // The auto flags are written just when switched off, while the start and end values are
    // written in either case.
    if (!number->auto_start) range.add("autoStart", "0");
    if (!number->auto_end) range.add("autoEnd", "0");
    range.add_double("startNum", number->start);
    range.add_double("endNum", number->end);
    range.add_double("groupInterval", number->interval);
    writer.empty_element("rangePr", range.list());
  } else if (const auto* date = std::get_if<model::DateRangeGroup>(&group.kind)) {
    const std::string start = format_xml_date(date->start);
    const std::string end = format_xml_date(date->end);
    Attributes<6> range;
    if (!date->auto_start) range.add("autoStart", "0");
    if (!date->auto_end) range.add("autoEnd", "0");
    range.add("groupBy", date_unit_name(date->by));
    range.add("startDate", start);
    range.add("endDate", end);
    // A step below 2 is left out, which leaves a reader with the format's default of 1.
    if (date->interval >= 2) range.add_number("groupInterval", date->interval);
    writer.empty_element("rangePr", range.list());
  } else {
    // The last branch takes ItemsGroup for granted; a further kind of group would make std::get
    // throw here.
    const auto& items = std::get<model::ItemsGroup>(group.kind);
    Attributes<1> count;
    count.add_number("count", items.map.size());
    writer.start_element("discretePr", count.list());
    // The entries carry no key of their own, so their order is what ties each to its base item and
    // must match the map.
    for (const std::uint32_t entry : items.map) {
      Attributes<1> x;
      x.add_number("v", entry);
      writer.empty_element("x", x.list());
    }
    writer.end_element("discretePr");
  }
  Attributes<1> count;
  count.add_number("count", field.shared_items.size());
  writer.start_element("groupItems", count.list());
  // These are the group field's own items, not those of the base. Passing false writes numbers as
  // n elements even under a date group.
  for (const PivotItem& item : field.shared_items) write_cache_item(writer, item, false);
  writer.end_element("groupItems");
  writer.end_element("fieldGroup");
}

// Each calculated item is its formula plus a pivotArea that picks out one shared item. Field 2
// with item 5 gives a reference with field="2" and count="1" around an x with v="5". The caller
// skips this for an empty list, so no empty calculatedItems element appears.
void write_calculated_items(ooxml::XmlWriter& writer, const model::PivotCache& cache) {
  Attributes<1> count;
  count.add_number("count", cache.calculated_items.size());
  writer.start_element("calculatedItems", count.list());
  for (const model::CalculatedItem& item : cache.calculated_items) {
    writer.start_element("calculatedItem", {{"formula", item.formula}});
    writer.start_element("pivotArea", {{"cacheIndex", "1"}, {"outline", "0"}, {"fieldPosition", "0"}});
    writer.start_element("references", {{"count", "1"}});
    Attributes<2> reference;
    reference.add_number("field", item.field);
    reference.add("count", "1");
    writer.start_element("reference", reference.list());
    Attributes<1> x;
    x.add_number("v", item.item);
    writer.empty_element("x", x.list());
    writer.end_element("reference");
    writer.end_element("references");
    writer.end_element("pivotArea");
    writer.end_element("calculatedItem");
  }
  writer.end_element("calculatedItems");
}

// Shared-item positions of one field by item identity: numbers by the bits of x + 0, texts as
// stored; a later equal item takes the position.
struct ItemIndex {
  // Keying by bits lets a NaN find itself, which comparing doubles would not. Adding 0.0 turns
  // -0.0 into +0.0, so both zeros share one key; the lookup in position() must add it too.
  std::unordered_map<std::uint64_t, std::uint32_t> numbers;
  std::unordered_map<std::string, std::uint32_t> texts;
  // Kept apart from texts so that the text "#N/A" and the error #N/A keep separate positions.
  std::unordered_map<std::string, std::uint32_t> errors;
  std::optional<std::uint32_t> blank, yes, no;
  // Per spelling of the records column, its position (kNoItem: not among the items).
  std::vector<std::uint32_t> text_positions, error_positions;

  explicit ItemIndex(const std::vector<PivotItem>& items) {
    for (std::uint32_t i = 0; i < items.size(); ++i) {
      const PivotItem& item = items[i];
      switch (item.kind) {
        case PivotItem::Kind::blank: blank = i; break;
        case PivotItem::Kind::number: numbers.insert_or_assign(std::bit_cast<std::uint64_t>(item.number + 0.0), i); break;
        case PivotItem::Kind::text: texts.insert_or_assign(item.text, i); break;
        case PivotItem::Kind::logical: (item.logical ? yes : no) = i; break;
        case PivotItem::Kind::error: errors.insert_or_assign(item.text, i); break;
      }
    }
  }
  // Looks up each distinct spelling once, so that position() needs just an array access per
  // record. With items East, West and spellings West, East, text_positions becomes 1, 0, and an
  // entry whose text is 0 lands on item 1. It must run before position() sees a text or error
  // entry, because both arrays are empty until then.
  void index_column(const model::CacheRecords::Column& column) {
    text_positions.assign(column.spellings.size(), model::kNoItem);
    error_positions.assign(column.spellings.size(), model::kNoItem);
    for (std::size_t s = 0; s < column.spellings.size(); ++s) {
      if (auto found = texts.find(column.spellings[s]); found != texts.end()) text_positions[s] = found->second;
      if (auto found = errors.find(column.spellings[s]); found != errors.end()) error_positions[s] = found->second;
    }
  }
  // For texts and errors entry.text is an index into the column's spellings, not the string.
  // Logicals are read from entry.number, where nonzero means true.
  std::uint32_t position(const model::CacheRecords::Entry& entry) const {
    auto or_none = [](std::optional<std::uint32_t> at) { return at.value_or(model::kNoItem); };
    switch (entry.kind) {
      case PivotItem::Kind::blank: return or_none(blank);
      case PivotItem::Kind::number: {
        const auto found = numbers.find(std::bit_cast<std::uint64_t>(entry.number + 0.0));
        return found == numbers.end() ? model::kNoItem : found->second;
      }
      case PivotItem::Kind::text: return text_positions[entry.text];
      case PivotItem::Kind::logical: return or_none(entry.number != 0 ? yes : no);
      case PivotItem::Kind::error: return error_positions[entry.text];
    }
    return model::kNoItem;
  }
};

}  // namespace

// Turns a serial day number into yyyy-mm-ddThh:mm:ss. The whole part gives the date and the
// fraction the time: 45292.5 becomes 2024-01-01T12:00:00.
std::string format_xml_date(double serial) {
  std::int64_t days = saturating_floor(serial);
  const double fraction = std::isnan(serial) ? 0 : serial - std::floor(serial);
  // An infinite serial makes the fraction inf - inf, which is NaN, and this test turns it into
  // zero seconds.
  const std::int64_t seconds = std::isnan(fraction) ? 0 : saturating_floor(std::round(fraction * 86400));
  // The 1900 date system counts a 29 February 1900 that did not exist, so serials up to 60 move by
  // one day. 59 gives 1900-02-28, while 60 and 61 both give 1900-03-01.
  if (days <= 60) days += 1;
  // Days since 1 March of year 0, in 400-year eras.
  const std::int64_t z = days > std::numeric_limits<std::int64_t>::max() - 693899 ? days : days + 693899;
  // Rounding down keeps doe between 0 and 146096 for dates before the first era as well. Serial
  // 45292 has z = 739191, which gives era 5, doe 8706, yoe 23, doy 306 and mp 10.
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  // (153 * mp + 2) / 5 is the number of days before month mp, counted from March: 0 for March, 31
  // for April, 306 for January. A doy of 306 is therefore day 1 of January.
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // Years here start in March, so January and February belong to the next calendar year: 23 + 5 *
  // 400 + 1 = 2024.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::string out;
  append_padded(out, year, 4);
  out.push_back('-');
  append_padded(out, month, 2);
  out.push_back('-');
  append_padded(out, day, 2);
  out.push_back('T');
  append_padded(out, seconds / 3600, 2);
  out.push_back(':');
  append_padded(out, (seconds / 60) % 60, 2);
  out.push_back(':');
  append_padded(out, seconds % 60, 2);
  return out;
}

// The item's kind picks the element. The date flag matters for numbers alone, choosing d with a
// formatted date over n; a text in a date field is still written as s.
void write_cache_item(ooxml::XmlWriter& writer, const PivotItem& item, bool date) {
  switch (item.kind) {
    case PivotItem::Kind::blank: writer.empty_element("m"); return;
    case PivotItem::Kind::number:
      if (date) {
        const std::string text = format_xml_date(item.number);
        writer.empty_element("d", {{"v", text}});
      } else {
        const std::string text = ooxml::format_xml_number(item.number);
        writer.empty_element("n", {{"v", text}});
      }
      return;
    case PivotItem::Kind::text: {
      // The encoded text is held in a local because view() is used after the encoding call has
      // ended.
      const ooxml::CowText text = ooxml::encode_xstring(item.text);
      writer.empty_element("s", {{"v", text.view()}});
      return;
    }
    case PivotItem::Kind::logical: writer.empty_element("b", {{"v", item.logical ? "1" : "0"}}); return;
    case PivotItem::Kind::error: writer.empty_element("e", {{"v", item.text}}); return;
  }
}

// Finds the id by which a format code is known in the file: 0 for General, a built-in id within
// the two ranges below, or a custom id from 164 up. The result is empty when no cell style uses
// the code.
std::optional<std::uint32_t> number_format_id(const model::StyleTable& styles, std::string_view code) {
  if (platform::ascii::iequals(code, "General")) return 0;
  if (const auto id = model::builtin_number_format_id(code);
      id && ((*id >= 1 && *id <= 22) || (*id >= 37 && *id <= 49)))
    return *id;
  std::vector<std::string_view> custom;
  for (const model::CellStyle& style : styles.styles()) {
    if (!style.number_format) continue;
    const std::string_view other = *style.number_format;
    // Custom ids follow the first appearance of each distinct code in the style table, and
    // built-in codes take no number. For styles A, B, A, C the code C gets 164 + 2 = 166. The
    // styles part must number its formats the same way, or the ids will point at other formats.
    if (model::builtin_number_format_id(other)) continue;
    if (std::ranges::find(custom, other) != custom.end()) continue;
    if (other == code) return static_cast<std::uint32_t>(164 + custom.size());
    custom.push_back(other);
  }
  return std::nullopt;
}

// The result holds addresses, not copies, so it is good just as long as the workbook's pivot
// tables stay where they are. It follows sheet order.
std::vector<const model::PivotTable*> tables_on_cache(const model::Workbook& workbook,
                                                      std::uint32_t cache_id) {
  std::vector<const model::PivotTable*> tables;
  for (const formula::SheetId sheet : workbook.engine.sheet_order()) {
    for (const model::PivotTable& table : model::sheet_pivots(workbook, sheet))
      if (table.cache_id == cache_id) tables.push_back(&table);
  }
  return tables;
}

// Several slicers on one field collapse into one entry, and slicers with another kind of source
// are passed over.
std::set<std::uint32_t> slicer_fields_on_cache(const model::Workbook& workbook, std::uint32_t cache_id) {
  std::set<std::uint32_t> fields;
  for (const model::SlicerCache& cache : workbook.slicer_caches) {
    const auto* source = std::get_if<model::PivotSlicerSource>(&cache.source);
    if (source && source->cache == cache_id) fields.insert(source->field);
  }
  return fields;
}

// Decides whether a field's values are written once as shared items and referred to by index, or
// in full in each record. The definition and records writers both ask this, so they must be given
// the same tables and slicer fields; otherwise the records would hold indexes into a list the
// definition does not contain.
bool field_uses_shared_items(const model::PivotCache& cache, std::span<const model::PivotTable* const> tables,
                             const std::set<std::uint32_t>& slicer_fields, std::uint32_t field) {
  const model::CacheField& own = cache.fields[field];
  if (own.group || !is_database_field(own, field)) return false;
  // An item map on top of this field refers to its items by position, so the list has to be
  // written.
  for (const model::CacheField& other : cache.fields) {
    if (other.group && other.group->base == field &&
        std::holds_alternative<model::ItemsGroup>(other.group->kind))
      return true;
  }
  for (const model::CalculatedItem& item : cache.calculated_items)
    if (item.field == field) return true;
  for (const model::PivotTable* table : tables)
    if (table_places_field(*table, field)) return true;
  if (slicer_fields.contains(field)) return true;
  // Text and mixed fields share their items even when nothing places them; fields of other kinds
  // are then written inline.
  return own.kind == model::CacheFieldKind::text || own.kind == model::CacheFieldKind::mixed;
}

// Writes the source, then one cacheField per field in cache order, then calculated items and the
// slicer extension where there are any. Field order matters because base, par and the calculated
// items' field refer to fields by index.
std::string write_pivot_cache_definition(const model::PivotCache& cache,
                                         const model::Workbook& workbook,
                                         std::span<const model::PivotTable* const> tables,
                                         const std::set<std::uint32_t>& slicer_fields) {
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  Attributes<8> root;
  root.add("xmlns", kSpreadsheetMainNamespace);
  root.add("xmlns:r", ooxml::kRelationshipsNamespace);
  // The id is fixed, so the relationship from this part to its records part must be named rId1.
  root.add("r:id", "rId1");
  if (cache.refresh_on_load) root.add("refreshOnLoad", "1");
  root.add("createdVersion", "6");
  root.add("refreshedVersion", "6");
  root.add("minRefreshableVersion", "3");
  root.add_number("recordCount", cache.records.size());
  writer.start_element("pivotCacheDefinition", root.list());

  writer.start_element("cacheSource", {{"type", "worksheet"}});
  if (cache.source_kind == model::PivotSource::Kind::range) {
    const model::CellRect& at = cache.source;
    const std::string ref = ooxml::range_ref_text(at.r0, at.c0, at.r1, at.c1);
    writer.empty_element("worksheetSource", {{"ref", ref}, {"sheet", cache.source_sheet}});
  } else {
    writer.empty_element("worksheetSource", {{"name", cache.source_name}});
  }
  writer.end_element("cacheSource");

  Attributes<1> count;
  count.add_number("count", cache.fields.size());
  writer.start_element("cacheFields", count.list());
  for (std::uint32_t index = 0; index < cache.fields.size(); ++index) {
    const model::CacheField& field = cache.fields[index];
    const ooxml::CowText name = ooxml::encode_xstring(field.name);
    const bool database = is_database_field(field, index);
    Attributes<4> attrs;
    attrs.add("name", name.view());
    const std::optional<std::uint32_t> format =
        field.number_format ? number_format_id(workbook.styles, *field.number_format) : std::nullopt;
    // A format code without an id falls back to 0, the General format.
    attrs.add_number("numFmtId", format.value_or(0));
    if (field.formula) attrs.add("formula", *field.formula);
    if (!database) attrs.add("databaseField", "0");
    // A calculated field ends here: it has no stored values, so neither shared items nor a group
    // follow.
    if (field.formula) {
      writer.empty_element("cacheField", attrs.list());
      continue;
    }
    writer.start_element("cacheField", attrs.list());
    if (database) {
      if (field_uses_shared_items(cache, tables, slicer_fields, index)) {
        write_shared_items(writer, field.kind, &field.shared_items, nullptr, 0);
      } else {
        // Passing no items makes the element a summary of the column, with the values left to the
        // records part.
        write_shared_items(writer, field.kind, nullptr, cache.records.column(index), cache.records.size());
      }
    }
    if (field.group) write_field_group(writer, cache, index);
    writer.end_element("cacheField");
  }
  writer.end_element("cacheFields");
  if (!cache.calculated_items.empty()) write_calculated_items(writer, cache);
  if (!slicer_fields.empty()) {
    // Slicer caches name this cache by the id repeated here.
    writer.start_element("extLst");
    writer.start_element("ext", {{"uri", "{725AE2AE-9491-48be-B2B4-4EB974FC3084}"}, {"xmlns:x14", kX14Namespace}});
    Attributes<1> id;
    id.add_number("pivotCacheId", cache.id);
    writer.empty_element("x14:pivotCacheDefinition", id.list());
    writer.end_element("ext");
    writer.end_element("extLst");
  }
  writer.end_element("pivotCacheDefinition");
  return ooxml::finish_xml(std::move(writer));
}

// Writes one r element per record, with values in the order of the database fields. It first
// prepares the columns, so that the choice between index and inline value is made once per field
// and not for each record.
std::string write_pivot_cache_records(const model::PivotCache& cache,
                                      std::span<const model::PivotTable* const> tables,
                                      const std::set<std::uint32_t>& slicer_fields) {
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  const std::size_t count = cache.records.size();
  // Just a size estimate to limit regrowth; longer values are still written in full.
  writer.reserve(count * (8 + 12 * cache.fields.size()));
  Attributes<3> root;
  root.add("xmlns", kSpreadsheetMainNamespace);
  root.add("xmlns:r", ooxml::kRelationshipsNamespace);
  root.add_number("count", count);
  writer.start_element("pivotCacheRecords", root.list());

  // data points into the cache and is not owned. index is set for fields with shared items, and
  // its absence means the values are written inline.
  struct Column {
    const model::CacheRecords::Column* data = nullptr;
    std::optional<ItemIndex> index;
    bool date = false;
  };
  std::vector<Column> columns;
  // Stopping at the records' width keeps column(f) to columns that the records hold; the pointer
  // is dereferenced below without a test.
  for (std::uint32_t f = 0; f < cache.fields.size() && f < cache.records.width(); ++f) {
    if (!is_database_field(cache.fields[f], f)) continue;
    Column column{cache.records.column(f), std::nullopt, cache.fields[f].kind == model::CacheFieldKind::date};
    if (field_uses_shared_items(cache, tables, slicer_fields, f)) {
      column.index.emplace(cache.fields[f].shared_items);
      column.index->index_column(*column.data);
    }
    columns.push_back(std::move(column));
  }
  for (std::size_t r = 0; r < count; ++r) {
    writer.start_element("r");
    for (const Column& column : columns) {
      // A missing entry writes no element at all, unlike a blank, which is a value and gets one.
      if (r >= column.data->entries.size() || !column.data->entries[r].present) continue;
      const model::CacheRecords::Entry& entry = column.data->entries[r];
      if (column.index) {
        const std::uint32_t at = column.index->position(entry);
        if (at == model::kNoItem || at == 0) {
          writer.empty_element("x");
        } else {
          Attributes<1> v;
          v.add_number("v", at);
          writer.empty_element("x", v.list());
        }
      } else {
        // The column's item() rebuilds a full item from the compact entry, so inline values are
        // spelled just as shared items are.
        write_cache_item(writer, column.data->item(entry), column.date);
      }
    }
    writer.end_element("r");
  }
  writer.end_element("pivotCacheRecords");
  return ooxml::finish_xml(std::move(writer));
}

}  // namespace norva::xlsx
