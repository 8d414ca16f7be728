/*
 * Reads and writes ZIP archives held in memory, ZIP64 included. Reading goes from the end record
 * to the central directory and from there to each local header, and yields views into the archive
 * that are inflated later, either whole on a worker pool or piece by piece through a reader.
 * Writing cuts each content into chunks that threads deflate independently and that join into one
 * deflate stream, then lays out all offsets before it puts down the first header. Contents may
 * also arrive as pieces that the same threads make while others deflate.
 */
#include "norva/fmt_ooxml/zip.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>

#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include "norva/platform/codec.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::ooxml {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kZip64ExtraHeaderBytes = 4;
// A classic field holding this value, or the 16-bit one below, says that the real number stands in
// a ZIP64 structure. A true value equal to it therefore has to go there too.
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint16_t kSaturated16 = 0xFFFF;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kZip64EndBytes = 56;
// The signature and the record's size field, which that size leaves out.
constexpr std::size_t kZip64EndLeadBytes = 12;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndBytes = 22;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kFlagEncrypted = 1 << 0;
constexpr std::uint16_t kFlagUtf8 = 1 << 11;
// 1980-01-01 00:00:00 in DOS form.
constexpr std::uint16_t kDosDate = (1 << 5) | 1;
constexpr std::uint16_t kDosTime = 0;
// Made by Unix, version 2.0, or 4.5 for an entry with ZIP64 fields; regular file with mode 0644.
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionNeededZip64 = 45;
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | kVersionNeeded;
constexpr std::uint16_t kVersionMadeByZip64 = (3 << 8) | kVersionNeededZip64;
constexpr std::uint32_t kExternalAttributes = 0100644u << 16;

// The largest 64-bit number has 20 digits, so `to_chars` cannot run out of the 24 bytes and its
// error code needs no look.
std::string decimal(std::uint64_t value) {
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Reads little-endian fields one after another. Only `has` checks bounds: the reads index straight
// into the bytes, so a caller must first have called `has` or worked out from known positions that
// the fields fit.
class Cursor {
 public:
  Cursor(platform::ByteView bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}
  // Compares by subtraction so that a huge `count` cannot wrap the sum. At offset 90 of 100 bytes,
  // `has(20)` compares 10 with 20 and is false. The first test keeps the subtraction from wrapping
  // when a skip went past the end.
  bool has(std::size_t count) const { return offset_ <= bytes_.size() && bytes_.size() - offset_ >= count; }
  std::uint16_t u16() {
    const std::uint16_t value = static_cast<std::uint16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
    offset_ += 2;
    return value;
  }
  std::uint32_t u32() {
    const std::uint32_t value = static_cast<std::uint32_t>(bytes_[offset_]) |
                                (static_cast<std::uint32_t>(bytes_[offset_ + 1]) << 8) |
                                (static_cast<std::uint32_t>(bytes_[offset_ + 2]) << 16) |
                                (static_cast<std::uint32_t>(bytes_[offset_ + 3]) << 24);
    offset_ += 4;
    return value;
  }
  std::uint64_t u64() {
    // The low half is read in a statement of its own because the operands of `|` have no fixed
    // order of evaluation, and each `u32` moves the offset.
    const std::uint64_t low = u32();
    return low | (std::uint64_t{u32()} << 32);
  }
  std::string_view text(std::size_t count) {
    const std::string_view value(reinterpret_cast<const char*>(bytes_.data()) + offset_, count);
    offset_ += count;
    return value;
  }
  // May leave the offset past the end; the next `has` then answers false, even for zero bytes.
  void skip(std::size_t count) { offset_ += count; }
  std::size_t offset() const { return offset_; }

 private:
  platform::ByteView bytes_;
  std::size_t offset_;
};

// The upper half of code page 437, as Unicode.
constexpr char16_t kCp437High[] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
static_assert(std::size(kCp437High) == 128);

// The UTF-8 flag of the entry is not consulted: a name that is valid UTF-8 is kept as stored, and
// only another one is read as code page 437.
std::string decode_entry_name(std::string_view stored) {
  if (platform::is_valid_utf8(platform::as_bytes(stored))) return std::string(stored);
  std::string out;
  out.reserve(stored.size() * 2);
  for (char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
      continue;
    }
    const char16_t u = kCp437High[byte - 0x80];
    // The table holds nothing above U+FFFF, so two or three UTF-8 bytes are enough. U+00FC takes
    // the first branch: 0xFC >> 6 is 3, giving C3, and the low six bits 3C give BC.
    if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Gives the whole content or an error, never a part of it. The CRC is compared last, over the
// uncompressed bytes, for both methods. Memory of the declared size is taken before inflating, so
// limits on that size have to be applied beforehand.
std::expected<std::string, PackageError> inflate_entry(const ZipEntrySource& plan) {
  std::string data;
  if (plan.method == kMethodStored) {
    // Stored sizes were checked equal when the directory was read.
    data.assign(plan.compressed);
  } else {
    auto inflated = inflate_exact(plan.compressed, static_cast<std::size_t>(plan.size));
    if (!inflated) {
      return std::unexpected(PackageError::io(inflated.error().detail() + " in entry " + plan.name));
    }
    data = std::move(*inflated);
  }
  if (crc32_of(data) != plan.crc) return std::unexpected(PackageError::io("CRC mismatch in entry " + plan.name));
  return data;
}

// Hands out one entry's content over successive reads. The size and the CRC are compared only by
// the read that finds no more bytes, so a caller has to go on until a read with a non-empty buffer
// returns 0; until then the bytes it got are unconfirmed.
struct ZipEntryReader::Impl {
  // A reference, so the entry, and the archive bytes its view points into, must outlive the
  // reader.
  const ZipEntrySource& entry;
  // zlib's inner state points back at this struct, so its address must not change once inflating
  // has begun. Moving the outer reader only passes on the pointer to the `Impl`, which leaves the
  // stream where it is.
  z_stream stream{};
  // Set once `inflateInit2` has succeeded; the destructor must not end a stream that was never set
  // up.
  bool started = false;
  bool finished = false;
  bool give_back = false;
  std::size_t fed = 0;           // compressed bytes handed to the inflater
  std::size_t given_back = 0;    // compressed bytes up to the last page that went back
  std::uint64_t produced = 0;    // content bytes handed out
  std::uint32_t crc = 0;

  Impl(const ZipEntrySource& source, ArchiveMemory memory)
      : entry(source), give_back(memory == ArchiveMemory::given_back) {}

  // The whole pages under the compressed bytes the inflater has passed, a megabyte or more at a
  // time, so that the reads do not each cost a call.
  void give_back_passed() {
    // On Linux a page of a file mapping is read from the file again when it is next touched, while
    // a private anonymous page comes back zeroed. Giving back therefore suits an archive that is
    // mapped from a file, not one held on the heap.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const auto passed =
        static_cast<std::size_t>(reinterpret_cast<const char*>(stream.next_in) - entry.compressed.data());
    if (passed < given_back + kStep) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(entry.compressed.data());
    // The start is rounded up and the end down, so a page shared with bytes outside the passed
    // range stays. With 4096-byte pages, data at address 10000 and 1050000 bytes passed, the range
    // runs from 12288 to 1056768.
    const std::uintptr_t begin = (at + given_back + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + passed) & ~(page - 1);
    if (end <= begin) return;
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    // Counted from the start of the compressed bytes but ending on a page boundary, so the next
    // call's rounding up leaves it in place and no page is skipped. In the example above it
    // becomes 1046768.
    given_back = end - at;
  }
  ~Impl() {
    if (started) inflateEnd(&stream);
  }

  PackageError failure(std::string_view what) const {
    return PackageError::io(std::string(what) + " in entry " + entry.name);
  }

  // The whole content has come: it must be the declared size and match the CRC.
  std::expected<std::size_t, PackageError> end() {
    // Only content that is too short can fail here. Longer deflated content was refused in `read`,
    // and a stored entry from the directory has equal sizes, so it cannot give more than it
    // declared.
    if (produced != entry.size) return std::unexpected(failure("content shorter than its declared size"));
    if (crc != entry.crc) return std::unexpected(PackageError::io("CRC mismatch in entry " + entry.name));
    // Later reads return 0 at once and do not touch the stream again.
    finished = true;
    return 0;
  }

  std::expected<std::size_t, PackageError> read_stored(std::span<char> out) {
    // Zero only when everything has been handed out, because `read` turns an empty buffer away
    // first. That is what lets a count of 0 stand for the end below.
    const std::size_t count = std::min<std::size_t>(out.size(), entry.compressed.size() - fed);
    std::memcpy(out.data(), entry.compressed.data() + fed, count);
    fed += count;
    produced += count;
    crc = libdeflate_crc32(crc, out.data(), count);
    if (count == 0) return end();
    return count;
  }

  std::expected<std::size_t, PackageError> read(std::span<char> out) {
    // An empty buffer gets 0 without any check of size or CRC, so that 0 does not mean the content
    // was complete.
    if (finished || out.empty()) return 0;
    if (entry.method == kMethodStored) return read_stored(out);
    if (!started) {
      // Negative window bits mean raw deflate with a 32 KB window, which is how ZIP stores it: no
      // zlib header or checksum surrounds the data.
      if (inflateInit2(&stream, -15) != Z_OK) return std::unexpected(PackageError::io("out of memory"));
      started = true;
    }
    // Room for one byte past the declared size, so that longer content is caught.
    const std::uint64_t room = entry.size - produced + 1;
    // When 100 of 100 declared bytes are out, `room` is 1: a further byte makes `produced` 101 and
    // is refused, while none leads to `end`. The 1 GiB cap keeps the value within zlib's 32-bit
    // counter.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({out.size(), room, 1u << 30}));
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(want);
    // Runs until the buffer is full or the stream ends, so a count below `want` comes only with
    // the end of the stream.
    while (stream.avail_out > 0) {
      // New input is given only once the old is used up, in pieces of at most 1 GiB for zlib's
      // 32-bit counter. `fed` thus runs ahead of what has been inflated, which is why
      // `give_back_passed` goes by `next_in` instead.
      if (stream.avail_in == 0 && fed < entry.compressed.size()) {
        const std::size_t piece = std::min<std::size_t>(entry.compressed.size() - fed, 1u << 30);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.compressed.data() + fed));
        stream.avail_in = static_cast<uInt>(piece);
        fed += piece;
      }
      const uInt before_in = stream.avail_in;
      const uInt before_out = stream.avail_out;
      const int status = inflate(&stream, Z_NO_FLUSH);
      // If bytes came out before the end was met, they are returned now. The next read calls
      // `inflate` again, gets the same status with no output, and so reaches `end` with a count of
      // 0.
      if (status == Z_STREAM_END) break;
      if (status == Z_MEM_ERROR) return std::unexpected(PackageError::io("out of memory"));
      // `Z_BUF_ERROR` is not fatal in zlib: it says that this call could make no progress, which
      // the test below judges.
      if (status != Z_OK && status != Z_BUF_ERROR) return std::unexpected(failure("invalid deflate data"));
      // No progress with every compressed byte given: the stream stops short of its end.
      if (stream.avail_in == before_in && stream.avail_out == before_out) {
        return std::unexpected(failure("invalid deflate data"));
      }
    }
    if (give_back) give_back_passed();
    const std::size_t count = want - stream.avail_out;
    produced += count;
    // The surplus byte is already in `out` by now, so the buffer's contents mean nothing after
    // this error.
    if (produced > entry.size) return std::unexpected(failure("content longer than its declared size"));
    crc = libdeflate_crc32(crc, out.data(), count);
    if (count == 0) return end();
    return count;
  }
};

