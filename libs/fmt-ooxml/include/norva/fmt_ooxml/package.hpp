#pragma once
// The package held whole in memory, and its moves to and from ZIP bytes. Readers and writers
// reach parts only through it. open_package refuses archives beyond the limits of zip.hpp
// (entries, sizes, compression ratio) before anything is allocated for them.

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/part_name.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/zip.hpp"
#include "norva/platform/bytes.hpp"

namespace norva::platform {
class WorkerPool;
}

namespace norva::ooxml {

struct Part {
  PartName name;
  std::string content_type;
  std::string data;
  // The bytes deflated as they were made, never whole, when written that way; `data` is empty.
  std::optional<DeflatedContent> deflated = std::nullopt;
};

struct Package {
  std::vector<Part> parts;  // entry order on read, put_part order on write
  std::vector<std::pair<std::string, std::string>> default_types;  // (extension, content type)
  std::optional<Relationships> root_relationships;
  std::map<PartName, Relationships, PartNameLess> part_relationships;
  // Parts whose bytes are still compressed in the archive, their `data` empty until
  // `inflate_part`: the archive must outlive the package.
  std::map<PartName, ZipEntrySource, PartNameLess> deferred;
  // The most inflate_part makes of a deferred part in one buffer.
  std::uint64_t max_whole_part_bytes = kMaxZipEntryBytes;
};

// Reads every entry into a package, inflated on `pool` (the shared pool when null), except the
// parts of the `deferred_types`, which are inflated one by one as their reader asks for them, so
// that a package of large parts never holds them all at once. The whole-entry bounds of the
// limits apply to the entries inflated here; a deferred part may be larger, as long as it is read
// in pieces (inflate_part refuses one past them).
std::expected<Package, PackageError> open_package(platform::ByteView bytes,
                                                  const ZipLimits& limits = {},
                                                  platform::WorkerPool* pool = nullptr,
                                                  std::span<const std::string_view> deferred_types = {});
// Inflates the part's bytes when they were deferred; a CRC mismatch or a lying size is Io.
std::expected<void, PackageError> inflate_part(Package& package, Part& part);

// A part's bytes in pieces: a deferred part is inflated as the pieces are asked for and stays
// deferred, so it can be read again unless its archive's pages are given back as it is read
// (the last read of it); any other part is handed out of its data. The package must outlive the
// reader and keep the part unchanged.
class PartReader {
 public:
  PartReader(const Package& package, const Part& part, ArchiveMemory memory = ArchiveMemory::kept);
  // Fills up to `out.size()` bytes; 0 only at the end. Faults are those of ZipEntryReader.
  std::expected<std::size_t, PackageError> read(std::span<char> out);
  // The part's bytes in all, as its entry declares them when deferred.
  std::uint64_t size() const { return size_; }

 private:
  std::optional<ZipEntryReader> inflating_;
  std::string_view rest_;
  std::uint64_t size_ = 0;
};
// The archive: "[Content_Types].xml", "_rels/.rels", then each part followed by its relationships,
// then the relationships of sources that are not parts. Equal packages give equal bytes.
std::expected<platform::Bytes, PackageError> write_package(const Package& package,
                                                           platform::WorkerPool* pool = nullptr);

// Puts a part, replacing the content type and bytes of a part of an equal name in place (it keeps
// its position and spelling) and handing back the old pair.
std::optional<std::pair<std::string, std::string>> put_part(Package& package, PartName name,
                                                            std::string_view content_type,
                                                            std::string data);
// Puts a part as put_part does, its bytes given deflated.
void put_deflated_part(Package& package, PartName name, std::string_view content_type, DeflatedContent content);
const Part* find_part(const Package& package, const PartName& name);
const Part* find_part(const Package& package, std::string_view name);

}  // namespace norva::ooxml
