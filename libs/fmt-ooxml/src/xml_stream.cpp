#include <algorithm>
#include <cstring>

#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/platform/codec.hpp"
#include "xml_chars.hpp"

namespace norva::ooxml {
namespace {

using detail::error_at;
using detail::is_space;

// What the reader asks its source for at least; a token longer than the buffer doubles the ask,
// so a long token is scanned a bounded number of times.
constexpr std::size_t kReadBytes = 256 * 1024;
// Markup other than text (a tag with its attributes, a comment, a declaration) longer than this
// is refused; text has its own bound.
constexpr std::size_t kMaxMarkupBytes = kMaxXmlTextBytes;
// A scan that met the end of the buffer before the end of its token: the token is scanned again
// from its start once more bytes are in.
constexpr std::size_t kNeedMore = std::string::npos;
constexpr std::size_t kBadMarkup = std::string::npos - 1;

struct RawAttribute {
  std::size_t name_start = 0;
  std::size_t name_size = 0;
  std::size_t value_start = 0;
  std::size_t value_size = 0;
  bool needs_work = false;  // holds a reference, a tab or a line end
};

enum class Scan : std::uint8_t { Event, Passed, NeedMore };

}  // namespace

struct XmlStreamReader::Impl {
  XmlByteSource source;
  std::string label;
  // The bytes from the current token on; the byte past them is always a NUL (the string's own),
  // which the input never holds, so a scan stops there without a bound check.
  std::string buffer;
  std::size_t pos = 0;      // where the next token starts
  std::size_t checked = 0;  // bytes of the buffer known to be UTF-8 without NUL
  std::uint64_t base = 0;   // offset in the part of the buffer's first byte
  bool at_end = false;      // the source has given its last byte
  bool started = false;
  // The source's fault or a bad byte, met by the read that is dropped for it: every later read
  // meets it again, so reading ahead moves no fault.
  std::optional<ReadError> kept_fault;
  // Elements a stretch reader's part opened before the stretch.
  std::size_t outer_depth = 0;
  // Open elements: their qualified names joined, and where each begins.
  std::string open_names;
  std::vector<std::size_t> open_starts;
  // The current tag's attributes; values that needed normalising live in `normalised`, so the
  // buffer keeps the markup as written.
  std::vector<RawAttribute> raw_attributes;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  std::string normalised;
  std::string_view pending_text;
  bool in_text = false;
  // Where the event being scanned goes: the caller's result, so that nothing copies the event
  // after the stores that made it (the copy reads it wider than it was written, a stall).
  XmlEvent* scanned = nullptr;
  XmlEventKind last_kind = XmlEventKind::Eof;  // of the last event handed out
  // The last token's raw bytes in the buffer, and a capture gathering every token's.
  std::size_t token_start = 0;
  std::size_t token_end = 0;
  std::string* capture = nullptr;

  Impl(XmlByteSource from, std::string_view name) : source(std::move(from)), label(name) {}

  ReadError xml_error(std::string_view what, std::size_t at) const {
    return xml_error_in(label, error_at(what, static_cast<std::size_t>(base + at)));
  }

  char at(std::size_t idx) const { return idx < buffer.size() ? buffer[idx] : '\0'; }
  std::size_t find(std::size_t from, char c) const {
    if (from >= buffer.size()) return kNeedMore;
    const void* found = std::memchr(buffer.data() + from, c, buffer.size() - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data()) : kNeedMore;
  }
  std::size_t find(std::size_t from, std::string_view text) const {
    return from >= buffer.size() ? kNeedMore : std::string_view(buffer).find(text, from);
  }

  // Takes more bytes from the source behind what is buffered, dropping what came before the
  // current token. False at the end of the source.
  std::expected<bool, ReadError> fill() {
    if (kept_fault) return std::unexpected(*kept_fault);
    if (at_end) return false;
    drop_consumed();
    const std::size_t held = buffer.size();
    if (held > kMaxMarkupBytes) {
      return std::unexpected(xml_error(at(0) == '<' ? "markup too long" : "text too long", 0));
    }
    // Doubling, but never past the bound by more than one read.
    return read_more(std::max(kReadBytes, std::min(held, kMaxMarkupBytes - held)));
  }

  void drop_consumed() {
    if (pos == 0) return;
    buffer.erase(0, pos);
    base += pos;
    checked -= std::min(checked, pos);
    token_start = token_end = 0;
    pos = 0;
  }