ZipEntryReader::ZipEntryReader(const ZipEntrySource& entry, ArchiveMemory memory)
    : impl_(std::make_unique<Impl>(entry, memory)) {}
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

std::expected<std::size_t, PackageError> ZipEntryReader::read(std::span<char> out) { return impl_->read(out); }

namespace {

// Searches backwards, since the end record is followed by a comment of up to 65535 bytes and has
// no fixed place. The record nearest the end of the archive whose comment fits wins.
std::optional<std::size_t> find_end_record(platform::ByteView bytes) {
  if (bytes.size() < kEndBytes) return std::nullopt;
  const std::size_t lowest = bytes.size() > kEndBytes + 0xFFFF ? bytes.size() - kEndBytes - 0xFFFF : 0;
  // The test comes before the decrement, so the first position tried is 22 bytes before the end
  // and the last is `lowest`. For an archive of 22 bytes `pos` starts at 1 and the body runs once,
  // with 0.
  for (std::size_t pos = bytes.size() - kEndBytes + 1; pos-- > lowest;) {
    Cursor cursor(bytes, pos);
    if (cursor.u32() != kEndSignature) continue;
    cursor.skip(16);
    const std::uint16_t comment = cursor.u16();
    // A signature that turns up by chance inside a comment is passed over when the length read
    // there runs past the archive. Bytes left over behind the comment are accepted.
    if (pos + kEndBytes + comment <= bytes.size()) return pos;
  }
  return std::nullopt;
}

// Where the central directory stands and how many entries it holds.
struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// The ZIP64 end record, found through the locator just before the end record, replaces every
// field the end record saturated.
std::expected<Directory, PackageError> read_directory_bounds(platform::ByteView archive, std::size_t end_pos) {
  Cursor end(archive, end_pos + 4);
  const std::uint16_t disk = end.u16();
  const std::uint16_t directory_disk = end.u16();
  // Skips the number of entries on this disk; the total is read next.
  end.skip(2);
  Directory directory;
  directory.entries = end.u16();
  directory.size = end.u32();
  directory.offset = end.u32();
  if (disk != 0 || directory_disk != 0) {
    return std::unexpected(PackageError::zip("multi-disk archives are not supported"));
  }
  // With no room for a locator, or no locator signature in its place, the classic values stand as
  // they are, even saturated ones.
  if (end_pos < kZip64LocatorBytes) return directory;
  Cursor locator(archive, end_pos - kZip64LocatorBytes);
  if (locator.u32() != kZip64LocatorSignature) return directory;
  locator.skip(4);
  const std::uint64_t record_pos = locator.u64();
  // The locator's count of disks; both 0 and 1 pass as a single disk.
  if (locator.u32() > 1) return std::unexpected(PackageError::zip("multi-disk archives are not supported"));
  const auto broken = [] { return std::unexpected(PackageError::zip("broken ZIP64 end of central directory")); };
  const std::size_t locator_pos = end_pos - kZip64LocatorBytes;
  // The record has to lie wholly before the locator. Testing the order first keeps the subtraction
  // from wrapping, and the 56 bytes it proves are what allow the reads below to go without `has`.
  if (record_pos > locator_pos || locator_pos - record_pos < kZip64EndBytes) return broken();
  Cursor record(archive, static_cast<std::size_t>(record_pos));
  if (record.u32() != kZip64EndSignature) return broken();
  // The record, its extensible data included, holds its fixed fields and ends by the locator.
  const std::uint64_t record_size = record.u64();
  // The size field leaves out the 12 bytes before it and itself, so a record without extensible
  // data holds 44. Larger values are allowed as long as the record ends no later than the locator
  // begins.
  if (record_size < kZip64EndBytes - kZip64EndLeadBytes ||
      record_size > locator_pos - record_pos - kZip64EndLeadBytes) {
    return broken();
  }
  record.skip(4);  // the versions
  if (record.u32() != 0 || record.u32() != 0) {
    return std::unexpected(PackageError::zip("multi-disk archives are not supported"));
  }
  const std::uint64_t entries_here = record.u64();
  directory.entries = record.u64();
  // On a single disk the entries here are all the entries, so two different counts cannot both be
  // right.
  if (entries_here != directory.entries) return broken();
  directory.size = record.u64();
  directory.offset = record.u64();
  return directory;
}

// A central header's fields that hold 0xFFFFFFFF stand in its ZIP64 extra field, in this order.
struct EntrySizes {
  std::uint64_t size = 0;
  std::uint64_t compressed = 0;
  std::uint64_t local_offset = 0;
};

// Replaces the saturated values in `sizes`. Returns true at once when none is saturated, and false
// when one is but the extra field is missing, too short or broken, as the true value is then
// unknown.
bool read_zip64_extra(std::string_view extra, EntrySizes& sizes) {
  const bool wanted[] = {sizes.size == kSaturated32, sizes.compressed == kSaturated32,
                         sizes.local_offset == kSaturated32};
  if (!wanted[0] && !wanted[1] && !wanted[2]) return true;
  const platform::ByteView bytes = platform::as_bytes(extra);
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    Cursor field(bytes, at);
    const std::uint16_t id = field.u16();
    const std::uint16_t length = field.u16();
    if (bytes.size() - at - 4 < length) return false;
    if (id == kZip64ExtraId) {
      std::uint64_t* targets[] = {&sizes.size, &sizes.compressed, &sizes.local_offset};
      std::size_t used = 0;
      // The values are packed with no gaps for fields that were not saturated. If only
      // `local_offset` is, the first 8 bytes of the field are the offset, not the size.
      for (std::size_t idx = 0; idx < 3; ++idx) {
        if (!wanted[idx]) continue;
        if (used + 8 > length) return false;
        *targets[idx] = field.u64();
        used += 8;
      }
      return true;
    }
    // Fields of other kinds are stepped over by their header and payload: one of length 5 moves
    // `at` by 9.
    at += 4 + std::size_t{length};
  }
  return false;
}

}  // namespace

