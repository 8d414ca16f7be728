#include "norva/model_sheet/annotations.hpp"

#include <fmt/format.h>

#include "norva/model_sheet/annotation_helpers.hpp"

namespace norva::model {

std::string copied_comment_id(std::uint32_t sheet, std::unordered_set<std::string>& used,
                              std::string_view old_id) {
  for (std::uint64_t n = 0;; ++n) {
    std::string id = guid_from_text_hash(fmt::format("copy:{}:{}:{}", old_id, sheet, n));
    if (used.insert(id).second) return id;
  }
}

}  // namespace norva::model
