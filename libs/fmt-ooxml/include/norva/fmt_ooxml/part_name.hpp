#pragma once
// Part names: the absolute paths of a package's parts ("/xl/workbook.xml"). A PartName is a text
// that passed validation, kept as given; names compare, order and hash with ASCII letters folded
// and every other byte exact. Also the names derived from a part name and the resolution of
// relationship targets against their source part.

#include <cstddef>
#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "norva/fmt_ooxml/error.hpp"

namespace norva::ooxml {

class PartName {
 public:
  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }

  friend bool operator==(const PartName& a, const PartName& b);
  friend std::weak_ordering operator<=>(const PartName& a, const PartName& b);

 private:
  friend std::expected<PartName, PackageError> parse_part_name(std::string text);
  explicit PartName(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// The part-name comparison over plain texts.
bool part_names_equal(std::string_view a, std::string_view b);
std::weak_ordering compare_part_names(std::string_view a, std::string_view b);

struct PartNameLess {
  using is_transparent = void;
  bool operator()(const PartName& a, const PartName& b) const { return a < b; }
};
struct PartNameHash {
  std::size_t operator()(const PartName& name) const;
};

// Validates and keeps the text; a failure is InvalidPartName with that text and its reason.
std::expected<PartName, PackageError> parse_part_name(std::string text);
std::expected<PartName, PackageError> part_name_from_str(std::string_view text);

// The archive entry name: the part name without its leading "/".
std::string_view zip_entry_name(const PartName& name);
// "/xl/workbook.xml" -> "/xl/_rels/workbook.xml.rels".
PartName relationships_part_name(const PartName& name);

enum class RelationshipsSourceKind : std::uint8_t { Neither, Package, Part };
struct RelationshipsSource {
  RelationshipsSourceKind kind = RelationshipsSourceKind::Neither;
  std::optional<PartName> source;  // set for Part
};
// Whether a name is the package's relationships part, another part's relationships part, or
// neither.
RelationshipsSource relationships_source(const PartName& name);

// The text after the last "." of the last segment; nothing when that segment has no ".".
std::optional<std::string_view> part_extension(const PartName& name);

// A relationship target resolved against the folder of its source part.
std::expected<PartName, PackageError> resolve_target(const PartName& source,
                                                     std::string_view target);
// The same against an explicit base folder (ending in "/").
std::expected<PartName, PackageError> resolve_against(std::string_view base,
                                                      std::string_view target);

}  // namespace norva::ooxml
