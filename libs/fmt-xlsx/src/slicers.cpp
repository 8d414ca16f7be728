/*
 * Carries slicers between the workbook model and the package in both directions. On saving, each
 * slicer cache becomes a part related to the workbook and each sheet's slicers become up to two
 * parts, one per kind; the relationship ids returned by those steps then feed the extension lists,
 * so parts come before lists. On loading, caches are read first, then the slicers of the sheets,
 * and both are put into the workbook together, with fallbacks when the model refuses them.
 * Problems met while loading become warnings, and the reading goes on with what is left.
 */
#include "norva/xlsx/slicers.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "attributes.hpp"
#include "norva/fmt_ooxml/element_list.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/namespaces.hpp"

namespace norva::xlsx {

namespace {

using ooxml::XmlNode;

constexpr std::string_view kX15Namespace = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
constexpr std::string_view kA14Namespace = "http://schemas.microsoft.com/office/drawing/2010/main";
constexpr std::string_view kSle15Namespace = "http://schemas.microsoft.com/office/drawing/2012/slicer";
constexpr std::string_view kSleNamespace = "http://schemas.microsoft.com/office/drawing/2010/slicer";
// A reader recognises an extension by the uri of its ext element and passes over one it does not
// know, so these strings must stay exactly as they are.
constexpr std::string_view kTableCacheExtUri = "{2F2917AC-EB37-4324-AD4E-5DD8C200BD13}";
constexpr std::string_view kBookPivotCachesExtUri = "{BBE1A952-AA13-448e-AADC-164F8A28A991}";
constexpr std::string_view kBookTableCachesExtUri = "{46BE6895-7355-4a93-B00E-2C351335B9C9}";
constexpr std::string_view kSheetPivotSlicersExtUri = "{A8765BA9-456A-4dab-B4F3-ACF838C121DE}";
constexpr std::string_view kSheetTableSlicersExtUri = "{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}";
constexpr std::string_view kTableSlicerText =
    "This shape represents a table slicer. Table slicers are supported in Excel or later.";
constexpr std::string_view kPivotSlicerText =
    "This shape represents a slicer. Slicers are supported in Excel 2010 or later.";

// The root of a slicer cache or slicers part: the x14 namespace by default, the main one as "x".
void start_slicer_root(ooxml::XmlWriter& writer, std::string_view element,
                       std::initializer_list<ooxml::XmlAttr> more) {
  // A prefix named in mc:Ignorable must be declared on the same root. The "x" prefix is also what
  // the x:ext element of a table slicer's cache relies on.
  std::vector<ooxml::XmlAttr> attrs{{"xmlns", kX14Namespace},
                                    {"xmlns:mc", kMarkupCompatibilityNamespace},
                                    {"mc:Ignorable", "x"},
                                    {"xmlns:x", kSpreadsheetMainNamespace}};
  attrs.insert(attrs.end(), more.begin(), more.end());
  writer.start_element(element, attrs);
}

// Stem "/xl/slicers/slicer" with number 3 gives "/xl/slicers/slicer3.xml". The result is empty
// when the text does not parse as a part name, and the callers then skip that part.
std::optional<ooxml::PartName> numbered_part(std::string_view stem, std::uint64_t number) {
  std::string text(stem);
  append_decimal(text, number);
  text.append(".xml");
  auto name = ooxml::parse_part_name(std::move(text));
  return name ? std::optional(std::move(*name)) : std::nullopt;
}

// Lists the source field's items by their index in the pivot cache. When the pivot cache is
// unknown or the field index lies past its fields, the element is still written, with a count of
// 0.
void write_cache_items(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                       const model::SlicerCache& cache, const model::PivotSlicerSource& source) {
  std::vector<std::uint32_t> items;
  const model::PivotCache* pivot_cache = model::find_pivot_cache(workbook, source.cache);
  if (pivot_cache && source.field < pivot_cache->fields.size()) {
    // A throwaway pivot table with the field as its single row field lets field_items decide which
    // items there are and in what order, so no second listing rule is kept here.
    model::PivotTable listing = model::new_pivot_table(0, "", source.cache, 0, 0);
    listing.rows.push_back(model::AxisField{.field = source.field});
    items = model::field_items(listing, pivot_cache->fields, source.field);
  }
  Attributes<1> count;
  count.add_number("count", items.size());
  writer.start_element("items", count.list());
  for (const std::uint32_t index : items) {
    Attributes<2> attrs;
    attrs.add_number("x", index);
    // The model keeps the hidden items while the file marks the selected ones. With items 0, 1, 2
    // and hidden {2}, the first two get s="1" and the last has no such attribute; read_cache turns
    // this round again.
    if (!cache.hidden.contains(index)) attrs.add("s", "1");
    writer.empty_element("i", attrs.list());
  }
  writer.end_element("items");
}

// The source variant decides the layout: a table source goes into an extension with its table and
// column ids, a pivot source into pivotTables and data elements. `tab_order` supplies the sheet
// numbers for the pivot tables.
std::string slicer_cache_part(const model::Workbook& workbook, const model::SlicerCache& cache,
                              const std::vector<std::pair<formula::SheetId, std::string>>& tab_order) {
  const bool descending = cache.sort == model::SlicerSort::Descending;
  ooxml::XmlWriter writer = ooxml::new_xml_document();
  start_slicer_root(writer, "slicerCacheDefinition", {{"name", cache.name}, {"sourceName", cache.source_name}});
  if (const auto* table = std::get_if<model::TableSlicerSource>(&cache.source)) {
    writer.start_element("extLst");
    writer.start_element("x:ext", {{"uri", kTableCacheExtUri}, {"xmlns:x15", kX15Namespace}});
    Attributes<3> attrs;
    attrs.add_number("tableId", table->table);
    attrs.add_number("column", table->column);
    if (descending) attrs.add("sortOrder", "descending");
    writer.empty_element("x15:tableSlicerCache", attrs.list());
    writer.end_element("x:ext");
    writer.end_element("extLst");
  } else {
    const auto& source = std::get<model::PivotSlicerSource>(cache.source);
    // The name is a view of the pivot table's own name in the workbook, which therefore has to
    // stay unchanged until the entries are written.
    struct Resolved {
      std::size_t tab = 0;
      std::string_view name;
    };
    std::vector<Resolved> resolved;
    for (const std::uint32_t id : source.pivots) {
      const auto found = model::find_pivot(workbook, id);
      // A pivot id that no longer resolves, or whose sheet is not among the tabs, is left out and
      // the rest are still written.
      if (!found) continue;
      const auto tab = std::ranges::find(tab_order, found->first, &std::pair<formula::SheetId, std::string>::first);
      if (tab == tab_order.end()) continue;
      // Tab numbers count from 1 in tab order: a pivot table on the third tab gets tabId 3.
      // pivot_of_slicer_entry subtracts the one again.
      resolved.push_back({static_cast<std::size_t>(tab - tab_order.begin()) + 1, found->second->name});
    }
    // The entries are resolved before anything is written so that the pivotTables element can be
    // left out when none remains.
    if (!resolved.empty()) {
      writer.start_element("pivotTables");
      for (const Resolved& entry : resolved) {
        Attributes<2> attrs;
        attrs.add_number("tabId", entry.tab);
        attrs.add("name", entry.name);
        writer.empty_element("pivotTable", attrs.list());
      }
      writer.end_element("pivotTables");
    }
    writer.start_element("data");
    Attributes<2> tabular;
    tabular.add_number("pivotCacheId", source.cache);
    if (descending) tabular.add("sortOrder", "descending");
    writer.start_element("tabular", tabular.list());
    write_cache_items(writer, workbook, cache, source);
    writer.end_element("tabular");
    writer.end_element("data");
  }
  writer.end_element("slicerCacheDefinition");
  return ooxml::finish_xml(std::move(writer));
}

// Signed 64-bit decimal, trimmed, one optional sign; none otherwise.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  text = platform::trim_white_space(text);
  // std::from_chars accepts a minus sign but no plus, so the plus is taken off by hand. Without
  // the second test "+-5" would then be read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number has to reach the end of the text: "12px" stops after two digits and gives none, and
  // an empty text fails with an error code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Bytes outside A to Z stay as they are. Names compared through this function must be lowered on
// both sides, as drop_orphans does for its set and its look-ups.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = platform::ascii::to_lower(c);
  return lower;
}

// A null node gives an empty list, so a caller can pass on the result of a child look-up without
// testing it. The pointers lead into the node's tree and are valid no longer than it is.
std::vector<const XmlNode*> children_named(const XmlNode* node, std::string_view name) {
  std::vector<const XmlNode*> out;
  if (!node) return out;
  for (const ooxml::XmlChild& child : node->children) {
    const XmlNode* element = child.element();
    if (element && element->name == name) out.push_back(element);
  }
  return out;
}

// Shared by the quick name scan in read_slicers and the full reading. A relationship that is
// missing, of another type or external gives none, as does a target that cannot be resolved to a
// part name.
std::optional<ooxml::PartName> slicer_cache_part_name(const ooxml::Package& package,
                                                      const ooxml::PartName& workbook_part,
                                                      std::string_view id) {
  const ooxml::Relationships* rels = ooxml::part_relationships(package, workbook_part);
  const ooxml::Relationship* rel = rels ? ooxml::find_relationship(*rels, id) : nullptr;
  if (!rel || rel->type != kSlicerCacheRelType || rel->external) return std::nullopt;
  auto name = ooxml::resolve_target(workbook_part, rel->target);
  return name ? std::optional(std::move(*name)) : std::nullopt;
}

// A missing part and one that is not well-formed XML give the same empty result, so the callers
// report both with one warning.
std::optional<XmlNode> parse_part(const ooxml::Package& package, const ooxml::PartName& name) {
  const ooxml::Part* part = ooxml::find_part(package, name);
  if (!part) return std::nullopt;
  auto root = ooxml::parse_xml_tree(part->data, name.view());
  return root ? std::optional(std::move(*root)) : std::nullopt;
}

// Part numbers order the caches: "slicerCache2.xml" before "slicerCache10.xml"; none last.
std::uint64_t part_number_key(const ooxml::PartName& name) {
  std::string_view text = name.view();
  // The suffix goes first because the digits are looked for at the end of the text:
  // "slicerCache10.xml" becomes "slicerCache10" and gives 10. Compared as text, "10" would come
  // before "2".
  if (text.ends_with(".xml")) text.remove_suffix(4);
  const std::string_view digits = ooxml::trailing_digits(text);
  std::uint64_t key = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), key);
  // No digits, or a number too large for 64 bits, also ends up behind the numbered parts.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return std::numeric_limits<std::uint64_t>::max();
  return key;
}

