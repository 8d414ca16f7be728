/*
 * Reads small JSON texts through readers that take a read path, and pins how the path changes the
 * wording and place of a fault. Text cases go through on_text, which turns a result into one
 * comparable string. Buffered cases parse first and hand the root to the reader themselves.
 */
#include "norva/platform/json_paths.hpp"

#include <gtest/gtest.h>

namespace norva::platform::json {
namespace {

struct One {
  int value = 0;
};
constexpr Struct kOne{"struct One", required("value", &One::value)};
constexpr std::string_view kSizes[] = {"small", "large"};

std::string on_text(std::string_view text, auto read) {
  auto result = read_text_path(text, read);
  return result ? "read" : result.error().text();
}

TEST(JsonPaths, TextFaultsStandAtTheValueTheyAreAbout) {
  auto one = [](const Value& v, const ReadPath& path) { return read_record(kOne, v, path); };
  // The first value too many is found by walking back over it, strings and brackets included.
  EXPECT_EQ(on_text(R"([1, ["a\"]\\", {"b": "[{"}]])", one),
            "trailing characters at line 1 column 5");
  EXPECT_EQ(on_text("[1,\n  -2.5e3]", one), "trailing characters at line 2 column 3");
  EXPECT_EQ(on_text(R"([1,  "x\\"])", one), "trailing characters at line 1 column 6");
  // A faulty first element is reported ahead of the surplus second one.
  EXPECT_EQ(on_text(R"(["x", 2])", one),
            "invalid type: string \"x\", expected i32 at line 1 column 4");

  auto size = [](const Value& v, const ReadPath& path) { return read_name(v, kSizes, path); };
  EXPECT_EQ(on_text(" true", size), "expected value at line 1 column 2");
  EXPECT_EQ(on_text(R"([["large"]])", size), "expected value at line 1 column 1");
  EXPECT_EQ(on_text(R"({"large": null})", size), "read");
  EXPECT_EQ(on_text(R"({"huge": null, "x": 1})", size),
            "unknown variant `huge`, expected `small` or `large` at line 1 column 7");
}

TEST(JsonPaths, BufferedReadsKeepTheGeneralFaults) {
  auto document = parse(R"([1, 2])");
  ASSERT_TRUE(document);
  auto read = read_record(kOne, document->root(), ReadPath::buffered());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "invalid length 2, expected fewer elements in array");
  // On the buffered path `{}` counts as no data, so `small` reads as index 0; the text path
  // refuses the same document.
  auto empty = parse(R"({"small": {}})");
  EXPECT_EQ(read_name(empty->root(), kSizes, ReadPath::buffered()), 0u);
  EXPECT_FALSE(read_name(empty->root(), kSizes, ReadPath::text(R"({"small": {}})")));
}

}  // namespace
}  // namespace norva::platform::json
