// The tree builder, driven by a one-pass scanner of its own over valid text and by Boost.JSON's
// tokenizer when the scanner meets a fault. The tokenizer reports events but not where they
// happened, so the builder follows the text with its own cursor (only whitespace, commas and
// colons lie between tokens) to give every value its end offset; syntax faults are described from
// the builder's state at the point where the tokenizer stopped.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse.hpp>

#include "norva/platform/huge_pages.hpp"
#include "norva/platform/json.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"
#include "json_text.hpp"

namespace norva::platform::json {
namespace detail {
namespace {

using boost::json::error_code;
using boost::json::string_view;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Error fault_at(std::string message, std::size_t offset) {
  return Error{std::move(message), 0, 0, static_cast<std::uint32_t>(offset)};
}

// The last event seen, which tells what the tokenizer expected when it stopped.
enum class Last : std::uint8_t { none, open, key, value };

struct Frame {
  bool object;
  std::uint32_t first_value;
  std::uint32_t first_key;
};

struct KeyRef {
  std::string_view key;
  std::uint32_t end;
};

// The arena's blocks. The tree of a long text is several times its size and is written once
// from end to end: a block of a few huge pages is asked to be backed by them, so that filling it
// takes a handful of page faults rather than one per small page.
class ArenaBlocks final : public std::pmr::memory_resource {
  static constexpr std::size_t kHugeBlockBytes = kHugePageBytes;

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    void* block = std::pmr::new_delete_resource()->allocate(bytes, alignment);
    if (bytes >= kHugeBlockBytes) advise_huge_pages(block, bytes);
    return block;
  }
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

ArenaBlocks& arena_blocks() {
  static ArenaBlocks blocks;
  return blocks;
}

// A document's arena, which also keeps strings it takes over whole.
class Arena final : public std::pmr::monotonic_buffer_resource {
 public:
  explicit Arena(std::size_t initial_bytes)
      : monotonic_buffer_resource(initial_bytes, &arena_blocks()) {}
  std::string_view adopt(std::string&& chars) {
    kept_.push_front(std::move(chars));
    return kept_.front();
  }
  // The kept string whose chars these are, moved out; none when they are not a kept string's.
  std::optional<std::string> take(std::string_view chars) {
    for (auto before = kept_.before_begin(); std::next(before) != kept_.end(); ++before) {
      std::string& kept = *std::next(before);
      if (kept.data() != chars.data() || kept.size() != chars.size()) continue;
      std::optional<std::string> taken(std::move(kept));
      kept_.erase_after(before);
      return taken;
    }
    return std::nullopt;
  }

 private:
  std::forward_list<std::string> kept_;
};

// The bytes of the valid UTF-8 sequence at `at`, or 0.
std::size_t scalar_length(std::string_view text, std::size_t at) {
  const Utf8Step step = next_scalar(text, at);
  if (step.scalar == 0xFFFD && text.substr(at, 3) != "\xEF\xBF\xBD") return 0;
  return step.length;
}

enum class UnescapeEnd : std::uint8_t { closed, fault, passed };

// Where a walk through a string's bytes stopped: at its closing quote, at a fault, or at the
// first step boundary at or past its limit; `written` counts the bytes it gave.
struct UnescapeStop {
  std::size_t at;
  std::size_t written;
  UnescapeEnd end;
};

// Walks a string's bytes from `at`, which stands at a byte that ends a plain run, step by step:
// plain runs, UTF-8 sequences and escapes. With `kWrite` the unescaped bytes go to `out`, which
// has room for `room` of them (plain runs a word at a time while a word fits); without, they are
// only counted.
template <bool kWrite>
UnescapeStop unescape_run(std::string_view chars, std::size_t at, const std::size_t limit,
                          char* const out, const std::size_t room) {
  const char* const text = chars.data();
  const std::size_t size = chars.size();
  std::size_t written = 0;
  const auto put = [&](const char* bytes, std::size_t count) {
    if constexpr (kWrite) std::memcpy(out + written, bytes, count);
    written += count;
  };
  const auto stop = [&](UnescapeEnd end) { return UnescapeStop{at, written, end}; };
  auto unit_at = [&](std::size_t digits) -> int {
    if (digits + 4 > size) return -1;
    int unit = 0;
    for (std::size_t digit_idx = 0; digit_idx < 4; ++digit_idx) {
      const int digit = hex_digit(text[digits + digit_idx]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  };
  while (at < limit) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '"') return stop(UnescapeEnd::closed);
    if (byte >= 0x80) {
      const std::size_t length = scalar_length(chars, at);
      if (length == 0) return stop(UnescapeEnd::fault);
      put(text + at, length);
      at += length;
    } else if (byte != '\\' || at + 1 >= size) {
      return stop(UnescapeEnd::fault);
    } else {
      const char kind = text[at + 1];
      at += 2;
      char escaped = 0;
      switch (kind) {
        case '"':
        case '\\':
        case '/':
          escaped = kind;
          break;
        case 'b':
          escaped = '\b';
          break;
        case 'f':
          escaped = '\f';
          break;
        case 'n':
          escaped = '\n';
          break;
        case 'r':
          escaped = '\r';
          break;
        case 't':
          escaped = '\t';
          break;
        case 'u': {
          const int unit = unit_at(at);
          if (unit < 0 || (unit >= 0xDC00 && unit < 0xE000)) return stop(UnescapeEnd::fault);
          at += 4;
          char32_t scalar = static_cast<char32_t>(unit);
          if (unit >= 0xD800 && unit < 0xDC00) {
            const int low =
                at + 1 < size && text[at] == '\\' && text[at + 1] == 'u' ? unit_at(at + 2) : -1;
            if (low < 0xDC00 || low >= 0xE000) return stop(UnescapeEnd::fault);
            scalar = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                     (static_cast<char32_t>(low) - 0xDC00);
            at += 6;
          }
          std::string bytes;
          append_utf8(bytes, scalar);
          put(bytes.data(), bytes.size());
          break;
        }
        default:
          return stop(UnescapeEnd::fault);
      }
      if (escaped != 0) put(&escaped, 1);
    }
    if constexpr (kWrite) {
      while (at + 8 <= size && written + 8 <= room) {
        const std::uint64_t word = word_at(text + at);
        std::memcpy(out + written, &word, sizeof word);
        const std::uint64_t hits = run_ending_bytes(word);
        if (hits != 0) {
          const std::size_t plain = bytes_before_hit(hits);
          at += plain;
          written += plain;
          goto run_ended;
        }
        at += 8;
        written += 8;
      }
      while (at < size && !ends_plain_run(static_cast<unsigned char>(text[at])))
        out[written++] = text[at++];
    run_ended:;
    } else {
      const std::size_t end = plain_run_end(text, at, size);
      written += end - at;
      at = end;
    }
    if (at >= size) return stop(UnescapeEnd::fault);
  }
  return stop(UnescapeEnd::passed);
}

}  // namespace

class Builder {
 public:
  static constexpr std::size_t max_array_size = kMaxTextBytes;
  static constexpr std::size_t max_object_size = kMaxTextBytes;
  static constexpr std::size_t max_string_size = kMaxTextBytes;
  static constexpr std::size_t max_key_size = kMaxTextBytes;