// Collects caches and sheets in its own members and changes the workbook's slicers only in
// install. It holds references to the package, the workbook and the input, which must outlive it,
// and run is meant for one call, since it moves the warnings out.
class SlicerReader {
 public:
  SlicerReader(const ooxml::Package& package, model::Workbook& workbook, const SlicerReadInput& input)
      : package_(package), workbook_(workbook), input_(input) {}

  std::vector<ooxml::PendingWarning> run() {
    read_caches();
    read_sheet_slicers();
    install();
    return std::move(warnings_);
  }

 private:
  void warn_limit(std::string_view key, std::size_t limit) {
    warnings_.push_back(ooxml::warn_arg(ooxml::warning(key), "limit", std::to_string(limit)));
  }
  void warn_part(std::string_view key, const ooxml::PartName& part) {
    warnings_.push_back(ooxml::warn_arg(ooxml::warning(key), "part", part.str()));
  }

  void read_caches() {
    std::vector<std::pair<std::uint64_t, model::SlicerCache>> kept;
    for (const std::string& id : input_.relationship_ids) {
      // Caches that were kept are counted, not ids, so unreadable parts use up no room. The test
      // stands before the next id is handled: exactly kMaxSlicerCaches good caches give no
      // warning, one more id does.
      if (kept.size() == kMaxSlicerCaches) {
        warn_limit("xlsx.slicerCache.tooMany", kMaxSlicerCaches);
        break;
      }
      const auto name = slicer_cache_part_name(package_, input_.workbook_part, id);
      if (!name) {
        warnings_.push_back(ooxml::warn_arg(ooxml::warning("xlsx.slicerCache.relMissing"), "rid", id));
        continue;
      }
      const auto root = parse_part(package_, *name);
      if (!root) {
        warn_part("xlsx.slicerCache.unreadable", *name);
        continue;
      }
      // The part counts as read once it parses, even if read_cache then refuses its content with a
      // warning of its own.
      input_.mark_read(*name);
      if (auto cache = read_cache(*root, *name)) kept.emplace_back(part_number_key(*name), std::move(*cache));
    }
    // Parts with equal keys, such as two without a number, keep the order of their relationship
    // ids because the sort is stable.
    std::ranges::stable_sort(kept, {}, &std::pair<std::uint64_t, model::SlicerCache>::first);
    for (auto& [key, cache] : kept) caches_.push_back(std::move(cache));
  }

