/*
 * Checks the bytes XmlWriter produces and that the XML reader gets the same values back from them.
 * Tests start from new_xml_document, add elements in order and take the result with finish_xml.
 * Escaping is also tested directly through the functions that append to a plain string.
 */
#include "norva/fmt_ooxml/xml_write.hpp"

#include <gtest/gtest.h>

#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::ooxml {
namespace {

// Cuts off the declaration and the two bytes of CR LF after it, so expectations hold only the
// elements. The writer is used up by the call.
std::string body_of(XmlWriter&& writer) {
  std::string bytes = finish_xml(std::move(writer));
  return bytes.substr(kXmlDeclaration.size() + 2);
}

TEST(XmlWriter, DocumentStartsWithTheDeclarationAndCrLf) {
  XmlWriter writer = new_xml_document();
  EXPECT_EQ(writer.buffer().size(), 57u);
  EXPECT_EQ(writer.buffer(), std::string(kXmlDeclaration) + "\r\n");
}

TEST(XmlWriter, ElementsStandOnOneLine) {
  XmlWriter writer = new_xml_document();
  writer.start_element("worksheet", {{"xmlns", "ns"}, {"xmlns:r", "r"}});
  writer.empty_element("sheetPr");
  // Repeated attribute names are written as given; the writer does not drop or refuse them.
  writer.empty_element("dimension", {{"ref", "A1"}, {"ref", "B2"}});
  // Empty text still gives a start and an end tag, whereas empty_element closes itself.
  writer.text_element("t", {{"xml:space", "preserve"}}, "");
  writer.text_element("v", "1");
  writer.start_tag(start_tag_bytes("x14:cf", {{"a", "<"}}));
  writer.end_element("x14:cf");
  writer.empty_tag(start_tag_bytes("e", {}));
  writer.end_element("worksheet");
  EXPECT_EQ(body_of(std::move(writer)),
            "<worksheet xmlns=\"ns\" xmlns:r=\"r\"><sheetPr/><dimension ref=\"A1\" ref=\"B2\"/>"
            "<t xml:space=\"preserve\"></t><v>1</v><x14:cf a=\"&lt;\"></x14:cf><e/></worksheet>");
}

TEST(XmlWriter, EscapesAndCleansValues) {
  const struct {
    std::string value;
    std::string as_attribute;
    std::string as_text;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"a<b&c>d", "a&lt;b&amp;c&gt;d", "a&lt;b&amp;c&gt;d"},
      {"say \"hi\" 'x'", "say &quot;hi&quot; &apos;x&apos;", "say \"hi\" 'x'"},
      {"a\r\nb", "a&#13;&#10;b", "a&#13;\nb"},
      {"t\tx", "t&#9;x", "t\tx"},
      {"a\x01" "b\x1F" "c", "abc", "abc"},
      {"x\xEF\xBF\xBFy\xEF\xBF\xBEz", "xyz", "xyz"},
      {"keep \xEF\xBF\xBD and \xF0\x9F\x98\x80", "keep \xEF\xBF\xBD and \xF0\x9F\x98\x80",
       "keep \xEF\xBF\xBD and \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string attribute;
    append_attribute_value(attribute, c.value);
    EXPECT_EQ(attribute, c.as_attribute) << c.value;
    std::string text;
    append_element_text(text, c.value);
    EXPECT_EQ(text, c.as_text) << c.value;
  }
  // The parts assembled as text clean their values too: a relationship's target once held a
  // raw U+0000 and the saved file could not be opened.
  std::string markup;
  // The length of 11 keeps the zero byte and the letter after it in the value.
  append_markup_attribute(markup, "Target", std::string("a&b\"'\t\n\r\x01\0c", 11));
  EXPECT_EQ(markup, " Target=\"a&amp;b&quot;&apos;&#9;&#10;&#13;c\"");
}

TEST(XmlWriter, WhatIsWrittenReadsBack) {
  // Every character the model can hold, in attributes and in text, survives the reader's
  // normalisation of attribute values and line ends.
  const std::string value = "a\tb\nc\r\nd\re <&> \"q\" 'a' \xC3\xA9\xF0\x9F\x98\x80";
  XmlWriter writer = new_xml_document();
  writer.text_element("t", {{"v", value}}, value);
  auto tree = parse_xml_tree(finish_xml(std::move(writer)), "t.xml");
  ASSERT_TRUE(tree);
  // The value holds CR LF, a lone CR, a tab and a line feed, so one missing escape would show as a
  // difference.
  EXPECT_EQ(node_attr(*tree, "v"), value);
  EXPECT_EQ(node_text(*tree), value);
}

}  // namespace
}  // namespace norva::ooxml