std::uint32_t crc32_of(std::string_view data) {
  return libdeflate_crc32(0, data.data(), data.size());
}

// Inflates raw deflate data whose exact content size is known in advance; both a shorter and a
// longer content are errors. The buffer is allocated before any data is looked at, so `size` must
// be bounded by the caller.
std::expected<std::string, PackageError> inflate_exact(std::string_view compressed,
                                                       std::size_t size) {
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!decompressor) return std::unexpected(PackageError::io("out of memory"));
  std::string out(size, '\0');
  std::size_t actual = 0;
  const libdeflate_result result = libdeflate_deflate_decompress(
      decompressor.get(), compressed.data(), compressed.size(), out.data(), out.size(), &actual);
  switch (result) {
    case LIBDEFLATE_SUCCESS:
      // libdeflate reports success for content that ends early, because the call asks for the
      // actual size; the comparison is made here.
      if (actual != size) return std::unexpected(PackageError::io("content shorter than its declared size"));
      return out;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return std::unexpected(PackageError::io("content longer than its declared size"));
    default:
      return std::unexpected(PackageError::io("invalid deflate data"));
  }
}

// With `whole`, the entry is to be held in memory at once, so its own size and the running sum in
// `whole_total` are bounded too. Without it only the ratio is checked and the sum stays as it was.
std::expected<void, PackageError> check_zip_entry(const ZipEntrySource& entry, const ZipLimits& limits,
                                                  bool whole, std::uint64_t& whole_total) {
  // Every bound is checked on the declared sizes before a byte is allocated for them.
  if (whole) {
    if (entry.size > limits.max_entry_bytes) {
      return std::unexpected(PackageError::zip("entry " + entry.name + " too large (" + decimal(entry.size) +
                                               " bytes, at most " + decimal(limits.max_entry_bytes) + ")"));
    }
    whole_total += entry.size;
    if (whole_total > limits.max_total_bytes) {
      return std::unexpected(PackageError::zip("archive content too large (more than " +
                                               decimal(limits.max_total_bytes) + " bytes)"));
    }
  }
  // Small entries are exempt up to the allowance. Dividing instead of multiplying avoids overflow:
  // with a ratio of 100 and 1000 compressed bytes, a size of 101000 gives 1010 and is refused,
  // while 100099 gives 1000 and passes. The `max` prevents division by zero.
  if (entry.size > kZipRatioAllowance &&
      entry.size / std::max<std::uint64_t>(limits.max_ratio, 1) > entry.compressed.size()) {
    return std::unexpected(PackageError::zip("entry " + entry.name + " compressed beyond any real ratio"));
  }
  return {};
}

