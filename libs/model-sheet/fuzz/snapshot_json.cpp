// Any text must read as a snapshot or fail cleanly; a snapshot that reads must write a text that
// reads back as the same record, and must load into a workbook or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace norva::model;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto snapshot = workbook_snapshot_from_json(text);
  // The cell lists are read while parsing; reading the whole tree first must agree.
  auto tree = norva::platform::json::read_text_path(text, read_workbook_snapshot);
  if (snapshot.has_value() != tree.has_value()) std::abort();
  if (!snapshot) {
    const ModelError expected =
        ModelError::with_text(ModelErrorKind::InvalidSnapshot, tree.error().text());
    if (snapshot.error().message() != expected.message()) std::abort();
    return 0;
  }
  if (!(*snapshot == *tree)) std::abort();
  const std::string written = workbook_snapshot_to_json(*snapshot);
  auto again = workbook_snapshot_from_json(written);
  if (!again || !(*again == *snapshot) || workbook_snapshot_to_json(*again) != written)
    std::abort();
  (void)workbook_from_snapshot(std::move(*snapshot));
  return 0;
}
