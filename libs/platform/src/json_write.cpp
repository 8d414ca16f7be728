#include "norva/platform/json_write.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "norva/platform/huge_pages.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"
#include "json_text.hpp"

namespace norva::platform::json {
namespace {

// The escapes of the bytes that JSON strings may not hold as they are or that would end them:
// the short forms where JSON has them, else \u00xx in lower-case hex.
struct Escape {
  char text[8];
  std::uint8_t size;
};
using EscapeTable = std::array<Escape, 0x60>;
constexpr EscapeTable kEscapes = [] {
  EscapeTable table{};
  constexpr char kHex[] = "0123456789abcdef";
  for (unsigned byte = 0; byte < 0x20; ++byte)
    table[byte] = {{'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]}, 6};
  table['\b'] = {{'\\', 'b'}, 2};
  table['\t'] = {{'\\', 't'}, 2};
  table['\n'] = {{'\\', 'n'}, 2};
  table['\f'] = {{'\\', 'f'}, 2};
  table['\r'] = {{'\\', 'r'}, 2};
  table['"'] = {{'\\', '"'}, 2};
  table['\\'] = {{'\\', '\\'}, 2};
  return table;
}();
// The same escapes as they stand inside another JSON string: each quotation mark and backslash
// escaped once more.
constexpr EscapeTable kEmbeddedEscapes = [] {
  EscapeTable table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const Escape& plain = kEscapes[byte];
    Escape& embedded = table[byte];
    for (std::uint8_t i = 0; i < plain.size; ++i) {
      const char c = plain.text[i];
      if (c == '"' || c == '\\') embedded.text[embedded.size++] = '\\';
      embedded.text[embedded.size++] = c;
    }
  }
  return table;
}();
// The longest escape of one byte.
constexpr std::size_t kEscapeRoom = 7;

// Input is escaped in blocks, each into room for its worst case, so that the loop writes through
// a pointer, eight plain bytes at a time, rather than growing the text.
constexpr std::size_t kEscapeBlock = 16 * 1024;

void append_quoted(std::string& out, std::string_view text, const EscapeTable& escapes,
                   std::string_view quote) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  // A long text grows the output once, with room for some escapes and a last block's worst case.
  if (size > kEscapeBlock) {
    out.reserve(out.size() + size + size / 4 + kEscapeRoom * kEscapeBlock + 2 * quote.size() + 8);
  }
  out.append(quote);
  std::size_t at = 0;
  while (at < size) {
    const std::size_t block_end = std::min(size, at + kEscapeBlock);
    const std::size_t start = out.size();
    // Every byte still to read has room for its longest escape, and eight more cover the
    // whole-word store and a multi-byte sequence that ends past the block.
    out.resize_and_overwrite(
        start + kEscapeRoom * (block_end - at) + 8, [&](char* buffer, std::size_t) {
          char* put = buffer + start;
          while (at < block_end) {
            if (at + 8 <= block_end) {
              const std::uint64_t word = detail::word_at(data + at);
              // The plain bytes land; whatever follows the first special one is written over.
              std::memcpy(put, &word, sizeof word);
              const std::uint64_t hits = detail::run_ending_bytes(word);
              if (hits == 0) {
                at += 8;
                put += 8;
                continue;
              }
              const std::size_t plain = detail::bytes_before_hit(hits);
              at += plain;
              put += plain;
            } else if (!detail::ends_plain_run(static_cast<unsigned char>(data[at]))) {
              *put++ = data[at++];
              continue;
            }
            const auto byte = static_cast<unsigned char>(data[at]);
            if (byte >= 0x80) {
              const Utf8Step step = next_scalar(text, at);
              if (step.scalar != 0xFFFD || text.substr(at, 3) == "\xEF\xBF\xBD") {
                std::memcpy(put, data + at, step.length);
                put += step.length;
              } else {
                std::memcpy(put, "\xEF\xBF\xBD", 3);
                put += 3;
              }
              at += step.length;
              continue;
            }
            const Escape& escape = escapes[byte];
            std::memcpy(put, escape.text, sizeof escape.text);
            put += escape.size;
            ++at;
          }
          return static_cast<std::size_t>(put - buffer);
        });
  }
  out.append(quote);
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  append_quoted(out, text, kEscapes, "\"");
}

void append_embedded_string(std::string& out, std::string_view text) {
  append_quoted(out, text, kEmbeddedEscapes, "\\\"");
}

void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // The shortest round-trip digits in scientific form, laid out again by magnitude.
  char scientific[32];
  auto [end, status] = std::to_chars(scientific, scientific + sizeof scientific, value,
                                     std::chars_format::scientific);
  std::string_view text(scientific, static_cast<std::size_t>(end - scientific));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  std::size_t e_pos = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e_pos + (text[e_pos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  char digits[20];
  std::size_t digit_count = 0;
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') digits[digit_count++] = c;
  }
  // The decimal point stands after `point` digits: 10^(point-1) <= |value| < 10^point.
  int point = exponent + 1;
  auto count = static_cast<int>(digit_count);
  if (point > 0 && point <= 16) {
    if (count <= point) {
      out.append(digits, digit_count);
      out.append(static_cast<std::size_t>(point - count), '0');
      out += ".0";
    } else {
      out.append(digits, static_cast<std::size_t>(point));
      out.push_back('.');
      out.append(digits + point, static_cast<std::size_t>(count - point));
    }
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, digit_count);
  } else {
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(digits + 1, digit_count - 1);
    }
    out.push_back('e');
    char exponent_text[8];
    auto exponent_end =
        std::to_chars(exponent_text, exponent_text + sizeof exponent_text, point - 1).ptr;
    out.append(exponent_text, exponent_end);
  }
}