// Inflates nothing and copies no content: each returned source views its compressed bytes inside
// `archive`, which must outlive the result. The sources keep the order of the central directory,
// and one bad entry fails the whole call.
std::expected<std::vector<ZipEntrySource>, PackageError> read_zip_directory(platform::ByteView archive,
                                                                           const ZipLimits& limits,
                                                                           ZipSizeChecks sizes_checked) {
  const auto end_pos = find_end_record(archive);
  if (!end_pos) return std::unexpected(PackageError::zip("no end of central directory"));
  const auto bounds = read_directory_bounds(archive, *end_pos);
  if (!bounds) return std::unexpected(bounds.error());
  const std::uint64_t entry_count = bounds->entries;
  if (entry_count > limits.max_entries) {
    return std::unexpected(PackageError::zip("too many entries (" + decimal(entry_count) +
                                             ", at most " + decimal(limits.max_entries) + ")"));
  }
  // The offset is tested first so that the subtraction cannot wrap. Together the tests keep the
  // directory in front of the end record.
  if (bounds->offset > *end_pos || bounds->size > *end_pos - bounds->offset) {
    return std::unexpected(PackageError::zip("central directory outside the archive"));
  }

  std::vector<ZipEntrySource> plans;
  // The count comes from the archive; the limit tested above bounds this allocation.
  plans.reserve(static_cast<std::size_t>(entry_count));
  std::uint64_t total = 0;
  Cursor dir(archive, static_cast<std::size_t>(bounds->offset));
  for (std::uint64_t entry_idx = 0; entry_idx < entry_count; ++entry_idx) {
    if (!dir.has(kCentralHeaderBytes) || dir.u32() != kCentralHeaderSignature) {
      return std::unexpected(PackageError::zip("broken central directory"));
    }
    dir.skip(4);
    const std::uint16_t flags = dir.u16();
    const std::uint16_t method = dir.u16();
    dir.skip(4);
    ZipEntrySource plan;
    plan.crc = dir.u32();
    EntrySizes sizes;
    // The header gives the compressed size before the uncompressed one, the reverse of their order
    // in the ZIP64 extra field.
    sizes.compressed = dir.u32();
    sizes.size = dir.u32();
    const std::uint16_t name_length = dir.u16();
    const std::uint16_t extra_length = dir.u16();
    const std::uint16_t comment_length = dir.u16();
    dir.skip(8);
    sizes.local_offset = dir.u32();
    // Covers all three variable parts at once, so the two `text` calls and the skip after it stay
    // inside the archive.
    if (!dir.has(std::size_t{name_length} + extra_length + comment_length)) {
      return std::unexpected(PackageError::zip("broken central directory"));
    }
    plan.name = decode_entry_name(dir.text(name_length));
    // Must run before the sizes and the offset are used, since until then they may hold only the
    // saturated marker.
    if (!read_zip64_extra(dir.text(extra_length), sizes)) {
      return std::unexpected(PackageError::zip("broken ZIP64 extra field in entry " + plan.name));
    }
    dir.skip(comment_length);
    const std::uint64_t size = sizes.size;
    const std::uint64_t compressed_size = sizes.compressed;
    if (flags & kFlagEncrypted) return std::unexpected(PackageError::zip("encrypted entry " + plan.name));
    if (method != kMethodStored && method != kMethodDeflate) {
      return std::unexpected(PackageError::zip("unsupported compression method " + decimal(method) +
                                               " in entry " + plan.name));
    }
    plan.method = method;
    plan.size = size;
    // `inflate_entry` and the stored branch of the reader copy the bytes without comparing sizes,
    // so they rely on this.
    if (method == kMethodStored && size != compressed_size) {
      return std::unexpected(PackageError::io("stored entry " + plan.name + " with unequal sizes"));
    }
    // Tested in 64 bits before the cast to `size_t` in the next line.
    if (sizes.local_offset > archive.size()) {
      return std::unexpected(PackageError::zip("missing local header of entry " + plan.name));
    }
    Cursor local(archive, static_cast<std::size_t>(sizes.local_offset));
    if (!local.has(kLocalHeaderBytes) || local.u32() != kLocalHeaderSignature) {
      return std::unexpected(PackageError::zip("missing local header of entry " + plan.name));
    }
    // From behind the signature to the two lengths at offset 26. The sizes and CRC of the local
    // header are passed over: those of the central directory count.
    local.skip(22);
    const std::uint16_t local_name_length = local.u16();
    const std::uint16_t local_extra_length = local.u16();
    // The lengths must be the local header's own, because its extra field may differ from the
    // central one. A skip past the archive is caught by the `has` below.
    local.skip(std::size_t{local_name_length} + local_extra_length);
    if (!local.has(compressed_size)) {
      return std::unexpected(PackageError::zip("entry " + plan.name + " runs past the archive"));
    }
    plan.compressed = local.text(static_cast<std::size_t>(compressed_size));
    // Without `ZipSizeChecks::all` neither the sizes nor the ratio of an entry are bounded here,
    // and `check_zip_entry` is left to the caller.
    if (sizes_checked == ZipSizeChecks::all) {
      if (auto checked = check_zip_entry(plan, limits, true, total); !checked)
        return std::unexpected(std::move(checked.error()));
    }
    plans.push_back(std::move(plan));
  }
  // Entries sharing compressed bytes multiply what a small file expands to; real archives never
  // overlap.
  std::vector<std::pair<const char*, const char*>> ranges;
  ranges.reserve(plans.size());
  for (const ZipEntrySource& plan : plans) {
    // An empty range holds no byte to share, yet one lying inside another entry's range would fail
    // the comparison below.
    if (!plan.compressed.empty()) ranges.emplace_back(plan.compressed.data(), plan.compressed.data() + plan.compressed.size());
  }
  std::sort(ranges.begin(), ranges.end());
  // Sorted by start, any overlap shows up between some pair of neighbours. Ranges that merely
  // touch, such as 0 to 10 and 10 to 20, pass, since the end is exclusive.
  for (std::size_t idx = 1; idx < ranges.size(); ++idx) {
    if (ranges[idx].first < ranges[idx - 1].second) {
      return std::unexpected(PackageError::zip("entries overlap"));
    }
  }
  return plans;
}

std::expected<std::vector<ZipEntry>, PackageError> read_zip(platform::ByteView archive,
                                                           const ZipLimits& limits,
                                                           platform::WorkerPool* pool) {
  auto plans = read_zip_directory(archive, limits);
  if (!plans) return std::unexpected(std::move(plans.error()));
  platform::WorkerPool& workers = pool ? *pool : platform::shared_worker_pool();
  // The sources are only read while the pool works; their names are moved out afterwards, once no
  // task needs them for an error text.
  auto inflated = platform::parallel_map(workers, plans->size(),
                                         [&](std::size_t index) { return inflate_entry((*plans)[index]); });
  std::vector<ZipEntry> entries;
  entries.reserve(plans->size());
  for (std::size_t index = 0; index < plans->size(); ++index) {
    // Results are looked at in directory order, so with several broken entries the reported one
    // does not depend on which thread finished first. No entries are returned if any fails.
    if (!inflated[index]) return std::unexpected(std::move(inflated[index].error()));
    entries.push_back(ZipEntry{std::move((*plans)[index].name), std::move(*inflated[index])});
  }
  return entries;
}

