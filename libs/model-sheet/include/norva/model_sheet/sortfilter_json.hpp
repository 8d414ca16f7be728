#pragma once
// The JSON forms of the sort state and the auto filter, shared by snapshots and command payloads.
// Readers take a path (json_paths.hpp): buffered for payloads, where tags may also be given by
// index, and text for the snapshot.

#include <optional>
#include <string_view>
#include <vector>

#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/sortfilter.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

namespace json = platform::json;

void write_sort_key_json(json::Writer& out, const SortKey& key);
void write_sort_state_json(json::Writer& out, const SortState& state);
void write_filter_json(json::Writer& out, const Filter& filter);
void write_auto_filter_json(json::Writer& out, const AutoFilter& filter);

json::Result<SortKey> read_sort_key(const json::Value& value, const json::ReadPath& path);
json::Result<std::vector<SortKey>> read_sort_keys(const json::Value& value,
                                                  const json::ReadPath& path);
json::Result<SortState> read_sort_state(const json::Value& value, const json::ReadPath& path);
// null is none.
json::Result<std::optional<SortState>> read_sort_state_option(const json::Value& value,
                                                              const json::ReadPath& path);
json::Result<Filter> read_filter(const json::Value& value, const json::ReadPath& path);
json::Result<std::optional<Filter>> read_filter_option(const json::Value& value,
                                                       const json::ReadPath& path);
json::Result<AutoFilter> read_auto_filter(const json::Value& value, const json::ReadPath& path);
json::Result<std::optional<AutoFilter>> read_auto_filter_option(const json::Value& value,
                                                                const json::ReadPath& path);

}  // namespace norva::model
