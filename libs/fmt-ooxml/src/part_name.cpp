/*
 * Defines what a valid part name is, how names compare, and how they relate to zip entries,
 * relationship parts and relative targets. parse_part_name is the gate: the functions here that
 * make a new name pass their text through it, and the others rely on its result, such as the
 * leading slash. Equality, ordering and hashing fold ASCII case alike, so sorted and hashed
 * containers agree on which names are the same.
 */
#include "norva/fmt_ooxml/part_name.hpp"

#include <algorithm>
#include <vector>

#include "norva/platform/ascii.hpp"

namespace norva::ooxml {

using platform::ascii::to_lower;

bool part_names_equal(std::string_view a, std::string_view b) {
  return platform::ascii::iequals(a, b);
}

// Equivalent names may still differ in case, hence a weak ordering. When one name is the start of
// the other, the shorter sorts first: "/a" comes before "/A.xml".
std::weak_ordering compare_part_names(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t idx = 0; idx < common; ++idx) {
    // The cast makes bytes above 127 sort after ASCII whether or not char is signed.
    const auto x = static_cast<unsigned char>(to_lower(a[idx]));
    const auto y = static_cast<unsigned char>(to_lower(b[idx]));
    if (x != y) return x < y ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  return a.size() <=> b.size();
}

bool operator==(const PartName& a, const PartName& b) { return part_names_equal(a.text_, b.text_); }
std::weak_ordering operator<=>(const PartName& a, const PartName& b) {
  return compare_part_names(a.text_, b.text_);
}

std::size_t PartNameHash::operator()(const PartName& name) const {
  // FNV-1a over the folded bytes, so equal names hash alike.
  std::size_t hash = 14695981039346656037ull;
  for (char c : name.view()) {
    // The folding must stay the same as in operator==; otherwise equal names could land in
    // different buckets and duplicates would go unseen.
    hash ^= static_cast<unsigned char>(to_lower(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

// Keeps the spelling as given and only checks it: "/a/b.xml" passes, "/a//b" has an empty segment,
// and "/a/../b" is refused, not resolved. The fail helper reads text by reference, so text may be
// moved only in the final return.
std::expected<PartName, PackageError> parse_part_name(std::string text) {
  const auto fail = [&](std::string_view reason) {
    return std::unexpected(PackageError::invalid_part_name(text, reason));
  };
  if (text.empty() || text.front() != '/') return fail("must start with '/'");
  if (text.size() == 1) return fail("must not be the root");
  if (text.back() == '/') return fail("must not end with '/'");
  std::string_view rest = std::string_view(text).substr(1);
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment.empty()) return fail("empty segment");
    if (segment == "." || segment == "..") return fail("'.' or '..' segment");
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return PartName(std::move(text));
}

std::expected<PartName, PackageError> part_name_from_str(std::string_view text) {
  return parse_part_name(std::string(text));
}

// Dropping the first character relies on a valid name starting with a slash.
std::string_view zip_entry_name(const PartName& name) { return name.view().substr(1); }

// "/a/b.xml" becomes "/a/_rels/b.xml.rels". The 11 extra bytes reserved are "_rels/" (6) and
// ".rels" (5).
PartName relationships_part_name(const PartName& name) {
  const std::string_view text = name.view();
  const std::size_t slash = text.rfind('/');
  std::string rels;
  rels.reserve(text.size() + 11);
  rels.append(text.substr(0, slash + 1));
  rels.append("_rels/");
  rels.append(text.substr(slash + 1));
  rels.append(".rels");
  // Inserting a plain segment keeps a valid name valid.
  return *parse_part_name(std::move(rels));
}

// The inverse of relationships_part_name. "/a/_rels/b.xml.rels" splits into folder "/a/_rels/" and
// file "b.xml.rels"; cutting 6 and 5 characters leaves "/a/" and "b.xml", so the source is
// "/a/b.xml".
RelationshipsSource relationships_source(const PartName& name) {
  const std::string_view text = name.view();
  const std::size_t slash = text.rfind('/');
  const std::string_view folder = text.substr(0, slash + 1);
  const std::string_view file = text.substr(slash + 1);
  if (!platform::ascii::iends_with(file, ".rels") || !platform::ascii::iends_with(folder, "/_rels/")) {
    return {};
  }
  // The file is just ".rels", with no source name before it. Only in the top "/_rels/" folder does
  // that stand for the package itself.
  if (file.size() == 5) {
    if (part_names_equal(folder, "/_rels/")) return {RelationshipsSourceKind::Package, std::nullopt};
    return {};
  }
  std::string source(folder.substr(0, folder.size() - 6));
  source.append(file.substr(0, file.size() - 5));
  auto parsed = parse_part_name(std::move(source));
  // Stripping can leave an invalid name: "/a/_rels/...rels" would yield "/a/..". Such a part is
  // reported as having no source, not as an error.
  if (!parsed) return {};
  return {RelationshipsSourceKind::Part, std::move(*parsed)};
}

// Looks only at the last segment, so "/a.b/c" has no extension. "/a.tar.gz" gives "gz", and "/a."
// gives an empty extension, which differs from none.
std::optional<std::string_view> part_extension(const PartName& name) {
  const std::string_view text = name.view();
  const std::string_view last = text.substr(text.rfind('/') + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return last.substr(dot + 1);
}

// The base keeps its closing slash, so the target can be appended directly.
std::expected<PartName, PackageError> resolve_target(const PartName& source,
                                                     std::string_view target) {
  const std::string_view text = source.view();
  return resolve_against(text.substr(0, text.rfind('/') + 1), target);
}

// A target starting with a slash ignores the base. Otherwise "/a/b/" with "../c.png" gives the
// path "/a/b/../c.png": a and b are kept, ".." removes b, and the result is "/a/c.png". Empty and
// "." segments vanish.
std::expected<PartName, PackageError> resolve_against(std::string_view base,
                                                      std::string_view target) {
  std::string path;
  if (!target.starts_with('/')) path.append(base);
  path.append(target);
  // The segments are views into path, which must stay unchanged until joined is built.
  std::vector<std::string_view> kept;
  std::string_view rest = path;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      if (kept.empty()) {
        return std::unexpected(
            PackageError::invalid_part_name(target, "target escapes the package root"));
      }
      kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Tested on the unresolved path, because the loop drops the empty last segment and the closing
  // slash would go unnoticed.
  if (path.ends_with('/')) {
    return std::unexpected(PackageError::invalid_part_name(target, "must not end with '/'"));
  }
  std::string joined;
  joined.reserve(path.size() + 1);
  for (const std::string_view segment : kept) {
    joined.push_back('/');
    joined.append(segment);
  }
  // A path that resolves to nothing, such as "/a/..", becomes "/" so that parse_part_name refuses
  // it as the root.
  if (joined.empty()) joined.push_back('/');
  return parse_part_name(std::move(joined));
}

}  // namespace norva::ooxml
