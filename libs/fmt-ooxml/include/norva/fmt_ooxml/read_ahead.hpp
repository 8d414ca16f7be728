#pragma once
// A byte source drained ahead of its reader on a thread of its own: while the reader works on
// one piece the thread makes the next ones, so inflating a part overlaps reading it. The reader
// gets the source's bytes in their order and its fault where it met it; kPieces pieces at most
// are held.

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <thread>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::ooxml {

class ReadAhead {
 public:
  static constexpr std::size_t kPieceBytes = 256 * 1024;
  // Enough for a reader taking a few megabytes at a time, as the sheet reader cutting its rows
  // into stretches does, to find them inflated.
  static constexpr std::size_t kPieces = 16;

  // The source is called on the thread only, and must outlive the reader.
  explicit ReadAhead(XmlByteSource source);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the thread, which has touched the source for the last time once this returns.
  ~ReadAhead();

  // Fills up to `out.size()` bytes; 0 only at the end. The source's fault comes after the bytes
  // it gave before it, and again on every later call.
  std::expected<std::size_t, PackageError> read(std::span<char> out);

  struct Shared;

 private:
  std::unique_ptr<Shared> shared_;
  std::jthread thread_;  // after `shared_`: stopped and joined before that goes
};

}  // namespace norva::ooxml
