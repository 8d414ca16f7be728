// Any text as the page or a stored file might hand it over: every shell record reader either reads
// it or fails with a described fault, and the records the shell writes read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norva/desktop/launch.hpp"
#include "norva/desktop/records.hpp"

namespace {

namespace json = norva::platform::json;
using namespace norva::desktop;

template <class Reader>
void read_described(std::string_view text, Reader read) {
  auto record = json::read_text(text, read);
  if (!record && record.error().message.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)path_from_file_url(text);
  read_described(text, read_dialog_text);
  read_described(text, read_paper);
  read_described(text, read_report);
  read_described(text, read_request_type);
  read_described(text, read_menu_texts);
  if (auto entry = json::read_text(text, read_recovery_entry_value)) {
    auto again = json::read_text(to_json(*entry), read_recovery_entry_value);
    if (!again || !(*again == *entry)) std::abort();
  }
  if (auto list = json::read_text(text, read_recent_entries)) {
    auto again = json::read_text(to_json(*list), read_recent_entries);
    if (!again || !(*again == *list)) std::abort();
  }
  return 0;
}
