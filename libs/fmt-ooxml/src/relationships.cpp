/*
 * Reads, writes and queries the relationship lists that tie a package's parts together. Reading
 * turns XML bytes into an ordered list, and writing turns such a list back into one XML string.
 * The package holds one optional root list plus one list for each source part that has any, and
 * the functions taking a package look up, replace or create these. Target lookups first pick an
 * internal relationship by type and then resolve its target text to a part name. Lookups return
 * pointers or references into the lists, so a later change to a list can leave them dangling.
 */
#include "norva/fmt_ooxml/relationships.hpp"

#include <charconv>
#include <optional>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"

namespace norva::ooxml {
namespace {

// The number of an id "rId" + optional "+" + decimal digits that fit in 64 bits.
std::optional<std::uint64_t> rid_number(std::string_view id) {
  // The prefix is compared with case, so "rid7" gives no number and does not influence new ids.
  if (!id.starts_with("rId")) return std::nullopt;
  const std::string_view rest = id.substr(3);
  // parse_u64 would also take surrounding white space.
  if (rest.find_first_not_of("+0123456789") != std::string_view::npos) return std::nullopt;
  return parse_u64(rest);
}

// External entries are passed over because callers resolve the target to a part name, which an
// outside target does not have.
const Relationship* first_internal_of_type(const Relationships& list, std::string_view type) {
  for (const Relationship& rel : list) {
    if (!rel.external && rel.type == type) return &rel;
  }
  return nullptr;
}

}  // namespace

// Pulls XML events until the end and keeps document order. The first error ends the read, and the
// entries gathered so far are discarded with it.
std::expected<Relationships, PackageError> read_relationships(std::string_view part,
                                                              std::string bytes) {
  auto reader = XmlReader::open(std::move(bytes));
  if (!reader) return std::unexpected(PackageError::xml(part, std::move(reader.error())));
  Relationships list;
  while (true) {
    auto event = reader->next();
    if (!event) return std::unexpected(PackageError::xml(part, std::move(event.error())));
    if (event->kind == XmlEventKind::Eof) return list;
    // A relationship may be written self-closed (Empty) or with a separate end tag (Start). Both
    // carry the attributes; other events are skipped.
    if (event->kind != XmlEventKind::Start && event->kind != XmlEventKind::Empty) continue;
    // Comparing the local name accepts the element under whatever namespace prefix the part uses.
    if (event->tag.local_name() != "Relationship") continue;
    const auto id = start_tag_attr(event->tag, "Id");
    const auto type = start_tag_attr(event->tag, "Type");
    const auto target = start_tag_attr(event->tag, "Target");
    // One incomplete entry rejects the whole part instead of being skipped.
    if (!id || !type || !target) {
      return std::unexpected(PackageError::malformed(part, "Relationship without Id/Type/Target"));
    }
    bool external = false;
    // An absent TargetMode means internal. The two known values are matched with case, so
    // "external" is an error.
    if (const auto mode = start_tag_attr(event->tag, "TargetMode")) {
      if (*mode == "External") {
        external = true;
      } else if (*mode != "Internal") {
        return std::unexpected(
            PackageError::malformed(part, "unknown TargetMode " + std::string(*mode)));
      }
    }
    list.push_back(Relationship{std::string(*id), std::string(*type), std::string(*target), external});
  }
}

std::string write_relationships(const Relationships& list) {
  std::string out;
  out.reserve(160 * list.size() + 256);
  out.append(kXmlDeclaration);
  out.append("\r\n<Relationships");
  append_markup_attribute(out, "xmlns", kPackageRelationshipsNamespace);
  out.push_back('>');
  for (const Relationship& rel : list) {
    out.append("<Relationship");
    append_markup_attribute(out, "Id", rel.id);
    append_markup_attribute(out, "Type", rel.type);
    append_markup_attribute(out, "Target", rel.target);
    // Internal entries leave the mode out, which read_relationships takes as internal, so the flag
    // survives a round trip.
    if (rel.external) append_markup_attribute(out, "TargetMode", "External");
    out.append("/>");
  }
  out.append("</Relationships>");
  return out;
}

const Relationship* find_relationship(const Relationships& list, std::string_view id) {
  for (const Relationship& rel : list) {
    if (rel.id == id) return &rel;
  }
  return nullptr;
}

// Unlike first_internal_of_type, this also returns external relationships.
const Relationship* first_relationship_of_type(const Relationships& list, std::string_view type) {
  for (const Relationship& rel : list) {
    if (rel.type == type) return &rel;
  }
  return nullptr;
}

// The new id is one above the largest "rId" number. Gaps are not filled and ids of other forms are
// ignored: rId1, rId7 and "image" give rId8, and an empty list gives rId1.
const Relationship& add_relationship(Relationships& list, std::string_view type, std::string target,
                                     bool external) {
  std::optional<std::uint64_t> largest;
  for (const Relationship& rel : list) {
    if (const auto number = rid_number(rel.id); number && (!largest || *number > *largest)) {
      largest = number;
    }
  }
  // A list already at the largest 64-bit id wraps to 0; such ids do not occur in real packages.
  const std::uint64_t next = largest ? *largest + 1 : 1;
  // A 64-bit number has at most 20 digits, so the conversion cannot run out of room and its error
  // code is not read.
  char digits[24];
  std::string id = "rId";
  id.append(digits, std::to_chars(digits, digits + sizeof digits, next).ptr);
  list.push_back(Relationship{std::move(id), std::string(type), std::move(target), external});
  return list.back();
}

// Null means the source has no entry at all; an entry with an empty list still gives a pointer.
const Relationships* part_relationships(const Package& package, const PartName& source) {
  const auto found = package.part_relationships.find(source);
  return found == package.part_relationships.end() ? nullptr : &found->second;
}

// Hands back the list it replaced, or nothing when the source had none, so a caller can restore
// the earlier state.
std::optional<Relationships> put_part_relationships(Package& package, PartName source,
                                                    Relationships list) {
  auto found = package.part_relationships.find(source);
  if (found == package.part_relationships.end()) {
    package.part_relationships.emplace(std::move(source), std::move(list));
    return std::nullopt;
  }
  Relationships old = std::move(found->second);
  found->second = std::move(list);
  return old;
}

// Calling this on a package without a root list creates an empty one, so it changes the package
// even if nothing is added.
Relationships& root_relationships(Package& package) {
  if (!package.root_relationships) package.root_relationships.emplace();
  return *package.root_relationships;
}

// Gives nothing if the source has no list, no internal entry has the type, or the target does not
// resolve. The resolved name is not looked up in the package here.
std::optional<PartName> relationship_by_type(const Package& package, const PartName& source,
                                             std::string_view type) {
  const Relationships* list = part_relationships(package, source);
  if (!list) return std::nullopt;
  const Relationship* rel = first_internal_of_type(*list, type);
  if (!rel) return std::nullopt;
  auto resolved = resolve_target(source, rel->target);
  if (!resolved) return std::nullopt;
  return std::move(*resolved);
}

std::optional<PartName> office_document_target(const Package& package) {
  if (!package.root_relationships) return std::nullopt;
  const Relationship* rel = first_internal_of_type(*package.root_relationships, kOfficeDocumentRelType);
  // The strict type is tried only when no internal entry has the first type, wherever the two
  // stand in the list.
  if (!rel) rel = first_internal_of_type(*package.root_relationships, kStrictOfficeDocumentRelType);
  if (!rel) return std::nullopt;
  // Root relationships have no source part, so relative targets start at the package root.
  auto resolved = resolve_against("/", rel->target);
  if (!resolved) return std::nullopt;
  return std::move(*resolved);
}

}  // namespace norva::ooxml