  // Tries the table form first, then the pivot form. Each way out without a cache adds one warning
  // that names the part, so the caller adds none.
  std::optional<model::SlicerCache> read_cache(const XmlNode& root, const ooxml::PartName& part) {
    const auto name = ooxml::node_attr(root, "name");
    const auto source_name = ooxml::node_attr(root, "sourceName");
    if (!name || !source_name) {
      warn_part("xlsx.slicerCache.noName", part);
      return std::nullopt;
    }
    model::SlicerCache cache;
    cache.name = std::string(*name);
    cache.source_name = std::string(*source_name);
    // The table form lies below extLst and ext, as slicer_cache_part writes it, and not directly
    // under the root as the pivot form's data element does.
    if (const XmlNode* table = ooxml::node_find(root, "tableSlicerCache")) {
      const auto table_id = node_attr_u32(*table, "tableId");
      const auto column = node_attr_u32(*table, "column");
      if (!table_id || !column) {
        warn_part("xlsx.slicerCache.noTable", part);
        return std::nullopt;
      }
      cache.source = model::TableSlicerSource{*table_id, *column};
      if (ooxml::node_attr(*table, "sortOrder") == "descending") cache.sort = model::SlicerSort::Descending;
      return cache;
    }
    const XmlNode* data = ooxml::node_child(root, "data");
    const XmlNode* tabular = data ? ooxml::node_child(*data, "tabular") : nullptr;
    if (!tabular) {
      warn_part("xlsx.slicerCache.unsupported", part);
      return std::nullopt;
    }
    const auto pivot_cache_id = node_attr_u32(*tabular, "pivotCacheId");
    if (!pivot_cache_id) {
      warn_part("xlsx.slicerCache.noPivot", part);
      return std::nullopt;
    }
    model::PivotSlicerSource source;
    for (const XmlNode* entry : children_named(ooxml::node_child(root, "pivotTables"), "pivotTable"))
      if (auto pivot = pivot_of_slicer_entry(*entry)) source.pivots.push_back(*pivot);
    // The file's pivotCacheId is the starting value, but the cache of the first listed pivot table
    // found in the workbook takes precedence. Entries that name no known pivot table were already
    // left out above.
    source.cache = *pivot_cache_id;
    if (!source.pivots.empty()) {
      if (const auto first = model::find_pivot(workbook_, source.pivots.front())) source.cache = first->second->cache_id;
    }
    const model::PivotCache* pivot_cache = model::find_pivot_cache(workbook_, source.cache);
    // Both arms of the choice below are const lvalues, so `fields` refers to a list without
    // copying it. An unknown pivot cache thus has no fields and ends in the fieldMissing warning.
    const std::vector<model::CacheField> no_fields;
    const std::vector<model::CacheField>& fields = pivot_cache ? pivot_cache->fields : no_fields;
    // The file names the field and the model wants its index. Case is ignored for ASCII letters,
    // and the first match counts when several fields fit.
    const auto field = std::ranges::find_if(
        fields, [&](const model::CacheField& f) { return platform::ascii::iequals(f.name, cache.source_name); });
    if (field == fields.end()) {
      warnings_.push_back(ooxml::warn_arg(ooxml::warn_arg(ooxml::warning("xlsx.slicerCache.fieldMissing"), "part",
                                                          part.str()),
                                          "field", cache.source_name));
      return std::nullopt;
    }
    source.field = static_cast<std::uint32_t>(field - fields.begin());
    for (const XmlNode* item : children_named(ooxml::node_child(*tabular, "items"), "i")) {
      const auto selected = ooxml::node_attr(*item, "s");
      // Whatever is not plainly selected is hidden, including an item whose "s" cannot be read as
      // true. Items x="0" s="1" and x="1" leave hidden as {1}; an item without a usable "x" is
      // passed over.
      if (selected && ooxml::attr_bool(*selected) == true) continue;
      if (const auto index = node_attr_u32(*item, "x")) cache.hidden.insert(*index);
    }
    if (ooxml::node_attr(*tabular, "sortOrder") == "descending") cache.sort = model::SlicerSort::Descending;
    cache.source = std::move(source);
    return cache;
  }