// --- writing -----------------------------------------------------------------------------------

namespace {

// zlib's state for one chunk, from blocks a thread keeps for the chunks after it: a stream
// allocates the same blocks each time, and the allocator is not asked for them again. The
// stream reads no byte of a block before writing it, so what a block held before never shows.
class DeflateRoom {
 public:
  // Makes all blocks available again without freeing them. A room therefore serves one stream at a
  // time, and each thread has its own.
  void start() { used_ = 0; }
  // Null when out of memory, which zlib reports as such.
  static voidpf allocate(voidpf opaque, uInt items, uInt size) noexcept {
    auto& room = *static_cast<DeflateRoom*>(opaque);
    // Widened before multiplying, so that the product is not cut to 32 bits.
    const std::size_t bytes = std::size_t{items} * size;
    try {
      // The nth request of a stream gets the nth block, which is replaced only if it is too small.
      // Growing the vector moves just the owning pointers, so blocks already handed to zlib stay
      // where they are.
      if (room.used_ == room.blocks_.size()) room.blocks_.emplace_back();
      Block& block = room.blocks_[room.used_];
      if (block.size < bytes) {
        block.data = std::make_unique_for_overwrite<std::byte[]>(bytes);
        block.size = bytes;
      }
      ++room.used_;
      return block.data.get();
    } catch (const std::bad_alloc&) {
      return Z_NULL;
    }
  }
  // Does nothing because the room owns the blocks; they are freed when it is destroyed.
  static void release(voidpf, voidpf) {}
  // Room for one chunk's stream, reused from chunk to chunk.
  std::string& output() { return output_; }

 private:
  struct Block {
    std::unique_ptr<std::byte[]> data;
    std::size_t size = 0;
  };
  std::vector<Block> blocks_;
  std::size_t used_ = 0;
  std::string output_;
};

// `crc` and `size` describe the chunk's input, not its deflated bytes: combining the checksums of
// neighbouring chunks needs the uncompressed length.
struct ChunkResult {
  std::string deflated;
  std::uint32_t crc = 0;
  std::size_t size = 0;
};

// `input` deflated after the `dictionary` that comes before it in the content, ended by a full
// flush, or finished when it is the content's last chunk.
ChunkResult deflate_chunk(std::string_view dictionary, std::string_view input, bool last, DeflateRoom& room) {
  // Has to come before `deflateInit2`, which already allocates from the room.
  room.start();
  z_stream stream{};
  stream.zalloc = &DeflateRoom::allocate;
  stream.zfree = &DeflateRoom::release;
  stream.opaque = &room;
  if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  if (!dictionary.empty()) {
    // The dictionary need not be recorded in the stream. Chunks are inflated in order, so by the
    // time this one is reached the same bytes are in the inflater's window and matches may point
    // back into them.
    deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
  }
  std::string& out = room.output();
  // Room for the stream plus the empty stored block of a full flush; grown if ever short.
  out.resize(std::max<std::size_t>(out.size(), deflateBound(&stream, static_cast<uLong>(input.size())) + 16));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  // A full flush ends on a byte boundary without marking a final block, which is what lets the
  // next chunk simply be appended. Only the last chunk may finish the stream, or an inflater would
  // stop early.
  const int flush = last ? Z_FINISH : Z_FULL_FLUSH;
  std::size_t produced = 0;
  while (true) {
    // Set anew in each round, since the resize at the bottom may have moved the buffer.
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    const int status = deflate(&stream, flush);
    produced = out.size() - stream.avail_out;
    // For a flush, used-up input is not enough: with no output space left, zlib may still hold
    // bytes back. Space left over shows that the flush is complete.
    const bool done = last ? status == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out > 0);
    if (done) break;
    out.resize(out.size() * 2);
  }
  deflateEnd(&stream);
  // Copies just the produced bytes, so the result does not keep the larger shared buffer.
  return ChunkResult{std::string(out.data(), produced), libdeflate_crc32(0, input.data(), input.size()),
                     input.size()};
}

// Chunk `index` of a content of `size` bytes: where its input and its dictionary begin and end.
struct ChunkSpan {
  std::size_t dictionary = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool last = false;
};

// With chunks of 100 bytes and a dictionary of 30, index 2 of a content of 250 bytes gives
// dictionary 170, begin 200, end 250 and `last`. Index 0 has `dictionary` equal to `begin`, thus
// an empty one.
ChunkSpan chunk_span(std::size_t index, std::size_t size) {
  ChunkSpan span;
  span.begin = index * kDeflateChunkBytes;
  span.dictionary = span.begin - std::min(span.begin, kDeflateDictionaryBytes);
  span.end = std::min(size, span.begin + kDeflateChunkBytes);
  span.last = span.end == size;
  return span;
}

// Rounds up, so with chunks of 100 bytes 200 gives 2 and 201 gives 3. Empty content still gets one
// chunk, because its deflate stream needs a final block.
std::size_t chunk_count(std::size_t size) {
  return std::max<std::size_t>(1, (size + kDeflateChunkBytes - 1) / kDeflateChunkBytes);
}

// The chunks of one content joined into its stream, their CRC-32s combined.
DeflatedContent joined(std::vector<ChunkResult>& chunks) {
  DeflatedContent content;
  content.stream.reserve(chunks.size());
  for (ChunkResult& chunk : chunks) {
    // The chunks must come in content order, and the length passed is that of the chunk being
    // added. The start value 0 is the CRC of no bytes, so the first chunk needs no special case.
    content.crc = static_cast<std::uint32_t>(
        crc32_combine(content.crc, chunk.crc, static_cast<z_off_t>(chunk.size)));
    content.size += chunk.size;
    content.stream.push_back(std::move(chunk.deflated));
  }
  return content;
}