  std::expected<bool, ReadError> read_more(std::size_t ask) {
    const std::size_t held = buffer.size();
    buffer.resize(held + ask);
    auto got = source(std::span<char>(buffer.data() + held, ask));
    if (!got) {
      buffer.resize(held);
      kept_fault = ReadError::package(std::move(got.error()));
      return std::unexpected(*kept_fault);
    }
    buffer.resize(held + *got);
    if (*got == 0) at_end = true;
    if (auto valid = check_new_bytes(); !valid) {
      buffer.resize(held);
      kept_fault = std::move(valid.error());
      return std::unexpected(*kept_fault);
    }
    if (!started) {
      started = true;
      if (buffer.starts_with("\xEF\xBB\xBF")) pos = 3;
    }
    return *got > 0;
  }

  std::size_t checked_ahead() const { return checked > pos ? checked - pos : 0; }

  // Reads of the size the token reading asks for, so that the source's pieces and a fault in
  // one of them fall where they would without the look ahead.
  std::string_view raw_ahead(std::size_t wanted) {
    if (checked_ahead() < wanted && !at_end && !kept_fault) {
      drop_consumed();
      while (checked_ahead() < wanted && !at_end) {
        if (!read_more(kReadBytes)) break;
      }
    }
    return std::string_view(buffer).substr(pos, checked_ahead());
  }

  void pass_raw(std::size_t count) {
    pos += count;
    token_start = token_end = pos;
    last_kind = XmlEventKind::End;
  }

  // UTF-8 without NUL; a sequence cut by the end of the buffer is checked once the rest comes.
  std::expected<void, ReadError> check_new_bytes() {
    const std::string_view fresh(buffer.data() + checked, buffer.size() - checked);
    if (const void* nul = std::memchr(fresh.data(), '\0', fresh.size())) {
      return std::unexpected(xml_error("NUL character", static_cast<const char*>(nul) - buffer.data()));
    }
    const std::size_t valid = platform::valid_utf8_prefix(fresh);
    if (valid != fresh.size() && (at_end || !cut_sequence(fresh.substr(valid)))) {
      return std::unexpected(xml_error("invalid UTF-8", checked + valid));
    }
    checked += valid;
    return {};
  }