  // The pivot table a cache's `pivotTable` entry names by its sheet's number and its name.
  std::optional<std::uint32_t> pivot_of_slicer_entry(const XmlNode& entry) const {
    const auto tab = node_attr_u32(entry, "tabId");
    const auto name = ooxml::node_attr(entry, "name");
    // Zero must be refused before the subtraction below, which would wrap round. The list may also
    // hold an empty place for a tab, and that gives none as well.
    if (!tab || *tab < 1 || *tab > input_.tab_sheets.size() || !name) return std::nullopt;
    const std::optional<formula::SheetId> sheet = input_.tab_sheets[*tab - 1];
    if (!sheet) return std::nullopt;
    for (const model::PivotTable& table : workbook_.sheet_model(*sheet).pivots) {
      if (platform::ascii::iequals(table.name, *name)) return table.id;
    }
    return std::nullopt;
  }

  // Joins each slicer element with the drawing frame of the same name, which supplies its anchor.
  // Slicer ids run on across the sheets, so next_id also tells how many slicers the earlier sheets
  // kept.
  void read_sheet_slicers() {
    std::uint32_t next_id = 1;
    bool over_limit = false;
    for (const SlicerSheet& sheet : input_.worksheets) {
      const ooxml::Relationships* rels = ooxml::part_relationships(package_, sheet.part);
      if (!rels || over_limit) continue;
      const auto frames_found = input_.frames.find(sheet.id);
      const std::vector<SlicerFrame> no_frames;
      const std::vector<SlicerFrame>& frames = frames_found == input_.frames.end() ? no_frames : frames_found->second;
      // The first frame of each name, byte for byte.
      std::unordered_map<std::string_view, std::size_t> frame_positions;
      // try_emplace leaves an existing key alone, so a repeated name keeps its first frame. The
      // keys are views into `frames`, which lives longer than the map.
      for (std::size_t at = 0; at < frames.size(); ++at) frame_positions.try_emplace(frames[at].name, at);
      std::vector<std::pair<std::size_t, model::Slicer>> slicers;
      for (const ooxml::Relationship& rel : *rels) {
        if (rel.type != kSlicerRelType) continue;
        auto name = ooxml::resolve_target(sheet.part, rel.target);
        if (!name) continue;
        const auto root = parse_part(package_, *name);
        if (!root) {
          warnings_.push_back(ooxml::warn_arg(
              ooxml::warn_arg(ooxml::warning("xlsx.slicer.partMissing"), "sheet", sheet.name), "part", name->str()));
          continue;
        }
        input_.mark_read(*name);
        for (const XmlNode* element : children_named(&*root, "slicer")) {
          const auto slicer_name = ooxml::node_attr(*element, "name");
          const auto cache = ooxml::node_attr(*element, "cache");
          if (!slicer_name || !cache) continue;
          // Earlier sheets' slicers plus those of this sheet: with next_id at 4 and two gathered
          // here the total is 3 + 2 = 5. Slicers without a frame are not counted. At the limit the
          // reading stops, but what this sheet has gathered is still kept below.
          if (next_id - 1 + slicers.size() == kMaxSlicers) {
            over_limit = true;
            break;
          }
          const auto found = frame_positions.find(*slicer_name);
          // Without a frame there is no anchor to place the slicer by, so it is dropped with a
          // warning.
          if (found == frame_positions.end()) {
            warnings_.push_back(ooxml::warn_arg(
                ooxml::warn_arg(ooxml::warning("xlsx.slicer.noPosition"), "sheet", sheet.name), "name",
                std::string(*slicer_name)));
            continue;
          }
          slicers.emplace_back(found->second, read_slicer(*element, *slicer_name, *cache, frames[found->second].anchor));
        }
        if (over_limit) break;
      }
      if (slicers.empty()) continue;
      // One sheet can have several slicer parts. Sorting by frame position merges them into the
      // order of the drawing, and the ids are given out only after that so that they follow it.
      std::ranges::stable_sort(slicers, {}, &std::pair<std::size_t, model::Slicer>::first);
      model::SheetSlicers entry{sheet.id, {}};
      for (auto& [position, slicer] : slicers) {
        slicer.id = next_id++;
        entry.slicers.push_back(std::move(slicer));
      }
      sheets_.push_back(std::move(entry));
    }
    if (over_limit) warn_limit("xlsx.slicer.tooMany", kMaxSlicers);
  }

