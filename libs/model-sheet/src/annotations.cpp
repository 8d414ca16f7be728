#include "norva/model_sheet/annotations.hpp"

#include <fmt/format.h>

namespace norva::model {

namespace {

std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace

std::string copied_comment_id(std::uint32_t sheet, std::unordered_set<std::string>& used,
                              std::string_view old_id) {
  for (std::uint64_t n = 0;; ++n) {
    std::string seed = fmt::format("copy:{}:{}:{}", old_id, sheet, n);
    std::uint64_t h1 = fnv1a(seed, 0xCBF29CE484222325ull);
    std::uint64_t h2 = fnv1a(seed, 0x6C62272E07BB0142ull);
    std::string id =
        fmt::format("{{{:08X}-{:04X}-4{:03X}-8{:03X}-{:012X}}}", h1 >> 32, (h1 >> 16) & 0xFFFF,
                    h1 & 0xFFF, (h2 >> 48) & 0xFFF, h2 & 0xFFFFFFFFFFFFull);
    if (used.insert(id).second) return id;
  }
}

}  // namespace norva::model