namespace {

// Parts of this many bytes together land on huge pages: a text this long is mapped afresh, and
// the pool's tasks would otherwise fault its small pages in one by one, queueing on each other.
constexpr std::size_t kHugeElementBytes = 32 * kHugePageBytes;

}  // namespace

void Writer::elements(std::span<const std::string> parts, WorkerPool& pool) {
  // Where each part lands, and whether a comma goes before it: not before the first element of
  // the array.
  struct Place {
    std::size_t at = 0;
    bool comma = false;
  };
  std::vector<Place> places(parts.size());
  std::size_t size = out_.size();
  bool comma = need_comma_ && !after_key_;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    if (parts[index].empty()) continue;
    places[index] = {size + comma, comma};
    size += comma + parts[index].size();
    comma = true;
  }
  if (size == out_.size()) return;
  const std::size_t start = out_.size();
  out_.resize_and_overwrite(size, [&](char* data, std::size_t) {
    if (size - start >= kHugeElementBytes) advise_huge_pages(data + start, size - start);
    pool.run(parts.size(), [&](std::size_t index) {
      const Place place = places[index];
      if (place.comma) data[place.at - 1] = ',';
      std::memcpy(data + place.at, parts[index].data(), parts[index].size());
    });
    return size;
  });
  need_comma_ = true;
  after_key_ = false;
}

void Writer::unsigned_integer(std::uint64_t value) {
  separate();
  char text[24];
  out_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void Writer::signed_integer(std::int64_t value) {
  separate();
  char text[24];
  out_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void Writer::value_tree(const Value& root) {
  // An explicit stack of open containers: each entry is a container and the next child to write.
  struct Open {
    const Value* container;
    std::size_t next;
  };
  std::vector<Open> open;
  auto write_scalar_or_open = [&](const Value& value) {
    switch (value.kind()) {
      case Kind::null:
        null();
        break;
      case Kind::boolean:
        boolean(value.as_bool());
        break;
      case Kind::unsigned_integer:
        unsigned_integer(value.as_unsigned());
        break;
      case Kind::negative_integer:
        signed_integer(value.as_negative());
        break;
      case Kind::floating:
        number(value.as_double());
        break;
      case Kind::string:
        string(value.as_string());
        break;
      case Kind::array:
        begin_array();
        open.push_back({&value, 0});
        break;
      case Kind::object:
        begin_object();
        open.push_back({&value, 0});
        break;
    }
  };
  write_scalar_or_open(root);
  while (!open.empty()) {
    Open& top = open.back();
    const Value& container = *top.container;
    if (container.kind() == Kind::array) {
      if (top.next == container.items().size()) {
        open.pop_back();
        end_array();
        continue;
      }
      write_scalar_or_open(container.items()[top.next++]);
    } else {
      if (top.next == container.members().size()) {
        open.pop_back();
        end_object();
        continue;
      }
      const Member& member = container.members()[top.next++];
      key(member.key);
      write_scalar_or_open(member.value);
    }
  }
}

std::string to_text(const Value& value) {
  std::string out;
  Writer writer(out);
  writer.value_tree(value);
  return out;
}

}  // namespace norva::platform::json