// Deflates every content, all chunks of all of them sharing the pool.
std::vector<DeflatedContent> deflate_all(std::span<const std::string_view> datas, platform::WorkerPool* pool) {
  struct Chunk {
    std::size_t entry = 0;
    ChunkSpan span;
  };
  std::vector<Chunk> chunks;
  // Lists the chunks content by content. Splitting the results further down depends on that order
  // and on each content, even an empty one, having at least one chunk.
  for (std::size_t entry = 0; entry < datas.size(); ++entry) {
    for (std::size_t index = 0; index < chunk_count(datas[entry].size()); ++index) {
      chunks.push_back(Chunk{entry, chunk_span(index, datas[entry].size())});
    }
  }
  platform::WorkerPool& workers = pool ? *pool : platform::shared_worker_pool();
  std::vector<ChunkResult> results(chunks.size());
  // One room per worker index, so the threads share no zlib memory and need no lock.
  std::vector<DeflateRoom> rooms(workers.thread_count());
  std::atomic<std::size_t> next{0};
  workers.run(workers.thread_count(), [&](std::size_t worker) {
    // Each increment gives an index to one thread alone, and each result goes to the slot of its
    // index, so the output order does not depend on timing.
    for (std::size_t index = next++; index < chunks.size(); index = next++) {
      const std::string_view data = datas[chunks[index].entry];
      const ChunkSpan& span = chunks[index].span;
      results[index] = deflate_chunk(data.substr(span.dictionary, span.begin - span.dictionary),
                                     data.substr(span.begin, span.end - span.begin), span.last, rooms[worker]);
    }
  });
  std::vector<DeflatedContent> out;
  out.reserve(datas.size());
  std::size_t first = 0;
  for (std::size_t entry = 0; entry < datas.size(); ++entry) {
    std::size_t end = first;
    while (end < chunks.size() && chunks[end].entry == entry) ++end;
    std::vector<ChunkResult> own(std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(first)),
                                 std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(end)));
    out.push_back(joined(own));
    first = end;
  }
  return out;
}

// One content made in pieces and deflated as they come; the deflater's lock guards it.
class PieceContent {
 public:
  // Keeps a reference to the source, which must outlive this object. `starts_` has one entry more
  // than there are pieces, since the last one is the end of the made bytes.
  explicit PieceContent(const PieceSource& source)
      : source_(source), pieces_(source.count), made_(source.count, false), starts_(source.count + 1, 0) {}

  bool piece_left() const { return next_piece_ < pieces_.size(); }
  std::size_t take_piece() { return next_piece_++; }
  // Runs without the deflater's lock and touches only the source, so the source's `piece` has to
  // bear calls from several threads at once.
  std::string make(std::size_t index) const { return source_.piece(index); }
  void put_piece(std::size_t index, std::string made) {
    pieces_[index] = std::move(made);
    made_[index] = true;
    // Pieces may arrive in any order, but starts are known only for an unbroken run from the
    // first. If piece 1 of 60 bytes comes before piece 0 of 40, nothing moves until piece 0
    // arrives; then the starts become 0, 40 and 100.
    while (made_prefix_ < pieces_.size() && made_[made_prefix_]) {
      starts_[made_prefix_ + 1] = starts_[made_prefix_] + pieces_[made_prefix_].size();
      ++made_prefix_;
    }
  }

  // Whether the next chunk can be deflated: its bytes are made, and it is known to be the last
  // chunk or not.
  bool chunk_ready() const {
    if (all_made()) return next_chunk_ < chunk_count(made_bytes());
    // Strictly less, because a chunk that ends exactly at the made bytes might be the last one.
    // With chunks of 100 bytes and pieces outstanding, chunk 0 waits at 100 bytes and is ready at
    // 101.
    return (next_chunk_ + 1) * kDeflateChunkBytes < made_bytes();
  }
  // The next chunk and the bytes from its dictionary to its end, which stay until it is put.
  std::pair<std::size_t, ChunkSpan> take_chunk(std::string& scratch, std::string_view& bytes) {
    const std::size_t index = next_chunk_++;
    chunks_.emplace_back();
    // Bytes made so far stand in for the full size. That is exact once all pieces are made, and
    // before then `chunk_ready` ensures more bytes than the chunk needs, so `last` stays false.
    const ChunkSpan span = chunk_span(index, made_bytes());
    bytes = view(span, scratch);
    return {index, span};
  }
  // Hands back the pieces no chunk left to deflate reads.
  std::vector<std::string> put_chunk(std::size_t index, ChunkResult result) {
    chunks_[index] = std::move(result);
    while (done_chunks_ < chunks_.size() && chunks_[done_chunks_]) ++done_chunks_;
    // Chunks may finish out of order, so only the unbroken run of done ones counts. With chunks of
    // 100 bytes, a dictionary of 30 and two chunks done, chunk 2 reads from 170 on, and pieces
    // ending by 170 can go.
    const std::size_t needed = chunk_span(done_chunks_, made_bytes()).dictionary;
    std::vector<std::string> unneeded;
    while (released_ < made_prefix_ && starts_[released_ + 1] <= needed) {
      unneeded.push_back(std::move(pieces_[released_++]));
    }
    return unneeded;
  }

  // Every piece made and every chunk taken.
  bool all_taken() const { return all_made() && next_chunk_ == chunk_count(made_bytes()); }

  // Valid only after every chunk has been taken and put back, as each result is dereferenced
  // without a test.
  DeflatedContent finish() {
    std::vector<ChunkResult> chunks;
    chunks.reserve(chunks_.size());
    for (std::optional<ChunkResult>& chunk : chunks_) chunks.push_back(std::move(*chunk));
    return joined(chunks);
  }

 private:
  bool all_made() const { return made_prefix_ == pieces_.size(); }
  std::size_t made_bytes() const { return starts_[made_prefix_]; }

  // The bytes of the span, inside one piece or copied into `scratch` from the pieces they cross.
  std::string_view view(const ChunkSpan& span, std::string& scratch) const {
    // Empty content has no piece with bytes to look for.
    if (span.end == span.dictionary) return {};
    // The last piece starting at or before the span, so never an empty one before it.
    std::size_t piece = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(made_prefix_) + 1,
                         span.dictionary) - starts_.begin()) - 1;
    // The common case copies nothing. The view stays valid without the lock because the pieces are
    // never reallocated as a vector and this one is not released before its chunk is put.
    if (span.end - starts_[piece] <= pieces_[piece].size()) {
      return std::string_view(pieces_[piece]).substr(span.dictionary - starts_[piece], span.end - span.dictionary);
    }
    scratch.clear();
    // Each round takes what the current piece has left, up to the end of the span. The result
    // lives in the caller's `scratch` and lasts until that is next used.
    for (std::size_t at = span.dictionary; at < span.end; ++piece) {
      const std::string_view bytes(pieces_[piece]);
      const std::size_t from = at - starts_[piece];
      const std::size_t take = std::min(bytes.size() - from, span.end - at);
      scratch.append(bytes.substr(from, take));
      at += take;
    }
    return scratch;
  }

  const PieceSource& source_;
  std::vector<std::string> pieces_;
  std::vector<bool> made_;
  std::vector<std::size_t> starts_;  // of each piece in the content, for the made prefix and one past it
  std::size_t made_prefix_ = 0;      // pieces before it are all made
  std::size_t next_piece_ = 0;
  std::size_t next_chunk_ = 0;
  std::vector<std::optional<ChunkResult>> chunks_;  // of the chunks taken
  std::size_t done_chunks_ = 0;                     // chunks before it are all deflated
  std::size_t released_ = 0;                        // pieces before it are let go
};

