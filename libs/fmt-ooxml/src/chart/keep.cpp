// Whether the kept XML of an unsupported chart may stand as a chart part. The text comes from
// files, commands and snapshots alike, so it is checked as strictly as a reader would need it.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "norva/fmt_ooxml/chart.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"

namespace norva::ooxml {

namespace {

// Relationship ids may be bound to this URI as well as to kRelationshipsNamespace, so open_tag and
// names_relationship compare with both.
constexpr std::string_view kStrictRelationshipsNamespace =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
// XML binds the prefix xml without any declaration, so lookup answers it with this constant
// instead of searching the scope.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// One namespace declaration in force. The vector of these works as a stack, innermost last. Prefix
// and uri are views, so the tag text they point into has to outlive the binding.
struct Binding {
  std::string_view prefix;
  std::string_view uri;
  // Depth of the element that made the declaration, the root being 1; close_scope pops by it.
  std::size_t depth;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// No document type (it could declare entities), no declaration but at the very start, no
// character XML 1.0 forbids, no text after the root.
bool plain_document_text(std::string_view xml) {
  // A plain text search, so the word also fails the document when it stands inside a comment or a
  // CDATA section.
  if (xml.find("<!DOCTYPE") != std::string_view::npos) return false;
  for (std::size_t at = xml.find("<?xml"); at != std::string_view::npos;
       at = xml.find("<?xml", at + 1)) {
    // The character after the five of the opener decides: a space makes it a declaration, while
    // xml-stylesheet goes on with a hyphen and is an ordinary processing instruction that may
    // stand anywhere.
    const std::size_t after = at + 5;
    const bool declaration = after >= xml.size() || is_space(xml[after]) || xml[after] == '?';
    // Offset 3 is the length of the UTF-8 byte order mark, the one thing allowed before the
    // declaration.
    const bool at_start = at == 0 || (at == 3 && xml.starts_with("\xEF\xBB\xBF"));
    if (declaration && !at_start) return false;
  }
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
  // count as control characters.
  if (std::any_of(xml.begin(), xml.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
      })) {
    return false;
  }
  // What follows the root may only be comments, processing instructions and white space (the
  // reader passes text there over unseen).
  while (true) {
    while (!xml.empty() && is_space(xml.back())) xml.remove_suffix(1);
    // Each round cuts one trailing comment or processing instruction, found from its closing mark
    // back to the nearest opener. The loop ends when the tail is neither, or when no opener is
    // found.
    std::size_t start = std::string_view::npos;
    if (xml.ends_with("-->")) start = xml.rfind("<!--", xml.size() - 3);
    if (xml.ends_with("?>")) start = xml.rfind("<?", xml.size() - 2);
    if (start == std::string_view::npos) break;
    xml = xml.substr(0, start);
  }
  // What remains has to end with the root's closing bracket. A word after the end tag fails here,
  // and so does empty text.
  return xml.ends_with('>');
}

// Searches from the innermost declaration outwards, so a prefix declared again further in hides
// the outer one. No value means the prefix is not bound, which differs from a binding to an empty
// URI.
std::optional<std::string_view> lookup(const std::vector<Binding>& scope, std::string_view prefix) {
  if (prefix == "xml") return kXmlNamespace;
  for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  return std::nullopt;
}

// Splits at the first colon only: a:b:c gives a and b:c, and open_tag then refuses the name for
// the colon left in its local part. A name without a colon has an empty prefix.
std::pair<std::string_view, std::string_view> split_name(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  if (colon == std::string_view::npos) return {std::string_view(), qualified};
  return {qualified.substr(0, colon), qualified.substr(colon + 1)};
}

// With document types refused, no entity can be declared, so only XML's five built-in names and
// numeric references have a meaning.
bool known_reference(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos" ||
         (name.starts_with('#') && char_reference(name));
}

// Binds the tag's namespace declarations at `depth` and checks its names and relationship ids.
bool open_tag(const XmlTag& tag, std::size_t depth, std::vector<Binding>& scope,
              std::span<const std::string_view> relationship_ids) {
  const auto attributes = start_tag_attributes(tag);
  for (std::size_t idx = 0; idx < attributes.size(); ++idx) {
    const auto& [name, value] = attributes[idx];
    if (name.empty()) return false;
    for (std::size_t other = 0; other < idx; ++other) {
      if (attributes[other].first == name) return false;
    }
    // An empty value is allowed for the default namespace, where it takes the default away, but
    // not for a prefix below.
    if (name == "xmlns") {
      scope.push_back({std::string_view(), value, depth});
    } else if (name.starts_with("xmlns:")) {
      const std::string_view prefix = name.substr(6);
      if (prefix.empty() || prefix == "xmlns" || value.empty()) return false;
      scope.push_back({prefix, value, depth});
    }
  }
  // Names are resolved only after the tag's declarations are all bound, since an element may use a
  // prefix it declares itself, as the root usually does.
  const auto [element_prefix, element_local] = split_name(tag.name());
  if (element_local.empty() || element_local.find(':') != std::string_view::npos) return false;
  if (!element_prefix.empty() && !lookup(scope, element_prefix)) return false;
  for (const auto& [name, value] : attributes) {
    const auto [prefix, local] = split_name(name);
    // An attribute without a prefix is in no namespace, and declarations were dealt with in the
    // first loop.
    if (prefix.empty() || prefix == "xmlns") continue;
    if (local.empty() || local.find(':') != std::string_view::npos) return false;
    const std::optional<std::string_view> uri = lookup(scope, prefix);
    if (!uri) return false;
    // The namespace decides, whatever the prefix is called. An id outside the given list would
    // name a relationship the chart part does not have.
    if (*uri == kRelationshipsNamespace || *uri == kStrictRelationshipsNamespace) {
      if (std::find(relationship_ids.begin(), relationship_ids.end(), value) ==
          relationship_ids.end()) {
        return false;
      }
    }
  }
  return true;
}

// Takes the depth of the element being closed, so callers pass depth-- to hand over the old value
// and step out in one go.
void close_scope(std::vector<Binding>& scope, std::size_t depth) {
  while (!scope.empty() && scope.back().depth >= depth) scope.pop_back();
}

// The namespace test of open_tag without the id check. An unbound prefix counts as no relationship
// here instead of failing the document.
bool names_relationship(const std::vector<Binding>& scope, std::string_view attribute) {
  const auto [prefix, local] = split_name(attribute);
  if (prefix.empty() || prefix == "xmlns") return false;
  const std::optional<std::string_view> uri = lookup(scope, prefix);
  return uri && (*uri == kRelationshipsNamespace || *uri == kStrictRelationshipsNamespace);
}

// Binds declarations as open_tag does but refuses nothing; the stripping copy needs the scope only
// to recognise relationship attributes.
void bind_namespaces(const std::vector<std::pair<std::string_view, std::string_view>>& attributes,
                     std::size_t depth, std::vector<Binding>& scope) {
  for (const auto& [name, value] : attributes) {
    if (name == "xmlns") scope.push_back({std::string_view(), value, depth});
    else if (name.starts_with("xmlns:")) scope.push_back({name.substr(6), value, depth});
  }
}

void append_tag(std::string& out, std::string_view name,
                const std::vector<std::pair<std::string_view, std::string_view>>& attributes, bool empty) {
  out.push_back('<');
  out.append(name);
  for (const auto& [attribute, value] : attributes) {
    if (attribute.empty()) continue;
    out.push_back(' ');
    out.append(attribute);
    out.append("=\"");
    append_attribute_value(out, value);
    out.push_back('"');
  }
  out.append(empty ? "/>" : ">");
}

}  // namespace

// Copies the document event by event and leaves out the elements that need a relationship, with
// their content. No value comes back for unreadable text and also when nothing was left out, so a
// result always differs from the input by at least one element.
std::optional<std::string> strip_chart_relationships(std::string_view xml) {
  auto reader = XmlReader::open(std::string(xml));
  if (!reader) return std::nullopt;
  std::string out;
  out.reserve(xml.size());
  // The byte order mark is stepped over just to see whether a declaration follows; if so, the
  // standard one is written in its place.
  const std::string_view body = xml.starts_with("\xEF\xBB\xBF") ? xml.substr(3) : xml;
  if (body.starts_with("<?xml")) {
    out.append(kXmlDeclaration);
    out.append("\r\n");
  }
  std::vector<Binding> scope;
  std::size_t depth = 0;
  bool left_out = false;
  while (true) {
    auto event = reader->next();
    if (!event) return std::nullopt;
    switch (event->kind) {
      case XmlEventKind::Eof:
        if (!left_out) return std::nullopt;
        return out;
      case XmlEventKind::Start:
      case XmlEventKind::Empty: {
        const bool empty = event->kind == XmlEventKind::Empty;
        const auto attributes = start_tag_attributes(event->tag);
        ++depth;
        // Bound before the test below, because the element may itself declare the prefix its
        // relationship attribute uses.
        bind_namespaces(attributes, depth, scope);
        const std::string_view local = event->tag.local_name();
        // These two go by local name alone, even without a relationship attribute.
        const bool drop = local == "userShapes" || local == "externalData" ||
                          std::any_of(attributes.begin(), attributes.end(), [&](const auto& attribute) {
                            return names_relationship(scope, attribute.first);
                          });
        if (drop) {
          left_out = true;
          // Scope and depth are wound back here, which counts on skip_element taking the end tag
          // along with the content. An End event for the dropped element would lower the depth
          // twice.
          close_scope(scope, depth--);
          if (!empty) reader->skip_element();
          break;
        }
        append_tag(out, event->tag.name(), attributes, empty);
        if (empty) close_scope(scope, depth--);
        break;
      }
      case XmlEventKind::End:
        out.append("</");
        out.append(event->text);
        out.push_back('>');
        close_scope(scope, depth--);
        break;
      case XmlEventKind::Text:
        out.append(event->text);
        break;
      case XmlEventKind::CData:
        out.append("<![CDATA[");
        out.append(event->text);
        out.append("]]>");
        break;
      // The event holds the bare name, so ampersand and semicolon are put back and the reference
      // is copied unresolved.
      case XmlEventKind::Reference:
        out.push_back('&');
        out.append(event->text);
        out.push_back(';');
        break;
    }
  }
}

// Text rules come first, then a walk with the reader that checks names, scopes, ids and
// references. The ids must be those the written part will really have; write_chart_part gathers
// them and returns the kept text unchanged when this holds.
bool chart_xml_keepable(std::string_view xml, std::span<const std::string_view> relationship_ids) {
  if (!plain_document_text(xml)) return false;
  auto reader = XmlReader::open(std::string(xml));
  if (!reader) return false;
  std::vector<Binding> scope;
  std::size_t depth = 0;
  bool root_seen = false;
  while (true) {
    auto event = reader->next();
    if (!event) return false;
    switch (event->kind) {
      case XmlEventKind::Eof:
        // Fails an input without a root and one that ends while elements are still open.
        return root_seen && depth == 0;
      case XmlEventKind::Start:
      case XmlEventKind::Empty: {
        if (depth == 0) {
          // Depth 0 is outside the root, so a second top-level element fails, as does any root
          // other than chartSpace.
          if (root_seen || event->tag.local_name() != "chartSpace") return false;
          root_seen = true;
        }
        ++depth;
        if (!open_tag(event->tag, depth, scope, relationship_ids)) return false;
        if (event->kind == XmlEventKind::Empty) close_scope(scope, depth--);
        break;
      }
      case XmlEventKind::End:
        close_scope(scope, depth--);
        break;
      case XmlEventKind::Reference:
        // Outside the root not even a reference to a space is allowed.
        if (depth == 0 || !known_reference(event->text)) return false;
        break;
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        if (depth == 0 && !std::all_of(event->text.begin(), event->text.end(), is_space)) {
          return false;
        }
        break;
    }
  }
}

}  // namespace norva::ooxml
