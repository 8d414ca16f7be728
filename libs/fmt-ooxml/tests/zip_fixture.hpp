/*
 * Lays out an archive in two strings, one for the local headers with their data and one for the
 * central directory, which is appended once the entries are done and followed by the end records.
 * RawEntry supplies real content together with optional values to declare in its place. The put
 * functions write numbers with the low byte first, and little_endian reads them back. Two package
 * parts are given as constants for tests that need a workbook.
 */
#pragma once
// Builds ZIP archives byte by byte for tests, so that hostile archives (lying sizes, bad CRCs,
// overlapping or encrypted entries) can be made on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "norva/platform/bytes.hpp"

namespace norva::ooxml::testing_zip {

inline std::string raw_deflate(const std::string& data) {
  z_stream stream{};
  // The negative window size asks for raw deflate data without the zlib header and checksum, which
  // is the form a ZIP entry holds.
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // The buffer is sized for the worst case, so a single call with Z_FINISH can complete the
  // stream; the unused rest is cut off afterwards.
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

// Unset options follow the content, so a plain entry needs only a name and content. A set one
// changes the declared value alone and leaves the stored bytes as they are.
struct RawEntry {
  std::string name;
  std::string content = {};  // the real content
  bool deflate = true;
  std::optional<std::uint32_t> size = std::nullopt;  // declared size, default the real one
  std::optional<std::uint32_t> crc = std::nullopt;   // declared CRC, default the real one
  // 0xFFFF means not set. Any other value goes into the headers only, while the deflate flag still
  // decides how the bytes are stored, so the two can disagree.
  std::uint16_t method = 0xFFFF;          // default 8 or 0 from `deflate`
  std::uint16_t flags = 0;
  // Setting this also leaves out the entry's own local header and data, so two directory records
  // can point to the same place.
  std::optional<std::uint32_t> offset = std::nullopt;  // local header offset, default where it was written
};

inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// The `width`-byte little-endian number at `at`.
inline std::uint64_t little_endian(const platform::Bytes& bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  // Starts with the highest byte and shifts it up: the bytes 34 12 with width 2 give 0x12 first
  // and then 0x1234.
  for (std::size_t idx = width; idx-- > 0;) value = value << 8 | bytes.at(at + idx);
  return value;
}

// `zip64`: every size, offset and count in ZIP64 fields, the classic ones saturated, as writers
// do for large archives.
inline platform::Bytes build_zip(const std::vector<RawEntry>& entries, bool zip64 = false) {
  constexpr std::uint32_t kSaturated = 0xFFFFFFFF;
  std::string out;
  std::string directory;
  for (const RawEntry& entry : entries) {
    const std::string stored = entry.deflate ? raw_deflate(entry.content) : entry.content;
    // The CRC is taken over the content before deflating, as the format demands.
    const std::uint32_t crc = entry.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size()))));
    const std::uint32_t size = entry.size.value_or(static_cast<std::uint32_t>(entry.content.size()));
    const std::uint16_t method = entry.method != 0xFFFF ? entry.method : entry.deflate ? 8 : 0;
    // Has to be read before the local header is written, because the offset is where that header
    // begins.
    const auto offset = entry.offset.value_or(static_cast<std::uint32_t>(out.size()));
    const std::uint16_t version = zip64 ? 45 : 20;
    if (!entry.offset) {
      put32(out, 0x04034b50);
      put16(out, version);
      put16(out, entry.flags);
      put16(out, method);
      put16(out, 0);
      put16(out, 0x21);
      put32(out, crc);
      put32(out, zip64 ? kSaturated : static_cast<std::uint32_t>(stored.size()));
      put32(out, zip64 ? kSaturated : size);
      put16(out, static_cast<std::uint32_t>(entry.name.size()));
      // The extra field takes 20 bytes: 4 for its id and length, then two 8-byte sizes.
      put16(out, zip64 ? 20 : 0);
      out += entry.name;
      if (zip64) {
        put16(out, 1);
        put16(out, 16);
        // In the ZIP64 field the uncompressed size comes first, the reverse of the order in the
        // classic header fields above.
        put64(out, size);
        put64(out, stored.size());
      }
      out += stored;
    }
    put32(directory, 0x02014b50);
    put16(directory, version);
    put16(directory, version);
    put16(directory, entry.flags);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, zip64 ? kSaturated : static_cast<std::uint32_t>(stored.size()));
    put32(directory, zip64 ? kSaturated : size);
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    // Here it is 4 + 24 = 28 bytes, because the directory record also carries the 8-byte offset.
    put16(directory, zip64 ? 28 : 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, zip64 ? kSaturated : offset);
    directory += entry.name;
    if (zip64) {
      put16(directory, 1);
      put16(directory, 24);
      put64(directory, size);
      put64(directory, stored.size());
      put64(directory, offset);
    }
  }
  // Taken before the directory is appended, while the length of the output is still the place
  // where it will begin.
  const std::uint64_t directory_offset = out.size();
  out += directory;
  if (zip64) {
    const std::uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    // The record's length leaves out its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, directory.size());
    put64(out, directory_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    // The locator leads a reader from the end of the file back to the ZIP64 record, which holds
    // the values the classic end record only marks as saturated.
    put64(out, record_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count comes from the list, so entries without a local header are counted as well.
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put32(out, zip64 ? kSaturated : static_cast<std::uint32_t>(directory.size()));
  put32(out, zip64 ? kSaturated : static_cast<std::uint32_t>(directory_offset));
  put16(out, 0);
  return platform::Bytes(out.begin(), out.end());
}

// The override names the same workbook part that the root relationship below points to; the two
// have to change together.
inline const std::string kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "</Types>";

inline const std::string kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

}  // namespace norva::ooxml::testing_zip
