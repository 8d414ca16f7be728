/*
 * Reads a package's content types XML into two lists, defaults by extension and overrides by part
 * name, answers lookups on them, and writes them back as XML. A lookup tries the overrides first
 * and then falls back to the extension. Building works the other way round: a part gets an
 * override only where the defaults don't already give its type, so a later lookup finds the type
 * the part was given.
 */
#include "norva/fmt_ooxml/content_types.hpp"

#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"

namespace norva::ooxml {
namespace {

constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";

bool has_default(const ContentTypes& types, std::string_view extension) {
  return default_for_extension(types, extension).has_value();
}

}  // namespace

// Stops at the first bad entry and returns the error, never a partly filled result. Elements are
// matched by local name alone, so a namespace prefix makes no difference, and elements with other
// names are passed over.
std::expected<ContentTypes, PackageError> read_content_types(std::string bytes) {
  auto reader = XmlReader::open(std::move(bytes));
  if (!reader) return std::unexpected(PackageError::xml(kContentTypesEntry, std::move(reader.error())));
  ContentTypes types;
  while (true) {
    auto event = reader->next();
    if (!event) return std::unexpected(PackageError::xml(kContentTypesEntry, std::move(event.error())));
    if (event->kind == XmlEventKind::Eof) return types;
    // An entry can arrive as an opening tag or as a self-closed one, so both kinds have to be
    // taken.
    if (event->kind != XmlEventKind::Start && event->kind != XmlEventKind::Empty) continue;
    const std::string_view name = event->tag.local_name();
    if (name == "Default") {
      const auto extension = start_tag_attr(event->tag, "Extension");
      const auto type = start_tag_attr(event->tag, "ContentType");
      if (!extension || !type) {
        return std::unexpected(
            PackageError::malformed(kContentTypesEntry, "Default without Extension/ContentType"));
      }
      types.defaults.emplace_back(std::string(*extension), std::string(*type));
    } else if (name == "Override") {
      const auto part = start_tag_attr(event->tag, "PartName");
      const auto type = start_tag_attr(event->tag, "ContentType");
      if (!part || !type) {
        return std::unexpected(
            PackageError::malformed(kContentTypesEntry, "Override without PartName/ContentType"));
      }
      auto part_name = part_name_from_str(*part);
      if (!part_name) return std::unexpected(std::move(part_name.error()));
      types.overrides.emplace_back(std::move(*part_name), std::string(*type));
    }
  }
}

std::optional<std::string_view> content_type_of(const ContentTypes& types, const PartName& name) {
  for (const auto& [part, type] : types.overrides) {
    if (part == name) return std::string_view(type);
  }
  const auto extension = part_extension(name);
  if (!extension) return std::nullopt;
  return default_for_extension(types, *extension);
}

std::optional<std::string_view> default_for_extension(const ContentTypes& types,
                                                      std::string_view extension) {
  for (const auto& [ext, type] : types.defaults) {
    // The comparison ignores ASCII case, so PNG finds png. Among duplicates the first entry wins.
    if (part_names_equal(ext, extension)) return std::string_view(type);
  }
  return std::nullopt;
}

ContentTypes build_content_types(const std::vector<std::pair<std::string, std::string>>& defaults,
                                 const std::vector<Part>& parts) {
  ContentTypes types;
  types.defaults = defaults;
  // Added only if absent, so a type the caller supplied for this extension stays in force.
  if (!has_default(types, "rels")) {
    types.defaults.emplace_back("rels", std::string(kRelationshipsContentType));
  }
  if (!has_default(types, "xml")) types.defaults.emplace_back("xml", std::string(kXmlContentType));
  for (const Part& part : parts) {
    const auto extension = part_extension(part.name);
    if (extension) {
      const auto type = default_for_extension(types, *extension);
      // The types must match exactly to save the override. A part without an extension has no
      // default to lean on and gets one regardless.
      if (type && *type == part.content_type) continue;
    }
    types.overrides.emplace_back(part.name, part.content_type);
  }
  return types;
}

std::string write_content_types(const ContentTypes& types) {
  std::string out;
  // Only an estimate to save reallocations; longer names still fit, as the string grows.
  out.reserve(128 * (types.defaults.size() + types.overrides.size()) + 256);
  out.append(kXmlDeclaration);
  out.append("\r\n<Types");
  append_markup_attribute(out, "xmlns", kContentTypesNamespace);
  out.push_back('>');
  for (const auto& [extension, type] : types.defaults) {
    out.append("<Default");
    append_markup_attribute(out, "Extension", extension);
    append_markup_attribute(out, "ContentType", type);
    out.append("/>");
  }
  for (const auto& [part, type] : types.overrides) {
    out.append("<Override");
    append_markup_attribute(out, "PartName", part.view());
    append_markup_attribute(out, "ContentType", type);
    out.append("/>");
  }
  out.append("</Types>");
  return out;
}

}  // namespace norva::ooxml
