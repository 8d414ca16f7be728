#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include <fmt/core.h>

#include "norva/model_sheet/textio.hpp"

namespace norva::core::bench {

// The window benchmark's sheet: 1,000,000 rows of ids, names, regions, numbers, currency prices,
// ISO dates, percentages, codes, logicals and notes under a header row, as CSV text. Opened as
// text, the prices, dates and percentages take their formats as real files' cells do, each cell
// with its own style. The plain twin holds the same values as bare numbers (day counts, amounts,
// fractions), which take no format: the cost of the own styles is the difference of the two.
enum class Formats { kOwn, kNone };

inline std::string make_window_sheet_csv(Formats formats) {
  static constexpr const char* kRegions[] = {"North", "South", "East", "West", "Central"};
  std::string out = "ID,Name,Region,Qty,Price,Shipped,Score,Code,Flag,Note\n";
  for (std::uint64_t i = 1; i <= 1'000'000; ++i) {
    const double price = static_cast<double>(i * 13 % 10000) / 100;
    // Days of 1999 to 2027, scattered: the civil date of a day count, without a time zone.
    const std::uint64_t day = 730'119 + i * 7919 % 10'220;  // days since 0000-03-01
    const std::uint64_t era = day / 146'097, of_era = day % 146'097;
    const std::uint64_t year_of_era = (of_era - of_era / 1460 + of_era / 36'524 - of_era / 146'096) / 365;
    const std::uint64_t of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint64_t shifted_month = (5 * of_year + 2) / 153;
    const std::uint64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    const std::uint64_t day_of_month = of_year - (153 * shifted_month + 2) / 5 + 1;
    const std::uint64_t percent = i * 101 % 100;
    if (formats == Formats::kOwn) {
      fmt::format_to(std::back_inserter(out), "{},Name{},{},{},${:.2f},{}-{:02}-{:02},{}%,",
                     i, i * 7919 % 1000003, kRegions[i % 5], i * 37 % 1000, price, year, month,
                     day_of_month, percent);
    } else {
      // Serial days count from 1899-12-30, which is day 693,899 of the count above.
      fmt::format_to(std::back_inserter(out), "{},Name{},{},{},{:.2f},{},{},", i,
                     i * 7919 % 1000003, kRegions[i % 5], i * 37 % 1000, price, day - 693'899,
                     static_cast<double>(percent) / 100);
    }
    fmt::format_to(std::back_inserter(out), "C{},{},note {}\n", i * 31 % 100000,
                   i % 2 == 0 ? "TRUE" : "FALSE", i % 997);
  }
  return out;
}

inline const std::string& window_sheet_csv() {
  static const std::string text = make_window_sheet_csv(Formats::kOwn);
  return text;
}

inline const std::string& plain_window_sheet_csv() {
  static const std::string text = make_window_sheet_csv(Formats::kNone);
  return text;
}

inline model::TextImportOptions comma_split() {
  model::TextImportOptions options;
  options.split = model::DelimitedSplit{.comma = true, .other = std::nullopt};
  return options;
}

}  // namespace norva::core::bench