  Builder(std::string_view text, const ParseOptions& options)
      : text_(text),
        tag_(options.early_tag),
        streamed_(options.streamed),
        pool_(options.pool),
        unescape_piece_bytes_(std::max<std::size_t>(1, options.unescape_piece_bytes)),
        arena_(std::make_unique<Arena>(std::max<std::size_t>(1024, text.size()))) {
    if (!streamed_.empty()) {
      element_buffer_.resize(kElementBufferBytes);
      element_arena_.emplace(element_buffer_.data(), element_buffer_.size());
    }
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code& ec) { return open(false, ec); }
  bool on_object_begin(error_code& ec) { return open(true, ec); }
  bool on_array_end(std::size_t, error_code& ec);
  bool on_object_end(std::size_t, error_code& ec);
  bool on_string_part(string_view part, std::size_t, error_code&) {
    scratch_.append(part.data(), part.size());
    return true;
  }
  bool on_string(string_view last_part, std::size_t, error_code& ec) {
    return push_string(finish_string(last_part), ec);
  }
  bool on_key_part(string_view part, std::size_t n, error_code& ec) {
    return on_string_part(part, n, ec);
  }
  bool on_key(string_view last_part, std::size_t, error_code& ec) {
    return push_key(finish_string(last_part), ec);
  }
  bool on_number_part(string_view part, error_code&) {
    number_parts_ += part.size();
    return true;
  }
  bool on_int64(std::int64_t number, string_view literal, error_code& ec);
  bool on_uint64(std::uint64_t number, string_view literal, error_code& ec) {
    skip_number(literal);
    return push(Kind::unsigned_integer, {.unsigned_integer = number}, 0, ec);
  }
  bool on_double(double number, string_view literal, error_code& ec);
  bool on_bool(bool flag, error_code& ec) {
    skip();
    pos_ += flag ? 4 : 5;
    return push(Kind::boolean, {.boolean = flag}, 0, ec);
  }
  bool on_null(error_code& ec) {
    skip();
    pos_ += 4;
    return push(Kind::null, {.unsigned_integer = 0}, 0, ec);
  }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

  // Builds the tree in one pass over the text without the tokenizer; the offset just past the
  // outermost value, or none at the first fault of the text or of the builder, which the
  // tokenizer's run then describes.
  std::optional<std::size_t> scan();
  // Whether a streamed list's sink has been given an element.
  bool fed_sink() const { return fed_sink_; }
  // A run that only describes a fault the scan met gives the sinks nothing more.
  void mute_sinks() { sinks_muted_ = true; }

  const std::optional<Error>& fault() const { return fault_; }
  Error syntax_fault(std::size_t consumed) const;
  std::expected<Document, Error> finish(std::size_t consumed);