  // Needs just the name, the cache and the anchor from its caller; every other attribute may be
  // missing or unreadable and then falls back on a value, without a warning.
  static model::Slicer read_slicer(const XmlNode& element, std::string_view name, std::string_view cache,
                                   const model::ChartAnchor& anchor) {
    model::Slicer slicer;
    slicer.anchor = anchor;
    slicer.name = std::string(name);
    slicer.cache = std::string(cache);
    slicer.caption = std::string(ooxml::node_attr(element, "caption").value_or(name));
    const auto style = ooxml::node_attr(element, "style");
    // A style that is not built in is replaced by kNewSlicerStyle. write_slicer_parts leaves that
    // style out, so a missing attribute comes back as the same value.
    slicer.style = std::string(style && model::is_builtin_slicer_style(*style) ? *style : model::kNewSlicerStyle);
    const auto show_caption = ooxml::node_attr(element, "showCaption");
    slicer.show_caption = (show_caption ? ooxml::attr_bool(*show_caption) : std::nullopt).value_or(true);
    const auto columns_text = ooxml::node_attr(element, "columnCount");
    // The count is parsed as signed 64-bit and clamped before the cast, which keeps the narrowing
    // within range: "0" and "-3" become 1, and a huge count becomes kMaxSlicerColumns.
    if (const auto columns = columns_text ? parse_i64(*columns_text) : std::nullopt)
      slicer.columns = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*columns, 1, model::kMaxSlicerColumns));
    const auto height_text = ooxml::node_attr(element, "rowHeight");
    // A height below 1, or one that does not parse, leaves the value a new model::Slicer starts
    // with.
    if (const auto height = height_text ? parse_i64(*height_text) : std::nullopt; height && *height >= 1)
      slicer.row_height = *height;
    return slicer;
  }

  // Removes slicers whose cache is not in `caches`, then sheets left with no slicer. It narrows
  // sheets_ for good, so the second call in install works on what the first one left.
  void drop_orphans(const std::vector<model::SlicerCache>& caches) {
    std::unordered_set<std::string> names;  // ASCII lower case
    for (const model::SlicerCache& cache : caches) names.insert(ascii_lower(cache.name));
    for (model::SheetSlicers& entry : sheets_)
      std::erase_if(entry.slicers, [&](const model::Slicer& slicer) { return !names.contains(ascii_lower(slicer.cache)); });
    std::erase_if(sheets_, [](const model::SheetSlicers& entry) { return entry.slicers.empty(); });
  }

  // Everything at once; else the caches one by one, then the slicers of those accepted; else none.
  void install() {
    if (caches_.empty() && sheets_.empty()) return;
    drop_orphans(caches_);
    // Both lists are passed without std::move because the fallback below needs them again if the
    // model refuses the whole set.
    auto first = model::set_slicers(workbook_, {caches_, sheets_});
    if (first) return;
    std::vector<model::SlicerCache> accepted;
    // Each cache is tried together with those accepted before it, since a cache may be valid alone
    // and yet clash with another. If B of A, B, C is refused, the sets tried are {A}, {A, B} and
    // {A, C}, and one of three is reported as dropped.
    for (const model::SlicerCache& cache : caches_) {
      std::vector<model::SlicerCache> tried = accepted;
      tried.push_back(cache);
      if (model::set_slicers(workbook_, {tried, {}})) accepted = std::move(tried);
    }
    drop_orphans(accepted);
    ooxml::PendingWarning dropped = ooxml::warning("xlsx.slicerCache.dropped");
    ooxml::warn_arg(dropped, "dropped", std::to_string(caches_.size() - accepted.size()));
    ooxml::warn_arg(dropped, "total", std::to_string(caches_.size()));
    // This is the reason the whole set was refused, not the reason of each single cache.
    ooxml::warn_arg(dropped, "error", first.error().message());
    warnings_.push_back(std::move(dropped));
    // The tries above set caches without any slicers, so the accepted caches are set once more
    // together with theirs. The list is moved only here, after its size went into the warning.
    auto second = model::set_slicers(workbook_, {std::move(accepted), sheets_});
    if (second) return;
    // When the slicers are refused even with the accepted caches, the empty set that follows
    // clears both, so that no caches from the tries remain.
    warnings_.push_back(ooxml::warn_arg(ooxml::warning("xlsx.slicer.dropped"), "error", second.error().message()));
    (void)model::set_slicers(workbook_, {});
  }

  const ooxml::Package& package_;
  model::Workbook& workbook_;
  const SlicerReadInput& input_;
  std::vector<model::SlicerCache> caches_;  // kept, in part-number order
  std::vector<model::SheetSlicers> sheets_;
  std::vector<ooxml::PendingWarning> warnings_;
};

}  // namespace

