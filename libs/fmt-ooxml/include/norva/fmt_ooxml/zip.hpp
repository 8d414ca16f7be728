#pragma once
// The ZIP container under the package: a reader that inflates whole entries into buffers of their
// checked declared size (CRC-32 verified), ZIP64 archives included, and a writer whose entries are
// fully fixed (deflate level 6, dated 1980-01-01 00:00:00, mode 0644), with ZIP64 fields only
// where a classic field cannot hold the value. Deflate runs in 128 KiB chunks, each
// primed with the 32 KiB before it and ended by a full flush, compressed in parallel and joined,
// so the bytes are the same for any number of threads.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/platform/bytes.hpp"

namespace norva::platform {
class WorkerPool;
}

namespace norva::ooxml {

// More than a ZIP without ZIP64 can hold; the directory of so many costs a few tens of MB. The
// writer refuses more, so that whatever it writes opens again.
inline constexpr std::size_t kMaxZipEntries = 1 << 18;
// Bounds of what is inflated whole into one buffer: an entry, and all such entries together. An
// entry read in pieces holds no buffer of its size; its reader's own bounds and the ratio hold it.
inline constexpr std::uint64_t kMaxZipEntryBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxZipTotalBytes = std::uint64_t{2} << 30;
// Deflate cannot expand beyond about 1032 to 1; a declared size above this ratio is a lie.
inline constexpr std::uint64_t kMaxZipRatio = 1100;
// Small entries may exceed the ratio through fixed overheads.
inline constexpr std::uint64_t kZipRatioAllowance = 64 * 1024;

inline constexpr std::size_t kDeflateChunkBytes = 128 * 1024;
inline constexpr std::size_t kDeflateDictionaryBytes = 32 * 1024;

struct ZipLimits {
  std::size_t max_entries = kMaxZipEntries;
  std::uint64_t max_entry_bytes = kMaxZipEntryBytes;
  std::uint64_t max_total_bytes = kMaxZipTotalBytes;
  std::uint64_t max_ratio = kMaxZipRatio;
};

struct ZipEntry {
  std::string name;  // as stored, decoded from code page 437 when not UTF-8
  std::string data;
};

// Whether a reader may give the archive's pages back as it reads: `given_back` when the archive
// is in private memory of the caller's that nothing reads after, so that a file read once is not
// resident whole beside what is built of it.
enum class ArchiveMemory : std::uint8_t { kept, given_back };

// An entry as the directory describes it, its bytes still compressed in the archive.
struct ZipEntrySource {
  std::string name;  // as stored, decoded from code page 437 when not UTF-8
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::string_view compressed;  // inside the archive
  std::uint64_t size = 0;       // declared, checked against the limits
};

// Which entries read_zip_directory checks the whole-entry bounds of: all of them, or none, the
// caller checking each entry with check_zip_entry once it knows how the entry is read.
enum class ZipSizeChecks : std::uint8_t { all, caller };

// Entries in central-directory order, folder entries included. Directory faults, unknown methods
// and encryption are Zip; a lying size, a CRC mismatch or a broken deflate stream are Io; the
// limits are Zip and are checked before any buffer is allocated.
std::expected<std::vector<ZipEntry>, PackageError> read_zip(platform::ByteView archive,
                                                           const ZipLimits& limits = {},
                                                           platform::WorkerPool* pool = nullptr);
// The directory alone, every limit checked (with ZipSizeChecks::caller, all but those of
// check_zip_entry); nothing is inflated.
std::expected<std::vector<ZipEntrySource>, PackageError> read_zip_directory(
    platform::ByteView archive, const ZipLimits& limits = {}, ZipSizeChecks sizes_checked = ZipSizeChecks::all);
// The bounds of one entry: the ratio of its size to its compressed bytes, and when it is to be
// inflated whole (`whole`), its size and the total of such entries, `whole_total` counting them.
std::expected<void, PackageError> check_zip_entry(const ZipEntrySource& entry, const ZipLimits& limits,
                                                  bool whole, std::uint64_t& whole_total);
// One entry's content, exactly its declared size and CRC-32.
std::expected<std::string, PackageError> inflate_entry(const ZipEntrySource& entry);

// One entry's content in pieces, inflated as they are asked for, so that a large entry is never
// whole in memory. The declared size, checked against the limits with the directory, binds as
// the bytes come: content past it, content short of it, a broken stream and a CRC mismatch fail
// with the texts inflate_entry gives, at the read that meets them.
//
// With ArchiveMemory::given_back, the pages under the compressed bytes already inflated go back
// to the system as the read passes them, and the entry cannot be read again.
class ZipEntryReader {
 public:
  explicit ZipEntryReader(const ZipEntrySource& entry, ArchiveMemory memory = ArchiveMemory::kept);
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();
  // Fills up to `out.size()` bytes; 0 only at the end, once the whole content has come and checked.
  std::expected<std::size_t, PackageError> read(std::span<char> out);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// An entry's content as the writer deflates it, with what its headers say of it.
struct DeflatedContent {
  std::vector<std::string> stream;  // the raw deflate stream, in pieces to copy in order
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // before deflating
  std::uint64_t stream_size() const;
};

struct ZipEntryView {
  std::string_view name;
  std::string_view data;
  const DeflatedContent* deflated = nullptr;  // stands for `data` when set
};

// From which value a size, an offset or the entry count goes to the ZIP64 fields, its classic
// field saturated. Only tests lower them, to reach the ZIP64 records without writing 4 GiB.
struct Zip64Thresholds {
  std::uint64_t field = 0xFFFFFFFF;
  std::uint64_t entries = 0xFFFF;
};

// An archive of the entries in order, ZIP64 where a size, an offset or the count needs it; fails
// with Zip for more than kMaxZipEntries entries or a name longer than 65,535 bytes.
std::expected<platform::Bytes, PackageError> write_zip(std::span<const ZipEntryView> entries,
                                                       platform::WorkerPool* pool = nullptr,
                                                       const Zip64Thresholds& thresholds = {});

// The raw deflate stream of `data` as the writer makes it.
std::string deflate_chunked(std::string_view data, platform::WorkerPool* pool = nullptr);
// A content made as `count` pieces, `piece(index)` called once for each, in any order and on any
// thread.
struct PieceSource {
  std::size_t count = 0;
  std::function<std::string(std::size_t)> piece;
};
// Each content deflated as the writer deflates its pieces joined, all of them on the pool in one
// batch: each chunk as soon as it and the dictionary before it are made, so that making and
// deflating overlap, and a piece is let go once no chunk needs it. The same bytes as
// deflate_chunked of each joined content, for any number of threads; an exception of a `piece`
// is rethrown once every thread has stopped.
std::vector<DeflatedContent> deflate_pieces(std::span<const PieceSource> contents,
                                            platform::WorkerPool* pool = nullptr);
// Inflates a raw deflate stream that must yield exactly `size` bytes.
std::expected<std::string, PackageError> inflate_exact(std::string_view compressed,
                                                       std::size_t size);
std::uint32_t crc32_of(std::string_view data);

}  // namespace norva::ooxml
