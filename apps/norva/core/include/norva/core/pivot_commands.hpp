#pragma once
// The records of the pivot commands, read from their payloads; src/pivot_commands.cpp has their
// fields and src/pivots.cpp their handlers.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "norva/model_sheet/pivot/json.hpp"

namespace norva::core {

namespace commands {

struct CreatePivot {
  model::PivotSourceSpec source;
  model::PivotTarget target;
  model::PivotFields fields;
  friend bool operator==(const CreatePivot&, const CreatePivot&) = default;
};

struct UpdatePivot {
  std::uint32_t id = 0;
  model::PivotPatch patch;
  friend bool operator==(const UpdatePivot&, const UpdatePivot&) = default;
};

struct RefreshPivot {
  std::optional<std::uint32_t> id;  // none: every cache that can be refreshed
  friend bool operator==(const RefreshPivot&, const RefreshPivot&) = default;
};

struct DeletePivot {
  std::uint32_t id = 0;
  friend bool operator==(const DeletePivot&, const DeletePivot&) = default;
};

struct MovePivot {
  std::uint32_t id = 0;
  model::PivotTarget target;
  friend bool operator==(const MovePivot&, const MovePivot&) = default;
};

struct ExpandCollapse {
  std::uint32_t id = 0;
  std::uint32_t field = 0;
  std::optional<std::uint32_t> item;  // none: every item of the field
  bool collapsed = false;
  friend bool operator==(const ExpandCollapse&, const ExpandCollapse&) = default;
};

struct SetPageFilter {
  std::uint32_t id = 0;
  std::uint32_t field = 0;
  std::optional<std::set<std::uint32_t>> selected;  // none: all items pass
  friend bool operator==(const SetPageFilter&, const SetPageFilter&) = default;
};

struct ChangePivotSource {
  std::uint32_t id = 0;
  model::PivotSourceSpec source;
  friend bool operator==(const ChangePivotSource&, const ChangePivotSource&) = default;
};

struct ShowPivotDetails {
  std::uint32_t id = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const ShowPivotDetails&, const ShowPivotDetails&) = default;
};

struct GroupPivotField {
  std::uint32_t id = 0;
  std::uint32_t field = 0;
  model::GroupSpec group;
  friend bool operator==(const GroupPivotField&, const GroupPivotField&) = default;
};

struct UngroupPivotField {
  std::uint32_t id = 0;
  std::uint32_t field = 0;
  std::optional<std::vector<std::uint32_t>> items;  // none: the whole grouping
  friend bool operator==(const UngroupPivotField&, const UngroupPivotField&) = default;
};

struct SetCalculatedField {
  std::uint32_t id = 0;
  std::optional<std::uint32_t> field;  // none: a new field
  std::string name;
  std::optional<std::string> formula;  // none: remove the field
  friend bool operator==(const SetCalculatedField&, const SetCalculatedField&) = default;
};

struct SetCalculatedItem {
  std::uint32_t id = 0;
  std::uint32_t field = 0;
  std::optional<std::uint32_t> item;  // none: a new item
  std::string name;
  std::optional<std::string> formula;  // none: remove the item
  friend bool operator==(const SetCalculatedItem&, const SetCalculatedItem&) = default;
};

struct ShowReportFilterPages {
  std::uint32_t id = 0;
  std::uint32_t field = 0;
  friend bool operator==(const ShowReportFilterPages&, const ShowReportFilterPages&) = default;
};

}  // namespace commands

}  // namespace norva::core
