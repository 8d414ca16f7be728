/*
 * Runs the two XML readers, XmlReader over a whole string and XmlStreamReader over a byte source,
 * and checks that they report the same events. The helpers turn events into lines of text, so one
 * table of expected strings can judge both readers, the second at several piece sizes. Later tests
 * build on that with attribute values, numbers, element text and trees. Limits and faults are
 * checked by message and, for the stream reader, by byte offset.
 */
#include "norva/fmt_ooxml/xml_read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

namespace norva::ooxml {
namespace {

// One line per event: "start a", "empty b", "end a", "text x", "cdata y", "ref amp", "eof".
std::string event_line(const XmlEvent& event) {
  // Start and Empty events carry their name in the tag, while an End event carries it in text. The
  // last line has no line break, so a complete run ends in exactly "eof".
  switch (event.kind) {
    case XmlEventKind::Start:
      return "start " + std::string(event.tag.name()) + "\n";
    case XmlEventKind::Empty:
      return "empty " + std::string(event.tag.name()) + "\n";
    case XmlEventKind::End:
      return "end " + std::string(event.text) + "\n";
    case XmlEventKind::Text:
      return "text " + std::string(event.text) + "\n";
    case XmlEventKind::CData:
      return "cdata " + std::string(event.text) + "\n";
    case XmlEventKind::Reference:
      return "ref " + std::string(event.text) + "\n";
    case XmlEventKind::Eof:
      return "eof";
  }
  return "?";
}

// A source handing out `xml` at most `piece` bytes at a time.
XmlByteSource pieces_of(std::string xml, std::size_t piece) {
  // The lambda owns the text and its position, so the source outlives the call that made it. It
  // has to be mutable because each call moves the position on.
  return [xml = std::move(xml), piece, at = std::size_t{0}](std::span<char> out) mutable
             -> std::expected<std::size_t, PackageError> {
    // The count becomes 0 once everything has been handed out, and that is how the reader learns
    // of the end.
    const std::size_t count = std::min({piece, out.size(), xml.size() - at});
    std::copy_n(xml.data() + at, count, out.data());
    at += count;
    return count;
  };
}

// The events of the stream reader, or what came before its error and the error.
std::string stream_events_of(std::string xml, std::size_t piece) {
  XmlStreamReader reader(pieces_of(std::move(xml), piece), "p.xml");
  std::string out;
  while (true) {
    auto event = reader.next();
    // Events seen before the fault stay in the result, so a test can check where reading stopped
    // as well as why. The message names the part, unlike the bare text used for the other reader
    // below.
    if (!event) return out + "error: " + event.error().message();
    out += event_line(*event);
    if (event->kind == XmlEventKind::Eof) return out;
  }
}

std::string events_of(std::string xml) {
  auto reader = XmlReader::open(std::move(xml));
  // Opening can fail before there is any event; the same "error: " start lets callers treat both
  // failures alike.
  if (!reader) return "error: " + reader.error().text;
  std::string out;
  while (true) {
    auto event = reader->next();
    if (!event) return out + "error: " + event.error().text;
    out += event_line(*event);
    if (event->kind == XmlEventKind::Eof) return out;
  }
}

// Pieces of one byte put every token across a piece edge; larger ones leave some whole.
constexpr std::size_t kPieces[] = {1, 2, 3, 7, 4096};

TEST(XmlReader, EventsKeepEmptyElementsTextAndReferencesApart) {
  struct Case {
    std::string xml;
    std::string events;
  };
  // References stay separate events and split the text around them, so "x &amp; y" gives three
  // events. White space between elements is kept as text, while comments, processing instructions,
  // the XML declaration and a leading byte order mark give no event at all.
  const Case cases[] = {
      {"<a/>", "empty a\neof"},
      {"<a></a>", "start a\nend a\neof"},
      {"<a ></a>", "start a\nend a\neof"},
      {"<a />", "empty a\neof"},
      {"<a x='1'/>", "empty a\neof"},
      {"<a x=\"1\" ></a>", "start a\nend a\neof"},
      {"<a x=\"\"/>", "empty a\neof"},
      {"<r><a/></r>", "start r\nempty a\nend r\neof"},
      {"<a><a/></a>", "start a\nempty a\nend a\neof"},
      {"<r><a ></a><b/></r>", "start r\nstart a\nend a\nempty b\nend r\neof"},
      {"<x:a><x:b>t</x:b></x:a>", "start x:a\nstart x:b\ntext t\nend x:b\nend x:a\neof"},
      {"<a> x &amp; y </a>", "start a\ntext  x \nref amp\ntext  y \nend a\neof"},
      {"<a>&#10;&#x41;</a>", "start a\nref #10\nref #x41\nend a\neof"},
      {"<a><![CDATA[<&>]]></a>", "start a\ncdata <&>\nend a\neof"},
      {"<a>\n  <b/>\n</a>", "start a\ntext \n  \nempty b\ntext \n\nend a\neof"},
      {"<?xml version=\"1.0\"?><!-- c --><?pi x?><a/><!-- d -->", "empty a\neof"},
      {"\xEF\xBB\xBF<a/>", "empty a\neof"},
      {"<a>&nbsp;</a>", "start a\nref nbsp\nend a\neof"},
      // Declarations nest in a DOCTYPE and comments pass whole; brackets count for nothing.
      {"<!DOCTYPE r [<!ENTITY a \"x>\"><!-- > -->]><r>&a;</r>", "start r\nref a\nend r\neof"},
      {"<!DOCTYPE r [<!ENTITY a \"x\">A><r/>", "empty r\neof"},
      {"", "eof"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(events_of(c.xml), c.events) << c.xml;
    for (const std::size_t piece : kPieces) EXPECT_EQ(stream_events_of(c.xml, piece), c.events) << c.xml << " in " << piece;
  }
}

TEST(XmlReader, RefusesMalformedMarkupAndBytes) {
  // The case with a zero byte passes its length, 3 + 1 + 4 = 8, because a plain literal would end
  // at that byte. The bytes C0 80 are an overlong form and ED A0 80 an encoded surrogate, both
  // invalid UTF-8.
  const std::string cases[] = {
      "<a></b>",       "<a>",        "</a>",         "<a><b></a>",        "<a>x & y</a>",
      "<a>&#;</a>",    "<a>\xFF</a>", "<a>\xC0\x80</a>", std::string("<a>\0</a>", 8), "<a x='1></a>",
      "<a>\xED\xA0\x80</a>",
  };
  for (const std::string& xml : cases) {
    EXPECT_THAT(events_of(xml), testing::HasSubstr("error: ")) << xml;
    for (const std::size_t piece : kPieces) {
      // Only the start of the message is fixed, since the cases fail for different reasons.
      EXPECT_THAT(stream_events_of(xml, piece), testing::HasSubstr("error: xml error in p.xml: ")) << xml << " in " << piece;
    }
  }
}

TEST(XmlReader, DoctypeIsSkippedAndEntitiesNeverExpand) {
  // The internal subset declares entities of growing size; none may be expanded.
  const std::string bomb =
      "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c SYSTEM \"http://127.0.0.1:9/x\">]><r x=\"&b;\" y=\"1\">&b;&c;</r>";
  // References in the content come out by name only, and the attributes do not stop the events,
  // although x holds a reference to a declared entity.
  EXPECT_EQ(events_of(bomb), "start r\nref b\nref c\nend r\neof");
  for (const std::size_t piece : kPieces) EXPECT_EQ(stream_events_of(bomb, piece), events_of(bomb)) << piece;
  auto tree = parse_xml_tree(bomb, "t.xml");
  ASSERT_TRUE(tree);
  // The tree drops references it cannot resolve from the text. An attribute holding one reads as
  // absent, and its neighbour y is still readable.
  EXPECT_EQ(node_text(*tree), "");
  EXPECT_EQ(node_attr(*tree, "x"), std::nullopt);
  EXPECT_EQ(node_attr(*tree, "y"), "1");
}

TEST(XmlReader, DepthIsBounded) {
  const auto nested = [](std::size_t depth) {
    std::string xml;
    for (std::size_t idx = 0; idx < depth; ++idx) xml += "<a>";
    for (std::size_t idx = 0; idx < depth; ++idx) xml += "</a>";
    return xml;
  };
  // The limit itself is allowed and one level more is refused, which pins the comparison on both
  // sides in both readers.
  EXPECT_THAT(events_of(nested(kMaxXmlDepth)), testing::EndsWith("eof"));
  EXPECT_THAT(events_of(nested(kMaxXmlDepth + 1)), testing::HasSubstr("nested too deep"));
  EXPECT_THAT(stream_events_of(nested(kMaxXmlDepth), 7), testing::EndsWith("eof"));
  EXPECT_THAT(stream_events_of(nested(kMaxXmlDepth + 1), 7), testing::HasSubstr("nested too deep"));
  // A very deep document fails cleanly in both ways of reading, without exhausting the stack.
  const std::string deep = nested(200'000);
  EXPECT_THAT(events_of(deep), testing::HasSubstr("nested too deep"));
  EXPECT_THAT(stream_events_of(deep, 4096), testing::HasSubstr("nested too deep"));
  // The tree builder has to report the depth as an error as well, with the part name it was given.
  auto tree = parse_xml_tree(deep, "deep.xml");
  ASSERT_FALSE(tree);
  EXPECT_THAT(tree.error().message(), testing::StartsWith("xml error in deep.xml: elements nested too deep"));
}

void expect_normalised_attributes(const XmlTag& tag) {
  EXPECT_EQ(tag.local_name(), "a");
  EXPECT_EQ(start_tag_attr(tag, "y"), "1");
  // Attributes are looked up by local name: x:y answers to "y", and the prefixed spelling finds
  // nothing.
  EXPECT_EQ(start_tag_attr(tag, "x:y"), std::nullopt);
  // A literal line feed, a CR LF pair or a tab in the value becomes one space, but the same
  // characters written as references are kept, as "ref" and "cr" show.
  EXPECT_EQ(start_tag_attr(tag, "lf"), "a b");
  EXPECT_EQ(start_tag_attr(tag, "crlf"), "a b");
  EXPECT_EQ(start_tag_attr(tag, "ref"), "a\nb&<");
  // An unknown entity or a bare ampersand spoils only its own attribute; the tag and its other
  // attributes remain usable.
  EXPECT_EQ(start_tag_attr(tag, "bad"), std::nullopt);
  EXPECT_EQ(start_tag_attr(tag, "bare"), std::nullopt);
  // A repeated attribute is no error, and the first one wins.
  EXPECT_EQ(start_tag_attr(tag, "dup"), "first");
  EXPECT_EQ(start_tag_attr(tag, "cr"), "\r");
  EXPECT_EQ(start_tag_attr(tag, "tab"), " ");
  // Looking twice gives the same value: normalising happens once.
  EXPECT_EQ(start_tag_attr(tag, "ref"), "a\nb&<");
}

TEST(XmlReader, AttributeValuesAreNormalised) {
  const std::string xml =
      "<x:a x:y=\"1\" lf=\"a\nb\" crlf=\"a\r\nb\" ref=\"a&#10;b&amp;&lt;\" bad=\"&nbsp;\" "
      "bare=\"a & b\" dup=\"first\" dup=\"second\" cr=\"&#13;\" tab=\"\t\"/>";
  auto reader = XmlReader::open(xml);
  ASSERT_TRUE(reader);
  auto event = reader->next();
  ASSERT_TRUE(event);
  ASSERT_EQ(event->kind, XmlEventKind::Empty);
  expect_normalised_attributes(event->tag);
  // The tag is checked before the stream is asked for another event, at piece sizes that also cut
  // through names, values and references.
  for (const std::size_t piece : kPieces) {
    XmlStreamReader stream(pieces_of(xml, piece), "p.xml");
    auto streamed = stream.next();
    ASSERT_TRUE(streamed);
    ASSERT_EQ(streamed->kind, XmlEventKind::Empty);
    expect_normalised_attributes(streamed->tag);
  }
}

// A source of `head`, then `count` bytes of `fill`, then `tail`, made as they are asked for.
XmlByteSource generated(std::string head, char fill, std::size_t count, std::string tail) {
  // The position runs over the three stretches as if they were joined. With a head of 3 bytes and
  // a count of 10, positions 0 to 2 come from the head, 3 to 12 are fill, and 13 is the first byte
  // of the tail.
  return [=, at = std::size_t{0}](std::span<char> out) mutable -> std::expected<std::size_t, PackageError> {
    std::size_t written = 0;
    const std::size_t total = head.size() + count + tail.size();
    for (; written < out.size() && at < total; ++written, ++at) {
      out[written] = at < head.size() ? head[at] : at < head.size() + count ? fill : tail[at - head.size() - count];
    }
    return written;
  };
}

TEST(XmlStreamReader, LongTokensAndSourceFaultsFailWithTheirError) {
  struct Case {
    XmlByteSource source;
    std::string error;
  };
  // Offsets point to where the long token begins, not to where the limit was passed: 3 is just
  // after "<a>", and 6 is the first byte of the value after the opening quote. A fault of the
  // source itself comes through unchanged, without the part name.
  Case cases[] = {
      {generated("<a>", 'x', kMaxXmlTextBytes + 1, "</a>"), "xml error in p.xml: text too long at offset 3"},
      {generated("<a v=\"", 'x', kMaxXmlAttributeBytes + 1, "\"/>"),
       "xml error in p.xml: attribute value too long at offset 6"},
      {generated("<a><!--", 'x', kMaxXmlTextBytes + 1, "--></a>"), "xml error in p.xml: markup too long at offset 3"},
      {generated("<a>", 'x', 10, ""), "xml error in p.xml: element not closed at the end"},
      {[](std::span<char>) -> std::expected<std::size_t, PackageError> {
         return std::unexpected(PackageError::io("CRC mismatch in entry s.xml"));
       },
       "i/o error: CRC mismatch in entry s.xml"},
  };
  // The loop variable is not const because the source is moved into the reader.
  for (Case& c : cases) {
    XmlStreamReader reader(std::move(c.source), "p.xml");
    std::expected<XmlEvent, ReadError> event;
    // The loop ends at an error or at the end of the document, so a reader that wrongly accepts
    // the input stops here too and fails the assertion below.
    do event = reader.next();
    while (event && event->kind != XmlEventKind::Eof);
    ASSERT_FALSE(event) << c.error;
    EXPECT_THAT(event.error().message(), testing::StartsWith(c.error));
  }
}

// Reading ahead and passing bytes read elsewhere leave the events and the fault where they were:
// a bad byte in a later piece of the source fails after the tokens before that piece.
TEST(XmlStreamReader, LookAheadKeepsTheEventsAndTheFaultInPlace) {
  const std::string head = "<a><b x='1'>t</b>";
  const std::string rows = "<r>1</r><r>2</r>";
  // The head takes 17 bytes and the rows 16, then come 40 spaces and 4 bytes of "<c/>", which puts
  // the bad byte at 17 + 16 + 40 + 4 = 77. With pieces of 16 bytes it lies in the piece from 64 to
  // 79. C3 opens a two-byte character, and "(" cannot continue it.
  const std::string xml = head + rows + std::string(40, ' ') + "<c/>\xC3(</a>";
  const std::string plain = stream_events_of(xml, 16);
  XmlStreamReader reader(pieces_of(xml, 16), "p.xml");
  std::string out;
  std::expected<XmlEvent, ReadError> event;
  while ((event = reader.next()) && event->kind != XmlEventKind::Eof) {
    out += event_line(*event);
    if (event->kind == XmlEventKind::End && event->text == "b") {
      // The end tag of b has been read, so only a is still open and the offset stands right after
      // the 17 bytes of the head.
      EXPECT_EQ(reader.depth(), 1u);
      EXPECT_EQ(reader.offset(), head.size());
      // Everything up to the piece holding the bad byte, however much is asked for.
      const std::string_view ahead = reader.raw_ahead(1000);
      // The look-ahead gives 64 - 17 = 47 bytes and does not report the fault that stopped it.
      EXPECT_EQ(ahead, std::string_view(xml).substr(head.size(), 64 - head.size()));
      // Passing the 16 bytes of the rows moves the reader beyond them without events, so the line
      // added next stands in for what would have been reported.
      reader.pass_raw(rows.size());
      out += "<r>1</r><r>2</r>\n";
    }
  }
  ASSERT_FALSE(event);
  const std::string fault = "error: xml error in p.xml: invalid UTF-8 at offset 77";
  EXPECT_EQ(out + "error: " + event.error().message(), "start a\nstart b\ntext t\nend b\n<r>1</r><r>2</r>\n" + fault);
  // The plain run reports the rows as events but ends in the same fault at the same offset.
  // Neither run reaches the spaces or "<c/>", because the piece holding the end of that text is
  // refused.
  EXPECT_EQ(plain, "start a\nstart b\ntext t\nend b\nstart r\ntext 1\nend r\nstart r\ntext 2\nend r\n" + fault);
}

// A stretch inside open elements ends with them open; closing one of them is a mismatch, and so
// is a declaration no element may hold.
TEST(XmlStreamReader, AStretchReadsInsideTheElementsOpenBeforeIt) {
  struct Case {
    std::string stretch;
    std::string events;
  };
  // Offsets count from the start of the stretch, so the stray end tag is at 8, the length of
  // "<r>1</r>". A byte order mark is ordinary text here, since the stretch does not begin a
  // document.
  const Case cases[] = {
      {" <r>1</r><r/>", "text  \nstart r\ntext 1\nend r\nempty r\neof"},
      {"<r>1</r></sheetData>", "start r\ntext 1\nend r\nerror: xml error in p.xml: end tag does not match its start tag at offset 8"},
      {"<r>1", "start r\nerror: xml error in p.xml: element not closed at the end at offset 3"},
      {"<!DOCTYPE x>", "error: xml error in p.xml: invalid markup declaration at offset 0"},
      {"\xEF\xBB\xBF<r/>", "text \xEF\xBB\xBF\nempty r\neof"},
  };
  for (const Case& c : cases) {
    // The last argument says that two elements are already open. The end of input is accepted
    // while those two remain open, but not with a further one, as the third case shows.
    XmlStreamReader reader(pieces_of(c.stretch, 3), "p.xml", 2);
    std::string out;
    while (true) {
      auto event = reader.next();
      if (!event) {
        out += "error: " + event.error().message();
        break;
      }
      out += event_line(*event);
      if (event->kind == XmlEventKind::Eof) break;
    }
    EXPECT_EQ(out, c.events) << c.stretch;
  }
}

TEST(XmlReader, TypedAttributes) {
  auto reader = XmlReader::open(
      "<a u=\" +12 \" neg=\"-1\" frac=\"1.0\" empty=\"\" big=\"4294967296\" max=\"4294967295\" "
      "i=\"-2147483648\" i16=\"-32769\" u8=\"255\" f=\"-1.5e3\" inf=\"-Infinity\" dot=\".5\" "
      "hex=\"0x10\" t=\" true \" T=\"True\" v=\"off\"/>");
  ASSERT_TRUE(reader);
  const XmlTag tag = reader->next()->tag;
  // Surrounding spaces and a plus sign are accepted. A value that does not fit the type reads as
  // absent and is never clamped or wrapped.
  EXPECT_EQ(attr_u32(tag, "u"), 12u);
  EXPECT_EQ(attr_u32(tag, "neg"), std::nullopt);
  EXPECT_EQ(attr_i32(tag, "neg"), -1);
  EXPECT_EQ(attr_u32(tag, "frac"), std::nullopt);
  EXPECT_EQ(attr_u32(tag, "empty"), std::nullopt);
  // 4294967296 is one more than the largest 32-bit value, so the same text fails here and reads
  // well as 64 bits.
  EXPECT_EQ(attr_u32(tag, "big"), std::nullopt);
  EXPECT_EQ(attr_u64(tag, "big"), 4294967296u);
  EXPECT_EQ(attr_u32(tag, "max"), 4294967295u);
  EXPECT_EQ(attr_i32(tag, "i"), std::numeric_limits<std::int32_t>::min());
  // One below the smallest 16-bit value, -32768.
  EXPECT_EQ(attr_i16(tag, "i16"), std::nullopt);
  EXPECT_EQ(attr_u8(tag, "u8"), 255);
  EXPECT_EQ(attr_f64(tag, "f"), -1500.0);
  EXPECT_EQ(attr_f64(tag, "inf"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(attr_f64(tag, "dot"), 0.5);
  // The leading 0 is not taken as a number on its own; the whole text has to be one.
  EXPECT_EQ(attr_f64(tag, "hex"), std::nullopt);
  EXPECT_EQ(start_tag_bool_attr(tag, "t"), true);
  // Words for true and false are matched in their exact case, although spaces around them are
  // allowed.
  EXPECT_EQ(start_tag_bool_attr(tag, "T"), std::nullopt);
  EXPECT_EQ(start_tag_bool_attr(tag, "v"), false);
  EXPECT_EQ(attr_f64(tag, "missing"), std::nullopt);
}

// Whole numbers read the same whether they take the short way (up to 15 digits) or not.
TEST(XmlReader, NumberTextsReadAsFromChars) {
  // The texts of 15 and 16 digits stand on either side of the short way. 9007199254740993 is 2 to
  // the power 53 plus 1, which a double cannot hold, so it also checks the rounding.
  const std::string_view texts[] = {"0",   "7",  "-0",  "+42", " 0012 ", "999999999999999", "1000000000000000",
                                    "9007199254740993", "123456789012345678901234", "-314", "12.", "1e3"};
  for (const std::string_view text : texts) {
    // from_chars takes neither leading spaces nor a plus sign, so both are cut off before the
    // expected value is made: " 0012 " becomes "0012".
    std::string_view digits = text.substr(text.find_first_not_of(" +"));
    digits = digits.substr(0, digits.find(' '));
    double expected = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    const std::optional<double> got = parse_f64(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(*got, expected) << text;
    // Negative zero equals zero, so only the sign bit shows whether "-0" kept its sign.
    EXPECT_EQ(std::signbit(*got), std::signbit(expected)) << text;
  }
  EXPECT_EQ(parse_f64("12a"), std::nullopt);
  EXPECT_EQ(parse_f64("--1"), std::nullopt);
}

// A missing or unknown value counts as on, so the bare element switches the flag on.
TEST(XmlReader, ValFlagMeansOnUnlessFalse) {
  const std::pair<std::string, bool> cases[] = {
      {"<b/>", true}, {"<b val=\"0\"/>", false}, {"<b val=\"false\"/>", false},
      {"<b val=\"maybe\"/>", true}, {"<b val=\"1\"/>", true}};
  for (const auto& [xml, expected] : cases) {
    auto reader = XmlReader::open(xml);
    ASSERT_TRUE(reader);
    EXPECT_EQ(val_flag(reader->next()->tag), expected) << xml;
  }
}

TEST(XmlReader, CharacterReferences) {
  EXPECT_EQ(char_reference("#x1F600"), U'\U0001F600');
  EXPECT_EQ(char_reference("#65"), U'A');
  EXPECT_EQ(char_reference("#xd"), U'\r');
  // Refused are zero, a surrogate, a number beyond 10FFFF, signs, missing digits, a capital X and
  // a name without the number sign.
  for (std::string_view bad : {"#0", "#xD800", "#-5", "#x", "#X41", "#x110000", "#99999999999", "amp", "#x+1"}) {
    EXPECT_EQ(char_reference(bad), std::nullopt) << bad;
  }
}

TEST(XmlReader, ElementTextJoinsPiecesAndNormalisesLineEnds) {
  const struct {
    std::string xml;
    bool with_cdata;
    // Literal CR LF and lone CR become a line feed, but a CR written as a reference stays. Child
    // elements are skipped with their text, and an unknown entity adds nothing.
    std::string text;
  } cases[] = {
      {"<t>a &amp; b\r\nc\rd&#13;</t>", true, "a & b\nc\nd\r"},
      {"<t>x<![CDATA[y\r\n]]>&#x7A;</t>", true, "xy\nz"},
      {"<t>x<![CDATA[y]]>z</t>", false, "xz"},
      {"<t>a<r>skipped</r>b&nbsp;c</t>", true, "abc"},
  };
  for (const auto& c : cases) {
    auto reader = XmlReader::open(c.xml);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->next()->kind, XmlEventKind::Start);
    auto text = read_element_text(*reader, c.with_cdata);
    ASSERT_TRUE(text) << c.xml;
    EXPECT_EQ(*text, c.text) << c.xml;
    // The end tag has been consumed with the text, so the caller goes on with whatever follows the
    // element.
    EXPECT_EQ(reader->next()->kind, XmlEventKind::Eof);
  }
}

TEST(XmlTree, NodesTextsAndLookups) {
  auto tree = parse_xml_tree(
      "<?xml version=\"1.0\"?>\r\n<a:root xmlns:a=\"ns\" a:v=\"1\">\n  <a:b x:y=\"1\"/>\n"
      "  <c val=\"v\">a &amp; b<![CDATA[<c>]]>&#x7A;&nbsp;<d><e k=\"deep\"/></d>tail</c>\n</a:root>"
      "<second/>",
      "/xl/x.xml");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->name, "root");
  EXPECT_EQ(tree->prefix, "a");
  EXPECT_EQ(node_attr(*tree, "v"), "1");
  // Namespace declarations are kept as attributes under their local name too, so xmlns:a is found
  // as "a".
  EXPECT_EQ(node_attr(*tree, "a"), "ns");
  const XmlNode* b = node_child(*tree, "b");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->attributes.size(), 1u);
  EXPECT_EQ(b->attributes[0].first, "y");
  EXPECT_EQ(node_attr(*b, "x:y"), std::nullopt);
  const XmlNode* c = node_child(*tree, "c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(node_val(*c), "v");
  // The pieces are "a & b", "<c>" from the CDATA section, "z" from the reference, nothing for the
  // unknown entity, and "tail" from after the child d.
  EXPECT_EQ(node_text(*c), "a & b<c>ztail");
  // Only the element's own text counts: the white space before b, between b and c, and after c.
  EXPECT_EQ(node_text(*tree), "\n  \n  \n");
  const XmlNode* e = node_find(*tree, "e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(node_attr(*e, "k"), "deep");
  // The search covers what is below the node at any depth, not the node itself. A second top-level
  // element is left out of the tree.
  EXPECT_EQ(node_find(*tree, "root"), nullptr);
  EXPECT_EQ(node_find(*tree, "second"), nullptr);
}

TEST(XmlTree, Failures) {
  const struct {
    std::string xml;
    std::string message;
  } cases[] = {
      {"<?xml version=\"1.0\"?><!-- only -->", "malformed p.xml: no root element"},
      {"", "malformed p.xml: no root element"},
      {"<a><b></a>", "xml error in p.xml: "},
      {"<a>x & y</a>", "xml error in p.xml: bare '&'"},
  };
  for (const auto& c : cases) {
    auto tree = parse_xml_tree(c.xml, "p.xml");
    ASSERT_FALSE(tree) << c.xml;
    EXPECT_THAT(tree.error().message(), testing::StartsWith(c.message)) << c.xml;
  }
}

// Walks a reader of either kind, taking the trees of "ext" and "empty" as they come.
template <class Reader>
void expect_captured_trees(Reader& reader) {
  std::vector<std::string> seen;
  while (true) {
    auto event = reader.next();
    ASSERT_TRUE(event);
    if (event->kind == XmlEventKind::Eof) break;
    if (event->kind != XmlEventKind::Start && event->kind != XmlEventKind::Empty) continue;
    const std::string name(event->tag.local_name());
    seen.push_back(name);
    if (name == "ext" || name == "empty") {
      // The tree is taken before the next event is asked for, and taking it reads on through the
      // element's end tag.
      auto tree = read_element_tree(reader, event->tag, "/xl/worksheets/sheet1.xml");
      ASSERT_TRUE(tree);
      if (name == "ext") {
        EXPECT_EQ(tree->prefix, "");
        EXPECT_EQ(node_attr(*tree, "a"), "&");
        const XmlNode* cf = node_child(*tree, "cf");
        ASSERT_NE(cf, nullptr);
        EXPECT_EQ(cf->prefix, "x14");
        const XmlNode* f = node_find(*tree, "f");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(node_text(*f), "A1>0\n<x>");
      } else {
        EXPECT_EQ(node_attr(*tree, "k"), "1");
      }
    }
  }
  // The names inside ext are missing because the tree consumed them, and "after" is present, so
  // the reader stood in the right place after both captures.
  EXPECT_THAT(seen, testing::ElementsAre("ws", "sheetData", "row", "ext", "empty", "after"));
}

TEST(XmlTree, ElementCapturedFromAStream) {
  const std::string xml =
      "<ws><sheetData><row/></sheetData><ext a=\"&amp;\"><x14:cf><f>A1&gt;0\r\n<![CDATA[<x>]]></f></x14:cf></ext>"
      "<empty k=\"1\"/><after/></ws>";
  auto reader = XmlReader::open(xml);
  ASSERT_TRUE(reader);
  expect_captured_trees(*reader);
  for (const std::size_t piece : kPieces) {
    SCOPED_TRACE(piece);
    XmlStreamReader stream(pieces_of(xml, piece), "p.xml");
    expect_captured_trees(stream);
  }
}

TEST(XmlTree, ElementTreeOnlyForTheElementJustMet) {
  // Attributes after the start were already normalised; a tree taken later would decode twice.
  auto reader = XmlReader::open("<r><a><b v=\"&amp;lt;\"/></a></r>");
  ASSERT_TRUE(reader);
  reader->next();
  const XmlTag a = reader->next()->tag;
  // Moving on to b is what makes the tree of a unavailable. Decoding its value twice would turn
  // "&amp;lt;" first into "&lt;" and then into "<".
  reader->next();
  auto tree = read_element_tree(*reader, a, "p.xml");
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message(), "malformed p.xml: element tree taken after its start");
}

}  // namespace
}  // namespace norva::ooxml
