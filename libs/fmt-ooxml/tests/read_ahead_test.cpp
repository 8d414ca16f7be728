#include "norva/fmt_ooxml/read_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace norva::ooxml {
namespace {

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

// Hands out `bytes` `piece` at a time, then the fault if one is given, else the end.
XmlByteSource source_of(const std::string& bytes, std::size_t piece, bool fails = false) {
  return [&bytes, piece, fails, at = std::size_t{0}](std::span<char> out) mutable
             -> std::expected<std::size_t, PackageError> {
    const std::size_t count = std::min({piece, out.size(), bytes.size() - at});
    if (count == 0 && fails) return std::unexpected(PackageError::io("broken source"));
    std::copy_n(bytes.data() + at, count, out.data());
    at += count;
    return count;
  };
}

// Everything read through the read-ahead in reads of `ask` bytes, and the fault that ended it.
std::pair<std::string, std::string> drain(const std::string& bytes, std::size_t piece, std::size_t ask, bool fails) {
  ReadAhead ahead(source_of(bytes, piece, fails));
  std::string got;
  std::string out(ask, '\0');
  while (true) {
    auto read = ahead.read(out);
    if (!read) {
      // A fault stays: the next read meets it again.
      EXPECT_FALSE(ahead.read(out).has_value());
      return {got, read.error().message()};
    }
    if (*read == 0) {
      EXPECT_EQ(ahead.read(out).value_or(1), 0u);
      return {got, ""};
    }
    got.append(out.data(), *read);
  }
}

TEST(ReadAhead, HandsOnTheSourcesBytesAndFaultInOrder) {
  const std::size_t sizes[] = {0, 1, ReadAhead::kPieceBytes, 3 * ReadAhead::kPieceBytes + 17};
  const std::size_t pieces[] = {1 << 12, 1000, ReadAhead::kPieceBytes + 5};
  const std::size_t asks[] = {1, 4096, 1 << 20};
  for (const std::size_t size : sizes) {
    const std::string bytes = pattern(size);
    for (const std::size_t piece : pieces) {
      for (const std::size_t ask : asks) {
        if (ask == 1 && size > ReadAhead::kPieceBytes) continue;  // a byte a time adds nothing there
        for (const bool fails : {false, true}) {
          const auto [got, fault] = drain(bytes, piece, ask, fails);
          EXPECT_TRUE(got == bytes) << size << " in " << piece << " asked " << ask << ": " << got.size();
          EXPECT_EQ(fault.find("broken source") != std::string::npos, fails) << fault;
        }
      }
    }
  }
}

// A reader that stops early stops the thread, which may be waiting to hand on a piece.
TEST(ReadAhead, AReaderStoppingEarlyStopsTheThread) {
  const std::string bytes = pattern(5 * ReadAhead::kPieceBytes);
  for (const std::size_t reads : {0, 1, 3}) {
    ReadAhead ahead(source_of(bytes, 1 << 16));
    std::string out(1000, '\0');
    for (std::size_t i = 0; i < reads; ++i) {
      auto read = ahead.read(out);
      ASSERT_TRUE(read && *read > 0);
      EXPECT_EQ(std::string_view(out.data(), *read), std::string_view(bytes).substr(i * 1000, *read));
    }
  }
}

}  // namespace
}  // namespace norva::ooxml
