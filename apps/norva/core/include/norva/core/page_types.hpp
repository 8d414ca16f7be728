#pragma once
// The protocol's kinds as the page's TypeScript types see them: each command, request and reply
// kind with the shape of its keys, from the descriptions that read and write them. The records
// the page declares itself (its store types) are named, not spelled out.

#include <string_view>
#include <vector>

#include "norva/core/query_reply.hpp"
#include "norva/core/reply.hpp"
#include "norva/core_model/chart.hpp"
#include "norva/platform/json_shape.hpp"

namespace norva::core {

struct NorvaCommand;

struct KindShape {
  std::string_view tag;
  platform::json::Shape shape;
  std::string_view reply = {};  // a request's reply kind
};

std::vector<KindShape> command_shapes();
std::vector<KindShape> request_shapes();
std::vector<KindShape> reply_shapes();

}  // namespace norva::core

namespace norva::platform::json {

#define NORVA_PAGE_TYPE(Type, Name)                     \
  template <>                                           \
  struct Describe<Type> {                               \
    static constexpr std::string_view kKind = "object"; \
    static std::string text(Shape& shape) {             \
      shape.named.emplace(Name);                        \
      return Name;                                      \
    }                                                   \
  }
NORVA_PAGE_TYPE(core::ApplyReply, "ApplyReply");
NORVA_PAGE_TYPE(core::CalcOptionsInfo, "CalcOptionsInfo");
NORVA_PAGE_TYPE(core::CellCf, "CellCf");
NORVA_PAGE_TYPE(core::CellDisplay, "CellDisplay");
NORVA_PAGE_TYPE(core::CellRect, "Rect");
NORVA_PAGE_TYPE(core::DocumentInfo, "DocumentInfo");
NORVA_PAGE_TYPE(core::ImportWarning, "ImportWarning");
NORVA_PAGE_TYPE(core::Patch, "Patch");
NORVA_PAGE_TYPE(core::RangeSnapshot, "RangeSnapshot");
NORVA_PAGE_TYPE(core::SheetInfo, "SheetInfo");
NORVA_PAGE_TYPE(model::CellStyle, "CellStyle");
#undef NORVA_PAGE_TYPE

// Records the page reads by its own means: typed "unknown" there, but a reply is still refused
// when one is not an object.
#define NORVA_PAGE_RECORD(Type)                         \
  template <>                                           \
  struct Describe<Type> {                               \
    static constexpr std::string_view kKind = "object"; \
    static std::string text(Shape&) { return "unknown"; } \
  }
NORVA_PAGE_RECORD(coremodel::ChartSeriesData);
NORVA_PAGE_RECORD(core::DecodedText);
NORVA_PAGE_RECORD(core::Evaluation);
NORVA_PAGE_RECORD(core::GoalSeekReply);
NORVA_PAGE_RECORD(core::LineColors);
NORVA_PAGE_RECORD(core::PivotSourceInfo);
NORVA_PAGE_RECORD(core::ValidationResult);
NORVA_PAGE_RECORD(core::replies::SheetAnnotations);
#undef NORVA_PAGE_RECORD

// Declared in the same generated file.
template <>
struct Describe<core::NorvaCommand> {
  static constexpr std::string_view kKind = "object";
  static std::string text(Shape&) { return "NorvaCommand"; }
};

}  // namespace norva::platform::json
