#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>

#include <fmt/core.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/textio.hpp"
#include "norva/platform/process_memory.hpp"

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

// A command on one of the window's sheets of 1,000,000 rows by 10 columns, request text to reply
// text with the page holding the first block, and its undo, each followed by the block the page
// loads again; each is timed apart, with the reply's size. The allocator is set as the program
// sets it: what a request leaves free is given back before its reply, at a cost that grows with
// the free blocks the request left.
struct RoundTrip {
  double apply_ms = 0, block_after_apply_ms = 0, undo_ms = 0, block_after_undo_ms = 0;
  double apply_reply_kb = 0, undo_reply_kb = 0, block_kb = 0;
  std::string error;  // the head of the first reply that was not ok
};

inline RoundTrip command_round_trip(const std::string& csv, const std::string& command) {
  using Millis = std::chrono::duration<double, std::milli>;
  platform::keep_freed_memory();
  RoundTrip trip;
  Document doc;
  const auto timed = [&](const std::string& request, double* ms, double* kb) {
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = write_reply_json(doc, request);
    if (ms) *ms = Millis(std::chrono::steady_clock::now() - start).count();
    if (kb) *kb = static_cast<double>(reply.size()) / 1024;
    if (!reply.starts_with(R"({"ok")") && trip.error.empty()) trip.error = reply.substr(0, 200);
    return trip.error.empty();
  };
  // Opened as the window opens it, by the request, which leaves the heap as the program has it.
  std::string open = R"({"type":"openText","name":"big.csv",)"
                     R"("options":{"split":{"kind":"delimited","comma":true}},"text":")";
  for (char c : csv) {
    if (c == '\n')
      open += "\\n";
    else
      open += c;
  }
  open += "\"}";
  const std::string block = R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":63,"c1":31})";
  if (!timed(open, nullptr, nullptr) || !timed(block, nullptr, nullptr)) return trip;
  std::string().swap(open);
  timed(R"({"type":"apply","command":)" + command + "}", &trip.apply_ms, &trip.apply_reply_kb);
  timed(block, &trip.block_after_apply_ms, &trip.block_kb);
  timed(R"({"type":"undo"})", &trip.undo_ms, &trip.undo_reply_kb);
  timed(block, &trip.block_after_undo_ms, &trip.block_kb);
  return trip;
}

// The round trip's figures as counters, each name after `prefix`.
inline void report_round_trip(benchmark::State& state, const RoundTrip& trip,
                              const std::string& prefix = {}) {
  if (!trip.error.empty()) state.SkipWithError(trip.error.c_str());
  state.counters[prefix + "apply_ms"] = trip.apply_ms;
  state.counters[prefix + "block_after_apply_ms"] = trip.block_after_apply_ms;
  state.counters[prefix + "undo_ms"] = trip.undo_ms;
  state.counters[prefix + "block_after_undo_ms"] = trip.block_after_undo_ms;
  state.counters[prefix + "apply_reply_KB"] = trip.apply_reply_kb;
  state.counters[prefix + "undo_reply_KB"] = trip.undo_reply_kb;
  state.counters[prefix + "block_KB"] = trip.block_kb;
}

}  // namespace norva::core::bench