 private:
  bool open(bool object, error_code& ec);
  // The value's parts go straight into its place in the tree: a value built whole and copied
  // there would be stored field by field and read back at once in wider pieces, which stalls.
  bool push(Kind kind, Value::Data data, std::uint32_t size, error_code& ec);
  bool check_tag_value(const Value& value, error_code& ec);
  bool push_string(std::string_view chars, error_code& ec) {
    return push(Kind::string, {.chars = chars.data()}, static_cast<std::uint32_t>(chars.size()),
                ec);
  }
  bool push_key(std::string_view key, error_code& ec);
  bool push_double(double number, error_code& ec);
  std::optional<std::string_view> scan_string(std::size_t quote);
  std::optional<std::string_view> unescape_string(std::size_t quote, std::size_t escape);
  UnescapeStop unescape_round(std::size_t start, std::size_t limit, char* out, std::size_t room);
  std::optional<std::size_t> scan_number(std::size_t start, error_code& ec);
  // Strings need no alignment: those of the tree are cut from blocks of the arena one after
  // another, sparing a call into the arena for each of them.
  std::string_view keep_chars(std::string_view chars) {
    char* copy = nullptr;
    if (in_streamed_element()) {
      copy = allocate<char>(chars.size());
    } else if (chars.size() > kCharsBlockBytes) {
      // A string past a block (a file's base64 in a request) is kept whole, so that a reader
      // takes it over instead of copying it once more; its copy is written on huge pages, a few
      // faults for megabytes.
      std::string kept;
      kept.resize_and_overwrite(chars.size(), [&](char* out, std::size_t size) {
        advise_huge_pages(out, size);
        std::memcpy(out, chars.data(), size);
        return size;
      });
      return arena_->adopt(std::move(kept));
    } else {
      if (chars.size() > chars_room_) {
        chars_room_ = kCharsBlockBytes;
        chars_next_ = static_cast<char*>(arena_->allocate(chars_room_, 1));
      }
      copy = chars_next_;
      chars_next_ += chars.size();
      chars_room_ -= chars.size();
    }
    if (!chars.empty()) std::memcpy(copy, chars.data(), chars.size());
    return {copy, chars.size()};
  }
  bool fail(Error error, error_code& ec) {
    fault_ = std::move(error);
    ec = boost::json::error::exception;
    return false;
  }
  void skip() {
    while (pos_ < text_.size() &&
           (is_space(text_[pos_]) || text_[pos_] == ',' || text_[pos_] == ':')) {
      ++pos_;
    }
  }
  // The literal's last part is in hand; earlier parts come only from split input.
  void skip_number(string_view literal) {
    skip();
    number_start_ = pos_;
    pos_ += number_parts_ + literal.size();
    number_parts_ = 0;
    number_end_ = pos_;
  }
  std::string_view finish_string(string_view last_part);
  std::size_t string_end(std::size_t quote) const;
  Error string_fault(std::size_t quote) const;
  Error literal_fault(std::size_t start) const;
  template <class T>
  T* allocate(std::size_t count) {
    std::pmr::memory_resource& arena =
        in_streamed_element() ? static_cast<std::pmr::memory_resource&>(*element_arena_) : *arena_;
    return static_cast<T*>(arena.allocate(std::max<std::size_t>(1, count) * sizeof(T), alignof(T)));
  }
  bool in_streamed_element() const {
    return streamed_depth_ != 0 && frames_.size() >= streamed_depth_;
  }
  // The streamed lists that the array about to open is one of, or null.
  const StreamedLists* opened_streamed_list() const;
  // Steps past the closing bracket and ends the innermost container: its frame and its count.
  std::pair<Frame, std::uint32_t> close_frame() {
    skip();
    ++pos_;
    Frame frame = frames_.back();
    frames_.pop_back();
    return {frame, static_cast<std::uint32_t>(values_.size() - frame.first_value)};
  }