// Makes the pieces of the contents and deflates their chunks on the threads of one pool batch:
// a thread deflates a chunk whose bytes are made before it makes another piece, the contents in
// order, so that one content's last chunks overlap the next one's first pieces.
class PieceDeflater {
 public:
  explicit PieceDeflater(std::span<const PieceSource> sources) {
    // Sized once and never changed afterwards, so the iterators that threads hold while unlocked
    // stay valid.
    contents_.reserve(sources.size());
    for (const PieceSource& source : sources) contents_.emplace_back(source);
  }

  void work(DeflateRoom& room) {
    try {
      take_work(room);
    } catch (...) {
      // Leaving `take_work` has already released its lock, so taking the mutex here cannot block
      // on the thread itself. Only the first failure is kept, and the wake-up lets waiting threads
      // see it and stop.
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      changed_.notify_all();
    }
  }

  // Takes no lock, so it may run only after all threads have returned from `work`. A kept failure
  // is thrown again here, in the calling thread.
  std::vector<DeflatedContent> finish() {
    if (failure_) std::rethrow_exception(failure_);
    std::vector<DeflatedContent> out;
    out.reserve(contents_.size());
    for (PieceContent& content : contents_) out.push_back(content.finish());
    return out;
  }

 private:
  // Returns once every chunk is taken or a thread failed.
  void take_work(DeflateRoom& room) {
    std::string scratch;
    std::unique_lock lock(mutex_);
    while (!failure_) {
      // Chunks go before pieces so that made bytes are used up, and their pieces freed, before
      // more are produced.
      const auto ready = std::ranges::find_if(contents_, &PieceContent::chunk_ready);
      if (ready != contents_.end()) {
        std::string_view bytes;
        const auto [index, span] = ready->take_chunk(scratch, bytes);
        lock.unlock();
        // `bytes` starts at the dictionary, so both spans are cut relative to `span.dictionary`.
        // This runs unlocked, which is where the threads gain from working side by side.
        ChunkResult result = deflate_chunk(bytes.substr(0, span.begin - span.dictionary),
                                           bytes.substr(span.begin - span.dictionary), span.last, room);
        lock.lock();
        std::vector<std::string> unneeded = ready->put_chunk(index, std::move(result));
        lock.unlock();
        unneeded.clear();  // freed outside the lock
        lock.lock();
        continue;
      }
      const auto open = std::ranges::find_if(contents_, &PieceContent::piece_left);
      if (open != contents_.end()) {
        const std::size_t index = open->take_piece();
        lock.unlock();
        std::string made = open->make(index);
        lock.lock();
        open->put_piece(index, std::move(made));
        changed_.notify_all();
        continue;
      }
      // Taken is not yet finished: other threads may still be deflating when this one leaves, so
      // the results are complete only after the whole batch.
      if (std::ranges::all_of(contents_, &PieceContent::all_taken)) break;
      // Reached when the open chunks depend on pieces that other threads are making, and
      // `put_piece` is followed by a wake-up. Taking a chunk needs none: once all pieces are in,
      // every chunk left is ready, so no thread comes here.
      changed_.wait(lock);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PieceContent> contents_;
  std::exception_ptr failure_;
};

// ZIP fields are little-endian, so the low byte goes first; the wider writers follow the same
// order.
void put_u16(platform::Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put_u32(platform::Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void put_u64(platform::Bytes& out, std::uint64_t value) {
  put_u32(out, static_cast<std::uint32_t>(value));
  put_u32(out, static_cast<std::uint32_t>(value >> 32));
}
void put_text(platform::Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::uint64_t DeflatedContent::stream_size() const {
  std::uint64_t size = 0;
  for (const std::string& piece : stream) size += piece.size();
  return size;
}

std::string deflate_chunked(std::string_view data, platform::WorkerPool* pool) {
  // The result is one raw deflate stream without a zlib or ZIP header around it.
  const std::string_view datas[] = {data};
  const std::vector<DeflatedContent> deflated = deflate_all(datas, pool);
  std::string out;
  for (const std::string& piece : deflated.front().stream) out.append(piece);
  return out;
}

std::vector<DeflatedContent> deflate_pieces(std::span<const PieceSource> contents, platform::WorkerPool* pool) {
  platform::WorkerPool& workers = pool ? *pool : platform::shared_worker_pool();
  PieceDeflater deflater(contents);
  std::vector<DeflateRoom> rooms(workers.thread_count());
  // `run` has to be over before `finish` reads the results, and `contents` must stay alive until
  // then.
  workers.run(workers.thread_count(), [&](std::size_t worker) { deflater.work(rooms[worker]); });
  return deflater.finish();
}

std::expected<platform::Bytes, PackageError> write_zip(std::span<const ZipEntryView> entries,
                                                       platform::WorkerPool* pool,
                                                       const Zip64Thresholds& thresholds) {
  // Above the saturated values a classic field would cut what it holds.
  const Zip64Thresholds zip64{std::min<std::uint64_t>(thresholds.field, kSaturated32),
                              std::min<std::uint64_t>(thresholds.entries, kSaturated16)};
  // No reader of ours opens more; ZIP64 itself would count them.
  if (entries.size() > kMaxZipEntries) {
    return std::unexpected(PackageError::zip("too many entries (" + decimal(entries.size()) + ", at most " +
                                             decimal(kMaxZipEntries) + ")"));
  }
  std::vector<std::string_view> datas;
  datas.reserve(entries.size());
  for (const ZipEntryView& entry : entries) {
    // The name's length goes into a 16-bit field of both headers.
    if (entry.name.size() > 0xFFFF) return std::unexpected(PackageError::zip("entry name too long"));
    if (!entry.deflated) datas.push_back(entry.data);
  }
  std::vector<DeflatedContent> made = deflate_all(datas, pool);
  std::vector<const DeflatedContent*> deflated;
  deflated.reserve(entries.size());
  // `next` counts only the entries deflated here. If the first of three came deflated, the other
  // two take `made[0]` and `made[1]`. The pointers require that `made` is not changed from here
  // on.
  for (std::size_t idx = 0, next = 0; idx < entries.size(); ++idx) {
    deflated.push_back(entries[idx].deflated ? entries[idx].deflated : &made[next++]);
  }

  // Where each entry stands and which of its fields go to its ZIP64 extra field. Both sizes go
  // there together, as the local header must carry both; an entry with any such field needs
  // version 4.5 in both headers, so that they agree.
  struct Layout {
    std::uint64_t offset = 0;
    std::uint64_t stream_size = 0;
    bool sizes_wide = false;
    bool offset_wide = false;
    bool zip64() const { return sizes_wide || offset_wide; }
    std::uint16_t local_extra() const { return sizes_wide ? kZip64ExtraHeaderBytes + 16 : 0; }
    std::uint16_t central_extra() const {
      if (!zip64()) return 0;
      // An entry with everything wide needs 4 + 16 + 8 = 28 bytes, and one with only a wide offset
      // needs 12. The local header has no offset field, so its extra field is 20 bytes or none.
      return static_cast<std::uint16_t>(kZip64ExtraHeaderBytes + (sizes_wide ? 16 : 0) + (offset_wide ? 8 : 0));
    }
  };
  std::vector<Layout> layouts(entries.size());
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
  // The wide flags must be set before the extra lengths are asked for. With a 5-byte name and a
  // 100-byte stream, nothing wide, the entry takes 135 bytes in front and 51 in the directory;
  // alone with the 22-byte end record it makes 208.
  for (std::size_t idx = 0; idx < entries.size(); ++idx) {
    Layout& layout = layouts[idx];
    layout.offset = directory_offset;
    layout.stream_size = deflated[idx]->stream_size();
    // At or above the threshold, not just above it, since a value equal to the saturated marker
    // would be read as a reference to ZIP64.
    layout.sizes_wide = layout.stream_size >= zip64.field || deflated[idx]->size >= zip64.field;
    layout.offset_wide = layout.offset >= zip64.field;
    directory_offset += kLocalHeaderBytes + entries[idx].name.size() + layout.local_extra() + layout.stream_size;
    directory_size += kCentralHeaderBytes + entries[idx].name.size() + layout.central_extra();
  }
  const bool count_wide = entries.size() >= zip64.entries;
  const bool directory_size_wide = directory_size >= zip64.field;
  const bool directory_offset_wide = directory_offset >= zip64.field;
  const bool zip64_end = count_wide || directory_size_wide || directory_offset_wide;
  const std::uint64_t total =
      directory_offset + directory_size + (zip64_end ? kZip64EndBytes + kZip64LocatorBytes : 0) + kEndBytes;

  platform::Bytes out;
  out.reserve(static_cast<std::size_t>(total));
  const auto flags_of = [](std::string_view name) {
    // ASCII names read the same with or without the flag, so it is set only when a byte needs it.
    for (char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) return kFlagUtf8;
    }
    return std::uint16_t{0};
  };
  // The fields from "version needed" to the extra field's length, alike in both headers but for
  // that length. A field written in 32 bits holds its value only below the threshold.
  const auto put_shared_fields = [&](platform::Bytes& bytes, std::size_t idx, std::uint16_t extra) {
    const Layout& layout = layouts[idx];
    put_u16(bytes, layout.zip64() ? kVersionNeededZip64 : kVersionNeeded);
    put_u16(bytes, flags_of(entries[idx].name));
    put_u16(bytes, kMethodDeflate);
    put_u16(bytes, kDosTime);
    put_u16(bytes, kDosDate);
    put_u32(bytes, deflated[idx]->crc);
    // A saturated pair here has to match the extra field written by `put_zip64_extra`; both go by
    // `sizes_wide`.
    put_u32(bytes, layout.sizes_wide ? kSaturated32 : static_cast<std::uint32_t>(layout.stream_size));
    put_u32(bytes, layout.sizes_wide ? kSaturated32 : static_cast<std::uint32_t>(deflated[idx]->size));
    put_u16(bytes, static_cast<std::uint16_t>(entries[idx].name.size()));
    put_u16(bytes, extra);
  };
  const auto put_zip64_extra = [&](platform::Bytes& bytes, std::size_t idx, std::uint16_t length, bool offset) {
    if (length == 0) return;
    put_u16(bytes, kZip64ExtraId);
    put_u16(bytes, static_cast<std::uint16_t>(length - kZip64ExtraHeaderBytes));
    if (layouts[idx].sizes_wide) {
      // The uncompressed size comes first in the extra field, although the header has it second.
      put_u64(bytes, deflated[idx]->size);
      put_u64(bytes, layouts[idx].stream_size);
    }
    if (offset) put_u64(bytes, layouts[idx].offset);
  };
  for (std::size_t idx = 0; idx < entries.size(); ++idx) {
    put_u32(out, kLocalHeaderSignature);
    put_shared_fields(out, idx, layouts[idx].local_extra());
    put_text(out, entries[idx].name);
    put_zip64_extra(out, idx, layouts[idx].local_extra(), false);
    // Every byte written for an entry has to match what the layout counted, since the offsets in
    // the directory were computed beforehand.
    for (const std::string& piece : deflated[idx]->stream) put_text(out, piece);
  }
  for (std::size_t idx = 0; idx < entries.size(); ++idx) {
    const Layout& layout = layouts[idx];
    put_u32(out, kCentralHeaderSignature);
    put_u16(out, layout.zip64() ? kVersionMadeByZip64 : kVersionMadeBy);
    put_shared_fields(out, idx, layout.central_extra());
    put_u16(out, 0);  // comment
    put_u16(out, 0);  // disk
    put_u16(out, 0);  // internal attributes
    put_u32(out, kExternalAttributes);
    put_u32(out, layout.offset_wide ? kSaturated32 : static_cast<std::uint32_t>(layout.offset));
    put_text(out, entries[idx].name);
    put_zip64_extra(out, idx, layout.central_extra(), layout.offset_wide);
  }
  if (zip64_end) {
    // The locator written after this record points back to it by this position.
    const std::uint64_t record_offset = out.size();
    put_u32(out, kZip64EndSignature);
    // The record's size without its first 12 bytes: 56 - 12 = 44.
    put_u64(out, kZip64EndBytes - kZip64EndLeadBytes);
    put_u16(out, kVersionMadeByZip64);
    put_u16(out, kVersionNeededZip64);
    put_u32(out, 0);  // this disk
    put_u32(out, 0);  // the directory's disk
    put_u64(out, entries.size());
    put_u64(out, entries.size());
    put_u64(out, directory_size);
    put_u64(out, directory_offset);
    put_u32(out, kZip64LocatorSignature);
    put_u32(out, 0);  // the record's disk
    put_u64(out, record_offset);
    put_u32(out, 1);  // disks
  }
  // Each field of the end record saturates on its own, while the ZIP64 record holds all the true
  // values.
  const auto count = count_wide ? kSaturated16 : static_cast<std::uint16_t>(entries.size());
  put_u32(out, kEndSignature);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, count);
  put_u16(out, count);
  put_u32(out, directory_size_wide ? kSaturated32 : static_cast<std::uint32_t>(directory_size));
  put_u32(out, directory_offset_wide ? kSaturated32 : static_cast<std::uint32_t>(directory_offset));
  put_u16(out, 0);
  return out;
}

}  // namespace norva::ooxml
