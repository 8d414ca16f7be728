#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include <fmt/core.h>

#include "norva/model_sheet/textio.hpp"

namespace norva::core::bench {

// The window benchmark's sheet: 1,000,000 rows of ids, names, regions, numbers, codes, logicals
// and notes under a header row, as CSV text.
inline const std::string& window_sheet_csv() {
  static const std::string text = [] {
    static constexpr const char* kRegions[] = {"North", "South", "East", "West", "Central"};
    std::string out = "ID,Name,Region,Qty,Price,Cost,Score,Code,Flag,Note\n";
    for (std::uint64_t i = 1; i <= 1'000'000; ++i) {
      const double price = static_cast<double>(i * 13 % 10000) / 100;
      fmt::format_to(std::back_inserter(out), "{},Name{},{},{},{},{},{},C{},{},note {}\n", i,
                     i * 7919 % 1000003, kRegions[i % 5], i * 37 % 1000, price,
                     static_cast<double>(static_cast<std::int64_t>(price * 60 + 0.5)) / 100,
                     i * 101 % 100, i * 31 % 100000, i % 2 == 0 ? "TRUE" : "FALSE", i % 997);
    }
    return out;
  }();
  return text;
}

inline model::TextImportOptions comma_split() {
  model::TextImportOptions options;
  options.split = model::DelimitedSplit{.comma = true, .other = std::nullopt};
  return options;
}

}  // namespace norva::core::bench
