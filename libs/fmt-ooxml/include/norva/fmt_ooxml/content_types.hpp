#pragma once
// The content types of a package ("[Content_Types].xml"): read on open, looked up per part,
// built for a package being written and written as text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/part_name.hpp"

namespace norva::ooxml {

struct Part;

inline constexpr std::string_view kContentTypesEntry = "[Content_Types].xml";
inline constexpr std::string_view kRelationshipsContentType =
    "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr std::string_view kXmlContentType = "application/xml";

struct ContentTypes {
  std::vector<std::pair<std::string, std::string>> defaults;  // extension as written, type
  std::vector<std::pair<PartName, std::string>> overrides;
};

std::expected<ContentTypes, PackageError> read_content_types(std::string bytes);
// An Override for the name first, else the Default for its extension (ASCII case ignored).
std::optional<std::string_view> content_type_of(const ContentTypes& types, const PartName& name);
std::optional<std::string_view> default_for_extension(const ContentTypes& types,
                                                      std::string_view extension);
// The given Defaults, the built-in "rels" and "xml" ones when missing, and an Override for every
// part that its extension's Default does not describe exactly.
ContentTypes build_content_types(const std::vector<std::pair<std::string, std::string>>& defaults,
                                 const std::vector<Part>& parts);
std::string write_content_types(const ContentTypes& types);

}  // namespace norva::ooxml
