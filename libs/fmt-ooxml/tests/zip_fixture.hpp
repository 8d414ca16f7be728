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
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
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

struct RawEntry {
  std::string name;
  std::string content = {};  // the real content
  bool deflate = true;
  std::optional<std::uint32_t> size = std::nullopt;  // declared size, default the real one
  std::optional<std::uint32_t> crc = std::nullopt;   // declared CRC, default the real one
  std::uint16_t method = 0xFFFF;          // default 8 or 0 from `deflate`
  std::uint16_t flags = 0;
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

inline platform::Bytes build_zip(const std::vector<RawEntry>& entries) {
  std::string out;
  std::string directory;
  for (const RawEntry& entry : entries) {
    const std::string stored = entry.deflate ? raw_deflate(entry.content) : entry.content;
    const std::uint32_t crc = entry.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size()))));
    const std::uint32_t size = entry.size.value_or(static_cast<std::uint32_t>(entry.content.size()));
    const std::uint16_t method = entry.method != 0xFFFF ? entry.method : entry.deflate ? 8 : 0;
    const auto offset = entry.offset.value_or(static_cast<std::uint32_t>(out.size()));
    if (!entry.offset) {
      put32(out, 0x04034b50);
      put16(out, 20);
      put16(out, entry.flags);
      put16(out, method);
      put16(out, 0);
      put16(out, 0x21);
      put32(out, crc);
      put32(out, static_cast<std::uint32_t>(stored.size()));
      put32(out, size);
      put16(out, static_cast<std::uint32_t>(entry.name.size()));
      put16(out, 0);
      out += entry.name;
      out += stored;
    }
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, entry.flags);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(stored.size()));
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += entry.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return platform::Bytes(out.begin(), out.end());
}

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
