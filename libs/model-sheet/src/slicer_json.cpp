/*
 * Turns slicer caches and slicers into JSON and back. On the way in, field tables pair each JSON
 * key with a record member, and the json helpers walk them, returning a Result that carries the
 * first failure outward. On the way out, the writers emit the same keys by hand and leave out
 * several members that stand at their defaults. Reader and writer therefore have to agree on key
 * names, tag order and defaults; a change to one side alone breaks the round trip.
 */
#include "norva/model_sheet/slicer_json.hpp"

#include <utility>

#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/pivot/json.hpp"

namespace norva::model {
namespace {

using json::ReadPath;
using json::Result;
using json::Value;

// The result is a std::set, so an index listed twice is kept once and the order in the input is
// lost.
Result<std::set<std::uint32_t>> item_set(const Value& value) { return read_item_set(value); }

// Both variants are read as their own record type, while the caller returns the variant; the error
// passes through unchanged and the value is moved into the alternative of its type.
template <class R>
Result<SlicerSource> widen(Result<R> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  return SlicerSource(std::move(*read));
}

// A variant's keys after its tag; in the array form nothing may follow the last of them.
template <class R, class... F>
Result<R> read_payload(const json::Struct<R, F...>& fields, const json::Tagged& tagged,
                       const Value& value, const ReadPath& path) {
  constexpr std::size_t count = json::Struct<R, F...>::kFields;
  // The Table source has two fields, so an array payload of three items fails here and items[2],
  // the first surplus one, is reported. Object payloads skip this test.
  if (tagged.payload.is_array && tagged.payload.items.size() > count) {
    return std::unexpected(path.too_many(value, tagged.payload.items[count]));
  }
  return fields.read(tagged.payload);
}

constexpr json::Struct kTableSource{"struct variant SlicerSource::Table",
                                    json::required("table", &TableSlicerSource::table),
                                    json::required("column", &TableSlicerSource::column)};
// A missing pivots key is accepted on reading, though the writer puts it out even when the list is
// empty.
constexpr json::Struct kPivotSource{"struct variant SlicerSource::Pivot",
                                    json::required("cache", &PivotSlicerSource::cache),
                                    json::required("field", &PivotSlicerSource::field),
                                    json::defaulted("pivots", &PivotSlicerSource::pivots)};

}  // namespace

Result<SlicerSource> read_slicer_source(const Value& value, const ReadPath& path) {
  const json::TagSet tags{"kind", slicer_source_tags, "internally tagged enum SlicerSource",
                          !path.is_text()};
  auto tagged = json::read_tagged(value, tags);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  // Index 0 is the first entry of slicer_source_tags and has to stay the Table tag; every other
  // index is read as a pivot source, so a new tag needs its own branch here.
  if (tagged->index == 0) return widen(read_payload(kTableSource, *tagged, value, path));
  return widen(read_payload(kPivotSource, *tagged, value, path));
}

Result<SlicerSort> read_slicer_sort(const Value& value, const ReadPath& path) {
  return json::read_enum<SlicerSort>(value, slicer_sort_names, path);
}

Result<SlicerCache> read_slicer_cache(const Value& value, const ReadPath& path) {
  using C = SlicerCache;
  // Built on each call, unlike the constant tables above, because on_path ties the nested readers
  // to this call's path.
  const json::Struct fields{
      "struct SlicerCache", json::required("name", &C::name),
      json::required("sourceName", &C::source_name),
      json::required("source", &C::source, json::on_path(path, read_slicer_source)),
      json::defaulted("hidden", &C::hidden, &item_set),
      json::defaulted("sort", &C::sort, json::on_path(path, read_slicer_sort))};
  return json::read_record(fields, value, path);
}

Result<Slicer> read_slicer(const Value& value, const ReadPath& path) {
  using S = Slicer;
  // Declaration order of the JSON form, which is not the record's.
  const json::Struct fields{
      "struct Slicer",
      json::required("id", &S::id),
      json::required("name", &S::name),
      json::required("cache", &S::cache),
      json::required("caption", &S::caption),
      json::defaulted("showCaption", &S::show_caption),
      json::defaulted("columns", &S::columns),
      json::defaulted("rowHeight", &S::row_height),
      json::required("style", &S::style),
      json::required("anchor", &S::anchor, json::on_path(path, read_chart_anchor))};
  return json::read_record(fields, value, path);
}

void write_slicer_source_json(json::Writer& out, const SlicerSource& source) {
  out.begin_object();
  // The variant's index picks the tag, so the alternatives of SlicerSource and the entries of
  // slicer_source_tags must keep the same order.
  out.member("kind", slicer_source_tags[source.index()]);
  if (const auto* table = std::get_if<TableSlicerSource>(&source)) {
    out.member("table", table->table);
    out.member("column", table->column);
  } else {
    // With a third alternative, std::get would throw here for any source that is neither table nor
    // pivot.
    const auto& pivot = std::get<PivotSlicerSource>(source);
    out.member("cache", pivot.cache);
    out.member("field", pivot.field);
    out.member("pivots", pivot.pivots);
  }
  out.end_object();
}

void write_slicer_sort_json(json::Writer& out, SlicerSort sort) {
  // The enumerator's number is the index into the names, so reordering either list changes what is
  // written.
  out.string(slicer_sort_names[static_cast<std::size_t>(sort)]);
}

void write_slicer_cache_json(json::Writer& out, const SlicerCache& cache) {
  out.begin_object();
  out.member("name", cache.name);
  out.member("sourceName", cache.source_name);
  out.key("source");
  write_slicer_source_json(out, cache.source);
  if (!cache.hidden.empty()) {
    out.key("hidden");
    out.begin_array();
    for (std::uint32_t item : cache.hidden)
      out.value(item);
    out.end_array();
  }
  // Ascending is expressed by the key's absence, so it must remain the value a reader fills in for
  // a missing sort.
  if (cache.sort != SlicerSort::Ascending) {
    out.key("sort");
    write_slicer_sort_json(out, cache.sort);
  }
  out.end_object();
}

void write_slicer_json(json::Writer& out, const Slicer& slicer) {
  out.begin_object();
  out.member("id", slicer.id);
  out.member("name", slicer.name);
  out.member("cache", slicer.cache);
  out.member("caption", slicer.caption);
  // Written only when false; a caption that is shown leaves no key.
  if (!slicer.show_caption) out.member("showCaption", false);
  if (slicer.columns != kDefaultSlicerColumns) out.member("columns", slicer.columns);
  if (slicer.row_height != kDefaultSlicerRowHeight) out.member("rowHeight", slicer.row_height);
  out.member("style", slicer.style);
  // The key comes first and the anchor writer then supplies its value, so nothing may be written
  // between the two.
  out.key("anchor");
  write_chart_anchor_json(out, slicer.anchor);
  out.end_object();
}

}  // namespace norva::model
