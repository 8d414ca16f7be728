#pragma once
// The JSON forms of conditional-format rules, validations and the conditional display of a
// cell. Writers are compact, keys in declared order, leaving out what the record leaves unset.
// Readers take the object and the array form, skip unknown keys and refuse repeated ones. A rule's
// kind is always read from its parsed value; the path only decides whether a kind's tag may be
// given as its index (buffered: commands and requests) or must be its name (text: the snapshot).

#include <vector>

#include "norva/model_sheet/cf_eval.hpp"
#include "norva/model_sheet/color_json.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

inline constexpr std::string_view validation_kind_tags[] = {"any",  "list", "whole",      "decimal",
                                                            "date", "time", "textLength", "custom"};
inline constexpr std::string_view list_source_tags[] = {"formula", "literal"};
inline constexpr std::string_view error_style_names[] = {"stop", "warning", "information"};

json::Result<CfValue> read_cf_value(const json::Value& value);
json::Result<CfKind> read_cf_kind(const json::Value& value, const json::ReadPath& path);
json::Result<CfRule> read_cf_rule(const json::Value& value, const json::ReadPath& path);
json::Result<std::vector<CfRule>> read_cf_rule_list(const json::Value& value,
                                                    const json::ReadPath& path);
json::Result<DataValidation> read_data_validation(const json::Value& value,
                                                  const json::ReadPath& path);
json::Result<std::vector<DataValidation>> read_validation_list(const json::Value& value,
                                                               const json::ReadPath& path);

// The buffered path, for the records inside commands and requests.
json::Result<CfRule> read_cf_rule_content(const json::Value& value);
json::Result<DataValidation> read_data_validation_content(const json::Value& value);

}  // namespace norva::model

namespace norva::platform::json {

#define NORVA_CONDFMT_WRITE(T)                  \
  template <>                                   \
  struct Write<T> {                             \
    static void write(Writer& out, const T& v); \
  };

NORVA_CONDFMT_WRITE(model::CfValue)
NORVA_CONDFMT_WRITE(model::ColorPoint)
NORVA_CONDFMT_WRITE(model::CfKind)
NORVA_CONDFMT_WRITE(model::CfRule)
NORVA_CONDFMT_WRITE(model::DataValidation)
NORVA_CONDFMT_WRITE(model::CfBar)
NORVA_CONDFMT_WRITE(model::CfDisplay)

#undef NORVA_CONDFMT_WRITE

}  // namespace norva::platform::json
