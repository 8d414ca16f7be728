#include "norva/xlsx/shared_strings.hpp"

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

}  // namespace
}  // namespace norva::xlsx
