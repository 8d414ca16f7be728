#pragma once
// The JSON forms of slicers, slicer caches, their sources and sort orders, on both read paths.
// The writers put keys in declaration order and leave out what reads back as the same value.

#include <string_view>

#include "norva/model_sheet/objects.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

namespace json = platform::json;

inline constexpr std::string_view slicer_source_tags[] = {"table", "pivot"};
inline constexpr std::string_view slicer_sort_names[] = {"ascending", "descending"};

json::Result<SlicerSource> read_slicer_source(const json::Value& value, const json::ReadPath& path);
json::Result<SlicerSort> read_slicer_sort(const json::Value& value, const json::ReadPath& path);
json::Result<SlicerCache> read_slicer_cache(const json::Value& value, const json::ReadPath& path);
json::Result<Slicer> read_slicer(const json::Value& value, const json::ReadPath& path);

void write_slicer_source_json(json::Writer& out, const SlicerSource& source);
void write_slicer_sort_json(json::Writer& out, SlicerSort sort);
void write_slicer_cache_json(json::Writer& out, const SlicerCache& cache);
void write_slicer_json(json::Writer& out, const Slicer& slicer);

}  // namespace norva::model

namespace norva::platform::json {
template <>
struct Write<model::SlicerCache> {
  static void write(Writer& out, const model::SlicerCache& cache) {
    model::write_slicer_cache_json(out, cache);
  }
};
template <>
struct Write<model::Slicer> {
  static void write(Writer& out, const model::Slicer& slicer) {
    model::write_slicer_json(out, slicer);
  }
};
}  // namespace norva::platform::json
