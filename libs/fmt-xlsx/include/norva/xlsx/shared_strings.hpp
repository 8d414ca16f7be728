#pragma once
// The shared string table: every item's plain text, runs joined and phonetic runs left out, each
// held once: the cells that show an item share its bytes, so a text used by every cell of a
// sheet costs its length once.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/value.hpp"
#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::xlsx {

class SharedStrings {
 public:
  std::size_t size() const { return items_.size(); }
  const formula::SharedText& operator[](std::size_t index) const { return items_[index]; }
  void push_back(std::string_view item) {
    items_.emplace_back(item);
    text_bytes_ += item.size();
  }
  std::uint64_t text_bytes() const { return text_bytes_; }

 private:
  std::vector<formula::SharedText> items_;
  std::uint64_t text_bytes_ = 0;
};

// The table read once the reading of the sheets has started: a sheet's part is inflated and its
// first stretches read while the thread reading the workbook reads the table, and the workers
// typing those stretches' cells wait for it.
class SharedStringsRead {
 public:
  using Read = std::function<std::expected<SharedStrings, ooxml::ReadError>()>;

  // An empty table, read.
  SharedStringsRead() = default;
  // The table `read` reads, when the thread reading the workbook first asks for it.
  explicit SharedStringsRead(Read read) : read_(std::move(read)), done_(false) {}
  SharedStringsRead(const SharedStringsRead&) = delete;
  SharedStringsRead& operator=(const SharedStringsRead&) = delete;

  // On the thread reading the workbook: reads the table unless it is read; its fault, or what it
  // threw thrown again.
  std::expected<void, ooxml::ReadError> read();
  // On any thread: the table once read, empty when its reading failed.
  const SharedStrings& table() const {
    if (!done_.load(std::memory_order_acquire)) wait();
    return table_;
  }

 private:
  void wait() const;

  Read read_;
  SharedStrings table_;
  std::optional<ooxml::ReadError> fault_;
  std::exception_ptr thrown_;
  std::atomic<bool> done_ = true;
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
};

// What the texts a workbook's reader holds (each shared string once, every other cell text) may
// add up to; past it the file is refused.
inline constexpr std::uint64_t kMaxImportTextBytes = std::uint64_t{1} << 30;
// The refusal of a part whose texts take the total past that bound.
ooxml::ReadError texts_over_budget(std::string_view part);

// The part's `count` and `uniqueCount` are not looked at: only the items themselves take room.
// The part is read as its bytes come from `source`: what it holds beyond the items is bounded
// by the longest item, never the part.
std::expected<SharedStrings, ooxml::ReadError> read_shared_strings(ooxml::XmlByteSource source,
                                                                  std::string_view part);

}  // namespace norva::xlsx
