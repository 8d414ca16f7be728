#include "norva/fmt_ooxml/zip.hpp"

#include <random>
#include <gtest/gtest.h>

#include "norva/platform/worker_pool.hpp"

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

TEST(Deflate, InflateRefusesWrongSizes) {
  const std::string data = sample(1000, false);
  const std::string deflated = deflate_chunked(data);
  EXPECT_EQ(inflate_exact(deflated, 999).error().message(), "i/o error: content longer than its declared size");
  EXPECT_EQ(inflate_exact(deflated, 1001).error().message(), "i/o error: content shorter than its declared size");
  EXPECT_EQ(inflate_exact("\xFF\xFF\xFF", 10).error().message(), "i/o error: invalid deflate data");
}

TEST(Zip, ArchiveRoundTripKeepsNamesAndBytes) {
  const std::string big = sample(kDeflateChunkBytes * 2 + 17, true);
  const ZipEntryView entries[] = {{"a.xml", "<a/>"}, {"empty", ""}, {"d\xC3\xA9j\xC3\xA0/b.bin", big}};
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  auto bytes = write_zip(entries, &one);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(*bytes == *write_zip(entries, &many));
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

}  // namespace
}  // namespace norva::ooxml
