#pragma once
// The records that send a sheet's annotations to the page: a patch's entry for a sheet whose
// lists changed, the answer of the annotations query with its formula links, and the comment
// threads of a sheet. Written with every key, lists as [] when empty; never read.

#include <cstdint>
#include <vector>

#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/annotations_json.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core::replies {

using formula::SheetId;

struct PatchSheetAnnotations {
  SheetId sheet = 0;
  std::vector<model::Note> notes;
  std::vector<model::Thread> threads;
  std::vector<model::Hyperlink> hyperlinks;
  friend bool operator==(const PatchSheetAnnotations&, const PatchSheetAnnotations&) = default;
};

struct FormulaLink {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::LinkTarget target;
  friend bool operator==(const FormulaLink&, const FormulaLink&) = default;
};

struct SheetAnnotations {
  SheetId sheet = 0;
  std::vector<model::Note> notes;
  std::vector<model::Thread> threads;
  std::vector<model::Hyperlink> hyperlinks;
  std::vector<FormulaLink> formula_links;
  friend bool operator==(const SheetAnnotations&, const SheetAnnotations&) = default;
};

struct SheetThreads {
  SheetId sheet = 0;
  std::vector<model::Thread> threads;
  friend bool operator==(const SheetThreads&, const SheetThreads&) = default;
};

}  // namespace norva::core::replies

namespace norva::platform::json {

#define NORVA_ANNOTATION_REPLY_WRITE(T)         \
  template <>                                   \
  struct Write<T> {                             \
    static void write(Writer& out, const T& v); \
  };

NORVA_ANNOTATION_REPLY_WRITE(core::replies::PatchSheetAnnotations)
NORVA_ANNOTATION_REPLY_WRITE(core::replies::FormulaLink)
NORVA_ANNOTATION_REPLY_WRITE(core::replies::SheetAnnotations)
NORVA_ANNOTATION_REPLY_WRITE(core::replies::SheetThreads)

#undef NORVA_ANNOTATION_REPLY_WRITE

}  // namespace norva::platform::json