  std::string_view text_;
  const TagSet* tag_;
  std::span<const StreamedLists> streamed_;
  // The frame count while a streamed list is open (its own frame included), else 0, and the
  // lists it belongs to.
  std::size_t streamed_depth_ = 0;
  const StreamedLists* streaming_ = nullptr;
  WorkerPool* pool_;
  std::size_t unescape_piece_bytes_;
  std::unique_ptr<Arena> arena_;
  // Holds one streamed element at a time and starts again at its buffer for the next one.
  static constexpr std::size_t kElementBufferBytes = 16 * 1024;
  std::vector<std::byte> element_buffer_;
  std::optional<std::pmr::monotonic_buffer_resource> element_arena_;
  std::vector<Value> values_;
  std::vector<KeyRef> keys_;
  static constexpr std::size_t kCharsBlockBytes = 64 * 1024;
  char* chars_next_ = nullptr;
  std::size_t chars_room_ = 0;
  std::vector<Frame> frames_;
  std::string scratch_;
  std::size_t pos_ = 0;  // just past the last token
  std::size_t number_parts_ = 0;
  std::size_t number_start_ = 0;
  std::size_t number_end_ = kNoOffset;
  Last last_ = Last::none;
  bool tag_seen_ = false;
  bool tag_pending_ = false;
  bool fed_sink_ = false;
  bool sinks_muted_ = false;
  std::optional<Error> fault_;
};

bool Builder::open(bool object, error_code& ec) {
  skip();
  std::size_t bracket = pos_++;
  if (frames_.size() + 1 >= kNestingLimit) {
    return fail(fault_at("recursion limit exceeded", bracket + 1), ec);
  }
  const StreamedLists* streamed =
      !object && streamed_depth_ == 0 ? opened_streamed_list() : nullptr;
  frames_.push_back({object, static_cast<std::uint32_t>(values_.size()),
                     static_cast<std::uint32_t>(keys_.size())});
  if (streamed != nullptr) {
    streamed_depth_ = frames_.size();
    streaming_ = streamed;
  }
  last_ = Last::open;
  return true;
}

// The open frames alternate object, array, object, ... from the root, each object's current
// member being the next streamed key; the array about to open is under the last key.
const StreamedLists* Builder::opened_streamed_list() const {
  for (const StreamedLists& lists : streamed_) {
    const std::size_t keys = lists.keys.size();
    if (lists.sink == nullptr || keys == 0 || frames_.size() != 2 * keys - 1) continue;
    bool matches = true;
    for (std::size_t frame_idx = 0; matches && frame_idx < frames_.size(); ++frame_idx) {
      const bool object = frame_idx % 2 == 0;
      if (frames_[frame_idx].object != object) {
        matches = false;
        break;
      }
      if (!object) continue;
      const std::size_t next_key =
          frame_idx + 1 < frames_.size() ? frames_[frame_idx + 1].first_key : keys_.size();
      matches = next_key != frames_[frame_idx].first_key &&
                keys_[next_key - 1].key == lists.keys[frame_idx / 2];
    }
    if (matches) return &lists;
  }
  return nullptr;
}

bool Builder::on_array_end(std::size_t, error_code& ec) {
  auto [frame, count] = close_frame();
  if (streamed_depth_ != 0 && frames_.size() + 1 == streamed_depth_) {
    streamed_depth_ = 0;
    ElementSink* sink = std::exchange(streaming_, nullptr)->sink;
    if (!sinks_muted_) sink->list_end(static_cast<std::uint32_t>(pos_));
  }
  Value* items = allocate<Value>(count);
  std::uninitialized_copy(values_.begin() + frame.first_value, values_.end(), items);
  values_.resize(frame.first_value);
  return push(Kind::array, {.items = items}, count, ec);
}

bool Builder::on_object_end(std::size_t, error_code& ec) {
  auto [frame, count] = close_frame();
  Member* members = allocate<Member>(count);
  for (std::uint32_t member_idx = 0; member_idx < count; ++member_idx) {
    const KeyRef& key = keys_[frame.first_key + member_idx];
    ::new (members + member_idx) Member{key.key, key.end, values_[frame.first_value + member_idx]};
  }
  values_.resize(frame.first_value);
  keys_.resize(frame.first_key);
  return push(Kind::object, {.members = members}, count, ec);
}

bool Builder::push_key(std::string_view key, error_code& ec) {
  keys_.push_back({key, static_cast<std::uint32_t>(pos_)});
  last_ = Last::key;
  if (tag_ == nullptr || frames_.size() != 1 || key != tag_->key) return true;
  if (tag_seen_) return fail(duplicate_field(key, static_cast<std::uint32_t>(pos_)), ec);
  tag_seen_ = true;
  tag_pending_ = true;
  return true;
}

bool Builder::on_int64(std::int64_t number, string_view literal, error_code& ec) {
  skip_number(literal);
  if (number < 0) return push(Kind::negative_integer, {.negative_integer = number}, 0, ec);
  // -0 reads as the float -0.0: its sign survives, and no integer field takes it.
  if (text_[number_start_] == '-') return push(Kind::floating, {.floating = -0.0}, 0, ec);
  return push(Kind::unsigned_integer, {.unsigned_integer = static_cast<std::uint64_t>(number)}, 0,
              ec);
}

bool Builder::on_double(double number, string_view literal, error_code& ec) {
  skip_number(literal);
  // The tokenizer's own conversion can be one unit in the last place off; read the literal again
  // with a correctly rounded conversion so that written floats read back to the same bits.
  double exact = 0;
  auto [end, status] = std::from_chars(text_.data() + number_start_, text_.data() + pos_, exact);
  if (status == std::errc{} && end == text_.data() + pos_) number = exact;
  return push_double(number, ec);
}

// With the literal already stepped over.
bool Builder::push_double(double number, error_code& ec) {
  if (!std::isfinite(number)) return fail(fault_at("number out of range", pos_), ec);
  return push(Kind::floating, {.floating = number}, 0, ec);
}

std::string_view Builder::finish_string(string_view last_part) {
  skip();
  std::size_t quote = pos_;
  std::string_view chars;
  if (scratch_.empty() && last_part.data() == text_.data() + quote + 1 &&
      quote + 1 + last_part.size() < text_.size() && text_[quote + 1 + last_part.size()] == '"') {
    chars = {last_part.data(), last_part.size()};
    pos_ = quote + last_part.size() + 2;
  } else {
    scratch_.append(last_part.data(), last_part.size());
    chars = scratch_;
    pos_ = string_end(quote);
  }
  std::string_view kept = keep_chars(chars);
  scratch_.clear();
  return kept;
}

std::size_t Builder::string_end(std::size_t quote) const {
  std::size_t at = quote + 1;
  for (;;) {
    at = text_.find_first_of("\"\\", at);
    if (at == std::string_view::npos) return text_.size();
    if (text_[at] == '"') return at + 1;
    at += 2;
  }
}

// The string's bytes are checked in one pass. A string without escapes is copied straight from
// the text, or, inside a streamed element, whose tree lives no longer than the text, kept as a
// view of it; at the first escape the rest goes to `unescape_string`.
std::optional<std::string_view> Builder::scan_string(std::size_t quote) {
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  std::size_t at = quote + 1;
  for (;;) {
    at = plain_run_end(text, at, size);
    if (at >= size) return std::nullopt;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '"') break;
    if (byte == '\\') return unescape_string(quote, at);
    if (byte < 0x80) return std::nullopt;
    const std::size_t length = scalar_length(text_, at);
    if (length == 0) return std::nullopt;
    at += length;
  }
  pos_ = at + 1;
  const std::string_view chars = text_.substr(quote + 1, at - quote - 1);
  return in_streamed_element() ? chars : keep_chars(chars);
}

// One round of a long string's walk, from `start`, a step boundary, on to `limit`: the pieces
// after the first start at a backslash that follows no backslash and opens no \u escape, which
// inside the string always starts an escape, and never the low half of a surrogate pair.
UnescapeStop Builder::unescape_round(std::size_t start, std::size_t limit, char* const out,
                                     std::size_t room) {
  WorkerPool& pool = pool_ != nullptr ? *pool_ : shared_worker_pool();
  const std::size_t pieces =
      std::clamp<std::size_t>((limit - start) / unescape_piece_bytes_, 1, pool.thread_count() * 4);
  std::vector<std::size_t> starts{start};
  for (std::size_t piece = 1; piece < pieces; ++piece) {
    std::size_t at = std::max(starts.back() + 1, start + piece * ((limit - start) / pieces));
    while (at < limit &&
           (text_[at] != '\\' || text_[at - 1] == '\\' || at + 1 >= limit || text_[at + 1] == 'u'))
      at = std::min(limit, text_.find('\\', at + 1));
    if (at >= limit) break;
    starts.push_back(at);
  }
  starts.push_back(limit);
  const std::size_t count = starts.size() - 1;
  std::vector<UnescapeStop> counted(count);
  pool.run(count, [&](std::size_t piece) {
    counted[piece] = unescape_run<false>(text_, starts[piece], starts[piece + 1], nullptr, 0);
  });
  std::size_t used = 1;
  while (used < count && counted[used - 1].end == UnescapeEnd::passed &&
         counted[used - 1].at == starts[used])
    ++used;
  std::vector<std::size_t> offsets(used + 1, 0);
  for (std::size_t piece = 0; piece < used; ++piece)
    offsets[piece + 1] = offsets[piece] + counted[piece].written;
  if (offsets[used] > room) throw std::logic_error("a string's unescaped pieces overran it");
  pool.run(used, [&](std::size_t piece) {
    unescape_run<true>(text_, starts[piece], starts[piece + 1], out + offsets[piece],
                       counted[piece].written);
  });
  UnescapeStop last = counted[used - 1];
  last.written = offsets[used];
  return last;
}

// The string whose first escape stands at `escape`, checked and unescaped into the scratch. A
// first stretch is unescaped on this thread; a string that runs on past it is unescaped in
// rounds, each four times as long as the last, split among the pool's threads where an escape
// seems to start. A piece counts only when the piece before it ended exactly where it starts, so
// its steps are those of one walk through the string: its output length is counted first, then
// each piece writes its part in place. Unescaped, the string is no longer than the text left, so
// the scratch is sized once.
std::optional<std::string_view> Builder::unescape_string(std::size_t quote, std::size_t escape) {
  const std::size_t size = text_.size();
  std::size_t at = escape;
  bool closed = false;
  scratch_.resize_and_overwrite(size - quote, [&](char* const out, const std::size_t room) {
    std::memcpy(out, text_.data() + quote + 1, escape - quote - 1);
    std::size_t written = escape - quote - 1;
    std::size_t stretch = unescape_piece_bytes_;
    UnescapeStop step =
        unescape_run<true>(text_, at, std::min(size, at + stretch), out + written, room - written);
    for (;;) {
      at = step.at;
      written += step.written;
      if (step.end != UnescapeEnd::passed) {
        closed = step.end == UnescapeEnd::closed;
        return written;
      }
      stretch *= 4;
      step = unescape_round(at, std::min(size, at + stretch), out + written, room - written);
    }
  });
  if (!closed) {
    scratch_.clear();
    return std::nullopt;
  }
  pos_ = at + 1;
  std::string_view kept;
  if (!in_streamed_element() && scratch_.size() >= scratch_.capacity() / 2) {
    // A string that fills most of its room (the one long string of a text) is taken over by the
    // arena rather than copied.
    kept = arena_->adopt(std::move(scratch_));
  } else {
    kept = keep_chars(scratch_);
  }
  scratch_.clear();
  return kept;
}

// The number whose literal starts at `start`, read in place and given to the handler the
// tokenizer would call for it; the offset past it, or none for a malformed literal or a fault.
std::optional<std::size_t> Builder::scan_number(std::size_t start, error_code& ec) {
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  std::size_t at = start;
  auto digits = [&] {
    const std::size_t first = at;
    while (at < size && is_digit(text[at]))
      ++at;
    return at > first;
  };
  const bool negative = text[at] == '-';
  if (negative) ++at;
  const std::size_t integer_start = at;
  if (at < size && text[at] == '0') {
    ++at;
  } else if (!digits()) {
    return std::nullopt;
  }
  bool integral = true;
  if (at < size && text[at] == '.') {
    ++at;
    if (!digits()) return std::nullopt;
    integral = false;
  }
  if (at < size && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < size && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return std::nullopt;
    integral = false;
  }
  const string_view literal(text + start, at - start);
  if (integral) {
    std::uint64_t magnitude = 0;
    auto [end, status] = std::from_chars(text + integer_start, text + at, magnitude);
    if (status == std::errc{}) {
      constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      bool pushed = true;
      if (!negative && magnitude <= kLargest) {
        pushed = on_int64(static_cast<std::int64_t>(magnitude), literal, ec);
      } else if (!negative) {
        pushed = on_uint64(magnitude, literal, ec);
      } else if (magnitude <= kLargest + 1) {
        pushed = on_int64(static_cast<std::int64_t>(0 - magnitude), literal, ec);
      } else {
        integral = false;
      }
      if (integral) return pushed ? std::optional(at) : std::nullopt;
    }
  }
  double number = 0;
  auto [end, status] = std::from_chars(text + start, text + at, number);
  if (status != std::errc{}) {
    // Out of range: the tokenizer's own conversion decides, as it does in its run.
    boost::json::error_code number_ec;
    boost::json::value read = boost::json::parse(literal, number_ec);
    if (number_ec || !read.is_double()) return std::nullopt;
    number = read.get_double();
  }
  skip_number(literal);
  return push_double(number, ec) ? std::optional(at) : std::nullopt;
}

std::optional<std::size_t> Builder::scan() {
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  error_code ec;
  std::size_t at = 0;
  auto skip_space = [&] {
    while (at < size && is_space(text[at]))
      ++at;
  };
  // Each pass reads one value, then the separators and closing brackets after it.
  for (;;) {
    skip_space();
    if (at >= size) return std::nullopt;
    if (streamed_depth_ != 0 && frames_.size() == streamed_depth_) {
      const std::uint32_t end =
          streaming_->sink->element_in_text(text_, static_cast<std::uint32_t>(at));
      if (end != kNoOffset) {
        fed_sink_ = true;
        last_ = Last::value;
        pos_ = at = end;
        goto after_value;
      }
    }
    switch (text[at]) {
      case '{':
      case '[': {
        const bool object = text[at] == '{';
        if (!open(object, ec)) return std::nullopt;
        ++at;
        skip_space();
        if (at < size && text[at] == (object ? '}' : ']')) {
          ++at;
          if (!(object ? on_object_end(0, ec) : on_array_end(0, ec))) return std::nullopt;
          break;
        }
        if (!object) continue;
        goto member;
      }
      case '"': {
        auto chars = scan_string(at);
        if (!chars || !push_string(*chars, ec)) return std::nullopt;
        at = pos_;
        break;
      }
      case 't':
      case 'f':
      case 'n': {
        const std::string_view word = text[at] == 't' ? "true" : text[at] == 'f' ? "false" : "null";
        if (text_.substr(at, word.size()) != word) return std::nullopt;
        if (!(word == "null" ? on_null(ec) : on_bool(word == "true", ec))) return std::nullopt;
        at += word.size();
        break;
      }
      default: {
        if (text[at] != '-' && !is_digit(text[at])) return std::nullopt;
        auto end = scan_number(at, ec);
        if (!end) return std::nullopt;
        at = *end;
      }
    }
  after_value:
    // After a value: close what it completes, then step to the next value or key.
    for (;;) {
      if (frames_.empty()) return at;
      skip_space();
      if (at >= size) return std::nullopt;
      const bool object = frames_.back().object;
      if (text[at] == ',') {
        ++at;
        skip_space();
        if (!object) break;
        goto member;
      }
      if (text[at] != (object ? '}' : ']')) return std::nullopt;
      ++at;
      if (!(object ? on_object_end(0, ec) : on_array_end(0, ec))) return std::nullopt;
    }
    continue;
  member:
    // `at` stands at a member's key.
    if (at >= size || text[at] != '"') return std::nullopt;
    {
      auto key = scan_string(at);
      if (!key || !push_key(*key, ec)) return std::nullopt;
    }
    at = pos_;
    skip_space();
    if (at >= size || text[at] != ':') return std::nullopt;
    ++at;
  }
}

bool Builder::push(Kind kind, Value::Data data, std::uint32_t size, error_code& ec) {
  const auto fill = [&](Value& value) -> Value& {
    value.data_ = data;
    value.size_ = size;
    value.end_ = static_cast<std::uint32_t>(pos_);
    value.kind_ = kind;
    return value;
  };
  last_ = Last::value;
  if (streamed_depth_ != 0 && frames_.size() == streamed_depth_) {
    Value element;
    if (!sinks_muted_) streaming_->sink->element(fill(element));
    fed_sink_ = true;
    element_arena_->release();
    return true;
  }
  const Value& value = fill(values_.emplace_back());
  if (tag_ != nullptr && frames_.size() <= 1) return check_tag_value(value, ec);
  return true;
}

// The early tag: the outermost value must be an object or an array, and its tag is matched the
// moment its value is complete.
bool Builder::check_tag_value(const Value& value, error_code& ec) {
  if (frames_.empty()) {
    if (value.kind() == Kind::object && !tag_seen_) {
      return fail(missing_field(tag_->key, value.end()), ec);
    }
    if (value.kind() == Kind::array && value.items().empty()) {
      return fail(missing_field(tag_->key, value.end()), ec);
    }
    if (value.kind() != Kind::object && value.kind() != Kind::array) {
      return fail(invalid_type(value, tag_->expecting), ec);
    }
    return true;
  }
  const Frame& frame = frames_.back();
  bool is_tag = frame.object ? tag_pending_ : values_.size() - frame.first_value == 1;
  if (!is_tag) return true;
  tag_pending_ = false;
  auto tag = read_tag(value, *tag_);
  if (!tag) return fail(std::move(tag.error()), ec);
  return true;
}

Error Builder::string_fault(std::size_t quote) const {
  const std::size_t size = text_.size();
  auto is_hex = [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  // The code unit of a \uXXXX escape at `at`, or a fault.
  auto escape_unit = [&](std::size_t at) -> std::expected<unsigned, Error> {
    for (std::size_t digit_idx = 0; digit_idx < 4; ++digit_idx) {
      if (at + 2 + digit_idx >= size)
        return std::unexpected(fault_at("EOF while parsing a string", size));
      if (!is_hex(text_[at + 2 + digit_idx])) {
        return std::unexpected(fault_at("invalid escape", at + 3 + digit_idx));
      }
    }
    unsigned unit = 0;
    std::from_chars(text_.data() + at + 2, text_.data() + at + 6, unit, 16);
    return unit;
  };
  std::size_t at = quote + 1;
  while (at < size && text_[at] != '"') {
    auto byte = static_cast<unsigned char>(text_[at]);
    if (byte == '\\') {
      if (at + 1 >= size) return fault_at("EOF while parsing a string", size);
      char escaped = text_[at + 1];
      if (escaped != 'u') {
        if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
          return fault_at("invalid escape", at + 2);
        }
        at += 2;
        continue;
      }
      auto unit = escape_unit(at);
      if (!unit) return unit.error();
      at += 6;
      if (*unit >= 0xDC00 && *unit < 0xE000) {
        return fault_at("lone leading surrogate in hex escape", at);
      }
      if (*unit >= 0xD800 && *unit < 0xDC00) {
        if (at + 1 >= size || text_[at] != '\\' || text_[at + 1] != 'u') {
          return fault_at("lone leading surrogate in hex escape", at);
        }
        auto low = escape_unit(at);
        if (!low) return low.error();
        if (*low < 0xDC00 || *low >= 0xE000) return fault_at("invalid unicode code point", at + 6);
        at += 6;
      }
      continue;
    }
    if (byte < 0x20) {
      return fault_at("control character (\\u0000-\\u001F) found while parsing a string", at + 1);
    }
    if (byte >= 0x80) {
      Utf8Step step = next_scalar(text_, at);
      if (step.scalar == 0xFFFD && text_.substr(at, 3) != "\xEF\xBF\xBD") {
        return fault_at("invalid unicode code point", at + 1);
      }
      at += step.length;
      continue;
    }
    ++at;
  }
  if (at >= size) return fault_at("EOF while parsing a string", size);
  return fault_at("invalid unicode code point", at);
}

// A misspelt true, false or null: the fault stands at its first wrong character.
Error Builder::literal_fault(std::size_t start) const {
  std::string_view word = text_[start] == 't' ? "true" : text_[start] == 'f' ? "false" : "null";
  std::size_t at = start;
  while (at < text_.size() && at - start < word.size() && text_[at] == word[at - start])
    ++at;
  if (at >= text_.size()) return fault_at("EOF while parsing a value", text_.size());
  return fault_at("expected ident", at + 1);
}

Error Builder::syntax_fault(std::size_t consumed) const {
  enum class Want { value, first_item, item_end, first_key, next_key, colon, member_end };
  const std::size_t size = text_.size();
  bool in_object = !frames_.empty() && frames_.back().object;
  Want want = Want::value;
  switch (last_) {
    case Last::none:
      want = Want::value;
      break;
    case Last::open:
      want = in_object ? Want::first_key : Want::first_item;
      break;
    case Last::key:
      want = Want::colon;
      break;
    case Last::value:
      want = in_object ? Want::member_end : Want::item_end;
      break;
  }
  if (last_ == Last::value && number_end_ == pos_ && pos_ < size && is_digit(text_[pos_])) {
    return fault_at("invalid number", pos_ + 1);  // a leading zero such as 01
  }
  std::size_t at = pos_;
  auto skip_space = [&] {
    while (at < size && is_space(text_[at]))
      ++at;
  };
  skip_space();
  bool after_comma = false;
  if (at < size && text_[at] == ',' && (want == Want::item_end || want == Want::member_end)) {
    want = want == Want::item_end ? Want::value : Want::next_key;
    after_comma = true;
    ++at;
    skip_space();
  } else if (at < size && text_[at] == ':' && want == Want::colon) {
    want = Want::value;
    ++at;
    skip_space();
  }
  if (at >= size) {
    switch (want) {
      case Want::first_item:
      case Want::item_end:
        return fault_at("EOF while parsing a list", size);
      case Want::first_key:
      case Want::colon:
      case Want::member_end:
        return fault_at("EOF while parsing an object", size);
      default:
        return fault_at("EOF while parsing a value", size);
    }
  }
  const char c = text_[at];
  const std::size_t stop = std::min(size, consumed + 1);
  switch (want) {
    case Want::value:
    case Want::first_item:
      if (c == '"') return string_fault(at);
      if (c == '-' || is_digit(c)) return fault_at("invalid number", stop);
      if (c == 't' || c == 'f' || c == 'n') return literal_fault(at);
      if (c == ']' && after_comma) return fault_at("trailing comma", at + 1);
      return fault_at("expected value", at + 1);
    case Want::first_key:
    case Want::next_key:
      if (c == '"') return string_fault(at);
      if (c == '}' && want == Want::next_key) return fault_at("trailing comma", at + 1);
      return fault_at("key must be a string", at + 1);
    case Want::colon:
      return fault_at("expected `:`", at + 1);
    case Want::item_end:
      return fault_at("expected `,` or `]`", at + 1);
    case Want::member_end:
      return fault_at("expected `,` or `}`", at + 1);
  }
  return fault_at("expected value", at + 1);
}

std::expected<Document, Error> Builder::finish(std::size_t consumed) {
  std::size_t rest = consumed;
  while (rest < text_.size() && is_space(text_[rest]))
    ++rest;
  if (rest < text_.size() && rest == number_end_ && is_digit(text_[rest])) {
    return std::unexpected(fault_at("invalid number", rest + 1));
  }
  Document document;
  document.root_ = values_.back();
  document.arena_ = std::move(arena_);
  document.rest_ = rest < text_.size() ? static_cast<std::uint32_t>(rest) : kNoOffset;
  return document;
}

std::expected<Document, Error> parse_value(std::string_view text, const ParseOptions& options) {
  if (text.size() > kMaxTextBytes) {
    return std::unexpected(Error{fmt::format("JSON text longer than {} bytes", kMaxTextBytes)});
  }
  bool fed_sink = false;
  {
    Builder builder(text, options);
    if (std::optional<std::size_t> consumed = builder.scan()) {
      std::expected<Document, Error> outcome = builder.finish(*consumed);
      if (!outcome) locate(text, outcome.error());
      return outcome;
    }
    fed_sink = builder.fed_sink();
  }
  std::expected<Document, Error> outcome = parse_value_tokenized(text, options, fed_sink);
  if (outcome && fed_sink) throw std::logic_error("the JSON scan refused a text the tokenizer read");
  return outcome;
}

std::expected<Document, Error> parse_value_tokenized(std::string_view text,
                                                     const ParseOptions& options, bool mute_sinks) {
  boost::json::parse_options limits;
  limits.max_depth = kNestingLimit + 1;  // the builder's own limit answers first
  boost::json::basic_parser<Builder> parser(limits, text, options);
  if (mute_sinks) parser.handler().mute_sinks();
  error_code ec;
  const char* data = text.empty() ? "" : text.data();
  std::size_t consumed = parser.write_some(false, data, text.size(), ec);
  Builder& builder = parser.handler();
  std::expected<Document, Error> outcome =
      ec ? std::unexpected(builder.fault() ? *builder.fault() : builder.syntax_fault(consumed))
         : builder.finish(consumed);
  if (!outcome) locate(text, outcome.error());
  return outcome;
}

}  // namespace detail

std::optional<std::string> Document::take_string(const Value& value) {
  if (value.kind() != Kind::string || arena_ == nullptr) return std::nullopt;
  return static_cast<detail::Arena&>(*arena_).take(value.as_string());
}

std::expected<Document, Error> parse(std::string_view text, const ParseOptions& options) {
  auto document = detail::parse_value(text, options);
  if (!document) return document;
  if (auto fault = detail::finish_read(text, *document, std::nullopt, options)) {
    return std::unexpected(std::move(*fault));
  }
  return document;
}

}  // namespace norva::platform::json
