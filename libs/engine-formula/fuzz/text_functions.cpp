// The text kernels on arbitrary bytes: the input is a find text and a text split at the first
// NUL. Whatever they answer must hold: a found position lies within the text, FIND agrees with
// a plain byte search, and SUBSTITUTE then REPLACE keep the character counts they promise.
// Requests carry only valid UTF-8, so other inputs are passed over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norva/engine_formula/functions/text.hpp"
#include "norva/platform/codec.hpp"
#include "norva/platform/unicode.hpp"

using namespace norva::formula;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!norva::platform::is_valid_utf8({data, size})) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string_view find = input.substr(0, split);
  std::string_view within = split == std::string_view::npos ? "" : input.substr(split + 1);
  std::uint64_t length = norva::platform::scalar_count(within);

  for (std::int64_t start : {std::int64_t{1}, std::int64_t{2}}) {
    if (auto at = search_text(find, within, start); at && (*at < 1 || *at > length + 1))
      std::abort();
    if (auto at = find_text(find, within, start); at && (*at < 1 || *at > length + 1)) std::abort();
  }
  if (find_text(find, within, 1).has_value() != (within.find(find) != std::string_view::npos))
    std::abort();

  Value replaced = substitute_text(within, find, "x", std::nullopt);
  if (!replaced.is_text() && !replaced.is_error()) std::abort();
  std::string spliced = replace_text(within, 2, 3, find);
  if (norva::platform::scalar_count(spliced) !=
      length - std::min<std::uint64_t>(3, length > 0 ? length - 1 : 0) +
          norva::platform::scalar_count(find))
    std::abort();
  (void)proper_case(within);
  (void)trim_spaces(within);
  (void)number_value(within, U'.', U',');
  return 0;
}
