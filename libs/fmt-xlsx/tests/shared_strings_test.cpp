#include "norva/xlsx/shared_strings.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace norva::xlsx {
namespace {

// A source handing out `xml` at most `piece` bytes at a time.
ooxml::XmlByteSource pieces_of(std::string xml, std::size_t piece) {
  return [xml = std::move(xml), piece, at = std::size_t{0}](std::span<char> out) mutable
             -> std::expected<std::size_t, ooxml::PackageError> {
    const std::size_t count = std::min({piece, out.size(), xml.size() - at});
    std::copy_n(xml.data() + at, count, out.data());
    at += count;
    return count;
  };
}

// The items joined by "|", or "error: " and the message.
std::string items_of(const std::string& xml, std::size_t piece) {
  auto read = read_shared_strings(pieces_of(xml, piece), "xl/sharedStrings.xml");
  if (!read) return "error: " + read.error().message();
  std::string out;
  for (std::size_t i = 0; i < read->size(); ++i) {
    if (i) out += "|";
    out += (*read)[i].view();
  }
  return out;
}

// Pieces of one byte put every tag, reference and text across a piece edge.
constexpr std::size_t kPieces[] = {1, 2, 7, 64, 1 << 20};

TEST(SharedStringReader, ItemsAreTheSameInAnyPieces) {
  struct Case {
    std::string xml;
    std::string items;
  };
  const std::string main = "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>";
  const Case cases[] = {
      {main + "<si><t>plain</t></si><si/><si><t></t></si><si><t xml:space='preserve'> a b </t></si></sst>",
       "plain||| a b "},
      // Runs joined, phonetic runs left out, references and CDATA taken, CR LF read as LF.
      {main + "<si><r><t>th</t></r><r><rPr><b/></rPr><t>ree</t></r><rPh sb='0' eb='1'><t>x</t></rPh></si>"
              "<si><t>a&amp;b&#x41;&#66;&lt;</t></si><si><t><![CDATA[<raw>]]></t></si>"
              "<si><t>one\r\ntwo\rthree</t></si></sst>",
       "three|a&bAB<|<raw>|one\ntwo\nthree"},
      // _xHHHH_ escapes are decoded, an escaped underscore stays.
      {main + "<si><t>tab_x0009_end _x005F_x0041_</t></si></sst>", "tab\tend _x0041_"},
      {"<?xml version='1.0'?><!DOCTYPE sst [<!ENTITY e 'EXPANDED'>]><sst><si><t>a&e;b</t></si></sst>", "ab"},
      {main + "</sst>", ""},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : kPieces) EXPECT_EQ(items_of(c.xml, piece), c.items) << c.xml << " in " << piece;
  }
}

// A malformed part is refused in whatever pieces it comes, naming the part.
TEST(SharedStringReader, MalformedPartsAreRefusedWithThePartNamed) {
  const std::string inputs[] = {
      "<sst><si><t>open",
      "<sst><si><t>a</si></sst>",
      "<sst><si><t>bare & amp</t></si></sst>",
      "<sst><si><t>\xff\xfe</t></si></sst>",
  };
  for (const std::string& xml : inputs) {
    for (const std::size_t piece : kPieces) {
      const std::string got = items_of(xml, piece);
      EXPECT_TRUE(got.starts_with("error: ") && got.find("xl/sharedStrings.xml") != std::string::npos)
          << xml << " in " << piece << ": " << got;
    }
  }
}

// Plain items are taken straight from the bytes: among and after them, whatever is not one plain
// run reads as its events read it, and a fault after thousands of them is named where it stands.
TEST(SharedStringReader, PlainItemsReadAsTheirEventsReadThem) {
  const std::string main = "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>";
  std::string plain;
  std::string plain_items;
  for (int i = 0; i < 20000; ++i) {
    plain += i % 3 == 0 ? "<si><t xml:space=\"preserve\"> item " + std::to_string(i) + "</t></si>"
                        : "<si><t>item " + std::to_string(i) + "</t></si>";
    plain_items += (i ? "|" : "") + std::string(i % 3 == 0 ? " " : "") + "item " + std::to_string(i);
  }
  struct Case {
    const char* what;
    std::string xml;
    std::string items;
  };
  const Case cases[] = {
      {"plain items alone", main + plain + "</sst>", plain_items},
      {"others among them",
       main + "<si><t>a</t></si><si><t>b&amp;c</t></si><si><t>d\r\ne</t></si><si><t>f_x0041_</t></si>"
              "<si><t>g>h</t></si> <si><t>i</t></si>\n<si><r><t>j</t></r><r><t>k</t></r></si><si><t>l</t><t>m</t></si>"
              "<si><t xml:space='preserve'>n</t></si><x:si xmlns:x='u'><x:t>o</x:t></x:si><si><t>p</t></si></sst>",
       "a|b&c|d\ne|fA|g>h|i|jk|lm|n|o|p"},
      {"items deeper than the table's own", main + "<extLst><si><t>a</t></si></extLst><si><t>b</t></si></sst>", "a|b"},
      {"a phonetic root", "<rPh><si><t>a</t></si></rPh>", ""},
      {"an item as the root", "<si><t>a</t></si>", "a"},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20})
      EXPECT_EQ(items_of(c.xml, piece), c.items) << c.what << " in " << piece;
  }
  struct Fault {
    const char* what;
    std::string xml;
    std::string at;  // the fault's first bytes
    std::string error;
  };
  const Fault faults[] = {
      {"a mismatched tag", main + plain + "<si><t>a</x></si></sst>", "</x>", "end tag does not match its start tag"},
      {"invalid UTF-8", main + plain + "<si><t>\xC3\x28</t></si></sst>", "\xC3\x28", "invalid UTF-8"},
      {"a NUL", main + plain + std::string("<si><t>a\0b</t></si></sst>", 20), std::string("\0", 1), "NUL character"},
      {"an unclosed item", main + plain + "<si><t>open", "", ""},
  };
  for (const Fault& f : faults) {
    const std::string expected =
        f.at.empty() ? "" : fmt::format("xml error in xl/sharedStrings.xml: {} at offset {}", f.error, f.xml.find(f.at));
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
      const std::string got = items_of(f.xml, piece);
      EXPECT_TRUE(got.starts_with("error: xml error in xl/sharedStrings.xml")) << f.what << " in " << piece << ": " << got;
      if (!expected.empty()) {
        EXPECT_EQ(got, "error: " + expected) << f.what << " in " << piece;
      }
    }
  }
}

}  // namespace
}  // namespace norva::xlsx