// An unknown cache gives false, just like a pivot slicer's cache. A caller that must tell the two
// apart has to look the cache up itself, as write_slicer_parts does.
bool is_table_slicer(const model::Workbook& workbook, const model::Slicer& slicer) {
  const model::SlicerCache* cache = workbook.find_slicer_cache(slicer.cache);
  return cache && std::holds_alternative<model::TableSlicerSource>(cache->source);
}

// Its record holds the relationship ids that write_workbook_slicer_caches_ext puts into the
// workbook's markup, so it has to run before that. Table and pivot ids are kept apart because they
// go into different extensions.
SlicerCacheRecord write_slicer_caches(const WorkbookPartsContext& context) {
  SlicerCacheRecord record;
  std::uint64_t number = 0;
  for (const model::SlicerCache& cache : context.workbook.slicer_caches) {
    const auto name = numbered_part("/xl/slicerCaches/slicerCache", ++number);
    if (!name) continue;
    ooxml::put_part(context.package, *name, kSlicerCacheContentType,
                    slicer_cache_part(context.workbook, cache, context.tab_order));
    // Cuts the four characters "/xl/": "/xl/slicerCaches/slicerCache1.xml" becomes
    // "slicerCaches/slicerCache1.xml".
    std::string target(name->view().substr(4));  // beside the workbook part in "/xl/"
    const std::string id = ooxml::add_relationship(context.workbook_relationships, kSlicerCacheRelType, std::move(target)).id;
    (std::holds_alternative<model::TableSlicerSource>(cache.source) ? record.table_ids : record.pivot_ids).push_back(id);
    record.names.push_back(cache.name);
  }
  return record;
}

// The "r" prefix of the ids is not declared here, so an enclosing element must declare it. An
// empty record writes nothing, not even an empty extLst.
void write_workbook_slicer_caches_ext(ooxml::XmlWriter& writer, const SlicerCacheRecord& record) {
  if (record.pivot_ids.empty() && record.table_ids.empty()) return;
  writer.start_element("extLst");
  if (!record.pivot_ids.empty()) {
    writer.start_element("ext", {{"uri", kBookPivotCachesExtUri}, {"xmlns:x14", kX14Namespace}});
    writer.start_element("x14:slicerCaches");
    for (const std::string& id : record.pivot_ids) writer.empty_element("x14:slicerCache", {{"r:id", id}});
    writer.end_element("x14:slicerCaches");
    writer.end_element("ext");
  }
  if (!record.table_ids.empty()) {
    writer.start_element("ext", {{"uri", kBookTableCachesExtUri}, {"xmlns:x15", kX15Namespace}});
    // The list element is x15 but its entries are x14 elements, hence both namespaces are
    // declared.
    writer.start_element("x15:slicerCaches", {{"xmlns:x14", kX14Namespace}});
    for (const std::string& id : record.table_ids) writer.empty_element("x14:slicerCache", {{"r:id", id}});
    writer.end_element("x15:slicerCaches");
    writer.end_element("ext");
  }
  writer.end_element("extLst");
}

