#include "norva/fmt_ooxml/zip.hpp"

#include <random>
#include <stdexcept>
#include <vector>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "norva/platform/worker_pool.hpp"
#include "zip_fixture.hpp"

namespace norva::ooxml {
namespace {

std::string sample(std::size_t size, bool random) {
  std::string data(size, '\0');
  std::mt19937 rng(42);
  for (std::size_t idx = 0; idx < size; ++idx) {
    data[idx] = random ? static_cast<char>(rng()) : "<row r=\"1\"><c><v>12</v></c></row>"[idx % 33];
  }
  return data;
}

TEST(Deflate, ChunkedStreamsInflateBackAtEveryChunkEdge) {
  platform::WorkerPool one(1);
  platform::WorkerPool many(5);
  const std::size_t sizes[] = {0,
                               1,
                               kDeflateChunkBytes - 1,
                               kDeflateChunkBytes,
                               kDeflateChunkBytes + 1,
                               kDeflateChunkBytes * 3 + kDeflateChunkBytes / 2};
  for (const bool random : {false, true}) {
    for (const std::size_t size : sizes) {
      const std::string data = sample(size, random);
      const std::string single = deflate_chunked(data, &one);
      EXPECT_EQ(deflate_chunked(data, &many), single) << size;
      auto inflated = inflate_exact(single, data.size());
      ASSERT_TRUE(inflated) << size;
      EXPECT_TRUE(*inflated == data) << size;
    }
  }
  // Priming each chunk with the one before keeps the ratio of one whole stream.
  const std::string regular = sample(kDeflateChunkBytes * 8, false);
  EXPECT_LT(deflate_chunked(regular).size(), regular.size() / 50);
}

// Contents cut into pieces that end inside, at and across chunk edges, with empty pieces, pieces
// bigger than a chunk and dictionaries reaching back over several pieces, deflated apart and all
// in one batch.
TEST(Deflate, PiecesMadeOnThePoolGiveTheStreamOfTheJoinedContent) {
  constexpr std::size_t kChunk = kDeflateChunkBytes;
  const std::vector<std::vector<std::size_t>> layouts = {
      {},
      {0},
      {0, 0, 0},
      {1},
      {kChunk},
      {kChunk, 0},
      {kChunk - 1, 1},
      {kChunk - 1, 1, 0, 1},
      {kChunk + 1},
      {10, kChunk - 10, kChunk, 0, 5},
      {3 * kChunk + 7, 11, 0, kChunk - 18},
      {kChunk - 100, 50, 50, 50, 20000, 0, 4 * kChunk},
      std::vector<std::size_t>(600, 1000),
  };
  platform::WorkerPool one(1);
  platform::WorkerPool many(5);
  for (const bool random : {false, true}) {
    std::vector<std::string> datas;
    datas.reserve(layouts.size());  // the sources hold on to them
    std::vector<PieceSource> sources;
    for (const std::vector<std::size_t>& layout : layouts) {
      std::size_t size = 0;
      for (const std::size_t piece : layout) size += piece;
      datas.push_back(sample(size, random));
      std::vector<std::size_t> starts = {0};
      for (const std::size_t piece : layout) starts.push_back(starts.back() + piece);
      sources.push_back({layout.size(), [&data = datas.back(), starts](std::size_t index) {
                           return data.substr(starts[index], starts[index + 1] - starts[index]);
                         }});
    }
    for (platform::WorkerPool* pool : {&one, &many}) {
      std::vector<DeflatedContent> batch = deflate_pieces(sources, pool);
      ASSERT_EQ(batch.size(), layouts.size());
      for (std::size_t layout = 0; layout < layouts.size(); ++layout) {
        const std::string whole = deflate_chunked(datas[layout], &one);
        const std::vector<DeflatedContent> alone = deflate_pieces(std::span(&sources[layout], 1), pool);
        for (const DeflatedContent& content : {batch[layout], alone.front()}) {
          std::string stream;
          for (const std::string& bytes : content.stream) stream.append(bytes);
          EXPECT_TRUE(stream == whole) << layout << " " << pool->thread_count();
          EXPECT_EQ(content.stream_size(), whole.size());
          EXPECT_EQ(content.size, datas[layout].size());
          EXPECT_EQ(content.crc, crc32_of(datas[layout])) << layout;
        }
      }
    }
  }
}

TEST(Deflate, APieceThatFailsStopsEveryThread) {
  platform::WorkerPool many(4);
  const PieceSource failing[] = {{80, [](std::size_t index) {
                                    if (index == 37) throw std::runtime_error("piece 37");
                                    return std::string(50000, 'x');
                                  }}};
  EXPECT_THROW(deflate_pieces(failing, &many), std::runtime_error);
  // The pool is free for the next batch.
  const PieceSource small[] = {{3, [](std::size_t) { return std::string("ab"); }}};
  EXPECT_EQ(deflate_pieces(small, &many).front().size, 6u);
}

TEST(Deflate, InflateRefusesWrongSizes) {
  const std::string data = sample(1000, false);
  const std::string deflated = deflate_chunked(data);
  EXPECT_EQ(inflate_exact(deflated, 999).error().message(), "i/o error: content longer than its declared size");
  EXPECT_EQ(inflate_exact(deflated, 1001).error().message(), "i/o error: content shorter than its declared size");
  EXPECT_EQ(inflate_exact("\xFF\xFF\xFF", 10).error().message(), "i/o error: invalid deflate data");
}

// The whole content read through the entry reader in pieces of `piece` bytes, or its error.
std::expected<std::string, PackageError> read_in_pieces(const ZipEntrySource& entry, std::size_t piece,
                                                        ArchiveMemory memory = ArchiveMemory::kept) {
  ZipEntryReader reader(entry, memory);
  std::string out;
  std::string buffer(piece, '\0');
  while (true) {
    auto got = reader.read(buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return out;
    out.append(buffer, 0, *got);
  }
}

TEST(Zip, EntryReaderGivesTheContentInPiecesAndChecksItAsItComes) {
  for (const bool random : {false, true}) {
    const std::string data = sample(kDeflateChunkBytes * 3 + 5, random);
    const std::string deflated = deflate_chunked(data);
    const ZipEntrySource entries[] = {
        {"d.xml", 8, crc32_of(data), deflated, data.size()},
        {"s.xml", 0, crc32_of(data), data, data.size()},
    };
    for (const ZipEntrySource& entry : entries) {
      for (const std::size_t piece : {1u, 1000u, 1u << 20}) {
        auto read = read_in_pieces(entry, piece);
        ASSERT_TRUE(read) << entry.name << " " << piece << ": " << read.error().message();
        EXPECT_TRUE(*read == data) << entry.name << " " << piece;
      }
    }
  }
  const std::string data = sample(1000, false);
  const std::string deflated = deflate_chunked(data);
  struct Case {
    ZipEntrySource entry;
    std::string error;
  };
  const Case cases[] = {
      {{"a.xml", 8, crc32_of(data), deflated, 999}, "i/o error: content longer than its declared size in entry a.xml"},
      {{"a.xml", 8, crc32_of(data), deflated, 1001}, "i/o error: content shorter than its declared size in entry a.xml"},
      {{"a.xml", 8, crc32_of(data), std::string_view(deflated).substr(0, deflated.size() / 2), 1000},
       "i/o error: invalid deflate data in entry a.xml"},
      {{"a.xml", 8, crc32_of(data), "\xFF\xFF\xFF", 1000}, "i/o error: invalid deflate data in entry a.xml"},
      {{"a.xml", 8, crc32_of(data) ^ 1, deflated, 1000}, "i/o error: CRC mismatch in entry a.xml"},
      {{"a.xml", 0, crc32_of(data) ^ 1, data, 1000}, "i/o error: CRC mismatch in entry a.xml"},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {7u, 4096u}) {
      auto read = read_in_pieces(c.entry, piece);
      ASSERT_FALSE(read) << c.error;
      EXPECT_EQ(read.error().message(), c.error);
      // The whole-entry inflate gives the same fault.
      EXPECT_EQ(inflate_entry(c.entry).error().message(), c.error);
    }
  }
}

// Read once from memory that is the reader's, an entry's content is the same while the pages
// under what was read go back to the system (reading again as zeros), and nothing around it does.
TEST(Zip, EntryReaderGivesBackThePagesItHasRead) {
  const std::string data = sample(std::size_t{8} << 20, true);
  std::string archive = "head" + deflate_chunked(data) + "tail";
  const ZipEntrySource entry{"d.xml", 8, crc32_of(data), std::string_view(archive).substr(4, archive.size() - 8),
                             data.size()};
  auto read = read_in_pieces(entry, 1 << 16, ArchiveMemory::given_back);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(*read == data);
  EXPECT_EQ(archive.substr(0, 4), "head");
  EXPECT_EQ(archive.substr(archive.size() - 4), "tail");
  const std::string_view middle(archive.data() + archive.size() / 2, 1 << 16);
  EXPECT_EQ(middle.find_first_not_of('\0'), std::string_view::npos);
}

TEST(Zip, ArchiveRoundTripKeepsNamesAndBytes) {
  const std::string big = sample(kDeflateChunkBytes * 2 + 17, true);
  const ZipEntryView entries[] = {{"a.xml", "<a/>"}, {"empty", ""}, {"d\xC3\xA9j\xC3\xA0/b.bin", big}};
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  auto bytes = write_zip(entries, &one);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(*bytes == *write_zip(entries, &many));
  // An entry handed over deflated is the entry deflated by the writer.
  const PieceSource pieces[] = {{2, [&](std::size_t index) { return index == 0 ? big.substr(0, 1000) : big.substr(1000); }}};
  const DeflatedContent deflated = deflate_pieces(pieces, &many).front();
  const ZipEntryView handed[] = {entries[0], entries[1], {entries[2].name, {}, &deflated}};
  EXPECT_TRUE(*bytes == *write_zip(handed, &one));
  for (platform::WorkerPool* pool : {&one, &many}) {
    auto read = read_zip(*bytes, {}, pool);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3u);
    for (std::size_t idx = 0; idx < 3; ++idx) {
      EXPECT_EQ(read->at(idx).name, entries[idx].name);
      EXPECT_TRUE(read->at(idx).data == entries[idx].data);
    }
  }
}


// What an archive's headers say, field by field: per entry "local <version> <compressed>
// <size> <extra: id length values...> | central <made by> <version> <compressed> <size>
// <offset> <extra...>", then the ZIP64 end record and locator when there are any, then the end
// record's count, directory size and offset. Values are in hex.
std::vector<std::string> headers_of(const platform::Bytes& bytes) {
  using testing_zip::little_endian;
  const auto hex = [&](std::size_t at, std::size_t width) {
    return fmt::format("{:x}", little_endian(bytes, at, width));
  };
  const auto extra = [&](std::size_t at, std::size_t length) {
    std::string out;
    for (std::size_t end = at + length; at < end;) {
      const auto size = little_endian(bytes, at + 2, 2);
      out += " [" + hex(at, 2) + " " + hex(at + 2, 2);
      for (std::size_t field = 0; field < size / 8; ++field) out += " " + hex(at + 4 + field * 8, 8);
      out += "]";
      at += 4 + size;
    }
    return out;
  };
  std::vector<std::string> out;
  const std::size_t end = bytes.size() - 22;
  // The directory's offset is in the ZIP64 end record, which the locator points to, when the end
  // record's is saturated; an entry's offset, likewise, last in its extra field.
  std::size_t at = little_endian(bytes, end + 16, 4);
  if (at == 0xFFFFFFFF) at = little_endian(bytes, little_endian(bytes, end - 12, 8) + 48, 8);
  while (little_endian(bytes, at, 4) == 0x02014b50) {
    const std::size_t name = little_endian(bytes, at + 28, 2);
    const std::size_t extra_length = little_endian(bytes, at + 30, 2);
    std::size_t local = little_endian(bytes, at + 42, 4);
    if (local == 0xFFFFFFFF) local = little_endian(bytes, at + 46 + name + extra_length - 8, 8);
    out.push_back("local " + hex(local + 4, 2) + " " + hex(local + 18, 4) + " " + hex(local + 22, 4) +
                  extra(local + 30 + little_endian(bytes, local + 26, 2), little_endian(bytes, local + 28, 2)) +
                  " | central " + hex(at + 4, 2) + " " + hex(at + 6, 2) + " " + hex(at + 20, 4) + " " +
                  hex(at + 24, 4) + " " + hex(at + 42, 4) + extra(at + 46 + name, extra_length));
    at += 46 + name + extra_length + little_endian(bytes, at + 32, 2);
  }
  if (little_endian(bytes, at, 4) == 0x06064b50) {
    std::string record = "zip64 end";
    for (const auto& [offset, width] : {std::pair{4, 8}, {12, 2}, {14, 2}, {16, 4}, {20, 4}, {24, 8}, {32, 8}, {40, 8}, {48, 8}}) {
      record += " " + hex(at + offset, width);
    }
    out.push_back(record);
    out.push_back("locator " + hex(at + 56, 4) + " " + hex(at + 60, 4) + " " + hex(at + 64, 8) + " " + hex(at + 72, 4));
    at += 76;
  }
  EXPECT_EQ(at, end);
  out.push_back("end " + hex(end + 8, 2) + " " + hex(end + 10, 2) + " " + hex(end + 12, 4) + " " + hex(end + 16, 4));
  return out;
}

// Sizes, offsets and the count reaching the writer's thresholds go to the ZIP64 fields, the
// classic ones saturated: both sizes of an entry together, in both headers, an offset in the
// central header alone, the directory's place and count in the ZIP64 end record. The thresholds
// are lowered so that small entries reach them. What is written below them stays as it was.
//
// The offsets of a real archive past 4 GiB take the same steps as these: every value is 64-bit
// from the deflated sizes to the headers, and only the threshold decides whether a 32-bit field
// holds it or saturates, so such an archive (4 GiB in memory) is not made here.
TEST(Zip, Zip64FieldsStandWhereTheThresholdIsReached) {
  const std::string big = sample(kDeflateChunkBytes * 2 + 17, true);
  const ZipEntryView entries[] = {{"a.xml", "<a/>"}, {"b.bin", big}, {"c.xml", "<c/>"}};
  const auto h = [](std::uint64_t value) { return fmt::format("{:x}", value); };
  const std::uint64_t stream = deflate_chunked(big).size();
  const std::string sizes = h(stream) + " " + h(big.size());
  const std::string wide = "ffffffff ffffffff";
  // The small entries' headers and name take 35 bytes, their streams 6.
  const std::uint64_t c_at = 76 + stream;
  const std::uint64_t directory_at = c_at + 41;
  const std::uint64_t directory_size = 3 * 46 + 15;
  struct Case {
    std::string what;
    Zip64Thresholds thresholds;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"below every threshold",
       {},
       {"local 14 6 4 | central 314 14 6 4 0", "local 14 " + sizes + " | central 314 14 " + sizes + " 29",
        "local 14 6 4 | central 314 14 6 4 " + h(c_at), "end 3 3 " + h(directory_size) + " " + h(directory_at)}},
      {"one size reaching it",
       {stream},
       {"local 14 6 4 | central 314 14 6 4 0",
        "local 2d " + wide + " [1 10 " + h(big.size()) + " " + h(stream) + "] | central 32d 2d " + wide + " 29 [1 10 " +
            h(big.size()) + " " + h(stream) + "]",
        "local 2d 6 4 | central 32d 2d 6 4 ffffffff [1 8 " + h(c_at + 20) + "]",
        "zip64 end 2c 32d 2d 0 0 3 3 " + h(directory_size + 32) + " " + h(directory_at + 20),
        "locator 7064b50 0 " + h(directory_at + 20 + directory_size + 32) + " 1",
        "end 3 3 " + h(directory_size + 32) + " ffffffff"}},
      {"every field",
       {0, 0},
       {"local 2d " + wide + " [1 10 4 6] | central 32d 2d " + wide + " ffffffff [1 18 4 6 0]",
        "local 2d " + wide + " [1 10 " + h(big.size()) + " " + h(stream) + "] | central 32d 2d " + wide +
            " ffffffff [1 18 " + h(big.size()) + " " + h(stream) + " 3d]",
        "local 2d " + wide + " [1 10 4 6] | central 32d 2d " + wide + " ffffffff [1 18 4 6 " + h(c_at + 40) + "]",
        "zip64 end 2c 32d 2d 0 0 3 3 " + h(directory_size + 84) + " " + h(directory_at + 60),
        "locator 7064b50 0 " + h(directory_at + 60 + directory_size + 84) + " 1", "end ffff ffff ffffffff ffffffff"}},
      {"the count reaching it",
       {0xFFFFFFFF, 3},
       {"local 14 6 4 | central 314 14 6 4 0", "local 14 " + sizes + " | central 314 14 " + sizes + " 29",
        "local 14 6 4 | central 314 14 6 4 " + h(c_at),
        "zip64 end 2c 32d 2d 0 0 3 3 " + h(directory_size) + " " + h(directory_at),
        "locator 7064b50 0 " + h(directory_at + directory_size) + " 1",
        "end ffff ffff " + h(directory_size) + " " + h(directory_at)}},
  };
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  for (const Case& c : cases) {
    auto bytes = write_zip(entries, &one, c.thresholds);
    ASSERT_TRUE(bytes) << c.what;
    EXPECT_TRUE(*bytes == *write_zip(entries, &many, c.thresholds)) << c.what;
    EXPECT_THAT(headers_of(*bytes), testing::ElementsAreArray(c.headers)) << c.what;
    auto read = read_zip(*bytes);
    ASSERT_TRUE(read) << c.what << ": " << read.error().message();
    ASSERT_EQ(read->size(), std::size(entries)) << c.what;
    for (std::size_t idx = 0; idx < std::size(entries); ++idx) {
      EXPECT_EQ(read->at(idx).name, entries[idx].name) << c.what;
      EXPECT_TRUE(read->at(idx).data == entries[idx].data) << c.what;
    }
  }
}

// More entries than the reader opens are refused before anything is deflated.
TEST(Zip, WriterRefusesMoreEntriesThanTheReaderOpens) {
  const std::vector<ZipEntryView> entries(kMaxZipEntries + 1, ZipEntryView{"a.xml", "<a/>"});
  auto bytes = write_zip(entries);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), "zip error: too many entries (262145, at most 262144)");
}

}  // namespace
}  // namespace norva::ooxml
