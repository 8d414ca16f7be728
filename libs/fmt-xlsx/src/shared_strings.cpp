#include "norva/xlsx/shared_strings.hpp"

#include <optional>
#include <string>

#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::xlsx {

using ooxml::XmlEventKind;

ooxml::ReadError texts_over_budget(std::string_view part) {
  return ooxml::ReadError::malformed(
      part, "the workbook's texts take more than " + std::to_string(kMaxImportTextBytes) + " bytes");
}

std::expected<void, ooxml::ReadError> SharedStringsRead::read() {
  if (!done_.load(std::memory_order_acquire)) {
    // Whatever the reading ends with, the workers waiting for the table go on.
    try {
      auto strings = read_();
      if (strings) {
        table_ = std::move(*strings);
      } else {
        fault_ = std::move(strings.error());
      }
    } catch (...) {
      thrown_ = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      done_.store(true, std::memory_order_release);
    }
    ended_.notify_all();
  }
  if (thrown_) std::rethrow_exception(thrown_);
  if (fault_) return std::unexpected(*fault_);
  return {};
}

void SharedStringsRead::wait() const {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [&] { return done_.load(std::memory_order_acquire); });
}

namespace {

// The bytes ahead the plain items are looked for in at a time.
constexpr std::size_t kPlainWindow = 64 * 1024;

// The length of the plain item at the start of `bytes`, "<si><t>text</t></si>" whose text holds
// no reference, line end or escape, so that its events would give the text as it stands; 0 for
// anything else. `text` is set to it.
std::size_t plain_item(std::string_view bytes, std::string_view& text) {
  constexpr std::string_view kOpen = "<si><t>", kPreserved = "<si><t xml:space=\"preserve\">";
  constexpr std::string_view kClose = "</t></si>";
  const std::size_t open = bytes.starts_with(kOpen) ? kOpen.size() : bytes.starts_with(kPreserved) ? kPreserved.size() : 0;
  if (open == 0) return 0;
  const std::size_t end = bytes.find('<', open);
  if (end == std::string_view::npos || bytes.substr(end, kClose.size()) != kClose) return 0;
  text = bytes.substr(open, end - open);
  if (text.find_first_of("&\r") != std::string_view::npos || text.find("_x") != std::string_view::npos) return 0;
  return end + kClose.size();
}

// Between items, the plain ones ahead are taken straight from the bytes, as their events would
// have put them; false once the texts take more than their bound.
bool take_plain_items(ooxml::XmlStreamReader& reader, SharedStrings& strings) {
  while (true) {
    const std::string_view bytes = reader.raw_ahead(kPlainWindow);
    std::size_t taken = 0;
    std::string_view text;
    while (const std::size_t length = plain_item(bytes.substr(taken), text)) {
      strings.push_back(text);
      taken += length;
      if (strings.text_bytes() > kMaxImportTextBytes) {
        reader.pass_raw(taken);
        return false;
      }
    }
    if (taken == 0) return true;
    reader.pass_raw(taken);
  }
}

}  // namespace

std::expected<SharedStrings, ooxml::ReadError> read_shared_strings(ooxml::XmlByteSource source,
                                                                  std::string_view part) {
  ooxml::XmlStreamReader reader(std::move(source), part);
  SharedStrings strings;
  std::optional<std::string> item;
  bool in_text = false;
  bool phonetic = false;
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(std::move(event.error()));
    switch (event->kind) {
      case XmlEventKind::Start: {
        const std::string_view name = event->tag.local_name();
        if (name == "si") {
          item.emplace();
          in_text = false;
        } else if (name == "t") {
          in_text = item.has_value() && !phonetic;
        } else if (name == "rPh") {
          phonetic = true;
        }
        break;
      }
      case XmlEventKind::Empty:
        if (event->tag.local_name() == "si") {
          strings.push_back({});
          item.reset();
        }
        break;
      case XmlEventKind::End: {
        const std::string_view name = ooxml::local_name(event->text);
        if (name == "t") {
          in_text = false;
        } else if (name == "rPh") {
          phonetic = false;
        } else if (name == "si" && item) {
          strings.push_back(ooxml::decode_xstring(*item).view());
          if (strings.text_bytes() > kMaxImportTextBytes) return std::unexpected(texts_over_budget(part));
          item.reset();
          in_text = false;
        }
        break;
      }
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        if (in_text && item) ooxml::push_text_event(*item, *event);
        break;
      case XmlEventKind::Reference:
        if (in_text && item) ooxml::push_reference_event(*item, *event);
        break;
      case XmlEventKind::Eof:
        return strings;
    }
    // Most tables are items of one plain run each, which the events would take several steps for.
    if (!item && !phonetic && reader.depth() == 1 && !take_plain_items(reader, strings))
      return std::unexpected(texts_over_budget(part));
  }
}

}  // namespace norva::xlsx