// Returns the relationship ids of the sheet's slicer parts, pivot kind at index 0 and table kind
// at index 1, empty where no part was written. write_sheet_slicer_lists relies on those places.
std::array<std::optional<std::string>, 2> write_slicer_parts(const SheetPartsContext& context) {
  std::array<std::optional<std::string>, 2> ids;
  const std::vector<model::Slicer>& slicers = model::sheet_slicers(context.workbook, context.sheet);
  for (const bool table_kind : {false, true}) {
    std::vector<const model::Slicer*> pass;
    for (const model::Slicer& slicer : slicers) {
      // The look-up comes first because is_table_slicer alone would put a slicer with an unknown
      // cache among the pivot ones; this way it is in neither pass.
      if (context.workbook.find_slicer_cache(slicer.cache) && is_table_slicer(context.workbook, slicer) == table_kind)
        pass.push_back(&slicer);
    }
    if (pass.empty()) continue;
    // The number is taken after the test for an empty pass, so a kind without slicers uses none
    // up.
    const std::uint64_t number = ++context.counters.slicers;
    const auto name = numbered_part("/xl/slicers/slicer", number);
    if (!name) continue;
    ooxml::XmlWriter writer = ooxml::new_xml_document();
    start_slicer_root(writer, "slicers", {});
    for (const model::Slicer* slicer : pass) {
      Attributes<7> attrs;
      attrs.add("name", slicer->name);
      attrs.add("cache", slicer->cache);
      attrs.add("caption", slicer->caption);
      if (slicer->columns != 1) attrs.add_number("columnCount", slicer->columns);
      // The caption flag and the style are written only where they differ from what read_slicer
      // assumes when the attribute is missing.
      if (!slicer->show_caption) attrs.add("showCaption", "0");
      if (!slicer->style.empty() && slicer->style != model::kNewSlicerStyle) attrs.add("style", slicer->style);
      const std::string height = std::to_string(slicer->row_height);
      attrs.add("rowHeight", height);
      writer.empty_element("slicer", attrs.list());
    }
    writer.end_element("slicers");
    ooxml::put_part(context.package, *name, kSlicerContentType, ooxml::finish_xml(std::move(writer)));
    // Removing "/xl" and putting ".." in front makes the target relative to a part one folder
    // below /xl: "/xl/slicers/slicer1.xml" becomes "../slicers/slicer1.xml".
    ids[table_kind ? 1 : 0] =
        ooxml::add_relationship(context.sheet_relationships, kSlicerRelType, ".." + std::string(name->view().substr(3))).id;
  }
  return ids;
}

// Each list has a single entry, as a sheet has at most one part per kind. The caller opens and
// closes the surrounding extLst.
void write_sheet_slicer_lists(ooxml::XmlWriter& writer, const std::array<std::optional<std::string>, 2>& ids) {
  if (ids[0]) {
    writer.start_element("ext", {{"uri", kSheetPivotSlicersExtUri}, {"xmlns:x14", kX14Namespace}});
    writer.start_element("x14:slicerList");
    writer.empty_element("x14:slicer", {{"r:id", *ids[0]}});
    writer.end_element("x14:slicerList");
    writer.end_element("ext");
  }
  if (ids[1]) {
    writer.start_element("ext", {{"uri", kSheetTableSlicersExtUri}, {"xmlns:x14", kX14Namespace}});
    writer.start_element("x15:slicerList", {{"xmlns:x15", kX15Namespace}});
    writer.empty_element("x14:slicer", {{"r:id", *ids[1]}});
    writer.end_element("x15:slicerList");
    writer.end_element("ext");
  }
}

