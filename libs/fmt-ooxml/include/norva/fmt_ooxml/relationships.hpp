#pragma once
// Relationships: the links between a package's parts. Lists are read from and written to their
// relationships parts, searched by id and type, and grown with fresh "rIdN" ids. External targets
// are kept as text and never resolved or fetched.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/part_name.hpp"

namespace norva::ooxml {

struct Package;

// The namespace of `r:id` and `r:embed` attributes in parts.
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kOfficeDocumentRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kStrictOfficeDocumentRelType =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // as stored
  bool external = false;
  friend bool operator==(const Relationship&, const Relationship&) = default;
};

using Relationships = std::vector<Relationship>;

// `part` names the relationships part in errors.
std::expected<Relationships, PackageError> read_relationships(std::string_view part,
                                                              std::string bytes);
std::string write_relationships(const Relationships& list);

const Relationship* find_relationship(const Relationships& list, std::string_view id);
// Internal or external alike.
const Relationship* first_relationship_of_type(const Relationships& list, std::string_view type);
// Appends a relationship with the next free "rIdN" id and returns it.
const Relationship& add_relationship(Relationships& list, std::string_view type, std::string target,
                                     bool external = false);

// The relationships of a source part, found under the part-name comparison.
const Relationships* part_relationships(const Package& package, const PartName& source);
// Stores the list for `source`, handing back a list it replaces.
std::optional<Relationships> put_part_relationships(Package& package, PartName source,
                                                    Relationships list);
// The package's own list, created empty when absent.
Relationships& root_relationships(Package& package);
// The target of the first internal relationship of `type` from `source`, resolved; nothing when
// absent or unresolvable.
std::optional<PartName> relationship_by_type(const Package& package, const PartName& source,
                                             std::string_view type);
// The package's main part: the transitional officeDocument relationship, else the strict one.
std::optional<PartName> office_document_target(const Package& package);

}  // namespace norva::ooxml
