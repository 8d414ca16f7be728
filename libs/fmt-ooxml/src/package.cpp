/*
 * Opens a zip archive as a package of typed parts, gives access to their bytes, edits them, and
 * writes the package back. Opening finds the content types first, then names, types and
 * size-checks the other entries, inflates those not deferred in parallel, and finally sorts them
 * into relationships and parts. A deferred part has empty data and keeps its zip entry in
 * package.deferred, from which inflate_part or PartReader fetches the bytes on demand.
 */
#include "norva/fmt_ooxml/package.hpp"

#include <algorithm>
#include <unordered_set>

#include "norva/fmt_ooxml/content_types.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::ooxml {
namespace {

// Folder entries hold no content and would fail as part names because of the closing slash, so
// they are dropped beforehand.
bool is_folder_entry(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace

std::expected<Package, PackageError> open_package(platform::ByteView bytes,
                                                  const ZipLimits& limits,
                                                  platform::WorkerPool* pool,
                                                  std::span<const std::string_view> deferred_types) {
  auto entries = read_zip_directory(bytes, limits, ZipSizeChecks::caller);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The content types decide which parts are read in pieces, so only the entries inflated whole
  // are bound by the whole-entry sizes: a sheet part is bound by what its reader makes of it.
  std::uint64_t whole_total = 0;
  // One whole_total is handed to each check, the content types entry included, so it must be
  // declared outside the loop.
  const auto checked = [&](const ZipEntrySource& entry, bool whole) {
    return check_zip_entry(entry, limits, whole, whole_total);
  };

  std::optional<ContentTypes> types;
  std::vector<ZipEntrySource*> kept;
  // Holds pointers into entries, so that vector must not grow or move until the last loop has
  // moved the entries out.
  kept.reserve(entries->size());
  for (ZipEntrySource& entry : *entries) {
    if (is_folder_entry(entry.name)) continue;
    // This entry may stand anywhere in the archive, so typing the others has to wait until this
    // loop has ended.
    if (part_names_equal(entry.name, kContentTypesEntry)) {
      if (auto fits = checked(entry, true); !fits) return std::unexpected(std::move(fits.error()));
      auto data = inflate_entry(entry);
      if (!data) return std::unexpected(std::move(data.error()));
      auto read = read_content_types(std::move(*data));
      if (!read) return std::unexpected(std::move(read.error()));
      types = std::move(*read);
      continue;
    }
    kept.push_back(&entry);
  }
  if (!types) return std::unexpected(PackageError::missing_content_types());

  // Names and content types first, so that only the entries kept whole are inflated, together.
  struct Placed {
    PartName name;
    RelationshipsSource source;
    std::string content_type;
    bool deferred = false;
  };
  std::vector<Placed> placed;
  placed.reserve(kept.size());
  std::unordered_set<PartName, PartNameHash> seen;
  seen.reserve(kept.size());
  for (ZipEntrySource* entry : kept) {
    // Leading slashes are stripped and one is put back, so "a/b.xml" and "/a/b.xml" both become
    // "/a/b.xml", and the second of them counts as a duplicate.
    std::string_view stored = entry->name;
    while (stored.starts_with('/')) stored.remove_prefix(1);
    std::string candidate = "/";
    candidate.append(stored);
    auto name = parse_part_name(std::move(candidate));
    if (!name) return std::unexpected(std::move(name.error()));
    // The set compares names without ASCII case, so "/A.xml" and "/a.xml" collide too.
    if (!seen.insert(*name).second) return std::unexpected(PackageError::duplicate_part(name->view()));
    RelationshipsSource source = relationships_source(*name);
    std::string content_type;
    // Relationship parts are recognised by name and need no declared type; their content_type
    // stays empty.
    if (source.kind == RelationshipsSourceKind::Neither) {
      const auto type = content_type_of(*types, *name);
      if (!type) return std::unexpected(PackageError::no_content_type(name->view()));
      content_type = *type;
    }
    const bool deferred = std::ranges::find(deferred_types, content_type) != deferred_types.end();
    if (auto fits = checked(*entry, !deferred); !fits) return std::unexpected(std::move(fits.error()));
    placed.push_back(Placed{std::move(*name), std::move(source), std::move(content_type), deferred});
  }
  platform::WorkerPool& workers = pool ? *pool : platform::shared_worker_pool();
  // Index i means the same entry in kept, placed and inflated, which lets the workers run in any
  // order. A deferred entry yields an empty string as success, so the later loop needs no special
  // case for it.
  auto inflated = platform::parallel_map(workers, kept.size(), [&](std::size_t index) {
    return placed[index].deferred ? std::expected<std::string, PackageError>() : inflate_entry(*kept[index]);
  });

  Package package;
  package.max_whole_part_bytes = limits.max_entry_bytes;
  for (std::size_t index = 0; index < kept.size(); ++index) {
    // Results are examined in archive order, so the error reported does not depend on which worker
    // finished first.
    if (!inflated[index]) return std::unexpected(std::move(inflated[index].error()));
    Placed& part = placed[index];
    switch (part.source.kind) {
      case RelationshipsSourceKind::Package: {
        auto list = read_relationships(part.name.view(), std::move(*inflated[index]));
        if (!list) return std::unexpected(std::move(list.error()));
        package.root_relationships = std::move(*list);
        break;
      }
      case RelationshipsSourceKind::Part: {
        auto list = read_relationships(part.name.view(), std::move(*inflated[index]));
        if (!list) return std::unexpected(std::move(list.error()));
        package.part_relationships.insert_or_assign(std::move(*part.source.source), std::move(*list));
        break;
      }
      case RelationshipsSourceKind::Neither:
        // The name is copied into the map here because the next statement moves it into the part.
        if (part.deferred) package.deferred.emplace(part.name, std::move(*kept[index]));
        package.parts.push_back(Part{std::move(part.name), std::move(part.content_type), std::move(*inflated[index])});
        break;
    }
  }
  package.default_types = std::move(types->defaults);
  return package;
}

// Does nothing for a part that was not deferred, so callers needn't test first. On success the
// data sits in part.data and the deferred entry is gone, so a second call returns at once.
std::expected<void, PackageError> inflate_part(Package& package, Part& part) {
  auto found = package.deferred.find(part.name);
  if (found == package.deferred.end()) return {};
  // Compares the size recorded for the entry before any inflating, so an oversized part costs no
  // memory. A size equal to the limit passes.
  if (found->second.size > package.max_whole_part_bytes) {
    return std::unexpected(PackageError::zip("entry " + found->second.name + " too large to read whole (" +
                                             std::to_string(found->second.size) + " bytes, at most " +
                                             std::to_string(package.max_whole_part_bytes) + ")"));
  }
  auto data = inflate_entry(found->second);
  package.deferred.erase(found);
  if (!data) return std::unexpected(std::move(data.error()));
  part.data = std::move(*data);
  return {};
}

// Serves both kinds of part through one read(). For a part in memory it keeps a view of part.data,
// so the part must outlive the reader unchanged. For a deferred part that data is empty, and size_
// is replaced by the size from the zip entry.
PartReader::PartReader(const Package& package, const Part& part, ArchiveMemory memory)
    : rest_(part.data), size_(part.data.size()) {
  if (auto found = package.deferred.find(part.name); found != package.deferred.end()) {
    inflating_.emplace(found->second, memory);
    size_ = found->second.size;
  }
}

// From memory, ten bytes read with a buffer of four come as 4, 4, 2 and then 0, which marks the
// end.
std::expected<std::size_t, PackageError> PartReader::read(std::span<char> out) {
  if (inflating_) return inflating_->read(out);
  const std::size_t count = std::min(out.size(), rest_.size());
  std::copy_n(rest_.data(), count, out.data());
  rest_.remove_prefix(count);
  return count;
}

std::expected<platform::Bytes, PackageError> write_package(const Package& package,
                                                           platform::WorkerPool* pool) {
  // The texts the entries point into live here until the archive is built.
  std::vector<std::string> texts;
  // The reserve is required and not just faster: entries keeps views of these strings, and a
  // reallocation would move short strings and leave the views dangling. Two slots are for the
  // content types and root relationships. The count for parts is there because entries takes its
  // capacity from here.
  texts.reserve(2 + package.parts.size() + package.part_relationships.size());
  std::vector<std::string> names;
  names.reserve(package.parts.size() + package.part_relationships.size());
  std::vector<ZipEntryView> entries;
  entries.reserve(texts.capacity());

  texts.push_back(write_content_types(build_content_types(package.default_types, package.parts)));
  entries.push_back(ZipEntryView{kContentTypesEntry, texts.back()});
  if (package.root_relationships) {
    texts.push_back(write_relationships(*package.root_relationships));
    entries.push_back(ZipEntryView{"_rels/.rels", texts.back()});
  }
  // Both strings are stored before the entry is made, since the entry only views them. The same
  // reserve rule holds for names.
  const auto add_relationships = [&](const PartName& source, const Relationships& list) {
    names.push_back(std::string(zip_entry_name(relationships_part_name(source))));
    texts.push_back(write_relationships(list));
    entries.push_back(ZipEntryView{names.back(), texts.back()});
  };
  for (const Part& part : package.parts) {
    // Points at the part's own data, and at its deflated content where there is one, so nothing is
    // copied.
    entries.push_back(ZipEntryView{zip_entry_name(part.name), part.data, part.deflated ? &*part.deflated : nullptr});
    if (const Relationships* list = part_relationships(package, part.name)) {
      add_relationships(part.name, *list);
    }
  }
  // Lists whose source is not among the parts are written last, so they survive opening and
  // saving.
  for (const auto& [source, list] : package.part_relationships) {
    if (!find_part(package, source)) add_relationships(source, list);
  }
  return write_zip(entries, pool);
}

// Replaces the content in place, so the part keeps its position in the package, and returns the
// old type and data. An empty result means the part was new and went to the end.
std::optional<std::pair<std::string, std::string>> put_part(Package& package, PartName name,
                                                            std::string_view content_type,
                                                            std::string data) {
  for (Part& part : package.parts) {
    if (part.name == name) {
      std::pair<std::string, std::string> old{std::move(part.content_type), std::move(part.data)};
      part.content_type = content_type;
      part.data = std::move(data);
      // Without this, write_package would still pass on the earlier deflated content beside the
      // new data.
      part.deflated.reset();
      return old;
    }
  }
  package.parts.push_back(Part{std::move(name), std::string(content_type), std::move(data), std::nullopt});
  return std::nullopt;
}

// The counterpart for content that is already compressed: data is cleared so that only the
// deflated form remains. Unlike put_part it does not return what it replaced.
void put_deflated_part(Package& package, PartName name, std::string_view content_type, DeflatedContent content) {
  for (Part& part : package.parts) {
    if (part.name == name) {
      part.content_type = content_type;
      part.data.clear();
      part.deflated = std::move(content);
      return;
    }
  }
  package.parts.push_back(Part{std::move(name), std::string(content_type), {}, std::move(content)});
}

const Part* find_part(const Package& package, const PartName& name) {
  return find_part(package, name.view());
}

const Part* find_part(const Package& package, std::string_view name) {
  for (const Part& part : package.parts) {
    if (part_names_equal(part.name.view(), name)) return &part;
  }
  return nullptr;
}

}  // namespace norva::ooxml