// Writes the drawing object for one slicer in two versions: a reader that understands the
// namespace named in Requires takes the graphic frame, any other takes the plain shape in the
// fallback. The xdr and a prefixes must be declared by an enclosing element.
void write_slicer_frame(ooxml::XmlWriter& writer, const model::Slicer& slicer, bool table_kind,
                        std::uint64_t object_id) {
  writer.start_element("mc:AlternateContent", {{"xmlns:mc", kMarkupCompatibilityNamespace}});
  if (table_kind) {
    // Requires holds a prefix, not an address, so that prefix has to be declared in scope; here it
    // is declared on the Choice itself.
    writer.start_element("mc:Choice", {{"xmlns:sle15", kSle15Namespace}, {"Requires", "sle15"}});
  } else {
    writer.start_element("mc:Choice", {{"xmlns:a14", kA14Namespace}, {"Requires", "a14"}});
  }
  writer.start_element("xdr:graphicFrame", {{"macro", ""}});
  writer.start_element("xdr:nvGraphicFramePr");
  Attributes<2> name;
  name.add_number("id", object_id);
  name.add("name", slicer.name);
  writer.empty_element("xdr:cNvPr", name.list());
  writer.empty_element("xdr:cNvGraphicFramePr");
  writer.end_element("xdr:nvGraphicFramePr");
  // The zero offset and size carry no placement, and slicer.anchor is not read in this function.
  writer.start_element("xdr:xfrm");
  writer.empty_element("a:off", {{"x", "0"}, {"y", "0"}});
  writer.empty_element("a:ext", {{"cx", "0"}, {"cy", "0"}});
  writer.end_element("xdr:xfrm");
  writer.start_element("a:graphic");
  writer.start_element("a:graphicData", {{"uri", kSleNamespace}});
  // The name alone ties the frame to its slicer. read_sheet_slicers matches it byte for byte, so
  // it must equal the name in the slicers part exactly.
  writer.empty_element("sle:slicer", {{"xmlns:sle", kSleNamespace}, {"name", slicer.name}});
  writer.end_element("a:graphicData");
  writer.end_element("a:graphic");
  writer.end_element("xdr:graphicFrame");
  writer.end_element("mc:Choice");
  writer.start_element("mc:Fallback");
  writer.start_element("xdr:sp", {{"macro", ""}, {"textlink", ""}});
  writer.start_element("xdr:nvSpPr");
  writer.empty_element("xdr:cNvPr", {{"id", "0"}, {"name", ""}});
  writer.start_element("xdr:cNvSpPr");
  writer.empty_element("a:spLocks", {{"noTextEdit", "1"}});
  writer.end_element("xdr:cNvSpPr");
  writer.end_element("xdr:nvSpPr");
  writer.start_element("xdr:spPr");
  writer.start_element("a:xfrm");
  writer.empty_element("a:off", {{"x", "0"}, {"y", "0"}});
  // The unit is the EMU, 914400 to the inch, which makes the box 2 inches wide and about 2.76
  // high.
  writer.empty_element("a:ext", {{"cx", "1828800"}, {"cy", "2524125"}});
  writer.end_element("a:xfrm");
  writer.start_element("a:prstGeom", {{"prst", "rect"}});
  writer.empty_element("a:avLst");
  writer.end_element("a:prstGeom");
  writer.start_element("a:solidFill");
  writer.empty_element("a:prstClr", {{"val", "white"}});
  writer.end_element("a:solidFill");
  writer.start_element("a:ln", {{"w", "1"}});
  writer.start_element("a:solidFill");
  writer.empty_element("a:prstClr", {{"val", "green"}});
  writer.end_element("a:solidFill");
  writer.end_element("a:ln");
  writer.end_element("xdr:spPr");
  writer.start_element("xdr:txBody");
  writer.empty_element("a:bodyPr", {{"vertOverflow", "clip"}, {"horzOverflow", "clip"}});
  writer.empty_element("a:lstStyle");
  writer.start_element("a:p");
  writer.start_element("a:r");
  // Text size is given in hundredths of a point, so 1100 is 11 points.
  writer.empty_element("a:rPr", {{"lang", "en-US"}, {"sz", "1100"}});
  writer.text_element("a:t", table_kind ? kTableSlicerText : kPivotSlicerText);
  writer.end_element("a:r");
  writer.end_element("a:p");
  writer.end_element("xdr:txBody");
  writer.end_element("xdr:sp");
  writer.end_element("mc:Fallback");
  writer.end_element("mc:AlternateContent");
}

// Collects just the cache names, without touching a workbook or giving warnings: an id that leads
// to no readable, named cache is skipped. The names are in ASCII lower case, so look-ups in the
// set must be lowered too, and names that differ only in case become one.
std::set<std::string> read_slicers(const ooxml::Package& package, const ooxml::PartName& workbook_part,
                                   std::span<const std::string> relationship_ids) {
  std::set<std::string> names;
  for (const std::string& id : relationship_ids) {
    const auto name = slicer_cache_part_name(package, workbook_part, id);
    const auto root = name ? parse_part(package, *name) : std::nullopt;
    const auto cache_name = root ? ooxml::node_attr(*root, "name") : std::nullopt;
    if (cache_name) names.insert(ascii_lower(*cache_name));
  }
  return names;
}

// The sheets, pivot tables and pivot caches must already be in the workbook, because slicer caches
// are resolved against them while they are read.
std::vector<ooxml::PendingWarning> read_slicer_caches(const ooxml::Package& package, model::Workbook& workbook,
                                                      const SlicerReadInput& input) {
  return SlicerReader(package, workbook, input).run();
}

}  // namespace norva::xlsx
