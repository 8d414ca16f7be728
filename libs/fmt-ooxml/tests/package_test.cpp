/*
 * Opens and writes OOXML packages in memory and compares the outcome with exact messages, parts
 * and bytes. The reading tests make their archives with build_zip, which can also lie about sizes,
 * checksums and offsets, and open_error reduces each attempt to one string. The writing tests
 * start from sample_package, write it and read it back through open_package or read_zip. The
 * ExternalTools tests hand written archives to unzip, zipinfo, xmllint and Python as an
 * independent opinion, and skip themselves where a needed tool is missing.
 */
#include "norva/fmt_ooxml/package.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fmt/format.h>

#include "norva/fmt_ooxml/content_types.hpp"
#include "norva/platform/worker_pool.hpp"
#include "zip_fixture.hpp"

namespace norva::ooxml {
namespace {

using testing_zip::build_zip;
using testing_zip::kContentTypes;
using testing_zip::kRootRels;
using testing_zip::RawEntry;

constexpr std::string_view kWorkbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr std::string_view kStylesType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr std::string_view kWorksheetRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

// Reduces an attempt to one string, so that a case is a single comparison. The word opened equals
// none of the expected messages, and the truncation loops rely on that by comparing with it alone.
std::string open_error(const platform::Bytes& bytes, const ZipLimits& limits = {}) {
  auto package = open_package(bytes, limits);
  return package ? "opened" : package.error().message();
}

// Gives as many closing tags as opening ones, so the text is well formed at every depth and only a
// bound on the depth can refuse it.
std::string nested(std::string_view name, std::size_t depth) {
  std::string xml;
  for (std::size_t idx = 0; idx < depth; ++idx) xml += "<" + std::string(name) + ">";
  for (std::size_t idx = 0; idx < depth; ++idx) xml += "</" + std::string(name) + ">";
  return xml;
}

// Whole messages are compared, so the rows also fix which check speaks first when several could.
// The row declaring 900 MiB stays below the default bound of 1 GiB for one entry and is refused
// for its ratio; the row declaring 0xFFFFFFF0 bytes is over that bound and is refused for its
// size.
TEST(OpenPackage, RefusesHostileArchivesWithTheirText) {
  const std::string workbook = "<workbook/>";
  const std::string zeros(4 << 20, '\0');
  ZipLimits small;
  small.max_entry_bytes = 1 << 20;
  small.max_total_bytes = 3 << 20;
  small.max_entries = 4;
  // After name and content, a RawEntry takes whether to deflate, the declared size, the CRC, the
  // method, the flags and the offset of the local header. Flag 1 marks encryption, method 8 over
  // stored content makes the deflate data invalid, and the final 0 points the second entry at the
  // header of the first, which is the overlap.
  const struct {
    std::string what;
    std::vector<RawEntry> entries;
    std::string error;
  } cases[] = {
      {"no content types", {{"xl/workbook.xml", workbook}}, "package has no [Content_Types].xml"},
      {"duplicate names", {{"[Content_Types].xml", kContentTypes}, {"xl/Workbook.xml", workbook}, {"xl/workbook.xml", workbook}},
       "duplicate part /xl/workbook.xml"},
      {"duplicate after slash removal", {{"[Content_Types].xml", kContentTypes}, {"/xl/workbook.xml", workbook}, {"xl/workbook.xml", workbook}},
       "duplicate part /xl/workbook.xml"},
      {"climbing name", {{"[Content_Types].xml", kContentTypes}, {"xl/../../evil.xml", workbook}},
       "invalid part name /xl/../../evil.xml: '.' or '..' segment"},
      {"dot segment", {{"[Content_Types].xml", kContentTypes}, {"./xl/a.xml", workbook}},
       "invalid part name /./xl/a.xml: '.' or '..' segment"},
      {"no content type", {{"[Content_Types].xml", kContentTypes}, {"xl/media/a.bin", "x"}},
       "no content type for part /xl/media/a.bin"},
      {"declared size below the content", {{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", workbook, true, 5}},
       "i/o error: content longer than its declared size in entry xl/workbook.xml"},
      {"declared size above the content", {{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", workbook, true, 500}},
       "i/o error: content shorter than its declared size in entry xl/workbook.xml"},
      {"size beyond any real ratio", {{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", workbook, true, 900u << 20}},
       "zip error: entry xl/workbook.xml compressed beyond any real ratio"},
      {"size past 4 GiB claimed", {{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", workbook, true, 0xFFFFFFF0u}},
       "zip error: entry xl/workbook.xml too large (4294967280 bytes, at most 1073741824)"},
      {"stored entry with lying size", {{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", workbook, false, 100}},
       "i/o error: stored entry xl/workbook.xml with unequal sizes"},
      {"CRC mismatch", {{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", workbook, true, std::nullopt, 1234}},
       "i/o error: CRC mismatch in entry xl/workbook.xml"},
      {"stored CRC mismatch", {{"[Content_Types].xml", kContentTypes, false, std::nullopt, 7}},
       "i/o error: CRC mismatch in entry [Content_Types].xml"},
      {"encrypted", {{"[Content_Types].xml", kContentTypes, true, std::nullopt, std::nullopt, 0xFFFF, 1}},
       "zip error: encrypted entry [Content_Types].xml"},
      {"unknown method", {{"[Content_Types].xml", kContentTypes, true, std::nullopt, std::nullopt, 12}},
       "zip error: unsupported compression method 12 in entry [Content_Types].xml"},
      {"broken deflate data", {{"[Content_Types].xml", kContentTypes, false, std::nullopt, std::nullopt, 8}},
       "i/o error: invalid deflate data in entry [Content_Types].xml"},
      {"overlapping entries", {{"[Content_Types].xml", kContentTypes}, {"a.xml", kContentTypes, true, std::nullopt, std::nullopt, 0xFFFF, 0, 0}},
       "zip error: entries overlap"},
      {"broken content types", {{"[Content_Types].xml", "<Types><Default/></Types>"}},
       "malformed [Content_Types].xml: Default without Extension/ContentType"},
      {"entity in content types",
       {{"[Content_Types].xml", "<!DOCTYPE t [<!ENTITY p \"/xl/workbook.xml\">]><Types><Override PartName=\"&p;\" ContentType=\"x\"/></Types>"}},
       "malformed [Content_Types].xml: Override without PartName/ContentType"},
      {"override without slash", {{"[Content_Types].xml", "<Types><Override PartName=\"xl/a.xml\" ContentType=\"x\"/></Types>"}},
       "invalid part name xl/a.xml: must start with '/'"},
      {"deep relationships", {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", nested("r", 100'000)}},
       "xml error in /_rels/.rels: elements nested too deep at offset 769"},
      {"relationship without target",
       {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"t\"/></Relationships>"}},
       "malformed /_rels/.rels: Relationship without Id/Type/Target"},
      {"unknown target mode",
       {{"[Content_Types].xml", kContentTypes},
        {"xl/_rels/workbook.xml.rels", "<Relationships><x:Relationship Id=\"rId1\" Type=\"t\" Target=\"a\" TargetMode=\"external\"/></Relationships>"}},
       "malformed /xl/_rels/workbook.xml.rels: unknown TargetMode external"},
  };
  // The deep row nests three-byte r tags: offset 769 is 256 * 3 + 1, just inside the 257th, so
  // parsing stops there and not at the bottom of the 100,000. In the entity row the declared
  // entity is not expanded and the Override counts as having no PartName. TargetMode is compared
  // with its case, so external is unknown.
  for (const auto& c : cases) EXPECT_EQ(open_error(build_zip(c.entries)), c.error) << c.what;

  // Bombs against small limits: one entry, the total, and the entry count.
  EXPECT_EQ(open_error(build_zip({{"[Content_Types].xml", kContentTypes}, {"xl/a.xml", zeros}}), small),
            "zip error: entry xl/a.xml too large (4194304 bytes, at most 1048576)");
  // Each of these is 921,600 bytes, below the 1,048,576 allowed for one entry. Three make
  // 2,764,800 and fit the total of 3,145,728; the fourth brings it to 3,686,400.
  const std::string half(900 << 10, 'a');
  ZipLimits totals = small;
  // The archive has five entries, and under the bound of four it would be refused for their count
  // before the total came into play.
  totals.max_entries = 5;
  EXPECT_EQ(open_error(build_zip({{"[Content_Types].xml", kContentTypes}, {"a.xml", half}, {"b.xml", half},
                                  {"c.xml", half}, {"d.xml", half}}),
                       totals),
            "zip error: archive content too large (more than 3145728 bytes)");
  // None of these entries is [Content_Types].xml, yet the message is about the count: that bound
  // comes first.
  EXPECT_EQ(open_error(build_zip({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}}), small),
            "zip error: too many entries (5, at most 4)");

  // An end of central directory record takes 22 bytes, so even the bare four-byte signature in the
  // last text is none.
  const std::string not_zip[] = {"", "hello", "PK\x05\x06"};
  for (const std::string& text : not_zip) {
    EXPECT_EQ(open_error(platform::Bytes(text.begin(), text.end())), "zip error: no end of central directory");
  }
  // Every truncation of a good archive is refused without a crash.
  const platform::Bytes good = build_zip({{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", workbook}});
  // The loop ends one byte short of the full size, since the whole archive does open. The end
  // record stands last, so every cut damages or removes it.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_NE(open_error(platform::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))), "opened");
  }
}

// A part read in pieces holds no buffer of its size: the whole-entry bounds do not bind it, the
// ratio still does, and reading it whole is refused past them.
TEST(OpenPackage, PartsReadInPiecesAreBoundByTheRatioNotByTheWholeEntrySize) {
  ZipLimits small;
  small.max_entry_bytes = 1 << 20;
  small.max_total_bytes = 3 << 20;
  std::string rows;
  // The numbers differ from row to row, so the text grows past both bounds, 1 MiB for an entry and
  // 3 MiB in total, and still compresses at a ratio that opening accepts.
  for (int row = 1; rows.size() < (4 << 20); ++row) {
    rows += "<row r=\"" + std::to_string(row) + "\"><c><v>" + std::to_string(row * 7) + "</v></c></row>";
  }
  // Parts with a content type listed here stay compressed when the package is opened, and are
  // inflated later through PartReader or inflate_part.
  const std::string_view deferred[] = {kWorkbookType};
  const platform::Bytes bytes = build_zip({{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", rows}});
  auto package = open_package(bytes, small, nullptr, deferred);
  ASSERT_TRUE(package.has_value()) << package.error().message();
  // The package itself is not const, so the part may be changed through the pointer once the const
  // of the lookup is cast away.
  Part* part = const_cast<Part*>(find_part(*package, "/xl/workbook.xml"));
  ASSERT_NE(part, nullptr);
  PartReader reader(*package, *part);
  EXPECT_EQ(reader.size(), rows.size());
  std::string read;
  std::string piece(64 << 10, '\0');
  while (true) {
    // The result is the number of bytes placed in piece, which can be fewer than its 65,536, and 0
    // at the end. That is why only the first *got bytes are appended.
    auto got = reader.read(piece);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    if (*got == 0) break;
    read.append(piece.data(), *got);
  }
  // Comparing outside the macro keeps a mismatch from printing two texts of over 4 MiB each.
  EXPECT_TRUE(read == rows);
  const std::string too_large = "entry xl/workbook.xml too large to read whole (" + std::to_string(rows.size()) +
                                " bytes, at most 1048576)";
  // This call wants the content as one buffer, so the entry bound given to open_package applies
  // again, although the same part has just been read in pieces.
  auto whole = inflate_part(*package, *part);
  ASSERT_FALSE(whole.has_value());
  EXPECT_EQ(whole.error().message(), "zip error: " + too_large);

  // Inflated on open, the same part is refused as before.
  EXPECT_EQ(open_error(bytes, small), "zip error: entry xl/workbook.xml too large (" + std::to_string(rows.size()) +
                                          " bytes, at most 1048576)");
  // A bomb read in pieces is a bomb.
  const platform::Bytes bomb =
      build_zip({{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", "<workbook/>", true, 900u << 20}});
  // Deferring the part does not put off this check: the ratio needs just the declared and the
  // compressed size, so opening fails before any reader exists.
  auto refused = open_package(bomb, small, nullptr, deferred);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "zip error: entry xl/workbook.xml compressed beyond any real ratio");
}

TEST(OpenPackage, NamesContentTypesAndRelationships) {
  const std::string workbook_rels =
      "<Relationships><Relationship Id=\"rId1\" Type=\"" + std::string(kWorksheetRelType) +
      "\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
  // Of these nine entries four become parts. The directory xl/ is dropped, [content_types].XML is
  // found whatever its case, and three .rels entries become relationships of the root, of
  // workbook.xml and of the absent gone.xml. xl/_rels/.rels names no source before its suffix and
  // stays an ordinary part. The literal is split after \x81 because b and e are hex digits and
  // would extend the escape.
  auto package = open_package(build_zip({
      {"xl/", ""},
      {"[content_types].XML", kContentTypes},
      {"//xl/workbook.xml", "<workbook/>"},
      {"_rels/.rels", kRootRels},
      {"xl/_RELS/workbook.xml.RELS", workbook_rels},
      {"xl\\styles.xml", "<styleSheet/>"},
      {"orphan/_rels/gone.xml.rels", "<Relationships/>"},
      {"xl/_rels/.rels", "<x/>"},
      {"xl/\x81" "ber \xFF\xE1" ".xml", "<x/>"},
  }));
  ASSERT_TRUE(package) << package.error().message();
  ASSERT_EQ(package->parts.size(), 4u);
  EXPECT_EQ(package->parts[2].name.str(), "/xl/_rels/.rels");
  // A name that is not UTF-8 is read as code page 437.
  EXPECT_EQ(package->parts[3].name.str(), "/xl/\xC3\xBC" "ber \xC2\xA0\xC3\x9F.xml");
  EXPECT_EQ(package->parts[0].name.str(), "/xl/workbook.xml");
  EXPECT_EQ(package->parts[0].content_type, kWorkbookType);
  EXPECT_EQ(package->parts[1].name.str(), "/xl\\styles.xml");
  EXPECT_EQ(package->parts[1].content_type, "application/xml");
  // A backslash is an ordinary character in a part name and no separator, so xl\styles.xml is not
  // found under this name.
  EXPECT_EQ(find_part(*package, "/xl/styles.xml"), nullptr);
  EXPECT_EQ(office_document_target(*package)->str(), "/xl/workbook.xml");
  const auto workbook = *part_name_from_str("/xl/workbook.xml");
  // The target is resolved against the folder of its source: worksheets/sheet1.xml seen from
  // /xl/workbook.xml gives /xl/worksheets/sheet1.xml. The archive holds no such part, so the
  // lookup promises a name and not that the part exists.
  EXPECT_EQ(relationship_by_type(*package, workbook, kWorksheetRelType)->str(), "/xl/worksheets/sheet1.xml");
  // Relationships are kept under the name of their source even when that part is absent.
  EXPECT_NE(part_relationships(*package, *part_name_from_str("/orphan/gone.xml")), nullptr);
  EXPECT_EQ(package->default_types.size(), 2u);
}

// ZIP64 archives: sizes, offsets and the entry count in their ZIP64 fields, and more entries than
// a classic directory can count.
TEST(OpenPackage, Zip64ArchivesOpen) {
  const std::string workbook = "<workbook>" + std::string(3000, ' ') + "</workbook>";
  const platform::Bytes small = build_zip({{"[Content_Types].xml", kContentTypes}, {"xl/workbook.xml", workbook}}, true);
  auto package = open_package(small);
  ASSERT_TRUE(package) << package.error().message();
  ASSERT_EQ(package->parts.size(), 1u);
  EXPECT_EQ(package->parts[0].data, workbook);
  for (std::size_t size = 0; size < small.size(); ++size) {
    EXPECT_NE(open_error(platform::Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(size))), "opened");
  }
  // ZIP64 records that contradict themselves or the archive, overwriting the locator's record
  // offset, the record's size, counts (a value written over both) and directory, and the first
  // entry's extra field, whose size, compressed size and offset come after its id and length.
  const std::size_t record = small.size() - 22 - 20 - 56;
  // Counted back from the end of the archive, the classic end record takes 22 bytes, the ZIP64
  // locator 20 and the ZIP64 end record 56, which holds if there is no archive comment. The
  // directory's offset stands at record + 48. Its first header is 46 bytes long and followed by
  // the 19 characters of [Content_Types].xml.
  const std::size_t extra = testing_zip::little_endian(small, record + 48, 8) + 46 + 19;  // after a header and its name
  // The record's size field leaves out its first 12 bytes, so 44 is right for 56: 43 is too few
  // for the fixed fields and 45 reaches one byte into the locator. The extra field has 4 bytes of
  // id and length and then three 8-byte values, 24 bytes in all; a length of 16 cuts off the
  // offset, and an id of 9 is not the ZIP64 one, which is 1.
  const struct {
    std::string what;
    std::size_t at;
    std::size_t width;
    std::uint64_t value;
    std::string error;
  } lies[] = {
      {"locator past the record", small.size() - 22 - 12, 8, record + 1, "zip error: broken ZIP64 end of central directory"},
      {"locator at no record", small.size() - 22 - 12, 8, record - 8, "zip error: broken ZIP64 end of central directory"},
      {"record without its fields", record + 4, 8, 43, "zip error: broken ZIP64 end of central directory"},
      {"record into the locator", record + 4, 8, 45, "zip error: broken ZIP64 end of central directory"},
      {"counts that differ", record + 24, 8, 3, "zip error: broken ZIP64 end of central directory"},
      {"more entries than the directory holds", record + 24, 16, 3, "zip error: broken central directory"},
      {"directory past the record", record + 48, 8, record + 1, "zip error: central directory outside the archive"},
      {"entry count past the bound", record + 24, 16, std::uint64_t{1} << 32,
       "zip error: too many entries (4294967296, at most 262144)"},
      {"extra field without the offset", extra + 2, 2, 16,
       "zip error: broken ZIP64 extra field in entry [Content_Types].xml"},
      {"extra field of another id", extra, 2, 9, "zip error: broken ZIP64 extra field in entry [Content_Types].xml"},
      {"local header past the archive", extra + 20, 8, small.size(), "zip error: missing local header of entry [Content_Types].xml"},
      {"compressed size past the archive", extra + 12, 8, small.size(), "zip error: entry [Content_Types].xml runs past the archive"},
  };
  for (const auto& lie : lies) {
    platform::Bytes lying = small;
    // Numbers are stored lowest byte first. idx % 8 starts the value again after eight bytes, so a
    // width of 16 writes the same number into both neighbouring counts. They then agree, and the
    // archive gets past the check on differing counts to the one the row is about.
    for (std::size_t idx = 0; idx < lie.width; ++idx) lying[lie.at + idx] = static_cast<std::uint8_t>(lie.value >> (8 * (idx % 8)));
    EXPECT_EQ(open_error(lying), lie.error) << lie.what;
  }

  // The classic end record counts entries in 16 bits, at most 65,535, so the number here has to
  // come from the ZIP64 record. The content types entry is not a part, which leaves the 70,000
  // others.
  std::vector<RawEntry> many{{"[Content_Types].xml", kContentTypes, false}};
  for (int idx = 0; idx < 70'000; ++idx) many.push_back({"d/" + std::to_string(idx) + ".xml", "<x/>", false});
  package = open_package(build_zip(many, true));
  ASSERT_TRUE(package) << package.error().message();
  ASSERT_EQ(package->parts.size(), 70'000u);
  EXPECT_EQ(package->parts.back().name.str(), "/d/69999.xml");
}

// A listener on loopback that records whether anything connected to it.
class Listener {
 public:
  // The address starts zeroed, so bind asks for port 0 and the system picks a free one, which
  // getsockname then reads. If no socket could be made, the port stays 0, and the test checks for
  // that first.
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Once the socket listens, the system completes incoming connections by itself up to the
    // backlog, so a client is on record even though accept has not been called yet.
    listen(fd_, 4);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }
  // The socket is non-blocking, so accept returns a negative value at once when no connection
  // waits. A waiting one is taken off the queue and closed, so a second call would not report it
  // again.
  bool contacted() const {
    const int client = accept(fd_, nullptr, nullptr);
    if (client >= 0) close(client);
    return client >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(OpenPackage, ExternalTargetsAreKeptAndNeverFollowed) {
  Listener listener;
  ASSERT_GT(listener.port(), 0);
  // The target carries the listener's actual port, so following it would leave a connection to be
  // found.
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/book.xml";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" TargetMode=\"External\" Type=\"" +
      std::string(kOfficeDocumentRelType) + "\" Target=\"" + url + "\"/><Relationship Id=\"rId2\" Type=\"" +
      std::string(kWorksheetRelType) + "\" TargetMode=\"External\" Target=\"file:///etc/passwd\"/></Relationships>";
  auto package = open_package(build_zip({{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", rels}}));
  ASSERT_TRUE(package) << package.error().message();
  ASSERT_TRUE(package->root_relationships);
  EXPECT_TRUE(package->root_relationships->at(0).external);
  EXPECT_EQ(package->root_relationships->at(0).target, url);
  // The first relationship has exactly the type looked for, but an external target is no part of
  // the package and is passed over.
  EXPECT_EQ(office_document_target(*package), std::nullopt);
  EXPECT_FALSE(listener.contacted());
}

// Builds four parts, relationships for the workbook and root relationships, which together with
// the content types make seven entries when written. sheet_bytes is a lower bound: rows are added
// until the sheet reaches it, and the closing tags come on top.
Package sample_package(std::size_t sheet_bytes) {
  Package package;
  std::string sheet = "<worksheet><sheetData>";
  for (std::size_t row = 0; sheet.size() < sheet_bytes; ++row) {
    // The values jump about without a random source: row index 1 gives 7919 and index 13 gives
    // 102947 % 100003 = 2944. The same sheet_bytes therefore yields the same package each time,
    // which the comparison of bytes needs.
    sheet += "<row r=\"" + std::to_string(row + 1) + "\"><c r=\"A" + std::to_string(row + 1) +
             "\"><v>" + std::to_string(row * 7919 % 100003) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  const auto workbook = *part_name_from_str("/xl/workbook.xml");
  put_part(package, workbook, kWorkbookType, "<workbook/>");
  put_part(package, *part_name_from_str("/xl/worksheets/sheet1.xml"),
           "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", sheet);
  put_part(package, *part_name_from_str("/xl/styles.xml"), kStylesType, "<styleSheet/>");
  put_part(package, *part_name_from_str("/docProps/app.xml"), "application/xml", "<Properties/>");
  Relationships rels;
  add_relationship(rels, kWorksheetRelType, "worksheets/sheet1.xml");
  // The & in this target has to be escaped in the written XML and come back as it was.
  add_relationship(rels, "http://example.invalid/link", "https://example.invalid/?a=1&b=2", true);
  put_part_relationships(package, workbook, std::move(rels));
  add_relationship(root_relationships(package), kOfficeDocumentRelType, "xl/workbook.xml");
  return package;
}

TEST(WritePackage, EntriesInOrderAndReadBackUnchanged) {
  const Package package = sample_package(300'000);
  auto bytes = write_package(package);
  ASSERT_TRUE(bytes);
  auto entries = read_zip(*bytes);
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const ZipEntry& entry : *entries) names.push_back(entry.name);
  // The content types come first and the root relationships second. Then the parts follow in
  // package order, each with its own relationships directly behind it if it has some.
  EXPECT_THAT(names, testing::ElementsAre("[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                          "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                          "xl/styles.xml", "docProps/app.xml"));
  EXPECT_THAT(entries->at(0).data, testing::HasSubstr(
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\""));
  // The type of app.xml is the one the Default for xml gives, so no Override is written for it.
  EXPECT_THAT(entries->at(0).data, testing::Not(testing::HasSubstr("/docProps/app.xml")));
  EXPECT_THAT(entries->at(3).data, testing::HasSubstr(
      "Target=\"https://example.invalid/?a=1&amp;b=2\" TargetMode=\"External\"/>"));

  auto reopened = open_package(*bytes);
  ASSERT_TRUE(reopened) << reopened.error().message();
  ASSERT_EQ(reopened->parts.size(), package.parts.size());
  for (std::size_t idx = 0; idx < package.parts.size(); ++idx) {
    EXPECT_EQ(reopened->parts[idx].name, package.parts[idx].name);
    EXPECT_EQ(reopened->parts[idx].content_type, package.parts[idx].content_type);
    EXPECT_EQ(reopened->parts[idx].data, package.parts[idx].data);
  }
  EXPECT_EQ(reopened->root_relationships, package.root_relationships);
  EXPECT_EQ(reopened->part_relationships, package.part_relationships);
}

TEST(WritePackage, BytesDependOnNothingButThePackage) {
  const Package package = sample_package(1'500'000);
  platform::WorkerPool one(1);
  platform::WorkerPool many(6);
  auto first = write_package(package, &one);
  auto second = write_package(package, &many);
  auto third = write_package(package, &many);
  ASSERT_TRUE(first && second && third);
  // The first pair differs in the size of the pool and the second in nothing, so bytes that
  // depended on how the work was divided, or on which task finished first, could show up in
  // either.
  EXPECT_TRUE(*first == *second);
  EXPECT_TRUE(*second == *third);
}

TEST(WritePackage, RelationshipsOfAbsentSourcesComeLast) {
  Package package;
  put_part(package, *part_name_from_str("/xl/styles.xml"), kStylesType, "<styleSheet/>");
  Relationships rels;
  add_relationship(rels, kWorksheetRelType, "x.xml");
  put_part_relationships(package, *part_name_from_str("/gone/a.xml"), rels);
  auto entries = read_zip(*write_package(package));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ(entries->at(1).name, "xl/styles.xml");
  EXPECT_EQ(entries->at(2).name, "gone/_rels/a.xml.rels");
}

TEST(WritePackage, PutPartReplacesInPlace) {
  Package package;
  EXPECT_FALSE(put_part(package, *part_name_from_str("/xl/styles.xml"), "a", "1"));
  EXPECT_FALSE(put_part(package, *part_name_from_str("/xl/other.xml"), "b", "2"));
  // The name matches without regard to case. The part keeps its position and its first spelling
  // and takes on the new type and data, while the former pair is returned. The two calls above
  // return nothing, as their names were new.
  const auto old = put_part(package, *part_name_from_str("/XL/styles.xml"), "c", "3");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->first, "a");
  EXPECT_EQ(old->second, "1");
  ASSERT_EQ(package.parts.size(), 2u);
  EXPECT_EQ(package.parts[0].name.str(), "/xl/styles.xml");
  EXPECT_EQ(package.parts[0].content_type, "c");
  EXPECT_EQ(package.parts[0].data, "3");
}

// The archive and its XML parts as other tools see them.
class ExternalTools : public testing::Test {
 protected:
  // The name goes into the shell command unquoted, so it has to be a plain word or path. Output is
  // discarded and the status alone decides.
  static bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
  }
  // The status of unzip -t, unless left out, and the entry Python's zipfile finds broken, its count
  // of entries and of their bytes.
  static std::string other_readers_see(const platform::Bytes& bytes, bool with_unzip = true) {
    // The process id keeps test processes running side by side from sharing the file. The stream
    // below is a temporary that ends with its statement, so the file is complete and closed before
    // another program opens it.
    const auto path = std::filesystem::temp_directory_path() / ("norva-ooxml-" + std::to_string(getpid()) + ".zip");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The script is passed to the shell inside double quotes, so it may hold single quotes but no
    // double quotes, dollar signs or backticks. testzip gives None when every entry reads well, so
    // an intact archive of two entries with 100 bytes in all is seen as python None 2 100.
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    print(z.testzip(), len(z.infolist()), sum(info.file_size for info in z.infolist()), end='')\n";
    std::string seen;
    if (with_unzip) seen = "unzip " + std::to_string(std::system(("unzip -tqq " + path.string()).c_str())) + ", ";
    // Error output is merged in, so a Python traceback appears in the failed comparison.
    seen += "python " + run("/usr/bin/python3 -c \"" + script + "\" " + path.string() + " 2>&1");
    std::filesystem::remove(path);
    return seen;
  }
  // Collects what the command prints until its output ends. The exit status is dropped, so callers
  // judge by the text alone.
  static std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    pclose(pipe);
    return out;
  }
};

TEST_F(ExternalTools, ZipinfoAndXmllintAcceptWhatWeWrite) {
  if (!have("zipinfo") || !have("unzip") || !have("xmllint")) GTEST_SKIP() << "zipinfo, unzip or xmllint missing";
  const auto path = std::filesystem::temp_directory_path() / ("norva-ooxml-" + std::to_string(getpid()) + ".zip");
  {
    auto bytes = write_package(sample_package(400'000));
    ASSERT_TRUE(bytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
  }
  EXPECT_EQ(std::system(("unzip -tqq " + path.string()).c_str()), 0);
  const std::string listing = run("zipinfo " + path.string());
  // Every entry: a regular file with mode 0644, deflated, dated 1980-01-01 00:00.
  std::size_t entries = 0;
  std::size_t pos = 0;
  // An entry's line in the listing begins with its permissions, so there is one match per entry.
  // Moving pos on by one at the end keeps the search from finding the same match again.
  while ((pos = listing.find("-rw-r--r--", pos)) != std::string::npos) {
    const std::string line = listing.substr(pos, listing.find('\n', pos) - pos);
    EXPECT_THAT(line, testing::HasSubstr("defN 80-Jan-01 00:00")) << line;
    ++entries;
    ++pos;
  }
  EXPECT_EQ(entries, 7u) << listing;
  // unzip takes the name as a pattern in which [ opens a set of characters, so the literal bracket
  // is written as the set [[]. xmllint with --noout is silent about well-formed input, and a
  // complaint makes the output differ from the empty text.
  for (const char* entry : {"[[]Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                            "xl/worksheets/sheet1.xml", "xl/styles.xml", "docProps/app.xml"}) {
    const std::string command = "unzip -p " + path.string() + " '" + entry + "' | xmllint --noout - 2>&1";
    EXPECT_EQ(run(command), "") << entry;
  }
  std::filesystem::remove(path);
}


// Archives with ZIP64 fields open again as the package they hold, and Python's zipfile and unzip
// test them whole: every field in ZIP64 or those from a lowered threshold on, and more entries than
// a classic end record counts, at the real threshold.
TEST_F(ExternalTools, Zip64ArchivesWeWriteOpenHereAndInOtherReaders) {
  if (!have("unzip") || !have("/usr/bin/python3")) GTEST_SKIP() << "unzip or /usr/bin/python3 missing";
  const Package sample = sample_package(400'000);
  Package crowded = sample_package(1000);
  for (int idx = 0; idx < 70'000; ++idx) {
    // The parts go straight into the list, past put_part and its search for an existing name. This
    // is allowed because the names all differ. With the seven entries of the sample they make
    // 70,007, above the 65,535 of a classic count.
    crowded.parts.push_back({*part_name_from_str("/d/" + std::to_string(idx) + ".xml"), "application/xml", "<x/>"});
  }
  const auto sample_bytes = write_package(sample);
  ASSERT_TRUE(sample_bytes);
  auto sample_entries = read_zip(*sample_bytes);
  ASSERT_TRUE(sample_entries);
  std::vector<ZipEntryView> views;
  // The entries of an archive already written serve as input again, because write_zip is the call
  // that takes the thresholds.
  for (const ZipEntry& entry : *sample_entries) views.push_back({entry.name, entry.data});
  platform::WorkerPool many(4);
  // The packages are held by reference and must outlive the table. Writing happens while the table
  // is filled, so a failure to write is kept in bytes and reported by the loop.
  const struct {
    std::string what;
    const Package& package;
    std::expected<platform::Bytes, PackageError> bytes;
  } cases[] = {
      {"every field", sample, write_zip(views, &many, {0, 0})},
      // The sheet's sizes, the offsets after it and the directory's.
      {"from 50 KB", sample, write_zip(views, &many, {50'000})},
      {"70,007 entries", crowded, write_package(crowded, &many)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.bytes) << c.what << ": " << c.bytes.error().message();
    auto opened = open_package(*c.bytes);
    ASSERT_TRUE(opened) << c.what << ": " << opened.error().message();
    ASSERT_EQ(opened->parts.size(), c.package.parts.size()) << c.what;
    for (std::size_t idx = 0; idx < c.package.parts.size(); ++idx) {
      EXPECT_EQ(opened->parts[idx].name, c.package.parts[idx].name) << c.what;
      EXPECT_EQ(opened->parts[idx].content_type, c.package.parts[idx].content_type) << c.what;
      EXPECT_EQ(opened->parts[idx].data, c.package.parts[idx].data) << c.what;
    }
    EXPECT_EQ(opened->part_relationships, c.package.part_relationships) << c.what;
    auto entries = read_zip(*c.bytes);
    std::uint64_t size = 0;
    for (const ZipEntry& entry : *entries) size += entry.data.size();
    // unzip must end with status 0 and testzip must find nothing, and Python's sum of the declared
    // sizes must equal the bytes actually read here.
    EXPECT_EQ(other_readers_see(*c.bytes), fmt::format("unzip 0, python None {} {}", entries->size(), size)) << c.what;
  }
}

// A sheet part of more than 4 GiB, as a sheet of a few hundred million numbers makes, at the real
// threshold: its sizes in ZIP64 fields, read back in pieces here and tested by Python's zipfile.
// Its compressed stream is about 13 MB, so only an archive past 4 GiB, for the offsets, is left to
// the lowered thresholds of the ZIP tests; so is unzip, which checks the local headers too but
// takes as long again as the whole of this test over the entry.
TEST_F(ExternalTools, AnEntryOfMoreThan4GiBWeWriteReadsBackHereAndInPython) {
  if (!have("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 missing";
  // Rows alike, so that deflating and inflating are quick.
  std::string block;
  while (block.size() < (1 << 20)) block += "<row><c><v>12</v></c><c><v>3.5</v></c></row>";
  // Exactly 1 MiB, so that the pieces line up with the reads further down. The cut falls inside a
  // row and the joined text is not well-formed XML, which does not matter as only the ZIP layer
  // handles it.
  block.resize(1 << 20);
  // This makes 4,296,015,872 bytes, where a classic size field ends at 4,294,967,295.
  constexpr std::size_t kBlocks = 4097;  // 1 MiB past 4 GiB
  platform::WorkerPool many(4);
  // The function is called for a piece by its index and returns the same block for each, so the
  // whole sheet need not be in memory at once. It refers to block, which must stay unchanged until
  // deflating is done.
  const PieceSource sheet[] = {{kBlocks, [&](std::size_t) { return block; }}};
  const DeflatedContent deflated = deflate_pieces(sheet, &many).front();
  ASSERT_EQ(deflated.size, kBlocks << 20);
  // The first entry has empty data and points to the finished stream, which must live until
  // write_zip returns. The second gives plain content for write_zip to handle itself.
  const ZipEntryView entries[] = {{"xl/worksheets/sheet1.xml", {}, &deflated}, {"xl/styles.xml", "<styleSheet/>"}};
  auto bytes = write_zip(entries, &many);
  ASSERT_TRUE(bytes) << bytes.error().message();
  // The default limits allow 1 GiB for an entry and would refuse this one; the last argument
  // leaves judging the sizes to the caller.
  auto directory = read_zip_directory(*bytes, {}, ZipSizeChecks::caller);
  ASSERT_TRUE(directory) << directory.error().message();
  ASSERT_EQ(directory->size(), 2u);
  EXPECT_EQ(directory->at(0).size, kBlocks << 20);
  // Before the second entry's data stand two local headers of 30 bytes, names of 24 and 13, the
  // first stream, and 20 bytes of ZIP64 extra field: 4 for id and length and 8 for each of two
  // sizes. The equality also shows that the small entry has no such field and that nothing follows
  // the large stream.
  EXPECT_EQ(directory->at(1).compressed.data() - reinterpret_cast<const char*>(bytes->data()),
            30 + 24 + 20 + static_cast<std::ptrdiff_t>(deflated.stream_size()) + 30 + 13);
  ZipEntryReader reader(directory->at(0));
  std::string piece(1 << 20, '\0');
  std::size_t read = 0;
  while (true) {
    auto got = reader.read(piece);
    ASSERT_TRUE(got) << got.error().message();
    if (*got == 0) break;
    // The size is a whole number of pieces, so each read before the end fills the buffer and can
    // be compared with block directly.
    ASSERT_EQ(*got, piece.size());
    ASSERT_TRUE(piece == block) << read;
    ++read;
  }
  EXPECT_EQ(read, kBlocks);
  // The 13 bytes are the content of styles.xml. With unzip left out, the text begins at python.
  EXPECT_EQ(other_readers_see(*bytes, false), fmt::format("python None 2 {}", (kBlocks << 20) + 13));
}

}  // namespace
}  // namespace norva::ooxml