  // Whether `tail` is the start of a sequence that more bytes could complete: a lead byte and
  // fewer continuation bytes than it announces.
  static bool cut_sequence(std::string_view tail) {
    const auto lead = static_cast<unsigned char>(tail.front());
    const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (tail.size() >= length) return false;
    return std::all_of(tail.begin() + 1, tail.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
  }

  std::size_t depth() const { return open_starts.size(); }
  std::string_view innermost() const { return std::string_view(open_names).substr(open_starts.back()); }

  std::size_t name_end(std::size_t idx) const {
    while (true) {
      const char c = at(idx);
      if (c == '\0') return kNeedMore;
      if (is_space(c) || c == '/' || c == '>' || c == '=') return idx;
      ++idx;
    }
  }

  // Past a DOCTYPE: declarations "<!...>" nest, quoted texts, comments and processing
  // instructions are passed whole, and a conditional section "<![...]]>" with the sections inside
  // it; brackets themselves count for nothing. `kNeedMore` when the buffer ends first, and
  // `kBadMarkup` for markup a DOCTYPE cannot hold.
  std::size_t doctype_end(std::size_t idx) const {
    std::size_t nesting = 0;
    while (true) {
      const char c = at(idx);
      if (c == '\0') return kNeedMore;
      if (c == '"' || c == '\'') {
        idx = find(idx + 1, c);
        if (idx == kNeedMore) return kNeedMore;
        ++idx;
      } else if (c == '>') {
        if (nesting == 0) return idx + 1;
        --nesting;
        ++idx;
      } else if (c != '<') {
        ++idx;
      } else if (const auto pi = holds(idx, "<?"); !pi) {
        return kNeedMore;
      } else if (*pi) {
        idx = find(idx + 2, "?>");
        if (idx == kNeedMore) return kNeedMore;
        idx += 2;
      } else if (const auto comment = holds(idx, "<!--"); !comment) {
        return kNeedMore;
      } else if (*comment) {
        idx = find(idx + 4, "-->");
        if (idx == kNeedMore) return kNeedMore;
        idx += 3;
      } else if (const auto section = holds(idx, "<!["); !section) {
        return kNeedMore;
      } else if (*section) {
        idx = conditional_end(idx + 3);
        if (idx == kNeedMore) return kNeedMore;
      } else if (const auto declaration = holds(idx, "<!"); !declaration) {
        return kNeedMore;
      } else if (*declaration && at(idx + 2) != '-') {
        ++nesting;
        idx += 2;
      } else {
        return kBadMarkup;
      }
    }
  }

  std::size_t conditional_end(std::size_t idx) const {
    std::size_t nesting = 0;
    while (true) {
      const char c = at(idx);
      if (c == '\0') return kNeedMore;
      if (c == '<' && at(idx + 1) == '!' && at(idx + 2) == '[') {
        ++nesting;
        idx += 3;
      } else if (c == ']' && at(idx + 1) == ']' && at(idx + 2) == '>') {
        idx += 3;
        if (nesting == 0) return idx;
        --nesting;
      } else {
        ++idx;
      }
    }
  }

  // Whether the buffer holds `text` at `idx`; nothing yet when it ends first.
  std::optional<bool> holds(std::size_t idx, std::string_view text) const {
    for (std::size_t k = 0; k < text.size(); ++k) {
      const char c = at(idx + k);
      if (c == '\0') return std::nullopt;
      if (c != text[k]) return false;
    }
    return true;
  }

  // The start tag at `pos` into `scanned` and the attributes.
  std::expected<Scan, ReadError> start_tag() {
    const std::size_t name_start = pos + 1;
    std::size_t idx = name_end(name_start);
    if (idx == kNeedMore) return Scan::NeedMore;
    if (idx == name_start || !detail::is_name_start(static_cast<unsigned char>(buffer[name_start]))) {
      return std::unexpected(xml_error("invalid start tag", pos));
    }
    const std::size_t name_size = idx - name_start;
    raw_attributes.clear();
    bool empty = false;
    while (true) {
      const char c = at(idx);
      if (c == '\0') return Scan::NeedMore;
      if (c == '>') {
        ++idx;
        break;
      }
      if (c == '/') {
        const char after = at(idx + 1);
        if (after == '\0') return Scan::NeedMore;
        if (after != '>') return std::unexpected(xml_error("invalid start tag", idx));
        idx += 2;
        empty = true;
        break;
      }
      if (!is_space(c)) return std::unexpected(xml_error("invalid attribute", idx));
      while (is_space(at(idx))) ++idx;
      const char first = at(idx);
      if (first == '\0') return Scan::NeedMore;
      if (first == '>' || first == '/') continue;
      if (!detail::is_name_start(static_cast<unsigned char>(first))) {
        return std::unexpected(xml_error("invalid attribute", idx));
      }
      RawAttribute raw;
      raw.name_start = idx;
      idx = name_end(idx);
      if (idx == kNeedMore) return Scan::NeedMore;
      raw.name_size = idx - raw.name_start;
      while (is_space(at(idx))) ++idx;
      if (at(idx) == '\0') return Scan::NeedMore;
      if (at(idx) != '=') return fail("invalid attribute", idx);
      ++idx;
      while (is_space(at(idx))) ++idx;
      const char quote = at(idx);
      if (quote == '\0') return Scan::NeedMore;
      if (quote != '"' && quote != '\'') return std::unexpected(xml_error("invalid attribute", idx));
      raw.value_start = idx + 1;
      const std::size_t value_end = find(raw.value_start, quote);
      if (value_end == kNeedMore) return Scan::NeedMore;
      raw.value_size = value_end - raw.value_start;
      if (raw.value_size > kMaxXmlAttributeBytes) {
        return std::unexpected(xml_error("attribute value too long", raw.value_start));
      }
      for (std::size_t k = raw.value_start; k < value_end; ++k) {
        const char v = buffer[k];
        raw.needs_work |= v == '&' || v == '\t' || v == '\n' || v == '\r';
      }
      raw_attributes.push_back(raw);
      idx = value_end + 1;
    }
    if (depth() + 1 > kMaxXmlDepth) return std::unexpected(xml_error("elements nested too deep", pos));
    put_attributes();
    const std::string_view name = std::string_view(buffer).substr(name_start, name_size);
    step_to(idx);
    *scanned = XmlEvent{empty ? XmlEventKind::Empty : XmlEventKind::Start, XmlTag(name, &attributes), {}};
    if (!empty) {
      open_starts.push_back(open_names.size());
      open_names.append(name);
    }
    return Scan::Event;
  }

  std::unexpected<ReadError> fail(std::string_view what, std::size_t at) const {
    return std::unexpected(xml_error(what, at));
  }

  void put_attributes() {
    std::size_t work = 0;
    for (const RawAttribute& raw : raw_attributes) work += raw.needs_work ? raw.value_size : 0;
    normalised.resize(work);
    std::size_t used = 0;
    const std::string_view text(buffer);
    attributes.clear();
    for (const RawAttribute& raw : raw_attributes) {
      std::string_view name = text.substr(raw.name_start, raw.name_size);
      std::string_view value = text.substr(raw.value_start, raw.value_size);
      if (raw.needs_work) {
        char* slot = normalised.data() + used;
        std::memcpy(slot, value.data(), value.size());
        used += value.size();
        std::size_t size = value.size();
        // A value that cannot be normalised loses its name, so no lookup finds it.
        if (detail::normalize_attribute_in_place(slot, size)) {
          value = std::string_view(slot, size);
        } else {
          name = {};
        }
      }
      attributes.emplace_back(name, value);
    }
  }

  std::expected<void, ReadError> text_piece() {
    XmlEvent& event = *scanned;
    event = XmlEvent{};
    if (pending_text.front() == '&') {
      const std::size_t length = detail::reference_length(pending_text);
      if (length == 0) return fail("bare '&'", static_cast<std::size_t>(pending_text.data() - buffer.data()));
      event.kind = XmlEventKind::Reference;
      event.text = pending_text.substr(1, length - 2);
      pending_text.remove_prefix(length);
    } else {
      event.kind = XmlEventKind::Text;
      event.text = pending_text.substr(0, pending_text.find('&'));
      pending_text.remove_prefix(event.text.size());
    }
    if (pending_text.empty()) in_text = false;
    return {};
  }

  // Moves past a whole token, handing its raw bytes to a capture in progress.
  void step_to(std::size_t end) {
    token_start = pos;
    token_end = end;
    if (capture) capture->append(buffer, pos, end - pos);
    pos = end;
  }

  // The token at `pos`: an event in `scanned` (text waits in `pending_text`), or one passed over.
  std::expected<Scan, ReadError> token() {
    const std::string_view text(buffer);
    if (buffer[pos] != '<') {
      const std::size_t lt = find(pos, '<');
      if (lt == kNeedMore) {
        if (buffer.size() - pos > kMaxXmlTextBytes) return fail("text too long", pos);
        return Scan::NeedMore;
      }
      if (lt - pos > kMaxXmlTextBytes) return fail("text too long", pos);
      const std::string_view run = text.substr(pos, lt - pos);
      step_to(lt);
      if (depth() == 0) return Scan::Passed;
      scanned->kind = XmlEventKind::Text;
      pending_text = run;
      in_text = true;
      return Scan::Event;
    }
    const char second = at(pos + 1);
    if (second == '\0') return Scan::NeedMore;
    if (second == '/') {
      const std::size_t gt = find(pos + 2, '>');
      if (gt == kNeedMore) return Scan::NeedMore;
      std::string_view name = text.substr(pos + 2, gt - pos - 2);
      while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
      if (depth() == 0 || name != innermost()) return fail("end tag does not match its start tag", pos);
      step_to(gt + 1);
      open_names.resize(open_starts.back());
      open_starts.pop_back();
      *scanned = XmlEvent{XmlEventKind::End, {}, name};
      return Scan::Event;
    }
    if (second == '?') return pass_to(find(pos + 2, "?>"), 2);
    if (second != '!') return start_tag();
    if (const auto comment = holds(pos + 2, "--"); !comment) {
      return Scan::NeedMore;
    } else if (*comment) {
      return pass_to(find(pos + 4, "-->"), 3);
    }
    if (const auto cdata = holds(pos + 2, "[CDATA["); !cdata) {
      return Scan::NeedMore;
    } else if (*cdata) {
      const std::size_t close = find(pos + 9, "]]>");
      if (close == kNeedMore) return Scan::NeedMore;
      if (close - pos - 9 > kMaxXmlTextBytes) return fail("text too long", pos + 9);
      const std::string_view data = text.substr(pos + 9, close - pos - 9);
      step_to(close + 3);
      if (data.empty()) return Scan::Passed;
      *scanned = XmlEvent{XmlEventKind::CData, {}, data};
      return Scan::Event;
    }
    const auto doctype = holds(pos + 2, "DOCTYPE");
    if (!doctype) return Scan::NeedMore;
    if (!*doctype || depth() > 0) return fail("invalid markup declaration", pos);
    const std::size_t end = doctype_end(pos + 9);
    if (end == kBadMarkup) return fail("invalid markup declaration", pos);
    return end == kNeedMore ? Scan::NeedMore : pass_to(end, 0);
  }

  Scan pass_to(std::size_t found, std::size_t closer) {
    if (found == kNeedMore) return Scan::NeedMore;
    step_to(found + closer);
    return Scan::Passed;
  }

  std::expected<XmlEvent, ReadError> next() {
    std::expected<XmlEvent, ReadError> result;
    scanned = &*result;
    if (auto done = advance(); !done) {
      result = std::unexpected(std::move(done.error()));
    } else {
      last_kind = result->kind;
    }
    return result;
  }

  // The next event into `scanned`.
  std::expected<void, ReadError> advance() {
    if (in_text) return text_piece();
    while (true) {
      if (pos == buffer.size()) {
        auto more = fill();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more && pos == buffer.size()) {
          if (depth() > outer_depth) return fail("element not closed at the end", pos);
          *scanned = XmlEvent{};
          return {};
        }
        continue;
      }
      auto scan = token();
      if (!scan) return std::unexpected(std::move(scan.error()));
      if (*scan != Scan::NeedMore && token_end - token_start > kMaxMarkupBytes) {
        return fail("markup too long", token_start);
      }
      switch (*scan) {
        case Scan::Event:
          if (in_text) return text_piece();
          return {};
        case Scan::Passed:
          continue;
        case Scan::NeedMore: {
          if (at_end) {
            // Text may run to the end outside the root; anything else is cut off.
            if (depth() == 0 && buffer[pos] != '<') {
              pos = buffer.size();
              continue;
            }
            return fail(depth() > 0 ? "element not closed at the end" : "markup cut off at the end", pos);
          }
          auto more = fill();
          if (!more) return std::unexpected(std::move(more.error()));
          continue;
        }
      }
    }
  }
};

XmlStreamReader::XmlStreamReader(XmlByteSource source, std::string_view label)
    : impl_(std::make_unique<Impl>(std::move(source), label)) {}
XmlStreamReader::XmlStreamReader(XmlByteSource source, std::string_view label, std::size_t outer_depth)
    : impl_(std::make_unique<Impl>(std::move(source), label)) {
  impl_->started = true;
  impl_->outer_depth = outer_depth;
  // Named as no end tag can be, since an end tag's name stops at the first '>'.
  for (std::size_t level = 0; level < outer_depth; ++level) {
    impl_->open_starts.push_back(impl_->open_names.size());
    impl_->open_names.push_back('>');
  }
}
XmlStreamReader::XmlStreamReader(XmlStreamReader&&) noexcept = default;
XmlStreamReader& XmlStreamReader::operator=(XmlStreamReader&&) noexcept = default;
XmlStreamReader::~XmlStreamReader() = default;

std::expected<XmlEvent, ReadError> XmlStreamReader::next() { return impl_->next(); }
std::size_t XmlStreamReader::depth() const { return impl_->depth(); }
std::uint64_t XmlStreamReader::offset() const { return impl_->base + impl_->pos; }
std::string_view XmlStreamReader::raw_ahead(std::size_t wanted) { return impl_->raw_ahead(wanted); }
void XmlStreamReader::pass_raw(std::size_t count) { impl_->pass_raw(count); }

std::expected<XmlNode, ReadError> read_element_tree(XmlStreamReader& reader, const XmlTag& start,
                                                    std::string_view label) {
  XmlStreamReader::Impl& impl = *reader.impl_;
  const XmlEventKind last = impl.last_kind;
  if (start.attributes_ != &impl.attributes || impl.in_text ||
      (last != XmlEventKind::Start && last != XmlEventKind::Empty)) {
    return std::unexpected(ReadError::malformed(label, "element tree taken after its start"));
  }
  // The start tag is still in the buffer as written: no later token has been scanned.
  std::string markup = impl.buffer.substr(impl.token_start, impl.token_end - impl.token_start);
  if (last == XmlEventKind::Start) {
    const std::size_t closes_below = impl.depth();
    impl.capture = &markup;
    std::expected<XmlEvent, ReadError> event;
    do {
      event = impl.next();
    } while (event && event->kind != XmlEventKind::Eof && impl.depth() >= closes_below);
    impl.capture = nullptr;
    impl.in_text = false;
    if (!event) return std::unexpected(std::move(event.error()));
  }
  impl.last_kind = XmlEventKind::End;
  auto tree = parse_xml_tree(std::move(markup), label);
  if (tree) return std::move(*tree);
  if (tree.error().kind() == PackageErrorKind::Xml) {
    return std::unexpected(xml_error_in(label, XmlError{tree.error().detail()}));
  }
  return std::unexpected(ReadError::package(std::move(tree.error())));
}

}  // namespace norva::ooxml
