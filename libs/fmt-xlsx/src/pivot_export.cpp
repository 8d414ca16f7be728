// The pivot parts of a save: each sheet's pivot table parts, numbered across the workbook, then
// the caches they use in order of first use; kept parts go back as they were read.

#include <algorithm>

#include "norva/fmt_ooxml/part_name.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/xlsx/later_parts.hpp"
#include "norva/xlsx/pivot.hpp"

namespace norva::xlsx {

namespace {

// A kept cache goes back only when both its kept parts do.
bool cache_writable(const model::PivotCache& cache) {
  // A cache built from the model has no kept text to check. For a kept one the records are
  // optional, but when present they must pass too, since write_pivot_caches puts both texts back.
  if (!cache.raw) return true;
  return kept_part_fits(cache.raw->xml, "pivotCacheDefinition") &&
         (!cache.raw->records || kept_part_fits(*cache.raw->records, "pivotCacheRecords"));
}

// Offsets are bytes into the scanned text, and the value is the half-open range between its
// quotes: with b="x" starting at offset 3, value_begin is 6 and value_end is 7. The name is a
// view, so changing the text ends its use.
struct AttributeSpan {
  std::string_view name;
  std::size_t value_begin = 0;  // after the opening quote
  std::size_t value_end = 0;    // at the closing quote
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The attributes of the well-formed start tag that begins at `at`, with where their values lie.
std::vector<AttributeSpan> start_tag_spans(std::string_view text, std::size_t at) {
  std::vector<AttributeSpan> spans;
  std::size_t i = at + 1;
  while (i < text.size() && !is_space(text[i]) && text[i] != '>' && text[i] != '/') ++i;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size() || text[i] == '>' || text[i] == '/') break;
    const std::size_t name_begin = i;
    while (i < text.size() && text[i] != '=' && !is_space(text[i])) ++i;
    const std::string_view name = text.substr(name_begin, i - name_begin);
    while (i < text.size() && (is_space(text[i]) || text[i] == '=')) ++i;
    if (i >= text.size()) break;
    // A value ends at the same quote character that opened it, so one in double quotes may hold an
    // apostrophe.
    const char quote = text[i];
    const std::size_t close = text.find(quote, i + 1);
    if (close == std::string_view::npos) break;
    spans.push_back({name, i + 1, close});
    i = close + 1;
  }
  return spans;
}

}  // namespace

// Reads the text to its end and not just to the root, so malformed XML after a good root answers
// false as well. Comments and processing instructions around the root pass; an empty text, a
// second top-level element or another root name does not.
bool kept_part_fits(std::string_view xml, std::string_view root) {
  auto reader = ooxml::XmlReader::open(std::string(xml));
  if (!reader) return false;
  bool seen = false;
  while (true) {
    auto event = reader->next();
    if (!event) return false;
    if (event->kind == ooxml::XmlEventKind::Eof) return seen;
    const bool start = event->kind == ooxml::XmlEventKind::Start;
    if (!start && event->kind != ooxml::XmlEventKind::Empty) continue;
    // The parser takes several top-level elements; a part has one.
    if (seen || event->tag.local_name() != root) return false;
    seen = true;
    // Skipping the root's content keeps its children from being taken for further top-level
    // elements.
    if (start) reader->skip_element();
  }
}

// Points the records id in a kept definition at rId1. write_pivot_caches gives the definition a
// fresh relationships list with the records as its one entry, so the id the file came with would
// lead nowhere. When the root or the attribute is not found, the text comes back unchanged.
std::string splice_records_id(std::string xml) {
  auto reader = ooxml::XmlReader::open(xml);
  if (!reader) return xml;
  std::optional<ooxml::XmlTag> root;
  while (!root) {
    auto event = reader->next();
    if (!event || event->kind == ooxml::XmlEventKind::Eof) return xml;
    if (event->kind == ooxml::XmlEventKind::Start || event->kind == ooxml::XmlEventKind::Empty)
      root = event->tag;
  }
  if (root->local_name() != "pivotCacheDefinition") return xml;
  // The prefix the root binds to the relationships namespace; the root's own declarations are
  // the only ones in scope of its attributes.
  std::vector<std::string> id_names;
  for (const auto& [name, value] : ooxml::start_tag_attributes(*root)) {
    if (value != ooxml::kRelationshipsNamespace || !name.starts_with("xmlns:")) continue;
    // A root that declares xmlns:r for the namespace gives "r:id". Several prefixes may be bound
    // to it, so all of them are collected.
    id_names.push_back(std::string(name.substr(6)) + ":id");
  }
  if (id_names.empty()) return xml;
  // The root start tag is the first "<" that opens neither a declaration, a comment nor a
  // processing instruction; the parse above vouches for its form.
  std::size_t at = 0;
  // After a skip, at rests on the closing mark, so the next search starts behind the skipped
  // construct and an element written inside a comment is not taken for the root.
  while ((at = xml.find('<', at)) != std::string::npos) {
    const char next = at + 1 < xml.size() ? xml[at + 1] : '\0';
    if (next == '?') {
      at = xml.find("?>", at);
    } else if (xml.compare(at, 4, "<!--") == 0) {
      at = xml.find("-->", at);
    } else if (next == '!') {
      at = xml.find('>', at);
    } else {
      break;
    }
    if (at == std::string::npos) return xml;
  }
  if (at == std::string::npos) return xml;
  for (const AttributeSpan& span : start_tag_spans(xml, at)) {
    if (std::ranges::find(id_names, span.name) == id_names.end()) continue;
    // The spans and their names point into the old text, so the function must return right after
    // this replace.
    xml.replace(span.value_begin, span.value_end - span.value_begin, "rId1");
    return xml;
  }
  return xml;
}

