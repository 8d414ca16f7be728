// Streams a part, then builds its tree; a tree written out and parsed again writes the same bytes.
// A part the in-place reader walks whole gives the same events from the stream reader, fed in
// pieces of three bytes so that tokens meet piece edges.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"

namespace {

using namespace norva::ooxml;

void write_node(XmlWriter& writer, const XmlNode& root, bool letter_first) {
  // Iterative, like every walk over input.
  struct Frame {
    const XmlNode* node;
    std::size_t next;
  };
  // A local name alone may not be a name (":2" and "x:9" give "2" and "9"), so the first pass
  // puts a letter before every name.
  const std::string letter = letter_first ? "a" : "";
  const auto qualified = [&](const XmlNode& node) {
    return letter + (node.prefix.empty() ? node.name : node.prefix + ":" + node.name);
  };
  std::vector<std::string> names;
  const auto open = [&](const XmlNode& node) {
    names.clear();
    for (const auto& attribute : node.attributes) names.push_back(letter + attribute.first);
    std::vector<XmlAttr> attrs;
    for (std::size_t idx = 0; idx < names.size(); ++idx) {
      attrs.push_back(XmlAttr{names[idx], node.attributes[idx].second});
    }
    writer.start_element(qualified(node), attrs);
  };
  std::vector<Frame> stack{{&root, 0}};
  open(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.node->children.size()) {
      writer.end_element(qualified(*frame.node));
      stack.pop_back();
      continue;
    }
    const XmlChild& child = frame.node->children[frame.next++];
    if (const std::string* text = child.text()) {
      writer.write_text(*text);
    } else {
      open(*child.element());
      stack.push_back({child.element(), 0});
    }
  }
}

std::string event_line(const XmlEvent& event) {
  switch (event.kind) {
    case XmlEventKind::Start:
    case XmlEventKind::Empty: {
      std::string line = (event.kind == XmlEventKind::Start ? "<" : "</") + std::string(event.tag.name());
      // A value that could not be normalised is left as either reader left it, under no name.
      for (const auto& [name, value] : start_tag_attributes(event.tag)) {
        line.append(" ").append(name).append("=").append(name.empty() ? std::string_view("?") : value);
      }
      return line + "\n";
    }
    case XmlEventKind::End:
      return ">" + std::string(event.text) + "\n";
    case XmlEventKind::Text:
      return "t" + std::string(event.text) + "\n";
    case XmlEventKind::CData:
      return "c" + std::string(event.text) + "\n";
    case XmlEventKind::Reference:
      return "&" + std::string(event.text) + "\n";
    case XmlEventKind::Eof:
      return "eof";
  }
  return "?";
}

std::string streamed(const std::string& bytes) {
  std::size_t at = 0;
  XmlStreamReader reader(
      [&](std::span<char> out) -> std::expected<std::size_t, PackageError> {
        const std::size_t count = std::min({out.size(), bytes.size() - at, std::size_t{3}});
        std::copy_n(bytes.data() + at, count, out.data());
        at += count;
        return count;
      },
      "fuzz.xml");
  std::string lines;
  while (true) {
    auto event = reader.next();
    if (!event) {
      if (event.error().message().empty()) std::abort();
      return lines + "error";
    }
    lines += event_line(*event);
    if (event->kind == XmlEventKind::Eof) return lines;
  }
}

std::string written(const XmlNode& root, bool letter_first) {
  XmlWriter writer = new_xml_document();
  write_node(writer, root, letter_first);
  return finish_xml(std::move(writer));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string stream_lines = streamed(bytes);
  if (auto reader = XmlReader::open(bytes)) {
    std::string text;
    std::string lines;
    while (true) {
      auto event = reader->next();
      if (!event) break;
      lines += event_line(*event);
      if (event->kind == XmlEventKind::Eof) {
        if (lines != stream_lines) std::abort();
        break;
      }
      if (event->kind == XmlEventKind::Start || event->kind == XmlEventKind::Empty) {
        (void)start_tag_attr(event->tag, "r");
        (void)attr_f64(event->tag, "v");
      } else if (event->kind == XmlEventKind::Reference) {
        push_reference_event(text, *event);
      } else if (event->kind != XmlEventKind::End) {
        push_text_event(text, *event);
      }
    }
  }
  auto tree = parse_xml_tree(bytes, "fuzz.xml");
  if (!tree) {
    if (tree.error().message().empty()) std::abort();
    return 0;
  }
  (void)node_find(*tree, "x");
  const std::string first = written(*tree, true);
  auto again = parse_xml_tree(first, "again.xml");
  if (!again || written(*again, false) != first) std::abort();
  return 0;
}