void write_sheet_pivot_tables(const SheetPartsContext& context,
                              std::vector<std::uint32_t>& pivot_cache_ids) {
  const model::Workbook& workbook = context.workbook;
  const model::SheetModel& sheet = workbook.sheet_model(context.sheet);
  for (const model::PivotTable& table : sheet.pivots) {
    const model::PivotCache* cache = model::find_pivot_cache(workbook, table.cache_id);
    if (!cache) continue;
    // The number is taken before the checks below, so a table that is skipped leaves a gap in the
    // part names. The counter runs across sheets, which keeps the names distinct.
    const std::uint32_t number = ++context.counters.pivot_tables;
    std::string bytes;
    if (table.raw) {
      // A table whose cache cannot go back is left out with it; otherwise its relationship would
      // lead to a part that write_pivot_caches should not write.
      if (!kept_part_fits(table.raw->xml, "pivotTableDefinition") || !cache_writable(*cache)) continue;
      bytes = table.raw->xml;
    } else {
      if (!cache_writable(*cache)) continue;
      // An output already computed for this table is reused; rendering is the fallback, and a
      // table that fails to render is skipped.
      const auto cached = sheet.pivot_outputs.find(table.id);
      if (cached != sheet.pivot_outputs.end()) {
        bytes = write_pivot_table(workbook.styles, table, *cache, cached->second);
      } else {
        auto output = model::render_pivot(table, *cache);
        if (!output) continue;
        bytes = write_pivot_table(workbook.styles, table, *cache, *output);
      }
    }
    auto part = ooxml::parse_part_name("/xl/pivotTables/pivotTable" + std::to_string(number) + ".xml");
    if (!part) continue;
    ooxml::put_part(context.package, *part, kPivotTableType, std::move(bytes));
    // A cache enters the list once a table using it has been put, so a cache with no written table
    // gets no part. Its number is its place in the list plus one: with ids 7 and 3 listed, a table
    // on cache 3 points to pivotCacheDefinition2.xml.
    auto listed = std::ranges::find(pivot_cache_ids, table.cache_id);
    if (listed == pivot_cache_ids.end()) listed = pivot_cache_ids.insert(pivot_cache_ids.end(), table.cache_id);
    const auto cache_number = static_cast<std::size_t>(listed - pivot_cache_ids.begin()) + 1;
    ooxml::Relationships own;
    ooxml::add_relationship(own, kPivotCacheDefinitionRelType,
                            "../pivotCache/pivotCacheDefinition" + std::to_string(cache_number) + ".xml");
    ooxml::put_part_relationships(context.package, std::move(*part), std::move(own));
    ooxml::add_relationship(context.sheet_relationships, kPivotTableRelType,
                            "../pivotTables/pivotTable" + std::to_string(number) + ".xml");
  }
}

std::vector<PivotCacheRef> write_pivot_caches(const WorkbookPartsContext& context,
                                              std::span<const std::uint32_t> pivot_cache_ids) {
  std::vector<PivotCacheRef> refs;
  // n must follow the list position, because the tables' relationships already name the caches by
  // it. A skipped cache therefore leaves a gap and does not renumber the later ones.
  for (std::size_t n = 1; n <= pivot_cache_ids.size(); ++n) {
    const std::uint32_t id = pivot_cache_ids[n - 1];
    const model::PivotCache* cache = model::find_pivot_cache(context.workbook, id);
    if (!cache) continue;
    const std::string number = std::to_string(n);
    auto definition = ooxml::parse_part_name("/xl/pivotCache/pivotCacheDefinition" + number + ".xml");
    auto records_part = ooxml::parse_part_name("/xl/pivotCache/pivotCacheRecords" + number + ".xml");
    if (!definition || !records_part) continue;
    std::string definition_text;
    std::optional<std::string> records_text;
    if (cache->raw) {
      definition_text = splice_records_id(cache->raw->xml);
      // Without kept records there is neither a records part nor a relationship to one.
      records_text = cache->raw->records;
    } else {
      const std::vector<const model::PivotTable*> tables = tables_on_cache(context.workbook, id);
      const std::set<std::uint32_t> slicer_fields = slicer_fields_on_cache(context.workbook, id);
      definition_text = write_pivot_cache_definition(*cache, context.workbook, tables, slicer_fields);
      records_text = write_pivot_cache_records(*cache, tables, slicer_fields);
    }
    ooxml::put_part(context.package, *definition, kPivotCacheDefinitionType, std::move(definition_text));
    if (records_text) {
      ooxml::put_part(context.package, std::move(*records_part), kPivotCacheRecordsType, std::move(*records_text));
      ooxml::Relationships own;
      ooxml::add_relationship(own, kPivotCacheRecordsRelType, "pivotCacheRecords" + number + ".xml");
      ooxml::put_part_relationships(context.package, std::move(*definition), std::move(own));
    }
    refs.push_back({id, ooxml::add_relationship(context.workbook_relationships, kPivotCacheDefinitionRelType,
                                                "pivotCache/pivotCacheDefinition" + number + ".xml")
                            .id});
  }
  return refs;
}

}  // namespace norva::xlsx
